// Particle system assets written by kvpack (PSEM, PSYS), read by the loader,
// made into systems by scripts and by the rooms' particle elements.
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "tests/particles/particle_fixture.h"

namespace parttest {
namespace {

const char* kAssets = R"(
  "particle_emitters": [
    {"name": "em_a", "x": 100, "y": 50, "width": 40, "height": 20, "frame": 2.9, "life_min": 30.5, "life_max": 60.9,
     "start_colour": 2147483903, "middle_colour": 4278255360, "end_colour": 16711680, "number": 4, "mode": 1},
    null,
    {"name": "em_stream", "mode": 0, "number": 2},
    {"name": "em_three", "mode": 1, "number": 3},
    {"name": "em_delayed", "mode": 1, "number": 5, "delay_min": 10, "delay_max": 10}
  ],
  "particle_systems": [
    {"name": "ps_pair", "emitters": [3, 0], "origin_x": 4, "origin_y": 5, "draw_order": 1},
    null,
    {"name": "ps_missing", "emitters": [1, 99, 2]},
    {"name": "ps_delayed", "emitters": [4]}
  ],)";

TEST_F(Particles, EmitterRecordsBecomeTypesAndTemplates) {
    Start(kAssets);
    ASSERT_EQ(g_PSEmitters.size(), 5u);
    EXPECT_EQ(g_PSEmitters[1], nullptr);
    const SEmitter& a = *g_PSEmitters[0];
    EXPECT_EQ(a.name, "em_a");
    EXPECT_FLOAT_EQ(a.xMin, 80);
    EXPECT_FLOAT_EQ(a.xMax, 120);
    EXPECT_FLOAT_EQ(a.yMin, 40);
    EXPECT_FLOAT_EQ(a.yMax, 60);
    const RParticleType& t = *ParticleType_Get(a.type);
    EXPECT_EQ(a.type, 0);  // the types take the first slots, in chunk order
    EXPECT_EQ(t.subimage, 2);
    EXPECT_EQ(t.lifeMin, 30);
    EXPECT_EQ(t.lifeMax, 60);
    EXPECT_EQ(t.colourMode, 2);
    EXPECT_EQ(uint32_t(t.colour[0]), 0x800000FFu);
    EXPECT_FLOAT_EQ(t.alpha[0], 128.0f / 255);
    EXPECT_FLOAT_EQ(t.alpha[1], 1);
    EXPECT_FLOAT_EQ(t.alpha[2], 0);
    ASSERT_EQ(CParticleSystem::instances.size(), 4u);
    EXPECT_EQ(CParticleSystem::instances[1], nullptr);
    EXPECT_EQ(CParticleSystem::Find("ps_delayed"), 3);
}

// The templates, types and assets read from the data file go with its data:
// loading it again takes the same slots, and what scripts made stays.
TEST_F(Particles, AssetsGoWithTheDataTheyCameFrom) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Start(kAssets);
        ASSERT_EQ(g_PSEmitters.size(), 5u);
        ASSERT_EQ(CParticleSystem::instances.size(), 4u);
        EXPECT_EQ(g_PSEmitters[4]->type, 3) << "the types take the first slots again";
        const int made = CParticleSystem::Get(0)->MakeInstance(-1, true, nullptr, -1);
        const int scripted = ParticleType_Create();
        EXPECT_EQ(scripted, 4);
        LeaveRoom();
        gamedata::GameData_Free();
        EXPECT_TRUE(g_PSEmitters.empty());
        EXPECT_TRUE(CParticleSystem::instances.empty());
        int highest = 0, slots = 0;
        EXPECT_EQ(CountParticleTypes(highest, slots), 1) << "only the script's type is left";
        EXPECT_TRUE(ParticleType_Exists(scripted));
        ASSERT_TRUE(ParticleSystem_Exists(made)) << "a system made from an asset keeps its own emitters";
        EXPECT_EQ(g_particleSystemManager.Get(made)->emitters.size(), 2u);
        ParticleSystem_Update(made);  // its types are gone: nothing to step, nothing to read
        INITIALIZE_Particle_Main();
    }
}

