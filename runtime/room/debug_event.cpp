// debug_event commands.
#include "runtime/room/debug_event.h"

#include <cstring>
#include <string>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/game/running_room.h"
#include "runtime/room/room_table.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/stdlib/debug_output_functions.h"

// Runs diagnostic commands that a script passes as text and answers each call with a new struct.
// F_DebugEvent matches the text against known command prefixes and runs the first that fits.
// Commands that count things walk the engine's tables or the running room and write their figures
// into the struct, and also to the console unless the quiet argument is set. Counts owned by
// higher layers come through the hooks in g_DebugEventCounts, where a null hook reads as an empty
// table. Several commands only flip global switches and leave the struct empty.
SDebugEventCounts g_DebugEventCounts;
KV_SEAM(g_DebugEventCounts, timeSources, surfaces, sprites, fonts, particleEmitters, mpGrids, vertexBuffers,
        audioEmitters, particleSystems, particleTypes, glError);

namespace {

using TableCount = int (*)(int& highest, int& allocated);

// Builds the value by hand as a 32-bit integer. v64 is cleared first because v32 fills only part
// of that storage.
void AddInt(VXObjectBase* s, const char* name, int value) {
    RValue v;
    v.v64 = 0;
    v.v32 = value;
    v.flags = 0;
    v.kind = VALUE_INT32;
    s->Add(name, v, 0);
}

// One table line of ResourceCounts: three members ("<key>Count", "<key>MaxIndex",
// "<key>ArrayAllocatedSize") and, unless quiet, the line.
void TableLine(VXObjectBase* s, bool quiet, const char* key, const char* label, TableCount count) {
    // These starting values are what a null hook reports: with no mpGrids hook the line reads
    // "MPGrids : 0 (Max Index -1 Allocated Size 0)".
    int highest = -1, allocated = 0;
    const int live = count != nullptr ? count(highest, allocated) : 0;
    const std::string k = key;
    AddInt(s, (k + "Count").c_str(), live);
    AddInt(s, (k + "MaxIndex").c_str(), highest);
    AddInt(s, (k + "ArrayAllocatedSize").c_str(), allocated);
    if (!quiet) dbg_csol->Output("%s%d (Max Index %d Allocated Size %d)\n", label, live, highest, allocated);
}

int Plain(int (*count)()) { return count != nullptr ? count() : 0; }

void ResourceCounts(VXObjectBase* s, bool quiet) {
    const SDebugEventCounts& c = g_DebugEventCounts;
    // The quiet flag silences only the console; the struct gets the same members either way.
    if (!quiet) dbg_csol->Output("Resource Counts\n");
    TableLine(s, quiet, "list", "DS Lists: ", CountDsListEntries);
    TableLine(s, quiet, "map", "DS Maps: ", CountDsMapEntries);
    TableLine(s, quiet, "queue", "DS Queues: ", CountDsQueueEntries);
    TableLine(s, quiet, "grid", "DS Grids: ", CountDsGridEntries);
    TableLine(s, quiet, "priority", "DS Priority: ", CountDsPrioEntries);
    TableLine(s, quiet, "stack", "DS Stacks: ", CountDsStackEntries);
    TableLine(s, quiet, "mpGrid", "MPGrids : ", c.mpGrids);
    TableLine(s, quiet, "buffer", "Buffers : ", CountBuffers);
    TableLine(s, quiet, "vertexBuffer", "VertexBuffers : ", c.vertexBuffers);
    // Counted once and kept, since the same figure goes into the struct here and into the console
    // text further down.
    const int surfaces = Plain(c.surfaces);
    AddInt(s, "surfaceCount", surfaces);
    TableLine(s, quiet, "audioEmitter", "Audio Emitters : ", c.audioEmitters);
    TableLine(s, quiet, "partSystem", "Particle Systems : ", c.particleSystems);
    const int emitters = Plain(c.particleEmitters);
    AddInt(s, "partEmitterCount", emitters);
    TableLine(s, quiet, "partType", "Particle Types : ", c.particleTypes);
    // figures, kMembers and kLines are parallel: index 3 is fonts in all three. A new entry needs
    // the same position in each, and both loop bounds raised.
    const int figures[6] = {Plain(c.timeSources), Plain(c.sprites),     gamedata::CountPaths(),
                            Plain(c.fonts),       rooms::Room_Number(), gamedata::CountTimelines()};
    static const char* const kMembers[6] = {"timeSourceCount", "spriteCount", "pathCount",
                                            "fontCount",       "roomCount",   "timelineCount"};
    for (int i = 0; i < 6; ++i) AddInt(s, kMembers[i], figures[i]);
    if (!quiet) {
        dbg_csol->Output("Surfaces: %d\n", surfaces);
        dbg_csol->Output("Particle Emitters: %d\n", emitters);
        static const char* const kLines[6] = {"Time Sources: %d\n", "Sprites: %d\n", "Paths: %d\n",
                                              "Fonts: %d\n",        "Rooms: %d\n",   "Timelines: %d\n"};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The format comes from kLines, so each string there must hold exactly one %d to match the
        // int passed.
        for (int i = 0; i < 6; ++i) dbg_csol->Output(kLines[i], figures[i]);
#pragma GCC diagnostic pop
    }
    // With no running room the struct has no instanceCount member at all, rather than one of 0.
    if (g_pRunRoom != nullptr) {
        int instances = 0;
        for (CInstance* inst = g_pRunRoom->m_Active.m_pFirst; inst != nullptr; inst = inst->m_pNextActive) ++instances;
        AddInt(s, "instanceCount", instances);
        if (!quiet) dbg_csol->Output("Instances: %d\n", instances);
    }
}

// The number printed is the position in the active list, counted from 0, not the instance's id.
// The object is checked to exist before its name is asked for.
void DumpInstances() {
    if (g_pRunRoom == nullptr) return;
    int n = 0;
    for (CInstance* inst = g_pRunRoom->m_Active.m_pFirst; inst != nullptr; inst = inst->m_pNextActive, ++n) {
        if (gamedata::Object_Exists(inst->i_objectindex))
            dbg_csol->Output("Instance %d of type %s\n", n, gamedata::Object_Name(inst->i_objectindex));
        else
            dbg_csol->Output("Instance %d of unknown type \n", n);
    }
}

// Callback for DumpMemory. The void pointer must be the VXObjectBase pointer that F_DebugEvent
// handed over, as it is cast straight back.
void AddMemoryFigure(void* target, const char* name, int64_t value) {
    static_cast<VXObjectBase*>(target)->Add(name, (long long)value, 0);
}

// Compares only the first n characters, so longer text still matches: with n = 6, "DumpMemory" is
// met by anything starting "DumpMe". Empty text matches no command.
bool Is(const char* text, const char* command, size_t n) { return std::strncmp(text, command, n) == 0; }

}  // namespace

