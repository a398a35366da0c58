#pragma once
// Legacy PVR files for tests: a 52-byte header and PVRTC blocks, every
// block the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvtest {

inline void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// `count` blocks of the modulation word and the colour word.
inline std::vector<uint8_t> PvrtcBlocks(size_t count, uint32_t modulation, uint32_t colours) {
    std::vector<uint8_t> data(count * 8);
    for (size_t i = 0; i < count; ++i) {
        PutU32(data, i * 8, modulation);
        PutU32(data, i * 8 + 4, colours);
    }
    return data;
}

// A file of width x height at `bpp` whose `dataBytes` of blocks follow the
// header; `offset` is the header's data offset.
inline std::vector<uint8_t> PvrFile(uint32_t width, uint32_t height, uint32_t bpp, size_t dataBytes,
                                    uint32_t modulation, uint32_t colours, uint32_t offset = 52) {
    std::vector<uint8_t> file(52 + dataBytes);
    const uint32_t words[13] = {offset, height, width, 0, bpp == 2 ? 0x18u : 0x19u, uint32_t(dataBytes), bpp,
                                0, 0, 0, 0, 0x21525650u, 1};
    for (int i = 0; i < 13; ++i) PutU32(file, size_t(i) * 4, words[i]);
    const auto blocks = PvrtcBlocks(dataBytes / 8, modulation, colours);
    std::copy(blocks.begin(), blocks.end(), file.begin() + 52);
    return file;
}

}  // namespace kvtest
