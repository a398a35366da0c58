// The SDL joystick back end, driven by SDL's virtual joysticks: a pad
// connects with its event, reads through its mapping, threshold and dead
// zone, and disconnects with its event; an unmapped pad reads raw. SDL's own
// mapping parser is the oracle for ours: every row of the built-in table,
// given to SDL under a virtual pad's GUID, comes back with the same pairs as
// our text form and binds the same raw sources.
#include "platform/sdl_gamepad.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/run/gamepad/gamepad.h"
#include "runtime/run/gamepad/gamepad_mapping.h"
#include "tests/support/async_event_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/gamepad_event_support.h"
#include "tests/support/sdl_virtual_pad.h"

namespace {

constexpr int kButtons = 20, kAxes = 8, kHats = 2;

using kvtest::VirtualPad;

class SdlGamepad : public kvtest::SdlPadFixture {
protected:
    void SetUp() override {
        SdlPadFixture::SetUp();
        kvplatform::InstallSdlGamepad();
        GamepadInitM();
    }
    void TearDown() override {
        SdlPadFixture::TearDown();
        g_GamepadBackend = {};
        GamepadMapping_ClearDatabase();
    }
};

using Events = kvtest::PadEvents;

TEST_F(SdlGamepad, VirtualPad_ConnectsReadsThroughItsMappingAndDisconnects) {
    ASSERT_FALSE(g_GamepadFallBack);
    EXPECT_EQ(KVGamePad::msGamePadCount, 4);
    EXPECT_EQ(Step(), Events{});

    VirtualPad mapped("Virtual Test Pad", 0x5678);
    SGamepadMapping::AddToDatabase(SGamepadMapping::CreateFromString(
        (mapped.Guid(true) + ",Virtual Test Pad,a:b3,b:b1,x:b0,y:b2,lefttrigger:a2,leftx:a0,lefty:a1~,"
                             "dpup:h0.1,dpdown:h0.4,+rightx:h1.2,-rightx:h1.8,platform:Linux")
            .c_str()));
    SDL_JoystickSetVirtualAxis(mapped.handle, 2, -32768);  // trigger at rest
    EXPECT_EQ(Step(), (Events{{"gamepad discovered", 0}}));
    KVGamePad* pad = KVGamePad::Get(0);
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->IsConnected());
    EXPECT_STREQ(pad->Description(), "Virtual Test Pad");
    EXPECT_EQ(pad->GetGuid(), mapped.Guid(true));
    ASSERT_NE(pad->Mapping(), nullptr);

    auto button = [&](int constant) { return TranslateGamepadButtonM(0, constant); };
    auto axis = [&](int constant) { return TranslateGamepadAxisM(0, constant); };
    // Face 1 is raw button 3.
    SDL_JoystickSetVirtualButton(mapped.handle, 3, 1);
    Step();
    EXPECT_TRUE(pad->ButtonPressed(button(32769)));
    EXPECT_FALSE(pad->ButtonDown(button(32770)));
    // The left trigger (constant 32775) from raw axis 2, against the threshold.
    const std::pair<int16_t, bool> trigger[] = {{-32768, false}, {6553, true}, {-13107, false}};
    for (auto [raw, down] : trigger) {
        SDL_JoystickSetVirtualAxis(mapped.handle, 2, raw);
        Step();
        EXPECT_EQ(pad->ButtonDown(button(32775)), down) << raw;
    }
    EXPECT_NEAR(pad->ButtonValue(button(32775)), 0.3, 1e-3);
    EXPECT_TRUE(pad->ButtonReleased(button(32775)));
    // The left stick's vertical axis is raw axis 1 inverted; dead zone 0.25.
    SDL_JoystickSetVirtualAxis(mapped.handle, 1, -20480);  // -0.625
    pad->m_axisDeadZone = 0.25f;
    Step();
    EXPECT_NEAR(pad->AxisValue(axis(32786)), 0.5, 1e-3);
    SDL_JoystickSetVirtualAxis(mapped.handle, 1, 6000);
    Step();
    EXPECT_EQ(pad->AxisValue(axis(32786)), 0.0f);
    // D-pad up from hat 0; the right stick's horizontal halves from hat 1.
    SDL_JoystickSetVirtualHat(mapped.handle, 0, SDL_HAT_UP);
    SDL_JoystickSetVirtualHat(mapped.handle, 1, SDL_HAT_LEFT);
    Step();
    EXPECT_TRUE(pad->ButtonDown(button(32781)));
    EXPECT_FALSE(pad->ButtonDown(button(32782)));
    EXPECT_EQ(pad->HatValue(0), SDL_HAT_UP);
    EXPECT_FLOAT_EQ(pad->AxisValue(axis(32787)), -1.0f);

