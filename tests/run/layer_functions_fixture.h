/*
 * Lets tests call the layer built-ins by name and compare the answers as plain pairs and doubles
 * against a game whose contents are fixed here. The manifest names sprites and the sequence by
 * bare index, so set-up must add them in matching order, and it enters the first room last. The
 * lookup helpers then search the live room by name, because element ids are not written in the
 * manifest. Much of the state involved is global and outlives a test, so tear-down puts it back
 * piece by piece.
 */
#pragma once
// The layer built-in tests' fixture: a game written by kvpack with layers of
// every kind (rm_a, entered as the current room), a second room whose tile
// map stays encoded in the data file until first used (rm_b) and a
// persistent room (rm_c); the layer built-ins registered; warnings captured;
// sprites, a sequence asset and the layer manager's switches reset.
#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/game/running_room.h"
#include "runtime/room/layer_function_shapes.h"
#include "runtime/room/tile_draw_hooks.h"
#include "runtime/run/room_change.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/room_invariants.h"
#include "tests/support/run_room_fixture.h"
#include "tests/support/sequence_test_support.h"

namespace layerfntest {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using kvtest::ErrorOf;
using V = kvtest::OwnedValue;
using namespace rooms::layerfn;  // reference tags

inline V Call(const char* name, std::vector<V> args) { return kvtest::CallBuiltin(name, args); }

// Nothing here checks that the index exists, so a test can also build a reference to something
// that is not there.
inline V TypedRef(int tag, int index) {
    V v;
    VXSetRef(&v.v, tag, index);
    return v;
}
inline V LayerRef(int id) { return TypedRef(kRefLayer, id); }
inline V SpriteRef(int index) { return TypedRef(kRefSprite, index); }

// (tag, index) of a reference value; (0, -99) for another kind.
inline std::pair<int, int> RefOf(const RValue& v) {
    if (KindOf(&v) != VALUE_REF) return {0, -99};
    // The tag is the upper 32 bits and the index the lower 32. The index goes through int32_t so
    // that a low half of 0xFFFFFFFF comes out as -1 and not as 4294967295.
    return {int(uint32_t(uint64_t(v.v64) >> 32)), int(int32_t(uint32_t(v.v64)))};
}
inline std::pair<int, int> RefOf(const V& v) { return RefOf(v.v); }
inline std::vector<std::pair<int, int>> Refs(const V& array) {
    std::vector<std::pair<int, int>> out;
    // A result that is not an array gives the single pair (0, -98), which a failed comparison
    // shows apart from (0, -99), an element that is not a reference.
    if (array.Kind() != VALUE_ARRAY) return {{0, -98}};
    for (int i = 0; i < array.v.pRefArray->length; ++i) out.push_back(RefOf(array.v.pRefArray->m_Array[i]));
    return out;
}
inline std::vector<double> Reals(const V& array) {
    if (array.Kind() != VALUE_ARRAY) return {-98};
    std::vector<double> out;
    // Takes val without looking at the element's kind, so it suits only arrays known to hold
    // reals.
    for (int i = 0; i < array.v.pRefArray->length; ++i) out.push_back(array.v.pRefArray->m_Array[i].val);
    return out;
}

// Tileset "ts": 16 x 8 pixel tiles, four tiles, image sprite 0 (32 x 16).
inline const char* kManifest = R"({
  "header": {"version": 17, "name": "layers"},
  "objects": ["ob_a", {"name": "ob_b", "parent": "ob_a"}, "ob_c"],
  "tilesets": [{"name": "ts", "tile_width": 16, "tile_height": 8, "tile_count": 4, "frames_per_tile": 1, "frames": [0, 1, 2, 3], "sprite": {"raw": 0}}],
  "rooms": [
    {"name": "rm_a", "width": 320, "height": 240,
     "instances": [{"id": 100001, "object": "ob_a", "x": 1, "y": 2}, {"id": 100002, "object": "ob_b", "x": 3, "y": 4},
                   {"id": 100003, "object": "ob_c"}],
     "layers": [
       {"name": "Background", "type": "background", "depth": 1000, "background": {"sprite": {"raw": 1}}},
       {"name": "Instances", "type": "instances", "depth": 0, "instances": [100001, 100002]},
       {"name": "Others", "type": "instances", "depth": 10, "instances": [100003]},
       {"name": "Assets", "type": "assets", "depth": -100,
        "tiles": [{"x": 16, "y": 32, "sprite": {"raw": 2}, "region": [0, 0, 16, 16]}],
        "sprites": [{"name": "spr", "sprite": {"raw": 1}, "x": 1, "y": 2}],
        "sequences": [{"name": "seq", "sequence": 0, "x": 3, "y": 4, "head": 1.5}],
        "particle_systems": [{"name": "ps", "system": 0, "x": 5, "y": 6}],
        "texts": [{"name": "txt", "x": 7, "y": 8, "font": {"raw": 0}, "text": "Hello"}]},
       {"name": "Tiles", "type": "tilemap", "depth": 50, "tileset": "ts", "width": 3, "height": 2,
        "cells": [1, 2, 3, 268435457, 0, 2]}
     ]},
    {"name": "rm_b",
     "layers": [{"name": "Map", "type": "tilemap", "depth": 5, "tileset": "ts", "width": 4, "height": 3,
                 "cells": [1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 2147483651]},
                {"name": "Plain", "type": "plain", "depth": 60}]},
    {"name": "rm_c", "persistent": true, "layers": [{"name": "Kept", "type": "plain", "depth": 7}]}
  ],
  "room_order": ["rm_a", "rm_b", "rm_c"]
})";

