/*
 * Copies the state of SDL's game controllers into up to four KVGamePad objects and maps button and
 * axis constants to slots of those pads. Each poll walks SDL's device list, opens controllers on
 * first sight, fills a slot's arrays and hands them to its pad, then closes the controllers no
 * longer in use. s_state keeps each slot's profile and values between polls, and the translators
 * read the profile from it, so their answers follow the last poll. Init has to succeed before
 * polling starts.
 */
#include "platform/system_controllers.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/run/gamepad/gamepad.h"

namespace kvplatform {

namespace {

constexpr int kSlots = 4;
constexpr int kExtendedButtons = 26, kExtendedAxes = 4, kStandardButtons = 21;

// Entry k fills slots k and 11 + k in Feed, so the order here is the slot order.
constexpr SDL_GameControllerButton kFaceAndShoulders[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
};
constexpr SDL_GameControllerButton kDpad[] = {
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};
constexpr SDL_GameControllerAxis kSticks[] = {
    SDL_CONTROLLER_AXIS_LEFTX,
    SDL_CONTROLLER_AXIS_LEFTY,
    SDL_CONTROLLER_AXIS_RIGHTX,
    SDL_CONTROLLER_AXIS_RIGHTY,
};
// Extended slots of the buttons a mapping may lack (C2).
constexpr std::pair<int, SDL_GameControllerButton> kOptional[] = {
    {23, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
    {24, SDL_CONTROLLER_BUTTON_LEFTSTICK},
    {25, SDL_CONTROLLER_BUTTON_BACK},
};

// Kept between polls: the start button's edge needs the previous poll, and slots that a poll skips
// send their old value again.
struct SlotState {
    int type = 0;
    bool startWasDown = false;  // C3
    float buttons[kExtendedButtons] = {};
    float axes[kExtendedAxes] = {};
};
SlotState s_state[kSlots];

// The controllers opened so far, by SDL's instance id.
struct Opened {
    SDL_JoystickID id;
    SDL_GameController* controller;
};
std::vector<Opened> s_opened;

// Looked up by instance id because device indexes shift when a controller leaves. A failed open
// gives null and is not recorded, so the next poll tries again.
SDL_GameController* ControllerAt(int device) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    for (const Opened& o : s_opened)
        if (o.id == id) return o.controller;
    SDL_GameController* c = SDL_GameControllerOpen(device);
    if (c) s_opened.push_back({id, c});
    return c;
}

// Closes every opened controller that is not in `keep`.
void CloseOthers(const std::vector<SDL_JoystickID>& keep) {
    // Closes as a side effect of the test, which relies on remove_if calling it exactly once for
    // each element.
    auto gone = [&](const Opened& o) {
        if (std::find(keep.begin(), keep.end(), o.id) != keep.end()) return false;
        SDL_GameControllerClose(o.controller);
        return true;
    };
    s_opened.erase(std::remove_if(s_opened.begin(), s_opened.end(), gone), s_opened.end());
}

// The raw range is lopsided: -32768 / 32767 is just below -1 and gets clamped.
float Unit(Sint16 raw) { return std::clamp(float(raw) / 32767.0f, -1.0f, 1.0f); }

bool BothSticks(SDL_GameController* c) {
    return std::all_of(std::begin(kSticks), std::end(kSticks),
                       [c](SDL_GameControllerAxis a) { return SDL_GameControllerHasAxis(c, a) == SDL_TRUE; });
}

void Connect(KVGamePad* pad, const char* name, const char* fallback) {
    if (pad->IsConnected()) return;
    pad->SetDeviceId(name && *name ? name : fallback);
    pad->SetConnected(true);
}

// C1-C4 for a slot whose list entry is a mapped controller.
void Feed(KVGamePad* pad, SlotState& st, SDL_GameController* c) {
    auto value = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) ? 1.0f : 0.0f; };
    const bool extended = BothSticks(c);
    st.type = extended ? 2 : 1;
    if (extended)
        pad->UpdateCounts(kExtendedButtons, kExtendedAxes);
    else
        pad->UpdateCounts(kStandardButtons, 0);
    Connect(pad, SDL_GameControllerName(c), extended ? "iOS Extended Controller" : "iOS Standard Controller");

