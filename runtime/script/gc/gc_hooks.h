#pragma once
// Entry points of the garbage collector that values, arrays and objects call
// on every store: the write-context stack, the write barrier and the
// collection hint (the collector itself is gc.h).
//
//  B1. Every store of an object or array into an object goes through
//      DeterminePotentialRoot(container, stored). A copy of a value into a
//      container's cell is bracketed by PushContextStack(container) /
//      PopContextStack(1) so that the copy knows its container.
//  B2. The barrier keeps the generational invariant: an object held by an
//      older one is a leaf root of its own generation and the container a
//      container root of every generation in between (gc_generations.h G2).
//      While a collection is marking it also queues an object stored into a
//      container already scanned (gc.h C3).
//  B3. Main thread only; off it the thread-safety message is printed (debug
//      builds stop) and the barrier proceeds.
#include "runtime/script/value/value.h"

// Containers being written (main thread only).
void PushContextStack(VXObjectBase* container);
void PopContextStack(int n);
VXObjectBase* GetContextStackTop();
// Number of entries on the context stack (the interpreter restores it at a catch).
int GetContextStackDepth();
// B1's bracket for the length of a scope, popped also when a script
// exception passes.
class VXWriteContext {
public:
    explicit VXWriteContext(VXObjectBase* container) { PushContextStack(container); }
    ~VXWriteContext() { PopContextStack(1); }
    VXWriteContext(const VXWriteContext&) = delete;
    VXWriteContext& operator=(const VXWriteContext&) = delete;
};

// B1/B2. Nothing when collection is off or either object is null.
void DeterminePotentialRoot(VXObjectBase* container, VXObjectBase* obj);
// B1/B2 for a holder that keeps its younger objects as roots itself (the
// global container, gc_container.h K4): the barrier's queueing while
// marking and its counters, no root-set entries. True when the barrier
// would have recorded obj as a leaf root (obj is younger than the holder).
bool DetermineRootKeptByHolder(VXObjectBase* container, VXObjectBase* obj);
// A reference to `obj` was overwritten with undefined: the next collection
// is to reach at least its generation.
void GCCollectHint(VXObjectBase* obj);

// The global object (head of the scope chain); none until the game loads.
extern VXObjectBase* g_pGlobal;
// Whether collection (and the barrier) is on.
extern bool g_fGarbageCollection;

// Main-thread marker: the main thread holds kMainThreadMarker, every other
// thread 0. Set at start (static initialisation) on the loading thread and
// again by SetMainThread() in start-up, before any worker exists.
inline constexpr uint32_t kMainThreadMarker = 0x1337C0DE;
extern thread_local uint32_t g_isMainThread;
void SetMainThread();
bool IsMainThread();
// Off the main thread: "THREAD SAFETY ERROR, ..." with the text on the debug
// console; the caller goes on.
void ErrorIfNotMainThread(const char* text);

// Counters of the barrier and the hint (diagnostics and tests).
struct GCHookStats {
    int barrierCalls;  // calls with both objects given, collection on
    int hintCalls;
    VXObjectBase* lastHint;
    VXObjectBase* lastContainer;
    VXObjectBase* lastStored;
    int rootsRecorded;  // stores that made a leaf root
};
GCHookStats& GCGetHookStats();
