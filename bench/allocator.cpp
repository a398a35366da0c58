// Pooled blocks of 8-512 bytes from the memory manager against the C
// library's malloc/free (and calloc for cleared blocks), at 1 and 8 threads.
// Goal: the pools are not slower (ratio >= 1.00).
#include "runtime/core/memory_manager.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kBatch = 64;  // blocks live at once per thread

// Sizes 8..512 and a free order, the same for both sides.
struct Pattern {
    size_t sizes[kBatch];
    int freeOrder[kBatch];
    Pattern() {
        // A fixed seed gives the same sizes and free order in each run; the unsigned arithmetic
        // wraps at 32 bits.
        uint32_t x = 12345;
        for (int i = 0; i < kBatch; i++) {
            x = x * 1664525u + 1013904223u;
            // The remainder is 0 to 504, so sizes run from 8 to 512. The shift drops the low bits,
            // which repeat with short periods in a generator of this kind.
            sizes[i] = 8 + (x >> 8) % 505;
            freeOrder[i] = i;
        }
        // Fisher-Yates shuffle: j is drawn from 0 to i, so freeOrder stays a permutation and each
        // block is released exactly once.
        for (int i = kBatch - 1; i > 0; i--) {
            x = x * 1664525u + 1013904223u;
            int j = int((x >> 8) % uint32_t(i + 1));
            std::swap(freeOrder[i], freeOrder[j]);
        }
    }
};
// Built before main and const, so the eight benchmark threads read it without locking.
const Pattern g_pattern;

// The allocator calls come in as template parameters, so the compiler can inline the lambdas and
// neither side pays for a function pointer.
template <class AllocFn, class FreeFn>
void Run(benchmark::State& state, AllocFn alloc, FreeFn release) {
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            blocks[i] = alloc(g_pattern.sizes[i]);
            // Touching the first byte makes the block's memory really used; ClobberMemory below
            // keeps the write from being optimised away.
            static_cast<char*>(blocks[i])[0] = char(i);
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < kBatch; i++) release(blocks[g_pattern.freeOrder[i]]);
    }
    // One item is an allocate and free pair, 64 per iteration of this thread.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}

void BM_PoolAllocFree(benchmark::State& state) {
    Run(
        state, [](size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); },
        [](void* p) { MemoryManager::Free(p); });
}

void BM_MallocFree(benchmark::State& state) {
    Run(
        state, [](size_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

void BM_PoolAllocClearFree(benchmark::State& state) {
    Run(
        state, [](size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, true); },
        [](void* p) { MemoryManager::Free(p); });
}

void BM_CallocFree(benchmark::State& state) {
    Run(
        state, [](size_t size) { return std::calloc(1, size); }, [](void* p) { std::free(p); });
}

// UseRealTime measures wall-clock time and puts "/real_time" into the name, which main spells out
// when it pairs the results.
BENCHMARK(BM_PoolAllocFree)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MallocFree)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_PoolAllocClearFree)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CallocFree)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The manager is set up before the pool benchmarks make their first allocation.
    MemoryManager::Init();
    benchmark::Initialize(&argc, argv);
    KvRatioReporter reporter("Allocate+free pairs of 8-512 bytes, C library time / pool time (goal >= 1.00):", true);
    for (const char* threads : {"1", "8"}) {
        // Must match the registered names exactly, for example
        // "BM_PoolAllocFree/real_time/threads:8".
        std::string suffix = std::string("/real_time/threads:") + threads;
        reporter.AddPair(std::string("Alloc vs malloc, threads ") + threads, "BM_PoolAllocFree" + suffix,
                         "BM_MallocFree" + suffix, 1.0);
        reporter.AddPair(std::string("Alloc(clear) vs calloc, threads ") + threads, "BM_PoolAllocClearFree" + suffix,
                         "BM_CallocFree" + suffix, 1.0);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
