// The task checklist and the month view's assignment details pop-up in the
// running program: the checklist's rows, height, check boxes and scroll
// bar; ticks in a day/week block, a chore block and the month pop-up (the
// course row's flags, the chores record, the replan, the pop-up joined to
// the new item or closed, the celebrations); the pop-up's placement,
// connector, drag, closing and edit button; and a process killed while a
// tick saves its course.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/records/account_files.h"
#include "tests/app/calendar_run.h"
#include "tests/support/kill_midway.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;

struct ChecklistRun : calendartest::ViewRun {
    double course = -1;
    double today = 0;

    std::string ListText(const std::vector<OwnedValue>& entries) {
        const OwnedValue list = c.h.CallBuiltin("ds_list_create");
        for (const OwnedValue& e : entries) c.h.CallBuiltin("ds_list_add", {list, e});
        const std::string text = c.h.CallBuiltin("ds_list_write", {list}).Text();
        c.h.CallBuiltin("ds_list_destroy", {list});
        return text;
    }
    std::vector<double> Values(const OwnedValue& text) {
        const OwnedValue list = c.h.CallBuiltin("ds_list_create");
        c.h.CallBuiltin("ds_list_read", {list, text});
        std::vector<double> out;
        for (int k = 0, n = int(R(c.h.CallBuiltin("ds_list_size", {list}))); k < n; ++k)
            out.push_back(R(c.h.CallBuiltin("ds_list_find_value", {list, k})));
        c.h.CallBuiltin("ds_list_destroy", {list});
        return out;
    }
    std::string Flags(const std::vector<double>& flags) {
        std::vector<OwnedValue> xs;
        for (double f : flags) xs.push_back(f);
        return ListText(xs);
    }
    void Enter(const char* room) {
        today = c.Global("today");
        c.Set(Persistent(), "days", 7);
        c.Set(Persistent(), "view_date", today);
        c.h.CallBuiltin("room_goto", {c.Object(room)});
        ASSERT_TRUE(c.h.StepFrames(2));
        ASSERT_EQ(c.h.RoomName(), room);
    }
    // A course "c1" with one assignment of three tasks, due in two days,
    // none ticked.
    void MakeCourse(double due) {
        course = c.Create("ob_course");
        c.Set(course, "unique_id", "c1");
        c.Set(course, "course_name", "Maths");
        c.Set(course, "course_start", today - 10);
        c.Set(course, "course_end", today + 60);
        c.Set(course, "schedule_type", "automatic");
        c.Set(course, "color", 0x3060C0);
        c.Set(course, "event_height", 20);
        c.Set(course, "order", 1);
        const std::string tasks = ListText({"read", "write", "check"});
        const std::string flags = Flags({0, 0, 0});
        c.Set(course, "course_content",
              calendartest::ArrayOf({OwnedValue::Array(
                  {"Essay", "See https://example.org", 120, due, 2, flags, -1, 15, "", -1, tasks, due, 0, 0})}));
        c.Set(holder, "earliest_course_date", today - 30);
        c.Set(holder, "latest_course_date", today + 60);
        // Only the side panel's courses are planned.
        c.Set(One("ob_calendar_course_selector"), "list",
              calendartest::ArrayOf({OwnedValue::Array({"Maths", 0, course})}));
    }
    OwnedValue Cell(int column) { return c.At(c.At(c.Var(course, "course_content"), 0), column); }
    void Raise(double id, int subtype) {
        CInstance* inst = CInstance::Find(int(id));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, 7, subtype);
    }
    std::vector<double> Boxes(double list) {
        const OwnedValue boxes = c.Var(list, "checkbox_list");
        std::vector<double> out;
        for (int i = 0; i < c.Length(boxes); ++i) out.push_back(R(c.At(boxes, i)));
        return out;
    }
    std::vector<double> Ints(double id, const char* name) {
        const OwnedValue a = c.Var(id, name);
        std::vector<double> out;
        for (int i = 0; i < c.Length(a); ++i) out.push_back(R(c.At(a, i)));
        return out;
    }
    // The check box of row position `p` ticked or unticked as its click
    // does, then the checklist's click.
    void Tick(double list, int p) {
        const double box = Boxes(list).at(size_t(p));
        c.Set(box, "value", OwnedValue::Bool(!(c.Num(box, "value") > 0.5)));
        c.Set(box, "change", OwnedValue::Bool(true));
        Raise(list, 21);
    }
    // The first instance of exactly `object` (not of a child), or -1.
    double Exact(const char* object) {
        for (int i = 0, n = int(R(c.h.CallBuiltin("instance_number", {c.Object(object)}))); i < n; ++i) {
            const double it = R(c.h.CallBuiltin("instance_find", {c.Object(object), i}));
            if (c.Num(it, "object_index") == c.Object(object)) return it;
        }
        return -1;
    }
    // The day/week room of this week, the course planned into it, and the
    // block of its assignment. The week shown starts on a Monday, so a case
    // that calls this has its clock pinned to a Wednesday midday
    // (tests/CMakeLists.txt; Tuesday to Thursday in UTC, the program's zone):
    // the due day, two days on, lies in the week.
    double PlannedBlock() {
        Begin();
        Enter("rm_day_week");
        MakeCourse(today + 2);
        c.h.CallScript("sc_ai_change", {OwnedValue::Bool(true), OwnedValue::Bool(true)});
        EXPECT_TRUE(c.h.StepFrames(3));
        const double block = Exact("ob_day_course_event");
        EXPECT_GE(block, 0) << "the plan shows the assignment this week";
        return block;
    }
    int Celebrations() {
        int n = 0;
        for (const char* o : {"ob_gamify_type_1", "ob_gamify_type_2", "ob_gamify_type_3", "ob_gamify_type_4",
                              "ob_gamify_type_5", "ob_gamify_type_6"})
            n += int(R(c.h.CallBuiltin("instance_number", {c.Object(o)})));
        return n;
    }
    void PointerAt(double x, double y) {
        c.h.Push(apptest::MotionEvent(int(x), int(y)));
        ASSERT_TRUE(c.h.StepFrames(1));
    }
};