    // X, at k = 2, goes to slots 2 and 13.
    for (int k = 0; k < 6; ++k) st.buttons[k] = st.buttons[11 + k] = value(kFaceAndShoulders[k]);
    for (int k = 0; k < 4; ++k) st.buttons[7 + k] = st.buttons[17 + k] = value(kDpad[k]);
    const bool start = value(SDL_CONTROLLER_BUTTON_START) != 0.0f;
    const bool pause = start && !st.startWasDown;
    // Stored after the comparison: start held for three polls gives pause 1, 0, 0.
    st.startWasDown = start;
    if (!extended) {
        st.buttons[6] = pause ? 1.0f : 0.0f;
        pad->Update(st.buttons, nullptr);
        return;
    }
    st.buttons[6] = start ? 1.0f : 0.0f;
    st.buttons[21] = std::max(Unit(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT)), 0.0f);
    st.buttons[22] = std::max(Unit(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)), 0.0f);
    for (auto [slot, button] : kOptional)
        if (SDL_GameControllerHasButton(c, button)) st.buttons[slot] = value(button);
    for (int k = 0; k < 4; ++k) st.axes[k] = Unit(SDL_GameControllerGetAxis(c, kSticks[k]));
    pad->Update(st.buttons, st.axes);
}

void Update() {
    SDL_GameControllerUpdate();
    const int devices = SDL_NumJoysticks();
    std::vector<SDL_JoystickID> inUse;
    for (int i = 0; i < kSlots; ++i) {
        KVGamePad* pad = KVGamePad::Get(i);
        if (!pad) continue;
        SlotState& st = s_state[i];
        if (i >= devices) {
            // Type 0 makes the translators answer -1 for constants, and clearing startWasDown lets
            // a returning controller's first press count as new.
            st = {};
            if (pad->IsConnected()) {
                pad->SetDeviceId("");
                pad->SetConnected(false);
            }
            continue;
        }
        SDL_GameController* c = SDL_IsGameController(i) ? ControllerAt(i) : nullptr;
        // Reached by joysticks without a mapping and by controllers that failed to open.
        if (!c) {
            st.type = 0;
            Connect(pad, nullptr, "Unrecognised Controller");
            continue;
        }
        inUse.push_back(SDL_JoystickGetDeviceInstanceID(i));
        Feed(pad, st, c);
    }
    // Only after the loop is it known which ids are still in use; a controller that moved down a
    // slot thus stays open.
    CloseOthers(inUse);
}

void Reset() {
    CloseOthers({});
    for (SlotState& st : s_state) st = {};
}

bool Init() {
    Reset();
    // By default SDL ignores joystick input while the application has no focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        dbg_csol->Output("Unable to start SDL's game controllers: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void Quit() {
    // The controllers have to be closed while the subsystem still runs.
    Reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// C5: the button constants 0x8001-0x8010 in order.
constexpr int kButtonSlots[] = {11, 12, 13, 14, 15, 16, 21, 22, 25, 6, 24, 23, 17, 18, 19, 20};

}  // namespace

int SystemControllerPadType(int pad) { return pad >= 0 && pad < kSlots ? s_state[pad].type : 0; }

int32_t TranslateSystemControllerButton(int pad, int button) {
    if (button < 0x8000) return button;
    const int type = SystemControllerPadType(pad);
    const int k = button - 0x8001;
    if (type == 0 || k < 0 || k >= int(std::size(kButtonSlots))) return -1;
    const bool trigger = k == 6 || k == 7;
    // 0x8007 gives k = 6: slot 21 on an extended pad, -1 on a standard one. 0x8009 gives k = 8,
    // slot 25.
    return trigger && type != 2 ? -1 : kButtonSlots[k];
}

int32_t TranslateSystemControllerAxis(int pad, int axis) {
    if (axis < 0x8000) return axis;
    return SystemControllerPadType(pad) == 2 && axis >= 0x8011 && axis <= 0x8014 ? axis - 0x8011 : -1;
}

void InstallSystemControllers() {
    // Filled by position, so the order must match the members of g_SystemControllers.
    g_SystemControllers = {Init, Quit, Update, TranslateSystemControllerButton, TranslateSystemControllerAxis};
}

}  // namespace kvplatform
