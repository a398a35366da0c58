// Particles of a physics world. The step: 10,000 water particles settled in
// a static container, one CPhysicsWorld::Update (the library step, the
// particle step: gravity, the neighbour grid, pressure and damping, the
// container's push-out) against a plain pass doing only the same grid
// neighbour search over the same positions (goal <= 3). The same with
// 10,000 particles of mixed flags in the container: blocks of water, static
// pressure, repulsive viscous, powder tensile colour-mixing particles (the
// water and the powder with listener and filter bits, heard and asked by the
// world's own listener and filter) and a solid springy elastic group, on a
// wall barrier line (goal <= 3). Drawing: the same
// 10,000 particles through CPhysicsWorld::DrawParticles against the same
// quads one CSprite::DrawSimple each, the drawing call draw_sprite makes
// (goal <= 0.5), with every GL entry a no-op.
// Each iteration of the step starts from the settled state (restored
// outside the timing).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/support/gl_device.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/physics/physics_world.h"

namespace {

constexpr float kScale = 0.1f;
constexpr int kSide = 100;  // 100 x 100 particles

struct SWater {
    std::unique_ptr<CPhysicsWorld> world;
    std::vector<b2Vec2> positions, velocities;

    explicit SWater(bool mixed = false) {
        world = std::make_unique<CPhysicsWorld>(kScale, 60);
        // The container: a floor and two walls, 24 m wide inside.
        b2BodyDef def;
        b2Body* box = world->World()->CreateBody(&def);
        const auto add = [box](float hw, float hh, b2Vec2 centre) {
            b2PolygonShape shape;
            shape.SetAsBox(hw, hh, centre, 0);
            box->CreateFixture(&shape, 0);
        };
        add(13, 0.5f, b2Vec2(20, 40.5f));
        add(0.5f, 12, b2Vec2(7.5f, 28));
        add(0.5f, 12, b2Vec2(32.5f, 28));
        CPhysicsParticles& ps = world->Particles();
        ps.SetRadius(0.1f);
        if (mixed)
            FillMixed(ps);
        else
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    ps.CreateParticle(0, b2Vec2(12.5f + float(x) * ps.Stride(), 25.0f + float(y) * ps.Stride()),
                                      b2Vec2(0, 0), SParticleColour{40, 80, 255, 255}, 0);
        for (int i = 0; i < 120; ++i) world->Update(60, false);
        positions = ps.m_position;
        velocities = ps.m_velocity;
    }
    // Five blocks of 20 columns side by side, the last a group of 95 rows,
    // the others 100 rows, over a barrier line of 100 wall particles.
    static void FillMixed(CPhysicsParticles& ps) {
        const float s = ps.Stride();
        const uint32_t fluids[] = {
            kParticleFixtureContactListener | kParticleParticleContactFilter, kParticleStaticPressure,
            kParticleRepulsive | kParticleViscous,
            kParticlePowder | kParticleTensile | kParticleColourMixing | kParticleParticleContactListener |
                kParticleFixtureContactFilter};
        for (int block = 0; block < 4; ++block)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < 20; ++x)
                    ps.CreateParticle(fluids[block],
                                      b2Vec2(12.5f + float(block * 20 + x) * s, 24.5f + float(y) * s),
                                      b2Vec2(0, 0), SParticleColour{40, 80, 255, 255}, 0);
        SParticleGroupDef def;
        def.flags = kParticleSpring | kParticleElastic;
        def.groupFlags = kParticleGroupSolid;
        def.position.Set(12.5f + 80 * s, 24.5f + 5 * s);
        def.shape.kind = SParticleShape::kPolygon;
        def.shape.points = {b2Vec2(-0.25f * s, -0.25f * s), b2Vec2(19.5f * s, -0.25f * s),
                            b2Vec2(19.5f * s, 94.5f * s), b2Vec2(-0.25f * s, 94.5f * s)};
        ps.CreateGroup(def);
        def.flags = kParticleWall | kParticleBarrier;
        def.groupFlags = 0;
        def.position.Set(12.5f, 39.9f);
        def.shape.points = {b2Vec2(-0.25f * s, -0.25f * s), b2Vec2(99.5f * s, -0.25f * s),
                            b2Vec2(99.5f * s, 0.25f * s), b2Vec2(-0.25f * s, 0.25f * s)};
        ps.CreateGroup(def);
    }
    void Restore() {
        world->Particles().m_position = positions;
        world->Particles().m_velocity = velocities;
    }
};

