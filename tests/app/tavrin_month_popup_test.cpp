// The month view's pointer through Tavrin's own start-up: a click on a
// cell's overflow label opens the day pop-up over the cell (one replan,
// also for a day of chores alone), its title bar slides it within the cell
// and the grid, its cross or a click elsewhere closes it and makes no event
// (but not a click on the details of one of its own items); a click on an
// empty day makes a note or a No School event as the account may, none on
// an item or a full day, one inside the pop-up on the pop-up's day; a drag
// stretches the new event over the days the pointer reaches (into the week
// before the grid, onto the pop-up's day), and the calendars file holds it;
// and the pop-up's drawing at pixels. The arithmetic of the pop-up's place
// and slide, the overflow label's spot and the dragged-to cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/start/day.h"
#include "app/views/month_geometry.h"
#include "platform/main_window.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/python_oracle.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;
namespace v = tavrin::views;

TEST(MonthPopupGeometry, TheOpeningPlaceKeepsThePopupInsideTheGrid) {
    // A 700 x 600 grid at (10, 20): cells 100 x 100; rows of 16 + 2, a
    // title bar of 30.
    const v::GridBox grid{10, 20, 700, 600};
    struct Case {
        const char* name;
        int cell;
        uint64_t mask;
        double x, y, yStart, h;
    } cases[] = {
        {"row 1, rows 0-4 taken", 9, 0b11111, 205, 97, 97, 5 * 18 + 47},
        {"a gap below the lowest row counts", 9, 0b10001, 205, 97, 97, 5 * 18 + 47},
        {"bottom row pushed up", 37, 0b111111, 205, 620 - (6 * 18 + 47), 497, 6 * 18 + 47},
        {"column 6", 6, 1, 605, 20, -3, 18 + 47},
        {"taller than the grid: bottom on the grid's", 0, (uint64_t(1) << 40) - 1, 5, 620 - (40 * 18 + 47), -3,
         40 * 18 + 47},
    };
    for (const Case& k : cases) {
        const v::PopupPlace p = v::PopupOpening(grid, k.cell, k.mask, 16, 30);
        EXPECT_EQ(p.x, k.x) << k.name;
        EXPECT_EQ(p.y, k.y) << k.name;
        EXPECT_EQ(p.yStart, k.yStart) << k.name;
        EXPECT_EQ(p.h, k.h) << k.name;
    }
}

TEST(MonthPopupGeometry, TheTitleBarSlidesThePopupWithinItsCellAndTheGrid) {
    const v::GridBox grid{10, 20, 700, 600};
    // Opened on row 1 (cell top 120): y_start 97, t = 97 + 30 - 7 = 120.
    struct Case {
        const char* name;
        double mouseY, h, yStart, y;
    } cases[] = {
        {"far down: top on the cell's top", 900, 250, 97, 120},
        {"far up: bottom on the cell's bottom", -500, 150, 97, 120 + 100 - 150},
        {"in between", 100, 150, 97, 100 - 10},
        {"far up, taller than the cell: kept in the grid", -500, 250, 97, 20},
        {"shorter than a row: held at the top", -500, 60, 97, 120},
        {"far up from row 0: kept in the grid", -500, 250, -3, 20},
        {"taller than the grid: bottom on the grid's", 300, 700, 497, 620 - 700},
    };
    for (const Case& k : cases) EXPECT_EQ(v::PopupDragY(grid, k.mouseY, 10, k.yStart, k.h, 30), k.y) << k.name;
    EXPECT_EQ(v::ClampUpper(5, 10, 3), 3);  // the upper bound wins
}

TEST(MonthPopupGeometry, TheDraggedToCellIsBoundedOnlyFromAbove) {
    struct Case {
        double px, py, cell;
    } cases[] = {
        {360, 370, 24}, {750, 370, 27}, {50, 700, 41}, {360, 10, -4}, {5, 370, 20}, {710, 620, 41}, {9, 19, -8},
    };
    for (const Case& k : cases)
        EXPECT_EQ(v::CellFromAbove(10, 20, 700, 600, k.px, k.py), k.cell) << k.px << "," << k.py;
}

