#pragma once
// The garbage collector: incremental, generational mark and sweep over the
// object slot table (object.h), run a bounded amount per frame step.
//
//  C1. Everything here runs on the main thread. Only the freeing of swept
//      objects runs on the free thread (gc_free_thread.h).
//  C2. An object is reachable when a chain of references leads to it from a
//      root: the root sets and dynamic roots of the generations (G2 of
//      gc_generations.h), which hold the global object (a container root of
//      generation 4) and through it the global object container (gc_container.h),
//      which keeps its younger objects as roots of their generations itself.
//  C3. Incremental marking: a step processes the reference list (breadth
//      first) until its minimum is done (C8) and its time budget is used,
//      reading the clock after every g_GCrefchunksize-th entry; the write
//      barrier (DeterminePotentialRoot, gc_hooks.h) queues objects stored
//      into containers already scanned, and objects created during a
//      collection (m_createCounter == the epoch) always survive it.
//  C4. A swept object with a "@@Dispose@@" method gets the method called
//      once; the collection is then abandoned (state 2) and the object is
//      swept by a later one unless it was made reachable again.
//  C5. Collection runs only where no script code is running (the end of a
//      frame step, a forced full collection): values held on the native
//      stack are not roots. The bytecode interpreter's stacks are, through
//      g_pGCAddScriptStackRoots.
//  C6. Container roots, arrays as other objects, are rescanned by the
//      collections of the generations whose sets hold them, and what they
//      dropped is freed by the first collection above its generation.
//  C7. Once marking is done the sweep walks the collection's whole slot range
//      in the same step, finding the unmarked objects of the generations
//      collected by the bit maps and G5 alone; an object is read only when
//      its attention bit (G6) is set, the rest are handed to the free thread
//      unread: read one by one on the main thread, the 567k objects of one
//      sweep of the collector benchmark (paced at 60 Hz) took 25.8 ms
//      against at most 8.4 ms unread, past the frame. A young collection
//      (generations 0 and 1) moves no object up:
//      only a collection of generation 2 or above promotes the survivors of
//      generations 0..g-2.
//  C8. Pacing: a step does at least its minimum (g_GCminrefstotestmul
//      entries per object made since the last step, smoothed by
//      g_GCrefstotestblend), counting the roots it queues (C9) and the
//      entries it marks, before the budget may end it, so that a collection
//      keeps up with the allocation.
//  C9. A collection takes its roots from the root sets and the global
//      container's young lists when it starts, without reading them, and
//      queues them (reading each for its kind, generation and mark) within
//      the steps' budgets before marking goes on; an object freed outside a
//      sweep meanwhile leaves that list (GCForgetObject). Roots stored
//      afterwards are queued by the barrier. Queued all at the start, a
//      root set of 784k entries (generation 3 of the collector benchmark)
//      took 15-17 ms of one step, past a 60 Hz frame.
#include <atomic>
#include <cstdint>

#include "runtime/script/gc/gc_generations.h"
#include "runtime/script/gc/gc_hooks.h"

struct RValue;
class VXObjectBase;

// ---------------------------------------------------------------------------
// Settings (process-wide)
// ---------------------------------------------------------------------------

extern bool g_fDoGC;                  // per-step collection on (gc_enable)
extern bool g_fForceSingleGC;         // gc_collect asked for a complete collection
extern bool g_UseMultithreadedGC;     // swept objects are freed on the free thread
extern bool g_TargetMultithreadedGC;  // requested value, applied at the next sweep
extern bool g_UseGCCollectHint;
extern int64_t g_GC_opt_targetframeexectime;            // step budget, microseconds; < 0 dynamic
extern int64_t g_GC_opt_targetframeexectime_dynmargin;  // microseconds
extern int g_GCrefchunksize;                            // time checked every this many entries marked (C3)
extern float g_GCminrefstotestmul;
extern float g_GCrefstotestblend;
extern int g_GCobjectthresh;
extern int64_t g_GCexecutiontimethresh;  // microseconds
extern float g_GCgrowththresh;
extern float g_GCefficiencythresh;
extern float g_GCefficiencythreshscale;
extern float g_GCefficiencyupscale;
extern float g_GCtimescalethresh;
extern float g_GCinitialcollectionefficiency;
extern int g_GCrootagethresh;
// The runner runs headless (-headless, set by the command line): DoFullGC
// does nothing.
extern bool g_fGCRunnerHeadless;
// Puts the settings above, g_fGarbageCollection and the pending requests
// (the generation asked for, its hint, the policy's memory of the last
// collection) back to their values at start-up. The collection in progress
// and the generations are left alone.
void GC_RestoreDefaults();

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

