// "room_get_info" of a room with 500 stored instances (on an instance layer)
// and a 128 x 128 tile map, called the way compiled code calls it, against
// building the same values into plain script structs member by member from
// values already at hand (the tile words decoded, the fields read out).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_objects.h"
#include "runtime/gamelib/resource_functions.h"
#include "runtime/room/layers.h"
#include "runtime/room/room_layer_part.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/game_tables.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

constexpr int kInstances = 500;
// The manifest text spells the map's width and height as the literal 128, so a change here has to
// be made there too. The cell list follows kSide by itself.
constexpr int kSide = 128;

// Held at namespace scope so the written game's bytes outlive Start and stay in place while the
// benchmarks run.
std::vector<uint8_t> g_image;
// Stays -1 until Start looks the function up by name.
int g_roomGetInfo = -1;

std::string Manifest() {
    std::string instances, ids, cells;
    for (int i = 0; i < kInstances; ++i) {
        // The remainders spread the instances over the room: instance 150 lands at x 1050 % 1000 =
        // 50 and y 1950 % 700 = 550. The comma goes before each item but the first, so the list
        // needs no trimming.
        instances += (i ? "," : "") + std::string("{\"object\": \"ob\", \"x\": ") + std::to_string(i * 7 % 1000) +
                     ", \"y\": " + std::to_string(i * 13 % 700) + "}";
        // The layer refers to its instances by id, so this list runs from 100001 to 100500, one id
        // for each instance written above.
        ids += (i ? "," : "") + std::to_string(100001 + i);
    }
    // Runs of equal tiles broken by literals, as painted maps are.
    for (int i = 0; i < kSide * kSide; ++i) cells += (i ? "," : "") + std::to_string((i / 9) % 4 == 0 ? i % 5 : 3);
    // Cells 0 to 8 come out as 0 1 2 3 4 0 1 2 3 and cells 9 to 35 are all 3, then the next
    // literal stretch begins at cell 36. No value passes 4, which keeps the cells within the
    // tileset's tile_count of 5.
    return R"({"objects": ["ob"], "tilesets": [{"name": "ts", "tile_count": 5, "frames": [0, 1, 2, 3, 4]}],
        "rooms": [{"name": "rm", "instances": [)" + instances + R"(],
          "layers": [{"name": "Inst", "type": "instances", "depth": 0, "instances": [)" + ids + R"(]},
                     {"name": "Tiles", "type": "tilemap", "depth": 10, "tileset": "ts", "width": 128,
                      "height": 128, "cells": [)" + cells + R"(]}]}],
        "room_order": ["rm"]})";
}

// Must run before either benchmark: one needs the function id found here, the other reads the
// loaded room 0. The services are installed before the game is loaded, and the function look-up
// comes last.
void Start() {
    testtables::LoadCompiledApp(nullptr, nullptr);
    InstallGameLibServices();
    rooms::InstallRoomServices();
    g_image = kvpack::WriteGame(kvtest::ReadTestManifest(Manifest(), "."));
    const auto length = uint32_t(g_image.size());
    // The load is tried only if GetResolution accepts the image. Either failure ends the process,
    // as there would be no room to measure.
    if (!gamedata::GetResolution(g_image.data(), length) || !gamedata::LoadGameData(g_image.data(), length))
        std::abort();
    InitResourceFunctions();
    // Searching by name once here leaves the timed loop with a ready id to pass.
    Code_Function_Find("room_get_info", &g_roomGetInfo);
}

void BM_RoomGetInfo(benchmark::State& state) {
    VXRValue room;
    // Index 0 is the manifest's only room. The reference is built once, outside the timing.
    VXSetRef(&room, kAssetRefTag + kAssetRoom, 0);
    VXRValue* args[] = {&room};
    for (auto _ : state) {
        // Declared inside the loop, so the end of the result's life is timed along with the call.
        // BM_PlainStruct does the same, which keeps the two comparable.
        VXRValue result;
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, 1, g_roomGetInfo, args);
        benchmark::DoNotOptimize(result.pObj);
    }
}
BENCHMARK(BM_RoomGetInfo)->Unit(benchmark::kMicrosecond);

// The values, read out of the room once.
struct SInstanceValues {
    // Kept as doubles, whatever type the room record uses, so the conversion is paid in ReadOut
    // and not in the timed build.
    double x, y, creation, preCreation, xscale, yscale, speed, index, colour, angle;
    std::string object;
    int32_t id;
};
struct SPlainValues {
    std::vector<SInstanceValues> instances;
    std::vector<int32_t> instanceIds;  // the instance layer's elements
    std::vector<uint32_t> tiles;
};

