/*
 * Keeps a table of owned pad objects and routes start, update, quit and translation calls to the
 * back end that serves them. GamepadInitM tries g_GamepadBackend first and otherwise fills four
 * slots itself, with g_SystemControllers optionally driving them. On each update the serving back
 * end can feed a pad through Update, which shifts current values to previous ones, and the button
 * queries compare both sets against a threshold. Connection changes go through SetConnected, which
 * posts the event and wipes the pad on loss. GamepadQuitM ends the back end before it destroys the
 * table.
 */
#include "runtime/run/gamepad/gamepad.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/async/async_map.h"
#include "runtime/async/async_request.h"
#include "runtime/core/console.h"
#include "runtime/core/seams.h"
#include "runtime/game/game_startup.h"
#include "runtime/run/gamepad/gamepad_mapping.h"
#include "runtime/run/input/input_state.h"
#include "runtime/script/value/string.h"

KVGamePad** KVGamePad::ms_ppGamePads = nullptr;
int32_t KVGamePad::msGamePadCount = 0;
GamepadBackend g_GamepadBackend;
KV_SEAM(g_GamepadBackend, init, quit, update, translateButton, translateAxis);
GamepadBackend g_SystemControllers;
KV_SEAM(g_SystemControllers, init, quit, update, translateButton, translateAxis);
bool g_GamepadFallBack = false;

namespace {

constexpr int kFallBackPads = 4;
constexpr int kFallBackButtons = 26;
constexpr int kFallBackAxes = 4;

// True between GamepadInitM and GamepadQuitM, even when the main back end failed to start.
bool s_initialised = false;
// The fall-back polls the system controllers (their init succeeded).
bool s_systemControllers = false;

// The back end serving the pads now, or null for the bare fall-back.
const GamepadBackend* Serving() {
    // A non-null result only says who serves; its single hooks may still be null, so callers test
    // each before calling it.
    if (!g_GamepadFallBack) return &g_GamepadBackend;
    return s_systemControllers ? &g_SystemControllers : nullptr;
}

// P4.
void PostPadEvent(const char* type, int slot) {
    const int map = AsyncMap_Create();
    AsyncMap_AddString(map, "event_type", type);
    AsyncMap_AddReal(map, "pad_index", slot);
    CreateAsynEventWithDSMap(map, ASYNC_EVENT_SYSTEM);
}

template <class T>
void Resize(std::vector<T>& values, int n) {
    // Entries that survive keep their values and new ones start at 0, so a grown pad reports no
    // press from the added buttons.
    values.resize(size_t(std::max(n, 0)), T(0));
}

// The value at i, 0 outside the array.
float At(const std::vector<float>& values, int i) { return i >= 0 && size_t(i) < values.size() ? values[i] : 0.0f; }

}  // namespace

// ---- construction --------------------------------------------------------------------

KVGamePad::KVGamePad() = default;

KVGamePad::KVGamePad(int buttons, int axes) { UpdateCounts(buttons, axes); }

KVGamePad::KVGamePad(int buttons, int axes, int options) : KVGamePad(buttons, axes) { UpdateOptionCount(options); }

// The pad frees its option values by hand, and its mapping only if the mapping is its own.
KVGamePad::~KVGamePad() {
    DropMapping();
    for (Option& o : m_options) FREE_RValue(&o.value);
}

void KVGamePad::UpdateCounts(int buttons, int axes) {
    // Negative counts become 0. These counts are also how many elements Update reads from the
    // caller's arrays, so a back end must pass arrays at least this long.
    m_buttonCount = std::max(buttons, 0);
    m_axisCount = std::max(axes, 0);
    Resize(m_prevButtons, m_buttonCount);
    Resize(m_buttons, m_buttonCount);
    Resize(m_axes, m_axisCount);
    Resize(m_prevAxes, m_axisCount);
}

void KVGamePad::UpdateCounts(int buttons, int axes, int hats) {
    UpdateCounts(buttons, axes);
    m_hatCount = std::max(hats, 0);
    Resize(m_hats, m_hatCount);
    Resize(m_prevHats, m_hatCount);
}

