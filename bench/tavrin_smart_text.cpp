// The smart-text engine against plain C++ doing the same work, in one run:
//  - a range-mode reading list of 1,000 readings over the whole Bible
//    against one plain forward pass over the 1,189 rows writing the same
//    1,000 reference texts with snprintf;
//  - expanding 10^4 texts of three codes each (a number, a page range, a
//    loop label) against snprintf of the same results;
//  - building the Bible table (rows computed from the per-chapter verse
//    counts, then the book map from a walk over the rows) against filling
//    the same containers from ready-made rows;
//  - building the table as the program's values (the initialiser's user
//    event 0 in a Tavrin running in this process: the 1,189 row arrays in
//    bible_verses and the book map) against filling the same arrays and
//    map from the C++ constants with the runtime's raw element stores.
// Both sides are checked to give equal results before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/smart_codes/bible_readings.h"
#include "app/smart_codes/bible_table.h"
#include "app/smart_codes/code_expansion.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/arguments_object.h"
#include "runtime/script/value/string.h"

namespace {

using tavrin::BibleRow;
using tavrin::BibleTable;

const BibleTable& Table() {
    static const BibleTable t = tavrin::BuildBibleTable();
    return t;
}

constexpr int kReadings = 1000;
const std::string_view kWholeBible[] = {"bible", "Genesis", "1", "Revelation", "22", "-1", "-1"};

// ---------------------------------------------------------------------------
// Range fill
// ---------------------------------------------------------------------------

std::vector<std::string> OurRangeFill() {
    return tavrin::FillBibleList(kWholeBible, kReadings, Table()).list;
}

// One pass: verse positions cut by the same summed shares, a row pointer
// that only moves forward, and the reference forms written with snprintf.
std::vector<std::string> PlainRangeFill() {
    const std::vector<BibleRow>& rows = Table().rows;
    std::vector<std::string> out;
    out.reserve(kReadings + 1);
    out.emplace_back("bible,Genesis,1,Revelation,22,-1,-1");
    const double size = rows.back().total, share = size / kReadings;
    double w = 0;
    size_t row = 0;
    long first = 1;
    char text[128];
    for (int k = 1; k <= kReadings; ++k) {
        w += share;
        const long last = k == kReadings ? long(size) : long(std::floor(w));
        while (rows[row].total < double(first)) ++row;
        const size_t s = row;
        while (rows[row].total < double(last)) ++row;
        const BibleRow &a = rows[s], &b = rows[row];
        const long fv = first - long(a.total - a.verses), lv = last - long(b.total - b.verses);
        int n;
        if (a.book != b.book)
            n = std::snprintf(text, sizeof text, "%.*s %d:%ld to %.*s %d:%ld", int(a.book.size()), a.book.data(),
                              int(a.chapter), fv, int(b.book.size()), b.book.data(), int(b.chapter), lv);
        else if (a.chapter != b.chapter)
            n = std::snprintf(text, sizeof text, "%.*s %d:%ld-%d:%ld", int(a.book.size()), a.book.data(),
                              int(a.chapter), fv, int(b.chapter), lv);
        else if (fv != lv)
            n = std::snprintf(text, sizeof text, "%.*s %d:%ld-%ld", int(a.book.size()), a.book.data(), int(a.chapter),
                              fv, lv);
        else
            n = std::snprintf(text, sizeof text, "%.*s %d:%ld", int(a.book.size()), a.book.data(), int(a.chapter), fv);
        out.emplace_back(text, size_t(n));
        first = last + 1;
    }
    return out;
}

void BM_Ours_RangeFill1000(benchmark::State& state) {
    if (OurRangeFill() != PlainRangeFill()) state.SkipWithError("the two fills differ");
    for (auto _ : state) benchmark::DoNotOptimize(OurRangeFill());
}
void BM_Plain_RangeFill1000(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PlainRangeFill());
}

// ---------------------------------------------------------------------------
// Expansion
// ---------------------------------------------------------------------------

constexpr int kTexts = 10000;
const char* kTemplate = "Week <basic,1,n,1>: read pages <range,1,12>, exercise <loop,1,n,a,3>";

void OurExpansions(std::vector<std::string>& out) {
    for (int n = 1; n <= kTexts; ++n) out[size_t(n - 1)] = tavrin::ExpandSmartText(kTemplate, n, false);
}

void PlainExpansions(std::vector<std::string>& out) {
    char text[128];
    for (int n = 1; n <= kTexts; ++n) {
        const int k = std::snprintf(text, sizeof text, "Week %d: read pages %d-%d, exercise %d%c", n, 1 + (n - 1) * 12,
                                    n * 12, 1 + (n - 1) / 3, 'a' + (n - 1) % 3);
        out[size_t(n - 1)].assign(text, size_t(k));
    }
}

void BM_Ours_Expand10k(benchmark::State& state) {
    std::vector<std::string> ours(kTexts), plain(kTexts);
    OurExpansions(ours);
    PlainExpansions(plain);
    if (ours != plain) state.SkipWithError("the two expansions differ");
    for (auto _ : state) {
        OurExpansions(ours);
        benchmark::DoNotOptimize(ours.data());
    }
}
void BM_Plain_Expand10k(benchmark::State& state) {
    std::vector<std::string> plain(kTexts);
    for (auto _ : state) {
        PlainExpansions(plain);
        benchmark::DoNotOptimize(plain.data());
    }
}