// Runs before the timed loop, so walking the room, looking up object names and decoding tiles stay
// out of the plain side's time.
SPlainValues ReadOut() {
    SPlainValues v;
    const rooms::CRoom* room = rooms::Room_Data(0);
    for (uint64_t i = 0; i < room->StoredCount(); ++i) {
        const rooms::SStoredInstance* r = room->Stored(i);
        // The initialiser is positional and has to follow the field order of SInstanceValues. The
        // two -1 values fill creation and preCreation and are not read from the record.
        v.instances.push_back({double(r->x), double(r->y), -1, -1, r->scaleX, r->scaleY, r->imageSpeed,
                               double(r->imageIndex), double(r->colour), r->angle,
                               gamedata::Object_Name(r->objectIndex), r->id});
    }
    // Visits each element of each layer through the linked lists. Elements that are neither
    // instances nor tile maps are passed over.
    for (const rooms::CLayer* l = room->m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext)
        for (const rooms::CLayerElementBase* e = l->m_elements.m_pFirst; e; e = e->m_pNext)
            if (e->m_type == rooms::eLayerElementType_Instance) {
                v.instanceIds.push_back(static_cast<const rooms::CLayerInstanceElement*>(e)->m_instanceID);
            } else if (e->m_type == rooms::eLayerElementType_Tilemap) {
                const auto* t = static_cast<const rooms::CLayerTilemapElement*>(e);
                // The decoder writes through a raw pointer, so the vector must have its full size
                // first: 128 x 128 gives 16,384 words. A second tile map would overwrite the
                // first, as decoding starts at the front again.
                v.tiles.resize(size_t(rooms::TileMapCellCount(t->m_mapWidth, t->m_mapHeight)));
                // The end of the loaded image is handed to the decoder along with the start of the
                // encoded tiles.
                const gamedata::ImageView& im = gamedata::g_GameData.image;
                rooms::DecodeTileMap(reinterpret_cast<const uint8_t*>(t->m_pTiles), im.Base() + im.Length(),
                                     v.tiles.data(), int64_t(v.tiles.size()));
            }
    return v;
}

VXObjectBase* NewPlain() { return VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT); }
// The local value holds the array just long enough to pass it to Add, and is then released so that
// this helper keeps no hold on it.
void PutArray(VXObjectBase* s, const char* name, RefDynamicArrayOfRValue* array) {
    RValue v{};
    VXSetArray(&v, array);
    s->Add(name, v, 0);
    FREE_RValue(&v);
}
// The array is made at its final length and filled by index, so nothing grows during the fill. The
// order of items is the order in the script array.
void PutList(VXObjectBase* s, const char* name, const std::vector<VXObjectBase*>& items) {
    RefDynamicArrayOfRValue* array = NewScriptArray(int(items.size()));
    for (size_t i = 0; i < items.size(); ++i) VXSetObject(&array->m_Array[i], items[i]);
    PutArray(s, name, array);
}
// The tag takes the high 32 bits and the index the low 32: tag 0x4000001 with index 100001 gives
// 0x04000001000186A1. The index goes through uint32_t so that -1 fills only the low half with ones
// and leaves the tag intact.
int64_t PackRef(int tag, int32_t index) { return int64_t((uint64_t(uint32_t(tag)) << 32) | uint32_t(index)); }

