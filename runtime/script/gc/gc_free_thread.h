#pragma once
// The collector's free thread ("GC Thread") and the hand-over of swept
// objects, and the dispose list.
//
//  T1. The hand-over is by two counters with one writer each: the main thread
//      fills the objects to free, sets the snapshot and increments the build
//      counter (release); the free thread frees the snapshot's objects into
//      g_GCContext and its per-kind lists, then increments the clean counter
//      (release). A batch is finished when clean >= build (acquire).
//  T2. The main thread reads a batch's results (ResetObjectGCList) only once
//      it is finished, and starts the next batch only after that.
//  T3. The free thread never releases strings, arrays or owned pointers (they
//      go on the decrement list, gc_generations.h), never takes cells or
//      objects from the main pools, and never raises script errors.
//  T4. Array proxies freed in one batch are deleted by the free thread at
//      the start of the next one, after the main thread has processed the
//      decrement entries that point into their storage.
//  T5. The objects to free are one array: a sweep fills it only once the
//      previous batch is finished and completed (the collection step's sweep
//      waits for the free thread), and the snapshot handed over is the whole
//      of it. Completing a batch empties it and keeps its capacity, so the
//      array grows only to the largest sweep.
//  T6. Nothing wakes the free thread: it looks for a batch, frees it and
//      sleeps a smoothed share (g_GCThreadFuncWaitMargin, blended by
//      g_GCThreadFuncWaitBlend) of what is left of the frame, at most 40 ms
//      ahead, then looks again; a batch waits for its next look.
#include <atomic>
#include <cstdint>

#include "runtime/script/gc/gc_generations.h"
#include "runtime/script/object/object.h"

class CThread;

// Objects swept and waiting to be freed (T5): the array, its count and
// capacity (doubling from 1), and the count handed to the free thread.
extern VXObjectBase** g_pObjectsToGC;
extern int g_ObjectsToGCSize;
extern int g_ObjectsToGCCapacity;
extern int g_ObjectsToGCSizeSnapshot;
extern GCContext g_GCContext;
extern VXObjectBase* g_pObjectGCFreeList[OBJECT_KIND_COUNT];
extern VXObjectBase* g_pObjectGCFreeListTail[OBJECT_KIND_COUNT];
extern std::atomic<uint32_t> g_ObjectGCbuildframe;
extern std::atomic<uint32_t> g_ObjectGCcleanframe;
extern std::atomic<uint32_t> g_GCThreadExecutionTime;  // microseconds of the last look (its batch)
extern std::atomic<uint32_t> g_GCThreadLooks;          // the free thread's looks for a batch (diagnostics)
extern CThread* g_pGCThread;
// The free thread's sleep (T6): the share of the frame time left that it
// may sleep, and the smoothing factor of its sleep time.
extern float g_GCThreadFuncWaitMargin;
extern float g_GCThreadFuncWaitBlend;

// Starts the free thread when there is none.
void StartGCThread();
// Stops the free thread and waits for it to exit.
void EndGCThread();
bool GCThreadRunning();
// When objects or arrays are pending, hands them to the free thread (which
// finds them at its next look); else the thread's time is set to 0. Its
// previous batch must be finished and completed (ResetObjectGCList).
void KickOffGCThread();
bool IsGCThreadDone();
void WaitForGCThread();
void AddObjectToGCFreeList(VXObjectBase* obj);
// Main thread, with the batch finished: puts recycled objects and cells back
// into the main pools, releases the decrement list and empties the objects
// to free.
void ResetObjectGCList();
// The main thread's half of freeing a swept object: weak references cleared,
// slot released, object added to the objects to free. Its root-set entries
// must already be gone.
void GCHandOver(VXObjectBase* obj);
// The part of it that reads the object: weak references cleared, slot number,
// generation, class and flags reset. The sweep does it for the objects with
// an attention bit (gc_generations.h G6); the free thread resets the others'
// fields before freeing them.
void GCForgetCollectorState(VXObjectBase* obj);
// Frees the objects handed over on the main thread at once, as the free
// thread would, and deletes their arrays after their decrement entries (so
// an array is never released after its storage is gone). Main thread; waits
// for the free thread first.
void GCFreeHandedOverNow();
// Waits for the free thread when it runs, then completes its batch.
void GCFinishFreeThreadBatch();

// Objects whose "dispose" property is called before the next sweep.
void AddObjectToDisposeList(VXObjectBase* obj);
void ProcessObjectDisposeList();
