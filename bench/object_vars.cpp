// Object variables: the pooled value cells against malloc/free of 16 bytes,
// and variable-map lookups against std::unordered_map. The summary prints
// each pair's time ratio (ours / reference; below 1 is faster).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/value.h"
#include "runtime/script/value/value_cells.h"

namespace {

// Times two pairs of loops: cells taken and returned through the pool against malloc and free, and
// finds in StructVarsMap against std::unordered_map. Both loops of a pair do the same number of
// operations per iteration, so their times can be divided directly. main registers the pairs with
// the reporter and then runs the benchmarks.
constexpr int kBatch = 1000;

void BM_CellPool(benchmark::State& state) {
    std::vector<RValue*> cells(kBatch);
    for (auto _ : state) {
        // The whole batch is taken before the first cell goes back, so 1000 cells are in use at
        // once; BM_Malloc16 keeps the same order.
        for (auto& c : cells) c = GetRValue();
        benchmark::DoNotOptimize(cells.data());
        for (auto* c : cells) FreeRValue(c, nullptr);
    }
}

void BM_Malloc16(benchmark::State& state) {
    std::vector<void*> cells(kBatch);
    for (auto _ : state) {
        for (auto& c : cells) c = std::malloc(16);
        benchmark::DoNotOptimize(cells.data());
        for (auto* c : cells) std::free(c);
    }
}

// Slots as a struct's variables get them: 100000 and up, a few gaps.
std::vector<int> Keys(int n) {
    std::vector<int> keys;
    // Keys ascend without duplicates: n = 4 gives 100000, 100003, 100006 and 100009.
    for (int i = 0; i < n; ++i) keys.push_back(100000 + i * 3);
    return keys;
}

void BM_VarsMapFind(benchmark::State& state) {
    const auto keys = Keys(int(state.range(0)));
    StructVarsMap map;
    RValue cell{};
    // One cell serves every key, since only the lookup is timed and each key looked up was
    // inserted here.
    for (int k : keys) map.Insert(k, &cell);
    for (auto _ : state)
        for (int k : keys) benchmark::DoNotOptimize(map.Find(k));
}

void BM_UnorderedMapFind(benchmark::State& state) {
    const auto keys = Keys(int(state.range(0)));
    std::unordered_map<int, RValue*> map;
    RValue cell{};
    for (int k : keys) map.emplace(k, &cell);
    for (auto _ : state)
        for (int k : keys) benchmark::DoNotOptimize(map.find(k));
}

BENCHMARK(BM_CellPool);
BENCHMARK(BM_Malloc16);
BENCHMARK(BM_VarsMapFind)->Arg(4)->Arg(16)->Arg(256);
BENCHMARK(BM_UnorderedMapFind)->Arg(4)->Arg(16)->Arg(256);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Time ratio, ours / reference:");
    reporter.AddPair("cell pool / malloc 16", "BM_CellPool", "BM_Malloc16");
    // The library appends an Arg to the benchmark's name after a slash, so these strings must
    // match the Arg values registered above.
    for (const char* n : {"4", "16", "256"})
        reporter.AddPair(std::string("variable map / unordered_map, find/") + n, std::string("BM_VarsMapFind/") + n,
                         std::string("BM_UnorderedMapFind/") + n);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
