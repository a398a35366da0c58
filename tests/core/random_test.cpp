/*
 * Tests a random generator whose state is global: draws advance it, seeders reset it, and
 * GetRndState and SetRndState copy it out and back. Tests therefore seed or restore before
 * comparing sequences. The startup state is captured during static initialisation, ahead of the
 * tests, because later seeding overwrites it.
 */
#include "runtime/core/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {
// The generator's state before anything in this program drew or seeded.
const RndState g_startup = [] {
    RndState s;
    GetRndState(s);
    return s;
}();

std::vector<uint32_t> Draw(int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(VXRandom());
    return out;
}

// Bytewise, so the index and seed must match as well as the state words.
bool SameState(const RndState& a, const RndState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

// A program that never seeds draws the same numbers as one that calls InitRandom(0) first.
TEST(Random, StartupStateIsInitRandomZero) {
    EXPECT_EQ(g_startup.state[0], 38u);
    EXPECT_EQ(g_startup.state[1], 162u);
    EXPECT_EQ(g_startup.state[2], 567u);
    EXPECT_EQ(g_startup.state[3], 1890u);
    EXPECT_EQ(g_startup.index, 0);
    EXPECT_EQ(g_startup.seed, 0);
    EXPECT_EQ(InitRandom(0), 0);
    RndState seeded;
    GetRndState(seeded);
    EXPECT_TRUE(SameState(seeded, g_startup));
}

TEST(Random, Sequences_MatchReferenceGenerator) {
    // Reference: the published WELL512a (mask 0xDA442D24) over the same
    // seeding, computed outside this code base.
    struct Case {
        int32_t (*init)(int32_t);
        int32_t seed;
        std::vector<uint32_t> first;
    };
    // 12345 goes to both seeders, which fill the state differently from it, so their sequences
    // differ.
    const Case cases[] = {
        {InitRandom, 0, {0xcf0c5fec, 0xe6e40fce, 0x4d8d590e, 0xee447205, 0x8ca676e8, 0x53ea9f82}},
        {InitRandom, 12345, {0x9f2e1bc8, 0xea6d9b00, 0x3610b680, 0x57740f7f, 0x855f164b, 0x7c933449}},
        {InitRandomExt, 12345, {0x6f511684, 0x189b1734, 0x8411cf82, 0xa08bec05, 0x6b6d5b7d, 0x5526dbe1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.init(c.seed), c.seed);
        EXPECT_EQ(g_nRandSeed, c.seed);
        EXPECT_EQ(Draw(6), c.first) << c.seed;
    }
}

TEST(Random, SameSeedSameSequence_DifferentSeedersDiffer) {
    InitRandom(99);
    std::vector<uint32_t> a = Draw(50);
    InitRandom(99);
    EXPECT_EQ(Draw(50), a);
    InitRandomExt(99);
    std::vector<uint32_t> b = Draw(50);
    EXPECT_NE(a, b);
    InitRandomExt(99);
    EXPECT_EQ(Draw(50), b);
}

TEST(Random, SaveAndRestoreState_RepeatsDraws) {
    InitRandomExt(-7);
    // Moves off the freshly seeded position, so the state is saved in mid-sequence.
    Draw(5);
    RndState saved;
    GetRndState(saved);
    std::vector<uint32_t> a = Draw(40);  // wraps the index more than twice
    std::vector<int32_t> ints;
    for (int i = 0; i < 10; ++i) ints.push_back(VXRandom(1000));
    SetRndState(saved);
    EXPECT_EQ(Draw(40), a);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(VXRandom(1000), ints[i]);

    RndState bad = saved;  // a damaged index stays inside the state
    bad.index = 1000;
    // SetRndState keeps only the low four bits of the index: 1000 & 15 is 8.
    SetRndState(bad);
    EXPECT_EQ(g_RndIndex, 1000 & 15);
    VXRandom();
}

TEST(Random, Ranges) {
    InitRandom(2024);
    for (int i = 0; i < 20000; ++i) {
        double f = fVXRandom(1);
        ASSERT_GE(f, 0.0);
        ASSERT_LT(f, 1.0);
        // A negative limit counts by its magnitude, so -6 gives 0 to 5.
        int32_t r = VXRandom(-6);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 5);
        ASSERT_GE(iVXRandom(), 0);
        int32_t m = VXRandom(INT_MIN);  // |INT_MIN| does not fit an int32
        ASSERT_GE(m, 0);
        double g = fVXRandom(10);
        ASSERT_GE(g, 0.0);
        ASSERT_LT(g, 10.0);
    }
    EXPECT_EQ(fVXRandom(0), 0.0);

    // An empty choice gives 0 and leaves the sequence alone.
    RndState before, after;
    GetRndState(before);
    EXPECT_EQ(VXRandom(0), 0);
    GetRndState(after);
    EXPECT_TRUE(SameState(before, after));

    // fVXRandom(limit) is one draw scaled: same draw, same value.
    SetRndState(before);
    // raw is the draw that the checks below start from; each restores the state first, because a
    // draw moves it on.
    uint32_t raw = VXRandom();
    SetRndState(before);
    // Exact comparison holds: a 32-bit integer divided by 2^32 and multiplied by 4 loses nothing
    // in a double.
    EXPECT_EQ(fVXRandom(4), double(raw) / 4294967296.0 * 4);
    SetRndState(before);
    EXPECT_EQ(iVXRandom(), int32_t(raw & 0x7FFFFFFF));
    SetRndState(before);
    EXPECT_EQ(VXRandom(7), int32_t(raw % 7));
}
