#pragma once
// Game controllers: one KVGamePad a table slot. A back end (the platform's,
// or the four-pad fall-back when it cannot start) creates the pads, reports
// connection changes and once per step hands each pad its button, axis and
// hat values; the pad keeps the previous step's values beside them, so that
// pressed and released hold for the whole step.
//
//  P1. Button values are 0..1, axis values -1..1, hats direction bit sets
//      (1 up, 2 right, 4 down, 8 left).
//  P2. A button or axis index may carry source flags (GP_SOURCE_*): with
//      GP_SOURCE_SWAP a button is read from half (or the whole) of an axis
//      and an axis from a button. NEG_AXIS with FULL_AXIS reads as none, so
//      does a negative index.
//  P3. Counts read 0 while a pad is disconnected; an empty slot reads as a
//      disconnected pad everywhere. A disconnected pad's values are zero and
//      its option records free.
//  P4. Connection changes post an asynchronous system event (subtype 75)
//      with {"event_type": "gamepad discovered" / "gamepad lost",
//      "pad_index": slot, -1 when the pad is in no slot}.
//  P5. A pad's mapping either belongs to the controller database (never
//      freed by the pad) or to the pad (made by AddMapping, freed when
//      replaced).
//  P6. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/script/value/value.h"

struct SGamepadMapping;

enum : int32_t {
    GP_SOURCE_SWAP = 0x1000,                   // button from an axis, axis from a button
    GAMEPAD_SWITCH_SOURCE_NEG_AXIS = 0x2000,   // the negative half of the axis
    GAMEPAD_SWITCH_SOURCE_FULL_AXIS = 0x4000,  // the whole axis
    GP_SOURCE_INVERT = 0x8000,                 // the axis negated
    GP_SOURCE_INDEX = 0x0FFF,
};

// Script constants: 32769-32784 the sixteen standard buttons (face 1-4,
// shoulders, triggers, select, start, stick presses, d-pad up, down, left,
// right), 32785-32788 the stick axes (left h, left v, right h, right v).
// Values below GP_CONSTANT_FIRST are raw indices.
inline constexpr int32_t GP_CONSTANT_FIRST = 32768;
inline constexpr int32_t GP_CONSTANT_BUTTON_FIRST = 32769;
inline constexpr int32_t GP_CONSTANT_BUTTONS = 16;
inline constexpr int32_t GP_CONSTANT_AXIS_FIRST = 32785;
inline constexpr int32_t GP_CONSTANT_AXES = 4;

class KVGamePad {
public:
    struct Option {
        const char* name = nullptr;  // not owned; null = free record
        RValue value;
        uint8_t set = 0;
        Option() { SetUndefined(&value); }
    };

    KVGamePad();
    KVGamePad(int buttons, int axes);
    KVGamePad(int buttons, int axes, int options);
    ~KVGamePad();
    KVGamePad(const KVGamePad&) = delete;
    KVGamePad& operator=(const KVGamePad&) = delete;

    // ---- the table ----
    static KVGamePad** ms_ppGamePads;
    static int32_t msGamePadCount;
    // Resizes the table (new slots empty; pads beyond a smaller count are
    // destroyed).
    static void SetGamePadCount(int n);
    // Disconnects every pad (posting "gamepad lost" for connected ones).
    static void ForgetAllGamePads();
    // Posts "gamepad discovered" for every connected pad: the game restarted.
    static void GamePadRestart();
    // Destroys every pad and empties the table.
    static void DestroyAllGamePads();
    // The pad of a slot, null for an empty slot or a number out of range.
    static KVGamePad* Get(int pad);
    // The slot of a pad, -1 when it is in none.
    static int SlotOf(const KVGamePad* pad);

    // ---- sizes ----
    void UpdateCounts(int buttons, int axes);
    void UpdateCounts(int buttons, int axes, int hats);
    void UpdateOptionCount(int n);
    void Clear();

