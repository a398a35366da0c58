// The calendar records and the event table in the running program: a new
// record's defaults, an item written back into its row, events moved to
// another calendar, a calendar's rows taken out with the items of the other
// rows renumbered, and a calendar taken out of ccs.info (read back by the
// account files' own reader) with its server request.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/calendar/tooltip_text.h"
#include "app/start/day.h"
#include "app/records/account_files.h"
#include "app/records/server_text.h"
#include "tests/app/calendar_run.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/error.h"
#include "runtime/game/game_events.h"
#include "tests/app/online_capture.h"
#include "tests/app/pointer_events.h"
#include "tests/support/https_test_server.h"
#include "tests/support/kill_midway.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using calendartest::ArrayOf;
using calendartest::CalendarRun;
using calendartest::EditorRun;
using calendartest::R;
using calendartest::ReadFile;
using kvtest::OwnedValue;

// The stream is a temporary that is closed at the end of the statement, so the file is complete on
// return. Text already in the file is replaced.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(CalendarRecords, NewRecordHasEveryDefaultAndTheBuiltInsTheirIds) {
    CalendarRun c;
    ASSERT_TRUE(c.Start());
    // Created bare, with no field set by the test, so each value read below is one the record's
    // own creation gave it.
    const double record = c.Create("ob_calendar");
    EXPECT_EQ(c.Num(record, "order"), -1);
    EXPECT_EQ(c.Num(record, "color"), 0);
    EXPECT_FALSE(c.Num(record, "bars_only") > 0.5);
    EXPECT_EQ(c.Var(record, "name").Text(), "");
    EXPECT_EQ(c.Var(record, "unique_id").Text(), "");
    EXPECT_FALSE(c.Num(record, "google") > 0.5);
    EXPECT_TRUE(c.Num(record, "show") > 0.5);
    EXPECT_TRUE(c.Num(record, "share") > 0.5);
    const double min = c.Global("event_height_min");
    EXPECT_GT(min, 0);
    EXPECT_EQ(c.Num(record, "event_height_bar"), min);
    // Two smallest heights and 2 pixels between them: a minimum of 10 gives 22. The bar form keeps
    // the single minimum.
    EXPECT_EQ(c.Num(record, "event_height_original"), min * 2 + 2);
    EXPECT_EQ(c.Num(record, "event_height"), min * 2 + 2);
    // The start-up's two records keep their ids over the defaults.
    EXPECT_EQ(c.Var(c.Global("impactful_id"), "unique_id").Text(), "impactful");
    // The built-in records are created like the others, so an empty id here would mean that the
    // defaults had been applied after the ids.
    EXPECT_EQ(c.Var(c.Global("neutral_id"), "unique_id").Text(), "neutral");
    EXPECT_EQ(c.Num(c.Global("neutral_id"), "event_height"), min * 2 + 2);
}

TEST(EventRows, AnItemRewritesAllNineColumnsOfItsRowOnly) {
    CalendarRun c;
    ASSERT_TRUE(c.Start());
    const double holder = c.Holder();
    const double neutral = c.Global("neutral_id");
    c.Set(holder, "calendar_event", OwnedValue::Array({c.Row(100, neutral, "a"), c.Row(101, neutral, "b")}));
    // The second argument is the number of the row the item stands for. Row 0 stays without an
    // item, as the control that must not change.
    const double item = c.Item("ob_day_calendar_event", 1);
    // The values are listed in the row's column order, and names below follows the same order, so
    // the index k ties a field to its column.
    const OwnedValue fields[9] = {200, 202, 0, 1439, "T", "D", c.Global("impactful_id"), OwnedValue::Bool(true),
                                  OwnedValue::Bool(false)};
    const char* names[9] = {"start_date", "end_date", "start_time", "end_time", "title",
                            "description", "calendar", "recover",   "save"};
    for (int k = 0; k < 9; ++k) c.Set(item, names[k], fields[k]);
    // Runs the script with the item as the calling instance, since it reads the fields and the row
    // number from its caller.
    c.CallAs(item, "sc_update_event");
    const OwnedValue row = c.At(c.Table(holder), 1);
    ASSERT_EQ(c.Length(row), 9);
    EXPECT_EQ(R(c.At(row, 0)), 200);
    EXPECT_EQ(R(c.At(row, 1)), 202);
    EXPECT_EQ(R(c.At(row, 3)), 1439);
    EXPECT_EQ(c.At(row, 4).Text(), "T");
    EXPECT_EQ(c.At(row, 5).Text(), "D");
    EXPECT_EQ(R(c.At(row, 6)), c.Global("impactful_id"));
    EXPECT_TRUE(R(c.At(row, 7)) > 0.5);
    // save false goes back too: the row stays out of calendar.events.
    EXPECT_FALSE(R(c.At(row, 8)) > 0.5);
    // "a" in front shows that the neighbouring row was not touched.
    EXPECT_EQ(c.Titles(holder), (std::vector<std::string>{"a", "T"}));
    // An item with no row number writes nothing.
    c.Set(item, "calendar_event_index", -1);
    c.Set(item, "title", "none");
    c.CallAs(item, "sc_update_event");
    EXPECT_EQ(c.Titles(holder), (std::vector<std::string>{"a", "T"}));
    // The length is checked as well as the titles: writing at -1 must neither change a row nor add
    // one.
    EXPECT_EQ(c.Length(c.Table(holder)), 2);
}

