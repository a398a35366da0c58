// UI element structs through the flexpanel built-ins: reading them (keys,
// defaults, errors), writing them back and reading that again; a node tree
// with layer elements inserted into a UI layer's tree making and placing its
// room-layer elements; what a UI layer's root refuses.
#include <gtest/gtest.h>

#include <string>

#include "runtime/flex/flexpanel.h"
#include "runtime/game/instance.h"
#include "runtime/room/layers.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/arguments.h"
#include "runtime/uilayer/uilayer.h"
#include "runtime/uilayer/uilayer_structs.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/run_room_fixture.h"

namespace {

using kvtest::ErrorOf;
using kvtest::OwnedValue;
using kv::uilayer::UILayers_List;

// The game has one sprite, one object and one font, so index 0 in the element structs below names
// each of them. In the padding list the first entry is the left side and the third the top, which
// is where the expected 5 and 7 come from.
const char* const kGame = R"({
  "sprites": [{"name": "spr", "generate": {"width": 8, "height": 4, "shape": "box"}}],
  "objects": [{"name": "ob", "sprite": "spr"}],
  "fonts": [{"name": "fnt", "file": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "size": 10}],
  "rooms": [{"name": "rm", "width": 64, "height": 64}],
  "ui_layers": [{"name": "ui", "padding": [5, 0, 7, 0], "children": [{"type": "sprite", "sprite": "spr"}]}]})";

// Each test runs in room 0 with the UI layers created, because inserted elements become elements
// of a layer in Run_Room.
class UIElementStructs : public runtest::RunRoom {
protected:
    void SetUp() override {
        RunRoom::SetUp();
        ASSERT_TRUE(LoadGame(kGame, {})) << gamedata::g_GameData.loadError;
        EnterRoom(0);
        // The layers come last: they need the loaded game's layer data and an entered room to put
        // their elements in.
        kv::uilayer::UILayers_Create();
        int index = -1;
        // Built-ins are registered only when a lookup by name fails, so a later test in the same
        // process does not register them again. The index is just the lookup's output and is not
        // used.
        if (!Code_Function_Find("flexpanel_create_node", &index)) InitYogaFunctions();
        if (!Code_Function_Find("layer_get_flexpanel_node", &index)) rooms::CLayerManager::InitLayerFunctions();
    }
    // Undoes SetUp in reverse: the UI layers go before the base fixture takes down the room that
    // holds their elements.
    void TearDown() override {
        kv::uilayer::UILayers_Destroy();
        RunRoom::TearDown();
    }
    // The arguments are taken by value, so a test can write them as a braced list.
    static OwnedValue Call(const char* name, std::vector<OwnedValue> args) { return kvtest::CallBuiltin(name, args); }
    // A node made from JSON text; its container's elements.
    static YGNode* Make(const std::string& json) {
        const OwnedValue ref = Call("flexpanel_create_node", {json});
        // The low 32 bits of the reference are the node's index in the flexpanel table; the mask
        // drops the rest.
        return FLEXPANEL_Node_At(int32_t(ref.v.v64 & 0xFFFFFFFF));
    }
    // The struct of a node made from the text (its own node stays unused).
    static OwnedValue JsonStruct(const std::string& json) {
        OwnedValue out;
        // The text goes through a real node and is written back, so the result has the form
        // FLEXPANEL_GetStruct gives, not just the keys in the text.
        FLEXPANEL_GetStruct(Make(json), &out.v);
        return out;
    }
    // Null for a node without a container, so tests check it before looking at elements.
    static const kv::uilayer::UILayerContainer* Box(YGNode* node) { return FLEXPANEL_Get_UILayer_Container(node); }
    // Wraps comma-separated entries: "7" becomes {"layerElements": [7]}, which is valid JSON whose
    // entry is not a struct.
    static std::string Elements(const std::string& list) { return R"({"layerElements": [)" + list + "]}"; }
};

