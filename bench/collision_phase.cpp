// The collision phase with 10^3 and 10^4 instances that all move every step
// (an object with a collision event against itself, 16 x 16 boxes spread
// so that each meets about one other), against the brute-force sweep of
// every pair of boxes that raises the same events; and collision_rectangle
// queries over all instances through the tree against the scan of the 10^4
// instances with the same exact test.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/core/console.h"
#include "runtime/ds/ds_list.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/instance.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/run/motion/collision_events.h"
#include "runtime/run/motion/collision_queries.h"
#include "tests/support/game_tables.h"
#include "tests/support/test_manifest.h"
#include "tests/support/test_sprites.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

// Builds a room of moving boxes and times the collision phase on it against a double loop over
// every pair, then times rectangle queries against a walk of the active list. One World is kept in
// g_world and rebuilt when a benchmark asks for a different size, so consecutive benchmarks of one
// size share its instances and the positions left by earlier runs. Each step moves the boxes
// before the phase handles them. Both sides report events per step, which lets a reader check that
// they do comparable work.
constexpr float kSize = 16;
constexpr int kQueries = 1000;

int g_events = 0;
// The body of the ball's collision event: World puts it into the code table, and the tally in
// g_events is what BM_CollisionPhase reports.
void Count(CInstance*, CInstance*) { ++g_events; }

// Instances of one ball object in a square room holding about 2 boxes per
// 32 x 32 area, each with a speed of up to 2 pixels a step.
struct World {
    explicit World(int count) {
        names = {"kvl_Object_ball_Collision_0"};
        testtables::LoadCompiledApp(nullptr, nullptr);
        code.assign(1, SVXCodeEntry{});
        code[0].pName = names[0].c_str();
        code[0].pEvent = Count;
        // The runtime holds raw pointers here: g_pKVLFuncs into code, and code[0].pName into
        // names. Neither vector may be resized or destroyed while this World is in use.
        g_pKVLFuncs = code.data();
        g_nKVLFuncs = 1;
        g_fVXC = true;
        image = kvpack::WriteGame(kvtest::ReadTestManifest(
            R"({"code_names": ["kvl_Object_ball_Collision_0"], "objects": [{"name": "ball", "events": [)"
            R"({"event": "Collision", "with": "ball"}]}]})",
            "."));
        const auto length = uint32_t(image.size());
        if (!gamedata::GetResolution(image.data(), length) || !gamedata::LoadGameData(image.data(), length))
            std::abort();
        gamedata::Create_Object_Lists(gamedata::g_GameData.categoryMask);
        InstallCollisionServices();
        CleanCollisions();
        running.Start();
        CSprite& s = testsprites::Add();
        // The edges are inclusive: a 16-pixel box that starts at 0 ends at 15.
        s.m_bbox.right = s.m_bbox.bottom = kSize - 1;
        s.m_width = s.m_height = int(kSize);
        const int sprite = s.m_index;
        // Gives each box 512 square units, half of a 32 x 32 area, so the density is the same at
        // both sizes: 1000 boxes get a side of about 716, 10000 about 2263.
        side = std::sqrt(float(count) * 512);
        // The fixed seed gives the same layout and speeds each time a World of a given size is
        // built, so the phase and the pair sweep start from equal boxes.
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> pos(0, side), speed(-2, 2);
        gamedata::CObjectKV* object = gamedata::Object_Data(0);
        for (int i = 0; i < count; ++i) {
            CInstance* inst = testtables::CreateInstance(pos(rng), pos(rng), 100001 + i, 0, false);
            object->AddInstance(inst);
            // The sprite carries the 16 x 16 box, so it is assigned before the instance enters the
            // collision structures.
            inst->SetSpriteIndex(sprite);
            CollisionInsert(inst);
            all.push_back(inst);
            dx.push_back(speed(rng));
            dy.push_back(speed(rng));
        }
    }
    // One step's movement, back and forth on alternate steps.
    void Move(int step) {
        // Even steps add the offset and odd steps take it away: with dx 1.5 a box at 100 goes to
        // 101.5, then back to 100. The boxes therefore stay near their starting density however
        // many iterations run.
        const float sign = step % 2 ? -1.0f : 1.0f;
        for (size_t i = 0; i < all.size(); ++i) all[i]->SetPosition(all[i]->i_x + sign * dx[i], all[i]->i_y + sign * dy[i]);
    }
    std::vector<std::string> names;
    std::vector<SVXCodeEntry> code;
    std::vector<uint8_t> image;
    testtables::RunningRoom running;
    std::vector<CInstance*> all;
    // Parallel to all: dx[i] and dy[i] are the offset of all[i], so the three must grow together.
    std::vector<float> dx, dy;
    float side = 0;
};

World* g_world = nullptr;
int g_worldSize = 0;