// Records cut off have their values freed before the vector shrinks. Resizing can move the
// records, so pointers obtained from GetOption must not be kept across this call.
void KVGamePad::UpdateOptionCount(int n) {
    const size_t count = size_t(std::max(n, 0));
    for (size_t i = count; i < m_options.size(); ++i) FREE_RValue(&m_options[i].value);
    m_options.resize(count);
}

// Sizes, mapping, GUID, description, threshold and dead zone survive. The option records stay but
// become free, so a pad that reconnects needs its options initialised again.
void KVGamePad::Clear() {
    for (auto* values : {&m_prevButtons, &m_buttons, &m_axes, &m_prevAxes})
        std::fill(values->begin(), values->end(), 0.0f);
    std::fill(m_hats.begin(), m_hats.end(), 0);
    std::fill(m_prevHats.begin(), m_prevHats.end(), 0);
    for (Option& o : m_options) {
        o.name = nullptr;
        o.set = 0;
        FREE_RValue(&o.value);
    }
}

// ---- the table ---------------------------------------------------------------------------

KVGamePad* KVGamePad::Get(int pad) {
    return pad >= 0 && pad < msGamePadCount && ms_ppGamePads ? ms_ppGamePads[pad] : nullptr;
}

int KVGamePad::SlotOf(const KVGamePad* pad) {
    for (int i = 0; i < msGamePadCount; ++i)
        if (ms_ppGamePads[i] == pad) return i;
    return -1;
}

// Surviving pads keep their slot and address because only pointers move: going from 4 to 2 carries
// over slots 0 and 1 and deletes the pads in 2 and 3. No "gamepad lost" event is posted for
// deleted pads.
void KVGamePad::SetGamePadCount(int n) {
    dbg_csol->Output("Attempting to set gamepadcount to %d\n", n);
    n = std::max(n, 0);
    if (n == msGamePadCount) return;
    // The trailing parentheses zero the array, so slots beyond the old count read as empty rather
    // than as stray pointers.
    KVGamePad** table = n > 0 ? new KVGamePad*[size_t(n)]() : nullptr;
    for (int i = 0; i < msGamePadCount; ++i) {
        if (i < n)
            table[i] = ms_ppGamePads[i];
        else
            delete ms_ppGamePads[i];
    }
    delete[] ms_ppGamePads;
    ms_ppGamePads = table;
    msGamePadCount = n;
}

void KVGamePad::ForgetAllGamePads() {
    for (int i = 0; i < msGamePadCount; ++i) {
        KVGamePad* pad = ms_ppGamePads[i];
        if (!pad) continue;
        // The slot is already known here, so the event is posted directly instead of through
        // SetConnected, which would search for it. Pads that were already disconnected are cleared
        // too, without an event.
        if (pad->m_connected) {
            pad->m_connected = false;
            PostPadEvent("gamepad lost", i);
        }
        pad->Clear();
    }
}

void KVGamePad::GamePadRestart() {
    for (int i = 0; i < msGamePadCount; ++i)
        if (ms_ppGamePads[i] && ms_ppGamePads[i]->m_connected) PostPadEvent("gamepad discovered", i);
}

void KVGamePad::DestroyAllGamePads() {
    for (int i = 0; i < msGamePadCount; ++i) delete ms_ppGamePads[i];
    delete[] ms_ppGamePads;
    ms_ppGamePads = nullptr;
    msGamePadCount = 0;
}

// ---- back-end feed -----------------------------------------------------------------------

void KVGamePad::SetConnected(bool connected) {
    const bool changed = connected != m_connected;
    m_connected = connected;
    // The slot is looked up in the table, so a pad must be stored there before it is connected, or
    // the event carries -1. Repeating the same state posts nothing.
    if (changed) PostPadEvent(connected ? "gamepad discovered" : "gamepad lost", SlotOf(this));
    // Runs on every disconnect report, not just on a change.
    if (!connected) Clear();
}

