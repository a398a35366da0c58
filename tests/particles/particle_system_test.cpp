// Particle types, systems, the registry, emission and the step, under the
// runtime's seeded generator.
#include <cmath>

#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "tests/particles/particle_fixture.h"
#include "tests/skeleton/skeleton_fixture.h"

namespace parttest {
namespace {

TEST_F(Particles, TypeTableReusesSlotsAndKeepsDefaults) {
    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_EQ(ParticleType_Create(), 1);
    EXPECT_EQ(ParticleType_Create(), 2);
    ParticleType_Destroy(1);
    EXPECT_EQ(ParticleType_Create(), 1);
    EXPECT_EQ(ParticleType_Number(), 3);
    // Refers to the slot itself, so the changes made below by index show through t.
    const RParticleType& t = *ParticleType_Get(1);
    EXPECT_EQ(t.sprite, -1);
    EXPECT_EQ(t.shape, 0);
    EXPECT_EQ(t.lifeMin, 100);
    EXPECT_EQ(t.gravDir, 270);
    EXPECT_EQ(t.colour[2], 0xFFFFFF);
    ParticleType_Alpha2(1, 1, 0);
    // The middle of the three alphas lies halfway between the two given: (1 + 0) / 2 = 0.5.
    EXPECT_FLOAT_EQ(t.alpha[1], 0.5f);
    ParticleType_Blend(1, true);
    ParticleType_Clear(1);
    // Clearing the type keeps the blend mode set just before.
    EXPECT_TRUE(t.additive);
    ParticleType_Sprite(1, 4, true, false, false);
    ParticleType_Shape(1, 7);
    // Choosing a shape drops the sprite 4 set just before.
    EXPECT_EQ(t.sprite, -1);
    ParticleType_Size(-1, 2, 2, 0, 0);  // nothing for a missing index
    ParticleType_Size(99, 2, 2, 0, 0);
}

// Ids from 0x800000 up belong to room systems and live in an array of their own; the lower ids are
// those handed out by ParticleSystem_Create. Get takes ids of both kinds.
TEST_F(Particles, RegistryIdSpaces) {
    EXPECT_EQ(ParticleSystem_Create(-1, true, -1), 0);
    EXPECT_EQ(ParticleSystem_Create(-1, true, -1), 1);
    EXPECT_EQ(ParticleSystem_Create(-1, true, -1), 2);
    ParticleSystem_Destroy(1);
    EXPECT_EQ(ParticleSystem_Create(-1, true, -1), 1);
    EXPECT_EQ(ParticleSystem_Number(), 3);
    // Three systems exist, yet the room array keeps its initial 2, so created systems do not use
    // it.
    EXPECT_EQ(g_particleSystemManager.RoomCapacity(), 2u);
    // Inserted in falling order. Three entries do not fit in 2, so the array grows to 4.
    for (int id : {0x800002, 0x800001, 0x800000}) g_particleSystemManager.Insert(id);
    EXPECT_EQ(g_particleSystemManager.RoomCapacity(), 4u);
    // At counts through the created systems first, 0 to 2, and then the room systems by rising id,
    // so 3 is 0x800000 and 5 is 0x800002.
    EXPECT_EQ(g_particleSystemManager.At(3)->id, 0x800000);
    EXPECT_EQ(g_particleSystemManager.At(5)->id, 0x800002);
    g_particleSystemManager.Remove(0x800000);
    EXPECT_NE(g_particleSystemManager.Get(0x800001), nullptr);
    EXPECT_NE(g_particleSystemManager.Get(0x800002), nullptr);
    g_particleSystemManager.Remove(0x800001);
    // One room system is left and the array has shrunk back to 2.
    EXPECT_EQ(g_particleSystemManager.RoomCapacity(), 2u);
    EXPECT_EQ(g_particleSystemManager.Get(-1), nullptr);
    EXPECT_EQ(g_particleSystemManager.Get(3), nullptr);
    EXPECT_EQ(g_particleSystemManager.Get(0x7FFFFF), nullptr);
}

// A registry starts with no room array and gets its initial capacity from
// the first removal of everything; the global one is the game's own.
TEST_F(Particles, ARegistryOfItsOwnKeepsItsSystemsApart) {
    RParticleSystemManager own(3);
    EXPECT_EQ(own.RoomCapacity(), 0u);
    own.RemoveAll();
    EXPECT_EQ(own.RoomCapacity(), 3u);
    // Makes a system as well as naming its id: together with 0x800005 it gives the count of 2
    // below.
    EXPECT_EQ(own.GetNext(), 0);
    own.Insert(0x800005);
    const size_t before = g_particleSystemManager.Count();
    EXPECT_EQ(own.Count(), 2u);
    EXPECT_EQ(g_particleSystemManager.Get(0x800005), nullptr);
    // Id 0 is in use in own as well, so each registry hands out ids for itself.
    EXPECT_EQ(ParticleSystem_Create(-1, true, -1), 0);
    EXPECT_EQ(g_particleSystemManager.Count(), before + 1);
    EXPECT_EQ(own.Count(), 2u);
}

TEST_F(Particles, EmissionCountsAndShapes) {
    const int t = ParticleType_Create();
    int em;
    // Line: every particle on the diagonal of the region.
    int ps = SystemWithEmitter(em, 0, 100, 0, 50, 3);
    ParticleSystem_Emitter_Burst(ps, em, t, 50);
    ASSERT_EQ(Em(ps, em).count, 50);
    for (int i = 0; i < 50; ++i) {
        const RParticle& p = *Em(ps, em).particles[size_t(i)];
        EXPECT_NEAR(p.y, p.x * 0.5f, 1e-3);
    }
    // Ellipse: exactly n, none outside the inscribed ellipse.
    ps = SystemWithEmitter(em, 0, 200, 0, 100, 1);
    ParticleSystem_Emitter_Burst(ps, em, t, 500);
    ASSERT_EQ(Em(ps, em).count, 500);
    for (int i = 0; i < 500; ++i) {
        const RParticle& p = *Em(ps, em).particles[size_t(i)];
        // Maps the region to a box of side 1 around 0, where the ellipse is a circle of radius
        // 0.5. The point x = 200, y = 50 gives u = 0.5, v = 0 and a sum of 0.25, right on the
        // edge.
        const double u = p.x / 200.0 - 0.5, v = p.y / 100.0 - 0.5;
        EXPECT_LE(u * u + v * v, 0.25 + 1e-5);
    }
    // Relative: 100 x 100 x 10 x 0.00003 = 3.
    ps = SystemWithEmitter(em);
    ParticleSystem_Emitter_Relative(ps, em, true);
    ParticleSystem_Emitter_Burst(ps, em, t, 10);
    EXPECT_EQ(Em(ps, em).count, 3);
    // Fractions and chances.
    ps = SystemWithEmitter(em);
    int threes = 0;
    for (int k = 0; k < 400; ++k) {
        const int before = Em(ps, em).count;
        // 2.5 means 2 particles and an even chance of a third. Over 400 calls about 200 give
        // three; the standard deviation is 10, so the limits 150 and 250 lie five deviations away.
        ParticleSystem_Emitter_Burst(ps, em, t, 2.5f);
        const int n = Em(ps, em).count - before;
        ASSERT_TRUE(n == 2 || n == 3);
        threes += n == 3;
    }
    EXPECT_GT(threes, 150);
    EXPECT_LT(threes, 250);
    ParticleSystem_Particles_Clear(ps);
    // A number of -1 or less is a chance: -4 adds one particle in one call out of four, so about
    // 100 in 400. The standard deviation is under 9, and the limits lie 40 away.
    for (int k = 0; k < 400; ++k) ParticleSystem_Emitter_Burst(ps, em, t, -4);
    EXPECT_GT(Em(ps, em).count, 60);
    EXPECT_LT(Em(ps, em).count, 140);
    // Between -1 and 0 there is no chance to take: nothing.
    ParticleSystem_Particles_Clear(ps);
    for (int k = 0; k < 100; ++k) ParticleSystem_Emitter_Burst(ps, em, t, -0.5f);
    EXPECT_EQ(Em(ps, em).count, 0);
    // A missing type adds nothing.
    ParticleSystem_Emitter_Burst(ps, em, 77, 10);
    EXPECT_EQ(Em(ps, em).count, 0);
}

TEST_F(Particles, LifeDeathAndStepSpawns) {
    const int shortLived = ParticleType_Create(), spawned = ParticleType_Create();
    ParticleType_Life(shortLived, 1, 1);
    ParticleType_Death(shortLived, 3, spawned);
    const int ps = ParticleSystem_Create(-1, true, -1);
    // No emitter is named; the particles land in one that the system makes itself, found at index
    // 0.
    ParticleSystem_Particles_Create(ps, 5, 6, shortLived, 1);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 1);
    ParticleSystem_Update(ps);
    // The short-lived one is gone, its three spawns were visited at once.
    ASSERT_EQ(ParticleSystem_Particles_Count(ps), 3);
    const RParticle& p = *Em(ps, 0).particles[0];
    EXPECT_EQ(p.type, spawned);
    EXPECT_EQ(p.age, 1);
    EXPECT_FLOAT_EQ(p.x, 5);
    // A step spawn of the particle's own type is refused with an error.
    ParticleType_Step(spawned, 1, spawned);
    // The setting is accepted and the refusal comes in the step; the three particles stay.
    EXPECT_EQ(Error([&] { ParticleSystem_Update(ps); }), "Error: a particle cannot spawn another of the same type");
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 3);
    // A death chain of particles that die at once ends within the pass: the
    // spawns of a pass spawn nothing themselves until the next one.
    const int chain = ParticleType_Create();
    ParticleType_Life(chain, 1, 1);
    ParticleType_Death(chain, 2, chain);
    const int other = ParticleSystem_Create(-1, true, -1);
    ParticleSystem_Particles_Create(other, 0, 0, chain, 1);
    // The first particle dies and leaves 2, which are visited in the same pass, reach age 1 and
    // die too. Their own deaths would leave 4 but add nothing, so 0 remain.
    ParticleSystem_Update(other);
    EXPECT_EQ(ParticleSystem_Particles_Count(other), 0);
}

