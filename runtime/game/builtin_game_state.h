#pragma once
// The game state that built-in variables read and write and that has no
// other owner yet: score, lives and health with their captions, the frame
// loop's counters and timer, the view being drawn, the font page size, and
// the owners that later layers provide, reached through hooks
// (g_BuiltinOwnerHooks). A null hook answers as the game does without that
// owner: no current room (settings read -1, writes ignored), no input (0 and
// the empty text), no application surface (-1), no audio bus (undefined).
#include <cstdint>

#include "runtime/core/timing.h"
#include "runtime/script/value/value.h"

class CInstance;
class VXObjectBase;

// ---- Score, lives, health (kept in saved games) ------------------------------

extern int Score;
extern int Lives;
extern double Health;
extern bool Score_ShowCaption, Score_ShowCaptionSet, Lives_ShowCaption, Health_ShowCaption;
// String values sharing the caption texts; undefined until a script sets one
// (then read as the empty text).
extern RValue Score_Caption, Lives_Caption, Health_Caption;
extern int Cursor_Sprite;    // sprite index, -1 none
extern int Transition_Kind;  // always 0 after a write (transitions are off)

// ---- The frame loop's values -------------------------------------------------

extern int Current_Room;             // room index, -1 before the first room
extern int Current_View;             // view being drawn (0 outside the draw)
extern int Fps;                      // frames counted in the last second
extern float g_curRoomFPS;           // measured frame rate
extern int64_t g_KVL_DeltaTime;      // length of the frame's step (microseconds)
extern CTimingSource g_GameTimer;    // the main loop's game timer (room_speed)
extern int g_nFontTextureSize;       // page size of fonts made at run time, 1024
extern int32_t g_EventDataMapIndex;  // map of the sequence/gesture event being delivered, -1 none

// ---- Owners in later layers ----------------------------------------------------

// Room settings the built-ins (and the speed factor, for the room's speed)
// reach by field; the view fields take a view number 0 to 7.
enum class EBuiltinRoomField {
    Width,
    Height,
    Speed,  // the room's own speed (steps a second), not the timer's rate
    Persistent,
    ViewsEnabled,
    ViewVisible,
    ViewXView,
    ViewYView,
    ViewWView,
    ViewHView,
    ViewXPort,
    ViewYPort,
    ViewWPort,
    ViewHPort,
    ViewAngle,
    ViewHBorder,
    ViewVBorder,
    ViewHSpeed,
    ViewVSpeed,
    ViewObject,
    ViewSurfaceId,
    ViewCamera,
};

struct SVXBuiltinOwnerHooks {
    // Rooms. getSetting/setSetting answer false when there is no current
    // room; caption is null without one.
    bool (*getSetting)(EBuiltinRoomField field, int view, double* out) = nullptr;
    bool (*setSetting)(EBuiltinRoomField field, int view, double value) = nullptr;
    const char* (*caption)() = nullptr;
    void (*setCaption)(const char* text) = nullptr;  // null text: no caption
    int (*roomFirst)() = nullptr;                    // room order, -1 when empty
    int (*roomLast)() = nullptr;
    void (*gotoRoom)(int room, int transition) = nullptr;  // at the end of the step
    // Layers of the current room: false when it has no layer of that id
    // (or there is no room); else whether the runtime made it for a depth
    // and how it is laid out (2 view rectangle, 4 GUI rectangle, else 0).
    bool (*findLayer)(int layerId, bool* dynamic, int* layoutKind) = nullptr;
    void (*removeFromLayer)(CInstance* inst) = nullptr;          // off its current layer
    void (*addToLayer)(CInstance* inst, int layerId) = nullptr;  // onto an existing layer
    // Input of device 0 (the mouse).
    int (*mouseRoomX)() = nullptr;  // room coordinates through the views
    int (*mouseRoomY)() = nullptr;
    float (*mouseGuiX)() = nullptr;  // GUI coordinates
    float (*mouseGuiY)() = nullptr;
    int (*buttonCurrent)() = nullptr;
    int (*buttonLast)() = nullptr;
    void (*setButtonCurrent)(int button) = nullptr;
    void (*setButtonLast)(int button) = nullptr;
    int (*keyCurrent)() = nullptr;
    int (*keyLast)() = nullptr;
    void (*setKeyCurrent)(int key) = nullptr;
    void (*setKeyLast)(int key) = nullptr;
    int (*charLast)() = nullptr;  // code point
    void (*setCharLast)(uint8_t byte) = nullptr;
    const char* (*typedString)() = nullptr;
    void (*setTypedString)(const char* text) = nullptr;  // null: empty
    // Graphics and audio.
    int (*applicationSurface)() = nullptr;  // surface id, -1 none
    int (*multisampleLevels)() = nullptr;
    VXObjectBase* (*mainAudioBus)() = nullptr;
};
extern SVXBuiltinOwnerHooks g_BuiltinOwnerHooks;

// ---- Platform, rollback and wallpaper owners ----------------------------------

struct SVXBuiltinPlatformHooks {
    // The operating system's version as major * 2^24 + minor * 2^12 + patch.
    // Null: read from the kernel's release text (the default of this layer).
    int64_t (*osVersion)() = nullptr;
    // The display size in pixels. Null: 0 (no display known).
    int (*displayWidth)() = nullptr;
    int (*displayHeight)() = nullptr;
    // Rollback session. Null: no game runs (frames 0 and -1, no event, not
    // running).
    int64_t (*rollbackCurrentFrame)() = nullptr;
    int64_t (*rollbackConfirmedFrame)() = nullptr;
    int64_t (*rollbackEventId)() = nullptr;
    VXObjectBase* (*rollbackEventParam)() = nullptr;  // null: undefined
    bool (*rollbackGameRunning)() = nullptr;
    const char* (*rollbackApiHost)() = nullptr;  // null: "localhost"
    // Live wallpaper. Null or a null struct: no value yet (the read fails).
    VXObjectBase* (*wallpaperConfig)() = nullptr;
    VXObjectBase* (*wallpaperSubscriptionData)() = nullptr;
};
extern SVXBuiltinPlatformHooks g_BuiltinPlatformHooks;
