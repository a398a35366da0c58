// The month view's event bars: the arithmetic of their grab zones, the day
// under the pointer, a move's change to the event's days and the copy in the
// day pop-up; and the bars in the running program: grips and body dragged
// across days (also into and out of the day pop-up) with the event table and
// calendar.events checked after the release, a release with the details
// open still ending the drag, clicks opening the details from a bar or its
// copy, the copy's place and links, the painted segments at pixels (fill,
// arrow tips, grips, the indent, the fade of past events), and a process
// killed during a release's save leaving the old or the new file, whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/records/account_files.h"
#include "app/start/day.h"
#include "app/views/month_bar.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/kill_midway.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;
namespace v = tavrin::views;

// --- Arithmetic ---------------------------------------------------------------

TEST(MonthBar, GrabZonesTakeGripsBeforeTheBodyWithTheIndentOffTheLastDay) {
    // Two segments of 20-pixel bars: days 3-6 (its first day) and 7-10 (its
    // last), the frame at (100, 50), grips 24 wide, a timed event.
    const std::vector<v::BarSegment> s = {{301, 40, 398, false, true, 0, 3, 6}, {1, 140, 398, true, false, 0, 7, 10}};
    const v::BarFrame f{100, 50, 0, 20, 10};
    struct Case {
        const char* name;
        double px, py;
        bool start, middle, end;
    } cases[] = {
        {"start grip, left edge", 401, 90, true, false, false},
        {"start grip, its right bound", 425, 110, true, false, false},
        {"body just past the start grip", 426, 100, false, true, false},
        {"body to the full right of a continuing segment", 799, 100, false, true, false},
        {"end grip at the indented right", 489, 200, false, false, true},
        {"end grip, its left bound", 465, 190, false, false, true},
        {"the indent is no part of the bar", 495, 200, false, false, false},
        {"below the bar", 300, 211, false, false, false},
    };
    for (const Case& k : cases) {
        const v::Grab g = v::BarGrabAt(s, {true, true}, f, 24, k.px, k.py);
        EXPECT_EQ(g.start, k.start) << k.name;
        EXPECT_EQ(g.middle, k.middle) << k.name;
        EXPECT_EQ(g.end, k.end) << k.name;
    }
    // A segment that does not count takes nothing; hover still sees it.
    EXPECT_FALSE(v::BarGrabAt(s, {false, true}, f, 24, 401, 90).Any());
    EXPECT_TRUE(v::HoversBar(s, f, 401, 90));
    EXPECT_TRUE(v::HoversBar(s, f, 489, 210));
    EXPECT_FALSE(v::HoversBar(s, f, 490, 200));
    // A pop-up displacement moves the zones down.
    EXPECT_TRUE(v::BarGrabAt(s, {true, true}, v::BarFrame{100, 50, 30, 20, 10}, 24, 401, 120).start);
    // A short segment: both grips, and the move works the start.
    const std::vector<v::BarSegment> one = {{1, 0, 30, false, false, 0, 0, 0}};
    const v::Grab both = v::BarGrabAt(one, {true}, v::BarFrame{0, 0, 0, 20, 0}, 24, 10, 5);
    EXPECT_TRUE(both.start && both.end && !both.middle);
    EXPECT_EQ(v::ModeOf(both), v::DragMode::kStart);
}

TEST(MonthBar, TheDayUnderThePointerKeepsToTheGrid) {
    const v::MonthGrid g{100, 200, 700, 600, 1000};
    struct Case {
        double x, y, day;
    } cases[] = {
        {100, 200, 1000}, {799.9, 200, 1006}, {800, 200, 1006}, {150, 310, 1007}, {50, 120, 1000},
        {900, 120, 1006}, {50, 1000, 1035}, {900, 1000, 1041}, {450, 520, 1024},
    };
    for (const Case& k : cases) EXPECT_EQ(v::DayUnder(g, k.x, k.y), k.day) << k.x << "," << k.y;
    EXPECT_EQ(v::PressDay(g, 350, 430), 1016);
    EXPECT_EQ(v::PressDay(g, 795, 795), 1041);
}

TEST(MonthBar, MovesKeepTheDaysInOrderAndInsideTheGrid) {
    using M = v::DragMode;
    struct Case {
        const char* name;
        M mode;
        double day, from;
        double start, end;  // after the move, from an event on 3 .. 17 of a grid from 0
        bool changed;
    } cases[] = {
        {"start grip to day 5", M::kStart, 5, 0, 5, 17, true},
        {"end grip to day 20", M::kEnd, 20, 0, 3, 20, true},
        {"body from 10 to 12", M::kMiddle, 12, 10, 5, 19, true},
        {"start past the last day", M::kStart, 30, 0, 17, 17, true},
        {"end before the first day", M::kEnd, 1, 0, 3, 3, true},
        {"start before the grid", M::kStart, -4, 0, 0, 17, true},
        {"body from 10 to 0", M::kMiddle, 0, 10, -7, 7, true},
        {"body below the grid", M::kMiddle, -3, 10, -7, 7, true},
        {"the same day", M::kStart, 3, 0, 3, 17, false},
        {"no mode", M::kNone, 9, 0, 3, 17, false},
    };
    for (const Case& k : cases) {
        v::EventSpan e{3, 17, 60, 120};
        double from = k.from;
        EXPECT_EQ(v::ApplyBarMove(e, k.mode, k.day, from, 0), k.changed) << k.name;
        EXPECT_EQ(e.startDate, k.start) << k.name;
        EXPECT_EQ(e.endDate, k.end) << k.name;
        EXPECT_EQ(e.startTime, 60) << k.name;
    }
}

