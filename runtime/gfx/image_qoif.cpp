/*
 * Decodes the engine's texture format into a new RGBA block. ReadQOIFFile checks the magic and
 * size, unpacks the bzip2 wrapping if there is one, and passes the bytes behind the header to
 * DecodeOps. That loop rebuilds the pixels in order from the previous colour and a 64-entry table
 * of earlier colours, so a stream can only be decoded from its start. The async entry runs the
 * same decoder through QueueImageDecode.
 */
#include "runtime/gfx/image_qoif.h"

#include <bzlib.h>

#include <cstring>

#include "runtime/core/memory_manager.h"

namespace {

constexpr int kHeaderBytes = 12;
// Longest op (set all four channels) per pixel: no valid stream is longer.
constexpr int64_t kMostBytesPerPixel = 5;

// Low byte first: the bytes 0x2C 0x01 give 300.
uint16_t Half(const uint8_t* b) { return uint16_t(b[0] | (b[1] << 8)); }
uint32_t Word(const uint8_t* b) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// Two's-complement value of a bit field of `bits` bits.
int Signed(int value, int bits) { return value >= (1 << (bits - 1)) ? value - (1 << bits) : value; }

// Decodes the op stream into width x height RGBA pixels; false when the
// stream ends first.
bool DecodeOps(const uint8_t* p, const uint8_t* end, uint8_t* out, int64_t total) {
    // A table op that names an unfilled slot yields (0, 0, 0, 0), while the colour before the
    // first op is opaque black.
    uint8_t table[64][4] = {};
    uint8_t cur[4] = {0, 0, 0, 255};
    int64_t written = 0;
    // Each round consumes at least one byte and writes at least one pixel, so the loop ends on any
    // input. Bytes left after the last pixel are ignored.
    while (written < total) {
        if (p >= end) return false;
        const int op = *p++;
        int64_t run = 1;
        if ((op & 0x80) == 0) {
            if ((op & 0x40) == 0) {
                std::memcpy(cur, table[op & 63], 4);
            } else if ((op & 0x20) == 0) {
                // Repeats the current colour 1 to 32 times: op 0x45 gives 6 pixels.
                run = 1 + (op & 31);
            } else {
                if (p >= end) return false;
                // The long run covers 33 to 8224 pixels: 0x61 0x02 gives 33 + 256 + 2 = 291.
                run = 33 + ((op & 31) << 8) + *p++;
            }
        } else {
            if ((op & 0x40) == 0) {
                // Differences of -2 to 1 per channel, alpha unchanged. Op 0x9B adds 1 to red, -2
                // to green and -1 to blue; the cast wraps, so 0 - 1 becomes 255.
                cur[0] = uint8_t(cur[0] + Signed((op >> 4) & 3, 2));
                cur[1] = uint8_t(cur[1] + Signed((op >> 2) & 3, 2));
                cur[2] = uint8_t(cur[2] + Signed(op & 3, 2));
            } else if ((op & 0x20) == 0) {
                if (p >= end) return false;
                const int b = *p++;
                cur[0] = uint8_t(cur[0] + Signed(op & 31, 5));
                cur[1] = uint8_t(cur[1] + Signed(b >> 4, 4));
                cur[2] = uint8_t(cur[2] + Signed(b & 15, 4));
            } else if ((op & 0x10) == 0) {
                if (end - p < 2) return false;
                const int b1 = p[0], b2 = p[1];
                p += 2;
                // Four 5-bit differences packed across 20 bits: red takes the op's low four bits
                // and the top bit of b1, blue the low two bits of b1 and the top three of b2.
                cur[0] = uint8_t(cur[0] + Signed(((op & 15) << 1) | (b1 >> 7), 5));
                cur[1] = uint8_t(cur[1] + Signed((b1 >> 2) & 31, 5));
                cur[2] = uint8_t(cur[2] + Signed(((b1 & 3) << 3) | (b2 >> 5), 5));
                cur[3] = uint8_t(cur[3] + Signed(b2 & 31, 5));
            } else {
                // The op's low four bits choose which channels follow as raw bytes, red at bit 8
                // down to alpha at bit 1; the others keep their value.
                for (int c = 0; c < 4; ++c) {
                    if ((op & (8 >> c)) == 0) continue;
                    if (p >= end) return false;
                    cur[c] = *p++;
                }
            }
            // Only ops that compute a colour store it; table and run ops skip this. (10, 20, 30,
            // 255) goes to slot 63, replacing what was there.
            std::memcpy(table[(cur[0] ^ cur[1] ^ cur[2] ^ cur[3]) & 63], cur, 4);
        }
        // Keeps a run that reaches past the last pixel inside the output block.
        if (run > total - written) run = total - written;
        for (int64_t i = 0; i < run; ++i) std::memcpy(out + (written + i) * 4, cur, 4);
        written += run;
    }
    return true;
}

}  // namespace

