// The dispatcher's state machine (gesture_machine.h G1-G4).
#include "app/widgets/gesture_machine.h"

#include "app/script_numbers.h"

namespace tavrin::widgets {

PressStep GesturePress(int event, bool near, bool inTime) {
    const bool quick = near && inTime;
    // Start and time stay those of the first press, so a quick second click is measured from
    // there: with a drag time of 600000 and a first press at 1000000, the second release must come
    // before 1600000.
    if (event == 0 && quick) return {0, false, false};
    if (event == 1) return quick ? PressStep{1, false, true} : PressStep{-1, true, true};
    return {-1, true, true};
}

HeldStep GestureHeld(int event, bool near) {
    // A held press that stays near falls through to the last return with state -1, so the release
    // can still become a click.
    if (event == -1 && !near) return {2, HeldRaise::DragStart};
    if (event == 2 || event == 3) return {3, HeldRaise::DragMove};
    return {event, HeldRaise::None};
}

bool GestureReleaseClicks(int event, bool near) { return near && (event == -1 || event == 0 || event == 1); }

ReleaseStep GestureRelease(int event, bool near, bool inTime) {
    switch (event) {
        case 1:
            return {1, ReleaseRaise::None};
        case -1:
            return {near ? 0 : -1, ReleaseRaise::None};
        case 0:
            if (!near) return {-1, ReleaseRaise::None};
            return inTime ? ReleaseStep{1, ReleaseRaise::SecondClick} : ReleaseStep{0, ReleaseRaise::ClickAgain};
        case 2:
        case 3:
            return {-1, ReleaseRaise::DragEnd};
        default:
            return {event, ReleaseRaise::None};
    }
}

bool GestureNear(double px, double py, double sx, double sy, double dragDistance) {
    // The straight-line distance counts: with a limit of 6, a move of (3, 4) gives 5 and is near,
    // while (6, 0) gives 6 and is not.
    return NumberLess(std::hypot(px - sx, py - sy), dragDistance);
}

bool GestureInTime(double now, double timeDown, double dragTime) { return NumberLess(now, timeDown + dragTime); }

}  // namespace tavrin::widgets