TEST(MonthBar, ThePopupCopyStandsAtItsDayWithTheBarsContinuations) {
    const v::MonthGrid g{10, 75, 950, 750, 0};
    const double small = 16, band = 24;
    // Pop-up on index 9 (second row, third column), the bar's slot 1.
    const v::BarSegment bar{1, 0, 948, false, false, 1, 8, 11};
    const v::BarSegment c = v::PopupCopy(bar, 9, g, small, band);
    EXPECT_EQ(c.x, std::ceil(10 + 2 * 950.0 / 7) + 1);
    EXPECT_EQ(c.y, 75 + 750.0 / 6 + (small + 2) + band);
    EXPECT_EQ(c.w, 950.0 / 7);
    EXPECT_EQ(c.slot, 1);
    EXPECT_EQ(c.first, 8);
    EXPECT_EQ(c.last, 11);
    // Tuesday to Friday of one week (indexes 9 to 12).
    struct Case {
        const char* name;
        v::BarSegment s;
        int shown;
        bool before, after;
    } cases[] = {
        {"Wednesday", {1, 0, 9, false, false, 0, 9, 12}, 10, true, true},
        {"Tuesday", {1, 0, 9, false, false, 0, 9, 12}, 9, false, true},
        {"Friday", {1, 0, 9, false, false, 0, 9, 12}, 12, true, false},
        {"the last day of an event begun the week before", {1, 0, 9, true, false, 0, 7, 9}, 9, true, false},
    };
    for (const Case& k : cases) {
        const v::BarSegment got = v::PopupCopy(k.s, k.shown, g, small, band);
        EXPECT_EQ(got.before, k.before) << k.name;
        EXPECT_EQ(got.after, k.after) << k.name;
    }
}

// --- In the running program ----------------------------------------------------

// The month of June 2025 (1 June .. 12 July) on a grid at (100, 150) of
// 700 x 600: cells 100 x 100, four slots shown.
struct BarsRun : calendartest::ViewRun {
    double vs = calendartest::UtcDay(2025, 6, 1);
    double month = -1;
    double header = 0, e = 0, small = 0;
    const double gx = 100, gy = 150;

    void Enter() {
        Begin();
        c.SetGlobal("calendar_course_selector_show", OwnedValue::Bool(false));
        c.SetGlobal("today", vs);
        c.Set(Persistent(), "view_date", tavrin::DayOfDate(2025, 6, 10));
        c.h.CallBuiltin("room_goto", {c.Object("rm_month")});
        ASSERT_TRUE(c.h.StepFrames(2));
        ASSERT_EQ(c.h.RoomName(), "rm_month");
        month = One("ob_month");
        ASSERT_EQ(c.Num(month, "view_start_date"), vs);
        c.h.CallBuiltin("variable_instance_set", {month, "x", gx});
        c.h.CallBuiltin("variable_instance_set", {month, "y", gy});
        c.Set(month, "w", 700);
        c.Set(month, "h", 600);
        c.Set(month, "items_max_shown", 4);
        header = c.Num(month, "header_h");
        e = c.Global("event_height_max");
        small = c.Global("event_height_min");
    }
    double Notes() { return c.Global("neutral_id"); }
    double Calendar(double colour) {
        const double r = c.Create("ob_calendar");
        c.Set(r, "color", colour);
        c.Set(r, "show", OwnedValue::Bool(true));
        c.Set(r, "unique_id", "own");
        return r;
    }
    // Rows of (first index, last index, start minute, end minute, title,
    // calendar, save) in the grid, shown as bars and laid out.
    struct Row {
        int first, last;
        double startTime, endTime;
        const char* title;
        double calendar;
        bool save = true;
    };
    void Events(const std::vector<Row>& rows) {
        std::vector<OwnedValue> table;
        for (const Row& r : rows)
            table.push_back(OwnedValue::Array({vs + r.first, vs + r.last, r.startTime, r.endTime, r.title, "",
                                               r.calendar, OwnedValue::Bool(false), OwnedValue::Bool(r.save)}));
        c.Set(holder, "calendar_event", calendartest::ArrayOf(table));
        Perform(month, 7, 10);
        ASSERT_TRUE(c.h.StepFrames(2));
    }
    void Perform(double id, int type, int subtype) {
        CInstance* inst = CInstance::Find(int(id));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, type, subtype);
    }
    // The bar showing row `index`.
    double Bar(int index = 0) {
        const double object = c.Object("ob_month_calendar_event");
        const int n = int(R(c.h.CallBuiltin("instance_number", {object})));
        for (int k = 0; k < n; ++k) {
            const double id = R(c.h.CallBuiltin("instance_find", {object, k}));
            if (c.Num(id, "object_index") == object && c.Num(id, "calendar_event_index") == index) return id;
        }
        return -4;
    }
    std::vector<double> Segment(double item, int j) {
        const OwnedValue s = c.At(c.Var(item, "draw_array"), j);
        std::vector<double> out;
        for (int k = 0; k < c.Length(s); ++k) out.push_back(R(c.At(s, k)));
        return out;
    }
    // A bar segment's room rectangle's left and top.
    double Left(const std::vector<double>& s) { return gx + s[0]; }
    double Top(const std::vector<double>& s) { return gy - header + s[1]; }
    // The middle of grid day `i`.
    int DayX(int i) { return int(gx + (i % 7 + 0.5) * 100); }
    int DayY(int i) { return int(gy + (i / 7 + 0.5) * 100); }
    void Drag(int x0, int y0, const std::vector<std::pair<int, int>>& to) {
        c.h.Push(apptest::MotionEvent(x0, y0));
        c.h.Push(apptest::LeftButtonEvent(x0, y0, true));
        ASSERT_TRUE(c.h.StepFrames(2));
        for (const auto& [x, y] : to) {
            c.h.Push(apptest::MotionEvent(x, y));
            ASSERT_TRUE(c.h.StepFrames(1));
        }
        c.h.Push(apptest::LeftButtonEvent(to.back().first, to.back().second, false));
        ASSERT_TRUE(c.h.StepFrames(2));
    }
    std::pair<double, double> Days(int row = 0) {
        const OwnedValue r = c.At(c.Table(holder), row);
        return {R(c.At(r, 0)) - vs, R(c.At(r, 1)) - vs};
    }
    std::string EventsFile() { return c.h.SaveArea() + "alice/calendar.events"; }
    // The notes' first and last days in the saved file, as grid indexes.
    std::pair<double, double> SavedNote(const char* title) {
        const tavrin::EventsRead read = tavrin::ReadEvents(calendartest::ReadFile(EventsFile()));
        if (!read.neutral) return {-100, -100};
        for (const tavrin::Row& row : read.neutral->rows)
            if (row.size() > 4 && tavrin::IsTextCell(row[4]) && std::get<std::string>(row[4]) == title)
                return {std::get<double>(row[0]) - vs, std::get<double>(row[1]) - vs};
        return {-100, -100};
    }
    // The day pop-up of grid day `i` open at the given rectangle.
    double OpenPopup(int i, double x, double y, double w, double h = 120) {
        const double popup = One("ob_month_day_window");
        c.Set(popup, "visible", OwnedValue::Bool(true));
        c.h.CallBuiltin("variable_instance_set", {popup, "x", x});
        c.h.CallBuiltin("variable_instance_set", {popup, "y", y});
        c.Set(popup, "y_start", y);
        c.Set(popup, "w", w);
        c.Set(month, "show_more", i);
        c.CallAs(month, "sc_ob_month_process_drawing");
        c.Set(popup, "h", h);
        return popup;
    }
    double CopyOf(double bar) { return c.Num(bar, "link_id"); }
    // The assignment details pop-up open (showing a stand-in item) with the
    // room point (px, py) on its body, below its title bar: a press there
    // lands on the pop-up, which a press anywhere else closes.
    double AssignmentDetailsOver(double px, double py) {
        const double details = One("ob_course_event_details");
        c.Set(details, "active_event", c.Create("ob_button"));
        const double w = c.Num(details, "w"), h = c.Num(details, "h");
        c.h.CallBuiltin("variable_instance_set", {details, "x", px - w / 2});
        c.h.CallBuiltin("variable_instance_set", {details, "y", py - h / 2});
        EXPECT_GT(h / 2, c.Global("height_mid")) << "the point lies below the title bar";
        return details;
    }
};

