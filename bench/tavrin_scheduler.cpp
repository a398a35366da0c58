// The scheduler's planning kernels on a school year: free time, every
// course planned and caught up, clock times (the part of a replan that is
// plain arithmetic; the scripts' copying in and out, the blocks, the redraw
// and the save come on top). Three comparisons in one run:
//  - a full replan of 8 courses x 200 rows over 360 days with 300 events,
//    10 chores and three curves against the replan budget of 5 ms (the
//    whole planning call, scripts and save included, is held to it; the
//    reference side is that budget as a manual time, so the ratio is the
//    share of the budget the kernels take; goal at most 1);
//  - 1,000 rows against 500 a course on a year without any free time, all
//    rows dated and all undated (an open segment of the automatic planner is
//    planned again at every row; the manual one searches to the end of the
//    range): goal at most 2.2x, linear growth;
//  - the whole script call sc_ai_change(true, true) in the running program
//    on the same school year held in its records (free-time lists, plan
//    arrays and columns written back, the course files saved; outside the
//    views, so no blocks and no redraw) against the 5 ms budget, and
//    against the kernels alone on the same data (goal at most 1.3x);
//  - the same call in the month room, its course and chore items created
//    and the grid laid out, against a frame at 60 frames a second;
//  - in that month room, a frame that pages to the next or previous month
//    (the new days' event items, the month's work and chores made again
//    and the grid redrawn), and the opening of a full day's pop-up list
//    (its user event 11 on the day's overflow label, then a frame), each
//    against a frame at 60 frames a second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/scheduler/scheduler.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_school_year.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/script/object/struct_model.h"

namespace {

using benchtavrin::kFirstDay;
using benchtavrin::kYearDays;
using benchtavrin::SchoolYear;

// An automatic course of `rows` rows over a year that an all-day event
// covers completely, and a manual one of as many rows with every weekday off.
tavrin::PlannerData NoFreeTime(int rows, bool dated) {
    tavrin::PlannerData w;
    w.tolerance = tavrin::Tolerance{0.0001};
    w.today = kFirstDay + 100;
    tavrin::CalendarEvent all;
    all.start_date = kFirstDay - 10, all.end_date = kFirstDay + kYearDays + 30;
    all.start_time = 0, all.end_time = 1439;
    w.events.push_back(all);
    tavrin::Course c;
    c.start = kFirstDay, c.end = kFirstDay + kYearDays - 1;
    c.days_to_get_back_on_track = 3;
    for (int r = 0; r < rows; ++r) {
        tavrin::ItemRow row;
        row.minutes = 30;
        if (dated) row.due = kFirstDay + double(r) * (kYearDays - 1) / rows;
        row.tasks_done = {0};
        c.content.push_back(row);
    }
    w.courses.push_back(c);
    c.schedule_type = "manual";
    c.weekdays_off.fill(true);
    w.courses.push_back(c);
    w.panel = {0, 1};
    return w;
}

void Run(benchmark::State& state, const tavrin::PlannerData& year) {
    for (auto _ : state) {
        state.PauseTiming();
        tavrin::PlannerData w = year;  // fresh state every time
        state.ResumeTiming();
        tavrin::ComputeFreeTime(w);
        const bool error = tavrin::Replan(w, false, true);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(w.courses.back().plan.dates.data());
        benchmark::ClobberMemory();
    }
}

void BM_Replan(benchmark::State& state) { Run(state, SchoolYear()); }

// The budget of a whole replan, as a time of its own.
void BM_ReplanBudget(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(0.005);
}

void BM_NoFreeTime(benchmark::State& state) { Run(state, NoFreeTime(int(state.range(0)), state.range(1) != 0)); }

using benchtavrin::Builtin;
using benchtavrin::Instance;
using benchtavrin::ProgramKernelYear;
using benchtavrin::ProgramYear;
using benchtavrin::Set;
using benchtavrin::Turn;

void Script(benchmark::State& state, const char* name, int argc) {
    if (!ProgramYear(ProgramKernelYear())) {
        state.SkipWithError("the program did not start");
        return;
    }
    const int index = gamedata::Script_Find(name);
    CInstance* global = AsCInstance(g_pGlobal);
    for (auto _ : state) {
        VXRValue args[2] = {VXRValue(true), VXRValue(true)};
        VXRValue result;
        gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + index, global, global, argc, &result, args);
        benchmark::DoNotOptimize(result);
    }
}
void BM_ScriptReplan(benchmark::State& state) { Script(state, "sc_ai_change", 2); }

