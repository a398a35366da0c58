/*
 * Generates one repeatable set of random planner data and copies it into a running program, so
 * both sides can be measured on equal input. SchoolYear builds the plain structures from a fixed
 * seed, and ProgramKernelYear trims them to what the program's records can express. ProgramYear
 * starts the run, creates the instances, enters a room and only then writes globals and instance
 * variables through built-ins called by name. The run itself is shared, process-wide state, so the
 * setup is tried once and its outcome remembered.
 */
#pragma once
// A school year for the scheduler's benchmarks: 8 courses x 200 rows over
// 360 days with 300 events, 10 chores and three curves, as plain planner data
// and as the running program's records.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/scheduler/scheduler.h"
#include "bench/support/tavrin_run.h"

namespace benchtavrin {

inline constexpr double kFirstDay = 46000;  // 9 December 2025
// The year covers days 46000 to 46359; course ends are counted back from that last day.
inline constexpr int kYearDays = 360;

// Spaces the points evenly over 0 to 300 and draws one random height for each: with 7 points x
// goes 0, 50, ... 300, and with h = 240 the heights lie in -120..119. At least two points are
// needed, since the spacing divides by points - 1.
inline tavrin::Curve Curve(std::mt19937& rng, int points, double h) {
    tavrin::Curve c;
    c.is_array = true;
    for (int i = 0; i < points; ++i)
        c.points.push_back({300.0 * i / (points - 1), double(int(rng() % unsigned(h)) - int(h / 2))});
    return c;
}

// The fixed seed makes each call return the same year. Every value comes from one generator in
// sequence, so adding, dropping or reordering a draw changes all the data drawn after it, and
// timings are no longer comparable with earlier ones.
inline tavrin::PlannerData SchoolYear() {
    std::mt19937 rng(2026);
    // A draw in 0..n-1; n must be above 0.
    auto below = [&](int n) { return int(rng() % unsigned(n)); };
    tavrin::PlannerData w;
    w.tolerance = tavrin::Tolerance{0.0001};
    w.user = "ann";
    w.today = kFirstDay + 120;
    w.prefs.breaks = {600, 615, 720, 750};
    w.prefs.skew_h = 240;
    w.prefs.skew_year = Curve(rng, 8, 240);
    w.prefs.skew_week = Curve(rng, 7, 240);
    w.prefs.skew_course = Curve(rng, 5, 240);
    for (int k = 0; k < 300; ++k) {
        tavrin::CalendarEvent e;
        e.start_date = kFirstDay + below(kYearDays);
        // About one event in ten runs on for 1 to 3 more days. The second draw happens just for
        // those, so the outcome of the first also shifts the later draws.
        e.end_date = e.start_date + (below(10) == 0 ? 1 + below(3) : 0);
        e.start_time = 480 + below(500);
        // A one-day event lasts 30 to 149 from its start; a longer one ends at 600 on its last
        // day, which may be a smaller number than its start time.
        e.end_time = e.end_date == e.start_date ? e.start_time + 30 + below(120) : 600;
        e.ical = below(8) == 0;
        e.neutral = below(8) == 0;
        w.events.push_back(e);
    }
    const char* times[] = {"before", "after", "custom"};
    for (int k = 0; k < 10; ++k) {
        tavrin::ChoreRow c;
        c.name = "Chore " + std::to_string(k + 1);
        c.length = 10 + below(30);
        c.assignees = {"ann"};
        c.first_date = kFirstDay;
        c.time_of_day = times[k % 3];
        // Drawn for every chore, though only each third one is "custom", which keeps the draws per
        // chore constant.
        c.custom_start = 900 + below(200);
        c.repeat = k % 4 == 3 ? "monthly" : "daily";
        for (bool& d : c.weekdays) d = below(2) == 0;
        // Both values lie in 0..27 and may be equal.
        c.month_days = {double(below(28)), double(below(28))};
        w.chores.push_back(c);
    }
    for (int k = 0; k < 8; ++k) {
        tavrin::Course c;
        c.name = "Course " + std::to_string(k);
        // Five automatic courses, then three manual ones.
        c.schedule_type = k < 5 ? "automatic" : "manual";
        c.start = kFirstDay + below(10);
        c.end = kFirstDay + kYearDays - 1 - below(10);
        c.weekdays_off[0] = c.weekdays_off[6] = true;
        c.assignments_per_day = 2;
        c.days_to_get_back_on_track = 1 + k % 5;
        double due = c.start;
        for (int r = 0; r < 200; ++r) {
            tavrin::ItemRow row;
            row.minutes = 15 + below(120);
            // The running day advances by 0 to 3 a row, so due days never decrease within a
            // course. About a third of the rows store it; the others keep the default of ItemRow.
            due += below(4);
            if (below(3) == 0) row.due = due;
            // Tests the running day, not row.due, so a row without a due day can still be
            // completed. Only days before today qualify.
            if (due < w.today && below(2) == 0) row.completed = due;
            row.tasks_done = {1, double(below(2))};
            c.content.push_back(row);
        }
        w.courses.push_back(c);
        w.panel.push_back(k);
    }
    return w;
}

// The school year in the program's records: the account "ann", its course
// records, event table (the events of no calendar: all of them block),
// chores, preferences and a side panel of every course; false when the
// program did not start. Set up once a run.

inline VXRValue Numbers(const std::vector<double>& xs) {
    // The array is passed to array_set as a copy of the handle and the result is dropped, so
    // filling it relies on those copies sharing one storage.
    VXRValue a = Builtin("array_create", {VXRValue(double(xs.size()))});
    for (size_t i = 0; i < xs.size(); ++i) Builtin("array_set", {a, VXRValue(double(i)), VXRValue(xs[i])});
    return a;
}
inline VXRValue Items(const std::vector<VXRValue>& xs) {
    VXRValue a = Builtin("array_create", {VXRValue(double(xs.size()))});
    for (size_t i = 0; i < xs.size(); ++i) Builtin("array_set", {a, VXRValue(double(i)), xs[i]});
    return a;
}
// An array of [x, y] pairs, one per point; is_array is not carried over.
inline VXRValue CurveValue(const tavrin::Curve& c) {
    std::vector<VXRValue> rows;
    for (const auto& p : c.points) rows.push_back(Numbers({p[0], p[1]}));
    return Items(rows);
}
// The first instance of the named object; ProgramYear takes a negative result as none.
inline VXRValue Instance(const char* object) {
    return Builtin("instance_find", {Builtin("asset_get_index", {VXRValue(object)}), VXRValue(0.0)});
}
inline void Set(const VXRValue& instance, const char* name, const VXRValue& v) {
    Builtin("variable_instance_set", {instance, VXRValue(name), v});
}
inline void SetGlobal(const char* name, const VXRValue& v) { Builtin("variable_global_set", {VXRValue(name), v}); }
// Steps like StepFrames, but reports whether the run lasted: false when it ended early or never
// started.
inline bool Turn(int frames) {
    kvplatform::HostRun* run = benchtavrin::Run().get();
    const int64_t target = kvplatform::HostFramesRun() + frames;
    while (run && kvplatform::HostFramesRun() < target)
        if (!run->Turn()) return false;
    return run != nullptr;
}

inline bool ProgramYear(const tavrin::PlannerData& w, const char* room = "rm_month",
                        const std::function<void()>& beforeRoom = {}) {
    // -1 is untried, 0 failed, 1 ready. It is set to 0 before the work so that every early return
    // leaves a failure behind. Later calls return the first outcome and ignore their arguments.
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    ready = 0;
    if (!benchtavrin::Start(2)) return false;
    const VXRValue layer("la_9");
    auto create = [&](const char* object) {
        return Builtin("instance_create_layer",
                       {VXRValue(0.0), VXRValue(0.0), layer, Builtin("asset_get_index", {VXRValue(object)})});
    };
    // "ann" is also the user and chore assignee in SchoolYear; the names have to agree.
    SetGlobal("accounts", Items({Items({VXRValue(""), VXRValue(""), VXRValue(1.0), VXRValue("ann"), VXRValue("pw")})}));
    create("ob_globals");
    create("ob_persistent_events");
    std::vector<VXRValue> courses;
    // Handle k belongs to w.courses[k]. The handles are used again after the room change, so these
    // instances have to outlive it.
    for (size_t k = 0; k < w.courses.size(); ++k) courses.push_back(create("ob_course"));
    if (!Turn(1)) return false;
    // In a calendar room (its own side panel). In the month room the grid
    // starts at day 0, a range without any course or chore.
    if (beforeRoom) beforeRoom();
    Builtin("room_goto", {Builtin("asset_get_index", {VXRValue(room)})});
    // Fails for a room without the course selector, whose list is filled at the end.
    if (!Turn(4) || Instance("ob_calendar_course_selector").AsReal() < 0) return false;
    if (Instance("ob_month").AsReal() >= 0) Set(Instance("ob_month"), "view_start_date", VXRValue(0.0));
    // No frame runs from here to the return, so the caller's next frame is the first to see the
    // new records, all of them together.
    SetGlobal("today", VXRValue(w.today));
    SetGlobal("breaks", Numbers(w.prefs.breaks));
    SetGlobal("skew_h", VXRValue(w.prefs.skew_h));
    SetGlobal("skew_year", CurveValue(w.prefs.skew_year));
    SetGlobal("skew_week", CurveValue(w.prefs.skew_week));
    SetGlobal("skew_course", CurveValue(w.prefs.skew_course));
    std::vector<VXRValue> events;
    // The flags ical and neutral have no field in this table, which is why ProgramKernelYear
    // clears them.
    for (const tavrin::CalendarEvent& e : w.events)
        events.push_back(
            Items({VXRValue(e.start_date), VXRValue(e.end_date), VXRValue(e.start_time), VXRValue(e.end_time),
                   VXRValue("t"), VXRValue("d"), VXRValue(-4.0), VXRValue(0.0), VXRValue(0.0)}));
    Set(Instance("ob_persistent_events"), "calendar_event", Items(events));
    std::vector<VXRValue> chores;
    for (const tavrin::ChoreRow& c : w.chores) {
        std::vector<VXRValue> names;
        for (const std::string& n : c.assignees) names.push_back(VXRValue(n.c_str()));
        std::vector<double> days;
        for (bool d : c.weekdays) days.push_back(d ? 1 : 0);
        chores.push_back(
            Items({VXRValue(c.name.c_str()), VXRValue(c.length), Items(names), VXRValue(0.0), VXRValue(c.first_date),
                   VXRValue(c.last_date), VXRValue(c.time_of_day.c_str()), VXRValue(c.custom_start),
                   VXRValue(c.repeat.c_str()), Numbers(days), Numbers(c.month_days), Items({})}));
    }
    Set(Instance("ob_chores"), "chore_content", Items(chores));
    // One list writes every row's task texts (kept for the run).
    const VXRValue tasks = Builtin("ds_list_create");
    std::vector<VXRValue> panel;
    for (size_t k = 0; k < w.courses.size(); ++k) {
        const tavrin::Course& c = w.courses[k];
        std::vector<VXRValue> rows;
        for (const tavrin::ItemRow& r : c.content) {
            // Without the clear, each text would also hold the tasks of all earlier rows: the
            // second row would list four instead of two.
            Builtin("ds_list_clear", {tasks});
            for (double t : r.tasks_done) Builtin("ds_list_add", {tasks, VXRValue(t)});
            const VXRValue text = Builtin("ds_list_write", {tasks});
            rows.push_back(Items({VXRValue("A"), VXRValue(""), VXRValue(r.minutes), VXRValue(r.due), VXRValue(1.0),
                                  text, VXRValue(r.completed), VXRValue(15.0), VXRValue(""), VXRValue(80.0), text,
                                  VXRValue(-1.0), VXRValue(0.0), VXRValue(0.0)}));
        }
        std::vector<double> off;
        for (bool d : c.weekdays_off) off.push_back(d ? 1 : 0);
        const VXRValue id = courses[k];
        Set(id, "course_name", VXRValue(c.name.c_str()));
        Set(id, "unique_id", VXRValue(("c" + std::to_string(k)).c_str()));
        Set(id, "schedule_type", VXRValue(c.schedule_type.c_str()));
        Set(id, "course_start", VXRValue(c.start));
        Set(id, "course_end", VXRValue(c.end));
        Set(id, "course_weekdays", Numbers(off));
        Set(id, "course_assignments_per_day", VXRValue(c.assignments_per_day));
        Set(id, "days_to_get_back_on_track", VXRValue(c.days_to_get_back_on_track));
        Set(id, "course_content", Items(rows));
        // The course handle sits at index 2. Rows follow w.courses, the same order SchoolYear
        // gives its panel; w.panel itself is not read.
        panel.push_back(Items({VXRValue("label"), VXRValue(""), id, VXRValue(0.0)}));
    }
    Set(Instance("ob_calendar_course_selector"), "list", Items(panel));
    ready = 1;
    return true;
}

// The planner data that matches ProgramYear's records: with both flags off, every event counts
// alike on the two sides.
inline tavrin::PlannerData ProgramKernelYear() {
    tavrin::PlannerData w = SchoolYear();
    for (tavrin::CalendarEvent& e : w.events) e.ical = e.neutral = false;
    for (tavrin::ChoreRow& c : w.chores) c.assignees = {"ann"};
    return w;
}

}  // namespace benchtavrin
