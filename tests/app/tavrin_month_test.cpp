// The month room through Tavrin's own start-up: the grid's first day for
// every month of 1970-2100 in zones east and west of UTC and at UTC (Python's
// datetime as the oracle), paging by the buttons and the wheel with the day
// of the month kept, Today, the selected-day frame's timing and the grid's
// drawing at pixels (hatching, today's marker, the selection frame); and the
// arithmetic of the cells, the page steps and the overflow labels.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/start/day.h"
#include "app/views/month_geometry.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/python_oracle.h"

namespace {

using calendartest::CalendarRun;
using calendartest::R;
using kvtest::OwnedValue;
namespace v = tavrin::views;

struct MonthRun : calendartest::ViewRun {
    double Month() { return One("ob_month"); }
    double Day(int y, int m, int d) { return tavrin::DayOfDate(y, m, d); }
    void Enter(double viewDate) {
        c.Set(Persistent(), "view_date", viewDate);
        c.h.CallBuiltin("room_goto", {c.Object("rm_month")});
        ASSERT_TRUE(c.h.StepFrames(2));
        ASSERT_EQ(c.h.RoomName(), "rm_month");
    }
    std::string Ymd(double date) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(R(c.h.CallBuiltin("date_get_year", {date}))),
                      int(R(c.h.CallBuiltin("date_get_month", {date}))), int(R(c.h.CallBuiltin("date_get_day", {date}))));
        return text;
    }
    void Press(const char* button) {
        c.Set(c.Num(Month(), button), "pressed", OwnedValue::Bool(true));
        ASSERT_TRUE(c.h.StepFrames(1));
    }
    void Wheel(int x, int y, int notch) {
        c.h.Push(apptest::MotionEvent(x, y));
        c.h.Push(apptest::WheelEvent(notch));
        ASSERT_TRUE(c.h.StepFrames(2));
    }
    std::string ViewYmd() { return Ymd(c.Num(Persistent(), "view_date")); }
};

class MonthView : public ::testing::Test, protected MonthRun {};

// Every month from January 1970 to December 2100, paged forward one at a
// time: the first cell is the Sunday on or before the 1st, a whole day value.
class MonthGridStart : public ::testing::TestWithParam<const char*>, protected MonthRun {};

TEST_P(MonthGridStart, IsTheSundayOnOrBeforeTheFirstForEveryMonth) {
    Begin(GetParam());
    std::istringstream oracle(kvtest::Python(
        "import datetime\n"
        "for y in range(1970, 2101):\n"
        "  for m in range(1, 13):\n"
        "    f = datetime.date(y, m, 1)\n"
        "    print(f - datetime.timedelta(days=(f.weekday() + 1) % 7))\n"));
    Enter(Day(1970, 1, 1));
    int wrong = 0;
    for (int y = 1970; y <= 2100; ++y) {
        for (int m = 1; m <= 12; ++m) {
            std::string expected;
            oracle >> expected;
            const double start = c.Num(Month(), "view_start_date");
            if (Ymd(start) != expected || start != std::floor(start)) {
                ADD_FAILURE() << y << "-" << m << ": " << Ymd(start) << " (" << start << ") for " << expected;
                if (++wrong > 5) return;
            }
            if (y != 2100 || m != 12) Press("forward_id");
        }
    }
    EXPECT_EQ(ViewYmd(), "2100-12-01");
}

INSTANTIATE_TEST_SUITE_P(Zones, MonthGridStart,
                         ::testing::Values("Asia/Tokyo", "America/Los_Angeles", "UTC"),
                         [](const auto& info) { return std::string(info.index == 0 ? "East" : info.index == 1 ? "West" : "Utc"); });

TEST(MonthGeometry, PageStepsKeepTheDayClampedToTheTargetMonth) {
    struct Case {
        v::YearMonthDay from;
        int months;
        v::YearMonthDay to;
    } cases[] = {
        {{2025, 1, 31}, 1, {2025, 2, 28}},  {{2024, 1, 31}, 1, {2024, 2, 29}}, {{2025, 3, 31}, -1, {2025, 2, 28}},
        {{2025, 12, 15}, 1, {2026, 1, 15}}, {{2026, 1, 1}, -1, {2025, 12, 1}}, {{2025, 5, 31}, 1, {2025, 6, 30}},
        {{1900, 1, 29}, 1, {1900, 2, 28}},  {{2000, 3, 30}, -1, {2000, 2, 29}}, {{0, 1, 5}, -1, {-1, 12, 5}},
    };
    for (const Case& k : cases) {
        const v::YearMonthDay r = v::StepMonths(k.from, k.months);
        EXPECT_EQ(r.year, k.to.year) << k.from.year << "-" << k.from.month << "-" << k.from.day << " " << k.months;
        EXPECT_EQ(r.month, k.to.month) << k.from.year << "-" << k.from.month << "-" << k.from.day;
        EXPECT_EQ(r.day, k.to.day) << k.from.year << "-" << k.from.month << "-" << k.from.day;
    }
}

