// The collector with about 10^6 live objects of mixed kinds (structs, structs
// holding arrays of structs, method values bound to structs): the per-frame
// step with 10^4 new objects per frame against the step budget, and a full
// collection's objects per millisecond against a plain walk of the same graph
// (the reference). Every repetition starts from an emptied heap and builds
// the world again outside the timed regions; the summary table gives the
// median over the repetitions. Pin it to two processors (taskset -c N,M): on
// one, the free thread's batch, woken by a step, runs inside that step's
// wall time (its thread CPU time stays the step's own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_free_thread.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"
#include "tests/support/gc_graph_walk.h"

namespace {

// KV_GC_BENCH_REPS=n overrides the repetitions (for quick looks).
int RepetitionsFromEnvironment() {
    const char* reps = std::getenv("KV_GC_BENCH_REPS");
    return reps != nullptr && std::atoi(reps) > 0 ? std::atoi(reps) : 5;
}
const int kRepetitions = RepetitionsFromEnvironment();
constexpr int kFrames = 600;  // steps timed per repetition
constexpr int kHolders = 1000;
constexpr int kItemsPerHolder = 780;  // about 1000 objects per holder
constexpr int kNewPerFrame = 10000;   // objects made per frame
constexpr int kKeepEvery = 100;       // one new object in 100 is kept by an old holder
// The step's goals, in the thread's processor time (microseconds): its
// budget is 100 us a frame; the tail that the ends of cycles make is held to
// a p99 of 250 us and the mean to 150 us.
constexpr double kStepBudget = 100;
constexpr double kStepCpuP99Goal = 250;
constexpr double kStepCpuMeanGoal = 150;
// Live objects after the timed frames over those before: the collector keeps
// up with the allocation (1.2-1.6 before the step budget was kept).
constexpr double kLiveGrowthGoal = 1.6;
// Full collection over the plain walk (objects per ms) before the collector
// kept its frame budget: the median of seven runs of this program side by
// side with the walk. The goal is not to fall below it.
constexpr double kFullBeforeRatio = 0.70;

// The calling thread's processor time: a step's own work, without the time
// the thread waited for a processor (on a loaded machine a step is often
// descheduled for milliseconds, which the wall clock counts).
double ThreadCpuUs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1000.0;
}

double NowUs() {
    return double(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                   .count()) /
           1000.0;
}

RValue ObjectValue(VXObjectBase* obj) {
    RValue v;
    v.pObj = obj;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}

