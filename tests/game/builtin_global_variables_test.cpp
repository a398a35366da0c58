// The global built-in variables read and written by name through the table:
// constants, arguments, room and view settings with and without a room,
// score, lives and health, captions, input, time, events, errors, folders,
// and the operating-system, rollback and wallpaper rows.
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/timing.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_events.h"
#include "runtime/io/file_layer.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"
#include "runtime/stdlib/date_time.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/loaded_game.h"

namespace {

using kvtest::ErrorOf;
using F = EBuiltinRoomField;
// Index passed for a variable written without brackets. Rows that need a view treat it as view 0,
// as the room cases show.
constexpr int kNoIndex = ARRAY_INDEX_NO_INDEX;

// The flag and the value are kept apart because they vary separately: argument3 beyond the count
// succeeds with undefined, while an unset wallpaper row fails.
struct Got {
    bool ok;
    VXRValue v;
};

// Goes through the same two steps as a script access by name: table lookup to an id, then the
// direct getter. With no self given, the row has to answer from global state alone.
Got Get(const char* name, int index = kNoIndex, CInstance* self = nullptr) {
    const int id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    Got g{false, VXRValue()};
    g.ok = Variable_GetBuiltIn_Direct(self, id, index, &g.v);
    return g;
}
// The result tells whether the row took the write, not whether anything changed: transition_steps
// returns true and stays 0, while argument7 with no such argument returns false. The setter gets
// the address of this function's own parameter.
bool Set(const char* name, VXRValue value, int index = kNoIndex) {
    const int id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    return Variable_SetBuiltIn_Direct(nullptr, id, index, &value);
}
// Converts without checking the kind, so integer and boolean rows can be compared as numbers too.
// Tests that care about the kind call Get instead.
double Real(const char* name, int index = kNoIndex) {
    Got g = Get(name, index);
    EXPECT_TRUE(g.ok) << name;
    return g.v.AsReal();
}
// Checks the kind rather than the success flag. A null text becomes a visible marker, since a
// std::string must not be built from a null pointer.
std::string Text(const char* name) {
    Got g = Get(name);
    EXPECT_EQ(g.v.Kind(), VALUE_STRING) << name;
    const char* t = RValueText(&g.v);
    return t ? t : "<not a string>";
}
// (tag, index) of a reference value.
std::pair<int, int> RefOf(const VXRValue& v) {
    // The tag is the upper half of the 64-bit payload and the index the lower half:
    // 0x0100000300000005 gives (0x1000003, 5). Going through uint32_t before int brings negative
    // indices back, so a lower half of 0xFFFFFFFC reads as -4.
    EXPECT_EQ(v.Kind(), VALUE_REF);
    return {int(uint32_t(uint64_t(v.v64) >> 32)), int(uint32_t(v.v64))};
}

// A current room held by the test, reached through the owner hooks: every
// field of every view written and read back as the rows hand it over, which
// the running room's own hooks (room/room_owner_hooks.cpp, tried through the
// program in tests/platform/host_room_view_xvfb_test.cpp) store in place.
struct FakeRoom {
    // Keyed by field and view; settings of the room as a whole are stored under view 0.
    std::map<std::pair<F, int>, double> settings;
    std::string caption = "Lobby";
    // Separate from the text, so that a room without a caption differs from one whose caption is
    // empty.
    bool hasCaption = true;
    // Requests in the order they came, as (room, transition kind).
    std::vector<std::pair<int, int>> gotos;
};
// The hook lambdas capture nothing and find the room through this pointer. It does not own the
// room, which the test must keep alive while the hooks are in use.
FakeRoom* g_room = nullptr;

// Fills just the room's hooks; input, surface and platform hooks stay as SetUp left them. Nothing
// is undone here, because the fixture's TearDown puts the whole table back.
void InstallRoom(FakeRoom* room) {
    g_room = room;
    SVXBuiltinOwnerHooks& h = g_BuiltinOwnerHooks;
    h.getSetting = [](F f, int view, double* out) {
        // Looks up without inserting, so reading a setting leaves the map as it was. A setting
        // that was not written reads 0, which differs from the -1 most rows give without a room.
        auto it = g_room->settings.find({f, view});
        *out = it == g_room->settings.end() ? 0 : it->second;
        return true;
    };
    h.setSetting = [](F f, int view, double value) {
        g_room->settings[{f, view}] = value;
        return true;
    };
    // The pointer leads into the room's own string and lasts until the next caption write.
    h.caption = [] { return g_room->hasCaption ? g_room->caption.c_str() : nullptr; };
    // A null text is how the row passes on a value that is not a string; it removes the caption
    // instead of emptying it.
    h.setCaption = [](const char* text) {
        g_room->hasCaption = text != nullptr;
        g_room->caption = text ? text : "";
    };
    // First and last differ from each other and from the -1 of a missing room, so swapped or
    // unconnected rows show up.
    h.roomFirst = [] { return 2; };
    h.roomLast = [] { return 7; };
    h.gotoRoom = [](int room, int transition) { g_room->gotos.emplace_back(room, transition); };
}

class GlobalVariables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kvtest::EnsureGameLoaded());  // the game's variable tables: errors throw
        // Has to run before the hook tables are copied and emptied below; anything it put into
        // them later would undo the emptying.
        InstallRuntimeServices();
        // The rows are tried against owners each test controls (none, or a
        // fake one): the installed hooks are set aside and put back after.
        m_ownerHooks = g_BuiltinOwnerHooks;
        m_platformHooks = g_BuiltinPlatformHooks;
        // With empty tables the rows fall back to their values without an owner, such as -1 for
        // room settings and 0 for the mouse position.
        g_BuiltinOwnerHooks = SVXBuiltinOwnerHooks{};
        g_BuiltinPlatformHooks = SVXBuiltinPlatformHooks{};
    }
    void TearDown() override {
        g_BuiltinOwnerHooks = m_ownerHooks;
        g_BuiltinPlatformHooks = m_platformHooks;
        // The Arguments test points this at an array on its own stack, which is gone by now; left
        // set, a later read would follow a dead pointer.
        Argument = nullptr;
        g_ArgumentCount = 0;
        // Reset here rather than at the end of the test that sets it, so that it is also undone
        // when that test ends early.
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
    }
    SVXBuiltinOwnerHooks m_ownerHooks;
    SVXBuiltinPlatformHooks m_platformHooks;
};