TEST(MonthGeometry, TheCellUnderAPointTakesItsEdgesIntoTheLastColumnAndCell) {
    // A 700 x 600 grid at (10, 20): cells 100 x 100. The bottom edge is
    // row 6, which the clamp of the index to 41 makes the last cell.
    struct Case {
        double px, py;
        int cell;
    } cases[] = {
        {10, 20, 0},  {109.9, 119.9, 0}, {110, 20, 1}, {710, 20, 6},  {10, 620, 41}, {360, 620, 41}, {710, 620, 41}, {360, 619.9, 38},
        {9.9, 50, -1}, {710.1, 50, -1},  {50, 19, -1}, {50, 620.5, -1}, {360, 370, 24},
    };
    for (const Case& k : cases) EXPECT_EQ(v::CellAt(10, 20, 700, 600, k.px, k.py), k.cell) << k.px << "," << k.py;
    EXPECT_EQ(v::CellAt(10, 20, 0, 600, 10, 20), -1);
}

TEST(MonthGeometry, OverflowLabelsShrinkToTheFirstFormThatFits) {
    // "+00 more" 60 wide, "+00" 25 wide.
    EXPECT_EQ(v::OverflowLabel(v::OverflowForm(60, 60, 25), 3), "+3 more");  // exactly the room
    EXPECT_EQ(v::OverflowLabel(v::OverflowForm(59.5, 60, 25), 12), "+12");
    EXPECT_EQ(v::OverflowLabel(v::OverflowForm(24, 60, 25), 7), "7");
    EXPECT_EQ(v::OverflowLabel(v::OverflowForm(-10, 60, 25), 1), "1");
    const auto width = [](const std::string& t) { return double(t.size()) * 10; };
    EXPECT_EQ(v::FirstThatFits({"September 2025", "Sep 2025", "Sep"}, 140, width), "September 2025");
    EXPECT_EQ(v::FirstThatFits({"September 2025", "Sep 2025", "Sep"}, 139, width), "Sep 2025");
    EXPECT_EQ(v::FirstThatFits({"September 2025", "Sep 2025", "Sep"}, 29, width), "");
}

TEST_F(MonthView, PagingKeepsTheDayOfTheMonthAndSavesTheView) {
    Begin();
    Enter(Day(2025, 1, 31));
    EXPECT_EQ(Ymd(c.Num(Month(), "view_start_date")), "2024-12-29");
    Press("forward_id");
    EXPECT_EQ(ViewYmd(), "2025-02-28");
    EXPECT_EQ(Ymd(c.Num(Month(), "view_start_date")), "2025-01-26");
    Press("back_id");
    EXPECT_EQ(ViewYmd(), "2025-01-28");
    // Back and forward in the same step: both, back first.
    c.Set(c.Num(Month(), "back_id"), "pressed", OwnedValue::Bool(true));
    Press("forward_id");
    EXPECT_EQ(ViewYmd(), "2025-01-28");
    // The view file holds the date: a later visit opens at it.
    c.Set(Persistent(), "view_date", 0);
    c.h.CallScript("sc_load_view");
    EXPECT_EQ(ViewYmd(), "2025-01-28");
}

