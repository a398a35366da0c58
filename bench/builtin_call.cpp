// A built-in called the way compiled code calls it (through the registry by
// index, three arguments) against calling the same function directly from
// C++, and against a plain C++ function on doubles, in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "runtime/script/arguments.h"
#include "runtime/script/kvl.h"
#include "runtime/script/registry.h"
#include "runtime/script/vxrvalue.h"

namespace {

// The built-in: the sum of its three arguments, read through the accessors.
void F_BenchSum3(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result.val = VXGetReal(args, 0) + VXGetReal(args, 1) + VXGetReal(args, 2);
    result.kind = VALUE_REAL;
}

__attribute__((noinline)) double PlainSum3(double a, double b, double c) { return a + b + c; }

SVXBuiltinRecord g_sum3{"bench_sum3", -1};

void Register()
{
    Function_Add("bench_sum3", F_BenchSum3, 3, false);
    Code_Function_Find("bench_sum3", &g_sum3.index);
}

void BM_Builtin_Registry(benchmark::State& state)
{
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

void BM_Builtin_Facade(benchmark::State& state)
{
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
void BM_Builtin_Direct(benchmark::State& state)
{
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

void BM_PlainCpp(benchmark::State& state)
{
    double a = 1.5, b = 2.0, c = 3;
    for (auto _ : state) {
        double r = PlainSum3(a, b, c);
        benchmark::DoNotOptimize(r);
        a += 1.0;
    }
}
BENCHMARK(BM_PlainCpp);

std::map<std::string, double> g_times;

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration) g_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

void PrintRatio(const char* label, const std::string& ours, const std::string& ref)
{
    auto a = g_times.find(ours);
    auto b = g_times.find(ref);
    if (a == g_times.end() || b == g_times.end() || b->second <= 0) return;
    std::printf("  %-40s %8.2f ns vs %8.2f ns  ratio %.2f\n", label, a->second, b->second, a->second / b->second);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Register();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime through the call protocol / direct:\n");
    PrintRatio("registry call / direct call of built-in", "BM_Builtin_Registry", "BM_Builtin_Direct");
    PrintRatio("facade call / direct call of built-in", "BM_Builtin_Facade", "BM_Builtin_Direct");
    PrintRatio("registry call / plain C++ on doubles", "BM_Builtin_Registry", "BM_PlainCpp");
    benchmark::Shutdown();
    return 0;
}