void F_DebugEvent(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = argc > 0 ? VXGetString(args, 0) : "";
    // Quiet is read only when there are exactly two arguments; with three it stays false.
    const bool quiet = argc == 2 && VXGetBool(args, 1);
    FREE_RValue(&result);
    VXSetInstance(&result);
    JS_GenericObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* s = result.pObj;

    if (Is(text, "DumpMemory", 6)) {
        MemoryManager::DumpMemory(AddMemoryFigure, s, quiet);
    } else if (Is(text, "CheckGLError", 12)) {
        const unsigned code = g_DebugEventCounts.glError ? g_DebugEventCounts.glError() : 0;
        // Echoes the whole command text, so a script can append a note, as in "CheckGLError after
        // draw", to tell its checks apart. The quiet flag has no say here.
        if (code != 0) dbg_csol->Output("OpenGL Error Check: %s: 0x%04X\n", text, code);
    } else if (Is(text, "gg_callback", 11) || Is(text, "glDebug", 7)) {
    } else if (Is(text, "VMTraceOn", 9)) {
        // The nine characters compared end in "On", so "VMTraceOff" falls through to the next
        // test.
        g_fVMDebug = true;
    } else if (Is(text, "VMTraceOff", 10)) {
        g_fVMDebug = false;
    } else if (Is(text, "VMBadRefsIgnore", 15)) {
        g_fJSIgnoreBadRefs = true;
    } else if (Is(text, "VMBadRefsCrash", 14)) {
        g_fJSIgnoreBadRefs = false;
    } else if (Is(text, "MultithreadGCOn", 15)) {
        g_TargetMultithreadedGC = true;
    } else if (Is(text, "MultithreadGCOff", 15)) {
        g_TargetMultithreadedGC = false;
    } else if (Is(text, "OutputDebugOn", 13)) {
        g_OutputDebugOutput = true;
    } else if (Is(text, "OutputDebugOff", 14)) {
        g_OutputDebugOutput = false;
    } else if (Is(text, "BreakOnError", 12)) {
        g_ForceBreakOnError = true;
    } else if (Is(text, "ErrorOnWarning", 12)) {
        g_ForceErrorOnWarning = true;
    } else if (Is(text, "DebugActivation", 15)) {
    } else if (Is(text, "ResourceCounts", 14)) {
        ResourceCounts(s, quiet);
    } else if (Is(text, "DumpInstances", 10)) {
        DumpInstances();
    } else if (Is(text, "GetUsedMem", 10)) {
        // A fixed -1, not a measurement.
        AddInt(s, "usedMem", -1);
    }
    // Runs after the command, and for text that matched none as well.
    if (g_pDebugAddTag != nullptr) g_pDebugAddTag(1, text);
}

// The count is given as -1, and F_DebugEvent itself copes with zero, one or two arguments.
void InitDebugEventFunction() { Function_Add("debug_event", F_DebugEvent, -1, false); }