void KVGamePad::SetDeviceId(const char* text) {
    // The text goes through "%s" so that a percent sign in a device name is not taken as a format.
    std::snprintf(m_description, sizeof m_description, "%s", text ? text : "");
}

void KVGamePad::SetGuid(const char* text) {
    m_hasGuid = text != nullptr;
    m_guid = text ? text : "";
}

void KVGamePad::FindMappingFromGUID(const uint8_t guid[16]) {
    // The old mapping goes first, so a GUID without a database entry leaves the pad with no
    // mapping, though the GUID text is still kept.
    DropMapping();
    SetGuid(GamepadGUIDText(guid).c_str());
    m_pMapping = SGamepadMapping::FindFromGUID(guid);
    if (!m_pMapping) dbg_csol->Output("No gamepad mapping found for GUID %s\n", m_guid.c_str());
}

void KVGamePad::Update(const float* buttons, const float* axes) {
    // The shift must come before the copy. With a null array both sets end up equal, so a held
    // button stays down but counts as neither pressed nor released in that step.
    m_prevButtons = m_buttons;
    if (m_axisCount > 0) m_prevAxes = m_axes;
    if (buttons) std::copy(buttons, buttons + m_buttonCount, m_buttons.begin());
    if (axes) std::copy(axes, axes + m_axisCount, m_axes.begin());
}

void KVGamePad::Update(const float* buttons, const float* axes, const int32_t* hats) {
    Update(buttons, axes);
    m_prevHats = m_hats;
    if (hats && m_hatCount > 0) std::copy(hats, hats + m_hatCount, m_hats.begin());
}

// Takes the first free record, or returns null when all are used, in which case the InitOption
// calls silently do nothing; UpdateOptionCount has to make room first. The name pointer is stored,
// not copied, so the string must outlive the record. Duplicate names are not rejected, and lookups
// find the first.
KVGamePad::Option* KVGamePad::ClaimOption(const char* name) {
    for (Option& o : m_options)
        if (!o.name) {
            o.name = name;
            o.set = 1;
            return &o;
        }
    return nullptr;
}

void KVGamePad::InitOptionBool(const char* name, bool value) {
    if (Option* o = ClaimOption(name)) {
        o->value.val = value ? 1.0 : 0.0;
        o->value.kind = VALUE_BOOL;
    }
}

void KVGamePad::InitOptionInt32(const char* name, int32_t value) {
    if (Option* o = ClaimOption(name)) {
        // Clears all 64 bits first, so the half not covered by the 32-bit value holds no
        // leftovers.
        o->value.v64 = 0;
        o->value.v32 = value;
        o->value.kind = VALUE_INT32;
    }
}

void KVGamePad::InitOptionInt64(const char* name, int64_t value) {
    if (Option* o = ClaimOption(name)) {
        o->value.v64 = value;
        o->value.kind = VALUE_INT64;
    }
}

void KVGamePad::InitOptionDouble(const char* name, double value) {
    if (Option* o = ClaimOption(name)) {
        o->value.val = value;
        o->value.kind = VALUE_REAL;
    }
}

void KVGamePad::InitOptionString(const char* name, const char* value) {
    if (Option* o = ClaimOption(name)) VXCreateString(&o->value, value);
}

// Reserves a record under the name without writing a value to it.
void KVGamePad::SelectNextUninitializedOption(const char* name) { ClaimOption(name); }

// ---- queries -------------------------------------------------------------------------------

float KVGamePad::AxisAsButton(int index, const std::vector<float>& axes) const {
    if ((index & GAMEPAD_SWITCH_SOURCE_NEG_AXIS) && (index & GAMEPAD_SWITCH_SOURCE_FULL_AXIS)) return 0.0f;
    const float v = At(axes, index & GP_SOURCE_INDEX);
    // The half's sign is dropped so it can be compared with the button threshold: with dead zone
    // 0.2, a reading of -0.8 gives 0.8 and -0.1 gives 0. Unlike in AxisValue, the result is not
    // rescaled past the dead zone.
    if (index & GAMEPAD_SWITCH_SOURCE_NEG_AXIS) return v < -m_axisDeadZone ? std::fabs(v) : 0.0f;
    return v > -m_axisDeadZone ? v : 0.0f;
}