TEST_F(Particles, DelayThenStreamEveryStep) {
    const int t = ParticleType_Create();
    int em;
    const int ps = SystemWithEmitter(em);
    ParticleSystem_Emitter_Stream(ps, em, t, 1);
    // Equal bounds fix the delay at 30, and unit 1 counts frames, so update 30 is the first to
    // emit. The stream is already set and waits for it.
    ParticleSystem_Emitter_Delay(ps, em, 30, 30, 1);
    for (int k = 0; k < 29; ++k) ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 0);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 1);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 2);
    // A frame spread below one frame adds no time.
    ParticleSystem_Emitter_Interval(ps, em, 0, 0.5f, 1);
    EXPECT_EQ(Em(ps, em).intervalLeft, 0);
}

TEST_F(Particles, GravityAndColourOverLife) {
    const int t = ParticleType_Create();
    ParticleType_Gravity(t, 0.5f, 270);
    ParticleType_Color2(t, 0x000000, 0xFFFFFF);
    ParticleType_Life(t, 10, 10);
    const int ps = ParticleSystem_Create(-1, true, -1);
    ParticleSystem_Particles_Create(ps, 10, 10, t, 1);
    const RParticle& p = *Em(ps, 0).particles[0];
    EXPECT_EQ(p.currentColour, 0x000000u);
    // Gravity adds to the speed before the move, so the first step already covers 0.5: y goes from
    // 10 to 10.5, as 270 points down.
    ParticleSystem_Update(ps);
    EXPECT_FLOAT_EQ(p.speed, 0.5f);
    EXPECT_FLOAT_EQ(p.direction, 270);
    EXPECT_NEAR(p.y, 10.5f, 1e-5);
    // Four more updates bring the age to 5 of 10. Half of 255 is 127.5, which comes out as 0x80,
    // or 128, in each channel.
    for (int k = 0; k < 4; ++k) ParticleSystem_Update(ps);
    EXPECT_EQ(p.currentColour, 0x808080u);  // halfway at age 5 of 10
    // A destroyed type leaves its particles ageing, unmoved.
    const float y = p.y;
    ParticleType_Destroy(t);
    ParticleSystem_Update(ps);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 1);
}

