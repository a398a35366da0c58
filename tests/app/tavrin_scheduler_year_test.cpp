// Seeded random school years (the oracle's, tests/tavrin_scheduler/) put
// into the running program's records: preferences, the event table, the
// chores, course records and the side panel's order. sc_ai_change(true,
// true) must leave in the records, bit for bit, what the planning kernels
// (held to the oracle by the scheduler's own tests) compute on the same
// year: free lists and weights, minutes left, plans, clock times, columns 11
// to 13, course ends, the catch-up list and the day totals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/kvl/kvl.h"
#include "tests/support/tavrin_harness.h"
#include "tests/tavrin_records/zone_pin.h"
#include "tests/tavrin_scheduler/school_year.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;
using tavrintest::Hex;

// Loads seeded random years into the running program and checks that its planning script leaves
// the same results as the planning kernels. For each seed, PutYear writes the year into globals
// and instances, the test puts the year's courses into the program's instance order, and
// sc_ai_change plans the records. RecordReport then reads the records back as text lines, while
// KernelReport plans the same year with Replan and prints its own lines. The two reports are
// compared by position, so both must emit the same lines in the same order and spelling. The
// helpers share one harness, which must have started before any of them runs.
class TavrinSchedulerYear : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()); }

    OwnedValue Object(const char* name) { return h.CallBuiltin("asset_get_index", {name}); }
    OwnedValue At(const OwnedValue& array, int i) { return h.CallBuiltin("array_get", {array, i}); }
    // Gives -1 for anything that is not an array, so a loop bounded by Length simply doesn't run
    // on the number 0 or another plain value. Such a value therefore reads the same as an empty
    // array.
    int Length(const OwnedValue& v) {
        return h.CallBuiltin("is_array", {v}).Real() != 0 ? int(h.CallBuiltin("array_length", {v}).Real()) : -1;
    }
    OwnedValue Field(const OwnedValue& instance, const char* name) {
        return h.CallBuiltin("variable_instance_get", {instance, name});
    }
    void Set(const OwnedValue& instance, const char* name, const OwnedValue& v) {
        h.CallBuiltin("variable_instance_set", {instance, name, v});
    }
    // Stores the elements one by one at ascending indexes, so element i of the vector is element i
    // of the program's array. An empty vector gives an empty array, as the last chore column
    // needs.
    static OwnedValue Items(const std::vector<OwnedValue>& xs) {
        OwnedValue a = OwnedValue::Array({});
        for (size_t i = 0; i < xs.size(); ++i) SET_RValue_Array(&a.v, const_cast<RValue*>(&xs[i].v), nullptr, int(i));
        return a;
    }
    static OwnedValue Numbers(const std::vector<double>& xs) {
        std::vector<OwnedValue> v(xs.begin(), xs.end());
        return Items(v);
    }
    // Takes any range of flags and stores real booleans, not the numbers 0 and 1.
    static OwnedValue Flags(const auto& flags) {
        std::vector<OwnedValue> v;
        for (bool b : flags) v.push_back(OwnedValue::Bool(b));
        return Items(v);
    }
    // A curve that is not an array becomes the number 0. One whose rows are not all pairs gets an
    // extra row of three numbers after its points: two points give three rows, the last of them
    // {1, 2, 3}. The program then meets the malformed shape that the flag describes to the
    // kernels.
    OwnedValue CurveValue(const tavrin::Curve& c) {
        if (!c.is_array) return 0;
        std::vector<OwnedValue> rows;
        for (const auto& p : c.points) rows.push_back(Numbers({p[0], p[1]}));
        if (!c.rows_are_pairs) rows.push_back(Numbers({1, 2, 3}));
        return Items(rows);
    }
    // Builds the text a row keeps for its task states by way of a temporary list. The list belongs
    // to the runtime and is known here only by its handle, so the text must be written before the
    // list is destroyed, and the list must be destroyed here.
    OwnedValue TaskText(const std::vector<double>& states) {
        const OwnedValue list = h.CallBuiltin("ds_list_create");
        for (double s : states) h.CallBuiltin("ds_list_add", {list, s});
        OwnedValue text = h.CallBuiltin("ds_list_write", {list});
        h.CallBuiltin("ds_list_destroy", {list});
        return text;
    }
    std::vector<double> Reals(const OwnedValue& v) {
        std::vector<double> out;
        for (int i = 0, n = Length(v); i < n; ++i) out.push_back(At(v, i).Real());
        return out;
    }
    // An element of an array of arrays, a hole (the number 0) as none.
    std::vector<double> Row(const OwnedValue& v, int i) {
        return i < Length(v) ? Reals(At(v, i)) : std::vector<double>{};
    }
    // The argument is a list's handle, not an array: the free time arrays hold one such list per
    // day, which is why Reals can't read them.
    std::vector<double> ListValues(const OwnedValue& list) {
        std::vector<double> out;
        for (int k = 0, n = int(h.CallBuiltin("ds_list_size", {list}).Real()); k < n; ++k)
            out.push_back(h.CallBuiltin("ds_list_find_value", {list, k}).Real());
        return out;
    }

    // The year in the program's records; the course instances in order.
    std::vector<OwnedValue> PutYear(const tavrin::PlannerData& w) {
        // Replaces the whole account table with one row, the year's user in its fourth place.
        h.CallBuiltin("variable_global_set",
                      {"accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, w.user.c_str(), "pw"})})});
        std::vector<OwnedValue> courses;
        // One instance per course, in the year's order: courses[k] stands for w.courses[k], and
        // the content and panel loops below rely on that pairing.
        for (size_t k = 0; k < w.courses.size(); ++k)
            courses.push_back(h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_course")}));
        // Made only when the room has none, so later seeds reuse the selector of the first.
        if (h.CallBuiltin("instance_number", {Object("ob_calendar_course_selector")}).Real() == 0)
            h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_calendar_course_selector")});
        EXPECT_TRUE(h.StepFrames(1));  // instances made outside a frame join the room
        const tavrin::SchedulePrefs& p = w.prefs;
        auto global = [&](const char* name, const OwnedValue& v) { h.CallBuiltin("variable_global_set", {name, v}); };
        global("today", w.today);
        global("school_start_time_default", p.school_start);
        global("school_end_time_default", p.school_end);
        global("breaks", Numbers(p.breaks));
        global("min_time_slot", p.min_time_slot);
        global("skew_h", p.skew_h);
        global("skew_year", CurveValue(p.skew_year));
        global("skew_week", CurveValue(p.skew_week));
        global("skew_course", CurveValue(p.skew_course));
        global("skew_sensitivity_year", p.sensitivity_year);
        global("skew_sensitivity_week", p.sensitivity_week);
        global("skew_sensitivity_course", p.sensitivity_course);
        std::vector<OwnedValue> events;
        // Only the first four columns come from the year: start and end date, then start and end
        // time. The rest are the same for every event, so a row can't carry the year's ical and
        // neutral flags; the test clears them to keep both sides alike.
        for (const tavrin::CalendarEvent& e : w.events)
            events.push_back(Items({e.start_date, e.end_date, e.start_time, e.end_time, "t", "d", -4, 0, 0}));
        Set(h.CallBuiltin("instance_find", {Object("ob_persistent_events"), 0}), "calendar_event", Items(events));
        std::vector<OwnedValue> chores;
        // The columns are positional, so their order here must stay as it is. Assignees, weekdays
        // and month days are nested arrays, and the twelfth column is an empty one.
        for (const tavrin::ChoreRow& c : w.chores) {
            std::vector<OwnedValue> names;
            for (const std::string& n : c.assignees) names.push_back(n.c_str());
            chores.push_back(Items({c.name.c_str(), c.length, Items(names), OwnedValue::Bool(c.rotate), c.first_date,
                                    c.last_date, c.time_of_day.c_str(), c.custom_start, c.repeat.c_str(),
                                    Flags(c.weekdays), Numbers(c.month_days), Items({})}));
        }
        Set(h.CallBuiltin("instance_find", {Object("ob_chores"), 0}), "chore_content", Items(chores));
        for (size_t k = 0; k < w.courses.size(); ++k) {
            const tavrin::Course& c = w.courses[k];
            std::vector<OwnedValue> rows;
            for (const tavrin::ItemRow& r : c.content) {
                // Fourteen columns in all. The year fills 2 (minutes), 3 (due), 5 (task states), 6
                // (completed) and 11 to 13 (planned, block start, block end); the others are fixed
                // filler.
                std::vector<OwnedValue> row = {"A",           "",         r.minutes, r.due, 1,  TaskText(r.tasks_done),
                                               r.completed,   15,         "",        80,    "", r.planned,
                                               r.block_start, r.block_end};
                // Cuts the row to the width the year gives it, so that short rows are covered too.
                // With columns = 11 the row ends at index 10 and has no planned date; with 12 it
                // keeps the planned date but no block times.
                row.resize(size_t(r.columns));
                rows.push_back(Items(row));
            }
            const OwnedValue& id = courses[k];
            Set(id, "course_name", c.name.c_str());
            Set(id, "schedule_type", c.schedule_type.c_str());
            Set(id, "course_start", c.start);
            Set(id, "course_end", c.end);
            // The flags mark days off, so true means no school on that weekday.
            Set(id, "course_weekdays", Flags(c.weekdays_off));
            Set(id, "course_assignments_per_day", c.assignments_per_day);
            Set(id, "days_to_get_back_on_track", c.days_to_get_back_on_track);
            Set(id, "course_content", Items(rows));
        }
        std::vector<OwnedValue> panel;
        // The panel lists courses by index into the year, while the record wants the instance,
        // held in the third place of each entry.
        for (int ci : w.panel) panel.push_back(Items({"label", "", courses[size_t(ci)], 0}));
        Set(h.CallBuiltin("instance_find", {Object("ob_calendar_course_selector"), 0}), "list", Items(panel));
        return courses;
    }

    // What the records hold after the run, in the kernels' report's terms.
    std::vector<std::string> RecordReport(const tavrin::PlannerData& w, const std::vector<OwnedValue>& courses) {
        using std::to_string;
        using tavrintest::Cat;
        using tavrintest::HexList;
        const OwnedValue events = h.CallBuiltin("instance_find", {Object("ob_persistent_events"), 0});
        const OwnedValue persistent = h.CallBuiltin("instance_find", {Object("ob_persistent"), 0});
        std::vector<std::string> out{Cat("range ", Hex(Field(events, "earliest_course_date").Real()), " ",
                                         Hex(Field(events, "latest_course_date").Real()))};
        for (size_t ci = 0; ci < courses.size(); ++ci) {
            const OwnedValue free = Field(courses[ci], "time_free_array");
            // Each day's element is a list handle, hence ListValues on it. A course without the
            // array adds no free lines.
            for (int d = 0; d < Length(free); ++d)
                out.push_back(Cat("free ", to_string(ci), " ", to_string(d), " ", HexList(ListValues(At(free, d)))));
            out.push_back(Cat("skew ", to_string(ci), " ", HexList(Reals(Field(courses[ci], "time_free_array_skew")))));
        }
        const OwnedValue school = Field(events, "time_free_array");
        for (int d = 0; d < Length(school); ++d)
            out.push_back(Cat("school ", to_string(d), " ", HexList(ListValues(At(school, d)))));
        out.push_back(Cat("left ", HexList(Reals(Field(persistent, "time_left_in_schedule")))));
        for (int ci : w.panel) {
            const OwnedValue& c = courses[size_t(ci)];
            const std::string id = to_string(ci);
            out.push_back(Cat("dates ", id, " ", HexList(Reals(Field(c, "course_ai_dates")))));
            out.push_back(Cat("was_due ", id, " ", HexList(Reals(Field(c, "course_dates_was_due")))));
            // The order of these names fixes the order of the lines and must match KernelReport,
            // which prints the three percent arrays, then the starts, then the ends.
            for (const char* name : {"course_ai_percents", "course_ai_percents_day", "course_ai_percents_time",
                                     "start_times", "end_times"}) {
                const OwnedValue a = Field(c, name);
                for (int r = 0; r < Length(a); ++r)
                    out.push_back(Cat(name, " ", id, " ", to_string(r), " ", HexList(Row(a, r))));
            }
            const OwnedValue content = Field(c, "course_content");
            for (int j = 0; j < Length(content); ++j) {
                const OwnedValue row = At(content, j);
                // Writes "-" for a column the row doesn't have, which keeps a missing column apart
                // from a stored 0. A row of 12 columns shows its planned date and then two dashes.
                auto col = [&](int k) { return k < Length(row) ? Hex(At(row, k).Real()) : std::string("-"); };
                out.push_back(Cat("row ", id, " ", to_string(j), " ", col(11), " ", col(12), " ", col(13)));
            }
            out.push_back(Cat("end ", id, " ", Hex(Field(c, "course_end").Real())));
        }
        std::string catchUp = "catch";
        const OwnedValue list = Field(persistent, "list_of_tasks_to_get_back_on_track");
        for (int k = 0; k < Length(list); ++k) {
            // A catch-up entry names its course by instance, while the kernels use an index, so
            // the instance is looked up among the courses. If none matches, the number printed is
            // courses.size(), one past the last valid index.
            const double record = At(At(list, k), 0).Real();
            size_t ci = 0;
            while (ci < courses.size() && courses[ci].Real() != record) ++ci;
            catchUp += Cat(" ", to_string(ci), ":", to_string(int(At(At(list, k), 1).Real())));
        }
        out.push_back(catchUp);
        out.push_back(Cat("mfree ", HexList(Reals(Field(events, "minutes_free")))));
        out.push_back(Cat("mwork ", HexList(Reals(Field(events, "minutes_school_work")))));
        out.push_back(Cat("maccel ", HexList(Reals(Field(events, "minutes_accelerate_multiple")))));
        return out;
    }

    // The same lines from the kernels' run.
    static std::vector<std::string> KernelReport(tavrin::PlannerData w) {
        using std::to_string;
        using tavrintest::Cat;
        using tavrintest::HexList;
        // Replan works on this function's own copy, taken by value, so the caller's year stays
        // unplanned. The two flags are the same as those the test passes to sc_ai_change.
        tavrin::Replan(w, true, true);
        std::vector<std::string> out{Cat("range ", Hex(w.earliest), " ", Hex(w.latest))};
        for (size_t ci = 0; ci < w.courses.size(); ++ci) {
            const tavrin::Course& c = w.courses[ci];
            for (size_t d = 0; d < c.free.Days(); ++d)
                out.push_back(Cat("free ", to_string(ci), " ", to_string(d), " ", HexList(c.free.Day(d))));
            out.push_back(Cat("skew ", to_string(ci), " ", HexList(c.skew)));
        }
        for (size_t d = 0; d < w.free.Days(); ++d)
            out.push_back(Cat("school ", to_string(d), " ", HexList(w.free.Day(d))));
        out.push_back(Cat("left ", HexList(w.time_left)));
        // Plans are printed for the panel's courses only and in panel order, as in RecordReport;
        // the free lists and weights above cover every course.
        for (int ci : w.panel) {
            const tavrin::Course& c = w.courses[size_t(ci)];
            const tavrin::CoursePlan& p = c.plan;
            const std::string id = to_string(ci);
            out.push_back(Cat("dates ", id, " ", HexList(p.dates)));
            out.push_back(Cat("was_due ", id, " ", HexList(p.was_due)));
            const std::pair<const char*, const std::vector<std::vector<double>>*> arrays[] = {
                {"course_ai_percents", &p.percents},
                {"course_ai_percents_day", &p.percents_day},
                {"course_ai_percents_time", &p.percents_time}};
            for (const auto& [name, array] : arrays)
                for (size_t a = 0; a < array->size(); ++a)
                    out.push_back(Cat(name, " ", id, " ", to_string(a), " ", HexList((*array)[a])));
            // The kernels keep starts and ends in one table, the records in two arrays, so all the
            // start rows are printed before the first end row.
            for (size_t a = 0; a < p.times.Rows(); ++a)
                out.push_back(Cat("start_times ", id, " ", to_string(a), " ", HexList(p.times.Start(a))));
            for (size_t a = 0; a < p.times.Rows(); ++a)
                out.push_back(Cat("end_times ", id, " ", to_string(a), " ", HexList(p.times.End(a))));
            for (size_t j = 0; j < c.content.size(); ++j) {
                const tavrin::ItemRow& r = c.content[j];
                // An ItemRow has a planned field at any width, so whether the record's row has
                // column 11 must be worked out: it was wide enough already, or it lies within the
                // planned dates. With 11 columns and 5 dates, row 4 prints its value and row 5
                // prints "-".
                const bool has11 = r.columns > 11 || j < p.dates.size();
                // Block times count as present when the row already had them or when either is not
                // 0. A 12-column row with both at 0 prints two dashes; a start of 540 alone makes
                // both print.
                const bool has12 = r.columns > 12 || r.block_start != 0 || r.block_end != 0;
                out.push_back(Cat("row ", id, " ", to_string(j), " ", has11 ? Hex(r.planned) : "-", " ",
                                  has12 ? Hex(r.block_start) : "-", " ", has12 ? Hex(r.block_end) : "-"));
            }
            out.push_back(Cat("end ", id, " ", Hex(c.end)));
        }
        std::string catchUp = "catch";
        for (const tavrin::CatchUpEntry& e : w.catch_up)
            catchUp += Cat(" ", to_string(e.course), ":", to_string(e.row));
        out.push_back(catchUp);
        out.push_back(Cat("mfree ", HexList(w.minutes_free)));
        out.push_back(Cat("mwork ", HexList(w.minutes_school_work)));
        out.push_back(Cat("maccel ", HexList(w.minutes_accelerate_multiple)));
        return out;
    }

    // GoogleTest builds a new fixture for each test, so each test has its own harness, but the
    // seeds within one test share the same running program.
    TavrinHarness h;
};

TEST_F(TavrinSchedulerYear, TheRecordsHoldWhatTheKernelsPlan) {
    tavrintest::ZonePin zone;
    // Pinned before the program handles any date, so the outcome doesn't hang on the time zone of
    // the machine running the test.
    zone.Pin("UTC");
    // An open account "ann" with no files, in the view room it opens into.
    h.CallBuiltin("variable_global_set",
                  {"accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "ann", "pw"})})});
    // PutYear and RecordReport look this instance up by object, so it has to exist before the
    // first seed.
    h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_persistent_events")});
    ASSERT_TRUE(h.StepFrames(2));
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        tavrintest::YearShape shape;
        // Upper limits that keep each year small: 3 courses, 25 rows and 90 course days.
        shape.max_courses = 3, shape.max_rows = 25, shape.course_days = 90;
        tavrin::PlannerData w = tavrintest::RandomYear(seed, shape);
        // The events of no calendar: every dated one blocks.
        for (tavrin::CalendarEvent& e : w.events) e.ical = e.neutral = false;
        // Another seed's records go first.
        for (const OwnedValue& c : {h.CallBuiltin("instance_find", {Object("ob_course"), 0})})
            if (c.Real() >= 0) {
                // The count is read once, and each pass destroys whichever course is first at that
                // moment. A course left over from the last seed would be counted by the lookups
                // below and upset their indexes.
                for (int n = int(h.CallBuiltin("instance_number", {Object("ob_course")}).Real()); n > 0; --n)
                    h.CallBuiltin("instance_destroy", {h.CallBuiltin("instance_find", {Object("ob_course"), 0})});
            }
        const std::vector<OwnedValue> made = PutYear(w);
        // The kernels take the courses in the records' instance order (the
        // order a with over the object visits; instance_find counts from the
        // other end).
        std::vector<OwnedValue> courses;
        // moved[k] will hold the new position of the course that was k in the year as generated.
        std::vector<int> moved(made.size());
        // Everything but the course order is kept. The panel copied here still uses the old
        // indexes until they are translated after the loop.
        tavrin::PlannerData ordered = w;
        ordered.courses.clear();
        for (size_t i = 0; i < made.size(); ++i) {
            // Counts down from the last index: with three courses, i = 0 asks for instance 2. If
            // that is made[2], then k = 2, moved[2] = 0, and the year's third course becomes the
            // first of ordered.
            courses.push_back(h.CallBuiltin("instance_find", {Object("ob_course"), int(made.size() - 1 - i)}));
            size_t k = 0;
            while (k < made.size() && made[k].Real() != courses.back().Real()) ++k;
            // Stops the test if the instance found is not one this seed made, before k is used as
            // an index.
            ASSERT_LT(k, made.size());
            moved[k] = int(i);
            ordered.courses.push_back(w.courses[k]);
        }
        // With moved = {2, 1, 0}, a panel of {0, 2} becomes {2, 0}. Both reports use these indexes
        // on the reordered courses, so without this step they would name the wrong ones.
        for (int& ci : ordered.panel) ci = moved[size_t(ci)];
        w = ordered;
        // Runs on the records as PutYear left them. RecordReport must come after it, while
        // KernelReport does its own planning from the same unplanned w.
        h.CallScript("sc_ai_change", {OwnedValue::Bool(true), OwnedValue::Bool(true)});
        const std::vector<std::string> got = RecordReport(w, courses);
        const std::vector<std::string> want = KernelReport(w);
        // Only the lines both reports have can be compared; a difference in length is caught by
        // the size check at the end.
        const size_t n = std::min(got.size(), want.size());
        size_t i = 0;
        while (i < n && got[i] == want[i]) ++i;
        // Shows just the first line that differs, since one wrong value can upset many later
        // lines. The failure is not fatal, so the remaining seeds still run.
        if (i < n)
            ADD_FAILURE() << "seed " << seed << " line " << i << "\n records: " << got[i] << "\n kernels: " << want[i];
        EXPECT_EQ(got.size(), want.size()) << "seed " << seed;
    }
}

}  // namespace