SWater& Water() {
    static SWater* water = new SWater();
    return *water;
}

SWater& Mixed() {
    static SWater* mixed = new SWater(true);
    return *mixed;
}

// `work` on the settled state each iteration; its result is consumed.
template <class Work>
void FromSettled(benchmark::State& state, Work work, SWater& w = Water()) {
    double sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.Restore();
        state.ResumeTiming();
        sum += work(*w.world);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_ParticleUpdate(benchmark::State& state) {
    FromSettled(state, [](CPhysicsWorld& world) {
        world.Update(60, false);
        return world.Particles().m_position[0].y;
    });
}

void BM_NeighbourSearch(benchmark::State& state) {
    FromSettled(state, [](CPhysicsWorld& world) { return world.Particles().FindContacts(); });
}

void BM_MixedUpdate(benchmark::State& state) {
    FromSettled(
        state,
        [](CPhysicsWorld& world) {
            world.Update(60, false);
            return world.Particles().m_position[0].y;
        },
        Mixed());
}

void BM_MixedNeighbourSearch(benchmark::State& state) {
    FromSettled(
        state, [](CPhysicsWorld& world) { return world.Particles().FindContacts(); }, Mixed());
}

// The sprite both sides draw: a 16 x 16 frame, origin at its centre.
struct SSprite {
    int page = -1;
    VXTPageEntry entry{};
    VXTPageEntry* pointer = &entry;
    CSprite sprite;
    bool Start() {
        if (!StartBenchDevice(256)) return false;
        std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
        page = GR_Texture_Create_And_Fill(16, 16, pixels.data(), uint32_t(pixels.size() * 4), 6, 0);
        if (page < 0) return false;
        entry = VXTPageEntry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(page)};
        sprite.m_pName = "bench";
        sprite.m_width = sprite.m_height = 16;
        sprite.m_xOrigin = sprite.m_yOrigin = 8;
        sprite.m_cullRadius = 12;
        sprite.m_numFrames = 1;
        sprite.m_numTPE = 1;
        sprite.m_ppTPE = &pointer;
        CSprite::ms_ignoreCull = true;  // both sides draw every quad
        return true;
    }
    ~SSprite() {
        sprite.m_ppTPE = nullptr;
        sprite.m_numTPE = 0;
    }
};

SSprite& Sprite() {
    static SSprite* s = new SSprite();
    return *s;
}

void BM_ParticleDraw(benchmark::State& state) {
    SSprite& s = Sprite();
    if (s.page < 0 && !s.Start()) return state.SkipWithError("no surfaceless EGL context");
    SWater& w = Water();
    w.Restore();
    SBenchNoOpGL noOp;
    for (auto _ : state) {
        w.world->DrawParticles(0, 0, &s.sprite, 0);
        Graphics::Flush();
    }
}

void BM_SpriteDrawEach(benchmark::State& state) {
    SSprite& s = Sprite();
    if (s.page < 0 && !s.Start()) return state.SkipWithError("no surfaceless EGL context");
    SWater& w = Water();
    w.Restore();
    const std::vector<b2Vec2>& p = w.world->Particles().m_position;
    SBenchNoOpGL noOp;
    for (auto _ : state) {
        for (const b2Vec2& q : p) s.sprite.DrawSimple(0, q.x / kScale, q.y / kScale);
        Graphics::Flush();
    }
}

BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NeighbourSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixedUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixedNeighbourSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpriteDrawEach)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Physics particles, ours / reference:");
    reporter.AddPair("10,000 water particles: world update / the grid neighbour search alone (goal <= 3)",
                     "BM_ParticleUpdate", "BM_NeighbourSearch", 3.0);
    reporter.AddPair("10,000 particles of mixed flags: world update / the grid neighbour search alone (goal <= 3)",
                     "BM_MixedUpdate", "BM_MixedNeighbourSearch", 3.0);
    reporter.AddPair("drawing 10,000 particles / one sprite draw a particle (goal <= 0.5)", "BM_ParticleDraw",
                     "BM_SpriteDrawEach", 0.5);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
