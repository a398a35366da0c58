#pragma once
// The scrambling of the skeleton texts stored in the data file: an 8-bit
// running key from a fixed seed; each byte is offset by the key, then the
// key becomes key x (key + 1). The data-file writer and the reader share it.
#include <cstddef>
#include <cstdint>

constexpr uint8_t kSkeletonScrambleSeed = 0x5B;

inline void SkeletonScramble(uint8_t* bytes, size_t length) {
    uint8_t key = kSkeletonScrambleSeed;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = uint8_t(bytes[i] + key);
        key = uint8_t(key * (key + 1));
    }
}

inline void SkeletonUnscramble(uint8_t* bytes, size_t length) {
    uint8_t key = kSkeletonScrambleSeed;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = uint8_t(bytes[i] - key);
        key = uint8_t(key * (key + 1));
    }
}
