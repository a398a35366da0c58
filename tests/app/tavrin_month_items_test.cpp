// The month view's assignment and chore items in Tavrin's own running
// program: dragging an assignment's due date across the grid (the course's
// order, a manual course, the open day pop-up, the course file written at
// each new day, the release ending the drag with a details pop-up open),
// clicks that open the details or clear the due date, and the painted bars
// at pixels: overlays of the done share, outlines, the icon square, hidden
// slots and an overlay too narrow to draw.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/records/account_files.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;

// The month grid at (260, 200), 700 x 420 (right of the side panel): cells
// of 100 x 70.
constexpr double kX = 260, kY = 200, kW = 700, kH = 420;

struct MonthItemsRun : calendartest::ViewRun {
    double month = -1, vs = 0, course = -1;

    // The month room of a month well ahead of today (the planner plans
    // from today on), on the fixed grid.
    void EnterAhead() {
        c.Set(Persistent(), "view_date", c.Global("today") + 70);
        c.h.CallBuiltin("room_goto", {c.Object("rm_month")});
        ASSERT_TRUE(c.h.StepFrames(2));
        ASSERT_EQ(c.h.RoomName(), "rm_month");
        c.SetGlobal("calendar_course_selector_show", OwnedValue::Bool(false));
        month = One("ob_month");
        c.h.CallBuiltin("variable_instance_set", {month, "x", kX});
        c.h.CallBuiltin("variable_instance_set", {month, "y", kY});
        c.Set(month, "w", kW);
        c.Set(month, "h", kH);
        c.Set(month, "update", OwnedValue::Bool(true));
        vs = c.Num(month, "view_start_date");
        ASSERT_TRUE(c.h.StepFrames(1));
    }
    OwnedValue Progress(int done, int of) {
        const OwnedValue list = c.h.CallBuiltin("ds_list_create");
        for (int i = 0; i < of; ++i) c.h.CallBuiltin("ds_list_add", {list, OwnedValue::Bool(i < done)});
        const OwnedValue text = c.h.CallBuiltin("ds_list_write", {list});
        c.h.CallBuiltin("ds_list_destroy", {list});
        return text;
    }
    // A saved course "c1" in the side panel whose rows 0 to 2 are due on
    // vs + 8, vs + 10 and vs + 12, planned and shown.
    void PlannedCourse() {
        course = c.Create("ob_course");
        c.Set(course, "unique_id", "c1");
        c.Set(course, "course_name", "Maths");
        c.Set(course, "course_start", vs - 10);
        c.Set(course, "course_end", vs + 20);
        c.Set(course, "schedule_type", "automatic");
        c.Set(course, "color", 0x3060C0);
        c.Set(course, "order", 1);
        const std::string blank = c.h.Global("blank_ds_list_string").Text();
        std::vector<OwnedValue> rows;
        for (double due : {vs + 8, vs + 10, vs + 12})
            rows.push_back(OwnedValue::Array({"", "", 30, due, 1, blank, -1, 15, "", -1, blank, -1, 0, 0}));
        c.Set(course, "course_content", calendartest::ArrayOf(rows));
        c.Set(holder, "earliest_course_date", vs - 30);
        c.Set(holder, "latest_course_date", vs + 60);
        c.Set(One("ob_calendar_course_selector"), "list",
              OwnedValue::Array({OwnedValue::Array({"label", "", course, 0})}));
        Replan();
    }
    void Replan() {
        c.h.CallScript("sc_ai_change", {OwnedValue::Bool(true), OwnedValue::Bool(true)});
        ASSERT_TRUE(c.h.StepFrames(1));
    }
    double Due(int row) { return R(c.At(c.At(c.Var(course, "course_content"), row), 3)); }
    // The saved file's due date of a row.
    double SavedDue(int row) {
        const tavrin::CourseRead read = tavrin::ReadCourse(calendartest::ReadFile(c.h.SaveArea() + "alice/c1.course"));
        EXPECT_TRUE(read.content.has_value());
        if (!read.content || size_t(row) >= read.content->rows.size()) return -99;
        const tavrin::Row& r = read.content->rows[size_t(row)];
        return r.size() > 3 && tavrin::IsNumberCell(r[3]) ? std::get<double>(r[3]) : -98;
    }
    // The course's item of `row`, -1 when none.
    double ItemOf(int row) {
        const double object = c.Object("ob_month_course_event");
        const int n = int(R(c.h.CallBuiltin("instance_number", {object})));
        for (int i = 0; i < n; ++i) {
            const double id = R(c.h.CallBuiltin("instance_find", {object, i}));
            if (c.Num(id, "course") == course && c.Num(id, "course_item") == row) return id;
        }
        return -1;
    }
    // The item's rectangle's top-left in the room.
    double Left(double item) { return kX + c.Num(item, "draw_x"); }
    double Top(double item) { return kY - c.Num(month, "header_h") + c.Num(item, "draw_y"); }
    // The centre of grid cell `i` (0 .. 41).
    double CellX(int i) { return kX + (i % 7) * 100 + 50; }
    double CellY(int i) { return kY + (i / 7) * 70 + 35; }
    // Pressed on the item and dragged past the drag distance.
    void PressOn(double item) {
        const double gestures = One("ob_gestures");
        c.Set(gestures, "start_pos_x", Left(item) + 5);
        c.Set(gestures, "start_pos_y", Top(item) + 2);
        PointerAt(Left(item) + 5, Top(item) + 2);
        Raise(item, 23);
    }
    // Moves the pointer and performs the drag move on whichever item of the
    // row is dragging now.
    void MoveTo(int row, double x, double y) {
        PointerAt(x, y);
        const double item = ItemOf(row);
        ASSERT_GE(item, 0);
        Raise(item, 24);
    }
    std::string Pixel(double x, double y, const char* what) { return apptest::SurfacePixel(c.h, what, int(x), int(y)); }
    // The colour of a 1-pixel outline at x: the line lands on x or the
    // pixel left of it, as the grid's origin rounds.
    std::string Outline(double x, double y, const char* what, double expected) {
        const std::string left = Pixel(x - 1, y, what);
        return left == apptest::RgbText(expected) ? left : Pixel(x, y, what);
    }
};

