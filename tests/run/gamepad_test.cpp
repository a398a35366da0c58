// Pads: reads through the threshold and dead zone, buttons taken from axes and
// axes from buttons, connection events, options, the table and the four-pad
// fall-back.
#include "runtime/run/gamepad/gamepad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/async/async_request.h"
#include "runtime/core/console.h"
#include "runtime/game/game_startup.h"
#include "runtime/run/gamepad/gamepad_mapping.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/value/string.h"
#include "tests/support/async_event_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/gamepad_event_support.h"

namespace {

// Fixture for the pad tests. The pad table, the back-end hooks, the mapping database and the
// console pointer are globals, so SetUp points the console at a capture and TearDown puts
// everything back for the next test. A typical test feeds raw values through Update, reads them
// back through the index-taking getters, and collects connection events with Delivered.
class Gamepad : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = dbg_csol;
        dbg_csol = &console_;
    }
    void TearDown() override {
        // Events still queued are delivered first, while the pads and the capturing console exist.
        asynctest::DeliverAll();
        GamepadQuitM();
        KVGamePad::DestroyAllGamePads();
        g_GamepadBackend = {};
        GamepadMapping_ClearDatabase();
        // Restored last, because quitting writes to the console; console_ dies with the fixture,
        // so the global must not go on pointing at it.
        dbg_csol = saved_;
    }
    // A connected pad in slot 0 of a one-slot table, its connection event delivered.
    KVGamePad* Pad(int buttons, int axes) {
        KVGamePad::SetGamePadCount(1);
        // The table owns the pad: tests never delete it, TearDown does through DestroyAllGamePads.
        // The slot is filled before SetConnected because the connection event carries the slot's
        // index.
        KVGamePad::ms_ppGamePads[0] = new KVGamePad(buttons, axes);
        KVGamePad::ms_ppGamePads[0]->SetConnected(true);
        asynctest::DeliverAll();
        return KVGamePad::ms_ppGamePads[0];
    }
    // Each call hands over what was posted since the last delivery, so a test can check one step
    // at a time.
    static kvtest::PadEvents Delivered() { return kvtest::DeliverPadEvents(); }
    kvtest::CaptureConsole console_;
    tagIConsole* saved_ = nullptr;
};

using Events = kvtest::PadEvents;

// Pressed and released compare the latest Update with the one before it, so the steps depend on
// their order. 0.6 after 0.2 is pressed, 0.7 after 0.6 is only held, and 0.3 after 0.7 is
// released. The raw value stays readable on either side of the threshold.
TEST_F(Gamepad, TriggerCrossingTheThreshold_PressedHeldReleased) {
    KVGamePad* pad = Pad(1, 0);
    struct Step {
        float value;
        bool down, pressed, released;
    };
    const Step steps[] = {
        {0.2f, false, false, false}, {0.6f, true, true, false}, {0.7f, true, false, false}, {0.3f, false, false, true}};
    for (const Step& s : steps) {
        pad->Update(&s.value, nullptr);
        EXPECT_EQ(pad->ButtonDown(0), s.down) << s.value;
        EXPECT_EQ(pad->ButtonPressed(0), s.pressed) << s.value;
        EXPECT_EQ(pad->ButtonReleased(0), s.released) << s.value;
        EXPECT_FLOAT_EQ(pad->ButtonValue(0), s.value);
    }
    // Outside the count, negative, or a plain index with only a half flag: nothing, even at threshold 0.
    pad->m_buttonThreshold = 0.0f;
    // At threshold 0 even a value of 0 would count as down, so these indices must be refused by
    // the range check and not by the comparison.
    for (int index : {1, -1, int(GAMEPAD_SWITCH_SOURCE_NEG_AXIS)}) {
        EXPECT_FALSE(pad->ButtonDown(index)) << index;
        EXPECT_FALSE(pad->ButtonReleased(index)) << index;
        EXPECT_EQ(pad->ButtonValue(index), 0.0f) << index;
    }
}

