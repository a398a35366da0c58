// 1,000 dynamic boxes falling into a pile on a static ground: 240 game steps
// of the room's world (CPhysicsWorld::Update, one library step per game step,
// positions written back into the instances, contacts gathered and their
// events raised) against b2World::Step on the same scene built directly.
// The world runs twice: with fixtures in one positive collision group (no
// object has a collision event, so none is raised) and with an object that
// has an empty collision event with itself (every contact raises two events).
// Joints: a chain of 200 links on revolute joints hanging from a static
// anchor, 240 steps of the world against b2World::Step on the same chain
// built directly; and the springs' per-step refresh of 1,000 distance
// springs (stiffness and damping from each joint's effective mass) against
// the library step of the same scene.
// Every iteration starts from a fresh scene (built outside the timing).
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/core/console.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/instance.h"
#include "runtime/physics/physics_world.h"
#include "runtime/room/collision_upkeep.h"
#include "tests/support/game_tables.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

constexpr int kBodies = 1000;
constexpr int kSteps = 240;
constexpr float kScale = 0.1f;

int g_events = 0;
void Count(CInstance*, CInstance*) { ++g_events; }

// Object 0 "box" has no collision event; object 1 "hit" has one with itself.
struct Game {
    Game() {
        names = {"kvl_Object_hit_Collision_1"};
        testtables::LoadCompiledApp(nullptr, nullptr);
        code.assign(1, SVXCodeEntry{});
        code[0].pName = names[0].c_str();
        code[0].pEvent = Count;
        g_pKVLFuncs = code.data();
        g_nKVLFuncs = 1;
        g_fVXC = true;
        image = kvpack::WriteGame(kvtest::ReadTestManifest(
            R"({"code_names": ["kvl_Object_hit_Collision_1"], "objects": [{"name": "box"}, {"name": "hit", "events": [)"
            R"({"event": "Collision", "with": "hit"}]}]})",
            "."));
        const auto length = uint32_t(image.size());
        if (!gamedata::GetResolution(image.data(), length) || !gamedata::LoadGameData(image.data(), length))
            std::abort();
        gamedata::Create_Object_Lists(gamedata::g_GameData.categoryMask);
        InstallCollisionServices();
        running.Start();
        for (int object = 0; object < 2; ++object)
            for (int i = 0; i <= kBodies; ++i)
                instances[object].push_back(testtables::CreateInstance(0, 0, 100001 + object * 10000 + i, object, false));
    }
    std::vector<std::string> names;
    std::vector<SVXCodeEntry> code;
    std::vector<uint8_t> image;
    testtables::RunningRoom running;
    std::vector<CInstance*> instances[2];
};

Game& TheGame() {
    static Game* game = new Game();
    return *game;
}

// Where box i starts: 40 columns of 8-pixel boxes, 10 pixels apart, rising.
b2Vec2 Start(int i) { return b2Vec2(100.0f + float(i % 40) * 10.0f + float(i / 40 % 2) * 2.0f, 380.0f - float(i / 40) * 10.0f); }

// A fresh world with the ground (instance 0) and the boxes of `object`.
std::unique_ptr<CPhysicsWorld> OurScene(int object) {
    Game& g = TheGame();
    auto world = std::make_unique<CPhysicsWorld>(kScale, 60);
    CPhysicsFixture ground(0), box(0);
    ground.SetBoxShape(300 * kScale, 10 * kScale);
    box.SetBoxShape(4 * kScale, 4 * kScale);
    box.m_density = 1;
    ground.m_group = box.m_group = object == 0 ? 1 : 0;
    for (int i = 0; i <= kBodies; ++i) {
        CInstance* inst = g.instances[object][size_t(i)];
        const b2Vec2 at = i == 0 ? b2Vec2(300, 400) : Start(i - 1);
        inst->i_x = at.x;
        inst->i_y = at.y;
        inst->i_imageangle = 0;
        world->CreateBody(i == 0 ? &ground : &box, inst, 0, 0, false);
    }
    return world;
}

// The same bodies, definitions and order, in a world of the library's own.
std::unique_ptr<b2World> DirectScene() {
    auto world = std::make_unique<b2World>(b2Vec2(0, 10));
    for (int i = 0; i <= kBodies; ++i) {
        b2BodyDef def;
        def.type = i == 0 ? b2_staticBody : b2_dynamicBody;
        def.position = kScale * (i == 0 ? b2Vec2(300, 400) : Start(i - 1));
        def.angle = -0.0f;
        b2Body* body = world->CreateBody(&def);
        b2PolygonShape shape;
        if (i == 0)
            shape.SetAsBox(300 * kScale, 10 * kScale);
        else
            shape.SetAsBox(4 * kScale, 4 * kScale);
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = i == 0 ? 0 : 1;
        body->CreateFixture(&fd);
    }
    return world;
}

// 240 steps of `step` on a fresh scene from `make` each iteration (made and
// freed outside the timing); `read` consumes a result of the scene.
template <class Make, class Step, class Read>
void StepFreshScenes(benchmark::State& state, Make make, Step step, Read read) {
    double sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = make();
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) step(*scene);
        sum += read(*scene);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}
void LibraryStep(b2World& world) {
    world.Step(1.0f / 60.0f, 10, 10);
    world.ClearForces();
}

void BM_WorldUpdate(benchmark::State& state) {
    const int object = int(state.range(0));
    g_events = 0;
    StepFreshScenes(
        state, [object] { return OurScene(object); }, [](CPhysicsWorld& w) { w.Update(60, false); },
        [object](CPhysicsWorld&) { return TheGame().instances[object][kBodies]->i_y; });
    state.counters["events/step"] = double(g_events) / double(state.iterations()) / kSteps;
}

