// Events raised from script (user events, perform, perform on an object,
// inherited), alarms, the game speed, native function definitions and the
// extension package queries.
#include "runtime/game/event_functions.h"

#include <cmath>

#include "runtime/ext/external_functions.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/extension_functions.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_events.h"
#include "runtime/io/base64.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/game_data_fixture.h"

namespace gd = gamedata;
using Calls = std::vector<std::pair<int, int>>;
using V = kvtest::OwnedValue;
using kvtest::ErrorOf;

namespace {

// The parent handles user event 0 (Other, subtype 10) and Step, the child just Step. A child
// instance therefore inherits the first and overrides the second, and the tests below rely on
// both.
constexpr const char* kGame = R"({
  "code_names": ["kvl_Object_parent_Other_10", "kvl_Object_parent_Step_0", "kvl_Object_child_Step_0"],
  "objects": [{"name": "parent", "events": [{"event": "Other", "subtype": 10}, {"event": "Step"}]},
              {"name": "child", "parent": "parent", "events": [{"event": "Step"}]}]
})";
// Object indices, in the order of "objects" in kGame.
enum { PARENT, CHILD };
// Code indices, in the order of "code_names" in kGame and of the SetCode list in SetUp. The three
// have to change together.
enum { USER0, PARENT_STEP, CHILD_STEP };

// Calls a built-in's handler with self and other = `self`.
V Invoke(void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), CInstance* self, std::vector<V> args) {
    // Handlers take their arguments as one contiguous array of RValue. The copies in it rely on
    // args, which lives until Invoke returns.
    std::vector<RValue> block;
    for (V& a : args) block.push_back(a.v);
    V result;
    f(result.v, self, self, int(block.size()), block.data());
    return result;
}

// Loads kGame for each test and remembers the global timer's rate and mode, because the game speed
// test changes both.
class MiscGameBuiltins : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        SetCode({"kvl_Object_parent_Other_10", "kvl_Object_parent_Step_0", "kvl_Object_child_Step_0"});
        ASSERT_TRUE(Load(kGame)) << gd::g_GameData.loadError;
        m_rate = ::g_GameTimer.GetFrameRate();
        m_fixed = ::g_GameTimer.IsFixedStep();
    }
    void TearDown() override {
        ::g_GameTimer.SetFrameRate(m_rate);
        ::g_GameTimer.SetFixedStep(m_fixed);
        GameData::TearDown();
    }
    double m_rate = 0;
    bool m_fixed = false;
};

// g_calls records one pair per handler run: the code index and the object that owns the handler,
// which need not be the object of the instance.
TEST_F(MiscGameBuiltins, Events_UserPerformObjectInherited) {
    CInstance* inst = Make(CHILD);
    Invoke(F_EventUser, inst, {0});
    // The child has no handler for user event 0, so the lookup climbs to the parent and the pair
    // names PARENT although the instance is a CHILD.
    EXPECT_EQ(gametest::g_calls, (Calls{{USER0, PARENT}}));

    gametest::g_calls.clear();
    // Event type 3 is Step, subtype 0. The child's own handler is found first, so the parent's
    // does not run.
    EXPECT_EQ(Invoke(F_EventPerform, inst, {3, 0}).v.kind, VALUE_BOOL);
    EXPECT_EQ(gametest::g_calls, (Calls{{CHILD_STEP, CHILD}}));

    gametest::g_calls.clear();
    // The lookup starts at the named object, not at the instance's own, so the child's override is
    // skipped. The result 1 says that a handler was found.
    EXPECT_EQ(Invoke(F_EventObject, inst, {PARENT, 3, 0}).Num(), 1);
    EXPECT_EQ(gametest::g_calls, (Calls{{PARENT_STEP, PARENT}}));

    // The child's step calls event_inherited: the parent's step runs on the
    // same instance, with the current event restored afterwards.
    gametest::g_calls.clear();
    // Runs with each recorded call. The test on n matters: without it the parent's step would ask
    // for event_inherited too.
    gametest::g_onCall = [](int n, CInstance* self) {
        if (n == CHILD_STEP) Invoke(F_EventInherited, self, {});
    };
    gd::Perform_Event(inst, inst, 3, 0);
    EXPECT_EQ(gametest::g_calls, (Calls{{CHILD_STEP, CHILD}, {PARENT_STEP, PARENT}}));
    // The hook is global and has to be cleared before further events run.
    gametest::g_onCall = nullptr;

    // Outside any handler there is no current object.
    EXPECT_EQ(ErrorOf([&] { Invoke(F_EventInherited, inst, {}); }), "Attempt to dispatch event on non-instance object");
}

