// The frame loop's step and room change on a written game: one step
// (DoAStep_Update) over 100 / 1k / 10k idle instances and over as many with a
// step handler, against a plain loop over plain records doing the same
// pre-pass, dispatch pass, handler calls and movement; and a room change
// into and out of a room of 300 instances on 10 layers with create, room
// start and room end handlers (and the collector's step after each change, as
// in the frame), against a plain loop of the same allocations,
// id-map and layer inserts and handler calls.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/core/console.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/run/room_change.h"
#include "runtime/run/runtime_services.h"
#include "runtime/run/step_phases.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/link.h"
#include "runtime/script/gc/gc.h"
#include "tests/support/game_tables.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

enum { kIdleObject, kStepObject, kRoomObject };
enum { kStepRoom, kBigRoom, kEmptyRoom };
constexpr int kLayers = 10, kPerLayer = 30;

int64_t g_runs = 0;
void Count(CInstance*, CInstance*) { ++g_runs; }

const char* const kCodeNames[] = {"kvl_Object_ob_step_Step_0", "kvl_Object_ob_room_Create_0",
                                  "kvl_Object_ob_room_Other_4", "kvl_Object_ob_room_Other_5"};

std::string Manifest() {
    std::string m = R"({"code_names": [)";
    for (const char* n : kCodeNames) m += std::string(m.back() == '[' ? "\"" : ", \"") + n + "\"";
    m += R"(], "objects": ["ob_idle", {"name": "ob_step", "events": [{"event": "Step"}]},
                           {"name": "ob_room", "events": [{"event": "Create"}, {"event": "Other", "subtype": 4},
                                                          {"event": "Other", "subtype": 5}]}],
              "rooms": [{"name": "rm_step"}, {"name": "rm_big", "instances": [)";
    for (int i = 0; i < kLayers * kPerLayer; ++i)
        m += std::string(i ? ", " : "") + R"({"object": "ob_room", "x": )" + std::to_string(i) + "}";
    m += R"(], "layers": [)";
    for (int l = 0; l < kLayers; ++l) {
        m += std::string(l ? ", " : "") + R"({"name": "L)" + std::to_string(l) +
             R"(", "type": "instances", "depth": )" + std::to_string(l * 10) + R"(, "instances": [)";
        for (int i = 0; i < kPerLayer; ++i)
            m += std::string(i ? ", " : "") + std::to_string(100001 + l * kPerLayer + i);
        m += "]}";
    }
    m += R"(]}, {"name": "rm_empty"}]})";
    return m;
}

struct Game {
    Game() {
        testtables::LoadCompiledApp(nullptr, nullptr);
        InstallRuntimeServices();
        for (int i = 0; i < 4; ++i) {
            code[i].pName = kCodeNames[i];
            code[i].pEvent = &Count;
        }
        g_pKVLFuncs = code;
        g_nKVLFuncs = 4;
        g_fVXC = true;
        image = kvpack::WriteGame(kvtest::ReadTestManifest(Manifest(), "."));
        const auto n = uint32_t(image.size());
        if (!gamedata::GetResolution(image.data(), n) || !gamedata::LoadGameData(image.data(), n)) std::abort();
        rooms::CLayerManager::Init();
        Run_Running = true;
        StartGame(false);
    }
    void GoTo(int room) {
        New_Room = room;
        DoAStep_CheckRoomChange();
    }
    // The step room, fresh, with n instances of `object`.
    void Fill(int n, int object) {
        GoTo(kEmptyRoom);
        GoTo(kStepRoom);
        for (int i = 0; i < n; ++i) {
            CInstance* inst = rooms::Run_Room->AddInstance(float(i % 1000), float(i / 1000), object);
            inst->m_Instflags |= INSTANCE_FLAG_CREATE_STARTED;
        }
    }
    SVXCodeEntry code[4] = {};
    std::vector<uint8_t> image;
};

Game& TheGame() {
    static Game game;
    return game;
}

// ---- One step ------------------------------------------------------------------

