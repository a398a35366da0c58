// room_get_info (stored and live rooms, options, every element kind, tile
// words through the data file's run-length packets) and room_duplicate.
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/draw/camera.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/gamelib/resource_functions.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/resource_fixture.h"

namespace {

using V = kvtest::OwnedValue;
using kvtest::ErrorOf;

using restest::Call;
using restest::Ref;
// Passed in an argument list to skip an option: the call then behaves as if that option had not
// been given, so a later one can be set alone.
V Undefined() { return V(); }

// Member `name` of a struct value, null when absent.
const RValue* Member(const RValue& s, const char* name) {
    // The kind is masked before the comparison because the field can hold other bits too. Anything
    // that is not a struct, or has no object behind it, gives null just as an absent member does.
    if ((s.kind & KIND_MASK) != VALUE_OBJECT || !s.pObj) return nullptr;
    return s.pObj->FindValue(name);
}
// Checks neither kind nor bounds, so the value must be an array and i must be below its Length.
const RValue& At(const RValue& array, int i) { return array.pRefArray->m_Array[i]; }
// Gives -1 for null or a non-array, which keeps an empty array (0) apart from a list reported as
// the real 0. A loop bounded by this result simply does not run in either case.
int Length(const RValue* array) {
    return array && (array->kind & KIND_MASK) == VALUE_ARRAY ? array->pRefArray->length : -1;
}
// 0xFFFF stands for a missing member, so a kind check on one fails as an ordinary mismatch instead
// of reading through null.
uint32_t KindAt(const RValue* v) { return v ? v->kind & KIND_MASK : 0xFFFF; }
// Splits a packed reference into its type tag (high 32 bits) and its signed index (low 32 bits).
// For example 0x01000000FFFFFFFF gives {0x01000000, -1}. The value must not be null.
std::pair<uint32_t, int32_t> RefParts(const RValue* v) {
    return {uint32_t(uint64_t(v->v64) >> 32), int32_t(uint32_t(v->v64))};
}
// The element of the layer named `layer` at position i.
const RValue* Element(const RValue& info, const char* layer, int i) {
    // The first layer with the wanted name decides the answer. Null comes back when there is no
    // layer list, no such layer, or no element at i, so callers can use null as the end of a walk
    // over the elements.
    const RValue* layers = Member(info, "layers");
    for (int l = 0; l < Length(layers); ++l) {
        const RValue* name = Member(At(*layers, l), "name");
        if (name && std::string(RValueText(name)) == layer) {
            const RValue* elements = Member(At(*layers, l), "elements");
            return i < Length(elements) ? &At(*elements, i) : nullptr;
        }
    }
    return nullptr;
}

// Room "rm": views (0 follows nothing, 1 follows ob_b), three stored
// instances, layers of every kind, a 3x2 tile map stored as a run of four
// 7s and two literals, an effect layer. Slot 1 is empty; "rm_bare" has
// no layers.
constexpr char kGame[] = R"({
  "code_names": ["kvl_Room_rm_Create", "kvl_RoomInstance_100001_Create"],
  "objects": ["ob_a", "ob_b"],
  "tilesets": [{"name": "ts", "tile_count": 2, "frames": [0, 1]}],
  "rooms": [
    {"name": "rm", "width": 800, "height": 600, "creation_code": true, "persistent": true, "enable_views": true,
     "physics": {"enabled": true, "gravity": [3, -2], "pixels_to_metres": 0.25},
     "views": [{"visible": true, "view": [10, 20, 400, 300], "port": [0, 0, 800, 600]},
               {"follow": "ob_b"}],
     "instances": [{"object": "ob_a", "x": 5, "y": -7, "creation_code": true, "scale": [2, 0.5], "colour": "#00FF0000"},
                   {"object": "ob_b", "x": 100, "y": 200}],
     "layers": [
       {"name": "Back", "type": "background", "depth": 1000,
        "background": {"sprite": {"raw": 4}, "htiled": true, "colour": "#FFFF0000", "image_index": 1}},
       {"name": "Inst", "id": 7, "type": "instances", "depth": 0, "instances": [100001, 100002]},
       {"name": "Assets", "type": "assets", "depth": -100,
        "tiles": [{"x": 16, "y": 32, "sprite": {"raw": 2}, "region": [4, 8, 16, 16], "scale": [1, 2]}],
        "sprites": [{"name": "spr", "sprite": {"raw": 3}, "x": 1, "y": 2, "image_index": 2, "angle": 90}],
        "sequences": [{"name": "seq", "sequence": 0, "x": 3.75, "y": 4, "head": 1.5, "speed": 2}],
        "particle_systems": [{"name": "ps", "system": 1, "x": 5, "y": 6}],
        "texts": [{"x": 7, "y": 8, "font": {"raw": 0}, "text": "Hello", "line_spacing": 4, "frame": [100, 50],
                   "wrap": true}]},
       {"name": "Tiles", "type": "tilemap", "depth": 50, "tileset": "ts", "width": 3, "height": 2,
        "cells": [7, 7, 7, 7, 1, 2]},
       {"name": "Fx", "type": "effect", "depth": 70,
        "effect": {"type": "fx_tint", "enabled": true,
                   "properties": [{"type": "real", "name": "g_Amount", "value": "0.5"}]}}]},
    null,
    {"name": "rm_bare"}],
  "room_order": ["rm", "rm_bare"]})";

