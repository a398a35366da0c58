#pragma once
// An SDL virtual joystick attached for a test's length, and a fixture for the
// gamepad back ends that poll them. SDL gives a virtual joystick of type
// SDL_JOYSTICK_TYPE_GAMECONTROLLER its own game-controller mapping: buttons
// in SDL's order, then the sticks and triggers from as many axes as it has.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/console.h"
#include "runtime/run/gamepad/gamepad.h"
#include "runtime/run/gamepad/gamepad_mapping.h"
#include "tests/support/capture_console.h"
#include "tests/support/gamepad_event_support.h"

namespace kvtest {

struct VirtualPad {
    int device = -1;
    SDL_Joystick* handle = nullptr;  // to set its values
    VirtualPad(const char* name, uint16_t product, int axes = 8, int buttons = 20, int hats = 2,
               SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = Uint16(type);
        d.naxes = Uint16(axes);
        d.nbuttons = Uint16(buttons);
        d.nhats = Uint16(hats);
        d.vendor_id = 0x1234;
        d.product_id = product;
        d.name = name;
        device = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(device, 0) << SDL_GetError();
        handle = SDL_JoystickOpen(device);
        EXPECT_NE(handle, nullptr) << SDL_GetError();
    }
    ~VirtualPad() { Detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;
    void Detach() {
        if (!handle) return;
        const int index = DeviceIndex();
        SDL_JoystickClose(handle);
        handle = nullptr;
        if (index >= 0) SDL_JoystickDetachVirtual(index);
    }
    int DeviceIndex() const {
        const SDL_JoystickID id = SDL_JoystickInstanceID(handle);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
        return -1;
    }
    // SDL's GUID; with `database` the form the database keeps (no name check-sum).
    std::string Guid(bool database) const {
        SDL_JoystickGUID g = SDL_JoystickGetGUID(handle);
        if (database) g.data[2] = g.data[3] = 0;
        return GamepadGUIDText(g.data);
    }
};

// SDL's events (dummy drivers) for the suite and the debug console captured
// for each test. A test's SetUp installs its back end and calls GamepadInitM;
// TearDown ends the pads and delivers what they posted.
class SdlPadFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        saved_ = dbg_csol;
        dbg_csol = &console_;
    }
    void TearDown() override {
        GamepadQuitM();
        asynctest::DeliverAll();
        dbg_csol = saved_;
    }
    // One step of the input: the back end polls; the events it posted, delivered.
    static PadEvents Step() {
        GamepadUpdateM();
        return DeliverPadEvents();
    }
    CaptureConsole console_;
    tagIConsole* saved_ = nullptr;
};

}  // namespace kvtest
