// The day/week view's items: the due-date clamp against a brute-force
// search over random courses, the drag arithmetic and hit tests of the
// calendar-event blocks, and the blocks in the running program: a recorded
// drag in the week strip written to the event table and saved, a release
// with the details pop-up open ending the drag, hover and click, and the
// painted bar with its grips.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/records/account_files.h"
#include "app/start/day.h"
#include "app/views/day_event_drag.h"
#include "app/views/due_date_clamp.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/kill_midway.h"

namespace {

using calendartest::CalendarRun;
using calendartest::R;
using kvtest::OwnedValue;
namespace v = tavrin::views;

constexpr double kEps = 0.00001;
constexpr double kInf = std::numeric_limits<double>::infinity();

// --- The due-date clamp ---------------------------------------------------

struct ClampCase {
    const char* name;
    double date;
    int index;
    bool manual;
    double expected;
};

TEST(DueDateClamp, KeepsTheCourseOrderWithinItsDates) {
    // 1 to 30 September as days 1..30; rows due on 5, none, 12.
    const std::vector<double> due{5, -1, 12};
    const ClampCase cases[] = {
        {"row 1 past the next dated row", 20, 1, false, 12},
        {"row 1 before the previous dated row", 1, 1, false, 5},
        {"row 1 between", 8, 1, false, 8},
        {"last row past the course end", 35, 2, false, 30},
        {"last row of a manual course", 35, 2, true, 35},
        {"a fraction inside the bounds", 8.25, 1, false, 8.25},
        {"row 0 before the course start", -3, 0, false, 1},
    };
    for (const ClampCase& c : cases)
        EXPECT_EQ(v::DueDateClamp(c.date, 1, 30, c.manual, due, c.index, kEps), c.expected) << c.name;
    // An earlier row dated after a later one: the later row's date wins.
    EXPECT_EQ(v::DueDateClamp(10, 1, 30, false, {20, -1, 7}, 1, kEps), 7);
    // A row without a later dated row in an automatic course stays in it.
    EXPECT_EQ(v::DueDateClamp(99, 1, 30, false, {-1, -1}, 0, kEps), 30);
    // No due date is compared within the epsilon.
    EXPECT_EQ(v::DueDateClamp(2, 1, 30, false, {-1.000001, -1, 4}, 1, kEps), 2);
}

// The oracle: the nearest dated rows on either side found by a scan of all
// rows, then the allowed whole date nearest the proposal found by trying
// every date (crossed bounds: the upper one).
double Oracle(double date, double start, double end, bool manual, const std::vector<double>& due, int index) {
    double lo = start, hi = manual ? kInf : end;
    int loRow = -1, hiRow = int(due.size());
    for (int i = 0; i < int(due.size()); ++i) {
        if (due[i] == -1) continue;
        if (i < index && i > loRow) loRow = i, lo = due[i];
        if (i > index && i < hiRow) hiRow = i, hi = due[i];
    }
    if (lo > hi) return hi;
    double best = 0, bestGap = kInf;
    for (double d = -50; d <= 150; ++d) {
        if (d < lo || d > hi) continue;
        if (std::fabs(d - date) < bestGap) bestGap = std::fabs(d - date), best = d;
    }
    return best;
}

TEST(DueDateClamp, MatchesABruteForceSearchOverRandomCourses) {
    std::mt19937 rng(20260);
    for (int trial = 0; trial < 3000; ++trial) {
        const int rows = 1 + int(rng() % 8);
        const double start = double(rng() % 30), end = start + double(rng() % 60);
        std::vector<double> due;
        for (int i = 0; i < rows; ++i) due.push_back(rng() % 3 == 0 ? -1 : double(rng() % 100));
        const int index = int(rng() % unsigned(rows));
        const bool manual = rng() % 4 == 0;
        const double date = double(int(rng() % 140) - 20);
        ASSERT_EQ(v::DueDateClamp(date, start, end, manual, due, index, kEps),
                  Oracle(date, start, end, manual, due, index))
            << "trial " << trial;
    }
}

// --- Drag arithmetic and hit tests -----------------------------------------

v::DragAxis OneDay(bool school = false) {
    v::DragAxis a;
    a.days = 1;
    a.stripX = 100;
    a.minuteW = 1;
    a.school = school;
    a.schoolStart = 480;
    return a;
}

v::DragAxis Week() {
    v::DragAxis a;
    a.days = 7;
    a.stripX = 100;
    a.dayW = 100;
    a.viewStart = 1000;
    return a;
}

TEST(DayEventDrag, MinutesAndDaysUnderThePointer) {
    EXPECT_EQ(v::GripMinute(152, OneDay()), 45);
    EXPECT_EQ(v::GripMinute(152, OneDay(true)), 525);
    EXPECT_EQ(v::GripMinute(99.5, OneDay()), 0);  // cut toward zero
    EXPECT_EQ(v::BodyMinute(40, OneDay()), 0);    // left of the strip
    EXPECT_EQ(v::BodyMinute(152, OneDay(true)), 45);  // no school offset
    EXPECT_EQ(v::BodyMinute(5000, OneDay()), 1439);
    EXPECT_EQ(v::BodyAnchor(40, OneDay()), -60);
    EXPECT_EQ(v::GripDay(1200, Week()), 1006);  // past the right edge: the last day
    EXPECT_EQ(v::GripDay(20, Week()), 1000);
    EXPECT_EQ(v::BodyDay(-100, Week()), 998);
}

struct MoveCase {
    const char* name;
    v::DragAxis axis;
    v::DragMode mode;
    v::EventSpan before;
    double from, x;
    v::EventSpan after;
    bool changed;
};

TEST(DayEventDrag, MovesApplyTheirModeWithClampsAndMidnightCarry) {
    using M = v::DragMode;
    const MoveCase cases[] = {
        {"start grip stops short of the end", OneDay(), M::kStart, {5, 5, 600, 700}, 0, 100 + 800, {5, 5, 685, 700}, true},
        {"end grip stops short of the start", OneDay(), M::kEnd, {5, 5, 600, 700}, 0, 100 + 300, {5, 5, 600, 615}, true},
        {"end grip on a later day anywhere", OneDay(), M::kEnd, {5, 6, 600, 700}, 0, 100 + 300, {5, 6, 600, 300}, true},
        {"start grip with no room stays at 0", OneDay(), M::kStart, {5, 5, 5, 10}, 0, 100 + 500, {5, 5, 0, 10}, true},
        {"unchanged minute writes nothing", OneDay(), M::kStart, {5, 5, 45, 700}, 0, 152, {5, 5, 45, 700}, false},
        {"body over midnight", OneDay(), M::kMiddle, {5, 5, 1380, 1439}, 60, 100 + 90, {5, 6, 1410, 29}, true},
        {"body back over midnight", OneDay(), M::kMiddle, {5, 5, 10, 40}, 60, 100 + 30, {4, 5, 1420, 10}, true},
        {"week start past the end", Week(), M::kStart, {1002, 1003, 60, 90}, 0, 100 + 650, {1003, 1003, 60, 90}, true},
        {"week end before the start", Week(), M::kEnd, {1002, 1003, 60, 90}, 0, 100 + 50, {1002, 1002, 60, 90}, true},
        {"week end past the edge", Week(), M::kEnd, {1002, 1003, 60, 90}, 0, 100 + 2000, {1002, 1006, 60, 90}, true},
        {"week body two days left", Week(), M::kMiddle, {1000, 1001, 60, 90}, 1000, 100 - 150, {998, 999, 60, 90}, true},
        {"no mode", Week(), M::kNone, {1000, 1001, 60, 90}, 1000, 100 + 500, {1000, 1001, 60, 90}, false},
    };
    for (const MoveCase& c : cases) {
        v::EventSpan e = c.before;
        double from = c.from;
        EXPECT_EQ(v::ApplyMove(e, c.mode, c.x, from, c.axis), c.changed) << c.name;
        EXPECT_EQ(e.startDate, c.after.startDate) << c.name;
        EXPECT_EQ(e.endDate, c.after.endDate) << c.name;
        EXPECT_EQ(e.startTime, c.after.startTime) << c.name;
        EXPECT_EQ(e.endTime, c.after.endTime) << c.name;
    }
}

TEST(DayEventDrag, HoverAndGrabsUseInclusiveBoundsInsideTheStrip) {
    const v::StripFrame s{100, 50, 700, 40, -10};
    // One part from x 100+20 to 100+120, top 50+30-10 = 70, 20 high.
    const std::vector<v::BlockPart> parts{{20, 30, 100, false, false}};
    EXPECT_TRUE(v::HoversBlock(parts, s, 20, 0, 120, 70));
    EXPECT_TRUE(v::HoversBlock(parts, s, 20, 0, 220, 90));  // bottom-right corner, on the strip's edge
    EXPECT_FALSE(v::HoversBlock(parts, s, 20, 0, 221, 80));
    EXPECT_FALSE(v::HoversBlock(parts, s, 20, 5, 218, 80));  // the indent comes off a square end
    EXPECT_TRUE(v::HoversBlock({{20, 30, 100, false, true}}, s, 20, 5, 218, 80));
    // A part reaching below the strip takes nothing outside it.
    const std::vector<v::BlockPart> low{{20, 45, 100, false, false}};
    EXPECT_TRUE(v::HoversBlock(low, s, 20, 0, 150, 90));
    EXPECT_FALSE(v::HoversBlock(low, s, 20, 0, 150, 91));
    // Grips 10 pixels in from a square end, the body elsewhere; a narrow
    // part takes both grips.
    EXPECT_TRUE(v::GrabAt(parts, s, 20, 130, 80).start);
    EXPECT_TRUE(v::GrabAt(parts, s, 20, 210, 80).end);
    const v::Grab body = v::GrabAt(parts, s, 20, 170, 80);
    EXPECT_TRUE(body.middle && !body.start && !body.end);
    EXPECT_FALSE(v::GrabAt({{20, 30, 100, true, true}}, s, 20, 125, 80).start);
    const v::Grab narrow = v::GrabAt({{20, 30, 15, false, false}}, s, 20, 127, 80);
    EXPECT_TRUE(narrow.start && narrow.end && !narrow.middle);
    EXPECT_EQ(v::ModeOf(narrow), v::DragMode::kStart);
}

// --- In the running program -----------------------------------------------

struct ItemsRun : calendartest::ViewRun {
    // The day/week room showing `days` days from the week of `viewDate`.
    void Enter(double days, double viewDate) {
        c.Set(One("ob_persistent"), "days", days);
        c.Set(One("ob_persistent"), "view_date", viewDate);
        c.h.CallBuiltin("room_goto", {c.Object("rm_day_week")});
        ASSERT_TRUE(c.h.StepFrames(2));
        ASSERT_EQ(c.h.RoomName(), "rm_day_week");
    }
    void Events(const std::vector<std::vector<OwnedValue>>& rows) {
        std::vector<OwnedValue> table;
        for (const auto& r : rows)
            table.push_back(OwnedValue::Array({r[0], r[1], r[2], r[3], r[4], "", r[5], OwnedValue::Bool(false),
                                               OwnedValue::Bool(true)}));
        c.Set(holder, "calendar_event", calendartest::ArrayOf(table));
        CInstance* strip = CInstance::Find(int(One("ob_days_top")));
        ASSERT_NE(strip, nullptr);
        gamedata::Perform_Event(strip, strip, 7, 10);
        ASSERT_TRUE(c.h.StepFrames(3));
    }
    double Block() { return One("ob_day_calendar_event"); }
    // The strip's placement now (the room's arrangement may move it).
    double SX() { return c.Num(One("ob_days_top"), "x"); }
    double SY() { return c.Num(One("ob_days_top"), "y") + c.Num(One("ob_days_top"), "draw_y_offset"); }
    double DW() { return c.Num(One("ob_days_top"), "day_w"); }
    // The x of `f` of the way into shown day `d`.
    int DayX(double d, double f = 0.5) { return int(SX() + DW() * (d + f)); }
    std::vector<double> Part(double block) {
        const OwnedValue p = c.At(c.Var(block, "draw_array"), 0);
        std::vector<double> out;
        for (int k = 0; k < c.Length(p); ++k) out.push_back(R(c.At(p, k)));
        return out;
    }
    void Drag(int x0, int y, const std::vector<int>& xs) {
        c.h.Push(apptest::MotionEvent(x0, y));
        c.h.Push(apptest::LeftButtonEvent(x0, y, true));
        ASSERT_TRUE(c.h.StepFrames(2));
        for (int x : xs) {
            c.h.Push(apptest::MotionEvent(x, y));
            ASSERT_TRUE(c.h.StepFrames(1));
        }
        c.h.Push(apptest::LeftButtonEvent(xs.back(), y, false));
        ASSERT_TRUE(c.h.StepFrames(2));
    }
    // The week of 6 January 2025 with one event on its Tuesday, 1:00 to 2:00.
    double V = calendartest::UtcDay(2025, 1, 6);
    void TalkOnTuesday() {
        Begin();
        Enter(7, V);
        Events({{V + 1, V + 1, 60, 120, "talk", c.Create("ob_calendar")}});
    }
    std::string EventsFile() { return c.h.SaveArea() + "alice/calendar.events"; }
};

class DayItems : public ::testing::Test, protected ItemsRun {};

TEST_F(DayItems, ANewBlockIsInertUntilLaidOut) {
    Begin();
    Enter(7, tavrin::DayOfDate(2025, 1, 6));
    const double block = c.Create("ob_day_calendar_event");
    EXPECT_EQ(R(c.At(c.At(c.Var(block, "draw_array"), 0), 0)), -1);
    EXPECT_EQ(c.Num(block, "link_id"), -4);
    EXPECT_EQ(c.Num(block, "indent"), 0);
    EXPECT_TRUE(c.Num(block, "update") > 0.5);
    c.h.Click(400, 210);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_FALSE(c.Num(block, "mouse_hover") > 0.5);
}

TEST_F(DayItems, AWeekDragMovesTheEventWritesItsRowAndSavesOnRelease) {
    TalkOnTuesday();
    const double block = Block();
    const std::vector<double> p = Part(block);
    ASSERT_EQ(p.size(), 8u);
    const int y = int(SY() + p[1] + 3);
    // Hover over the body highlights it.
    c.h.Push(apptest::MotionEvent(int(SX() + p[0] + p[2] / 2), y));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_TRUE(c.Num(block, "mouse_hover") > 0.5);
    // The body taken on Tuesday and dropped on Friday.
    Drag(DayX(1), y, {DayX(2), DayX(3), DayX(4)});
    OwnedValue row = c.At(c.Var(holder, "calendar_event"), 0);
    EXPECT_EQ(R(c.At(row, 0)), V + 4);
    EXPECT_EQ(R(c.At(row, 1)), V + 4);
    EXPECT_EQ(R(c.At(row, 2)), 60);
    struct stat st{};
    EXPECT_EQ(stat(EventsFile().c_str(), &st), 0) << "the release saves the calendars";
    EXPECT_EQ(c.Num(One("ob_days_top"), "dragging"), -1);
    // The end grip of the moved event stretched past the strip's right
    // edge: Sunday, the last shown day.
    const std::vector<double> q = Part(Block());
    Drag(int(SX() + q[0] + q[2]) - 3, int(SY() + q[1] + 3), {DayX(6), DayX(9)});
    row = c.At(c.Var(holder, "calendar_event"), 0);
    EXPECT_EQ(R(c.At(row, 0)), V + 4);
    EXPECT_EQ(R(c.At(row, 1)), V + 6);
    // The start grip dragged past the end stops at the end day.
    const std::vector<double> r = Part(Block());
    Drag(int(SX() + r[0]) + 3, int(SY() + r[1] + 3), {DayX(5), DayX(6, 0.9)});
    row = c.At(c.Var(holder, "calendar_event"), 0);
    EXPECT_EQ(R(c.At(row, 0)), V + 6);
    EXPECT_EQ(R(c.At(row, 1)), V + 6);
}

TEST_F(DayItems, AOneDayBodyDragCarriesTheEventOverMidnight) {
    Begin();
    c.SetGlobal("day_display_type", "24");
    Enter(1, V);
    // A note from 23:00 to the end of the day.
    Events({{V, V, 1380, 1439, "late", c.Global("neutral_id")}});
    const double block = Block();
    const std::vector<double> p = Part(block);
    ASSERT_EQ(p.size(), 8u);
    const double mw = c.Num(One("ob_days_top"), "minute_w");
    ASSERT_GT(mw * 59, 25) << "the body lies between the grips";
    const int y = int(SY() + p[1] + 3);
    auto at = [&](double minute) { return int(SX() + minute * mw); };
    // Taken at about 23:22 (snapped to 23:15), dropped at about 23:52.
    Drag(at(1402), y, {at(1417), at(1432)});
    const OwnedValue row = c.At(c.Var(holder, "calendar_event"), 0);
    EXPECT_EQ(R(c.At(row, 0)), V);
    EXPECT_EQ(R(c.At(row, 2)), 1410);
    EXPECT_EQ(R(c.At(row, 1)), V + 1);
    EXPECT_EQ(R(c.At(row, 3)), 29);
}

TEST_F(DayItems, AReleaseWithTheDetailsOpenStillEndsTheDrag) {
    TalkOnTuesday();
    const double block = Block();
    const std::vector<double> p = Part(block);
    const int y = int(SY() + p[1] + 3);
    const double details = One("ob_calendar_event_details");
    c.h.Push(apptest::MotionEvent(DayX(1), y));
    c.h.Push(apptest::LeftButtonEvent(DayX(1), y, true));
    ASSERT_TRUE(c.h.StepFrames(2));
    for (double f : {0.7, 0.9, 1.2, 1.5}) {
        c.h.Push(apptest::MotionEvent(DayX(1, f), y));
        ASSERT_TRUE(c.h.StepFrames(1));
    }
    EXPECT_EQ(R(c.At(c.At(c.Var(holder, "calendar_event"), 0), 0)), V + 2);
    // Something opens the details of the event before the release.
    c.Set(details, "active_event", Block());
    c.h.Push(apptest::LeftButtonEvent(DayX(2), y, false));
    ASSERT_TRUE(c.h.StepFrames(2));
    const double now = Block();
    EXPECT_FALSE(c.Num(now, "change_middle") > 0.5);
    EXPECT_EQ(c.Num(One("ob_days_top"), "dragging"), -1);
    // A later drag elsewhere does not move the event.
    c.Set(details, "active_event", -4);
    const double before = R(c.At(c.At(c.Var(holder, "calendar_event"), 0), 0));
    Drag(DayX(5), y + 60, {DayX(6), DayX(6, 0.9)});
    EXPECT_EQ(R(c.At(c.At(c.Var(holder, "calendar_event"), 0), 0)), before);
}

TEST_F(DayItems, AClickOpensTheDetailsAndTheBarPaintsItsGrips) {
    Begin();
    const double today = c.Global("today");
    Enter(7, today);
    const double first = c.Num(One("ob_days"), "view_start_date");
    const double cal = c.Create("ob_calendar");
    c.Set(cal, "color", 0x3060C0);
    const double day = first + 6;  // Sunday: never past
    Events({{day, day, 0, 1439, "x", cal}});
    const double block = Block();
    const std::vector<double> p = Part(block);
    const double E = c.Num(cal, "event_height");
    ASSERT_EQ(p.size(), 8u);
    const int X = int(SX() + p[0]), Y = int(SY() + p[1]), W = int(p[2]);
    ASSERT_TRUE(c.h.StepFrames(1));
    const std::string grey = apptest::RgbText(0x808080);
    EXPECT_EQ(apptest::SurfacePixel(c.h, "fill", X + W / 2 + 15, Y + int(E) / 2), apptest::RgbText(0x3060C0));
    EXPECT_EQ(apptest::SurfacePixel(c.h, "left grip", X + 4, Y + int(E) / 2), grey);
    EXPECT_EQ(apptest::SurfacePixel(c.h, "right grip", X + W - 6, Y + int(E) / 2), grey);
    // Two grey lines 1 and 3 pixels above the bottom (rows of the bar's
    // last four, whichever way its top rounds).
    int greyRows = 0;
    for (int k = 1; k <= 4; ++k) greyRows += apptest::SurfacePixel(c.h, "bottom grip", X + W / 2, Y + int(E) - k) == grey;
    EXPECT_EQ(greyRows, 2);
    // The click opens the details of the block at its part.
    c.h.Click(X + W / 2 + 15, Y + 2);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(c.Num(One("ob_calendar_event_details"), "active_event"), block);
    EXPECT_EQ(c.Num(One("ob_calendar_event_details"), "draw_array"), 0);
}

TEST_F(DayItems, ABarRunningOnBothSidesEndsInArrowTipsWithoutEndGrips) {
    Begin();
    Enter(7, V);
    const double first = c.Num(One("ob_days"), "view_start_date");
    const double cal = c.Create("ob_calendar");
    c.Set(cal, "color", 0x3060C0);
    Events({{first - 2, first + 9, 0, 1439, "x", cal}});
    const std::vector<double> p = Part(Block());
    ASSERT_EQ(p.size(), 8u);
    ASSERT_TRUE(R(c.At(c.At(c.Var(Block(), "draw_array"), 0), 3)) != 0);
    ASSERT_TRUE(R(c.At(c.At(c.Var(Block(), "draw_array"), 0), 4)) != 0);
    const double E = c.Num(cal, "event_height"), H = E / 2;
    const int X = int(SX() + p[0]), Y = int(SY() + p[1]), W = int(p[2]);
    ASSERT_TRUE(c.h.StepFrames(1));
    // The fill (faded or not) read off the body's middle.
    const std::string fill = apptest::SurfacePixel(c.h, "body", X + W / 2, Y + 1);
    ASSERT_NE(fill, apptest::SurfacePixel(c.h, "strip", X + W / 2, Y + int(E) + 3));
    // Each tip's point at mid height, its base's corners filled, the corners
    // beside the point left to the strip.
    EXPECT_EQ(apptest::SurfacePixel(c.h, "left tip", X + 1, Y + int(H)), fill);
    EXPECT_NE(apptest::SurfacePixel(c.h, "beside the left tip", X + 1, Y + 1), fill);
    EXPECT_EQ(apptest::SurfacePixel(c.h, "left base", X + int(H) + 1, Y + 1), fill);
    EXPECT_EQ(apptest::SurfacePixel(c.h, "right tip", X + W - 2, Y + int(H)), fill);
    EXPECT_NE(apptest::SurfacePixel(c.h, "beside the right tip", X + W - 2, Y + int(E) - 2), fill);
    EXPECT_EQ(apptest::SurfacePixel(c.h, "right base", X + W - int(H) - 2, Y + int(E) - 2), fill);
    // No end grips: the event goes on at both ends.
    const std::string grey = apptest::RgbText(0x808080);
    EXPECT_NE(apptest::SurfacePixel(c.h, "no left grip", X + 4, Y + int(E) / 2), grey);
    EXPECT_NE(apptest::SurfacePixel(c.h, "no right grip", X + W - 6, Y + int(E) / 2), grey);
}

// The number of course blocks the replan has made anew since the last call:
// a block of a course standing in the school-work area is made again by
// every replan and by nothing else.
struct ReplanProbe {
    ItemsRun& r;
    double block = -1;
    void Arm() {
        r.c.Set(r.holder, "earliest_course_date", r.V - 30);
        r.c.Set(r.holder, "latest_course_date", r.V + 60);
        block = r.c.Create("ob_day_course_event");
        r.c.Set(block, "course", r.c.Create("ob_course"));
        r.c.Set(block, "course_item", 0);
        r.c.Set(block, "start_date", r.V + 2);
        EXPECT_TRUE(r.c.h.StepFrames(2));
    }
    bool Replanned() { return !r.c.Exists(block); }
};

TEST_F(DayItems, ANoteDragPlansNothing) {
    Begin();
    Enter(7, V);
    Events({{V + 1, V + 1, 60, 120, "note", c.Global("neutral_id")}});
    ReplanProbe probe{*this};
    probe.Arm();
    const std::vector<double> p = Part(Block());
    ASSERT_EQ(p.size(), 8u);
    Drag(DayX(1), int(SY() + p[1] + 3), {DayX(2), DayX(3)});
    EXPECT_EQ(R(c.At(c.At(c.Var(holder, "calendar_event"), 0), 0)), V + 3);
    EXPECT_FALSE(probe.Replanned()) << "a note takes no school time";
    // The probe sees a replan.
    c.h.CallScript("sc_ai_change", {OwnedValue::Bool(true), OwnedValue::Bool(true)});
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_TRUE(probe.Replanned());
}

// The child: drags its note between Tuesday and Thursday for ever, each
// release saving the calendars; tells the parent its save area once the
// first release has written the file.
[[noreturn]] void DragForever(int pipeOut) {
    ItemsRun r;
    r.Begin();
    r.Enter(7, r.V);
    r.Events({{r.V + 1, r.V + 1, 60, 120, "note", r.c.Global("neutral_id")}});
    bool sent = false;
    for (int i = 0;; ++i) {
        const std::vector<double> p = r.Part(r.Block());
        if (p.size() != 8) _exit(4);
        const double from = i % 2 ? 3 : 1, to = i % 2 ? 1 : 3;
        r.Drag(r.DayX(from), int(r.SY() + p[1] + 3), {r.DayX((from + to) / 2), r.DayX(to)});
        if (!sent) {
            const std::string save = r.c.h.SaveArea() + "\n";
            if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(3);
            close(pipeOut);
            sent = true;
        }
    }
}

// A process killed while a drag's release writes the calendars leaves the
// old or the new events file, whole, read back by the account files' reader.
TEST(DayItemsKill, AReleaseCutShortLeavesTheOldOrTheNewFile) {
    const double V = calendartest::UtcDay(2025, 1, 6);  // the child's day numbers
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
            EXPECT_TRUE(start == V + 1 || start == V + 3) << text;
        }
        EXPECT_EQ(notes, 1) << text;
        (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
    }
}

