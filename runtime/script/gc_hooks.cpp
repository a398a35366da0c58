// Stand-ins for the collector's entry points (the collector itself comes
// later): a working write-context stack, a barrier that only checks its
// thread, and a hint that is only recorded.
#include "runtime/script/gc_hooks.h"

#include <cassert>
#include <cstdio>
#include <thread>

#include "runtime/core/memory_manager.h"

VXObjectBase* g_pGlobal = nullptr;
bool g_fGarbageCollection = true;

namespace {

// The thread that ran static initialisation is the main thread until the
// frame loop says otherwise.
std::thread::id g_mainThreadId = std::this_thread::get_id();

VXObjectBase** g_ContextStack = nullptr;
int g_ContextStackTop = 0;  // number of entries
int g_ContextStackMax = 0;  // capacity, doubles from 1

GCHookStats g_hookStats{};

// Off the main thread the store is reported and goes on; debug builds stop so
// the race is found where it happens.
void ReportOffMainThread(const char* what) {
    if (IsMainThread()) return;
    std::fprintf(stderr, "THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n",
                 what);
    assert(!"write barrier used off the main thread");
}

}  // namespace

void SetMainThread() { g_mainThreadId = std::this_thread::get_id(); }
bool IsMainThread() { return std::this_thread::get_id() == g_mainThreadId; }

void PushContextStack(VXObjectBase* container) {
    if (!g_fGarbageCollection) return;
    ReportOffMainThread("You are writing a struct/array on a thread");
    if (g_ContextStackTop == g_ContextStackMax) {
        const int newMax = g_ContextStackMax == 0 ? 1 : g_ContextStackMax * 2;
        g_ContextStack = static_cast<VXObjectBase**>(
            KV_REALLOC(g_ContextStack, sizeof(VXObjectBase*) * size_t(newMax)));
        g_ContextStackMax = newMax;
    }
    g_ContextStack[g_ContextStackTop++] = container;
}

void PopContextStack(int n) {
    // Mirrors PushContextStack, which records nothing while collection is off.
    if (!g_fGarbageCollection || g_ContextStackTop == 0) return;
    ReportOffMainThread("You are writing a struct/array on a thread");
    g_ContextStackTop = n >= g_ContextStackTop ? 0 : g_ContextStackTop - n;
}

VXObjectBase* GetContextStackTop() {
    return g_ContextStackTop > 0 ? g_ContextStack[g_ContextStackTop - 1] : nullptr;
}

void DeterminePotentialRoot(VXObjectBase* container, VXObjectBase* obj) {
    if (!g_fGarbageCollection) return;
    ReportOffMainThread(
        "You are copying a struct/array to another struct/array or a data structure on a thread");
    if (container == nullptr || obj == nullptr) return;
    ++g_hookStats.barrierCalls;
    g_hookStats.lastContainer = container;
    g_hookStats.lastStored = obj;
}

void GCCollectHint(VXObjectBase* obj) {
    if (obj == nullptr) return;
    ++g_hookStats.hintCalls;
    g_hookStats.lastHint = obj;
}

GCHookStats& GCHookStatsStandIn() { return g_hookStats; }
