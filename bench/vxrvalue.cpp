// Compiled-code arithmetic on VXRValue against the same loops on plain
// doubles and ints: real and int32 kernels with a comparison each step.
// Goal: VXRValue within 3x of the plain loops (ratio <= 3.00).
#include "runtime/script/vxrvalue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSteps = 1024;  // steps per benchmark iteration

// Keeps every step's result without forcing the value out to memory.
inline void Keep(double& d) { benchmark::DoNotOptimize(d); }
inline void Keep(int& i) { benchmark::DoNotOptimize(i); }
inline void Keep(VXRValue& v) {
    int64_t bits = v.v64;
    benchmark::DoNotOptimize(bits);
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

BENCHMARK(BM_RealPlain);
BENCHMARK(BM_RealVXRValue);
BENCHMARK(BM_Int32Plain);
BENCHMARK(BM_Int32VXRValue);

// Console reporter that remembers each benchmark's time per iteration (the
// median when repetitions are asked for) for the summary.
std::map<std::string, double> g_times;

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) continue;
            std::string name = r.run_name.str();
            if (median || g_times.find(name) == g_times.end()) g_times[name] = r.GetAdjustedRealTime();
        }
    }
};

void PrintRatio(const char* label, const char* ours, const char* reference) {
    const auto a = g_times.find(ours);
    const auto b = g_times.find(reference);
    if (a == g_times.end() || b == g_times.end() || b->second <= 0) return;
    std::printf("  %-6s VXRValue %8.1f ns vs plain %8.1f ns per %d steps  ratio %.2f (goal <= 3.00)\n", label,
                a->second, b->second, kSteps, a->second / b->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nVXRValue arithmetic against plain C++ numbers:\n");
    PrintRatio("real", "BM_RealVXRValue", "BM_RealPlain");
    PrintRatio("int32", "BM_Int32VXRValue", "BM_Int32Plain");
    benchmark::Shutdown();
    return 0;
}