TEST(EventRows, ChangingCalendarsRewritesEachDesignatedItemsRow) {
    CalendarRun c;
    ASSERT_TRUE(c.Start());
    const double holder = c.Holder();
    const double neutral = c.Global("neutral_id"), impactful = c.Global("impactful_id");
    c.Set(holder, "calendar_event",
          OwnedValue::Array({c.Row(1, neutral, "a"), c.Row(2, neutral, "b"), c.Row(3, neutral, "c")}));
    std::vector<double> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(c.Item("ob_month_calendar_event", i));
        // Dates and times get the number in the item's own row, so an item that wrote to the wrong
        // row would leave a visible trace there.
        for (const char* f : {"start_date", "end_date", "start_time", "end_time"}) c.Set(items.back(), f, i + 1);
        c.Set(items.back(), "title", std::string(1, char('a' + i)).c_str());
        c.Set(items.back(), "description", "d");
        c.Set(items.back(), "calendar", neutral);
        // The item needs a value for each of the row's columns, these two flags included, because
        // the row is rewritten from the item's fields.
        c.Set(items.back(), "recover", OwnedValue::Bool(false));
        c.Set(items.back(), "save", OwnedValue::Bool(true));
    }
    // One instance: only its row (in the month view, which then replans).
    c.h.CallScript("sc_calendar_event_change_calendars", {items[1], impactful});
    // Only the middle row may have moved. With a neighbour on each side, a rewrite that began too
    // early or ran on too far would be seen.
    const OwnedValue table = c.Table(holder);
    EXPECT_EQ(R(c.At(c.At(table, 0), 6)), neutral);
    EXPECT_EQ(R(c.At(c.At(table, 1), 6)), impactful);
    EXPECT_EQ(R(c.At(c.At(table, 2), 6)), neutral);
    // The item has to change along with its row. Otherwise its next sc_update_event would write
    // the old calendar back.
    EXPECT_EQ(c.Num(items[1], "calendar"), impactful);
    // An object: every instance of it.
    c.h.CallScript("sc_calendar_event_change_calendars", {c.Object("ob_month_calendar_event"), impactful});
    // Row 1 already had the new calendar, so this also covers moving an item to the calendar it is
    // in.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(R(c.At(c.At(c.Table(holder), i), 6)), impactful) << i;
}

// Rows by calendar letter (A, B, C, X), items by the rows they show; X goes.
struct DeleteCase {
    const char* name;
    std::string rows;                 // one letter a row; '-' a row marked deleted (of A)
    std::vector<int> items;           // the row each item shows
    std::string kept;                 // the letters left, in order
    std::vector<int> renumbered;      // each item's new row, -1 destroyed
};

// A kept row's new number is its old one less the removed rows above it. In "AXBXC" B goes from 2
// to 1 and C from 4 to 2, and both items on B must end at 1, each lowered once and not once per
// item.
TEST(DeleteCalendarEvents, RemovesTheRowsAndRenumbersEveryItemOnce) {
    // In "-X-XA" the marked rows belong to A and still take up places: rows 0, 2 and 4 become 0, 1
    // and 2. Dropping them along with X would renumber the items differently.
    const std::vector<DeleteCase> cases = {
        {"mixed", "AXBXC", {0, 1, 2, 2, 3, 4}, "ABC", {0, -1, 1, 1, -1, 2}},
        {"no rows of X", "ABC", {0, 1, 2}, "ABC", {0, 1, 2}},
        {"every row of X", "XXX", {0, 1, 1, 2}, "", {-1, -1, -1, -1}},
        {"deleted rows stay", "-X-XA", {0, 2, 4, 3}, "--A", {0, 1, 2, -1}},
        {"empty table", "", {}, "", {}},
    };
    for (const DeleteCase& k : cases) {
        CalendarRun c;
        ASSERT_TRUE(c.Start()) << k.name;
        const double holder = c.Holder();
        std::map<char, double> records;
        // Each letter gets a record, even one the case does not use, so X exists to be deleted in
        // the case that has no rows of it.
        for (char letter : std::string("ABCX")) records[letter] = c.Create("ob_calendar");
        std::vector<OwnedValue> rows;
        for (size_t i = 0; i < k.rows.size(); ++i) {
            const char letter = k.rows[i];
            // The start date -1 is the deletion mark. The letter is the row's title too, so the
            // titles joined together spell out the rows that are left.
            OwnedValue row = c.Row(letter == '-' ? -1 : double(i), records[letter == '-' ? 'A' : letter],
                                   std::string(1, letter).c_str());
            rows.push_back(row);
        }
        c.Set(holder, "calendar_event", ArrayOf(rows));
        std::vector<double> items;
        // The two object kinds take turns, so items of the day view and of the month view are both
        // among those to be renumbered or destroyed.
        for (size_t n = 0; n < k.items.size(); ++n)
            items.push_back(c.Item(n % 2 ? "ob_day_calendar_event" : "ob_month_calendar_event", k.items[n]));
        // An item that shows no row is left alone.
        const double loose = c.Item("ob_day_calendar_event", -1);
        c.h.CallScript("sc_delete_calendar_events", {records['X']});
        std::string kept;
        for (const std::string& t : c.Titles(holder)) kept += t;
        EXPECT_EQ(kept, k.kept) << k.name;
        const OwnedValue table = c.Table(holder);
        // What remains has to be full rows of nine columns, with no shortened or emptied row where
        // an X was.
        for (int i = 0; i < c.Length(table); ++i) EXPECT_EQ(c.Length(c.At(table, i)), 9) << k.name;
        for (size_t n = 0; n < items.size(); ++n) {
            if (k.renumbered[n] < 0) {
                EXPECT_FALSE(c.Exists(items[n])) << k.name << " item " << n;
            } else {
                // Asserted and not just expected, because the next line reads a field of this
                // instance, which must exist for that.
                ASSERT_TRUE(c.Exists(items[n])) << k.name << " item " << n;
                EXPECT_EQ(c.Num(items[n], "calendar_event_index"), k.renumbered[n]) << k.name << " item " << n;
            }
        }
        // The row number -1 is no row, so it must not be lowered with the others.
        EXPECT_EQ(c.Num(loose, "calendar_event_index"), -1) << k.name;
        // The record itself stays.
        EXPECT_TRUE(c.Exists(records['X'])) << k.name;
    }
}