class MonthItems : public ::testing::Test, protected MonthItemsRun {};

TEST_F(MonthItems, ADragMovesTheDueDateWithinTheCourseOrderAndSavesEachNewDay) {
    Begin();
    EnterAhead();
    PlannedCourse();
    const double item = ItemOf(1);
    ASSERT_GE(item, 0) << "the replan makes the row's item";
    EXPECT_EQ(c.Num(item, "start_date"), vs + 10);
    EXPECT_EQ(c.Num(item, "draw_order"), 0);
    PressOn(item);
    ASSERT_TRUE(c.Num(item, "change") > 0.5);
    EXPECT_EQ(c.Num(month, "dragging"), item);

    // Within its own cell: nothing planned again, the same item.
    MoveTo(1, CellX(10) + 30, CellY(10) + 20);
    EXPECT_EQ(ItemOf(1), item);
    // To the next day: written, saved and planned; the new item goes on.
    MoveTo(1, CellX(11), CellY(11));
    EXPECT_EQ(Due(1), vs + 11);
    EXPECT_EQ(SavedDue(1), vs + 11);
    EXPECT_FALSE(c.Exists(item));
    const double next = ItemOf(1);
    ASSERT_GE(next, 0);
    EXPECT_EQ(c.Num(next, "start_date"), vs + 11);
    EXPECT_TRUE(c.Num(next, "change") > 0.5);
    EXPECT_EQ(c.Length(c.h.Global("course_drag")), 0);

    struct Step {
        const char* name;
        double x, y, due;
    } steps[] = {
        {"past the next row's due date: held at it", CellX(20), CellY(20), vs + 12},
        {"left of the grid in the second row: its first day, held at row 0's", kX - 40, CellY(7), vs + 8},
        {"back on its own day", CellX(9), CellY(9), vs + 9},
    };
    for (const Step& s : steps) {
        MoveTo(1, s.x, s.y);
        EXPECT_EQ(Due(1), s.due) << s.name;
        EXPECT_EQ(SavedDue(1), s.due) << s.name;
        EXPECT_EQ(Due(0), vs + 8) << s.name;
        EXPECT_EQ(Due(2), vs + 12) << s.name;
    }

    // The release with a details pop-up open still ends the drag: a later
    // move of another drag leaves this due date alone.
    const double last = ItemOf(1);
    ASSERT_GE(last, 0);
    c.Set(One("ob_chore_event_details"), "active_event", c.Create("ob_button"));
    Raise(last, 25);
    EXPECT_FALSE(c.Num(last, "change") > 0.5);
    EXPECT_EQ(c.Num(month, "dragging"), -1);
    c.Set(One("ob_chore_event_details"), "active_event", -4);
    MoveTo(1, CellX(11), CellY(11));
    EXPECT_EQ(Due(1), vs + 9);
}