class MonthBars : public ::testing::Test, protected BarsRun {};

TEST_F(MonthBars, ANewBarIsInertUntilLaidOut) {
    Enter();
    const double bar = c.Create("ob_month_calendar_event");
    EXPECT_EQ(R(c.At(c.At(c.Var(bar, "draw_array"), 0), 0)), -1);
    EXPECT_EQ(c.Length(c.Var(bar, "draw_array")), 1);
    EXPECT_EQ(c.Num(bar, "link_id"), -4);
    EXPECT_EQ(c.Num(bar, "indent"), 10);
    EXPECT_TRUE(c.Num(bar, "update") > 0.5);
    c.h.Push(apptest::MotionEvent(5, 5));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_FALSE(c.Num(bar, "mouse_hover") > 0.5);
    // Its recover column has a value from the start: a bar that no row
    // filled is written back into its row like any other.
    // (Row 1 lies past the grid: no bar of the rebuild shows it.)
    Events({{8, 8, 600, 660, "x", Notes()}, {60, 60, 600, 660, "y", Notes()}});
    ASSERT_EQ(Bar(1), -4);
    const double blank = c.Create("ob_month_calendar_event");
    c.Set(blank, "calendar_event_index", 1);
    c.Set(blank, "calendar", Notes());
    c.Set(blank, "start_date", vs + 9);
    c.Set(blank, "end_date", vs + 9);
    c.CallAs(month, "sc_save_calendars");
    ASSERT_TRUE(c.h.StepFrames(1));
    const OwnedValue row = c.At(c.Table(holder), 1);
    EXPECT_FALSE(R(c.At(row, 7)) > 0.5);
    EXPECT_EQ(R(c.At(row, 0)), vs + 9);
}

