#pragma once
// The runtime's hash functions in one include: CRC-32 (crc32.h), MD5 (md5.h),
// SHA-1 (sha1.h) and MurmurHash3, declared here.
#include <bit>
#include <cstdint>
#include <cstring>

#include "runtime/core/crc32.h"
#include "runtime/core/md5.h"
#include "runtime/core/sha1.h"

// MurmurHash3, x86 32-bit variant, of `length` bytes (0 or less hashes nothing).
// CHashMap string keys use seed 0. Inline: every text-key lookup runs it.
inline uint32_t murmurhash(const void* data, int length, uint32_t seed) {
    constexpr auto mix = [](uint32_t k) {
        k *= 0xCC9E2D51u;
        k = std::rotl(k, 15);
        return k * 0x1B873593u;
    };
    auto p = static_cast<const unsigned char*>(data);
    const uint32_t n = length > 0 ? static_cast<uint32_t>(length) : 0;
    uint32_t h = seed;
    for (const unsigned char* end = p + (n & ~3u); p != end; p += 4) {
        uint32_t k;
        std::memcpy(&k, p, 4);  // blocks are little-endian words, at any alignment
        if constexpr (std::endian::native == std::endian::big) k = __builtin_bswap32(k);
        h ^= mix(k);
        h = std::rotl(h, 13);
        h = h * 5 + 0xE6546B64u;
    }
    const uint32_t rest = n & 3;
    if (n >= 4) {
        // The tail bytes are the top `rest` bytes of the last 4-byte word: one
        // load and a shift, no branch on the length.
        uint32_t last;
        std::memcpy(&last, p + rest - 4, 4);
        if constexpr (std::endian::native == std::endian::big) last = __builtin_bswap32(last);
        const uint32_t tail = uint32_t(uint64_t(last) >> (32 - 8 * rest));
        h ^= rest ? mix(tail) : 0u;
    } else {
        uint32_t tail = 0;
        switch (rest) {
        case 3:
            tail ^= uint32_t(p[2]) << 16;
            [[fallthrough]];
        case 2:
            tail ^= uint32_t(p[1]) << 8;
            [[fallthrough]];
        case 1:
            tail ^= p[0];
            h ^= mix(tail);
        }
    }
    h ^= n;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
