/*
 * Keeps the input tables and moves platform input into them once a step. IO_Start_Step clears the
 * edge flags, then either replays one raw dump step or runs IO_Update, which transfers the
 * platform tables through IO_UpdateM, derives the pointer movement, and then calls the gamepads,
 * the virtual keys and the recorder in that order. Platform key and text changes land in the
 * g_mac_* tables and show at the next transfer. A setter whose value must outlast that transfer
 * therefore writes both sides; a runtime-only change to something the transfer copies lasts only
 * until then.
 */
#include "runtime/run/input/input_state.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/seams.h"
#include "runtime/core/utf8.h"
#include "runtime/io/ini_file.h"
#include "runtime/run/input/virtual_keys.h"

uint8_t g_IO_KeyDown[IO_KEYS];
uint8_t g_IO_KeyPressed[IO_KEYS];
uint8_t g_IO_KeyReleased[IO_KEYS];
uint8_t g_IO_AnySpecialKeysPressed;
uint8_t g_IO_AnySpecialKeysReleased;
uint8_t g_IO_AnySpecialKeysDown;
int32_t g_IO_CurrentKey;
int32_t g_IO_LastKey;
int32_t g_IO_LastChar;
// One element longer than the longest text, so 1024 characters still leave index 1024 for the
// terminator.
int32_t g_IO_InputString[IO_STRING_MAX + 1];
int32_t g_IO_String_Curr;
int32_t g_IO_KeyMap[IO_KEYS];

uint8_t g_IO_ButtonDown[IO_DEVICES * IO_BUTTONS];
uint8_t g_IO_ButtonPressed[IO_DEVICES * IO_BUTTONS];
uint8_t g_IO_ButtonReleased[IO_DEVICES * IO_BUTTONS];
int32_t g_IO_CurrentButton[IO_DEVICES];
int32_t g_IO_LastButton[IO_DEVICES];
uint8_t g_IO_WheelUp[IO_DEVICES];
uint8_t g_IO_WheelDown[IO_DEVICES];
float g_IO_WheelX[IO_DEVICES];
float g_IO_WheelY[IO_DEVICES];
int32_t g_MousePosX[IO_DEVICES];
int32_t g_MousePosY[IO_DEVICES];

int32_t g_MouseX, g_MouseY;
int32_t g_MouseLastX, g_MouseLastY;
int32_t g_MouseDeltaX, g_MouseDeltaY;
bool g_MouseLocked;
int32_t g_MouseDeltaSkip;

uint8_t g_mac_keysDown[IO_KEYS];
uint8_t g_mac_keysDownEdge[IO_KEYS];
uint8_t g_mac_keysUpEdge[IO_KEYS];
int32_t g_mac_curkey;
int32_t g_mac_lastkey;
int32_t g_mac_lastchar;
int32_t g_mac_IO_String[IO_STRING_MAX + 1];
int32_t g_mac_IO_StringReach;
uint32_t g_DoMouseButton;
uint32_t g_DoMouseButton_Last;
uint8_t g_MouseWheelUp, g_MouseWheelDown;
float g_MouseWheelX, g_MouseWheelY;
IOInputEvent g_InputEvents[IO_POINTERS];

int32_t g_IOFrameCount;
bool g_IO_Record;
bool g_IO_Playback;
const char* g_pIO_RecordFileName;
FILE* g_hIOFile;
bool g_fDoubleClickAsMbRight;

InputStepServices g_InputStepServices;
KV_SEAM(g_InputStepServices, windowSize, windowMouseSet, gamepadUpdate, gamepadQuit, rawPlaybackStep, rawRecordStep,
        recorderStep);