// --- Assignment blocks ------------------------------------------------------

struct AssignmentRun : ItemsRun {
    double course = -1;
    // A course from V - 1 to V + 20 whose rows 0 to 2 are due on V + 1,
    // V + 3 and V + 5, and the block of row 1 on V + 3.
    double BlockOfRow1(const char* schedule = "automatic") {
        course = c.Create("ob_course");
        c.Set(course, "course_start", V - 1);
        c.Set(course, "course_end", V + 20);
        c.Set(course, "schedule_type", schedule);
        c.Set(course, "color", 0x3060C0);
        const std::string blank = c.h.Global("blank_ds_list_string").Text();
        std::vector<OwnedValue> rows;
        for (double due : {V + 1, V + 3, V + 5})
            rows.push_back(OwnedValue::Array({"a", "", 300, due, 1, blank, -1, 15, "", -1, blank, -1, 0, 0}));
        c.Set(course, "course_content", calendartest::ArrayOf(rows));
        c.Set(course, "order", 1);
        c.Set(holder, "earliest_course_date", V - 30);
        c.Set(holder, "latest_course_date", V + 60);
        const double block = c.Create("ob_day_course_event");
        c.Set(block, "course", course);
        c.Set(block, "course_item", 1);
        c.Set(block, "start_date", V + 3);
        c.Set(block, "title", "a");
        EXPECT_TRUE(c.h.StepFrames(2));
        return block;
    }
    double Due(int row) { return R(c.At(c.At(c.Var(course, "course_content"), row), 3)); }
    // The block's header band in the room: (x, y) of its left end.
    std::pair<double, double> Header(double block) {
        const double area = One("ob_days_bottom");
        return {c.Num(area, "x") + c.Num(block, "x"), c.Num(area, "y") + c.Num(block, "y")};
    }
    // A press on the block's header band, the pointer still on it.
    void PressHeader(double block) {
        const auto [x, y] = Header(block);
        const double gestures = One("ob_gestures");
        c.Set(gestures, "start_pos_x", x + 10);
        c.Set(gestures, "start_pos_y", y + 2);
        PointerAt(x + 10, y + 2);
        Raise(block, 23);
    }
};

