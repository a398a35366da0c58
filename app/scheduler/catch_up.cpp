// Catching up: overdue items without a due date, with the other undated
// items of the next days, spread over the course's next free days.
#include <algorithm>

#include "app/scheduler/plan_arrays.h"
#include "app/scheduler/scheduler.h"

namespace tavrin {

// Picks the course's undated items, spreads them over the days `from` to `to` in proportion to
// their minutes, and writes the new days into both the rows and c.plan. `index` goes unchanged
// into w.catch_up, paired with the row's number.
void CatchUp(PlannerData& w, Course& c, int index) {
    const Tolerance& t = w.tolerance;
    std::vector<ItemRow>& rows = c.content;
    if (!rows.empty() && rows[0].columns < 12) return;
    const double today = w.today, first = w.earliest;
    auto unticked = [&](const ItemRow& r) {
        // An item without tasks has no entry equal to 0, so it counts as ticked and is left out
        // when overdue.
        return std::any_of(r.tasks_done.begin(), r.tasks_done.end(), [&](double v) { return t.Eq(v, 0); });
    };
    // With 0 days nothing is replanned: items planned before today with an open task are just
    // listed, due date or not.
    if (t.Eq(c.days_to_get_back_on_track, 0)) {
        for (size_t j = 0; j < rows.size(); ++j)
            if (t.Le(rows[j].planned, today) && unticked(rows[j]) && t.Lt(rows[j].planned, today))
                w.catch_up.push_back({index, int(j)});
        return;
    }
    // The shorter length is the bound because one index reads both c.free and c.skew.
    const size_t days = std::min(c.free.Days(), c.skew.size());
    auto dayIndex = [&](double day, size_t* i) { return plan::DayIndex(day, first, days, i); };

    // The span W..F.
    const double from = std::max(c.start, today);
    // `to` becomes the Nth day with free time: for N = 3 and free days 10, 12 and 13 it is 13.
    // With fewer free days it stays at the course's end.
    double to = c.end, counted = 0;
    for (double d = from; t.Le(d, c.end); d += 1) {
        size_t i;
        if (dayIndex(d, &i) && !c.free.Empty(i)) {
            counted = counted + 1;
            if (t.Eq(counted, c.days_to_get_back_on_track)) {
                to = d;
                break;
            }
        }
    }
    if (t.Lt(to, from)) return;

    std::vector<size_t> selection;
    double total = 0;
    for (size_t j = 0; j < rows.size(); ++j) {
        const ItemRow& r = rows[j];
        if (t.Le(r.planned, today)) {
            if (t.Eq(r.due, -1) && unticked(r)) {
                total += r.minutes;
                selection.push_back(j);
                if (t.Lt(r.planned, today)) w.catch_up.push_back({index, int(j)});
            }
        } else {
            // Ending the scan here relies on the rows being ordered by planned day.
            if (t.Gt(r.planned, to)) break;
            if (t.Eq(r.due, -1)) {
                total += r.minutes;
                selection.push_back(j);
            }
        }
    }

    // Capacities and their running sums.
    std::vector<double> capacity, reached;
    double sum = 0;
    for (double d = from; t.Le(d, to); d += 1) {
        double cap = 0;
        size_t i;
        if (dayIndex(d, &i)) {
            const std::span<const double> list = c.free.Day(i);
            // The list holds start and end pairs; each length is weighted by the day's skew.
            for (size_t k = 0; k + 1 < list.size(); k += 2) cap += (list[k + 1] - list[k]) * c.skew[i];
        }
        capacity.push_back(cap);
        sum += cap;
        reached.push_back(sum);
    }
    // Stretches the items to fill the span exactly: three days of 60 and items of 30 and 60
    // minutes give scale 2 and running needs of 60 and 180, so they finish on the first and third
    // day.
    const double scale = sum / total;

    CoursePlan& plan = c.plan;
    if (!selection.empty()) {
        const size_t rowsPlanned = std::max(plan.percents.size(), selection.back() + 1);
        plan.dates.reserve(rowsPlanned), plan.percents.reserve(rowsPlanned);
        plan.percents_day.reserve(rowsPlanned), plan.percents_time.reserve(rowsPlanned);
    }
    double need = 0, lastNeed = 0;
    size_t from_position = 0;
    for (size_t k : selection) {
        ItemRow& r = rows[k];
        const double weighted = r.minutes * scale;
        need += weighted;
        // The first position reached for a larger need is never earlier.
        if (!(need >= lastNeed)) from_position = 0;
        lastNeed = need;
        size_t at = from_position;
        while (at < reached.size() && !t.Ge(reached[at], need)) ++at;
        from_position = at;
        // No day reaches the need, so the item keeps its former plan.
        if (at == reached.size()) continue;
        const double day = from + double(at);
        plan::At(plan.dates, k) = day;
        r.planned = day;
        r.block_start = 0;
        r.block_end = 0;
        std::vector<double>& fractions = plan::At(plan.percents, k);
        std::vector<double>& daysOf = plan::At(plan.percents_day, k);
        std::vector<double>& minutes = plan::At(plan.percents_time, k);
        fractions = {1};
        daysOf = {day};
        minutes = {r.minutes};
        if (!c.Automatic()) continue;
        // Walks back from the finishing day; `o` is the share done by the end of day h. In the
        // example above the second item weighs 120 and takes 60 on day three, which leaves 0.5 for
        // day two and 0 for day one, where the walk stops.
        const double left = reached[at] - need;
        double taken = capacity[at];
        std::vector<double> earlierFractions, earlierDays;  // latest first
        for (size_t h = at; h-- > 0;) {
            const double o = 1 - (taken - left) / weighted;
            if (!t.Gt(o, 0)) break;
            earlierFractions.push_back(o);
            earlierDays.push_back(from + double(h));
            taken += capacity[h];
        }
        fractions.insert(fractions.begin(), earlierFractions.rbegin(), earlierFractions.rend());
        daysOf.insert(daysOf.begin(), earlierDays.rbegin(), earlierDays.rend());
        minutes.assign(fractions.size(), 0);
        // Fractions are cumulative, so a day's minutes come from the difference: {0.5, 1} of 60
        // minutes gives 30 and 30.
        for (size_t h = 0; h < fractions.size(); ++h)
            minutes[h] = (fractions[h] - (h == 0 ? 0 : fractions[h - 1])) * r.minutes;
    }
}

}  // namespace tavrin