TEST_F(UIElementStructs, ErrorsNameTheKeyAndKeepTheElementsBuiltBefore) {
    // Each entry is read second, after a valid sprite, so a fault in it can show whether the
    // sprite before it survives. The error text is compared whole.
    const struct {
        const char* entry;
        const char* error;
    } cases[] = {
        {R"({"spriteIndex": 0})", "Required key 'type' missing in flexpanel struct"},
        {R"({"type": "Button"})", "Unknown layer element type 'Button' in flexpanel element data"},
        {R"({"type": "Sprite", "spriteIndex": 0, "flexAnchor": "topleft"})",
         "Invalid enum constant 'topleft' in flexpanel struct"},
        {R"({"type": "Sprite"})", "Required key 'spriteIndex' missing in flexpanel struct"},
        {R"({"type": "Sprite", "spriteIndex": 0, "spriteScalex": 2})",
         "Unknown property 'spriteScalex' in flexpanel element data"},
        {R"({"type": "Instance", "instanceObjectIndex": 0, "instanceVariables": 3})",
         "'instanceVariables' in flexpanel element data must be a struct"},
        {"7", "flexpanel element data must be a struct"},
    };
    for (const auto& c : cases) {
        YGNode* node = nullptr;
        const std::string error =
            ErrorOf([&] { Call("flexpanel_create_node", {Elements(R"({"type": "Sprite", "spriteIndex": 0}, )" + std::string(c.entry))}); });
        EXPECT_EQ(error, c.error) << c.entry;
        // The call raised an error and returned no reference, so the node it had already made is
        // taken from the newest slot of the table.
        node = FLEXPANEL_Node_At(g_flexpanelCount - 1);
        ASSERT_NE(Box(node), nullptr) << c.entry;
        // The first entry stays; a misspelt key is found after its element is built.
        const size_t kept = std::string(c.entry).find("Scalex") != std::string::npos ? 2 : 1;
        EXPECT_EQ(Box(node)->elements().size(), kept) << c.entry;
    }
}

TEST_F(UIElementStructs, DefaultsAndRoundTrips) {
    // The ids, the order and the wrap mode are given values that differ from the defaults, to show
    // which are kept: order 5 is, instance id 4 is not, and wrap mode 2 reads as true.
    YGNode* node = Make(R"({"layerElements": [{"type": "Sprite", "spriteIndex": 0, "elementId": 9, "elementOrder": 5},
        {"type": "Instance", "instanceObjectIndex": 0, "instanceId": 4, "instanceVariables": {"hp": 3},
         "flexAnchor": "BottomRight", "flexStretchWidth": true},
        {"type": "Text", "textFontIndex": 0, "textText": "hi", "textWrapMode": 2}],
      "clipContent": true})");
    ASSERT_NE(node, nullptr);
    const auto* box = Box(node);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->elements().size(), 3u);
    EXPECT_TRUE(box->get_clip_content());
    // The casts here and below are unchecked: each index must match the position of that type in
    // the JSON list.
    const auto& sprite = static_cast<const kv::uilayer::UILayerSpriteGraphic&>(*box->elements()[0]);
    EXPECT_EQ(sprite.params().colour, 0xFFFFFFFFu) << "white and opaque";
    EXPECT_EQ(sprite.params().imageIndex, 0);
    // The order stays as given because this node is in no UI layer; insertion into one can change
    // it, as the next test shows.
    EXPECT_EQ(sprite.get_creation_order(), 5);
    const auto& inst = static_cast<const kv::uilayer::UILayerInstance&>(*box->elements()[1]);
    // Instances have defaults of their own: colour 0 and image index 1, against white and 0 for
    // the sprite.
    EXPECT_EQ(inst.params().colour, 0u);
    EXPECT_EQ(inst.params().imageIndex, 1);
    EXPECT_EQ(inst.params().instanceId, -1) << "a new id is taken";
    EXPECT_EQ(inst.flex().anchor, kv::uilayer::BottomRight);
    const auto& text = static_cast<const kv::uilayer::UILayerTextItem&>(*box->elements()[2]);
    EXPECT_TRUE(text.params().wrapMode);

    // Written and read again: the same settings.
    OwnedValue written;
    FLEXPANEL_GetStruct(node, &written.v);
    // The copy starts as an empty node, so whatever is found in it below came from the written
    // struct.
    YGNode* copy = FLEXPANEL_Create_Node(nullptr);
    ASSERT_TRUE(FLEXPANEL_Init_From_Struct(copy, &written.v)) << g_FLEXPANEL_InitError;
    const auto* again = Box(copy);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->elements().size(), 3u);
    EXPECT_TRUE(again->get_clip_content());
    const auto& inst2 = static_cast<const kv::uilayer::UILayerInstance&>(*again->elements()[1]);
    EXPECT_EQ(inst2.params().objectIndex, 0);
    EXPECT_EQ(inst2.flex().anchor, kv::uilayer::BottomRight);
    EXPECT_TRUE(inst2.flex().stretchWidth);
    // The variables must survive as a struct of their own, not only as a key, so hp is looked up
    // in the copy's.
    ASSERT_NE(inst2.params().variables, nullptr);
    const RValue* hp = inst2.params().variables->FindValue("hp");
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(hp->val, 3);
    const auto& text2 = static_cast<const kv::uilayer::UILayerTextItem&>(*again->elements()[2]);
    EXPECT_EQ(text2.get_text(), "hi");
    EXPECT_TRUE(text2.params().wrapMode);
    EXPECT_EQ(static_cast<const kv::uilayer::UILayerSpriteGraphic&>(*again->elements()[0]).params().colour,
              0xFFFFFFFFu);
}