VXObjectBase* NewStruct() {
    VXObjectBase* s = VXObjectBase::Alloc(1, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    s->Add("v", 1.0, 0);
    return s;
}

// Stores a value into element i of the array variable `var` of holder, the
// way compiled code does (the write goes through the barrier).
void SetElement(VXObjectBase* holder, RValue* var, int i, const RValue& value) {
    PushContextStack(holder);
    RValue* e = ARRAY_LVAL_RValue(var, i);
    PopContextStack(1);
    PushContextStack(var->pRefArray->m_pProxy);
    COPY_RValue(e, &value);
    PopContextStack(1);
}

// One item of kind `i` (of a repeating pattern of 20): a struct holding an
// array of four structs, a method value bound to a new struct, or a plain
// struct. Adds the objects made to `made`.
RValue MakeItem(int i, int& made) {
    switch (i % 20) {
    case 0: {
        VXObjectBase* s = NewStruct();
        RValue* arr = s->FindOrAllocValue("arr");
        for (int k = 0; k < 4; ++k) SetElement(s, arr, k, ObjectValue(NewStruct()));
        made += 6;  // struct, array, four structs
        return ObjectValue(s);
    }
    case 1: {
        RValue m;
        SetUndefined(&m);
        VXSetScriptRef(&m);
        static_cast<CScriptRef*>(m.pObj)->SetBoundSelf(NewStruct());
        made += 2;
        return m;
    }
    default:
        made += 1;
        return ObjectValue(NewStruct());
    }
}

RValue* LiveArray() { return g_pGlobal->FindOrAllocValue("live"); }

void MakeGlobal() {
    if (g_pGlobal != nullptr) return;
    Code_Variable_Init(0, 0, 0);
    GC_LoadGameBegin();
    g_pGlobal = VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    GC_SetupGlobalObject(g_pGlobal);
    GC_LoadGameEnd();
}

// Empties the heap (everything but the global object and its container),
// forgets the collector's statistics, then builds the world and ages it with
// full collections. Untimed.
void ResetAndBuildWorld() {
    MakeGlobal();
    FREE_RValue(LiveArray());
    SetUndefined(LiveArray());
    for (int i = 0; i < 2; ++i) DoFullGC();
    g_GenToCollect = 0;
    g_GenToCollectHint = -1;
    g_GClastnumslotobjects = -1;
    g_GCminrefstotest = 0;
    for (auto& G : g_GCGens) {
        G.m_lastFrame = -1;
        G.m_baselineMarked = G.m_baselineFreed = G.m_objectsTouched = G.m_objectsCollected = 0;
        G.m_efficiency = g_GCinitialcollectionefficiency;
        G.m_traversalTime = G.m_prevTraversalTime = -1;
    }
    RValue* live = LiveArray();
    int made = 0;
    for (int h = 0; h < kHolders; ++h) {
        VXObjectBase* holder = NewStruct();
        SetElement(g_pGlobal, live, h, ObjectValue(holder));
        RValue* items = holder->FindOrAllocValue("items");
        for (int i = 0; i < kItemsPerHolder; ++i) SetElement(holder, items, i, MakeItem(i, made));
    }
    // Old by now: full collections promote the survivors.
    for (int i = 0; i < 4; ++i) DoFullGC();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double Median(const std::vector<double>& v) { return Percentile(v, 0.5); }
double Mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}
double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Figures of each repetition, for the summary.
std::vector<double> g_stepMedians, g_stepMeans, g_stepP99s, g_fullPerMs, g_walkPerMs;
std::vector<double> g_stepCpuMedians, g_stepCpuMeans, g_stepCpuP99s;
// Live objects before the first frame and after the last (the collector
// falling behind the allocation shows here, not in the step times).
std::vector<double> g_liveBefore, g_liveAfter;

// One frame: 10^4 new objects (for every kKeepEvery of them a new item
// replaces an element of an old holder's array), then the collection step,
// which alone is timed. KV_GC_BENCH_TRACE=1 prints the slow steps and the
// collections' ends, KV_GC_BENCH_TRACE=2 every step too.
void BM_FrameStep(benchmark::State& state) {
    ResetAndBuildWorld();
    g_liveBefore.push_back(double(g_slotObjects.Count()));
    g_GC_opt_targetframeexectime = 100;
    RValue* live = LiveArray();
    const bool trace = std::getenv("KV_GC_BENCH_TRACE") != nullptr;
    // KV_GC_BENCH_PACED=1 paces the frames at 60 a second, as the frame loop
    // does (the free thread reads the frame rate for its looks); otherwise
    // they run back to back, a frame's work apart.
    const bool paced = std::getenv("KV_GC_BENCH_PACED") != nullptr;
    g_GCFrameTiming.fps = paced ? 60.0 : 0.0;
    double frameStartUs = NowUs();
    std::vector<double> steps, stepsCpu;
    steps.reserve(kFrames);
    stepsCpu.reserve(kFrames);
    int frame = 0;
    // The objects to free grow (and copy) only in a step that sweeps more
    // than any sweep before: such steps and the largest capacity.
    int grows = 0;
    double growStepMaxUs = 0;
    for (auto _ : state) {
        if (paced) {
            while (NowUs() - frameStartUs < 1e6 / 60) std::this_thread::sleep_for(std::chrono::microseconds(200));
            frameStartUs = NowUs();
        }
        int made = 0, nextKept = 0;
        for (int i = 0; made < kNewPerFrame; ++i) {
            RValue item = MakeItem(i, made);
            if (made > nextKept) {
                nextKept += kKeepEvery;
                VXObjectBase* holder = live->pRefArray->m_Array[(frame * 7 + i) % kHolders].pObj;
                SetElement(holder, holder->FindOrAllocValue("items"), (frame * 13 + i) % kItemsPerHolder, item);
            }
        }
        ++frame;
        const int touchedBefore = g_objectstouched, handedBefore = g_ObjectsToGCSize, stateBefore = g_GCstate;
        const int capacityBefore = g_ObjectsToGCCapacity;
        const double startCpu = ThreadCpuUs();
        const double start = NowUs();
        DoGenerationalGC(-1);
        const double us = NowUs() - start;
        const double cpuUs = ThreadCpuUs() - startCpu;
        stepsCpu.push_back(cpuUs);
        steps.push_back(us);
        if (g_ObjectsToGCCapacity != capacityBefore) {
            ++grows;
            growStepMaxUs = std::max(growStepMaxUs, us);
        }
        state.SetIterationTime(us / 1e6);
        if (trace && std::getenv("KV_GC_BENCH_TRACE")[0] == '2')
            std::printf(
                "  step %d: %.0f us (cpu %.0f), state %d->%d, marked %d, refs %d/%d, handed %d, roots %d/%d %d/%d\n",
                frame, us, cpuUs, stateBefore, g_GCstate, g_objectstouched - touchedBefore, g_consideringGCRef,
                g_numGCRefs, g_ObjectsToGCSize - handedBefore, g_GCGens[0].m_pRootSet->GetCount(),
                g_GCGens[0].m_pRootSet->GetCapacity(), g_GCGens[1].m_pRootSet->GetCount(),
                g_GCGens[1].m_pRootSet->GetCapacity());
        if (trace && g_fDidGC)
            std::printf("  frame %d: collection of generation %d done: touched %d, freed %d, live %d\n", frame,
                        g_LastGenCollected, g_objectstouched, g_GCGens[g_LastGenCollected].m_objectsCollected,
                        g_slotObjects.Count());
        if (trace && us > 1000)
            std::printf(
                "  frame %d: %.0f us, generation %d, state %d, done %d, refs %d/%d, touched %d, live %d, "
                "batch %lld, filter %lld, dispose %lld, sweep %lld, roots %lld, compact %lld\n",
                frame, us, g_GCcollectinggen, g_GCstate, int(g_fDidGC), g_consideringGCRef, g_numGCRefs,
                g_objectstouched, g_slotObjects.Count(), (long long)g_GCfreeBatchElapsedTime,
                (long long)g_GCfilterElapsedTime, (long long)g_GCdisposeElapsedTime, (long long)g_GCsweepElapsedTime,
                (long long)g_GCpromoteRootsElapsedTime, (long long)g_GCcompactElapsedTime);
    }
    WaitForGCThread();
    g_GCFrameTiming.fps = 0.0;
    const double median = Median(steps), p99 = Percentile(steps, 0.99);
    g_stepMedians.push_back(median);
    g_stepMeans.push_back(Mean(steps));
    g_stepP99s.push_back(p99);
    g_stepCpuMedians.push_back(Median(stepsCpu));
    g_stepCpuMeans.push_back(Mean(stepsCpu));
    g_stepCpuP99s.push_back(Percentile(stepsCpu, 0.99));
    g_liveAfter.push_back(double(g_slotObjects.Count()));
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    state.counters["max_us"] = Max(steps);
    state.counters["cpu_median_us"] = Median(stepsCpu);
    state.counters["cpu_p99_us"] = Percentile(stepsCpu, 0.99);
    double cpuTotal = 0;
    for (double us : stepsCpu) cpuTotal += us;
    state.counters["cpu_total_ms"] = cpuTotal / 1000.0;
    state.counters["live_objects"] = double(g_slotObjects.Count());
    state.counters["handover_grows"] = grows;
    state.counters["handover_grow_step_max_us"] = growStepMaxUs;
    state.counters["handover_capacity_mb"] = double(g_ObjectsToGCCapacity) * sizeof(VXObjectBase*) / 1048576.0;
}
BENCHMARK(BM_FrameStep)->UseManualTime()->Iterations(kFrames)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);