struct CcsCase {
    const char* name;
    std::string file;  // "" no file
    // False means that the file must stay the same byte for byte, not merely hold the same values.
    bool rewritten;
    std::vector<std::string> order;
    // Parallel to order: place i in each list belongs to id i. A list the file lacks is expected
    // empty.
    std::vector<double> colors, bars, visible;
};

// The entry leaves all lists at the same place, so the remaining values stay with their ids. For
// g1 c1 g1 with colors 1 2 3, only place 0 goes: c1 keeps 2, and the second g1 keeps 3.
TEST(DeleteCalendar, TakesTheFirstEntryOutOfEachListOfCcsInfo) {
    // A key that has nothing to do with the lists. It has to be found letter for letter after a
    // rewrite, which shows that the rest of the file is carried over.
    const std::string stamp = "\"sync_time\":[20000.5]";
    const std::vector<CcsCase> cases = {
        {"listed once",
         "{" + stamp + ",\"order\":[\"neutral\",\"g1\",\"c1\"],\"colors\":[1.0,2.0,3.0],\"bars\":[0.0,1.0,0.0],"
                      "\"visible\":[1.0,0.0,1.0]}",
         true, {"neutral", "c1"}, {1, 3}, {0, 0}, {1, 1}},
        {"listed twice",
         "{" + stamp + ",\"order\":[\"g1\",\"c1\",\"g1\"],\"colors\":[1.0,2.0,3.0],\"bars\":[1.0,0.0,1.0],"
                      "\"visible\":[0.0,1.0,0.0]}",
         true, {"c1", "g1"}, {2, 3}, {0, 1}, {1, 0}},
        {"no colors",
         "{" + stamp + ",\"order\":[\"c1\",\"g1\"],\"bars\":[0.0,1.0],\"visible\":[1.0,0.0]}", true, {"c1"}, {}, {0}, {1}},
        {"not listed", "{" + stamp + ",\"order\":[\"c1\"],\"colors\":[5.0]}", false, {}, {}, {}, {}},
        {"no order", "{" + stamp + ",\"colors\":[5.0]}", false, {}, {}, {}, {}},
        {"no file", "", false, {}, {}, {}, {}},
    };
    for (const CcsCase& k : cases) {
        CalendarRun c;
        ASSERT_TRUE(c.Start()) << k.name;
        c.Holder();
        if (!k.file.empty()) WriteFile(c.CcsPath(), k.file);
        const double record = c.Create("ob_calendar");
        c.Set(record, "unique_id", "g1");
        c.h.CallScript("sc_delete_calendar", {record});
        if (k.file.empty()) {
            // Deleting a calendar must not create the file when there was none.
            EXPECT_EQ(access(c.CcsPath().c_str(), F_OK), -1) << k.name;
            continue;
        }
        const std::string text = ReadFile(c.CcsPath());
        if (!k.rewritten) {
            EXPECT_EQ(text, k.file) << k.name;
            continue;
        }
        EXPECT_NE(text.find(stamp), std::string::npos) << k.name << ": " << text;
        const std::optional<tavrin::PanelRead> read = tavrin::ReadPanel(text);
        ASSERT_TRUE(read) << k.name << ": " << text;
        std::vector<std::string> order;
        // A cell that is no string makes std::get throw, which the test framework reports as a
        // failure of this test.
        for (const tavrin::Cell& cell : read->order) order.push_back(std::get<std::string>(cell));
        EXPECT_EQ(order, k.order) << k.name;
        const auto values = [](const std::vector<std::optional<double>>& list) {
            std::vector<double> v;
            // No case expects -99, so an entry without a number becomes a mismatch instead of
            // being passed over.
            for (const std::optional<double>& d : list) v.push_back(d.value_or(-99));
            return v;
        };
        EXPECT_EQ(values(read->colors), k.colors) << k.name;
        EXPECT_EQ(values(read->bars), k.bars) << k.name;
        EXPECT_EQ(values(read->visible), k.visible) << k.name;
    }
}