namespace {

// 1024 characters of at most four bytes and the terminator.
char g_StringUtf8[IO_STRING_MAX * 4 + 1];

bool KeyInRange(int key) { return key >= 0 && key < IO_KEYS; }
bool DeviceInRange(int device) { return device >= 0 && device < IO_DEVICES; }
bool ButtonInRange(int button, int device) { return button >= 1 && button <= IO_BUTTONS && DeviceInRange(device); }
// Five slots per device, buttons counted from 1: button 3 of device 2 is 2 * 5 + 2 = slot 12. It
// checks nothing itself, so callers test ButtonInRange first or loop over 1 to IO_BUTTONS.
int ButtonSlot(int button, int device) { return device * IO_BUTTONS + (button - 1); }

int ButtonFlag(const uint8_t* table, int button, int device) {
    return ButtonInRange(button, device) ? table[ButtonSlot(button, device)] : 0;
}

// a - b wrapped to 32 bits: positions replayed from a file may lie anywhere.
int32_t WrapDifference(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// Writing element 0 needs no raise of g_mac_IO_StringReach, because a transfer copies at least one
// element. The shared length goes back to 0 too, or the next typed character would land behind the
// terminator.
void StringClearBoth() {
    g_IO_InputString[0] = 0;
    g_mac_IO_String[0] = 0;
    g_IO_String_Curr = 0;
}

void KeyTablesClear() {
    std::memset(g_IO_KeyDown, 0, sizeof g_IO_KeyDown);
    std::memset(g_IO_KeyPressed, 0, sizeof g_IO_KeyPressed);
    std::memset(g_IO_KeyReleased, 0, sizeof g_IO_KeyReleased);
}

// What IO_Init and IO_Clear both drop: keyboard, typed text, device 0.
void ClearKeyboardAndMouse0() {
    StringClearBoth();
    IO_Key_Clear_All();
    IO_Button_Clear_All(0);
}

// Nulling the handle lets this run again without closing the same file twice; both OpenRawDump and
// IO_Quit call it.
void CloseRawDump() {
    if (g_hIOFile) std::fclose(g_hIOFile);
    g_hIOFile = nullptr;
}

// Needs the flags and the file name set beforehand. With both flags set, record is dropped even
// when there is no name, so a step never replays and appends at once. A failed open leaves
// g_hIOFile null with the flags still set.
void OpenRawDump() {
    if (g_IO_Playback && g_IO_Record) g_IO_Record = false;
    if (!g_pIO_RecordFileName || !(g_IO_Playback || g_IO_Record)) return;
    CloseRawDump();
    // Recording truncates an existing file of that name, while playback needs the file to exist.
    g_hIOFile = std::fopen(g_pIO_RecordFileName, g_IO_Playback ? "rb" : "w+b");
    // setvbuf has to come before any other operation on the stream.
    if (g_hIOFile) std::setvbuf(g_hIOFile, nullptr, _IONBF, 0);
}

}  // namespace

// ---- Lifecycle ----------------------------------------------------------------------

void IO_Init() {
    std::memset(g_InputEvents, 0, sizeof g_InputEvents);
    ClearKeyboardAndMouse0();
    IO_Keymap_Clear();
    OpenRawDump();
    VirtualKeys_Create();
}

void IO_Quit() {
    if (g_InputStepServices.gamepadQuit) g_InputStepServices.gamepadQuit();
    CloseRawDump();
    VirtualKeys_Free();
}

void IO_Clear() { ClearKeyboardAndMouse0(); }

int32_t g_ClickOnTap = 0;

void IO_Setup(const IniFile* ini) { IO_SetupM(ini); }

void IO_SetupM(const IniFile* ini) {
    if (ini) g_ClickOnTap = ini->ReadInt("IPAD_OPTIONS", "CLICK_ON_TAP", 0);
}

void IO_Start_Step() {
    ++g_IOFrameCount;
    // IO_UpdateM only ever sets button edges to 1, so without this clear a press would stay
    // visible in later steps. The clear also covers devices 1-9, which the transfer does not
    // touch.
    std::memset(g_IO_KeyPressed, 0, sizeof g_IO_KeyPressed);
    std::memset(g_IO_KeyReleased, 0, sizeof g_IO_KeyReleased);
    std::memset(g_IO_ButtonPressed, 0, sizeof g_IO_ButtonPressed);
    std::memset(g_IO_ButtonReleased, 0, sizeof g_IO_ButtonReleased);
    std::memset(g_IO_WheelUp, 0, sizeof g_IO_WheelUp);
    std::memset(g_IO_WheelDown, 0, sizeof g_IO_WheelDown);
    if (g_IO_Playback) {
        if (g_InputStepServices.rawPlaybackStep) g_InputStepServices.rawPlaybackStep();
    } else {
        IO_Update();
    }
    // Runs last, so on a live step the dump is taken after the virtual keys and the recorder have
    // had their turn.
    if (g_IO_Record && g_InputStepServices.rawRecordStep) g_InputStepServices.rawRecordStep();
}

void IO_Update() {
    IO_UpdateM();
    if (g_MouseLocked) {
        int width = 0, height = 0;
        if (g_InputStepServices.windowSize) g_InputStepServices.windowSize(&width, &height);
        const int halfX = width / 2, halfY = height / 2;
        // While updates are left to skip, movement reads 0, but the pointer is still moved to the
        // centre below, so the first counted delta starts from there.
        if (g_MouseDeltaSkip > 0) {
            --g_MouseDeltaSkip;
            g_MouseDeltaX = 0;
            g_MouseDeltaY = 0;
        } else {
            // A locked pointer is put back to the centre each update, so its offset from the
            // centre is the movement. In an 800 x 600 window the centre is 400, 300; a pointer at
            // 410, 295 gives a delta of 10, -5.
            g_MouseDeltaX = WrapDifference(g_MouseX, halfX);
            g_MouseDeltaY = WrapDifference(g_MouseY, halfY);
        }
        if (g_InputStepServices.windowMouseSet) g_InputStepServices.windowMouseSet(halfX, halfY);
    } else {
        g_MouseDeltaX = WrapDifference(g_MouseX, g_MouseLastX);
        g_MouseDeltaY = WrapDifference(g_MouseY, g_MouseLastY);
    }
    // Updated in locked mode as well, so the first update after unlocking measures from the last
    // position seen and not from where the lock began.
    g_MouseLastX = g_MouseX;
    g_MouseLastY = g_MouseY;
    if (g_InputStepServices.gamepadUpdate) g_InputStepServices.gamepadUpdate();
    // Has to follow IO_UpdateM, whose copy overwrites the runtime key tables. The recorder comes
    // after both, so what it plays back lies over the finished live input.
    ProcessVirtualKeys();
    if (g_InputStepServices.recorderStep) g_InputStepServices.recorderStep();
}

void IO_UpdateM() {
    g_MousePosX[0] = g_MouseX;
    g_MousePosY[0] = g_MouseY;
    // Saved before the reset below; the last button is whatever was current up to this transfer,
    // including a value set through IO_Button_Current_Set.
    g_IO_LastButton[0] = g_IO_CurrentButton[0];
    g_IO_CurrentButton[0] = 0;
    // Ascending order makes the highest held button the current one. If the previous set was
    // binary 001 and the new one is 101, button 1 stays held without an edge, button 3 gets a
    // press, and the current button is 3.
    for (int b = 1; b <= IO_BUTTONS; ++b) {
        const uint32_t bit = 1u << (b - 1);
        const int slot = ButtonSlot(b, 0);
        if (g_DoMouseButton & bit) {
            g_IO_ButtonDown[slot] = 1;
            g_IO_CurrentButton[0] = b;
            if (!(g_DoMouseButton_Last & bit)) g_IO_ButtonPressed[slot] = 1;
        } else {
            g_IO_ButtonDown[slot] = 0;
            if (g_DoMouseButton_Last & bit) g_IO_ButtonReleased[slot] = 1;
        }
    }

    // Devices 1-9 are only ever filled by input playback: the pointer
    // records of further touch fingers reach the virtual keys, not them.

    g_IO_WheelUp[0] = g_MouseWheelUp;
    // Up wins when both directions arrived since the last transfer, so device 0 never reports both
    // in one step.
    g_IO_WheelDown[0] = g_MouseWheelUp ? 0 : g_MouseWheelDown;
    g_IO_WheelX[0] = g_MouseWheelX;
    g_IO_WheelY[0] = g_MouseWheelY;
    // The wheel values are consumed here; left standing, one notch would be reported again in
    // every following step.
    g_MouseWheelUp = g_MouseWheelDown = 0;
    g_MouseWheelX = g_MouseWheelY = 0.0f;

    // I7: past the platform's terminator and what was written since the last
    // transfer the tables are equal already (an idle step copies one element).
    int typed = 0;
    while (typed < IO_STRING_MAX && g_mac_IO_String[typed] != 0) ++typed;
    // The + 1 takes the terminator along: "ab" ends at index 2, so 3 elements are copied. The
    // reach matters when text shrank: after "abc" and two deletions the terminator is at index 1,
    // but the reach of at least 3 also carries over the zero written at index 2.
    typed = std::min(std::max(typed + 1, int(g_mac_IO_StringReach)), IO_STRING_MAX);
    std::memcpy(g_IO_InputString, g_mac_IO_String, sizeof(int32_t) * size_t(typed));
    g_mac_IO_StringReach = 0;
    g_IO_InputString[IO_STRING_MAX] = 0;  // I4 even when the platform overran its text
    g_IO_LastChar = g_mac_lastchar;
    // Must stay after the button loop, which compares against the previous set.
    g_DoMouseButton_Last = g_DoMouseButton;
    g_IO_CurrentKey = g_mac_curkey;
    g_IO_LastKey = g_mac_lastkey;

    constexpr size_t copied = IO_KEYS - 1;  // I3
    // Held state is copied and stays on the platform side, while the edges are copied and then
    // zeroed there, so each is delivered once. Entry 255 is left out of both the copy and the
    // clearing.
    std::memcpy(g_IO_KeyDown, g_mac_keysDown, copied);
    std::memcpy(g_IO_KeyPressed, g_mac_keysDownEdge, copied);
    std::memcpy(g_IO_KeyReleased, g_mac_keysUpEdge, copied);
    std::memset(g_mac_keysDownEdge, 0, copied);
    std::memset(g_mac_keysUpEdge, 0, copied);
}

// ---- Keyboard -----------------------------------------------------------------------

int IO_Key_Down(int key) { return KeyInRange(key) ? g_IO_KeyDown[key] : 0; }
int IO_Key_Pressed(int key) { return KeyInRange(key) ? g_IO_KeyPressed[key] : 0; }
int IO_Key_Released(int key) { return KeyInRange(key) ? g_IO_KeyReleased[key] : 0; }

// Touches the runtime side only, so a key still held on the platform reads held again after the
// next transfer.
void IO_Key_Clear(int key) {
    if (!KeyInRange(key)) return;
    g_IO_KeyDown[key] = g_IO_KeyPressed[key] = g_IO_KeyReleased[key] = 0;
}

void IO_Key_Clear_All() {
    KeyTablesClear();
    g_IO_AnySpecialKeysPressed = g_IO_AnySpecialKeysReleased = g_IO_AnySpecialKeysDown = 0;
    g_IO_CurrentKey = g_IO_LastKey = g_IO_LastChar = 0;
    // Without this the next transfer would bring the old current and last key back. The platform's
    // held table is left alone on purpose of I5.
    g_mac_curkey = g_mac_lastkey = 0;
}

int IO_Key_Current_Get() { return g_IO_CurrentKey; }
int IO_Key_Last_Get() { return g_IO_LastKey; }

// Lasts until the next transfer, which replaces it with the platform's current key.
void IO_Key_Current_Set(int key) {
    if (KeyInRange(key)) g_IO_CurrentKey = key;
}

// Both sides are written because the transfer copies g_mac_lastkey over the runtime value.
void IO_Key_Last_Set(int key) {
    g_IO_LastKey = key;
    g_mac_lastkey = key;
    g_mac_curkey = 0;
}

int IO_Char_Last_Get() { return g_IO_LastChar; }

void IO_Char_Last_Set(int ch) {
    g_IO_LastChar = ch;
    g_mac_lastchar = ch;
}

const char* IO_String_Get() {
    char* out = g_StringUtf8;
    for (int i = 0; i < IO_STRING_MAX && g_IO_InputString[i] != 0; ++i) utf8_add_char(&out, g_IO_InputString[i]);
    *out = '\0';
    return g_StringUtf8;
}

// The terminator is not counted, so n ends at 1024 at most and the write at index n stays inside
// the table. Setting g_IO_String_Curr to n makes later typing append after this text.
void IO_String_Set(const char* text) {
    int n = 0;
    if (text) {
        while (n < IO_STRING_MAX) {
            const int ch = utf8_extract_char(&text);
            if (ch == 0) break;
            g_IO_InputString[n++] = ch;
        }
    }
    g_IO_InputString[n] = 0;
    g_IO_String_Curr = n;
    // Copying the whole table, terminator and tail included, leaves both sides equal, so the reach
    // need not be raised.
    std::memcpy(g_mac_IO_String, g_IO_InputString, sizeof g_mac_IO_String);
}

void IO_String_Clear() { StringClearBoth(); }

// ---- Mouse ----------------------------------------------------------------------------

int IO_Button_Down(int button, int device) { return ButtonFlag(g_IO_ButtonDown, button, device); }
int IO_Button_Pressed(int button, int device) { return ButtonFlag(g_IO_ButtonPressed, button, device); }
int IO_Button_Released(int button, int device) { return ButtonFlag(g_IO_ButtonReleased, button, device); }
int IO_Button_Current_Get(int device) { return DeviceInRange(device) ? g_IO_CurrentButton[device] : 0; }
int IO_Button_Last_Get(int device) { return DeviceInRange(device) ? g_IO_LastButton[device] : 0; }

// Button 0 is out of range and ignored, so this cannot reset the current button;
// IO_Button_Clear_All does that. For device 0 the next transfer moves the value into the last
// button and works out the current one afresh.
void IO_Button_Current_Set(int button, int device) {
    if (ButtonInRange(button, device)) g_IO_CurrentButton[device] = button;
}

void IO_Button_Last_Set(int button, int device) {
    if (ButtonInRange(button, device)) g_IO_LastButton[device] = button;
}

// g_DoMouseButton_Last is kept, so a button of device 0 that is still held reads held again at the
// next transfer without a new press.
void IO_Button_Clear(int button, int device) {
    if (!ButtonInRange(button, device)) return;
    const int slot = ButtonSlot(button, device);
    g_IO_ButtonDown[slot] = g_IO_ButtonPressed[slot] = g_IO_ButtonReleased[slot] = 0;
}

void IO_Button_Clear_All(int device) {
    if (!DeviceInRange(device)) return;
    g_IO_CurrentButton[device] = g_IO_LastButton[device] = 0;
    for (int b = 1; b <= IO_BUTTONS; ++b) IO_Button_Clear(b, device);
    g_IO_WheelUp[device] = g_IO_WheelDown[device] = 0;
}

int IO_Wheel_Up(int device) { return DeviceInRange(device) ? g_IO_WheelUp[device] : 0; }
int IO_Wheel_Down(int device) { return DeviceInRange(device) ? g_IO_WheelDown[device] : 0; }
float IO_Wheel_X(int device) { return DeviceInRange(device) ? g_IO_WheelX[device] : 0.0f; }
float IO_Wheel_Y(int device) { return DeviceInRange(device) ? g_IO_WheelY[device] : 0.0f; }

// ---- Key map ----------------------------------------------------------------------------

int IO_Keymap_Get(int key) { return KeyInRange(key) ? g_IO_KeyMap[key] : key; }

void IO_Keymap_Set(int key, int value) {
    if (KeyInRange(key)) g_IO_KeyMap[key] = value;
}

// Identity map: each key produces its own code until IO_Keymap_Set changes it.
void IO_Keymap_Clear() {
    for (int i = 0; i < IO_KEYS; ++i) g_IO_KeyMap[i] = i;
}

extern "C" int cIO_Keymap_Get(int key) { return IO_Keymap_Get(key); }

// ---- Platform-side key and text changes -----------------------------------------------

bool IO_PlatformKeyPress(int code) {
    if (!KeyInRange(code)) return false;
    g_mac_lastkey = g_mac_curkey = code;
    const bool wasUp = g_mac_keysDown[code] == 0;
    // A repeated press of a key already held sets no second edge, though it still makes the key
    // current and last.
    if (wasUp) g_mac_keysDownEdge[code] = 1;
    g_mac_keysDown[code] = 1;
    return wasUp;
}

void IO_PlatformKeyRelease(int code, bool clearCurrent) {
    if (!KeyInRange(code)) return;
    g_mac_keysUpEdge[code] = 1;
    g_mac_keysDown[code] = 0;
    if (clearCurrent && g_mac_curkey == code) g_mac_curkey = 0;
}

void IO_PlatformAppendChar(int ch) {
    int n = g_IO_String_Curr;
    // The length is shared state, so a value outside the table counts as empty text before it is
    // used as an index.
    if (n < 0 || n > IO_STRING_MAX) n = 0;
    // With 1023 characters ending in "x", typing "y" leaves "xy" and a length of 2. The memset
    // changes the whole table, hence the full reach.
    if (n >= IO_STRING_MAX - 1) {
        const int last = g_mac_IO_String[n - 1];
        std::memset(g_mac_IO_String, 0, sizeof g_mac_IO_String);
        g_mac_IO_String[0] = last;
        g_mac_IO_StringReach = IO_STRING_MAX;
        n = 1;
    }
    if (ch == 127) {
        if (n > 0) --n;
    } else if (ch >= 32) {
        g_mac_IO_String[n++] = ch;
        g_mac_lastchar = ch;
    }
    g_mac_IO_String[n] = 0;
    // Takes the maximum because a deletion lowers n, while elements written earlier since the last
    // transfer still have to be copied.
    g_mac_IO_StringReach = std::max(g_mac_IO_StringReach, n + 1);
    g_IO_String_Curr = n;
}

void IO_PlatformClearKeys() {
    std::memset(g_mac_keysDown, 0, sizeof g_mac_keysDown);
    std::memset(g_mac_keysDownEdge, 0, sizeof g_mac_keysDownEdge);
    std::memset(g_mac_keysUpEdge, 0, sizeof g_mac_keysUpEdge);
}

void FakeKeyDown(int key) { IO_PlatformKeyPress(cIO_Keymap_Get(key)); }
// Passes false, so the released key stays the platform's current key.
void FakeKeyUp(int key) { IO_PlatformKeyRelease(cIO_Keymap_Get(key), false); }
