#pragma once
// The game built-in tests' fixture: a game written by kvpack (objects with a
// parent and a solid wall, a tileset with an animated tile, rooms with an
// instance layer and a tile map), started and stepped as the frame loop
// does, with the game built-ins (and the data-structure built-ins their
// list forms fill) registered and called with an instance as self.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/ds/ds_handles.h"
#include "runtime/game/game_options.h"
#include "tests/support/test_sprites.h"
#include "runtime/room/layers.h"
#include "runtime/gamelib/game_functions.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/event_log_fixture.h"

namespace gamefntest {

using V = kvtest::OwnedValue;
using eventlog::Entry;
using eventlog::g_log;
using eventlog::Log;
using kvtest::ErrorOf;

enum : int { OB_A, OB_B, OB_WALL, OB_PLAIN };
enum : int { kCreate = 0, kDestroy = 1, kCleanUp = 12, kPreCreate = 14 };

inline const std::vector<std::string> kCodes = {"kvl_Object_ob_a_PreCreate_0", "kvl_Object_ob_a_Create_0",
                                                "kvl_Object_ob_a_Destroy_0", "kvl_Object_ob_a_CleanUp_0"};

// An instance record of the instance layer.
inline std::string At(int id, const char* object, float x, float y) {
    return R"({"id": )" + std::to_string(id) + R"(, "object": ")" + object + R"(", "x": )" + std::to_string(x) +
           R"(, "y": )" + std::to_string(y) + "}";
}

// Sprite 0: a 16 x 16 box from the position. Tileset "ts": 16 x 16 tiles,
// tile 1 solid, tile 2 animated (shows nothing on its second frame), tile 3
// solid; the map "Tiles" at (320, 0), 4 x 2 cells:
//   row 0: 1 0 2 0        row 1: 3 (mirrored) 0 0 1
inline std::string Game(const std::string& instances, const std::vector<int>& ids) {
    std::string idList;
    for (size_t i = 0; i < ids.size(); ++i) idList += (i ? ", " : "") + std::to_string(ids[i]);
    return R"("objects": [
        {"name": "ob_a", "sprite": {"raw": 0}, "events": [{"event": "PreCreate"}, {"event": "Create"}, {"event": "Destroy"},
                                                  {"event": "CleanUp"}]},
        {"name": "ob_b", "sprite": {"raw": 0}, "parent": "ob_a"},
        {"name": "ob_wall", "sprite": {"raw": 0}, "solid": true},
        {"name": "ob_plain", "sprite": {"raw": 0}}],
      "tilesets": [{"name": "ts", "tile_width": 16, "tile_height": 16, "tile_count": 4, "frames_per_tile": 2,
                    "columns": 2, "frames": [0, 0, 1, 1, 2, 0, 3, 3], "sprite": {"raw": 1}}],
      "rooms": [
        {"name": "rm", "width": 640, "height": 480, "instances": [)" +
           instances + R"(],
         "layers": [{"name": "Instances", "type": "instances", "depth": 0, "instances": [)" +
           idList + R"(]},
                    {"name": "Tiles", "type": "tilemap", "depth": 100, "x": 320, "y": 0, "tileset": "ts",
                     "width": 4, "height": 2, "cells": [1, 0, 2, 0, 268435459, 0, 0, 1]}]},
        {"name": "rm_two", "layers": [{"name": "Instances", "type": "instances", "depth": 0}]},
        {"name": "rm_three", "layers": [{"name": "Instances", "type": "instances", "depth": 0}]}],
      "room_order": ["rm", "rm_two", "rm_three"])";
}

inline V Ref(int tag, int index) {
    V v;
    VXSetRef(&v.v, tag, index);
    return v;
}
inline V InstRef(int id) { return Ref(kInstanceRefTag, id); }
// (tag, index) of a reference; (0, -99) for another kind.
inline std::pair<int, int> RefOf(const RValue& v) {
    if (KindOf(&v) != VALUE_REF) return {0, -99};
    return {int(uint32_t(uint64_t(v.v64) >> 32)), int(int32_t(uint32_t(v.v64)))};
}
inline std::pair<int, int> RefOf(const V& v) { return RefOf(v.v); }
inline int IdOf(const V& v) { return RefOf(v).second; }
// The indices of an array value's references.
inline std::vector<int> Ids(const V& array) {
    std::vector<int> out;
    if (array.Kind() != VALUE_ARRAY) return {-98};
    for (int i = 0; i < array.v.pRefArray->length; ++i) out.push_back(RefOf(array.v.pRefArray->m_Array[i]).second);
    return out;
}

// Calls a registered built-in with `self` and `other`.
inline V CallAs(CInstance* self, const char* name, std::vector<V> args, CInstance* other = nullptr) {
    int index = -1;
    EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
    std::vector<RValue*> pointers;
    for (V& a : args) pointers.push_back(&a.v);
    V result;
    VXKVL_CallLegacyFunction(self, other, result.v, int(args.size()), index, pointers.data());
    result.Root();
    return result;
}
inline V Call(const char* name, std::vector<V> args) { return CallAs(nullptr, name, std::move(args)); }

class GameFns : public eventlog::EventLog {
protected:
    void SetUp() override {
        EventLog::SetUp();
        int index = -1;
        if (!Code_Function_Find("move_random", &index)) InitGameFunctions();
        if (!Code_Function_Find("ds_list_create", &index)) InitDsFunctions();
        if (!Code_Function_Find("ds_grid_create", &index)) InitDsGridFunctions();
        CSprite& box = testsprites::Add();
        box.m_bbox.right = box.m_bbox.bottom = 15;
        box.m_width = box.m_height = 16;
        // 0: instances
        CSprite& image = testsprites::Add();  // 1: the tileset's image, four tiles a row
        image.m_bbox = box.m_bbox;
        image.m_width = 64;
        image.m_height = 16;
    }
    void TearDown() override {
        rooms::CLayerManager::m_TiledataMask = 0x7FFFFFFF;
        gamedata::g_Options.allowInstanceChange = false;
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        EventLog::TearDown();
        testsprites::Clear();
    }
    // Starts the game with instances {id, object, x, y} in room "rm".
    struct Placed {
        int id;
        const char* object;
        float x, y;
    };
    void StartWith(const std::vector<Placed>& placed) {
        std::string records;
        std::vector<int> ids;
        for (const Placed& p : placed) {
            records += (records.empty() ? "" : ",") + At(p.id, p.object, p.x, p.y);
            ids.push_back(p.id);
        }
        Start(kCodes, Game(records, ids));
        g_log.clear();
    }
    static CInstance* I(int id) { return CInstance::Find(id); }
    // The tile map element's id.
    static int TilemapId() {
        rooms::CLayer* layer = rooms::CLayerManager::GetLayerFromName(rooms::Run_Room, "Tiles");
        const rooms::CLayerElementBase* e =
            layer ? rooms::CLayerManager::GetFirstElementOfType(layer, rooms::eLayerElementType_Tilemap) : nullptr;
        return e ? e->m_id : -1;
    }
    static V Tilemap() { return Ref(kTilemapRefTag, TilemapId()); }
    // A new ds_list's value.
    static V NewList() { return Call("ds_list_create", {}); }
    static std::vector<int> ListIds(const V& list) {
        const int size = int(Call("ds_list_size", {list}).Real());
        std::vector<int> out;
        for (int i = 0; i < size; ++i) out.push_back(IdOf(Call("ds_list_find_value", {list, i})));
        return out;
    }
};

}  // namespace gamefntest
