// The write-context stack, the write barrier and the collection hint.
#include "runtime/script/gc/gc_hooks.h"

#include <cstdio>
#include <thread>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/object/object.h"

VXObjectBase* g_pGlobal = nullptr;
bool g_fGarbageCollection = true;
thread_local uint32_t g_isMainThread = 0;

namespace {

// The thread that ran static initialisation is the main thread from the
// start; start-up marks it again (SetMainThread).
struct MarkLoadingThread {
    MarkLoadingThread() { g_isMainThread = kMainThreadMarker; }
} s_markLoadingThread;

VXObjectBase** g_ContextStack = nullptr;
int g_ContextStackTop = 0;  // number of entries
int g_ContextStackMax = 0;  // capacity, doubles from 1

GCHookStats g_hookStats{};

// Whether a store of `stored` during marking must queue it: it was neither
// created nor marked in this collection and belongs to a generation being
// collected.
inline bool NeedsMarkingDuringCollection(const VXObjectBase* stored) {
    const uint32_t epoch = VXObjectBase::ms_currentCounter;
    return stored->m_createCounter != epoch && stored->m_markCounter != epoch && stored->m_gen <= g_GCcollectinggen;
}

}  // namespace

void SetMainThread() { g_isMainThread = kMainThreadMarker; }
bool IsMainThread() { return g_isMainThread == kMainThreadMarker; }

void ErrorIfNotMainThread(const char* text) {
    if (!IsMainThread())
        dbg_csol->Output("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n", text);
}

void PushContextStack(VXObjectBase* container) {
    if (!g_fGarbageCollection) return;
    if (g_ContextStackTop == g_ContextStackMax) {
        const int newMax = g_ContextStackMax == 0 ? 1 : g_ContextStackMax * 2;
        g_ContextStack =
            static_cast<VXObjectBase**>(KV_REALLOC(g_ContextStack, sizeof(VXObjectBase*) * size_t(newMax)));
        g_ContextStackMax = newMax;
    }
    g_ContextStack[g_ContextStackTop++] = container;
}

void PopContextStack(int n) {
    // Mirrors PushContextStack, which records nothing while collection is off.
    if (!g_fGarbageCollection || g_ContextStackTop == 0) return;
    g_ContextStackTop = n >= g_ContextStackTop ? 0 : g_ContextStackTop - n;
}

int GetContextStackDepth() { return g_ContextStackTop; }

VXObjectBase* GetContextStackTop() { return g_ContextStackTop > 0 ? g_ContextStack[g_ContextStackTop - 1] : nullptr; }

namespace {

// B2; the root-set entries only `intoSets`. True when stored is younger than
// container (a leaf root).
bool Barrier(VXObjectBase* container, VXObjectBase* stored, bool intoSets) {
    if (!g_fGarbageCollection) return false;
    ErrorIfNotMainThread("You are copying a struct/array to another struct/array or a data structure on a thread");
    if (container == nullptr || stored == nullptr) return false;
    ++g_hookStats.barrierCalls;
    g_hookStats.lastContainer = container;
    g_hookStats.lastStored = stored;

    const uint32_t epoch = VXObjectBase::ms_currentCounter;
    bool queued = false;
    if (g_GCstate == GC_STATE_MARKING && NeedsMarkingDuringCollection(stored) &&
        (container->m_markCounter == epoch || container->m_createCounter == epoch)) {
        // The container may already have been scanned: its new child would
        // be missed.
        AddGCRefObj(stored, false);
        queued = true;
    }
    const int storedGen = stored->m_gen;
    const int containerGen = container->m_gen;
    if (storedGen >= containerGen) return false;
    if (storedGen < 0 || containerGen >= GC_NUM_GENERATIONS) return false;  // not a registered object

    ++g_hookStats.rootsRecorded;
    if (intoSets) g_GCGens[storedGen].AddLeafRoot(stored);
    // A root that appears during marking was not in the set the collection
    // started from.
    if (g_GCstate == GC_STATE_MARKING && !queued && NeedsMarkingDuringCollection(stored)) AddGCRefObj(stored, false);
    if (intoSets)
        for (int g = storedGen + 1; g < containerGen; ++g) g_GCGens[g].AddContainerRoot(container);
    return true;
}

}  // namespace

void DeterminePotentialRoot(VXObjectBase* container, VXObjectBase* stored) { Barrier(container, stored, true); }

bool DetermineRootKeptByHolder(VXObjectBase* container, VXObjectBase* stored) {
    return Barrier(container, stored, false);
}

void GCCollectHint(VXObjectBase* obj) {
    if (obj == nullptr) return;
    ++g_hookStats.hintCalls;
    g_hookStats.lastHint = obj;
    if (obj->m_gen > g_GenToCollectHint) g_GenToCollectHint = obj->m_gen;
}

GCHookStats& GCGetHookStats() { return g_hookStats; }