    // ---- back-end feed ----
    void SetConnected(bool connected);
    // The description (at most 511 bytes kept).
    void SetDeviceId(const char* text);
    void SetGuid(const char* text);
    // Stores the GUID text and takes the database mapping for it (none, with
    // a console line, when there is none).
    void FindMappingFromGUID(const uint8_t guid[16]);
    // Previous <- current, then current <- the arrays (a null array, or a
    // zero hat count, leaves those values).
    void Update(const float* buttons, const float* axes);
    void Update(const float* buttons, const float* axes, const int32_t* hats);
    void InitOptionBool(const char* name, bool value);
    void InitOptionInt32(const char* name, int32_t value);
    void InitOptionInt64(const char* name, int64_t value);
    void InitOptionDouble(const char* name, double value);
    void InitOptionString(const char* name, const char* value);
    void SelectNextUninitializedOption(const char* name);

    // ---- queries ----
    int ButtonCount() const { return m_connected ? m_buttonCount : 0; }
    int AxisCount() const { return m_connected ? m_axisCount : 0; }
    int HatCount() const { return m_connected ? m_hatCount : 0; }
    bool ButtonDown(int index) const;
    bool ButtonPressed(int index) const;
    bool ButtonReleased(int index) const;
    float ButtonValue(int index) const;
    float AxisValue(int index) const;
    int32_t HatValue(int hat) const;
    // The first option of that name (ignoring case), or null.
    const RValue* GetOption(const char* name) const;
    const std::string& GetGuid() const { return m_guid; }
    bool HasGuid() const { return m_hasGuid; }
    // The mapping's text form; empty when there is none.
    std::string GetMappingString() const;
    bool IsConnected() const { return m_connected; }
    const char* Description() const { return m_description; }
    const SGamepadMapping* Mapping() const { return m_pMapping; }

    // ---- script-side changes ----
    bool SetOption(const char* name, const RValue& value);
    // The pad's own mapping from the text (none when it does not parse).
    void AddMapping(const char* text);
    void RemoveMapping();
    void SetMotorSpeeds(float left, float right);
    void SetColour(int pad, uint32_t colour);

    float m_buttonThreshold = 0.5f;
    float m_axisDeadZone = 0.0f;
    float m_motorSpeeds[2] = {0.0f, 0.0f};

private:
    Option* ClaimOption(const char* name);
    void DropMapping();
    // The value of an axis reading taken as a button (P2).
    float AxisAsButton(int index, const std::vector<float>& axes) const;
    // A plain button inside the count, or any button taken from an axis.
    bool ButtonReadable(int index) const;
    float PreviousButtonValue(int index) const;

    bool m_connected = false;
    int32_t m_buttonCount = 0, m_axisCount = 0, m_hatCount = 0;
    std::vector<float> m_prevButtons, m_buttons;
    std::vector<float> m_axes, m_prevAxes;
    std::vector<int32_t> m_hats, m_prevHats;
    SGamepadMapping* m_pMapping = nullptr;
    std::string m_guid;
    bool m_hasGuid = false;
    char m_description[512] = {};
    std::vector<Option> m_options;
};

// ---- the back end ------------------------------------------------------------

// What the platform's back end provides. init returns false when it cannot
// start: the fall-back (four pads that never connect) serves instead. The
// translations turn a script constant (or raw index) into a pad index with
// source flags; -1 for none.
struct GamepadBackend {
    bool (*init)() = nullptr;
    void (*quit)() = nullptr;
    void (*update)() = nullptr;
    int32_t (*translateButton)(int pad, int button) = nullptr;
    int32_t (*translateAxis)(int pad, int axis) = nullptr;
};
extern GamepadBackend g_GamepadBackend;
// Whether the fall-back serves the pads (set by GamepadInitM).
extern bool g_GamepadFallBack;
// The system's own controllers, polled by the fall-back when they are
// installed: init when the fall-back starts (false: its pads stay
// disconnected), update every step over the fall-back's pads, quit at the
// end; the translations serve the fall-back's pads.
extern GamepadBackend g_SystemControllers;

// Once at game preparation (later calls do nothing until GamepadQuitM).
void GamepadInitM();
// End of run: the back end's quit, then every pad destroyed.
void GamepadQuitM();
// Every step, from the input step.
void GamepadUpdateM();
bool GamepadSupportedM();
void GamepadReportFailureM();
int32_t TranslateGamepadButtonM(int pad, int button);
int32_t TranslateGamepadAxisM(int pad, int axis);

// Fills the input step's gamepad hooks (input_state.h).
void InstallGamepadServices();