    // A second pad without a mapping takes the next slot and reads raw.
    VirtualPad raw("Unknown Pad", 0x9999);
    SDL_JoystickSetVirtualButton(raw.handle, 7, 1);
    SDL_JoystickSetVirtualAxis(raw.handle, 4, 32767);
    EXPECT_EQ(Step(), (Events{{"gamepad discovered", 1}}));
    KVGamePad* second = KVGamePad::Get(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Mapping(), nullptr);
    EXPECT_NE(console_.text.find("No gamepad mapping found for GUID " + raw.Guid(true)), std::string::npos);
    EXPECT_EQ(second->ButtonCount(), kButtons);
    EXPECT_EQ(second->HatCount(), kHats);
    EXPECT_TRUE(second->ButtonDown(button(7)));
    EXPECT_FLOAT_EQ(second->AxisValue(axis(4)), 1.0f);

    mapped.Detach();
    EXPECT_EQ(Step(), (Events{{"gamepad lost", 0}}));
    EXPECT_FALSE(pad->IsConnected());
    EXPECT_EQ(pad->ButtonCount(), 0);
    EXPECT_TRUE(second->IsConnected());
    // A pad attached now takes the free slot 0 again.
    VirtualPad third("Third Pad", 0x7777);
    EXPECT_EQ(Step(), (Events{{"gamepad discovered", 0}}));
    EXPECT_EQ(KVGamePad::msGamePadCount, 4);
}

// The control:source pairs of a line, without its platform (and SDL's crc).
std::set<std::string> Pairs(const std::string& line) {
    std::set<std::string> out;
    size_t at = line.find(',', line.find(',') + 1) + 1;
    while (at < line.size()) {
        size_t end = line.find(',', at);
        if (end == std::string::npos) end = line.size();
        const std::string item = line.substr(at, end - at);
        if (!item.empty() && item.rfind("platform:", 0) != 0 && item.rfind("crc:", 0) != 0) out.insert(item);
        at = end + 1;
    }
    return out;
}

TEST_F(SdlGamepad, SdlsParserAgrees_WithEveryRowOfTheTable) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    {
        VirtualPad pad("Oracle Pad", 0x4321);
        const std::string guid = pad.Guid(false);
        int rows = 0;
        for (const char* const* row = g_GamepadMappingTable; *row; ++row) {
            std::string line = *row;
            line = guid + line.substr(line.find(','));
            std::unique_ptr<SGamepadMapping> ours = SGamepadMapping::CreateFromString(line.c_str());
            ASSERT_NE(ours, nullptr) << line;
            ASSERT_GE(SDL_GameControllerAddMapping(line.c_str()), 0) << line << ": " << SDL_GetError();
            char* sdlText = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUID(pad.handle));
            ASSERT_NE(sdlText, nullptr) << line;
            EXPECT_EQ(Pairs(sdlText), Pairs(ours->ToString())) << line;
            SDL_free(sdlText);

            // The sources SDL binds for each whole control are ours.
            SDL_GameController* gc = SDL_GameControllerOpen(pad.DeviceIndex());
            ASSERT_NE(gc, nullptr) << SDL_GetError();
            for (int c = 0; c < GP_CONTROLS; ++c) {
                const SGamepadEntry& e = ours->entries[c];
                const char* name = GamepadControlName(c);
                if (e.type == SGamepadEntry::TYPE_NONE || name[0] == '+' || name[0] == '-') continue;
                SDL_GameControllerButtonBind bind;
                if (SDL_GameControllerGetButtonFromString(name) != SDL_CONTROLLER_BUTTON_INVALID)
                    bind = SDL_GameControllerGetBindForButton(gc, SDL_GameControllerGetButtonFromString(name));
                else if (SDL_GameControllerGetAxisFromString(name) != SDL_CONTROLLER_AXIS_INVALID)
                    bind = SDL_GameControllerGetBindForAxis(gc, SDL_GameControllerGetAxisFromString(name));
                else
                    continue;
                switch (e.type) {
                case SGamepadEntry::TYPE_AXIS:
                    EXPECT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_AXIS) << line << " " << name;
                    EXPECT_EQ(bind.value.axis, e.index) << line << " " << name;
                    break;
                case SGamepadEntry::TYPE_BUTTON:
                    EXPECT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_BUTTON) << line << " " << name;
                    EXPECT_EQ(bind.value.button, e.index) << line << " " << name;
                    break;
                default:
                    EXPECT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_HAT) << line << " " << name;
                    EXPECT_EQ(bind.value.hat.hat, e.index) << line << " " << name;
                    EXPECT_EQ(bind.value.hat.hat_mask, e.hatMask) << line << " " << name;
                }
            }
            SDL_GameControllerClose(gc);
            ++rows;
        }
        EXPECT_GT(rows, 10);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
