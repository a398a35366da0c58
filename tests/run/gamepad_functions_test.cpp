// The gamepad built-ins over the four-pad fall-back and a pad fed by a test
// back end: neutral results for bad pad numbers, the range errors, reads
// through the translation, mappings and options, and the database rows.
#include "runtime/run/gamepad/gamepad_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/run/gamepad/gamepad.h"
#include "runtime/run/gamepad/gamepad_mapping.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/registry.h"
#include "tests/stdlib/string_test_support.h"
#include "tests/support/async_event_support.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/loaded_game.h"

namespace {

using kvtest::OwnedValue;

// Runs a built-in by its script name, so the tests cover argument conversion and results as a
// script would see them.
OwnedValue Call(const char* name, std::vector<OwnedValue> args = {}) { return kvtest::CallBuiltin(name, args); }

// Every test starts with the four disconnected pads of the fall-back. Tests that need a live pad
// replace slot 0 through ConnectPad0 and feed it values by hand.
class GamepadFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = dbg_csol;
        dbg_csol = &console_;
        ASSERT_TRUE(kvtest::LoadGame());  // the game's variable tables
        InstallRuntimeServices();
        InitGamepadFunctions();
        // Must be empty before GamepadInitM runs, because the lack of a back end is what makes it
        // set up the fall-back pads.
        g_GamepadBackend = {};
        GamepadInitM();  // the fall-back: no back end
    }
    void TearDown() override {
        GamepadQuitM();
        // Async events still waiting after the pads are closed are delivered here, so they do not
        // turn up in the next test.
        asynctest::DeliverAll();
        g_GamepadBackend = {};
        // InitGamepadFunctions fills the mapping database, which is static and would otherwise
        // grow from test to test.
        GamepadMapping_ClearDatabase();
        strtest::ResetBuiltinTest();
        dbg_csol = saved_;
    }
    // Pad 0 connected with 2 buttons and 2 axes, as a back end would make it.
    KVGamePad* ConnectPad0() {
        auto* pad = new KVGamePad(2, 2, 2);
        // The slot owns its pad, so the old one is deleted before it is replaced, and callers must
        // not delete the pointer they get back.
        delete KVGamePad::ms_ppGamePads[0];
        KVGamePad::ms_ppGamePads[0] = pad;
        // Creates the one option this pad knows. Setting or getting a name that was not created
        // fails, which the options test depends on.
        pad->InitOptionBool("rumble", false);
        pad->SetConnected(true);
        return pad;
    }
    kvtest::CaptureConsole console_;
    tagIConsole* saved_ = nullptr;
};

TEST_F(GamepadFunctions, RegisteredInTheirOrder_DatabaseLoaded) {
    const char* names[] = {"gamepad_is_supported",
                           "gamepad_get_device_count",
                           "gamepad_is_connected",
                           "gamepad_get_description",
                           "gamepad_get_button_threshold",
                           "gamepad_set_button_threshold",
                           "gamepad_get_axis_deadzone",
                           "gamepad_set_axis_deadzone",
                           "gamepad_button_count",
                           "gamepad_button_check",
                           "gamepad_button_check_pressed",
                           "gamepad_button_check_released",
                           "gamepad_button_value",
                           "gamepad_axis_count",
                           "gamepad_axis_value",
                           "gamepad_hat_value",
                           "gamepad_hat_count",
                           "gamepad_remove_mapping",
                           "gamepad_test_mapping",
                           "gamepad_get_mapping",
                           "gamepad_get_guid",
                           "gamepad_set_vibration",
                           "gamepad_enumerate",
                           "gamepad_add_hardware_mapping_from_string",
                           "gamepad_add_hardware_mapping_from_file",
                           "gamepad_get_hardware_mappings",
                           "gamepad_set_color",
                           "gamepad_set_colour",
                           "gamepad_set_option",
                           "gamepad_get_option"};
    int first = -1;
    // The functions must have consecutive indices in the order of the table above, so finding the
    // first fixes the index expected for the others. The ASSERT matters because a failed search
    // leaves no base to count from.
    ASSERT_TRUE(Code_Function_Find(names[0], &first));
    for (int i = 0; i < int(std::size(names)); ++i) {
        int index = -1;
        EXPECT_TRUE(Code_Function_Find(names[i], &index)) << names[i];
        EXPECT_EQ(index, first + i) << names[i];
    }
    // The built-in table came first: its fixed first row is the oldest entry.
    const SGamepadMapping* oldest = SGamepadMapping::s_pGPDatabaseEntries;
    // New entries go to the front of the list, so the row loaded first is reached by walking to
    // the end.
    ASSERT_NE(oldest, nullptr);
    while (oldest->next) oldest = oldest->next;
    EXPECT_EQ(oldest->guid, "030000008f0e00000300000009010000");
}

