#pragma once
// The keyboard and mouse phases of the step: key, key-press and key-release
// events from the step-stable input state, then button, enter/leave and
// wheel events of the mouse.
//
//  K1. Every dispatch is one pass: it takes CInstance::ms_CurrentCreateCounter
//      (and increments it), walks the objects that have the event and their
//      own instance lists, skips instances marked, deactivated or awaiting a
//      deferred destroy (0x100003) and those made after the pass began, and
//      runs the event with the instance as self and other.
//  K2. Keys below 8 raise no events of their own; subtypes 0 and 1 of types
//      5, 9 and 10 are the no-key and any-key events, one of them every step.
//  K3. Mouse events use device 0's buttons 1-3; buttons 4 and 5 raise none.
//  K4. The hit point of an instance: the room mouse position; on a GUI-space
//      UI layer (0x4000000) the window position in GUI space; on another UI
//      layer (0x2000000) the view-relative position. Hit means inside the
//      instance's mask (the precise point test).
//  K5. The hover word (m_nMouseOver) holds the latest test in bits 0-1
//      (1 inside, 2 outside) and its change in bits 2-3; only instances of
//      objects with an enter or leave event are tested, once a step each.
//  K6. Main thread only.
#include <cstdint>

// What the mouse phase needs from graphics, the window and the debug
// overlay. Each may be null: a visible window, no overlay, the room and GUI
// positions both the window position of device 0 (g_MousePosX/Y[0]).
struct MouseEventServices {
    bool (*windowVisible)();
    bool (*overlayOwnsKeyboard)();
    bool (*overlayOwnsMouse)();
    // A window position (the mouse of device 0) in room coordinates through
    // the views, in place.
    void (*roomMouse)(int* x, int* y);
    // A window position in GUI space.
    void (*windowToGui)(int x, int y, float* guiX, float* guiY);
    // The view-relative form of a room position (GetViewDimensions).
    void (*viewRelative)(int windowX, int windowY, float* x, float* y);
};
extern MouseEventServices g_MouseEventServices;

// Once a step each, in the update phase.
void HandleKeyboard();
void HandleMouse();

// One subtype of types 5, 9 and 10 to every instance that has it.
void HandleKey(int key);
void HandleKeyPress(int key);
void HandleKeyRelease(int key);
// One mouse subtype to every instance that has it, no hit test.
void HandleMouseGlobal(int subtype);
// One mouse subtype to the instances under the mouse.
void HandleButton(int subtype);
// Hover states, then enter (6, 10) and leave (6, 11) events.
void HandleEnter();
// Gesture recognition, first in the mouse phase (gestures.h).
void HandleGestures();
// A room position made view-relative (K4).
void GetViewDimensions(float& x, float& y);
