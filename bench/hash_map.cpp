// CHashMap lookups against std::unordered_map, measured in the same run.
// Each pair (BM_CHashMap_X / BM_Std_X) does the same lookups on the same keys;
// the summary prints std time / CHashMap time (above 1 means CHashMap is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/core/hash_map.h"

namespace {
// Both maps of a pair are filled from the same cached key set before timing starts, then probed
// with the same 4096 keys in the same order. Fixed seeds make the sets repeatable between runs.
// The values found are summed and passed to DoNotOptimize, so the compiler cannot drop the
// lookups. KV_PAIR registers the runs under names that differ only in their prefix, which is what
// the reporter in main matches on.
constexpr int kProbes = 4096;  // lookups per iteration

struct IntKeys {
    std::vector<int> stored, hits, misses;
    explicit IntKeys(int n) {
        std::mt19937 rng(42);
        std::unordered_map<int, bool> used;
        while (int(stored.size()) < n) {
            int k = int(rng());
            // emplace reports false for a repeated random number, so stored ends with exactly n
            // distinct keys and both maps reach the same size.
            if (used.emplace(k, true).second) stored.push_back(k);
        }
        while (int(misses.size()) < kProbes) {
            int k = int(rng());
            if (!used.count(k)) misses.push_back(k);
        }
        // Drawn with replacement, so n must be above zero. With 64 keys each is probed about 64
        // times per iteration, while with 262144 at most 4096 of them, one in 64, are ever
        // touched.
        for (int i = 0; i < kProbes; ++i) hits.push_back(stored[rng() % stored.size()]);
    }
};

struct TextKeys {
    std::vector<std::string> stored, hitText, missText;  // probes are separate copies
    explicit TextKeys(int n) {
        std::mt19937 rng(43);
        for (int i = 0; i < n; ++i)
            stored.push_back("variable_" + std::to_string(rng() % 1000000) + "_" + std::to_string(i));
        for (int i = 0; i < kProbes; ++i) {
            // Copying gives each probe an address of its own, so a lookup cannot succeed by
            // comparing pointers and has to compare the characters.
            hitText.push_back(stored[rng() % stored.size()]);
            missText.push_back("absent_" + std::to_string(i));
        }
    }
};

const IntKeys& Ints(int n) {
    // The library may call a benchmark function several times while it settles the iteration
    // count, and try_emplace builds the keys only on the first request for a size. Entries of a
    // std::map do not move, so the returned reference stays valid when other sizes are added.
    static std::map<int, IntKeys> cache;
    return cache.try_emplace(n, n).first->second;
}
const TextKeys& Texts(int n) {
    static std::map<int, TextKeys> cache;
    return cache.try_emplace(n, n).first->second;
}

template <bool Hit>
void BM_CHashMap_Int(benchmark::State& state) {
    const IntKeys& k = Ints(int(state.range(0)));
    CHashMap<int, int, 3> map;
    for (int key : k.stored) map.Insert(key, key ^ 1);
    const std::vector<int>& probes = Hit ? k.hits : k.misses;
    for (auto _ : state) {
        long sum = 0;
        for (int key : probes) {
            const int* v = map.Find(key);
            // A miss returns null and adds 0, so the hit and miss runs share one loop.
            sum += v ? *v : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Counts lookups rather than iterations, so the reported rate is lookups per second.
    state.SetItemsProcessed(state.iterations() * kProbes);
}

template <bool Hit>
void BM_Std_Int(benchmark::State& state) {
    const IntKeys& k = Ints(int(state.range(0)));
    std::unordered_map<int, int> map;
    for (int key : k.stored) map.emplace(key, key ^ 1);
    const std::vector<int>& probes = Hit ? k.hits : k.misses;
    for (auto _ : state) {
        long sum = 0;
        for (int key : probes) {
            auto it = map.find(key);
            sum += it != map.end() ? it->second : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kProbes);
}

template <bool Hit>
void BM_CHashMap_Text(benchmark::State& state) {
    const TextKeys& k = Texts(int(state.range(0)));
    CHashMap<const char*, int, 3> map;
    for (size_t i = 0; i < k.stored.size(); ++i) map.Insert(k.stored[i].c_str(), int(i));
    const std::vector<std::string>& probes = Hit ? k.hitText : k.missText;
    for (auto _ : state) {
        long sum = 0;
        for (const std::string& key : probes) {
            const int* v = map.Find(key.c_str());
            sum += v ? *v : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kProbes);
}

template <bool Hit>
void BM_Std_Text(benchmark::State& state) {
    const TextKeys& k = Texts(int(state.range(0)));
    std::unordered_map<std::string_view, int> map;
    // The views point into the strings of k.stored and own nothing. The static cache outlives this
    // map, so they stay valid.
    for (size_t i = 0; i < k.stored.size(); ++i) map.emplace(k.stored[i], int(i));
    const std::vector<std::string>& probes = Hit ? k.hitText : k.missText;
    for (auto _ : state) {
        long sum = 0;
        for (const std::string& key : probes) {
            // A C text as the runtime holds it: the length is found per lookup, as for CHashMap.
            auto it = map.find(std::string_view(key.c_str()));
            sum += it != map.end() ? it->second : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kProbes);
}

// One use registers hit and miss runs for both maps at three sizes, 12 runs in all.
// BM_CHashMap_IntHit/64 and BM_Std_IntHit/64 form a pair, so a name or size changed on one side
// must change on the other.
#define KV_PAIR(name, fn)                                                                                           \
    BENCHMARK_TEMPLATE(BM_CHashMap_##fn, true)->Name("BM_CHashMap_" name "Hit")->Arg(64)->Arg(4096)->Arg(262144);   \
    BENCHMARK_TEMPLATE(BM_Std_##fn, true)->Name("BM_Std_" name "Hit")->Arg(64)->Arg(4096)->Arg(262144);             \
    BENCHMARK_TEMPLATE(BM_CHashMap_##fn, false)->Name("BM_CHashMap_" name "Miss")->Arg(64)->Arg(4096)->Arg(262144); \
    BENCHMARK_TEMPLATE(BM_Std_##fn, false)->Name("BM_Std_" name "Miss")->Arg(64)->Arg(4096)->Arg(262144)

KV_PAIR("Int", Int);
KV_PAIR("Text", Text);

}  // namespace

int main(int argc, char** argv) {
    // The last argument goes with the ratio being second over first: 30 us for std against 20 us
    // for CHashMap gives 1.5.
    KvRatioReporter reporter("BM_CHashMap_", "BM_Std_",
                             "std::unordered_map time / CHashMap time (above 1: CHashMap faster)", true);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
