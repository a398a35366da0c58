#pragma once
// Bit helpers.
#include <cstdint>

// Smallest power of two >= n for 1 <= n <= 2^31; 0 otherwise.
inline uint32_t NextPowerOfTwo(uint32_t n) {
    if (n == 0 || n > 0x80000000u) return 0;
    n -= 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

// floor(log2 n) for n >= 1; 0 for 0.
inline int FastLog2(uint32_t n) {
    static constexpr int kTable[32] = {0, 9,  1,  10, 13, 21, 2,  29, 11, 14, 16, 18, 22, 25, 3, 30,
                                       8, 12, 20, 28, 15, 17, 24, 7,  19, 27, 23, 6,  26, 5,  4, 31};
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return kTable[static_cast<uint32_t>(n * 0x07C4ACDDu) >> 27];
}

inline bool IsBigEndian() { return false; }
