// Clock times: per-day totals and scale factors, then every planned
// (item, day) entry laid after the previous block of its day into the
// course's free time, pushed out of and stretched over the busy gaps.
#include <algorithm>
#include <cmath>

#include "app/scheduler/plan_arrays.h"
#include "app/scheduler/scheduler.h"

namespace tavrin {

namespace {

// Calls gap(g0, g1) for each busy gap of a free list in order: (0, start0),
// (end0, start1), ..., (end of the last, 1439); (0, 1439) for no interval.
template <class F>
void ForGaps(std::span<const double> list, F&& gap) {
    const size_t n = list.size();
    for (ptrdiff_t k = -1; k < ptrdiff_t(n); k += 2) {
        const double g0 = k < 0 ? 0 : list[size_t(k)];
        const double g1 = size_t(k + 1) < n ? list[size_t(k + 1)] : 1439;
        gap(g0, g1);
    }
}

}  // namespace

void SetTimes(PlannerData& w) {
    const Tolerance& t = w.tolerance;
    const double first = w.earliest;
    const size_t n = w.free.Days();
    w.minutes_free.assign(n, 0.0);
    w.minutes_school_work.assign(n, 0.0);
    w.minutes_accelerate_multiple.assign(n, 1.0);
    for (size_t i = 0; i < n; ++i) {
        const std::span<const double> list = w.free.Day(i);
        for (size_t j = 0; j + 1 < list.size(); j += 2) w.minutes_free[i] += list[j + 1] - list[j];
    }
    // A course whose day list and item table differ in length is told once
    // for every day of the range, the courses of a day in instance order.
    std::vector<const Course*> misfits;
    for (const Course& c : w.courses)
        if (!c.plan.percents_day.empty() && c.plan.percents_day.size() != c.content.size()) misfits.push_back(&c);
    if (!misfits.empty())
        for (size_t i = 0; i < n; ++i)
            for (const Course* c : misfits) w.messages.push_back("wrong length " + c->name);
    // Each entry into its day's total, courses in instance order.
    for (const Course& c : w.courses) {
        const CoursePlan& plan = c.plan;
        if (plan.percents_day.empty()) continue;
        for (size_t a = 0; a < plan.percents_day.size(); ++a) {
            const std::vector<double>& days = plan.percents_day[a];
            for (size_t b = 0; b < days.size(); ++b) {
                const double i = std::nearbyint(days[b] - first);
                if (!(i >= 0 && i < double(n)) || !t.Eq(days[b], first + i)) continue;
                if (a < plan.percents_time.size() && b < plan.percents_time[a].size())
                    w.minutes_school_work[size_t(i)] += plan.percents_time[a][b];
            }
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (t.Ne(w.minutes_school_work[i], 0))
            w.minutes_accelerate_multiple[i] = std::min(1.0, w.minutes_free[i] / w.minutes_school_work[i]);

    const size_t range = t.Eq(first, -1) ? 0 : size_t(std::max(0.0, w.latest - first + 1));
    std::vector<double> cursor(range, 0.0);
    for (int ci : w.panel) {
        if (ci < 0 || size_t(ci) >= w.courses.size()) continue;
        Course& c = w.courses[size_t(ci)];
        CoursePlan& plan = c.plan;
        if (plan.percents_day.empty()) {
            plan.times.Reset(c.content.size(), [](size_t) { return 0; });
            continue;
        }
        if (plan.percents_day.size() != c.content.size()) w.messages.push_back("wrong length 2 " + c.name);
        plan.times.Reset(c.content.size(),
                         [&](size_t a) { return a < plan.percents_day.size() ? plan.percents_day[a].size() : 0; });
        for (size_t a = 0; a < plan.percents_day.size() && a < c.content.size(); ++a) {
            const std::vector<double>& days = plan.percents_day[a];
            for (size_t b = 0; b < days.size(); ++b) {
                size_t d;
                // S5: a day outside the arrays places nothing.
                if (!plan::DayIndex(days[b], first, std::min(range, n), &d)) continue;
                const double minutes =
                    a < plan.percents_time.size() && b < plan.percents_time[a].size() ? plan.percents_time[a][b] : 0;
                double start = cursor[d];
                double end = start + minutes * w.minutes_accelerate_multiple[d];
                const std::span<const double> list = c.free.DayOrEmpty(d);
                ForGaps(list, [&](double g0, double g1) {
                    if (t.Le(g0, start) && t.Le(start, g1)) {
                        end += g1 - start;
                        start = g1;
                    }
                });
                ForGaps(list, [&](double g0, double g1) {
                    if (t.Lt(start, g1) && t.Gt(end, g0)) end += g1 - g0;
                });
                const double startMinute = std::floor(start), endMinute = std::floor(end);
                plan.times.Set(a, b, startMinute, endMinute);
                if (b + 1 == days.size()) {
                    c.content[a].block_start = startMinute;
                    c.content[a].block_end = endMinute;
                }
                cursor[d] = endMinute;
            }
        }
    }
}

}  // namespace tavrin