TEST(MonthPopupGeometry, TheOverflowLabelsSpotIncludesItsEdges) {
    // Cell 9 of a 700 x 600 grid at (10, 20): centre x 260, top 120; rows of 10.
    const v::GridBox grid{10, 20, 700, 600};
    struct Case {
        double px, py;
        bool on;
    } cases[] = {
        {230, 120, true},    {290, 130, true},    {260, 125, true},
        {229.9, 125, false}, {260, 130.1, false}, {260, 119.9, false},
    };
    for (const Case& k : cases) EXPECT_EQ(v::OnOverflowLabel(grid, 9, 10, k.px, k.py), k.on) << k.px << "," << k.py;
    EXPECT_FALSE(v::OnOverflowLabel(grid, -1, 10, 30, 25));
}

struct PopupRun : calendartest::ViewRun {
    double sx = 1, sy = 1;
    // A daily chore of the account's: every replan makes its 42 month items
    // anew, and nothing else makes them.
    void DailyChore() {
        const double chores = One("ob_chores") >= 0 ? One("ob_chores") : c.Create("ob_chores");
        c.Set(chores, "show", OwnedValue::Bool(true));
        // Its rows' height, as an account's side-panel list gives it.
        c.Set(chores, "event_height", 2 * c.Global("event_height_min") + 2);
        c.Set(chores, "chore_content",
              OwnedValue::Array({OwnedValue::Array(
                  {"Dishes", 30, OwnedValue::Array({"alice"}), OwnedValue::Bool(false), vs - 100, -1, "custom", 540,
                   "daily", OwnedValue::Array({1, 1, 1, 1, 1, 1, 1}), OwnedValue::Array({}), OwnedValue::Array({})})}));
    }
    // The instance number the next creation takes.
    double NextId() {
        const double id = c.Create("ob_month_chore_event");
        c.h.CallBuiltin("instance_destroy", {id});
        return id;
    }
    // The replans between two NextId() readings, from the chore items they
    // made (other creations between them stay below one replan's 42).
    int Replans(double before, double after) { return int(std::floor((after - before - 1) / 42)); }
    double Month() { return One("ob_month"); }
    double Popup() { return One("ob_month_day_window"); }
    double Details() { return One("ob_calendar_event_details"); }
    // The June 2025 grid (1 June .. 12 July) with the table's rows.
    double vs = calendartest::UtcDay(2025, 6, 1);
    void Enter(const std::vector<OwnedValue>& rows) {
        c.SetGlobal("calendar_course_selector_show", OwnedValue::Bool(false));
        c.Set(holder, "calendar_event", calendartest::ArrayOf(rows));
        c.Set(Persistent(), "view_date", tavrin::DayOfDate(2025, 6, 10));
        c.h.CallBuiltin("room_goto", {c.Object("rm_month")});
        ASSERT_TRUE(c.h.StepFrames(2));
        ASSERT_EQ(c.h.RoomName(), "rm_month");
        ASSERT_EQ(c.Num(Month(), "view_start_date"), vs);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
        sx = ww / double(rooms::Run_Room->m_width);
        sy = wh / double(rooms::Run_Room->m_height);
    }
    OwnedValue Note(double day, const char* title) {
        return OwnedValue::Array(
            {day, day, 0, 1439, title, "", c.Global("neutral_id"), OwnedValue::Bool(false), OwnedValue::Bool(true)});
    }
    // Ten notes on 10 June (cell 9), more than its shown rows.
    std::vector<OwnedValue> Busy() {
        std::vector<OwnedValue> rows;
        for (int i = 0; i < 10; ++i) rows.push_back(Note(vs + 9, ("n" + std::to_string(i)).c_str()));
        return rows;
    }
    // The grid's numbers.
    double X() { return c.Num(Month(), "x"); }
    double Y() { return c.Num(Month(), "y"); }
    double CW() { return c.Num(Month(), "w") / 7; }
    double RH() { return c.Num(Month(), "h") / 6; }
    double E() { return c.Global("event_height_max"); }
    double HM() { return c.Global("height_mid"); }
    // A point of cell d: `fx` of the way across, `dy` pixels below its top.
    double CellX(int d, double fx = 0.5) { return X() + (d % 7 + fx) * CW(); }
    double CellY(int d, double dy) { return Y() + (d / 7) * RH() + dy; }

