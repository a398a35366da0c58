// The year room: the grids of the twelve squares (Python's datetime as the
// oracle, in zones east, west and at UTC), the course lanes, busy counts and
// workload weights, the click geometry, and through Tavrin's own start-up
// the controller's paging, modes and clicks into the month room.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/records/account_files.h"
#include "app/records/record_files.h"
#include "app/start/day.h"
#include "app/views/year_model.h"
#include "platform/main_window.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/stdlib/date_time.h"
#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/kill_midway.h"
#include "tests/support/python_oracle.h"
#include "tests/tavrin_records/zone_pin.h"

namespace {

using calendartest::CalendarRun;
using calendartest::R;
using kvtest::OwnedValue;
namespace yr = tavrin::views::year;

std::string Ymd(double day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(DateField(day, EDateField::Year)),
                  int(DateField(day, EDateField::Month)), int(DateField(day, EDateField::Day)));
    return text;
}

TEST(YearGrid, EverySquareStartsOnTheSundayOnOrBeforeItsFirstFrom1970To2100) {
    tavrintest::ZonePin pin;
    std::string expected;
    {
        std::ostringstream program;
        program << "import datetime\n"
                   "for y in range(1970, 2101):\n"
                   "    for m in range(1, 13):\n"
                   "        d = datetime.date(y, m, 1)\n"
                   "        print(d - datetime.timedelta(days=(d.weekday() + 1) % 7))\n";
        expected = kvtest::Python(program.str());
    }
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/Los_Angeles"}) {
        pin.Pin(zone);
        std::istringstream oracle(expected);
        for (int y = 1970; y <= 2100; ++y)
            for (int m = 1; m <= 12; ++m) {
                std::string want;
                oracle >> want;
                const double g = yr::GridStart(y, m);
                ASSERT_EQ(Ymd(g), want) << zone << " " << y << "-" << m;
                ASSERT_EQ(g, std::floor(g));
                ASSERT_EQ(DateField(g, EDateField::Weekday), 0) << zone;
                if (m == 1) {
                    ASSERT_EQ(yr::YearStart(y), g);
                }
            }
    }
}

// Lanes of a course over a few days, from the facts of the table's days.
struct LaneCase {
    const char* name;
    std::vector<yr::CourseSpan> courses;  // day offsets from the year start
    std::vector<std::pair<int, std::vector<int>>> days;  // day index, its lanes
};

TEST(YearData, CoursesTakeTheLowestFreeLaneCutAtWeekAndMonthEnds) {
    tavrintest::ZonePin pin;
    pin.Pin("Europe/Berlin");
    // 2026: 1 January a Thursday; the year start is Sunday 28 December 2025.
    const double s = yr::YearStart(2026);
    ASSERT_EQ(Ymd(s), "2025-12-28");
    const yr::DayFacts facts = yr::FactsFrom(s, yr::kTableDays + 6);
    auto day = [&](int m, int d) { return int(tavrin::DayOfDate(2026, m, d) - s); };
    const std::vector<LaneCase> cases = {
        // Thursday 3 September to 20 September, alone: lane 0 all along.
        {"one course", {{s + day(9, 3), s + day(9, 20)}}, {{day(9, 3), {0}}, {day(9, 20), {0}}, {day(9, 21), {-1}}}},
        // Overlapping ones in order of start, listed out of order; in a
        // later week the ones still running move down to the free lanes.
        {"stacked",
         {{s + day(3, 4), s + day(3, 30)}, {s + day(3, 2), s + day(3, 10)}, {s + day(3, 3), s + day(3, 30)},
          {s + day(3, 15), s + day(3, 30)}},
         {{day(3, 4), {1, 2, 0, -1}}, {day(3, 16), {2, 0, 3, -1}}}},
        // A fourth course after the other three have ended takes lane 0.
        {"after the others",
         {{s + day(3, 2), s + day(3, 10)}, {s + day(3, 3), s + day(3, 8)}, {s + day(3, 4), s + day(3, 8)},
          {s + day(3, 15), s + day(3, 20)}},
         {{day(3, 4), {0, 1, 2, -1}}, {day(3, 9), {0, -1, -1, -1}}, {day(3, 16), {3, -1, -1, -1}}}},
        // A week across the month end: the piece after 30 April may drop
        // to the lane the earlier course left free at the month start.
        {"month end",
         {{s + day(4, 20), s + day(4, 30)}, {s + day(4, 22), s + day(5, 9)}},
         {{day(4, 29), {0, 1}}, {day(5, 1), {1, -1}}, {day(5, 4), {1, -1}}}},
        {"before the table and after it", {{s - 40, s - 1}, {s + 372, s + 400}}, {{0, {-1, -1}}, {371, {-1, -1}}}},
        {"no course", {}, {{0, {}}, {200, {}}}},
    };
    for (const LaneCase& k : cases) {
        const auto lanes = yr::PlaceLanes(k.courses, s, facts);
        ASSERT_EQ(lanes.size(), size_t(yr::kTableDays)) << k.name;
        for (const auto& l : lanes) ASSERT_EQ(l.size(), k.courses.size()) << k.name;
        for (const auto& [d, want] : k.days) EXPECT_EQ(lanes[size_t(d)], want) << k.name << " day " << d;
    }
}

