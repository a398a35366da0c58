// The day/week room in Tavrin's own running program (its start-up, then the
// host over the data file the build writes, on SDL's offscreen driver with
// the virtual clock), against the plain work each stands for, in one run:
//  - the layout pass sc_ob_day_process_drawing over 400 calendar-event
//    blocks, week view and day view, against the same sort and row
//    assignment over plain C++ structs (goal <= 2x, and under 1 ms);
//  - the strip's rebuild (its user event 0) from a 3,000-row event table of
//    which 60 rows are shown, against a plain C++ filter of the same rows
//    (goal <= 2x), and the replan the rebuild ends with on its own;
//  - an idle frame of the week view (nothing changed) against a frame of a
//    room without instances (goal <= 1.2x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/day_geometry.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_account.h"
#include "bench/support/tavrin_run.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"

namespace {

namespace v = tavrin::views;
using namespace assets::object;

constexpr int kBlocks = 400, kRows = 3000, kShownEvery = 50;
constexpr double kFirst = 45663;  // a Monday

CInstance* g_self = nullptr;

double Num(const VXRValue& value) { return value.AsReal(); }

// Block n: its start day in the week, its length, its minutes.
struct Shape {
    double start, end, from, to;
};
Shape ShapeOf(int n, int days) {
    const double day = days == 1 ? 0 : n % 7;
    const double length = n % 5 == 0 ? 2 : 0;
    const double from = (n * 37) % 1300;
    return {kFirst + day, std::min(kFirst + day + length, kFirst + 6), from, from + 30 + (n % 4) * 20};
}

VXRValue Controller(CInstance* self, CInstance* other) { return KVL_CALL(instance_find, double(ob_days), 0); }

// The benchmarks run in any order: each goes to the room it needs.
void Goto(CInstance* self, CInstance* other, double room) {
    if (Num(KVL_BUILTIN(room).Get()) == room) return;
    KVL_CALL(room_goto, room);
    benchtavrin::StepFrames(5);
}

// The room's blocks replaced by kBlocks of `days`' shapes, two calendars.
void MakeBlocks(CInstance* self, CInstance* other, int days) {
    Goto(self, other, double(assets::room::rm_day_week));
    KVL_CALL(instance_destroy, double(ob_day_calendar_event));
    benchtavrin::StepFrames(1);
    const VXRValue calendars[2] = {KVL_GLOBAL(neutral_id), KVL_GLOBAL(impactful_id)};
    for (int n = 0; n < kBlocks; ++n) {
        const Shape s = ShapeOf(n, days);
        const VXRValue b = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_day_calendar_event));
        KVL_WITH(b) {
            KVL_SELF(start_date) = s.start;
            KVL_SELF(end_date) = s.end;
            KVL_SELF(start_time) = s.from;
            KVL_SELF(end_time) = s.to;
            KVL_SELF(title) = ("event " + std::to_string(n)).c_str();
            KVL_SELF(calendar) = calendars[n % 2];
        }
    }
    benchtavrin::StepFrames(1);
    KVL_FIELD(Controller(self, other), days) = double(days);
    KVL_FIELD(Controller(self, other), view_start_date) = kFirst;
}

void LayoutScript(benchmark::State& state, int days) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    MakeBlocks(self, other, days);
    for (auto _ : state) KVL_CALL_SCRIPT(sc_ob_day_process_drawing);
    const VXRValue first = KVL_CALL(instance_find, double(ob_day_calendar_event), 0);
    if (Num(KVL_FIELD(Controller(self, other), event_counter).Get()) != kBlocks ||
        KVL_FIELD(first, draw_array).Get().Kind() != VALUE_ARRAY)
        state.SkipWithError("the blocks were not laid out");
}

struct PlainBlock {
    int id;
    v::DayEvent event;
    double order;
    bool thin;
    std::string title, key;
    std::vector<v::EventPart> parts;
};

void LayoutPlain(benchmark::State& state, int days) {
    v::RowGeometry g;
    g.days = days;
    g.viewStart = kFirst;
    g.width = 950;
    g.minuteW = 950.0 / 1440;
    std::vector<PlainBlock> source;
    for (int n = 0; n < kBlocks; ++n) {
        const Shape s = ShapeOf(n, days);
        source.push_back(
            {n, {s.start, s.end, s.from, s.to}, double(n % 2), false, "event " + std::to_string(n), "", {}});
    }
    size_t parts = 0;
    for (auto _ : state) {
        std::vector<PlainBlock> blocks = source;
        for (PlainBlock& b : blocks) b.key = v::EventSortKey(b.event.startDate, b.event.endDate, b.order, b.title);
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const PlainBlock& a, const PlainBlock& b) { return a.key < b.key; });
        std::vector<uint64_t> fill(size_t(days), 0);
        std::vector<const v::DayEvent*> earlier;
        for (PlainBlock& b : blocks) {
            if (days == 1) {
                b.parts = v::LayoutSingle(b.event, earlier, g);
                b.event.placed = !b.parts.empty();
                if (b.event.placed) b.event.row = b.parts[0].row;
                earlier.push_back(&b.event);
            } else {
                b.parts = v::LayoutWeek(b.event.startDate, b.event.endDate, b.thin, g, fill);
            }
        }
        parts = 0;
        for (const PlainBlock& b : blocks) parts += b.parts.size();
        benchmark::DoNotOptimize(parts);
    }
    if (parts == 0) state.SkipWithError("nothing laid out");
}