    void Move(double x, double y) {
        c.h.Push(apptest::MotionEvent(int(std::lround(x * sx)), int(std::lround(y * sy))));
    }
    void Button(double x, double y, bool down) {
        Move(x, y);
        c.h.Push(apptest::LeftButtonEvent(int(std::lround(x * sx)), int(std::lround(y * sy)), down));
    }
    void Click(double x, double y) {
        Button(x, y, true);
        ASSERT_TRUE(c.h.StepFrames(1));
        Button(x, y, false);
        ASSERT_TRUE(c.h.StepFrames(2));
    }
    // Pressed at (x0, y0), moved through the points, released at the last.
    void Drag(double x0, double y0, const std::vector<std::pair<double, double>>& to) {
        Button(x0, y0, true);
        ASSERT_TRUE(c.h.StepFrames(2));
        for (const auto& [x, y] : to) {
            Move(x, y);
            ASSERT_TRUE(c.h.StepFrames(1));
        }
        Button(to.back().first, to.back().second, false);
        ASSERT_TRUE(c.h.StepFrames(2));
    }
    bool Shown() { return c.Num(Popup(), "visible") > 0.5; }
    int Rows() { return c.Length(c.Table(holder)); }
    OwnedValue Row(int i) { return c.At(c.Table(holder), i); }
    std::string Pixel(const char* stem, double x, double y) {
        return apptest::SurfacePixel(c.h, stem, int(std::floor(x)), int(std::floor(y)));
    }
};

// Room coordinates of instances are held in single precision.
constexpr double kPx = 1e-3;

class MonthPopup : public ::testing::Test, protected PopupRun {};

TEST_F(MonthPopup, TheOverflowLabelOpensThePopupWhichSlidesAndCloses) {
    Begin();
    DailyChore();
    Enter(Busy());
    const double m = Month(), p = Popup();
    const double shown = c.Num(m, "items_max_shown");
    const double fill = R(c.At(c.Var(m, "calendar_fill"), 9));
    ASSERT_GE(fill, std::pow(2.0, shown)) << "cell 9 has hidden items";
    ASSERT_FALSE(Shown());
    const int rows = v::MaskRows(uint64_t(fill));
    ASSERT_EQ(R(c.h.CallBuiltin("instance_number", {c.Object("ob_month_chore_event")})), 42);

    // The label's spot at the top centre of 10 June's cell.
    const double before = NextId();
    Click(CellX(9), CellY(9, E() / 2));
    EXPECT_EQ(Replans(before, NextId()), 1) << "one replan for all the day's items";
    ASSERT_TRUE(Shown());
    EXPECT_EQ(c.Num(m, "show_more"), 9);
    EXPECT_NEAR(c.Num(p, "x"), X() + 2 * CW() - 5, kPx);
    const double yStart = CellY(9, 0) - HM() + 7;
    const double small = c.Global("event_height_min");
    EXPECT_NEAR(c.Num(p, "y_start"), yStart, kPx);
    EXPECT_NEAR(c.Num(p, "y"), std::min(yStart, Y() + 6 * RH() - (rows * (small + 2) + HM() + 17)), kPx);
    // The layout after the replan sizes it for every row of the day.
    EXPECT_EQ(c.Num(p, "h"), rows * (small + 2) + E() + 30);
    EXPECT_EQ(c.Num(p, "title"), 10);
    EXPECT_EQ(c.Num(p, "color"), c.Global("accent"));
    EXPECT_EQ(Rows(), 10) << "opening makes no event";

    // Drawn: the title bar and frame in the accent, the panel in the
    // background colour, the cross in the bar's text colour; the close
    // square red under the pointer.
    ASSERT_TRUE(c.h.StepFrames(1));
    const double x = c.Num(p, "x"), y = c.Num(p, "y"), w = c.Num(p, "w"), h = c.Num(p, "h"), hm = HM();
    EXPECT_NEAR(w, CW() + 10, kPx);
    const std::string accent = apptest::RgbText(c.Global("accent"));
    EXPECT_EQ(Pixel("bar", x + w - hm - 3, y + 2), accent);
    EXPECT_EQ(Pixel("panel", x + w / 2, y + h - 3), apptest::RgbText(c.Global("primary")));
    const std::string side = Pixel("frame", x, y + h / 2);
    EXPECT_EQ(side == accent ? side : Pixel("frame", x + 1, y + h / 2), accent);
    const std::string ink = apptest::RgbText(R(c.h.CallScript("sc_text_color", {c.Global("accent")})));
    EXPECT_EQ(Pixel("cross", x + w - hm / 2, y + hm / 2), ink);
    Move(x + w - hm / 2, y + 3);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(Pixel("close", x + w - hm + 2, y + 2), "C80000");

    // The cross closes it; the closing click makes no event.
    Click(x + w - hm / 2, y + 3);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(c.Num(m, "show_more"), -1);
    EXPECT_EQ(Rows(), 10);
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_NE(Pixel("hidden", x + w - hm - 3, y + 2), accent) << "a hidden pop-up is not drawn";

    // Opened again, its title bar slides it: down to the cell's top, up to
    // the cell's bottom (or the grid's top), never sideways.
    ASSERT_TRUE(c.h.StepFrames(1));
    Click(CellX(9), CellY(9, E() / 2));
    ASSERT_TRUE(Shown());
    const double t = yStart + hm - 7;
    Drag(x + 10, y + hm / 2, {{x + 10, y + 40}, {x + 10, y + 300}});
    EXPECT_NEAR(c.Num(p, "y"), std::min(std::max(t, Y()), Y() + 6 * RH() - h), kPx);
    EXPECT_EQ(c.Num(p, "x"), x);
    const double at = c.Num(p, "y") + hm / 2;
    Drag(x + 10, at, {{x + 10, at - 20}, {x + 10, at - 400}});
    EXPECT_NEAR(c.Num(p, "y"), std::max(t + RH() - h, Y()), kPx);
    EXPECT_TRUE(Shown()) << "sliding keeps it open";
    EXPECT_EQ(Rows(), 10) << "a press on its title bar makes no event";

    // A click on another day closes it and makes no event there.
    Click(CellX(24), CellY(24, RH() / 2));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Rows(), 10);
    // With nothing open a click there makes one.
    ASSERT_TRUE(c.h.StepFrames(1));
    Click(CellX(24), CellY(24, RH() / 2));
    EXPECT_EQ(Rows(), 11);

    // Hidden, the place of its title bar takes no drag: the panel is not
    // moved unseen.
    const double hiddenY = c.Num(p, "y");
    Drag(x + 10, hiddenY + hm / 2, {{x + 10, hiddenY + 60}, {x + 10, hiddenY + 120}});
    EXPECT_FALSE(Shown());
    EXPECT_EQ(c.Num(p, "y"), hiddenY);
    EXPECT_EQ(c.Num(p, "dragging"), 0);
}

