// The calendar records and the event table in the running program: a new
// record's defaults, an item written back into its row, events moved to
// another calendar, a calendar's rows taken out with the items of the other
// rows renumbered, and a calendar taken out of ccs.info (read back by the
// account files' own reader) with its server request.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/records/account_files.h"
#include "app/records/server_text.h"
#include "runtime/game/instance.h"
#include "tests/app/online_capture.h"
#include "tests/support/https_test_server.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }

// A new array of copies of the items.
OwnedValue ArrayOf(const std::vector<OwnedValue>& items) {
    OwnedValue x;
    x.v.pRefArray = ARRAY_RefAlloc();
    x.v.kind = VALUE_ARRAY;
    for (size_t i = 0; i < items.size(); ++i) SET_RValue_Array(&x.v, const_cast<RValue*>(&items[i].v), nullptr, int(i));
    return x;
}

struct CalendarRun {
    TavrinHarness h;

    bool Start(const apptest::HarnessOptions& options = {}) { return h.Start(options); }
    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    double Create(const char* object) {
        return R(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object(object)}));
    }
    void Set(double id, const char* name, const OwnedValue& value) {
        h.CallBuiltin("variable_instance_set", {id, name, value});
    }
    OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    double Num(double id, const char* name) { return R(Var(id, name)); }
    OwnedValue At(const OwnedValue& a, int i) { return h.CallBuiltin("array_get", {a, i}); }
    int Length(const OwnedValue& a) { return int(R(h.CallBuiltin("array_length", {a}))); }
    bool Exists(double id) { return R(h.CallBuiltin("instance_exists", {id})) > 0.5; }
    double Global(const char* name) { return R(h.Global(name)); }
    void SetGlobal(const char* name, const OwnedValue& v) { h.CallBuiltin("variable_global_set", {name, v}); }
    // The records' loader, as the account opening makes it, and the account.
    double Holder(const char* user = "alice", const char* password = "pw") {
        SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", 0, user, password})}));
        mkdir((h.SaveArea() + user).c_str(), 0700);
        const double found = R(h.CallBuiltin("instance_find", {Object("ob_persistent_events"), 0}));
        const double holder =
            found >= 0 ? found : R(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_persistent_events")}));
        EXPECT_GE(holder, 0);
        // The loader opens the saved view (the month view by default).
        EXPECT_TRUE(h.StepFrames(2));
        return holder;
    }
    OwnedValue Row(double start, double calendar, const char* title, bool save = true) {
        return OwnedValue::Array({start, start, 60, 120, title, "d", calendar, OwnedValue::Bool(false),
                                  OwnedValue::Bool(save)});
    }
    OwnedValue Table(double holder) { return Var(holder, "calendar_event"); }
    // The titles of the table's rows, in order.
    std::vector<std::string> Titles(double holder) {
        std::vector<std::string> titles;
        const OwnedValue table = Table(holder);
        for (int i = 0; i < Length(table); ++i) titles.push_back(At(At(table, i), 4).Text());
        return titles;
    }
    // An item of `object` showing row `index`.
    double Item(const char* object, int index) {
        const double item = Create(object);
        Set(item, "calendar_event_index", index);
        return item;
    }
    OwnedValue CallAs(double id, const char* script, std::vector<OwnedValue> args = {}) {
        const int index = gamedata::Script_Find(script);
        EXPECT_GE(index, 0) << script;
        OwnedValue result;
        std::vector<RValue> values;
        for (OwnedValue& a : args) values.push_back(a.v);
        CInstance* self = CInstance::Find(int(id));
        EXPECT_NE(self, nullptr);
        gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + index, self, self, int(values.size()), &result.v,
                                 values.empty() ? nullptr : values.data());
        return result;
    }
    std::string CcsPath(const char* user = "alice") { return h.SaveArea() + user + "/ccs.info"; }
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(CalendarRecords, NewRecordHasEveryDefaultAndTheBuiltInsTheirIds) {
    CalendarRun c;
    ASSERT_TRUE(c.Start());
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
    EXPECT_EQ(c.Num(record, "event_height_original"), min * 2 + 2);
    EXPECT_EQ(c.Num(record, "event_height"), min * 2 + 2);
    // The start-up's two records keep their ids over the defaults.
    EXPECT_EQ(c.Var(c.Global("impactful_id"), "unique_id").Text(), "impactful");
    EXPECT_EQ(c.Var(c.Global("neutral_id"), "unique_id").Text(), "neutral");
    EXPECT_EQ(c.Num(c.Global("neutral_id"), "event_height"), min * 2 + 2);
}