// There are twelve alarms, 0 to 11. An index outside them is not an error: reading gives -1 and
// setting does nothing. A missing instance is an error.
TEST_F(MiscGameBuiltins, Alarms_OnlyFromInstances) {
    CInstance* inst = Make(PARENT);
    Invoke(F_AlarmSet, inst, {3, 25});
    EXPECT_EQ(Invoke(F_AlarmGet, inst, {3}).Num(), 25);
    EXPECT_EQ(Invoke(F_AlarmGet, inst, {12}).Num(), -1);
    Invoke(F_AlarmSet, inst, {12, 5});  // outside 0..11: ignored
    EXPECT_EQ(ErrorOf([] {
                  Invoke(F_AlarmSet, nullptr, {0, 1});
              }),
              "alarm_set() can only be called from an instance\n");
    EXPECT_EQ(ErrorOf([] { Invoke(F_AlarmGet, nullptr, {0}); }), "alarm_get() can only be called from an instance\n");
}

// The second argument picks the unit: 0 for frames per second, 1 for microseconds per frame. 16666
// microseconds is 1000000 / 16666 = 60.0024 frames, and 30 frames is 33333.33 microseconds.
TEST_F(MiscGameBuiltins, GameSpeed_FramesOrMicroseconds) {
    ::g_GameTimer.SetFixedStep(true);
    Invoke(F_GameSetSpeed, nullptr, {16666, 1});
    EXPECT_NEAR(Invoke(F_GameGetSpeed, nullptr, {0}).Num(), 60.0024, 1e-4);
    Invoke(F_GameSetSpeed, nullptr, {30, 0});
    EXPECT_EQ(Invoke(F_GameGetSpeed, nullptr, {0}).Num(), 30);
    EXPECT_NEAR(Invoke(F_GameGetSpeed, nullptr, {1}).Num(), 33333.33, 0.01);
    Invoke(F_GameSetSpeed, nullptr, {50, 2});  // another type: nothing
    EXPECT_EQ(::g_GameTimer.GetFrameRate(), 30);
    // Zero microseconds per frame gives rate 0; it must not be turned into a division by zero.
    Invoke(F_GameSetSpeed, nullptr, {0, 1});
    EXPECT_EQ(::g_GameTimer.GetFrameRate(), 0);
    EXPECT_EQ(ErrorOf([] {
                  Invoke(F_GameSetSpeed, nullptr, {-1, 0});
              }),
              "game_set_speed() - game time can't run backwards");
}