TEST_F(UIElementStructs, InsertedIntoAUILayerItsElementsAreMadeAndPlaced) {
    const OwnedValue root = Call("layer_get_flexpanel_node", {"ui"});
    // Only the inner node has elements; the outer panel names none, yet it must get a container on
    // insertion too.
    YGNode* panel = Make(R"({"width": 20, "height": 10, "nodes": [{"width": 8, "height": 8,
        "layerElements": [{"type": "Sprite", "spriteIndex": 0, "spriteOffsetX": 1},
                          {"type": "Instance", "instanceObjectIndex": 0}]}]})");
    const rooms::CLayer* layer = UILayers_List()[0]->get_layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_elements.m_Count, 1);  // the layer's own sprite, creation order 10
    // The arguments are parent, child and position. At position 0 nothing lies before the panel,
    // so its origin is the padding alone.
    std::vector<OwnedValue> args = {OwnedValue(root.v), OwnedValue(), 0};
    SetUndefined(&args[1].v);
    VXSetRef(&args[1].v, kFlexPanelRefTag, FLEXPANEL_Get_Index(panel));
    kvtest::CallBuiltin("flexpanel_node_insert_child", args);
    // Every node got a container; the elements are on the layer, placed by
    // the layout the insertion ran (padding left 5, top 7).
    EXPECT_NE(Box(panel), nullptr);
    // The layer's own sprite plus the two inserted elements: 1 + 2 = 3.
    ASSERT_EQ(layer->m_elements.m_Count, 3);
    const auto* box = Box(YGNodeGetChild(panel, 0));
    const auto* s = static_cast<const rooms::CLayerSpriteElement*>(
        rooms::CLayerManager::GetElementFromID(rooms::Run_Room, box->elements()[0]->get_element_id()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_x, 5 + 1);
    EXPECT_EQ(s->m_y, 7);
    // The instance is found through the element's id, since the id in its params can be -1, as for
    // a newly read struct.
    const auto& inst = static_cast<const kv::uilayer::UILayerInstance&>(*box->elements()[1]);
    const CInstance* i = CInstance::Find(inst.get_instance_id());
    ASSERT_NE(i, nullptr);
    EXPECT_TRUE(i->m_Instflags & INSTANCE_FLAG_CREATE_STARTED) << "made with its events";
    EXPECT_EQ(i->i_x, 5);

    // The root: never deleted, its container never replaced.
    YGNode* rootNode = UILayers_List()[0]->get_flexpanel_node();
    std::vector<OwnedValue> del = {OwnedValue(root.v)};
    EXPECT_EQ(ErrorOf([&] { kvtest::CallBuiltin("flexpanel_delete_node", del); }),
              "The root node of a UI layer cannot be deleted");
    const OwnedValue data = JsonStruct(R"({"clipContent": true})");
    // For a root the refusal is a raised error, not a false return with g_FLEXPANEL_InitError set,
    // so it is caught with ErrorOf.
    EXPECT_EQ(ErrorOf([&] { FLEXPANEL_Init_From_Struct(rootNode, &data.v); }),
              "'layerElements' and 'clipContent' cannot be set on the root node of a UI layer");
    EXPECT_TRUE(Box(rootNode)->is_ui_layer());
    // A deleted panel node takes its box and its elements with it.
    YGNode* extra = Make(R"({"layerElements": [{"type": "Sprite", "spriteIndex": 0, "elementOrder": 3}]})");
    std::vector<OwnedValue> insert = {OwnedValue(root.v), OwnedValue(), 1};
    VXSetRef(&insert[1].v, kFlexPanelRefTag, FLEXPANEL_Get_Index(extra));
    kvtest::CallBuiltin("flexpanel_node_insert_child", insert);
    ASSERT_EQ(layer->m_elements.m_Count, 4);
    // Its creation orders moved below the layer's highest (10): 3 became 9.
    EXPECT_EQ(Box(extra)->elements()[0]->get_creation_order(), 9);
    // The room-layer element must carry the same order as the UI element it was made from.
    EXPECT_EQ(rooms::CLayerManager::GetElementFromID(rooms::Run_Room, Box(extra)->elements()[0]->get_element_id())->m_order, 9);
    std::vector<OwnedValue> gone = {OwnedValue(insert[1].v)};
    kvtest::CallBuiltin("flexpanel_delete_node", gone);
    // Back from 4 to 3. The pointer extra is not used after the delete.
    EXPECT_EQ(layer->m_elements.m_Count, 3);
    // A replaced panel goes with its room-layer elements.
    const OwnedValue empty = JsonStruct(R"({"layerElements": []})");
    // Only the inner node is set again, with an empty list; its two elements leave the layer, 3 -
    // 2 = 1, and the layer's own sprite remains.
    ASSERT_TRUE(FLEXPANEL_Init_From_Struct(YGNodeGetChild(panel, 0), &empty.v));
    EXPECT_EQ(layer->m_elements.m_Count, 1) << "no element of the replaced panel stays on the layer";
}

}  // namespace