TEST_F(MonthBars, GripsAndBodyDragTheNoteAcrossWeeksAndTheReleaseSavesIt) {
    Enter();
    Events({{3, 17, 60, 120, "trip", Notes()}});
    const double bar = Bar();
    ASSERT_EQ(c.Length(c.Var(bar, "draw_array")), 3);
    EXPECT_EQ(Segment(bar, 0)[3], 0);
    EXPECT_EQ(Segment(bar, 0)[4], 1);
    EXPECT_EQ(Segment(bar, 1)[3], 1);
    EXPECT_EQ(Segment(bar, 1)[4], 1);
    EXPECT_EQ(Segment(bar, 2)[3], 1);
    EXPECT_EQ(Segment(bar, 2)[4], 0);
    // The start grip of the first segment dropped on day 5.
    std::vector<double> s = Segment(bar, 0);
    Drag(int(Left(s)) + 3, int(Top(s)) + 3, {{DayX(4), DayY(4)}, {DayX(5), DayY(5)}});
    EXPECT_EQ(Days(), (std::pair<double, double>{5, 17}));
    EXPECT_EQ(SavedNote("trip"), (std::pair<double, double>{5, 17})) << "the release saves the calendars";
    EXPECT_EQ(c.Num(month, "dragging"), -1);
    // The end grip of the last segment (a timed event: 10 pixels short of
    // its right end) dropped on day 20.
    s = Segment(Bar(), 2);
    Drag(int(Left(s) + s[2]) - 13, int(Top(s)) + 3, {{DayX(19), DayY(19)}, {DayX(20), DayY(20)}});
    EXPECT_EQ(Days(), (std::pair<double, double>{5, 20}));
    EXPECT_EQ(SavedNote("trip"), (std::pair<double, double>{5, 20}));
    // The body taken on day 10 and dropped on day 12.
    s = Segment(Bar(), 1);
    Drag(DayX(10), int(Top(s)) + 3, {{DayX(11), DayY(11)}, {DayX(12), DayY(12)}});
    EXPECT_EQ(Days(), (std::pair<double, double>{7, 22}));
    EXPECT_EQ(SavedNote("trip"), (std::pair<double, double>{7, 22}));
    // The start dragged past the last day and above the grid stops at the
    // last day; the end dragged far left and above stops at the first day.
    s = Segment(Bar(), 0);
    Drag(int(Left(s)) + 3, int(Top(s)) + 3, {{DayX(30), DayY(30)}, {900, 1000}});
    EXPECT_EQ(Days(), (std::pair<double, double>{22, 22}));
    s = Segment(Bar(), 0);
    Drag(int(Left(s) + s[2]) - 13, int(Top(s)) + 3, {{DayX(8), DayY(8)}, {20, 20}});
    EXPECT_EQ(Days(), (std::pair<double, double>{22, 22}));
    EXPECT_FALSE(c.Num(Bar(), "change_end") > 0.5);
}

TEST_F(MonthBars, AReleaseWithTheDetailsOpenStillEndsTheDrag) {
    Enter();
    Events({{9, 9, 60, 120, "talk", Notes()}});
    const std::vector<double> s = Segment(Bar(), 0);
    const int y = int(Top(s)) + 3;
    c.h.Push(apptest::MotionEvent(DayX(9), y));
    c.h.Push(apptest::LeftButtonEvent(DayX(9), y, true));
    ASSERT_TRUE(c.h.StepFrames(2));
    for (int d : {10, 11}) {
        c.h.Push(apptest::MotionEvent(DayX(d), DayY(d)));
        ASSERT_TRUE(c.h.StepFrames(1));
    }
    EXPECT_EQ(Days(), (std::pair<double, double>{11, 11}));
    EXPECT_EQ(c.Num(month, "dragging"), Bar());
    // Something opens the event's details before the release.
    const double details = One("ob_calendar_event_details");
    c.Set(details, "active_event", Bar());
    c.h.Push(apptest::LeftButtonEvent(DayX(11), DayY(11), false));
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(SavedNote("talk"), (std::pair<double, double>{11, 11})) << "saved before the drag ends";
    EXPECT_FALSE(c.Num(Bar(), "change_middle") > 0.5);
    EXPECT_EQ(c.Num(month, "dragging"), -1);
    // With the details closed, a later drag on an empty day moves nothing.
    c.Set(details, "active_event", -4);
    Drag(DayX(30), DayY(30), {{DayX(31), DayY(31)}, {DayX(33), DayY(33)}});
    EXPECT_EQ(Days(), (std::pair<double, double>{11, 11}));
    // A drag started on an open details pop-up that lies over the bar
    // changes nothing (a press off it would close it first).
    const std::vector<double> t = Segment(Bar(), 0);
    const double assignment = AssignmentDetailsOver(DayX(11), Top(t) + 3);
    Drag(DayX(11), int(Top(t)) + 3, {{DayX(12), DayY(12)}, {DayX(13), DayY(13)}});
    EXPECT_EQ(Days(), (std::pair<double, double>{11, 11}));
    EXPECT_TRUE(c.Exists(c.Num(assignment, "active_event"))) << "the press landed on the pop-up";
}

TEST_F(MonthBars, ANoteDragOnlyLaysOutWhereAnyOtherEventReplans) {
    Enter();
    const double own = Calendar(0x3060C0);
    Events({{9, 9, 60, 120, "note", Notes()}, {23, 23, 60, 120, "exam", own}});
    // A month work item stands until the next replan makes the items anew.
    auto probe = [&]() {
        const double item = c.Create("ob_month_course_event");
        c.Set(item, "course", c.Create("ob_course"));
        c.Set(item, "course_item", 0);
        c.Set(item, "start_date", vs + 30);
        return item;
    };
    double item = probe();
    std::vector<double> s = Segment(Bar(0), 0);
    Drag(DayX(9), int(Top(s)) + 3, {{DayX(10), DayY(10)}, {DayX(11), DayY(11)}});
    EXPECT_EQ(Days(0), (std::pair<double, double>{11, 11}));
    EXPECT_TRUE(c.Exists(item)) << "a note takes no school time";
    item = probe();
    s = Segment(Bar(1), 0);
    Drag(DayX(23), int(Top(s)) + 3, {{DayX(24), DayY(24)}, {DayX(25), DayY(25)}});
    EXPECT_EQ(Days(1), (std::pair<double, double>{25, 25}));
    EXPECT_FALSE(c.Exists(item)) << "the schedule is planned around the moved event";
}