// A click outside the open pop-up closes it, except on open details that
// show one of its day's items opened from it.
TEST_F(MonthPopup, AClickOnTheDetailsOfItsOwnItemKeepsThePopupOpen) {
    Begin();
    Enter({});
    const double m = Month(), p = Popup();
    const double course = One("ob_course_event_details"), event = One("ob_calendar_event_details");
    ASSERT_GE(course, 0);
    ASSERT_GE(event, 0);
    const double day = c.Create("ob_month_course_event"), bar = c.Create("ob_month_calendar_event");
    const double copy = c.Create("ob_month_calendar_event_day_window");
    struct Case {
        const char* name;
        double details;    // the details pop-up showing an item, or -1
        double shown;      // the item it shows
        double itemDay;    // the item's day (assignments)
        double from;       // where the event's details were opened from
        bool overDetails;  // the pointer on the details, else on the grid
        bool staysOpen;
    } cases[] = {
        {"assignment of its day", course, day, vs + 9, -4, true, true},
        {"assignment of another day", course, day, vs + 12, -4, true, false},
        {"off the assignment's details", course, day, vs + 9, -4, false, false},
        {"event details from its copy", event, bar, 0, copy, true, true},
        {"event details from a grid bar", event, bar, 0, bar, true, false},
        {"nothing open", -1, -4, 0, -4, false, false},
    };
    for (const Case& k : cases) {
        c.Set(p, "x", 200);
        c.Set(p, "y", 200);
        c.Set(p, "h", 100);
        c.Set(day, "start_date", k.itemDay);
        c.Set(event, "opened_from", k.from);
        if (k.details >= 0) {
            c.Set(k.details, "active_event", k.shown);
            c.Set(k.details, "x", 600);
            c.Set(k.details, "y", 300);
            c.Set(k.details, "w", 150);
            c.Set(k.details, "h", 150);
        }
        // Pointed at with nothing shown; the state is set after the step.
        for (double d : {course, event}) c.Set(d, "active_event", -4);
        if (k.overDetails) {
            Move(650, 350);
        } else {
            Move(800, 600);
        }
        ASSERT_TRUE(c.h.StepFrames(1));
        c.Set(m, "show_more", 9);
        c.Set(p, "visible", OwnedValue::Bool(true));
        if (k.details >= 0) c.Set(k.details, "active_event", k.shown);
        CInstance* self = CInstance::Find(int(p));
        ASSERT_NE(self, nullptr);
        gamedata::Perform_Event(self, self, 7, 21);
        EXPECT_EQ(Shown(), k.staysOpen) << k.name;
        EXPECT_EQ(c.Num(m, "show_more"), k.staysOpen ? 9 : -1) << k.name;
    }
    for (double d : {course, event}) c.Set(d, "active_event", -4);
}

