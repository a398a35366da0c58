// A user variable read by object target (the first active instance of an
// object with a parent, from the object's instance list) against the read of
// the same variable on that instance itself (Variable_GetValue_Direct). The
// goal (at most 1.5x) is for the common case, the object's first instance
// active; the second pair, without a goal, reads through an object whose
// first two instances are destroyed and deactivated. The summary prints the
// time ratios (ours / reference).
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/variable_access.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "tests/support/game_tables.h"

namespace {

constexpr int kReads = 1000;

// An object whose instances are [active, destroyed, deactivated], and one
// whose instances are [destroyed, deactivated, active], with the variable
// set on both active ones.
struct World {
    World() {
        testtables::LoadCompiledApp(nullptr, nullptr);
        InstallRuntimeServices();
        const int base = testtables::AddObject("obj_base", -1);
        object = testtables::AddObject("obj_ball", base);
        skipping = testtables::AddObject("obj_wall", base);
        running.Start();
        slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "bench_score");
        instance = Add(object, 0);
        Add(object, 0x1);
        Add(object, 0x2);
        Add(skipping, 0x1);
        Add(skipping, 0x2);
        skippingInstance = Add(skipping, 0);
    }
    CInstance* Add(int objectIndex, uint32_t flags) {
        CInstance* inst = testtables::CreateInstance(0, 0, nextId++, objectIndex, true);
        inst->m_Instflags |= flags;
        RValue v = RealRValue(3.0);
        Variable_SetValue_Direct(inst, slot, ARRAY_INDEX_NO_INDEX, &v);
        return inst;
    }
    testtables::RunningRoom running;
    int object = 0, skipping = 0, slot = 0, nextId = 100001;
    CInstance* instance = nullptr;
    CInstance* skippingInstance = nullptr;
};

World& TheWorld() {
    static World world;
    return world;
}

void ReadByObject(benchmark::State& state, int objectIndex) {
    World& w = TheWorld();
    RValue v = RealRValue(0);
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i) {
            Variable_GetValue(objectIndex, w.slot, ARRAY_INDEX_NO_INDEX, &v);
            benchmark::DoNotOptimize(v.val);
        }
    }
}

void ReadDirect(benchmark::State& state, CInstance* inst) {
    World& w = TheWorld();
    RValue v = RealRValue(0);
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i) {
            Variable_GetValue_Direct(inst, w.slot, ARRAY_INDEX_NO_INDEX, &v);
            benchmark::DoNotOptimize(v.val);
        }
    }
}

void BM_ReadByObjectTarget(benchmark::State& state) { ReadByObject(state, TheWorld().object); }
void BM_ReadDirect(benchmark::State& state) { ReadDirect(state, TheWorld().instance); }
void BM_ReadByObjectTargetSkipping(benchmark::State& state) { ReadByObject(state, TheWorld().skipping); }
void BM_ReadDirectSkipping(benchmark::State& state) { ReadDirect(state, TheWorld().skippingInstance); }

BENCHMARK(BM_ReadByObjectTarget);
BENCHMARK(BM_ReadDirect);
BENCHMARK(BM_ReadByObjectTargetSkipping);
BENCHMARK(BM_ReadDirectSkipping);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Time ratio, ours / reference:");
    reporter.AddPair("user variable by object target / Variable_GetValue_Direct", "BM_ReadByObjectTarget",
                     "BM_ReadDirect", 1.5);
    reporter.AddPair("the same past a destroyed and a deactivated instance", "BM_ReadByObjectTargetSkipping",
                     "BM_ReadDirectSkipping");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