TEST_F(MonthBars, ReadOnlyEventsAndHiddenSlotsDoNotDrag) {
    Enter();
    const double own = Calendar(0x3060C0);
    // Row 0 unsaved (read-only); rows 1 to 3 stack on day 16, row 3 in the
    // fourth and fifth slots, which a four-slot cell does not show.
    Events({{15, 15, 60, 120, "locked", Notes(), false},
            {16, 16, 0, 1439, "a", own},
            {16, 16, 0, 1439, "b", own},
            {16, 16, 0, 1439, "c", own}});
    ASSERT_TRUE(c.Num(Bar(0), "readonly") > 0.5);
    const std::vector<double> s = Segment(Bar(0), 0);
    Drag(DayX(15), int(Top(s)) + 3, {{DayX(17), DayY(17)}, {DayX(18), DayY(18)}});
    EXPECT_EQ(Days(0), (std::pair<double, double>{15, 15}));
    const double hidden = Bar(3);
    const std::vector<double> h = Segment(hidden, 0);
    ASSERT_GE(h[5] + 1, 4) << "the third event lies below the shown slots";
    Drag(DayX(16), int(Top(h)) + 3, {{DayX(17), DayY(17)}, {DayX(18), DayY(18)}});
    EXPECT_EQ(Days(3), (std::pair<double, double>{16, 16}));
}

TEST_F(MonthBars, ClicksOpenTheDetailsOfTheBarUnderThePointer) {
    Enter();
    Events({{9, 9, 60, 120, "talk", Notes()}});
    const double bar = Bar(), details = One("ob_calendar_event_details");
    const std::vector<double> s = Segment(bar, 0);
    // With the assignment details open over the bar, a click on them opens
    // nothing underneath.
    const double course = AssignmentDetailsOver(Left(s) + 30, Top(s) + 3);
    c.h.Click(int(Left(s)) + 30, int(Top(s)) + 3);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_FALSE(c.Exists(c.Num(details, "active_event")));
    ASSERT_TRUE(c.Exists(c.Num(course, "active_event")));
    // A press off the pop-up (on an empty day) closes it, and that click
    // makes no new event; a click on the bar then opens the bar's details.
    c.h.Click(DayX(30), DayY(30));
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_FALSE(c.Exists(c.Num(course, "active_event")));
    c.h.Click(int(Left(s)) + 30, int(Top(s)) + 3);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(c.Num(details, "active_event"), bar);
    EXPECT_EQ(c.Num(details, "opened_from"), bar);
    EXPECT_EQ(c.Num(details, "draw_array"), 0);
    // The last 10 pixels of a timed event's last segment are no part of it:
    // with the details closed, a click there is the day's, which makes a
    // new event and opens its details, not the bar's.
    c.h.Click(DayX(30), DayY(30));
    ASSERT_TRUE(c.h.StepFrames(2));
    ASSERT_FALSE(c.Exists(c.Num(details, "active_event")));
    ASSERT_EQ(c.Length(c.Table(holder)), 1) << "the closing click makes no event";
    c.h.Click(int(Left(s) + s[2]) - 5, int(Top(s)) + 3);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_NE(c.Num(details, "active_event"), bar);
    EXPECT_EQ(c.Length(c.Table(holder)), 2);
}

TEST_F(MonthBars, ThePopupCopyStandsAtItsDayLinkedToItsBar) {
    Enter();
    const double own = Calendar(0x3060C0);
    // Tuesday 10 to Friday 13 June (indexes 9 to 12), read-only; another
    // event that does not reach the pop-up's day.
    Events({{9, 12, 60, 120, "fair", own, false}, {2, 2, 60, 120, "other", own}});
    const double bar = Bar(0);
    // No pop-up open: no copy, no link.
    EXPECT_EQ(c.Num(bar, "link_id"), -4);
    OpenPopup(10, 300, 200, 180);
    const double copy = CopyOf(bar);
    ASSERT_TRUE(c.Exists(copy));
    EXPECT_EQ(c.Num(copy, "object_index"), c.Object("ob_month_calendar_event_day_window"));
    EXPECT_EQ(c.Num(copy, "link_id"), bar);
    EXPECT_EQ(c.Num(copy, "link_reverse_id"), copy);
    EXPECT_EQ(c.Num(Bar(1), "link_id"), -4);
    EXPECT_EQ(c.Num(copy, "depth"), c.Num(bar, "depth") - 2);
    EXPECT_TRUE(c.Num(copy, "readonly") > 0.5);
    EXPECT_EQ(c.Var(copy, "title").Text(), "fair");
    EXPECT_EQ(c.Num(copy, "calendar_event_index"), 0);
    const std::vector<double> seg = Segment(copy, 0), barSeg = Segment(bar, 0);
    ASSERT_EQ(c.Length(c.Var(copy, "draw_array")), 1);
    EXPECT_EQ(seg[0], std::ceil(gx + 100.0 * 3) + 1);
    EXPECT_EQ(seg[1], gy + 100.0 * 1 + barSeg[5] * (small + 2) + e);
    EXPECT_EQ(seg[2], 100);
    EXPECT_EQ(seg[3], 1);  // Wednesday of an event from Tuesday to Friday
    EXPECT_EQ(seg[4], 1);
    EXPECT_EQ(barSeg[3], 0);
    EXPECT_EQ(barSeg[4], 0);
    EXPECT_EQ(seg[5], barSeg[5]);
    EXPECT_EQ(seg[6], 9);
    EXPECT_EQ(seg[7], 12);
    // Hovering the copy highlights its bar through the copy's end step.
    c.h.Push(apptest::MotionEvent(int(seg[0]) + 40, int(seg[1]) + 3));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_TRUE(c.Num(copy, "mouse_hover") > 0.5);
    EXPECT_TRUE(c.Num(bar, "mouse_hover") > 0.5);
    // The pop-up moved down 30 pixels: the copy follows.
    c.h.CallBuiltin("variable_instance_set", {One("ob_month_day_window"), "y", 230});
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_EQ(c.Num(copy, "day_window_y_offset"), 30);
    // Destroying the copy leaves the bar without one; destroying the bar
    // takes its copy along.
    c.h.CallBuiltin("instance_destroy", {copy});
    EXPECT_EQ(c.Num(bar, "link_id"), -4);
    OpenPopup(10, 300, 200, 180);
    const double again = CopyOf(bar);
    ASSERT_TRUE(c.Exists(again));
    c.h.CallBuiltin("instance_destroy", {bar});
    EXPECT_FALSE(c.Exists(again));
}

