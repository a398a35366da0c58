#pragma once
// The step-stable input state: one picture of the keyboard and the mice that
// every reader (events, built-ins, built-in variables) sees for a whole step.
//
// The platform's event handlers write only the platform-side tables
// (g_mac_*, named so on every platform, g_DoMouseButton, g_MouseX/Y, the
// wheel values, g_InputEvents);
// IO_Start_Step, called once at the very start of every step, clears the
// one-step flags and copies those tables into the runtime tables below.
//
//  I1. Key codes are 0-255 (0 no key, 1 any key in queries); devices 0-9
//      (0 the system mouse); buttons 1-5 (left, right, middle, two extra).
//      Every accessor reads 0 for a code, button or device outside its range
//      and ignores writes to one: no value from a script or a key remap ever
//      indexes a table.
//  I2. Pressed and released flags live one step. Keys keep the platform's
//      edges (a key pressed and released between two steps shows both, not
//      held); buttons are sampled as a held bit set and their edges derived
//      from the previous transfer (a click between two steps leaves no trace).
//  I3. Key table entry 255 is never copied from the platform.
//  I4. The typed text holds at most 1024 characters.
//  I5. IO_Clear drops held keys and buttons only until the next transfer: a
//      key still held on the platform side reads held again, without a press.
//  I6. Main thread only.
//  I7. After each transfer the typed-text tables are equal (the runtime's
//      element 1024 is 0). Whatever writes g_mac_IO_String beyond element 0
//      raises g_mac_IO_StringReach past the last element it wrote; whatever
//      writes g_IO_InputString other than by copying the whole platform table
//      sets it to IO_STRING_MAX. The transfer then copies only up to the
//      platform's terminator or the reach, whichever is further, and clears
//      the reach.
#include <cstdint>
#include <cstdio>

inline constexpr int IO_KEYS = 256;
inline constexpr int IO_DEVICES = 10;
inline constexpr int IO_BUTTONS = 5;
inline constexpr int IO_STRING_MAX = 1024;
inline constexpr int IO_POINTERS = 128;

// ---- Runtime side (read by everyone, written here and by playback) -----------

extern uint8_t g_IO_KeyDown[IO_KEYS];
extern uint8_t g_IO_KeyPressed[IO_KEYS];
extern uint8_t g_IO_KeyReleased[IO_KEYS];
// Seeds of the any-key results; only playback sets them, every clear resets them.
extern uint8_t g_IO_AnySpecialKeysPressed;
extern uint8_t g_IO_AnySpecialKeysReleased;
extern uint8_t g_IO_AnySpecialKeysDown;
extern int32_t g_IO_CurrentKey;
extern int32_t g_IO_LastKey;
extern int32_t g_IO_LastChar;
// Code points, zero-terminated.
extern int32_t g_IO_InputString[IO_STRING_MAX + 1];
// Length of the typed text in characters (shared with the platform's typing).
extern int32_t g_IO_String_Curr;
extern int32_t g_IO_KeyMap[IO_KEYS];

// Indexed device * 5 + (button - 1).
extern uint8_t g_IO_ButtonDown[IO_DEVICES * IO_BUTTONS];
extern uint8_t g_IO_ButtonPressed[IO_DEVICES * IO_BUTTONS];
extern uint8_t g_IO_ButtonReleased[IO_DEVICES * IO_BUTTONS];
// Highest-numbered held button, 0 when none.
extern int32_t g_IO_CurrentButton[IO_DEVICES];
extern int32_t g_IO_LastButton[IO_DEVICES];
extern uint8_t g_IO_WheelUp[IO_DEVICES];
extern uint8_t g_IO_WheelDown[IO_DEVICES];
extern float g_IO_WheelX[IO_DEVICES];
extern float g_IO_WheelY[IO_DEVICES];
extern int32_t g_MousePosX[IO_DEVICES];
extern int32_t g_MousePosY[IO_DEVICES];

// Pointer position in window pixels (platform), at the previous update, and
// its movement this step.
extern int32_t g_MouseX, g_MouseY;
extern int32_t g_MouseLastX, g_MouseLastY;
extern int32_t g_MouseDeltaX, g_MouseDeltaY;
// Pointer locked to the window centre; updates still to report a zero delta.
extern bool g_MouseLocked;
extern int32_t g_MouseDeltaSkip;

// ---- Platform side (written by the platform's handlers) ----------------------

extern uint8_t g_mac_keysDown[IO_KEYS];
extern uint8_t g_mac_keysDownEdge[IO_KEYS];
extern uint8_t g_mac_keysUpEdge[IO_KEYS];
extern int32_t g_mac_curkey;
extern int32_t g_mac_lastkey;
extern int32_t g_mac_lastchar;
extern int32_t g_mac_IO_String[IO_STRING_MAX + 1];
// I7: one past the last element of g_mac_IO_String written since the last
// transfer (0 when none was).
extern int32_t g_mac_IO_StringReach;
// Bit b-1 set while button b is held; the set seen at the previous update.
extern uint32_t g_DoMouseButton;
extern uint32_t g_DoMouseButton_Last;
extern uint8_t g_MouseWheelUp, g_MouseWheelDown;
extern float g_MouseWheelX, g_MouseWheelY;

