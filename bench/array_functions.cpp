// Array built-ins against references measured in the same run:
//  - array_sort's engine (a stable merge sort over a snapshot, safe against
//    comparisons that resize the array) against the C library's qsort over
//    the array's own cells with the same comparison (goal: ratio <= 2.0);
//  - array_push one value at a time through the built-in (a checked
//    built-in call per element) against std::vector<RValue>::push_back
//    (goal: ratio <= 6.0), and its time per element at 100000 elements
//    against 1000 (growth by half keeps it amortised constant: goal <= 1.5).
// The summary prints time(ours) / time(reference) for each pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/random.h"
#include "runtime/script/array.h"
#include "runtime/script/conversion.h"
#include "runtime/stdlib/array_functions.h"
#include "runtime/stdlib/array_ops.h"

namespace {

// n reals in a fixed pseudo-random order.
std::vector<RValue> RandomReals(int n) {
    InitRandom(5);
    std::vector<RValue> values(static_cast<size_t>(n));
    for (RValue& v : values) {
        v.val = fVXRandom(1000.0);
        v.flags = 0;
        v.kind = VALUE_REAL;
    }
    return values;
}

RefDynamicArrayOfRValue* ArrayOfReals(const std::vector<RValue>& values) {
    RefDynamicArrayOfRValue* array = NewScriptArray(int(values.size()));
    std::memcpy(static_cast<void*>(array->m_Array), values.data(), sizeof(RValue) * values.size());
    return array;
}

void BM_ArraySort_Ascending(benchmark::State& state) {
    const std::vector<RValue> values = RandomReals(int(state.range(0)));
    RefDynamicArrayOfRValue* array = ArrayOfReals(values);
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(array->m_Array), values.data(), sizeof(RValue) * values.size());
        ArraySort(array, cmp_ascending);
        benchmark::DoNotOptimize(array->m_Array);
    }
    DestroyArrayProxy(array->m_pProxy);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

int QsortAscending(const void* a, const void* b) {
    return VXCompareVal(*static_cast<const RValue*>(a), *static_cast<const RValue*>(b), g_KVLMathEpsilon, false);
}

void BM_Qsort_Ascending(benchmark::State& state) {
    const std::vector<RValue> values = RandomReals(int(state.range(0)));
    RefDynamicArrayOfRValue* array = ArrayOfReals(values);
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(array->m_Array), values.data(), sizeof(RValue) * values.size());
        std::qsort(array->m_Array, values.size(), sizeof(RValue), QsortAscending);
        benchmark::DoNotOptimize(array->m_Array);
    }
    DestroyArrayProxy(array->m_pProxy);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ArrayPush_Builtin(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        RValue args[2] = {};
        args[0].pRefArray = NewScriptArray(0);
        args[0].kind = VALUE_ARRAY;
        args[1].kind = VALUE_REAL;
        RValue result = {};
        for (int i = 0; i < n; ++i) {
            args[1].val = i;
            F_ArrayPush(result, nullptr, nullptr, 2, args);
        }
        benchmark::DoNotOptimize(args[0].pRefArray->m_Array);
        DestroyArrayProxy(args[0].pRefArray->m_pProxy);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_StdVector_PushBack(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        std::vector<RValue> vec;
        for (int i = 0; i < n; ++i) {
            RValue v{};
            v.val = i;
            vec.push_back(v);
        }
        benchmark::DoNotOptimize(vec.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_ArraySort_Ascending)->Arg(1000)->Arg(100000);
BENCHMARK(BM_Qsort_Ascending)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ArrayPush_Builtin)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StdVector_PushBack)->Arg(10000);

std::map<std::string, double> g_times;  // time per iteration (ns) by run name

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration) g_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

void PrintRatio(const char* label, const std::string& ours, const std::string& ref, double goal) {
    auto a = g_times.find(ours);
    auto b = g_times.find(ref);
    if (a == g_times.end() || b == g_times.end() || b->second <= 0) return;
    const double ratio = a->second / b->second;
    std::printf("  %-30s %12.1f ns vs %12.1f ns  ratio %.2f (goal <= %.1f)%s\n", label, a->second, b->second,
                ratio, goal, ratio <= goal ? "" : "  MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime ours / reference:\n");
    for (const char* n : {"1000", "100000"}) {
        const std::string suffix = std::string("/") + n;
        PrintRatio(("array_sort / qsort" + suffix).c_str(), "BM_ArraySort_Ascending" + suffix,
                   "BM_Qsort_Ascending" + suffix, 2.0);
    }
    PrintRatio("array_push / push_back/10000", "BM_ArrayPush_Builtin/10000", "BM_StdVector_PushBack/10000", 6.0);
    // Per element: the 100000 run's time / 100 against the 1000 run's.
    auto big = g_times.find("BM_ArrayPush_Builtin/100000");
    if (big != g_times.end()) g_times["BM_ArrayPush_Builtin/100000 per 1000"] = big->second / 100.0;
    PrintRatio("array_push 100000 / 1000, per element", "BM_ArrayPush_Builtin/100000 per 1000",
               "BM_ArrayPush_Builtin/1000", 1.5);
    benchmark::Shutdown();
    return 0;
}