TEST_F(MonthItems, AManualCourseDragsPastItsEndAndThePopupTakesItsOwnDay) {
    Begin();
    EnterAhead();
    PlannedCourse();
    c.Set(course, "schedule_type", "manual");
    Replan();
    const double item = ItemOf(2);
    ASSERT_GE(item, 0);
    PressOn(item);
    ASSERT_TRUE(c.Num(item, "change") > 0.5);
    // Below the grid: the sixth row, past the course's last day (vs + 20).
    MoveTo(2, CellX(3), kY + kH + 60);
    EXPECT_EQ(Due(2), vs + 38);
    EXPECT_EQ(SavedDue(2), vs + 38);
    // Onto the open day pop-up of index 5: its day, with no limits (row 1
    // is due on vs + 10).
    const double popup = One("ob_month_day_window");
    ASSERT_GE(popup, 0);
    c.h.CallBuiltin("variable_instance_set", {popup, "visible", OwnedValue::Bool(true)});
    c.h.CallBuiltin("variable_instance_set", {popup, "x", 300});
    c.h.CallBuiltin("variable_instance_set", {popup, "y", 300});
    c.Set(popup, "w", 200);
    c.Set(popup, "h", 150);
    c.Set(popup, "y_start", 300);
    c.Set(month, "show_more", 5);
    MoveTo(2, 350, 400);
    EXPECT_EQ(Due(2), vs + 5);
    // A release under the assignment's details ends the drag but leaves
    // the day pop-up open under them.
    const double now = ItemOf(2);
    ASSERT_GE(now, 0);
    const double details = One("ob_course_event_details");
    c.Set(details, "active_event", now);
    Raise(now, 25);
    EXPECT_FALSE(c.Num(now, "change") > 0.5);
    EXPECT_EQ(c.Num(month, "dragging"), -1);
    EXPECT_EQ(c.Num(month, "show_more"), 5);
    EXPECT_TRUE(c.Num(popup, "visible") > 0.5);
    // With the details closed, a release closes the pop-up's day.
    c.Set(details, "active_event", -4);
    PressOn(now);
    ASSERT_TRUE(c.Num(now, "change") > 0.5);
    Raise(now, 25);
    EXPECT_EQ(c.Num(month, "show_more"), -1);
    EXPECT_FALSE(c.Num(popup, "visible") > 0.5);
    EXPECT_FALSE(c.Num(now, "change") > 0.5);
}

TEST_F(MonthItems, TheDragNeedsThePermissionOfAStudentOnTheirOwnPlanner) {
    Begin();
    EnterAhead();
    PlannedCourse();
    const double item = ItemOf(1);
    ASSERT_GE(item, 0);
    c.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "alice", "pw"})}));
    std::vector<OwnedValue> none(10, OwnedValue::Bool(false));
    c.SetGlobal("permissions", calendartest::ArrayOf(none));
    c.SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(false));
    PressOn(item);
    EXPECT_FALSE(c.Num(item, "change") > 0.5);
    c.SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(true));
    PressOn(item);
    EXPECT_TRUE(c.Num(item, "change") > 0.5);
    Raise(item, 25);
    // A press beside the item starts nothing.
    c.Set(One("ob_gestures"), "start_pos_x", Left(item) + c.Num(item, "w") - 5);
    Raise(item, 23);
    EXPECT_FALSE(c.Num(item, "change") > 0.5);
}

