// The collector with about 10^6 live structs: the per-frame step (10^4 new
// objects per frame) against its configured time budget, and a full
// collection's objects per millisecond against a plain walk of the same
// graph (the reference).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/core/timing.h"
#include "runtime/script/value/array.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_free_thread.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_vars_map.h"

namespace {

constexpr int kArrays = 1000;
constexpr int kPerArray = 1000;       // 10^6 live structs
constexpr int kNewPerFrame = 10000;

VXObjectBase* NewStruct() {
    VXObjectBase* s = VXObjectBase::Alloc(1, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    s->Add("v", 1.0, 0);
    return s;
}

// Stores an object into element i of the array variable `name` of holder.
void SetElement(VXObjectBase* holder, RValue* var, int i, VXObjectBase* obj) {
    PushContextStack(holder);
    RValue* e = ARRAY_LVAL_RValue(var, i);
    PopContextStack(1);
    RValue v;
    v.pObj = obj;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    PushContextStack(var->pRefArray->m_pProxy);
    COPY_RValue(e, &v);
    PopContextStack(1);
}

void BuildWorld() {
    static bool built = false;
    if (built) return;
    built = true;
    Code_Variable_Init(0, 0, 0);
    GC_LoadGameBegin();
    g_pGlobal = VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    GC_SetupGlobalObject(g_pGlobal);
    GC_LoadGameEnd();
    RValue* live = g_pGlobal->FindOrAllocValue("live");
    for (int a = 0; a < kArrays; ++a) {
        VXObjectBase* holder = NewStruct();
        SetElement(g_pGlobal, live, a, holder);
        RValue* items = holder->FindOrAllocValue("items");
        for (int i = 0; i < kPerArray; ++i) SetElement(holder, items, i, NewStruct());
    }
    // Old by now: full collections promote the survivors.
    for (int i = 0; i < 4; ++i) DoFullGC();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// One frame: 10^4 new structs (one in 100 kept by an old struct, replacing
// an earlier one), then the collection step, which alone is timed.
void BM_FrameStep(benchmark::State& state) {
    BuildWorld();
    g_GC_opt_targetframeexectime = 100;
    RValue* live = g_pGlobal->FindOrAllocValue("live");
    std::vector<double> steps;
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kNewPerFrame; ++i) {
            VXObjectBase* s = NewStruct();
            if (i % 100 == 0) {
                VXObjectBase* holder = live->pRefArray->m_Array[(frame * 7 + i) % kArrays].pObj;
                SetElement(holder, holder->FindOrAllocValue("items"), (frame * 13 + i) % kPerArray, s);
            }
        }
        ++frame;
        const int64_t start = Timing_Time();
        DoGenerationalGC(-1);
        const double us = double(Timing_Time() - start);
        steps.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    WaitForGCThread();
    const double median = Percentile(steps, 0.5), p99 = Percentile(steps, 0.99);
    state.counters["budget_us"] = double(g_GC_opt_targetframeexectime);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    state.counters["median_per_budget"] = median / double(g_GC_opt_targetframeexectime);
    state.counters["p99_per_budget"] = p99 / double(g_GC_opt_targetframeexectime);
    state.counters["live_objects"] = double(g_slotObjects.Count());
    std::printf("frame step: median %.1f us, p99 %.1f us, budget %lld us (%d steps)\n", median, p99,
                (long long)g_GC_opt_targetframeexectime, int(steps.size()));
}
BENCHMARK(BM_FrameStep)->UseManualTime()->Iterations(600)->Unit(benchmark::kMicrosecond);

// A complete collection of every generation.
void BM_FullCollection(benchmark::State& state) {
    BuildWorld();
    int marked = 0;
    for (auto _ : state) {
        DoFullGC();
        marked = g_objectstouched;
    }
    state.counters["objects"] = double(marked);
    state.counters["objects_per_ms"] =
        benchmark::Counter(double(marked) * double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullCollection)->Iterations(5)->Unit(benchmark::kMillisecond);

// Reference: a plain walk of the same graph (a visited set and a work list
// over variables and array elements), without marking or sweeping.
void BM_ReferenceWalk(benchmark::State& state) {
    BuildWorld();
    size_t visited = 0;
    for (auto _ : state) {
        std::unordered_set<VXObjectBase*> seen;
        seen.reserve(size_t(g_slotObjects.Count()) * 2);
        std::vector<VXObjectBase*> work{g_pGlobal};
        seen.insert(g_pGlobal);
        auto push = [&](const RValue* v) {
            VXObjectBase* o = GCObjectOfValue(v);
            if (o != nullptr && seen.insert(o).second) work.push_back(o);
        };
        while (!work.empty()) {
            VXObjectBase* o = work.back();
            work.pop_back();
            if (o->m_vxvarsMap != nullptr) o->m_vxvarsMap->ForEach([&](int, RValue* cell) { push(cell); });
            if (o->m_kind == OBJECT_KIND_ARRAY) {
                RefDynamicArrayOfRValue* a = ArrayFromProxy(static_cast<GCArrayThing*>(o));
                for (int32_t i = 0; i < a->length; ++i) push(&a->m_Array[i]);
            }
        }
        visited = seen.size();
        benchmark::DoNotOptimize(visited);
    }
    state.counters["objects"] = double(visited);
}
BENCHMARK(BM_ReferenceWalk)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    KvRatioReporter reporter("Full collection time / plain walk of the same graph:");
    reporter.AddPair("full collection vs walk", "BM_FullCollection/iterations:5", "BM_ReferenceWalk/iterations:5");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