// ---------------------------------------------------------------------------
// Constants, arguments
// ---------------------------------------------------------------------------

TEST_F(GlobalVariables, Constants) {
    Got p = Get("pointer_invalid");
    EXPECT_EQ(p.v.Kind(), VALUE_PTR);
    EXPECT_EQ(intptr_t(p.v.ptr), -1);
    Got n = Get("pointer_null");
    EXPECT_EQ(n.v.Kind(), VALUE_PTR);
    EXPECT_EQ(n.v.ptr, nullptr);
    EXPECT_TRUE(Get("undefined").v.IsUndefined());
    // Compared by bits because NaN is unequal to itself. This also fixes which NaN it is: sign
    // clear, exponent all ones and just the top fraction bit set.
    EXPECT_EQ(std::bit_cast<uint64_t>(Real("NaN")), 0x7FF8000000000000ull);
    EXPECT_EQ(Real("infinity"), INFINITY);
    EXPECT_EQ(Real("transition_steps"), 0);
    EXPECT_TRUE(Set("transition_steps", 4.0)) << "ignored";
    EXPECT_EQ(Real("transition_steps"), 0);
    EXPECT_EQ(Real("event_action"), 0);
    // debug_mode: bit 0 of the header's debug-off byte clear.
    const uint8_t saved = gamedata::g_GameData.debugOff;
    // 2 is binary 10, so bit 0 is clear and debug mode reads 1; 3 is binary 11 and reads 0. The
    // other bits of the byte have no say.
    for (auto [flag, mode] : {std::pair{0, 1}, {1, 0}, {2, 1}, {3, 0}}) {
        gamedata::g_GameData.debugOff = uint8_t(flag);
        EXPECT_EQ(Real("debug_mode"), mode) << flag;
    }
    // The header data is global and outlives this test.
    gamedata::g_GameData.debugOff = saved;
}

TEST_F(GlobalVariables, Arguments) {
    VXRValue args[3] = {VXRValue(10.0), VXRValue("two"), VXRValue()};
    for (int i = 0; i < 3; ++i) args[2].SetElement(i, VXRValue(1.0));  // [1, 1, 1]
    Argument = args;
    // One less than the array holds, so that the count and not the array decides what exists. It
    // is raised to 3 further down, before argument2 is used.
    g_ArgumentCount = 2;
    g_ArgumentRelative = true;
    EXPECT_EQ(Real("argument_relative"), 1);
    g_ArgumentRelative = false;
    EXPECT_EQ(Real("argument_count"), 2);
    EXPECT_EQ(Real("argument0"), 10);
    EXPECT_EQ(Text("argument1"), "two");
    // Beyond the count: undefined for argumentK, an error for argument[n].
    Got third = Get("argument3");
    // The read itself succeeds; undefined is its value, not a sign of failure.
    EXPECT_TRUE(third.ok);
    EXPECT_TRUE(third.v.IsUndefined());
    Got second = Get("argument", 1);
    // Comparing the pointers proves that the read hands out the same string object, which equal
    // characters would not.
    EXPECT_EQ(second.v.pRefString, args[1].pRefString) << "the argument's own text, shared";
    EXPECT_EQ(ErrorOf([] { Get("argument", 3); }), "illegal access of argument, argument is not provided to script");
    EXPECT_EQ(ErrorOf([] { Get("argument", -1); }), "illegal access of argument, argument is not provided to script");
    // Writes: argument n, argumentK (with its index into the argument's array).
    EXPECT_TRUE(Set("argument", 5.0, 1));
    EXPECT_EQ(args[1].AsReal(), 5);
    // Writes are laxer than reads here: argument[3] and argument[-1] raise an error when read,
    // while a write at 99 lands in argument 0, which changes from 10 to 6.
    EXPECT_TRUE(Set("argument", 6.0, 99)) << "outside 0..15 writes argument 0";
    EXPECT_EQ(args[0].AsReal(), 6);
    g_ArgumentCount = 3;
    // argument2 holds the array [1, 1, 1], so an index on argumentK selects an element inside that
    // argument, not another argument.
    EXPECT_EQ(Real("argument2", 1), 1);
    EXPECT_TRUE(Set("argument2", 8.0, 1));
    EXPECT_EQ(args[2][1].AsReal(), 8);
    EXPECT_FALSE(Set("argument7", 1.0)) << "no such argument: nothing written";
    // Compiled calls keep their arguments: none are reachable here.
    Argument = nullptr;
    EXPECT_TRUE(Get("argument0").v.IsUndefined());
    EXPECT_FALSE(Set("argument0", 1.0));
}

