// The scheduler's stated cases, each on a small hand-made school week:
// free time and weights, the day range, both planners, catching up, clock
// times and chore occurrences.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/scheduler/scheduler.h"
#include "runtime/game/game_assets.h"
#include "tests/tavrin_records/zone_pin.h"

namespace {

using tavrin::ChoreOccurrence;
using tavrin::Course;
using tavrin::ItemRow;
using tavrin::PlannerData;
using List = std::vector<double>;

// Dates are whole day numbers, so adding 1 gives the next day. In the week tables below, index 0
// is this Monday and index 6 the Sunday after it.
constexpr double kMonday = 45901;  // 1 September 2025
constexpr double kWednesday = kMonday + 2;
constexpr double kFriday = kMonday + 4;

// Each test gets a fresh fixture. The member saves the surrounding TZ when it is constructed,
// SetUp then pins UTC, and the member's destructor restores the old zone even when an assertion
// has failed.
class SchedulerCase : public ::testing::Test {
protected:
    void SetUp() override { m_zone.Pin("UTC"); }
    tavrintest::ZonePin m_zone;
};

// -1 stands for "no date", so a row made from minutes alone is neither due nor completed.
ItemRow Row(double minutes, double due = -1, double completed = -1) {
    ItemRow r;
    r.minutes = minutes, r.due = due, r.completed = completed;
    return r;
}

// A day's free time is a flat list of start and end minutes after midnight: {540, 720, 750, 960}
// is 9:00-12:00 and 12:30-16:00. Copying the view into a vector lets EXPECT_EQ compare and print
// it.
List DayList(const tavrin::FreeTable& t, size_t d) { return List(t.Day(d).begin(), t.Day(d).end()); }
List Times(std::span<const double> times) { return List(times.begin(), times.end()); }

// One automatic course from Monday to Sunday and the free time of Monday.
List MondayFreeTime(const std::vector<double>& breaks, const std::vector<tavrin::CalendarEvent>& events = {},
                    double min_slot = 15) {
    // The planner's day range is not set here, so day 0 of the result is the course's own first
    // day. The school day comes from the default preferences, which the expected lists show to be
    // 540 to 960.
    PlannerData w;
    w.prefs.breaks = breaks;
    w.prefs.min_time_slot = min_slot;
    w.events = events;
    Course c;
    c.start = kMonday, c.end = kMonday + 6;
    w.courses.push_back(c);
    tavrin::ComputeFreeTime(w);
    return DayList(w.courses[0].free, 0);
}

// The start time belongs to the first date and the end time to the last, so t1 may be smaller than
// t0 when the event runs over several days.
tavrin::CalendarEvent Event(double d0, double d1, double t0, double t1, bool ical = false, bool neutral = false) {
    tavrin::CalendarEvent e;
    e.start_date = d0, e.end_date = d1, e.start_time = t0, e.end_time = t1, e.ical = ical, e.neutral = neutral;
    return e;
}

TEST_F(SchedulerCase, SchoolDayLessBreaksEventsAndShortGaps) {
    // Breaks are pairs in one flat list; they may overlap, come unsorted or reach outside the
    // school day, and a last value without a partner is ignored. The final two cases mark the
    // limit of the 15-minute minimum slot: 540 to 554 is dropped, 540 to 555 is kept.
    const struct {
        const char* what;
        std::vector<double> breaks;
        std::vector<tavrin::CalendarEvent> events;
        List free;
    } cases[] = {
        {"lunch break", {720, 750}, {}, {540, 720, 750, 960}},
        {"break before school", {500, 560}, {}, {560, 960}},
        {"break past the end", {930, 1000}, {}, {540, 930}},
        {"overlapping breaks", {600, 630, 620, 650}, {}, {540, 600, 650, 960}},
        {"breaks out of order", {620, 650, 600, 630}, {}, {540, 600, 650, 960}},
        {"unpaired last value", {720, 750, 800}, {}, {540, 720, 750, 960}},
        {"event 10:00-11:00", {}, {Event(kMonday, kMonday, 600, 660)}, {540, 600, 660, 960}},
        {"overlapping events",
         {},
         {Event(kMonday, kMonday, 600, 660), Event(kMonday, kMonday, 630, 720)},
         {540, 600, 720, 960}},
        {"all-day event", {}, {Event(kMonday, kMonday, 0, 1439)}, {}},
        {"all-day neutral event", {}, {Event(kMonday, kMonday, 0, 1439, false, true)}, {540, 960}},
        {"all-day iCal event", {}, {Event(kMonday, kMonday, 0, 1439, true)}, {540, 960}},
        {"undated event", {}, {Event(-1, kMonday, 0, 1439)}, {540, 960}},
        {"gap of 14 minutes", {}, {Event(kMonday, kMonday, 554, 960)}, {}},
        {"gap of 15 minutes", {}, {Event(kMonday, kMonday, 555, 960)}, {540, 555}},
    };
    for (const auto& c : cases) EXPECT_EQ(MondayFreeTime(c.breaks, c.events), c.free) << c.what;
}

TEST_F(SchedulerCase, EventOverSeveralDays) {
    PlannerData w;
    Course c;
    c.start = kMonday, c.end = kMonday + 6;
    w.courses.push_back(c);
    // From Monday 14:00 to Wednesday 10:00: Monday keeps the time before 840, Tuesday is lost
    // whole and Wednesday starts at 600. Applying both times to each day would leave Tuesday
    // partly free.
    w.events.push_back(Event(kMonday, kMonday + 2, 840, 600));
    tavrin::ComputeFreeTime(w);
    EXPECT_EQ(DayList(w.courses[0].free, 0), (List{540, 840}));
    EXPECT_EQ(DayList(w.courses[0].free, 1), List{});
    EXPECT_EQ(DayList(w.courses[0].free, 2), (List{600, 960}));
    EXPECT_EQ(DayList(w.courses[0].free, 3), (List{540, 960}));
}

TEST_F(SchedulerCase, DaysOffAndTheSchoolWideTable) {
    PlannerData w;
    Course mondaysOff, works;
    mondaysOff.start = works.start = kMonday;
    mondaysOff.end = works.end = kMonday + 6;
    // Weekday indexes start with Sunday at 0, so 1 is Monday and 2 is Tuesday.
    mondaysOff.weekdays_off[1] = true;
    works.weekdays_off[2] = true;
    w.courses = {mondaysOff, works};
    w.events.push_back(Event(kMonday + 2, kMonday + 2, 0, 1439));
    tavrin::ComputeFreeTime(w);
    EXPECT_EQ(DayList(w.courses[0].free, 0), List{});
    EXPECT_EQ(DayList(w.courses[1].free, 0), (List{540, 960}));
    EXPECT_EQ(DayList(w.free, 0), (List{540, 960}));  // from the course that works Mondays
    EXPECT_EQ(DayList(w.free, 2), List{});
    // The balance starts as the length of the school-wide free time, 960 - 540 = 420, not as a sum
    // over courses.
    EXPECT_EQ(w.time_left[0], 420);
    EXPECT_EQ(w.time_left[2], 0);
}

TEST_F(SchedulerCase, WeightsAndCurves) {
    PlannerData w;
    Course c;
    c.start = kMonday, c.end = kMonday + 30;
    w.courses.push_back(c);
    // The number of path assets is read before and after, so a curve evaluated through a temporary
    // path that stayed in the table would show up.
    const int before = gamedata::Path_Number();
    tavrin::ComputeFreeTime(w);
    for (double s : w.courses[0].skew) ASSERT_EQ(s, 1.0);  // no curves: exactly 1

    // A point at -skew_h/2 gives 1.5, at +skew_h/2 0.5; rows that are not
    // two numbers read as the flat curve, while any other stored curve (more
    // rows than an editor holds, a last x of 0) is used as it stands.
    tavrin::Curve high;
    high.is_array = true;
    high.points = {{0, -200}, {100, -200}};
    // The weight at height y works out as 1 - y / skew_h, so -200 under 400 gives 1 + 0.5 = 1.5.
    w.prefs.skew_h = 400;
    w.prefs.skew_week = high;
    tavrin::ComputeFreeTime(w);
    EXPECT_EQ(w.courses[0].skew[0], 1.5);
    // This curve is flat in the sense of constant height; its weight is 1.5, not the neutral 1.
    // That is how the cases below tell a curve that was used (1.5) from one that was rejected
    // (1.0).
    const tavrin::Curve flat = high;
    // The unary plus turns each captureless lambda into a plain function pointer, which the struct
    // can hold.
    const struct {
        void (*change)(tavrin::Curve&);
        double weight;
    } cases[] = {
        {+[](tavrin::Curve& k) { k.points.back()[0] = 0; }, 1.5},
        {+[](tavrin::Curve& k) { k.rows_are_pairs = false; }, 1.0},
        {+[](tavrin::Curve& k) {
             k.points.assign(11, {10, -200});
         },
         1.5},
    };
    for (const auto& [change, weight] : cases) {
        // Every case changes its own copy, so one alteration does not carry over to the next.
        tavrin::Curve curve = flat;
        change(curve);
        w.prefs.skew_week = curve;
        tavrin::ComputeFreeTime(w);
        EXPECT_EQ(w.courses[0].skew[0], weight);
    }
    EXPECT_EQ(gamedata::Path_Number(), before);  // no path of the table was made
}

TEST_F(SchedulerCase, DayRange) {
    // The course is taken by value, so the callers below can go on altering theirs between calls.
    auto range = [](Course c, std::vector<tavrin::CalendarEvent> events = {}) {
        PlannerData w;
        w.courses.push_back(std::move(c));
        w.events = std::move(events);
        tavrin::ComputeCourseRange(w);
        return std::pair{w.earliest, w.latest};
    };
    Course automatic;
    automatic.start = kMonday, automatic.end = kMonday + 29;
    // The range runs to the course's last day plus a margin, which is 14 days for a single course.
    EXPECT_EQ(range(automatic), std::pair(kMonday, kMonday + 29 + 14));
    automatic.content = {Row(30, -1, kMonday - 3)};
    // Work completed before the course started pulls the first day back, so that its completion
    // day lies inside the range.
    EXPECT_EQ(range(automatic).first, kMonday - 3);

    Course manual;
    manual.schedule_type = "manual";
    manual.start = kMonday;
    manual.weekdays_off[0] = manual.weekdays_off[6] = true;
    manual.content = {Row(30), Row(30), Row(30)};
    // A manual course's end is estimated by walking over school days. The figures fit a walk that
    // begins the day after the start: three rows take Tuesday, Wednesday and Thursday, and the
    // range ends on the next day, Monday + 4.
    EXPECT_EQ(range(manual), std::pair(kMonday, kMonday + 4 + 14));
    // The all-day event takes Wednesday out of the walk, which moves the end one day on to Monday
    // + 5, although that is a Saturday. The same event marked as iCal changes nothing.
    EXPECT_EQ(range(manual, {Event(kWednesday, kWednesday, 0, 1439)}).second, kMonday + 5 + 14);
    EXPECT_EQ(range(manual, {Event(kWednesday, kWednesday, 0, 1439, true)}).second, kMonday + 4 + 14);
    manual.content.push_back(Row(30, kMonday + 40));
    EXPECT_EQ(range(manual).second, kMonday + 46 + 14);  // Saturday 11 October on: four school days
    // With no school days left, the last due date alone (Monday + 40) sets the end before the
    // margin is added.
    manual.weekdays_off.fill(true);                      // no date ever counts: the walk is skipped
    EXPECT_EQ(range(manual).second, kMonday + 40 + 14);

    // The course editor's working copy counts first, and as one more course.
    PlannerData edited;
    automatic.content.clear();
    edited.editing = automatic;
    edited.courses.push_back(manual);
    edited.courses[0].start = kMonday + 5;
    tavrin::ComputeCourseRange(edited);
    EXPECT_EQ(edited.earliest, kMonday);
    // The margin is seven days for each course plus seven more. Here the working copy and the
    // stored course make 7 * 2 + 7 = 21; one course above gave 14, and the empty planner below
    // gets 7, from -1 to 6.
    EXPECT_EQ(edited.latest, kMonday + 40 + 21);

    PlannerData none;
    tavrin::ComputeCourseRange(none);
    EXPECT_EQ(std::pair(none.earliest, none.latest), std::pair(-1.0, 6.0));
}

// A course over Monday to Sunday with 420 free minutes (540-960) each day.
PlannerData Week(const std::vector<ItemRow>& rows, const std::string& type = "automatic", double days = 7) {
    // The range, free time and weights are filled in by hand instead of through ComputeFreeTime,
    // so the planner tests depend on the planners alone. All weights are 1, which makes the
    // expected shares plain fractions of the minutes.
    PlannerData w;
    w.earliest = kMonday, w.latest = kMonday + days - 1;
    Course c;
    c.schedule_type = type;
    c.start = kMonday, c.end = kMonday + days - 1;
    c.content = rows;
    for (int d = 0; d < days; ++d) {
        const double day[] = {540, 960};
        c.free.AddDay(day);
        w.free.AddDay(day);
        c.skew.push_back(1);
    }
    w.courses.push_back(c);
    // The panel holds indexes into the courses; a course that is not in it is left out of
    // planning.
    w.panel = {0};
    // The balances are derived from the free table, so this has to follow the loop that adds the
    // days. Each day starts with 420 minutes.
    tavrin::ComputeTimeLeft(w);
    return w;
}

TEST_F(SchedulerCase, AutomaticSharesByMinutes) {
    // The due date closes a segment of Monday to Wednesday, with the due day included. Its 90
    // minutes over three equal days make 30 a day: the first row takes Monday and Tuesday, the
    // second Wednesday.
    PlannerData w = Week({Row(60), Row(30, kMonday + 2)});
    tavrin::PlanAutomatic(w, w.courses[0]);
    const tavrin::CoursePlan& p = w.courses[0].plan;
    EXPECT_EQ(p.dates, (List{kMonday + 1, kMonday + 2}));
    EXPECT_EQ(p.percents[0], (List{0.5, 1}));
    EXPECT_EQ(p.percents_day[0], (List{kMonday, kMonday + 1}));
    EXPECT_EQ(p.percents_time[0], (List{30, 30}));
    // The second row begins exactly where the first ended, at the close of Tuesday, so it has an
    // entry of 0 minutes for that day before its 30 on Wednesday.
    EXPECT_EQ(p.percents_time[1], (List{0, 30}));
    EXPECT_EQ(w.time_left[0], 390);
    EXPECT_EQ(w.time_left[1], 390);
    EXPECT_EQ(w.time_left[2], 390);
}

TEST_F(SchedulerCase, AutomaticZeroMinutes) {
    // An item of 0 minutes finishes where the one before it did.
    PlannerData w = Week({Row(60), Row(0)});
    tavrin::PlanAutomatic(w, w.courses[0]);
    EXPECT_EQ(w.courses[0].plan.dates, (List{kMonday + 6, kMonday + 6}));
    EXPECT_EQ(w.courses[0].plan.percents[1], List{1});
    EXPECT_EQ(w.courses[0].plan.percents_time[1], List{0});
    // A segment of items without minutes finishes at the first interval.
    w = Week({Row(0), Row(0, kMonday + 3), Row(45)});
    tavrin::PlanAutomatic(w, w.courses[0]);
    const tavrin::CoursePlan& p = w.courses[0].plan;
    EXPECT_EQ(p.dates, (List{kMonday, kMonday, kMonday + 6}));
    for (const List& f : p.percents)
        for (double x : f) EXPECT_FALSE(std::isnan(x));
    EXPECT_EQ(p.percents[0], List{1});
    EXPECT_EQ(p.percents[1], List{1});
}

TEST_F(SchedulerCase, AutomaticWithoutFreeTime) {
    PlannerData w = Week({Row(30), Row(30)});
    // The table keeps its seven days and each of them is empty. Clearing alone would leave it
    // shorter than the day range.
    w.courses[0].free.Clear();
    for (int d = 0; d < 7; ++d) w.courses[0].free.AddDay({});
    tavrin::PlanAutomatic(w, w.courses[0]);
    EXPECT_TRUE(w.courses[0].plan.dates.empty());
    w.courses[0].content = {Row(30)};
    tavrin::PlanAutomatic(w, w.courses[0]);
    EXPECT_EQ(w.courses[0].plan.dates, List{kMonday + 6});  // the end day of its window
    EXPECT_TRUE(w.courses[0].plan.percents_day.empty());
}

TEST_F(SchedulerCase, AutomaticCompletedAndOutsideTheRange) {
    // A completed item without due date is pinned to its completion day; a
    // due date past the range leaves the days there without free time.
    PlannerData w = Week({Row(50, -1, kMonday + 1), Row(60, kMonday + 20)});
    // The second row's window reaches beyond the table, so its work ends on the last day that has
    // free time, Monday + 6, and the balance list must not grow past seven entries.
    tavrin::PlanAutomatic(w, w.courses[0]);
    const tavrin::CoursePlan& p = w.courses[0].plan;
    EXPECT_EQ(p.dates[0], kMonday + 1);
    EXPECT_EQ(p.percents[0], List{1});
    EXPECT_EQ(p.percents_time[0], List{50});
    EXPECT_EQ(p.dates[1], kMonday + 6);
    EXPECT_EQ(w.time_left.size(), 7u);
}

TEST_F(SchedulerCase, ManualPlanning) {
    const double friday = kFriday;
    auto plan = [&](std::vector<ItemRow> rows, double per_day, bool weekends_off = true) {
        PlannerData w = Week(rows, "manual", 14);
        Course& c = w.courses[0];
        // The course starts on the fifth day of a 14-day range, so there are days in the tables
        // before its start as well as after it.
        c.start = friday;
        c.assignments_per_day = per_day;
        c.weekdays_off[0] = c.weekdays_off[6] = weekends_off;
        tavrin::PlanManual(w, c);
        return w;
    };
    PlannerData w = plan({Row(30), Row(30), Row(30)}, 1);
    // One row a day with weekends off: Friday, then Monday and Tuesday.
    EXPECT_EQ(w.courses[0].plan.dates, (List{friday, friday + 3, friday + 4}));
    // Planning writes the course's end as well, setting it to the last planned date in place of
    // the one Week gave.
    EXPECT_EQ(w.courses[0].end, friday + 4);
    EXPECT_EQ(plan({Row(30), Row(30), Row(30)}, 2).courses[0].plan.dates, (List{friday, friday, friday + 3}));
    // A dated row counts against the limit of its day.
    EXPECT_EQ(plan({Row(30), Row(30, friday + 5), Row(30)}, 1).courses[0].plan.dates,
              (List{friday, friday + 5, friday + 6}));
    // Longer than the school day: the first untouched day, balance below 0.
    w = plan({Row(100), Row(500)}, 5, false);
    EXPECT_EQ(w.courses[0].plan.dates, (List{friday, friday + 1}));
    // The row is placed although it does not fit, and the balance shows the excess: 420 - 500 =
    // -80.
    EXPECT_EQ(w.time_left[size_t(friday + 1 - kMonday)], -80);
    // A due date before the range keeps its date and touches no balance.
    w = plan({Row(30, kMonday - 3), Row(30)}, 1, false);
    // The row after the early date goes to the first day of the range, even though the course
    // itself starts on Friday. The first balance drops by that row alone, 420 - 30 = 390.
    EXPECT_EQ(w.courses[0].plan.dates, (List{kMonday - 3, kMonday}));
    EXPECT_EQ(w.time_left[0], 390);
    // Past the end of the range the plan stops.
    w = plan({Row(30, kMonday + 13), Row(30)}, 1, false);
    // The dated row uses up the last day's limit of one, and the next day lies outside the range.
    // The plan then has fewer dates than the course has rows, so code reading it cannot assume
    // equal lengths.
    EXPECT_EQ(w.courses[0].plan.dates, List{kMonday + 13});
}

TEST_F(SchedulerCase, CatchUpSpreadsOverTheNextFreeDays) {
    for (const std::string type : {"automatic", "manual"}) {
        PlannerData w = Week({Row(60), Row(90)}, type, 11);
        Course& c = w.courses[0];
        c.free.Clear();
        for (int d = 0; d < 11; ++d) {
            const double day[] = {540, 640};
            c.free.AddDay(day);
        }
        // Today is Tuesday. The first row was planned for Monday and still has an open task, so it
        // is overdue; the second is planned for Wednesday and is not, but both are replanned.
        w.today = kMonday + 1;
        c.start = kMonday;
        c.days_to_get_back_on_track = 3;
        c.content[0].planned = kMonday, c.content[0].tasks_done = {1, 0};
        c.content[1].planned = kMonday + 2;
        tavrin::CatchUp(w, c, 0);
        const double W = kMonday + 1;
        // An entry is the course index passed to CatchUp and the row. The second row is moved
        // without being listed, because it was not late.
        EXPECT_EQ(w.catch_up, (std::vector<tavrin::CatchUpEntry>{{0, 0}})) << type;
        EXPECT_EQ(c.plan.dates, (List{W + 1, W + 2})) << type;
        if (type == "automatic") {
            EXPECT_EQ(c.plan.percents_day[0], (List{W, W + 1}));
            // The 150 minutes over three days make 50 a day, so a day's 100 free minutes count
            // double. The first row needs 120 free minutes and has 20 left after today: 1 -
            // 20/120, which is 50 of its 60 minutes. The second needs 180, gets the remaining 80
            // tomorrow and has 100 left: 1 - 100/180, or 40 of its 90.
            EXPECT_DOUBLE_EQ(c.plan.percents[0][0], 1 - 20.0 / 120);
            EXPECT_DOUBLE_EQ(c.plan.percents_time[0][0], 50);
            EXPECT_DOUBLE_EQ(c.plan.percents_time[0][1], 10);
            EXPECT_DOUBLE_EQ(c.plan.percents[1][0], 1 - 100.0 / 180);
            EXPECT_DOUBLE_EQ(c.plan.percents_time[1][0], 40);
            EXPECT_DOUBLE_EQ(c.plan.percents_time[1][1], 50);
        } else {
            // A manual course does not split a row: the whole length falls on the day the row
            // finishes.
            EXPECT_EQ(c.plan.percents_time[0], List{60});
            EXPECT_EQ(c.plan.percents_time[1], List{90});
        }
        // The row's planned date becomes its new finishing day, and its old block end is reset
        // because the clock times no longer hold.
        EXPECT_EQ(c.content[0].planned, W + 1);
        EXPECT_EQ(c.content[0].block_end, 0);
    }
}

TEST_F(SchedulerCase, CatchUpListsAndLimits) {
    PlannerData w = Week({Row(30, kMonday + 1), Row(30), Row(30), Row(0)}, "automatic", 7);
    Course& c = w.courses[0];
    w.today = kMonday + 3;
    for (ItemRow& r : c.content) r.planned = kMonday, r.tasks_done = {0};
    c.content[2].tasks_done = {1};  // all ticked: neither moved nor listed
    // With 0 days to get back on track, late rows are reported and nothing is replanned, so the
    // plan stays empty.
    c.days_to_get_back_on_track = 0;
    tavrin::CatchUp(w, c, 4);
    EXPECT_EQ(w.catch_up, (std::vector<tavrin::CatchUpEntry>{{4, 0}, {4, 1}, {4, 3}}));
    EXPECT_TRUE(c.plan.dates.empty());

    // Emptied so that the second list shows the entries of the second call alone.
    w.catch_up.clear();
    c.days_to_get_back_on_track = 1;  // the dated row is not listed now
    tavrin::CatchUp(w, c, 4);
    EXPECT_EQ(w.catch_up, (std::vector<tavrin::CatchUpEntry>{{4, 1}, {4, 3}}));
    // With a single day to catch up, the work lands on today.
    EXPECT_EQ(c.content[1].planned, kMonday + 3);

    // Rows without minutes are listed but not moved.
    PlannerData z = Week({Row(0)}, "automatic", 7);
    z.today = kMonday + 3;
    z.courses[0].content[0].planned = kMonday, z.courses[0].content[0].tasks_done = {0};
    z.courses[0].days_to_get_back_on_track = 2;
    tavrin::CatchUp(z, z.courses[0], 0);
    EXPECT_EQ(z.catch_up.size(), 1u);
    EXPECT_EQ(z.courses[0].content[0].planned, kMonday);
}

// One day, the courses' free list, planned entries; the school-wide list is
// `general` (the whole day unless given).
PlannerData OneDay(const List& free, const std::vector<List>& minutes_by_course, const List& general = {0, 1439}) {
    // The plan entries are written by hand, so SetTimes is tested without a planner. Courses are
    // placed in panel order, each one starting where the last stopped. A small general list makes
    // the day overfull and shortens the blocks, while the default leaves enough room for full
    // lengths.
    PlannerData w;
    w.earliest = w.latest = kMonday;
    w.free.AddDay(general);
    for (size_t k = 0; k < minutes_by_course.size(); ++k) {
        Course c;
        c.name = std::to_string(k).insert(0, 1, 'c');
        c.free.AddDay(free);
        for (double m : minutes_by_course[k]) {
            c.content.push_back(Row(m));
            c.plan.percents_day.push_back({kMonday});
            c.plan.percents_time.push_back({m});
        }
        w.courses.push_back(c);
        w.panel.push_back(int(k));
    }
    tavrin::SetTimes(w);
    return w;
}

TEST_F(SchedulerCase, ClockTimes) {
    // The block runs across the gap: 120 minutes fill 480 to 600, and the other 30 run from 660 to
    // 690.
    PlannerData w = OneDay({480, 600, 660, 900}, {{150}});
    EXPECT_EQ(Times(w.courses[0].plan.times.Start(0)), List{480});
    EXPECT_EQ(Times(w.courses[0].plan.times.End(0)), List{690});
    EXPECT_EQ(w.courses[0].content[0].block_end, 690);
    w = OneDay({480, 600}, {{180}});
    // 120 of the 180 minutes fit. The remaining 60 are counted from the end of the day, 1439 + 60
    // = 1499, so an end time can lie past midnight.
    EXPECT_EQ(Times(w.courses[0].plan.times.End(0)), List{1499});
    // 120 free minutes, 180 planned: factor 2/3.
    w = OneDay({480, 600}, {{90}, {90}}, {480, 600});
    EXPECT_EQ(w.minutes_accelerate_multiple[0], 120.0 / 180);
    // Each block of 90 minutes shrinks to 90 * 2/3 = 60, so the two together fill 480 to 600
    // exactly.
    EXPECT_EQ(Times(w.courses[0].plan.times.End(0)), List{540});
    EXPECT_EQ(Times(w.courses[1].plan.times.Start(0)), List{540});
    // Free from minute 0; a start at the end of an interval moves on.
    w = OneDay({0, 60, 120, 300}, {{60}, {30}});
    // A start at minute 0 is a real time and must not be read as "not set".
    EXPECT_EQ(Times(w.courses[0].plan.times.Start(0)), List{0});
    EXPECT_EQ(Times(w.courses[1].plan.times.Start(0)), List{120});
    EXPECT_EQ(Times(w.courses[1].plan.times.End(0)), List{150});
    // No free time at all: blocks from 1439 on.
    w = OneDay({}, {{30}, {20}});
    // The first block runs from 1439 to 1469 and the second follows it, so blocks without free
    // time still do not overlap.
    EXPECT_EQ(Times(w.courses[1].plan.times.Start(0)), List{1469});
    EXPECT_EQ(w.minutes_school_work[0], 50);
}

TEST_F(SchedulerCase, ClockTimesWrongLengthPerDayAndOutsideDays) {
    PlannerData w;
    w.earliest = kMonday, w.latest = kMonday + 2;
    const double day[] = {540, 960};
    Course c;
    c.name = "Maths";
    for (int d = 0; d < 3; ++d) w.free.AddDay(day), c.free.AddDay(day);
    c.content = {Row(30)};
    // There are three plan entries for a single row of content, and the third entry lies outside
    // the three-day range.
    c.plan.percents_day = {{kMonday}, {kMonday}, {kMonday + 9}};  // one row more than the table
    c.plan.percents_time = {{30}, {30}, {30}};
    w.courses = {c};
    w.panel = {0};
    tavrin::SetTimes(w);
    // The totals tell it once a day of the range, the placement once.
    EXPECT_EQ(w.messages, (std::vector<std::string>{"wrong length Maths", "wrong length Maths", "wrong length Maths",
                                                    "wrong length 2 Maths"}));
    EXPECT_EQ(w.courses[0].plan.times.Rows(), 1u);
    // Both entries for Monday count, 30 + 30, though just one has a row of content; the entry
    // outside the range adds nothing. The placement sticks to the content, hence one row of times.
    EXPECT_EQ(w.minutes_school_work[0], 60);
}

TEST_F(SchedulerCase, ChoreOccurrences) {
    auto expand = [](std::vector<tavrin::ChoreRow> rows, double first, double last) {
        std::vector<ChoreOccurrence> out;
        // The arguments 480 and 960 are the school day's start and end, against which chores
        // without a clock time of their own are placed.
        tavrin::ExpandChores(rows, "ann", first, last, 480, 960, tavrin::Tolerance{}, out);
        return out;
    };
    tavrin::ChoreRow mondays;
    mondays.assignees = {"ann"};
    mondays.first_date = kWednesday;
    mondays.weekdays = {false, true, false, false, false, false, false};
    auto out = expand({mondays}, kMonday, kMonday + 16);
    // The Monday that opens the range comes before the chore's first date, a Wednesday, which
    // leaves the Mondays at +7 and +14.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].date, kMonday + 14);  // latest first
    EXPECT_EQ(out[1].date, kMonday + 7);
    mondays.rotate = true;
    EXPECT_TRUE(expand({mondays}, kMonday, kMonday + 16).empty());
    mondays.rotate = false;
    mondays.assignees = {"bob"};
    EXPECT_TRUE(expand({mondays}, kMonday, kMonday + 16).empty());

    tavrin::ChoreRow a, b;
    a.assignees = b.assignees = {"ann"};
    a.length = 20, b.length = 10;
    a.first_date = b.first_date = kMonday;
    a.last_date = b.last_date = kMonday;
    out = expand({b, a}, kMonday, kMonday);
    ASSERT_EQ(out.size(), 1u);
    // Chores before school are joined into one block that ends when school starts: 480 - (10 + 20)
    // = 450. Rows are indexes into the list as passed, so 0 is the shorter chore here.
    EXPECT_EQ(out[0].start, 450);
    EXPECT_EQ(out[0].rows, (std::vector<int>{0, 1}));

    auto custom = [&](double start, double length) {
        tavrin::ChoreRow c = a;
        c.time_of_day = "custom", c.custom_start = start, c.length = length;
        return c;
    };
    // A covers 540 to 570, B 600 to 630 and C 560 to 610, so C overlaps both others while A and B
    // are apart.
    const tavrin::ChoreRow A = custom(540, 30), B = custom(600, 30), C = custom(560, 50);
    out = expand({A, B, C}, kMonday, kMonday);
    ASSERT_EQ(out.size(), 2u);
    // Grouping goes by input order. B opens its own group because it is clear of A; C then joins
    // the first group it meets, and the two groups are not merged afterwards although C also
    // reaches into B.
    EXPECT_EQ(out[0].rows, (std::vector<int>{0, 2}));
    EXPECT_EQ(out[0].start, 540);
    EXPECT_EQ(out[1].rows, std::vector<int>{1});
    out = expand({A, C, B}, kMonday, kMonday);
    ASSERT_EQ(out.size(), 1u);
    // With C before B, the first group already extends to 610 when B at 600 is looked at, so all
    // three end up together.
    EXPECT_EQ(out[0].rows, (std::vector<int>{0, 1, 2}));
    out = expand({custom(540, 30), custom(570, 30), custom(660, 10)}, kMonday, kMonday);
    ASSERT_EQ(out.size(), 2u);  // touching chores share a group
    EXPECT_EQ(out[0].rows, (std::vector<int>{0, 1}));

    tavrin::ChoreRow monthly = a;
    monthly.repeat = "monthly";
    monthly.first_date = 45689;  // 1 February 2025
    // Undoes the one-day limit copied from the chore above; -1 means no last date.
    monthly.last_date = -1;
    // Days of the month count from 0, so 30 is the 31st. February and April have no such day, and
    // they are skipped instead of being moved to their last day.
    monthly.month_days = {30};
    out = expand({monthly}, 45689, 45689 + 88);  // to 30 April
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].date, 45747);  // 31 March
    // 28 is the 29th, which February 2025 lacks, so a range that covers just that month gives
    // nothing.
    monthly.month_days = {28};
    out = expand({monthly}, 45689, 45689 + 27);
    EXPECT_TRUE(out.empty());
}

TEST_F(SchedulerCase, ReplanFlagsTheCourseWithoutDates) {
    // Two rows are needed here: a single one would still be given the end day of its window, as
    // the test without free time shows, and the course would have a date.
    PlannerData w = Week({Row(30), Row(30)});
    w.courses[0].free.Clear();
    for (int d = 0; d < 7; ++d) w.courses[0].free.AddDay({});
    EXPECT_TRUE(tavrin::Replan(w, false, true));
    w.courses[0].content.clear();
    // A course without content has no dates either, but it has nothing left unplanned, so it is
    // not flagged.
    EXPECT_FALSE(tavrin::Replan(w, false, true));
    w.panel.clear();  // no side panel rows: nothing is planned
    w.courses[0].content = {Row(30)};
    EXPECT_FALSE(tavrin::Replan(w, false, true));
    EXPECT_EQ(w.courses[0].content[0].planned, -1);
}

}  // namespace