TEST_F(MonthView, TodayFramesTheDayAndMovesOnlyFromAnotherMonth) {
    Begin();
    const double today = c.Global("today");
    Enter(today);
    const double m = Month();
    // The frame shown on entering lasts until the next press.
    EXPECT_TRUE(c.Num(m, "show_day_selection") > 0.5);
    c.Set(m, "show_day_selection", OwnedValue::Bool(false));
    c.Set(m, "show_more", 5);
    Press("today_id");
    EXPECT_TRUE(c.Num(m, "show_day_selection") > 0.5);
    EXPECT_EQ(c.Num(m, "show_more"), 5);  // the same month: nothing rebuilt
    Press("forward_id");
    Press("forward_id");
    c.Set(m, "show_more", 5);
    Press("today_id");
    EXPECT_EQ(c.Num(Persistent(), "view_date"), today);
    EXPECT_EQ(c.Num(m, "show_more"), -1);
    EXPECT_LE(c.Num(m, "view_start_date"), today);
    EXPECT_GT(c.Num(m, "view_start_date") + 42, today);
    // 90 steps later the frame is gone.
    ASSERT_TRUE(c.h.StepFrames(88));
    EXPECT_TRUE(c.Num(m, "show_day_selection") > 0.5);
    ASSERT_TRUE(c.h.StepFrames(3));
    EXPECT_FALSE(c.Num(m, "show_day_selection") > 0.5);
    // Any left press ends it at the next step.
    c.Set(m, "show_day_selection", OwnedValue::Bool(true));
    c.Set(m, "mouse_still_down", OwnedValue::Bool(true));
    CInstance* self = CInstance::Find(int(m));
    ASSERT_NE(self, nullptr);
    gamedata::Perform_Event(self, self, 6, 53);  // the global left press
    EXPECT_TRUE(c.Num(m, "show_day_selection") > 0.5);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_FALSE(c.Num(m, "show_day_selection") > 0.5);
    gamedata::Perform_Event(self, self, 6, 56);  // the global left release
    EXPECT_FALSE(c.Num(m, "mouse_still_down") > 0.5);
    EXPECT_FALSE(c.Num(m, "show_day_selection") > 0.5);
}

struct WheelCase {
    const char* name;
    int x, y, notch;    // notch +1 up (back), -1 down (forward)
    const char* after;  // the view date after the notch
};

TEST_F(MonthView, TheWheelPagesOverTheGridOnlyWithNoDialogOrDetailsOpen) {
    Begin();
    Enter(Day(2025, 3, 31));
    c.SetGlobal("calendar_course_selector_show", OwnedValue::Bool(false));
    const double m = Month();
    c.h.CallBuiltin("variable_instance_set", {m, "x", 100});
    c.h.CallBuiltin("variable_instance_set", {m, "y", 200});
    c.Set(m, "w", 700);
    c.Set(m, "h", 420);
    const std::vector<WheelCase> cases = {
        {"down over the grid", 400, 400, -1, "2025-04-30"},
        {"up on the grid's corner", 100, 200, +1, "2025-03-30"},
        {"above the grid", 400, 150, -1, "2025-03-30"},
        {"right of the grid", 850, 400, -1, "2025-03-30"},
        {"up on the far corner", 800, 620, +1, "2025-02-28"},
    };
    for (const WheelCase& k : cases) {
        Wheel(k.x, k.y, k.notch);
        EXPECT_EQ(ViewYmd(), k.after) << k.name;
    }
    // An event's details pop-up open: nothing pages.
    const double details = One("ob_calendar_event_details");
    ASSERT_GE(details, 0);
    const double shown = c.Create("ob_button");
    c.Set(details, "active_event", shown);
    Wheel(400, 400, -1);
    EXPECT_EQ(ViewYmd(), "2025-02-28");
    c.Set(details, "active_event", -4);
    // A dialog open: nothing pages.
    const double dialog = c.Create("ob_window_statement");
    Wheel(400, 400, -1);
    EXPECT_EQ(ViewYmd(), "2025-02-28");
    c.h.CallBuiltin("instance_destroy", {dialog});
    ASSERT_TRUE(c.h.StepFrames(1));
    Wheel(400, 400, -1);
    EXPECT_EQ(ViewYmd(), "2025-03-28");
}

