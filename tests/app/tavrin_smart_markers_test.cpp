// Smart-text codes as markers in the running program: conversion through
// the generator's expansion, numbering past numbers still in use, the caret
// stepping over markers of a single-line field, and pasted markers copied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

class SmartTextMarkers : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()); }
    void TearDown() override { EXPECT_EQ(h.Finish(), 0); }
    static double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    double Make(const char* object) { return R(h.CallBuiltin("instance_create_layer", {0.0, 0.0, "la_10", Object(object)})); }
    void Set(double id, const char* name, const OwnedValue& v) { h.CallBuiltin("variable_instance_set", {id, name, v}); }
    OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    double Count() { return R(h.CallBuiltin("instance_number", {Object("ob_smart_text")})); }
    double SmartText(int n) { return R(h.CallBuiltin("instance_find", {Object("ob_smart_text"), double(n)})); }
    // The script `name` with the instance as self.
    OwnedValue CallAs(double id, const char* name, std::vector<OwnedValue> args) {
        const int index = gamedata::Script_Find(name);
        EXPECT_GE(index, 0) << name;
        std::vector<RValue> values;
        for (OwnedValue& a : args) values.push_back(a.v);
        OwnedValue result;
        CInstance* self = CInstance::Find(int(id));
        gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + index, self, self, int(values.size()), &result.v, values.data());
        result.Root();
        return result;
    }

    TavrinHarness h;
};

TEST_F(SmartTextMarkers, ConvertNumberSkipAndCopy) {
    const double field = Make("ob_text_line");
    Set(field, "change", false);
    const std::string converted =
        h.CallScript("sc_convert_to_smart_text", {field, std::string("Read <range,1,10> and <basic,1,n> <range,1,10>")})
            .Text();
    EXPECT_EQ(converted, "Read  SmCoDe[001]  and <basic,1,n>  SmCoDe[002] ");
    ASSERT_EQ(Count(), 2);
    const double first = SmartText(0);
    EXPECT_EQ(Var(first, "code").Text(), "<range,1,10>");
    EXPECT_EQ(R(Var(first, "parent")), field);
    EXPECT_EQ(Var(first, "title").Text(), " SmCoDe[001] ");
    EXPECT_EQ(R(Var(first, "w_original")), R(h.CallBuiltin("string_width", {std::string(" SmCoDe[001] ")})));
    EXPECT_TRUE(R(Var(field, "change")));

    // With object 1 gone the count is 2, object 2's number: the next is 3.
    h.CallBuiltin("instance_destroy", {first});
    EXPECT_EQ(h.CallScript("sc_convert_to_smart_text", {field, std::string("<range,1,10>")}).Text(), " SmCoDe[003] ");

    // The caret steps over a marker of the field's text.
    Set(field, "text_actual", std::string("ab SmCoDe[002] cd"));
    for (const auto& [offset, expected] : std::vector<std::pair<double, double>>{{1, 1}, {2, 2}, {7, 2}, {8, 15}, {14, 15}, {15, 15}})
        EXPECT_EQ(R(CallAs(field, "sc_skip_smart_text", {offset})), expected) << offset;

    // A pasted marker of an object with a field gets a copy; one whose
    // object has no field stays.
    const double other = Make("ob_text_line");
    Set(other, "change", false);
    Set(SmartText(1), "parent", -4.0);  // object 3 lets go of its field
    const std::string pasted =
        CallAs(other, "sc_smart_text_check_for_duplicates", {std::string("x SmCoDe[002] y SmCoDe[003] ")}).Text();
    EXPECT_EQ(pasted, "x SmCoDe[004] y SmCoDe[003] ");
    EXPECT_EQ(Count(), 3);
    EXPECT_TRUE(R(Var(other, "change")));
    const double copy = SmartText(2);
    EXPECT_EQ(Var(copy, "code").Text(), "<range,1,10>");
    EXPECT_EQ(R(Var(copy, "parent")), other);
}

}  // namespace