TEST_F(GamepadFunctions, FallBack_FourDisconnectedPadsAndNeutralResults) {
    EXPECT_EQ(Call("gamepad_is_supported").Real(), 1);
    EXPECT_EQ(Call("gamepad_get_device_count").Real(), 4);
    // Pads 0 and 3 exist but are disconnected, while 4, 99 and -1 lie outside the four. Both kinds
    // give the same 0 here.
    for (int pad : {0, 3, 4, 99, -1}) {
        EXPECT_EQ(Call("gamepad_is_connected", {pad}).Real(), 0) << pad;
        EXPECT_EQ(Call("gamepad_button_count", {pad}).Real(), 0) << pad;
        EXPECT_EQ(Call("gamepad_button_check", {pad, 3}).Real(), 0) << pad;
        EXPECT_EQ(Call("gamepad_axis_value", {pad, 32785}).Real(), 0) << pad;
    }
    EXPECT_EQ(Call("gamepad_get_description", {99}).Text(), "");
    // The text results do tell the two kinds apart: a number outside the range gets an error text,
    // and an existing pad with nothing to report gets "none" or "no mapping".
    EXPECT_EQ(Call("gamepad_get_guid", {99}).Text(), "device index out of range");
    EXPECT_EQ(Call("gamepad_get_mapping", {99}).Text(), "device index out of range");
    EXPECT_EQ(Call("gamepad_get_guid", {0}).Text(), "none");
    EXPECT_EQ(Call("gamepad_get_mapping", {0}).Text(), "no mapping");
    // An existing pad reports its starting threshold of 0.5 even while disconnected; a bad number
    // gives 0.
    EXPECT_EQ(Call("gamepad_get_button_threshold", {0}).Real(), 0.5);
    EXPECT_EQ(Call("gamepad_get_button_threshold", {99}).Real(), 0);
    // The two option functions fail with different kinds: the getter gives undefined and the
    // setter gives a bool.
    EXPECT_EQ(Call("gamepad_get_option", {99, "x"}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Call("gamepad_set_option", {99, "x", 1}).Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(console_.text.find("option"), std::string::npos) << "bad pad numbers are silent";
}

TEST_F(GamepadFunctions, SettingsOutsideZeroToOne_RaiseOnlyForARealPad) {
    // ErrorOf gives the text of the error raised by the call, or an empty string if there was
    // none.
    EXPECT_EQ(kvtest::ErrorOf([] {
                  Call("gamepad_set_axis_deadzone", {0, 1.5});
              }),
              "Axis dead zone is outside the accepted range");
    EXPECT_EQ(kvtest::ErrorOf([] {
                  Call("gamepad_set_button_threshold", {0, -0.1});
              }),
              "Button threshold is outside the accepted range");
    // The same 1.5 that fails on pad 0 passes silently on pad 99, so the pad number is checked
    // before the value.
    EXPECT_EQ(kvtest::ErrorOf([] { Call("gamepad_set_axis_deadzone", {99, 1.5}); }), "");
    // Still 0, so the refused 1.5 was not stored.
    EXPECT_EQ(Call("gamepad_get_axis_deadzone", {0}).Real(), 0);
    Call("gamepad_set_axis_deadzone", {0, 0.25});
    // 1 itself is accepted: the range includes its upper end.
    Call("gamepad_set_button_threshold", {0, 1});
    EXPECT_EQ(Call("gamepad_get_axis_deadzone", {0}).Real(), 0.25);
    EXPECT_EQ(Call("gamepad_get_button_threshold", {0}).Real(), 1);
}

TEST_F(GamepadFunctions, ReadsGoThroughTheBackEndsTranslation) {
    KVGamePad* pad = ConnectPad0();
    // A back end whose constants read button 0 from the negative half of axis 1.
    g_GamepadBackend.translateButton = [](int, int b) {
        return b == 32769 ? GP_SOURCE_SWAP | GAMEPAD_SWITCH_SOURCE_NEG_AXIS | 1 : b;
    };
    // Axis 32785 becomes axis 0 with its sign turned, so the 0.5 fed in below is read as -0.5.
    g_GamepadBackend.translateAxis = [](int, int a) { return a == 32785 ? GP_SOURCE_INVERT | 0 : a; };
    // The flag is a global that the other tests expect to be set, so it is put back at the end of
    // the test.
    g_GamepadFallBack = false;
    const float buttons[] = {0.0f, 1.0f}, axes[] = {0.5f, -0.9f};
    // Two buttons, two axes and one hat, matching the arrays passed to Update and the counts read
    // back below.
    pad->UpdateCounts(2, 2, 1);
    const int32_t hat = 8;
    pad->Update(buttons, axes, &hat);
    EXPECT_EQ(Call("gamepad_button_count", {0}).Real(), 2);
    EXPECT_EQ(Call("gamepad_button_check", {0, 32769}).Real(), 1);
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, 32769}).Real(), 1);
    // Axis 1 holds -0.9 and its negative half is read as a positive 0.9. The tolerance is needed
    // because the pad stores floats, and 0.9f is not exactly 0.9.
    EXPECT_NEAR(Call("gamepad_button_value", {0, 32769}).Real(), 0.9, 1e-6);
    EXPECT_EQ(Call("gamepad_button_check", {0, 1}).Real(), 1);
    EXPECT_EQ(Call("gamepad_button_check", {0, 0}).Real(), 0);
    EXPECT_EQ(Call("gamepad_axis_value", {0, 32785}).Real(), -0.5);
    EXPECT_EQ(Call("gamepad_hat_count", {0}).Real(), 1);
    EXPECT_EQ(Call("gamepad_hat_value", {0, 0}).Real(), 8);
    // Button 1 is still held in this update, so it is not released. A release needs a 1 in one
    // update followed by a 0 in the next, which the update with none then supplies.
    pad->Update(buttons, nullptr, &hat);
    EXPECT_EQ(Call("gamepad_button_check_released", {0, 1}).Real(), 0);
    const float none[] = {0.0f, 0.0f};
    pad->Update(none, nullptr, &hat);
    EXPECT_EQ(Call("gamepad_button_check_released", {0, 1}).Real(), 1);
    g_GamepadFallBack = true;
}

