// Saving the running game into a buffer and loading it back (the load at the
// start of a step, with all its checks and the rooms it rebuilds): a room of
// 1,000 instances on a layer and a 256 x 256 tile map, against writing and
// reading the same values with plain typed buffer writes and reads into
// plain records. The summary prints the ratio, saved game / plain (goal
// <= 1.5).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/buffer/buffer_typed.h"
#include "runtime/core/memory_manager.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/instance.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/runtime_services.h"
#include "runtime/run/saves/saved_state.h"
#include "runtime/run/input/virtual_keys.h"
#include "runtime/script/gc/gc_hooks.h"
#include "tests/support/game_tables.h"

namespace {

constexpr int kInstances = 1000;
constexpr int kMapSide = 256;

struct World {
    World() {
        testtables::LoadCompiledApp(nullptr, nullptr);
        InstallRuntimeServices();
        g_fGarbageCollection = false;  // rooms free their instances at once
        const int object = testtables::AddObject("thing", -1);
        rooms::CLayerManager::Init();
        VirtualKeys_Create();
        auto* room = new rooms::CRoom();
        rooms::Run_Room_List.assign(1, room);
        Run_Room_Set(room);
        Current_Room = 0;
        rooms::CLayer* layer = rooms::CLayerManager::AddLayer(room, 0, "Inst");
        for (int i = 0; i < kInstances; ++i) room->AddInstance(float(i % 40) * 16, float(i / 40) * 16, layer, object);
        rooms::CLayer* ground = rooms::CLayerManager::AddLayer(room, 100, "Ground");
        auto* map = rooms::CLayerManager::GetNewTilemapElement();
        map->m_mapWidth = map->m_mapHeight = kMapSide;
        map->m_pTiles = static_cast<uint32_t*>(KV_ALLOC(size_t(kMapSide) * kMapSide * 4));
        for (int c = 0; c < kMapSide * kMapSide; ++c) map->m_pTiles[c] = uint32_t(c % 97);
        rooms::CLayerManager::AddNewElement(room, ground, map, true);
        buffer = CreateBuffer(1 << 20, eBuffer_Format_Grow, 1);
    }
    int buffer;
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_SavedGameSaveLoad(benchmark::State& state) {
    const int index = TheWorld().buffer;
    IBuffer* b = GetIBuffer(index);
    for (auto _ : state) {
        b->Seek(eBuffer_Start, 0);
        Command_SaveGame(index);
        Command_LoadGame(index);
        if (!Check_LoadGameState()) state.SkipWithError("load failed");
    }
    state.counters["bytes"] = double(b->m_position);
}

// The instance record's value types in order (fixed part, no path, no
// variables), as plain typed values.
constexpr eBuffer_Type kS = eBuffer_S32, kU = eBuffer_U32, kF = eBuffer_F32;
const std::vector<eBuffer_Type> kInstanceTypes = [] {
    std::vector<eBuffer_Type> t = {kS, kU, kS, kS, kF, kF, kF, kF, kF, kF, kU, kS, kF};
    for (int i = 0; i < 6 + 7 + 4; ++i) t.push_back(kF);
    t.push_back(kS);
    t.push_back(kS);
    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) t.push_back(kS);
    for (int i = 0; i < 3; ++i) t.push_back(kS);  // path flag, layer, variable count
    return t;
}();

struct SPlainInstance {
    double values[64];
};

void BM_PlainTypedSaveLoad(benchmark::State& state) {
    TheWorld();
    Buffer_Standard b(1 << 20, eBuffer_Format_Grow, 1);
    std::vector<SPlainInstance> records(kInstances);
    std::vector<uint32_t> cells(size_t(kMapSide) * kMapSide);
    const rooms::CRoom* room = rooms::Run_Room;
    const std::vector<uint32_t> source(size_t(kMapSide) * kMapSide, 5);
    for (auto _ : state) {
        b.Seek(eBuffer_Start, 0);
        for (const CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNextActive) {
            const double fields[] = {double(inst->i_id), inst->i_x, inst->i_y, inst->i_depth};
            size_t k = 0;
            for (eBuffer_Type t : kInstanceTypes) BufferPutNumber(&b, t, fields[k++ & 3]);
        }
        for (uint32_t c : source) BufferPutU32(&b, c);
        b.Seek(eBuffer_Start, 0);
        BufferTypedReader in(&b);
        for (SPlainInstance& r : records) {
            size_t k = 0;
            for (eBuffer_Type t : kInstanceTypes) {
                RValue v = RealRValue(0);
                b.Read(t, &v);
                r.values[k++] = v.kind == VALUE_REAL ? v.val : double(v.v64);
            }
        }
        for (uint32_t& c : cells) in.U32(c);
        benchmark::DoNotOptimize(records.data());
        benchmark::DoNotOptimize(cells.data());
    }
}

BENCHMARK(BM_SavedGameSaveLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTypedSaveLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Saved game save + load / plain typed writes and reads of the same values");
    reporter.AddPair("1000 instances + 256x256 tile map", "BM_SavedGameSaveLoad", "BM_PlainTypedSaveLoad", 1.5);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
