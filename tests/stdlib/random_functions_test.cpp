// Random built-ins: seeded sequences against the raw generator outputs,
// ranges, integer draws at the ends of the 64-bit range, choose and the seed
// guard.
#include "runtime/stdlib/random_functions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "runtime/core/random.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"

using builtintest::Call;
using builtintest::ErrorOf;
using builtintest::Int64;
using builtintest::V;

namespace {

class RandomFunctions : public builtintest::Builtins<InitRandomFunctions> {
protected:
    void SetUp() override {
        Builtins::SetUp();
        // choose has its place in the maths table; reach it here by name.
        Function_Add("choose", F_Choose, -1, false);
    }
    void TearDown() override {
        g_randomSeedGuard = 0;
        Builtins::TearDown();
    }
};

constexpr double kTwoTo32 = 4294967296.0;

TEST_F(RandomFunctions, SeededSequence_MatchesGeneratorOutputs) {
    // Expected values straight from the generator: random and choose take
    // one output, irandom and irandom_range two (low word first).
    InitRandom(1234);
    uint32_t o[8];
    for (uint32_t& x : o) x = VXRandom();
    auto draw63 = [&](int k) { return uint64_t(o[k]) | (uint64_t(o[k + 1] & 0x7FFFFFFFu) << 32); };

    Call("random_set_seed", {1234});
    EXPECT_DOUBLE_EQ(Call("random", {10}).Num(), o[0] / kTwoTo32 * 10);
    EXPECT_EQ(Call("irandom", {6}).Num(), double(draw63(1) % 7));
    EXPECT_EQ(Call("irandom_range", {-3, 3}).Num(), -3.0 + double(draw63(3) % 7));
    EXPECT_EQ(Call("choose", {"a", "b", "c"}).Text(), std::string(1, char('a' + o[5] % 3)));
    EXPECT_DOUBLE_EQ(Call("random_range", {10, 20}).Num(), o[6] / kTwoTo32 * 10 + 10);

    // The same seed repeats the same mixed sequence.
    auto run = [] {
        Call("random_set_seed", {99});
        std::vector<double> out;
        for (int i = 0; i < 20; ++i) {
            out.push_back(Call("random", {1}).Num());
            out.push_back(Call("irandom", {-1000}).Num());
            out.push_back(Call("irandom_range", {5, 2}).Num());
            out.push_back(Call("choose", {1, 2, 3}).Num());
        }
        return out;
    };
    EXPECT_EQ(run(), run());
}

TEST_F(RandomFunctions, Seed_ReadBackUnsigned_AndOtherCountsUseTheFullSequence) {
    Call("random_set_seed", {-1});
    EXPECT_EQ(Call("random_get_seed", {}).Num(), 4294967295.0);
    Call("random_set_seed", {7});
    EXPECT_EQ(Call("random_get_seed", {}).Num(), 7.0);

    // Through a method value the count may differ: InitRandomExt then.
    InitRandomExt(7);
    const uint32_t ext = VXRandom();
    Call("random_set_seed", {7, 0});
    EXPECT_EQ(VXRandom(), ext);
}

TEST_F(RandomFunctions, Ranges_StayInsideAndReachBothEnds) {
    Call("random_set_seed", {5});
    std::set<double> minusOne, twoToFive;
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ(Call("irandom", {0}).Num(), 0.0);
        EXPECT_EQ(Call("irandom_range", {7, 7}).Num(), 7.0);
        EXPECT_EQ(Call("random_range", {3, 3}).Num(), 3.0);
        minusOne.insert(Call("irandom", {-1}).Num());
        twoToFive.insert(Call("irandom_range", {5, 2}).Num());
        const double r = Call("random_range", {10, 0}).Num();
        EXPECT_TRUE(r >= 0 && r < 10) << r;
        const double u = Call("random", {-2}).Num();
        EXPECT_TRUE(u <= 0 && u > -2) << u;
    }
    EXPECT_EQ(minusOne, (std::set<double>{-1, 0}));
    EXPECT_EQ(twoToFive, (std::set<double>{2, 3, 4, 5}));
}

