// The application's record kernels against plain references, in one run:
// loading a preferences file (unescape, decipher, decode and apply to the
// settings) against json-c decoding the same JSON alone (goal: at most 3x),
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

#include <json-c/json.h>

#include "app/records/data_file.h"
#include "app/records/record_files.h"
#include "app/records/text_cipher.h"
#include "app/records/time_zones.h"
#include "bench/ratio_reporter.h"

// GCC 12 at -O2 takes the string alternative of a list value built from a
// number for uninitialised once the writer is inlined (a false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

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

// A full preferences file: every key, twelve grade rows, three curves of
// twelve points, two breaks.
std::string PreferencesJsonText() {
    tavrin::FileWriter w;
    w.Stamp(202431622399.0).Add("ui", {8421504.0, 13.0, true, false, std::string("Course")});
    w.Add("time", {true, false, false, false, false, false, true, 540.0, 960.0, 15.0});
    w.Add("breaks", {600.0, 615.0, 720.0, 760.0});
    for (const char* curve : {"skew_year", "skew_course", "skew_week"}) {
        tavrin::FileList points;
        for (int k = 0; k < 12; ++k) {
            points.push_back(k / 11.0);
            points.push_back(0.5 + 0.37 * k);
        }
        w.Add(curve, points);
    }
    tavrin::FileList grades;
    const char* names[] = {"A+", "A", "A-", "B+", "B", "B-", "C+", "C", "C-", "D+", "D", "F"};
    for (int k = 0; k < 12; ++k) {
        grades.push_back(90.0 - 5 * k);
        grades.push_back(100.0 - 5 * k);
        grades.push_back(std::string(names[k]));
    }
    w.Add("grade_ranges", grades);
    w.Add("permissions", {false, true, false, true, false, true, false, true, false, true});
    return w.Text();
}

// The settings a load fills, as plain values.
struct Settings {
    double accent = 0, fontSize = 0, gamify = 0, darkMode = 0;
    std::string course;
    double time[10] = {};
    std::vector<double> breaks, permissions;
    tavrin::CurvePoints curves[3];
    std::vector<tavrin::GradeRange> grades;
};

void Apply(const tavrin::PreferencesRead& p, Settings& s) {
    if (p.accent) s.accent = *p.accent;
    if (p.fontSize) s.fontSize = *p.fontSize;
    if (p.gamify) s.gamify = *p.gamify;
    if (p.darkMode) s.darkMode = *p.darkMode;
    if (p.terminology) s.course = *p.terminology;
    for (size_t i = 0; i < 10; ++i)
        if (p.time[i]) s.time[i] = *p.time[i];
    if (p.breaks) s.breaks = *p.breaks;
    if (p.skewYear) s.curves[0] = *p.skewYear;
    if (p.skewCourse) s.curves[1] = *p.skewCourse;
    if (p.skewWeek) s.curves[2] = *p.skewWeek;
    if (p.gradeRanges) s.grades = *p.gradeRanges;
    if (p.permissions) s.permissions = *p.permissions;
}

void BM_LoadPreferences(benchmark::State& state) {
    const std::string file = tavrin::PreferencesFileText(PreferencesJsonText());
    for (auto _ : state) {
        Settings settings;
        Apply(tavrin::ReadPreferences(file), settings);
        benchmark::DoNotOptimize(settings.grades.data());
        benchmark::DoNotOptimize(settings.accent);
        benchmark::ClobberMemory();
    }
}

void BM_JsonCDecode(benchmark::State& state) {
    const std::string json = PreferencesJsonText();
    for (auto _ : state) {
        json_object* root = json_tokener_parse(json.c_str());
        benchmark::DoNotOptimize(root);
        json_object_put(root);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_LoadPreferences);
BENCHMARK(BM_JsonCDecode);
BENCHMARK(BM_Encipher64K);
BENCHMARK(BM_ByteLoop64K);
BENCHMARK_TEMPLATE(BM_ZoneTable, true)->Name("BM_ZoneTable_Listed");
BENCHMARK_TEMPLATE(BM_UnorderedMap, true)->Name("BM_UnorderedMap_Listed");
BENCHMARK_TEMPLATE(BM_ZoneTable, false)->Name("BM_ZoneTable_Unlisted");
BENCHMARK_TEMPLATE(BM_UnorderedMap, false)->Name("BM_UnorderedMap_Unlisted");

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Record kernels: ours / reference (below the goal: met)");
    reporter.AddPair("preferences load / json-c decode alone", "BM_LoadPreferences", "BM_JsonCDecode", 3.0)
        .AddPair("encipher 64 KB / byte loop", "BM_Encipher64K", "BM_ByteLoop64K", 2.0)
        .AddPair("10^5 zone lookups, listed / unordered_map", "BM_ZoneTable_Listed", "BM_UnorderedMap_Listed", 1.2)
        .AddPair("10^5 zone lookups, unlisted / unordered_map", "BM_ZoneTable_Unlisted", "BM_UnorderedMap_Unlisted",
                 1.2);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