// Beyond the dead zone the rest of the travel is stretched to the full range and the sign is kept:
// with zone 0.25, 0.625 gives (0.625 - 0.25) / 0.75 = 0.5. Inversion then makes that -0.5.
TEST_F(Gamepad, AxisValues_DeadZoneRescalesAndInversionNegates) {
    KVGamePad* pad = Pad(1, 1);
    struct Case {
        float zone, axis;
        // Passed to AxisValue as the whole index: axis 0 with the flags or-ed in, so 0 is plain
        // axis 0.
        int flags;
        float expected;
    };
    // Zone 1.0 is the edge case: rescaling would divide by 1 - 1 = 0, yet full deflection must
    // still give -1 and 0.999 must give 0.
    const Case cases[] = {
        {0.25f, 0.2f, 0, 0.0f},
        {0.25f, 0.625f, 0, 0.5f},
        {0.25f, -1.0f, 0, -1.0f},
        {0.25f, 0.625f, GP_SOURCE_INVERT, -0.5f},
        {0.0f, 0.3f, 0, 0.3f},
        {1.0f, 0.999f, 0, 0.0f},
        {1.0f, -1.0f, 0, -1.0f},
        {0.25f, 0.0f, 0, 0.0f},
        {0.0f, 0.4f, GAMEPAD_SWITCH_SOURCE_NEG_AXIS, 0.0f},  // a half flag on an axis request names no axis
    };
    for (const Case& c : cases) {
        pad->m_axisDeadZone = c.zone;
        pad->Update(nullptr, &c.axis);
        EXPECT_FLOAT_EQ(pad->AxisValue(c.flags), c.expected) << c.zone << " " << c.axis << " " << c.flags;
    }
    EXPECT_EQ(pad->AxisValue(1), 0.0f);
    EXPECT_EQ(pad->AxisValue(-1), 0.0f);
    // An axis taken from a button: its value, no dead zone.
    const float button = 0.7f;
    // A null array means that group has no new values; here only the single button is fed.
    pad->Update(&button, nullptr);
    EXPECT_FLOAT_EQ(pad->AxisValue(GP_SOURCE_SWAP | 0), 0.7f);
    EXPECT_EQ(pad->AxisValue(GP_SOURCE_SWAP | 1), 0.0f);
}

// With the swap flag the low bits of a button index number an axis, and the half flags choose
// which part of its travel counts. The pad has no buttons at all, so a non-zero reading can only
// come from an axis.
TEST_F(Gamepad, ButtonsFromAxes_HalvesAndWholeAxis) {
    KVGamePad* pad = Pad(0, 2);
    const int negative = GP_SOURCE_SWAP | GAMEPAD_SWITCH_SOURCE_NEG_AXIS | 1;
    const int positive = GP_SOURCE_SWAP | 1;
    const int whole = GP_SOURCE_SWAP | GAMEPAD_SWITCH_SOURCE_FULL_AXIS | 1;
    const float down[] = {0.0f, -0.8f};
    pad->Update(nullptr, down);
    EXPECT_FLOAT_EQ(pad->ButtonValue(negative), 0.8f);
    // Nothing was fed before this Update, so the half axis goes from 0 to 0.8 and counts as newly
    // pressed.
    EXPECT_TRUE(pad->ButtonPressed(negative));
    EXPECT_EQ(pad->ButtonValue(positive), 0.0f);
    // Both half flags together contradict each other and read 0, although the axis stands at -0.8.
    EXPECT_EQ(pad->ButtonValue(GP_SOURCE_SWAP | GAMEPAD_SWITCH_SOURCE_NEG_AXIS | GAMEPAD_SWITCH_SOURCE_FULL_AXIS | 1),
              0.0f)
        << "invalid";
    const float up[] = {0.0f, 0.8f};
    pad->Update(nullptr, up);
    EXPECT_EQ(pad->ButtonValue(negative), 0.0f);
    // Moving the axis to +0.8 drops the negative half from 0.8 to 0, so edges work for axis-made
    // buttons as for real ones.
    EXPECT_TRUE(pad->ButtonReleased(negative));
    EXPECT_FLOAT_EQ(pad->ButtonValue(positive), 0.8f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(whole), 0.8f);
    EXPECT_TRUE(pad->ButtonDown(whole));
    EXPECT_EQ(pad->ButtonValue(GP_SOURCE_SWAP | 7), 0.0f) << "axis outside the count";
}

