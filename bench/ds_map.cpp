// The script map (CDS_Map) against std::unordered_map, measured in the same
// run: setting N string keys into an empty map, and looking up present keys,
// at N = 10^3 and 10^5. The map keeps the bucket count it was made with, so
// it runs both with the default 256 buckets (what scripts and JSON get) and
// with 65536 (ds_map_create with a count). The summary prints
// std time / CDS_Map time (above 1: CDS_Map faster).
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/ds/ds_map.h"
#include "runtime/script/value/string.h"

namespace {

constexpr int kProbes = 4096;  // lookups per iteration

// Keys as the application's records use them: short texts.
struct Keys {
    std::vector<std::string> texts;
    std::vector<int> probes;     // indices of present keys
    std::vector<RValue> values;  // the same texts as string values (kept for the run)

    explicit Keys(int n) {
        std::mt19937 rng(7);
        for (int i = 0; i < n; ++i) texts.push_back("key_" + std::to_string(rng() % 100000) + "_" + std::to_string(i));
        for (int i = 0; i < kProbes; ++i) probes.push_back(int(rng() % uint32_t(n)));
        values.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            SetUndefined(&values[size_t(i)]);
            VXCreateString(&values[size_t(i)], texts[size_t(i)].c_str());
        }
    }
};

const Keys& KeysOf(int n) {
    static std::map<int, Keys> cache;
    return cache.try_emplace(n, n).first->second;
}

template <int Buckets>
void BM_DsMap_Set(benchmark::State& state) {
    const Keys& k = KeysOf(int(state.range(0)));
    for (auto _ : state) {
        CDS_Map map(Buckets);
        for (size_t i = 0; i < k.values.size(); ++i) {
            const RValue v = RealRValue(double(i));
            map.Set(&k.values[i], &v, nullptr);
        }
        benchmark::DoNotOptimize(map.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Std_Set(benchmark::State& state) {
    const Keys& k = KeysOf(int(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<std::string, double> map;
        for (size_t i = 0; i < k.texts.size(); ++i) map[k.texts[i]] = double(i);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <int Buckets>
void BM_DsMap_Find(benchmark::State& state) {
    const Keys& k = KeysOf(int(state.range(0)));
    CDS_Map map(Buckets);
    for (size_t i = 0; i < k.values.size(); ++i) {
        const RValue v = RealRValue(double(i));
        map.Add(&k.values[i], &v);
    }
    for (auto _ : state) {
        double sum = 0;
        for (int p : k.probes) {
            const MapStore* s = map.Find(&k.values[size_t(p)]);
            sum += s != nullptr ? s->m_value.val : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kProbes);
}

void BM_Std_Find(benchmark::State& state) {
    const Keys& k = KeysOf(int(state.range(0)));
    std::unordered_map<std::string, double> map;
    for (size_t i = 0; i < k.texts.size(); ++i) map.emplace(k.texts[i], double(i));
    for (auto _ : state) {
        double sum = 0;
        for (int p : k.probes) {
            // The probe arrives as a C text, as a script string does.
            auto it = map.find(std::string(k.texts[size_t(p)].c_str()));
            sum += it != map.end() ? it->second : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kProbes);
}

BENCHMARK_TEMPLATE(BM_DsMap_Set, 256)->Name("BM_DsMap256_Set")->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_DsMap_Set, 65536)->Name("BM_DsMap65536_Set")->Arg(1000)->Arg(100000);
BENCHMARK(BM_Std_Set)->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_DsMap_Find, 256)->Name("BM_DsMap256_Find")->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_DsMap_Find, 65536)->Name("BM_DsMap65536_Find")->Arg(1000)->Arg(100000);
BENCHMARK(BM_Std_Find)->Arg(1000)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
    // "BM_DsMap256_Set/1000" against "BM_Std_Set/1000".
    KvRatioReporter reporter("std::unordered_map time / CDS_Map time (above 1: CDS_Map faster)", true);
    for (const char* buckets : {"256", "65536"})
        for (const char* op : {"_Set", "_Find"})
            for (const char* n : {"/1000", "/100000"}) {
                const std::string which = std::string(buckets) + op + n;
                reporter.AddPair("DsMap" + which, "BM_DsMap" + which, std::string("BM_Std") + op + n);
            }
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