TEST_F(GamepadFunctions, MappingsOptionsAndTheDatabase) {
    ConnectPad0();
    Call("gamepad_test_mapping", {0, "g,n,a:b0,lefty:a1~,dpup:h0.1"});
    // The text is rebuilt from the parsed mapping and is not the input: the unknown zz is gone,
    // the running platform has been filled in, and the controls come in id order, which puts dpup
    // before lefty.
    EXPECT_EQ(Call("gamepad_get_mapping", {0}).Text(), "g,n,platform:linux,a:b0,dpup:h0.1,lefty:a1~,");
    Call("gamepad_remove_mapping", {0});
    EXPECT_EQ(Call("gamepad_get_mapping", {0}).Text(), "no mapping");

    Call("gamepad_add_hardware_mapping_from_string", {"abc,Newest,x:b4,platform:Linux"});
    const std::string all = Call("gamepad_get_hardware_mappings").Text();
    // The newest mapping is written first, so the line just added stands ahead of the built-in
    // rows. Its platform comes out in lower case, followed by the controls.
    EXPECT_EQ(all.substr(0, all.find('\n')), "abc,Newest,platform:linux,x:b4,");
    EXPECT_EQ(all.back(), '\n');
    // A mapping line needs a second comma after the name. Without it the line is reported and
    // nothing is added.
    Call("gamepad_add_hardware_mapping_from_string", {"one comma,only"});
    EXPECT_NE(console_.text.find("Unable to parse mapping string - one comma,only\n"), std::string::npos);
    EXPECT_EQ(Call("gamepad_add_hardware_mapping_from_file", {"no such file.txt"}).Real(), 0);

    // The name is the number 5 and is turned into the text '5'. No such option exists, so the call
    // returns a false bool and prints a message.
    EXPECT_EQ(Call("gamepad_set_option", {0, 5, 1}).Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(Call("gamepad_set_option", {0, 5, 1}).Real(), 0);
    EXPECT_NE(console_.text.find("Failed to set option '5' for gamepad 0.\n"), std::string::npos);
    // Option names ignore case, so RUMBLE finds rumble. The option was created as a bool but takes
    // the kind of the value it is given, and the string comes back unchanged.
    OwnedValue set = Call("gamepad_set_option", {0, "RUMBLE", "on"});
    EXPECT_EQ(set.Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(set.Real(), 1);
    EXPECT_EQ(Call("gamepad_get_option", {0, "rumble"}).Text(), "on");
    EXPECT_EQ(Call("gamepad_get_option", {0, "missing"}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_NE(console_.text.find("Could not get option 'missing' for gamepad 0.\n"), std::string::npos);

    // Motor speeds are limited to 1, so the 2 is stored as 1.0 while 0.5 is kept.
    Call("gamepad_set_vibration", {0, 2, 0.5});
    EXPECT_EQ(KVGamePad::Get(0)->m_motorSpeeds[0], 1.0f);
    EXPECT_EQ(KVGamePad::Get(0)->m_motorSpeeds[1], 0.5f);
    // With this pad the call has nothing to change and just returns 0.
    EXPECT_EQ(Call("gamepad_set_colour", {0, 0xFF00FF}).Real(), 0);
    EXPECT_EQ(Call("gamepad_enumerate").Real(), 0);
}

}  // namespace
