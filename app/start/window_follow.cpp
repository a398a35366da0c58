// The room following the window (window_follow.h W1-W3).
#include "app/start/window_follow.h"

#include "app/script_numbers.h"

namespace tavrin {

// Decides per frame whether the room must take the window's size and at what scales, and tests
// whether the pointer has left the window. The result starts as "keep the room", so each early
// return leaves the scales at 1.
WindowFollow FollowWindow(double roomWidth, double roomHeight, double windowWidth, double windowHeight) {
    WindowFollow f;
    f.roomWidth = roomWidth;
    f.roomHeight = roomHeight;
    if (NumberEquals(windowWidth, 0) || NumberEquals(windowHeight, 0)) return f;
    f.active = true;
    f.resize = !NumberEquals(roomWidth, windowWidth) || !NumberEquals(roomHeight, windowHeight);
    if (!f.resize) return f;
    // A room 800 wide in a window 1200 wide gives 1.5.
    f.scaleX = windowWidth / roomWidth;
    f.scaleY = windowHeight / roomHeight;
    f.roomWidth = windowWidth;
    f.roomHeight = windowHeight;
    return f;
}

bool PointerOutsideWindow(double pointerX, double pointerY, double windowWidth, double windowHeight) {
    return !(NumberAtLeast(pointerX, 0) && NumberAtLeast(pointerY, 0) && NumberAtMost(pointerX, windowWidth) &&
             NumberAtMost(pointerY, windowHeight));
}

}  // namespace tavrin