TEST(DeleteCalendarOnline, AsksTheServerWithEachValueEscapedAndPrintsNoPassword) {
    kvtest::RecordingHttpsServer https;
    // Without a server there is nothing to record requests, so the test counts as skipped, not as
    // failed.
    if (!https.Start()) GTEST_SKIP() << "openssl or the test server could not start";
    // "&" and "=" are separators in a request's text, so a password sent unescaped would split
    // into further fields and not match the expected line.
    const std::string password = "p&ss=1";
    // Declared outside the block below, so that it outlives the run and can still be asked for its
    // text once the program has finished.
    apptest::OnlineCapture capture;
    {
        CalendarRun c;
        apptest::HarnessOptions options;
        options.settings = https.Settings();
        ASSERT_TRUE(c.Start(options));
        capture.Attach();
        c.Holder("bob", password.c_str());
        // Both ids are in the list and both have to go from it, although only one of them leads to
        // a request.
        WriteFile(c.CcsPath("bob"), "{\"order\":[\"cal&1\",\"../up\"],\"visible\":[1.0,1.0]}");
        // A hostile id names no server file: nothing is sent for it.
        const double hostile = c.Create("ob_calendar");
        c.Set(hostile, "unique_id", "../up");
        c.h.CallScript("sc_delete_calendar", {hostile});
        const double record = c.Create("ob_calendar");
        c.Set(record, "unique_id", "cal&1");
        c.h.CallScript("sc_delete_calendar", {record});
        // The request goes out while frames run, so the test steps until it is recorded. After 600
        // tries, each with a pause of 5 ms, it gives up, and the comparison at the end then
        // reports the missing request.
        for (int i = 0; i < 600 && https.Recorded().find("action=remove") == std::string::npos; ++i) {
            ASSERT_TRUE(c.h.StepFrames(1));
            usleep(5000);
        }
        // Both entries left the list file all the same.
        const std::optional<tavrin::PanelRead> read = tavrin::ReadPanel(ReadFile(c.CcsPath("bob")));
        ASSERT_TRUE(read);
        // order and visible are checked together, as an id removed without its visible value would
        // leave the lists out of step.
        EXPECT_TRUE(read->order.empty());
        EXPECT_TRUE(read->visible.empty());
        EXPECT_EQ(c.h.Finish(), 0);
    }
    // Fetched after the run has ended, so that whatever is printed during the shutdown is searched
    // for the password too.
    const std::string printed = capture.Finish();
    const std::string recorded = https.Recorded();
    https.Stop();
    // The password and the id are escaped one by one, while the brackets and the slash around them
    // stay plain, since they give the address its form.
    const std::string want = "action=remove&url=bob(" + tavrin::SafeForServer(password) + ")/" +
                             tavrin::SafeForServer("cal&1") + "&key=k-0123456789";
    apptest::ExpectOneRemoval(recorded, printed, want, "up&key", {password});
}

// Python's texts of the tooltip's dates (days after 30 December 1899) and
// minutes of the day, 12-hour with the minutes left out on whole hours.
std::string PyDate(int day) {
    // The day number is joined on by itself because strftime's %d would pad it: "March 4" is
    // wanted, not "March 04".
    return kvtest::Python("import datetime\nd = datetime.date(1899, 12, 30) + datetime.timedelta(days=" +
                          std::to_string(day) + ")\nprint(d.strftime('%B') + ' ' + str(d.day))");
}
// For 785 the steps give 13:05, then "01:05PM", then "1:05PM". For 540 they give "09:00AM", then
// "9:00AM", then "9AM".
std::string PyTime(int minute) {
    return kvtest::Python("import datetime\nt = datetime.time(" + std::to_string(minute / 60) + ", " +
                          std::to_string(minute % 60) +
                          ")\ns = t.strftime('%I:%M%p').lstrip('0').replace(':00', '')\nprint(s)");
}

TEST(TooltipText, HeadersOfCourseWorkAndEvents) {
    using tavrin::calendar::CourseWorkHeader;
    using tavrin::calendar::EventHeader;
    using tavrin::calendar::PlannedMinutes;
    // Python names the civil days; the program's day number of the same
    // date depends on the zone (a whole value whose local date is that day).
    const int civil = int(std::stod(kvtest::Python(
        "import datetime\nprint((datetime.date(2026, 3, 5) - datetime.date(1899, 12, 30)).days)")));
    const double day = tavrin::DayOfDate(2026, 3, 5);
    const std::string nine = PyTime(540), half = PyTime(630), five = PyTime(785), two = PyTime(840);
    // Checks the comparison text itself before it is used: were Python's form to differ, the cases
    // below would fail for a reason outside the program.
    ASSERT_EQ(nine, "9AM");
    const std::string before = PyDate(civil - 1), shown = PyDate(civil);
    ASSERT_EQ(before, "March 4");
    // A date stands before a time only when that end of the event is on another day than the shown
    // one. From minute 0 to 1439 the times and dates give way to "All day", even for an event that
    // runs on for two days. Course work without planned minutes shows no course name, and its flag
    // puts the shown date in front.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {EventHeader(day, day, 540, 630, day, "neutral_events"), nine + "-" + half + " (Notes)"},
        {EventHeader(day - 1, day - 1, 540, 630, day, "neutral_events"),
         before + " " + nine + "-" + before + " " + half + " (Notes)"},
        {EventHeader(day - 1, day, 540, 630, day, "neutral_events"), before + " " + nine + "-" + half + " (Notes)"},
        {EventHeader(day, day, 0, 1439, day, "impactful_events"), "All day (No School Events)"},
        {EventHeader(day, day + 2, 0, 1439, day, "Holidays"), "All day (Holidays)"},
        {CourseWorkHeader(std::nullopt, "Math", false, day), tavrin::calendar::kUnknownTime},
        {CourseWorkHeader(std::nullopt, "Math", true, day), shown + ", " + tavrin::calendar::kUnknownTime},
        {CourseWorkHeader(PlannedMinutes{0, 1439}, "Math", false, day), "All day (Math)"},
        {CourseWorkHeader(PlannedMinutes{785, 840}, "Math", true, day), shown + ", " + five + "-" + two + " (Math)"},
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
    // A minute below ten keeps its zero, and only whole hours lose their minutes.
    EXPECT_EQ(five, "1:05PM");
}