void BM_LayoutWeekScript(benchmark::State& state) { LayoutScript(state, 7); }
void BM_LayoutWeekPlain(benchmark::State& state) { LayoutPlain(state, 7); }
void BM_LayoutDayScript(benchmark::State& state) { LayoutScript(state, 1); }
void BM_LayoutDayPlain(benchmark::State& state) { LayoutPlain(state, 1); }

// Row i of the table: shown in the week when i is a multiple of
// kShownEvery, a year away otherwise.
double RowStart(int i) { return i % kShownEvery == 0 ? kFirst + i % 7 : kFirst + 400 + i % 90; }

void BM_RebuildScript(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    Goto(self, other, double(assets::room::rm_day_week));
    KVL_CALL(instance_destroy, double(ob_day_calendar_event));
    benchtavrin::StepFrames(1);
    KVL_FIELD(Controller(self, other), days) = 7.0;
    KVL_FIELD(Controller(self, other), view_start_date) = kFirst;
    const VXRValue holder = KVL_CALL(instance_find, double(ob_persistent_events), 0);
    KVL_FIELD(holder, earliest_course_date) = -1.0;
    KVL_FIELD(holder, latest_course_date) = -1.0;
    KVL_FIELD(holder, uninitiated) = false;
    VXRValue table = kvl::Array{};
    const VXRValue calendar = KVL_GLOBAL(neutral_id);
    for (int i = 0; i < kRows; ++i) {
        const double start = RowStart(i);
        table(i) = kvl::Array{start, start, 60, 120, "title", "description", calendar, false, true};
    }
    KVL_FIELD(holder, calendar_event) = table;
    CInstance* strip = CInstance::Find(int(Num(KVL_CALL(instance_find, double(ob_days_top), 0))));
    if (strip == nullptr) {
        state.SkipWithError("no strip");
        return;
    }
    for (auto _ : state) {
        gamedata::Perform_Event(strip, strip, 7, 10);
        state.PauseTiming();
        benchtavrin::StepFrames(1);  // the destroyed blocks go
        state.ResumeTiming();
    }
    if (Num(KVL_CALL(instance_number, double(ob_day_calendar_event))) != kRows / kShownEvery)
        state.SkipWithError("wrong blocks");
}

// What of the rebuild is the replan it ends with (sc_ai_change(false,
// false) alone, in the same room): shown, no goal.
void BM_ReplanAlone(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    Goto(self, other, double(assets::room::rm_day_week));
    for (auto _ : state) KVL_CALL_SCRIPT(sc_ai_change, false, false);
}

void BM_RebuildPlain(benchmark::State& state) {
    struct Row {
        double start, end, from, to;
        std::string title, description;
        int calendar;
        bool recover, save;
    };
    std::vector<Row> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back({RowStart(i), RowStart(i), 60, 120, "title", "description", 1, false, true});
    std::vector<Row> blocks;
    for (auto _ : state) {
        blocks.clear();
        for (const Row& r : rows)
            if (r.start != -1 && r.start < kFirst + 7 && r.end >= kFirst && !(r.from >= 900 && r.to <= 480))
                blocks.push_back(r);
        benchmark::DoNotOptimize(blocks.data());
    }
    if (blocks.size() != size_t(kRows / kShownEvery)) state.SkipWithError("wrong count");
}

void Frames(benchmark::State& state, const char* room) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    KVL_CALL(instance_destroy, double(ob_day_calendar_event));
    Goto(self, other, Num(KVL_CALL(asset_get_index, room)));
    benchtavrin::StepFrames(5);
    for (auto _ : state) benchtavrin::StepFrames(1);
}

void BM_IdleWeekFrame(benchmark::State& state) { Frames(state, "rm_day_week"); }
void BM_EmptyRoomFrame(benchmark::State& state) { Frames(state, "rm_account"); }

BENCHMARK(BM_LayoutWeekScript)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_LayoutWeekPlain)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_LayoutDayScript)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_LayoutDayPlain)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_RebuildScript)->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK(BM_RebuildPlain)->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK(BM_ReplanAlone)->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK(BM_IdleWeekFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_EmptyRoomFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    g_self = benchtavrin::StartInCalendarRoom(double(assets::room::rm_day_week), kFirst + 2, 7);
    if (g_self == nullptr) return 1;
    KvRatioReporter reporter("The day/week room against the plain work:");
    reporter.AddPair("layout pass, 400 blocks, week / plain rows (goal <= 2)", "BM_LayoutWeekScript/iterations:200",
                     "BM_LayoutWeekPlain/iterations:200", 2);
    reporter.AddPair("layout pass, 400 blocks, day / plain rows (goal <= 2)", "BM_LayoutDayScript/iterations:100",
                     "BM_LayoutDayPlain/iterations:100", 2);
    reporter.AddPair("strip rebuild, 3,000 rows / plain filter (goal <= 2)", "BM_RebuildScript/iterations:40",
                     "BM_RebuildPlain/iterations:40", 2);
    reporter.AddPair("idle week frame / empty room frame (goal <= 1.2)", "BM_IdleWeekFrame/iterations:200",
                     "BM_EmptyRoomFrame/iterations:200", 1.2);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
