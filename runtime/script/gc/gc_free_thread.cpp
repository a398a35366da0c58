// The collector's free thread, the hand-over of swept objects and the
// dispose list.
#include "runtime/script/gc/gc_free_thread.h"

#include <sched.h>
#include <time.h>
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "runtime/core/memory_manager.h"
#include "runtime/core/threads.h"
#include "runtime/core/timing.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/value_cells.h"

VXObjectBase** g_pObjectsToGC = nullptr;
int g_ObjectsToGCSize = 0;
int g_ObjectsToGCCapacity = 0;
int g_ObjectsToGCSizeSnapshot = 0;
GCContext g_GCContext;
VXObjectBase* g_pObjectGCFreeList[OBJECT_KIND_COUNT];
VXObjectBase* g_pObjectGCFreeListTail[OBJECT_KIND_COUNT];
std::atomic<uint32_t> g_ObjectGCbuildframe{0};
std::atomic<uint32_t> g_ObjectGCcleanframe{0};
std::atomic<uint32_t> g_GCThreadExecutionTime{0};
std::atomic<uint32_t> g_GCThreadLooks{0};
CThread* g_pGCThread = nullptr;
float g_GCThreadFuncWaitMargin = 0.7f;
float g_GCThreadFuncWaitBlend = 0.02f;