// A day with only chores (no event or assignment items in the month):
// opening its pop-up still replans once, which brings the chores into it.
TEST_F(MonthPopup, OpeningADayOfChoresAloneReplansOnce) {
    Begin();
    DailyChore();
    Enter({});
    const double m = Month();
    ASSERT_EQ(R(c.h.CallBuiltin("instance_number", {c.Object("ob_month_calendar_event")})), 0);
    OwnedValue fill = c.Var(m, "calendar_fill");
    c.h.CallBuiltin("array_set", {fill, 9, std::pow(2.0, c.Num(m, "items_max_shown"))});
    c.Set(m, "calendar_fill", fill);
    const double before = NextId();
    Click(CellX(9), CellY(9, E() / 2));
    EXPECT_EQ(Replans(before, NextId()), 1);
    ASSERT_TRUE(Shown());
    // Sized by the replan's layout for the chore's rows.
    const double mask = R(c.At(c.Var(m, "calendar_fill"), 9));
    EXPECT_GE(mask, 1);
    EXPECT_EQ(c.Num(Popup(), "h"), v::PopupHeight(uint64_t(mask), c.Global("event_height_min"), E()));
}

TEST_F(MonthPopup, AClickInsideThePopupMakesTheEventOnItsDay) {
    Begin();
    Enter(Busy());
    Click(CellX(9), CellY(9, E() / 2));
    ASSERT_TRUE(Shown());
    const double p = Popup();
    const double x = c.Num(p, "x"), y = c.Num(p, "y"), h = c.Num(p, "h");
    // Its title strip: nothing.
    Click(x + 10, y + HM() / 2);
    EXPECT_EQ(Rows(), 10);
    EXPECT_TRUE(Shown());
    // Its lowest margin, over the cell below: an event on 10 June.
    Click(x + 10, y + h - 3);
    ASSERT_EQ(Rows(), 11);
    EXPECT_EQ(R(c.At(Row(10), 0)), vs + 9);
    EXPECT_TRUE(Shown());
}

TEST_F(MonthPopup, AClickOnAnEmptyDayMakesANoteTheFileKeeps) {
    Begin();
    DailyChore();
    Enter({Note(vs + 3, "kept")});
    const double before = NextId();
    // 26 June: the grid's cell 25.
    Click(CellX(25), CellY(25, RH() * 0.6));
    ASSERT_EQ(Rows(), 2);
    const OwnedValue row = Row(1);
    EXPECT_EQ(R(c.At(row, 0)), vs + 25);
    EXPECT_EQ(R(c.At(row, 1)), vs + 25);
    EXPECT_EQ(R(c.At(row, 2)), 0);
    EXPECT_EQ(R(c.At(row, 3)), 1439);
    EXPECT_EQ(R(c.At(row, 6)), c.Global("neutral_id"));
    const double item = c.Num(Details(), "active_event");
    ASSERT_TRUE(c.Exists(item)) << "the new event opens in its details";
    EXPECT_EQ(Replans(before, NextId()), 0) << "a note takes no school time: laid out only";
    EXPECT_FALSE(c.Num(Month(), "mouse_still_down") > 0.5) << "the release ends it";
    // A click on a day of the next month shown in the grid closes the
    // details and makes nothing; once closed, the next click makes one there.
    c.Set(item, "title", "Trip");
    c.Set(Details(), "uninitiated", OwnedValue::Bool(false));
    Click(CellX(38), CellY(38, RH() * 0.6));
    EXPECT_EQ(Rows(), 2);
    ASSERT_TRUE(c.h.StepFrames(1));
    Click(CellX(38), CellY(38, RH() * 0.6));
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(R(c.At(Row(2), 0)), vs + 38);

    const std::string file = calendartest::ReadFile(c.h.SaveArea() + "alice/calendar.events");
    ASSERT_FALSE(file.empty()) << "closing the details saves the calendars";
    // The notes as the file lists them: start, end, minutes, title.
    EXPECT_EQ(
        kvtest::Python("import json,sys\nd=json.load(sys.stdin)['neutral_events']\n"
                       "print([[int(r[0]), int(r[1]), int(r[2]), int(r[3]), r[4]] for k, r in sorted(d.items())])",
                       file),
        "[[" + std::to_string(int(vs + 3)) + ", " + std::to_string(int(vs + 3)) + ", 0, 1439, 'kept'], [" +
            std::to_string(int(vs + 25)) + ", " + std::to_string(int(vs + 25)) + ", 0, 1439, 'Trip']]")
        << file;
}

