// Particles in the frame: the step after the End Step events, and what a
// room change does to systems and to the classic effects.
#include "runtime/game/builtin_game_state.h"
#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/run/room_change.h"
#include "tests/support/event_log_fixture.h"

namespace {

using eventlog::EventLog;

class ParticleFrame : public EventLog {
protected:
    void SetUp() override {
        EventLog::SetUp();
        INITIALIZE_Particle_Main();
    }
    void TearDown() override {
        INITIALIZE_Particle_Main();
        EventLog::TearDown();
    }
};

TEST_F(ParticleFrame, StepsAndRoomChanges) {
    Start({}, R"("objects": [],
        "rooms": [{"name": "rm_a", "layers": [{"name": "Sky", "type": "plain", "depth": 30}]},
                  {"name": "rm_b", "layers": [{"name": "Ground", "type": "plain", "depth": 5}]}],
        "room_order": ["rm_a", "rm_b"])");
    ASSERT_NE(rooms::Run_Room, nullptr);
    const int type = ParticleType_Create();
    rooms::CLayer* sky = rooms::CLayerManager::GetLayerFromName(rooms::Run_Room, "Sky");
    ASSERT_NE(sky, nullptr);
    const int kept = ParticleSystem_Create(sky->m_id, true, -1);
    const int gone = ParticleSystem_Create(sky->m_id, false, -1);
    const int em = ParticleSystem_Emitter_Create(kept);
    ParticleSystem_Emitter_Stream(kept, em, type, 1);
    Eff_Check_Systems();  // the shared systems, as the first effect makes them
    Effect_Create(ps_below, 9, 10, 10, 0, 0xFF);
    ASSERT_GT(ParticleSystem_Particles_Count(ps_below), 0);
    Steps(3);
    EXPECT_EQ(ParticleSystem_Particles_Count(kept), 3);  // one update a step
    New_Room = 1;
    Steps(1);
    EXPECT_EQ(Current_Room, 1);
    EXPECT_FALSE(ParticleSystem_Exists(gone));
    ASSERT_TRUE(ParticleSystem_Exists(kept));
    EXPECT_EQ(ParticleSystem_Particles_Count(ps_below), 0);  // effects do not carry over
    // The persistent system is on a layer named as its old one, made in the new room.
    rooms::CLayer* layer = rooms::CLayerManager::GetLayerFromID(rooms::Run_Room, ParticleSystem_GetLayer(kept));
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->m_pName, "Sky");
    EXPECT_EQ(layer->m_depth, 30);
}

}  // namespace