// Loads the data above afresh for each test, so a test may change the stored rooms. No room is
// running until a test calls GoLive.
class RoomFns : public restest::ResourceFixture {
protected:
    // The base set-up has to come first. The two code names are the same, in the same order, as
    // code_names in the data. A failed load is fatal here, so the test body is then not run.
    void SetUp() override {
        ResourceFixture::SetUp();
        SetCode({"kvl_Room_rm_Create", "kvl_RoomInstance_100001_Create"});
        ASSERT_TRUE(Load(kGame));
    }
    // The globals are cleared before the delete so that they never point at a freed room. Tests
    // that did not call GoLive delete a null pointer, which does nothing. The error flag is reset
    // so that a failure provoked in one test does not carry into the next, and the base class is
    // torn down last.
    void TearDown() override {
        rooms::Run_Room = nullptr;
        Current_Room = -1;
        delete m_live;
        Code_Error_Occured = false;
        ResourceFixture::TearDown();
    }
    // A running copy of room 0 made current.
    rooms::CRoom* GoLive() {
        // The fixture owns the copy and frees it in TearDown. There is one slot for it, so call
        // this at most once in a test.
        m_live = new rooms::CRoom();
        m_live->Assign(rooms::Room_Data(0), false);
        rooms::Run_Room = m_live;
        Current_Room = 0;
        return m_live;
    }
    // Built from the tag and index 0 alone, before SetUp has loaded any room.
    const V rm = Ref(kAssetRefTag + kAssetRoom, 0);
    rooms::CRoom* m_live = nullptr;
};

TEST_F(RoomFns, StoredRoomRootViewsAndInstances) {
    const V info = Call("room_get_info", {rm});
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    const RValue& s = info.v;
    EXPECT_EQ(Member(s, "width")->val, 800);
    EXPECT_EQ(KindAt(Member(s, "persistent")), VALUE_BOOL);
    EXPECT_EQ(Member(s, "persistent")->val, 1);
    // Creation code is reported as a script number: the code's index raised by
    // VX_SCRIPT_INDEX_BASE.
    EXPECT_EQ(Member(s, "creationCode")->val, VX_SCRIPT_INDEX_BASE + rooms::Room_Data(0)->m_pCreationCode->m_codeIndex);
    EXPECT_EQ(Member(s, "physicsGravityY")->val, -2);
    EXPECT_EQ(Member(s, "physicsPixToMeters")->val, 0.25);
    EXPECT_EQ(KindAt(Member(s, "enableViews")), VALUE_BOOL);

    const RValue* views = Member(s, "views");
    // The data describes two views, yet all eight are reported.
    ASSERT_EQ(Length(views), 8);
    EXPECT_EQ(Member(At(*views, 0), "wview")->val, 400);
    EXPECT_EQ(Member(At(*views, 0), "hport")->val, 600);
    const RValue* follow = Member(At(*views, 0), "object");
    // The followed object is a plain 64-bit integer, not a reference value, though it is packed
    // like one: tag in the high half, object index in the low half. Following nothing is index -1,
    // hence the low half of all ones.
    EXPECT_EQ(KindAt(follow), VALUE_INT64);
    EXPECT_EQ(uint64_t(follow->v64), 0x01000000FFFFFFFFull) << "following nothing";
    EXPECT_EQ(uint64_t(Member(At(*views, 1), "object")->v64), 0x0100000000000001ull) << "object ob_b";
    EXPECT_EQ(Member(At(*views, 0), "cameraID")->val, rooms::Room_Data(0)->m_views[0]->cameraId);

    const RValue* instances = Member(s, "instances");
    ASSERT_EQ(Length(instances), 2);
    const RValue& first = At(*instances, 0);
    EXPECT_EQ(std::string(RValueText(Member(first, "object_index"))), "ob_a");
    EXPECT_EQ(Member(first, "y")->val, -7);
    EXPECT_EQ(Member(first, "xscale")->val, 2);
    // The colour digits FF0000 come out as 255, which is 0x0000FF: the first and last colour bytes
    // have changed places.
    EXPECT_EQ(Member(first, "colour")->val, 255);
    EXPECT_GE(Member(first, "creation_code")->val, VX_SCRIPT_INDEX_BASE);
    EXPECT_EQ(Member(At(*instances, 1), "creation_code")->val, -1) << "an entry without code";
    // The id pairs the instance tag with the id held by the stored entry, not with its position in
    // the list.
    EXPECT_EQ(RefParts(Member(first, "id")), std::make_pair(0x4000001u, int32_t(rooms::Room_Data(0)->Stored(0)->id)));
}