TEST_F(Gamepad, ConnectionChanges_PostOneEventEachAndZeroTheValues) {
    KVGamePad::SetGamePadCount(3);
    // The third argument is the number of option records; one is enough for "rumble" below.
    auto* pad = new KVGamePad(2, 1, 1);
    KVGamePad::ms_ppGamePads[2] = pad;
    pad->SetConnected(false);
    EXPECT_EQ(Delivered(), Events{}) << "it started disconnected";
    pad->SetConnected(true);
    // Repeating the current state posts nothing, so the two calls give a single event.
    pad->SetConnected(true);
    EXPECT_EQ(Delivered(), (Events{{"gamepad discovered", 2}}));
    EXPECT_EQ(pad->ButtonCount(), 2);
    const float buttons[] = {1.0f, 0.5f}, axes[] = {0.9f};
    pad->Update(buttons, axes);
    pad->InitOptionBool("rumble", true);
    pad->SetConnected(false);
    EXPECT_EQ(Delivered(), (Events{{"gamepad lost", 2}}));
    // While disconnected the pad reports no buttons or axes, although it was built with 2 and 1,
    // and the 1.0 fed earlier is gone.
    EXPECT_EQ(pad->ButtonCount(), 0);
    EXPECT_EQ(pad->AxisCount(), 0);
    EXPECT_EQ(pad->ButtonValue(0), 0.0f);
    EXPECT_EQ(pad->GetOption("rumble"), nullptr) << "options are freed";
    // A pad in no slot reports -1.
    KVGamePad loose(1, 1);
    loose.SetConnected(true);
    EXPECT_EQ(Delivered(), (Events{{"gamepad discovered", -1}}));

    // Restart tells of connected pads again; forgetting loses them.
    pad->SetConnected(true);
    // Slot 0 holds a pad that never connected, so the restart below also shows that such pads are
    // passed over.
    KVGamePad::ms_ppGamePads[0] = new KVGamePad(1, 1);
    // Throws away the event of the reconnection, leaving only what the restart posts for the next
    // check.
    Delivered();
    KVGamePad::GamePadRestart();
    EXPECT_EQ(Delivered(), (Events{{"gamepad discovered", 2}}));
    // Forgetting disconnects the pads but does not delete them: the pointer is still used below.
    KVGamePad::ForgetAllGamePads();
    EXPECT_EQ(Delivered(), (Events{{"gamepad lost", 2}}));
    EXPECT_FALSE(pad->IsConnected());
}

// The pad has three option records and each Init call takes a free one. Selecting a name without a
// value uses up a record too, so the fourth name is dropped without an error. SetOption only
// changes names that already have a record.
TEST_F(Gamepad, Options_InitialisedByNameSetAndReadIgnoringCase) {
    KVGamePad pad(1, 1, 3);
    pad.InitOptionString("Label", "left");
    pad.InitOptionInt64("serial", 1234567890123);
    // Reserves the name alone; its value arrives later through SetOption.
    pad.SelectNextUninitializedOption("colour");
    pad.InitOptionDouble("full", 1.0);  // no free record left
    ASSERT_NE(pad.GetOption("label"), nullptr);
    EXPECT_STREQ(RValueText(pad.GetOption("LABEL")), "left");
    EXPECT_EQ(pad.GetOption("serial")->v64, 1234567890123);
    EXPECT_EQ(pad.GetOption("full"), nullptr);
    EXPECT_EQ(pad.GetOption(nullptr), nullptr);
    RValue v;
    v.val = 2.5;
    v.flags = 0;
    v.kind = VALUE_REAL;
    EXPECT_TRUE(pad.SetOption("COLOUR", v));
    EXPECT_EQ(pad.GetOption("colour")->val, 2.5);
    EXPECT_FALSE(pad.SetOption("never", v)) << "a name never initialised";
    EXPECT_FALSE(pad.SetOption(nullptr, v));
    RValue text;
    SetUndefined(&text);
    VXCreateString(&text, "right");
    EXPECT_TRUE(pad.SetOption("label", text));
    // The source string is released before the option is read back, so the option must keep the
    // text alive on its own.
    FREE_RValue(&text);
    EXPECT_STREQ(RValueText(pad.GetOption("label")), "right");
}

// A pad either borrows a mapping from the database, marked by fromDatabase, or owns one made by
// AddMapping. Replacing or removing must free only the owned kind, or the database would be left
// with a dangling entry.
TEST_F(Gamepad, Mappings_OwnedByThePadOrTheDatabase) {
    const uint8_t guid[16] = {0x03, 0, 0, 0, 0x5e, 0x04, 0, 0, 0x8e, 0x02, 0, 0, 0x14, 0x01, 0, 0};
    KVGamePad pad(1, 1);
    pad.FindMappingFromGUID(guid);
    // The GUID is kept even when no mapping is found. Each byte becomes two lower-case hex digits
    // in array order, so 0x5e gives "5e".
    EXPECT_EQ(pad.GetGuid(), "030000005e0400008e02000014010000");
    EXPECT_EQ(pad.Mapping(), nullptr);
    EXPECT_NE(console_.text.find("No gamepad mapping found for GUID 030000005e0400008e02000014010000\n"),
              std::string::npos);
    SGamepadMapping::AddToDatabase(
        SGamepadMapping::CreateFromString("030000005e0400008e02000014010000,Pad,a:b0,platform:Linux"));
    pad.FindMappingFromGUID(guid);
    ASSERT_NE(pad.Mapping(), nullptr);
    EXPECT_TRUE(pad.Mapping()->fromDatabase);
    // The pad's own mapping replaces it without freeing the database's.
    pad.AddMapping("g,n,b:b1");
    // The string is rebuilt from the parsed mapping, not echoed: the platform is added before the
    // bindings and each field ends in a comma.
    EXPECT_EQ(pad.GetMappingString(), "g,n,platform:linux,b:b1,");
    pad.AddMapping("unparsable");
    // Text that does not parse still displaces the earlier mapping, so b:b1 is gone.
    EXPECT_EQ(pad.GetMappingString(), "");
    pad.AddMapping("g,n,x:b2");
    pad.RemoveMapping();
    EXPECT_EQ(pad.Mapping(), nullptr);
    EXPECT_NE(SGamepadMapping::FindFromGUID(guid), nullptr);
    pad.SetMotorSpeeds(1.5f, -0.5f);
    // Motor speeds are clamped to 0..1: 1.5 becomes 1 and -0.5 becomes 0.
    EXPECT_EQ(pad.m_motorSpeeds[0], 1.0f);
    EXPECT_EQ(pad.m_motorSpeeds[1], 0.0f);
}

