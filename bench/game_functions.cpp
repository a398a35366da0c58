// Game built-ins called the way compiled code calls them (through the
// registry by index) against the run command or loop they stand for, on a
// room of 10^4 instances of one object (16 x 16 boxes, about two per 32 x 32
// area): collision_rectangle_list against Command_CollisionRectangle filling
// a list of its own; instance_number and instance_exists against a loop over
// the instances' flags; place_meeting against the placement command.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/instance.h"
#include "runtime/gamelib/game_functions.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/run/motion/collision_queries.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/game_tables.h"
#include "tests/support/test_manifest.h"
#include "tests/support/test_sprites.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

constexpr int kCount = 10000;
constexpr float kSize = 16;
// The queries are drawn once in advance, so no random number is made inside a timed loop.
constexpr int kQueries = 1024;

struct World {
    World() {
        testtables::LoadCompiledApp(nullptr, nullptr);
        image = kvpack::WriteGame(kvtest::ReadTestManifest(R"({"objects": [{"name": "ball"}, {"name": "wall"}]})", "."));
        const auto length = uint32_t(image.size());
        if (!gamedata::GetResolution(image.data(), length) || !gamedata::LoadGameData(image.data(), length))
            std::abort();
        gamedata::Create_Object_Lists(gamedata::g_GameData.categoryMask);
        InstallCollisionServices();
        CleanCollisions();
        running.Start();
        CSprite& s = testsprites::Add();
        // The box ends on its last pixel: 15 for a width of 16.
        s.m_bbox.right = s.m_bbox.bottom = kSize - 1;
        s.m_width = s.m_height = int(kSize);
        const int sprite = s.m_index;
        // Each instance gets 512 square units, half of a 32 x 32 area, which gives the two per
        // area. For 10000 instances the side is about 2263.
        side = std::sqrt(float(kCount) * 512);
        // A fixed seed gives the same layout and queries on each run, so timings can be compared.
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> pos(0, side);
        gamedata::CObjectKV* object = gamedata::Object_Data(0);
        for (int i = 0; i < kCount; ++i) {
            CInstance* inst = testtables::CreateInstance(pos(rng), pos(rng), 100001 + i, 0, false);
            object->AddInstance(inst);
            // The sprite brings the 16 x 16 box, so it is set before the instance is inserted for
            // collisions.
            inst->SetSpriteIndex(sprite);
            CollisionInsert(inst);
            all.push_back(inst);
        }
        for (int i = 0; i < kQueries; ++i) {
            const float x = pos(rng), y = pos(rng);
            // A 64 x 64 query holds 4096 / 512 = 8 instance positions on average. Boxes reach 15
            // further, so about 79 * 79 / 512 = 12 of them touch it. Queries that stick out past
            // the right or bottom side find fewer.
            rects.push_back({x, y, x + 64, y + 64});
        }
        self = all[0];
        // The names are registered before they are looked up. An index is what the benchmarks then
        // pass for each call, so the lookup by name is not timed.
        InitGameFunctions();
        InitDsFunctions();
        Code_Function_Find("collision_rectangle_list", &rectList);
        Code_Function_Find("instance_number", &number);
        Code_Function_Find("instance_exists", &exists);
        Code_Function_Find("place_meeting", &placeMeeting);
        Code_Function_Find("ds_list_create", &listCreate);
        VXKVL_CallLegacyFunction(nullptr, nullptr, listValue, 0, listCreate, nullptr);
        // The low 32 bits of the returned value are the list's handle. Holding the list itself
        // lets the benchmark read its size and clear it without further calls through the
        // registry.
        list = F_DsListGetCDS(int(uint32_t(listValue.v64)));
    }
    struct Rect {
        float x1, y1, x2, y2;
    };
    std::vector<uint8_t> image;
    testtables::RunningRoom running;
    std::vector<CInstance*> all;
    std::vector<Rect> rects;
    CInstance* self = nullptr;
    float side = 0;
    int rectList = -1, number = -1, exists = -1, placeMeeting = -1, listCreate = -1;
    VXRValue listValue;
    CDS_List* list = nullptr;
};

World& TheWorld() {
    // Allocated and never deleted, so no destructor runs at exit while other statics are being
    // torn down.
    static World* world = new World;
    return *world;
}

void BM_RectangleList_Builtin(benchmark::State& state) {
    World& w = TheWorld();
    // Slots 0 to 3 are overwritten with the query's corners, slot 4 is object 0 and slot 7 the
    // shared list. The other zeros match the 0 and false values given to the command below.
    VXRValue a[9] = {VXRValue(0.0), VXRValue(0.0), VXRValue(0.0), VXRValue(0.0), VXRValue(0.0),
                     VXRValue(0.0), VXRValue(0.0), w.listValue,   VXRValue(0.0)};
    VXRValue* args[9];
    for (int i = 0; i < 9; ++i) args[i] = &a[i];
    VXRValue result;
    size_t q = 0, hits = 0;
    for (auto _ : state) {
        const World::Rect& r = w.rects[q++ % w.rects.size()];
        // Only val changes; the values stay the numbers they were constructed as.
        a[0].val = r.x1, a[1].val = r.y1, a[2].val = r.x2, a[3].val = r.y2;
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, 9, w.rectList, args);
        hits += size_t(w.list->Size());
        // The list has to be empty before the next query, or its size would count earlier hits
        // again. The command's loop clears its list too, so both sides pay for it.
        w.list->Clear();
    }
    // Both rectangle benchmarks report this average. Figures that are far apart would mean they
    // did not do the same search.
    state.counters["hits/query"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_RectangleList_Builtin);