// Times `pass` (which returns the objects it reached) over a freshly built
// world, `prepare` running untimed before each pass. Records objects per
// millisecond for the summary.
template <typename Prepare, typename Pass>
void TimePasses(benchmark::State& state, std::vector<double>& perMsOut, Prepare prepare, Pass pass) {
    ResetAndBuildWorld();
    double objects = 0, totalUs = 0;
    for (auto _ : state) {
        prepare();
        const double start = NowUs();
        objects = double(pass());
        const double us = NowUs() - start;
        totalUs += us;
        state.SetIterationTime(us / 1e6);
    }
    const double perMs = objects * double(state.iterations()) / (totalUs / 1000.0);
    perMsOut.push_back(perMs);
    state.counters["objects"] = objects;
    state.counters["objects_per_ms"] = perMs;
}

// A complete collection of every generation.
void BM_FullCollection(benchmark::State& state) {
    TimePasses(
        state, g_fullPerMs, [] {},
        [] {
            DoFullGC();
            return g_objectstouched;
        });
}

// Reference: a plain walk of the same graph over what each object holds (a
// visited byte per slot and a work list, both sized before the timed
// region), without marking or sweeping.
void BM_ReferenceWalk(benchmark::State& state) {
    std::vector<uint8_t> seen;
    std::vector<VXObjectBase*> work;
    auto prepare = [&] {
        seen.assign(size_t(g_slotObjects.Capacity()), 0);
        work.clear();
        work.reserve(size_t(g_slotObjects.Count()));
    };
    TimePasses(state, g_walkPerMs, prepare, [&] {
        size_t visited = 0;
        auto push = [&](VXObjectBase* o) {
            if (o != nullptr && o->m_slot >= 0 && !seen[size_t(o->m_slot)]) {
                seen[size_t(o->m_slot)] = 1;
                ++visited;
                work.push_back(o);
            }
        };
        push(g_pGlobal);
        while (!work.empty()) {
            VXObjectBase* o = work.back();
            work.pop_back();
            ForEachHeldObject(o, push);
        }
        benchmark::DoNotOptimize(visited);
        return visited;
    });
}