TEST_F(MonthItems, AClickOpensTheDetailsInsideTheGridOrClearsTheDueDateFromTheIcon) {
    Begin();
    EnterAhead();
    PlannedCourse();
    const double details = One("ob_course_event_details");
    ASSERT_GE(details, 0);
    c.Set(details, "w", 300);
    c.Set(details, "h", 200);
    // Row 2 stands on vs + 12, in the grid's sixth column: a click opens
    // the details at the pointer, moved left to stay inside the grid.
    const double item = ItemOf(2);
    ASSERT_GE(item, 0);
    PointerAt(Left(item) + 20, Top(item) + 3);
    Raise(item, 21);
    EXPECT_EQ(c.Num(details, "active_event"), item);
    EXPECT_EQ(c.Num(details, "x"), kX + kW - 300);
    EXPECT_EQ(c.Num(details, "y"), Top(item) + 3);
    // Another item's click while the details are open does nothing.
    const double other = ItemOf(0);
    ASSERT_GE(other, 0);
    PointerAt(Left(other) + 20, Top(other) + 3);
    Raise(other, 21);
    EXPECT_EQ(c.Num(details, "active_event"), item);
    c.Set(details, "active_event", -4);
    // With the day pop-up open on another day, a click on it is not this
    // item's, even over its rectangle.
    const double popup = One("ob_month_day_window");
    c.h.CallBuiltin("variable_instance_set", {popup, "visible", OwnedValue::Bool(true)});
    c.h.CallBuiltin("variable_instance_set", {popup, "x", Left(other) - 10});
    c.h.CallBuiltin("variable_instance_set", {popup, "y", Top(other) - 10});
    c.Set(popup, "w", 200);
    c.Set(popup, "h", 150);
    c.Set(month, "show_more", 20);
    Raise(other, 21);
    EXPECT_EQ(c.Num(details, "active_event"), -4);
    c.h.CallBuiltin("variable_instance_set", {popup, "visible", OwnedValue::Bool(false)});
    c.Set(month, "show_more", -1);
    // The icon square: the due date is cleared a step later, and the
    // assignment planned again on a day of the scheduler's.
    const double right = Left(other) + c.Num(other, "w") - c.Num(other, "indent");
    const double eh = c.Num(course, "event_height");
    PointerAt(right - eh / 2, Top(other) + eh / 2);
    Raise(other, 21);
    EXPECT_EQ(Due(0), vs + 8);
    EXPECT_EQ(c.Num(details, "active_event"), -4);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(Due(0), -1);
    EXPECT_FALSE(c.Exists(other));
    EXPECT_EQ(SavedDue(0), -1);
}

// --- Painting -----------------------------------------------------------

class MonthItemPaint : public ::testing::Test, protected MonthItemsRun {
protected:
    // An unnamed course item placed by hand in cell `cell`, slot `slot`.
    double Work(double date, int cell, int slot, const OwnedValue& progress, double due, double completed) {
        if (course < 0) {
            course = c.Create("ob_course");
            c.Set(course, "color", 0x3060C0);
        }
        std::vector<OwnedValue> rows(1,
                                     OwnedValue::Array({"", "", 30, due, 1, progress, completed, 15, "", -1, "", -1}));
        c.Set(course, "course_content", calendartest::ArrayOf(rows));
        const double item = c.Create("ob_month_course_event");
        c.Set(item, "course", course);
        c.Set(item, "course_item", 0);
        c.Set(item, "start_date", date);
        Place(item, cell, slot);
        return item;
    }
    void Place(double item, int cell, int slot) {
        c.Set(item, "draw_x", std::ceil((cell % 7) * 100.0) + 1);
        c.Set(item, "draw_y",
              std::floor(c.Num(month, "header_h") + (cell / 7) * 70 + slot * (c.Global("event_height_min") + 2) +
                         c.Global("event_height_max")));
        c.Set(item, "w", 97);
        c.Set(item, "draw_order", slot);
    }
    void Repaint() {
        c.Set(month, "update", OwnedValue::Bool(true));
        ASSERT_TRUE(c.h.StepFrames(2));
    }
};

