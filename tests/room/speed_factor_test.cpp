// The speed factor from the game timer's frames per second and the running
// room's own speed, as a kvpack-written game gives them.
#include "runtime/core/timing.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_options.h"
#include "tests/support/run_room_fixture.h"

namespace {

class SpeedFactor : public runtest::RunRoom {
protected:
    void SetUp() override {
        RunRoom::SetUp();
        m_rate = g_GameTimer.GetFrameRate();
        m_fixed = g_GameTimer.IsFixedStep();
        g_GameTimer.SetFixedStep(true);  // the timer answers its own rate
    }
    void TearDown() override {
        g_GameTimer.SetFixedStep(m_fixed);
        g_GameTimer.SetFrameRate(m_rate);
        RunRoom::TearDown();
    }
    double m_rate = 0;
    bool m_fixed = false;
};

TEST_F(SpeedFactor, FromTheTimersRateAndTheRunningRoomsSpeed) {
    ASSERT_TRUE(LoadGame(R"({"header": {"version": 17, "name": "speed"},
  "rooms": [{"name": "rm_60", "speed": 60}, {"name": "rm_30", "speed": 30}, {"name": "rm_31", "speed": 31}],
  "room_order": ["rm_60", "rm_30", "rm_31"]})",
                         {}))
        << gamedata::g_GameData.loadError;
    g_GameTimer.SetFrameRate(60);
    EXPECT_FLOAT_EQ(gamedata::Speed_Factor(), 1.0f) << "no running room";
    const struct {
        double fps;
        int room;
        float factor;
    } cases[] = {
        {60, 0, 0.5f},                        // 30 / fps
        {29, 0, 1.0f},                        // the timer below 31
        {75, 0, 0.5f},                        // 75 / 60 = 1.25: 30 / room speed
        {71.9, 0, 30 / 71.f},                 // whole frames: 71 / 60 is below 1.2
        {90, 0, 0.5f},        {60, 1, 1.0f},  // the room below 31
        {31, 2, 30 / 31.f},
    };
    for (const auto& c : cases) {
        EnterRoom(c.room);
        g_GameTimer.SetFrameRate(c.fps);
        EXPECT_FLOAT_EQ(gamedata::Speed_Factor(), c.factor) << c.fps << " frames a second in room " << c.room;
    }
}

}  // namespace
