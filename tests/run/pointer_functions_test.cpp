// Pointer positions per device (window, GUI, room), the release-mode switch,
// and the built-in variables' input answers over the input state.
#include "runtime/run/input/pointer_functions.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/buffer/buffer.h"
#include "runtime/core/gui_space.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/keyboard_mouse_events.h"
#include "runtime/run/startup.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"

using builtintest::Call;
using builtintest::V;

namespace {

// Given to the fixture as its template argument, so that Call finds both groups of functions by
// name.
void InitPointer() {
    InitDevicePointerFunctions();
    InitReleaseModeFunction();
}

// Each device gets its own position, (100 + d, 200 + d), so an answer shows which device was read.
class Pointer : public builtintest::Builtins<InitPointer> {
protected:
    void SetUp() override {
        Builtins::SetUp();
        IO_Init();
        GuiSpace_Reset(1280, 720);
        for (int d = 0; d < IO_DEVICES; ++d) {
            g_MousePosX[d] = 100 + d;
            g_MousePosY[d] = 200 + d;
        }
    }
    // The GUI space and the wallpaper switch are globals that tests here change, so both are put
    // back.
    void TearDown() override {
        IO_Quit();
        GuiSpace_Reset(0, 0);
        g_fDoWallpaper = false;
        Builtins::TearDown();
    }
};

TEST_F(Pointer, DevicePositionsAndTheirRanges) {
    struct Case {
        int device;
        double x, y;  // window and room (no views yet)
    };
    // Device 9 is the last one; 10 and -1 fall off either end and answer 0 rather than an error.
    const Case cases[] = {{0, 100, 200}, {9, 109, 209}, {10, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Call("device_mouse_raw_x", {c.device}).Real(), c.x) << c.device;
        EXPECT_EQ(Call("device_mouse_raw_y", {c.device}).Real(), c.y) << c.device;
        EXPECT_EQ(Call("device_mouse_x", {c.device}).Real(), c.x) << c.device;
        EXPECT_EQ(Call("device_mouse_y", {c.device}).Real(), c.y) << c.device;
    }
}

TEST_F(Pointer, GuiPositionsFloorTheTransformAndAreUndefinedOffTheDevices) {
    // Elements 0 and 5 scale x and y, 12 and 13 shift them: 103 * 0.5 - 0.25 = 51.25 and 203 *
    // 0.25 + 3 = 53.75. The expected 53 tells flooring from rounding.
    float* m = g_GuiSpace.screenToGui.m;
    m[0] = 0.5f, m[5] = 0.25f, m[12] = -0.25f, m[13] = 3;
    // Device 3 at (103, 203): 51.25 and 53.75.
    EXPECT_EQ(Call("device_mouse_x_to_gui", {3}).Real(), 51);
    EXPECT_EQ(Call("device_mouse_y_to_gui", {3}).Real(), 53);
    // A negative result tells flooring from cutting off the fraction, which would give 0.
    g_MousePosX[3] = -1;  // -0.75 floors to -1
    EXPECT_EQ(Call("device_mouse_x_to_gui", {3}).Real(), -1);
    for (int device : {10, -1}) {
        EXPECT_EQ(Call("device_mouse_x_to_gui", {device}).Kind(), VALUE_UNDEFINED) << device;
        EXPECT_EQ(Call("device_mouse_y_to_gui", {device}).Kind(), VALUE_UNDEFINED) << device;
    }
}

// Argument 0 turns debug mode on and 1 turns it off. As a live wallpaper the request for debug
// mode has no effect. The flag is global, hence saved and restored.
TEST_F(Pointer, ReleaseModeUnlessLiveWallpaper) {
    const bool saved = g_DebugMode;
    Call("kvl_release_mode", {0});
    EXPECT_TRUE(g_DebugMode);
    Call("kvl_release_mode", {1});
    EXPECT_FALSE(g_DebugMode);
    g_fDoWallpaper = true;
    Call("kvl_release_mode", {0});
    EXPECT_FALSE(g_DebugMode);
    g_DebugMode = saved;
}

TEST_F(Pointer, BuiltinVariableHooksReadTheInputState) {
    const SVXBuiltinOwnerHooks& h = g_BuiltinOwnerHooks;
    // Stops the test if the hooks are not installed, since calling a null one would crash.
    ASSERT_NE(h.mouseGuiX, nullptr);
    EXPECT_EQ(h.mouseRoomX(), 100);
    EXPECT_EQ(h.mouseRoomY(), 200);
    // Only x is scaled: 100 * 2 = 200, while y stays at its own 200. The window-to-GUI service
    // below uses the same matrix, turning (3, 4) into (6, 4).
    g_GuiSpace.screenToGui.m[0] = 2;
    EXPECT_EQ(h.mouseGuiX(), 200.0f);
    EXPECT_EQ(h.mouseGuiY(), 200.0f);

    h.setButtonCurrent(2);
    h.setButtonLast(1);
    EXPECT_EQ(h.buttonCurrent(), 2);
    EXPECT_EQ(h.buttonLast(), 1);
    h.setKeyCurrent(65);
    h.setKeyLast(66);
    EXPECT_EQ(h.keyCurrent(), 65);
    EXPECT_EQ(h.keyLast(), 66);
    h.setCharLast('z');
    EXPECT_EQ(h.charLast(), 'z');
    h.setTypedString("plan");
    EXPECT_EQ(std::string(h.typedString()), "plan");
    // The typed string has a single store: what the hook sets is what the input state returns.
    EXPECT_EQ(std::string(IO_String_Get()), "plan");

    float gx = 0, gy = 0;
    g_MouseEventServices.windowToGui(3, 4, &gx, &gy);
    EXPECT_EQ(gx, 6.0f);
    EXPECT_EQ(gy, 4.0f);

    EXPECT_EQ(h.applicationSurface(), -1);
    g_GuiSpace.applicationSurface = 4;
    EXPECT_EQ(h.applicationSurface(), 4);
}

}  // namespace