class AssignmentBlocks : public ::testing::Test, protected AssignmentRun {};

TEST_F(AssignmentBlocks, ADragSetsTheDueDateWithinTheCourseOrderAndEndsOnRelease) {
    Begin();
    // Next week: the planner plans from today on.
    Enter(7, c.Global("today") + 7);
    V = c.Num(One("ob_days"), "view_start_date");
    const double block = BlockOfRow1();
    PressHeader(block);
    ASSERT_TRUE(c.Num(block, "change") > 0.5);
    // Past the next row's due date: held at V + 5; the replan makes the
    // blocks anew and the drag goes on with the new block of the row.
    const double area = One("ob_days_bottom");
    const double left = c.Num(area, "x"), dayW = c.Num(area, "day_w"), y = Header(block).second + 2;
    PointerAt(left + dayW * 6.5, y);
    Raise(block, 24);
    EXPECT_EQ(Due(1), V + 5);
    EXPECT_FALSE(c.Exists(block));
    // The course is in no panel row, so the replan makes no block for it:
    // the drag waits in course_drag for the row's next block.
    const OwnedValue pending = c.h.Global("course_drag");
    ASSERT_EQ(c.Length(pending), 2);
    EXPECT_EQ(R(c.At(pending, 0)), course);
    EXPECT_EQ(R(c.At(pending, 1)), 1);
    // Left of the first column: the first shown day, held at row 0's V + 1.
    const double next = c.Create("ob_day_course_event");
    c.Set(next, "course", course);
    c.Set(next, "course_item", 1);
    c.Set(next, "start_date", V + 5);
    ASSERT_TRUE(c.h.StepFrames(2));
    PressHeader(next);
    PointerAt(left - 50, y);
    Raise(next, 24);
    EXPECT_EQ(Due(1), V + 1);
    c.h.CallBuiltin("variable_global_set", {"course_drag", OwnedValue::Array({})});
    const double now = c.Create("ob_day_course_event");
    c.Set(now, "course", course);
    c.Set(now, "course_item", 1);
    c.Set(now, "start_date", V + 1);
    ASSERT_TRUE(c.h.StepFrames(2));
    PressHeader(now);
    ASSERT_TRUE(c.Num(now, "change") > 0.5);
    // A release while an event's details are open still ends the drag.
    c.Set(One("ob_calendar_event_details"), "active_event", c.Create("ob_day_calendar_event"));
    Raise(now, 25);
    EXPECT_FALSE(c.Num(now, "change") > 0.5);
    PointerAt(left + dayW * 6.5, y);
    Raise(now, 24);
    EXPECT_EQ(Due(1), V + 1);
}

