/*
 * Feeds the runtime's gamepad table from SDL's joysticks, polled rather than event-driven. Update
 * refreshes SDL, empties the slots of unplugged joysticks, attaches new devices and then feeds
 * each open joystick's values to the pad of the same index. That shared index ties s_slots to the
 * runtime's KVGamePad table, so a pad object outlives its joystick and serves the next one to take
 * the slot. The runtime reaches all this through the function table that InstallSdlGamepad fills.
 */
#include "platform/sdl_gamepad.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/timing.h"
#include "runtime/run/gamepad/gamepad.h"
#include "runtime/run/gamepad/gamepad_mapping.h"

namespace kvplatform {

namespace {

// G1: the controls of the standard layout, by mapping control id.
constexpr int kStandardButtons[] = {0, 1, 2, 3, 4, 5, 6, 7, 28, 9, 10, 11, 12, 13, 14, 15, 8, 29, 33, 34, 35, 36, 37};
constexpr int kStandardAxes[] = {16, 19, 22, 25};
constexpr int kButtonCount = int(std::size(kStandardButtons));
constexpr int kAxisCount = int(std::size(kStandardAxes));
constexpr int kInitialPads = 4;

// The joystick behind each pad slot.
struct Slot {
    // A null joystick marks the slot free; the id counts only while the joystick is set.
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
};
// Indexed by pad number. It may be shorter than the runtime's pad table, and an index past its end
// counts as free.
std::vector<Slot> s_slots;

// Raw values of one joystick, reused every step.
struct RawValues {
    std::vector<float> buttons, axes;
    std::vector<int32_t> hats;
};

void ReadRaw(SDL_Joystick* js, RawValues& raw) {
    // SDL answers a negative count on error; the floor of 0 keeps the cast to size_t from asking
    // for a huge vector.
    raw.buttons.resize(size_t(std::max(SDL_JoystickNumButtons(js), 0)));
    raw.axes.resize(size_t(std::max(SDL_JoystickNumAxes(js), 0)));
    raw.hats.resize(size_t(std::max(SDL_JoystickNumHats(js), 0)));
    for (size_t i = 0; i < raw.buttons.size(); ++i) raw.buttons[i] = SDL_JoystickGetButton(js, int(i)) ? 1.0f : 0.0f;
    // SDL's range is lopsided: -32768 / 32767 falls just below -1, which the clamp brings back to
    // -1.
    for (size_t i = 0; i < raw.axes.size(); ++i)
        raw.axes[i] = std::clamp(float(SDL_JoystickGetAxis(js, int(i))) / 32767.0f, -1.0f, 1.0f);
    for (size_t i = 0; i < raw.hats.size(); ++i) raw.hats[i] = SDL_JoystickGetHat(js, int(i));
}

// Hands the pad this step's values (G1).
void Feed(KVGamePad* pad, SDL_Joystick* js) {
    // Kept between calls to reuse the vectors' memory; ReadRaw resizes them to the joystick at
    // hand, so no value of the previous pad remains.
    static RawValues raw;
    ReadRaw(js, raw);
    const int hats = int(raw.hats.size());
    const SGamepadMapping* m = pad->Mapping();
    if (!m) {
        pad->UpdateCounts(int(raw.buttons.size()), int(raw.axes.size()), hats);
        pad->Update(raw.buttons.data(), raw.axes.data(), raw.hats.data());
        return;
    }
    float buttons[kButtonCount], axes[kAxisCount];
    const int nb = int(raw.buttons.size()), na = int(raw.axes.size());
    for (int k = 0; k < kButtonCount; ++k)
        buttons[k] = m->GetMappedPadValue(kStandardButtons[k], raw.axes.data(), na, raw.buttons.data(), nb,
                                          raw.hats.data(), hats);
    for (int k = 0; k < kAxisCount; ++k)
        axes[k] =
            m->GetMappedPadValue(kStandardAxes[k], raw.axes.data(), na, raw.buttons.data(), nb, raw.hats.data(), hats);
    pad->UpdateCounts(kButtonCount, kAxisCount, hats);
    pad->Update(buttons, axes, raw.hats.data());
}

// The first slot without a joystick, the table grown by one when all have one.
int FreeSlot() {
    for (int i = 0; i < KVGamePad::msGamePadCount; ++i)
        if (size_t(i) >= s_slots.size() || !s_slots[size_t(i)].joystick) return i;
    // With four pads all in use the count becomes 5 and the new slot is index 4.
    KVGamePad::SetGamePadCount(KVGamePad::msGamePadCount + 1);
    return KVGamePad::msGamePadCount - 1;
}

void Attach(int device) {
    // The device index shifts as joysticks come and go, so an open one is recognised by its
    // instance id. Update calls this for every device each frame, and this test makes the repeat
    // calls do nothing.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    for (const Slot& s : s_slots)
        if (s.joystick && s.id == id) return;
    SDL_Joystick* js = SDL_JoystickOpen(device);
    if (!js) return;
    const int slot = FreeSlot();
    if (s_slots.size() <= size_t(slot)) s_slots.resize(size_t(slot) + 1);
    s_slots[size_t(slot)] = {js, id};
    // Taken after FreeSlot, which may have grown the table.
    KVGamePad*& pad = KVGamePad::ms_ppGamePads[slot];
    if (!pad) pad = new KVGamePad();
    pad->SetDeviceId(SDL_JoystickName(js));
    SDL_JoystickGUID guid = SDL_JoystickGetGUID(js);
    guid.data[2] = guid.data[3] = 0;  // the name check-sum the database leaves out
    pad->FindMappingFromGUID(guid.data);
    // The mapping has to be looked up before this, since Feed chooses the layout by it. Feeding
    // first also means the pad has its counts and values when it is marked connected.
    Feed(pad, js);
    pad->SetConnected(true);
}

bool Init() {
    // Without the hint SDL drops joystick input while no window of the program has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        dbg_csol->Output("Unable to start SDL's joysticks: %s\n", SDL_GetError());
        return false;
    }
    if (KVGamePad::msGamePadCount < kInitialPads) KVGamePad::SetGamePadCount(kInitialPads);
    dbg_csol->Output("Gamepads through SDL's joysticks\n");
    return true;
}

void Quit() {
    // Joysticks are closed while the subsystem that owns them still runs.
    for (Slot& s : s_slots)
        if (s.joystick) SDL_JoystickClose(s.joystick);
    s_slots.clear();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// While SDL knows no device, its look for newly plugged ones (a poll of the
// device monitor, its drivers' checks) runs at most this often
// (microseconds); a device SDL knows is read every frame.
constexpr int64_t kDeviceLookInterval = 250000;
// Far enough back that the first look is never held off, and halved so that `now -
// s_lastDeviceLook` cannot overflow for any ordinary clock value.
int64_t s_lastDeviceLook = INT64_MIN / 2;

void Update() {
    const bool open = std::any_of(s_slots.begin(), s_slots.end(), [](const Slot& s) { return s.joystick != nullptr; });
    if (!open && SDL_NumJoysticks() == 0) {
        const int64_t now = Timing_Time();
        // After a look at 1000000, a call at 1100000 returns here and one at 1250000 looks again.
        // A clock that has gone backwards looks at once instead of waiting to catch up.
        if (now - s_lastDeviceLook < kDeviceLookInterval && now >= s_lastDeviceLook) return;
        s_lastDeviceLook = now;
    }
    // Refreshes both the attached state tested next and the values Feed reads, so it comes before
    // them.
    SDL_JoystickUpdate();
    for (size_t i = 0; i < s_slots.size(); ++i) {
        Slot& s = s_slots[i];
        if (!s.joystick || SDL_JoystickGetAttached(s.joystick)) continue;
        SDL_JoystickClose(s.joystick);
        // Emptied before the attach pass below, so a new joystick can take this slot in the same
        // frame.
        s = {};
        if (KVGamePad* pad = KVGamePad::Get(int(i))) pad->SetConnected(false);
    }
    const int devices = SDL_NumJoysticks();
    for (int d = 0; d < devices; ++d) Attach(d);
    for (size_t i = 0; i < s_slots.size(); ++i)
        if (KVGamePad* pad = KVGamePad::Get(int(i)); pad && s_slots[i].joystick) Feed(pad, s_slots[i].joystick);
}

// G2.
int32_t Translate(int value, int first, int count) {
    // As an axis, 32786 gives 32786 - 32785 = 1. Raw indices are not checked against the pad's
    // counts here.
    if (value < GP_CONSTANT_FIRST) return value;
    return value >= first && value < first + count ? value - first : -1;
}

int32_t TranslateButton(int, int button) { return Translate(button, GP_CONSTANT_BUTTON_FIRST, GP_CONSTANT_BUTTONS); }
int32_t TranslateAxis(int, int axis) { return Translate(axis, GP_CONSTANT_AXIS_FIRST, GP_CONSTANT_AXES); }

}  // namespace

void InstallSdlGamepad() { g_GamepadBackend = {Init, Quit, Update, TranslateButton, TranslateAxis}; }

}  // namespace kvplatform
