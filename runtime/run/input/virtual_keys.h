#pragma once
// Virtual keys: rectangles in GUI space that act as keyboard keys (or mouse
// buttons of device 0) while a pointer is down on them, an on-screen keypad.
// Every update ProcessVirtualKeys hit-tests the pointers that are down
// (g_InputEvents) and writes held, pressed and released flags into the input
// tables, so a virtual key reads as a real one.
//
//  V1. The table has g_NumSoftwareKeys (128) slots from IO_Init to IO_Quit;
//      scripts see slot index + 1 as a key's handle.
//  V2. The pressed set has 32 bits: only slots 0-31 ever produce input;
//      slots 32-127 can be made and drawn but never fire.
//  V3. A rectangle holds x <= gx < right and y <= gy < bottom.
//  V4. Each pointer press is consumed once per update (its state set to 0).
//  V5. Main thread only.
#include <cstdint>

class IBuffer;

struct SVirtualKeyDef {
    int16_t flags;  // VK_IN_USE, VK_VISIBLE
    int16_t index;  // the slot's own position
    int32_t x, y;
    int32_t right, bottom;  // x + width, y + height (outside the key)
    int32_t width, height;
    int32_t reserved1, reserved2;  // saved and restored, read by nothing
    int32_t key;                   // 1-255; 0: the key acts as mouse button `button`
    int32_t button;                // 1-5
};

inline constexpr int16_t VK_IN_USE = 1;
inline constexpr int16_t VK_VISIBLE = 2;
inline constexpr int32_t VK_SERIAL_TAG = 854;

extern SVirtualKeyDef* g_pVirtualKeys;
extern int g_NumSoftwareKeys;
// Bit i: slot i was down at the previous processing (V2).
extern uint32_t g_LastVirtualKeys;

// A drawn corner: position, depth, colour and texture coordinates.
struct VirtualKeyVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// What the keys need from graphics. Each may be null: no transform (window
// pixels are GUI pixels), a GUI of -1 x -1 (the device size), a 0 x 0
// device, no full-screen offset, no drawing.
struct VirtualKeyServices {
    // The 4x4 screen-to-GUI matrix (column-major: gx = px*T[0] + py*T[4] + T[12]).
    const float* (*screenToGui)();
    void (*guiSize)(int* width, int* height);
    void (*deviceSize)(int* width, int* height);
    void (*fullScreenOffset)(int* x, int* y);
    // A triangle list without texture, six vertices a visible key.
    void (*drawTriangles)(const VirtualKeyVertex* vertices, int count);
};
extern VirtualKeyServices g_VirtualKeyServices;
// The services from the program's graphics (InstallRuntimeServices): the GUI
// space's screen-to-GUI matrix and GUI size, the window's drawing buffer, the
// full-screen offset, and the keys drawn over the frame in window pixels.
void InstallVirtualKeyServices();

// IO_Init: the 128 free slots, each knowing its index. IO_Quit: frees them.
void VirtualKeys_Create();
void VirtualKeys_Free();
// The first free slot, or null when all are in use (or there is no table).
SVirtualKeyDef* AllocateVirtualKey();
void FreeVirtualKey(SVirtualKeyDef* slot);
// An index outside the table is ignored.
void FreeVirtualKey(int index);
// Every slot free (room end).
void DeleteAllVirtualKeys();
// Once per update, from IO_Update.
void ProcessVirtualKeys();
// Draws the visible keys over the finished frame.
void IO_Render();

// The table into a saved-game buffer: s32 tag 854, s32 count, then per slot
// s16 flags, s16 index and ten s32 (x, y, right, bottom, width, height, the
// two reserved values, key, button). Reading returns false, having consumed
// the 4 tag bytes, when the tag is not 854; slots beyond the table are read
// and dropped.
void VirtualKeys_Serialise(IBuffer* buffer);
bool VirtualKeys_DeSerialise(IBuffer* buffer);