TEST(TooltipText, TheBoxStaysInTheRoomAndFlipsAboveThePointer) {
    struct Case {
        // The pointer, the box's size, then the place expected for it, in a room of 1280 by 800.
        double mx, my, bw, bh, x, y;
    };
    // The box starts 10 right of and 15 below the pointer. At x 1250 it would end at 1460, so it
    // moves to 1280 - 200 = 1080. At y 735 it ends at 735 + 15 + 50 = 800 and fits. At 736 it
    // would end at 801, so it goes above, to 736 - 5 - 50 = 681.
    const std::vector<Case> cases = {
        {100, 100, 200, 50, 110, 115},    // beside the pointer
        {1250, 100, 200, 50, 1080, 115},  // right side on the room's edge
        {100, 780, 200, 50, 110, 725},    // above: bottom 5 above the pointer
        {100, 735, 200, 50, 110, 750},    // just fits below
        {100, 736, 200, 50, 110, 681},    // one pixel more flips it
        {10, 10, 2000, 900, -720, -895},  // larger than the room: nothing clamps further
    };
    for (const Case& k : cases) {
        const tavrin::calendar::BoxPlace p = tavrin::calendar::PlaceBeside(k.mx, k.my, 1280, 800, k.bw, k.bh);
        EXPECT_EQ(p.x, k.x) << k.mx << "," << k.my;
        EXPECT_EQ(p.y, k.y) << k.mx << "," << k.my;
    }
}

// The drawing runs for each kind of hand-built item, wrapping with the
// calling panel's `line` as its scratch.
TEST(Tooltip, DrawsEveryKindOfItemFromTheCallingPanel) {
    CalendarRun c;
    ASSERT_TRUE(c.Start());
    // A calendar record plays the panel's part: the script works on its caller's fields, and those
    // are all set by hand here.
    const double panel = c.Create("ob_calendar");
    c.h.CallBuiltin("variable_instance_set", {panel, "x", -10});
    c.h.CallBuiltin("variable_instance_set", {panel, "y", -10});
    // From -10 on and 5000 wide and high, the caller covers the whole room, so the pointer is over
    // it wherever it happens to be.
    c.Set(panel, "w", 5000);
    c.Set(panel, "h", 5000);
    c.Set(panel, "version", "assignments");
    // Starts out empty, so its length after the calls proves that the wrapping wrote its lines
    // into the caller.
    c.Set(panel, "line", OwnedValue::Array({}));
    // Each item is made just before its call: the collector may run at the end
    // of a call, and values held here are no roots.
    const std::vector<std::function<OwnedValue()>> items = {
        [] {
            // Entry 4 tells the kinds apart: 0 here, 1 and 2 for the events below. The task texts
            // and their flags are two arrays of the same length, and the first text is long enough
            // to need wrapping.
            return OwnedValue::Array({0, 0, "Math", 255, 0,
                                      OwnedValue::Array({"Read", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 46000, 540, 600}),
                                      OwnedValue::Array({"one task whose text is long enough to wrap "
                                                         "over more than one line of the box, and more",
                                                         "two"}),
                                      OwnedValue::Array({OwnedValue::Bool(true), OwnedValue::Bool(false)})});
        },
        [] {
            // The inner array follows the first six columns of an event row: start and end day,
            // start and end minute, title, description.
            return OwnedValue::Array(
                {0, 0, "neutral_events", 65280, 1, OwnedValue::Array({46000, 46000, 540, 630, "Trip", "bus at 9"})});
        },
        [] {
            return OwnedValue::Array(
                {0, 0, "Holidays", 65280, 2, OwnedValue::Array({46000, 46001, 0, 1439, "Break", ""})});
        },
        [] { return OwnedValue(-1); },
    };
    for (const auto& item : items) {
        try {
            c.CallAs(panel, "sc_draw_tooltip_details", {item()});
        } catch (const VXKVLException& e) {
            // The error is noted and the loop goes on, so one failing kind does not hide the
            // others.
            ADD_FAILURE() << e.LongMessage();
        }
    }
    EXPECT_GT(c.Length(c.Var(panel, "line")), 0);
}

struct AddCase {
    const char* name;
    const char* room;
    // The number of values chooses the form of the call: the tests use one, three and six.
    std::vector<OwnedValue> args;
    int gridRows;  // the view's grid height; its counter is 3
    double start, end, startMinute, endMinute;
    const char* title;
    // Expected beside the item in the grid's second column: the start day with a fraction added,
    // 46000.9 for the events that fill the day and 46000.3 for the one starting at minute 540.
    double key;
    bool opened;  // the one-argument form: the editor opens, not yet edited
};