// Who may make an event by clicking, in which calendar, and where a click
// makes none: on an event's bar, on a day whose row 32 is taken.
TEST_F(MonthPopup, TheClickMakesNotesOrNoSchoolEventsAsTheAccountMay) {
    Begin();
    DailyChore();
    Enter({Note(vs + 3, "kept")});
    const double m = Month();
    const double notes = c.Global("neutral_id"), noSchool = c.Global("impactful_id");
    const double bar = One("ob_month_calendar_event");
    ASSERT_GE(bar, 0);
    const OwnedValue part = c.At(c.Var(bar, "draw_array"), 0);
    const double barX = X() + R(c.At(part, 0)) + 5;
    const double barY = Y() - c.Num(m, "header_h") + R(c.At(part, 1)) + 2;
    struct Case {
        const char* name;
        bool student, viewed;
        int permission;  // the one granted: 5 No School, 6 notes, else none
        double x, y;
        bool fullDay;
        double calendar;       // of the new event, or -1 for none made
        bool onChore = false;  // at the chore item of 18 June instead
    } cases[] = {
        {"a teacher", false, false, -1, CellX(17), CellY(17, RH() * 0.85), false, notes},
        {"a student without either permission", true, false, -1, CellX(17), CellY(17, RH() * 0.85), false, -1},
        {"a student with No School only", true, false, 5, CellX(17), CellY(17, RH() * 0.85), false, noSchool},
        {"a student with notes", true, false, 6, CellX(17), CellY(17, RH() * 0.85), false, notes},
        {"a student viewed by the teacher", true, true, -1, CellX(17), CellY(17, RH() * 0.85), false, notes},
        {"on a chore item", false, false, -1, 0, 0, false, -1, true},
        {"on an event's bar", false, false, -1, barX, barY, false, -1},
        {"a day whose row 32 is taken", false, false, -1, CellX(17), CellY(17, RH() * 0.85), true, -1},
    };
    for (const Case& k : cases) {
        OwnedValue permissions = OwnedValue::Array({});
        for (int i = 0; i < 10; ++i) {
            OwnedValue flag = OwnedValue::Bool(i == k.permission);
            c.h.CallBuiltin("array_set", {permissions, i, flag});
        }
        c.SetGlobal("permissions", permissions);
        c.SetGlobal("accounts",
                    OwnedValue::Array({OwnedValue::Array({"", "", OwnedValue::Bool(k.student), "alice", "pw"})}));
        c.SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(k.viewed));
        if (k.fullDay) {
            OwnedValue fill = c.Var(m, "calendar_fill");
            c.h.CallBuiltin("array_set", {fill, 17, std::pow(2.0, 32)});
            c.Set(m, "calendar_fill", fill);
        }
        double x = k.x, y = k.y;
        if (k.onChore) {
            const double n = R(c.h.CallBuiltin("instance_number", {c.Object("ob_month_chore_event")}));
            for (int i = 0; i < int(n); ++i) {
                const double id = R(c.h.CallBuiltin("instance_find", {c.Object("ob_month_chore_event"), i}));
                if (c.Num(id, "start_date") != vs + 17) continue;
                x = X() + c.Num(id, "draw_x") + 5;
                y = Y() - c.Num(m, "header_h") + c.Num(id, "draw_y") + 2;
            }
            ASSERT_GT(x, 0) << "a chore item on 18 June";
        }
        const int before = Rows();
        Click(x, y);
        if (k.calendar < 0) {
            EXPECT_EQ(Rows(), before) << k.name;
            continue;
        }
        ASSERT_EQ(Rows(), before + 1) << k.name;
        EXPECT_EQ(R(c.At(Row(before), 6)), k.calendar) << k.name;
        EXPECT_EQ(R(c.At(Row(before), 0)), vs + 17) << k.name;
        // The details closed again (an untouched new event goes with them).
        Click(CellX(40), CellY(40, RH() / 2));
        ASSERT_TRUE(c.h.StepFrames(1));
        ASSERT_LT(c.Num(Details(), "active_event"), 0) << k.name;
    }
}