TEST_F(RandomFunctions, IntegerDraws_AtTheEndsOfTheRange) {
    // n + 1, n - 1 and |a - b| + 1 overflow 64 bits here: the spans are
    // formed unsigned, and a span of all 2^64 values takes the draw as it is.
    const int64_t lo = INT64_MIN, hi = INT64_MAX;
    for (int i = 0; i < 50; ++i) {
        EXPECT_GE(Call("irandom", {Int64(hi)}).Num(), 0.0);
        EXPECT_LE(Call("irandom", {Int64(lo)}).Num(), 0.0);
        const double full = Call("irandom_range", {Int64(lo), Int64(hi)}).Num();
        EXPECT_TRUE(full >= -0x1p63 && full <= 0x1p63);
        EXPECT_GE(Call("irandom_range", {Int64(hi), Int64(hi - 1)}).Num(), double(hi - 1));
    }
    // The direct forms are the same computation.
    InitRandom(3);
    const double viaDirect = VXKVL_irandom_range(lo, hi);
    InitRandom(3);
    EXPECT_EQ(Call("irandom_range", {Int64(lo), Int64(hi)}).Num(), viaDirect);
}

// The built-in takes the bound n + 1 exactly; the direct form for compiled
// code forms it in double precision, where 2^53 + 1 is 2^53.
TEST_F(RandomFunctions, IRandom_DirectFormBoundInDoublePrecision) {
    constexpr int64_t n = (int64_t(1) << 53) + 1;
    InitRandom(77);
    const uint64_t r = uint64_t(RandomDraw63());
    ASSERT_NE(r % uint64_t(n + 1), r % uint64_t(n - 1));
    InitRandom(77);
    EXPECT_EQ(Call("irandom", {Int64(n)}).Num(), double(r % uint64_t(n + 1)));
    InitRandom(77);
    EXPECT_EQ(VXKVL_irandom(n), double(r % uint64_t(n - 1)));
    InitRandom(77);
    EXPECT_EQ(VXKVL_irandom(-n), -double(r % uint64_t(n - 1)));
    InitRandom(77);
    EXPECT_EQ(VXKVL_irandom(6), double(r % 7));
    // 2^63 is past the largest 64-bit integer: the bound stays the largest.
    InitRandom(77);
    EXPECT_EQ(VXKVL_irandom(INT64_MAX), double(r % uint64_t(INT64_MAX)));
}

TEST_F(RandomFunctions, Choose_ReturnsTheArgumentItself) {
    EXPECT_EQ(Call("choose", {}).Num(), 0.0);
    EXPECT_EQ(Call("choose", {}).Kind(), uint32_t(VALUE_REAL));
    V one = Call("choose", {"12"});
    EXPECT_EQ(one.Kind(), uint32_t(VALUE_STRING));
    EXPECT_EQ(one.Text(), "12");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) seen.insert(Call("choose", {"x", "y", "z"}).Text());
    EXPECT_EQ(seen, (std::set<std::string>{"x", "y", "z"}));

    VXRValue a("p"), b(2.0), result;
    VXRValue* items[] = {&a, &b};
    InitRandom(11);
    const uint32_t pick = VXRandom() % 2;
    InitRandom(11);
    VXKVL_choose(result, 2, items);
    EXPECT_EQ(result.kind, pick == 0 ? uint32_t(VALUE_STRING) : uint32_t(VALUE_REAL));
}

TEST_F(RandomFunctions, SeedGuard_RefusesReseeding) {
    Call("random_set_seed", {42});
    g_randomSeedGuard = 1;
    EXPECT_EQ(ErrorOf([] { Call("random_set_seed", {5}); }), "The random number seed is set to be read-only");
    EXPECT_EQ(ErrorOf([] { Call("randomize", {}); }), "The random number seed is set to be read-only");
    EXPECT_EQ(Call("random_get_seed", {}).Num(), 42.0);

    // With errors only recorded the reseed goes ahead.
    g_fSuppressErrors = true;
    Call("random_set_seed", {5});
    EXPECT_TRUE(Code_Error_Occured);
    EXPECT_EQ(Call("random_get_seed", {}).Num(), 5.0);
}

TEST_F(RandomFunctions, Randomize_SeedsFromTheClock) {
    // (hi + lo) xor (lo rotated left by 16).
    EXPECT_EQ(RandomSeedFromMicroseconds(0x0000000100000002), 0x00020003u);
    EXPECT_EQ(RandomSeedFromMicroseconds(0x00000000FFFF0001), (0xFFFF0001u) ^ 0x0001FFFFu);
    const double seed = Call("randomise", {}).Num();
    EXPECT_EQ(Call("random_get_seed", {}).Num(), seed);
    InitRandomExt(int32_t(uint32_t(seed)));
    const uint32_t expected = VXRandom();
    Call("random_set_seed", {0});
    InitRandomExt(int32_t(uint32_t(seed)));
    EXPECT_EQ(VXRandom(), expected);
}

}  // namespace
