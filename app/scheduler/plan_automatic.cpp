// Automatic planning: the course's items laid in table order over its
// weighted free time, in segments that end at dated items.
#include <algorithm>
#include <cmath>

#include "app/scheduler/plan_arrays.h"
#include "app/scheduler/scheduler.h"

namespace tavrin {

namespace {

struct Anchor {
    size_t position;
    double key;  // day x 10000 + minute
};

void SplitKey(double key, double* day, double* minute) {
    *day = std::floor(key / 10000);
    *minute = std::floor(key - *day * 10000);
}

}  // namespace

void PlanAutomatic(PlannerData& w, Course& c) {
    const Tolerance& t = w.tolerance;
    CoursePlan& plan = c.plan;
    plan.ClearPlan();
    const std::vector<ItemRow>& rows = c.content;
    const size_t n = rows.size();
    if (n == 0) return;
    const double first_date = w.earliest;
    const size_t days = std::min(c.free.Days(), c.skew.size());
    plan.dates.reserve(n), plan.was_due.reserve(n);
    plan.percents.reserve(n), plan.percents_day.reserve(n), plan.percents_time.reserve(n);

    // next[i]: the first day index from i on whose list is not empty (days
    // when none), so that the walks step over days without free time.
    std::vector<size_t> next(days + 1, days);
    for (size_t i = days; i-- > 0;) next[i] = c.free.Empty(i) ? next[i + 1] : i;
    // Visits each day from sd to ed that has free time, in order.
    auto forDays = [&](double sd, double ed, auto&& visit) {
        double d = std::max(sd, first_date);
        while (t.Le(d, ed)) {
            size_t index;
            if (!plan::DayIndex(d, first_date, days, &index)) return;
            index = next[index];
            if (index >= days) return;
            d = first_date + double(index);
            if (!t.Le(d, ed)) return;
            if (!visit(d, c.free.Day(index), c.skew[index])) return;
            d += 1;
        }
    };

    // The entries of the item being placed gather here, after the entries it
    // already had; an entry of the same day as the last one joins it (the
    // later fraction, the minutes added in order), so every item ends with
    // one entry a day. They reach the item's arrays when another item is
    // placed: one allocation an item rather than one an entry.
    size_t pendingRow = n;
    std::vector<double> pendingFraction, pendingDay, pendingTime;
    auto flush = [&] {
        if (pendingRow == n) return;
        plan::At(plan.percents, pendingRow).assign(pendingFraction.begin(), pendingFraction.end());
        plan::At(plan.percents_day, pendingRow).assign(pendingDay.begin(), pendingDay.end());
        plan::At(plan.percents_time, pendingRow).assign(pendingTime.begin(), pendingTime.end());
        pendingRow = n;
    };
    auto take = [&](size_t a) {
        flush();
        pendingRow = a;
        pendingFraction.clear(), pendingDay.clear(), pendingTime.clear();
        if (a >= plan.percents.size()) return;
        pendingFraction.assign(plan.percents[a].begin(), plan.percents[a].end());
        pendingDay.assign(plan.percents_day[a].begin(), plan.percents_day[a].end());
        pendingTime.assign(plan.percents_time[a].begin(), plan.percents_time[a].end());
    };
    auto lastFraction = [&](size_t a) {
        if (pendingRow != a) take(a);
        return pendingFraction.empty() ? 0.0 : pendingFraction.back();
    };
    auto addEntry = [&](size_t a, double fraction, double day, double minutes) {
        if (pendingRow != a) take(a);
        if (!pendingDay.empty() && t.Eq(pendingDay.back(), day)) {
            pendingFraction.back() = fraction;
            pendingTime.back() += minutes;
        } else {
            pendingFraction.push_back(fraction);
            pendingDay.push_back(day);
            pendingTime.push_back(minutes);
        }
    };

    Anchor first{0, c.start * 10000 + w.prefs.school_start}, last = first;
    bool open = false;
    double work = 0;  // W: minutes of the items first.position .. summed - 1
    size_t workFirst = n, summed = 0;
    double dayVariable = 0;
    for (size_t i = 0; i < n; ++i) {
        const ItemRow& row = rows[i];
        const double shift = w.prefs.school_end + double(i) / 1000;
        bool pushed = true;
        if (t.Ne(row.due, -1))
            last = {i, row.due * 10000 + shift};
        else if (t.Ne(row.completed, -1))
            last = {i, row.completed * 10000 + shift};
        else if (i == n - 1)
            last = {i, c.end * 10000 + shift};
        else
            pushed = false;
        if (pushed) open = true;
        if (!open) continue;

        double sd, sm, ed, em;
        SplitKey(first.key, &sd, &sm);
        SplitKey(last.key, &ed, &em);
        // Weighted free time of the window.
        double total = 0;
        forDays(sd, ed, [&](double d, std::span<const double> list, double weight) {
            for (size_t k = 0; k + 1 < list.size(); k += 2) {
                const double s = list[k], e = list[k + 1];
                if (t.Eq(d, sd) && t.Eq(sd, ed)) {
                    if (t.Lt(s, em) && t.Gt(e, sm)) total += (std::min(em, e) - std::max(sm, s)) * weight;
                } else if (t.Eq(d, sd) && t.Lt(sd, ed)) {
                    if (t.Gt(e, sm)) total += (e - std::max(sm, s)) * weight;
                } else if (t.Eq(d, ed) && t.Gt(d, sd)) {
                    if (t.Lt(s, em)) total += (std::min(em, e) - s) * weight;
                } else {
                    total += (e - s) * weight;
                }
            }
            return true;
        });
        // W grows by appending while the segment stays open.
        if (workFirst != first.position) workFirst = summed = first.position, work = 0;
        for (; summed <= last.position; ++summed) work += rows[summed].minutes;
        const double ratio = work / total;
        const bool noWork = work == 0;  // S6
        auto share = [&](size_t a) { return noWork ? 0.0 : rows[a].minutes / ratio; };

        // Placing.
        size_t a = first.position;
        double threshold = share(a), running = 0;
        bool complete = false;
        forDays(sd, ed, [&](double d, std::span<const double> list, double weight) {
            for (size_t k = 0; k + 1 < list.size(); k += 2) {
                double ps = list[k], pe = list[k + 1];
                if (!t.Gt(d, sd)) {
                    if (t.Gt(pe, sm))
                        ps = std::max(sm, ps);
                    else
                        ps = pe = 0;
                }
                const double part = (pe - ps) * weight;
                running += part;
                for (;;) {
                    if (t.Ge(running, threshold)) {
                        plan::At(plan.dates, a) = d;
                        plan::At(plan.was_due, a) = d;
                        addEntry(a, 1, d, (1 - lastFraction(a)) * rows[a].minutes);
                        ++a;
                        if (a > n - 1 || a > last.position) {
                            first = {a, d * 10000 + pe - (running - threshold)};
                            last = first;
                            open = false;
                            complete = true;
                            dayVariable = d;
                            return false;
                        }
                        // The same part again for the next item: taken off
                        // and added back, which is not always the identity
                        // in floating point; kept so the fractions stay
                        // exactly what they have always been.
                        running -= part;
                        threshold += share(a);
                        running += part;
                        continue;
                    }
                    const double prev = lastFraction(a);
                    const double p = 1 - (threshold - running) / share(a);
                    addEntry(a, p, d, (p - prev) * rows[a].minutes);
                    break;
                }
            }
            return true;
        });
        if (!complete) dayVariable = t.Le(sd, ed) ? std::floor(ed) + 1 : sd;
    }
    flush();

    // The last item without a day of its own.
    if (plan.dates.size() == n - 1) {
        plan.dates.push_back(dayVariable - 1);
        plan::At(plan.was_due, n - 1) = dayVariable - 1;
    }

    for (size_t i = 0; i < n; ++i) {
        if (plan.percents_day.size() == n) {
            const std::vector<double>& day = plan.percents_day[i];
            for (size_t j = 0; j < day.size(); ++j) {
                size_t index;
                if (plan::DayIndex(day[j], first_date, w.time_left.size(), &index))
                    w.time_left[index] -= plan.percents_time[i][j];
            }
        }
        const ItemRow& row = rows[i];
        if (t.Eq(row.due, -1) && t.Ne(row.completed, -1)) {
            plan::At(plan.dates, i) = row.completed;
            plan::At(plan.was_due, i) = row.completed;
            plan::At(plan.percents, i) = {1};
            plan::At(plan.percents_day, i) = {row.completed};
            plan::At(plan.percents_time, i) = {row.minutes};
        }
    }
}

}  // namespace tavrin