// ---------------------------------------------------------------------------
// Room and views
// ---------------------------------------------------------------------------

const char* const kRoomRows[] = {"room_width",   "room_height", "room_persistent", "view_enabled", "view_visible",
                                 "view_xview",   "view_yview",  "view_wview",      "view_hview",   "view_xport",
                                 "view_yport",   "view_wport",  "view_hport",      "view_angle",   "view_hborder",
                                 "view_vborder", "view_hspeed", "view_vspeed",     "view_object"};

TEST_F(GlobalVariables, RoomRowsWithoutARoom_ReadMinusOneAndIgnoreWrites) {
    for (const char* name : kRoomRows) {
        // No index, the first view and a later view must all give the same answer when there is no
        // room.
        for (int index : {kNoIndex, 0, 3}) {
            EXPECT_TRUE(Set(name, 5.0, index)) << name;
            EXPECT_EQ(Real(name, index), -1) << name << " " << index;
        }
    }
    // Kept out of kRoomRows because it reads 0, not -1, without a room.
    EXPECT_EQ(Real("view_camera", 2), 0);
    EXPECT_TRUE(Set("view_camera", 4.0, 2));
    // Reference rows keep their tag and carry index -1 when there is nothing to refer to, so a
    // script still gets a value of the usual kind.
    EXPECT_EQ(RefOf(Get("view_surface_id").v), std::make_pair(0x8000004, -1));
    EXPECT_EQ(RefOf(Get("room").v), std::make_pair(0x1000003, -1));
    EXPECT_EQ(RefOf(Get("room_first").v), std::make_pair(0x1000003, -1));
    EXPECT_EQ(RefOf(Get("room_last").v), std::make_pair(0x1000003, -1));
    EXPECT_EQ(Text("room_caption"), "");
    EXPECT_TRUE(Set("room", 3.0)) << "no room order: the request goes nowhere";
    // A missing instance has index -4, unlike the -1 of missing rooms and surfaces.
    EXPECT_EQ(RefOf(Get("instance_id", 0).v), std::make_pair(0x4000001, -4));
    EXPECT_EQ(Real("instance_count"), 0);
}

