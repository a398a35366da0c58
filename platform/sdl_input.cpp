/*
 * Turns SDL's keyboard, text, mouse and touch events into the runtime's platform input tables.
 * SDLInput_HandleEvent passes each event to its handler: keys, text, pointer moves and the wheel
 * reach the runtime's state at once, while new-press flags, early button releases and fingers are
 * collected in statics here. SDLInput_UpdateEvents, run once a frame between the event pump and
 * the step, turns those into the pointer records. A key goes first to the modifier table, then
 * through SDLInput_KeyCode and the script key map.
 */
#include "platform/sdl_input.h"

#include "runtime/gfx/graphics_perf.h"
#include "runtime/kvl/kvl_constants.h"
#include "runtime/run/input/gestures.h"
#include "runtime/run/input/input_state.h"

namespace {

// The named keys' codes are the language's constants (vk_left ...).
using namespace kvl::constants;

// Position codes of the keys other than letters (S1), by SDL scancode.
struct ScanCode {
    SDL_Scancode scancode;
    int code;
};
// Letters are missing because SDLInput_KeyCode settles them before it searches here. No scancode
// appears twice, so the order of the rows does not matter.
constexpr ScanCode kScanCodes[] = {
    {SDL_SCANCODE_1, 49},
    {SDL_SCANCODE_2, 50},
    {SDL_SCANCODE_3, 51},
    {SDL_SCANCODE_4, 52},
    {SDL_SCANCODE_5, 53},
    {SDL_SCANCODE_6, 54},
    {SDL_SCANCODE_7, 55},
    {SDL_SCANCODE_8, 56},
    {SDL_SCANCODE_9, 57},
    {SDL_SCANCODE_0, 48},
    {SDL_SCANCODE_MINUS, 109},
    {SDL_SCANCODE_EQUALS, 24},
    {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_APOSTROPHE, 222},
    {SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_GRAVE, 223},
    {SDL_SCANCODE_RETURN, vk_return},
    {SDL_SCANCODE_TAB, vk_tab},
    {SDL_SCANCODE_SPACE, vk_space},
    {SDL_SCANCODE_BACKSPACE, vk_backspace},
    {SDL_SCANCODE_ESCAPE, vk_escape},
    {SDL_SCANCODE_DELETE, vk_delete},
    {SDL_SCANCODE_INSERT, vk_insert},
    {SDL_SCANCODE_HOME, vk_home},
    {SDL_SCANCODE_END, vk_end},
    {SDL_SCANCODE_PAGEUP, vk_pageup},
    {SDL_SCANCODE_PAGEDOWN, vk_pagedown},
    {SDL_SCANCODE_LEFT, vk_left},
    {SDL_SCANCODE_RIGHT, vk_right},
    {SDL_SCANCODE_DOWN, vk_down},
    {SDL_SCANCODE_UP, vk_up},
    {SDL_SCANCODE_KP_PERIOD, vk_decimal},
    {SDL_SCANCODE_KP_MULTIPLY, vk_multiply},
    {SDL_SCANCODE_KP_PLUS, vk_add},
    {SDL_SCANCODE_KP_DIVIDE, vk_divide},
    {SDL_SCANCODE_KP_ENTER, vk_enter},
    {SDL_SCANCODE_KP_MINUS, vk_subtract},
    {SDL_SCANCODE_KP_EQUALS, 81},
    {SDL_SCANCODE_KP_0, vk_numpad0},
    {SDL_SCANCODE_KP_1, vk_numpad1},
    {SDL_SCANCODE_KP_2, vk_numpad2},
    {SDL_SCANCODE_KP_3, vk_numpad3},
    {SDL_SCANCODE_KP_4, vk_numpad4},
    {SDL_SCANCODE_KP_5, vk_numpad5},
    {SDL_SCANCODE_KP_6, vk_numpad6},
    {SDL_SCANCODE_KP_7, vk_numpad7},
    {SDL_SCANCODE_KP_8, vk_numpad8},
    {SDL_SCANCODE_KP_9, vk_numpad9},
    {SDL_SCANCODE_F1, vk_f1},
    {SDL_SCANCODE_F2, vk_f2},
    {SDL_SCANCODE_F3, vk_f3},
    {SDL_SCANCODE_F4, vk_f4},
    {SDL_SCANCODE_F5, vk_f5},
    {SDL_SCANCODE_F6, vk_f6},
    {SDL_SCANCODE_F7, vk_f7},
    {SDL_SCANCODE_F8, vk_f8},
    {SDL_SCANCODE_F9, vk_f9},
    {SDL_SCANCODE_F10, vk_f10},
    {SDL_SCANCODE_F11, vk_f11},
    {SDL_SCANCODE_F12, vk_f12},
};

// A modifier group (S2): generic code, and per side the codes it presses.
struct Modifier {
    SDL_Scancode left, right;
    int generic;
    int leftCodes[2], rightCodes[2];  // 0: none
};
constexpr Modifier kModifiers[] = {
    {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, vk_shift, {vk_lshift, 0}, {vk_rshift, 0}},
    {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, vk_control, {vk_lcontrol, 92}, {vk_rcontrol, 91}},
    {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, vk_alt, {vk_lalt, 0}, {vk_ralt, 0}},
};
constexpr int kModifierCount = int(sizeof kModifiers / sizeof kModifiers[0]);

// First index as in kModifiers, second 0 for left and 1 for right.
bool s_sideHeld[kModifierCount][2];
// A mouse button went down since the last SDLInput_UpdateEvents; it becomes bit 0 of pointer
// record 0.
bool s_newPress;
// Buttons pressed since the last frame update, whose release therefore
// waits: a press and release between two steps is seen as a press in one
// step and the release in the next (S8).
uint32_t s_pressedThisFrame;
// A tap's release moves from s_releaseWaiting to s_releaseDue at one update and lifts the button
// at the next.
uint32_t s_releaseWaiting;  // released before any step saw the press
uint32_t s_releaseDue;      // taken up at the next frame update
// Set by a key down and read by the text events that SDL sends after it.
bool s_dropRepeatText;

// Pressed or released the way key events do it (no remap for modifiers).
void ModifierCode(int code, bool down) {
    // Lets the unused second entry of a side's code pair pass through harmlessly.
    if (code == 0) return;
    if (down)
        IO_PlatformKeyPress(code);
    else
        IO_PlatformKeyRelease(code, true);
}

// Answers true when the event belonged to a modifier, repeats included, so that HandleKey does no
// more with it and the script key map never sees it.
bool HandleModifier(const SDL_KeyboardEvent& e) {
    const bool down = e.type == SDL_KEYDOWN;
    for (int g = 0; g < kModifierCount; ++g) {
        const Modifier& m = kModifiers[g];
        const int side = e.keysym.scancode == m.left ? 0 : e.keysym.scancode == m.right ? 1 : -1;
        if (side < 0) continue;
        if (down && e.repeat) return true;
        s_sideHeld[g][side] = down;
        // With both Shift keys held, letting go of the left releases vk_lshift only; vk_shift
        // follows when the right one goes up too. A press sends the generic code whichever side it
        // is.
        if (down || !s_sideHeld[g][1 - side]) ModifierCode(m.generic, down);
        for (int code : side == 0 ? m.leftCodes : m.rightCodes) ModifierCode(code, down);
        return true;
    }
    return false;
}

void HandleKey(const SDL_KeyboardEvent& e) {
    if (HandleModifier(e)) return;
    const int raw = SDLInput_KeyCode(e.keysym);
    if (raw == 0) return;
    const int code = cIO_Keymap_Get(raw);
    if (e.type == SDL_KEYUP) {
        IO_PlatformKeyRelease(code, true);
        return;
    }
    s_dropRepeatText = e.repeat != 0;
    // An auto-repeat of a held key adds no edge and no text (S3).
    if (IO_PlatformKeyPress(code) && e.keysym.scancode == SDL_SCANCODE_BACKSPACE) IO_PlatformAppendChar(127);
}

void HandleText(const SDL_TextInputEvent& e) {
    if (s_dropRepeatText) return;
    // UTF-8 to code points; a malformed byte is skipped.
    const auto* p = reinterpret_cast<const unsigned char*>(e.text);
    const unsigned char* end = p + SDL_strlen(e.text);
    while (p < end) {
        // `extra` is the number of continuation bytes still due. The bytes C3 A9 give C3 & 31 = 3
        // with one to follow, then (3 << 6) | 0x29 = 233, the code point of é.
        int ch = *p, extra = 0;
        if (ch >= 0xF0 && ch < 0xF8) {
            ch &= 7;
            extra = 3;
        } else if (ch >= 0xE0) {
            ch &= 15;
            extra = 2;
        } else if (ch >= 0xC0) {
            ch &= 31;
            extra = 1;
        } else if (ch >= 0x80) {
            // A continuation byte with no lead before it.
            ++p;
            continue;
        }
        ++p;
        // Stops at the end of the text or at a byte that is no continuation, without consuming
        // that byte.
        for (; extra > 0 && p < end && (*p & 0xC0) == 0x80; --extra) ch = (ch << 6) | (*p++ & 0x3F);
        // The sequence was cut short: it is dropped, and the byte that broke it starts the next
        // round as a character of its own.
        if (extra != 0) continue;
        IO_PlatformAppendChar(ch);
        if (g_OverlayHooks.addChar) g_OverlayHooks.addChar(unsigned(ch));
    }
}

// Window pixels scaled to the drawable size (S4).
void MovePointer(Uint32 windowId, int x, int y) {
    // With an unknown window the sizes stay 0 and the coordinates pass unscaled, which also avoids
    // a division by zero. In a window 800 wide with 1600 pixels, x = 100 becomes 200; the 64-bit
    // product cannot overflow.
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    int w = 0, h = 0, pw = 0, ph = 0;
    if (window) {
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetWindowSizeInPixels(window, &pw, &ph);
    }
    g_MouseX = w > 0 && pw > 0 ? int(int64_t(x) * pw / w) : x;
    g_MouseY = h > 0 && ph > 0 ? int(int64_t(y) * ph / h) : y;
}

void HandleButton(const SDL_MouseButtonEvent& e) {
    // Done before the button is looked at, so the press is recorded at its own position, and even
    // a button ignored below moves the pointer.
    MovePointer(e.windowID, e.x, e.y);
    int bit;
    switch (e.button) {
    case SDL_BUTTON_LEFT:
        bit = 0;
        break;
    case SDL_BUTTON_RIGHT:
        bit = 1;
        break;
    case SDL_BUTTON_MIDDLE:
        bit = 2;
        break;
    case SDL_BUTTON_X1:
        bit = 3;
        break;
    case SDL_BUTTON_X2:
        bit = 4;
        break;
    default:
        return;
    }
    const uint32_t mask = 1u << bit;
    if (e.type == SDL_MOUSEBUTTONDOWN) {
        g_DoMouseButton |= mask;
        s_pressedThisFrame |= mask;
        // A second press cancels the release still pending from the first; otherwise that old
        // release would lift the button while it is held.
        s_releaseWaiting &= ~mask;
        s_releaseDue &= ~mask;
        s_newPress = true;
    } else if (s_pressedThisFrame & mask) {
        // The button's bit in g_DoMouseButton stays set, so the coming step still sees the press.
        s_releaseWaiting |= mask;
    } else {
        g_DoMouseButton &= ~mask;
        s_newPress = false;
    }
}

void HandleWheel(const SDL_MouseWheelEvent& e) {
    float dx = e.preciseX, dy = e.preciseY;
    // SDL reports a flipped wheel with its signs inverted; negating them restores the physical
    // direction for the deltas and the flags.
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dx = -dx;
        dy = -dy;
    }
    // Assigned, not summed: the last event's deltas stand. A purely horizontal turn sets neither
    // of the flags below.
    g_MouseWheelX = dx;
    g_MouseWheelY = dy;
    if (dy > 0) g_MouseWheelUp = 1;
    if (dy < 0) g_MouseWheelDown = 1;
}