// The course in a side-panel row: the real replan makes the row's block
// again, which goes on with the drag, and the later moves reach it.
TEST_F(AssignmentBlocks, ThePlannedRowsNewBlockTakesTheRestOfTheDrag) {
    Begin();
    Enter(7, c.Global("today") + 7);
    V = c.Num(One("ob_days"), "view_start_date");
    BlockOfRow1();
    const double panel = One("ob_calendar_course_selector");
    ASSERT_GE(panel, 0);
    c.Set(panel, "list", OwnedValue::Array({OwnedValue::Array({"label", "", course, 0})}));
    c.h.CallScript("sc_ai_change", {OwnedValue::Bool(true), OwnedValue::Bool(true)});
    ASSERT_TRUE(c.h.StepFrames(2));
    auto blockOf1 = [&] {
        double found = -1;
        const double n = R(c.h.CallBuiltin("instance_number", {c.Object("ob_day_course_event")}));
        for (int i = 0; i < int(n); ++i) {
            const double b = R(c.h.CallBuiltin("instance_find", {c.Object("ob_day_course_event"), i}));
            if (c.Num(b, "course") == course && c.Num(b, "course_item") == 1) found = b;
        }
        return found;
    };
    const double block = blockOf1();
    ASSERT_GE(block, 0) << "the replan plans the course";
    EXPECT_EQ(c.Num(block, "start_date"), V + 3);
    PressHeader(block);
    ASSERT_TRUE(c.Num(block, "change") > 0.5);
    const double area = One("ob_days_bottom");
    const double left = c.Num(area, "x"), dayW = c.Num(area, "day_w"), y = Header(block).second + 2;
    PointerAt(left + dayW * 4.5, y);
    Raise(block, 24);
    EXPECT_EQ(Due(1), V + 4);
    EXPECT_FALSE(c.Exists(block));
    const double next = blockOf1();
    ASSERT_GE(next, 0);
    EXPECT_EQ(c.Num(next, "start_date"), V + 4);
    EXPECT_TRUE(c.Num(next, "change") > 0.5) << "the new block goes on with the drag";
    EXPECT_EQ(c.Length(c.h.Global("course_drag")), 0);
    // The next move reaches the new block, past row 0's date: held there.
    PointerAt(left - 50, y);
    Raise(next, 24);
    EXPECT_EQ(Due(1), V + 1);
    const double last = blockOf1();
    ASSERT_GE(last, 0);
    EXPECT_TRUE(c.Num(last, "change") > 0.5);
    Raise(last, 25);
    EXPECT_FALSE(c.Num(last, "change") > 0.5);
}

