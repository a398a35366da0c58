#pragma once
// debug_event: a small command interpreter for diagnostics (memory dump,
// resource counts, instance list, interpreter and error switches). Every call
// answers a new struct; commands that report numbers put them into it.
// Main thread.
#include "runtime/script/value/value.h"

// Counts of tables that layers above this one own: live entries, with the
// highest index in use and the allocated size written where asked. A null
// hook: the table does not exist yet (0, -1, 0).
struct SDebugEventCounts {
    int (*timeSources)() = nullptr;
    int (*surfaces)() = nullptr;
    int (*sprites)() = nullptr;
    int (*fonts)() = nullptr;
    int (*particleEmitters)() = nullptr;
    int (*mpGrids)(int& highest, int& allocated) = nullptr;
    int (*vertexBuffers)(int& highest, int& allocated) = nullptr;
    int (*audioEmitters)(int& highest, int& allocated) = nullptr;
    int (*particleSystems)(int& highest, int& allocated) = nullptr;
    int (*particleTypes)(int& highest, int& allocated) = nullptr;
    // The OpenGL error code (0 none); null: no GL, no error.
    unsigned (*glError)() = nullptr;
};
extern SDebugEventCounts g_DebugEventCounts;

// (command, [quiet]) -> struct.
void F_DebugEvent(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// debug_event's row of the miscellaneous table.
void InitDebugEventFunction();