// ---- Touch fingers (S7) ----

struct SFingerSlot {
    // While this is false the other fields are leftovers of the last finger, which is why
    // FingerDevice tests it first.
    bool used = false;
    bool newPress = false;  // went down since the last frame
    SDL_TouchID touch = 0;
    SDL_FingerID finger = 0;
    int32_t x = 0, y = 0;  // window pixels of the drawable size
};
// The index is the device number. Slot 0 is filled like the others so that the first finger
// occupies it, but SDLInput_UpdateEvents does not write it out.
SFingerSlot s_fingers[IO_DEVICES];

int FingerDevice(SDL_TouchID touch, SDL_FingerID finger) {
    for (int d = 0; d < IO_DEVICES; ++d)
        if (s_fingers[d].used && s_fingers[d].touch == touch && s_fingers[d].finger == finger) return d;
    return -1;
}

// The window of a finger event: its own, else the one with the mouse or
// keyboard focus.
SDL_Window* FingerWindow(Uint32 windowId) {
    if (SDL_Window* w = windowId ? SDL_GetWindowFromID(windowId) : nullptr) return w;
    if (SDL_Window* w = SDL_GetMouseFocus()) return w;
    return SDL_GetKeyboardFocus();
}

// A finger down claims the lowest free slot; motion and up find it again by touch and finger id.
// Events of a finger that got no slot end at the second device test.
void HandleFinger(const SDL_TouchFingerEvent& e) {
    int device = FingerDevice(e.touchId, e.fingerId);
    if (e.type == SDL_FINGERDOWN && device < 0) {
        for (int d = 0; d < IO_DEVICES && device < 0; ++d)
            if (!s_fingers[d].used) device = d;
        if (device < 0) return;  // ten fingers down already
        s_fingers[device] = SFingerSlot{true, true, e.touchId, e.fingerId};
    }
    if (device < 0) return;
    SFingerSlot& slot = s_fingers[device];
    // The slot is free from here on, yet the position below is still stored, so the record written
    // at the next update has the point where the finger was lifted.
    if (e.type == SDL_FINGERUP) slot.used = false;
    int w = 0, h = 0;
    if (SDL_Window* window = FingerWindow(e.windowID)) SDL_GetWindowSizeInPixels(window, &w, &h);
    // SDL gives finger positions as fractions of the window: 0.5 across 1600 pixels is 800. With
    // no window found the position becomes 0.
    slot.x = int(e.x * float(w));
    slot.y = int(e.y * float(h));
}