TEST(EventRows, AnItemRewritesAllNineColumnsOfItsRowOnly) {
    CalendarRun c;
    ASSERT_TRUE(c.Start());
    const double holder = c.Holder();
    const double neutral = c.Global("neutral_id");
    c.Set(holder, "calendar_event", OwnedValue::Array({c.Row(100, neutral, "a"), c.Row(101, neutral, "b")}));
    const double item = c.Item("ob_day_calendar_event", 1);
    const OwnedValue fields[9] = {200, 202, 0, 1439, "T", "D", c.Global("impactful_id"), OwnedValue::Bool(true),
                                  OwnedValue::Bool(false)};
    const char* names[9] = {"start_date", "end_date", "start_time", "end_time", "title",
                            "description", "calendar", "recover",   "save"};
    for (int k = 0; k < 9; ++k) c.Set(item, names[k], fields[k]);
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
    EXPECT_EQ(c.Titles(holder), (std::vector<std::string>{"a", "T"}));
    // An item with no row number writes nothing.
    c.Set(item, "calendar_event_index", -1);
    c.Set(item, "title", "none");
    c.CallAs(item, "sc_update_event");
    EXPECT_EQ(c.Titles(holder), (std::vector<std::string>{"a", "T"}));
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
        for (const char* f : {"start_date", "end_date", "start_time", "end_time"}) c.Set(items.back(), f, i + 1);
        c.Set(items.back(), "title", std::string(1, char('a' + i)).c_str());
        c.Set(items.back(), "description", "d");
        c.Set(items.back(), "calendar", neutral);
        c.Set(items.back(), "recover", OwnedValue::Bool(false));
        c.Set(items.back(), "save", OwnedValue::Bool(true));
    }
    // One instance: only its row (in the month view, which then replans).
    c.h.CallScript("sc_calendar_event_change_calendars", {items[1], impactful});
    const OwnedValue table = c.Table(holder);
    EXPECT_EQ(R(c.At(c.At(table, 0), 6)), neutral);
    EXPECT_EQ(R(c.At(c.At(table, 1), 6)), impactful);
    EXPECT_EQ(R(c.At(c.At(table, 2), 6)), neutral);
    EXPECT_EQ(c.Num(items[1], "calendar"), impactful);
    // An object: every instance of it.
    c.h.CallScript("sc_calendar_event_change_calendars", {c.Object("ob_month_calendar_event"), impactful});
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