// The same call with the month grid on six weeks of the year: their course
// items and chore items made and the grid laid out again.
void BM_ScriptReplanMonth(benchmark::State& state) {
    const tavrin::PlannerData w = ProgramKernelYear();
    if (!ProgramYear(w)) {
        state.SkipWithError("the program did not start");
        return;
    }
    Set(Instance("ob_month"), "view_start_date", VXRValue(w.today - 3));
    const int index = gamedata::Script_Find("sc_ai_change");
    CInstance* global = AsCInstance(g_pGlobal);
    VXRValue result;
    for (auto _ : state) {
        // The blocks the last call destroyed leave the room at a frame's end,
        // as between two calls of the running program.
        state.PauseTiming();
        const bool turned = Turn(1);
        state.ResumeTiming();
        if (!turned) {
            state.SkipWithError("the program ended");
            break;
        }
        VXRValue args[2] = {VXRValue(true), VXRValue(true)};
        gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + index, global, global, 2, &result, args);
        benchmark::DoNotOptimize(result);
    }
    Set(Instance("ob_month"), "view_start_date", VXRValue(0.0));  // the others' empty range again
    const int items =
        int(Builtin("instance_number", {Builtin("asset_get_index", {VXRValue("ob_month_course_event")})}).AsReal());
    state.counters["course_items"] = items;
    if (items == 0) state.SkipWithError("no course item in the month grid");
}

// The day check held back: the year's day is not the clock's, so the check
// (armed by every replan) would take the new day for today and leave the
// month room for the catch-up list a few frames later.
void HoldDayCheck() {
    CInstance* p = CInstance::Find(int(Instance("ob_persistent").AsReal()));
    if (p != nullptr) p->SetTimer(6, -1);
}

// The month room on the year's today, the year planned once (as the
// running program has planned it before any page).
CInstance* MonthOnToday(benchmark::State& state) {
    const tavrin::PlannerData w = ProgramKernelYear();
    if (!ProgramYear(w)) {
        state.SkipWithError("the program did not start");
        return nullptr;
    }
    if (Instance("ob_month").AsReal() < 0) {
        Builtin("room_goto", {Builtin("asset_get_index", {VXRValue("rm_month")})});
        Turn(4);
    }
    const VXRValue month = Instance("ob_month");
    CInstance* m = CInstance::Find(int(month.AsReal()));
    if (m == nullptr) {
        state.SkipWithError("not in the month room");
        return nullptr;
    }
    Set(Instance("ob_persistent"), "view_date", VXRValue(w.today));
    Set(Builtin("variable_instance_get", {month, VXRValue("today_id")}), "pressed", VXRValue(true));
    Turn(2);
    VXRValue args[2] = {VXRValue(true), VXRValue(true)}, result;
    CInstance* global = AsCInstance(g_pGlobal);
    gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + gamedata::Script_Find("sc_ai_change"), global, global, 2, &result,
                             args);
    HoldDayCheck();
    Turn(2);
    return m;
}

// A frame of the same month room with nothing to do (the part of a page's
// frame that any frame takes).
void BM_MonthIdleFrame(benchmark::State& state) {
    if (MonthOnToday(state) == nullptr) return;
    for (auto _ : state)
        if (!Turn(1)) {
            state.SkipWithError("the program ended");
            break;
        }
}

// Forward and back in turn: each a frame with a month's refresh in it.
void BM_MonthPage(benchmark::State& state) {
    CInstance* m = MonthOnToday(state);
    if (m == nullptr) return;
    const VXRValue month = Instance("ob_month");
    const VXRValue buttons[2] = {Builtin("variable_instance_get", {month, VXRValue("forward_id")}),
                                 Builtin("variable_instance_get", {month, VXRValue("back_id")})};
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HoldDayCheck();
        Set(buttons[k], "pressed", VXRValue(true));
        k = 1 - k;
        state.ResumeTiming();
        if (!Turn(1)) {
            state.SkipWithError("the program ended");
            break;
        }
    }
    HoldDayCheck();
    Turn(2);
    const int items =
        int(Builtin("instance_number", {Builtin("asset_get_index", {VXRValue("ob_month_course_event")})}).AsReal());
    state.counters["course_items"] = items;
    if (items == 0) state.SkipWithError("no course item in the month grid");
}