TEST_F(MonthView, TheGridDrawsHatchingTodaysMarkerDayNumbersAndTheFrame) {
    Begin();
    const double today = c.Global("today");
    c.SetGlobal("weekday_off_default", OwnedValue::Array({1, 0, 0, 0, 0, 0, 1}));
    Enter(today);
    const double m = Month();
    // The grid placed right of the side panel, which stays drawn over the
    // room's left part: every column, today's among them, is in sight.
    const int gx = 300;
    const double panel = One("ob_calendar_course_selector");
    ASSERT_GE(panel, 0);
    ASSERT_LT(c.Num(panel, "x") + c.Global("ob_calendar_course_selector_width"), gx);
    c.h.CallBuiltin("variable_instance_set", {m, "x", gx});
    c.h.CallBuiltin("variable_instance_set", {m, "y", 200});
    c.Set(m, "w", 700);
    c.Set(m, "h", 420);
    c.Set(m, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    const double e = c.Global("event_height_max");
    const std::string accent = apptest::RgbText(c.Global("accent"));
    const std::string primary = apptest::RgbText(c.Global("primary"));
    const std::string ink = apptest::RgbText(c.Global("primary_inverse"));
    const double d = today - c.Num(m, "view_start_date");
    ASSERT_GE(d, 0);
    ASSERT_LT(d, 42);
    const int col = int(d) % 7, row = int(d) / 7;
    // Today's marker: a triangle in the cell's top-left corner, just inside
    // the legs' right angle (below the day number's left margin).
    EXPECT_EQ(apptest::SurfacePixel(c.h, "marker", gx + col * 100 + 1, int(200 + row * 70 + 2 * e - 3)), accent);
    // The frame: three outlines on the selected cell's border.
    EXPECT_EQ(apptest::SurfacePixel(c.h, "frame", gx + col * 100 + 50, 200 + row * 70 + 70), accent);
    // A grid line between two other cells, in the ink colour, in a weekday
    // column (the weekend's columns are hatched over their lines).
    // (A 1-pixel line may fall on either pixel row at its coordinate.)
    const int lx = gx + (col == 2 ? 3 : 2) * 100 + 50;
    const std::string below = apptest::SurfacePixel(c.h, "line", lx, 200 + 3 * 70);
    EXPECT_EQ(below == ink ? below : apptest::SurfacePixel(c.h, "line", lx, 200 + 3 * 70 - 1), ink);
    const int other = row == 4 ? 1 : 4;
    // Saturday's column hatched, Wednesday's plain, in a row without the frame.
    bool hatched = false;
    for (int k = 0; k < 12 && !hatched; ++k)
        hatched = apptest::SurfacePixel(c.h, "hatch", gx + 650 + k, 200 + other * 70 + 40) != primary;
    EXPECT_TRUE(hatched);
    bool plain = true;
    for (int k = 0; k < 12 && plain; ++k)
        plain = apptest::SurfacePixel(c.h, "plain", gx + 340 + k, 200 + other * 70 + 40) == primary;
    EXPECT_TRUE(plain);
    // No school days at all: Saturday plain too, once the grid is redrawn.
    c.SetGlobal("weekday_off_default", OwnedValue::Array({0, 0, 0, 0, 0, 0, 0}));
    c.Set(m, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    plain = true;
    for (int k = 0; k < 12 && plain; ++k)
        plain = apptest::SurfacePixel(c.h, "unhatched", gx + 650 + k, 200 + other * 70 + 40) == primary;
    EXPECT_TRUE(plain);
}

}  // namespace

namespace {

std::vector<uint64_t> Cells(std::initializer_list<std::pair<int, uint64_t>> set) {
    std::vector<uint64_t> masks(42, 0);
    for (const auto& [i, m] : set) masks[size_t(i)] = m;
    return masks;
}

TEST(MonthLayout, TheSlotSearchTakesTheFirstRowsFreeOnEveryDay) {
    struct Case {
        const char* name;
        std::vector<uint64_t> masks;
        int first, days;
        bool two;
        int slot;
    } cases[] = {
        {"empty day", Cells({}), 3, 1, true, 0},
        {"two rows over a taken row 1", Cells({{3, 0b0010}}), 3, 1, true, 2},
        {"one row beside a taken row 1", Cells({{3, 0b0010}}), 3, 1, false, 0},
        {"one row under a two-row event", Cells({{3, 0b0011}}), 3, 1, false, 2},
        {"three days, the middle one full at the top", Cells({{8, 0b0011}}), 7, 3, true, 2},
        {"all rows taken: placed at the limit", Cells({{0, (uint64_t(1) << 24) - 1}}), 0, 1, false, 24},
    };
    for (Case& k : cases) {
        EXPECT_EQ(v::FreeSlot(k.masks, k.first, k.days, k.two, 24), k.slot) << k.name;
        v::TakeSlot(k.masks, k.first, k.days, k.two, k.slot);
        for (int j = 0; j < k.days; ++j) {
            EXPECT_TRUE(k.masks[size_t(k.first + j)] >> k.slot & 1) << k.name;
        }
        if (k.two && k.slot < 24) {
            EXPECT_TRUE(k.masks[size_t(k.first)] >> (k.slot + 1) & 1) << k.name;
        }
    }
}

TEST(MonthLayout, EventsAreCutIntoOneSegmentPerWeekRowInsideTheGrid) {
    const double vs = 45000;
    struct Case {
        const char* name;
        double start, end;
        std::vector<v::WeekSegment> segments;
    } cases[] = {
        {"one day", vs + 10, vs + 10, {{10, 10, false, false}}},
        {"eleven days from index 5", vs + 5, vs + 15, {{5, 6, false, true}, {7, 13, true, true}, {14, 15, true, false}}},
        {"begun before the grid", vs - 3, vs + 2, {{0, 2, true, false}}},
        {"past the grid's end", vs + 40, vs + 50, {{40, 41, false, true}}},
        {"a time inside its days", vs + 15.4, vs + 16.7, {{15, 16, false, false}}},
        {"before the grid", vs - 9, vs - 1, {}},
        {"after the grid", vs + 42, vs + 43, {}},
        {"ends before it starts", vs + 5, vs + 4, {}},
    };
    for (const Case& k : cases) {
        const std::vector<v::WeekSegment> got = v::WeekSegments(vs, k.start, k.end);
        ASSERT_EQ(got.size(), k.segments.size()) << k.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, k.segments[i].first) << k.name << " " << i;
            EXPECT_EQ(got[i].last, k.segments[i].last) << k.name << " " << i;
            EXPECT_EQ(got[i].fromBefore, k.segments[i].fromBefore) << k.name << " " << i;
            EXPECT_EQ(got[i].goesOn, k.segments[i].goesOn) << k.name << " " << i;
        }
    }
}

