// The gesture built-ins: each setter stores its threshold in the unit the
// recognisers use (whole microseconds, float inches and degrees), each
// getter reads it back.
#include <cmath>

#include "runtime/run/input/gestures.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"

using builtintest::Call;
using builtintest::V;

namespace {

// Runs the gesture built-ins by name through the shared built-in fixture. The thresholds are
// globals that outlive a test, so TearDown resets them; otherwise a value set in one test would
// break the defaults checked in another.
class GestureFunctions : public builtintest::Builtins<AddGestureFunctions> {
protected:
    void TearDown() override {
        ResetGestureThresholds();
        Builtins::TearDown();
    }
};

TEST_F(GestureFunctions, DefaultsReadBack) {
    // Distances are kept as floats, so the getter returns 0.1f widened to double, which is not
    // equal to 0.1. The comparison is exact, hence the casts.
    const struct {
        const char* getter;
        double value;
    } defaults[] = {{"gesture_get_drag_time", 0.16},           {"gesture_get_drag_distance", double(0.1f)},
                    {"gesture_get_flick_speed", 2},            {"gesture_get_double_tap_time", 0.1},
                    {"gesture_get_double_tap_distance", double(0.1f)}, {"gesture_get_pinch_distance", double(0.1f)},
                    {"gesture_get_pinch_angle_towards", 45},   {"gesture_get_pinch_angle_away", 45},
                    {"gesture_get_rotate_time", 0.16},         {"gesture_get_rotate_angle", 5},
                    {"gesture_get_tap_count", 1}};
    for (const auto& d : defaults) EXPECT_EQ(Call(d.getter, {}).Real(), d.value) << d.getter;
}

TEST_F(GestureFunctions, SettersStoreInTheRecognisersUnits) {
    Call("gesture_drag_time", {0.0000015});
    // 0.0000015 s is 1.5 microseconds, stored as 1 and read back as 0.000001 s.
    EXPECT_EQ(g_GestureDragTriggerTime, 1) << "truncated to whole microseconds";
    EXPECT_EQ(Call("gesture_get_drag_time", {}).Real(), 0.000001);
    Call("gesture_drag_distance", {0.3});
    EXPECT_EQ(Call("gesture_get_drag_distance", {}).Real(), 0.30000001192092896) << "float precision";
    Call("gesture_tap_count", {0.0});
    EXPECT_EQ(Call("gesture_get_tap_count", {}).Real(), 0);
    Call("gesture_rotate_time", {-0.5});
    // -0.5 s times 1,000,000 is stored as it is, negative sign included.
    EXPECT_EQ(g_GestureRotateTriggerTime, -500000) << "no range is enforced";
    Call("gesture_double_tap_time", {});
    // The default of 0.1 s, or 100000 microseconds, is still there.
    EXPECT_EQ(g_GestureDoubleTapTriggerTime, 100000) << "a missing argument changes nothing";
}

}  // namespace
