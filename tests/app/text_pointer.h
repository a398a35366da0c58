#pragma once
// Pointer events for the text tests: the left button going down or up at a
// room position, sent in window pixels (the room is drawn scaled into the
// window should the two sizes differ), for the next frame.
#include <SDL2/SDL.h>

#include <cmath>

#include "tests/support/tavrin_harness.h"

namespace apptest {

inline void PushLeftButton(TavrinHarness& h, double x, double y, double scaleX, double scaleY, bool down) {
    SDL_Window* window = kvplatform::MainWindow_Sdl();
    const uint32_t id = window ? SDL_GetWindowID(window) : 0;
    const int wx = int(std::lround(x * scaleX)), wy = int(std::lround(y * scaleY));
    SDL_Event e{};
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = wx;
    e.motion.y = wy;
    h.Push(e);
    e = SDL_Event{};
    e.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = wx;
    e.button.y = wy;
    h.Push(e);
}

}  // namespace apptest
