#pragma once
// Debug output and the debug overlay's switches: show_debug_message (with its
// direct twin for compiled code), show_debug_message_ext, show_debug_overlay,
// is_debug_overlay_open, show_debug_log, debug_get_callstack. Main thread.
#include <cstdint>

#include "runtime/script/value/value.h"

// The overlay's switches (the overlay adopts this state when it exists).
struct SDebugOverlayState {
    static constexpr uint32_t kShown = 0x40000000u;
    static constexpr uint32_t kFrameRate = 2;  // frame-rate window
    static constexpr uint32_t kLog = 4;        // log window
    uint32_t displayFlags = 0;
    uint32_t minimisedFlags = 0;
    float frameScale = 1.0f;  // 0.5 .. 4
    float alpha = 0.8f;       // 0 .. 1
    bool gamepadNavigation = true;
    int32_t gamepadIndex = -1;  // -1 any
};
extern SDebugOverlayState g_DebugOverlay;

// Queues a text for the remote debugger (tag kind 1: output). Null until
// the debugger exists; nothing is queued then.
extern void (*g_pDebugAddTag)(int kind, const char* text);

// Prints a value: texts up to 1024 bytes as one line of the release console,
// longer ones in pieces of 1023 bytes, the last ending the line; also queued
// for the debugger.
void VXKVL_show_debug_message(const RValue& value);

void F_ShowDebugMessage(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowDebugMessageExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowDebugOverlay(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsDebugOverlayOpen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowDebugLog(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// ([frames]) -> array of frame texts, innermost first ("name:line" or
// "name"), then the real 0; at most `frames` (default 100) frames.
void F_VMGetCallStack(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The run show_debug_message .. show_debug_log of the miscellaneous table.
void InitDebugOutputFunctions();
// debug_get_callstack, which follows debug_event in the table.
void InitCallStackFunction();
