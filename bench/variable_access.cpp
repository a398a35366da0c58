// A user variable read by object target (the first active instance of an
// object with a parent, chosen from the object's instance list) against the
// read of the same variable on the instance itself
// (Variable_GetValue_Direct). The summary prints the time ratio (ours /
// reference; goal at most 1.5).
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

struct World {
    World() {
        testtables::LoadCompiledApp(nullptr, nullptr);
        InstallRuntimeServices();
        const int base = testtables::AddObject("obj_base", -1);
        object = testtables::AddObject("obj_ball", base);
        Run_Room = &room;
        // A destroyed and a deactivated one before the first active one.
        for (int i = 0; i < 2; ++i) {
            auto* inst = Instance_Create_StandIn(0, 0, 100001 + i, object, true);
            inst->m_Instflags |= i % 2 == 0 ? 0x1 : 0x2;
        }
        instance = Instance_Create_StandIn(0, 0, 100010, object, true);
        slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "bench_score");
        RValue v = RealRValue(3.0);
        Variable_SetValue_Direct(instance, slot, ARRAY_INDEX_NO_INDEX, &v);
    }
    CRoom room;
    int object = 0;
    CInstance* instance = nullptr;
    int slot = 0;
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_ReadByObjectTarget(benchmark::State& state) {
    World& w = TheWorld();
    RValue v = RealRValue(0);
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i) {
            Variable_GetValue(w.object, w.slot, ARRAY_INDEX_NO_INDEX, &v);
            benchmark::DoNotOptimize(v.val);
        }
    }
}

void BM_ReadDirect(benchmark::State& state) {
    World& w = TheWorld();
    RValue v = RealRValue(0);
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i) {
            Variable_GetValue_Direct(w.instance, w.slot, ARRAY_INDEX_NO_INDEX, &v);
            benchmark::DoNotOptimize(v.val);
        }
    }
}

BENCHMARK(BM_ReadByObjectTarget);
BENCHMARK(BM_ReadDirect);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Time ratio, ours / reference:");
    reporter.AddPair("user variable by object target / Variable_GetValue_Direct", "BM_ReadByObjectTarget",
                     "BM_ReadDirect", 1.5);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
