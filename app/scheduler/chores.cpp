// Chore occurrences: every chore of the user on its weekdays or days of the
// month, gathered per date into a "before school" block, an "after school"
// block and groups of overlapping custom times.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/scheduler/scheduler.h"
#include "runtime/stdlib/date_time.h"

namespace tavrin {

namespace {

// The expansion, with the calendar fields of a date from `weekday` and
// `dayOfMonth`.
template <class Weekday, class DayOfMonth>
void Expand(const std::vector<ChoreRow>& chores, const std::string& user, double first, double last,
            double school_start, double school_end, const Tolerance& t, std::vector<ChoreOccurrence>& out,
            Weekday&& weekday, DayOfMonth&& dayOfMonth) {
    out.clear();
    struct Pair {
        double date;
        int row;
    };
    // One entry per chore and date it falls on, gathered chore by chore; only after sorting do the
    // entries of a date lie side by side.
    std::vector<Pair> raw;
    for (size_t i = 0; i < chores.size(); ++i) {
        const ChoreRow& c = chores[i];
        for (const std::string& who : c.assignees) {
            if (who != user || c.rotate) continue;
            // The chore's own dates are cut to the requested window. When s ends up past e, the
            // loops below add nothing.
            const double s = std::max(c.first_date, first);
            double e = std::min(c.last_date, last);
            // A last_date of -1 means no end: the minimum above yields -1, so the window's end
            // takes its place.
            if (t.Eq(e, -1)) e = last;
            if (c.repeat == "daily") {
                const double sw = weekday(s);
                for (int k = 0; k < 7; ++k) {
                    if (!c.weekdays[size_t(k)]) continue;
                    // Days from s to weekday k, moved a week on when negative so no date precedes
                    // s. With sw 3, k 1 gives -2 and starts at s + 5, while k 5 starts at s + 2.
                    const double d = k - sw;
                    for (double date = t.Lt(d, 0) ? s + d + 7 : s + d; t.Le(date, e); date += 7)
                        raw.push_back({date, int(i)});
                }
            } else {
                for (double d = s; t.Le(d, e); d += 1) {
                    // month_days counts from 0, so a stored 14 matches the 15th.
                    const double day0 = dayOfMonth(d) - 1;
                    for (double v : c.month_days)
                        if (t.Eq(day0, v)) raw.push_back({d, int(i)});
                }
            }
        }
    }
    // Latest date first; pairs of one date keep table order (S7).
    std::stable_sort(raw.begin(), raw.end(), [](const Pair& a, const Pair& b) { return b.date - a.date < 0; });

    // 0 "before", 1 "after", 2 a custom time, per chore.
    std::vector<uint8_t> when(chores.size());
    // Any value other than "before" or "after" counts as a custom time.
    for (size_t i = 0; i < chores.size(); ++i)
        when[i] = chores[i].time_of_day == "before" ? 0 : chores[i].time_of_day == "after" ? 1 : 2;
    std::vector<int> before, after, custom;
    struct Group {
        double start, end;
        std::vector<int> rows;
    };
    std::vector<Group> groups;
    // The inner loop advances r past all entries of one date, which needs the sorted order; a date
    // split in two would give two sets of blocks.
    for (size_t r = 0; r < raw.size();) {
        const double d = raw[r].date;
        before.clear(), after.clear(), custom.clear();
        for (; r < raw.size() && t.Eq(raw[r].date, d); ++r) {
            const int i = raw[r].row;
            (when[size_t(i)] == 0 ? before : when[size_t(i)] == 1 ? after : custom).push_back(i);
        }
        if (!before.empty()) {
            double total = 0;
            // The block is placed to finish as school starts: lengths 10 and 20 with school_start
            // 480 make it begin at 450.
            for (int i : before) total += chores[size_t(i)].length;
            std::sort(before.begin(), before.end());
            out.push_back({d, before, school_start - total});
        }
        if (!after.empty()) {
            std::sort(after.begin(), after.end());
            out.push_back({d, after, school_end});
        }
        groups.clear();
        for (int i : custom) {
            const double s = chores[size_t(i)].custom_start, e = s + chores[size_t(i)].length;
            // Points into groups, so it must not be used after a push_back there; the push below
            // happens only when it is null.
            Group* joined = nullptr;
            // The bounds are inclusive, so touching times join: a group of 600 to 630 takes a
            // chore of 630 to 640 and becomes 600 to 640. The earliest created match wins.
            for (Group& g : groups)
                if (t.Le(s, g.end) && t.Ge(e, g.start)) {
                    joined = &g;
                    break;
                }
            if (joined) {
                joined->rows.push_back(i);
                joined->start = std::min(joined->start, s);
                joined->end = std::max(joined->end, e);
            } else {
                groups.push_back({s, e, {i}});
            }
        }
        // Groups come out in the order they were created, not by start time.
        for (Group& g : groups) out.push_back({d, std::move(g.rows), g.start});
    }
}

}  // namespace

void ExpandChores(const std::vector<ChoreRow>& chores, const std::string& user, double first, double last,
                  double school_start, double school_end, const Tolerance& t, std::vector<ChoreOccurrence>& out) {
    Expand(chores, user, first, last, school_start, school_end, t, out,
           [](double d) { return DateField(d, EDateField::Weekday); },
           [](double d) { return DateField(d, EDateField::Day); });
}

// Reads chores, user and school hours from the planner data and replaces its chores_expanded,
// taking calendar fields through the planner's own lookups.
void ExpandChores(PlannerData& w, double first, double last) {
    Expand(w.chores, w.user, first, last, w.prefs.school_start, w.prefs.school_end, w.tolerance, w.chores_expanded,
           [&](double d) { return WeekdayOf(w, d); }, [&](double d) { return DayOfMonthOf(w, d); });
}

}  // namespace tavrin
