// The day range, free time and day weights of a planning run.
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/scheduler/scheduler.h"
#include "runtime/game/game_assets.h"
#include "runtime/script/value/conversion.h"
#include "runtime/stdlib/date_time.h"

namespace tavrin {

// Turns the courses, events, breaks and chores in the planner data into a range of days, a list of
// free intervals per day and a weight per course and day. ComputeFreeTime drives it: it has
// ComputeCourseRange set earliest and latest, fills calendar tables for that range, cuts the busy
// spans out of the school day, then multiplies curve values into each course's skew. Free lists
// are flat start, end pairs in minutes, and index 0 of a per-day array is the earliest date.
// ComputeTimeLeft must run after the school-wide lists exist, since it sums them.
Tolerance ScriptTolerance() { return Tolerance{g_KVLMathEpsilon}; }

namespace {

double CalendarField(const PlannerData& w, const std::vector<double>& table, double date, EDateField field) {
    // The tables hold whole days counted from weekday_first, so a date outside them or with a
    // fractional offset is worked out directly instead.
    const double d = date - w.weekday_first;
    if (d >= 0 && d < double(table.size()) && d == std::floor(d)) return table[size_t(d)];
    return DateField(date, field);
}

}  // namespace

double WeekdayOf(const PlannerData& w, double date) { return CalendarField(w, w.weekdays, date, EDateField::Weekday); }
double DayOfMonthOf(const PlannerData& w, double date) {
    return CalendarField(w, w.days_of_month, date, EDateField::Day);
}

namespace {

// Weekdays run from 0 to 6; a value outside that range counts as a working day rather than
// indexing past the array.
bool WeekdayOff(const std::array<bool, 7>& off, double weekday) {
    return weekday >= 0 && weekday <= 6 && off[size_t(weekday)];
}

// Cuts [cs, ce] out of a day's ascending pairs.
void Cut(std::vector<double>& list, double cs, double ce, const Tolerance& t) {
    // Pairs are ascending, so once the cut ends inside a pair no later pair can be touched and the
    // walk returns. After an erase j stays put, because the next pair has moved into its place.
    for (size_t j = 0; j + 1 < list.size();) {
        const double s = list[j], e = list[j + 1];
        if (t.Le(cs, s) && t.Ge(ce, e)) {
            list.erase(list.begin() + ptrdiff_t(j), list.begin() + ptrdiff_t(j) + 2);
        } else if (t.Gt(cs, s) && t.Lt(ce, e)) {
            // A cut strictly inside a pair splits it: 480, 900 cut by 600 to 660 becomes 480, 600,
            // 660, 900.
            const double cut[2] = {cs, ce};
            list.insert(list.begin() + ptrdiff_t(j) + 1, cut, cut + 2);
            return;
        } else if (t.Gt(cs, s) && t.Lt(cs, e)) {
            list[j + 1] = cs;
            j += 2;
        } else if (t.Gt(ce, s) && t.Lt(ce, e)) {
            list[j] = ce;
            return;
        } else {
            j += 2;
        }
    }
}

// The school day less the breaks, in order of their start (S3).
std::vector<double> SchoolDay(const SchedulePrefs& p, const Tolerance& t) {
    std::vector<std::pair<double, double>> breaks;
    for (size_t k = 0; k + 1 < p.breaks.size(); k += 2) breaks.emplace_back(p.breaks[k], p.breaks[k + 1]);
    std::stable_sort(breaks.begin(), breaks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const double ss = p.school_start, se = p.school_end;
    std::vector<double> day{ss, se};
    for (auto [bs, be] : breaks) {
        // A break that merely touches the edge of the school day or lies outside it changes
        // nothing; the others are clamped to the day before use.
        if (!(t.Lt(bs, se) && t.Gt(be, ss))) continue;
        bs = std::max(bs, ss);
        be = std::min(be, se);
        if (t.Le(bs, day.front())) {
            day.front() = std::max(be, day.front());
        } else if (t.Lt(be, se)) {
            const double pair[2] = {bs, be};
            // The last element is the school end, so inserting before it appends the break in
            // order, which relies on the sort above. With a day of 480 to 900, breaks 600 to 630
            // and 700 to 720 give 480, 600, 630, 700, 720, 900.
            day.insert(day.end() - 1, pair, pair + 2);
        } else {
            day.back() = std::min(bs, day.back());
        }
    }
    return day;
}

}  // namespace

bool CurveUsable(const Curve& c) { return c.is_array && c.rows_are_pairs && !c.points.empty(); }

struct CurveWeight::Path {
    gamedata::CPath path;
};

CurveWeight::CurveWeight(const Curve& curve, double skew_h, double sensitivity)
    : m_path(std::make_unique<Path>()), m_h(skew_h), m_sensitivity(sensitivity) {
    // A smooth, open path of precision 2, each point at speed 100.
    gamedata::CPath& path = m_path->path;
    path.SetKind(1);
    path.SetClosed(false);
    path.SetPrecision(2);
    std::vector<gamedata::SPathPoint> points;
    if (CurveUsable(curve)) {
        for (const auto& p : curve.points) points.push_back({float(p[0]), float(p[1]), 100.0f});
    } else {
        // An unusable curve is replaced by a flat line at y 0, so the path always has points to
        // evaluate.
        points = {{0, 0, 100}, {1, 0, 100}};
    }
    path.SetPoints(std::move(points));
}

// Defined here because the unique_ptr can be destroyed only where Path is a complete type.
CurveWeight::~CurveWeight() = default;

double CurveWeight::Y(double p) const {
    float x, y, speed;
    m_path->path.GetPosition(float(p), x, y, speed);
    return double(y);
}

void ComputeCourseRange(PlannerData& w) {
    const Tolerance& t = w.tolerance;
    std::vector<const Course*> considered;
    if (w.editing) considered.push_back(&*w.editing);
    for (const Course& c : w.range_courses ? *w.range_courses : w.courses) considered.push_back(&c);
    // -1 means not set yet. With no course at all e stays -1 while l still ends at 6 through the
    // slack added below, so it is earliest that tells whether there is a range.
    double e = -1, l = -1;
    for (const Course* c : considered) {
        if (t.Eq(e, -1) || t.Lt(c->start, e)) e = c->start;
        for (const ItemRow& r : c->content)
            if (t.Ne(r.completed, -1)) e = std::min(e, r.completed);
        if (c->Automatic()) {
            if (t.Eq(l, -1) || t.Gt(c->end, l)) l = c->end;
            for (const ItemRow& r : c->content)
                if (t.Ne(r.completed, -1)) l = std::max(l, r.completed);
        }
    }
    l = std::max(e, l);
    // The dates blocking events cover, merged once for the walks below.
    std::vector<std::pair<double, double>> blocked;
    // Widening both ends by epsilon lets isBlocked use plain comparisons and still honour the
    // tolerance.
    for (const CalendarEvent& ev : w.events)
        if (ev.Blocking(t)) blocked.emplace_back(ev.start_date - t.epsilon, ev.end_date + t.epsilon);
    std::sort(blocked.begin(), blocked.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& b : blocked) {
        if (!merged.empty() && b.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, b.second);
        else
            merged.push_back(b);
    }
    auto isBlocked = [&](double date) {
        // Merged spans do not overlap, so the last one starting at or before the date is the only
        // one that can contain it.
        auto it = std::upper_bound(merged.begin(), merged.end(), date,
                                   [](double v, const std::pair<double, double>& b) { return v < b.first; });
        return it != merged.begin() && date <= std::prev(it)->second;
    };
    for (const Course* c : considered) {
        if (c->Automatic()) continue;
        l = std::max(l, c->start);
        l = l + 1;
        for (const ItemRow& r : c->content)
            if (t.Ne(r.due, -1) || t.Ne(r.completed, -1)) l = std::max(std::max(l, r.due), r.completed);
        // S8: with every weekday off no date counts.
        if (std::all_of(c->weekdays_off.begin(), c->weekdays_off.end(), [](bool off) { return off; })) continue;
        for (size_t row = 0; row < c->content.size(); ++row) {
            // Each item claims one day that counts. From l = 100 with three items and 101 blocked,
            // days 100, 102 and 103 are claimed and l ends at 104. The loop ends because at least
            // one weekday is on and the events cover a finite stretch.
            for (;;) {
                // The weekday comes straight from DateField because the calendar tables are filled
                // later, from the range being worked out here.
                const bool counts = !WeekdayOff(c->weekdays_off, DateField(l, EDateField::Weekday)) && !isBlocked(l);
                l = l + 1;
                if (counts) break;
            }
        }
    }
    // Slack of one week per course plus one more: two courses add 21 days.
    l = l + 7 * (double(considered.size()) + 1);
    w.earliest = e;
    w.latest = l;
}

void ComputeTimeLeft(PlannerData& w) {
    w.time_left.clear();
    if (w.tolerance.Eq(w.earliest, -1)) return;
    const size_t n = size_t(w.latest - w.earliest + 1);
    w.time_left.assign(n, 0.0);
    // Days beyond the free table keep 0 minutes.
    for (size_t d = 0; d < n && d < w.free.Days(); ++d) {
        const std::span<const double> list = w.free.Day(d);
        for (size_t k = 0; k + 1 < list.size(); k += 2) w.time_left[d] += list[k + 1] - list[k];
    }
}

void ComputeFreeTime(PlannerData& w) {
    const Tolerance& t = w.tolerance;
    ComputeCourseRange(w);
    const double e = w.earliest, l = w.latest;
    if (t.Eq(e, -1) || t.Eq(l, -1)) return;
    const size_t n = size_t(l - e + 1);
    const SchedulePrefs& p = w.prefs;

    // Every course's list of a day it works is the same: the school day less
    // the day's blocking events (table order) and chores (occurrence order)
    // and the short gaps. Built once per day; a day off is empty.
    std::vector<double>& weekday = w.weekdays;
    std::vector<double> dayOfYear(n);
    w.weekday_first = e;
    weekday.resize(n);
    w.days_of_month.resize(n);
    for (size_t d = 0; d < n; ++d) {
        weekday[d] = DateField(e + double(d), EDateField::Weekday);
        dayOfYear[d] = DateField(e + double(d), EDateField::DayOfYear);
        w.days_of_month[d] = DateField(e + double(d), EDateField::Day);
    }
    ExpandChores(w, e, l);
    const std::vector<double> school = SchoolDay(p, t);
    // The cuts of each day in their order (events in table order, then
    // chores in occurrence order), grouped by day in one stable pass.
    struct Span {
        size_t day;
        double cs, ce;
    };
    std::vector<Span> cuts;
    for (const CalendarEvent& ev : w.events) {
        if (!ev.Blocking(t) || !(t.Ge(ev.end_date, e) && t.Le(ev.start_date, l))) continue;
        const bool oneDay = t.Eq(ev.start_date, ev.end_date);
        const double last = std::min(ev.end_date, l);
        for (double date = std::max(ev.start_date, e); t.Le(date, last); date += 1) {
            // A middle day of a longer event is cut whole. An event from day 10 at 600 to day 12
            // at 720 cuts 600 to 1439, 0 to 1439 and 0 to 720. If it began before the range, the
            // first day in range is treated as a middle day, or as the last day if it ends there.
            double cs = 0, ce = 1439;
            if (oneDay) {
                cs = ev.start_time, ce = ev.end_time;
            } else if (t.Eq(date, ev.start_date)) {
                cs = ev.start_time;
            } else if (t.Eq(date, ev.end_date)) {
                ce = ev.end_time;
            }
            const double index = date - e;
            if (index >= 0 && index < double(n)) cuts.push_back({size_t(index), cs, ce});
        }
    }
    for (const ChoreOccurrence& o : w.chores_expanded) {
        if (!(t.Ge(o.date, e) && t.Le(o.date, l))) continue;
        // The chores of one occurrence run back to back: a start of 960 with lengths 20 and 15
        // cuts 960 to 995. Row numbers outside the chore table add nothing.
        double total = 0;
        for (int k : o.rows)
            if (k >= 0 && size_t(k) < w.chores.size()) total += w.chores[size_t(k)].length;
        const double index = o.date - e;
        if (index >= 0 && index < double(n)) cuts.push_back({size_t(index), o.start, o.start + total});
    }
    // After the running sum, the cuts of day d occupy firstCut[d] up to but not including
    // firstCut[d + 1]. Cuts on days 0, 2 and 2 of three days give 0, 1, 1, 3.
    std::vector<size_t> firstCut(n + 1, 0);
    for (const Span& c : cuts) ++firstCut[c.day + 1];
    for (size_t d = 0; d < n; ++d) firstCut[d + 1] += firstCut[d];
    std::vector<Span> byDay(cuts.size());
    {
        // A copy serves as the write positions, since firstCut itself is still needed to find each
        // day's cuts below.
        std::vector<size_t> at(firstCut.begin(), firstCut.end() - 1);
        for (const Span& c : cuts) byDay[at[c.day]++] = c;
    }
    FreeTable on;
    on.Reserve(n, n * school.size());
    std::vector<double> list;
    for (size_t d = 0; d < n; ++d) {
        list = school;
        for (size_t k = firstCut[d]; k < firstCut[d + 1]; ++k) Cut(list, byDay[k].cs, byDay[k].ce, t);
        // Short intervals are dropped after all cuts are made, because a later cut can still
        // shorten an interval. One exactly min_time_slot long stays.
        for (size_t j = 0; j + 1 < list.size();) {
            if (t.Lt(list[j + 1] - list[j], p.min_time_slot))
                list.erase(list.begin() + ptrdiff_t(j), list.begin() + ptrdiff_t(j) + 2);
            else
                j += 2;
        }
        // Every day adds a list, even an empty one, so that list d remains the list of day d.
        on.AddDay(list);
    }

    // Year and week weights.
    std::vector<double> base(n);
    {
        const CurveWeight year(p.skew_year, p.skew_h, p.sensitivity_year);
        // Day 1 maps to 0 and day 366 to 1, so the last day of a 365-day year falls just short of
        // the curve's end.
        for (size_t d = 0; d < n; ++d) base[d] = year.At((dayOfYear[d] - 1) / 365);
        const CurveWeight week(p.skew_week, p.skew_h, p.sensitivity_week);
        // Weekdays 0 to 6 spread over 0 to 1, so weekday 3 reads the middle, 0.5.
        for (size_t d = 0; d < n; ++d) base[d] = base[d] * week.At(weekday[d] / 6);
    }
    const CurveWeight courseCurve(p.skew_course, p.skew_h, p.sensitivity_course);
    std::vector<bool> anyWorks(n, false);
    for (Course& c : w.courses) {
        c.free.Clear();
        c.free.Reserve(n, n * school.size());
        for (size_t d = 0; d < n; ++d) {
            if (WeekdayOff(c.weekdays_off, weekday[d])) {
                c.free.AddDay({});
            } else {
                c.free.AddDay(on.Day(d));
                anyWorks[d] = true;
            }
        }
        c.skew = base;
        if (c.Automatic()) {
            // The curve spans the course's own dates: for days 10 to 14, day 11 reads 0.25. Days
            // outside the range are skipped without shifting that fraction. A course that starts
            // and ends on the same day keeps the base weight, as the division would be by zero.
            const double s = c.start - e, en = c.end - e;
            if (t.Ne(s, en))
                for (double d = s; t.Le(d, en); d += 1)
                    if (d >= 0 && d < double(n))
                        c.skew[size_t(d)] = c.skew[size_t(d)] * courseCurve.At((d - s) / (en - s));
        }
    }
    // School-wide: a day's list of the first course that has one.
    w.free.Clear();
    w.free.Reserve(n, n * school.size());
    // Working courses share the same list for a day, so knowing that any course works it is enough
    // to pick the list.
    for (size_t d = 0; d < n; ++d) {
        if (anyWorks[d])
            w.free.AddDay(on.Day(d));
        else
            w.free.AddDay({});
    }
    ComputeTimeLeft(w);
}

}  // namespace tavrin