// ---------------------------------------------------------------------------
// Table build
// ---------------------------------------------------------------------------

BibleTable FilledTable() {
    static const BibleTable ready = tavrin::BuildBibleTable();
    BibleTable t;
    t.rows.assign(ready.rows.begin(), ready.rows.end());
    t.books.assign(ready.books.begin(), ready.books.end());
    t.bookRows.reserve(tavrin::kBibleBookCount);
    for (const auto& book : ready.books) t.bookRows.emplace(book.name, book.firstRow);
    return t;
}

void BM_Ours_BuildTable(benchmark::State& state) {
    const BibleTable a = tavrin::BuildBibleTable(), b = FilledTable();
    bool same = a.rows.size() == b.rows.size() && a.books.size() == b.books.size();
    for (size_t r = 0; same && r < a.rows.size(); ++r) same = a.rows[r].total == b.rows[r].total;
    if (!same) state.SkipWithError("the two tables differ");
    for (auto _ : state) benchmark::DoNotOptimize(tavrin::BuildBibleTable());
}
void BM_Plain_BuildTable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FilledTable());
}

// ---------------------------------------------------------------------------
// Table build as the program's values
// ---------------------------------------------------------------------------

using benchtavrin::Builtin;
kvplatform::HostRun* Tavrin() { return benchtavrin::Start(); }

// The same rows and map from the constants: each row the runtime's array
// literal of its four values stored into a local array, then the previous
// map destroyed and a new one filled (no variables, no facade).
void PlainTableValues(VXRValue& verses, VXRValue& map) {
    const BibleTable& t = Table();
    verses = Builtin("array_create", {VXRValue(int(t.rows.size()))});
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const BibleRow& row = t.rows[r];
        const VXRValue book = VXRValue::Const(row.book.data()), chapter(row.chapter), verses_(row.verses),
                       total(row.total);
        VXRValue cells;
        VXKVL_CreateConstantArray(cells, nullptr, 4, &book, &chapter, &verses_, &total);
        verses.SetElement(int(r), cells);
    }
    if (map.Kind() != VALUE_UNDEFINED) Builtin("ds_map_destroy", {map});
    map = Builtin("ds_map_create", {});
    for (const tavrin::BibleBookEntry& book : t.books)
        Builtin("ds_map_add", {map, VXRValue::Const(book.name.data()), VXRValue(double(book.firstRow))});
}

CInstance* GlobalsInstance() {
    const VXRValue object = Builtin("asset_get_index", {VXRValue("ob_globals")});
    const VXRValue id = Builtin("instance_create_depth", {VXRValue(0), VXRValue(0), VXRValue(0), object});
    return CInstance::Find(id.AsInt32());
}

void BM_Ours_BuildTableValues(benchmark::State& state) {
    if (Tavrin() == nullptr) {
        state.SkipWithError("Tavrin did not start");
        return;
    }
    CInstance* globals = GlobalsInstance();
    gamedata::Perform_Event(globals, globals, 7, 10);
    VXRValue verses, map;
    PlainTableValues(verses, map);
    const VXRValue built = Builtin("variable_global_get", {VXRValue("bible_verses")});
    bool same = built.ArrayLength() == verses.ArrayLength();
    for (int r = 0; same && r < verses.ArrayLength(); ++r)
        for (int i = 0; same && i < 4; ++i) {
            const VXRValue &a = built[r][i], &b = verses[r][i];
            same = i == 0 ? std::string_view(RValueText(&a)) == RValueText(&b) : a.AsReal() == b.AsReal();
        }
    Builtin("ds_map_destroy", {map});
    if (!same) state.SkipWithError("the two tables differ");
    for (auto _ : state) gamedata::Perform_Event(globals, globals, 7, 10);
}
void BM_Plain_BuildTableValues(benchmark::State& state) {
    if (Tavrin() == nullptr) {
        state.SkipWithError("Tavrin did not start");
        return;
    }
    VXRValue verses, map;
    for (auto _ : state) {
        PlainTableValues(verses, map);
        benchmark::DoNotOptimize(verses.pRefArray);
    }
    Builtin("ds_map_destroy", {map});
}

BENCHMARK(BM_Ours_RangeFill1000);
BENCHMARK(BM_Plain_RangeFill1000);
BENCHMARK(BM_Ours_Expand10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_Expand10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_BuildTable);
BENCHMARK(BM_Plain_BuildTable);
BENCHMARK(BM_Ours_BuildTableValues);
BENCHMARK(BM_Plain_BuildTableValues);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Smart-text engine time / plain C++ time on the same work:");
    reporter.AddPair("range fill, 1,000 readings", "BM_Ours_RangeFill1000", "BM_Plain_RangeFill1000", 5);
    reporter.AddPair("10^4 texts of three codes", "BM_Ours_Expand10k", "BM_Plain_Expand10k", 5);
    reporter.AddPair("Bible table build", "BM_Ours_BuildTable", "BM_Plain_BuildTable", 3);
    reporter.AddPair("Bible table as the program's values", "BM_Ours_BuildTableValues", "BM_Plain_BuildTableValues",
                     3);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