namespace {

VXObjectBase** g_pObjectsToDispose = nullptr;
int g_ObjectsToDisposeSize = 0;
int g_ObjectsToDisposeCapacity = 0;

int NextCapacity(int capacity) { return capacity == 0 ? 1 : capacity * 2; }

bool IsRecyclableKind(int kind) {
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}

[[noreturn]] void FatalAssert(const char* message, const char* expression) {
    std::fprintf(stderr, "%s", message);
    std::fprintf(stderr, "Assertion failed: %s\n", expression);
    std::abort();
}

void ResetCollectorFields(VXObjectBase* obj) {
    obj->m_slot = -1;
    obj->m_gen = 0;
    obj->m_pClass = nullptr;
    obj->m_flags = OBJECT_FLAG_EXTENSIBLE;
}

// The objects of a batch are read here for the first time since they were
// swept (the sweep hands most over unread), each leading to its variable
// map, the map to its entries and the entries to their cells: the objects
// ahead are fetched a stage at a time, the farther ones the shallower.
constexpr int kFreeFetchObject = 16, kFreeFetchMap = 10, kFreeFetchEntries = 6, kFreeFetchCells = 3;

template <int Ahead>
[[gnu::always_inline]] inline void FetchForFree(int i, int count) {
    if (i + Ahead >= count) return;
    const VXObjectBase* obj = g_pObjectsToGC[i + Ahead];
    if constexpr (Ahead == kFreeFetchObject) {
        __builtin_prefetch(obj, 1);
        __builtin_prefetch(&obj->m_markCounter, 1);
    } else if constexpr (Ahead == kFreeFetchMap) {
        if (obj->m_vxvarsMap != nullptr) __builtin_prefetch(obj->m_vxvarsMap, 1);
    } else if constexpr (Ahead == kFreeFetchEntries) {
        if (const StructVarsMap* map = obj->m_vxvarsMap) __builtin_prefetch(map->Entries());
    } else {
        if (const StructVarsMap* map = obj->m_vxvarsMap)
            map->ForEach([](int, const RValue* cell) { __builtin_prefetch(cell, 1); });
    }
}

// One batch (T1, T4), on the free thread (or on the main thread without one).
void FreeBatch() {
    for (int i = g_GCContext.m_numArrays - 1; i >= 0; --i) {
        GCArrayThing* proxy = g_GCContext.m_ppArrays[i];
        if (proxy == nullptr) FatalAssert("NULL array found in free list\n", "pArray != NULL");
        if (proxy->m_pArray == nullptr) FatalAssert("Array in free list is malformed\n", "pArray->m_pArray != NULL");
        delete proxy;
    }
    g_GCContext.m_numArrays = 0;
    const int count = g_ObjectsToGCSizeSnapshot;
    for (int i = 0; i < count; ++i) {
        FetchForFree<kFreeFetchObject>(i, count);
        FetchForFree<kFreeFetchMap>(i, count);
        FetchForFree<kFreeFetchEntries>(i, count);
        FetchForFree<kFreeFetchCells>(i, count);
        // What is left of the collector state is forgotten here.
        VXObjectBase* obj = g_pObjectsToGC[i];
        ResetCollectorFields(obj);
        VXObjectBase::ThreadFree(obj, false, &g_GCContext);
    }
}

// A look at most this far ahead (40 ms), whatever the frame time.
constexpr int64_t kGCThreadMaxInterval = 40000;

// The free thread sleeps on the real clock. Under a virtual clock (runs that
// repeat exactly) a wait only moves that clock on: from this thread it would
// change the game's time at moments no run repeats, and never sleep at all.
void GCThreadWait(int64_t microseconds) {
    if (g_TimingClock.wait == nullptr) {
        Timing_Wait(microseconds, false);
        return;
    }
    if (microseconds <= 0) return;
    timespec pause{time_t(microseconds / 1000000), long(microseconds % 1000000) * 1000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

// Looks for a batch, frees it, and sleeps a smoothed share of what is left
// of the frame (at most 40 ms ahead), until its stop flag is set.
void* GCThreadFunc(void* arg) {
    CThread* thread = static_cast<CThread*>(arg);
    bool firstLook = true, firstWait = true;
    int64_t previous = 0;
    double wait = 0;
    while (!thread->QuitRequested()) {
        g_GCThreadLooks.fetch_add(1, std::memory_order_relaxed);
        // 1. The deadline of this look, from the second look on.
        const int64_t t = Timing_Time();
        bool hasDeadline = false;
        int64_t deadline = 0;
        if (!firstLook) {
            double fps = g_GCFrameTiming.fps.load(std::memory_order_relaxed);
            if (fps < 2) fps = 1;
            const int64_t frameTime = int64_t(1000000.0 / fps);
            int64_t interval = !IsGCThreadDone() ? t - previous : frameTime;
            interval = std::min({interval, frameTime, kGCThreadMaxInterval});
            deadline = t + interval;
            hasDeadline = true;
        }
        firstLook = false;
        previous = t;
        // 2. The batch.
        if (!IsGCThreadDone()) {
            FreeBatch();
            g_ObjectGCcleanframe.fetch_add(1, std::memory_order_release);
        }
        // 3. The sleep.
        if (!hasDeadline) continue;
        const int64_t now = Timing_Time();
        g_GCThreadExecutionTime.store(uint32_t(std::max<int64_t>(0, now - t)), std::memory_order_relaxed);
        if (firstWait) {
            firstWait = false;
        } else {
            const double remaining = double(deadline - now);
            if (wait > g_GCThreadFuncWaitMargin * remaining)
                wait = g_GCThreadFuncWaitMargin * remaining;
            else
                wait = wait + (remaining - wait) * g_GCThreadFuncWaitBlend;
            if (wait < 1) wait = 0;
        }
        GCThreadWait(int64_t(wait));
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The thread
// ---------------------------------------------------------------------------

void StartGCThread() {
    if (g_pGCThread != nullptr) return;
    g_pGCThread = new CThread();
    g_pGCThread->m_pTermMutex = new Mutex("TermMutex");
    if (!g_pGCThread->Start(GCThreadFunc, nullptr, "GC Thread", 0)) {
        delete g_pGCThread->m_pTermMutex;
        delete g_pGCThread;
        g_pGCThread = nullptr;
    }
}

void EndGCThread() {
    CThread* thread = g_pGCThread;
    if (thread == nullptr) return;
    if (thread->LockConditionMutex()) {
        thread->WakeUp();
        thread->UnlockConditionMutex();
    }
    thread->RequestQuit();
    thread->WaitForExit();
    thread->CleanPlatformSpecificData();
    delete thread->m_pTermMutex;
    delete thread;
    g_pGCThread = nullptr;
}

bool GCThreadRunning() { return g_pGCThread != nullptr; }

void KickOffGCThread() {
    if (g_ObjectsToGCSize == 0 && g_GCContext.m_numArrays == 0) {
        g_GCThreadExecutionTime.store(0, std::memory_order_relaxed);
        return;
    }
    // The free thread finds the batch at its next look.
    g_ObjectsToGCSizeSnapshot = g_ObjectsToGCSize;
    g_ObjectGCbuildframe.fetch_add(1, std::memory_order_release);
}

bool IsGCThreadDone() {
    return g_ObjectGCcleanframe.load(std::memory_order_acquire) >= g_ObjectGCbuildframe.load(std::memory_order_acquire);
}

void WaitForGCThread() {
    while (!IsGCThreadDone()) {
        if (g_pGCThread == nullptr) {
            // No thread (stopped with a batch pending): the batch is freed here.
            FreeBatch();
            g_ObjectGCcleanframe.fetch_add(1, std::memory_order_release);
            break;
        }
        sched_yield();
    }
}

void AddObjectToGCFreeList(VXObjectBase* obj) {
    if (g_ObjectsToGCSize == g_ObjectsToGCCapacity) {
        g_ObjectsToGCCapacity = NextCapacity(g_ObjectsToGCCapacity);
        g_pObjectsToGC = static_cast<VXObjectBase**>(
            KV_REALLOC(g_pObjectsToGC, sizeof(VXObjectBase*) * size_t(g_ObjectsToGCCapacity)));
    }
    g_pObjectsToGC[g_ObjectsToGCSize++] = obj;
}

void VXObjectBase::ThreadFree(VXObjectBase* obj, bool keepMap, GCContext* batch) {
    const int kind = obj->m_kind;
    obj->ThreadFree(keepMap, batch);  // other kinds delete themselves here
    if (!IsRecyclableKind(kind)) return;
    obj->m_pNextFree = g_pObjectGCFreeList[kind];
    obj->m_pPrevLink = nullptr;
    if (g_pObjectGCFreeList[kind] != nullptr)
        g_pObjectGCFreeList[kind]->m_pPrevLink = obj;
    else
        g_pObjectGCFreeListTail[kind] = obj;
    g_pObjectGCFreeList[kind] = obj;
}

void ResetObjectGCList() {
    for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        VXObjectBase* head = g_pObjectGCFreeList[kind];
        if (head == nullptr) continue;
        VXObjectBase* tail = g_pObjectGCFreeListTail[kind];
        VXObjectBase*& mainHead = VXObjectBase::ms_pFreeList[kind];
        tail->m_pNextFree = mainHead;
        if (mainHead != nullptr) mainHead->m_pPrevLink = tail;
        mainHead = head;
        g_pObjectGCFreeList[kind] = nullptr;
        g_pObjectGCFreeListTail[kind] = nullptr;
    }
    // The decrement entries from the last, the cells fetched some way ahead
    // and what they point to nearer.
    for (int i = g_GCContext.m_numDecRef - 1; i >= 0; --i) {
        if (i >= 16) __builtin_prefetch(g_GCContext.m_ppDecRef[i - 16], 1);
        if (i >= 8) {
            const RValue* ahead = g_GCContext.m_ppDecRef[i - 8];
            if ((ahead->kind & KIND_MASK) == VALUE_ARRAY && ahead->pRefArray != nullptr)
                __builtin_prefetch(ahead->pRefArray, 1);
        }
        RValue* v = g_GCContext.m_ppDecRef[i];
        switch (v->kind & KIND_MASK) {
        case VALUE_STRING:
            if (v->pRefString != nullptr) v->pRefString->dec();
            break;
        case VALUE_ARRAY:
            // The storage belongs to the array's proxy; only the count moves.
            if (g_fCopyOnWriteEnabled && v->pRefArray != nullptr) --v->pRefArray->m_refCount;
            break;
        case VALUE_PTR:
            if (GCNeedsMainThreadRelease(v)) {
                FREE_RValue__Pre(v);
                break;
            }
            [[fallthrough]];
        default:
            FatalAssert("Invalid rval found in decref list\n", "false");
        }
        v->v64 = 0;
        v->kind = VALUE_UNSET;
        v->flags = 0;
        if (g_GCContext.m_pReturnCell[i] != 0) FreeRValue(v, &g_GCContext);
    }
    g_GCContext.m_numDecRef = 0;
    SpliceRValueBatch(&g_GCContext);
    g_ObjectsToGCSize = 0;
}

void GCForgetCollectorState(VXObjectBase* obj) {
    obj->PreFree();
    ResetCollectorFields(obj);
}

void GCHandOver(VXObjectBase* obj) {
    g_slotObjects.freeSlot(obj->m_slot);
    GCForgetCollectorState(obj);
    AddObjectToGCFreeList(obj);
}

void GCFreeHandedOverNow() {
    WaitForGCThread();
    if (g_ObjectsToGCSize == 0 && g_GCContext.m_numArrays == 0) return;
    // The previous batch was completed before this sweep (its arrays'
    // decrement entries point into storage FreeBatch deletes).
    g_ObjectsToGCSizeSnapshot = g_ObjectsToGCSize;
    FreeBatch();
    ResetObjectGCList();
    // The decrement entries pointing into these arrays are done.
    for (int i = g_GCContext.m_numArrays - 1; i >= 0; --i) delete g_GCContext.m_ppArrays[i];
    g_GCContext.m_numArrays = 0;
}

void GCFinishFreeThreadBatch() {
    WaitForGCThread();
    ProcessObjectDisposeList();
    ResetObjectGCList();
}

// ---------------------------------------------------------------------------
// Dispose list
// ---------------------------------------------------------------------------

void AddObjectToDisposeList(VXObjectBase* obj) {
    if (obj == nullptr) return;
    if (g_ObjectsToDisposeSize == g_ObjectsToDisposeCapacity) {
        g_ObjectsToDisposeCapacity = NextCapacity(g_ObjectsToDisposeCapacity);
        g_pObjectsToDispose = static_cast<VXObjectBase**>(
            KV_REALLOC(g_pObjectsToDispose, sizeof(VXObjectBase*) * size_t(g_ObjectsToDisposeCapacity)));
    }
    g_pObjectsToDispose[g_ObjectsToDisposeSize++] = obj;
}

void ProcessObjectDisposeList() {
    // The list is emptied first: a dispose method may add to it again.
    const int count = g_ObjectsToDisposeSize;
    if (count == 0) return;
    VXObjectBase** list = g_pObjectsToDispose;
    g_pObjectsToDispose = nullptr;
    g_ObjectsToDisposeSize = g_ObjectsToDisposeCapacity = 0;
    for (int i = 0; i < count; ++i) {
        VXObjectBase* obj = list[i];
        RValue method;
        SetUndefined(&method);
        JS_GetProperty(obj, &method, "dispose");
        RValue result;
        SetUndefined(&result);
        Call_RValue(obj, &result, &method, 0, nullptr);
        FREE_RValue(&result);
        FREE_RValue(&method);
        obj->m_flags |= OBJECT_FLAG_DISPOSED;
    }
    KV_FREE(list);
}