TEST(MonthLayout, TheOrderIsConsistentAcrossEventsAndNumbers) {
    // The order a sort may rely on: irreflexive and transitive over a mix of
    // events (text keys) and numbers, here with a leading number shared by a
    // chore and two events and one event whose text key would start "9".
    const std::vector<v::LayoutKey> keys = {
        {45000.5, false, ""},   {45000.5, true, "b"},   {45000.5, true, "a"}, {9.5, true, "z"},
        {45000.49, false, ""},  {45300.9, true, "x"},   {45100.02, false, ""},
    };
    for (const auto& a : keys) {
        EXPECT_FALSE(v::LayoutBefore(a, a));
        for (const auto& b : keys)
            for (const auto& c : keys)
                if (v::LayoutBefore(a, b) && v::LayoutBefore(b, c)) {
                    EXPECT_TRUE(v::LayoutBefore(a, c));
                }
    }
    EXPECT_TRUE(v::LayoutBefore(keys[0], keys[2]));  // a number before an event of the same lead
    EXPECT_TRUE(v::LayoutBefore(keys[2], keys[1]));  // events of one lead by title
    EXPECT_TRUE(v::LayoutBefore(keys[3], keys[4]));  // by the number, not by the text "9.50z"
    // The longer of two events of one calendar, day and time sorts first.
    EXPECT_LT(v::EventLead(45000, 45003, 1, 600), v::EventLead(45000, 45000, 1, 600));
    // A one-day event at 3:30 has a whole key (45000 + 0.9 + 2.1 = 45003,
    // whose text "45003" has no decimals): it still goes before one at
    // 4:00 (45003.30), which its text key "45003b" would not ("45003.30a"
    // is the smaller text).
    EXPECT_EQ(v::EventLead(45000, 45000, 0, 210), 45003);
    EXPECT_TRUE(v::LayoutBefore({v::EventLead(45000, 45000, 0, 210), true, "b"},
                                {v::EventLead(45000, 45000, 0, 240), true, "a"}));
    // The pop-up's height: rows down to the lowest taken one; none taken.
    EXPECT_EQ(v::PopupHeight(0b1011, 16, 24), 4 * 18 + 24 + 30);
    EXPECT_EQ(v::PopupHeight(0, 16, 24), 24 + 30);
}