bool KVGamePad::ButtonReadable(int index) const {
    // The sign is tested first because a negative number such as -1 has the flag bits set too.
    // Without the range check, a threshold of 0 would make a missing button, which reads 0, count
    // as down.
    return index >= 0 && ((index & GP_SOURCE_SWAP) || index < m_buttonCount);
}

// Has no check for negative indices of its own; the callers go through ButtonReadable first.
float KVGamePad::PreviousButtonValue(int index) const {
    return (index & GP_SOURCE_SWAP) ? AxisAsButton(index, m_prevAxes) : At(m_prevButtons, index);
}

bool KVGamePad::ButtonDown(int index) const { return ButtonReadable(index) && ButtonValue(index) >= m_buttonThreshold; }

bool KVGamePad::ButtonPressed(int index) const {
    // With the threshold at 0.5, a previous 0.3 and a current 0.7 is a press; 0.7 followed by 0.9
    // is not.
    return ButtonReadable(index) && ButtonValue(index) >= m_buttonThreshold &&
           PreviousButtonValue(index) < m_buttonThreshold;
}

bool KVGamePad::ButtonReleased(int index) const {
    return ButtonReadable(index) && ButtonValue(index) < m_buttonThreshold &&
           PreviousButtonValue(index) >= m_buttonThreshold;
}

float KVGamePad::ButtonValue(int index) const {
    if (index < 0) return 0.0f;
    return (index & GP_SOURCE_SWAP) ? AxisAsButton(index, m_axes) : At(m_buttons, index);
}

float KVGamePad::AxisValue(int index) const {
    if (index < 0) return 0.0f;
    if (index & GP_SOURCE_SWAP) return At(m_buttons, index & GP_SOURCE_INDEX);
    // Only these two flags are removed, so 0x8001 reads axis 1 negated, while a half-axis flag
    // stays in the number and normally puts it past the axis count, giving 0.
    const int a = index & ~(GP_SOURCE_INVERT | GP_SOURCE_SWAP);
    if (a >= m_axisCount) return 0.0f;
    const float v = m_axes[a];
    const float d = m_axisDeadZone;
    float result = v;
    if (d > 0.0f) {
        if (std::fabs(v) < d) return 0.0f;
        // Rescales what lies beyond the dead zone to start from 0: with d = 0.2, a reading of 0.6
        // gives (0.6 - 0.2) / 0.8 = 0.5, and -0.6 gives -0.5. A dead zone of 1 or more yields full
        // deflection instead of dividing by zero or a negative number.
        const float m = d >= 1.0f ? 1.0f : (std::fabs(v) - d) / (1.0f - d);
        result = v < 0.0f ? -m : m;
    }
    return (index & GP_SOURCE_INVERT) ? -result : result;
}

int32_t KVGamePad::HatValue(int hat) const { return hat >= 0 && hat < m_hatCount ? m_hats[hat] : 0; }

// The result points into the pad's own record, so it is valid only while the option records are
// neither cleared nor resized.
const RValue* KVGamePad::GetOption(const char* name) const {
    if (!name) return nullptr;
    for (const Option& o : m_options)
        if (o.name && strcasecmp(o.name, name) == 0) return &o.value;
    return nullptr;
}

std::string KVGamePad::GetMappingString() const { return m_pMapping ? m_pMapping->ToString() : std::string(); }

// ---- script-side changes ---------------------------------------------------------------

bool KVGamePad::SetOption(const char* name, const RValue& value) {
    if (!name) return false;
    for (Option& o : m_options)
        if (o.name && strcasecmp(o.name, name) == 0) {
            COPY_RValue(&o.value, &value);
            o.set = 1;
            return true;
        }
    return false;
}

void KVGamePad::DropMapping() {
    // Database mappings are shared, so only the pointer is dropped for them.
    if (m_pMapping && !m_pMapping->fromDatabase) delete m_pMapping;
    m_pMapping = nullptr;
}

