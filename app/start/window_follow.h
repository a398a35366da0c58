#pragma once
// The persistent controller's window work before each frame is drawn: the
// room takes the window's client size, and whether the pointer has left the
// window. Comparisons are the scripts' (script_numbers.h N1).
//
//  W1. A window of width or height 0 (minimised) changes nothing this frame:
//      no resize, no pointer test, the hovered link is kept.
//  W2. Otherwise a resize is due when the room's width or height differs
//      from the window's. Its scales are the new size over the old room size
//      (window width / room width, window height / room height), and the
//      room, every stored room and the application surface take the window
//      size; the current room is laid out once, in that frame only.
//  W3. With a text toolbar present, the pointer is outside the window unless
//      it lies in the window's own rectangle, bounds included: 0 <= px <= ww
//      and 0 <= py <= wh. The pointer's display position is taken relative
//      to the window's top-left corner (display_mouse_get_x/y are window
//      coordinates here), so where the window stands on the screen does not
//      matter.
namespace tavrin {

struct WindowFollow {
    bool active = false;  // W1: the window is not minimised
    bool resize = false;  // W2
    double scaleX = 1, scaleY = 1;
    double roomWidth = 0, roomHeight = 0;  // the room size from now on
};
// W1, W2 for the desktop build (the window size is the source).
WindowFollow FollowWindow(double roomWidth, double roomHeight, double windowWidth, double windowHeight);

// W3.
bool PointerOutsideWindow(double pointerX, double pointerY, double windowWidth, double windowHeight);

}  // namespace tavrin