// The same result built by hand: root, 8 views, the two layers with their
// elements (tile words as int64 values) and the instances.
VXObjectBase* BuildPlain(const SPlainValues& v) {
    // Members outside the lists get constants, so the values in v reach the result only through
    // the layers and the instances.
    VXObjectBase* root = NewPlain();
    for (const char* key : {"width", "height", "creationCode", "physicsGravityX", "physicsGravityY",
                            "physicsPixToMeters"})
        root->Add(key, 0.0, 0);
    for (const char* key : {"persistent", "physicsWorld", "enableViews", "clearViewportBackground"})
        root->Add(key, false, 0);
    std::vector<VXObjectBase*> views;
    for (int i = 0; i < 8; ++i) {
        VXObjectBase* view = NewPlain();
        view->Add("visible", false, 0);
        for (const char* key : {"xview", "yview", "wview", "hview", "xport", "yport", "wport", "hport", "hborder",
                                "vborder", "hspeed", "vspeed"})
            view->Add(key, 0.0, 0);
        // Goes in as a plain 64-bit integer, unlike the other packed references here, which use
        // AddRef. With index -1 the value is 0x01000000FFFFFFFF.
        view->Add("object", static_cast<long long>(PackRef(0x1000000, -1)), 0);
        view->Add("cameraID", -1.0, 0);
        views.push_back(view);
    }
    PutList(root, "views", views);

    // Adds what both layers have in common. The caller still has to add "elements", because the
    // two lists are built differently.
    auto layer = [](const char* name) {
        VXObjectBase* l = NewPlain();
        l->Add("id", 0.0, 0);
        l->Add("name", name, 0);
        for (const char* key : {"depth", "xoffset", "yoffset", "hspeed", "vspeed", "beginScript", "endScript", "effect"})
            l->Add(key, 0.0, 0);
        for (const char* key : {"visible", "effectEnabled", "effectToBeEnabled"}) l->Add(key, true, 0);
        l->AddRef("shaderID", PackRef(0x1000008, -1), 0);
        return l;
    };
    std::vector<VXObjectBase*> elements;
    for (int32_t id : v.instanceIds) {
        VXObjectBase* e = NewPlain();
        e->Add("id", 0.0, 0);
        e->Add("type", 2.0, 0);
        e->AddRef("inst_id", PackRef(0x4000001, id), 0);
        elements.push_back(e);
    }
    VXObjectBase* instLayer = layer("Inst");
    PutList(instLayer, "elements", elements);
    VXObjectBase* map = NewPlain();
    for (const char* key : {"id", "type", "x", "y", "width", "height", "data_mask"}) map->Add(key, 0.0, 0);
    map->AddRef("tileset_index", PackRef(0x100000D, 0), 0);
    RefDynamicArrayOfRValue* words = NewScriptArray(int(v.tiles.size()));
    for (size_t i = 0; i < v.tiles.size(); ++i) {
        // Payload and kind are written straight into the slot, with no setter call per tile.
        // Widening from uint32_t keeps a word with its top bit set positive.
        words->m_Array[i].v64 = int64_t(v.tiles[i]);
        words->m_Array[i].kind = VALUE_INT64;
    }
    PutArray(map, "tiles", words);
    VXObjectBase* tileLayer = layer("Tiles");
    PutList(tileLayer, "elements", {map});
    // Same order as in the manifest, instance layer first.
    PutList(root, "layers", {instLayer, tileLayer});

    std::vector<VXObjectBase*> instances;
    for (const SInstanceValues& i : v.instances) {
        VXObjectBase* s = NewPlain();
        s->Add("x", i.x, 0);
        s->Add("y", i.y, 0);
        // The object is stored as its name, so a string is made for each instance, while the other
        // members are numbers or a reference.
        s->Add("object_index", i.object.c_str(), 0);
        s->Add("creation_code", i.creation, 0);
        s->Add("pre_creation_code", i.preCreation, 0);
        s->Add("xscale", i.xscale, 0);
        s->Add("yscale", i.yscale, 0);
        s->Add("image_speed", i.speed, 0);
        s->Add("image_index", i.index, 0);
        s->Add("colour", i.colour, 0);
        s->Add("angle", i.angle, 0);
        s->AddRef("id", PackRef(0x4000001, i.id), 0);
        instances.push_back(s);
    }
    // With 12 members on each of 500 structs, this list alone accounts for 6,000 member additions
    // per pass.
    PutList(root, "instances", instances);
    return root;
}

void BM_PlainStruct(benchmark::State& state) {
    const SPlainValues values = ReadOut();
    for (auto _ : state) {
        VXRValue result;
        // The result takes the finished tree, so the whole build and the end of the result both
        // fall inside the timed pass.
        VXSetObject(&result, BuildPlain(values));
        benchmark::DoNotOptimize(result.pObj);
    }
}
BENCHMARK(BM_PlainStruct)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Start();
    KvRatioReporter reporter("room_get_info / the same values built into plain structs:");
    // The two names must match the registered benchmark functions exactly, so a rename has to be
    // made here as well. The goal for the ratio is 2.0.
    reporter.AddPair("room_get_info, 500 instances and a 128x128 tile map / plain structs", "BM_RoomGetInfo",
                     "BM_PlainStruct", 2.0);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
