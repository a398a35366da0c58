// The frame-advantage tracker's recommendation: averages over the last 40
// inputs sent, rounding half away from zero, the limits, idle input.
#include "runtime/rollback/lib/network/timesync.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Starts from a blank one-byte input; the value makes it differ from its neighbours where a test
// needs input that is not idle.
GameInput Sent(int frame, uint8_t value = 0) {
    GameInput input;
    input.init(nullptr, 1);
    input.bits[0] = value;
    input.frame = frame;
    return input;
}

TEST(RollbackTimeSync, RecommendsFromTheAverageAdvantage) {
    struct Case {
        const char* what;
        std::vector<int> advantages;  // for frames 0, 1, ... (cycled to 40)
        int expected;
    };
    // 2.4 rounds to 2, which is too small to recommend a wait; 3.5 rounds up to 4; 12 is capped at
    // 9; being behind never gives a wait.
    const std::vector<Case> cases = {
        {"fresh", {}, 0},           {"average 2.4", {2, 2, 2, 3, 3}, 0},
        {"average 3.5", {3, 4}, 4}, {"average 12", {12}, 9},
        {"average -5", {-5}, 0},
    };
    for (const Case& c : cases) {
        TimeSync sync;
        for (int f = 0; f < 40 && !c.advantages.empty(); ++f)
            sync.add_local_frames_ahead(Sent(f), c.advantages[size_t(f) % c.advantages.size()]);
        EXPECT_EQ(sync.recommend_frame_wait_duration(false), c.expected) << c.what;
    }
}

TEST(RollbackTimeSync, IdleInputRequiredWhenAsked) {
    TimeSync sync;
    for (int f = 0; f < 40; ++f) sync.add_local_frames_ahead(Sent(f, f == 35 ? 1 : 0), 5);
    EXPECT_EQ(sync.recommend_frame_wait_duration(false), 5);
    EXPECT_EQ(sync.recommend_frame_wait_duration(true), 0);  // frame 35 differs
    // Frame 35 is still among the last 40 inputs, yet no longer counts as recent, so the idle
    // check looks at a shorter stretch than the average.
    for (int f = 40; f < 50; ++f) sync.add_local_frames_ahead(Sent(f), 5);
    EXPECT_EQ(sync.recommend_frame_wait_duration(true), 5);
    // If recorded, it would raise the average to (39 * 5 + 100) / 40 = 7.375, and its different
    // value would break the idle stretch.
    sync.add_local_frames_ahead(Sent(-1, 7), 100);  // never recorded
    EXPECT_EQ(sync.recommend_frame_wait_duration(true), 5);
}

}  // namespace
