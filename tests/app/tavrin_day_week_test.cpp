// The day/week room through Tavrin's own start-up: the shown days and
// paging (Python's datetime as the oracle, across month, year and daylight
// saving changes), the title's wordings at set free widths, the rows of the
// calendar-event blocks, the order and heights of the school-work blocks,
// the strip's click and drag adding events, the saved view read back, and
// the arithmetic of the header's hours, the hours outside school and the
// hatching.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include <sstream>
#include <string>
#include <vector>

#include "app/start/day.h"
#include "app/views/day_geometry.h"
#include "app/views/first_paints.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/timing.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/run/frame_loop.h"
#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"
#include "tests/app/script_watch.h"
#include "tests/support/python_oracle.h"

namespace {

using calendartest::CalendarRun;
using calendartest::R;
using kvtest::OwnedValue;
namespace v = tavrin::views;

struct DayWeekRun : calendartest::ViewRun {
    double Days() { return One("ob_days"); }
    double Strip() { return One("ob_days_top"); }
    double Area() { return One("ob_days_bottom"); }
    // The area entered on the week of `monday`, `h` high and 700 wide, a
    // frame later.
    void EnterArea(double monday, double h) {
        Enter(7, monday);
        c.Set(Area(), "h", h);
        c.Set(Area(), "w", 700);
        ASSERT_TRUE(c.h.StepFrames(1));
    }
    // A chore block without a checklist on `day` at `minute`.
    double Chore(double day, double minute) {
        const double k = c.Create("ob_day_chore_event");
        c.h.CallBuiltin("instance_destroy", {c.Num(k, "tasks_id")});
        c.Set(k, "tasks_id", -4);
        c.Set(k, "start_date", day);
        c.Set(k, "start_time", minute);
        return k;
    }
    // Enters the day/week room showing `days` days around `viewDate`.
    void Enter(double days, double viewDate) {
        c.Set(Persistent(), "days", days);
        c.Set(Persistent(), "view_date", viewDate);
        c.h.CallBuiltin("room_goto", {c.Object("rm_day_week")});
        ASSERT_TRUE(c.h.StepFrames(2));
        ASSERT_EQ(c.h.RoomName(), "rm_day_week");
    }
    // The whole day number the views count in.
    double Day(int y, int m, int d) { return tavrin::DayOfDate(y, m, d); }
    std::string Ymd(double date) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(R(c.h.CallBuiltin("date_get_year", {date}))),
                      int(R(c.h.CallBuiltin("date_get_month", {date}))),
                      int(R(c.h.CallBuiltin("date_get_day", {date}))));
        return text;
    }
    void Press(double control) {
        c.Set(control, "pressed", OwnedValue::Bool(true));
        ASSERT_TRUE(c.h.StepFrames(1));
    }
    double Width(const char* font, const std::string& text) {
        c.h.CallBuiltin("draw_set_font", {c.h.Global(font)});
        const double w = R(c.h.CallBuiltin("string_width", {text}));
        c.h.CallBuiltin("draw_set_font", {c.h.Global("font_main")});
        return w;
    }
    // A calendar record: minimised ones take one row.
    double Calendar(double order, bool minimised = false) {
        const double record = c.Create("ob_calendar");
        c.Set(record, "order", order);
        if (minimised) {
            c.Set(record, "bars_only", OwnedValue::Bool(true));
            c.Set(record, "event_height", c.Global("event_height_min"));
        }
        return record;
    }
    // The table of `rows` [start, end, start minute, end minute, title,
    // calendar], its blocks rebuilt by the strip.
    void Events(const std::vector<std::vector<OwnedValue>>& rows) {
        std::vector<OwnedValue> table;
        for (const auto& r : rows)
            table.push_back(OwnedValue::Array(
                {r[0], r[1], r[2], r[3], r[4], "", r[5], OwnedValue::Bool(false), OwnedValue::Bool(true)}));
        c.Set(holder, "calendar_event", calendartest::ArrayOf(table));
        Raise(Strip(), 7, 10);  // the strip's rebuild
        c.CallAs(Strip(), "sc_ob_day_process_drawing");
    }
    void Raise(double id, int type, int subtype) {
        CInstance* inst = CInstance::Find(int(id));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, type, subtype);
    }
    // The blocks, by title.
    std::vector<double> Blocks() {
        std::vector<double> all;
        const double n = R(c.h.CallBuiltin("instance_number", {c.Object("ob_day_calendar_event")}));
        for (int i = 0; i < int(n); ++i)
            all.push_back(R(c.h.CallBuiltin("instance_find", {c.Object("ob_day_calendar_event"), i})));
        return all;
    }
    double BlockTitled(const std::string& title) {
        for (double b : Blocks())
            if (c.Var(b, "title").Text() == title) return b;
        ADD_FAILURE() << "no block " << title;
        return -1;
    }
    // Part `j` of a block's draw_array as its eight numbers.
    std::vector<double> Part(double block, int j = 0) {
        const OwnedValue parts = c.Var(block, "draw_array");
        std::vector<double> out;
        if (j >= c.Length(parts)) return out;
        const OwnedValue p = c.At(parts, j);
        for (int k = 0; k < c.Length(p); ++k) out.push_back(R(c.At(p, k)));
        return out;
    }
};

class DayWeek : public ::testing::Test, protected DayWeekRun {};

struct PagingCase {
    const char* name;
    int y, m, d, days;
    int sign;  // the button: +1 forward, -1 back
};

TEST_F(DayWeek, TheShownDaysAndPagingFollowTheCalendarAcrossMonthsYearsAndClockChanges) {
    Begin("America/New_York");
    const std::vector<PagingCase> cases = {
        {"week, Sunday of a clock change, forward", 2025, 3, 9, 7, +1},
        {"week, Wednesday after the clock goes back, back", 2025, 11, 5, 7, -1},
        {"week across New Year, forward", 2025, 12, 31, 7, +1},
        {"day, the clock change, back", 2025, 3, 9, 1, -1},
        {"day, leap day, forward", 2024, 2, 29, 1, +1},
        {"a damaged count is a week", 2025, 6, 4, 3, +1},
    };
    std::ostringstream program;
    program << "import datetime\n";
    for (const PagingCase& k : cases) {
        const int shown = k.days == 1 ? 1 : 7;
        program << "d = datetime.date(" << k.y << "," << k.m << "," << k.d << ")\n"
                << "s = d - datetime.timedelta(days=" << (shown == 7 ? "d.weekday()" : "0") << ")\n"
                << "n = d + datetime.timedelta(days=" << k.sign * shown << ")\n"
                << "t = n - datetime.timedelta(days=" << (shown == 7 ? "n.weekday()" : "0") << ")\n"
                << "print(s, n, t)\n";
    }
    std::istringstream oracle(kvtest::Python(program.str()));
    for (const PagingCase& k : cases) {
        std::string start, paged, pagedStart;
        oracle >> start >> paged >> pagedStart;
        Enter(k.days, Day(k.y, k.m, k.d));
        EXPECT_EQ(c.Num(Days(), "days"), k.days == 1 ? 1 : 7) << k.name;
        EXPECT_EQ(Ymd(c.Num(Days(), "view_start_date")), start) << k.name;
        Press(c.Num(Days(), k.sign > 0 ? "forward_id" : "back_id"));
        EXPECT_EQ(Ymd(c.Num(Persistent(), "view_date")), paged) << k.name;
        const double first = c.Num(Days(), "view_start_date");
        EXPECT_EQ(Ymd(first), pagedStart) << k.name;
        EXPECT_EQ(first, std::floor(first)) << k.name;  // a whole day number
        // Back where it came from.
        Press(c.Num(Days(), k.sign > 0 ? "back_id" : "forward_id"));
        EXPECT_EQ(Ymd(c.Num(Days(), "view_start_date")), start) << k.name;
    }
}