// The returned reference is good only until a call with another count, which deletes that World.
World& TheWorld(int count) {
    if (g_worldSize != count) {
        // The old World and the runtime's instances, sprites and game state are torn down before
        // the new constructor loads the game again, since both use the same globals. On the first
        // call the delete gets a null pointer and does nothing.
        delete g_world;
        g_world = nullptr;
        FINALIZE_Instance_Class();
        testsprites::Clear();
        EndGame_StandIn();
        g_world = new World(count);
        g_worldSize = count;
    }
    return *g_world;
}

void BM_CollisionPhase(benchmark::State& state) {
    World& w = TheWorld(int(state.range(0)));
    int step = 0;
    // The library may call this function several times with different iteration counts; without
    // the reset, events of earlier calls would be divided by the iterations of the last one.
    g_events = 0;
    for (auto _ : state) {
        w.Move(step++);
        HandleCollision();
    }
    state.counters["events/step"] = double(g_events) / double(state.iterations());
}

// The reference: the same boxes and moves in plain arrays, every pair tried.
void BM_PairSweep(benchmark::State& state) {
    World& w = TheWorld(int(state.range(0)));
    const size_t n = w.all.size();
    // Works on copies, so the sweep leaves the instances where they are and pays nothing for
    // SetPosition.
    std::vector<float> x(n), y(n);
    for (size_t i = 0; i < n; ++i) x[i] = w.all[i]->i_x, y[i] = w.all[i]->i_y;
    int step = 0;
    int events = 0;
    for (auto _ : state) {
        const float sign = step++ % 2 ? -1.0f : 1.0f;
        for (size_t i = 0; i < n; ++i) x[i] += sign * w.dx[i], y[i] += sign * w.dy[i];
        // Starting j at i + 1 visits each pair once, 49995000 pairs for 10000 boxes. An overlap
        // adds 2 because the event is raised for both instances. The comparisons are strict: boxes
        // at x 0 and x 16 only touch and do not count.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (x[j] < x[i] + kSize && x[i] < x[j] + kSize && y[j] < y[i] + kSize && y[i] < y[j] + kSize)
                    events += 2;
        benchmark::ClobberMemory();
    }
    state.counters["events/step"] = double(events) / double(state.iterations());
}

// Has its own fixed seed, so the query and scan benchmarks get identical squares for the same
// side. A square may reach up to 48 units past the room, as only its corner is kept inside.
std::vector<RTreeRect> Queries(float side) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> pos(0, side);
    std::vector<RTreeRect> out;
    for (int i = 0; i < kQueries; ++i) {
        const float x = pos(rng), y = pos(rng);
        out.push_back({x, y, x + 48, y + 48});
    }
    return out;
}

void BM_RectangleQueries(benchmark::State& state) {
    World& w = TheWorld(10000);
    const std::vector<RTreeRect> queries = Queries(w.side);
    CDS_List list;
    for (auto _ : state) {
        for (const RTreeRect& q : queries) {
            Command_CollisionRectangle(nullptr, q.minX, q.minY, q.maxX, q.maxY, 0, kQueryAll, false, false, &list);
            // Emptied after each query, so the list holds one query's hits and does not grow over
            // the run.
            list.Clear();
        }
    }
}

void BM_RectangleScan(benchmark::State& state) {
    World& w = TheWorld(10000);
    const std::vector<RTreeRect> queries = Queries(w.side);
    CDS_List list;
    for (auto _ : state) {
        for (const RTreeRect& q : queries) {
            for (CInstance* inst = w.running.room.m_Active.m_pFirst; inst; inst = inst->m_pNextActive) {
                if (inst->m_Instflags & 0x100003) continue;
                if (inst->Collision_Rectangle(q.minX, q.minY, q.maxX, q.maxY, false)) {
                    // Stores the hit as a pointer value, so the scan also bears the cost of
                    // filling a list.
                    RValue v;
                    v.ptr = inst, v.flags = 0, v.kind = VALUE_PTR;
                    list.Add(&v);
                }
            }
            list.Clear();
        }
    }
}

// Run in this order, the sizes alternate and World is built four times: 1000, 10000, 1000, 10000.
// The two rectangle benchmarks then reuse the last one.
BENCHMARK(BM_CollisionPhase)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairSweep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RectangleQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RectangleScan)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    g_fInhibitDefaultOutput = true;
    KvRatioReporter reporter("Collisions, reference / ours (above 1: ours faster):", true);
    // Arg appends its value to the benchmark's name, hence the "/1000" here; the rectangle
    // benchmarks take no argument and are named without a suffix.
    reporter.AddPair("collision phase, 10^3 moving instances / pair sweep", "BM_CollisionPhase/1000", "BM_PairSweep/1000");
    reporter.AddPair("collision phase, 10^4 moving instances / pair sweep (goal >= 20)", "BM_CollisionPhase/10000",
                     "BM_PairSweep/10000", 20);
    reporter.AddPair("10^3 collision_rectangle queries over 10^4 instances / scan", "BM_RectangleQueries",
                     "BM_RectangleScan");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