// The fifth value is the argument count, followed by one type per argument, where 1 is a string.
// The cases in order: no count, a count of 2 with one type, a string among five arguments, 17
// arguments, and a valid definition that fails because the module does not exist.
TEST_F(MiscGameBuiltins, ExternalDefine_ChecksThenRefuses) {
    const std::vector<std::pair<std::vector<V>, const char*>> cases = {
        {{"lib.so", "f", 0, 0}, "Wrong number of arguments to external_define()"},
        {{"lib.so", "f", 0, 0, 2, 0}, "Wrong number of arguments to external_define()"},
        {{"lib.so", "f", 0, 0, 5, 0, 0, 1, 0, 0},
         "DLL functions with more than 4 arguments cannot have string arguments"},
        {{"lib.so", "f", 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "DLL functions can have at most 16 arguments"},
        {{"lib.so", "f", 0, 1, 2, 1, 0}, "Error defining an external function."},  // no such module
    };
    for (const auto& [args, message] : cases)
        EXPECT_EQ(ErrorOf([&] { Invoke(F_ExternalDefine, nullptr, args); }), message);
    // An id that was not handed out by a definition gives -1 and raises nothing.
    EXPECT_EQ(Invoke(F_ExternalCall, nullptr, {-1, 5}).Num(), -1);
}

TEST_F(MiscGameBuiltins, Extensions_FoundByName) {
    auto package = std::make_unique<gd::CExtensionPackage>();
    package->name = "Tools";
    package->version = "1.2.0";
    // Options are stored as base64 text, so the test has to encode them the same way; the 64-byte
    // buffer is ample for these short texts. The last member of each option is its kind: 0 reads
    // back as a bool, 1 as a number, 2 as text.
    auto encoded = [](const char* text) {
        char out[64];
        base64_encode(text, int(std::strlen(text)), out, sizeof out);
        return std::string(out);
    };
    package->options = {{"enabled", encoded("True"), 0}, {"rate", encoded("2.5"), 1}, {"host", encoded("x.org"), 2}};
    gd::g_GameData.extensions.push_back(std::move(package));

    EXPECT_EQ(Invoke(F_ExtensionExists, nullptr, {"Tools"}).Num(), 1);
    EXPECT_EQ(Invoke(F_ExtensionExists, nullptr, {"tools"}).Num(), 0);
    EXPECT_EQ(Invoke(F_ExtensionGetVersion, nullptr, {"Tools"}).Text(), "1.2.0");
    EXPECT_EQ(Invoke(F_ExtensionGetOptionCount, nullptr, {"Tools"}).Num(), 3);
    // A package that is not loaded is index -1, which the queries answer with undefined.
    EXPECT_EQ(Invoke(F_ExtensionGetOptionCount, nullptr, {"None"}).v.kind, VALUE_UNDEFINED);
    EXPECT_EQ(Invoke(F_ExtensionGetOptionNames, nullptr, {"None"}).v.kind, VALUE_UNDEFINED);
    EXPECT_EQ(Invoke(F_ExtensionGetOptionValue, nullptr, {"Tools", "rate"}).Num(), 2.5);
    EXPECT_EQ(Invoke(F_ExtensionGetOptionValue, nullptr, {"Tools", "host"}).Text(), "x.org");
    EXPECT_EQ(Invoke(F_ExtensionGetOptionValue, nullptr, {"Tools", "enabled"}).v.kind, VALUE_BOOL);
    V names = Invoke(F_ExtensionGetOptionNames, nullptr, {"Tools"});
    // Checked with ASSERT because the next line reads pRefArray, which is meaningful for an array
    // value alone; the same goes for pObj below.
    ASSERT_EQ(names.v.kind, VALUE_ARRAY);
    EXPECT_EQ(names.v.pRefArray->length, 3);
    V options = Invoke(F_ExtensionGetOptions, nullptr, {"Tools"});
    ASSERT_EQ(options.v.kind, VALUE_OBJECT);
    EXPECT_NE(options.v.pObj->FindValue("host"), nullptr);
    // The entry points for native modules.
    // The string and real entry points convert the option's value, whatever its kind.
    const struct {
        const char* option;
        const char* text;
        double real;
    } converted[] = {
        {"host", "x.org", 0}, {"rate", "2.50", 2.5}, {"enabled", "1", 1}, {"missing", "undefined", 0}};
    // Values are converted, not handed out as stored: "2.5" comes back as "2.50" and "True" as
    // "1". Text that is no number reads as 0, and a missing option gives "undefined" and 0.
    for (const auto& c : converted) {
        EXPECT_STREQ(extOptGetString("Tools", c.option), c.text) << c.option;
        EXPECT_EQ(extOptGetReal("Tools", c.option), c.real) << c.option;
    }
    EXPECT_STREQ(extGetVersion("Tools"), "1.2.0");
    // An unknown package gives an empty string and not null, so a native caller can use the result
    // directly.
    EXPECT_STREQ(extGetVersion("None"), "");
    V value;
    // Unlike the string and real forms, this one can say that the option is missing, by leaving
    // the value undefined.
    extOptGetRValue(value.v, "Tools", "missing");
    EXPECT_EQ(value.v.kind, VALUE_UNDEFINED);
    EXPECT_EQ(ErrorOf([] { Invoke(F_ExtensionExists, nullptr, {}); }),
              "extension_exists() - requires one argument to be passed in");
    EXPECT_EQ(ErrorOf([] { Invoke(F_ExtensionGetOptionValue, nullptr, {"Tools"}); }),
              "extension_get_option_value() - requires two arguments to be passed in");
}

}  // namespace