TEST_F(MonthView, TheLayoutPassStacksEventsWorkAndChoresInTheirCells) {
    Begin();
    Enter(Day(2025, 6, 10));  // the grid starts on Sunday 1 June 2025
    const double m = Month();
    for (const char* object : {"ob_month_course_event", "ob_month_chore_event", "ob_month_calendar_event"})
        c.h.CallBuiltin("instance_destroy", {c.Object(object)});
    c.Set(m, "w", 700);
    c.Set(m, "h", 600);
    c.Set(m, "header_h", 60);
    c.Set(m, "items_max_shown", 3);
    const double vs = c.Num(m, "view_start_date");
    ASSERT_EQ(Ymd(vs), "2025-06-01");
    const double small = c.Global("event_height_min"), e = c.Global("event_height_max");
    auto calendar = [&](double order, bool minimised) {
        const double r = c.Create("ob_calendar");
        c.Set(r, "order", order);
        c.Set(r, "bars_only", OwnedValue::Bool(minimised));
        c.Set(r, "event_height", minimised ? small : 2 * small + 2);
        return r;
    };
    const double notes = calendar(0, false), school = calendar(1, true);
    auto event = [&](double start, double end, double cal, const char* title) {
        const double item = c.Create("ob_month_calendar_event");
        c.Set(item, "start_date", start);
        c.Set(item, "end_date", end);
        c.Set(item, "start_time", 0);
        c.Set(item, "title", title);
        c.Set(item, "calendar", cal);
        return item;
    };
    // A long two-row note from index 5 to 15, a minimised one-day event on
    // index 6 and a two-row note on index 6 of a later title.
    const double longNote = event(vs + 5, vs + 15, notes, "long");
    const double shortEvent = event(vs + 6, vs + 6, school, "short");
    const double second = event(vs + 6, vs + 6, notes, "zz");
    // An assignment on index 6 of a course ordered after both calendars,
    // and one dated outside the grid.
    const double course = c.Create("ob_course");
    c.Set(course, "order", 5);
    c.Set(course, "bars_only", OwnedValue::Bool(true));
    c.Set(course, "event_height", small);
    auto work = [&](double day) {
        const double item = c.Create("ob_month_course_event");
        c.Set(item, "start_date", day);
        c.Set(item, "course", course);
        c.Set(item, "course_item", 0);
        return item;
    };
    const double assignment = work(vs + 6), outside = work(vs + 60);
    c.CallAs(m, "sc_ob_month_process_drawing");

    auto segment = [&](double item, int j) {
        const OwnedValue s = c.At(c.Var(item, "draw_array"), j);
        std::vector<double> out;
        for (int k = 0; k < c.Length(s); ++k) out.push_back(R(c.At(s, k)));
        return out;
    };
    // The long note: three segments, all in rows 0-1 (it sorts first).
    ASSERT_EQ(c.Length(c.Var(longNote, "draw_array")), 3);
    const std::vector<double> s0 = segment(longNote, 0), s1 = segment(longNote, 1), s2 = segment(longNote, 2);
    EXPECT_EQ(s0, (std::vector<double>{std::ceil(5 * 100.0) + 1, std::floor(60 + 0 + e), std::floor(200.0) - 2, 0, 1, 0, 5, 6}));
    EXPECT_EQ(s1[0], 1);
    EXPECT_EQ(s1[1], std::floor(60 + 100 + e));
    EXPECT_EQ(s1[2], 700 - 2);
    EXPECT_EQ(s2[6], 14);
    EXPECT_EQ(s2[7], 15);
    // On index 6: the other note below it in rows 2-3 (reaching below the
    // three shown rows), then the minimised event in row 4, then the work.
    EXPECT_EQ(segment(second, 0)[5], 2);
    EXPECT_EQ(segment(shortEvent, 0)[5], 4);
    EXPECT_EQ(c.Num(assignment, "draw_order"), 5);
    EXPECT_EQ(c.Num(assignment, "draw_x"), std::ceil(6 * 100.0) + 1);
    EXPECT_EQ(c.Num(assignment, "draw_y"), std::floor(60 + 5 * (small + 2) + e));
    EXPECT_EQ(c.Num(assignment, "w"), 100 - 3);
    EXPECT_EQ(R(c.At(c.Var(m, "calendar_fill"), 6)), 0b111111);
    EXPECT_EQ(R(c.At(c.Var(m, "calendar_overflow_count"), 6)), 3);
    EXPECT_EQ(R(c.At(c.Var(m, "calendar_fill"), 5)), 0b11);
    EXPECT_EQ(R(c.At(c.Var(m, "calendar_overflow_count"), 5)), 0);
    // The item outside the grid takes nothing.
    EXPECT_EQ(c.Num(outside, "draw_order"), -1);
    EXPECT_EQ(c.Num(outside, "w"), 0);
    EXPECT_EQ(c.Num(m, "event_counter"), 5);
    EXPECT_TRUE(c.Num(m, "update") > 0.5);

    // With nothing to place, every cell is empty again.
    for (const char* object : {"ob_month_course_event", "ob_month_calendar_event"})
        c.h.CallBuiltin("instance_destroy", {c.Object(object)});
    c.CallAs(m, "sc_ob_month_process_drawing");
    for (int i = 0; i < 42; ++i) EXPECT_EQ(R(c.At(c.Var(m, "calendar_fill"), i)), 0) << i;
    EXPECT_EQ(c.Num(m, "event_counter"), 0);
}

}  // namespace