// A pointer that is down has a negative state; record 0 is the mouse.
struct IOInputEvent {
    int32_t state;
    int32_t x;
    int32_t y;
    int32_t unused[2];
};
extern IOInputEvent g_InputEvents[IO_POINTERS];

// ---- Other state ---------------------------------------------------------------

extern int32_t g_IOFrameCount;
// The raw step dump: named by -record / -playback before IO_Init opens it.
extern bool g_IO_Record;
extern bool g_IO_Playback;
extern const char* g_pIO_RecordFileName;
extern FILE* g_hIOFile;
// Set by device_mouse_dbclick_enable; nothing on this platform reads it.
extern bool g_fDoubleClickAsMbRight;

// What the step calls in the modules around the input state. Each may be
// null: that piece of the step is then skipped (the window as a 0 x 0 one
// that cannot move the pointer).
struct InputStepServices {
    void (*windowSize)(int* width, int* height);
    void (*windowMouseSet)(int x, int y);
    void (*gamepadUpdate)();
    void (*gamepadQuit)();
    // The raw step dump: one step read in place of live input, one appended.
    void (*rawPlaybackStep)();
    void (*rawRecordStep)();
    // The input recorder's step, after the live input was read.
    void (*recorderStep)();
};
extern InputStepServices g_InputStepServices;

// ---- Lifecycle ---------------------------------------------------------------------

// Start-up: clears the state, identity key map, opens the raw dump file
// (playback wins over record), makes the virtual-key slots (virtual_keys.h).
void IO_Init();
// End of run: gamepads, the raw dump file, the virtual-key slots.
void IO_Quit();
// The input options of options.ini, while the data file is read (null: no
// options.ini, nothing read): this platform's own, IO_SetupM, are all.
class IniFile;
void IO_Setup(const IniFile* ini);
// [IPAD_OPTIONS] CLICK_ON_TAP (integer, default 0) into g_ClickOnTap, which
// nothing on this platform reads.
void IO_SetupM(const IniFile* ini);
extern int32_t g_ClickOnTap;
// Keyboard, typed text and device 0's buttons and wheel flags; devices 1-9,
// wheel deltas, positions and the key map are kept (I5).
void IO_Clear();
// Once at the start of every step.
void IO_Start_Step();
// The live part of a step (inside IO_Start_Step unless playing back raw).
void IO_Update();
// The transfer of the platform tables for device 0, and of pointer records
// 1-9 for devices 1-9 (left button and position).
void IO_UpdateM();

// ---- Accessors (I1) ------------------------------------------------------------

int IO_Key_Down(int key);
int IO_Key_Pressed(int key);
int IO_Key_Released(int key);
void IO_Key_Clear(int key);
void IO_Key_Clear_All();
int IO_Key_Current_Get();
int IO_Key_Last_Get();
void IO_Key_Current_Set(int key);
// Also the platform's last key; the platform's current key becomes 0.
void IO_Key_Last_Set(int key);
int IO_Char_Last_Get();
void IO_Char_Last_Set(int ch);
// The typed text as UTF-8, in a module buffer valid until the next call.
const char* IO_String_Get();
// Replaces the typed text (first 1024 characters; null empties it), on the
// platform side too so typing continues from it.
void IO_String_Set(const char* text);
void IO_String_Clear();

int IO_Button_Down(int button, int device);
int IO_Button_Pressed(int button, int device);
int IO_Button_Released(int button, int device);
int IO_Button_Current_Get(int device);
int IO_Button_Last_Get(int device);
void IO_Button_Current_Set(int button, int device);
void IO_Button_Last_Set(int button, int device);
void IO_Button_Clear(int button, int device);
void IO_Button_Clear_All(int device);
int IO_Wheel_Up(int device);
int IO_Wheel_Down(int device);
float IO_Wheel_X(int device);
float IO_Wheel_Y(int device);

// The code a key produces; a key outside 0-255 is returned unchanged.
int IO_Keymap_Get(int key);
// For keys 0-255; a value outside 0-255 makes the key produce nothing (the
// platform ignores such a mapped code).
void IO_Keymap_Set(int key, int value);
void IO_Keymap_Clear();
extern "C" int cIO_Keymap_Get(int key);

// ---- Platform-side key and text changes ------------------------------------------
// What the platform's key handlers and the key-injecting built-ins do to the
// platform tables. Codes are already mapped (cIO_Keymap_Get); a code outside
// 0-255 changes nothing (I1).

// Current and last key become the code; the down edge is set when the key
// was not held; the key is held. True when it was not held before.
bool IO_PlatformKeyPress(int code);
// Up edge set, held cleared (also for a key not held); the current key
// becomes 0 when it is this key and clearCurrent is set.
void IO_PlatformKeyRelease(int code, bool clearCurrent);
// One typed character: 127 deletes the last one, 32 and up are appended and
// become the last character, others are ignored. A text of 1023 characters
// or more first restarts holding only its last character.
void IO_PlatformAppendChar(int ch);
// All three platform key tables zeroed.
void IO_PlatformClearKeys();
// keyboard_key_press / keyboard_key_release: the key-down changes without
// text (the key is remapped first), and the up edge with held cleared,
// leaving the current key.
void FakeKeyDown(int key);
void FakeKeyUp(int key);