void BM_LibraryStep(benchmark::State& state) {
    StepFreshScenes(state, DirectScene, LibraryStep, [](b2World& w) { return w.GetBodyList()->GetPosition().y; });
}

constexpr int kLinks = 200;
// Link i: a 10 x 2 pixel box from x = 100 + 10 i, hinged to the one before at its left end.
b2Vec2 LinkAt(int i) { return b2Vec2(105.0f + 10.0f * float(i), 100.0f); }
b2Vec2 HingeAt(int i) { return b2Vec2(100.0f + 10.0f * float(i), 100.0f); }

std::unique_ptr<CPhysicsWorld> OurChain() {
    Game& g = TheGame();
    auto world = std::make_unique<CPhysicsWorld>(kScale, 60);
    CPhysicsFixture anchor(0), link(0);
    anchor.SetBoxShape(1 * kScale, 1 * kScale);
    link.SetBoxShape(5 * kScale, 1 * kScale);
    link.m_density = 1;
    anchor.m_group = link.m_group = -1;  // links do not collide with each other
    for (int i = 0; i <= kLinks; ++i) {
        CInstance* inst = g.instances[0][size_t(i)];
        const b2Vec2 at = i == 0 ? HingeAt(0) : LinkAt(i - 1);
        inst->i_x = at.x;
        inst->i_y = at.y;
        inst->i_imageangle = 0;
        world->CreateBody(i == 0 ? &anchor : &link, inst, 0, 0, false);
        if (i > 0)
            world->CreateRevoluteJoint(g.instances[0][size_t(i - 1)]->m_pPhysicsObject, inst->m_pPhysicsObject,
                                       HingeAt(i - 1).x, HingeAt(i - 1).y, 0, 0, false, 0, 0, false, false);
    }
    return world;
}

std::unique_ptr<b2World> DirectChain() {
    auto world = std::make_unique<b2World>(b2Vec2(0, 10));
    b2Body* previous = nullptr;
    for (int i = 0; i <= kLinks; ++i) {
        b2BodyDef def;
        def.type = i == 0 ? b2_staticBody : b2_dynamicBody;
        def.position = kScale * (i == 0 ? HingeAt(0) : LinkAt(i - 1));
        def.angle = -0.0f;
        b2Body* body = world->CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(i == 0 ? 1 * kScale : 5 * kScale, 1 * kScale);
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = i == 0 ? 0 : 1;
        fd.filter.groupIndex = -1;
        body->CreateFixture(&fd);
        if (previous) {
            b2RevoluteJointDef jd;
            jd.Initialize(previous, body, kScale * HingeAt(i - 1));
            world->CreateJoint(&jd);
        }
        previous = body;
    }
    return world;
}

void BM_ChainUpdate(benchmark::State& state) {
    StepFreshScenes(
        state, OurChain, [](CPhysicsWorld& w) { w.Update(60, false); },
        [](CPhysicsWorld&) { return TheGame().instances[0][kLinks]->i_y; });
}

void BM_ChainStep(benchmark::State& state) {
    StepFreshScenes(state, DirectChain, LibraryStep, [](b2World& w) { return w.GetBodyList()->GetPosition().y; });
}

// The falling boxes, each on a distance spring (2 Hz, damping ratio 0.5) to the ground.
std::unique_ptr<CPhysicsWorld> SpringScene() {
    std::unique_ptr<CPhysicsWorld> world = OurScene(0);
    const std::vector<CInstance*>& inst = TheGame().instances[0];
    for (int i = 1; i <= kBodies; ++i) {
        const int id = world->CreateDistanceJoint(inst[0]->m_pPhysicsObject, inst[size_t(i)]->m_pPhysicsObject, 300,
                                                  400, inst[size_t(i)]->i_x, inst[size_t(i)]->i_y, false);
        CPhysicsJoint* joint = CPhysicsJointFactory::FindJoint(id);
        joint->SetValue(18, 2);
        joint->SetValue(17, 0.5f);
    }
    return world;
}

// One part of the game step, 240 times over a fresh spring scene: the
// refresh alone (0) or the library step alone (1).
void BM_Springs(benchmark::State& state) {
    const bool refresh = state.range(0) == 0;
    StepFreshScenes(
        state,
        [] {
            std::unique_ptr<CPhysicsWorld> world = SpringScene();
            world->RefreshSprings();
            return world;
        },
        [refresh](CPhysicsWorld& w) {
            if (refresh)
                w.RefreshSprings();
            else
                w.World()->Step(1.0f / 60.0f, 10, 10);
        },
        [](CPhysicsWorld& w) { return static_cast<b2DistanceJoint*>(w.World()->GetJointList())->GetStiffness(); });
}

BENCHMARK(BM_WorldUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Springs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    g_fInhibitDefaultOutput = true;
    KvRatioReporter reporter("Physics, ours / the library stepped directly (below 1: ours faster):");
    reporter.AddPair("1,000 falling boxes, 240 steps: world update / b2World::Step (goal <= 1.2)",
                     "BM_WorldUpdate/0", "BM_LibraryStep", 1.2);
    reporter.AddPair("the same with empty collision handlers on every contact / b2World::Step", "BM_WorldUpdate/1",
                     "BM_LibraryStep");
    reporter.AddPair("200-link revolute chain, 240 steps: world update / b2World::Step (goal <= 1.2)",
                     "BM_ChainUpdate", "BM_ChainStep", 1.2);
    reporter.AddPair("1,000 distance springs: per-step refresh / the library step (goal <= 0.05)", "BM_Springs/0",
                     "BM_Springs/1", 0.05);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
