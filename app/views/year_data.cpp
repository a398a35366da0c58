// sc_ob_year_process_drawing: the year view's per-day tables from the
// records (year_model.h): the course lanes (calendar_fill), the busy counts
// (calendar_fill_1) and the workload weights (calendar_fill_2).
#include <vector>

#include "app/calendar/event_table.h"
#include "app/code.h"
#include "app/views/views_shared.h"
#include "app/views/year_model.h"

namespace {

using namespace tavrin::views;
namespace yr = tavrin::views::year;
using assets::object::ob_course;

// Turns a table into a script array of the same length and order.
VXRValue Reals(const std::vector<double>& xs) {
    VXRValue a = kvl::Array{};
    for (size_t i = xs.size(); i-- > 0;) a(int(i)) = xs[i];  // the last first: one allocation
    return a;
}

// The side panel's shown courses, in its order.
std::vector<VXRValue> ShownCourses(CInstance* self, CInstance* other) {
    std::vector<VXRValue> out;
    const VXRValue panel = One(self, other, double(assets::object::ob_calendar_course_selector));
    if (!Live(self, other, panel)) return out;
    const VXRValue rows = TAVRIN_FIELD_OR(panel, list, kNoone);
    for (int r = 0, n = Length(rows); r < n; ++r) {
        // Column 2 of a panel row holds the record itself. Its position in the result becomes the
        // course's index in PlaceLanes and settles ties there.
        const VXRValue record = Elem(Elem(rows, r), 2);
        if (!Live(self, other, record)) continue;
        // The list can hold other kinds of record, which have no lanes or weights here.
        if (KVL_FIELD(record, object_index).AsReal() != double(ob_course)) continue;
        if (Flag(TAVRIN_FIELD_OR(record, show, false))) out.push_back(record);
    }
    return out;
}

// Runs with ob_year as self, so the tables land in the fields that Rebuild reads.
void Process(CInstance* self, CInstance* other) {
    const double start = VIEWS_NUM(KVL_BUILTIN(id).Get(), view_start_date, 0);
    const std::vector<VXRValue> courses = ShownCourses(self, other);

    std::vector<yr::CourseSpan> spans;
    for (const VXRValue& c : courses)
        spans.push_back({VIEWS_NUM(c, course_start, 0), VIEWS_NUM(c, course_end, -1)});
    // Six days more than the table, because PlaceLanes looks ahead to the week's end: from the
    // last day, 371, a full week reaches index 377, the last of 378.
    const yr::DayFacts facts = yr::FactsFrom(start, yr::kTableDays + 6);
    const std::vector<std::vector<int>> lanes = yr::PlaceLanes(spans, start, facts);
    VXRValue fill = kvl::Array{};
    for (int i = yr::kTableDays; i-- > 0;) {
        VXRValue day = kvl::Array{};
        for (size_t l = lanes[i].size(); l-- > 0;)
            day(int(l)) = lanes[i][l] < 0 ? VXRValue(-1.0) : courses[size_t(lanes[i][l])];
        fill(i) = day;
    }
    KVL_SELF(calendar_fill) = fill;

    const VXRValue holder = tavrin::calendar::EventsHolder(self, other);
    const double earliest = VIEWS_NUM(holder, earliest_course_date, 0);
    std::vector<std::vector<double>> weights(yr::kTableDays);
    for (const VXRValue& c : courses) {
        const VXRValue skew = TAVRIN_FIELD_OR(c, time_free_array_skew, kNoone);
        const int length = Length(skew);
        // The skew array counts days from the earliest course date, the table from the view start.
        // With earliest 100 and start 107 the shift is 7, so entry j = 10 belongs to table day 3.
        const double shift = start - earliest;
        // Only the course's days inside the table are read.
        const double j0 = std::max(VIEWS_NUM(c, course_start, 0) - earliest, shift);
        const double j1 = std::min(VIEWS_NUM(c, course_end, -1) - earliest, shift + yr::kTableDays - 1);
        for (double j = j0; j <= j1; j += 1) {
            const double i = j - shift;
            // Guards both arrays: j is negative for days before the earliest course date, and can
            // pass the end of a short or absent skew array.
            if (i < 0 || i >= yr::kTableDays || j < 0 || j >= length) continue;
            weights[size_t(i)].push_back(Num(Elem(skew, int(j))));
        }
    }
    double lowest = 1, highest = 0;
    KVL_SELF(calendar_fill_2) = Reals(yr::NormaliseWeights(weights, &lowest, &highest));
    KVL_SELF(calendar_fill_2_min) = lowest;
    KVL_SELF(calendar_fill_2_max) = highest;

    std::vector<double> counts(yr::kTableDays, 0.0);
    std::vector<yr::EventSpan> events;
    const VXRValue table = Live(self, other, holder) ? TAVRIN_FIELD_OR(holder, calendar_event, kNoone) : kNoone;
    for (int r = 0, n = Length(table); r < n; ++r) {
        const VXRValue row = Elem(table, r);
        const VXRValue calendar = Elem(row, 6);
        // Events count only while their calendar, column 6 of the row, exists and is shown.
        if (!Live(self, other, calendar) || !Flag(TAVRIN_FIELD_OR(calendar, show, false))) continue;
        events.push_back({Num(Elem(row, 0), -1), Num(Elem(row, 1), -1)});
    }
    yr::CountEvents(counts, events, start);
    std::vector<double> dates;
    // Walks every ob_course instance, not just the panel's. Inside the loop self is the course, so
    // the dates are gathered in a local and stored once self is the year object again.
    KVL_WITH(double(ob_course)) {
        if (!Flag(TAVRIN_SELF_OR(show, false))) continue;
        const VXRValue planned = TAVRIN_SELF_OR(course_ai_dates, kNoone);
        for (int k = 0, n = Length(planned); k < n; ++k) dates.push_back(Num(Elem(planned, k), -1));
    }
    // Added to the same counts as the events, so the heat shows both together.
    yr::CountDates(counts, dates, start);
    KVL_SELF(calendar_fill_1) = Reals(counts);
}

}  // namespace

KVL_SCRIPT(sc_ob_year_process_drawing) {
    KVL_ENTER_SCRIPT();
    // The loop body does not run when no ob_year exists, so the script may be called from any
    // room.
    KVL_WITH(double(assets::object::ob_year)) Process(self, other);
    return result;
}