TEST_F(MonthBars, TheCopyOpensItsBarsDetailsAndDragsItThroughThePopup) {
    Enter();
    Events({{9, 12, 60, 120, "fair", Notes()}});
    const double bar = Bar();
    // The pop-up of Wednesday (index 10) over its own cell and the next.
    const double popup = OpenPopup(10, 400, 240, 220);
    const double copy = CopyOf(bar);
    ASSERT_TRUE(c.Exists(copy));
    const std::vector<double> seg = Segment(copy, 0);
    // The body taken on the copy (the bar handles it, at the pop-up's day)
    // and dropped on day 17 of the grid: Wednesday moves to Thursday a week
    // on, the event with it.
    // The pointer leaves the pop-up before the drag starts: the copy does
    // not take the drag as well (the event would move twice).
    Drag(int(seg[0]) + 40, int(seg[1]) + 3, {{DayX(16), DayY(16)}, {DayX(17), DayY(17)}});
    EXPECT_EQ(Days(), (std::pair<double, double>{16, 19}));
    EXPECT_EQ(SavedNote("fair"), (std::pair<double, double>{16, 19}));
    // The release closed the pop-up.
    EXPECT_EQ(c.Num(month, "show_more"), -1);
    // Opened again on day 17: a click on the copy opens the bar's details,
    // marked as from the copy; the bar underneath does not open itself.
    OpenPopup(17, 400, 340, 220);
    const double again = CopyOf(bar);
    ASSERT_TRUE(c.Exists(again));
    const std::vector<double> at = Segment(again, 0);
    c.h.Click(int(at[0]) + 40, int(at[1]) + 3);
    ASSERT_TRUE(c.h.StepFrames(2));
    const double details = One("ob_calendar_event_details");
    EXPECT_EQ(c.Num(details, "active_event"), bar);
    EXPECT_EQ(c.Num(details, "opened_from"), again);
    EXPECT_EQ(c.Num(details, "draw_array"), 0);
    (void)popup;
}

TEST_F(MonthBars, AGripDraggedOverThePopupTakesThePopupsDay) {
    Enter();
    Events({{3, 5, 60, 120, "camp", Notes()}, {12, 14, 60, 120, "fair", Notes()}});
    // A drag pressed off the open pop-up closes it (the month's own drag
    // start is a click there): the grip takes the grid's day under the
    // pointer, where the pop-up stood.
    OpenPopup(12, 210, 265, 110);
    const std::vector<double> s = Segment(Bar(0), 0);
    Drag(int(Left(s) + s[2]) - 13, int(Top(s)) + 3, {{DayX(6), DayY(6)}, {300, 300}});
    EXPECT_EQ(Days(0), (std::pair<double, double>{3, 9}));
    EXPECT_EQ(c.Num(month, "show_more"), -1);
    // The start grip taken on the copy in the pop-up of day 12 (over its
    // own cell), dragged out to day 8 and back over the pop-up, takes the
    // pop-up's day; the release closes the pop-up.
    OpenPopup(12, 595, 240, 110);
    const double copy = CopyOf(Bar(1));
    ASSERT_TRUE(c.Exists(copy));
    const std::vector<double> at = Segment(copy, 0);
    ASSERT_EQ(at[3], 0) << "the copy holds the first day";
    c.h.Push(apptest::MotionEvent(int(at[0]) + 3, int(at[1]) + 3));
    c.h.Push(apptest::LeftButtonEvent(int(at[0]) + 3, int(at[1]) + 3, true));
    ASSERT_TRUE(c.h.StepFrames(2));
    for (int x : {DayX(8) - 5, DayX(8)}) {
        c.h.Push(apptest::MotionEvent(x, DayY(8)));
        ASSERT_TRUE(c.h.StepFrames(1));
    }
    EXPECT_EQ(Days(1), (std::pair<double, double>{8, 14}));
    ASSERT_EQ(c.Num(month, "show_more"), 12) << "a press on the pop-up leaves it open";
    c.h.Push(apptest::MotionEvent(640, 300));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_EQ(Days(1), (std::pair<double, double>{12, 14}));
    c.h.Push(apptest::LeftButtonEvent(640, 300, false));
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(SavedNote("fair"), (std::pair<double, double>{12, 14}));
    EXPECT_EQ(c.Num(month, "show_more"), -1);
}

