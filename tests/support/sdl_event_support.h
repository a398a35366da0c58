/*
 * Builds filled-in SDL event values for keys, text and the mouse. Each function starts from a
 * zeroed event, so fields it does not set, such as window and timestamp, stay zero.
 */
#pragma once
// SDL events as the input glue receives them, for tests that push them into
// SDL's queue (SDL_PushEvent).
#include <SDL2/SDL.h>

namespace sdltest {

inline SDL_Event Key(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, Uint8 repeat = 0) {
    SDL_Event e{};
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    return e;
}

inline SDL_Event Text(const char* text) {
    SDL_Event e{};
    e.text.type = SDL_TEXTINPUT;
    // Longer text is cut to fit the event's fixed array, and the terminating zero is kept.
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    return e;
}

inline SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.button.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

inline SDL_Event Motion(int x, int y) {
    SDL_Event e{};
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

inline SDL_Event Wheel(float dx, float dy) {
    SDL_Event e{};
    e.wheel.type = SDL_MOUSEWHEEL;
    e.wheel.preciseX = dx;
    e.wheel.preciseY = dy;
    // The whole steps drop the fraction towards zero: 0.5 gives 0 and -1.5 gives -1, while the
    // precise fields keep it.
    e.wheel.x = int(dx);
    e.wheel.y = int(dy);
    return e;
}

}  // namespace sdltest
