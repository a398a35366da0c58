// Bit helpers: powers of two and base-2 logarithms.
#include "runtime/core/bits.h"

#include <gtest/gtest.h>

TEST(Numbers, PowersAndLogs) {
    struct Case {
        uint32_t n, pow2;
        int log2;
    } cases[] = {
        {0, 0, 0},
        {1, 1, 0},
        {2, 2, 1},
        {3, 4, 1},
        {17, 32, 4},
        {1024, 1024, 10},
        {1025, 2048, 10},
        {0x80000000u, 0x80000000u, 31},
        {0x80000001u, 0, 31},
        {0xFFFFFFFFu, 0, 31},
    };
    // Above 2^31 the next power of two no longer fits 32 bits, so 0x80000001 is expected to give
    // 0.
    for (const auto& c : cases) {
        EXPECT_EQ(NextPowerOfTwo(c.n), c.pow2) << c.n;
        EXPECT_EQ(FastLog2(c.n), c.log2) << c.n;
    }
    // Starts at 1 because __builtin_clz is undefined for 0. For n = 8 it counts 28 zeros, so 31 -
    // 28 = 3.
    for (uint32_t n = 1; n < 70000; n += 7) {
        int expect = 31 - __builtin_clz(n);
        ASSERT_EQ(FastLog2(n), expect) << n;
    }
    EXPECT_FALSE(IsBigEndian());
}
