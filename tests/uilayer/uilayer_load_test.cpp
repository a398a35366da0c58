// The UI layers of a kvpack-written data file as the loader reads them:
// the trees, names, draw spaces and creation orders; the chunks it refuses
// (each naming the offset of the record at fault) and the node kinds it
// reports and skips; reloads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/flex/flexpanel.h"
#include "runtime/run/runtime_services.h"
#include "runtime/uilayer/uilayer.h"
#include "tests/support/capture_console.h"
#include "tests/support/kvpack_test_support.h"
#include "tests/support/loaded_game.h"

namespace {

using kv::uilayer::UILayer;
using kv::uilayer::UILayerContainer;
using kv::uilayer::UILayers_List;

// hud: a panel "bar" (a sprite, an unnamed panel with a text), then an
// instance; world (view space, hidden): one sprite.
const char* const kGame = R"({"bytecode": {}, "options": {"bits": [4, 9, 29]},
  "objects": [{"name": "ob"}],
  "sprites": [{"name": "spr", "generate": {"width": 8, "height": 8, "shape": "box"}}],
  "ui_layers": [
    {"name": "hud", "flex_direction": 2, "children": [
       {"type": "panel", "name": "bar", "width": 30, "height": "50%", "children": [
          {"type": "sprite", "name": "icon", "sprite": "spr"},
          {"type": "panel", "children": [{"type": "text", "font": null, "text": "hi"}]}]},
       {"type": "instance", "object": "ob", "x": 3}]},
    {"name": "world", "draw_space": "view", "visible": 0, "children": [{"type": "sprite", "sprite": "spr"}]}]})";

class UILayerLoad : public ::testing::Test {
protected:
    void SetUp() override { InstallRuntimeServices(); }
    void TearDown() override { kvtest::UnloadGame(); }

    // The image of kGame, and where its records lie.
    std::vector<uint8_t> Image() {
        return kvpack::WriteGame(kvtest::ReadTestManifest(kGame, "."));
    }
    static uint32_t U32(const std::vector<uint8_t>& im, uint32_t at) {
        uint32_t v;
        std::memcpy(&v, &im[at], 4);
        return v;
    }
    static void Put(std::vector<uint8_t>& im, uint32_t at, uint32_t v) { std::memcpy(&im[at], &v, 4); }
    // Loads a patched image; false with the load error.
    bool LoadImage(std::vector<uint8_t> image) {
        kvtest::UnloadGame();
        kvtest::LoadedGameImage() = std::move(image);
        return kvtest::ReadGameImage(kvtest::LoadedGameImage());
    }
    static std::vector<int> Orders(const UILayerContainer& box) {
        std::vector<int> out;
        box.visit_children([&](const UILayerContainer& c) {
            for (int o : Orders(c)) out.push_back(o);
        });
        for (const auto& e : box.elements()) out.push_back(e->get_creation_order());
        return out;
    }
};

TEST_F(UILayerLoad, TreesNamesSpacesAndCreationOrders) {
    ASSERT_TRUE(kvtest::LoadGame(kGame)) << gamedata::g_GameData.loadError;
    const auto& layers = UILayers_List();
    ASSERT_EQ(layers.size(), 2u);
    const UILayer& hud = *layers[0];
    EXPECT_EQ(hud.get_name(), "hud");
    EXPECT_EQ(hud.get_draw_space(), kv::uilayer::GUI_SPACE);
    EXPECT_EQ(layers[1]->get_draw_space(), kv::uilayer::VIEW_SPACE);
    EXPECT_STREQ(FLEXPANEL_Context(hud.get_flexpanel_node())->Name(), "hud");
    EXPECT_EQ(YGNodeStyleGetFlexDirection(hud.get_flexpanel_node()), YGFlexDirectionRow);
    // Depth first in child order: icon 10, the text 20, the instance 30;
    // the second layer starts again at 10.
    ASSERT_EQ(YGNodeGetChildCount(hud.get_flexpanel_node()), 1u);
    YGNode* bar = YGNodeGetChild(hud.get_flexpanel_node(), 0);
    EXPECT_STREQ(FLEXPANEL_Context(bar)->Name(), "bar");
    EXPECT_EQ(FLEXPANEL_Context(YGNodeGetChild(bar, 0))->Name(), nullptr) << "an unnamed panel has no name";
    EXPECT_EQ(YGNodeStyleGetWidth(bar).unit, YGUnitPoint);
    EXPECT_EQ(YGNodeStyleGetHeight(bar).unit, YGUnitPercent);
    EXPECT_EQ(hud.elements().size(), 1u);
    EXPECT_EQ(hud.elements()[0]->get_creation_order(), 30);
    const UILayerContainer* barBox = FLEXPANEL_Get_UILayer_Container(bar);
    ASSERT_NE(barBox, nullptr);
    EXPECT_EQ(Orders(*barBox), (std::vector<int>{20, 10}));  // children first, then own elements
    EXPECT_EQ(Orders(*layers[1]), (std::vector<int>{10}));
    // The name lookup is exact.
    EXPECT_EQ(kv::uilayer::UILayers_Get_By_Name("hud"), &hud);
    EXPECT_EQ(kv::uilayer::UILayers_Get_By_Name("HUD"), nullptr);
}