TEST(DeleteCalendarEvents, RemovesTheRowsAndRenumbersEveryItemOnce) {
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
        for (char letter : std::string("ABCX")) records[letter] = c.Create("ob_calendar");
        std::vector<OwnedValue> rows;
        for (size_t i = 0; i < k.rows.size(); ++i) {
            const char letter = k.rows[i];
            OwnedValue row = c.Row(letter == '-' ? -1 : double(i), records[letter == '-' ? 'A' : letter],
                                   std::string(1, letter).c_str());
            rows.push_back(row);
        }
        c.Set(holder, "calendar_event", ArrayOf(rows));
        std::vector<double> items;
        for (size_t n = 0; n < k.items.size(); ++n)
            items.push_back(c.Item(n % 2 ? "ob_day_calendar_event" : "ob_month_calendar_event", k.items[n]));
        // An item that shows no row is left alone.
        const double loose = c.Item("ob_day_calendar_event", -1);
        c.h.CallScript("sc_delete_calendar_events", {records['X']});
        std::string kept;
        for (const std::string& t : c.Titles(holder)) kept += t;
        EXPECT_EQ(kept, k.kept) << k.name;
        const OwnedValue table = c.Table(holder);
        for (int i = 0; i < c.Length(table); ++i) EXPECT_EQ(c.Length(c.At(table, i)), 9) << k.name;
        for (size_t n = 0; n < items.size(); ++n) {
            if (k.renumbered[n] < 0) {
                EXPECT_FALSE(c.Exists(items[n])) << k.name << " item " << n;
            } else {
                ASSERT_TRUE(c.Exists(items[n])) << k.name << " item " << n;
                EXPECT_EQ(c.Num(items[n], "calendar_event_index"), k.renumbered[n]) << k.name << " item " << n;
            }
        }
        EXPECT_EQ(c.Num(loose, "calendar_event_index"), -1) << k.name;
        // The record itself stays.
        EXPECT_TRUE(c.Exists(records['X'])) << k.name;
    }
}

struct CcsCase {
    const char* name;
    std::string file;  // "" no file
    bool rewritten;
    std::vector<std::string> order;
    std::vector<double> colors, bars, visible;
};

TEST(DeleteCalendar, TakesTheFirstEntryOutOfEachListOfCcsInfo) {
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
        {"not JSON", "{\"order\":[\"g1\"", false, {}, {}, {}, {}},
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
        for (const tavrin::Cell& cell : read->order) order.push_back(std::get<std::string>(cell));
        EXPECT_EQ(order, k.order) << k.name;
        const auto values = [](const std::vector<std::optional<double>>& list) {
            std::vector<double> v;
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
    if (!https.Start()) GTEST_SKIP() << "openssl or the test server could not start";
    const std::string password = "p&ss=1";
    apptest::OnlineCapture capture;
    {
        CalendarRun c;
        apptest::HarnessOptions options;
        options.settings = https.Settings();
        ASSERT_TRUE(c.Start(options));
        capture.Attach();
        c.Holder("bob", password.c_str());
        WriteFile(c.CcsPath("bob"), "{\"order\":[\"cal&1\",\"../up\"],\"visible\":[1.0,1.0]}");
        // A hostile id names no server file: nothing is sent for it.
        const double hostile = c.Create("ob_calendar");
        c.Set(hostile, "unique_id", "../up");
        c.h.CallScript("sc_delete_calendar", {hostile});
        const double record = c.Create("ob_calendar");
        c.Set(record, "unique_id", "cal&1");
        c.h.CallScript("sc_delete_calendar", {record});
        for (int i = 0; i < 600 && https.Recorded().find("action=remove") == std::string::npos; ++i) {
            ASSERT_TRUE(c.h.StepFrames(1));
            usleep(5000);
        }
        // Both entries left the list file all the same.
        const std::optional<tavrin::PanelRead> read = tavrin::ReadPanel(ReadFile(c.CcsPath("bob")));
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->order.empty());
        EXPECT_TRUE(read->visible.empty());
        EXPECT_EQ(c.h.Finish(), 0);
    }
    const std::string printed = capture.Finish();
    const std::string recorded = https.Recorded();
    https.Stop();
    const std::string want = "action=remove&url=bob(" + tavrin::SafeForServer(password) + ")/" +
                             tavrin::SafeForServer("cal&1") + "&key=k-0123456789";
    EXPECT_NE(recorded.find(want), std::string::npos) << recorded;
    EXPECT_EQ(recorded.find("up&key"), std::string::npos) << recorded;
    EXPECT_EQ(recorded.find("action=remove", recorded.find("action=remove") + 1), std::string::npos) << recorded;
    apptest::ExpectNoSecrets(printed, {password});
}

}  // namespace