TEST_F(Particles, StretchedFramesFollowTheSprite) {
    // A skeleton sprite's frames run over its first animation ("turn", one
    // second long); an ordinary sprite's over its frame count.
    const std::string json = skeltest::SaveText("part_skel.json", skeltest::kSkeleton);
    const std::string atlas = skeltest::SaveText("part_skel.atlas", skeltest::kAtlas);
    const std::string page = skeltest::SavePage("part_page.png");
    // The files are saved first because their paths go into the JSON. The added text ends with the
    // comma that Game needs.
    Start(R"(
  "sprites": [{"name": "sp_skel", "skeleton": {"json": ")" + json + R"(", "atlas": ")" + atlas +
          R"(", "pages": [")" + page + R"("]}},
              {"name": "sp_four", "generate": {"width": 8, "height": 8, "frames": 4, "shape": "box"}}],)");
    const struct {
        const char* sprite;
        float atHalfLife;
    } cases[] = {{"sp_skel", 0.5f}, {"sp_four", 2.0f}};
    for (const auto& c : cases) {
        const int t = ParticleType_Create();
        ParticleType_Sprite(t, Sprite_Find(c.sprite), true, true, false);
        ParticleType_Life(t, 10, 10);
        const int ps = ParticleSystem_Create(-1, true, -1);
        ParticleSystem_Particles_Create(ps, 10, 10, t, 1);
        // Five updates of a life of 10 are half: 0.5 of a one-second animation, and 0.5 x 4 = 2
        // frames.
        for (int k = 0; k < 5; ++k) ParticleSystem_Update(ps);
        EXPECT_FLOAT_EQ(Em(ps, 0).particles[0]->image, c.atHalfLife) << c.sprite;
    }
}