TEST_F(MonthPopup, ADragStretchesTheNewEventOverTheReachedDays) {
    Begin();
    DailyChore();
    Enter(Busy());
    const double before = NextId();
    struct Reach {
        const char* name;
        double x, y, first, last;
    };
    // Pressed on 18 June (cell 17): on to the 21st, back to the 15th, back
    // to the 18th, then above the grid's first row: the week before it.
    const double y = CellY(17, RH() * 0.7);
    const Reach reaches[] = {
        {"forwards", CellX(20), y, vs + 17, vs + 20},
        {"backwards", CellX(14), y, vs + 14, vs + 17},
        {"back to the pressed day", CellX(17), y, vs + 17, vs + 17},
        {"above the grid", CellX(3), Y() - 5, vs - 4, vs + 17},
    };
    Button(CellX(17), y, true);
    ASSERT_TRUE(c.h.StepFrames(1));
    Move(CellX(17) + 20, y);
    ASSERT_TRUE(c.h.StepFrames(1));
    ASSERT_EQ(Rows(), 11) << "the drag start makes the event";
    const double item = c.Num(Details(), "active_event");
    ASSERT_TRUE(c.Exists(item));
    for (const Reach& r : reaches) {
        Move(r.x, r.y);
        ASSERT_TRUE(c.h.StepFrames(1));
        EXPECT_EQ(c.Num(item, "start_date"), r.first) << r.name;
        EXPECT_EQ(c.Num(item, "end_date"), r.last) << r.name;
    }
    Button(CellX(3), Y() - 5, false);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(Replans(before, NextId()), 0) << "a note is only laid out again";
    EXPECT_EQ(Rows(), 11);

    // A second drag with the details open: the press closes them, and the
    // drag makes and stretches nothing.
    c.Set(item, "title", "Camp");
    c.Set(Details(), "uninitiated", OwnedValue::Bool(false));
    const double y2 = CellY(31, RH() * 0.7);
    Drag(CellX(31), y2, {{CellX(31) + 20, y2}, {CellX(33), y2}});
    EXPECT_EQ(Rows(), 11);
    EXPECT_EQ(c.Num(item, "start_date"), vs - 4);
    EXPECT_EQ(c.Num(item, "end_date"), vs + 17);
    ASSERT_TRUE(c.h.StepFrames(1));

    // From inside the open day pop-up: the event on its day, stretched out
    // of it to 13 June, kept over its title strip, back to its day inside.
    Click(CellX(9), CellY(9, E() / 2));
    ASSERT_TRUE(Shown());
    const double p = Popup();
    const double px = c.Num(p, "x") + 10, py = c.Num(p, "y"), ph = c.Num(p, "h");
    Button(px, py + ph - 3, true);
    ASSERT_TRUE(c.h.StepFrames(1));
    Move(px, py + ph - 20);
    ASSERT_TRUE(c.h.StepFrames(1));
    ASSERT_EQ(Rows(), 12);
    const double inside = c.Num(Details(), "active_event");
    ASSERT_TRUE(c.Exists(inside));
    EXPECT_EQ(c.Num(inside, "start_date"), vs + 9);
    const Reach moves[] = {
        {"out to 13 June", CellX(12), CellY(12, RH() * 0.7), vs + 9, vs + 12},
        {"over the title strip", px, py + HM() / 2, vs + 9, vs + 12},
        {"back inside", px, py + ph - 20, vs + 9, vs + 9},
    };
    for (const Reach& r : moves) {
        Move(r.x, r.y);
        ASSERT_TRUE(c.h.StepFrames(1));
        EXPECT_EQ(c.Num(inside, "start_date"), r.first) << r.name;
        EXPECT_EQ(c.Num(inside, "end_date"), r.last) << r.name;
    }
    Button(px, py + ph - 20, false);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_TRUE(Shown());
}

}  // namespace
