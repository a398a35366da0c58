/*
 * Walks the chunks of an image in file order and appends one header line per chunk, followed by
 * record lines for the tags it knows. Simple records are formatted here, while rooms, fonts,
 * sprites, curves and sequences go to their own dump functions, which receive the whole image and
 * the payload's position. Offsets stored in the image count from its start, not from the chunk, so
 * they can be passed to View as they are. Any exception derived from std::exception ends the walk,
 * and the text gathered so far is returned with an error line added.
 */
#include "tools/kvpack/dump.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tools/kvpack/dump_view.h"
#include "tools/kvpack/font_writer.h"
#include "tools/kvpack/room_model.h"
#include "tools/kvpack/sequence_model.h"
#include "tools/kvpack/sprite_model.h"

namespace kvpack {

namespace {

// Asset-list chunks whose records start with a name reference.
bool NamedList(const char* tag) {
    for (const char* t : {"SCPT", "OBJT", "PATH", "TMLN", "BGND"})
        if (std::strcmp(t, tag) == 0) return true;
    return false;
}

}  // namespace

std::string DumpImage(const std::vector<uint8_t>& image) {
    std::string out;
    char line[256];
    View v{image};
    try {
        if (image.size() < 8) throw std::runtime_error("shorter than the container header");
        // The first chunk starts right after the 8-byte container header; an image of exactly 8
        // bytes skips the loop and gives an empty listing.
        uint64_t at = 8;
        int version = 0;
        while (at < image.size()) {
            // Tag and length take 8 bytes, so with 20 bytes and at = 16 the check sees 24 > 20 and
            // throws before the memcpy, which View does not guard.
            if (at + 8 > image.size()) throw std::runtime_error("truncated chunk header at " + std::to_string(at));
            char tag[5] = {};
            // Four bytes go into a zeroed array of five, so the tag is terminated for strcmp and
            // %s.
            std::memcpy(tag, &image[at], 4);
            const uint32_t length = v.U32(at + 4);
            std::snprintf(line, sizeof line, "chunk %s offset %llu length %u\n", tag, (unsigned long long)at, length);
            out += line;
            const uint64_t p = at + 8;
            // p is 64-bit, so adding a length near 4 GiB cannot wrap around and slip past this
            // test.
            if (p + length > image.size()) throw std::runtime_error(std::string("chunk ") + tag + " runs past the end");
            if (length >= 4 && NamedList(tag)) {
                const uint32_t n = v.U32(p);
                for (uint32_t i = 0; i < n; ++i) {
                    // The count is followed by 4-byte record offsets: entry 0 is at p + 4, entry 3
                    // at p + 16. The ull factor keeps the product in 64 bits for large i.
                    const uint32_t r = v.U32(p + 4 + 4ull * i);
                    // An offset of 0 is an empty slot. Otherwise r is the place of the name
                    // reference, not of the text itself; Text follows it.
                    std::snprintf(line, sizeof line, "  %s[%u] %s\n", tag, i, r ? v.Text(r).c_str() : "(empty)");
                    out += line;
                }
            } else if (length >= 4 && std::strcmp(tag, "EXTN") == 0) {
                const uint32_t n = v.U32(p);
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t r = v.U32(p + 4 + 4ull * i);
                    // The name reference is the second word of these records, hence r + 4.
                    std::snprintf(line, sizeof line, "  EXTN[%u] %s\n", i, r ? v.Text(r + 4).c_str() : "(empty)");
                    out += line;
                }
            } else if (length >= 4 && (std::strcmp(tag, "TXTR") == 0 || std::strcmp(tag, "TPAG") == 0)) {
                const uint32_t n = v.U32(p);
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t r = v.U32(p + 4 + 4ull * i);
                    if (std::strcmp(tag, "TXTR") == 0 && r)
                        std::snprintf(line, sizeof line, "  TXTR[%u] %ux%u data %u bytes\n", i, v.U32(r + 12),
                                      v.U32(r + 16), v.U32(r + 8));
                    else
                        std::snprintf(line, sizeof line, "  %s[%u] at %u\n", tag, i, r);
                    out += line;
                }
            }
            // This starts a new if rather than extending the chain above; tags are exclusive, so
            // at most one listing applies to a chunk.
            if (length >= 4 && std::strcmp(tag, "SHDR") == 0) {
                const uint32_t n = v.U32(p);
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t r = v.U32(p + 4 + 4ull * i);
                    // The mask drops the top bit of the kind word, so 0x80000001 prints as kind 1.
                    if (r)
                        std::snprintf(line, sizeof line, "  SHDR[%u] %s kind %d attributes %u\n", i, v.Text(r).c_str(),
                                      int(v.U32(r + 4) & 0x7FFFFFFFu), v.U32(r + 40));
                    else
                        std::snprintf(line, sizeof line, "  SHDR[%u] (empty)\n", i);
                    out += line;
                }
            }
            // The second payload byte is kept for DumpFonts. It must be read before a FONT chunk
            // is reached; without an earlier GEN8 or GEN7 the fonts get 0.
            if (length >= 2 && (std::strcmp(tag, "GEN8") == 0 || std::strcmp(tag, "GEN7") == 0)) version = image[p + 1];
            // Here the count is the second payload word and the offsets begin at p + 8, so at
            // least 8 bytes are required.
            if (length >= 8 && std::strcmp(tag, "TGIN") == 0) {
                const uint32_t n = v.U32(p + 4);
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t r = v.U32(p + 8 + 4ull * i);
                    uint32_t counts[4];
                    // Two steps: the record holds four list offsets from r + 16, and the first
                    // word of each list is its count.
                    for (int l = 0; l < 4; ++l) counts[l] = v.U32(v.U32(r + 16 + 4ull * l));
                    std::snprintf(line, sizeof line,
                                  "  TGIN[%u] %s kind %d directory %s extension %s textures %u sprites %u fonts %u "
                                  "tilesets %u\n",
                                  i, v.Text(r).c_str(), int(v.U32(r + 12)), v.Text(r + 4).c_str(),
                                  v.Text(r + 8).c_str(), counts[0], counts[1], counts[2], counts[3]);
                    out += line;
                }
            }
            // Records sit inline, 8 bytes each, with no offset table: entry 1 has its name
            // reference at p + 16 and its page entry at p + 20.
            if (length >= 8 && std::strcmp(tag, "EMBI") == 0) {
                const uint32_t n = v.U32(p + 4);
                for (uint32_t i = 0; i < n; ++i) {
                    std::snprintf(line, sizeof line, "  EMBI[%u] %s page entry at %u\n", i,
                                  v.Text(p + 8 + 8ull * i).c_str(), v.U32(p + 12 + 8ull * i));
                    out += line;
                }
            }
            if (length >= 4 &&
                (std::strcmp(tag, "SOND") == 0 || std::strcmp(tag, "AGRP") == 0 || std::strcmp(tag, "AUDO") == 0)) {
                const uint32_t n = v.U32(p);
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t r = v.U32(p + 4 + 4ull * i);
                    // Past this test the tag's letters pick the layout: S is SOND, AG is AGRP, and
                    // what remains is AUDO.
                    if (r == 0) {
                        std::snprintf(line, sizeof line, "  %s[%u] (empty)\n", tag, i);
                    } else if (tag[0] == 'S') {
                        float gain, duration;
                        const uint32_t g = v.U32(r + 20), d = v.U32(r + 36);
                        // Gain and duration are stored as float bits, so they are copied bitwise;
                        // a numeric conversion would give 1065353216 for 1.0.
                        std::memcpy(&gain, &g, 4);
                        std::memcpy(&duration, &d, 4);
                        // A zero file reference at r + 12 leaves out the file part entirely
                        // instead of printing Text's "(none)".
                        std::snprintf(line, sizeof line,
                                      "  SOND[%u] %s kind %d gain %g group %d data %d duration %g%s%s\n", i,
                                      v.Text(r).c_str(), v.I32(r + 4), double(gain), v.I32(r + 28), v.I32(r + 32),
                                      double(duration), v.U32(r + 12) ? " file " : "",
                                      v.U32(r + 12) ? v.Text(r + 12).c_str() : "");
                    } else if (tag[0] == 'A' && tag[1] == 'G') {
                        std::snprintf(line, sizeof line, "  AGRP[%u] %s file %s\n", i, v.Text(r).c_str(),
                                      v.U32(r + 4) ? v.Text(r + 4).c_str() : "(none)");
                    } else {
                        // The record's first word is the byte count of the data.
                        std::snprintf(line, sizeof line, "  AUDO[%u] %u bytes\n", i, v.U32(r));
                    }
                    out += line;
                }
            }
            if (length >= 4 && std::strcmp(tag, "ROOM") == 0) out += DumpRooms(image, p);
            if (length >= 4 && std::strcmp(tag, "FONT") == 0) out += DumpFonts(image, p, version);
            if (length >= 4 && std::strcmp(tag, "SPRT") == 0) out += DumpSprites(image, p);
            if (length >= 8 && std::strcmp(tag, "ACRV") == 0) out += DumpCurves(image, p);
            if (length >= 8 && std::strcmp(tag, "SEQN") == 0) out += DumpSequences(image, p);
            // The step relies on the stored length, not on what was listed, so unknown tags are
            // passed over. Since p is at + 8, even an empty chunk moves the walk forward.
            at = p + length;
        }
    } catch (const std::exception& e) {
        out += std::string("error: ") + e.what() + "\n";
    }
    return out;
}

}  // namespace kvpack