TEST(AddNewEvent, TheItemItsRowAndTheEditorsHandOver) {
    const double d = 46000;
    // Three arguments give the same event as one: the end day d + 5 and the 7 leave no trace in
    // the expected row. Only the form with six takes over its end, times and texts, and that one
    // does not open the editor as a new event.
    const std::vector<AddCase> cases = {
        {"one day, month", "rm_month", {d}, 3, d, d, 0, 1439, "", d + 0.9, true},
        {"three arguments", "rm_month", {d, d + 5, 7}, 3, d, d, 0, 1439, "", d + 0.9, true},
        {"copy of an import", "rm_month", {d, d + 2, 540, 600, "Fair", "at noon"}, 10, d, d + 2, 540, 600, "Fair",
         d + 0.3, false},
        {"one day, day/week", "rm_day_week", {d}, 4, d, d, 0, 1439, "", d + 0.9, true},
    };
    for (const AddCase& k : cases) {
        CalendarRun c;
        ASSERT_TRUE(c.Start()) << k.name;
        const double holder = c.Holder();
        // A run may already be in the wanted room, and then no change is asked for.
        if (c.h.RoomName() != k.room) {
            c.h.CallBuiltin("room_goto", {c.Object(k.room)});
            ASSERT_TRUE(c.h.StepFrames(2));
        }
        ASSERT_EQ(c.h.RoomName(), k.room);
        const bool dayWeek = std::string(k.room) == "rm_day_week";
        // Twelve rows, some of them deleted: the new row is row 12 all the same.
        std::vector<OwnedValue> rows;
        // Rows 0, 3, 6 and 9 are marked deleted. The new row goes behind all twelve and does not
        // reuse one of these places, so the numbers held by other items stay right.
        for (int i = 0; i < 12; ++i) rows.push_back(c.Row(i % 3 ? double(i) : -1.0, c.Global("neutral_id"), "r"));
        c.Set(holder, "calendar_event", ArrayOf(rows));
        const double view = R(c.h.CallBuiltin("instance_find", {c.Object(dayWeek ? "ob_days" : "ob_month"), 0}));
        if (view < 0) {
            // The day/week room's view container comes with the views.
            ASSERT_TRUE(dayWeek);
        } else {
            c.Set(view, "event_list", c.h.CallBuiltin("ds_grid_create", {2, k.gridRows}));
            // The counter is the next free row of the grid. With a height of 3 the grid is full
            // and has to grow to 4, while heights of 4 and 10 have room and must stay as they are.
            c.Set(view, "event_counter", 3);
        }
        const double editor = R(c.h.CallBuiltin("instance_find", {c.Object("ob_calendar_event_details"), 0}));
        ASSERT_GE(editor, 0) << k.name;
        // Cleared first, so that finding it true after the call shows that the call itself set it.
        c.Set(editor, "uninitiated", OwnedValue::Bool(false));
        const double record = c.Global("neutral_id");
        c.CallAs(record, "sc_ob_calendar_add_new", k.args);

        const double item = c.Num(editor, "active_event");
        EXPECT_EQ(R(c.h.CallBuiltin("variable_instance_get", {item, "object_index"})),
                  c.Object(dayWeek ? "ob_day_calendar_event" : "ob_month_calendar_event"))
            << k.name;
        EXPECT_EQ(c.Num(item, "calendar_event_index"), 12) << k.name;
        EXPECT_EQ(c.Num(item, "calendar"), record) << k.name;
        const OwnedValue row = c.At(c.Table(holder), 12);
        ASSERT_EQ(c.Length(row), 9) << k.name;
        const double numbers[4] = {k.start, k.end, k.startMinute, k.endMinute};
        for (int col = 0; col < 4; ++col) EXPECT_EQ(R(c.At(row, col)), numbers[col]) << k.name << " column " << col;
        EXPECT_EQ(c.At(row, 4).Text(), k.title) << k.name;
        EXPECT_EQ(R(c.At(row, 6)), record) << k.name;
        EXPECT_FALSE(R(c.At(row, 7)) > 0.5) << k.name;
        EXPECT_TRUE(R(c.At(row, 8)) > 0.5) << k.name;
        EXPECT_EQ(c.Length(c.Table(holder)), 13) << k.name;
        EXPECT_EQ(c.Num(editor, "uninitiated") > 0.5, k.opened) << k.name;
        if (view >= 0) {
            const OwnedValue grid = c.Var(view, "event_list");
            EXPECT_EQ(c.Num(view, "event_counter"), 4) << k.name;
            EXPECT_EQ(R(c.h.CallBuiltin("ds_grid_height", {grid})), std::max(k.gridRows, 4)) << k.name;
            // Row 3 is the counter's value before the call: the item goes into the first free row,
            // and only then does the counter move on to 4.
            EXPECT_EQ(R(c.h.CallBuiltin("ds_grid_get", {grid, 0, 3})), item) << k.name;
            EXPECT_DOUBLE_EQ(R(c.h.CallBuiltin("ds_grid_get", {grid, 1, 3})), k.key) << k.name;
            // The test made this grid, and such grids live until they are destroyed by hand, so it
            // frees the grid itself.
            c.h.CallBuiltin("ds_grid_destroy", {grid});
        }
        // The editor's widgets go before the run ends (see EditorRun).
        CInstance* inst = CInstance::Find(int(editor));
        ASSERT_NE(inst, nullptr);
        // Closes the editor by its own event. The frame after it lets the program finish with the
        // widgets before the run is torn down.
        gamedata::Perform_Event(inst, inst, 7, 10);
        ASSERT_TRUE(c.h.StepFrames(1));
    }
}