TEST_F(DayWeek, TodayMovesTheRangeOnlyWhenTodayIsNotShownAndAlwaysSaves) {
    Begin();
    const double today = c.Global("today");
    Enter(7, today);
    const double strip = Strip(), area = Area();
    c.Set(area, "draw_y_offset", -7);
    c.Set(strip, "show_day_selection", OwnedValue::Bool(false));
    Press(c.Num(Days(), "today_id"));
    EXPECT_EQ(c.Num(area, "draw_y_offset"), -7);  // no move: the parts keep their scroll
    EXPECT_TRUE(c.Num(strip, "show_day_selection") > 0.5);
    Press(c.Num(Days(), "forward_id"));
    EXPECT_EQ(c.Num(Persistent(), "view_date"), R(c.h.CallBuiltin("date_inc_day", {today, 7})));
    c.Set(area, "draw_y_offset", -7);
    Press(c.Num(Days(), "today_id"));
    EXPECT_EQ(c.Num(Persistent(), "view_date"), today);
    EXPECT_EQ(c.Num(area, "draw_y_offset"), 0);
    EXPECT_LE(c.Num(Days(), "view_start_date"), today);
    EXPECT_GT(c.Num(Days(), "view_start_date") + 7, today);
}

// A page (the arrows, Today from another week) replans the new range, then
// rebuilds the strip's event blocks, whose rebuild replans once more: fully
// when the account's first rebuild is still to come.
TEST_F(DayWeek, PagingReplansTheNewRangeThenTheRebuildReplansAgain) {
    Begin();
    const double today = c.Global("today");
    Enter(7, today);
    apptest::ScriptWatch watch;
    const apptest::Calls& replans = watch.Through("sc_ai_change");
    using Calls = apptest::Calls;
    const Calls plain = {{"0", "0"}, {"0", "0"}};
    const struct {
        const char* control;
        bool first;  // the account's first rebuild
        Calls want;
    } pages[] = {
        {"forward_id", false, plain}, {"back_id", false, plain}, {"back_id", true, {{"0", "0"}, {"1", "1"}}},
        {"today_id", false, plain},  // from the week before today's
        {"today_id", false, {}},     // today shown: no new range
    };
    for (const auto& p : pages) {
        c.Set(holder, "uninitiated", OwnedValue::Bool(p.first));
        const size_t before = replans.size();
        Press(c.Num(Days(), p.control));
        EXPECT_EQ(Calls(replans.begin() + long(before), replans.end()), p.want) << p.control;
    }
}

TEST_F(DayWeek, PagingSavesTheViewDateThatTheLoaderReadsBack) {
    Begin();
    // A student's loader goes back to the saved room.
    c.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "alice", "pw"})}));
    const double start = Day(2025, 1, 29);
    Enter(7, start);
    Press(c.Num(Days(), "forward_id"));
    const double paged = c.Num(Persistent(), "view_date");
    EXPECT_EQ(Ymd(paged), "2025-02-05");
    c.Set(Persistent(), "view_date", 0);
    c.Set(Persistent(), "days", 1);
    c.h.CallScript("sc_load_view");
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(c.Num(Persistent(), "view_date"), paged);
    EXPECT_EQ(c.Num(Persistent(), "days"), 7);
    EXPECT_EQ(c.h.RoomName(), "rm_day_week");
}

