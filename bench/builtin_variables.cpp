// An instance's x read by its built-in id (the table's direct get, as
// compiled code reads built-ins of self, and the facade's KVL_BUILTIN form)
// against reading the float field itself.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/instance.h"
#include "runtime/kvl/kvl.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/gc/gc_container.h"
#include "tests/support/game_tables.h"

namespace {

// Times three ways to read x from one shared instance: by id through Variable_GetBuiltIn_Direct,
// through kvl::BuiltinVar, and straight from i_x. The first benchmark to run builds the instance
// in a function-local static, so the setup happens once, before a timed loop starts, and later
// calls reuse it. main then pairs both id-based reads with the field read as their common base.
CInstance* NewInstance() {
    static CInstance* inst = [] {
        testtables::LoadCompiledApp(nullptr, nullptr);  // collector, global object
        InstallRuntimeServices();
        CInstance* i = CInstance::Alloc(12.5f, 3, 100001, -1, false);
        AddGlobalObject(i);
        return i;
    }();
    return inst;
}

void BM_ReadXByIdRegistry(benchmark::State& state) {
    CInstance* inst = NewInstance();
    // The name is looked up once, ahead of the loop, so the timing covers only the get by id.
    const int id = Variable_BuiltIn_Find("x");
    RValue v{};
    v.kind = VALUE_REAL;
    for (auto _ : state) {
        benchmark::DoNotOptimize(inst);
        Variable_GetBuiltIn_Direct(inst, id, ARRAY_INDEX_NO_INDEX, &v);
        benchmark::DoNotOptimize(v.val);
    }
}

void BM_ReadXByIdFacade(benchmark::State& state) {
    CInstance* self = NewInstance();
    SVXVariableRecord x{"x", Variable_BuiltIn_Find("x")};
    for (auto _ : state) {
        benchmark::DoNotOptimize(self);
        double value = ::kvl::BuiltinVar(self, x).AsReal();
        benchmark::DoNotOptimize(value);
    }
}

void BM_ReadXByIdField(benchmark::State& state) {
    CInstance* inst = NewInstance();
    for (auto _ : state) {
        // Makes the compiler assume the pointer may have changed; without it the plain field load
        // could be hoisted out of the loop and nothing would be timed.
        benchmark::DoNotOptimize(inst);
        double value = inst->i_x;
        benchmark::DoNotOptimize(value);
    }
}

BENCHMARK(BM_ReadXByIdRegistry);
BENCHMARK(BM_ReadXByIdFacade);
BENCHMARK(BM_ReadXByIdField);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Time ratio, x read by built-in id / float field read:");
    // The strings must match the names of the registered functions.
    reporter.AddPair("x through the table", "BM_ReadXByIdRegistry", "BM_ReadXByIdField", 3.0)
        .AddPair("x through KVL_BUILTIN", "BM_ReadXByIdFacade", "BM_ReadXByIdField");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
