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
    if (argc < 1) return;
    *Setting = int64_t(VXGetReal(args, 0) * 1000000.0);
}
template <float* Setting>
void F_SetFloat(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    *Setting = VXGetFloat(args, 0);
}
void F_GestureTapCount(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    g_GestureUseTapCount = VXGetBool(args, 0);
}
template <int64_t* Setting>
void F_GetTime(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, double(*Setting) / 1000000.0);
}
template <float* Setting>
void F_GetFloat(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, double(*Setting));
}
void F_GestureGetTapCount(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, g_GestureUseTapCount ? 1.0 : 0.0);
}

}  // namespace

void AddGestureFunctions() {
    Function_Add("gesture_drag_time", F_SetTime<&g_GestureDragTriggerTime>, 1, false);
    Function_Add("gesture_drag_distance", F_SetFloat<&g_GestureDragTriggerDistance>, 1, false);
    Function_Add("gesture_flick_speed", F_SetFloat<&g_GestureFlickTriggerSpeed>, 1, false);
    Function_Add("gesture_double_tap_time", F_SetTime<&g_GestureDoubleTapTriggerTime>, 1, false);
    Function_Add("gesture_double_tap_distance", F_SetFloat<&g_GestureDoubleTapTriggerDistance>, 1, false);
    Function_Add("gesture_pinch_distance", F_SetFloat<&g_GesturePinchTriggerDistance>, 1, false);
    Function_Add("gesture_pinch_angle_towards", F_SetFloat<&g_GesturePinchPointAngleTowardsThreshold>, 1, false);
    Function_Add("gesture_pinch_angle_away", F_SetFloat<&g_GesturePinchPointAngleAwayThreshold>, 1, false);
    Function_Add("gesture_rotate_time", F_SetTime<&g_GestureRotateTriggerTime>, 1, false);
    Function_Add("gesture_rotate_angle", F_SetFloat<&g_GestureRotateTriggerAngle>, 1, false);
    Function_Add("gesture_tap_count", F_GestureTapCount, 1, false);
    Function_Add("gesture_get_drag_time", F_GetTime<&g_GestureDragTriggerTime>, 0, false);
    Function_Add("gesture_get_drag_distance", F_GetFloat<&g_GestureDragTriggerDistance>, 0, false);
    Function_Add("gesture_get_flick_speed", F_GetFloat<&g_GestureFlickTriggerSpeed>, 0, false);
    Function_Add("gesture_get_double_tap_time", F_GetTime<&g_GestureDoubleTapTriggerTime>, 0, false);
    Function_Add("gesture_get_double_tap_distance", F_GetFloat<&g_GestureDoubleTapTriggerDistance>, 0, false);
    Function_Add("gesture_get_pinch_distance", F_GetFloat<&g_GesturePinchTriggerDistance>, 0, false);
    Function_Add("gesture_get_pinch_angle_towards", F_GetFloat<&g_GesturePinchPointAngleTowardsThreshold>, 0,
                 false);
    Function_Add("gesture_get_pinch_angle_away", F_GetFloat<&g_GesturePinchPointAngleAwayThreshold>, 0, false);
    Function_Add("gesture_get_rotate_time", F_GetTime<&g_GestureRotateTriggerTime>, 0, false);
    Function_Add("gesture_get_rotate_angle", F_GetFloat<&g_GestureRotateTriggerAngle>, 0, false);
    Function_Add("gesture_get_tap_count", F_GestureGetTapCount, 0, false);
}
