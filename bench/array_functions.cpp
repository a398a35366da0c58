// Array built-ins against references measured in the same run:
//  - array_sort's engine (a stable merge sort over a snapshot, safe against
//    comparisons that resize the array) against the C library's qsort over
//    the array's own cells with the same comparison (goal: ratio <= 2.0);
//  - array_push one value at a time through the built-in (a checked
//    built-in call per element) against std::vector<RValue>::push_back
//    (goal: ratio <= 6.0 at every size; growth by half keeps it amortised
//    constant, so the ratio does not climb with the size).
// The summary prints time(ours) / time(reference) for each pair.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/reference_values.h"
#include "runtime/core/random.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/conversion.h"
#include "runtime/stdlib/array_functions.h"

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

void BM_Kv_Sort(benchmark::State& state) {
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

void BM_Ref_Sort(benchmark::State& state) {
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

void BM_Kv_Push(benchmark::State& state) {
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

void BM_Ref_Push(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        std::vector<RValue> vec = PushRealsToVector(n);
        benchmark::DoNotOptimize(vec.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_Kv_Sort)->Arg(1000)->Arg(100000);
BENCHMARK(BM_Ref_Sort)->Arg(1000)->Arg(100000);
BENCHMARK(BM_Kv_Push)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Ref_Push)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("BM_Kv_", "BM_Ref_", "array built-in time / reference time (qsort, std::vector)");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
