#pragma once
// The scheduler's data, in the shapes the planner's records keep them: per-day
// arrays indexed by day index (the date earliest + d), item rows, plans and
// chore rows. The scripts copy their instance variables into these and the
// results back; the kernels (scheduler.h) work on nothing else.
//
//  T1. Dates are whole-day date values (days since 30 December 1899), times
//      of day minutes from midnight (1439 the end of the day).
//  T2. Every comparison of numbers goes through Tolerance: two numbers whose
//      difference is within the tolerance are equal (as script comparisons
//      do; 0.0001 once the application has started), a NaN operand makes
//      every relation false, infinities of one sign are equal.
//  T3. A plan array element that the planners never wrote is a hole: 0 in a
//      number array, an empty array in an array of arrays (the scripts write
//      the number 0 for it).
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrin {

// T2.
struct Tolerance {
    double epsilon = 0.0001;
    // -1, 0, 1, or -2 when either side is NaN.
    int Compare(double a, double b) const {
        if (std::isnan(a) || std::isnan(b)) return -2;
        const double d = a - b;
        if (std::isnan(d) || std::fabs(d) <= epsilon) return 0;
        return d < 0 ? -1 : 1;
    }
    bool Eq(double a, double b) const { return Compare(a, b) == 0; }
    bool Ne(double a, double b) const { const int c = Compare(a, b); return c == -1 || c == 1; }
    bool Lt(double a, double b) const { return Compare(a, b) == -1; }
    bool Le(double a, double b) const { const int c = Compare(a, b); return c == -1 || c == 0; }
    bool Gt(double a, double b) const { return Compare(a, b) == 1; }
    bool Ge(double a, double b) const { const int c = Compare(a, b); return c == 1 || c == 0; }
};

// The tolerance script comparisons use right now (the runtime's epsilon).
Tolerance ScriptTolerance();

// A free-time table: for every day index the day's free intervals as
// ascending minute pairs [start0, end0, start1, end1, ...], all days in one
// block of memory.
class FreeTable {
public:
    size_t Days() const { return m_starts.empty() ? 0 : m_starts.size() - 1; }
    std::span<const double> Day(size_t d) const {
        return {m_values.data() + m_starts[d], m_values.data() + m_starts[d + 1]};
    }
    // The day's list, empty for a day outside the table.
    std::span<const double> DayOrEmpty(size_t d) const { return d < Days() ? Day(d) : std::span<const double>{}; }
    bool Empty(size_t d) const { return m_starts[d] == m_starts[d + 1]; }
    void Clear() {
        m_values.clear();
        m_starts.clear();
    }
    void Reserve(size_t days, size_t values) {
        m_starts.reserve(days + 1);
        m_values.reserve(values);
    }
    // Appends the next day.
    void AddDay(std::span<const double> list) {
        if (m_starts.empty()) m_starts.push_back(0);
        m_values.insert(m_values.end(), list.begin(), list.end());
        m_starts.push_back(uint32_t(m_values.size()));
    }

private:
    std::vector<double> m_values;
    std::vector<uint32_t> m_starts;  // days + 1 offsets
};

// One row of a course's item table (the columns the scheduler reads/writes).
struct ItemRow {
    double minutes = 0;               // 2: expected minutes
    double due = -1;                  // 3: due date or -1
    std::vector<double> tasks_done;   // 5: completion state of each task (0 false)
    double completed = -1;            // 6: completion date or -1
    double planned = -1;              // 11: planned finishing day
    double block_start = 0;           // 12: block start on the last planned day
    double block_end = 0;             // 13: block end on the last planned day
    int columns = 14;                 // the row's length
};

// The clock times of a course's plan: for item row a, one start and one end
// minute per entry of its percents_day row, kept in one block (a row without
// planned days has none: the scripts write the number 0 for it).
class RowTimes {
public:
    size_t Rows() const { return m_first.empty() ? 0 : m_first.size() - 1; }
    std::span<const double> Start(size_t a) const { return Of(m_start, a); }
    std::span<const double> End(size_t a) const { return Of(m_end, a); }
    // `rows` rows, row a with entries(a) zeros.
    template <class Entries>
    void Reset(size_t rows, Entries&& entries) {
        m_first.assign(rows + 1, 0);
        for (size_t a = 0; a < rows; ++a) m_first[a + 1] = m_first[a] + uint32_t(entries(a));
        m_start.assign(m_first.back(), 0.0);
        m_end.assign(m_first.back(), 0.0);
    }
    void Set(size_t a, size_t b, double start, double end) {
        m_start[m_first[a] + b] = start;
        m_end[m_first[a] + b] = end;
    }

private:
    std::span<const double> Of(const std::vector<double>& v, size_t a) const {
        return {v.data() + m_first[a], v.data() + m_first[a + 1]};
    }
    std::vector<uint32_t> m_first;  // rows + 1 offsets
    std::vector<double> m_start, m_end;
};

// A course's plan, indexed by item row (T3).
struct CoursePlan {
    std::vector<double> dates;                       // course_ai_dates
    std::vector<double> was_due;                     // course_dates_was_due
    std::vector<std::vector<double>> percents;       // course_ai_percents
    std::vector<std::vector<double>> percents_day;   // course_ai_percents_day
    std::vector<std::vector<double>> percents_time;  // course_ai_percents_time
    RowTimes times;                                  // start_times, end_times
    // The five planner arrays emptied (the clock times stay).
    void ClearPlan() {
        dates.clear(), was_due.clear();
        percents.clear(), percents_day.clear(), percents_time.clear();
    }
};

struct Course {
    std::string name;
    std::string schedule_type = "automatic";  // "automatic"; anything else plans manually
    double start = 0;
    double end = 0;
    std::array<bool, 7> weekdays_off{};  // by date_get_weekday, 0 Sunday; true: no work
    double assignments_per_day = 1;
    double days_to_get_back_on_track = 0;
    std::vector<ItemRow> content;
    FreeTable free;             // time_free_array
    std::vector<double> skew;   // time_free_array_skew
    CoursePlan plan;
    bool Automatic() const { return schedule_type == "automatic"; }
};

// A row of the event table: its dates and times and its calendar's kind.
struct CalendarEvent {
    double start_date = -1;
    double end_date = -1;
    double start_time = 0;
    double end_time = 0;
    bool ical = false;     // the calendar's `google` flag
    bool neutral = false;  // the calendar's unique_id is "neutral"
    bool Blocking(const Tolerance& t) const { return t.Ne(start_date, -1) && !ical && !neutral; }
};

// A row of the chore table (column numbers in the comments).
struct ChoreRow {
    std::string name;                    // 0
    double length = 5;                   // 1: minutes
    std::vector<std::string> assignees;  // 2: user names
    bool rotate = false;                 // 3
    double first_date = 0;               // 4
    double last_date = -1;               // 5: -1 never ends
    std::string time_of_day = "before";  // 6: "before", "after", else custom
    double custom_start = 540;           // 7
    std::string repeat = "daily";        // 8: "daily", else monthly
    std::array<bool, 7> weekdays{true, true, true, true, true, true, true};  // 9
    std::vector<double> month_days;      // 10: 0 is the 1st
};

// An entry of chores_expanded.
struct ChoreOccurrence {
    double date = 0;
    std::vector<int> rows;  // indices into the chore table
    double start = 0;
};

// A workload curve: the rows [x, y] of the curve editor's path. `is_array`
// false (the stored number 0) is no curve; `rows_are_pairs` false means a
// stored row was not two numbers.
struct Curve {
    bool is_array = false;
    bool rows_are_pairs = true;
    std::vector<std::array<double, 2>> points;
};

struct SchedulePrefs {
    double school_start = 540;  // school_start_time_default
    double school_end = 960;    // school_end_time_default
    std::vector<double> breaks; // pairs [start, end, ...]
    double min_time_slot = 15;
    Curve skew_year, skew_week, skew_course;
    double skew_h = 400;
    double sensitivity_year = 0.5, sensitivity_week = 0.5, sensitivity_course = 0.5;
};

// An entry of the catch-up list: the course (index into PlannerData::courses)
// and its item row.
struct CatchUpEntry {
    int course = 0;
    int row = 0;
    bool operator==(const CatchUpEntry&) const = default;
};

// Everything one planning run reads and writes.
struct PlannerData {
    Tolerance tolerance;
    SchedulePrefs prefs;
    double today = 0;
    std::string user;                  // the open account's user name
    std::vector<CalendarEvent> events;
    std::vector<ChoreRow> chores;
    std::vector<Course> courses;       // instance order
    std::vector<int> panel;            // the side panel's course rows, in display order
    // In the course editor room, its working copy (held by the persistent
    // controller): considered first for the range.
    std::optional<Course> editing;
    // The courses the range considers after `editing`, when not `courses`.
    const std::vector<Course>* range_courses = nullptr;

    // ob_persistent_events / ob_persistent results.
    double earliest = -1;
    double latest = -1;
    FreeTable free;                          // school-wide time_free_array
    std::vector<double> time_left;           // time_left_in_schedule
    std::vector<ChoreOccurrence> chores_expanded;
    std::vector<double> minutes_free, minutes_school_work, minutes_accelerate_multiple;
    std::vector<CatchUpEntry> catch_up;      // list_of_tasks_to_get_back_on_track
    std::vector<std::string> messages;       // debug-only message boxes of the run

    // date_get_weekday and date_get_day of every date of the range, as the
    // last free-time computation found them (first date `weekday_first`).
    double weekday_first = -1;
    std::vector<double> weekdays, days_of_month;
};

// date_get_weekday and date_get_day of a date, from the range's tables when
// they cover it.
double WeekdayOf(const PlannerData& w, double date);
double DayOfMonthOf(const PlannerData& w, double date);

}  // namespace tavrin