TEST(YearData, EventsAndPlannedDatesCountOnlyTheirDaysInsideTheTable) {
    const double s = 46000;
    std::vector<double> counts(yr::kTableDays, 0.0);
    yr::CountEvents(counts,
                    {{s - 2, s + 1},             // across the table's start: days 0 and 1
                     {s + 10, s + 9},            // ends before it starts
                     {-1, s + 50},               // no start
                     {s + 372, s + 380},         // passes the range test, adds nothing
                     {s + 370, 1e15},            // a far end date: two days, walked quickly
                     {s + 5, s + 5}},
                    s);
    std::vector<double> want(yr::kTableDays, 0.0);
    want[0] = want[1] = want[5] = want[370] = want[371] = 1;
    EXPECT_EQ(counts, want);
    yr::CountDates(counts, {s - 1, s, s, s + 371, s + 372}, s);
    want[0] += 2;
    want[371] += 1;
    EXPECT_EQ(counts, want);
}

TEST(YearData, WorkloadMeansSpreadToHalfAndOneAndAHalf) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> perDay;
        std::vector<double> want;
    };
    const std::vector<Case> cases = {
        {"flat: every day 0", {{1, 1}, {1}, {}}, {0, 0, 0}},
        {"0.8 and 1.0", {{0.8}, {1.0}, {}}, {0.5, 1, 0}},
        {"1.0 and 1.2", {{1.0}, {1.2}}, {1, 1.5}},
        {"means of each day's courses", {{0.6, 1.0}, {1.4, 1.0}, {1.1}}, {0.5, 1.5, 1.25}},
        {"no data", {{}, {}}, {0, 0}},
    };
    for (const Case& k : cases) {
        const std::vector<double> got = yr::NormaliseWeights(k.perDay);
        ASSERT_EQ(got.size(), k.want.size()) << k.name;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], k.want[i], 1e-9) << k.name << " " << i;
    }
}

TEST(YearClicks, TitleBandsComeFirstEdgesCountAndTheLastCellClamps) {
    yr::Geometry g;
    g.x = 100, g.y = 50, g.squareW = 280, g.squareH = 120, g.gap = 20, g.rowH = 10;
    // Square 5 (June): left 100 + 300, grid top 50 + 160 + 20.
    struct Case {
        const char* name;
        double mx, my;
        int month, cell;
        bool title;
    };
    const std::vector<Case> cases = {
        {"January title", 150, 55, 0, -1, true},
        {"the line between title and grid", 150, 70, 0, -1, true},
        {"June's first cell", 401, 231, 5, 0, false},
        {"the right edge is the seventh column", 680, 231, 5, 6, false},
        {"the bottom edge clamps to cell 41", 400, 350, 5, 41, false},
        {"December's bottom right corner", 1280, 510, 11, 41, false},
        {"in the gap between squares", 390, 231, -1, -1, false},
        {"left of the area", 50, 231, -1, -1, false},
    };
    for (const Case& k : cases) {
        const yr::Hit h = yr::HitTest(g, k.mx, k.my);
        EXPECT_EQ(h.month, k.month) << k.name;
        EXPECT_EQ(h.cell, k.cell) << k.name;
        EXPECT_EQ(h.title, k.title) << k.name;
    }
}