TEST_F(Gamepad, Table_ResizesAndHats) {
    KVGamePad::SetGamePadCount(2);
    EXPECT_NE(console_.text.find("Attempting to set gamepadcount to 2\n"), std::string::npos);
    KVGamePad::ms_ppGamePads[1] = new KVGamePad(1, 1);
    // Slot 0 is in range but empty, while 2 and -1 are out of range; callers get null for all
    // three.
    EXPECT_EQ(KVGamePad::Get(0), nullptr);
    EXPECT_EQ(KVGamePad::Get(2), nullptr);
    EXPECT_EQ(KVGamePad::Get(-1), nullptr);
    KVGamePad::SetGamePadCount(1);  // the pad of slot 1 goes with its slot
    EXPECT_EQ(KVGamePad::msGamePadCount, 1);

    KVGamePad pad(2, 2);
    // The third count is the number of hats, which Update takes as its own array.
    pad.UpdateCounts(2, 2, 1);
    pad.SetConnected(true);
    const int32_t hat = 4;
    pad.Update(nullptr, nullptr, &hat);
    EXPECT_EQ(pad.HatCount(), 1);
    EXPECT_EQ(pad.HatValue(0), 4);
    EXPECT_EQ(pad.HatValue(1), 0);
    pad.UpdateCounts(3, 1);  // values kept up to the smaller size
    EXPECT_EQ(pad.ButtonCount(), 3);
    EXPECT_EQ(pad.AxisCount(), 1);
}

// Two ways lead to the fall-back, no init hook at all and one that returns false, and both must
// leave the same four idle pads.
TEST_F(Gamepad, WithoutABackEnd_FourPadsThatNeverConnect) {
    for (bool failingBackEnd : {false, true}) {
        g_GamepadBackend = {};
        if (failingBackEnd) g_GamepadBackend.init = [] { return false; };
        GamepadInitM();
        EXPECT_TRUE(g_GamepadFallBack);
        EXPECT_EQ(KVGamePad::msGamePadCount, 4);
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(KVGamePad::Get(i), nullptr);
            EXPECT_FALSE(KVGamePad::Get(i)->IsConnected());
        }
        EXPECT_EQ(Delivered(), Events{});
        // The test sets no update hook, so polling must cope without one.
        GamepadUpdateM();
        // Raw indices pass untranslated; constants name nothing.
        EXPECT_EQ(TranslateGamepadButtonM(0, 3), 3);
        EXPECT_EQ(TranslateGamepadButtonM(0, 32769), -1);
        EXPECT_EQ(TranslateGamepadAxisM(0, 32785), -1);
        GamepadQuitM();
        // Quitting empties the table, so the second round starts from nothing.
        EXPECT_EQ(KVGamePad::msGamePadCount, 0);
    }
    EXPECT_NE(console_.text.find("GamepadQuitM\n"), std::string::npos);
}

// Start-up wires the pads: the game's preparation starts the back end, every
// input step polls it, the end of input quits it.
TEST_F(Gamepad, StartUpWiring_PreparationInputStepAndQuit) {
    // Installs the start-up hooks called below; the pointer is asserted before it is used.
    InstallRuntimeServices();
    ASSERT_NE(gamedata::g_GameStartupServices.gamepadInit, nullptr);
    // Static because the lambdas capture nothing. They are zeroed separately, since statics keep
    // their values if the test is repeated in one process.
    static int inits, updates, quits;
    inits = updates = quits = 0;
    // Counts the call and returns true, so the start succeeds and the fall-back stays off.
    g_GamepadBackend.init = [] { return ++inits > 0; };
    g_GamepadBackend.update = [] { ++updates; };
    g_GamepadBackend.quit = [] { ++quits; };
    gamedata::g_GameStartupServices.gamepadInit();
    gamedata::g_GameStartupServices.gamepadInit();  // once per run
    EXPECT_FALSE(g_GamepadFallBack);
    IO_Start_Step();
    IO_Start_Step();
    IO_Quit();
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(quits, 1);
    IO_Start_Step();
    EXPECT_EQ(updates, 2) << "nothing polled after quitting";
}

}  // namespace