TEST_F(GlobalVariables, RoomRowsThroughTheRoom) {
    FakeRoom room;
    InstallRoom(&room);
    struct Case {
        const char* name;
        F field;
        int index;  // as written in script
        int view;   // the view it selects
        double written, stored;
    };
    // Three conversions are covered. Whole-number rows round to nearest with ties to even: 640.5
    // gives 640, 481.5 gives 482 and -1.5 gives -2. Flags become 0 or 1: 0.6 gives 1, 0.4 and -3
    // give 0. Positions and sizes of the view in the room narrow to float, so 0.1 comes back as
    // double(0.1f). An index outside 0..7, such as 8, 9 or -1, selects view 0.
    const Case cases[] = {
        {"room_width", F::Width, kNoIndex, 0, 640.5, 640},  // ties to even
        {"room_height", F::Height, kNoIndex, 0, 481.5, 482},
        {"room_persistent", F::Persistent, kNoIndex, 0, 0.6, 1},
        {"room_persistent", F::Persistent, kNoIndex, 0, -3, 0},
        {"view_enabled", F::ViewsEnabled, kNoIndex, 0, 0.4, 0},
        {"view_visible", F::ViewVisible, 5, 5, 2, 1},
        {"view_xview", F::ViewXView, 9, 0, 12.25, 12.25},  // index 9 means view 0
        {"view_yview", F::ViewYView, 1, 1, 0.1, double(0.1f)},
        {"view_wview", F::ViewWView, kNoIndex, 0, 320.7, double(320.7f)},
        {"view_hview", F::ViewHView, 7, 7, 240, 240},
        {"view_xport", F::ViewXPort, 2, 2, 3.5, 4},
        {"view_yport", F::ViewYPort, 2, 2, 2.5, 2},
        {"view_wport", F::ViewWPort, -1, 0, 100.2, 100},
        {"view_hport", F::ViewHPort, 8, 0, 99.9, 100},
        {"view_angle", F::ViewAngle, 3, 3, 45.5, 45.5},
        {"view_hborder", F::ViewHBorder, 3, 3, 32, 32},
        {"view_vborder", F::ViewVBorder, 3, 3, 16.4, 16},
        {"view_hspeed", F::ViewHSpeed, 3, 3, -1, -1},
        {"view_vspeed", F::ViewVSpeed, 3, 3, -1.5, -2},
        {"view_object", F::ViewObject, 4, 4, 6, 6},
        {"view_camera", F::ViewCamera, 4, 4, 2.5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Set(c.name, c.written, c.index));
        // A write that landed under another field or view would leave this key absent, and it
        // would compare as 0. The -3 case of room_persistent follows the 0.6 case on the same key,
        // so its 0 replaces a stored 1.
        EXPECT_EQ((room.settings[{c.field, c.view}]), c.stored);
        EXPECT_EQ(Real(c.name, c.index), c.stored);
    }
    // The surface row: a surface reference or a number.
    EXPECT_TRUE(Set("view_surface_id", 12.0, 1));
    // The room keeps the bare index; the reference tag is added when the row is read.
    EXPECT_EQ((room.settings[{F::ViewSurfaceId, 1}]), 12);
    EXPECT_EQ(RefOf(Get("view_surface_id", 1).v), std::make_pair(0x8000004, 12));
    // Caption: a copy of a string; anything else leaves the room without one.
    EXPECT_EQ(Text("room_caption"), "Lobby");
    EXPECT_TRUE(Set("room_caption", "Hall"));
    EXPECT_EQ(room.caption, "Hall");
    // The number reaches the hook as a null text, which drops the caption; the row then reads as
    // an empty string, not as undefined.
    EXPECT_TRUE(Set("room_caption", 4.0));
    EXPECT_FALSE(room.hasCaption);
    EXPECT_EQ(Text("room_caption"), "");
    // Room order and the room request with the current transition kind.
    EXPECT_EQ(RefOf(Get("room_first").v), std::make_pair(0x1000003, 2));
    EXPECT_EQ(RefOf(Get("room_last").v), std::make_pair(0x1000003, 7));
    // Reading the room row takes this global, whereas writing the row calls the gotoRoom hook, so
    // the two directions are tried separately.
    Current_Room = 4;
    EXPECT_EQ(RefOf(Get("room").v), std::make_pair(0x1000003, 4));
    // Back to no room, which the test without a room relies on.
    Current_Room = -1;
    VXRValue roomRef;
    VXSetRef(&roomRef, 0x1000003, 5);
    EXPECT_TRUE(Set("room", roomRef));
    EXPECT_TRUE(Set("room", 6.9));
    // 6.9 asks for room 6: a room number is truncated, not rounded like the room's sizes. The
    // second number of each pair is the transition kind.
    EXPECT_EQ(room.gotos, (std::vector<std::pair<int, int>>{{5, 0}, {6, 0}}));
}

TEST_F(GlobalVariables, RoomSpeedIsTheGameTimersRate) {
    // The check is on the rounded value: 0.4 rounds to 0 and is refused although it is above zero,
    // while 0.6 below rounds to 1 and passes.
    EXPECT_EQ(ErrorOf([] { Set("room_speed", 0.4); }), "Trying to set the room speed to a value <= 0.");
    g_GameTimer.SetFrameRate(60);
    // With errors suppressed, a refused write returns false instead of throwing, so the unchanged
    // rate can be checked afterwards.
    g_fSuppressErrors = true;
    EXPECT_FALSE(Set("room_speed", -3.0));
    EXPECT_EQ(g_GameTimer.GetFrameRate(), 60) << "unchanged";
    EXPECT_TRUE(Set("room_speed", 29.7));
    EXPECT_DOUBLE_EQ(g_GameTimer.GetFrameRate(), 29.7);
    EXPECT_DOUBLE_EQ(Real("room_speed"), g_GameTimer.GetFPS());
    EXPECT_TRUE(Set("room_speed", 0.6)) << "rounds to 1: allowed, the unrounded rate is used";
    EXPECT_DOUBLE_EQ(g_GameTimer.GetFrameRate(), 0.6);
}

TEST_F(GlobalVariables, TransitionKindAlwaysEndsAtZero) {
    kvtest::CaptureConsole console;
    tagIConsole* saved = dbg_csol;
    // The console lives on this test's stack, so the saved pointer must be back in place before
    // the test returns.
    dbg_csol = &console;
    EXPECT_TRUE(Set("transition_kind", 5.0));
    dbg_csol = saved;
    EXPECT_EQ(Real("transition_kind"), 0);
    // Comparing the whole captured text also shows that the message was printed once and nothing
    // else with it.
    EXPECT_EQ(console.text,
              "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
              "SV_TransitionKind() .\n");
}