void StepOurs(benchmark::State& state, int object) {
    Game& g = TheGame();
    const int n = int(state.range(0));
    g.Fill(n, object);
    for (auto _ : state) DoAStep_Update();
    state.counters["ns/instance"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_StepIdle(benchmark::State& state) { StepOurs(state, kIdleObject); }
void BM_StepHandler(benchmark::State& state) { StepOurs(state, kStepObject); }

// A plain record of an instance's size: position, previous position,
// speed, friction and gravity, frame, flags (with a path bit), pass stamp
// and its object's handlers (step, animation end), the hot part in one line.
struct PlainObject {
    PFUNC_KVL_EVENT step, animationEnd;
};
constexpr uint32_t kPlainPath = 0x80000000;
struct PlainInstance {
    const PlainObject* object;
    float x, y, xprevious, yprevious, hspeed, vspeed, friction, gravity, imageIndex, imageSpeed;
    uint32_t flags;
    int64_t created;
    char rest[sizeof(CInstance) > 64 ? sizeof(CInstance) - 64 : 8];
};

void StepPlain(benchmark::State& state, bool handler) {
    TheGame();
    const int n = int(state.range(0));
    const PlainObject object{handler ? &Count : nullptr, nullptr};
    std::vector<PlainInstance*> list;
    for (int i = 0; i < n; ++i)
        list.push_back(new PlainInstance{&object, float(i % 1000), float(i / 1000), 0, 0, 0, 0, 0, 0, 0, 1, 0x4, 0, {}});
    int64_t counter = 1;
    for (auto _ : state) {
        bool anyTimeline = false, anyPath = false;
        for (PlainInstance* p : list) {  // pre-pass: without a sprite every step ends the animation
            p->xprevious = p->x;
            p->yprevious = p->y;
            p->imageIndex += p->imageSpeed;
            if (p->object->animationEnd) p->object->animationEnd(nullptr, nullptr);
            anyTimeline = anyTimeline || (p->flags & 0x800);
            anyPath = anyPath || (p->flags & kPlainPath);
        }
        benchmark::DoNotOptimize(anyTimeline);
        benchmark::DoNotOptimize(anyPath);
        if (handler) {  // the step pass
            const int64_t pass = counter++;
            for (PlainInstance* p : list)
                if (!(p->flags & 0x100003) && p->created <= pass) p->object->step(nullptr, nullptr);
        }
        for (PlainInstance* p : list) {  // movement
            if (p->friction != 0 || p->gravity != 0 || (p->flags & kPlainPath)) std::abort();
            p->x += p->hspeed;
            p->y += p->vspeed;
        }
        benchmark::ClobberMemory();
    }
    for (PlainInstance* p : list) delete p;
    state.counters["ns/instance"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_PlainIdle(benchmark::State& state) { StepPlain(state, false); }
void BM_PlainHandler(benchmark::State& state) { StepPlain(state, true); }

// ---- Room change ------------------------------------------------------------------

// Into the 300-instance room and out again (to an empty room), each change
// followed by the collector's step as the frame's end runs it: the collector
// frees the instances a room leaves (the plain loop deletes its own), and
// without its step every change would grow the heap and the root set anew.
void BM_RoomChangeOurs(benchmark::State& state) {
    Game& g = TheGame();
    g.GoTo(kEmptyRoom);
    for (auto _ : state) {
        g.GoTo(kBigRoom);
        DoGenerationalGC(-1);
        g.GoTo(kEmptyRoom);
        DoGenerationalGC(-1);
    }
}

void BM_RoomChangePlain(benchmark::State& state) {
    TheGame();
    std::unordered_map<int, PlainInstance*> ids;
    std::vector<std::vector<PlainInstance*>> layers(kLayers);
    std::vector<PlainInstance*> active;
    PFUNC_KVL_EVENT volatile handler = &Count;
    const PlainObject object{handler, nullptr};
    for (auto _ : state) {
        for (int l = 0; l < kLayers; ++l) {
            for (int i = 0; i < kPerLayer; ++i) {
                auto* p = new PlainInstance{&object, float(i), 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, {}};
                active.push_back(p);
                ids.emplace(100001 + l * kPerLayer + i, p);
                layers[size_t(l)].push_back(p);
            }
        }
        for (PlainInstance* p : active) p->object->step(nullptr, nullptr);  // create
        for (PlainInstance* p : active) p->object->step(nullptr, nullptr);  // room start
        for (PlainInstance* p : active) p->object->step(nullptr, nullptr);  // room end
        for (int l = 0; l < kLayers; ++l) layers[size_t(l)].clear();
        for (PlainInstance* p : active) delete p;
        active.clear();
        ids.clear();
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_StepIdle)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PlainIdle)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_StepHandler)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PlainHandler)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_RoomChangeOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomChangePlain)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    g_fInhibitDefaultOutput = true;  // the loader's and the room change's log would dominate
    KvRatioReporter reporter("Frame step and room change, ours / plain loop:");
    for (const char* n : {"100", "1000", "10000"}) {
        const double goal = std::string(n) == "10000" ? 1.5 : 0;
        reporter.AddPair(std::string("step, ") + n + " idle instances" + (goal > 0 ? " (goal <= 1.5)" : ""),
                         std::string("BM_StepIdle/") + n, std::string("BM_PlainIdle/") + n, goal);
        reporter.AddPair(std::string("step, ") + n + " step handlers" + (goal > 0 ? " (goal <= 1.5)" : ""),
                         std::string("BM_StepHandler/") + n, std::string("BM_PlainHandler/") + n, goal);
    }
    reporter.AddPair("room change, 300 instances on 10 layers (goal <= 2)", "BM_RoomChangeOurs", "BM_RoomChangePlain",
                     2);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