TEST_F(RoomFns, OptionsLeaveOutTheirMembers) {
    // One call and the members expected in its result. The flags are in the order of the options
    // that follow the room argument.
    struct Case {
        std::vector<V> args;
        bool views, instances, layers, elements, tiles;
    };
    const V f = V::Bool(false);
    // Each row switches off one option by its position. The later members are nested in the
    // earlier ones: without layers there are no elements, and without elements there are no tile
    // words, so rows four and five lose more than the one they name.
    const Case cases[] = {
        {{rm}, true, true, true, true, true},
        {{rm, f}, false, true, true, true, true},
        {{rm, Undefined(), f}, true, false, true, true, true},
        {{rm, Undefined(), Undefined(), f}, true, true, false, false, false},
        {{rm, V::Bool(true), V::Bool(true), V::Bool(true), f}, true, true, true, false, false},
        {{rm, Undefined(), Undefined(), Undefined(), Undefined(), f}, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        const V info = Call("room_get_info", c.args);
        // The argument count runs from 1 to 6 without repeats, so it identifies the failing row.
        SCOPED_TRACE(c.args.size());
        EXPECT_EQ(Member(info.v, "views") != nullptr, c.views);
        EXPECT_EQ(Member(info.v, "instances") != nullptr, c.instances);
        EXPECT_EQ(Member(info.v, "layers") != nullptr, c.layers);
        // With layers or elements left out this is null, which is what the elements flag is
        // compared with.
        const RValue* tiles = Element(info.v, "Tiles", 0);
        EXPECT_EQ(tiles != nullptr, c.elements);
        if (tiles) {
            EXPECT_EQ(Member(*tiles, "tiles") != nullptr, c.tiles);
        }
    }
}

TEST_F(RoomFns, LayersAndEveryElementKind) {
    const V info = Call("room_get_info", {rm});
    const RValue* layers = Member(info.v, "layers");
    // The data defines five layers.
    ASSERT_GE(Length(layers), 5);
    const RValue* inst = Element(info.v, "Inst", 0);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(Member(*inst, "type")->val, 2);
    // Only the tag is compared; the index half depends on the instance id.
    EXPECT_EQ(RefParts(Member(*inst, "inst_id")).first, 0x4000001u);

    const RValue* back = Element(info.v, "Back", 0);
    ASSERT_NE(back, nullptr);
    // The raw sprite number 4 from the data is kept as the index, under the sprite tag.
    EXPECT_EQ(RefParts(Member(*back, "sprite_index")), std::make_pair(0x1000001u, 4));
    EXPECT_EQ(KindAt(Member(*back, "htiled")), VALUE_BOOL);
    EXPECT_EQ(Member(*back, "image_index")->val, 1);

    // Assets: tiles, sprites, sequences, particle systems, texts as read.
    std::vector<int> types;
    // The walk stops at the first null from Element. The types are sorted afterwards, so the order
    // in which the layer lists its elements does not matter.
    for (int i = 0; const RValue* e = Element(info.v, "Assets", i); ++i) types.push_back(int(Member(*e, "type")->val));
    std::sort(types.begin(), types.end());
    // One element of each kind, which also guarantees that every case of the switch below is
    // reached.
    EXPECT_EQ(types, (std::vector<int>{4, 6, 7, 8, 9}));
    for (int i = 0; const RValue* e = Element(info.v, "Assets", i); ++i) {
        switch (int(Member(*e, "type")->val)) {
        case 4:
            EXPECT_EQ(std::string(RValueText(Member(*e, "name"))), "spr");
            EXPECT_EQ(Member(*e, "image_angle")->val, 90);
            break;
        case 7:
            EXPECT_EQ(Member(*e, "name"), nullptr) << "an element without a name has no name member";
            // The first number of region [4, 8, 16, 16]; the y scale below is the second of [1,
            // 2].
            EXPECT_EQ(Member(*e, "xo")->val, 4);
            EXPECT_EQ(Member(*e, "image_yscale")->val, 2);
            break;
        case 8:
            EXPECT_EQ(RefParts(Member(*e, "seq_id")).first, 0x1000009u);
            EXPECT_EQ(Member(*e, "x")->val, 3) << "truncated";
            // The head position is cut to a whole number as well: 1.5 becomes 1.
            EXPECT_EQ(Member(*e, "head_position")->val, 1);
            break;
        case 6: EXPECT_EQ(RefParts(Member(*e, "ps")), std::make_pair(0x100000Bu, 1)); break;
        case 9:
            EXPECT_EQ(Member(*e, "line_spacing")->val, 4);
            EXPECT_EQ(std::string(RValueText(Member(*e, "text"))), "Hello");
            EXPECT_EQ(Member(*e, "frame_width")->val, 100);
            EXPECT_EQ(KindAt(Member(*e, "wrap")), VALUE_BOOL);
            break;
        }
    }

    const RValue* tiles = Element(info.v, "Tiles", 0);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(RefParts(Member(*tiles, "tileset_index")), std::make_pair(0x100000Du, 0));
    const RValue* words = Member(*tiles, "tiles");
    ASSERT_EQ(Length(words), 6) << "the run of four and the two literals expanded";
    std::vector<int64_t> got;
    for (int i = 0; i < 6; ++i) {
        // Tile words are 64-bit integers, so they are read from v64 and not from val.
        EXPECT_EQ(KindAt(&At(*words, i)), VALUE_INT64);
        got.push_back(At(*words, i).v64);
    }
    EXPECT_EQ(got, (std::vector<int64_t>{7, 7, 7, 7, 1, 2}));

    for (int l = 0; l < Length(layers); ++l) {
        const RValue& layer = At(*layers, l);
        // Layers are told apart by name, so their order is not assumed. Every layer but Fx must
        // lack effectInfo altogether.
        if (std::string(RValueText(Member(layer, "name"))) != "Fx") {
            EXPECT_EQ(Member(layer, "effectInfo"), nullptr);
            continue;
        }
        const RValue* fx = Member(layer, "effectInfo");
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(std::string(RValueText(Member(*fx, "name"))), "fx_tint");
        const RValue* params = Member(*fx, "effectParams");
        ASSERT_EQ(Length(params), 1);
        EXPECT_EQ(std::string(RValueText(Member(At(*params, 0), "name"))), "g_Amount");
        // The data holds the value as the text "0.5"; it is reported as a number, inside an array
        // even though there is only one.
        EXPECT_EQ(At(*Member(At(*params, 0), "values"), 0).val, 0.5);
        // No shader is shown by index -1 under the shader tag, while the effect member next to it
        // is a plain -1.
        EXPECT_EQ(RefParts(Member(layer, "shaderID")), std::make_pair(0x1000008u, -1));
        EXPECT_EQ(Member(layer, "effect")->val, -1);
        EXPECT_EQ(Member(layer, "elements")->val, 0) << "no elements: the real 0";
    }

    // The parameters of an effect are an array even when there are none.
    rooms::CLayerEffectInfo* fx =
        rooms::CLayerManager::GetLayerFromName(rooms::Room_Data(0), "Fx")->m_pEffectInfo;
    ASSERT_NE(fx, nullptr);
    // The count is changed in the stored room itself, just for the one call, and put back before
    // any check can leave the test.
    const int32_t count = fx->m_numParams;
    fx->m_numParams = 0;
    const V bare = Call("room_get_info", {rm});
    fx->m_numParams = count;
    // Counted so that the loop cannot pass by finding no effect layer at all.
    int effects = 0;
    for (int l = 0; l < Length(Member(bare.v, "layers")); ++l) {
        if (const RValue* info = Member(At(*Member(bare.v, "layers"), l), "effectInfo")) {
            ++effects;
            EXPECT_EQ(KindAt(Member(*info, "effectParams")), VALUE_ARRAY);
            // Length would be -1 for the real 0 that other empty lists give, so 0 here means a
            // true empty array.
            EXPECT_EQ(Length(Member(*info, "effectParams")), 0);
        }
    }
    EXPECT_EQ(effects, 1);
}

TEST_F(RoomFns, EmptyListsAndMissingRooms) {
    // Index 2 is the room without layers or instances. Its empty lists come back as the real 0, so
    // a reader must check the kind before indexing.
    const V bare = Call("room_get_info", {Ref(kAssetRefTag + kAssetRoom, 2)});
    EXPECT_EQ(KindAt(Member(bare.v, "layers")), VALUE_REAL);
    EXPECT_EQ(Member(bare.v, "layers")->val, 0);
    EXPECT_EQ(Member(bare.v, "instances")->val, 0);
    // An empty slot inside the room list quietly gives undefined, whereas index 9, past the three
    // entries, raises an error.
    EXPECT_EQ(Call("room_get_info", {Ref(kAssetRefTag + kAssetRoom, 1)}).Kind(), VALUE_UNDEFINED) << "empty slot";
    EXPECT_NE(ErrorOf([] { Call("room_get_info", {Ref(kAssetRefTag + kAssetRoom, 9)}); }).find("invalid reference"),
              std::string::npos);
}

TEST_F(RoomFns, LiveInfoReportsTheRunningRoom) {
    rooms::CRoom* live = GoLive();
    // The extra layer and the new width go into the running copy alone, so each result shows which
    // room it was read from.
    rooms::CLayerManager::AddLayer(live, 5, "added");
    live->m_width = 1234;
    auto layerNames = [](const V& info) {
        std::vector<std::string> names;
        const RValue* layers = Member(info.v, "layers");
        // Each name is copied into a std::string, so the list does not depend on the info value
        // staying alive.
        for (int l = 0; l < Length(layers); ++l) names.push_back(RValueText(Member(At(*layers, l), "name")));
        return names;
    };
    const V f = V::Bool(false);
    // The live option is the seventh argument; the five before it are left undefined to keep their
    // defaults.
    const V live_ = Call("room_get_info", {rm, Undefined(), Undefined(), Undefined(), Undefined(), Undefined(),
                                          V::Bool(true)});
    const V stored = Call("room_get_info", {rm, Undefined(), Undefined(), Undefined(), Undefined(), Undefined(), f});
    EXPECT_EQ(Member(live_.v, "width")->val, 1234);
    EXPECT_EQ(Member(stored.v, "width")->val, 800);
    const auto liveNames = layerNames(live_), storedNames = layerNames(stored);
    EXPECT_EQ(liveNames.size(), storedNames.size() + 1);
    EXPECT_NE(std::find(liveNames.begin(), liveNames.end(), "added"), liveNames.end());

    // Live for a room that is not running and has no live copy: the stored room.
    const V other = Call("room_get_info", {Ref(kAssetRefTag + kAssetRoom, 2), Undefined(), Undefined(), Undefined(),
                                           Undefined(), Undefined(), V::Bool(true)});
    // The running copy of room 0 has layers, so a real 0 here shows that it was not reported in
    // place of room 2.
    EXPECT_EQ(Member(other.v, "layers")->val, 0);
}

TEST_F(RoomFns, DuplicateCopiesAndReleasesItsCameras) {
    CCamera* camera = g_CM.CreateCamera();
    ASSERT_NE(camera, nullptr);
    // Gives view 0 of the stored room a camera, so that the duplicate has one to copy.
    Call("room_set_camera", {rm, 0, camera->GetID()});
    const V copy = Call("room_duplicate", {rm});
    ASSERT_EQ(copy.Kind(), VALUE_REF);
    // The result refers to the new room by its index in the room table, through which the copy is
    // then looked up.
    const int index = RefParts(&copy.v).second;
    EXPECT_EQ(RefParts(&copy.v).first, uint32_t(kAssetRefTag + kAssetRoom));
    const rooms::CRoom* room = rooms::Room_Data(index);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->m_width, 800);
    EXPECT_EQ(room->StoredCount(), 2u);
    const int cloned = room->m_views[0]->cameraId;
    // The copied view must name a camera that exists. The null check comes before the flag is read
    // through the pointer.
    ASSERT_NE(cloned, -1);
    ASSERT_NE(g_CM.GetCamera(cloned), nullptr);
    EXPECT_FALSE(g_CM.GetCamera(cloned)->m_roomClone) << "ending a room must not destroy it";
    const V info = Call("room_get_info", {copy});
    // The second result is a temporary that lives to the end of the full expression, long enough
    // for Length to read it.
    EXPECT_EQ(Length(Member(info.v, "layers")), Length(Member(Call("room_get_info", {rm}).v, "layers")));

    const V none = Call("room_duplicate", {Ref(kAssetRefTag + kAssetRoom, 1)});
    // Duplicating an empty slot still gives a room reference, but with index -1, unlike
    // room_get_info, which gives undefined for the same slot.
    EXPECT_EQ(RefParts(&none.v), std::make_pair(uint32_t(kAssetRefTag + kAssetRoom), -1));
}

}  // namespace
