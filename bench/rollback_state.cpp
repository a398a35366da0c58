// Saving and loading the rollback state of 500 managed instances of 10
// variables each (the image of a frame, then the load with its id list that
// brings every kept instance back), against a hand-written writer of the same
// bytes and a reader of them into plain records. The summary prints the
// ratio, rollback state / hand-written (goal <= 1.3). And one frame of a
// sync-test game of that room (the rollback step: the state saved, loaded
// and the frame run again) against two frames of the default step (goal
// <= 2.5).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/rollback/rollback_input.h"
#include "runtime/rollback/rollback_runtime.h"
#include "runtime/rollback/rollback_state.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/gc/gc_hooks.h"
#include "tests/support/game_tables.h"

namespace {

constexpr int kInstances = 500;
constexpr int kVariables = 10;

struct World {
    // The object gets its managed flag before any instance of it is made. Instances stand on a
    // 16-unit grid, 40 to a row: number 41 is at (16, 16). Each gets variables v0 to v9, v holding
    // i * v, and the hand-written benchmark looks them up by these names.
    World() {
        testtables::LoadCompiledApp(nullptr, nullptr);
        InstallRuntimeServices();
        g_fGarbageCollection = false;
        const int object = testtables::AddObject("thing", -1);
        gamedata::Object_Data(object)->m_Flags |= gamedata::OBJECT_FLAG_MANAGED;
        gamedata::g_DummyObjectIndex = testtables::AddObject("dummy", -1);
        rooms::CLayerManager::Init();
        auto* room = new rooms::CRoom();
        rooms::Run_Room_List.assign(1, room);
        Run_Room_Set(room);
        Current_Room = 0;
        rooms::CLayer* layer = rooms::CLayerManager::AddLayer(room, 0, "Instances");
        for (int i = 0; i < kInstances; ++i) {
            CInstance* inst = room->AddInstance(float(i % 40) * 16, float(i / 40) * 16, layer, object);
            for (int v = 0; v < kVariables; ++v) inst->Add(("v" + std::to_string(v)).c_str(), double(i * v), 7);
        }
    }
};

// Built on first use and shared by all benchmarks of the program, so what one of them changes in
// the room is what the next one starts with.
World& TheWorld() {
    static World world;
    return world;
}

void BM_RollbackStateSaveLoad(benchmark::State& state) {
    TheWorld();
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<int32_t> ids;
        int instanceBytes = 0, count = 0;
        std::string error;
        // SaveState fills ids along with the image, and LoadState needs that same list. Both
        // vectors are new in each turn, so their allocation is part of the measured time.
        const std::vector<uint8_t> image = Rollback::SaveState(ids, instanceBytes, count, &error);
        if (!Rollback::LoadState(image.data(), image.size(), ids.data(), int(ids.size()), &error))
            state.SkipWithError(error.c_str());
        bytes = image.size();
    }
    state.counters["bytes"] = double(bytes);
}

// The same bytes by hand: the record's fixed part straight from the fields,
// each variable as its name, kind word and double; read back into records.
struct SPlainRecord {
    // 27 floats: the 9 sequence and image values, then the 18 from depth to the bounding box.
    float floats[27];
    int32_t ints[16];
    char names[kVariables][8];
    double values[kVariables];
};

// Appends the raw bytes in the machine's own order, with no padding or alignment between values.
void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

