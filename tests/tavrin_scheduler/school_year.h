/*
 * RandomYear turns a seed into one PlannerData, and that value then takes two paths: YearJson
 * writes its inputs as text for the oracle, while RunAndReport plans it in place and lists the
 * results line by line. YearJson has to see the year before RunAndReport does, or it would be
 * handed a year that planning may already have changed. Both paths must carry doubles without
 * loss, so Num writes enough decimal digits to read the same value back and Hex shows the exact
 * bits. The Random object passed down through the generator is the one source of chance, so the
 * order of its calls is part of what a seed means.
 */
#pragma once
// Seeded random school years for the scheduler's tests, their JSON for the
// Python oracle (oracle.py) and the report both sides print, numbers in
// float.hex form.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/scheduler/scheduler.h"

namespace tavrintest {

// The parts appended in order (no temporary on the right of a +).
template <class... Parts>
std::string Cat(const Parts&... parts) {
    // Each part must convert to std::string_view, so numbers go through Num, Hex or std::to_string
    // first.
    std::string s;
    (s.append(std::string_view(parts)), ...);
    return s;
}

// float.hex of Python.
inline std::string Hex(double x) {
    // NaN and the infinities share the exponent field 0x7ff and would otherwise come out as
    // ordinary numbers with p+1024. The sign and payload of a NaN are dropped, so two different
    // NaNs print alike.
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const std::string sign = bits >> 63 ? "-" : "";
    // After the shift the sign bit sits just above the 11 exponent bits, and the mask removes it.
    const int exponent = int((bits >> 52) & 0x7ff);
    const unsigned long long mantissa = bits & ((uint64_t(1) << 52) - 1);
    char text[64];
    // Zero has a short form of its own in Python, without the 13 digits. The sign stays, so -0.0
    // and 0.0 give different lines.
    if (exponent == 0 && mantissa == 0) return sign + "0x0.0p+0";
    // A subnormal has no implicit leading 1 and a fixed exponent of -1022. Any other value has the
    // bias 1023 taken off: 480 is 1.875 × 2^8, stored with exponent 1031, and prints as
    // 0x1.e000000000000p+8. The + flag in the format writes the plus sign that Python also writes.
    if (exponent == 0)
        std::snprintf(text, sizeof text, "0x0.%013llxp-1022", mantissa);
    else
        std::snprintf(text, sizeof text, "0x1.%013llxp%+d", mantissa, exponent - 1023);
    return sign + text;
}

inline std::string HexList(const std::vector<double>& xs) {
    std::string s;
    for (double x : xs) {
        // Hex never returns empty text, so an empty s means that no number has been written yet.
        // An empty list gives an empty string.
        if (!s.empty()) s += ' ';
        s += Hex(x);
    }
    return s;
}
// The explicit vector makes this call the overload above rather than itself.
inline std::string HexList(std::span<const double> xs) { return HexList(std::vector<double>(xs.begin(), xs.end())); }

class Random {
public:
    explicit Random(uint32_t seed) : m_rng(seed) {}
    // Both bounds are included and a must not exceed b. The distribution is built anew for each
    // call, so the engine is the only state carried from draw to draw.
    int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_rng); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    // v must not be empty, as the range would then be 0 to -1. The result refers into v, so a
    // caller that passes a temporary list has to copy the element within the same statement, as
    // RandomYear does.
    template <class T>
    const T& Pick(const std::vector<T>& v) { return v[size_t(Int(0, int(v.size()) - 1))]; }
    // Lets std::shuffle draw from the same seeded stream.
    std::mt19937& Engine() { return m_rng; }

private:
    std::mt19937 m_rng;
};

// Sizes of a random year.
struct YearShape {
    // At least 1, because RandomYear draws the number of courses from 1 up to this.
    int max_courses = 5;
    // Must not exceed max_rows; the two bound one draw per course.
    int min_rows = 0;
    int max_rows = 40;
    int max_events = 40;
    int max_chores = 6;
    // Bounds more than the course length: event, due and planned dates are drawn up to this many
    // days out, and completed dates up to three quarters of it.
    int course_days = 200;
};