enum : int { GC_STATE_IDLE = 0, GC_STATE_MARKING = 1, GC_STATE_DISPOSED = 2 };

extern int g_GCstate;
extern int g_GCcollectinggen;
extern int g_GCrangestart;  // slot range of the collection, end exclusive
extern int g_GCrangeend;
extern int g_GenToCollect;
extern int g_LastGenCollected;
extern int g_GCframe;           // finished collections
extern int g_GenToCollectHint;  // -1 none
// A map of objects made with the collector's unit (8 entries, empty): the
// runtime keeps it for its lifetime and puts nothing in it.
extern CHashMap<VXObjectBase*, VXObjectBase*, 3>* g_staticVXCMap;
extern int g_MaxGen;      // oldest generation marked; 5 outside marking
extern bool g_IgnoreGen;  // one-shot: the next Mark4GC ignores g_MaxGen
extern int g_objectstouched;
extern bool g_fDidGC;  // a collection step finished this frame
extern int g_GClastnumslotobjects;
extern float g_GCminrefstotest;
extern int g_disposeSlotID;  // slot of "@@Dispose@@", -1 until found

// Mark map: one bit per slot of the slot table; the new-object map beside
// it has the slots of the objects made during the collection's marking (C3).
extern uint32_t* g_pGCMap;
extern uint32_t* g_pGCNewMap;
extern int g_GCMapSize;  // 32-bit words, of each map

// The reference list (marking work list).
struct GCRefEntry {
    void* p;  // VXObjectBase*, or RValue* when isValue
    uint8_t isValue;
    uint8_t ignoreGen;  // mark even when older than the generations collected
};
extern GCRefEntry* g_pGCRefs;
extern int g_numGCRefs;
extern int g_maxGCRefs;
extern int g_consideringGCRef;  // first entry not yet processed

// Durations of the last step's phases (microseconds), for diagnostics.
extern int64_t g_GCfilterElapsedTime;     // 0: the sweep finds its candidates itself (C7)
extern int64_t g_GCfreeBatchElapsedTime;  // completing the free thread's batch
extern int64_t g_GCdisposeElapsedTime;
extern int64_t g_GCsweepElapsedTime;
extern int64_t g_GCpromoteRootsElapsedTime;
extern int64_t g_GCcompactElapsedTime;
extern int64_t g_GCtotalelapsedtime;
extern int64_t g_GC_prevframeexectime;
extern int64_t g_GC_prevframestarttime;
extern int g_GCnumrootremovals;

// ---------------------------------------------------------------------------
// Services of the frame loop and the room layer (the frame timing is valid
// once the frame loop ran a frame; seams: until the room layer exists there
// are no extra dynamic roots)
// ---------------------------------------------------------------------------

// Filled by the frame loop every frame.
struct SGCFrameTiming {
    bool valid = false;          // frameStart and preFlipTime are filled
    int64_t frameStart = 0;      // Timing_Time of the frame's start (its wait ended)
    int64_t preFlipTime = -1;    // Timing_Time the frame's pre-flip is expected, -1 unknown
    std::atomic<double> fps{0};  // game timer frames per second (read by the free thread too)
};
extern SGCFrameTiming g_GCFrameTiming;
// Adds the room layer's dynamic roots (layer manager's script instance,
// camera-script instance, debugger dummy) to a generation with
// AddDynamicRoot(obj, true); null when there are none.
extern void (*g_pGCAddRoomRoots)(CGCGeneration* generation);
// Adds what running script code holds outside the heap (the bytecode
// interpreter's stacks: their entries, arguments, locals objects, self and
// other) to a generation's dynamic roots, each object of that generation or
// a younger one with AddDynamicRoot(obj, true); null without an interpreter.
// A collection forced while code runs (a built-in, stress mode) needs them.
extern void (*g_pGCAddScriptStackRoots)(CGCGeneration* generation);
// Both hooks above, those that are set.
void GCAddExternalRoots(CGCGeneration* generation);