void KVGamePad::AddMapping(const char* text) {
    DropMapping();
    // Ownership passes from the smart pointer to the pad, and DropMapping deletes it later. Text
    // that does not parse still costs the pad its former mapping.
    m_pMapping = SGamepadMapping::CreateFromString(text).release();
}

void KVGamePad::RemoveMapping() { DropMapping(); }

// Stores the speeds limited to 0..1, so 1.5 becomes 1; nothing is sent to a device here.
void KVGamePad::SetMotorSpeeds(float left, float right) {
    m_motorSpeeds[0] = std::clamp(left, 0.0f, 1.0f);
    m_motorSpeeds[1] = std::clamp(right, 0.0f, 1.0f);
}

void KVGamePad::SetColour(int, uint32_t) {}

// ---- the back end ------------------------------------------------------------------------

void GamepadInitM() {
    if (s_initialised) return;
    // Set before the attempt, so a failed start is not retried until GamepadQuitM has run.
    s_initialised = true;
    if (g_GamepadBackend.init && g_GamepadBackend.init()) {
        g_GamepadFallBack = false;
        return;
    }
    dbg_csol->Output("Unable to start the gamepad back end: system controllers serve the pads\n");
    g_GamepadFallBack = true;
    KVGamePad::SetGamePadCount(kFallBackPads);
    dbg_csol->Output("GamepadInitM");
    for (int i = 0; i < kFallBackPads; ++i) {
        // SetGamePadCount keeps existing pads when the count already matches or the table grows,
        // so a pad left in the slot is deleted before being replaced; for an empty slot this does
        // nothing.
        delete KVGamePad::ms_ppGamePads[i];
        KVGamePad::ms_ppGamePads[i] = new KVGamePad(kFallBackButtons, kFallBackAxes);
        // A new pad is already disconnected, so this posts no event.
        KVGamePad::ms_ppGamePads[i]->SetConnected(false);
    }
    // Started last, so the four pads already exist when the system controllers initialise.
    s_systemControllers = g_SystemControllers.init && g_SystemControllers.init();
}

void GamepadQuitM() {
    if (!s_initialised) return;
    s_initialised = false;
    if (!g_GamepadFallBack && g_GamepadBackend.quit) {
        g_GamepadBackend.quit();
    } else {
        dbg_csol->Output("GamepadQuitM\n");
        if (s_systemControllers && g_SystemControllers.quit) g_SystemControllers.quit();
        s_systemControllers = false;
    }
    // Comes after the quit hooks, so they still run with the pads in place.
    KVGamePad::DestroyAllGamePads();
}

// The fall-back's pads stay disconnected without system controllers.
void GamepadUpdateM() {
    if (!s_initialised) return;
    if (const GamepadBackend* b = Serving(); b && b->update) b->update();
}

bool GamepadSupportedM() { return true; }

void GamepadReportFailureM() {}

// With the bare fall-back, constants name no control (no pad here is of a
// recognised kind); raw indices pass.
int32_t TranslateGamepadButtonM(int pad, int button) {
    const GamepadBackend* b = Serving();
    if (b && b->translateButton) return b->translateButton(pad, button);
    // Also reached when a serving back end has no translation hook. Raw index 5 passes as 5, while
    // constant 32769 gives -1, which the queries read as no button.
    return button < GP_CONSTANT_FIRST ? button : -1;
}

int32_t TranslateGamepadAxisM(int pad, int axis) {
    const GamepadBackend* b = Serving();
    if (b && b->translateAxis) return b->translateAxis(pad, axis);
    return axis < GP_CONSTANT_FIRST ? axis : -1;
}

void InstallGamepadServices() {
    // Only stores pointers. Update and quit return at once until GamepadInitM has run, so the
    // hooks may be installed early.
    g_InputStepServices.gamepadUpdate = GamepadUpdateM;
    g_InputStepServices.gamepadQuit = GamepadQuitM;
    gamedata::g_GameStartupServices.gamepadInit = GamepadInitM;
}
