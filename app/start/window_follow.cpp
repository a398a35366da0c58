// The room following the window (window_follow.h W1-W3).
#include "app/start/window_follow.h"

#include "app/start/script_numbers.h"

namespace tavrin {

WindowFollow FollowWindow(double roomWidth, double roomHeight, double windowWidth, double windowHeight) {
    WindowFollow f;
    f.roomWidth = roomWidth;
    f.roomHeight = roomHeight;
    if (script::Equal(windowWidth, 0) || script::Equal(windowHeight, 0)) return f;
    f.active = true;
    f.resize = !script::Equal(roomWidth, windowWidth) || !script::Equal(roomHeight, windowHeight);
    if (!f.resize) return f;
    f.scaleX = windowWidth / roomWidth;
    f.scaleY = windowHeight / roomHeight;
    f.roomWidth = windowWidth;
    f.roomHeight = windowHeight;
    return f;
}

bool PointerOutsideWindow(double pointerX, double pointerY, double windowX, double windowY, double windowWidth,
                          double windowHeight) {
    using namespace script;
    return !(GreaterEqual(pointerX, windowX) && GreaterEqual(pointerY, windowY) &&
             LessEqual(pointerX, windowX + windowWidth) && LessEqual(pointerY, windowY + windowHeight));
}

}  // namespace tavrin
