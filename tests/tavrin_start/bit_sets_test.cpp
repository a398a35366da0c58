// Bit counts and the bit text of word bit sets.
#include "app/start/bit_sets.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

TEST(BitSets, Counts) {
    using W = std::vector<int64_t>;
    EXPECT_EQ(tavrin::BitCount(W(24, tavrin::kU60Ones)), 1440);
    EXPECT_EQ(tavrin::BitCount(W(24, tavrin::kU60Zeros)), 0);
    EXPECT_EQ(tavrin::BitCount(W(24, 5)), 48);
    // Only words 0-23 count.
    W longer(30, tavrin::kU60Ones);
    EXPECT_EQ(tavrin::BitCount(longer), 1440);
    // Mixed words, the top bits and a word beyond 60 bits counted as they are.
    W mixed(24, 0);
    mixed[0] = int64_t(1) << 59;
    mixed[1] = 0x0F0F0F0F0F0F0F0;
    mixed[23] = -1;  // all 64 bits
    EXPECT_EQ(tavrin::BitCount(mixed), 1 + std::popcount(uint64_t(0x0F0F0F0F0F0F0F0)) + 64);
    EXPECT_EQ(tavrin::BitCount(W(23, 1)), std::nullopt);
    EXPECT_EQ(tavrin::kU60Ones, 1152921504606846975);
}

TEST(BitSets, Text) {
    const std::vector<int64_t> five = {5};
    EXPECT_EQ(tavrin::BitsText(five), "101" + std::string(57, '0') + " (length=60)");
    EXPECT_EQ(tavrin::BitsText({}), " (length=0)");
    const std::vector<int64_t> two = {tavrin::kU60Ones, int64_t(1) << 59};
    EXPECT_EQ(tavrin::BitsText(two), std::string(60, '1') + std::string(59, '0') + "1 (length=120)");
}

}  // namespace
