// Taking one calendar's rows out of the event table in Tavrin's own running
// program (its start-up, then the host over the data file the build writes,
// on SDL's offscreen driver with the virtual clock), against the plain work
// it stands for, in one run: sc_delete_calendar_events on 5,000 rows, a
// fifth of them the calendar's, shown by 400 month items (80 of them on the
// calendar's rows), against a plain C++ erase of the same rows with the
// items' row numbers remapped (goal <= 3x). Each iteration starts from a
// fresh table and fresh items, made with the timer stopped, and a frame
// after it clears the destroyed items away.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "app/code.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "runtime/core/console.h"
#include "runtime/game/instance.h"

namespace {

constexpr int kRows = 5000, kItems = 400, kEvery = 5;

CInstance* g_self = nullptr;

// Row i belongs to the deleted calendar when i is a multiple of kEvery;
// item n shows row n * (kRows / kItems) + n % kEvery.
int RowOfItem(int n) { return n * (kRows / kItems) + n % kEvery; }

void BM_DeleteCalendarEventsScript(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue holder = KVL_CALL(instance_find, double(assets::object::ob_persistent_events), 0);
    const VXRValue gone = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_calendar));
    const VXRValue kept = KVL_GLOBAL(neutral_id);
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        VXRValue table = kvl::Array{};
        for (int i = 0; i < kRows; ++i)
            table(i) = kvl::Array{double(i), double(i), 60, 120, "title", "description", i % kEvery ? kept : gone,
                                  false, true};
        KVL_FIELD(holder, calendar_event) = table;
        std::vector<VXRValue> items;
        for (int n = 0; n < kItems; ++n) {
            items.push_back(
                KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_month_calendar_event)));
            KVL_FIELD(items.back(), calendar_event_index) = double(RowOfItem(n));
        }
        state.ResumeTiming();
        KVL_CALL_SCRIPT(sc_delete_calendar_events, gone);
        state.PauseTiming();
        left = int(KVL_CALL(instance_number, double(assets::object::ob_month_calendar_event)).AsReal());
        KVL_CALL(instance_destroy, double(assets::object::ob_month_calendar_event));
        // A frame removes the destroyed items and lets the collector run.
        benchtavrin::StepFrames(1);
        state.ResumeTiming();
    }
    if (left != kItems - kItems / kEvery) state.SkipWithError("the items were not taken out");
}

struct PlainRow {
    double start, end, from, to;
    std::string title, description;
    int calendar;
    bool recover, save;
};

void BM_DeleteCalendarEventsPlain(benchmark::State& state) {
    size_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<PlainRow> rows;
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            rows.push_back({double(i), double(i), 60, 120, "title", "description", i % kEvery ? 1 : 2, false, true});
        std::vector<int> items;
        for (int n = 0; n < kItems; ++n) items.push_back(RowOfItem(n));
        state.ResumeTiming();
        std::vector<int> remap(rows.size(), -1);
        std::vector<PlainRow> kept;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].calendar == 2) continue;
            remap[i] = int(kept.size());
            kept.push_back(rows[i]);
        }
        rows = std::move(kept);
        std::vector<int> shown;
        for (int row : items)
            if (remap[size_t(row)] >= 0) shown.push_back(remap[size_t(row)]);
        benchmark::DoNotOptimize(rows.data());
        benchmark::DoNotOptimize(shown.data());
        left = shown.size();
    }
    if (left != size_t(kItems - kItems / kEvery)) state.SkipWithError("wrong count");
}

// A fixed count: the untimed set-up would otherwise make the runs long.
BENCHMARK(BM_DeleteCalendarEventsScript)->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK(BM_DeleteCalendarEventsPlain)->Unit(benchmark::kMicrosecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
    if (benchtavrin::StartQuietInUtc() == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);
    {
        CInstance* self = g_self;
        CInstance* other = g_self;
        KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_persistent_events));
    }
    benchtavrin::StepFrames(2);
    KvRatioReporter reporter("Taking a calendar's rows out of the event table against the plain erase:");
    reporter.AddPair("sc_delete_calendar_events, 5,000 rows, 400 items / plain erase and remap (goal <= 3)",
                     "BM_DeleteCalendarEventsScript/iterations:40", "BM_DeleteCalendarEventsPlain/iterations:40", 3);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