void BM_HandWrittenSaveLoad(benchmark::State& state) {
    TheWorld();
    const rooms::CRoom* room = rooms::Run_Room;
    std::vector<SPlainRecord> records(kInstances);
    const char* names[kVariables] = {"v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9"};
    std::vector<int> slots;
    // Slots are resolved before the timing loop, so the loop pays for the map lookup but not for
    // finding a slot by name.
    for (const char* n : names) slots.push_back(Code_Variable_Find_Slot_From_Local_Name(n));
    for (auto _ : state) {
        std::vector<uint8_t> out;
        // A small first reservation, so the vector grows several times within the measured loop.
        // The full size is 16 + 500 * (194 + 10 * 15) = 172,016 bytes.
        out.reserve(128);
        const uint64_t frame = 0;
        const int32_t header[2] = {0, kInstances};
        Put(out, &frame, 8);
        Put(out, header, 8);
        // The reading loop below takes kInstances records without checking the length, so the
        // active list must hold at least that many.
        for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNextActive) {
            // Clears bits 10 and 15 in the written copy; the instance keeps its own flags.
            const uint32_t flags = inst->m_Instflags & ~0x8400u;
            Put(out, &flags, 4);
            Put(out, &inst->i_objectindex, 4);
            Put(out, &inst->i_spriteindex, 4);
            // The reader copies these 9 floats back as one 36-byte block, so their order and
            // number must stay in step with it.
            for (float f : {inst->i_sequencePos, inst->i_lastSequencePos, inst->i_sequenceDir, inst->i_imageindex,
                            inst->i_imagespeed, inst->i_imagescalex, inst->i_imagescaley, inst->i_imageangle,
                            inst->i_imagealpha})
                Put(out, &f, 4);
            Put(out, &inst->i_imageblend, 4);
            Put(out, &inst->i_maskindex, 4);
            // 18 floats, read back as one 72-byte block.
            for (float f : {inst->i_depth, inst->i_x, inst->i_y, inst->i_xstart, inst->i_ystart, inst->i_xprevious,
                            inst->i_yprevious, inst->i_direction, inst->i_speed, inst->i_friction,
                            inst->i_gravitydir, inst->i_gravity, inst->i_hspeed, inst->i_vspeed, inst->i_bbox.left,
                            inst->i_bbox.right, inst->i_bbox.top, inst->i_bbox.bottom})
                Put(out, &f, 4);
            const int32_t persistent = 0, path = 0, count = kVariables;
            Put(out, &persistent, 4);
            Put(out, inst->i_timer, 48);
            Put(out, &path, 4);
            Put(out, &inst->m_nMouseOver, 2);
            Put(out, &inst->i_lastImageNumber, 4);
            Put(out, &count, 4);
            for (int v = 0; v < kVariables; ++v) {
                // The result is used without a null check, which relies on World having given
                // every instance all of these variables.
                const RValue* cell = inst->m_vxvarsMap->Find(slots[size_t(v)]);
                // Three bytes are the letter, one digit and the terminating zero. A name like v10
                // would need four, so raising kVariables above 10 means changing the record size
                // too.
                Put(out, names[v], 3);
                Put(out, &cell->kind, 4);
                Put(out, &cell->val, 8);
            }
        }
        // Skips the 8-byte frame number and the two 4-byte header words.
        size_t at = 16;
        for (SPlainRecord& r : records) {
            std::memcpy(r.ints, &out[at], 12);
            std::memcpy(r.floats, &out[at + 12], 36);
            std::memcpy(r.ints + 3, &out[at + 48], 8);
            std::memcpy(r.floats + 9, &out[at + 56], 72);
            std::memcpy(r.ints + 5, &out[at + 128], 56);
            // The fixed part is 12 + 36 + 8 + 72 + 56 bytes, plus 10 for the mouse flag, last
            // image number and variable count, which the reader passes over.
            at += 194;
            for (int v = 0; v < kVariables; ++v) {
                std::memcpy(r.names[v], &out[at], 3);
                // Offset 7 lies past the 3-byte name and the 4-byte kind, which isn't read back.
                // Name, kind and value make the 15 bytes of the step below.
                std::memcpy(&r.values[v], &out[at + 7], 8);
                at += 15;
            }
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_TwoDefaultFrames(benchmark::State& state) {
    TheWorld();
    // Puts the default step back in case BM_SyncTestFrame has installed its own.
    SetStepFunction(nullptr);
    for (auto _ : state) {
        DoAStep();
        DoAStep();
    }
}

void BM_SyncTestFrame(benchmark::State& state) {
    TheWorld();
    // The library may call this function several times while it looks for an iteration count. The
    // check keeps a running game from being started again.
    if (!Rollback::multiplayer) {
        Rollback::MakeDefaultInputDefinition();
        Rollback::multiplayerVars.game_created = true;
        Rollback::StartGame(1, Rollback::kSyncTest);
    }
    SetStepFunction(Rollback::Multiplayer_Step);
    for (auto _ : state) DoAStep();
    state.counters["frame"] = double(Rollback::multiplayerVars.current_frame);
}

// Benchmarks run in the order they are registered. The default frames come before the sync test,
// which starts a game and doesn't end it.
BENCHMARK(BM_RollbackStateSaveLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoDefaultFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyncTestFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandWrittenSaveLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

// The registrations have no arguments, so the names in the pairs are the bare function names.
int main(int argc, char** argv) {
    KvRatioReporter reporter("Rollback state save + load / hand-written writer and reader of the same bytes");
    reporter.AddPair("500 managed instances x 10 variables", "BM_RollbackStateSaveLoad", "BM_HandWrittenSaveLoad",
                     1.3);
    reporter.AddPair("sync-test frame / two default frames, 500 managed instances", "BM_SyncTestFrame",
                     "BM_TwoDefaultFrames", 2.5);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
