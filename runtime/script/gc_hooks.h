#pragma once
// Entry points of the garbage collector that values and arrays call: the
// write-context stack, the write barrier and the collection hint. Until the
// collector exists these are small working stand-ins with the real
// signatures: the context stack is real, the barrier only checks its thread.
#include "runtime/script/value.h"

// Containers being written (main thread only).
void PushContextStack(VXObjectBase* container);
void PopContextStack(int n);
VXObjectBase* GetContextStackTop();

// Records the store of `obj` into `container` (main thread only; off it the
// thread-safety message is printed, and debug builds assert).
void DeterminePotentialRoot(VXObjectBase* container, VXObjectBase* obj);
// A reference to `obj` was overwritten with undefined.
void GCCollectHint(VXObjectBase* obj);

// The global object (head of the scope chain); none until the game loads.
extern VXObjectBase* g_pGlobal;
// Whether collection (and the barrier) is on.
extern bool g_fGarbageCollection;

// Main-thread identity: recorded at start (static initialisation) and again
// by SetMainThread() from the thread that runs the frame loop.
void SetMainThread();
bool IsMainThread();

// Stand-in counters so tests can see what the barrier and hint received.
struct GCHookStats {
    int barrierCalls;
    int hintCalls;
    VXObjectBase* lastHint;
    VXObjectBase* lastContainer;
    VXObjectBase* lastStored;
};
GCHookStats& GCHookStatsStandIn();