class LayerFns : public runtest::RunRoom {
protected:
    void SetUp() override {
        RunRoom::SetUp();
        ASSERT_TRUE(LoadGame(kManifest, {}));
        int index = -1;
        // Registered only if the name is not found yet, so that a function table kept from an
        // earlier test does not get the same rows twice.
        if (!Code_Function_Find("layer_get_id", &index)) rooms::CLayerManager::InitLayerFunctions();
        m_savedRel = rel_csol;
        rel_csol = &m_warnings;
        // A sprite's index is its place in this run of calls, and the manifest relies on it: 0 is
        // the tileset's image, 1 the background and "spr", 2 the tile. New sprites belong at the
        // end.
        AddSprite(32, 16, 1, {});                                   // 0: the tileset's image
        AddSprite(8, 8, 4, {});                                     // 1: four plain frames
        AddSprite(8, 8, 4, {{0, 2}, {2, 2}, {4, 2}, {6, 2}});       // 2: a four-keyframe frames track
        AddSprite(32, 16, 1, {});                                   // 3: the size of sprite 0
        AddSprite(8, 8, 1, {});                                     // 4: another size
        // The first sequence added, which the manifest's "seq" element refers to as 0.
        seqtest::AddSequence("seq", 10);
        EnterRoom(0);
    }
    void TearDown() override {
        rooms::g_LayerElementDeletedList.clear();
        rooms::CLayerManager::m_nTargetRoom = -1;
        rooms::CLayerManager::m_ForceDepth = false;
        rooms::CLayerManager::m_ForcedDepth = 0;
        // Keeps the low 31 bits. The last cell of rm_b's map, 2147483651, is 0x80000003, and
        // masking it this way leaves 3.
        rooms::CLayerManager::m_TiledataMask = 0x7FFFFFFF;
        rooms::Run_Room_List.clear();
        // Cleared here too, so that a test which stops early with errors suppressed does not
        // silence those after it.
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        // m_warnings is a member and dies with the fixture, so the global console pointer must
        // stop pointing at it before then.
        rel_csol = m_savedRel;
        RunRoom::TearDown();
        seqtest::ClearSequences();
        Font_Init();
        rooms::TileDraws_Recorded().clear();
    }

    // `count` fonts in the font table (plain fonts: only their indices matter here).
    static void SetFonts(int count) {
        // Starting over makes the indices count from this call's fonts and not from those of an
        // earlier one.
        Font_Init();
        for (int i = 0; i < count; ++i) Font_AddFont(new CFontKV());
    }

    static void AddSprite(int w, int h, int frames, std::vector<testsprites::FrameKey> keys) {
        CSprite& s = testsprites::Add();
        s.m_width = w;
        s.m_height = h;
        s.m_numFrames = frames;
        // A sprite given no keys is left without a frames track, which is what sets sprite 1 apart
        // from sprite 2.
        if (!keys.empty()) testsprites::FrameKeys(s, std::move(keys));
    }

    // Looks at m_live on each call; a reference kept across a room change may no longer be the
    // live room.
    rooms::CRoom& R() { return *m_live; }
    rooms::CLayer* Layer(const char* name) { return rooms::CLayerManager::GetLayerFromName(&R(), name); }
    // Ids of the live room's elements from the file (copies keep them).
    double Named(const char* name) {
        const rooms::CLayerElementBase* e = rooms::CLayerManager::GetElementFromName(&R(), name);
        // An unknown name gives -1 instead of a crash. Ids are returned as doubles, ready to be
        // passed as real arguments.
        return e ? e->m_id : -1;
    }
    double SpriteId() { return Named("spr"); }
    double TemplateSpriteId() { return SpriteId(); }
    double SequenceId() { return Named("seq"); }
    double ParticleId() { return Named("ps"); }
    double TextId() { return Named("txt"); }
    double TileId() {
        // The manifest gives the tile no name, so it is found by type: the first tile in the
        // Assets layer's list. The layer itself must exist, as its pointer is not checked.
        for (const rooms::CLayerElementBase* e = Layer("Assets")->m_elements.m_pFirst; e; e = e->m_pNext)
            if (e->m_type == rooms::eLayerElementType_Tile) return e->m_id;
        return -1;
    }
    double ElementIdOf(int instanceId) {
        // Starts as null because the pointer, not Find's result, is what decides whether the
        // instance has an element.
        rooms::CLayerInstanceElement* e = nullptr;
        R().m_Layers.m_InstanceElementLookup->Find(instanceId, e);
        return e ? e->m_id : -1;
    }
    // Goes through the built-in itself, so an answer that is not a reference shows up as -99, not
    // as the -1 of the other lookups.
    double TilemapId(const char* layer) { return RefOf(Call("layer_tilemap_get_id", {layer})).second; }

    kvtest::CaptureConsole m_warnings;

private:
    tagIConsole* m_savedRel = nullptr;
};

}  // namespace layerfntest