TEST_F(DayWeek, TheZoomTogglesOfTheDayViewSetTheScaleAndTheFilterFollowsThePermission) {
    Begin();
    c.SetGlobal("day_display_type", "24");
    Enter(1, Day(2025, 1, 6));
    ASSERT_TRUE(c.h.StepFrames(1));
    const double strip = Strip();
    EXPECT_DOUBLE_EQ(c.Num(strip, "minute_w"), c.Num(strip, "w") / 1440);
    EXPECT_EQ(c.Num(c.Num(Days(), "toggle_24_id"), "color"), c.Global("accent"));
    Press(c.Num(Days(), "toggle_school_id"));
    EXPECT_EQ(c.h.Global("day_display_type").Text(), "school");
    const double span = c.Global("school_end_time_default") - c.Global("school_start_time_default");
    EXPECT_DOUBLE_EQ(c.Num(strip, "minute_w"), c.Num(strip, "w") / span);
    EXPECT_EQ(c.Num(c.Num(Days(), "toggle_24_id"), "color_background"), c.Global("accent"));
    EXPECT_EQ(c.Num(c.Num(Days(), "toggle_school_id"), "outline"), -1);

    // A student without permission 9: the tick is undone in the same step.
    const double box = c.Num(Days(), "only_due_dates_id");
    c.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "alice", "pw"})}));
    c.SetGlobal("permissions", OwnedValue::Array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    c.Set(box, "value", OwnedValue::Bool(true));
    c.Set(box, "change", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_FALSE(c.Num(box, "value") > 0.5);
    EXPECT_FALSE(c.Global("only_due_dates_in_day_view") > 0.5);
    // A teacher looking at the student's calendar may.
    c.SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(true));
    c.Set(box, "value", OwnedValue::Bool(true));
    c.Set(box, "change", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_TRUE(c.Global("only_due_dates_in_day_view") > 0.5);
    EXPECT_FALSE(c.Num(box, "change") > 0.5);
    c.SetGlobal("only_due_dates_in_day_view", OwnedValue::Bool(false));
}

struct TitleCase {
    const char* name;
    int days, y, m, d;
    std::vector<std::string> wordings;  // longest first
};

TEST_F(DayWeek, TheTitleTakesTheLongestWordingThatFitsAndNeverFallsBelowTheLast) {
    Begin();
    const std::vector<TitleCase> cases = {
        {"a week in one month", 7, 2025, 1, 8, {"January 6 - 12, 2025", "Jan 6 - 12, 2025", "Jan 6 - 12"}},
        {"a week of two months",
         7,
         2025,
         1,
         29,
         {"January 27 - February 2, 2025", "Jan 27 - February 2, 2025", "Jan 27 - February 2"}},
        {"a week across New Year",
         7,
         2026,
         1,
         1,
         {"December 29 - January 4, 2026", "Dec 29 - January 4, 2026", "Dec 29 - January 4"}},
        {"a Sunday", 1, 2025, 1, 5, {"Sunday, January 5, 2025", "Sunday, January 5", "Sunday, Jan 5", "Sun, Jan 5"}},
    };
    for (const TitleCase& k : cases) {
        Enter(k.days, Day(k.y, k.m, k.d));
        const double days = Days();
        const double forward = c.Num(days, "forward_id"), box = c.Num(days, "only_due_dates_id");
        c.Set(forward, "x", 100);
        c.Set(forward, "w", 40);
        c.Set(box, "w", 60);
        double reserved = 140 + 60;
        if (k.days == 1) {
            c.Set(c.Num(days, "toggle_school_id"), "w", 30);
            c.Set(c.Num(days, "toggle_24_id"), "w", 50);
            reserved += Width("font_button", "Zoom:") + 5 + 30 + 50 + 15;
        }
        const double picker = One("ob_view_picker");
        for (size_t i = 0; i <= k.wordings.size(); ++i) {
            // Exactly wide enough for wording i, or 1 pixel short of the last.
            const bool tooNarrow = i == k.wordings.size();
            const std::string& fits = k.wordings[tooNarrow ? i - 1 : i];
            const double free = Width("font_button_bold", fits) + 15 - (tooNarrow ? 1 : 0);
            c.Set(picker, "x", reserved + free);
            ASSERT_TRUE(c.h.StepFrames(1));
            EXPECT_EQ(c.Var(days, "days_title").Text(), fits) << k.name << " width for " << i;
        }
    }
}

TEST_F(DayWeek, TheWeekLayoutTakesTheLowestFreeRowsOverTheShownDays) {
    Begin();
    const double V = Day(2025, 1, 6);  // a Monday
    Enter(7, V);
    const double strip = Strip(), days = Days();
    const double normal = Calendar(0), thin = Calendar(1, true), later = Calendar(2);
    const double hmin = c.Global("event_height_min"), hmax = c.Global("event_height_max");
    c.Set(strip, "w", 700);
    ASSERT_TRUE(c.h.StepFrames(1));
    std::vector<std::vector<OwnedValue>> rows = {
        {V + 2, V + 4, 0, 1439, "mid", normal},
        {V - 3, V + 9, 0, 1439, "long", normal},
        {V + 5, V + 5, 60, 120, "a", thin},
        {V + 5, V + 5, 600, 700, "b", thin},
    };
    for (int i = 0; i < 13; ++i) rows.push_back({V, V, 0, 60, ("m" + std::to_string(100 + i)).c_str(), later});
    Events(rows);
    c.Set(days, "view_start_date", V);
    c.h.CallBuiltin("variable_instance_set", {strip, "w", 700});
    c.CallAs(strip, "sc_ob_day_process_drawing");

    // The long event sorts first (its start is earliest), mid after it.
    const std::vector<double> longPart = Part(BlockTitled("long"));
    EXPECT_EQ(longPart, (std::vector<double>{1, hmax, 698, 1, 1, 0, 0, 6}));
    const std::vector<double> mid = Part(BlockTitled("mid"));
    EXPECT_EQ(mid, (std::vector<double>{201, 2 * (hmin + 2) + hmax, 298, 0, 0, 2, 2, 4}));
    EXPECT_EQ(Part(BlockTitled("a"))[5], 2);  // below long's two rows
    EXPECT_EQ(Part(BlockTitled("b"))[5], 3);  // minimised: one row each
    // Twelve two-row blocks take rows 2 .. 24 around long's rows 0 and 1
    // (the 12th fits at 24 without a test); every later one also takes 24.
    for (int i = 0; i < 13; ++i) {
        const double row = Part(BlockTitled("m" + std::to_string(100 + i)))[5];
        EXPECT_EQ(row, std::min(2 + 2 * i, 24)) << i;
    }
    // The pass over the same blocks again gives the same parts.
    c.CallAs(strip, "sc_ob_day_process_drawing");
    EXPECT_EQ(Part(BlockTitled("mid")), mid);
    // The occupancy of Monday: rows 0 .. 25 taken.
    EXPECT_EQ(R(c.At(c.Var(days, "calendar_fill"), 0)), double((1u << 26) - 1));
    EXPECT_EQ(c.Num(days, "event_counter"), 17);
}

// The pass hands every block, in its order, to the row layout of the shown
// days, with the blocks laid out before it and itself last.
TEST_F(DayWeek, TheLayoutPassLaysEachBlockOutInOrderAgainstTheBlocksBeforeIt) {
    Begin();
    const double V = Day(2025, 1, 6);  // a Monday
    const double normal = Calendar(0);
    const std::vector<std::vector<OwnedValue>> rows = {
        {V, V, 600, 660, "a", normal}, {V, V, 660, 720, "b", normal}, {V, V, 661, 700, "c", normal}};
    using Calls = apptest::Calls;
    const Calls three = {{"[1]"}, {"[2]"}, {"[3]"}};
    c.SetGlobal("day_display_type", "24");
    for (const double days : {7.0, 1.0}) {
        SCOPED_TRACE(days);
        Enter(days, V);
        Events(rows);
        apptest::ScriptWatch watch;
        const Calls& week = watch.Through("sc_ob_day_event_process");
        const Calls& single = watch.Through("sc_ob_day_event_process_single");
        c.Set(Strip(), "w", 1440);
        c.Set(Strip(), "minute_w", 1);
        c.CallAs(Strip(), "sc_ob_day_process_drawing");
        EXPECT_EQ(week, days == 7 ? three : Calls{});
        EXPECT_EQ(single, days == 1 ? three : Calls{});
        std::vector<double> got;
        for (const char* title : {"a", "b", "c"}) got.push_back(Part(BlockTitled(title))[5]);
        // The week: one day's column each, rows stacked; the day: by time,
        // c clear of a (661 > 660) but not of b.
        EXPECT_EQ(got, days == 7 ? (std::vector<double>{0, 2, 4}) : (std::vector<double>{0, 2, 0}));
        if (days == 1) {
            EXPECT_EQ(Part(BlockTitled("a"))[0], 600);
        }
    }
}

// An account with nothing to plan has no planning range; the strip's
// rebuild still lays its blocks out, without a resize or a pass by hand.
TEST_F(DayWeek, ARebuildWithoutAPlanningRangeLaysItsBlocksOut) {
    Begin();
    const double V = Day(2025, 1, 6);  // a Monday
    Enter(7, V);
    const double normal = Calendar(0);
    c.Set(Strip(), "w", 700);
    ASSERT_TRUE(c.h.StepFrames(1));
    c.Set(holder, "calendar_event",
          calendartest::ArrayOf({OwnedValue::Array(
              {V + 2, V + 4, 0, 1439, "mid", "", normal, OwnedValue::Bool(false), OwnedValue::Bool(true)})}));
    Raise(Strip(), 7, 10);
    const std::vector<double> mid = Part(BlockTitled("mid"));
    ASSERT_EQ(mid.size(), 8u);
    EXPECT_EQ(mid[0], 201);  // Wednesday's column of a 700-wide week
    EXPECT_EQ(mid[2], 298);  // three days wide
}

TEST_F(DayWeek, TheSortKeyOrdersByStartLengthPlaceAndTitleByteByByte) {
    EXPECT_EQ(v::EventSortKey(45000, 45000, 0, "x"), "45000.90x");
    EXPECT_EQ(v::EventSortKey(45000, 45002, 0, "x"), "45000.30x");
    EXPECT_EQ(v::EventSortKey(45000, 45000 + 180, 0, "x"), "45000.00x");
    EXPECT_EQ(v::EventSortKey(45000, 45000 + 9, 1, ""), "45100.09");
    EXPECT_EQ(v::EventSortKey(45000, 45000 + 8, 0, ""), "45000.10");
    EXPECT_LT(v::EventSortKey(45000, 45000, 0, "Zed"), v::EventSortKey(45000, 45000, 0, "apple"));
    EXPECT_LT(v::EventSortKey(45150, 45150, 0, "a"), v::EventSortKey(45000, 45000, 2, "a"));
}

struct SingleCase {
    const char* name;
    bool zoom24;
    double w, minuteW;
    double startTime, endTime;
    std::vector<double> want;  // x, width, left, right, row
};

TEST_F(DayWeek, TheSingleDayLayoutPlacesByTimeAndClipsToTheSchoolDay) {
    v::RowGeometry g;
    g.days = 1;
    g.viewStart = 45000;
    g.heightMin = 10;
    g.heightMax = 20;
    g.schoolStart = 480;
    g.schoolEnd = 900;
    const std::vector<SingleCase> cases = {
        {"24: inside", true, 1440, 1, 600, 660, {600, 60, 0, 0, 0}},
        {"school: starts before school", false, 840, 2, 420, 540, {0, 120, 1, 0, 0}},
        {"school: ends after school", false, 840, 2, 840, 960, {720, 120, 0, 1, 0}},
        {"school: over before school", false, 840, 2, 300, 400, {0, -160, 1, 0, 0}},
    };
    for (const SingleCase& k : cases) {
        g.wholeDay = k.zoom24;
        g.width = k.w;
        g.minuteW = k.minuteW;
        v::DayEvent e{45000, 45000, k.startTime, k.endTime};
        const std::vector<v::EventPart> p = v::LayoutSingle(e, {}, g);
        ASSERT_EQ(p.size(), 1u) << k.name;
        EXPECT_EQ((std::vector<double>{p[0].x, p[0].w, double(p[0].left), double(p[0].right), p[0].row}), k.want)
            << k.name;
    }
    // Rows: 600-660 row 0; 660-720 overlaps it (ends included): row 2;
    // 661-700 misses the first, overlaps the second: row 0.
    g.wholeDay = true, g.width = 1440, g.minuteW = 1;
    std::vector<v::DayEvent> es = {
        {45000, 45000, 600, 660}, {45000, 45000, 660, 720}, {45000, 45000, 661, 700}, {44990, 45010, 0, 0}};
    std::vector<const v::DayEvent*> earlier;
    std::vector<double> rows;
    for (v::DayEvent& e : es) {
        const std::vector<v::EventPart> p = v::LayoutSingle(e, earlier, g);
        ASSERT_EQ(p.size(), 1u);
        e.placed = true, e.row = p[0].row;
        rows.push_back(p[0].row);
        earlier.push_back(&e);
    }
    EXPECT_EQ(rows, (std::vector<double>{0, 2, 0, 4}));
    // A middle day of a long event: the whole width, both ends open.
    const std::vector<v::EventPart> middle = v::LayoutSingle(es[3], {}, g);
    EXPECT_EQ(middle[0].x, 0);
    EXPECT_EQ(middle[0].w, 1440);
    EXPECT_TRUE(middle[0].left && middle[0].right);
    // Not on the shown day: no part.
    EXPECT_TRUE(v::LayoutSingle({44000, 44001, 0, 10}, {}, g).empty());
    // A school day of no length is laid out as the whole day.
    EXPECT_TRUE(v::WholeDayAxis(false, 600, 600));
    EXPECT_TRUE(v::WholeDayAxis(false, 600, 500));
    EXPECT_FALSE(v::WholeDayAxis(false, 480, 900));
}

TEST_F(DayWeek, TheRebuildMakesABlockForEveryShownRowWithTheReadOnlyRules) {
    Begin();
    const double V = Day(2025, 1, 6);
    Enter(7, V);
    const double normal = Calendar(0), hidden = Calendar(1), ical = Calendar(2);
    c.Set(hidden, "show", OwnedValue::Bool(false));
    c.Set(ical, "google", OwnedValue::Bool(true));
    c.Set(holder, "earliest_course_date", -1);
    c.Set(holder, "latest_course_date", -1);
    const double impactful = c.Global("impactful_id");
    Events({{V, V, 600, 660, "a", normal},
            {V, V, 0, 100, "hidden", hidden},
            {-1, -1, 0, 100, "deleted", normal},
            {V + 30, V + 30, 0, 100, "far", normal},
            {V + 1, V + 1, 0, 100, "ical", ical},
            {V + 2, V + 2, 0, 1439, "no school", impactful},
            {V + 3, V + 3, 1080, 1140, "evening", normal},
            {V + 3, V + 3, 1000, 300, "night", normal}});
    std::vector<std::string> titles;
    for (double b : Blocks()) titles.push_back(c.Var(b, "title").Text());
    std::sort(titles.begin(), titles.end());
    // School zoom: the row from after school to before it goes; with no
    // planning range only the shown week counts.
    EXPECT_EQ(titles, (std::vector<std::string>{"a", "evening", "ical", "no school"}));
    EXPECT_EQ(c.Num(BlockTitled("a"), "calendar_event_index"), 0);
    EXPECT_FALSE(c.Num(BlockTitled("a"), "readonly") > 0.5);
    EXPECT_TRUE(c.Num(BlockTitled("ical"), "readonly") > 0.5);
    EXPECT_FALSE(c.Num(BlockTitled("no school"), "readonly") > 0.5);  // a teacher
    // A planning range brings in the far event; a student without
    // permission 5 cannot edit the no-school event.
    c.Set(holder, "earliest_course_date", V);
    c.Set(holder, "latest_course_date", V + 60);
    c.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "alice", "pw"})}));
    c.SetGlobal("permissions", OwnedValue::Array({0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    c.SetGlobal("day_display_type", "24");
    // An edit on a block goes back to the table with the rebuild.
    c.Set(BlockTitled("a"), "title", "renamed");
    Raise(Strip(), 7, 10);
    EXPECT_EQ(c.Titles(holder)[0], "renamed");
    EXPECT_EQ(Blocks().size(), 6u);
    EXPECT_TRUE(c.Num(BlockTitled("no school"), "readonly") > 0.5);
    EXPECT_FALSE(c.Num(BlockTitled("renamed"), "readonly") > 0.5);
    c.SetGlobal("day_display_type", "school");
    // Paging with the button rebuilds the blocks for the new week.
    c.Set(holder, "earliest_course_date", -1);
    c.Set(holder, "latest_course_date", -1);
    c.h.CallBuiltin("instance_destroy", {c.Object("ob_day_calendar_event")});
    c.h.CallBuiltin("instance_destroy", {c.Object("ob_window_statement")});
    ASSERT_TRUE(c.h.StepFrames(1));
    Events({{V + 8, V + 8, 600, 660, "next week", normal}});
    EXPECT_EQ(Blocks().size(), 0u);
    Press(c.Num(Days(), "forward_id"));
    ASSERT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(c.Var(Blocks()[0], "title").Text(), "next week");
}

TEST_F(DayWeek, AClickOnEmptyStripAddsAnEventAndADragStretchesIt) {
    Begin();
    const double V = Day(2025, 1, 6);
    Enter(7, V);
    const double strip = Strip();
    c.Set(strip, "x", 300);
    c.Set(strip, "y", 200);
    c.Set(strip, "w", 700);
    ASSERT_TRUE(c.h.StepFrames(1));
    c.Set(holder, "calendar_event", OwnedValue::Array({}));
    const double details = One("ob_calendar_event_details");
    // Wednesday.
    c.h.Click(300 + 250, 210);
    ASSERT_TRUE(c.h.StepFrames(2));
    OwnedValue table = c.Var(holder, "calendar_event");
    ASSERT_EQ(c.Length(table), 1);
    EXPECT_EQ(R(c.At(c.At(table, 0), 0)), V + 2);
    EXPECT_EQ(R(c.At(c.At(table, 0), 6)), c.Global("neutral_id"));
    // With the pop-up open a second click adds nothing.
    c.h.Click(300 + 450, 210);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(c.Length(c.Var(holder, "calendar_event")), 1);
    c.Set(details, "active_event", -4);
    // A press on Tuesday dragged to Thursday: one event over the three days.
    c.h.Push(apptest::MotionEvent(300 + 150, 210));
    c.h.Push(apptest::LeftButtonEvent(300 + 150, 210, true));
    ASSERT_TRUE(c.h.StepFrames(2));
    for (int x = 160; x <= 350; x += 30) {
        c.h.Push(apptest::MotionEvent(300 + x, 212));
        ASSERT_TRUE(c.h.StepFrames(1));
    }
    c.h.Push(apptest::LeftButtonEvent(300 + 350, 212, false));
    ASSERT_TRUE(c.h.StepFrames(2));
    const double added = c.Num(details, "active_event");
    ASSERT_TRUE(c.Exists(added));
    EXPECT_EQ(c.Num(added, "start_date"), V + 1);
    EXPECT_EQ(c.Num(added, "end_date"), V + 3);
    EXPECT_FALSE(c.Num(strip, "mouse_still_down") > 0.5);
}

TEST_F(DayWeek, SchoolWorkBlocksStackByDayAndMinuteWithTheirHeights) {
    Begin();
    const double V = Day(2025, 1, 6);
    EnterArea(V, 40);
    const double area = Area();
    struct Planned {
        double day, minute;
        double id = -1;
    };
    std::vector<Planned> chores = {{V + 1, 480}, {V + 1, 420}, {V, 900}, {V + 1, -5}};
    for (Planned& k : chores) k.id = Chore(k.day, k.minute);
    c.Set(area, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    const double ehm = c.Global("event_height_max"), mid = c.Global("height_mid");
    const double h = mid + ehm + 5;
    for (const Planned& k : chores) EXPECT_EQ(c.Num(k.id, "h"), h);
    const double dayW = c.Num(area, "day_w");
    EXPECT_EQ(c.Num(chores[2].id, "y"), 5);
    EXPECT_EQ(c.Num(chores[2].id, "x"), 5);
    // Tuesday: the negative minute first, then 420, then 480.
    EXPECT_EQ(c.Num(chores[3].id, "y"), 5);
    EXPECT_EQ(c.Num(chores[1].id, "y"), 5 + h + 5);
    EXPECT_EQ(c.Num(chores[0].id, "y"), 5 + 2 * (h + 5));
    EXPECT_EQ(c.Num(chores[0].id, "x"), dayW + 5);
    EXPECT_EQ(c.Num(area, "surface_total_h"), std::max(40.0, 5 + 3 * (h + 5)));
    // The scroll clamp.
    c.Set(area, "draw_y_offset", -1000);
    Raise(area, 2, 0);
    EXPECT_EQ(c.Num(area, "draw_y_offset"), 40 - c.Num(area, "surface_total_h"));
}

// The school-work order: entries [key, id] whose key is the day's text and
// the start minute in five digits, compared by the keys' values; a column
// scrolled 30 up starts 25 above the area with the same content height.
TEST_F(DayWeek, SchoolWorkKeysCompareAsNumbersAndTheScrollShiftsTheColumns) {
    Begin();
    const auto compare = [&](const char* a, const char* b) {
        return R(c.h.CallScript("days_bottom_key_compare", {OwnedValue::Array({a, 1}), OwnedValue::Array({b, 2})}));
    };
    EXPECT_EQ(compare("4566300420", "4566300480"), -60);
    EXPECT_EQ(compare("4566400000", "4566301439"), 98561);  // the next day after any minute
    EXPECT_EQ(compare("4566300480", "4566300480"), 0);
    const double V = Day(2025, 1, 6);
    EnterArea(V, 40);
    const double area = Area();
    // Made out of order: Tuesday 480, Monday 600, Tuesday 420.
    const double late = Chore(V + 1, 480), monday = Chore(V, 600), early = Chore(V + 1, 420);
    c.Set(area, "draw_y_offset", -30);
    c.Set(area, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    const double h = c.Num(late, "h");
    EXPECT_EQ(c.Num(monday, "y"), -25);
    EXPECT_EQ(c.Num(early, "y"), -25);
    EXPECT_EQ(c.Num(late, "y"), -25 + h + 5);
    EXPECT_EQ(c.Num(area, "surface_total_h"), std::max(40.0, 5 + 2 * (h + 5)));
}

// A page's many new blocks on the program's own clock: each frame paints at
// least its share of their first pictures, and within a few frames every
// block is painted and shows in the area.
TEST_F(DayWeek, ManyNewBlocksArePaintedOverTheNextFramesAndAllShow) {
    Begin("UTC", false);
    const double V = Day(2025, 1, 6);
    EnterArea(V, 400);
    const double area = Area();
    std::vector<double> chores;
    for (int i = 0; i < 140; ++i) chores.push_back(Chore(V + i % 7, 10 * (i / 7)));
    PointerAt(1, 1);  // over no block: none is drawn hovered
    c.Set(area, "update", OwnedValue::Bool(true));
    auto painted = [&] {
        int n = 0;
        for (double k : chores) n += c.Num(k, "surface") != -1;
        return n;
    };
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_GE(painted(), v::kFirstPaintsAFrame);
    int frames = 1;
    while (painted() < int(chores.size()) && frames < 30) {
        ASSERT_TRUE(c.h.StepFrames(1));
        ++frames;
    }
    EXPECT_EQ(painted(), int(chores.size()));
    EXPECT_LE(frames, int(chores.size()) / v::kFirstPaintsAFrame + 1);
    ASSERT_TRUE(c.h.StepFrames(1));
    // Every shown chore's header band in the window (no tasks: done, its colour
    // halfway to the palette's).
    const double header =
        R(c.h.CallBuiltin("merge_color", {c.Global("primary"), c.Num(One("ob_chores"), "color"), 0.5}));
    const double ax = c.Num(area, "x"), ay = c.Num(area, "y");
    for (double k : chores) {
        if (c.Num(k, "y") + 3 >= c.Num(area, "h")) continue;  // below the area's view
        const int x = int(ax + c.Num(k, "x") + 20), y = int(ay + c.Num(k, "y") + 3);
        EXPECT_EQ(apptest::SurfacePixel(c.h, "chore", x, y), apptest::RgbText(header)) << x << "," << y;
    }
}

TEST_F(DayWeek, HourLabelsStepAndAlignByTheWidthOfAnHour) {
    // Wide: every hour, the first flush left, the last flush right.
    std::vector<v::HourLabel> l = v::HourLabels(0, 2400, 0, 24, 40);
    ASSERT_EQ(l.size(), 25u);
    EXPECT_EQ(l.front().align, 0);
    EXPECT_EQ(l.back().align, 2);
    EXPECT_EQ(l.front().text, "12AM");
    EXPECT_EQ(l[12].text, "12PM");
    EXPECT_EQ(l[13].text, "1PM");
    EXPECT_EQ(l[8].text, "8AM");
    EXPECT_EQ(l.back().text, "12AM");
    // 40 pixels an hour: 2-hour steps; the second and second-to-last drop
    // (1.5 x 40 + 4 > 40).
    l = v::HourLabels(0, 960, 0, 24, 40);
    std::vector<int> hours;
    for (const auto& x : l) hours.push_back(x.hour);
    EXPECT_EQ(hours, (std::vector<int>{0, 4, 6, 8, 10, 12, 14, 16, 18, 20, 24}));
    // 20 pixels an hour: 3-hour steps.
    l = v::HourLabels(0, 480, 0, 24, 40);
    hours.clear();
    for (const auto& x : l) hours.push_back(x.hour);
    EXPECT_EQ(hours, (std::vector<int>{0, 6, 9, 12, 15, 18, 24}));
    // School 8:30 to 15:00: 9AM centred first, 3PM flush right last.
    l = v::HourLabels(100, 650, 8.5, 15, 40);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.front().text, "9AM");
    EXPECT_EQ(l.front().align, 1);
    EXPECT_EQ(l.front().px, 150);
    EXPECT_EQ(l.back().text, "3PM");
    EXPECT_EQ(l.back().align, 2);
    EXPECT_TRUE(v::HourLabels(0, 500, 10, 10, 40).empty());
}

TEST_F(DayWeek, HoursOutsideSchoolAndHatching) {
    using I = std::vector<double>;
    EXPECT_EQ(v::NonSchoolIntervals(480, 900, {}), (I{0, 480, 900, 1440}));
    EXPECT_EQ(v::NonSchoolIntervals(480, 900, {600, 630, 720, 750}), (I{0, 480, 600, 630, 720, 750, 900, 1440}));
    // A break from before school start moves the start; one past the end
    // moves the end.
    EXPECT_EQ(v::NonSchoolIntervals(480, 900, {450, 500, 880, 950}), (I{0, 500, 880, 1440}));
    // A band 100 wide and 300 high: 40 lines, k = 0 .. 390.
    const std::vector<v::Line> lines = v::HatchLines(10, 100, 300);
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines[0].x0, 10);
    EXPECT_EQ(lines[5].x0, 60);  // k = 50 < bw: from the top edge to the left edge
    EXPECT_EQ(lines[5].y1, 50);
    EXPECT_EQ(lines[20].x0, 110);  // k = 200: right edge to left edge
    EXPECT_EQ(lines[20].y0, 100);
    EXPECT_EQ(lines[39].x1, 10 + 390 - 300);  // k > hh: to the bottom edge
    EXPECT_EQ(lines[39].y1, 300);
    // Wider than high: up to k < hh + bw, first-case lines below the band.
    const std::vector<v::Line> wide = v::HatchLines(0, 300, 100);
    ASSERT_EQ(wide.size(), 40u);
    EXPECT_EQ(wide[15].y1, 150);
    // No width or no height: nothing.
    EXPECT_TRUE(v::HatchLines(0, 0, 100).empty());
    EXPECT_TRUE(v::HatchLines(0, -5, 100).empty());
    EXPECT_TRUE(v::HatchLines(0, 100, 0).empty());
}

TEST_F(DayWeek, TheWeekViewPaintsDaysOffTodayAndTheSelectedDay) {
    Begin();
    const double today = c.Global("today");
    c.SetGlobal("weekday_off_default",
                OwnedValue::Array({OwnedValue::Bool(true), OwnedValue::Bool(false), OwnedValue::Bool(false),
                                   OwnedValue::Bool(false), OwnedValue::Bool(false), OwnedValue::Bool(false),
                                   OwnedValue::Bool(true)}));
    Enter(7, today);
    const double strip = Strip(), area = Area(), days = Days();
    const double first = c.Num(days, "view_start_date");
    c.Set(days, "x", 300);
    c.Set(days, "w", 700);
    c.Set(strip, "x", 300);
    c.Set(strip, "y", 200);
    c.Set(strip, "w", 700);
    c.Set(area, "x", 300);
    c.Set(area, "y", 300);
    c.Set(area, "w", 700);
    c.Set(area, "h", 400);
    c.Set(Persistent(), "view_date", first + 2);
    c.Set(strip, "show_day_selection", OwnedValue::Bool(true));
    c.h.CallBuiltin("variable_instance_set", {strip, "alarm", 1000});
    // A note on Tuesday in the strip, a chore on Monday in the area (made
    // after the rebuild, whose replan makes the chore blocks anew).
    const double note = Calendar(0);
    c.Set(note, "color", 0x3060C0);
    Events({{first + 1, first + 1, 0, 1439, "note", note}});
    const double chore = c.Create("ob_day_chore_event");
    c.h.CallBuiltin("instance_destroy", {c.Num(chore, "tasks_id")});
    c.Set(chore, "tasks_id", -4);
    c.Set(chore, "start_date", first);
    c.Set(chore, "start_time", 480);
    c.Set(chore, "w", 90);
    ASSERT_TRUE(c.h.StepFrames(3));
    const std::string accent = apptest::RgbText(c.Global("accent"));
    const std::string primary = apptest::RgbText(c.Global("primary"));
    // The selected day's frame runs down the left edge of Wednesday.
    EXPECT_EQ(apptest::SurfacePixel(c.h, "frame", 300 + 200, 500), accent);
    // Monday's area is plain; Sunday's column is hatched (a line crosses
    // its left part somewhere in a 10-pixel run).
    EXPECT_EQ(apptest::SurfacePixel(c.h, "plain", 300 + 50, 500), primary);
    bool hatched = false;
    for (int k = 0; k < 10 && !hatched; ++k)
        hatched = apptest::SurfacePixel(c.h, "hatch", 300 + 650 + k, 500) != primary;
    EXPECT_TRUE(hatched);
    // The blocks: the chore's rectangle 5 pixels into Monday's column, the
    // note one pixel into Tuesday's, below the strip's first row height.
    // (The chore's header band: with no chores to tick it counts as done,
    // its colour halfway to the palette's.)
    const double chores = One("ob_chores");
    const double header = R(c.h.CallBuiltin("merge_color", {c.Global("primary"), c.Num(chores, "color"), 0.5}));
    EXPECT_EQ(apptest::SurfacePixel(c.h, "chore", 300 + 20, 300 + 12), apptest::RgbText(header));
    const double top = 200 + c.Global("event_height_max");
    // (A note that ended before today is faded toward the palette.)
    const double noteColour =
        first + 1 < today ? R(c.h.CallBuiltin("merge_color", {0x3060C0, c.Global("primary"), 0.3})) : 0x3060C0;
    EXPECT_EQ(apptest::SurfacePixel(c.h, "note", 300 + 150, int(top) + 3), apptest::RgbText(noteColour));
    // Today's corner in the strip.
    const double d = today - first;
    EXPECT_EQ(apptest::SurfacePixel(c.h, "corner", int(300 + 100 * d + 3), 203), accent);
}

// The strip's bar and the school-work area's bar below it, where the room
// lays them out: both drawn whole, the strip's above the area's, with the
// strip's blocks all in sight as once they run past it, when a press on
// its lower arrow scrolls the strip.
TEST_F(DayWeek, TheStripsBarStandsAboveTheAreasBarAndScrollsOnceItsBlocksRunPastIt) {
    Begin();
    const double V = Day(2025, 1, 6);  // a Monday
    Enter(7, V);
    const double strip = Strip(), area = Area();
    const double later = Calendar(0);
    Events({{V, V, 0, 60, "one", later}});
    ASSERT_TRUE(c.h.StepFrames(3));
    const double stripBar = c.Num(strip, "scrollbar_id"), areaBar = c.Num(area, "scrollbar_id");
    const std::string accent = apptest::RgbText(c.Global("accent"));
    // The centres of a bar's two arrows, in accent when it is drawn.
    auto arrows = [&](double bar, const char* stem) {
        const int cx = int(c.Num(bar, "x") + 10), top = int(c.Num(bar, "y") + 10);
        const int bottom = int(c.Num(bar, "y") + c.Num(bar, "h") - 10);
        return std::make_pair(apptest::SurfacePixel(c.h, std::string(stem) + "_up", cx, top) == accent,
                              apptest::SurfacePixel(c.h, std::string(stem) + "_down", cx, bottom) == accent);
    };
    ASSERT_EQ(c.Num(stripBar, "x"), c.Num(areaBar, "x"));
    EXPECT_EQ(arrows(stripBar, "strip_fits"), std::make_pair(true, true));
    EXPECT_EQ(arrows(areaBar, "area").first, true);
    EXPECT_LE(c.Num(stripBar, "y") + c.Num(stripBar, "h"), c.Num(areaBar, "y"));
    // Thirteen events on Monday: the strip at its tallest and more below.
    std::vector<std::vector<OwnedValue>> rows;
    for (int i = 0; i < 13; ++i) rows.push_back({V, V, 0, 60, ("m" + std::to_string(100 + i)).c_str(), later});
    Events(rows);
    ASSERT_TRUE(c.h.StepFrames(3));
    ASSERT_GT(c.Num(strip, "surface_total_h"), c.Num(strip, "h"));
    EXPECT_EQ(arrows(stripBar, "strip_runs_over"), std::make_pair(true, true));
    EXPECT_EQ(arrows(areaBar, "area_below").first, true);
    EXPECT_LE(c.Num(stripBar, "y") + c.Num(stripBar, "h"), c.Num(areaBar, "y"));
    const double offset = c.Num(strip, "draw_y_offset");
    c.h.Click(int(c.Num(stripBar, "x") + 10), int(c.Num(stripBar, "y") + c.Num(stripBar, "h") - 10));
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_LT(c.Num(strip, "draw_y_offset"), offset);
}

struct WheelCase {
    const char* name;
    int x, y, notch;  // notch: +1 up (back), -1 down (forward)
    double moved;     // days the view date moves
};

TEST_F(DayWeek, TheWheelPagesOverTheViewColumnUnlessAPartCanScroll) {
    Begin();
    const double V = Day(2025, 1, 8);
    Enter(7, V);
    c.SetGlobal("calendar_course_selector_show", OwnedValue::Bool(false));
    const double strip = Strip(), area = Area();
    // The strip at y 200 .. 260, the area at 280 .. 680, both x 300 .. 1000,
    // neither with more to show; placed so again before each notch, as a
    // page lays the room out again (its own places, its own content).
    bool placed = false;
    const auto place = [&] {
        c.Set(strip, "x", 300);
        c.Set(strip, "y", 200);
        c.Set(strip, "w", 700);
        c.Set(area, "x", 300);
        c.Set(area, "y", 280);
        c.Set(area, "w", 700);
        c.Set(area, "h", 400);
        if (!placed) return;
        c.Set(strip, "surface_total_h", 60);
        c.Set(area, "surface_total_h", 400);
    };
    place();
    ASSERT_TRUE(c.h.StepFrames(2));
    c.Set(strip, "h", 60);
    c.Set(strip, "h_min", 60);
    c.Set(strip, "h_max", 60);
    placed = true;
    auto wheel = [&](int x, int y, int notch) {
        place();
        c.h.Push(apptest::MotionEvent(x, y));
        c.h.Push(apptest::WheelEvent(notch));
        ASSERT_TRUE(c.h.StepFrames(2));
    };
    const std::vector<WheelCase> cases = {
        {"down over the strip", 500, 230, -1, 7},        {"up over the area", 500, 400, +1, -7},
        {"over the header above", 500, 150, -1, 0},      {"left of the column", 200, 400, -1, 0},
        {"the band between the parts", 500, 270, -1, 7},
    };
    for (const WheelCase& k : cases) {
        const double before = c.Num(Persistent(), "view_date");
        wheel(k.x, k.y, k.notch);
        // (date_inc_day keeps the date's half second.)
        EXPECT_NEAR(c.Num(Persistent(), "view_date") - before, k.moved, 1e-3) << k.name;
        EXPECT_EQ(c.Num(Days(), "view_start_date"),
                  tavrin::views::FirstShownDay(
                      std::floor(c.Num(Persistent(), "view_date")),
                      int(R(c.h.CallBuiltin("date_get_weekday", {c.Num(Persistent(), "view_date")}))), 7))
            << k.name;
    }
    // A school-work area with more to show than it has room for keeps the
    // notch for its scroll bar; the band above it still pages.
    place();
    c.Set(area, "surface_total_h", 1000);
    const double before = c.Num(Persistent(), "view_date");
    c.h.Push(apptest::MotionEvent(500, 400));
    c.h.Push(apptest::WheelEvent(-1));
    c.Set(area, "update", OwnedValue::Bool(false));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_EQ(c.Num(Persistent(), "view_date"), before);
    // A dialog open: nothing pages.
    const double dialog = c.Create("ob_window_statement");
    ASSERT_TRUE(c.h.StepFrames(1));
    wheel(500, 270, -1);
    EXPECT_EQ(c.Num(Persistent(), "view_date"), before);
    c.h.CallBuiltin("instance_destroy", {dialog});
}

struct ClickCase {
    const char* name;
    bool permission5, permission6;
    const char* calendar;  // the global of the calendar added to, "" none
};

TEST(DayWeekClicks, AStudentsClickAddsToTheCalendarThePermissionsAllow) {
    const std::vector<ClickCase> cases = {
        {"neither permission", false, false, ""},
        {"no-school events only", true, false, "impactful_id"},
        {"notes", false, true, "neutral_id"},
    };
    for (const ClickCase& k : cases) {
        DayWeekRun r;
        r.Begin();
        r.c.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "alice", "pw"})}));
        r.c.SetGlobal("permissions", OwnedValue::Array({0, 0, 0, 0, 0, OwnedValue::Bool(k.permission5),
                                                        OwnedValue::Bool(k.permission6), 0, 0, 0}));
        const double V = r.Day(2025, 1, 6);
        r.Enter(7, V);
        const double strip = r.Strip();
        r.c.Set(strip, "x", 300);
        r.c.Set(strip, "y", 200);
        r.c.Set(strip, "w", 700);
        ASSERT_TRUE(r.c.h.StepFrames(1));
        r.c.Set(r.holder, "calendar_event", OwnedValue::Array({}));
        r.c.h.Click(300 + 650, 210);
        ASSERT_TRUE(r.c.h.StepFrames(2));
        const OwnedValue table = r.c.Var(r.holder, "calendar_event");
        if (std::string(k.calendar).empty()) {
            EXPECT_EQ(r.c.Length(table), 0) << k.name;
            continue;
        }
        ASSERT_EQ(r.c.Length(table), 1) << k.name;
        EXPECT_EQ(R(r.c.At(r.c.At(table, 0), 0)), V + 6) << k.name;  // Sunday
        EXPECT_EQ(R(r.c.At(r.c.At(table, 0), 6)), r.c.Global(k.calendar)) << k.name;
    }
}