// ---------------------------------------------------------------------------
// Reference list and marking
// ---------------------------------------------------------------------------

void AddGCRefObj(VXObjectBase* obj, bool ignoreGen, VXObjectBase* container = nullptr, bool unused = false);
void AddGCRefRValue(RValue* value, VXObjectBase* container = nullptr);
void RVALUE_GC(RValue* value, uint32_t* bits, int count);
void RVALUE_GC_ADDROOT(RValue* value, CGCGeneration* generation);
void RVALUE_GC_THISONLY(RValue* value, uint32_t* bits, int count);
void ResetGCRefs();
void GrowGCRefs();
// The object a value keeps alive: an array's proxy, an object or accessor
// value's object; null for anything else.
VXObjectBase* GCObjectOfValue(const RValue* value);

// ---------------------------------------------------------------------------
// Collection
// ---------------------------------------------------------------------------

// One step (frame loop: -1 after each step; 0..4 forces a complete
// collection of that generation).
void DoGenerationalGC(int gen);
void MarkAndSweepGen(int gen, int frame, bool complete);
// A complete collection of every generation with the free thread finished
// (unless collection is off or the runner is headless).
void DoFullGC();
void ResetGC();
// Forgets the global object and container so that the next full collection
// frees everything.
void FreeAllObjects();
// Takes the object out of the root sets of generations 0..m_gen.
void RemoveGCRoot(VXObjectBase* obj);
// An object freed outside a sweep: takes it out of the root sets, the global
// container's young lists (gc_container.h K4) and the reference list when it
// is there (main thread; nothing for objects the
// collector holds no pointer to).
void GCForgetObject(VXObjectBase* obj);

// Loading the game data: LoadGameBegin numbers the generations and gives new
// objects generation 4; SetupGlobalObject makes the global container, stores
// it in the global object, makes the global object a container root of
// generation 4 and starts the free thread; LoadGameEnd gives new objects
// generation 0.
void GC_LoadGameBegin();
void GC_SetupGlobalObject(VXObjectBase* global);
void GC_LoadGameEnd();

// ---------------------------------------------------------------------------
// Non-generational collector and diagnostics (gc_diagnostics.cpp)
// ---------------------------------------------------------------------------

// Ds structures' children for the non-generational collector: calls the
// structures' MarkOnlyChildren4GC under their lock; null when there are none.
extern void (*g_pGCMarkDataStructureChildren)(uint32_t* bits, int count);
extern int g_GCRangeNum;
extern uint32_t* g_DBGmap;  // copy of the last full pass's bit map
void IncrementalMarkAndSweep();
void MarkAndSweep(uint32_t* bits, int count);

bool FindReferencedVariable(const RValue* value);
bool FindRefString(RefString* string);
bool FindRefObj(VXObjectBase* obj);
void AddToSlotTraversalMap(int slot);
void ResetSlotTraversalMap();
void SetCurrSlotTraversalMap(int row);
int GetFirstSlotTraversalDivergence(int row1, int row2);
void MarkObjectAsCurrent(VXObjectBase* obj);
// An object was made in the slot: during a collection it survives (C3).
inline void GCNoteNewObject(int slot) {
    if (g_GCstate == GC_STATE_MARKING && slot >= 0 && slot < g_GCMapSize * 32)
        g_pGCNewMap[slot >> 5] |= 1u << (slot & 31);
}
inline bool IsBitSet(const uint32_t* bits, int i) { return (bits[i >> 5] >> (i & 31)) & 1u; }
void VXKVL_Check();
