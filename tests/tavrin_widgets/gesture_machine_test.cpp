// The dispatcher's state machine against its table: every state with a
// press, a held step and a release, near or far, in time or late; and the
// near and in-time tests at their strict bounds.
#include "app/widgets/gesture_machine.h"

#include <gtest/gtest.h>

#include "runtime/script/value/conversion.h"

namespace {

using namespace tavrin::widgets;

struct Epsilon {
    Epsilon() : saved(g_KVLMathEpsilon) { g_KVLMathEpsilon = 0.0001; }
    ~Epsilon() { g_KVLMathEpsilon = saved; }
    double saved;
};

TEST(GestureMachine, PressColumn) {
    struct Case {
        int event;
        bool near, inTime;
        PressStep want;
    };
    const Case cases[] = {
        {-1, true, true, {-1, true, true}},   {-1, false, false, {-1, true, true}},
        {0, true, true, {0, false, false}},   {0, false, true, {-1, true, true}},
        {0, true, false, {-1, true, true}},   {1, true, true, {1, false, true}},
        {1, false, true, {-1, true, true}},   {1, true, false, {-1, true, true}},
        {2, true, true, {-1, true, true}},    {3, true, true, {-1, true, true}},
    };
    for (const Case& c : cases) {
        const PressStep got = GesturePress(c.event, c.near, c.inTime);
        EXPECT_EQ(got.event, c.want.event) << c.event << c.near << c.inTime;
        EXPECT_EQ(got.newStart, c.want.newStart) << c.event << c.near << c.inTime;
        EXPECT_EQ(got.newTime, c.want.newTime) << c.event << c.near << c.inTime;
    }
}

TEST(GestureMachine, HeldColumn) {
    struct Case {
        int event;
        bool near;
        HeldStep want;
    };
    const Case cases[] = {
        {-1, false, {2, HeldRaise::DragStart}}, {-1, true, {-1, HeldRaise::None}},
        {0, false, {0, HeldRaise::None}},       {1, false, {1, HeldRaise::None}},
        {2, true, {3, HeldRaise::DragMove}},    {3, true, {3, HeldRaise::DragMove}},
        {3, false, {3, HeldRaise::DragMove}},
    };
    for (const Case& c : cases) {
        const HeldStep got = GestureHeld(c.event, c.near);
        EXPECT_EQ(got.event, c.want.event) << c.event << c.near;
        EXPECT_EQ(got.raise, c.want.raise) << c.event << c.near;
    }
}

TEST(GestureMachine, ReleaseColumn) {
    struct Case {
        int event;
        bool near, inTime;
        bool click;
        ReleaseStep want;
    };
    const Case cases[] = {
        {-1, true, true, true, {0, ReleaseRaise::None}},
        {-1, false, true, false, {-1, ReleaseRaise::None}},
        {0, true, true, true, {1, ReleaseRaise::SecondClick}},
        {0, true, false, true, {0, ReleaseRaise::ClickAgain}},
        {0, false, true, false, {-1, ReleaseRaise::None}},
        {1, true, true, true, {1, ReleaseRaise::None}},
        {1, false, true, false, {1, ReleaseRaise::None}},
        {2, true, true, false, {-1, ReleaseRaise::DragEnd}},
        {3, false, false, false, {-1, ReleaseRaise::DragEnd}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GestureReleaseClicks(c.event, c.near), c.click) << c.event << c.near;
        const ReleaseStep got = GestureRelease(c.event, c.near, c.inTime);
        EXPECT_EQ(got.event, c.want.event) << c.event << c.near << c.inTime;
        EXPECT_EQ(got.raise, c.want.raise) << c.event << c.near << c.inTime;
    }
}

// A button that takes the click writes -1 before the state is read again:
// the release goes on from -1 and never completes a quick second click.
TEST(GestureMachine, ButtonClickRestartsTheSequence) {
    EXPECT_EQ(GestureRelease(-1, true, true).event, 0);
    const PressStep second = GesturePress(0, true, true);
    EXPECT_EQ(second.event, 0);
    EXPECT_FALSE(second.newStart);
    EXPECT_EQ(GestureRelease(-1, true, true).raise, ReleaseRaise::None);
}

// Quick presses after a second click renew the time and stay at 1; a late or
// far press starts a new gesture.
TEST(GestureMachine, ThirdAndFourthQuickPresses) {
    int event = 0;
    event = GestureRelease(event, true, true).event;  // second click done
    ASSERT_EQ(event, 1);
    for (int press = 3; press <= 4; ++press) {
        const PressStep p = GesturePress(event, true, true);
        EXPECT_EQ(p.event, 1);
        EXPECT_TRUE(p.newTime);
        EXPECT_TRUE(GestureReleaseClicks(p.event, true));
        event = GestureRelease(p.event, true, true).event;
        EXPECT_EQ(event, 1);
    }
    EXPECT_EQ(GesturePress(event, true, false).event, -1);
}

TEST(GestureMachine, NearAndInTimeAreStrict) {
    Epsilon eps;
    EXPECT_TRUE(GestureNear(105, 100, 100, 100, kDragDistance));
    EXPECT_FALSE(GestureNear(106, 100, 100, 100, kDragDistance));
    EXPECT_FALSE(GestureNear(100 + 3.6, 100 + 4.8, 100, 100, kDragDistance));  // distance 6
    EXPECT_TRUE(GestureInTime(599999, 0, kDragTime));
    EXPECT_FALSE(GestureInTime(600000, 0, kDragTime));
}

}  // namespace