TEST(YearDrawing, HatchStrokesAreClippedToTheColumn) {
    const std::vector<yr::Stroke> s = yr::HatchColumn(0, 20, 0, 30);
    ASSERT_EQ(s.size(), 5u);  // t = 0, 10 .. 40
    for (const yr::Stroke& k : s) {
        for (const double x : {k.x0, k.x1}) EXPECT_TRUE(x >= 0 && x <= 20);
        for (const double y : {k.y0, k.y1}) EXPECT_TRUE(y >= 0 && y <= 30);
        EXPECT_NEAR(std::abs(k.x1 - k.x0), std::abs(k.y1 - k.y0), 1e-9);  // 45 degrees
    }
    EXPECT_EQ(yr::HeatAmount(true, 3, 0, 0), 0);
    EXPECT_EQ(yr::HeatAmount(true, 3, 6, 0), 0.5);
    EXPECT_EQ(yr::HeatAmount(false, 3, 6, 1.5), 1.0);
    EXPECT_EQ(yr::HeatAmount(false, 3, 6, 0), 0);
}

// ---- the running program ----

struct YearRun {
    CalendarRun c;
    double holder = -1;

    void Begin(const char* tz = "UTC") {
        apptest::HarnessOptions options;
        options.tz = tz;
        ASSERT_TRUE(c.Start(options));
        holder = c.Holder();
    }
    double One(const char* object) { return R(c.h.CallBuiltin("instance_find", {c.Object(object), 0})); }
    double Persistent() { return One("ob_persistent"); }
    double Ctl() { return One("ob_year"); }
    void Enter(double viewDate) {
        c.Set(Persistent(), "view_date", viewDate);
        c.h.CallBuiltin("room_goto", {c.Object("rm_year")});
        ASSERT_TRUE(c.h.StepFrames(2));
        ASSERT_EQ(c.h.RoomName(), "rm_year");
    }
    void Press(const char* control) {
        c.Set(c.Num(Ctl(), control), "pressed", OwnedValue::Bool(true));
        ASSERT_TRUE(c.h.StepFrames(1));
    }
    std::string YmdOf(double d) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(R(c.h.CallBuiltin("date_get_year", {d}))),
                      int(R(c.h.CallBuiltin("date_get_month", {d}))), int(R(c.h.CallBuiltin("date_get_day", {d}))));
        return text;
    }
    void Wheel(int x, int y, int notch) {
        c.h.Push(apptest::MotionEvent(x, y));
        SDL_Event e{};
        e.wheel.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = apptest::HarnessWindowId();
        e.wheel.y = notch;
        e.wheel.preciseY = float(notch);
        c.h.Push(e);
        ASSERT_TRUE(c.h.StepFrames(2));
    }
    yr::Geometry Shape() {
        const double year = Ctl();
        yr::Geometry g;
        g.x = c.Num(year, "x"), g.y = c.Num(year, "y"), g.squareW = c.Num(year, "square_w"),
        g.squareH = c.Num(year, "square_h"), g.gap = c.Global("gap"), g.rowH = c.Global("event_height_max");
        return g;
    }
    // A click in the middle of cell `cell` of square `month`.
    void ClickDay(int month, int cell) {
        const yr::Geometry g = Shape();
        const double cw = g.squareW / 7, rh = g.squareH / 6;
        c.h.Click(int(g.Left(month) + (cell % 7 + 0.5) * cw), int(g.GridTop(month) + (cell / 7 + 0.5) * rh));
    }
    std::string ViewFile() {
        std::ifstream in(c.h.SaveArea() + "alice/view.info");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

class Year : public ::testing::Test, protected YearRun {};

TEST_F(Year, TheRoomShowsTheYearOfTheViewDateAndPagesByYear) {
    Begin("America/Los_Angeles");
    Enter(tavrin::DayOfDate(2024, 2, 29));
    const double year = Ctl();
    EXPECT_EQ(YmdOf(c.Num(year, "view_start_date")), "2023-12-31");
    const OwnedValue fill = c.Var(year, "calendar_fill");
    EXPECT_EQ(c.Length(fill), 372);
    EXPECT_EQ(c.Length(c.Var(year, "calendar_fill_1")), 372);
    EXPECT_EQ(c.Length(c.Var(year, "calendar_fill_2")), 372);
    // The controls are on the instance layer of the view.
    for (const char* control : {"today_id", "back_id", "forward_id", "toggle_event_count_id", "toggle_skew_id",
                                "show_courses_id"})
        EXPECT_EQ(c.h.CallBuiltin("layer_get_name", {c.h.CallBuiltin("variable_instance_get",
                                                                     {c.Num(year, control), "layer"})})
                      .Text(),
                  "la_9")
            << control;
    Press("forward_id");
    EXPECT_EQ(YmdOf(c.Num(Persistent(), "view_date")), "2025-03-01");
    EXPECT_EQ(YmdOf(c.Num(year, "view_start_date")), "2024-12-29");
    EXPECT_NE(ViewFile().find("rm_year"), std::string::npos) << ViewFile();
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_FALSE(c.Num(year, "show_day_selection") > 0.5);  // one step after paging
    Press("back_id");
    Press("back_id");
    EXPECT_EQ(YmdOf(c.Num(Persistent(), "view_date")), "2023-03-01");
    // Today: back to the current year, the shown date framed for a while.
    Press("today_id");
    EXPECT_EQ(c.Num(Persistent(), "view_date"), c.Global("today"));
    ASSERT_TRUE(c.h.StepFrames(3));
    EXPECT_TRUE(c.Num(year, "show_day_selection") > 0.5);
}

TEST_F(Year, TheWheelPagesOverTheAreaOnlyWithoutDialogOrPanelInTheWay) {
    Begin();
    Enter(tavrin::DayOfDate(2025, 6, 10));
    const double year = Ctl();
    c.SetGlobal("calendar_course_selector_show", OwnedValue::Bool(false));
    const int ax = int(c.Num(year, "x") + c.Num(year, "w") / 2), ay = int(c.Num(year, "y") + c.Num(year, "h") / 2);
    Wheel(ax, ay, -1);
    EXPECT_EQ(YmdOf(c.Num(Persistent(), "view_date")), "2026-06-10");
    Wheel(ax, ay, +1);
    EXPECT_EQ(YmdOf(c.Num(Persistent(), "view_date")), "2025-06-10");
    Wheel(ax, int(c.Num(year, "y")) - 5, -1);  // above the area
    EXPECT_EQ(YmdOf(c.Num(Persistent(), "view_date")), "2025-06-10");
    // The shown panel under the pointer takes the notch.
    const double panel = One("ob_calendar_course_selector");
    c.SetGlobal("calendar_course_selector_show", OwnedValue::Bool(true));
    c.Set(panel, "x", ax - 20);
    Wheel(ax, ay, -1);
    EXPECT_EQ(YmdOf(c.Num(Persistent(), "view_date")), "2025-06-10");
    c.SetGlobal("calendar_course_selector_show", OwnedValue::Bool(false));
    // A dialog open: neither the wheel nor the buttons do anything.
    const double dialog = c.Create("ob_window_statement");
    Wheel(ax, ay, -1);
    c.Set(c.Num(year, "forward_id"), "pressed", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_EQ(YmdOf(c.Num(Persistent(), "view_date")), "2025-06-10");
    c.h.CallBuiltin("instance_destroy", {dialog});
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(YmdOf(c.Num(Persistent(), "view_date")), "2026-06-10");  // the press kept for later
}

TEST_F(Year, TheModePairAndTheCourseBoxChangeTheLookAndAreSavedWithTheNextView) {
    Begin();
    c.SetGlobal("year_display_type", "something else");
    Enter(tavrin::DayOfDate(2025, 6, 10));
    const double year = Ctl();
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_EQ(c.h.Global("year_display_type").Text(), "skew");
    const double skew = c.Num(year, "toggle_skew_id"), events = c.Num(year, "toggle_event_count_id");
    EXPECT_EQ(c.Num(skew, "outline"), -1);
    EXPECT_EQ(c.Num(events, "color"), c.Global("primary"));
    EXPECT_EQ(c.Num(events, "color_background"), c.Global("accent"));
    const std::string saved = ViewFile();
    Press("toggle_event_count_id");
    EXPECT_EQ(c.h.Global("year_display_type").Text(), "events");
    EXPECT_EQ(c.Num(events, "color"), c.Global("accent"));
    EXPECT_EQ(c.Num(skew, "outline"), c.Global("accent"));
    const double box = c.Num(year, "show_courses_id");
    c.Set(box, "value", OwnedValue::Bool(false));
    c.Set(box, "change", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_FALSE(c.Global("show_year_courses") > 0.5);
    EXPECT_EQ(ViewFile(), saved);  // nothing written yet
    Press("forward_id");
    EXPECT_NE(ViewFile().find("events"), std::string::npos) << ViewFile();
}

TEST_F(Year, AClickOnATitleOrADayOpensTheMonthRoom) {
    Begin("Asia/Tokyo");
    struct Case {
        const char* name;
        bool title;
        int month, cell;
        std::string date;
    };
    const std::vector<Case> cases = {
        {"March's title", true, 2, 0, "2025-03-01"},
        {"a day of July", false, 6, 10, "2025-07-09"},            // grid from 29 June
        {"a day of the next month", false, 0, 40, "2025-02-07"},  // January's grid from 29 December
    };
    for (const Case& k : cases) {
        Enter(tavrin::DayOfDate(2025, 6, 10));
        c.Set(Persistent(), "view_room", c.Object("rm_year"));
        std::remove((c.h.SaveArea() + "alice/view.info").c_str());
        if (k.title) {
            const yr::Geometry g = Shape();
            c.h.Click(int(g.Left(k.month) + g.squareW / 2), int(g.GridTop(k.month) - g.rowH));
        } else {
            ClickDay(k.month, k.cell);
        }
        ASSERT_TRUE(c.h.StepFrames(3));
        EXPECT_EQ(c.h.RoomName(), "rm_month") << k.name;
        EXPECT_EQ(YmdOf(c.Num(Persistent(), "view_date")), k.date) << k.name;
        if (k.title) {
            // (The month room's start records itself as the room shown.)
            EXPECT_EQ(ViewFile(), "") << k.name;
        } else {
            EXPECT_EQ(c.Num(Persistent(), "view_room"), c.Object("rm_month")) << k.name;
            EXPECT_NE(ViewFile().find("rm_month"), std::string::npos) << k.name;
        }
    }
}

TEST_F(Year, TheDataScriptReadsTheShownCoursesCalendarsAndPlannedDates) {
    Begin("America/Los_Angeles");
    Enter(tavrin::DayOfDate(2025, 6, 10));
    const double year = Ctl(), s = c.Num(year, "view_start_date");
    ASSERT_EQ(YmdOf(s), "2024-12-29");
    auto course = [&](double start, double end, bool show, std::vector<OwnedValue> planned) {
        const double id = c.Create("ob_course");
        c.Set(id, "course_start", start);
        c.Set(id, "course_end", end);
        c.Set(id, "show", OwnedValue::Bool(show));
        c.Set(id, "course_ai_dates", calendartest::ArrayOf(planned));
        return id;
    };
    const double a = course(s + 10, s + 20, true, {s + 3, s + 3});
    const double b = course(s + 12, s + 30, true, {s + 400});
    const double hidden = course(s, s + 371, false, {s + 3});
    // Weights from the earliest course day s - 5: 1.2 on A's days, 0.8 on B's.
    std::vector<OwnedValue> skewA(40, OwnedValue(1.2)), skewB(40, OwnedValue(0.8));
    c.Set(a, "time_free_array_skew", calendartest::ArrayOf(skewA));
    c.Set(b, "time_free_array_skew", calendartest::ArrayOf(skewB));
    c.Set(holder, "earliest_course_date", s - 5);
    const double panel = One("ob_calendar_course_selector");
    const double shown = c.Create("ob_calendar"), off = c.Create("ob_calendar");
    c.Set(shown, "show", OwnedValue::Bool(true));
    c.Set(off, "show", OwnedValue::Bool(false));
    c.Set(panel, "list",
          OwnedValue::Array({OwnedValue::Array({"B", "", b, 0}), OwnedValue::Array({"Cal", "", shown, 0}),
                             OwnedValue::Array({"Hidden", "", hidden, 0}), OwnedValue::Array({"A", "", a, 0})}));
    auto row = [&](double start, double end, double calendar) {
        return OwnedValue::Array({start, end, 0, 1439, "e", "", calendar, OwnedValue::Bool(false), OwnedValue::Bool(true)});
    };
    c.Set(holder, "calendar_event",
          calendartest::ArrayOf({row(s + 1, s + 2, shown), row(s + 1, s + 2, off), row(s + 360, 1e12, shown)}));
    c.CallAs(year, "sc_ob_year_process_drawing");

    const OwnedValue fill = c.Var(year, "calendar_fill");
    ASSERT_EQ(c.Length(fill), 372);
    EXPECT_EQ(c.Length(c.At(fill, 0)), 2);  // two shown courses: two lanes a day
    EXPECT_EQ(R(c.At(c.At(fill, 15), 0)), a);  // A starts first: lane 0
    EXPECT_EQ(R(c.At(c.At(fill, 15), 1)), b);
    EXPECT_EQ(R(c.At(c.At(fill, 25), 0)), b);  // a new week after A ended
    EXPECT_EQ(R(c.At(c.At(fill, 25), 1)), -1);
    const OwnedValue counts = c.Var(year, "calendar_fill_1");
    std::vector<double> got;
    for (int i = 0; i < 372; ++i) got.push_back(R(c.At(counts, i)));
    std::vector<double> want(372, 0.0);
    want[1] = want[2] = 1;       // the shown calendar's event
    want[3] = 2;                 // A's two planned dates; the hidden course's not
    for (int i = 360; i < 372; ++i) want[size_t(i)] = 1;  // to the table's end
    EXPECT_EQ(got, want);
    const OwnedValue weights = c.Var(year, "calendar_fill_2");
    EXPECT_NEAR(R(c.At(weights, 11)), 1.5, 1e-9);   // A alone
    EXPECT_NEAR(R(c.At(weights, 15)), 1.0, 1e-9);   // both: mean 1
    EXPECT_NEAR(R(c.At(weights, 25)), 0.5, 1e-9);   // B alone
    EXPECT_EQ(R(c.At(weights, 5)), 0);              // no course
    // Hiding A leaves one lane a day, and the days only B's.
    c.Set(a, "show", OwnedValue::Bool(false));
    c.CallAs(year, "sc_ob_year_process_drawing");
    EXPECT_EQ(c.Length(c.At(c.Var(year, "calendar_fill"), 15)), 1);
    EXPECT_EQ(R(c.At(c.At(c.Var(year, "calendar_fill"), 15), 0)), b);
}

TEST_F(Year, ThePictureShowsHeatColoursBarsGreyDaysAndTheSelectedDay) {
    Begin();
    Enter(tavrin::DayOfDate(2025, 6, 10));
    const double year = Ctl();
    ASSERT_TRUE(c.h.StepFrames(1));
    c.SetGlobal("year_display_type", "events");
    c.SetGlobal("show_year_courses", OwnedValue::Bool(true));
    const double calendar = c.Create("ob_calendar");
    c.Set(calendar, "show", OwnedValue::Bool(true));
    const double d11 = tavrin::DayOfDate(2025, 6, 11), d30 = tavrin::DayOfDate(2025, 6, 30);
    auto row = [&](double day) {
        return OwnedValue::Array({day, day, 0, 1439, "e", "", calendar, OwnedValue::Bool(false), OwnedValue::Bool(true)});
    };
    c.Set(holder, "calendar_event", calendartest::ArrayOf({row(d11), row(d30)}));
    const double course = c.Create("ob_course");
    c.Set(course, "course_start", tavrin::DayOfDate(2025, 6, 16));
    c.Set(course, "course_end", tavrin::DayOfDate(2025, 6, 18));
    c.Set(course, "show", OwnedValue::Bool(true));
    c.Set(course, "color", 0x3060C0);
    c.Set(One("ob_calendar_course_selector"), "list", OwnedValue::Array({OwnedValue::Array({"C", "", course, 0})}));
    c.CallAs(year, "sc_ob_year_process_drawing");
    c.Set(year, "update", OwnedValue::Bool(true));
    c.Set(year, "show_day_selection", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));

    const yr::Geometry g = Shape();
    const double cw = g.squareW / 7, rh = g.squareH / 6;
    auto at = [&](int m, int k, double dx, double dy) {
        return std::pair<int, int>{int(g.Left(m) + (k % 7) * cw + dx), int(g.GridTop(m) + (k / 7) * rh + dy)};
    };
    const double primary = c.Global("primary"), accent = c.Global("accent");
    const double strongest = R(c.h.CallBuiltin("merge_color", {primary, accent, 0.5}));
    auto pixel = [&](const char* stem, std::pair<int, int> p) { return apptest::SurfacePixel(c.h, stem, p.first, p.second); };
    // June 2025 starts on a Sunday: the 11th is cell 10, the 30th cell 29.
    EXPECT_EQ(pixel("busiest", at(5, 10, 4, rh / 2)), apptest::RgbText(strongest));
    EXPECT_EQ(pixel("busiest30", at(5, 29, 4, rh / 2)), apptest::RgbText(strongest));
    EXPECT_EQ(pixel("empty", at(5, 11, 4, rh / 2)), apptest::RgbText(primary));
    // In July's square the 30th is a grey day of June: no heat.
    EXPECT_EQ(pixel("grey", at(6, 1, 4, rh / 2)), apptest::RgbText(primary));
    // The course's bar on the bottom of Tuesday the 17th (cell 16).
    EXPECT_EQ(pixel("bar", at(5, 16, cw / 2, rh - 3)), apptest::RgbText(0x3060C0));
    EXPECT_EQ(pixel("nobar", at(5, 19, cw / 2, rh - 3)), apptest::RgbText(primary));
    // The shown date's frame on the left edge of the 10th (cell 9).
    EXPECT_EQ(pixel("frame", at(5, 9, 0.5, rh / 2)), apptest::RgbText(accent));
    // The course box off: no bars after the rebuild.
    c.SetGlobal("show_year_courses", OwnedValue::Bool(false));
    c.Set(year, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(pixel("bar off", at(5, 16, cw / 2, rh - 3)), apptest::RgbText(primary));
}

// At the largest font size the two-digit days of a square stay inside their
// cells: in the middle band of each cell of June's last full week no dark
// ink lies on the cell's inner edge columns, next to the grid lines.
TEST_F(Year, TwoDigitDaysStayInsideTheirCellsAtTheLargestFontSize) {
    Begin();
    // A window just wide enough for the side panel at that size (43 rows
    // of 26): the squares, and so their cells, are at their narrowest.
    SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1120, 800);
    ASSERT_TRUE(c.h.StepFrames(2));
    c.SetGlobal("font_size", 16);
    c.h.CallScript("sc_fonts_set");
    Enter(tavrin::DayOfDate(2025, 6, 10));
    ASSERT_TRUE(c.h.StepFrames(2));
    const yr::Geometry g = Shape();
    ASSERT_EQ(g.rowH, 26);  // the row height of font size 16
    const double cw = g.squareW / 7, rh = g.squareH / 6;
    // June 2025 starts on a Sunday: cells 22 to 26 are Monday the 23rd to
    // Friday the 27th, clear of the weekend hatching.
    for (int k = 22; k <= 26; ++k) {
        const double left = g.Left(5) + (k % 7) * cw, mid = g.GridTop(5) + (k / 7 + 0.5) * rh;
        const double half = std::min(g.rowH / 3, rh / 2 - 2);  // clear of the row lines
        const std::string ink = apptest::SurfacePython(
            c.h, "year_days",
            "l, r, t, b = map(int, sys.argv[2:6])\n"
            "print(sum(1 for x in (l, r) for y in range(t, b) if max(img.getpixel((x, y))) < 180))\n",
            {std::to_string(int(std::floor(left)) + 2), std::to_string(int(std::ceil(left + cw)) - 2),
             std::to_string(int(mid - half)), std::to_string(int(mid + half))});
        EXPECT_EQ(ink, "0") << "day " << k + 1 << " touches its cell's edge (cell " << cw << " wide)";
    }
}

// ---- a click cut short ----------------------------------------------------

// The child: clicks the 9th and the 10th of July 2025 in turn (each click
// writes ccs.info and view.info and opens the month room) and goes back to
// the year room, until it is killed; tells the parent its save area after
// the first click, when both files are there.
[[noreturn]] void ClickForever(int pipeOut) {
    YearRun y;
    y.Begin("Asia/Tokyo");
    if (::testing::Test::HasFatalFailure()) _exit(2);
    for (int i = 0;; ++i) {
        y.Enter(tavrin::DayOfDate(2025, 7, 9));
        if (::testing::Test::HasFatalFailure()) _exit(3);
        y.ClickDay(6, 10 + i % 2);  // July's grid starts on 29 June
        if (!y.c.h.StepFrames(3) || y.c.h.RoomName() != "rm_month") _exit(4);
        if (i == 0) {
            const std::string save = y.c.h.SaveArea() + "\n";
            if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(5);
            close(pipeOut);
        }
    }
}

// A process killed while a click writes its files leaves each of them old or
// new, whole: the records' readers and Python's json take them.
TEST(YearKill, AClickCutShortLeavesTheViewAndPanelFilesWhole) {
    const std::vector<std::string> dates = {"2025-07-09", "2025-07-10"};
    tavrintest::ZonePin pin;  // the view dates are read in the child's zone
    pin.Pin("Asia/Tokyo");
    for (const useconds_t delay : {150000u, 400000u, 900000u, 1700000u}) {
        std::string save;
        ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(ClickForever, delay, &save));
        const auto text = [&](const char* name) {
            std::ifstream in(save + "alice/" + name, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        };
        const std::string view = text("view.info"), ccs = text("ccs.info");
        const tavrin::ViewRead read = tavrin::ReadView(view);
        ASSERT_TRUE(read.hasView) << delay << " " << view;
        // Written on entry to the year room or by the click.
        EXPECT_TRUE(read.roomName == "rm_year" || read.roomName == "rm_month") << view;
        ASSERT_TRUE(read.viewDate.has_value()) << view;
        EXPECT_NE(std::find(dates.begin(), dates.end(), Ymd(*read.viewDate)), dates.end()) << view;
        EXPECT_TRUE(tavrin::ReadPanel(ccs).has_value()) << delay << " " << ccs;
        const kvtest::PythonResult py = kvtest::RunPython(
            "import json, sys\n"
            "for name in sys.argv[1:]:\n"
            "    json.loads(open(name).read().split('\\n')[0])\n",
            "", {save + "alice/view.info", save + "alice/ccs.info"}, true);
        EXPECT_EQ(py.status, 0) << py.out << view << "\n" << ccs;
        (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
    }
}

}  // namespace