TEST_F(AssignmentBlocks, TheDragStartsOnlyOnTheHeaderInTheWeekViewWithThePermission) {
    Begin();
    Enter(7, V);
    double block = BlockOfRow1();
    // A press below the header band.
    const auto [x, y] = Header(block);
    const double gestures = One("ob_gestures");
    c.Set(gestures, "start_pos_x", x + 10);
    c.Set(gestures, "start_pos_y", y + c.Global("height_mid") + 2);
    PointerAt(x + 10, y + 2);
    Raise(block, 23);
    EXPECT_FALSE(c.Num(block, "change") > 0.5);
    // A student without "Change due dates"; then opened by the teacher.
    c.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "alice", "pw"})}));
    std::vector<OwnedValue> none(10, OwnedValue::Bool(false));
    c.SetGlobal("permissions", calendartest::ArrayOf(none));
    PressHeader(block);
    EXPECT_FALSE(c.Num(block, "change") > 0.5);
    c.SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(true));
    PressHeader(block);
    EXPECT_TRUE(c.Num(block, "change") > 0.5);
    Raise(block, 25);
    // The one-day view never drags.
    c.SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(false));
    none[2] = OwnedValue::Bool(true);
    c.SetGlobal("permissions", calendartest::ArrayOf(none));
    Enter(1, V + 3);
    block = BlockOfRow1();
    PressHeader(block);
    EXPECT_FALSE(c.Num(block, "change") > 0.5);
}