TEST_F(Particles, DrainingEmitterIsReusedOnlyWhenEmpty) {
    const int t = ParticleType_Create();
    int em;
    const int ps = SystemWithEmitter(em);
    ParticleType_Life(t, 2, 2);
    ParticleSystem_Emitter_Burst(ps, em, t, 4);
    // The emitter still has 4 particles, so it keeps its slot until they have died, which takes
    // two updates at a life of 2.
    ParticleSystem_Emitter_Destroy(ps, em);
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps), 1);  // the draining one is not reused
    ParticleSystem_Update(ps);
    ParticleSystem_Update(ps);
    EXPECT_EQ(Em(ps, 0).count, 0);
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps), 0);
    // The emitters now in slots 1 and 0 count; the destroyed one no longer does.
    EXPECT_EQ(activeParticleEmitters, 2);
}

TEST_F(Particles, PersistentSystemsFollowTheirLayerName) {
    Start();
    // Persistent by its second argument; the system on "Top" is given none and goes with the room.
    V kept = Call("part_system_create_layer", {"effects", true});
    V gone = Call("part_system_create_layer", {"Top"});
    const int keptId = int(kept.v.v64 & 0xFFFFFFFF), goneId = int(gone.v.v64 & 0xFFFFFFFF);
    EXPECT_EQ(g_particleSystemManager.Get(keptId)->depth, 100);
    ParticleSystem_RemoveAllFromLayers();
    EXPECT_FALSE(ParticleSystem_Exists(goneId));
    EnterRoom(1);
    ParticleSystem_AddAllToLayers();
    const int layer = ParticleSystem_GetLayer(keptId);
    rooms::CLayer* l = rooms::CLayerManager::GetLayerFromID(rooms::Run_Room, layer);
    ASSERT_NE(l, nullptr);
    // Room rm_b has no layer called "Effects", so one is made with the old layer's name and its
    // depth of 100.
    EXPECT_STREQ(l->m_pName, "Effects");
    EXPECT_EQ(l->m_depth, 100);
}

TEST_F(Particles, DepthChangesApplyOnce) {
    Start();
    const int ps = ParticleSystem_Create(-1, true, -1);
    ParticleSystem_Depth(ps, 30);
    ParticleSystem_Depth(ps, 40);
    // The depths are held until this call applies them; the later 40 replaces 30, and the system
    // lands on a dynamic layer at that depth.
    ParticleSystem_ApplyDepthChanges();
    rooms::CLayer* l = rooms::CLayerManager::GetLayerFromID(rooms::Run_Room, ParticleSystem_GetLayer(ps));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->m_depth, 40);
    EXPECT_TRUE(l->m_dynamic);
}

}  // namespace
}  // namespace parttest