class TaskChecklist : public ::testing::Test, protected ChecklistRun {};

// Rows, height, check boxes and their reuse, the scroll bar's threshold.
TEST_F(TaskChecklist, RowsFollowTheFlagsAndTheBoxesAreReusedUntilTheCountChanges) {
    Begin();
    Enter("rm_month");
    const double eh = c.Global("event_height_max");
    const double list = c.Create("ob_course_event_details_list_of_tasks");
    EXPECT_EQ(c.Num(list, "h_max"), 12 * eh);
    const auto fill = [&](const std::vector<OwnedValue>& tasks, const std::vector<double>& flags) {
        c.Set(list, "w", 300);
        c.Set(list, "ds_list_string", ListText(tasks));
        c.Set(list, "ds_progress_string", Flags(flags));
        Raise(list, 12);
        Raise(list, 11);
    };
    fill({"a", "b", "c"}, {1, 0, 1});
    EXPECT_EQ(c.Num(list, "h"), 3 * eh + 3 * 5 - 5 + 1);
    EXPECT_EQ(c.Num(list, "scrollbar_id"), -4);
    EXPECT_EQ(Ints(list, "tasks_uncompleted"), (std::vector<double>{1}));
    EXPECT_EQ(Ints(list, "tasks_completed"), (std::vector<double>{0, 2}));
    const std::vector<double> boxes = Boxes(list);
    ASSERT_EQ(boxes.size(), 3u);
    std::vector<double> values;
    for (double b : boxes) values.push_back(c.Num(b, "value"));
    EXPECT_EQ(values, (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(c.Num(boxes[0], "draw_to_surface"), list);
    EXPECT_EQ(c.Num(boxes[0], "w"), c.Num(boxes[0], "h"));

    // Another order, the same count: the same boxes.
    fill({"a", "b", "c"}, {0, 0, 1});
    EXPECT_EQ(Boxes(list), boxes);
    EXPECT_EQ(c.Num(boxes[1], "value"), 0);
    // A progress entry beyond the tasks has no row; a new count new boxes.
    fill({"a", "b"}, {0, 1, 1});
    const std::vector<double> two = Boxes(list);
    ASSERT_EQ(two.size(), 2u);
    for (double b : boxes) EXPECT_FALSE(c.Exists(b));
    EXPECT_EQ(Ints(list, "tasks_completed"), (std::vector<double>{1}));

    // Exactly h_max high: no scroll bar; one pixel less room makes one.
    c.Set(list, "h_max", 2 * eh + 5 + 1);
    fill({"a", "b"}, {0, 0});
    EXPECT_EQ(c.Num(list, "scrollbar_id"), -4);
    c.Set(list, "h_max", 2 * eh + 5);
    fill({"a", "b"}, {0, 0});
    const double bar = c.Num(list, "scrollbar_id");
    ASSERT_TRUE(c.Exists(bar));
    EXPECT_EQ(c.Num(list, "h"), 2 * eh + 5);
    EXPECT_EQ(c.Num(bar, "parent_id"), list);

    // No tasks: -4 high, nothing drawn, and the boxes and bar go with it.
    fill({}, {});
    EXPECT_EQ(c.Num(list, "h"), -4);
    ASSERT_TRUE(c.h.StepFrames(2));
    c.h.CallBuiltin("instance_destroy", {list});
    ASSERT_TRUE(c.h.StepFrames(1));
    for (double b : two) EXPECT_FALSE(c.Exists(b));
    EXPECT_FALSE(c.Exists(bar));
}

// A tick in a day/week block writes the row's flags, celebrates while
// gamify is on and replans: the blocks, their parts with them, are new.
TEST_F(TaskChecklist, ADayBlockTickWritesTheRowCelebratesAndReplans) {
    const double block = PlannedBlock();
    ASSERT_GE(block, 0);
    const double list = c.Num(block, "tasks_id");
    ASSERT_EQ(Boxes(list).size(), 3u);

    for (const bool gamify : {true, false}) {
        SCOPED_TRACE(gamify);
        c.SetGlobal("gamify", OwnedValue::Bool(gamify));
        const double b = Exact("ob_day_course_event"), l = c.Num(b, "tasks_id");
        const int before = Celebrations();
        // The first open row: task 0 when nothing is ticked, then task 1.
        Tick(l, 0);
        ASSERT_TRUE(c.h.StepFrames(2));
        EXPECT_EQ(Celebrations() - before, gamify ? 1 : 0);
        EXPECT_FALSE(c.Exists(b)) << "replanned";
        EXPECT_FALSE(c.Exists(l));
    }
    EXPECT_EQ(Values(Cell(5)), (std::vector<double>{1, 1, 0}));
    // The new blocks and parts show the new flags.
    const double again = Exact("ob_day_course_event");
    ASSERT_GE(again, 0);
    EXPECT_EQ(Ints(c.Num(again, "tasks_id"), "tasks_completed"), (std::vector<double>{0, 1}));
    for (int i = 0, n = int(R(c.h.CallBuiltin("instance_number", {c.Object("ob_day_course_event_partial")}))); i < n;
         ++i) {
        const double part = R(c.h.CallBuiltin("instance_find", {c.Object("ob_day_course_event_partial"), i}));
        EXPECT_EQ(Values(c.Var(part, "ds_progress_string")), (std::vector<double>{1, 1, 0}));
    }
    // Unticking never celebrates.
    c.SetGlobal("gamify", OwnedValue::Bool(true));
    const int before = Celebrations();
    const double l = c.Num(Exact("ob_day_course_event"), "tasks_id");
    Tick(l, 1);  // the ticked task 0
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(Celebrations(), before);
    EXPECT_EQ(Values(Cell(5)), (std::vector<double>{0, 1, 0}));
    // The course file holds it.
    const tavrin::CourseRead read = tavrin::ReadCourse(calendartest::ReadFile(c.h.SaveArea() + "alice/c1.course"));
    ASSERT_TRUE(read.content.has_value());
    ASSERT_EQ(read.content->rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(read.content->rows[0][5]), Cell(5).Text());
}

// A chore block's tick records the day under the user (once), unticking
// removes it, other users' records stay; the chores file is written at
// once and nothing is replanned.
TEST_F(TaskChecklist, AChoreBlockTickRecordsTheDayAndSavesTheChores) {
    Begin();
    Enter("rm_day_week");
    const double chores = One("ob_chores") >= 0 ? One("ob_chores") : c.Create("ob_chores");
    const OwnedValue others = OwnedValue::Array({"bob", today});
    c.Set(chores, "chore_content",
          calendartest::ArrayOf(
              {OwnedValue::Array({"dishes", "", 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  calendartest::ArrayOf({others, OwnedValue::Array({"alice", today, today})})})}));
    const double block = c.Create("ob_day_chore_event");
    c.Set(block, "start_date", today);
    c.Set(block, "chore_items", OwnedValue::Array({0}));
    const double list = c.Num(block, "tasks_id");
    c.Set(list, "w", 200);
    c.Set(list, "ds_list_string", ListText({"dishes"}));
    c.Set(list, "ds_progress_string", Flags({1}));
    Raise(list, 12);
    Raise(list, 11);
    const std::string file = c.h.SaveArea() + "alice/chores.info";
    std::remove(file.c_str());
    const auto records = [&] { return c.At(c.At(c.Var(chores, "chore_content"), 0), 11); };

    Tick(list, 0);  // unticked
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_TRUE(c.Exists(block)) << "a chore tick does not replan";
    ASSERT_EQ(c.Length(records()), 2);
    EXPECT_EQ(c.At(c.At(records(), 0), 0).Text(), "bob");
    EXPECT_EQ(c.Length(c.At(records(), 0)), 2);
    EXPECT_EQ(c.Length(c.At(records(), 1)), 1) << "the bare record stays";
    EXPECT_FALSE(calendartest::ReadFile(file).empty()) << "saved at once";

    Tick(list, 0);  // ticked again: the day once
    ASSERT_EQ(c.Length(c.At(records(), 1)), 2);
    EXPECT_EQ(R(c.At(c.At(records(), 1), 1)), today);
}

// --- The month pop-up -------------------------------------------------------

struct PopupRun : ChecklistRun {
    double popup = -1, item = -1;
    // The month room, the course due in `days` days, and the pop-up opened
    // for its item at (px, py).
    void Open(double days, double px, double py) {
        Begin();
        Enter("rm_month");
        MakeCourse(today + days);
        c.h.CallScript("sc_ai_change", {OwnedValue::Bool(true), OwnedValue::Bool(true)});
        ASSERT_TRUE(c.h.StepFrames(2));
        popup = One("ob_course_event_details");
        ASSERT_GE(popup, 0);
        item = FindItem();
        ASSERT_GE(item, 0) << "the month shows the assignment";
        c.Set(popup, "x", px);
        c.Set(popup, "y", py);
        c.Set(popup, "active_event", item);
        ASSERT_TRUE(c.h.StepFrames(3));
        ASSERT_GT(c.Num(popup, "open"), 0.5);
    }
    double FindItem() {
        for (int i = 0, n = int(R(c.h.CallBuiltin("instance_number", {c.Object("ob_month_course_event")}))); i < n;
             ++i) {
            const double it = R(c.h.CallBuiltin("instance_find", {c.Object("ob_month_course_event"), i}));
            if (c.Num(it, "course") == course && c.Num(it, "course_item") == 0) return it;
        }
        return -1;
    }
    double Month(const char* name) { return c.Num(One("ob_month"), name); }
    double ItemBottom() {
        return Month("y") - Month("header_h") + c.Num(item, "draw_y") + c.Num(course, "event_height");
    }
};

class AssignmentPopup : public ::testing::Test, protected PopupRun {};

TEST_F(AssignmentPopup, OpensBelowItsItemInsideTheGridWithItsChecklistAndConnector) {
    Open(2, 0, 0);
    const double eh = c.Global("event_height_max"), mid = c.Global("height_mid");
    const double list = c.Num(popup, "tasks_id");
    ASSERT_TRUE(c.Exists(list));
    EXPECT_EQ(c.Num(popup, "w"), 23 * eh);
    EXPECT_EQ(c.Num(list, "w"), 23 * eh - 30);
    EXPECT_EQ(c.Num(popup, "h_initial"), mid + 3 * eh + 5);
    EXPECT_EQ(c.Num(popup, "h"), c.Num(popup, "h_initial") + c.Num(list, "h") + c.Num(popup, "description_h"));
    EXPECT_EQ(c.Var(popup, "description").Text(), "Description: See https://example.org");
    // Inside the grid, its top at or below the item's bottom.
    const double x = c.Num(popup, "x"), y = c.Num(popup, "y");
    EXPECT_GE(x, Month("x"));
    EXPECT_LE(x + c.Num(popup, "w"), Month("x") + Month("w"));
    EXPECT_GE(y, std::min(ItemBottom(), Month("y") + Month("h") - c.Num(popup, "h")));
    EXPECT_LE(y + c.Num(popup, "h"), Month("y") + Month("h"));
    EXPECT_EQ(c.Num(list, "x"), x + 5);
    EXPECT_EQ(c.Num(list, "y"), y + c.Num(popup, "tasks_id_offset_y"));
    // The completion fields are made but deactivated: they do not exist.
    for (const char* field : {"completed_date_id", "completed_time_id", "grade_id"}) {
        EXPECT_GE(c.Num(popup, field), 0) << field;
        EXPECT_FALSE(c.Exists(c.Num(popup, field))) << field;
    }
    const double edit = c.Num(popup, "edit_id");
    ASSERT_TRUE(c.Exists(edit));
    EXPECT_EQ(c.Num(edit, "disabled"), 0) << "a teacher edits";
    EXPECT_NEAR(c.Num(edit, "x"), x + c.Num(popup, "w") - eh - 5, 0.01);
    // Below the item: the connector from the item's bottom centre.
    if (y > ItemBottom()) {
        EXPECT_GT(c.Num(popup, "draw_connector"), 0.5);
        EXPECT_EQ(c.Num(popup, "draw_connector_y1"), ItemBottom());
        EXPECT_EQ(c.Num(popup, "draw_connector_y2"), y);
    }
    // Overlapping the item: none.
    c.Set(popup, "x", Month("x") + c.Num(item, "draw_x"));
    c.Set(popup, "y", ItemBottom() - 5);
    Raise(popup, 11);
    EXPECT_EQ(c.Num(popup, "draw_connector"), 0);
}

TEST_F(AssignmentPopup, ATickWritesTheRowReplansAndJoinsTheNewItem) {
    Open(2, 300, 200);
    c.SetGlobal("gamify", OwnedValue::Bool(true));
    const int before = Celebrations();
    const double list = c.Num(popup, "tasks_id");
    Tick(list, 1);  // task 1
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(Values(Cell(5)), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(Celebrations() - before, 1);
    EXPECT_FALSE(c.Exists(item)) << "the month items were made anew";
    const double now = c.Num(popup, "active_event");
    ASSERT_TRUE(c.Exists(now));
    EXPECT_EQ(now, FindItem());
    EXPECT_EQ(c.Num(popup, "tasks_id"), list) << "the same checklist";
    EXPECT_EQ(Ints(list, "tasks_completed"), (std::vector<double>{1}));
    const tavrin::CourseRead read = tavrin::ReadCourse(calendartest::ReadFile(c.h.SaveArea() + "alice/c1.course"));
    ASSERT_TRUE(read.content.has_value());
    EXPECT_EQ(std::get<std::string>(read.content->rows.at(0)[5]), Cell(5).Text());
}

TEST_F(AssignmentPopup, ATickThatLeavesTheAssignmentOffTheMonthClosesIt) {
    Open(2, 300, 200);
    const double list = c.Num(popup, "tasks_id");
    // The replan will show no item of the course: it is hidden.
    c.Set(course, "show", OwnedValue::Bool(false));
    Tick(list, 0);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(c.Num(popup, "active_event"), -4);
    EXPECT_EQ(c.Num(popup, "open"), 0);
    EXPECT_FALSE(c.Exists(list));
    EXPECT_GT(c.Num(Persistent(), "ban_create_new_event"), 0.5);
}

// A replan from elsewhere (the month's deferred refresh) makes the items
// anew and no tick joins the pop-up to the new one: the pop-up closes as a
// close would, its checklist and buttons go with it, and the next item
// opened builds its own checklist instead of finding the stale one.
TEST_F(AssignmentPopup, AnItemGoneWithoutATickClosesItWithItsWidgets) {
    Open(2, 300, 200);
    const double list = c.Num(popup, "tasks_id"), edit = c.Num(popup, "edit_id");
    const double date = c.Num(popup, "completed_date_id");
    c.Set(Persistent(), "ban_create_new_event", OwnedValue::Bool(false));
    c.h.CallScript("sc_ai_change", {OwnedValue::Bool(false), OwnedValue::Bool(false)});
    ASSERT_FALSE(c.Exists(item)) << "the month items were made anew";
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(c.Num(popup, "open"), 0);
    EXPECT_EQ(c.Num(popup, "active_event"), -4);
    EXPECT_FALSE(c.Exists(list));
    EXPECT_FALSE(c.Exists(edit));
    c.h.CallBuiltin("instance_activate_object", {date});
    EXPECT_FALSE(c.Exists(date)) << "a deactivated field is destroyed, not left asleep";
    EXPECT_EQ(c.Num(popup, "tasks_id"), -4);
    EXPECT_GT(c.Num(Persistent(), "ban_create_new_event"), 0.5);

    item = FindItem();
    ASSERT_GE(item, 0);
    c.Set(popup, "active_event", item);
    ASSERT_TRUE(c.h.StepFrames(2));
    const double again = c.Num(popup, "tasks_id");
    ASSERT_TRUE(c.Exists(again));
    EXPECT_NE(again, list);
    EXPECT_GT(c.Num(popup, "open"), 0.5);
}

// A checklist whose surface was lost (freed with the graphics context)
// paints its rows again into the new one instead of showing it empty.
TEST_F(AssignmentPopup, ALostChecklistSurfaceIsPaintedAgain) {
    Open(2, 300, 200);
    const double list = c.Num(popup, "tasks_id");
    PointerAt(5, 5);
    ASSERT_TRUE(c.h.StepFrames(2));
    auto picture = [&] {
        return apptest::SurfaceRegionDigest(c.h, "checklist_rows", c.Num(list, "x"), c.Num(list, "y"),
                                            c.Num(list, "x") + c.Num(list, "w"), c.Num(list, "y") + c.Num(list, "h"));
    };
    const std::string painted = picture();
    const double surface = c.Num(list, "surface");
    ASSERT_GE(surface, 0);
    c.h.CallBuiltin("surface_free", {surface});
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(picture(), painted);
}

TEST_F(AssignmentPopup, TheTitleBarDragsItInsideTheGridAndClicksAndPressesClose) {
    Open(2, 300, 200);
    const double mid = c.Global("height_mid");
    const double gestures = One("ob_gestures");
    const auto dragFrom = [&](double sx, double sy, double tx, double ty) {
        c.Set(gestures, "start_pos_x", sx);
        c.Set(gestures, "start_pos_y", sy);
        Raise(popup, 23);
        PointerAt(tx, ty);
        Raise(popup, 24);
        Raise(popup, 25);
    };
    double x = c.Num(popup, "x"), y = c.Num(popup, "y"), w = c.Num(popup, "w");
    // Below the title bar, or on the close box: no move.
    dragFrom(x + 10, y + mid + 4, x + 60, y + 60);
    dragFrom(x + w - mid / 2, y + mid / 2, x + 60, y + 60);
    EXPECT_EQ(c.Num(popup, "x"), x);
    EXPECT_EQ(c.Num(popup, "y"), y);
    // On the title bar it follows, and stays inside the grid.
    dragFrom(x + 10, y + 5, x + 10 - 40, y + 5 - 30);
    EXPECT_NEAR(c.Num(popup, "x"), x - 40, 1);
    EXPECT_NEAR(c.Num(popup, "y"), y - 30, 1);
    dragFrom(c.Num(popup, "x") + 10, c.Num(popup, "y") + 5, 5000, 5000);
    EXPECT_NEAR(c.Num(popup, "x") + w, Month("x") + Month("w"), 0.01);
    EXPECT_NEAR(c.Num(popup, "y") + c.Num(popup, "h"), Month("y") + Month("h"), 0.01);
    const double list = c.Num(popup, "tasks_id");
    EXPECT_EQ(c.Num(list, "y"), c.Num(popup, "y") + c.Num(popup, "tasks_id_offset_y")) << "the checklist follows";

    // A click on the title bar leaves it open; on the close box it closes.
    x = c.Num(popup, "x"), y = c.Num(popup, "y");
    PointerAt(x + 20, y + mid / 2);
    Raise(popup, 21);
    EXPECT_GT(c.Num(popup, "open"), 0.5);
    const std::string file = c.h.SaveArea() + "alice/c1.course";
    std::remove(file.c_str());
    PointerAt(x + w - mid / 2, y + mid / 2);
    Raise(popup, 21);
    EXPECT_EQ(c.Num(popup, "active_event"), -4);
    EXPECT_FALSE(c.Exists(list));
    EXPECT_FALSE(c.Exists(c.Num(popup, "grade_id")));
    EXPECT_EQ(c.Num(popup, "h"), c.Num(popup, "h_initial"));
    EXPECT_GT(c.Num(Persistent(), "ban_create_new_event"), 0.5);
    EXPECT_FALSE(calendartest::ReadFile(file).empty()) << "the courses are saved";
    // Reopened, a press inside keeps it, one outside closes it.
    c.Set(popup, "active_event", item = FindItem());
    ASSERT_TRUE(c.h.StepFrames(2));
    x = c.Num(popup, "x"), y = c.Num(popup, "y");
    PointerAt(x + 30, y + c.Num(popup, "h") - 3);
    CInstance* inst = CInstance::Find(int(popup));
    ASSERT_NE(inst, nullptr);
    gamedata::Perform_Event(inst, inst, 6, 53);
    EXPECT_GT(c.Num(popup, "open"), 0.5);
    PointerAt(x - 20 > Month("x") ? x - 20 : x + w + 20, y);
    gamedata::Perform_Event(inst, inst, 6, 53);
    EXPECT_EQ(c.Num(popup, "open"), 0);
}

TEST_F(AssignmentPopup, TheEditButtonOpensTheCourseEditorAtTheAssignment) {
    Open(2, 300, 200);
    const double edit = c.Num(popup, "edit_id");
    c.Set(edit, "pressed", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(1));
    const double p = Persistent();
    EXPECT_EQ(c.Num(p, "course_id"), course);
    EXPECT_EQ(c.Num(p, "course_event_expand"), 0);
    EXPECT_EQ(c.Var(p, "window_title").Text(), "Maths");
    EXPECT_EQ(c.Num(p, "window_color"), 0x3060C0);
    EXPECT_EQ(c.Num(p, "new_course"), 0);
    // Set false by the opener; the Edit tab's last-day prediction then
    // stashes the new editor, so the scratch copy is its source again.
    EXPECT_EQ(c.Num(p, "load_course_from_temporary"), 1);
    const OwnedValue order = c.Var(p, "list_of_courses_in_order");
    ASSERT_EQ(c.Length(order), 1);
    EXPECT_EQ(R(c.At(order, 0)), course);
    ASSERT_TRUE(c.h.StepFrames(3));
    EXPECT_EQ(c.h.RoomName(), "rm_course_editor");
}

TEST_F(AssignmentPopup, TheEditButtonIsGreyedOnlyForAStudentOnTheirOwnWithoutThePermission) {
    Open(2, 300, 200);
    struct Case {
        bool student, fromTeacher, permission, greyed;
    };
    for (const Case k : {Case{false, false, false, false}, Case{true, true, false, false},
                         Case{true, false, true, false}, Case{true, false, false, true}}) {
        c.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", k.student ? 1 : 0, "alice", "pw"})}));
        c.SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(k.fromTeacher));
        c.SetGlobal("permissions", OwnedValue::Array({OwnedValue::Bool(true), OwnedValue::Bool(k.permission)}));
        Raise(popup, 10);
        c.Set(popup, "active_event", item = FindItem());
        ASSERT_TRUE(c.h.StepFrames(2));
        const double edit = c.Num(popup, "edit_id");
        EXPECT_EQ(c.Num(edit, "disabled") > 0.5, k.greyed) << k.student << k.fromTeacher << k.permission;
        c.Set(edit, "pressed", OwnedValue::Bool(true));
        ASSERT_TRUE(c.h.StepFrames(1));
        if (k.greyed) {
            EXPECT_EQ(c.h.RoomName(), "rm_month") << "pressing it does nothing";
        }
        c.h.CallBuiltin("room_goto", {c.Object("rm_month")});
        ASSERT_TRUE(c.h.StepFrames(2));
        popup = One("ob_course_event_details");
    }
}

// The child: ticks and unticks task 0 in the month pop-up for ever, each
// tick saving the course; tells the parent its save area after the first.
[[noreturn]] void TickForever(int pipeOut) {
    PopupRun r;
    r.Open(2, 300, 200);
    bool sent = false;
    for (;;) {
        const double list = r.c.Num(r.popup, "tasks_id");
        if (!r.c.Exists(list)) _exit(4);
        r.Tick(list, 0);
        if (!r.c.h.StepFrames(1)) _exit(5);
        if (!sent) {
            const std::string save = r.c.h.SaveArea() + "\n";
            if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(3);
            close(pipeOut);
            sent = true;
        }
    }
}

// Killed while a tick saves the course: the file is the old or the new
// one, whole.
TEST(TaskChecklistKill, ATickCutShortLeavesTheOldOrTheNewCourseFile) {
    for (const useconds_t delay : {150000u, 600000u, 1200000u}) {
        std::string save;
        ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(TickForever, delay, &save));
        const std::string text = calendartest::ReadFile(save + "alice/c1.course");
        ASSERT_FALSE(text.empty()) << delay;
        const tavrin::CourseRead read = tavrin::ReadCourse(text);
        ASSERT_TRUE(read.isObject) << text;
        ASSERT_TRUE(read.content.has_value()) << text;
        ASSERT_EQ(read.content->rows.size(), 1u) << text;
        ASSERT_TRUE(tavrin::IsTextCell(read.content->rows[0][5])) << text;
        const std::string flags = std::get<std::string>(read.content->rows[0][5]);
        EXPECT_FALSE(flags.empty()) << text;
        (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
    }
}

}  // namespace

namespace {

// The panel's title bar in the course colour, its close box red under the
// pointer, the checklist's surface on the palette's background.
TEST_F(AssignmentPopup, TheTitleBarTakesTheCourseColourAndTheCloseBoxReddensUnderThePointer) {
    Open(2, 300, 200);
    const double x = c.Num(popup, "x"), y = c.Num(popup, "y"), w = c.Num(popup, "w");
    const double mid = c.Global("height_mid");
    PointerAt(x + w / 2, y + c.Num(popup, "h") - 2);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(apptest::SurfacePixel(c.h, "title", int(x + w / 2), int(y + 2)), apptest::RgbText(0x3060C0));
    EXPECT_EQ(apptest::SurfacePixel(c.h, "close", int(x + w - 2), int(y + 2)), apptest::RgbText(0x3060C0));
    const double list = c.Num(popup, "tasks_id");
    EXPECT_EQ(
        apptest::SurfacePixel(c.h, "list", int(c.Num(list, "x") + c.Num(list, "w") - 2), int(c.Num(list, "y") + 2)),
        apptest::RgbText(c.Global("primary")));
    PointerAt(x + w - mid / 2, y + mid / 2);
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_EQ(apptest::SurfacePixel(c.h, "close red", int(x + w - 2), int(y + 2)), apptest::RgbText(200));
}

}  // namespace

namespace {

// In the "Let's catch up!" list: a click with the pointer outside the panel
// is undone; ticking an entry's last open task takes it off with a notice,
// and the entries below move up; the courses are saved, nothing replanned.
TEST_F(TaskChecklist, TheCatchUpListTakesAFinishedEntryOffWithANotice) {
    Begin();
    Enter("rm_month");
    MakeCourse(today - 3);
    {
        const std::string one = ListText({"only"}), open = Flags({0});
        c.Set(course, "course_content",
              calendartest::ArrayOf(
                  {OwnedValue::Array({"Lesson 1", "", 30, today - 3, 1, open, -1, 15, "", -1, one, today - 3, 0, 0}),
                   OwnedValue::Array({"Lesson 2", "", 30, today - 2, 1, open, -1, 15, "", -1, one, today - 2, 0, 0})}));
    }
    c.Set(course, "course_ai_dates", OwnedValue::Array({today - 3, today - 2}));
    c.Set(course, "course_ai_percents", OwnedValue::Array({OwnedValue::Array({1}), OwnedValue::Array({1})}));
    c.Set(course, "course_dates_was_due", OwnedValue::Array({today - 3, today - 2}));
    const double p = Persistent();
    c.Set(p, "list_of_tasks_to_get_back_on_track",
          OwnedValue::Array({OwnedValue::Array({course, 0}), OwnedValue::Array({course, 1})}));
    c.Set(p, "window_title", "Let's catch up!");
    c.h.CallScript("sc_goto_room_overlay", {c.Object("rm_catch_up")});
    for (int i = 0; i < 6 && c.h.RoomName() != "rm_catch_up"; ++i) ASSERT_TRUE(c.h.StepFrames(1));
    ASSERT_TRUE(c.h.StepFrames(3));
    ASSERT_EQ(c.h.RoomName(), "rm_catch_up");
    const OwnedValue ids = c.Var(p, "list_of_tasks_to_get_back_on_track_ids");
    ASSERT_EQ(c.Length(ids), 2);
    const double first = R(c.At(ids, 0)), second = R(c.At(ids, 1));
    const double list = c.Num(first, "tasks_id");
    ASSERT_EQ(Boxes(list).size(), 1u);
    const double panel = One("ob_surface_scrollable");

    PointerAt(c.Num(panel, "x") - 5 > 0 ? c.Num(panel, "x") - 5 : 1, 1);
    Tick(list, 0);
    EXPECT_EQ(c.Num(Boxes(list)[0], "value"), 0) << "undone outside the panel";
    EXPECT_EQ(Values(Cell(5)), (std::vector<double>{0}));

    PointerAt(c.Num(panel, "x") + 10, c.Num(panel, "y") + 10);
    const std::string file = c.h.SaveArea() + "alice/c1.course";
    std::remove(file.c_str());
    Tick(list, 0);
    EXPECT_EQ(Values(Cell(5)), (std::vector<double>{1}));
    EXPECT_FALSE(c.Exists(first));
    EXPECT_EQ(c.Var(p, "notification_text").Text(), "You have completed Lesson 1!");
    const OwnedValue left = c.Var(p, "list_of_tasks_to_get_back_on_track_ids");
    ASSERT_EQ(c.Length(left), 1);
    EXPECT_EQ(R(c.At(left, 0)), second);
    EXPECT_EQ(c.Num(second, "draw_order"), 0);
    EXPECT_EQ(c.Length(c.Var(p, "list_of_tasks_to_get_back_on_track")), 1);
    EXPECT_FALSE(calendartest::ReadFile(file).empty()) << "the courses are saved";
}

}  // namespace

namespace {

// A real click on a block's check box, through the pointer dispatcher: the
// box toggles first, then the checklist's click records the tick.
TEST_F(TaskChecklist, AClickOnABlocksCheckBoxTicksItsTask) {
    const double block = PlannedBlock();
    ASSERT_GE(block, 0);
    const double box = Boxes(c.Num(block, "tasks_id")).at(0);
    const int x = int(c.Num(box, "x") + c.Num(box, "h") / 2), y = int(c.Num(box, "y") + c.Num(box, "h") / 2);
    PointerAt(x, y);
    c.h.Push(apptest::LeftButtonEvent(x, y, true));
    ASSERT_TRUE(c.h.StepFrames(1));
    c.h.Push(apptest::LeftButtonEvent(x, y, false));
    ASSERT_TRUE(c.h.StepFrames(3));
    EXPECT_EQ(Values(Cell(5)), (std::vector<double>{1, 0, 0}));
    EXPECT_FALSE(c.Exists(block)) << "replanned";
}

// A block's check boxes, drawn into its checklist in one pass a frame, show
// their frame in the course's colour, their tick, and the highlight only
// while the pointer is on them.
TEST_F(TaskChecklist, ABlocksCheckBoxesShowTheirFrameTickAndHighlight) {
    const double block = PlannedBlock();
    ASSERT_GE(block, 0);
    const std::vector<double> boxes = Boxes(c.Num(block, "tasks_id"));
    ASSERT_GE(boxes.size(), 2u);
    const double box = boxes[0], h = c.Num(box, "h");
    const double x = c.Num(box, "x"), y = c.Num(box, "y");
    auto picture = [&](double id) {
        return apptest::SurfaceRegionDigest(c.h, "checklist_box", c.Num(id, "x"), c.Num(id, "y"), c.Num(id, "x") + h,
                                            c.Num(id, "y") + h);
    };
    PointerAt(5, 5);
    ASSERT_TRUE(c.h.StepFrames(1));
    const std::string accent = apptest::RgbText(c.Num(box, "color_accent"));
    const std::string left = apptest::SurfacePixel(c.h, "checklist_frame", int(x + 1), int(y + h / 2));
    const std::string right = apptest::SurfacePixel(c.h, "checklist_frame", int(x + 2), int(y + h / 2));
    EXPECT_TRUE(left == accent || right == accent) << left << " " << right << " " << accent;
    const std::string plain = picture(box);
    EXPECT_EQ(picture(boxes[1]), plain) << "two open tasks look alike";

    PointerAt(x + h / 2, y + h / 2);
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_NE(picture(box), plain) << "highlighted under the pointer";
    EXPECT_EQ(picture(boxes[1]), plain) << "only the box under the pointer";
    PointerAt(5, 5);
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_EQ(picture(box), plain);

    c.Set(box, "value", OwnedValue::Bool(true));
    c.Set(box, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_NE(picture(box), plain) << "the tick";
    EXPECT_EQ(picture(boxes[1]), plain);
}

}  // namespace
