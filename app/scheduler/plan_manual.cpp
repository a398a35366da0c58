// Manual planning: every item on one date, its own date or the next school
// day with enough minutes left, at most assignments_per_day undated items a
// day.
#include <algorithm>

#include "app/scheduler/plan_arrays.h"
#include "app/scheduler/scheduler.h"

namespace tavrin {

// Walks the rows in table order with one moving date and a count of the items on it. An undated
// row pushes the date forward to a day that can take it; a dated row sets the date, even
// backwards, and later undated rows go on from there. Each row placed inside the range takes its
// minutes from w.time_left, so courses planned afterwards find less.
void PlanManual(PlannerData& w, Course& c) {
    const Tolerance& t = w.tolerance;
    CoursePlan& plan = c.plan;
    plan.ClearPlan();
    if (c.content.empty()) return;
    const double first = w.earliest;
    const double schoolDay = w.prefs.school_end - w.prefs.school_start;
    const size_t days = w.time_left.size();
    double date = c.start, count = 0;
    for (size_t i = 0; i < c.content.size(); ++i) {
        const ItemRow& row = c.content[i];
        const double est = row.minutes;
        if (t.Eq(row.due, -1) && t.Eq(row.completed, -1)) {
            // A search that runs out of range ends the whole plan: rows already placed stay and
            // c.end is not updated.
            for (;;) {
                // Past the range (S5: or a date the balance does not reach).
                if (t.Ge(date - first, double(days))) return;
                size_t index;
                bool usable = false;
                if (plan::DayIndex(date, first, days, &index)) {
                    const double left = w.time_left[index];
                    const double weekday = WeekdayOf(w, date);
                    const bool off = weekday >= 0 && weekday <= 6 && c.weekdays_off[size_t(weekday)];
                    // An item longer than the school day could never fit, so it takes an untouched
                    // day: with school from 540 to 960, 500 minutes go on a day with 420 left,
                    // leaving -80.
                    usable = (t.Ge(left - est, 0) || (t.Gt(est, schoolDay) && t.Eq(left, schoolDay))) && !off;
                }
                if (!usable || t.Ge(count, c.assignments_per_day)) {
                    date = date + 1;
                    count = 0;
                    continue;
                }
                count = count + 1;
                break;
            }
        } else {
            const double own = t.Ne(row.due, -1) ? row.due : row.completed;
            if (t.Eq(own, date)) {
                count = count + 1;
            } else {
                count = 1;
                date = own;
            }
        }
        plan::At(plan.dates, i) = date;
        plan::At(plan.was_due, i) = date;
        plan::At(plan.percents, i) = {1};
        plan::At(plan.percents_day, i) = {date};
        plan::At(plan.percents_time, i) = {est};
        size_t index;
        if (plan::DayIndex(date, first, days, &index)) w.time_left[index] -= est;
    }
    // Dated rows can move the date backwards, so the last row need not hold the latest date.
    double end = 0;
    for (double d : plan.dates) end = std::max(end, d);
    c.end = end;
}

}  // namespace tavrin
