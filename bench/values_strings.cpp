// Script strings and arrays against the standard library in the same run:
//  - copying and releasing a string value against copying and releasing a
//    std::shared_ptr<std::string> (goal: ratio <= 1.0);
//  - growing an array one element at a time and reading it back by index
//    against std::vector (goal: ratio <= 3.0).
// The summary prints time(ours) / time(reference) for each pair.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/reference_values.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"

namespace {

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------

void BM_StringValue_CopyRelease(benchmark::State& state) {
    RValue src{};
    VXSetString(&src, "a text shared between values");
    RValue dst{};
    for (auto _ : state) {
        COPY_RValue(&dst, &src);
        benchmark::DoNotOptimize(dst);
        FREE_RValue(&dst);
        benchmark::ClobberMemory();
    }
    FREE_RValue(&src);
}

void BM_SharedPtrString_CopyRelease(benchmark::State& state) {
    auto src = std::make_shared<std::string>("a text shared between values");
    for (auto _ : state) {
        std::shared_ptr<std::string> dst = src;
        benchmark::DoNotOptimize(dst);
        dst.reset();
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_StringValue_CopyRelease);
BENCHMARK(BM_SharedPtrString_CopyRelease);

// ---------------------------------------------------------------------------
// Arrays: n writes at the end (growth), then n reads by index.
// ---------------------------------------------------------------------------

// Script writes a[i] = i for i in 0..n-1 (exact growth), then sums a[i].
void BM_Array_SetGrowAndIndex(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        RValue var{};
        RValue v{};
        for (int i = 0; i < n; ++i) {
            v.val = i;
            SET_RValue(&var, &v, nullptr, i);
        }
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += ARRAY_RVAL_RValue(&var, i)->val;
        benchmark::DoNotOptimize(sum);
        DestroyArrayProxy(var.pRefArray->m_pProxy);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Array pushes: the element cell for writing with growth by half.
void BM_Array_PushAndIndex(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        RValue var{};
        var.pRefArray = ARRAY_RefAlloc();
        var.kind = VALUE_ARRAY;
        var.pRefArray->m_flags |= ARRAY_FLAG_GROW_HALF;
        for (int i = 0; i < n; ++i) {
            RValue* cell = ARRAY_LVAL_RValue(&var, i);
            cell->val = i;
            cell->kind = VALUE_REAL;
        }
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += ARRAY_RVAL_RValue(&var, i)->val;
        benchmark::DoNotOptimize(sum);
        DestroyArrayProxy(var.pRefArray->m_pProxy);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Reference: std::vector of 16-byte values, push_back then operator[].
void BM_StdVector_PushAndIndex(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        std::vector<RValue> vec = PushRealsToVector(n);
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += vec[size_t(i)].val;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_Array_SetGrowAndIndex)->Arg(100)->Arg(10000);
BENCHMARK(BM_Array_PushAndIndex)->Arg(100)->Arg(10000);
BENCHMARK(BM_StdVector_PushAndIndex)->Arg(100)->Arg(10000);

}  // namespace

int main(int argc, char** argv) {
    // The runtime always runs several threads (job workers, the collector's
    // free thread); the C++ library switches std::shared_ptr to atomic counts
    // only once a second thread has existed, so start one for a fair match.
    std::thread([] {}).join();
    KvRatioReporter reporter("Time ours / reference:");
    reporter.AddPair("string copy+release / shared_ptr", "BM_StringValue_CopyRelease", "BM_SharedPtrString_CopyRelease",
                     1.0);
    for (const char* n : {"100", "10000"}) {
        const std::string suffix = std::string("/") + n;
        reporter.AddPair("array a[i]=x, index / vector" + suffix, "BM_Array_SetGrowAndIndex" + suffix,
                         "BM_StdVector_PushAndIndex" + suffix, 3.0);
        reporter.AddPair("array push, index / vector" + suffix, "BM_Array_PushAndIndex" + suffix,
                         "BM_StdVector_PushAndIndex" + suffix, 3.0);
    }
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