// Minutes of the day become a 12-hour clock: 0 is 12:00 AM, 720 is 12:00 PM, 780 is 1:00 PM and
// 545 is 9:05 AM. The all-day box needs both ends, so neither 0 to 1438 nor 780 to 1439 ticks it.
TEST(EventEditor, OpensWithTheEventsTimesAllDayAndCalendar) {
    struct Case {
        double start, end;
        double hour, minute;
        bool pm, allDay;
    };
    const std::vector<Case> cases = {
        {0, 1439, 12, 0, false, true}, {0, 1438, 12, 0, false, false}, {720, 780, 12, 0, true, false},
        {780, 1439, 1, 0, true, false}, {1439, 1439, 11, 59, true, false}, {545, 600, 9, 5, false, false},
    };
    // One run serves all the cases, so each Open also has to replace what the one before left in
    // the widgets.
    EditorRun e;
    ASSERT_TRUE(e.Begin());
    for (const Case& k : cases) {
        e.Open(k.start, k.end);
        EXPECT_TRUE(e.Num(e.editor, "open") > 0.5);
        EXPECT_FALSE(e.Num(e.editor, "uninitiated") > 0.5);
        const double start = e.Widget("start_time_id");
        EXPECT_EQ(e.Num(start, "hour"), k.hour) << k.start;
        EXPECT_EQ(e.Num(start, "minute"), k.minute) << k.start;
        EXPECT_EQ(e.Num(start, "pm") > 0.5, k.pm) << k.start;
        EXPECT_EQ(e.Num(e.Widget("all_day_id"), "value") > 0.5, k.allDay) << k.start << "-" << k.end;
        // The event opens in its default calendar here, and the box must stay clear until an event
        // of the impactful calendar is opened further down.
        EXPECT_FALSE(e.Num(e.Widget("calendar_type_id"), "value") > 0.5);
        EXPECT_EQ(e.Var(e.Widget("title_id"), "text_actual").Text(), "Trip");
        EXPECT_EQ(e.Var(e.Widget("description_id"), "text").Text(), "bus");
        EXPECT_TRUE(e.Num(e.Widget("title_id"), "active") > 0.5);
    }
    // A read-only event: every widget read-only, the title without focus.
    e.Open(540, 600, true);
    for (const char* w : {"title_id", "start_time_id", "end_time_id", "all_day_id", "description_id",
                          "calendar_type_id"})
        EXPECT_TRUE(e.Num(e.Widget(w), "readonly") > 0.5) << w;
    // The focus would let typing into the title, which a read-only event must not take.
    EXPECT_FALSE(e.Num(e.Widget("title_id"), "active") > 0.5);
    // A No School event ticks its box.
    e.Open(540, 600, false, e.Global("impactful_id"));
    EXPECT_TRUE(e.Num(e.Widget("calendar_type_id"), "value") > 0.5);
    e.Event(e.editor, 7, 10);
    ASSERT_TRUE(e.h.StepFrames(1));
}

TEST(EventEditor, APressOutsideClosesItAndWritesTheCalendars) {
    EditorRun e;
    ASSERT_TRUE(e.Begin());
    e.Open(540, 600);
    // Its place once the room has laid it out (the month view places it again
    // after it opens).
    e.Move(5, 5);
    e.Move(5, 5);
    const double x = R(e.h.CallBuiltin("variable_instance_get", {e.editor, "x"}));
    const double y = R(e.h.CallBuiltin("variable_instance_get", {e.editor, "y"}));
    const double w = e.Num(e.editor, "w"), h = e.Num(e.editor, "h");
    // The ids are collected while the editor is open. After the close its fields no longer name
    // them, as the check on title_id shows, and their end could not be tested.
    std::vector<double> widgets;
    for (const char* name : {"title_id", "start_time_id", "end_time_id", "all_day_id", "description_id",
                             "calendar_type_id"})
        widgets.push_back(e.Widget(name));
    // On the border: still open.
    e.Move(int(x + w), int(y + h));
    e.Event(e.editor, 6, 53);
    EXPECT_TRUE(e.Num(e.editor, "open") > 0.5);
    // Still the same item, so a press on the edge has not even changed what is being edited.
    EXPECT_EQ(e.Num(e.editor, "active_event"), e.item);
    // One pixel outside: closed, the widgets gone, calendar.events written.
    e.Move(int(x + w + 1), int(y + h));
    e.Event(e.editor, 6, 53);
    EXPECT_FALSE(e.Num(e.editor, "open") > 0.5);
    EXPECT_LT(e.Num(e.editor, "active_event"), 0);
    for (double id : widgets) EXPECT_FALSE(e.Exists(id));
    EXPECT_LT(e.Widget("title_id"), 0);
    // The height the editor had while open must not stay with it once it is closed.
    EXPECT_EQ(e.Num(e.editor, "h"), e.Num(e.editor, "h_initial"));
    // Closing ends the editing and not the event: the item remains in the view.
    EXPECT_TRUE(e.Exists(e.item));
    const double controller = R(e.h.CallBuiltin("instance_find", {e.Object("ob_persistent"), 0}));
    EXPECT_TRUE(e.Num(controller, "ban_create_new_event") > 0.5);
    const std::string events = ReadFile(e.h.SaveArea() + "alice/calendar.events");
    EXPECT_NE(events.find("Trip"), std::string::npos) << events;
    ASSERT_TRUE(e.h.StepFrames(1));
}

