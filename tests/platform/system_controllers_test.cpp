// The gamepad fall-back over SDL's game-controller layer, driven by SDL's
// virtual joysticks (SDL maps a virtual game controller by its counts: six
// axes give both sticks and the triggers, none give buttons alone).
#include "platform/system_controllers.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/platform.h"
#include "runtime/run/gamepad/gamepad.h"
#include "tests/support/capture_console.h"
#include "tests/support/gamepad_event_support.h"
#include "tests/support/sdl_virtual_pad.h"

namespace {

namespace kp = kvplatform;
using kvtest::VirtualPad;
using Events = kvtest::PadEvents;

// SDL's button order in the mappings it makes for virtual pads.
enum { kA = 0, kB = 1, kX = 2, kBack = 4, kStart = 6, kLeftStick = 7, kRightStick = 8, kDpadLeft = 13 };
// Positions in the six-axis list, used as the axis argument of SDL_JoystickSetVirtualAxis.
enum { kLeftY = 1, kRightX = 2, kTriggerLeft = 4 };

// Each test plugs in a VirtualPad, changes its raw inputs and calls Step(), which returns the
// gamepad events that arose. Inputs set between two calls are seen together by the next one.
class SystemControllers : public kvtest::SdlPadFixture {
protected:
    void SetUp() override {
        SdlPadFixture::SetUp();
        g_GamepadBackend = {};  // no back end of our own: the fall-back serves
        kp::InstallSystemControllers();
        // Initialisation comes last: the assertion below expects it to have picked the fall-back,
        // for which the back end must be empty and the system controllers installed.
        GamepadInitM();
        ASSERT_TRUE(g_GamepadFallBack);
    }
    void TearDown() override {
        // The base fixture is torn down while the controller functions are still installed.
        // Emptying the table afterwards keeps it from reaching later tests in the same process.
        SdlPadFixture::TearDown();
        g_SystemControllers = {};
    }
};

TEST_F(SystemControllers, Extended_BothSticksMapped) {
    VirtualPad vp("Virtual Extended", 0x0101, 6, 15, 0);
    EXPECT_EQ(Step(), (Events{{"gamepad discovered", 0}}));
    SDL_JoystickSetVirtualButton(vp.handle, kA, 1);
    SDL_JoystickSetVirtualButton(vp.handle, kStart, 1);
    SDL_JoystickSetVirtualButton(vp.handle, kBack, 1);
    SDL_JoystickSetVirtualButton(vp.handle, kLeftStick, 1);
    // Full travel on the left trigger is read below as a button, slot 21 at 1, while the untouched
    // right trigger leaves slot 22 at 0.
    SDL_JoystickSetVirtualAxis(vp.handle, kTriggerLeft, 32767);
    SDL_JoystickSetVirtualAxis(vp.handle, kLeftY, -32768);  // pushed up
    SDL_JoystickSetVirtualAxis(vp.handle, kRightX, 16384);
    EXPECT_EQ(Step(), Events{});
    KVGamePad* pad = KVGamePad::Get(0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(kp::SystemControllerPadType(0), 2);
    EXPECT_STREQ(pad->Description(), "Virtual Extended");
    EXPECT_EQ(pad->ButtonCount(), 26);
    EXPECT_EQ(pad->AxisCount(), 4);

    // Pairs of slot and expected value. Face buttons appear twice: kA raises both 0 and 11, and
    // the unpressed kB leaves both 1 and 12 at zero.
    const std::pair<int, float> buttons[] = {
        {0, 1}, {11, 1}, {1, 0}, {12, 0}, {6, 1}, {25, 1}, {24, 1}, {23, 0}, {21, 1}, {22, 0},
    };
    for (auto [slot, want] : buttons) EXPECT_FLOAT_EQ(pad->ButtonValue(slot), want) << slot;
    EXPECT_FLOAT_EQ(pad->AxisValue(1), -1.0f);
    // 16384 is about half of full scale, so this is compared with a tolerance, while the extreme
    // -32768 must come out as -1.
    EXPECT_NEAR(pad->AxisValue(2), 0.5, 1e-3);
    // The menu button holds while held on this profile.
    Step();
    EXPECT_FLOAT_EQ(pad->ButtonValue(6), 1.0f);

    // Constants through the runtime's translation.
    const std::pair<int, int> constants[] = {{0x8001, 11}, {0x8007, 21}, {0x8008, 22}, {0x8009, 25},
                                             {0x800A, 6},  {0x800B, 24}, {0x800C, 23}, {0x800D, 17},
                                             {0x8010, 20}, {0x8000, -1}, {0x8011, -1}, {5, 5}};
    // A constant picks the second copy of a face button, so 0x8001 gives 11 and not 0. 0x8000 and
    // 0x8011 lie just outside the button constants and give -1, while a plain number such as 5
    // passes through unchanged.
    for (auto [constant, slot] : constants) EXPECT_EQ(TranslateGamepadButtonM(0, constant), slot) << constant;
    EXPECT_TRUE(pad->ButtonDown(TranslateGamepadButtonM(0, 0x8001)));
    // The axis index is the constant less 0x8011, so 0x8014 gives 3, the last of the four axes,
    // and 0x8015 is already out of range.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(TranslateGamepadAxisM(0, 0x8011 + k), k);
    EXPECT_EQ(TranslateGamepadAxisM(0, 0x8015), -1);
    EXPECT_EQ(TranslateGamepadAxisM(4, 0x8011), -1);
    EXPECT_EQ(TranslateGamepadButtonM(1, 0x8001), -1);  // an empty slot

    vp.Detach();
    EXPECT_EQ(Step(), (Events{{"gamepad lost", 0}}));
    EXPECT_EQ(kp::SystemControllerPadType(0), 0);
    // The pad object outlives the connection, so the pointer fetched earlier still serves. The
    // loss clears both its description and its profile, and without a profile the constants
    // translate to -1.
    EXPECT_STREQ(pad->Description(), "");
    EXPECT_EQ(TranslateGamepadButtonM(0, 0x8001), -1);
}

TEST_F(SystemControllers, Standard_ButtonsAloneAndPauseForOnePoll) {
    VirtualPad vp("Virtual Standard", 0x0202, 0, 15, 0);
    EXPECT_EQ(Step(), (Events{{"gamepad discovered", 0}}));
    KVGamePad* pad = KVGamePad::Get(0);
    EXPECT_EQ(kp::SystemControllerPadType(0), 1);
    // This profile ends at slot 20. Slots 21 and up, which hold the triggers and stick buttons on
    // the extended profile, do not exist, so the trigger constant 0x8007 gives -1 below.
    EXPECT_EQ(pad->ButtonCount(), 21);
    EXPECT_EQ(pad->AxisCount(), 0);
    EXPECT_EQ(TranslateGamepadButtonM(0, 0x8007), -1);
    EXPECT_EQ(TranslateGamepadButtonM(0, 0x8002), 12);
    EXPECT_EQ(TranslateGamepadAxisM(0, 0x8011), -1);

    SDL_JoystickSetVirtualButton(vp.handle, kDpadLeft, 1);
    SDL_JoystickSetVirtualButton(vp.handle, kStart, 1);
    Step();
    // Like the face buttons, a direction is reported in two slots, here 9 and 19.
    EXPECT_FLOAT_EQ(pad->ButtonValue(9), 1.0f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(19), 1.0f);
    EXPECT_TRUE(pad->ButtonPressed(6));
    Step();  // still held: the pause was one poll's
    EXPECT_FLOAT_EQ(pad->ButtonValue(6), 0.0f);
    EXPECT_TRUE(pad->ButtonReleased(6));
    SDL_JoystickSetVirtualButton(vp.handle, kStart, 0);
    // A poll has to see the button up before the next press counts. Without this step the release
    // and the new press would fall between two polls and look like one long hold.
    Step();
    SDL_JoystickSetVirtualButton(vp.handle, kStart, 1);
    Step();
    EXPECT_FLOAT_EQ(pad->ButtonValue(6), 1.0f);
}

// A controller SDL knows no name for connects under its profile's name.
TEST_F(SystemControllers, NamelessControllersTakeTheProfilesName) {
    for (const auto& [axes, name] :
         {std::pair{6, "iOS Extended Controller"}, std::pair{0, "iOS Standard Controller"}}) {
        VirtualPad vp("", uint16_t(0x0600 + axes), axes, 15, 0);  // a product id (and mapping) each
        Step();
        KVGamePad* pad = KVGamePad::Get(0);
        ASSERT_NE(pad, nullptr);
        EXPECT_STREQ(pad->Description(), name);
        // Unplugging and polling once more frees slot 0, where the next round expects its own pad.
        vp.Detach();
        Step();
    }
}

TEST_F(SystemControllers, Unrecognised_ConnectsWithoutControls) {
    VirtualPad vp("Virtual Joystick", 0x0303, 2, 4, 0, SDL_JOYSTICK_TYPE_UNKNOWN);
    // A precondition: if SDL took this device for a game controller, the checks below would
    // exercise a mapped profile instead.
    ASSERT_FALSE(SDL_IsGameController(vp.DeviceIndex()));
    EXPECT_EQ(Step(), (Events{{"gamepad discovered", 0}}));
    KVGamePad* pad = KVGamePad::Get(0);
    EXPECT_TRUE(pad->IsConnected());
    EXPECT_STREQ(pad->Description(), "Unrecognised Controller");
    EXPECT_EQ(kp::SystemControllerPadType(0), 0);
    // With no profile there is nothing to translate a constant to, yet a plain button number still
    // passes through.
    EXPECT_EQ(TranslateGamepadButtonM(0, 0x8001), -1);
    EXPECT_EQ(TranslateGamepadButtonM(0, 3), 3);
}

TEST_F(SystemControllers, SlotsFollowTheListOrder) {
    // Held by pointer so that it can be unplugged before the second pad, which stays attached to
    // the end of the test.
    auto first = std::make_unique<VirtualPad>("First", 0x0404, 6, 15, 0);
    VirtualPad second("Second", 0x0505, 6, 15, 0);
    SDL_JoystickSetVirtualButton(second.handle, kB, 1);
    EXPECT_EQ(Step(), (Events{{"gamepad discovered", 0}, {"gamepad discovered", 1}}));
    EXPECT_FLOAT_EQ(KVGamePad::Get(0)->ButtonValue(1), 0.0f);
    EXPECT_FLOAT_EQ(KVGamePad::Get(1)->ButtonValue(1), 1.0f);

    first.reset();
    // The second moves to slot 0, which stays connected with its first id.
    EXPECT_EQ(Step(), (Events{{"gamepad lost", 1}}));
    KVGamePad* pad = KVGamePad::Get(0);
    EXPECT_TRUE(pad->IsConnected());
    // The description is the one taken when slot 0 connected, but the button state comes from the
    // second pad, whose kB is still held.
    EXPECT_STREQ(pad->Description(), "First");
    EXPECT_FLOAT_EQ(pad->ButtonValue(1), 1.0f);
    EXPECT_FALSE(KVGamePad::Get(1)->IsConnected());
}

// The program's start-up installs them beside its own back end.
TEST(SystemControllersInstall, ByThePlatformServices) {
    // This test has no fixture to clean up after it, so both global tables are saved here and put
    // back at the end.
    const GamepadBackend savedBackend = g_GamepadBackend, savedSystem = g_SystemControllers;
    // Emptied first, so that the pointers found below can only come from the installation.
    g_SystemControllers = {};
    kp::InstallPlatformServices();
    EXPECT_EQ(g_SystemControllers.translateButton, kp::TranslateSystemControllerButton);
    EXPECT_NE(g_SystemControllers.update, nullptr);
    EXPECT_NE(g_GamepadBackend.update, nullptr);
    g_GamepadBackend = savedBackend;
    g_SystemControllers = savedSystem;
}

}  // namespace