void* ReadQOIFFile(const void* data, int length, int* width, int* height, bool) {
    *width = *height = -1;
    const auto* b = static_cast<const uint8_t*>(data);
    if (b == nullptr || length < kHeaderBytes) return nullptr;
    const bool wrapped = std::memcmp(b, "2zoq", 4) == 0;
    if (!wrapped && std::memcmp(b, "fioq", 4) != 0) return nullptr;
    const int64_t w = Half(b + 4), h = Half(b + 6);
    if (!ImageSizeAllowed(w, h)) return nullptr;

    const uint8_t* file = b;
    int64_t fileLength = length;
    char* unpacked = nullptr;
    if (wrapped) {
        const uint32_t declared = Word(b + 8);
        // Bounds the allocation by what the image could need: a 4 x 4 image may declare at most 12
        // + 16 * 5 = 92 bytes.
        if (declared < uint32_t(kHeaderBytes) || declared > kHeaderBytes + w * h * kMostBytesPerPixel) return nullptr;
        unpacked = static_cast<char*>(KV_ALLOC_NOCLEAR(declared));
        unsigned int unpackedLength = declared;
        // The 1 selects bzlib's slower mode that needs less memory. On success unpackedLength
        // holds the bytes really produced, which may be fewer than declared, so fileLength is
        // taken from it.
        const int status = BZ2_bzBuffToBuffDecompress(
            unpacked, &unpackedLength, const_cast<char*>(reinterpret_cast<const char*>(b + kHeaderBytes)),
            unsigned(length - kHeaderBytes), 1, 0);
        file = reinterpret_cast<const uint8_t*>(unpacked);
        fileLength = unpackedLength;
        // The inner file must be a plain one of the outer size.
        if (status != BZ_OK || fileLength < kHeaderBytes || std::memcmp(file, "fioq", 4) != 0 || Half(file + 4) != w ||
            Half(file + 6) != h) {
            KV_FREE(unpacked);
            return nullptr;
        }
    }
    auto* pixels = static_cast<uint8_t*>(KV_ALLOC_NOCLEAR(size_t(w * h * 4)));
    const bool ok = DecodeOps(file + kHeaderBytes, file + fileLength, pixels, w * h);
    // For a wrapped file, `file` points into this block, so it can go only after DecodeOps.
    KV_FREE(unpacked);
    if (!ok) {
        KV_FREE(pixels);
        return nullptr;
    }
    *width = int(w);
    *height = int(h);
    return pixels;
}

bool ReadQOIFFileHeader(const void* data, int length, int* width, int* height, bool) {
    const auto* b = static_cast<const uint8_t*>(data);
    // On false the sizes are left untouched, unlike ReadQOIFFile, which sets them to -1.
    if (b == nullptr || length < kHeaderBytes) return false;
    *width = Half(b + 4);
    *height = Half(b + 6);
    return true;
}

void* ReadQOIFFilePreallocated(const void*, int, int*, int*, void*, bool) { return nullptr; }

namespace {
// Adapts the void* result to the decoder type the queue takes; the last flag is not passed on.
uint8_t* DecodeQOIFJob(const void* data, int length, int* width, int* height, bool) {
    return static_cast<uint8_t*>(ReadQOIFFile(data, length, width, height));
}
}  // namespace

bool ReadQOIFFileAsync(const void* data, int length, ImageDecodedCallback callback, int64_t user, int token,
                       bool halve) {
    return QueueImageDecode(DecodeQOIFJob, data, length, callback, user, token, halve);
}
