// Compiled-code arithmetic on VXRValue against the same loops on plain
// doubles and ints: real and int32 kernels with a comparison each step.
// Goal: VXRValue within 1.5x of the plain loops (ratio <= 1.50).
#include "runtime/script/value/vxrvalue.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ratio_reporter.h"

namespace {

constexpr int kSteps = 1024;  // steps per benchmark iteration

// Keeps every step's result without forcing the value out to memory.
inline void Keep(double& d) { benchmark::DoNotOptimize(d); }
inline void Keep(int& i) { benchmark::DoNotOptimize(i); }
// A value's payload is kept as what its kind says it is, as the plain loops
// keep theirs (reading a real's bits as an integer would force the value
// through memory, which the plain loops are not asked to do).
inline void Keep(VXRValue& v) {
    if (v.kind == VALUE_REAL) {
        double d = v.val;
        benchmark::DoNotOptimize(d);
    } else {
        int64_t bits = v.v64;
        benchmark::DoNotOptimize(bits);
    }
}

// a = a * b + c; a = a - c * 0.5; if (a > 100) a = a / 3
// (on locals, as compiled script code holds them).
template <typename T>
void RealKernel(T& io, const T& b0, const T& c0) {
    T a = io;
    const T b = b0;
    const T c = c0;
    for (int i = 0; i < kSteps; ++i) {
        a = a * b + c;
        a = a - c * 0.5;
        if (a > 100.0) a = a / 3.0;
        Keep(a);
    }
    io = a;
}

// x = x * 31 + i; x = x % 65521; if (x < 1000) x = x + 7
template <typename T>
void IntKernel(T& io) {
    T x = io;
    for (int i = 0; i < kSteps; ++i) {
        x = x * 31 + i;
        x = x % 65521;
        if (x < 1000) x = x + 7;
        Keep(x);
    }
    io = x;
}

void BM_RealPlain(benchmark::State& state) {
    double a = 1.0;
    const double b = 0.999999, c = 0.25;
    for (auto _ : state) RealKernel(a, b, c);
    benchmark::DoNotOptimize(a);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}

void BM_RealVXRValue(benchmark::State& state) {
    VXRValue a(1.0);
    const VXRValue b(0.999999), c(0.25);
    for (auto _ : state) RealKernel(a, b, c);
    benchmark::DoNotOptimize(a);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}

void BM_Int32Plain(benchmark::State& state) {
    int x = 1;
    for (auto _ : state) IntKernel(x);
    benchmark::DoNotOptimize(x);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}

void BM_Int32VXRValue(benchmark::State& state) {
    VXRValue x(1);
    for (auto _ : state) IntKernel(x);
    benchmark::DoNotOptimize(x);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}

BENCHMARK(BM_RealPlain)->Repetitions(5);
BENCHMARK(BM_RealVXRValue)->Repetitions(5);
BENCHMARK(BM_Int32Plain)->Repetitions(5);
BENCHMARK(BM_Int32VXRValue)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("VXRValue arithmetic / the same loops on plain C++ numbers:");
    reporter.AddPair("real", "BM_RealVXRValue", "BM_RealPlain", 1.5)
        .AddPair("int32", "BM_Int32VXRValue", "BM_Int32Plain", 1.5);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