float DisplayDpi(bool across) {
    float d = 0, h = 0, v = 0;
    SDL_Window* window = SDL_GetMouseFocus() ? SDL_GetMouseFocus() : SDL_GetKeyboardFocus();
    // With no focused window, or when SDL cannot tell the window's display, the first display is
    // asked.
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetDisplayDPI(display < 0 ? 0 : display, &d, &h, &v) != 0) return 0;
    return across ? h : v;
}

}  // namespace

void InstallTouchServices() {
    // Asked anew at each call, so the answer follows the window to another display.
    g_GestureServices.dpiX = [] { return DisplayDpi(true); };
    g_GestureServices.dpiY = [] { return DisplayDpi(false); };
}

int SDLInput_KeyCode(const SDL_Keysym& key) {
    // The symbol comes first so that letters follow the layout: on a French keyboard the key at
    // the Q position types a and gives 65.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return 'A' + int(key.sym - SDLK_a);
    // For layouts whose symbols are not Latin letters, the position decides: on a Russian layout
    // the key at the A position still gives 65.
    if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
        return 'A' + int(key.scancode - SDL_SCANCODE_A);
    for (const ScanCode& s : kScanCodes)
        if (s.scancode == key.scancode) return s.code;
    return 0;
}

bool SDLInput_HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        HandleKey(event.key);
        return true;
    case SDL_TEXTINPUT:
        HandleText(event.text);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        HandleButton(event.button);
        return true;
    case SDL_MOUSEMOTION:
        MovePointer(event.motion.windowID, event.motion.x, event.motion.y);
        return true;
    case SDL_MOUSEWHEEL:
        HandleWheel(event.wheel);
        return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        HandleFinger(event.tfinger);
        return true;
    default:
        return false;
    }
}