// A bar asked to paint while the grid has no surface (lost with the
// graphics) keeps its request and paints once the grid has made it anew.
TEST_F(MonthBars, ABarWithoutTheGridsSurfaceKeepsItsRequest) {
    Enter();
    Events({{8, 8, 600, 660, "x", Notes()}});
    const double bar = Bar(0);
    c.h.CallBuiltin("surface_free", {c.Var(month, "surface")});
    c.Set(month, "update", OwnedValue::Bool(false));
    c.Set(bar, "update", OwnedValue::Bool(true));
    Perform(bar, 8, 72);
    EXPECT_TRUE(c.Num(bar, "update") > 0.5);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_FALSE(c.Num(bar, "update") > 0.5);
    EXPECT_TRUE(R(c.h.CallBuiltin("surface_exists", {c.Var(month, "surface")})) > 0.5);
}

TEST_F(MonthBars, SegmentsPaintTheirFillArrowsGripsAndIndent) {
    Enter();
    const double colour = 0x3060C0, locked = 0x40A040;
    const double own = Calendar(colour), past = Calendar(0xC06030), ro = Calendar(locked);
    c.SetGlobal("today", vs + 3);
    // A timed one-day event on day 8; an event over three week rows from
    // day 12 to day 22; one that ended on day 2; a read-only one on day 10.
    Events({{8, 8, 600, 660, "x", own},
            {12, 22, 0, 1439, "long", own},
            {2, 2, 0, 1439, "old", past},
            {10, 10, 0, 1439, "ro", ro, false}});
    c.h.Push(apptest::MotionEvent(5, 790));
    c.Set(month, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    const std::string fill = apptest::RgbText(colour), grey = apptest::RgbText(0x808080);
    const std::string background = apptest::RgbText(c.Global("primary"));
    auto px = [&](const char* what, double x, double y) { return apptest::SurfacePixel(c.h, what, int(x), int(y)); };
    // A 1-pixel upright line at x may fall on either pixel column there.
    auto line = [&](const char* what, double x, double y) {
        const std::string at = px(what, x, y);
        return at == grey ? at : px(what, x - 1, y);
    };
    const double E = c.Num(own, "event_height"), H = E / 2;
    {
        // The timed event: the body stops 10 pixels short, the grips at
        // X + 4, X + 6 and X + W - 14, X + W - 16.
        const std::vector<double> s = Segment(Bar(0), 0);
        const double X = Left(s), Y = Top(s), W = s[2];
        EXPECT_EQ(c.Num(Bar(0), "indent"), 10);
        EXPECT_EQ(px("body", X + W / 2 + 15, Y + H), fill);
        EXPECT_EQ(line("left grip", X + 4, Y + H), grey);
        EXPECT_EQ(line("left grip, inner line", X + 6, Y + H), grey);
        EXPECT_EQ(px("past the left grip", X + 8, Y + H), fill);
        EXPECT_EQ(line("right grip", X + W - 14, Y + H), grey);
        EXPECT_EQ(line("right grip, outer line", X + W - 16, Y + H), grey);
        EXPECT_EQ(px("past the right grip", X + W - 12, Y + H), fill);
        EXPECT_EQ(px("the indent", X + W - 5, Y + H), background);
        int greyRows = 0;
        for (int k = 1; k <= 4; ++k) greyRows += px("centre grip", X + W / 2 - 5, Y + E - k) == grey;
        EXPECT_EQ(greyRows, 2);
    }
    {
        // The middle segment continues both ways: arrow tips at both ends,
        // no end grips; the last segment reaches its full width (all day).
        const double bar = Bar(1);
        ASSERT_EQ(c.Length(c.Var(bar, "draw_array")), 3);
        EXPECT_EQ(c.Num(bar, "indent"), 0);
        const std::vector<double> s = Segment(bar, 1);
        const double X = Left(s), Y = Top(s), W = s[2];
        EXPECT_EQ(px("left tip", X + H / 2, Y + H), fill);
        EXPECT_EQ(px("outside the left tip", X + 1, Y + 1), background);
        EXPECT_EQ(px("right tip", X + W - H / 2, Y + H), fill);
        EXPECT_EQ(px("outside the right tip", X + W - 1, Y + 1), background);
        EXPECT_EQ(px("no left grip", X + 3, Y + H - 1), fill);
        EXPECT_EQ(px("no left grip", X + 4, Y + H - 1), fill);
        const std::vector<double> t = Segment(bar, 2);
        EXPECT_EQ(px("full width", Left(t) + t[2] - 2, Top(t) + H), fill);
        EXPECT_EQ(line("its right grip", Left(t) + t[2] - 4, Top(t) + H), grey);
    }
    {
        // The past event faded 0.3 of the way to the main colour.
        const std::vector<double> s = Segment(Bar(2), 0);
        const std::string faded =
            apptest::RgbText(R(c.h.CallBuiltin("merge_color", {0xC06030, c.Global("primary"), 0.3})));
        EXPECT_EQ(px("faded", Left(s) + s[2] / 2 + 15, Top(s) + H), faded);
    }
    {
        // The read-only event: no grips at all.
        const std::vector<double> s = Segment(Bar(3), 0);
        const double X = Left(s), Y = Top(s), W = s[2];
        EXPECT_EQ(px("no left grip", X + 4, Y + H), apptest::RgbText(locked));
        EXPECT_EQ(px("no right grip", X + W - 4, Y + H), apptest::RgbText(locked));
        EXPECT_EQ(px("no centre grip", X + W / 2, Y + E - 1), apptest::RgbText(locked));
    }
    // Hovered: the highlight shade.
    const std::vector<double> s = Segment(Bar(0), 0);
    c.h.Push(apptest::MotionEvent(int(Left(s) + s[2] / 2 + 15), int(Top(s) + 2)));
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(px("hovered", Left(s) + s[2] / 2 + 15, Top(s) + H),
              apptest::RgbText(R(c.h.CallScript("sc_color_selected", {colour}))));
    // Hovered with the assignment details open: no highlight.
    c.Set(One("ob_course_event_details"), "active_event", c.Create("ob_button"));
    c.Set(month, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(px("hovered under open details", Left(s) + s[2] / 2 + 15, Top(s) + H), fill);
}

// The bar dragged shows the highlight; released with the pointer off it,
// it paints again in its own colour.
TEST_F(MonthBars, AReleasedBarLosesTheDragHighlight) {
    Enter();
    const double colour = 0x3060C0;
    const double own = Calendar(colour);
    Events({{10, 10, 60, 120, "talk", own}});
    std::vector<double> s = Segment(Bar(), 0);
    // The body taken on day 10, moved to day 12 and let go low in that
    // day's cell, below the bar.
    Drag(int(Left(s)) + 30, int(Top(s)) + 3, {{DayX(11), DayY(11)}, {DayX(12), DayY(12)}, {DayX(12), DayY(12) + 40}});
    EXPECT_EQ(Days(), (std::pair<double, double>{12, 12}));
    EXPECT_EQ(c.Num(month, "dragging"), -1);
    s = Segment(Bar(), 0);
    const double H = c.Num(own, "event_height") / 2;
    EXPECT_FALSE(c.Num(Bar(), "mouse_hover") > 0.5);
    EXPECT_EQ(apptest::SurfacePixel(c.h, "released", int(Left(s) + s[2] / 2 + 15), int(Top(s) + H)),
              apptest::RgbText(colour));
}

TEST_F(MonthBars, ThePopupCopyPaintsOnTheScreenInEveryFrame) {
    Enter();
    const double colour = 0x3060C0;
    const double own = Calendar(colour);
    Events({{9, 12, 0, 1439, "fair", own}});
    OpenPopup(10, 380, 230, 240);
    const double copy = CopyOf(Bar());
    ASSERT_TRUE(c.Exists(copy));
    ASSERT_TRUE(c.h.StepFrames(2));
    const std::vector<double> seg = Segment(copy, 0);
    const double E = c.Num(own, "event_height"), H = E / 2;
    // Both ways an arrow: tips at both ends of the one-day copy.
    EXPECT_EQ(apptest::SurfacePixel(c.h, "copy", int(seg[0] + seg[2] / 2 + 15), int(seg[1] + H)),
              apptest::RgbText(colour));
    EXPECT_EQ(apptest::SurfacePixel(c.h, "copy tip", int(seg[0] + H / 2), int(seg[1] + H)), apptest::RgbText(colour));
    EXPECT_FALSE(c.Num(copy, "update") > 0.5);
}

// The child: drags its note between days 9 and 11 for ever, each release
// saving the calendars; tells the parent its save area once the first
// release has written the file.
[[noreturn]] void DragForever(int pipeOut) {
    BarsRun r;
    r.Enter();
    r.Events({{9, 9, 60, 120, "note", r.Notes()}});
    bool sent = false;
    for (int i = 0;; ++i) {
        const std::vector<double> s = r.Segment(r.Bar(), 0);
        if (s.size() != 8) _exit(4);
        const int from = i % 2 ? 11 : 9, to = i % 2 ? 9 : 11;
        r.Drag(r.DayX(from), int(r.Top(s)) + 3, {{r.DayX(10), r.DayY(10)}, {r.DayX(to), r.DayY(to)}});
        if (!sent) {
            const std::string save = r.c.h.SaveArea() + "\n";
            if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(3);
            close(pipeOut);
            sent = true;
        }
    }
}

// A process killed while a release writes the calendars leaves the old or
// the new events file, whole, read back by the account files' reader.
TEST(MonthBarsKill, AReleaseCutShortLeavesTheOldOrTheNewFile) {
    const double vs = calendartest::UtcDay(2025, 6, 1);  // the child's day numbers
    for (const useconds_t delay : {150000u, 500000u, 1100000u}) {
        std::string save;
        ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(DragForever, delay, &save));
        const std::string text = calendartest::ReadFile(save + "alice/calendar.events");
        ASSERT_FALSE(text.empty()) << delay;
        const tavrin::EventsRead read = tavrin::ReadEvents(text);
        ASSERT_TRUE(read.isObject) << text;
        ASSERT_TRUE(read.neutral.has_value()) << text;
        int notes = 0;
        for (const tavrin::Row& row : read.neutral->rows) {
            ASSERT_GT(row.size(), 4u) << text;
            if (!tavrin::IsTextCell(row[4]) || std::get<std::string>(row[4]) != "note") continue;
            ++notes;
            ASSERT_TRUE(tavrin::IsNumberCell(row[0])) << text;
            const double start = std::get<double>(row[0]);
            EXPECT_TRUE(start == vs + 9 || start == vs + 11) << text;
            EXPECT_EQ(std::get<double>(row[1]), start) << text;
        }
        EXPECT_EQ(notes, 1) << text;
        (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
    }
}

}  // namespace