// The delete: the row stays with start date -1, the item goes.
TEST(EventEditor, DeletingLeavesTheRowMarked) {
    EditorRun e;
    ASSERT_TRUE(e.Begin());
    e.Open(540, 600);
    // Sent straight to the editor, which acts on its active event, so no pointer position matters
    // here.
    e.Event(e.editor, 7, 14);
    EXPECT_FALSE(e.Exists(e.item));
    EXPECT_LT(e.Num(e.editor, "active_event"), 0);
    EXPECT_EQ(R(e.At(e.At(e.Table(e.holder), 0), 0)), -1);
    // The row is marked and not taken out, so no other item's row number has to change.
    EXPECT_EQ(e.Length(e.Table(e.holder)), 1);
    // The close now runs with no active event, and it has to work in that state as well.
    e.Event(e.editor, 7, 10);
    EXPECT_FALSE(e.Num(e.editor, "open") > 0.5);
    ASSERT_TRUE(e.h.StepFrames(1));
}

// A click's new event closed before any edit goes again, and the file
// written at the close does not hold it.
TEST(EventEditor, ANewEventClosedUneditedGoesAgain) {
    EditorRun n;
    ASSERT_TRUE(n.Begin());
    // The first item is filled in and written to row 0 by hand, so that the file saved at the
    // close has an event which must stay in it.
    n.Set(n.item, "title", "Trip");
    for (const char* f : {"start_date", "end_date"}) n.Set(n.item, f, 46000);
    for (const char* f : {"start_time", "end_time"}) n.Set(n.item, f, 540);
    n.Set(n.item, "description", "");
    n.Set(n.item, "calendar", n.Global("neutral_id"));
    n.CallAs(n.item, "sc_update_event");
    n.Move(400, 300);
    // 46010 differs from the other event's 46000, so looking for these digits in the file finds
    // the new event alone.
    n.CallAs(n.Global("neutral_id"), "sc_ob_calendar_add_new", {46010});
    const double added = n.Num(n.editor, "active_event");
    // The later check that the item is gone would mean nothing if no item had been made.
    ASSERT_GE(added, 0);
    EXPECT_TRUE(n.Num(n.editor, "open") > 0.5);
    EXPECT_TRUE(n.Num(n.editor, "uninitiated") > 0.5);
    // Away from the editor, which was opened with the pointer at 400, 300, so that the press that
    // follows counts as outside.
    n.Move(5, 5);
    n.Event(n.editor, 6, 53);
    EXPECT_FALSE(n.Exists(added));
    // The unedited event ends like a deleted one: its row 1 stays in the table with start date -1.
    EXPECT_EQ(R(n.At(n.At(n.Table(n.holder), 1), 0)), -1);
    const std::string events = ReadFile(n.h.SaveArea() + "alice/calendar.events");
    // The old event has to be in the text. Without this check, an empty or missing file would pass
    // the search for 46010 too.
    EXPECT_NE(events.find("Trip"), std::string::npos) << events;
    EXPECT_EQ(events.find("46010"), std::string::npos) << events;
    ASSERT_TRUE(n.h.StepFrames(1));
}

// ---- A close cut short -----------------------------------------------------

// The child: edits its event's title, "A" and "B" in turn, and closes the
// editor (which writes calendar.events) again and again until it is killed;
// tells the parent its save area first.
[[noreturn]] void CloseForever(int pipeOut) {
    EditorRun e;
    // The exit numbers tell the parent's side how far the child came: 2 for the start, 3 for the
    // report, 5 for a frame.
    if (!e.Begin()) _exit(2);
    // The line break ends the one line the child has to send.
    const std::string save = e.h.SaveArea() + "\n";
    if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(3);
    close(pipeOut);
    for (int i = 0;; ++i) {
        e.Open(540, 600);
        // The title changes in each round, so each close has something different to write and the
        // file shows which of the two versions it holds.
        e.Set(e.item, "title", i % 2 ? "B" : "A");
        // Puts the title into the table first, because the close writes the events file and the
        // item's row is where the title has to be by then.
        e.CallAs(e.item, "sc_update_event");
        e.Event(e.editor, 7, 10);
        if (!e.h.StepFrames(1)) _exit(5);
    }
}

// A process killed while the editor's close writes the calendars leaves the
// old or the new events file, whole, read back by the account files' reader.
TEST(EventEditorKill, ACloseCutShortLeavesTheOldOrTheNewFile) {
    // Microseconds: 2.0, 2.6 and 3.3 seconds. The differing times let the kill fall at different
    // points of the child's loop.
    for (const useconds_t delay : {2000000u, 2600000u, 3300000u}) {
        std::string save;
        ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(CloseForever, delay, &save));
        const std::string text = ReadFile(save + "alice/calendar.events");
        // By then a close must have written the file. An empty text is neither the old nor the new
        // version, so it fails here.
        ASSERT_FALSE(text.empty()) << delay;
        const tavrin::EventsRead read = tavrin::ReadEvents(text);
        ASSERT_TRUE(read.isObject) << text;
        ASSERT_TRUE(read.neutral.has_value()) << text;
        // One event was edited over and over, so there has to be exactly one row however many
        // rounds were completed.
        ASSERT_EQ(read.neutral->rows.size(), 1u) << text;
        const tavrin::Row& row = read.neutral->rows[0];
        // Column 4 is read next, so the row must have at least five cells.
        ASSERT_GT(row.size(), 4u);
        // A title that is no text becomes an empty string, which matches neither letter and so
        // fails the check below instead of throwing.
        const std::string title = tavrin::IsTextCell(row[4]) ? std::get<std::string>(row[4]) : "";
        EXPECT_TRUE(title == "A" || title == "B") << title;
        (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
    }
}

}  // namespace