void SDLInput_UpdateEvents() {
    // Releases held back a frame ago (the step since has seen the press)
    // take effect; those of this frame's taps wait for the next update.
    g_DoMouseButton &= ~s_releaseDue;
    // Refilled only after the old due releases were applied. For a tap between two updates, the
    // first update moves its bit here with the button still down, the step sees the press, and the
    // second update lifts it. Applying the new set at once would hide the tap from the step.
    s_releaseDue = s_releaseWaiting;
    s_releaseWaiting = 0;
    s_pressedThisFrame = 0;
    IOInputEvent& mouse = g_InputEvents[0];
    // 0x80000003 marks a new press and 0x80000002 a button still held; the top bit makes both
    // negative as int32_t.
    mouse.state = g_DoMouseButton == 0 ? 0 : int32_t(0x80000002u | (s_newPress ? 1u : 0u));
    mouse.x = g_MouseX;
    mouse.y = g_MouseY;
    // Cleared only once the record is written, so a press counts as new in one update.
    s_newPress = false;
    // Device 0's finger is the mouse (S7).
    for (int d = 1; d < IO_DEVICES; ++d) {
        SFingerSlot& f = s_fingers[d];
        IOInputEvent& record = g_InputEvents[d];
        record.state = f.used ? int32_t(0x80000002u | (f.newPress ? 1u : 0u)) : 0;
        // Written for a lifted finger too, which leaves its last position in the record beside
        // state 0.
        record.x = f.x;
        record.y = f.y;
        f.newPress = false;
    }
}

void SDLInput_ClearKeys() { IO_PlatformClearKeys(); }

bool SDLInput_TakeKeyDown(int code) {
    // The range is tested before the table is indexed. The call consumes the edge, so a second
    // call for the same press answers false.
    if (code < 0 || code >= IO_KEYS || !g_mac_keysDownEdge[code]) return false;
    g_mac_keysDownEdge[code] = 0;
    return true;
}

void SDLInput_Reset() {
    // Covers the state kept here; the runtime's key tables are cleared by SDLInput_ClearKeys
    // instead.
    for (auto& sides : s_sideHeld) sides[0] = sides[1] = false;
    s_newPress = false;
    s_pressedThisFrame = s_releaseWaiting = s_releaseDue = 0;
    s_dropRepeatText = false;
    for (SFingerSlot& f : s_fingers) f = SFingerSlot{};
}
