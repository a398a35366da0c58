// The gesture built-ins: eleven setters and eleven getters of the
// recognisers' thresholds (gestures.h, G5). Setters enforce no range and
// write no result; getters return reals.
#include "runtime/run/input/gestures.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"

namespace {

// Seconds to whole microseconds, truncated.
template <int64_t* Setting>
void F_SetTime(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // With no argument the threshold keeps its old value. Otherwise 0.16 is stored as 160000, the
    // unit that the recognisers compare with Timing_Time differences.
    if (argc < 1) return;
    *Setting = int64_t(VXGetReal(args, 0) * 1000000.0);
}
// The address of the threshold is a template argument, so each instantiation is a separate plain
// function with the signature Function_Add takes, and no lookup happens at call time.
template <float* Setting>
void F_SetFloat(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    *Setting = VXGetFloat(args, 0);
}
void F_GestureTapCount(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    // CGestureTap reads this flag on every update, so a change also reaches a tap that is already
    // being followed.
    g_GestureUseTapCount = VXGetBool(args, 0);
}
// Inverse of F_SetTime: a stored 160000 reads back as 0.16. Fractions of a microsecond were
// dropped when the value was set and do not come back.
template <int64_t* Setting>
void F_GetTime(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, double(*Setting) / 1000000.0);
}
// The value was narrowed to float when set, so 0.1 reads back as the nearest float widened to
// double, not as exactly 0.1.
template <float* Setting>
void F_GetFloat(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, double(*Setting));
}
void F_GestureGetTapCount(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, g_GestureUseTapCount ? 1.0 : 0.0);
}

// The handlers under their own names.
constexpr auto F_GestureDragTime = F_SetTime<&g_GestureDragTriggerTime>;
constexpr auto F_GestureDragDistance = F_SetFloat<&g_GestureDragTriggerDistance>;
// In inches per second, compared with the finger's speed over its last step when it lifts.
constexpr auto F_GestureFlickSpeed = F_SetFloat<&g_GestureFlickTriggerSpeed>;
constexpr auto F_GestureDoubleTapTime = F_SetTime<&g_GestureDoubleTapTriggerTime>;
// In inches. The test in CGestureTap is a strict less-than, so 0 means that no second press counts
// as near the first.
constexpr auto F_GestureDoubleTapDistance = F_SetFloat<&g_GestureDoubleTapTriggerDistance>;
constexpr auto F_GesturePinchDistance = F_SetFloat<&g_GesturePinchTriggerDistance>;
// Both pinch angles are in degrees; TestForNewPinches turns them into cosines each time it runs,
// so a new value applies from the next test.
constexpr auto F_GesturePinchAngleTowards = F_SetFloat<&g_GesturePinchPointAngleTowardsThreshold>;
constexpr auto F_GesturePinchAngleAway = F_SetFloat<&g_GesturePinchPointAngleAwayThreshold>;
// Length of the stretch of touch history that must show a steady turn before a rotation starts.
constexpr auto F_GestureRotateTime = F_SetTime<&g_GestureRotateTriggerTime>;
constexpr auto F_GestureRotateAngle = F_SetFloat<&g_GestureRotateTriggerAngle>;
constexpr auto F_GestureGetDragTime = F_GetTime<&g_GestureDragTriggerTime>;
constexpr auto F_GestureGetDragDistance = F_GetFloat<&g_GestureDragTriggerDistance>;
constexpr auto F_GestureGetFlickSpeed = F_GetFloat<&g_GestureFlickTriggerSpeed>;
constexpr auto F_GestureGetDoubleTapTime = F_GetTime<&g_GestureDoubleTapTriggerTime>;
constexpr auto F_GestureGetDoubleTapDistance = F_GetFloat<&g_GestureDoubleTapTriggerDistance>;
constexpr auto F_GestureGetPinchDistance = F_GetFloat<&g_GesturePinchTriggerDistance>;
constexpr auto F_GestureGetPinchAngleTowards = F_GetFloat<&g_GesturePinchPointAngleTowardsThreshold>;
constexpr auto F_GestureGetPinchAngleAway = F_GetFloat<&g_GesturePinchPointAngleAwayThreshold>;
constexpr auto F_GestureGetRotateTime = F_GetTime<&g_GestureRotateTriggerTime>;
constexpr auto F_GestureGetRotateAngle = F_GetFloat<&g_GestureRotateTriggerAngle>;

}  // namespace

// Binds the script names to the handlers. The third argument is 1 for the setters, which read
// args[0], and 0 for the getters, which read no argument. A new threshold needs a handler constant
// above as well as a line here.
void AddGestureFunctions() {
    Function_Add("gesture_drag_time", F_GestureDragTime, 1, false);
    Function_Add("gesture_drag_distance", F_GestureDragDistance, 1, false);
    Function_Add("gesture_flick_speed", F_GestureFlickSpeed, 1, false);
    Function_Add("gesture_double_tap_time", F_GestureDoubleTapTime, 1, false);
    Function_Add("gesture_double_tap_distance", F_GestureDoubleTapDistance, 1, false);
    Function_Add("gesture_pinch_distance", F_GesturePinchDistance, 1, false);
    Function_Add("gesture_pinch_angle_towards", F_GesturePinchAngleTowards, 1, false);
    Function_Add("gesture_pinch_angle_away", F_GesturePinchAngleAway, 1, false);
    Function_Add("gesture_rotate_time", F_GestureRotateTime, 1, false);
    Function_Add("gesture_rotate_angle", F_GestureRotateAngle, 1, false);
    Function_Add("gesture_tap_count", F_GestureTapCount, 1, false);
    Function_Add("gesture_get_drag_time", F_GestureGetDragTime, 0, false);
    Function_Add("gesture_get_drag_distance", F_GestureGetDragDistance, 0, false);
    Function_Add("gesture_get_flick_speed", F_GestureGetFlickSpeed, 0, false);
    Function_Add("gesture_get_double_tap_time", F_GestureGetDoubleTapTime, 0, false);
    Function_Add("gesture_get_double_tap_distance", F_GestureGetDoubleTapDistance, 0, false);
    Function_Add("gesture_get_pinch_distance", F_GestureGetPinchDistance, 0, false);
    Function_Add("gesture_get_pinch_angle_towards", F_GestureGetPinchAngleTowards, 0, false);
    Function_Add("gesture_get_pinch_angle_away", F_GestureGetPinchAngleAway, 0, false);
    Function_Add("gesture_get_rotate_time", F_GestureGetRotateTime, 0, false);
    Function_Add("gesture_get_rotate_angle", F_GestureGetRotateAngle, 0, false);
    Function_Add("gesture_get_tap_count", F_GestureGetTapCount, 0, false);
}
