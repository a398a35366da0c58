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
//    and the grid laid out, against a frame at 60 frames a second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "app/scheduler/scheduler.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "runtime/game/game_scripts.h"
#include "runtime/script/object/struct_model.h"

namespace {

constexpr double kFirstDay = 46000;  // 9 December 2025
constexpr int kYearDays = 360;

tavrin::Curve Curve(std::mt19937& rng, int points, double h) {
    tavrin::Curve c;
    c.is_array = true;
    for (int i = 0; i < points; ++i)
        c.points.push_back({300.0 * i / (points - 1), double(int(rng() % unsigned(h)) - int(h / 2))});
    return c;
}

tavrin::PlannerData SchoolYear() {
    std::mt19937 rng(2026);
    auto below = [&](int n) { return int(rng() % unsigned(n)); };
    tavrin::PlannerData w;
    w.tolerance = tavrin::Tolerance{0.0001};
    w.user = "ann";
    w.today = kFirstDay + 120;
    w.prefs.breaks = {600, 615, 720, 750};
    w.prefs.skew_h = 240;
    w.prefs.skew_year = Curve(rng, 8, 240);
    w.prefs.skew_week = Curve(rng, 7, 240);
    w.prefs.skew_course = Curve(rng, 5, 240);
    for (int k = 0; k < 300; ++k) {
        tavrin::CalendarEvent e;
        e.start_date = kFirstDay + below(kYearDays);
        e.end_date = e.start_date + (below(10) == 0 ? 1 + below(3) : 0);
        e.start_time = 480 + below(500);
        e.end_time = e.end_date == e.start_date ? e.start_time + 30 + below(120) : 600;
        e.ical = below(8) == 0;
        e.neutral = below(8) == 0;
        w.events.push_back(e);
    }
    const char* times[] = {"before", "after", "custom"};
    for (int k = 0; k < 10; ++k) {
        tavrin::ChoreRow c;
        c.name = "Chore " + std::to_string(k + 1);
        c.length = 10 + below(30);
        c.assignees = {"ann"};
        c.first_date = kFirstDay;
        c.time_of_day = times[k % 3];
        c.custom_start = 900 + below(200);
        c.repeat = k % 4 == 3 ? "monthly" : "daily";
        for (bool& d : c.weekdays) d = below(2) == 0;
        c.month_days = {double(below(28)), double(below(28))};
        w.chores.push_back(c);
    }
    for (int k = 0; k < 8; ++k) {
        tavrin::Course c;
        c.name = "Course " + std::to_string(k);
        c.schedule_type = k < 5 ? "automatic" : "manual";
        c.start = kFirstDay + below(10);
        c.end = kFirstDay + kYearDays - 1 - below(10);
        c.weekdays_off[0] = c.weekdays_off[6] = true;
        c.assignments_per_day = 2;
        c.days_to_get_back_on_track = 1 + k % 5;
        double due = c.start;
        for (int r = 0; r < 200; ++r) {
            tavrin::ItemRow row;
            row.minutes = 15 + below(120);
            due += below(4);
            if (below(3) == 0) row.due = due;
            if (due < w.today && below(2) == 0) row.completed = due;
            row.tasks_done = {1, double(below(2))};
            c.content.push_back(row);
        }
        w.courses.push_back(c);
        w.panel.push_back(k);
    }
    return w;
}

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

// The school year in the program's records: the account "ann", its course
// records, event table (the events of no calendar: all of them block),
// chores, preferences and a side panel of every course; false when the
// program did not start.
using benchtavrin::Builtin;

VXRValue Numbers(const std::vector<double>& xs) {
    VXRValue a = Builtin("array_create", {VXRValue(double(xs.size()))});
    for (size_t i = 0; i < xs.size(); ++i) Builtin("array_set", {a, VXRValue(double(i)), VXRValue(xs[i])});
    return a;
}
VXRValue Items(const std::vector<VXRValue>& xs) {
    VXRValue a = Builtin("array_create", {VXRValue(double(xs.size()))});
    for (size_t i = 0; i < xs.size(); ++i) Builtin("array_set", {a, VXRValue(double(i)), xs[i]});
    return a;
}
VXRValue CurveValue(const tavrin::Curve& c) {
    std::vector<VXRValue> rows;
    for (const auto& p : c.points) rows.push_back(Numbers({p[0], p[1]}));
    return Items(rows);
}
VXRValue Instance(const char* object) {
    return Builtin("instance_find", {Builtin("asset_get_index", {VXRValue(object)}), VXRValue(0.0)});
}
void Set(const VXRValue& instance, const char* name, const VXRValue& v) {
    Builtin("variable_instance_set", {instance, VXRValue(name), v});
}
void SetGlobal(const char* name, const VXRValue& v) { Builtin("variable_global_set", {VXRValue(name), v}); }
bool Turn(int frames) {
    kvplatform::HostRun* run = benchtavrin::Run().get();
    const int64_t target = kvplatform::HostFramesRun() + frames;
    while (run && kvplatform::HostFramesRun() < target)
        if (!run->Turn()) return false;
    return run != nullptr;
}

bool ProgramYear(const tavrin::PlannerData& w) {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    ready = 0;
    if (!benchtavrin::Start(2)) return false;
    const VXRValue layer("la_9");
    auto create = [&](const char* object) {
        return Builtin("instance_create_layer",
                       {VXRValue(0.0), VXRValue(0.0), layer, Builtin("asset_get_index", {VXRValue(object)})});
    };
    SetGlobal("accounts", Items({Items({VXRValue(""), VXRValue(""), VXRValue(1.0), VXRValue("ann"), VXRValue("pw")})}));
    create("ob_globals");
    create("ob_persistent_events");
    std::vector<VXRValue> courses;
    for (size_t k = 0; k < w.courses.size(); ++k) courses.push_back(create("ob_course"));
    if (!Turn(1)) return false;
    // In the month room (its own side panel): the month benchmark shows six
    // weeks of the year, the others a range without any course or chore.
    Builtin("room_goto", {Builtin("asset_get_index", {VXRValue("rm_month")})});
    if (!Turn(4) || Instance("ob_month").AsReal() < 0 || Instance("ob_calendar_course_selector").AsReal() < 0)
        return false;
    Set(Instance("ob_month"), "view_start_date", VXRValue(0.0));
    SetGlobal("today", VXRValue(w.today));
    SetGlobal("breaks", Numbers(w.prefs.breaks));
    SetGlobal("skew_h", VXRValue(w.prefs.skew_h));
    SetGlobal("skew_year", CurveValue(w.prefs.skew_year));
    SetGlobal("skew_week", CurveValue(w.prefs.skew_week));
    SetGlobal("skew_course", CurveValue(w.prefs.skew_course));
    std::vector<VXRValue> events;
    for (const tavrin::CalendarEvent& e : w.events)
        events.push_back(
            Items({VXRValue(e.start_date), VXRValue(e.end_date), VXRValue(e.start_time), VXRValue(e.end_time),
                   VXRValue("t"), VXRValue("d"), VXRValue(-4.0), VXRValue(0.0), VXRValue(0.0)}));
    Set(Instance("ob_persistent_events"), "calendar_event", Items(events));
    std::vector<VXRValue> chores;
    for (const tavrin::ChoreRow& c : w.chores) {
        std::vector<VXRValue> names;
        for (const std::string& n : c.assignees) names.push_back(VXRValue(n.c_str()));
        std::vector<double> days;
        for (bool d : c.weekdays) days.push_back(d ? 1 : 0);
        chores.push_back(
            Items({VXRValue(c.name.c_str()), VXRValue(c.length), Items(names), VXRValue(0.0), VXRValue(c.first_date),
                   VXRValue(c.last_date), VXRValue(c.time_of_day.c_str()), VXRValue(c.custom_start),
                   VXRValue(c.repeat.c_str()), Numbers(days), Numbers(c.month_days), Items({})}));
    }
    Set(Instance("ob_chores"), "chore_content", Items(chores));
    // One list writes every row's task texts (kept for the run).
    const VXRValue tasks = Builtin("ds_list_create");
    std::vector<VXRValue> panel;
    for (size_t k = 0; k < w.courses.size(); ++k) {
        const tavrin::Course& c = w.courses[k];
        std::vector<VXRValue> rows;
        for (const tavrin::ItemRow& r : c.content) {
            Builtin("ds_list_clear", {tasks});
            for (double t : r.tasks_done) Builtin("ds_list_add", {tasks, VXRValue(t)});
            const VXRValue text = Builtin("ds_list_write", {tasks});
            rows.push_back(Items({VXRValue("A"), VXRValue(""), VXRValue(r.minutes), VXRValue(r.due), VXRValue(1.0),
                                  text, VXRValue(r.completed), VXRValue(15.0), VXRValue(""), VXRValue(80.0), text,
                                  VXRValue(-1.0), VXRValue(0.0), VXRValue(0.0)}));
        }
        std::vector<double> off;
        for (bool d : c.weekdays_off) off.push_back(d ? 1 : 0);
        const VXRValue id = courses[k];
        Set(id, "course_name", VXRValue(c.name.c_str()));
        Set(id, "unique_id", VXRValue(("c" + std::to_string(k)).c_str()));
        Set(id, "schedule_type", VXRValue(c.schedule_type.c_str()));
        Set(id, "course_start", VXRValue(c.start));
        Set(id, "course_end", VXRValue(c.end));
        Set(id, "course_weekdays", Numbers(off));
        Set(id, "course_assignments_per_day", VXRValue(c.assignments_per_day));
        Set(id, "days_to_get_back_on_track", VXRValue(c.days_to_get_back_on_track));
        Set(id, "course_content", Items(rows));
        panel.push_back(Items({VXRValue("label"), VXRValue(""), id, VXRValue(0.0)}));
    }
    Set(Instance("ob_calendar_course_selector"), "list", Items(panel));
    ready = 1;
    return true;
}

tavrin::PlannerData ProgramKernelYear() {
    tavrin::PlannerData w = SchoolYear();
    for (tavrin::CalendarEvent& e : w.events) e.ical = e.neutral = false;
    for (tavrin::ChoreRow& c : w.chores) c.assignees = {"ann"};
    return w;
}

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
// Last: it leaves the program in the month room.
BENCHMARK(BM_ScriptReplanMonth)->Unit(benchmark::kMillisecond);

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
                 "BM_FrameBudget/iterations:10/manual_time", 1.0);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