// A click on the overflow label of the first day with hidden items (the
// month controller's user event 11 with the pointer there), then the frame
// that shows the pop-up; the pop-up closed again untimed.
void BM_MonthDayPopup(benchmark::State& state) {
    CInstance* m = MonthOnToday(state);
    if (m == nullptr) return;
    const VXRValue month = Instance("ob_month");
    auto num = [&](const char* name) { return Builtin("variable_instance_get", {month, VXRValue(name)}).AsReal(); };
    const VXRValue fill = Builtin("variable_instance_get", {month, VXRValue("calendar_fill")});
    const double limit = std::pow(2.0, num("items_max_shown"));
    int day = -1;
    for (int d = 0; d < 42 && day < 0; ++d)
        if (Builtin("array_get", {fill, VXRValue(double(d))}).AsReal() >= limit) day = d;
    if (day < 0) {
        state.SkipWithError("no day with hidden items");
        return;
    }
    const double x = num("x"), y = num("y"), w = num("w"), h = num("h");
    const double e = Builtin("variable_global_get", {VXRValue("event_height_max")}).AsReal();
    int ww = 0, wh = 0;
    SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
    CInstance* self = m;
    [[maybe_unused]] CInstance* other = m;
    const double sx = ww / KVL_BUILTIN(room_width).AsReal(), sy = wh / KVL_BUILTIN(room_height).AsReal();
    const double px = x + (day % 7) * (w / 7) + w / 14, py = y + (day / 7) * (h / 6) + e / 2;
    benchtavrin::PushPointerMotion(int(std::lround(px * sx)), int(std::lround(py * sy)));
    Turn(1);
    const VXRValue popup = Instance("ob_month_day_window");
    CInstance* p = CInstance::Find(int(popup.AsReal()));
    bool opened = true;
    for (auto _ : state) {
        gamedata::Perform_Event(m, m, ev_other, ev_user11);
        opened = opened && Builtin("variable_instance_get", {popup, VXRValue("visible")}).AsReal() > 0.5;
        if (!Turn(1)) {
            state.SkipWithError("the program ended");
            break;
        }
        state.PauseTiming();
        Set(month, "show_more", VXRValue(-1.0));
        if (p != nullptr) gamedata::Perform_Event(p, p, ev_other, ev_user0);
        Set(Instance("ob_persistent"), "ban_create_new_event", VXRValue(false));
        HoldDayCheck();
        Turn(1);
        state.ResumeTiming();
    }
    state.counters["course_items"] =
        Builtin("instance_number", {Builtin("asset_get_index", {VXRValue("ob_month_course_event")})}).AsReal();
    if (!opened) state.SkipWithError("the pop-up did not open");
}

// A frame at 60 frames a second, as a time of its own.
void BM_FrameBudget(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(1.0 / 60);
}
// The course files' save of the call above on its own (each file written
// whole and flushed to the disk before it replaces the old one).
void BM_SaveCourses(benchmark::State& state) { Script(state, "sc_save_courses", 0); }

// The kernels alone on the data the program holds.
void BM_KernelReplan(benchmark::State& state) { Run(state, ProgramKernelYear()); }

BENCHMARK(BM_Replan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplanBudget)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptReplan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelReplan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCourses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoFreeTime)
    ->Args({500, 1})
    ->Args({1000, 1})
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameBudget)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
// Last: they leave the program in the month room.
BENCHMARK(BM_ScriptReplanMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthIdleFrame)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_MonthPage)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_MonthDayPopup)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Scheduler kernels: a school year's replan against its budget; rows without free time");
    reporter.AddPair("replan, 8 x 200 rows, vs 5 ms", "BM_Replan", "BM_ReplanBudget/iterations:10/manual_time", 1.0)
        .AddPair("1,000 vs 500 rows, dated", "BM_NoFreeTime/1000/1", "BM_NoFreeTime/500/1", 2.2)
        .AddPair("1,000 vs 500 rows, undated", "BM_NoFreeTime/1000/0", "BM_NoFreeTime/500/0", 2.2)
        .AddPair("sc_ai_change(true, true) vs 5 ms", "BM_ScriptReplan", "BM_ReplanBudget/iterations:10/manual_time",
                 1.0)
        .AddPair("sc_ai_change(true, true) vs the kernels", "BM_ScriptReplan", "BM_KernelReplan", 1.3)
        .AddPair("the month room's call, blocks and save, vs a frame", "BM_ScriptReplanMonth",
                 "BM_FrameBudget/iterations:10/manual_time", 1.0)
        .AddPair("a month page's frame vs the idle frame", "BM_MonthPage/iterations:40",
                 "BM_MonthIdleFrame/iterations:40", 0.0)
        .AddPair("a month page's frame vs a frame", "BM_MonthPage/iterations:40",
                 "BM_FrameBudget/iterations:10/manual_time", 1.0)
        .AddPair("a full day's pop-up opening, and its frame, vs a frame", "BM_MonthDayPopup/iterations:20",
                 "BM_FrameBudget/iterations:10/manual_time", 1.0);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
