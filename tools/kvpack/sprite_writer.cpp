// The SPRT chunk and its dump lines.
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tools/kvpack/dump_view.h"
#include "tools/kvpack/image_writer.h"
#include "tools/kvpack/sequence_model.h"
#include "tools/kvpack/sprite_model.h"
#include "tools/kvpack/vector_writer.h"

namespace kvpack {

namespace {

// The record opens with 56 bytes, the name and thirteen integers, in the order DumpSprites reads
// by fixed offset (box as left, right, bottom, top). A change of order or size here needs the same
// change there.
void WriteSprite(ImageWriter& w, const Sprite& s, const std::vector<uint32_t>& pageAt) {
    w.Str(s.name);
    for (int32_t v : {s.width, s.height, s.left, s.right, s.bottom, s.top, s.transparent, s.smooth, s.preload,
                      s.bboxMode, s.collision, s.xOrigin, s.yOrigin})
        w.I32(v);
    // Zero means the layout has no such slot, and the tests at the end rely on that: a sequence on
    // layout 1, or a nine slice on layout 2, is dropped without a message.
    uint32_t sequenceSlot = 0, nineSliceSlot = 0;
    if (s.layout <= 0) {
        if (s.legacyZeroCount) w.U32(0);
    } else {
        // The -1 stands where a legacy entry has its frame count, which tells the two forms apart.
        // The header is 20 bytes, so the first slot falls at 56 + 20 = 76 and the block starts at
        // 76, 80 or 84 for layouts 1, 2 and 3.
        w.I32(-1);
        w.I32(s.layout);
        w.I32(s.kind);
        w.F32(s.speed);
        w.I32(s.speedType);
        if (s.layout >= 2) sequenceSlot = w.Reserve();
        if (s.layout >= 3) nineSliceSlot = w.Reserve();
    }
    if ((s.kind == 1 || s.kind == 3) && s.layout > 0 && !s.vectorStream.empty()) {
        // The SWF or vector lead (version, page entries), then the stream.
        w.I32(s.vectorVersion);
        // DumpSprites repeats this version test to find where the stream starts, so both must
        // change together.
        if (s.kind == 1 ? s.vectorVersion >= 8 : s.vectorVersion >= 1) {
            w.U32(uint32_t(s.frames.size()));
            // Entry addresses are copied, not patched later, so pageAt must already be filled. An
            // index outside it gives 0, which the dump shows as "no entry".
            for (int32_t f : s.frames) w.U32(f >= 0 && size_t(f) < pageAt.size() ? pageAt[size_t(f)] : 0);
        }
        w.Bytes(s.vectorStream.data(), s.vectorStream.size());
        w.Align4();
    } else if (s.kind == 2 && s.layout > 0 && !s.skeletonBlock.empty()) {
        // The skeleton block: its page entries, then the texts and page records.
        w.U32(uint32_t(s.frames.size()));
        for (int32_t f : s.frames) w.U32(f >= 0 && size_t(f) < pageAt.size() ? pageAt[size_t(f)] : 0);
        w.Bytes(s.skeletonBlock.data(), s.skeletonBlock.size());
        w.Align4();
    } else {
        // The bitmap block (also the legacy entry's, from its frame count on).
        w.U32(uint32_t(s.frames.size()));
        for (int32_t f : s.frames) w.U32(f >= 0 && size_t(f) < pageAt.size() ? pageAt[size_t(f)] : 0);
        w.U32(uint32_t(s.masks.size()));
        // Only the number of masks is stored, not their sizes, so each must have the size its box
        // implies: a box from 0 to 9 is 10 pixels wide and takes 2 bytes a row.
        for (const std::vector<uint8_t>& m : s.masks) w.Bytes(m.data(), m.size());
        w.Align4();
    }
    if (s.sequence && sequenceSlot) {
        // The slot points at the word 1, not at the sequence itself, so DumpSprites adds 4 to the
        // address.
        w.Patch(sequenceSlot, w.Here());
        w.U32(1);  // skipped by the reader
        WriteSequenceRecord(w, *s.sequence);
    }
    if (s.nineSlice && nineSliceSlot) {
        w.Patch(nineSliceSlot, w.Here());
        for (int32_t v : *s.nineSlice) w.I32(v);
    }
}

}  // namespace

void WriteSprites(ImageWriter& w, const std::vector<std::optional<Sprite>>& sprites,
                  const std::vector<uint32_t>& pageAt) {
    w.BeginChunk("SPRT");
    const uint32_t slots = w.AssetList(uint32_t(sprites.size()));
    for (size_t i = 0; i < sprites.size(); ++i) {
        // A missing sprite keeps its place in the list, so the indexes of later sprites don't
        // shift.
        if (!sprites[i]) continue;
        w.Align4();
        w.Patch(slots + uint32_t(4 * i), w.Here());
        WriteSprite(w, *sprites[i], pageAt);
    }
    w.EndChunk();
}

std::string DumpSprites(const std::vector<uint8_t>& image, uint64_t p) {
    const View v{image};
    std::string out;
    char line[320];
    const uint32_t n = v.U32(p);
    for (uint32_t i = 0; i < n; ++i) {
        // List values are positions in the whole image, not in the chunk, so they are used as they
        // are.
        const uint32_t r = v.U32(p + 4 + 4ull * i);
        if (!r) {
            std::snprintf(line, sizeof line, "  SPRT[%u] (empty)\n", i);
            out += line;
            continue;
        }
        const int32_t count = v.I32(r + 56);
        uint64_t block = r + 56;
        int32_t version = 0, kind = 0;
        if (count == -1) {
            version = v.I32(r + 60);
            kind = v.I32(r + 64);
            // Skips the header and the slots this version has: none up to version 1, one at 2, two
            // from 3 on.
            block = r + (version <= 1 ? 76 : version == 2 ? 80 : 84);
        }
        std::snprintf(line, sizeof line,
                      "  SPRT[%u] %s %dx%d origin (%d,%d) box (%d,%d,%d,%d) mode %d collision %d layout %d kind %d\n",
                      i, v.Text(r).c_str(), v.I32(r + 4), v.I32(r + 8), v.I32(r + 48), v.I32(r + 52), v.I32(r + 12),
                      v.I32(r + 24), v.I32(r + 16), v.I32(r + 20), v.I32(r + 40), v.I32(r + 44),
                      count == -1 ? version : 0, kind);
        out += line;
        if (count == -1 && version >= 2)
            if (const uint32_t q = v.U32(r + 76)) out += DumpSequenceRecord(image, q + 4ull, "    ");
        if (kind == 1 || kind == 3) {
            // The lead, then the stream (read up to the end of the image).
            const int32_t version = v.I32(block);
            uint64_t at = block + 4;
            // Steps over the count word and four bytes per entry: three entries move the position
            // by 4 + 12 = 16.
            if (kind == 1 ? version >= 8 : version >= 1) at += 4 + 4ull * v.U32(at);
            out += kind == 1 ? DumpSWFStream(image, at, image.size()) : DumpVectorStream(image, at, image.size(), version);
            continue;
        }
        // Other kinds, such as skeletons, get only their summary line.
        if (kind != 0) continue;
        uint32_t frames = v.U32(block);
        block += 4;
        // In a legacy entry a first count of 0 is taken as the extra word of legacyZeroCount, and
        // the real count follows it.
        if (count != -1 && frames == 0) {
            frames = v.U32(block);
            block += 4;
        }
        // Stops on a count the image could not hold before printing a line per frame. The 64-bit
        // product keeps a huge count from wrapping to a small one.
        if (uint64_t(frames) * 4 > image.size()) throw std::runtime_error("frame count past the end");
        for (uint32_t f = 0; f < frames; ++f) {
            const uint32_t e = v.U32(block + 4ull * f);
            if (!e) {
                std::snprintf(line, sizeof line, "    frame %u no entry\n", f);
            } else {
                std::snprintf(line, sizeof line,
                              "    frame %u entry %u source (%u,%u %ux%u) offset (%u,%u) crop %ux%u of %ux%u page %u\n",
                              f, e, v.U16(e), v.U16(e + 2), v.U16(e + 4), v.U16(e + 6), v.U16(e + 8), v.U16(e + 10),
                              v.U16(e + 12), v.U16(e + 14), v.U16(e + 16), v.U16(e + 18), v.U16(e + 20));
            }
            out += line;
        }
        std::snprintf(line, sizeof line, "    masks %u\n", v.U32(block + 4ull * frames));
        out += line;
    }
    return out;
}

}  // namespace kvpack
