// Pooled blocks of 8-512 bytes from the memory manager against the C
// library's malloc/free (and calloc for cleared blocks), at 1 and 8 threads.
// Goal: the pools are not slower (ratio >= 1.00).
#include "runtime/core/memory_manager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kBatch = 64;  // blocks live at once per thread

// Sizes 8..512 and a free order, the same for both sides.
struct Pattern {
    size_t sizes[kBatch];
    int freeOrder[kBatch];
    Pattern()
    {
        uint32_t x = 12345;
        for (int i = 0; i < kBatch; i++) {
            x = x * 1664525u + 1013904223u;
            sizes[i] = 8 + (x >> 8) % 505;
            freeOrder[i] = i;
        }
        for (int i = kBatch - 1; i > 0; i--) {
            x = x * 1664525u + 1013904223u;
            int j = int((x >> 8) % uint32_t(i + 1));
            std::swap(freeOrder[i], freeOrder[j]);
        }
    }
};
const Pattern g_pattern;

template <class AllocFn, class FreeFn>
void Run(benchmark::State& state, AllocFn alloc, FreeFn release)
{
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            blocks[i] = alloc(g_pattern.sizes[i]);
            static_cast<char*>(blocks[i])[0] = char(i);
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < kBatch; i++) release(blocks[g_pattern.freeOrder[i]]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}

void BM_PoolAllocFree(benchmark::State& state)
{
    Run(state, [](size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); },
        [](void* p) { MemoryManager::Free(p); });
}

void BM_MallocFree(benchmark::State& state)
{
    Run(state, [](size_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

void BM_PoolAllocClearFree(benchmark::State& state)
{
    Run(state, [](size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, true); },
        [](void* p) { MemoryManager::Free(p); });
}

void BM_CallocFree(benchmark::State& state)
{
    Run(state, [](size_t size) { return std::calloc(1, size); }, [](void* p) { std::free(p); });
}

BENCHMARK(BM_PoolAllocFree)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MallocFree)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_PoolAllocClearFree)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CallocFree)->Threads(1)->Threads(8)->UseRealTime();

// Console reporter that also remembers each run's rate (blocks per second,
// all threads together) for the summary; with --benchmark_repetitions the
// median is used.
std::map<std::string, double> g_rates;    // "BM_x/threads:n" -> items per second
std::map<std::string, double> g_medians;  // the same, medians of repetitions

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) continue;
            auto it = r.counters.find("items_per_second");
            if (it == r.counters.end()) continue;
            std::string name = r.run_name.str();
            size_t realTime = name.find("/real_time");
            if (realTime != std::string::npos) name.erase(realTime, 10);
            (median ? g_medians : g_rates)[name] = it->second.value;
        }
    }
};

void PrintRatio(const char* label, const char* ours, const char* reference, int threads)
{
    std::string suffix = "/threads:" + std::to_string(threads);
    for (auto& [name, rate] : g_medians) g_rates[name] = rate;
    auto a = g_rates.find(ours + suffix), b = g_rates.find(reference + suffix);
    if (a == g_rates.end() || b == g_rates.end() || b->second <= 0) return;
    std::printf("  %-22s %d thread%s: %8.1f M/s vs %8.1f M/s  ratio %.2f\n", label, threads, threads == 1 ? " " : "s",
                a->second / 1e6, b->second / 1e6, a->second / b->second);
}

}  // namespace

int main(int argc, char** argv)
{
    MemoryManager::Init();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAllocate+free pairs of 8-512 bytes, pools / C library (goal >= 1.00):\n");
    for (int threads : {1, 8}) {
        PrintRatio("Alloc vs malloc", "BM_PoolAllocFree", "BM_MallocFree", threads);
        PrintRatio("Alloc(clear) vs calloc", "BM_PoolAllocClearFree", "BM_CallocFree", threads);
    }
    benchmark::Shutdown();
    return 0;
}