TEST_F(Particles, SystemsMadeFromAssets) {
    Start(kAssets);
    // Emitter 0 copies the asset's last emitter; bursts without delay fire at once.
    V made = Call("part_system_create", {Ref(0x100000B, 0)});
    const int ps = int(made.v.v64 & 0xFFFFFFFF);
    RParticleSystem& s = *g_particleSystemManager.Get(ps);
    ASSERT_EQ(s.emitters.size(), 2u);
    EXPECT_EQ(s.emitters[0]->name, "em_a");
    EXPECT_EQ(s.emitters[1]->name, "em_three");
    EXPECT_EQ(s.emitters[0]->count, 4);
    EXPECT_EQ(s.emitters[1]->count, 3);
    EXPECT_FALSE(s.oldToNew);
    EXPECT_EQ(s.originX, 4);
    EXPECT_EQ(s.asset, 0);
    // Empty and out-of-table template indices are skipped.
    const int missing = CParticleSystem::Get(2)->MakeInstance(-1, true, nullptr, -1);
    ASSERT_EQ(g_particleSystemManager.Get(missing)->emitters.size(), 1u);
    EXPECT_EQ(g_particleSystemManager.Get(missing)->emitters[0]->name, "em_stream");
    ParticleSystem_Update(missing);
    EXPECT_EQ(ParticleSystem_Particles_Count(missing), 2);
    // A delayed burst fires once, on the tenth update.
    const int delayed = CParticleSystem::Get(3)->MakeInstance(-1, true, nullptr, -1);
    for (int k = 0; k < 9; ++k) ParticleSystem_Update(delayed);
    EXPECT_EQ(ParticleSystem_Particles_Count(delayed), 0);
    ParticleSystem_Update(delayed);
    EXPECT_EQ(ParticleSystem_Particles_Count(delayed), 5);
    for (int k = 0; k < 5; ++k) ParticleSystem_Update(delayed);
    EXPECT_EQ(ParticleSystem_Particles_Count(delayed), 5);
    // Bursting an asset into a running system pairs the emitters the same way.
    const int plain = ParticleSystem_Create(-1, true, -1);
    ParticleSystem_Particles_Burst(plain, 10, 20, 0);
    ASSERT_EQ(g_particleSystemManager.Get(plain)->emitters.size(), 2u);
    EXPECT_EQ(g_particleSystemManager.Get(plain)->emitters[0]->count, 4);
    const RParticle& p = *g_particleSystemManager.Get(plain)->emitters[0]->particles[0];
    EXPECT_GE(p.x, 90);
    EXPECT_LE(p.x, 130);
    EXPECT_EQ(Error([] { Call("part_system_create", {Ref(0x100000B, 1)}); }),
              "part_system_create argument 1 invalid reference to (particle_system_resource) - requested 1");
}

TEST_F(Particles, RoomElementsMakeTheirSystems) {
    ASSERT_TRUE(LoadGame(std::string(R"({
  "header": {"version": 17, "name": "particles"},)") + kAssets + R"(
  "rooms": [{"name": "rm", "width": 320, "height": 240,
             "layers": [{"name": "Assets", "type": "assets", "depth": 20,
                         "particle_systems": [{"name": "ps", "system": 0, "instance": 8388609, "x": 5, "y": 6}]}]}],
  "room_order": ["rm"]
})",
                         {}))
        << gamedata::g_GameData.loadError;
    EnterRoom(0);
    ASSERT_EQ(g_particleSystemManager.Count(), 1u);
    RParticleSystem* s = g_particleSystemManager.At(0);
    EXPECT_EQ(s->id, kParticleIdRoomMin + 1);
    EXPECT_TRUE(s->destroyAtRoomEnd);
    EXPECT_EQ(ParticleSystem_Particles_Count(s->id), 7);
    // The system goes at room end; the room's element stays with its layer.
    const int element = s->elementId;
    ParticleSystem_RemoveAllFromLayers();
    EXPECT_EQ(g_particleSystemManager.Count(), 0u);
    EXPECT_NE(rooms::CLayerManager::GetElementFromID(rooms::Run_Room, element), nullptr);
}

}  // namespace
}  // namespace parttest
