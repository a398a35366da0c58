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
//    range): goal at most 2.2x, linear growth.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "app/scheduler/scheduler.h"
#include "bench/ratio_reporter.h"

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

BENCHMARK(BM_Replan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplanBudget)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoFreeTime)->Args({500, 1})->Args({1000, 1})->Args({500, 0})->Args({1000, 0})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Scheduler kernels: a school year's replan against its budget; rows without free time");
    reporter.AddPair("replan, 8 x 200 rows, vs 5 ms", "BM_Replan", "BM_ReplanBudget/iterations:10/manual_time", 1.0)
        .AddPair("1,000 vs 500 rows, dated", "BM_NoFreeTime/1000/1", "BM_NoFreeTime/500/1", 2.2)
        .AddPair("1,000 vs 500 rows, undated", "BM_NoFreeTime/1000/0", "BM_NoFreeTime/500/0", 2.2);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
