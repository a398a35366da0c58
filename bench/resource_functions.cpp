// "script_execute" of a compiled three-argument script against calling the
// script's function directly, and "script_execute_ext" with 200 elements
// against the same direct call with 200 arguments.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/gamelib/resource_functions.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/game_tables.h"

namespace {

// The script: the sum of its arguments. Aligned so that where the linker
// puts it (which moves with unrelated code) does not change both sides'
// timings from build to build.
[[gnu::aligned(64)]] VXRValue& Sum(CInstance*, CInstance*, VXRValue& result, int argc, VXRValue** args) {
    double sum = 0;
    // Reads `val` without looking at `kind`, so every argument must be a real. The bound is
    // `argc`, which lets one body serve both the 3 and the 200 argument runs; with no arguments
    // the result is 0.
    for (int i = 0; i < argc; ++i) sum += args[i]->val;
    result.val = sum;
    result.kind = VALUE_REAL;
    return result;
}

SVXCodeEntry g_code[] = {{"kvl_Script_sum", {Sum}, nullptr}};
int g_execute = -1, g_executeExt = -1;

// Fills the script table and the two function indices, which stay -1 until the lookups at the end,
// so main calls this before any benchmark runs.
void Start() {
    testtables::LoadCompiledApp(nullptr, nullptr);
    g_pKVLFuncs = g_code;
    g_nKVLFuncs = 1;
    g_fVXC = true;
    testtables::AddScript(0, false);
    InitResourceFunctions();
    Code_Function_Find("script_execute", &g_execute);
    Code_Function_Find("script_execute_ext", &g_executeExt);
}

void BM_ScriptExecute(benchmark::State& state) {
    // The first argument selects the script and the other three are its operands, hence a count of
    // 4 here against 3 in the direct call. The first pass sums 1.5 + 2 + 3 = 6.5, the next 7.5.
    VXRValue id(100000.0), a(1.5), b(2.0), c(3);
    VXRValue* args[] = {&id, &a, &b, &c};
    VXRValue result;
    for (auto _ : state) {
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, 4, g_execute, args);
        benchmark::DoNotOptimize(result.val);
        a.val += 1.0;
    }
}
BENCHMARK(BM_ScriptExecute);

void BM_DirectScript(benchmark::State& state) {
    VXRValue a(1.5), b(2.0), c(3);
    VXRValue* args[] = {&a, &b, &c};
    VXRValue result;
    // The volatile pointer is reloaded on each pass, which keeps the compiler from inlining Sum
    // and timing no call at all.
    PFUNC_KVL_SCRIPT volatile fn = Sum;
    for (auto _ : state) {
        fn(nullptr, nullptr, result, 3, args);
        benchmark::DoNotOptimize(result.val);
        a.val += 1.0;
    }
}
BENCHMARK(BM_DirectScript);

constexpr int kElements = 200;

void BM_ScriptExecuteExt(benchmark::State& state) {
    VXRValue id(100000.0), array;
    RefDynamicArrayOfRValue* elements = NewScriptArray(kElements);
    VXSetArray(&array, elements);
    VXRValue* args[] = {&id, &array};
    VXRValue result;
    for (auto _ : state) {
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, 2, g_executeExt, args);
        benchmark::DoNotOptimize(result.val);
        // Changes one input per pass, as the direct 200-argument loop does, so this cost falls on
        // both sides of the ratio.
        elements->m_Array[0].val += 1.0;
    }
}
BENCHMARK(BM_ScriptExecuteExt);

void BM_DirectScript200(benchmark::State& state) {
    std::vector<VXRValue> values(kElements, VXRValue(0.0));
    std::vector<VXRValue*> args;
    // These pointers refer into `values`, which must not grow from here on, as a reallocation
    // would leave them dangling.
    for (VXRValue& v : values) args.push_back(&v);
    VXRValue result;
    PFUNC_KVL_SCRIPT volatile fn = Sum;
    for (auto _ : state) {
        fn(nullptr, nullptr, result, kElements, args.data());
        benchmark::DoNotOptimize(result.val);
        values[0].val += 1.0;
    }
}
BENCHMARK(BM_DirectScript200);

}  // namespace

int main(int argc, char** argv) {
    Start();
    KvRatioReporter reporter("Time of the built-in / calling the script directly:");
    // The last number is the highest ratio that meets the goal: with a direct call of 10 ns,
    // script_execute may take up to 20 ns.
    reporter.AddPair("script_execute, 3 arguments / direct", "BM_ScriptExecute", "BM_DirectScript", 2.0)
        .AddPair("script_execute_ext, 200 elements / direct", "BM_ScriptExecuteExt", "BM_DirectScript200", 3.0);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
