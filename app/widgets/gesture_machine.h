#pragma once
// The pointer dispatcher's state machine (ob_gestures), as plain functions
// of the gesture state `event` and the two tests of a pointer event:
// `near` (closer than drag_distance to the press position, strictly) and
// `inTime` (get_timer() below time_down + drag_time, strictly).
//
// States: -1 idle or a press under way that is no drag; 0 one click done,
// waiting for a quick second press; 1 a quick second click done; 2 a drag
// has started; 3 a drag goes on.
//  G1. Press: in 0 near and in time nothing changes (the second press of a
//      quick second click keeps the first press's start and time); in 1 near
//      and in time the start stays and the time is renewed; every other
//      press takes a new start and time and goes to -1.
//  G2. Held: -1 and far starts a drag (2, drag start); 2 and 3 go on (3,
//      drag move, whether or not the pointer moved); 0 and 1 never drag.
//  G3. Release, first the click: in -1, 0 and 1 with the pointer near, a
//      click goes to every target.
//  G4. Release, then the state read again (a click handler may have changed
//      it): 1 stays; -1 near becomes 0; 0 near in time becomes 1 with a
//      quick second click, 0 near late raises the click once more and stays;
//      -1 and 0 far become -1; 2 and 3 become -1 with a drag end. Any other
//      value (a handler wrote one) is left alone.
#include <cmath>

namespace tavrin::widgets {

inline constexpr double kDragDistance = 6;
inline constexpr double kDragTime = 600000;  // microseconds

struct PressStep {
    int event;
    bool newStart;  // start_pos_x, start_pos_y take the pointer position
    bool newTime;   // time_down takes get_timer()
};
PressStep GesturePress(int event, bool near, bool inTime);  // G1

enum class HeldRaise { None, DragStart, DragMove };  // user events 13, 14
struct HeldStep {
    int event;
    HeldRaise raise;
};
HeldStep GestureHeld(int event, bool near);  // G2

bool GestureReleaseClicks(int event, bool near);  // G3

// What the rest of a release raises: nothing; the quick second click (user
// event 11 on buttons, 12 on the others); the click once more on every
// target in one pass; the drag end (11 on buttons, 15 on the others).
enum class ReleaseRaise { None, SecondClick, ClickAgain, DragEnd };
struct ReleaseStep {
    int event;
    ReleaseRaise raise;
};
ReleaseStep GestureRelease(int event, bool near, bool inTime);  // G4

// Whether a pointer at (px, py) is near the press at (sx, sy): a point
// distance below `dragDistance`, by the script comparison.
bool GestureNear(double px, double py, double sx, double sy, double dragDistance);
// Whether `now` lies before `timeDown` + `dragTime`, by the script comparison.
bool GestureInTime(double now, double timeDown, double dragTime);

}  // namespace tavrin::widgets