TEST_F(UILayerLoad, ReloadAfterDestroyBuildsTheSameLayersOnNewNodes) {
    ASSERT_TRUE(kvtest::LoadGame(kGame)) << gamedata::g_GameData.loadError;
    YGNode* old = UILayers_List()[0]->get_flexpanel_node();
    const int index = FLEXPANEL_Get_Index(old);
    kv::uilayer::UILayers_Destroy();
    EXPECT_TRUE(UILayers_List().empty());
    // The old root stays a plain node: no container, still in the table.
    EXPECT_EQ(FLEXPANEL_Node_At(index), old);
    EXPECT_EQ(FLEXPANEL_Get_UILayer_Container(old), nullptr);
    EXPECT_EQ(FLEXPANEL_Get_UILayer_Container(YGNodeGetChild(old, 0)), nullptr);
    kv::uilayer::UILayers_Reload();
    ASSERT_EQ(UILayers_List().size(), 2u);
    EXPECT_NE(UILayers_List()[0]->get_flexpanel_node(), old);
    EXPECT_EQ(UILayers_List()[0]->get_name(), "hud");
    EXPECT_EQ(Orders(*UILayers_List()[0]), (std::vector<int>{20, 10, 30}));
}

TEST_F(UILayerLoad, NoChunkOrNoLayersGivesNone) {
    ASSERT_TRUE(kvtest::LoadGame());
    EXPECT_TRUE(UILayers_List().empty());
    kv::uilayer::UILayers_Reload();
    EXPECT_TRUE(UILayers_List().empty());
    ASSERT_TRUE(kvtest::LoadGame(R"({"bytecode": {}, "ui_layers": []})"));
    EXPECT_TRUE(UILayers_List().empty());
}

// Each fault of the chunk fails the load, naming the record's offset.
TEST_F(UILayerLoad, MalformedChunksAreRefusedNamingTheRecord) {
    const std::vector<uint8_t> good = Image();
    const uint32_t p = kvtest::ChunkAt(good, "UILR");
    ASSERT_NE(p, 0u);
    const uint32_t root = U32(good, p + 4), data = U32(good, root + 4);
    const uint32_t bar = U32(good, root + 12), inner = U32(good, bar + 16), text = U32(good, inner + 12);
    auto hex = [](uint32_t v) {
        char t[16];
        std::snprintf(t, sizeof t, "0x%x", v);
        return std::string(t);
    };
    struct Case {
        const char* what;
        uint32_t at, value;
        std::string named;
    } cases[] = {
        {"root of another kind", root, 1, hex(root)},
        {"root without data", root + 4, 0, hex(root)},
        {"layer without a name", data, 0, hex(data)},
        {"draw space 3", data + 4, 3, hex(data)},
        {"panel without data", bar + 4, 0, hex(bar)},
        {"text without a text", text + 12 + 40, 0, hex(text)},
        {"a child leading back to its ancestor", inner + 12, bar, hex(bar)},
        {"a child outside the file", bar + 12, uint32_t(good.size() + 100), hex(uint32_t(good.size() + 100))},
        {"a count past the file", bar + 8, 0x40000000, "count of 1073741824"},
        {"a layer count past the file", p, 0x1000, "count of 4096"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        Put(bad, c.at, c.value);
        EXPECT_FALSE(LoadImage(bad)) << c.what;
        EXPECT_NE(gamedata::g_GameData.loadError.find(c.named), std::string::npos)
            << c.what << ": " << gamedata::g_GameData.loadError;
        EXPECT_TRUE(UILayers_List().empty()) << c.what;
    }
}

TEST_F(UILayerLoad, OtherNodeKindsAreReportedAndSkippedAndRootOffsetZeroIsSkipped) {
    std::vector<uint8_t> image = Image();
    const uint32_t p = kvtest::ChunkAt(image, "UILR");
    const uint32_t root = U32(image, p + 4), bar = U32(image, root + 12), icon = U32(image, bar + 12);
    Put(image, icon, 2);        // the sprite becomes kind 2
    Put(image, p + 4, 0);       // the first layer is gone: the second is the only one
    kvtest::CaptureConsole console;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    const bool ok = LoadImage(image);
    dbg_csol = saved;
    ASSERT_TRUE(ok) << gamedata::g_GameData.loadError;
    ASSERT_EQ(UILayers_List().size(), 1u);
    EXPECT_EQ(UILayers_List()[0]->get_name(), "world");
    // The first layer's node kind 2 was not read (its root offset is 0); the
    // same patch with the root kept reports it.
    image = Image();
    Put(image, icon, 7);
    console.text.clear();
    dbg_csol = &console;
    const bool again = LoadImage(image);
    dbg_csol = saved;
    ASSERT_TRUE(again) << gamedata::g_GameData.loadError;
    EXPECT_NE(console.text.find("Unexpected node type 7 in UILR chunk\n"), std::string::npos) << console.text;
    EXPECT_EQ(Orders(*UILayers_List()[0]), (std::vector<int>{10, 20})) << "the skipped node takes no order";
}

}  // namespace
