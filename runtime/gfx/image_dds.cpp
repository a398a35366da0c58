/*
 * Checks a DDS header and copies out the compressed payload without decoding a pixel. Both readers
 * take their fields from fixed byte offsets through Word, so the length is tested before each
 * field is read. The two calls share no state: the level sizes are checked while reading the
 * header, and the copy does not repeat that check.
 */
#include "runtime/gfx/image_dds.h"

#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/gfx/image_decode.h"

namespace {

constexpr int kHeaderBytes = 128;
constexpr int kDX10HeaderBytes = 148;
constexpr uint32_t kDXGIFormatBC7 = 98;

// Copied rather than read through a cast pointer, since the block need not be aligned for a 32-bit
// load.
uint32_t Word(const uint8_t* data, int offset) {
    uint32_t value;
    std::memcpy(&value, data + offset, 4);
    return value;  // little-endian host
}

uint32_t FourCC(const char* code) { return Word(reinterpret_cast<const uint8_t*>(code), 0); }

bool IsDX10(const uint8_t* data, int length) { return length >= kHeaderBytes && Word(data, 84) == FourCC("DX10"); }

}  // namespace

// Sides round up to whole 4 x 4 blocks: 10 x 6 gives 3 * 2 blocks, 96 bytes, and a 1 x 1 level
// still takes 16.
int64_t DDSLevelBytes(int64_t width, int64_t height) { return ((width + 3) / 4) * ((height + 3) / 4) * 16; }

bool ReadDDSFileHeader(const void* data, int length, int* width, int* height, int* mipCount, int* format, bool,
                       uint32_t* reserved1, uint32_t* reserved2) {
    const auto* b = static_cast<const uint8_t*>(data);
    if (b == nullptr || length < kHeaderBytes || Word(b, 4) != 124) return false;
    const uint32_t h = Word(b, 12), w = Word(b, 16), mips = Word(b, 28);
    *width = int(w);
    *height = int(h);
    *mipCount = int(mips);
    // The sizes are already stored by now, so a false result from here on leaves them set.
    if (Word(b, 76) != 32 || Word(b, 80) != 4 || !ImageSizeAllowed(w, h)) return false;
    const uint32_t code = Word(b, 84);
    int payloadStart = kHeaderBytes;
    int levelFormat = -1;  // a format whose level sizes are known
    if (code == FourCC("DXT5")) {
        levelFormat = *format = 5;
    } else if (code == FourCC("DX10")) {
        // The first length test covers only 128 bytes; the format word read below starts at byte
        // 128.
        if (length < kDX10HeaderBytes) return false;
        payloadStart = kDX10HeaderBytes;
        if (Word(b, 128) == kDXGIFormatBC7) levelFormat = *format = 16;
    } else if (code == 0xFFFFFFFFu) {
        *format = 17;
        if (reserved1) *reserved1 = Word(b, 32);
        if (reserved2) *reserved2 = Word(b, 36);
    } else {
        return false;
    }
    if (levelFormat < 0) return true;
    // Every level inside the payload; each is at least 16 bytes, so the loop
    // ends within payload / 16 rounds.
    const int64_t payload = int64_t(length) - payloadStart;
    int64_t used = 0, lw = w, lh = h;
    // An 8 x 8 image with 3 levels needs 64 + 16 + 16 = 96 bytes of payload.
    for (uint32_t level = 0; level < (mips == 0 ? 1u : mips); ++level) {
        used += DDSLevelBytes(lw, lh);
        if (used > payload) return false;
        lw = lw > 1 ? lw / 2 : 1;
        lh = lh > 1 ? lh / 2 : 1;
    }
    return true;
}

void* ReadDDSFile(const void* data, int length, int*, int*) {
    const auto* b = static_cast<const uint8_t*>(data);
    if (b == nullptr) return nullptr;
    const int start = IsDX10(b, length) ? kDX10HeaderBytes : kHeaderBytes;
    if (length <= start) return nullptr;
    void* payload = KV_ALLOC_NOCLEAR(size_t(length - start));
    std::memcpy(payload, b + start, size_t(length - start));
    return payload;
}

void FreeDDSFile(void* payload) { KV_FREE(payload); }