TEST_F(AssignmentBlocks, ACornerClickClearsTheDueDateAStepLater) {
    Begin();
    Enter(7, V);
    const double block = BlockOfRow1();
    const auto [x, y] = Header(block);
    const double w = c.Num(block, "w"), mid = c.Global("height_mid");
    PointerAt(x + w - mid - 1, y + 2);  // just left of the square
    Raise(block, 21);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(Due(1), V + 3);
    PointerAt(x + w, y + mid);  // its bottom-right corner
    Raise(block, 21);
    EXPECT_EQ(Due(1), V + 3);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(Due(1), -1);
    EXPECT_EQ(Due(0), V + 1);
}

// --- Painting of the school-work blocks and the chore corner -----------------

class WorkBlocks : public ::testing::Test, protected AssignmentRun {
protected:
    // The progress text of `ticks`.
    OwnedValue Progress(const std::vector<bool>& ticks) {
        const OwnedValue list = c.h.CallBuiltin("ds_list_create");
        for (bool t : ticks) c.h.CallBuiltin("ds_list_add", {list, OwnedValue::Bool(t)});
        const OwnedValue text = c.h.CallBuiltin("ds_list_write", {list});
        c.h.CallBuiltin("ds_list_destroy", {list});
        return text;
    }
    double Chore(double date, std::initializer_list<bool> ticks) {
        const double chore = c.Create("ob_day_chore_event");
        c.Set(chore, "start_date", date);
        c.Set(chore, "start_time", 480);
        c.Set(chore, "duration", 30);
        c.Set(c.Num(chore, "tasks_id"), "ds_list_string", Progress({false}));
        c.Set(c.Num(chore, "tasks_id"), "ds_progress_string", Progress(ticks));
        return chore;
    }
    // Pixel (dx, dy) of block `b` on screen.
    std::string At(double b, double dx, double dy, const char* what) {
        const double area = One("ob_days_bottom");
        return apptest::SurfacePixel(c.h, what, int(c.Num(area, "x") + c.Num(b, "x") + dx),
                                     int(c.Num(area, "y") + c.Num(b, "y") + dy));
    }
};

