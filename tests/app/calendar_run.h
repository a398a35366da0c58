#pragma once
// A run of the program for the calendar's tests: the instances, variables
// and scripts they reach, and the records' loader of an open account.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "runtime/game/instance.h"
#include "tests/support/tavrin_harness.h"

namespace calendartest {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

inline double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }

// A new array of copies of the items.
inline OwnedValue ArrayOf(const std::vector<OwnedValue>& items) {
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

}  // namespace calendartest