TEST_F(DayWeek, TheDayViewHeaderDrawsItsHourTicksAndTheTitle) {
    Begin();
    c.SetGlobal("day_display_type", "24");
    Enter(1, Day(2025, 1, 6));
    const double days = Days(), strip = Strip();
    const double ehm = c.Global("event_height_max");
    c.Set(days, "x", 300);
    c.Set(days, "y", 100);
    c.Set(days, "w", 960);  // 40 pixels an hour
    c.Set(days, "h", 2 * ehm);
    c.Set(strip, "x", 300);
    c.Set(strip, "y", 100 + 2 * ehm);
    c.Set(strip, "w", 960);
    ASSERT_TRUE(c.h.StepFrames(3));
    const std::string ink = apptest::RgbText(c.Global("primary_inverse"));
    const int bottom = int(100 + 2 * ehm) - 2;
    // A tick at every labelled hour (a line on the pixel column left of its
    // x), none between them.
    auto column = [&](int x) {
        const std::string a = apptest::SurfacePixel(c.h, "tick", x - 1, bottom);
        return a == ink ? a : apptest::SurfacePixel(c.h, "tick", x, bottom);
    };
    EXPECT_EQ(column(300 + 40 * 12), ink);
    EXPECT_NE(column(300 + 40 * 12 + 20), ink);
    EXPECT_EQ(c.Var(days, "days_title").Text().rfind("Mon", 0), 0u);
}

// A page's first pictures: the first kFirstPaintsAFrame of a frame always
// go; after them only while the frame's work has taken less than the
// window; a new frame starts the count again.
TEST(FirstPictures, AFrameTakesItsShareThenWhatItsTimeAllows) {
    const int64_t savedStart = g_lasttime;
    auto frame = [](int64_t startedAgo) {
        g_GlobalGameFrame.fetch_add(1);
        g_lasttime = Timing_Time() - startedAgo;
    };
    auto fitting = [] {
        int n = 0;
        while (n < 1000 && v::FirstPaintFits()) ++n;
        return n;
    };
    frame(v::kFirstPaintWindow + 1000);  // already over its time
    EXPECT_EQ(fitting(), v::kFirstPaintsAFrame);
    EXPECT_FALSE(v::FirstPaintFits());
    frame(v::kFirstPaintWindow + 1000);
    EXPECT_EQ(fitting(), v::kFirstPaintsAFrame);
    // With time left every one fits.
    frame(-int64_t(60) * 1000 * 1000);
    EXPECT_EQ(fitting(), 1000);
    g_GlobalGameFrame.fetch_add(1);
    g_lasttime = savedStart;
}

}  // namespace