// The command with a list of its own: the same search, no references made.
void BM_RectangleList_Command(benchmark::State& state) {
    World& w = TheWorld();
    CDS_List list;
    size_t q = 0, hits = 0;
    for (auto _ : state) {
        const World::Rect& r = w.rects[q++ % w.rects.size()];
        Command_CollisionRectangle(nullptr, r.x1, r.y1, r.x2, r.y2, 0, 0, false, false, &list);
        hits += size_t(list.Size());
        list.Clear();
    }
    state.counters["hits/query"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_RectangleList_Command);

// A built-in of one argument, the object, called for every iteration.
void CallWithObject(benchmark::State& state, int index) {
    VXRValue object(0.0);
    VXRValue* args[] = {&object};
    VXRValue result;
    for (auto _ : state) {
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, 1, index, args);
        benchmark::DoNotOptimize(result.val);
    }
}

// The first n instances deactivated while it lives.
struct DeactivatedFirst {
    // The constructor and destructor make the same flip, so the first n must be live beforehand
    // and nothing else may change the flag in between. Two of these alive at once would turn their
    // shared instances live again.
    DeactivatedFirst(World& w, int64_t n) : world(w), count(n) { Toggle(); }
    ~DeactivatedFirst() { Toggle(); }
    void Toggle() {
        for (int64_t i = 0; i < count; ++i) world.all[size_t(i)]->m_Instflags ^= INSTANCE_FLAG_DEACTIVATED;
    }
    World& world;
    int64_t count;
};

void BM_InstanceNumber_Builtin(benchmark::State& state) { CallWithObject(state, TheWorld().number); }
BENCHMARK(BM_InstanceNumber_Builtin);

void BM_InstanceNumber_Loop(benchmark::State& state) {
    // The object's own list, filled by AddInstance when the world was built.
    const std::vector<CInstance*>& instances = gamedata::Object_Data(0)->m_InstancesRecursive;
    for (auto _ : state) {
        int count = 0;
        // An instance counts when none of the mask's bits is set, and ! makes that 1 or 0, so the
        // loop adds without a branch.
        for (const CInstance* inst : instances) count += !(inst->m_Instflags & 0x100003);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_InstanceNumber_Loop);

// state.range(0): how many instances (from the first) are deactivated, so
// that the search walks that far before it finds a live one.
void BM_InstanceExists_Builtin(benchmark::State& state) {
    // Lives until the function returns, so the flags are restored before the next benchmark, which
    // expects all instances live.
    DeactivatedFirst off(TheWorld(), state.range(0));
    CallWithObject(state, TheWorld().exists);
}
// The argument becomes part of the benchmark's name. The "/9999" in main spells out kCount - 1, so
// a new kCount needs new strings there.
BENCHMARK(BM_InstanceExists_Builtin)->Arg(0)->Arg(kCount - 1);

void BM_InstanceExists_Loop(benchmark::State& state) {
    DeactivatedFirst off(TheWorld(), state.range(0));
    const std::vector<CInstance*>& instances = gamedata::Object_Data(0)->m_InstancesRecursive;
    for (auto _ : state) {
        bool found = false;
        for (const CInstance* inst : instances)
            if (!(inst->m_Instflags & 0x100003)) {
                found = true;
                // Stops at the first live instance: one check for argument 0, the whole list when
                // only its last one is live.
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_InstanceExists_Loop)->Arg(0)->Arg(kCount - 1);

void BM_PlaceMeeting_Builtin(benchmark::State& state) {
    World& w = TheWorld();
    VXRValue x(0.0), y(0.0), object(0.0);
    VXRValue* args[] = {&x, &y, &object};
    VXRValue result;
    size_t q = 0;
    for (auto _ : state) {
        const World::Rect& r = w.rects[q++ % w.rects.size()];
        x.val = r.x1, y.val = r.y1;
        // Here self is passed, since the question is whether this instance would meet object 0 if
        // it stood at x, y.
        VXKVL_CallLegacyFunction(w.self, nullptr, result, 3, w.placeMeeting, args);
        benchmark::DoNotOptimize(result.val);
    }
}
BENCHMARK(BM_PlaceMeeting_Builtin);

void BM_PlaceMeeting_Command(benchmark::State& state) {
    World& w = TheWorld();
    size_t q = 0;
    for (auto _ : state) {
        const World::Rect& r = w.rects[q++ % w.rects.size()];
        // Gives the instance hit where the built-in gives a yes or no; both ask about the same
        // self, position and object.
        CInstance* hit = Command_InstancePlace(w.self, r.x1, r.y1, 0, nullptr);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_PlaceMeeting_Command);

}  // namespace

int main(int argc, char** argv) {
    // Builds the world before any benchmark starts, so its setup falls into no timing.
    TheWorld();
    KvRatioReporter reporter("Game built-ins through the registry / the command or loop they stand for:");
    reporter
        .AddPair("collision_rectangle_list, 10k instances / the command", "BM_RectangleList_Builtin",
                 "BM_RectangleList_Command", 1.3)
        .AddPair("instance_number, 10k instances / flag loop", "BM_InstanceNumber_Builtin", "BM_InstanceNumber_Loop",
                 1.5)
        // The first instance live: one flag read against the call itself
        // (no goal; the goal is the walk over 10^4 below).
        .AddPair("instance_exists, first live / flag loop", "BM_InstanceExists_Builtin/0", "BM_InstanceExists_Loop/0")
        .AddPair("instance_exists, last live of 10k / flag loop", "BM_InstanceExists_Builtin/9999",
                 "BM_InstanceExists_Loop/9999", 1.5)
        .AddPair("place_meeting / the placement command", "BM_PlaceMeeting_Builtin", "BM_PlaceMeeting_Command", 1.3);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
