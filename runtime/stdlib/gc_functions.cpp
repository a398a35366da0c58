// Collector built-ins.
#include "runtime/stdlib/gc_functions.h"

#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_free_thread.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"

namespace {

// Lets scripts steer the garbage collector and read its figures. The control built-ins run no
// collection themselves; they store requests and settings in the collector's globals. The
// statistics built-in gathers those globals, the record of the last collected generation and a
// fresh count over the slot table into a new struct.
RValue Int32Value(int32_t v) {
    RValue r;
    // Clears all 64 bits first, since the 32-bit store below covers only part of the payload.
    r.v64 = 0;
    r.v32 = v;
    r.flags = 0;
    r.kind = VALUE_INT32;
    return r;
}

}  // namespace

void F_GCCollect(RValue&, CInstance*, CInstance*, int, RValue*) {
    // Nothing is collected during this call; the two globals merely leave a request behind.
    g_fForceSingleGC = true;
    g_GenToCollect = 3;
}

void F_GCEnable(RValue&, CInstance*, CInstance*, int, RValue* args) { g_fDoGC = VXGetBool(args, 0); }

void F_GCIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, g_fDoGC ? 1.0 : 0.0); }

void F_GCGetStats(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The old value of the result is released before it is overwritten with the new struct.
    FREE_RValue(&result);
    VXSetInstance(&result);
    JS_GenericObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* stats = result.pObj;

    // Guards the index into g_GCGens. With no collection done, or a generation number out of
    // range, the three figures taken from that record are reported as 0, while
    // generation_collected below still shows the raw number.
    const bool collected = g_fDidGC && g_LastGenCollected >= 0 && g_LastGenCollected < GC_NUM_GENERATIONS;
    const CGCGeneration* last = collected ? &g_GCGens[g_LastGenCollected] : nullptr;
    stats->Add("objects_touched", Int32Value(last ? last->m_objectsTouched : 0), 0);
    stats->Add("objects_collected", Int32Value(last ? last->m_objectsCollected : 0), 0);
    stats->Add("traversal_time", (long long)(last ? last->m_traversalTime : 0), 0);
    // A relaxed load gives a whole value but no ordering with the other figures, so it may belong
    // to a different moment than they do.
    stats->Add("collection_time", (long long)g_GCThreadExecutionTime.load(std::memory_order_relaxed), 0);
    stats->Add("gc_frame", Int32Value(g_GCframe), 0);
    stats->Add("generation_collected", Int32Value(g_LastGenCollected), 0);
    stats->Add("num_generations", Int32Value(GC_NUM_GENERATIONS), 0);

    // Live objects per generation, counted over the slot table until as many
    // objects as it holds have been seen.
    double perGen[GC_NUM_GENERATIONS] = {};
    const int capacity = g_slotObjects.Capacity();
    const int live = g_slotObjects.Count();
    // Empty slots are skipped without counting, so with 10 live objects in 1000 slots the walk
    // ends right after the tenth is found.
    for (int slot = 0, seen = 0; slot < capacity && seen < live; ++slot) {
        VXObjectBase* obj = g_slotObjects.Get(slot);
        if (obj == nullptr) continue;
        ++seen;
        // An object whose generation is out of range still counts as seen but enters no total, so
        // the totals can add up to less than the live count.
        if (obj->m_gen >= 0 && obj->m_gen < GC_NUM_GENERATIONS) perGen[obj->m_gen] += 1;
    }
    RValue array;
    array.pRefArray = ARRAY_RefAlloc();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    // Capacity must come before the cells are written, and the length is set once they are all
    // filled.
    ARRAY_SetCapacity(array.pRefArray, GC_NUM_GENERATIONS);
    for (int g = 0; g < GC_NUM_GENERATIONS; ++g) {
        array.pRefArray->m_Array[g].val = perGen[g];
        array.pRefArray->m_Array[g].flags = 0;
        array.pRefArray->m_Array[g].kind = VALUE_REAL;
    }
    array.pRefArray->length = GC_NUM_GENERATIONS;
    stats->Add("num_objects_in_generation", array, 0);
    FREE_RValue(&array);  // the struct holds its own reference
}

void F_GCTargetFrameTime(RValue&, CInstance*, CInstance*, int, RValue* args) {
    g_GC_opt_targetframeexectime = VXGetInt64(args, 0);
}

void F_GCGetTargetFrameTime(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetInt64(&result, g_GC_opt_targetframeexectime);
}

void InitGCFunctions() {
    Function_Add("gc_collect", F_GCCollect, 0, false);
    Function_Add("gc_enable", F_GCEnable, 1, false);
    Function_Add("gc_is_enabled", F_GCIsEnabled, 0, false);
    Function_Add("gc_get_stats", F_GCGetStats, 0, false);
    Function_Add("gc_target_frame_time", F_GCTargetFrameTime, 1, false);
    Function_Add("gc_get_target_frame_time", F_GCGetTargetFrameTime, 1, false);
}