BENCHMARK(BM_FullCollection)->UseManualTime()->Iterations(3)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceWalk)->UseManualTime()->Iterations(3)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

void Row(const char* name, double ours, double reference, bool higherIsBetter, double goal, const char* unit) {
    const double ratio = reference > 0 ? ours / reference : 0;
    const bool met = higherIsBetter ? ratio >= goal : ratio <= goal;
    std::printf("%-38s %12.1f %12.1f %8.2f   %s %-6.2f %s   (%s)\n", name, ours, reference, ratio,
                higherIsBetter ? ">=" : "<=", goal, met ? "met" : "NOT MET", unit);
}

void PrintSummary() {
    if (g_stepMedians.empty() && g_fullPerMs.empty()) return;
    std::printf("\nCollector summary (median of %d repetitions, heap rebuilt for each; %s build)\n", kRepetitions,
#ifdef NDEBUG
                "optimised"
#else
                "debug"
#endif
    );
    std::printf("%-38s %12s %12s %8s   %-9s %s\n", "name", "ours", "reference", "ratio", "goal", "met");
    if (!g_stepMedians.empty()) {
        // Each figure is the median over the repetitions of that
        // repetition's figure; the worst repetition follows.
        const double budget = kStepBudget;
        Row("step CPU median vs budget", Median(g_stepCpuMedians), budget, false, 1.0, "us");
        Row("step CPU mean vs 150 us", Median(g_stepCpuMeans), kStepCpuMeanGoal, false, 1.0, "us");
        Row("step CPU mean, worst repetition", Max(g_stepCpuMeans), kStepCpuMeanGoal, false, 1.0, "us");
        Row("step CPU p99 vs 250 us", Median(g_stepCpuP99s), kStepCpuP99Goal, false, 1.0, "us");
        Row("step CPU p99, worst repetition", Max(g_stepCpuP99s), kStepCpuP99Goal, false, 1.0, "us");
        // The wall clock counts the time the thread waited for a processor
        // too (on a loaded machine, milliseconds): shown against the same
        // figures for comparison.
        Row("step wall median vs budget", Median(g_stepMedians), budget, false, 1.0, "us");
        Row("step wall mean vs 150 us", Median(g_stepMeans), kStepCpuMeanGoal, false, 1.0, "us");
        Row("step wall p99 vs 250 us", Median(g_stepP99s), kStepCpuP99Goal, false, 1.0, "us");
        Row("live objects after / before", Median(g_liveAfter), Median(g_liveBefore), false, kLiveGrowthGoal,
            "objects");
        std::vector<double> growth;
        for (size_t i = 0; i < g_liveAfter.size() && i < g_liveBefore.size(); ++i)
            growth.push_back(g_liveAfter[i] / g_liveBefore[i]);
        Row("live growth, worst repetition", Max(growth), 1.0, false, kLiveGrowthGoal, "after / before");
    }
    if (!g_fullPerMs.empty() && !g_walkPerMs.empty())
        Row("full collection vs plain walk", Median(g_fullPerMs), Median(g_walkPerMs), true, kFullBeforeRatio,
            "objects/ms");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary();
    benchmark::Shutdown();
    return 0;
}