TEST_F(MonthItemPaint, TheAssignmentShowsItsTickedShareOverdueOutlineAndIconSquare) {
    Begin();
    EnterAhead();
    for (const char* object : {"ob_month_course_event", "ob_month_chore_event"})
        c.h.CallBuiltin("instance_destroy", {c.Object(object)});
    const double today = c.Global("today");
    const double primary = c.Global("primary"), highlight = c.Global("alpha_highlight");
    const double colour = 0x3060C0;
    const double overlay = R(c.h.CallBuiltin("merge_color", {primary, colour, highlight}));
    // Three of four ticked, overdue, with a due date.
    const double item = Work(today - 1, 15, 0, Progress(3, 4), today - 1, -1);
    PointerAt(20, 20);
    Repaint();
    const double X = Left(item), Y = Top(item), W = 97 - 10, H = c.Num(course, "event_height");
    const double mid = Y + H / 2;
    EXPECT_EQ(Pixel(X + W * 0.75 - 4, mid, "overlay"), apptest::RgbText(overlay));
    EXPECT_EQ(Pixel(X + W * 0.75 + 4, mid, "bar"), apptest::RgbText(colour));
    EXPECT_EQ(Outline(X + 1, mid, "overdue", 255), apptest::RgbText(255));
    // Hovered on the icon square: the bar takes the highlight, the square
    // the course's colour.
    PointerAt(X + W - H / 2, Y + 2);
    Repaint();
    const double selected = R(c.h.CallScript("sc_color_selected", {colour}));
    EXPECT_EQ(Pixel(X + W - H - 2, mid, "hovered bar"), apptest::RgbText(selected));
    EXPECT_EQ(Pixel(X + W - H, mid, "square"), apptest::RgbText(colour));
    PointerAt(20, 20);

    // Completed: outlined in primary.
    c.h.CallBuiltin("instance_destroy", {item});
    const double done = Work(today - 1, 15, 0, Progress(3, 4), today - 1, today - 1);
    Repaint();
    EXPECT_EQ(Outline(Left(done) + 1, mid, "completed", primary), apptest::RgbText(primary));
    // All ticked: the overlay over the whole bar, no red outline.
    c.h.CallBuiltin("instance_destroy", {done});
    const double all = Work(today - 1, 15, 0, Progress(4, 4), today - 1, -1);
    Repaint();
    EXPECT_EQ(Pixel(Left(all) + W - H - 6, mid, "all"), apptest::RgbText(overlay));
    EXPECT_EQ(Outline(Left(all) + 1, mid, "all outline", primary), apptest::RgbText(primary));
    // None ticked: no overlay made at all.
    c.h.CallBuiltin("instance_destroy", {all});
    const double none = Work(today + 3, 15, 0, Progress(0, 4), -1, -1);
    Repaint();
    EXPECT_EQ(Pixel(Left(none) + 10, mid, "none"), apptest::RgbText(colour));
    EXPECT_EQ(c.Num(none, "surface"), -1);
    // One task of 200: an overlay narrower than a pixel is not drawn, also
    // when painted again.
    c.h.CallBuiltin("instance_destroy", {none});
    const double sliver = Work(today + 3, 15, 0, Progress(1, 200), -1, -1);
    Repaint();
    c.Set(sliver, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(c.Num(sliver, "surface"), -1);
}

TEST_F(MonthItemPaint, ChoreItemsShowTheirDoneShareAndOnlyTheirShownSlots) {
    Begin();
    EnterAhead();
    for (const char* object : {"ob_month_course_event", "ob_month_chore_event"})
        c.h.CallBuiltin("instance_destroy", {c.Object(object)});
    const double today = c.Global("today"), primary = c.Global("primary"), highlight = c.Global("alpha_highlight");
    const double chores = One("ob_chores");
    const double colour = 0x40A060;
    c.Set(chores, "color", colour);
    c.Set(chores, "bars_only", OwnedValue::Bool(false));
    const double small = c.Global("event_height_min");
    c.Set(chores, "event_height", 2 * small + 2);
    auto chore = [&](const char* name, std::vector<OwnedValue> doneOn) {
        std::vector<OwnedValue> record = {"alice"};
        for (auto& d : doneOn) record.push_back(d);
        std::vector<OwnedValue> fields = {name, 30};
        while (fields.size() < 11) fields.push_back(0);
        fields.push_back(OwnedValue::Array({calendartest::ArrayOf(record)}));
        return calendartest::ArrayOf(fields);
    };
    const double past = today - 2;
    c.Set(chores, "chore_content", calendartest::ArrayOf({chore("dishes", {past}), chore("bins", {})}));
    c.Set(month, "items_max_shown", 3);
    auto item = [&](double date, std::vector<OwnedValue> rows, int cell, int slot) {
        const double id = c.Create("ob_month_chore_event");
        c.Set(id, "start_date", date);
        c.Set(id, "chore_items", calendartest::ArrayOf(rows));
        c.Set(id, "draw_x", std::ceil((cell % 7) * 100.0) + 1);
        c.Set(
            id, "draw_y",
            std::floor(c.Num(month, "header_h") + (cell / 7) * 70 + slot * (small + 2) + c.Global("event_height_max")));
        c.Set(id, "w", 97);
        c.Set(id, "draw_order", slot);
        return id;
    };
    // One of two done, overdue; both done; a third-slot item hidden.
    const double half = item(past, {0, 1}, 15, 0);
    const double whole = item(past, {0}, 17, 0);
    const double hidden = item(today + 5, {1}, 19, 2);
    PointerAt(20, 20);
    c.Set(month, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    const double H = 2 * small + 2, W = 87;
    const double overlay = R(c.h.CallBuiltin("merge_color", {primary, colour, highlight}));
    auto mid = [&](double id) { return Top(id) + H - 3; };
    EXPECT_EQ(Pixel(Left(half) + W * 0.5 - 4, mid(half), "half done"), apptest::RgbText(overlay));
    EXPECT_EQ(Pixel(Left(half) + W * 0.5 + 4, mid(half), "half open"), apptest::RgbText(colour));
    EXPECT_EQ(Outline(Left(half) + 1, mid(half), "overdue", 255), apptest::RgbText(255));
    EXPECT_EQ(Pixel(Left(whole) + W - 4, mid(whole), "all done"), apptest::RgbText(overlay));
    EXPECT_EQ(Outline(Left(whole) + 1, mid(whole), "done outline", primary), apptest::RgbText(primary));
    EXPECT_EQ(Pixel(Left(hidden) + W - 4, mid(hidden), "hidden"), apptest::RgbText(primary));
    // A hidden item takes no click; shown (a minimised row), it opens the
    // chore pop-up at the pointer, inside the grid.
    const double details = One("ob_chore_event_details");
    PointerAt(Left(hidden) + W - 4, mid(hidden));
    Raise(hidden, 21);
    EXPECT_EQ(c.Num(details, "active_event"), -4);
    c.Set(chores, "bars_only", OwnedValue::Bool(true));
    c.Set(chores, "event_height", small);
    PointerAt(Left(hidden) + W - 4, Top(hidden) + small / 2);
    Raise(hidden, 21);
    EXPECT_EQ(c.Num(details, "active_event"), hidden);
    EXPECT_EQ(c.Num(details, "x"), std::min(Left(hidden) + W - 4, kX + kW - c.Num(details, "w")));
    // Painted while minimised: a plain bar, now in its slot.
    c.Set(details, "active_event", -4);
    PointerAt(20, 20);
    c.Set(month, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(Pixel(Left(hidden) + W / 2, Top(hidden) + small / 2, "minimised"), apptest::RgbText(colour));
}

// The open day pop-up lists its day's items over itself: a hidden item of
// that day is raised above it, drawn on the screen at its slot moved with
// the pop-up, and takes clicks.
TEST_F(MonthItemPaint, TheDayPopupsItemsDrawOverItMovedWithItAndTakeClicks) {
    Begin();
    EnterAhead();
    for (const char* object : {"ob_month_course_event", "ob_month_chore_event"})
        c.h.CallBuiltin("instance_destroy", {c.Object(object)});
    c.Set(month, "items_max_shown", 3);
    const double item = Work(vs + 15, 15, 4, Progress(0, 2), -1, -1);
    PointerAt(20, 20);
    Repaint();
    const double X = Left(item), Y = Top(item), H = c.Num(course, "event_height");
    EXPECT_EQ(Pixel(X + 40, Y + H - 3, "hidden"), apptest::RgbText(c.Global("primary")));
    const double details = One("ob_course_event_details");
    c.Set(details, "w", 300);
    c.Set(details, "h", 200);
    c.Set(details, "active_event", -4);
    PointerAt(X + 40, Y + H - 3);
    Raise(item, 21);
    EXPECT_EQ(c.Num(details, "active_event"), -4) << "a hidden item takes no click";

    const double popup = One("ob_month_day_window");
    c.h.CallBuiltin("variable_instance_set", {popup, "visible", OwnedValue::Bool(true)});
    c.h.CallBuiltin("variable_instance_set", {popup, "x", X - 20});
    c.h.CallBuiltin("variable_instance_set", {popup, "y", 330});
    c.Set(popup, "y_start", 300);
    c.Set(popup, "w", 200);
    c.Set(popup, "h", 300);
    c.Set(month, "show_more", 15);
    const double base = c.Num(item, "depth_start");
    Raise(item, 10);
    EXPECT_EQ(R(c.h.CallBuiltin("variable_instance_get", {item, "depth"})), base - 2);
    PointerAt(20, 20);
    Repaint();
    EXPECT_EQ(Pixel(X + 40, Y + 30 + H - 3, "in the pop-up"), apptest::RgbText(0x3060C0));
    PointerAt(X + 40, Y + 30 + H - 3);
    Raise(item, 21);
    EXPECT_EQ(c.Num(details, "active_event"), item);
    // Closed again: back at its own depth.
    c.Set(month, "show_more", -1);
    Raise(item, 10);
    EXPECT_EQ(R(c.h.CallBuiltin("variable_instance_get", {item, "depth"})), base);
}

std::string RegionDigest(apptest::TavrinHarness& h, double x0, double y0, double x1, double y1) {
    return apptest::SurfaceRegionDigest(h, "month_region", x0, y0, x1, y1);
}

// The caption and overlay an item keeps between paints never outlive what
// they were made for: a new title, a narrower bar, several overlays painted
// in one pass, and a page forward and back all show what a fresh item shows.
TEST_F(MonthItemPaint, KeptCaptionsAndOverlaysFollowTitleWidthShareAndPaging) {
    Begin();
    EnterAhead();
    for (const char* object : {"ob_month_course_event", "ob_month_chore_event"})
        c.h.CallBuiltin("instance_destroy", {c.Object(object)});
    const double today = c.Global("today"), primary = c.Global("primary"), highlight = c.Global("alpha_highlight");
    const double colour = 0x3060C0;
    const double overlay = R(c.h.CallBuiltin("merge_color", {primary, colour, highlight}));
    PointerAt(20, 20);
    const double item = Work(today + 3, 15, 0, Progress(0, 4), -1, -1);
    const double X = Left(item), Y = Top(item), H = c.Num(course, "event_height");
    // The caption's part of the bar, inside its outline.
    auto caption = [&] { return RegionDigest(c.h, X + 11, Y + 3, X + 80, Y + H - 2); };
    Repaint();
    const std::string plain = caption();
    c.Set(item, "title", "MMMMMMMMMMMMMMMMMMMM");
    Repaint();
    const std::string titled = caption();
    EXPECT_NE(titled, plain) << "the new title is drawn";
    c.Set(item, "title", "");
    Repaint();
    EXPECT_EQ(caption(), plain) << "the old caption is not kept";
    c.Set(item, "title", "MMMMMMMMMMMMMMMMMMMM");
    Repaint();
    EXPECT_EQ(caption(), titled);

    // Narrower: the caption is clipped again, so right of the narrow bar
    // the picture is that of an untitled narrow bar.
    c.Set(item, "w", 40);
    Repaint();
    const std::string narrowTitled = RegionDigest(c.h, X + 35, Y, X + 90, Y + H);
    c.Set(item, "title", "");
    Repaint();
    EXPECT_EQ(RegionDigest(c.h, X + 35, Y, X + 90, Y + H), narrowTitled);
    c.h.CallBuiltin("instance_destroy", {item});

    // Three overlays painted in one pass, each to its own share (rows of
    // their own).
    const double W = 97 - 10;
    const std::vector<std::pair<int, int>> shares = {{1, 4}, {2, 4}, {3, 4}};
    std::vector<OwnedValue> shareRows;
    for (const auto& [done, of] : shares)
        shareRows.push_back(OwnedValue::Array({"", "", 30, -1, 1, Progress(done, of), -1, 15, "", -1, "", -1}));
    c.Set(course, "course_content", calendartest::ArrayOf(shareRows));
    std::vector<double> items;
    for (size_t i = 0; i < shares.size(); ++i) {
        const double id = c.Create("ob_month_course_event");
        c.Set(id, "course", course);
        c.Set(id, "course_item", double(i));
        c.Set(id, "start_date", today + 3);
        Place(id, 15 + int(i), 0);
        items.push_back(id);
    }
    Repaint();
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const double edge = Left(items[i]) + W * shares[i].first / shares[i].second, mid = Top(items[i]) + H / 2;
        EXPECT_EQ(Pixel(edge - 4, mid, "overlay"), apptest::RgbText(overlay));
        EXPECT_EQ(Pixel(edge + 4, mid, "bar"), apptest::RgbText(colour));
    }
    for (double id : items) c.h.CallBuiltin("instance_destroy", {id});

    // A planned course with titled, partly ticked rows: paged forward and
    // back, its bars are drawn as before.
    PlannedCourse();
    std::vector<OwnedValue> rows;
    for (double due : {vs + 8, vs + 10, vs + 12})
        rows.push_back(OwnedValue::Array({"Essay MMMMMMMMMMMM", "", 30, due, 1, Progress(1, 3), -1, 15, "", -1,
                                          c.h.Global("blank_ds_list_string").Text(), -1, 0, 0}));
    c.Set(course, "course_content", calendartest::ArrayOf(rows));
    Replan();
    Repaint();
    auto bars = [&] {
        std::string all;
        for (int row = 0; row < 3; ++row) {
            const double id = ItemOf(row);
            EXPECT_GE(id, 0);
            if (id < 0) return all;
            all += RegionDigest(c.h, Left(id), Top(id), Left(id) + c.Num(id, "w"), Top(id) + c.Num(course, "event_height"));
        }
        return all;
    };
    const std::string before = bars();
    for (int notch : {-1, 1}) {
        c.h.Push(apptest::MotionEvent(int(CellX(40)), int(CellY(40))));
        c.h.Push(apptest::WheelEvent(notch));
        ASSERT_TRUE(c.h.StepFrames(2));
    }
    ASSERT_EQ(c.Num(month, "view_start_date"), vs);
    // (Painted a second time, as before the paging.)
    Repaint();
    EXPECT_EQ(bars(), before);
}

}  // namespace
