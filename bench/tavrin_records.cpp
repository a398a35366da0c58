// The application's record kernels against plain references, in one run:
// enciphering 64 KB against a byte loop that adds the same key bytes into a
// fresh string (goal: at most 2x), and 10^5 time-zone lookups against
// std::unordered_map over the same rows (goal: at most 1.2x), for names in
// the table and for names missing from it.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/records/text_cipher.h"
#include "app/records/time_zones.h"
#include "bench/ratio_reporter.h"

namespace {

constexpr size_t kTextBytes = 64 << 10;
constexpr int kLookups = 100000;

// Printable ASCII, as the JSON text of a preferences file is.
std::string PrintableText() {
    std::mt19937 rng(5);
    std::string text(kTextBytes, ' ');
    for (char& c : text) c = char(32 + rng() % 95);
    return text;
}

void BM_Encipher64K(benchmark::State& state) {
    const std::string text = PrintableText();
    for (auto _ : state) {
        std::string out = tavrin::Encipher(text);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextBytes));
}

void BM_ByteLoop64K(benchmark::State& state) {
    const std::string text = PrintableText();
    for (auto _ : state) {
        std::string out;
        out.resize(text.size());
        int k = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            out[i] = char(text[i] + tavrin::kCipherKey[k]);
            if (++k == tavrin::kCipherKeyLength) k = 0;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextBytes));
}

// Names as separate texts (as a calendar file's line gives them): listed
// ones, or listed ones with a changed last character.
std::vector<std::string> ZoneNames(bool listed) {
    const auto rows = tavrin::TimeZoneRows();
    std::mt19937 rng(9);
    std::vector<std::string> names;
    names.reserve(kLookups);
    for (int i = 0; i < kLookups; ++i) {
        std::string name(rows[rng() % rows.size()].name);
        if (!listed) name.back() = '#';
        names.push_back(std::move(name));
    }
    return names;
}

template <bool Listed>
void BM_ZoneTable(benchmark::State& state) {
    const std::vector<std::string> names = ZoneNames(Listed);
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& name : names) sum += tavrin::TimeZoneOffset(name);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
}

template <bool Listed>
void BM_UnorderedMap(benchmark::State& state) {
    const std::vector<std::string> names = ZoneNames(Listed);
    std::unordered_map<std::string_view, double> map;
    for (const tavrin::TimeZoneRow& row : tavrin::TimeZoneRows()) map.emplace(row.name, row.minutes);
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& name : names) {
            const auto it = map.find(name);
            sum += it != map.end() ? it->second : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
}

BENCHMARK(BM_Encipher64K);
BENCHMARK(BM_ByteLoop64K);
BENCHMARK_TEMPLATE(BM_ZoneTable, true)->Name("BM_ZoneTable_Listed");
BENCHMARK_TEMPLATE(BM_UnorderedMap, true)->Name("BM_UnorderedMap_Listed");
BENCHMARK_TEMPLATE(BM_ZoneTable, false)->Name("BM_ZoneTable_Unlisted");
BENCHMARK_TEMPLATE(BM_UnorderedMap, false)->Name("BM_UnorderedMap_Unlisted");

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Record kernels: ours / reference (below the goal: met)");
    reporter.AddPair("encipher 64 KB / byte loop", "BM_Encipher64K", "BM_ByteLoop64K", 2.0)
        .AddPair("10^5 zone lookups, listed / unordered_map", "BM_ZoneTable_Listed", "BM_UnorderedMap_Listed", 1.2)
        .AddPair("10^5 zone lookups, unlisted / unordered_map", "BM_ZoneTable_Unlisted", "BM_UnorderedMap_Unlisted",
                 1.2);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
