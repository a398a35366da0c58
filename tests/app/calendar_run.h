#pragma once
// A run of the program for the calendar's tests: the instances, variables
// and scripts they reach, and the records' loader of an open account.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "tests/app/pointer_events.h"
#include "tests/support/tavrin_harness.h"

namespace calendartest {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }

// The stored day value of a date in the program's zone when that is UTC
// (the harness's unless a test names another): its midnight, a whole number
// of days from 30 December 1899. Computed without the process's zone, so a
// fixture can hold it before the harness has set TZ for the run.
inline double UtcDay(int year, int month, int day) {
    const auto civil = [](int y, int m, int d) {
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        return double(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    };
    return civil(year, month, day) - civil(1899, 12, 30);
}

// A new array of copies of the items.
inline OwnedValue ArrayOf(const std::vector<OwnedValue>& items) { return OwnedValue::Array(items); }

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
        result.Root();
        return result;
    }
    std::string CcsPath(const char* user = "alice") { return h.SaveArea() + user + "/ccs.info"; }
};

// The month room with the loader's table, one item on row 0, and the
// editor. One run a test: the widgets' run-wide state does not survive a
// second run in the same process.
struct EditorRun : CalendarRun {
    double holder = -1, editor = -1, item = -1;
    bool Begin(const apptest::HarnessOptions& options = {}) {
        if (!Start(options)) return false;
        holder = Holder();
        if (h.RoomName() != "rm_month") return false;
        Set(holder, "calendar_event", OwnedValue::Array({Row(46000, Global("neutral_id"), "t")}));
        item = Item("ob_month_calendar_event", 0);
        editor = R(h.CallBuiltin("instance_find", {Object("ob_calendar_event_details"), 0}));
        return editor >= 0;
    }
    // The item given these times, opened with the pointer at (px, py).
    void Open(double start, double end, bool readonly = false, double calendar = -1, int px = 300, int py = 200) {
        if (Num(editor, "open") > 0.5) Event(editor, 7, 10);
        Fill(item, start, end, calendar);
        Set(item, "readonly", OwnedValue::Bool(readonly));
        Move(px, py);
        Set(editor, "active_event", item);
        Event(editor, 7, 12);
    }
    // An item's nine fields: "Trip" on day 46000 from `start` to `end` in
    // `calendar` (the notes calendar when negative).
    void Fill(double id, double start, double end, double calendar = -1) {
        if (calendar < 0) calendar = Global("neutral_id");
        const OwnedValue fields[9] = {46000, 46000, start, end, "Trip", "bus", calendar, OwnedValue::Bool(false),
                                      OwnedValue::Bool(true)};
        const char* names[9] = {"start_date", "end_date", "start_time", "end_time", "title",
                                "description", "calendar", "recover",   "save"};
        for (int k = 0; k < 9; ++k) Set(id, names[k], fields[k]);
    }
    void Move(int x, int y) {
        h.Push(apptest::MotionEvent(x, y));
        h.StepFrames(1);
    }
    void Event(double id, int type, int subtype) {
        CInstance* inst = CInstance::Find(int(id));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, type, subtype);
    }
    double Widget(const char* name) { return Num(editor, name); }
};

// A view room's run: the program started in the zone `tz` with the teacher's
// account "alice" and the per-account loader, and the instances looked up.
struct ViewRun {
    CalendarRun c;
    double holder = -1;

    void Begin(const char* tz = "UTC", bool virtualClock = true) {
        apptest::HarnessOptions options;
        options.tz = tz;
        options.virtualClock = virtualClock;
        ASSERT_TRUE(c.Start(options));
        // A teacher's account: every permission.
        c.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", 0, "alice", "pw"})}));
        mkdir((c.h.SaveArea() + "alice").c_str(), 0700);
        holder = c.Create("ob_persistent_events");
        ASSERT_TRUE(c.h.StepFrames(2));
    }
    double One(const char* object) { return R(c.h.CallBuiltin("instance_find", {c.Object(object), 0})); }
    double Persistent() { return One("ob_persistent"); }
    // The pointer moved to (x, y), a frame later.
    void PointerAt(double x, double y) {
        c.h.Push(apptest::MotionEvent(int(x), int(y)));
        ASSERT_TRUE(c.h.StepFrames(1));
    }
    // User event `subtype` - 10 (other event `subtype`) performed on `id`.
    void Raise(double id, int subtype) {
        CInstance* inst = CInstance::Find(int(id));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, 7, subtype);
    }
};

}  // namespace calendartest