namespace {

TEST_F(MonthView, EventItemsFollowTheTableTheShownDaysAndTheCalendars) {
    Begin();
    // A student on their own account without the No School permission.
    c.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "alice", "pw"})}));
    c.SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(false));
    c.SetGlobal("permissions", OwnedValue::Array({1, 1, 1, 1, 1, 0, 1, 1, 1, 1}));
    auto calendar = [&](const char* unique, bool show, bool google) {
        const double r = c.Create("ob_calendar");
        c.Set(r, "unique_id", unique);
        c.Set(r, "show", OwnedValue::Bool(show));
        c.Set(r, "google", OwnedValue::Bool(google));
        return r;
    };
    const double plain = calendar("own", true, false), hidden = calendar("own2", false, false);
    const double ical = calendar("feed", true, true), noSchool = calendar("impactful", true, false);
    const double vs = Day(2025, 6, 1);  // the grid of June 2025: 1 June .. 12 July
    auto row = [&](double start, double end, double cal, const char* title, bool save = true) {
        return OwnedValue::Array({start, end, 60, 120, title, "", cal, OwnedValue::Bool(false), OwnedValue::Bool(save)});
    };
    c.Set(holder, "calendar_event",
          calendartest::ArrayOf({row(vs - 5, vs - 1, plain, "ended before"), row(vs - 5, vs, plain, "reaches in"),
                                 row(vs + 41, vs + 41, plain, "last day"), row(vs + 42, vs + 42, plain, "after"),
                                 row(-1, -1, plain, "gone"), row(vs + 3, vs + 3, hidden, "hidden"),
                                 row(vs + 4, vs + 4, ical, "feed"), row(vs + 5, vs + 5, plain, "unsaved", false),
                                 row(vs + 6, vs + 6, noSchool, "no school")}));
    Enter(Day(2025, 6, 10));
    auto items = [&]() {
        std::vector<std::pair<std::string, double>> out;
        const double n = R(c.h.CallBuiltin("instance_number", {c.Object("ob_month_calendar_event")}));
        for (int i = 0; i < int(n); ++i) {
            const double id = R(c.h.CallBuiltin("instance_find", {c.Object("ob_month_calendar_event"), i}));
            out.push_back({c.Var(id, "title").Text(), id});
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    auto titles = [&]() {
        std::vector<std::string> t;
        for (const auto& [title, id] : items()) t.push_back(title);
        return t;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"feed", "last day", "no school", "reaches in", "unsaved"}));
    double lastDay = -1;
    for (const auto& [title, id] : items()) {
        const bool locked = c.Num(id, "readonly") > 0.5;
        EXPECT_EQ(locked, title == "feed" || title == "unsaved" || title == "no school") << title;
        if (title == "last day") lastDay = id;
    }
    // A teacher viewing the student's calendar may edit No School events;
    // the item already locked stays locked, a new one is not.
    c.SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(true));
    Press("forward_id");  // July: 29 June .. 9 August
    EXPECT_EQ(titles(), (std::vector<std::string>{"after", "last day"}));
    EXPECT_EQ(items()[1].second, lastDay);  // the same item kept
    // A drag's change on the item reaches the table before the next rebuild.
    c.Set(lastDay, "title", "moved");
    Press("back_id");
    EXPECT_EQ(c.At(c.At(c.Table(holder), 2), 4).Text(), "moved");
    for (const auto& [title, id] : items()) {
        if (title == "no school") {
            EXPECT_FALSE(c.Num(id, "readonly") > 0.5);
        }
    }
}

}  // namespace