// Three curves in ten stay at their default, and kinds 3, 4 and 5 each give one special form.
// Heights run from -h/2 to h/2, with a half added to about three in ten; for h = 200 that is -100
// to 100.5.
inline tavrin::Curve RandomCurve(Random& r, double h) {
    tavrin::Curve c;
    const int kind = r.Int(0, 9);
    if (kind <= 2) return c;  // the number 0
    c.is_array = true;
    // At least two points, so the division by count - 1 below is never by zero. The x values are
    // spread evenly from 0 to width: width 300 with 4 points gives 0, 100, 200 and 300.
    const int count = kind == 3 ? 11 : r.Int(2, 10);
    const double width = r.Int(100, 400);
    for (int i = 0; i < count; ++i)
        c.points.push_back({width * i / (count - 1), r.Int(-int(h / 2), int(h / 2)) + (r.Chance(0.3) ? 0.5 : 0.0)});
    // Puts the last x between -5 and 0, at or below the first one, so the x values no longer rise
    // to the end.
    if (kind == 4) c.points.back()[0] = -r.Int(0, 5);
    if (kind == 5) c.rows_are_pairs = false;
    return c;
}

// Adding, removing or moving a draw changes everything drawn after it, and so the year behind each
// seed. The standard leaves the distributions' algorithms open, so another standard library may
// give other years for the same seed; a comparison still holds, since both sides get the year made
// here.
inline tavrin::PlannerData RandomYear(uint32_t seed, const YearShape& shape = {}) {
    Random r(seed);
    tavrin::PlannerData w;
    const double base = 46000 + r.Int(0, 300);
    w.today = base + r.Int(-30, 150);
    w.user = "ann";
    tavrin::SchedulePrefs& p = w.prefs;
    // The start falls between 480 and 570 and the end between 840 and 990, so school always ends
    // after it starts.
    p.school_start = 480 + 15 * r.Int(0, 6);
    p.school_end = 840 + 15 * r.Int(0, 10);
    // The count is drawn once and counted down; a draw in the loop condition would be repeated on
    // each pass. Breaks form a flat list of start, end, start, end. They are unsorted, may overlap
    // and may reach outside the school hours.
    for (int k = r.Int(0, 3); k > 0; --k) {
        const double s = r.Int(int(p.school_start) - 60, int(p.school_end) + 30);
        p.breaks.push_back(s);
        p.breaks.push_back(s + r.Int(5, 60));
    }
    // A single extra number leaves the list with an odd length, a start without an end.
    if (r.Chance(0.2)) p.breaks.push_back(r.Int(500, 900));
    p.min_time_slot = r.Int(5, 30);
    // A multiple of 4 from 120 to 320, so the halving in RandomCurve loses nothing.
    p.skew_h = 4 * r.Int(30, 80);
    p.skew_year = RandomCurve(r, p.skew_h);
    p.skew_week = RandomCurve(r, p.skew_h);
    p.skew_course = RandomCurve(r, p.skew_h);

    for (int k = r.Int(0, shape.max_events); k > 0; --k) {
        tavrin::CalendarEvent e;
        e.start_date = r.Chance(0.05) ? -1 : base + r.Int(-10, shape.course_days);
        e.end_date = e.start_date + (r.Chance(0.7) ? 0 : r.Int(1, 4));
        if (r.Chance(0.15)) {
            e.start_time = 0, e.end_time = 1439;
        } else {
            e.start_time = r.Int(300, 1300);
            // On a single day the end is drawn from the start time upwards, and may equal it. An
            // event that ends on a later day may have an end time earlier than its start time.
            e.end_time = e.end_date == e.start_date ? r.Int(int(e.start_time), 1439) : r.Int(0, 1439);
        }
        e.ical = r.Chance(0.15);
        e.neutral = r.Chance(0.15);
        w.events.push_back(e);
    }
    // The user "ann" alone, absent, listed twice, second in turn, and a chore with nobody
    // assigned.
    const std::vector<std::vector<std::string>> who = {{"ann"}, {"bob"}, {"ann", "ann"}, {"bob", "ann"}, {}};
    for (int k = r.Int(0, shape.max_chores); k > 0; --k) {
        tavrin::ChoreRow c;
        c.name = Cat("Chore ", std::to_string(w.chores.size() + 1));
        c.length = r.Int(5, 60);
        c.assignees = r.Pick(who);
        c.rotate = r.Chance(0.15);
        c.first_date = base + r.Int(-20, 100);
        // The last date can fall up to 5 days before the first, which leaves a chore with no days
        // at all.
        c.last_date = r.Chance(0.5) ? -1 : c.first_date + r.Int(-5, 150);
        c.time_of_day = r.Pick(std::vector<std::string>{"before", "after", "custom", "lunch"});
        c.custom_start = r.Int(300, 1200);
        // "daily" stands twice to get half of the draws. Weekdays and month days are filled in
        // whatever the repeat says.
        c.repeat = r.Pick(std::vector<std::string>{"daily", "daily", "monthly", "weekly"});
        for (bool& day : c.weekdays) day = r.Chance(0.4);
        for (int m = r.Int(0, 3); m > 0; --m) c.month_days.push_back(r.Int(0, 30));
        w.chores.push_back(c);
    }
    const int courses = r.Int(1, shape.max_courses);
    for (int k = 0; k < courses; ++k) {
        tavrin::Course c;
        c.name = Cat("Course ", std::to_string(k));
        c.schedule_type = r.Chance(0.6) ? "automatic" : "manual";
        c.start = base + r.Int(0, 60);
        // Gives one-day courses and, with a negative offset, courses that end up to 3 days before
        // they start.
        c.end = r.Chance(0.05) ? c.start : c.start + r.Int(-3, shape.course_days);
        if (r.Chance(0.6)) c.weekdays_off[0] = c.weekdays_off[6] = true;
        for (bool& off : c.weekdays_off)
            if (r.Chance(0.1)) off = true;
        // A course with no working day in the week.
        if (r.Chance(0.03)) c.weekdays_off.fill(true);
        c.assignments_per_day = r.Int(1, 3);
        c.days_to_get_back_on_track = r.Int(0, 5);
        // Carried from row to row, so due dates mostly climb by 0 to 12 days. One dated row in ten
        // jumps to an unrelated date, possibly an earlier one, and later rows go on from there.
        double due = c.start;
        for (int n = r.Int(shape.min_rows, shape.max_rows); n > 0; --n) {
            tavrin::ItemRow row;
            row.minutes = r.Chance(0.1) ? 0 : r.Int(1, 240) + (r.Chance(0.2) ? 0.5 : 0.0);
            if (r.Chance(0.3)) {
                due = r.Chance(0.1) ? c.start + r.Int(-5, shape.course_days) : due + r.Int(0, 12);
                row.due = due;
            }
            if (r.Chance(0.15)) row.completed = c.start + r.Int(-10, shape.course_days * 3 / 4);
            for (int t = r.Int(0, 4); t > 0; --t) row.tasks_done.push_back(r.Chance(0.6) ? 1 : 0);
            row.planned = r.Chance(0.5) ? c.start + r.Int(-10, shape.course_days) : -1;
            row.block_start = r.Int(0, 900);
            row.block_end = row.block_start + 30;
            c.content.push_back(row);
        }
        // The empty test comes first because it guards content[0]; it also means that an empty
        // course uses up no draw here.
        if (!c.content.empty() && r.Chance(0.03)) c.content[0].columns = 11;
        w.courses.push_back(c);
    }
    for (int k = 0; k < courses; ++k) w.panel.push_back(k);
    std::shuffle(w.panel.begin(), w.panel.end(), r.Engine());
    // Leaves one course off the panel, so Report gives free time and skew for it but no plan. The
    // test on courses keeps the panel from becoming empty.
    if (courses > 1 && r.Chance(0.2)) w.panel.pop_back();
    return w;
}

