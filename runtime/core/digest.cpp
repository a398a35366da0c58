/*
 * Computes the 32-bit MurmurHash3 of a byte range by mixing in whole four-byte blocks, then the
 * leftover bytes, then the length and a final scramble.
 */
#include "runtime/core/digest.h"

#include <bit>

namespace {

inline uint32_t MixKey(uint32_t k)
{
    k *= 0xCC9E2D51u;
    k = std::rotl(k, 15);
    return k * 0x1B873593u;
}

} // namespace

uint32_t murmurhash(const void* data, int length, uint32_t seed)
{
    auto p = static_cast<const unsigned char*>(data);
    uint32_t n = length > 0 ? static_cast<uint32_t>(length) : 0;
    uint32_t h = seed;
    uint32_t blocks = n / 4;
    for (uint32_t i = 0; i < blocks; ++i, p += 4) {
        // Assembling the word by shifts makes the result independent of host byte order and
        // alignment.
        uint32_t k = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        h ^= MixKey(k);
        h = std::rotl(h, 13);
        h = h * 5 + 0xE6546B64u;
    }
    uint32_t tail = 0;
    // For 7 bytes, p now stands at byte 4 and case 3 gathers bytes 6, 5 and 4.
    switch (n & 3) {
    case 3: tail ^= uint32_t(p[2]) << 16; [[fallthrough]];
    case 2: tail ^= uint32_t(p[1]) << 8; [[fallthrough]];
    case 1: tail ^= p[0]; h ^= MixKey(tail);
    }
    h ^= n;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