TEST_F(WorkBlocks, PastWorkLeftUndoneIsOutlinedInRedAndDoneWorkIsFaded) {
    Begin();
    const double yesterday = c.Global("today") - 1;
    Enter(1, yesterday);
    const double open = Chore(yesterday, {false});
    ASSERT_TRUE(c.h.StepFrames(3));
    const double h = c.Num(open, "h"), w = c.Num(open, "w"), mid = c.Global("height_mid");
    ASSERT_GT(h, mid + 10);
    const double colour = c.Num(One("ob_chores"), "color");
    EXPECT_EQ(At(open, 1, h / 2, "outline"), apptest::RgbText(255));
    EXPECT_EQ(At(open, w - 3, mid / 2, "header"), apptest::RgbText(colour));
    // All ticked: no outline, the header halfway to the palette's colour.
    c.Set(c.Num(open, "tasks_id"), "ds_progress_string", Progress({true}));
    c.Set(open, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    const double faded = R(c.h.CallBuiltin("merge_color", {c.Global("primary"), colour, 0.5}));
    EXPECT_EQ(At(open, w - 3, mid / 2, "faded header"), apptest::RgbText(faded));
    EXPECT_NE(At(open, 1, h / 2, "no outline"), apptest::RgbText(255));
}

// A still frame puts no block or checklist into the school-work area again
// (a mark left there stays), and one whose content changed puts itself
// there in its next frame.
TEST_F(WorkBlocks, StillFramesLeaveTheAreaAndAChangedChecklistStampsItself) {
    Begin();
    const double today = c.Global("today");
    Enter(1, today);
    const double chore = Chore(today, {false});
    ASSERT_TRUE(c.h.StepFrames(4));
    const double tasks = c.Num(chore, "tasks_id");
    ASSERT_GT(c.Num(tasks, "h"), 0);
    const double area = One("ob_days_bottom");
    // A mark over the checklist's middle, inside the area's surface.
    const double mx = c.Num(tasks, "x") - c.Num(area, "x") + c.Num(tasks, "w") / 2,
                 my = c.Num(tasks, "y") - c.Num(area, "y") + c.Num(tasks, "h") / 2;
    auto mark = [&](double over) {
        c.h.CallBuiltin("surface_set_target", {c.Var(area, "surface")});
        c.h.CallBuiltin("draw_set_colour", {over});
        c.h.CallBuiltin("draw_rectangle", {mx - 3, my - 3, mx + 3, my + 3, OwnedValue::Bool(false)});
        c.h.CallBuiltin("surface_reset_target");
    };
    const double magenta = 0xFF00FF;
    auto shown = [&](const char* what) {
        return apptest::SurfacePixel(c.h, what, int(c.Num(area, "x") + mx), int(c.Num(area, "y") + my));
    };
    mark(magenta);
    ASSERT_TRUE(c.h.StepFrames(3));
    EXPECT_EQ(shown("still"), apptest::RgbText(magenta));
    // Its task ticked: the checklist repaints and covers the mark.
    c.Set(tasks, "ds_progress_string", Progress({true}));
    c.Set(tasks, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_NE(shown("ticked"), apptest::RgbText(magenta));
    // The same for the block: marked, then told to repaint.
    mark(magenta);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(shown("still again"), apptest::RgbText(magenta));
    c.Set(chore, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_NE(shown("block repainted"), apptest::RgbText(magenta));
}

TEST_F(WorkBlocks, AChoreCornerClickClearsItsDateAndReplansWithoutACourse) {
    Begin();
    const double today = c.Global("today");
    Enter(1, today);
    const double chore = Chore(today, {false});
    ASSERT_TRUE(c.h.StepFrames(3));
    const double area = One("ob_days_bottom");
    const double x = c.Num(area, "x") + c.Num(chore, "x"), y = c.Num(area, "y") + c.Num(chore, "y");
    const double w = c.Num(chore, "w"), mid = c.Global("height_mid");
    PointerAt(x + w / 2, y + 2);  // the header, not its corner
    Raise(chore, 21);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_TRUE(c.Exists(chore));
    PointerAt(x + w - mid / 2, y + mid / 2);
    Raise(chore, 21);
    ASSERT_TRUE(c.h.StepFrames(2));  // the replan ran: no script error
    EXPECT_FALSE(c.Exists(chore));
}

TEST_F(WorkBlocks, APartBlockIsMeasuredAgainstTheDaysShare) {
    Begin();
    const double yesterday = c.Global("today") - 1;
    Enter(1, yesterday);
    V = yesterday;
    BlockOfRow1();
    const double part = c.Create("ob_day_course_event_partial");
    EXPECT_EQ(c.Num(part, "tasks_id"), -4);
    c.Set(part, "course", course);
    c.Set(part, "course_item", 0);
    c.Set(part, "start_date", yesterday);
    c.Set(part, "percent", 0.75);
    c.Set(part, "ds_progress_string", Progress({true, true, false, false}));
    ASSERT_TRUE(c.h.StepFrames(3));
    const double h = c.Num(part, "h");
    ASSERT_GT(h, 4);
    EXPECT_EQ(At(part, 1, h - 3, "missed"), apptest::RgbText(255));
    // Three of four reach 0.75: no outline.
    c.Set(part, "ds_progress_string", Progress({true, true, true, false}));
    c.Set(part, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_NE(At(part, 1, h - 3, "reached"), apptest::RgbText(255));
}

TEST_F(WorkBlocks, TheChecklistMeasuresItsWrappedTasksFivePixelsApart) {
    Begin();
    Enter(1, c.Global("today"));
    const double chore = Chore(c.Global("today"), {false, false, false});
    const double tasks = c.Num(chore, "tasks_id");
    const OwnedValue list = c.h.CallBuiltin("ds_list_create");
    for (const char* name : {"dishes", "bins", "dog"}) c.h.CallBuiltin("ds_list_add", {list, name});
    c.Set(tasks, "ds_list_string", c.h.CallBuiltin("ds_list_write", {list}));
    c.h.CallBuiltin("ds_list_destroy", {list});
    c.Set(chore, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    const double eh = c.Global("event_height_max");
    EXPECT_EQ(c.Num(tasks, "h"), 3 * eh + 3 * 5 - 5 + 1);
    EXPECT_EQ(c.Num(tasks, "scrollbar_id"), -4);
    // The block holds its header, length line and the list.
    EXPECT_EQ(c.Num(chore, "h"), c.Global("height_mid") + eh + c.Num(tasks, "h") + 10);
}

}  // namespace

namespace {

// The leftmost and rightmost column of room rectangle (x0, y0)-(x1, y1)
// holding a pixel unlike the rectangle's top-left one ("-1 -1": none).
std::string InkColumns(apptest::TavrinHarness& h, int x0, int y0, int x1, int y1) {
    return apptest::SurfacePython(
        h, "ink",
        "x0, y0, x1, y1 = map(int, sys.argv[2:6])\nbg = img.getpixel((x0, y0))\n"
        "xs = [x for x in range(x0, x1 + 1) if any(img.getpixel((x, y)) != bg for y in range(y0, y1 + 1))]\n"
        "print('%d %d' % (xs[0], xs[-1]) if xs else '-1 -1')\n",
        {std::to_string(x0), std::to_string(y0), std::to_string(x1), std::to_string(y1)});
}

std::pair<int, int> Columns(const std::string& text) {
    int l = -2, r = -2;
    std::sscanf(text.c_str(), "%d %d", &l, &r);
    return {l, r};
}

TEST_F(WorkBlocks, TheGradeLineIsRightAlignedAndTheDueDateSquareHoldsItsIcon) {
    Begin();
    Enter(1, V + 3);
    const double block = BlockOfRow1();
    const double area = One("ob_days_bottom");
    const std::string blank = c.h.Global("blank_ds_list_string").Text();
    // Row 1 marked with `weight` and `grade`, its due date `due`.
    auto mark = [&](double weight, double grade, double due) {
        std::vector<OwnedValue> rows;
        for (double d : {V + 1, due, V + 5})
            rows.push_back(OwnedValue::Array({"a", "", 300, d, weight, blank, -1, 15, "", grade, blank, -1, 0, 0}));
        c.Set(course, "course_content", calendartest::ArrayOf(rows));
        c.Set(block, "update", OwnedValue::Bool(true));
        ASSERT_TRUE(c.h.StepFrames(2));
    };
    const double hm = c.Global("height_mid"), eh = c.Global("event_height_max");
    auto band = [&]() {
        const int bx = int(c.Num(area, "x") + c.Num(block, "x")), by = int(c.Num(area, "y") + c.Num(block, "y"));
        const int w = int(c.Num(block, "w"));
        return std::make_pair(
            w, Columns(InkColumns(c.h, bx + 2, by + int(hm) + 5, bx + w - 2, by + int(hm) + 5 + int(eh) - 1)));
    };
    mark(1, 85, V + 3);
    const auto [w, grade] = band();
    ASSERT_GT(w, 400);
    const int bx = int(c.Num(area, "x") + c.Num(block, "x"));
    EXPECT_LE(grade.second, bx + w - 5);
    EXPECT_GE(grade.second, bx + w - 9);
    EXPECT_GT(grade.first, bx + w / 2);
    mark(0, 100, V + 3);
    const auto verified = band().second;
    EXPECT_LE(verified.second, bx + w - 5);
    EXPECT_GE(verified.second, bx + w - 9);
    EXPECT_LT(verified.first, grade.first);  // the longer text reaches further left
    // The corner square holds the due-date icon; with no date it is plain
    // header.
    const int by = int(c.Num(area, "y") + c.Num(block, "y"));
    const int ix = bx + w - int(hm) + 1;
    EXPECT_NE(Columns(InkColumns(c.h, ix - 1, by + 2, bx + w - 4, by + int(hm) - 3)).first, -1);
    mark(0, -1, -1);
    EXPECT_EQ(Columns(InkColumns(c.h, ix - 1, by + 2, bx + w - 4, by + int(hm) - 3)).first, -1);
}

// --- Paging the week ---------------------------------------------------------

// The week's school work as text: each block's object, row, day, place and
// size with its checklist's place, size and boxes (place, side, tick), in
// one order; and a digest of the school-work area's pixels.
struct WeekPicture {
    std::string blocks, pixels;
};

WeekPicture Picture(calendartest::ViewRun& run) {
    CalendarRun& c = run.c;
    std::vector<std::string> lines;
    for (const char* object : {"ob_day_course_event", "ob_day_course_event_partial", "ob_day_chore_event"}) {
        const double kind = c.Object(object);
        for (int i = 0, n = int(R(c.h.CallBuiltin("instance_number", {kind}))); i < n; ++i) {
            const double b = R(c.h.CallBuiltin("instance_find", {kind, i}));
            if (c.Num(b, "object_index") != kind) continue;
            std::string line = std::string(object) + " row " + std::to_string(c.Num(b, "course_item")) + " day " +
                               std::to_string(c.Num(b, "start_date")) + " at " + std::to_string(c.Num(b, "x")) + "," +
                               std::to_string(c.Num(b, "y")) + " " + std::to_string(c.Num(b, "w")) + "x" +
                               std::to_string(c.Num(b, "h"));
            const double tasks = c.Num(b, "tasks_id");
            if (tasks >= 0 && c.Exists(tasks)) {
                line += " list " + std::to_string(c.Num(tasks, "x")) + "," + std::to_string(c.Num(tasks, "y")) + " " +
                        std::to_string(c.Num(tasks, "w")) + "x" + std::to_string(c.Num(tasks, "h"));
                const OwnedValue boxes = c.Var(tasks, "checkbox_list");
                for (int k = 0, m = c.Length(boxes); k < m; ++k) {
                    const double box = R(c.At(boxes, k));
                    line += " box " + std::to_string(c.Num(box, "x")) + "," + std::to_string(c.Num(box, "y")) + " " +
                            std::to_string(c.Num(box, "h")) + (c.Num(box, "value") > 0.5 ? " ticked" : " open");
                }
            }
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end());
    WeekPicture p;
    for (const std::string& l : lines) p.blocks += l + "\n";
    const double area = run.One("ob_days_bottom");
    const double x = c.Num(area, "x"), y = c.Num(area, "y");
    p.pixels = apptest::SurfaceRegionDigest(c.h, "week_area", x, y, x + c.Num(area, "w"), y + c.Num(area, "h"));
    return p;
}

// A page makes only the blocks of the days it brings and hands on the
// surfaces of those it removes (blocks, checklists and check boxes alike):
// the week paged forward and back holds the blocks, checklists and boxes,
// and shows the pixels, of the same week entered afresh.
TEST_F(WorkBlocks, AWeekPagedForthAndBackShowsWhatTheWeekEnteredAfreshShows) {
    Begin();
    const double today = c.Global("today");
    Enter(7, today + 7);
    V = c.Num(One("ob_days"), "view_start_date");
    course = c.Create("ob_course");
    c.Set(course, "course_start", V - 10);
    c.Set(course, "course_end", V + 30);
    c.Set(course, "schedule_type", "automatic");
    c.Set(course, "color", 0x3060C0);
    c.Set(course, "order", 1);
    const OwnedValue names = c.h.CallBuiltin("ds_list_create");
    for (const char* name : {"read", "outline", "draft"}) c.h.CallBuiltin("ds_list_add", {names, name});
    const OwnedValue tasks = c.h.CallBuiltin("ds_list_write", {names});
    c.h.CallBuiltin("ds_list_destroy", {names});
    std::vector<OwnedValue> rows;
    const std::vector<std::vector<bool>> ticks = {{true, false, false}, {false, false, false},
                                                  {true, true, false}, {false, true, false}};
    for (int k = 0; k < 8; ++k)
        rows.push_back(OwnedValue::Array({OwnedValue(("Essay " + std::to_string(k)).c_str()), k % 2 ? "notes" : "", 60 + 30 * (k % 3),
                                          V + 1 + 2 * k, 1, Progress(ticks[size_t(k % 4)]), -1, 15, "", -1, tasks, -1,
                                          0, 0}));
    c.Set(course, "course_content", calendartest::ArrayOf(rows));
    c.Set(holder, "earliest_course_date", V - 30);
    c.Set(holder, "latest_course_date", V + 60);
    c.Set(One("ob_calendar_course_selector"), "list", OwnedValue::Array({OwnedValue::Array({"label", "", course, 0})}));
    c.h.CallScript("sc_ai_change", {OwnedValue::Bool(true), OwnedValue::Bool(true)});
    ASSERT_TRUE(c.h.StepFrames(3));
    // The pointer rests over the all-day strip, where the wheel pages; no
    // selected-day frame is drawn over the days.
    const double strip = One("ob_days_top");
    const double px = c.Num(strip, "x") + c.Num(strip, "w") / 2, py = c.Num(strip, "y") + 5;
    PointerAt(px, py);
    auto settle = [&] {
        c.Set(One("ob_days_top"), "show_day_selection", OwnedValue::Bool(false));
        ASSERT_TRUE(c.h.StepFrames(3));
    };
    settle();
    const WeekPicture first = Picture(*this);
    ASSERT_NE(first.blocks.find("list"), std::string::npos) << first.blocks;
    ASSERT_NE(first.blocks.find("ticked"), std::string::npos) << first.blocks;

    for (int notch : {-1, -1, 1, 1}) {  // two weeks forward, two back
        c.h.Push(apptest::MotionEvent(int(px), int(py)));
        c.h.Push(apptest::WheelEvent(notch));
        ASSERT_TRUE(c.h.StepFrames(2));
    }
    ASSERT_EQ(c.Num(One("ob_days"), "view_start_date"), V);
    settle();
    const WeekPicture paged = Picture(*this);
    EXPECT_EQ(paged.blocks, first.blocks);

    // The room entered again makes every block, checklist and box anew.
    c.h.CallBuiltin("room_goto", {c.Object("rm_day_week")});
    ASSERT_TRUE(c.h.StepFrames(3));
    PointerAt(px, py);
    settle();
    const WeekPicture fresh = Picture(*this);
    EXPECT_EQ(fresh.blocks, first.blocks);
    EXPECT_EQ(paged.pixels, fresh.pixels);
    // Paged away and back once more: the second page's blocks take the
    // surfaces the first page's left, and still show the same.
    for (int notch : {-1, 1}) {
        c.h.Push(apptest::MotionEvent(int(px), int(py)));
        c.h.Push(apptest::WheelEvent(notch));
        ASSERT_TRUE(c.h.StepFrames(2));
    }
    settle();
    const WeekPicture again = Picture(*this);
    EXPECT_EQ(again.blocks, first.blocks);
    EXPECT_EQ(again.pixels, fresh.pixels);
}

}  // namespace
