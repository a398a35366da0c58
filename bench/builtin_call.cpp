// A built-in called the way compiled code calls it (through the registry by
// index, three arguments) against calling the same function directly from
// C++, and against a plain C++ function on doubles, in one run.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "runtime/kvl/kvl.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/vxrvalue.h"

namespace {

// The built-in: the sum of its three arguments, read through the accessors.
void F_BenchSum3(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    result.val = VXGetReal(args, 0) + VXGetReal(args, 1) + VXGetReal(args, 2);
    result.kind = VALUE_REAL;
}

__attribute__((noinline)) double PlainSum3(double a, double b, double c) { return a + b + c; }

SVXBuiltinRecord g_sum3{"bench_sum3", -1};

void Register() {
    Function_Add("bench_sum3", F_BenchSum3, 3, false);
    Code_Function_Find("bench_sum3", &g_sum3.index);
}

void BM_Builtin_Registry(benchmark::State& state) {
    VXRValue a(1.5), b(2.0), c(3);
    VXRValue* args[] = {&a, &b, &c};
    VXRValue result;
    for (auto _ : state) {
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, 3, g_sum3.index, args);
        benchmark::DoNotOptimize(result.val);
        a.val += 1.0;
    }
}
BENCHMARK(BM_Builtin_Registry);

void BM_Builtin_Facade(benchmark::State& state) {
    VXRValue a(1.5), b(2.0), c(3);
    double sum = 0;
    for (auto _ : state) {
        VXRValue r = ::kvl::CallBuiltin(nullptr, nullptr, g_sum3, a, b, c);
        sum += r.val;
        a.val += 1.0;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Builtin_Facade);

// The same function called directly with a ready argument block.
void BM_Builtin_Direct(benchmark::State& state) {
    RValue block[3];
    block[0] = VXRValue(1.5);
    block[1] = VXRValue(2.0);
    block[2] = VXRValue(3);
    RValue result;
    SetUndefined(&result);
    TRoutine volatile fn = F_BenchSum3;
    for (auto _ : state) {
        fn(result, nullptr, nullptr, 3, block);
        benchmark::DoNotOptimize(result.val);
        block[0].val += 1.0;
    }
}
BENCHMARK(BM_Builtin_Direct);

void BM_PlainCpp(benchmark::State& state) {
    double a = 1.5, b = 2.0, c = 3;
    for (auto _ : state) {
        double r = PlainSum3(a, b, c);
        benchmark::DoNotOptimize(r);
        a += 1.0;
    }
}
BENCHMARK(BM_PlainCpp);

}  // namespace

int main(int argc, char** argv) {
    Register();
    KvRatioReporter reporter("Time through the call protocol / direct:");
    reporter.AddPair("registry call / direct call of built-in", "BM_Builtin_Registry", "BM_Builtin_Direct")
        .AddPair("facade call / direct call of built-in", "BM_Builtin_Facade", "BM_Builtin_Direct")
        .AddPair("registry call / plain C++ on doubles", "BM_Builtin_Registry", "BM_PlainCpp");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
