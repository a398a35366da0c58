#pragma once
// SDL2 keyboard, text, mouse-button, motion and wheel events into the
// platform-side input tables (runtime/run/input/input_state.h), which the step's
// input transfer copies once a step.
//
//  S1. Key codes: letters follow the keyboard layout (65-90), every other key
//      its position (SDL scancode): digits 48-57, keypad 96-111, F1-F12
//      112-123, editing and arrow keys, punctuation. Keys outside that
//      numbering are ignored. Each code passes through the script key map;
//      a mapped code outside 0-255 changes nothing.
//  S2. Shift, Control and Alt press their generic code (16, 17, 18) and the
//      side's code (160-165); Control also presses the Command code of its
//      side (left 92, right 91), so Command shortcuts are Control shortcuts.
//      The generic code is released when neither side is held. The GUI
//      (Super) keys are left to the desktop.
//  S3. A key down that is not an auto-repeat of a held key sets the down
//      edge; Backspace then also deletes the last typed character. Typed
//      text comes from text events: every code point of a text event is
//      appended, except for text events that follow an auto-repeated key.
//  S4. Buttons: left bit 0, right bit 1, middle bit 2, the two extra buttons
//      bits 3 and 4. A Control-click stays a left click with Control held.
//      Every button and motion event moves the pointer (window pixels scaled
//      to the drawable size).
//  S5. Wheel: the deltas are stored; a positive vertical delta sets the
//      wheel-up flag, a negative one wheel-down.
//  S6. Main thread only.
//  S7. Touch: the first finger down is device 0, whose state SDL's mouse
//      events from the touch carry (the finger itself writes nothing, so it
//      is not counted twice); each further finger takes the lowest free
//      device of 1-9, whose pointer record each frame's update writes
//      (negative state while down, window pixels of the drawable size) and
//      the step's input transfer copies into that device. An eleventh finger is ignored.
//      SDL's own gesture events are not used: the runtime recognises
//      gestures from the devices.
//  S8. A button pressed and released between two frame updates stays down
//      for the next step and is released at the update after it, so a
//      quick tap is seen as a press in one step and a release in the next.
#include <SDL2/SDL.h>

// Handles one event; false when it is not an input event handled here.
bool SDLInput_HandleEvent(const SDL_Event& event);
// Once a frame before the step: pointer record 0 from the mouse and records
// 1-9 from the further fingers (negative state with bit 1 while a button or
// finger is down, bit 0 for a new press), then the new-press flags are
// cleared.
void SDLInput_UpdateEvents();
// Zeroes the platform key tables: held keys, down and up edges (a GL message
// window closing, so its keys do not act in the game). The modifier sides
// stay as the keyboard holds them.
void SDLInput_ClearKeys();
// True when the key (a mapped code) went down since its down edge was last
// cleared; the edge is cleared, so a reader that runs every draw (message
// mode, where no step copies the tables) acts once per press. False for a
// code outside 0-255.
bool SDLInput_TakeKeyDown(int code);
// Touch dots per inch from SDL for the gesture recognisers (96 when SDL
// reports none or a value of 0 or less). Platform start-up calls it.
void InstallTouchServices();
// Forgets the modifier sides, the new-press flag, the repeat state and the
// fingers down.
void SDLInput_Reset();
// The runtime key code of a key (S1), before the script key map; 0 when the
// key has none.
int SDLInput_KeyCode(const SDL_Keysym& key);