// ---- JSON for the oracle --------------------------------------------------------

inline std::string Num(double x) {
    char text[40];
    // 17 significant digits are enough for any finite double to be read back as the same value.
    // JSON has no form for NaN or infinity, so x must be finite.
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}
inline std::string Bool(bool b) { return b ? "true" : "false"; }
// Nothing is escaped, so s must hold no quotes, backslashes or control characters.
inline std::string Text(const std::string& s) { return Cat("\"", s, "\""); }
template <class T, class F>
std::string List(const T& xs, F&& each) {
    std::string s = "[";
    for (const auto& x : xs) {
        // Only the opening bracket is there before the first element, so a longer text means a
        // comma is due. This relies on each never returning empty text.
        if (s.size() > 1) s += ',';
        s += each(x);
    }
    return s + "]";
}
inline std::string Nums(const std::vector<double>& xs) { return List(xs, Num); }

inline std::string CurveJson(const tavrin::Curve& c) {
    return Cat("{\"is_array\":", Bool(c.is_array), ",\"pairs\":", Bool(c.rows_are_pairs), ",\"points\":",
               List(c.points, [](const std::array<double, 2>& p) { return Cat("[", Num(p[0]), ",", Num(p[1]), "]"); }),
               "}");
}

// Writes the inputs of planning and none of its results. The keys are a contract with the oracle
// and some differ from the field names, such as start12 for block_start and dtg for
// days_to_get_back_on_track.
inline std::string YearJson(const tavrin::PlannerData& w) {
    const tavrin::SchedulePrefs& p = w.prefs;
    const std::string prefs =
        Cat("{\"school_start\":", Num(p.school_start), ",\"school_end\":", Num(p.school_end), ",\"breaks\":",
            Nums(p.breaks), ",\"min_time_slot\":", Num(p.min_time_slot), ",\"skew_h\":", Num(p.skew_h),
            ",\"sens_year\":", Num(p.sensitivity_year), ",\"sens_week\":", Num(p.sensitivity_week),
            ",\"sens_course\":", Num(p.sensitivity_course), ",\"skew_year\":", CurveJson(p.skew_year),
            ",\"skew_week\":", CurveJson(p.skew_week), ",\"skew_course\":", CurveJson(p.skew_course), "}");
    const std::string events = List(w.events, [](const tavrin::CalendarEvent& e) {
        return Cat("{\"start_date\":", Num(e.start_date), ",\"end_date\":", Num(e.end_date), ",\"start_time\":",
                   Num(e.start_time), ",\"end_time\":", Num(e.end_time), ",\"ical\":", Bool(e.ical),
                   ",\"neutral\":", Bool(e.neutral), "}");
    });
    const std::string chores = List(w.chores, [](const tavrin::ChoreRow& c) {
        return Cat("{\"name\":", Text(c.name), ",\"length\":", Num(c.length), ",\"assignees\":",
                   List(c.assignees, Text), ",\"rotate\":", Bool(c.rotate), ",\"first\":", Num(c.first_date),
                   ",\"last\":", Num(c.last_date), ",\"time\":", Text(c.time_of_day), ",\"custom\":",
                   Num(c.custom_start), ",\"repeat\":", Text(c.repeat), ",\"weekdays\":", List(c.weekdays, Bool),
                   ",\"month_days\":", Nums(c.month_days), "}");
    });
    const std::string courses = List(w.courses, [](const tavrin::Course& c) {
        const std::string rows = List(c.content, [](const tavrin::ItemRow& r) {
            return Cat("{\"minutes\":", Num(r.minutes), ",\"due\":", Num(r.due), ",\"completed\":", Num(r.completed),
                       ",\"tasks\":", Nums(r.tasks_done), ",\"planned\":", Num(r.planned), ",\"start12\":",
                       Num(r.block_start), ",\"end13\":", Num(r.block_end), ",\"columns\":",
                       std::to_string(r.columns), "}");
        });
        return Cat("{\"name\":", Text(c.name), ",\"type\":", Text(c.schedule_type), ",\"start\":", Num(c.start),
                   ",\"end\":", Num(c.end), ",\"off\":", List(c.weekdays_off, Bool), ",\"per_day\":",
                   Num(c.assignments_per_day), ",\"dtg\":", Num(c.days_to_get_back_on_track), ",\"content\":", rows,
                   "}");
    });
    const std::string panel = List(w.panel, [](int i) { return std::to_string(i); });
    return Cat("{\"today\":", Num(w.today), ",\"user\":", Text(w.user), ",\"prefs\":", prefs, ",\"events\":", events,
               ",\"chores\":", chores, ",\"courses\":", courses, ",\"panel\":", panel, "}");
}