// ---------------------------------------------------------------------------
// Score, captions, input, time, events, errors, graphics
// ---------------------------------------------------------------------------

TEST_F(GlobalVariables, ScoreLivesHealthAndShowFlags) {
    struct Case {
        const char* name;
        double written, read;
    };
    // Score, lives and the cursor sprite round with ties to even (2.5 gives 2, 3.5 gives 4),
    // health keeps its fraction, and the show flags become 0 or 1. The mouse and keyboard rows
    // accept the write but read 0, because no input owner is installed here.
    for (const Case& c : {Case{"score", 2.5, 2}, Case{"score", 3.5, 4}, Case{"score", -7.2, -7}, Case{"lives", 3.6, 4},
                          Case{"health", 0.25, 0.25}, Case{"cursor_sprite", 4.5, 4}, Case{"show_lives", 0.6, 1},
                          Case{"show_lives", 0.4, 0}, Case{"show_health", -1, 0}, Case{"mouse_button", 1, 0},
                          Case{"keyboard_key", 65, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Set(c.name, c.written));
        EXPECT_EQ(Real(c.name), c.read);
    }
    // Cleared first, so that finding it set must come from the write that follows.
    Score_ShowCaptionSet = false;
    EXPECT_TRUE(Set("show_score", 1.0));
    EXPECT_TRUE(Score_ShowCaption);
    EXPECT_TRUE(Score_ShowCaptionSet) << "recorded for the saved game";
    // These values are globals that TearDown does not reset, so the test puts them back itself.
    Set("score", 0.0);
    Set("lives", 0.0);
    Set("health", 0.0);
    Set("cursor_sprite", -1.0);
}

TEST_F(GlobalVariables, CaptionsShareTheirTextAndIgnoreOtherKinds) {
    for (const char* name : {"caption_score", "caption_lives", "caption_health"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(name), "") << "before any was set";
        VXRValue text("Points: ");
        EXPECT_TRUE(Set(name, text));
        Got got = Get(name);
        // Same pointer, so neither the write nor the read copied the characters.
        EXPECT_EQ(got.v.pRefString, text.pRefString) << "one shared text";
        EXPECT_TRUE(Set(name, 12.0));
        EXPECT_EQ(Text(name), "Points: ") << "a number leaves the caption";
    }
}

TEST_F(GlobalVariables, ErrorRows) {
    EXPECT_EQ(Text("error_last"), Display_Error_Message_Get());
    EXPECT_TRUE(Set("error_last", "my own error"));
    EXPECT_EQ(Text("error_last"), "my own error");
    EXPECT_TRUE(Set("error_last", 3.0));
    EXPECT_EQ(Text("error_last"), "my own error") << "a number is ignored";
    // Leaves no error text behind for tests that run later.
    Display_Error_Message_Set("");
    // The flag turns on at 0.5: 0.49 and negative numbers give 0, and anything larger collapses to
    // 1.
    for (auto [written, flag] : {std::pair{0.5, 1.0}, {0.49, 0.0}, {7.0, 1.0}, {-1.0, 0.0}}) {
        EXPECT_TRUE(Set("error_occurred", written));
        EXPECT_EQ(Real("error_occurred"), flag) << written;
    }
}

TEST_F(GlobalVariables, InputThroughTheInputOwner) {
    // Without an owner: 0 and the empty text, writes ignored.
    EXPECT_EQ(Real("mouse_x"), 0);
    EXPECT_EQ(Text("keyboard_lastchar"), "");
    EXPECT_EQ(Text("keyboard_string"), "");
    // Static, so that the lambdas below can use them without capturing anything.
    static int s_ints[4];
    static int s_char;
    static std::string s_typed;
    static bool s_typedNull;
    SVXBuiltinOwnerHooks& h = g_BuiltinOwnerHooks;
    h.mouseRoomX = [] { return 120; };
    h.mouseRoomY = [] { return 80; };
    h.buttonCurrent = [] { return s_ints[0]; };
    h.setButtonCurrent = [](int b) { s_ints[0] = b; };
    h.buttonLast = [] { return s_ints[1]; };
    h.setButtonLast = [](int b) { s_ints[1] = b; };
    h.keyCurrent = [] { return s_ints[2]; };
    h.setKeyCurrent = [](int k) { s_ints[2] = k; };
    h.keyLast = [] { return s_ints[3]; };
    h.setKeyLast = [](int k) { s_ints[3] = k; };
    h.charLast = [] { return s_char; };
    h.setCharLast = [](uint8_t c) { s_char = c; };
    h.typedString = [] { return s_typed.c_str(); };
    h.setTypedString = [](const char* t) {
        // Recorded apart from the text, since a null pointer and an empty string would both leave
        // s_typed empty.
        s_typedNull = t == nullptr;
        s_typed = t ? t : "";
    };
    EXPECT_EQ(Real("mouse_x"), 120);
    EXPECT_EQ(Real("mouse_y"), 80);
    const char* intRows[] = {"mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey"};
    for (int i = 0; i < 4; ++i) {
        // The four values 2.5, 3.5, 4.5 and 5.5 arrive at the owner as 2, 4, 4 and 6, ties going
        // to the even number. Each row has its own slot, so crossed hooks would show.
        EXPECT_TRUE(Set(intRows[i], 2.5 + i));
        EXPECT_EQ(s_ints[i], std::nearbyint(2.5 + i)) << intRows[i];
        EXPECT_EQ(Real(intRows[i]), s_ints[i]);
    }
    // The last character: read as UTF-8, written as the first byte.
    s_char = 0xE9;
    // The byte 0xE9 is taken as the code point U+00E9, which takes two bytes in UTF-8. Writing is
    // not the reverse: it stores 0xC3, the first byte of that encoding, and not 0xE9.
    EXPECT_EQ(Text("keyboard_lastchar"), "\xC3\xA9");
    EXPECT_TRUE(Set("keyboard_lastchar", "\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(s_char, 0xC3);
    EXPECT_TRUE(Set("keyboard_lastchar", 65.0));
    EXPECT_EQ(s_char, 0xC3) << "not a string: ignored";
    EXPECT_TRUE(Set("keyboard_string", "typed"));
    EXPECT_EQ(Text("keyboard_string"), "typed");
    EXPECT_TRUE(Set("keyboard_string", 5.0));
    EXPECT_TRUE(s_typedNull) << "not a string: no text";
}

TEST_F(GlobalVariables, TimeRows) {
    // Divided as a whole number before the conversion, which drops the fraction. The row's value
    // must lie between the readings taken just before and just after it.
    const double before = double(Timing_Time() / 1000);
    const double now = Real("current_time");
    const double after = double(Timing_Time() / 1000);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    // The calendar rows agree with the date layer's broken-down time (read
    // twice around them; a second boundary may fall between).
    const tm first = *CurrentTimeToTM();
    const double year = Real("current_year"), month = Real("current_month"), day = Real("current_day"),
                 weekday = Real("current_weekday"), hour = Real("current_hour"), minute = Real("current_minute");
    const tm last = *CurrentTimeToTM();
    // tm counts years from 1900 and months from 0, so a tm_mon of 11 must read as month 12.
    // Weekdays are taken unchanged, with Sunday as 0.
    EXPECT_TRUE(year == first.tm_year + 1900 || year == last.tm_year + 1900);
    EXPECT_TRUE(month == first.tm_mon + 1 || month == last.tm_mon + 1);
    EXPECT_GE(month, 1);
    EXPECT_TRUE(day == first.tm_mday || day == last.tm_mday);
    EXPECT_TRUE(weekday == first.tm_wday || weekday == last.tm_wday);
    EXPECT_TRUE(hour == first.tm_hour || hour == last.tm_hour);
    EXPECT_TRUE(minute == first.tm_min || minute == last.tm_min);
    const double second = Real("current_second");
    // Read after the second snapshot, so only its range is checked; 60 allows for a leap second.
    EXPECT_TRUE(second >= 0 && second <= 60);
    Fps = 58;
    // 59.5 has an exact float form, so the comparison needs no tolerance.
    g_curRoomFPS = 59.5f;
    EXPECT_EQ(Real("fps"), 58);
    EXPECT_EQ(Real("fps_real"), 59.5);
    Fps = 0;
    g_curRoomFPS = 0;
}

TEST_F(GlobalVariables, EventRows) {
    gamedata::Current_Event_Type = 7;
    gamedata::Current_Event_Number = 62;
    gamedata::Current_Object = 3;
    EXPECT_EQ(Real("event_type"), 7);
    EXPECT_EQ(Real("event_number"), 62);
    EXPECT_EQ(RefOf(Get("event_object").v), std::make_pair(0x1000000, 3));
    // Back to no event and no object, as these globals outlast the test.
    gamedata::Current_Event_Type = gamedata::Current_Event_Number = gamedata::Current_Object = -1;
}

TEST_F(GlobalVariables, GraphicsAndAudioOwners) {
    EXPECT_EQ(RefOf(Get("application_surface").v), std::make_pair(0x8000004, -1));
    EXPECT_TRUE(Get("audio_bus_main").v.IsUndefined());
    // Surface 0 is a real index, so the row must tell it apart from the -1 it gives without an
    // owner.
    g_BuiltinOwnerHooks.applicationSurface = [] { return 0; };
    EXPECT_EQ(RefOf(Get("application_surface").v), std::make_pair(0x8000004, 0));
    Got page = Get("font_texture_page_size");
    EXPECT_EQ(page.v.Kind(), VALUE_INT64);
    EXPECT_EQ(page.v.v64, 1024);
    EXPECT_TRUE(Set("font_texture_page_size", 2048.9));
    EXPECT_EQ(g_nFontTextureSize, 2048) << "truncated as a 32-bit integer";
    // Restores the size that the check above expects as the starting value.
    g_nFontTextureSize = 1024;
    Current_View = 3;
    EXPECT_EQ(Real("view_current"), 3);
    Current_View = 0;
}

// ---------------------------------------------------------------------------
// Game identity and folders
// ---------------------------------------------------------------------------

TEST_F(GlobalVariables, GameIdentityAndFolders) {
    gamedata::SGameData& g = gamedata::g_GameData;
    const uint32_t savedOffset = g.headerOffset;
    // A header offset of 0 makes the display name fall back to a default text; with any other
    // offset set below, it comes from the header's fields.
    g.headerOffset = 0;
    EXPECT_EQ(Text("game_display_name"), "Made with Kelvane") << "before a game is loaded";
    g.headerOffset = 16;
    g.displayName = "Tavrin";
    g.projectName = "tavrin_project";
    g.gameId = 4242;
    EXPECT_EQ(Text("game_display_name"), "Tavrin");
    EXPECT_EQ(Text("game_project_name"), "tavrin_project");
    EXPECT_EQ(Real("game_id"), 4242);
    g.headerOffset = savedOffset;
    g.displayName.clear();
    g.projectName.clear();
    g.gameId = 0;

    const std::string save = Text("game_save_id");
    EXPECT_FALSE(save.empty());
    EXPECT_EQ(save.back(), '/');
    // The closing slash is cut off before comparing, so the check holds whether or not the prefix
    // itself ends in one.
    EXPECT_EQ(save.substr(0, save.size() - 1), std::string(GetSavePrePend()).substr(0, save.size() - 1));
    const std::string exe = GetExeName();
    // Everything up to the last slash of the program's path, with the slash put back: /a/b gives
    // /a/.
    EXPECT_EQ(Text("program_directory"), exe.substr(0, exe.find_last_of('/')) + "/");
    // The working directory: the data file's folder, else the bundle folder.
    SetWorkingDirectory("/games/tavrin");
    EXPECT_EQ(Text("working_directory"), "/games/tavrin/");
    // Null takes the data file's folder away again, which brings the bundle folder into play.
    SetWorkingDirectory(nullptr);
    const std::string bundle = GetFilePrePend();
    // An empty bundle folder stays empty; adding a slash to it would name the root of the file
    // system instead.
    EXPECT_EQ(Text("working_directory"), bundle.empty() || bundle.back() == '/' ? bundle : bundle + "/");
    // The temporary folder: undefined until one is made.
    Got temp = Get("temp_directory");
    // Both outcomes are accepted, because whether a temporary folder exists depends on what ran
    // before in this process.
    if (File_TempDir() == nullptr)
        EXPECT_TRUE(temp.v.IsUndefined());
    else
        EXPECT_EQ(std::string(RValueText(&temp.v)), File_TempDir());
}

// ---------------------------------------------------------------------------
// Operating system, rollback, wallpaper
// ---------------------------------------------------------------------------

TEST_F(GlobalVariables, OperatingSystemRows) {
    EXPECT_EQ(Real("os_type"), 1);
    EXPECT_EQ(Real("os_device"), -1);
    EXPECT_EQ(Real("os_browser"), -1);
    EXPECT_EQ(Real("browser_width"), 0) << "no display known";
    EXPECT_EQ(Real("browser_height"), 0);
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    int major = 0, minor = 0, patch = 0;
    // Parts that do not parse keep their 0, and text after the third number is ignored.
    std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
    // The version is packed into one number: major times 2^24, minor times 2^12, plus patch. The
    // hook's 13, 4, 1 below gives 218103808 + 16384 + 1 = 218120193.
    EXPECT_EQ(Real("os_version"), major * 16777216.0 + minor * 4096.0 + patch) << name.release;
    g_BuiltinPlatformHooks.osVersion = [] { return int64_t(13) * 16777216 + 4 * 4096 + 1; };
    g_BuiltinPlatformHooks.displayWidth = [] { return 1920; };
    g_BuiltinPlatformHooks.displayHeight = [] { return 1080; };
    EXPECT_EQ(Real("os_version"), 13 * 16777216.0 + 4 * 4096 + 1);
    EXPECT_EQ(Real("browser_width"), 1920);
    EXPECT_EQ(Real("browser_height"), 1080);
}

TEST_F(GlobalVariables, RollbackAndWallpaperRowsWhenNotRunning) {
    struct Case {
        const char* name;
        uint32_t kind;
        int64_t value;
    };
    for (const Case& c :
         {Case{"rollback_current_frame", VALUE_INT64, 0}, Case{"rollback_confirmed_frame", VALUE_INT64, -1},
          Case{"rollback_event_id", VALUE_INT64, 0}, Case{"rollback_game_running", VALUE_BOOL, 0}}) {
        Got g = Get(c.name);
        EXPECT_TRUE(g.ok);
        // The kind is checked as well as the value, since 0 as a boolean and 0 as a 64-bit integer
        // would compare equal once converted.
        EXPECT_EQ(g.v.Kind(), c.kind) << c.name;
        EXPECT_EQ(g.v.AsInt64(), c.value) << c.name;
    }
    EXPECT_TRUE(Get("rollback_event_param").v.IsUndefined());
    EXPECT_EQ(Text("rollback_api_server"), "https://localhost");
    // The hook supplies the bare host name; the row puts the scheme in front of it.
    g_BuiltinPlatformHooks.rollbackApiHost = [] { return "relay.example.org"; };
    EXPECT_EQ(Text("rollback_api_server"), "https://relay.example.org");
    // Wallpaper values: none before they are set; the read fails.
    for (const char* name : {"wallpaper_config", "wallpaper_subscription_data"}) {
        Got g = Get(name);
        EXPECT_FALSE(g.ok) << name;
        EXPECT_EQ(g.v.Kind(), VALUE_UNSET) << name;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Rows over the running room's instances and events
// ---------------------------------------------------------------------------

namespace {

// The order of code_names gives each handler its code index: subtype 6 is code 0 and subtype 9 is
// code 1. The handler column of the lives and health cases uses these indices.
constexpr const char* kWatcherGame = R"({
  "code_names": ["kvl_Object_watcher_Other_6", "kvl_Object_watcher_Other_9"],
  "objects": [{"name": "watcher", "events": [{"event": "Other", "subtype": 6}, {"event": "Other", "subtype": 9}]}]
})";

// Unlike the fixture above, this one leaves the hook tables filled, so the rows reach the
// instances of a loaded game.
class GlobalVariablesInARoom : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        InstallRuntimeServices();
        // The names must match code_names in the game text, and are registered before the game is
        // loaded.
        SetCode({"kvl_Object_watcher_Other_6", "kvl_Object_watcher_Other_9"});
        ASSERT_TRUE(Load(kWatcherGame)) << gamedata::g_GameData.loadError;
    }
    void TearDown() override {
        Lives = 0;
        Health = 0;
        GameData::TearDown();
    }
    // Handler calls so far: (code index, object).
    static size_t Calls(int codeIndex) {
        // Counts matching entries by adding the comparison's result, 0 or 1, for each recorded
        // call.
        size_t n = 0;
        for (const auto& call : gametest::g_calls) n += call.first == codeIndex;
        return n;
    }
};

TEST_F(GlobalVariablesInARoom, LivesAndHealthRunTheirEventsWhenTheyRunOut) {
    // Two instances of the same object, so a handler that runs for each of them is counted twice.
    Make(0);
    Make(0);
    struct Case {
        const char* name;
        double before, after;
        int handler;
        size_t runs;  // per instance
    };
    // The event belongs to the step from above zero to zero or below. Lives 1 to 0 and health 2 to
    // -0.1 run it; lives 0 to -1 does not, having already run out, and neither does 3 to 2.
    for (const Case& c : {Case{"lives", 1, 0, 0, 1}, Case{"lives", 0, -1, 0, 0}, Case{"lives", 3, 2, 0, 0},
                          Case{"health", 0.5, 0, 1, 1}, Case{"health", 0, 0, 1, 0}, Case{"health", 2, -0.1, 1, 1}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.before) + " -> " + std::to_string(c.after));
        // The starting values go straight into the globals, not through the rows, so that setting
        // them up runs no event.
        Lives = int(c.before);
        Health = c.before;
        gametest::g_calls.clear();
        EXPECT_TRUE(Set(c.name, c.after));
        EXPECT_EQ(Calls(c.handler), 2 * c.runs);
        // With two handlers numbered 0 and 1, one minus the index is the other one: lives must not
        // run the health handler, nor health the lives handler.
        EXPECT_EQ(Calls(1 - c.handler), 0u);
    }
}

TEST_F(GlobalVariablesInARoom, InstanceCountAndInstanceIdFollowTheActiveList) {
    CInstance* a = Make(0);
    CInstance* b = Make(0);
    CInstance* c = Make(0);
    EXPECT_EQ(Real("instance_count"), 3);
    int n = 0;
    // Indices follow the order in which the instances were made.
    for (CInstance* inst : {a, b, c})
        EXPECT_EQ(RefOf(Get("instance_id", n++).v), std::make_pair(0x4000001, inst->i_id));
    // Just past the end, negative and no index at all give the reference to no instance instead of
    // an error.
    for (int index : {3, -1, kNoIndex}) EXPECT_EQ(RefOf(Get("instance_id", index).v), std::make_pair(0x4000001, -4));
}

}  // namespace
