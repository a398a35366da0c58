// One applied step of a week-strip drag in Tavrin's running program on a
// school year (8 courses x 200 rows, 360 days, 300 events, chores): the event
// bar's move event, which writes the event table and replans, against the
// replan call sc_ai_change(true, true) alone on the same records and room
// after the same move of the event written in plain code (goal <= 1.1x), and
// against the 5 ms budget of a replan. Both sides move the pointer one day
// column between their steps, outside the timing, so every step moves the
// event and the replan plans around its new day.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "app/code.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_school_year.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"

namespace {

using namespace assets::object;
using benchtavrin::Builtin;
using benchtavrin::Instance;
using benchtavrin::Set;

double Num(const VXRValue& value) { return value.AsReal(); }

struct Stage {
    CInstance* bar = nullptr;
    int columnX[2] = {0, 0};
    int pointerY = 0;
    int row = 0;  // the event's row of the table
    std::string error;
};

// The week of `today` in the day/week room, one event of the year put into a
// shown calendar on the week's Wednesday: its bar, grabbed by the body.
Stage& Staged() {
    static Stage stage;
    static bool tried = false;
    if (tried) return stage;
    tried = true;
    const tavrin::PlannerData w = benchtavrin::ProgramKernelYear();
    const bool started = benchtavrin::ProgramYear(w, "rm_day_week", [&] {
        Set(Instance("ob_persistent"), "days", VXRValue(7.0));
        Set(Instance("ob_persistent"), "view_date", VXRValue(w.today));
    });
    if (!started) {
        stage.error = "the program did not start";
        return stage;
    }
    CInstance* self = AsCInstance(g_pGlobal);
    CInstance* other = self;
    const double first = Num(KVL_FIELD(KVL_CALL(instance_find, double(ob_days), 0), view_start_date).Get());
    const VXRValue calendar = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_calendar));
    KVL_FIELD(calendar, color) = 3170496.0;
    VXRValue table = KVL_FIELD(KVL_CALL(instance_find, double(ob_persistent_events), 0), calendar_event).Get();
    VXRValue row = table[0];
    row(0) = first + 3;
    row(1) = first + 3;
    row(2) = 600.0;
    row(3) = 660.0;
    row(6) = calendar;
    const VXRValue strip = KVL_CALL(instance_find, double(ob_days_top), 0);
    CInstance* top = CInstance::Find(int(Num(strip)));
    if (top != nullptr) gamedata::Perform_Event(top, top, 7, 10);  // the strip rebuilt
    benchtavrin::Turn(3);
    if (Num(KVL_CALL(instance_number, double(ob_day_calendar_event))) != 1) {
        stage.error = "the event bar is not in the strip";
        return stage;
    }
    stage.bar = CInstance::Find(int(Num(KVL_CALL(instance_find, double(ob_day_calendar_event), 0))));
    const double sx = Num(KVL_FIELD(strip, x).Get()), dayW = Num(KVL_FIELD(strip, day_w).Get());
    stage.columnX[0] = int(sx + 3.5 * dayW);
    stage.columnX[1] = int(sx + 4.5 * dayW);
    stage.pointerY = int(Num(KVL_FIELD(strip, y).Get()) + 5);
    const VXRValue bar = double(stage.bar->i_id);
    KVL_FIELD(bar, change_middle) = true;
    KVL_FIELD(bar, change_from_date) = first + 3;
    return stage;
}

// `step` after the pointer moved to the other column, until `state` ends;
// the event's day must follow the pointer every time.
template <typename Step>
void Steps(benchmark::State& state, Step&& step) {
    Stage& s = Staged();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    CInstance* self = AsCInstance(g_pGlobal);
    [[maybe_unused]] CInstance* other = self;
    const VXRValue bar = double(s.bar->i_id);
    int column = 0, moved = 0, steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        column = 1 - column;
        benchtavrin::MovePointer(s.columnX[column], s.pointerY);
        const double before = Num(KVL_FIELD(bar, start_date).Get());
        state.ResumeTiming();
        step(s.bar);
        state.PauseTiming();
        moved += Num(KVL_FIELD(bar, start_date).Get()) != before;
        ++steps;
        state.ResumeTiming();
    }
    state.counters["moved_share"] = steps ? double(moved) / steps : 0;
}

void BM_DragStep(benchmark::State& state) {
    Steps(state, [](CInstance* bar) { gamedata::Perform_Event(bar, bar, 7, 24); });
    if (state.counters["moved_share"] < 1) state.SkipWithError("a drag step did not move the event");
}

// The reference moves the event's row and the bar's record in plain code,
// to the day under the pointer as the drag would, then replans: the replan
// sees the same moved event on both sides.
void BM_ReplanAlone(benchmark::State& state) {
    const int index = gamedata::Script_Find("sc_ai_change");
    Steps(state, [index](CInstance* bar) {
        CInstance* global = AsCInstance(g_pGlobal);
        CInstance* self = global;
        [[maybe_unused]] CInstance* other = global;
        const Stage& s = Staged();
        const VXRValue strip = KVL_CALL(instance_find, double(ob_days_top), 0);
        const double first = Num(KVL_FIELD(KVL_CALL(instance_find, double(ob_days), 0), view_start_date).Get());
        const double day = first + std::floor((Num(KVL_BUILTIN(mouse_x).Get()) - Num(KVL_FIELD(strip, x).Get())) /
                                              Num(KVL_FIELD(strip, day_w).Get()));
        const VXRValue id = double(bar->i_id);
        KVL_FIELD(id, start_date) = day;
        KVL_FIELD(id, end_date) = day;
        KVL_FIELD(id, change_from_date) = day;
        VXRValue table = KVL_FIELD(KVL_CALL(instance_find, double(ob_persistent_events), 0), calendar_event).Get();
        VXRValue row = table[s.row];
        row(0) = day;
        row(1) = day;
        VXRValue args[2] = {VXRValue(true), VXRValue(true)};
        VXRValue result;
        gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + index, global, global, 2, &result, args);
        benchmark::DoNotOptimize(result);
    });
    if (state.counters["moved_share"] < 1) state.SkipWithError("a step did not move the event");
}

void BM_ReplanBudget(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(0.005);
}

// Alternating, so both sides see the same program state as it evolves.
BENCHMARK(BM_ReplanAlone)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ReplanBudget)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    g_fInhibitDefaultOutput = true;
    KvRatioReporter reporter("A week-strip drag step on a school year against its replan alone:");
    reporter
        .AddPair("drag step / sc_ai_change(true, true) alone (goal <= 1.1)", "BM_DragStep/iterations:20",
                 "BM_ReplanAlone/iterations:20", 1.1)
        .AddPair("drag step / 5 ms", "BM_DragStep/iterations:20", "BM_ReplanBudget/iterations:10/manual_time", 1.0);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