// ---- the report (the oracle prints the same lines) ---------------------------------

inline std::vector<std::string> Report(const tavrin::PlannerData& w, const std::vector<double>& left0, bool error) {
    using std::to_string;
    std::vector<std::string> out{Cat("range ", Hex(w.earliest), " ", Hex(w.latest))};
    // Without a range the report is this single line, and the error flag is not shown.
    if (w.earliest == -1) return out;
    for (const tavrin::ChoreOccurrence& o : w.chores_expanded) {
        std::string rows;
        for (int k : o.rows) {
            if (!rows.empty()) rows += ' ';
            rows += to_string(k);
        }
        out.push_back(Cat("chore ", Hex(o.date), " ", rows, " @ ", Hex(o.start)));
    }
    for (size_t ci = 0; ci < w.courses.size(); ++ci) {
        const tavrin::Course& c = w.courses[ci];
        for (size_t d = 0; d < c.free.Days(); ++d)
            out.push_back(Cat("free ", to_string(ci), " ", to_string(d), " ", HexList(c.free.Day(d))));
        out.push_back(Cat("skew ", to_string(ci), " ", HexList(c.skew)));
    }
    for (size_t d = 0; d < w.free.Days(); ++d) out.push_back(Cat("school ", to_string(d), " ", HexList(w.free.Day(d))));
    out.push_back(Cat("left0 ", HexList(left0)));
    out.push_back(Cat("left ", HexList(w.time_left)));
    out.push_back(error ? "error 1" : "error 0");
    for (size_t ci = 0; ci < w.courses.size(); ++ci) {
        // Plans are listed in course order, not panel order, and a course missing from the panel
        // is skipped.
        if (std::find(w.panel.begin(), w.panel.end(), int(ci)) == w.panel.end()) continue;
        const tavrin::Course& c = w.courses[ci];
        const tavrin::CoursePlan& p = c.plan;
        const std::string id = to_string(ci);
        out.push_back(Cat("dates ", id, " ", HexList(p.dates)));
        out.push_back(Cat("was_due ", id, " ", HexList(p.was_due)));
        const std::pair<const char*, const std::vector<std::vector<double>>*> arrays[] = {
            {"pct ", &p.percents}, {"pday ", &p.percents_day}, {"ptime ", &p.percents_time}};
        for (const auto& [name, array] : arrays)
            for (size_t a = 0; a < array->size(); ++a)
                out.push_back(Cat(name, id, " ", to_string(a), " ", HexList((*array)[a])));
        for (size_t a = 0; a < p.times.Rows(); ++a)
            out.push_back(Cat("start ", id, " ", to_string(a), " ", HexList(p.times.Start(a))));
        for (size_t a = 0; a < p.times.Rows(); ++a)
            out.push_back(Cat("end ", id, " ", to_string(a), " ", HexList(p.times.End(a))));
        for (size_t j = 0; j < c.content.size(); ++j) {
            const tavrin::ItemRow& r = c.content[j];
            out.push_back(Cat("row ", id, " ", to_string(j), " ", Hex(r.planned), " ", Hex(r.block_start), " ",
                              Hex(r.block_end)));
        }
        // Starts with the same word as the block end lines above, but has no row number after the
        // course.
        out.push_back(Cat("end ", id, " ", Hex(c.end)));
    }
    // Pairs of course and row, such as "catch 0:3 2:1". An empty list still gives the line, with
    // its trailing space.
    std::string catchUp = "catch ";
    for (size_t k = 0; k < w.catch_up.size(); ++k) {
        if (k) catchUp += ' ';
        catchUp += Cat(to_string(w.catch_up[k].course), ":", to_string(w.catch_up[k].row));
    }
    out.push_back(catchUp);
    out.push_back(Cat("mfree ", HexList(w.minutes_free)));
    out.push_back(Cat("mwork ", HexList(w.minutes_school_work)));
    out.push_back(Cat("maccel ", HexList(w.minutes_accelerate_multiple)));
    for (const std::string& m : w.messages) out.push_back(Cat("message ", m));
    return out;
}

// The run the oracle makes: free time, then a replan on that free time.
inline std::vector<std::string> RunAndReport(tavrin::PlannerData& w) {
    tavrin::ComputeFreeTime(w);
    // Must be a copy made before Replan, since the report shows the minutes left both before and
    // after it.
    const std::vector<double> left0 = w.time_left;
    const bool error = tavrin::Replan(w, false, true);
    return Report(w, left0, error);
}

}  // namespace tavrintest
