// UI layers drawn on the surfaceless EGL context (64 x 64): sprites at the
// rectangles their boxes give them (computed apart in Python from the box
// and anchor formulas), clipped by clipping boxes, stretched and tiled; the
// GUI and view passes laying out only their own layers; an invisible layer
// laid out once; leaf boxes measured by their elements.
#include <gtest/gtest.h>

#include <sstream>

#include "runtime/draw/scene/frame_draw.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/room/layers.h"
#include "runtime/uilayer/uilayer.h"
#include "tests/support/python_oracle.h"
#include "tests/support/run_room_gl_fixture.h"

namespace {

using kv::uilayer::UILayers_List;

// hud (GUI, row, padding 2): panel a (20 x 30, right margin 4, clipping)
// with an 8 x 8 white sprite in its middle and one at x offset 16 (cut by
// the panel's right edge); panel b (24 x 24) with a sprite stretched over
// it; panel c (8 x 20) with a sprite tiled vertically. labels (GUI): a
// 12 x 16 clipping panel at (2, 40) with a wider text. world (view space,
// hidden): one sprite.
const char* const kGame = R"({
  "sprites": [{"name": "white", "generate": {"width": 8, "height": 8,
               "shapes": [{"rect": [0, 0, 8, 8], "fill": "#FFFFFF"}]}},
              {"name": "dot", "generate": {"width": 8, "height": 4,
               "shapes": [{"rect": [0, 0, 8, 2], "fill": "#FFFFFF"}]}}],
  "fonts": [{"name": "fnt", "file": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "size": 12}],
  "rooms": [{"name": "rm", "width": 64, "height": 64}],
  "room_order": ["rm"],
  "ui_layers": [
    {"name": "hud", "flex_direction": 2, "padding": [2, 2, 2, 2], "children": [
      {"type": "panel", "name": "a", "width": 20, "height": 30, "margin": [0, 4, 0, 0], "clip_content": 1,
       "children": [{"type": "sprite", "sprite": "white", "anchor": 4},
                    {"type": "sprite", "sprite": "white", "x": 16}]},
      {"type": "panel", "name": "b", "width": 24, "height": 24,
       "children": [{"type": "sprite", "sprite": "white", "stretch_width": 1, "stretch_height": 1}]},
      {"type": "panel", "name": "c", "width": 8, "height": 20, "margin": [2, 0, 0, 0],
       "children": [{"type": "sprite", "sprite": "dot", "tile_v": 1}]}]},
    {"name": "labels", "padding": [2, 0, 40, 0], "children": [
      {"type": "panel", "name": "d", "width": 12, "height": 16, "clip_content": 1,
       "children": [{"type": "text", "font": "fnt", "text": "MMMM"}]}]},
    {"name": "world", "draw_space": "view", "visible": 0, "children": [
      {"type": "panel", "name": "leaf", "children": [{"type": "sprite", "sprite": "white", "scale": [2, 2]}]},
      {"type": "panel", "name": "empty"}]}]})";

// The boxes and sprite rectangles by the layout's formulas: a row of
// fixed-size boxes after the padding and margins; anchor 4 at
// (right - left + 1) / 2 + left; inclusive rectangles; a clip is the box.
const char* const kOracle = R"(
pad = 2
def box(left, top, w, h): return (left, top, left + w - 1, top + h - 1)
a = box(pad, pad, 20, 30)
b = box(a[2] + 1 + 4, pad, 24, 24)
c = box(b[2] + 1 + 2, pad, 8, 20)
mid = ((a[2] - a[0] + 1) * 0.5 + a[0], (a[3] - a[1] + 1) * 0.5 + a[1])
s1 = (mid[0], mid[1], mid[0] + 7, mid[1] + 7)
s2 = (a[0] + 16, a[1], min(a[0] + 16 + 7, a[2]), a[1] + 7)   # cut by a's clip
s3 = b                                                       # stretched over b
print(*[int(v) for v in s1 + s2 + s3 + a + b + c])
)";

class UILayerDraw : public runtest::RunRoomGL {
protected:
    void SetUp() override {
        RunRoomGL::SetUp();
        StartRoom(kGame, {});
        if (HasFatalFailure()) return;
        ASSERT_EQ(UILayers_List().size(), 3u);
        kv::uilayer::UILayers_Create();
    }
    void TearDown() override {
        kv::uilayer::UILayers_Destroy();
        RunRoomGL::TearDown();
    }
    static kv::uilayer::UILayer& Layer(int i) { return *UILayers_List()[size_t(i)]; }
    static YGNode* Node(const char* name) {
        for (const auto& l : UILayers_List())
            if (YGNode* n = FLEXPANEL_Find_Child(l->get_flexpanel_node(), name, 0)) return n;
        return nullptr;
    }
};

TEST_F(UILayerDraw, SpritesLieInTheirBoxesClippedStretchedAndTiled) {
    std::istringstream oracle(kvtest::Python(kOracle));
    int r[24];
    for (int& v : r) ASSERT_TRUE(oracle >> v);
    const int *s1 = r, *s2 = r + 4, *s3 = r + 8, *a = r + 12, *c = r + 20;
    Draw_Room();
    Graphics::Flush();
    const kvtest::SImage image = GlContext::ReadBack();
    auto white = [&](int x, int y) { return (image.Pixel(x, y) & 0xFFFFFF) == 0xFFFFFF; };
    // Inside each rectangle at its corners, nothing just past them.
    for (const int* s : {s1, s2, s3}) {
        EXPECT_TRUE(white(s[0], s[1]) && white(s[2], s[3])) << s[0] << "," << s[1] << " - " << s[2] << "," << s[3];
        EXPECT_FALSE(white(s[2] + 1, s[1])) << "past the right of " << s[0] << "," << s[1];
        EXPECT_FALSE(white(s[0], s[3] + 1)) << "below " << s[0] << "," << s[1];
    }
    EXPECT_FALSE(white(a[2] + 1, s2[1])) << "the panel's clip cuts the second sprite";
    // The tiled sprite repeats down its box (2 rows lit of every 4) and stops at it.
    EXPECT_TRUE(white(c[0], c[1]) && white(c[0], c[1] + 4) && white(c[0], c[1] + 16));
    EXPECT_FALSE(white(c[0], c[1] + 2));
    EXPECT_FALSE(white(c[0], c[3] + 2)) << "tiling stops at the box";
    EXPECT_FALSE(white(c[2] + 1, c[1])) << "tiled on one axis only";
    // The text is drawn inside its clipping panel (2, 40)-(13, 55) and cut at its right.
    int inside = 0, outside = 0;
    for (int y = 40; y < 56; ++y) {
        for (int x = 2; x < 14; ++x) inside += (image.Pixel(x, y) & 0xFF) > 0x80;
        for (int x = 14; x < 40; ++x) outside += (image.Pixel(x, y) & 0xFF) > 0x10;
    }
    EXPECT_GT(inside, 10) << "the text shows in its box";
    EXPECT_EQ(outside, 0) << "the panel's clip cuts the text";
}

TEST_F(UILayerDraw, PassesLayOutOnlyTheirOwnLayersAndAHiddenLayerOnlyOnce) {
    kv::uilayer::UILayer& hud = Layer(0);
    kv::uilayer::UILayer& world = Layer(2);
    EXPECT_EQ(hud.get_layer()->m_depth, 1);
    EXPECT_EQ(world.get_layer()->m_depth, 3);
    EXPECT_TRUE(world.laid_out()) << "a hidden layer is laid out once at creation";
    const tagVXRECT guiRect = hud.last_rect();
    kv::uilayer::UILayers_Layout({0, 0, 10, 10}, 2);
    EXPECT_EQ(hud.last_rect().right, guiRect.right) << "a view pass leaves GUI layers";
    EXPECT_EQ(world.last_rect().right, 64) << "a hidden layer keeps its first layout";
    world.get_layer()->m_visible = true;
    kv::uilayer::UILayers_Layout({0, 0, 10, 10}, 2);
    EXPECT_EQ(world.last_rect().right, 10);
    kv::uilayer::UILayers_Layout({0, 0, 30, 30}, 4);
    EXPECT_EQ(world.last_rect().right, 10) << "a GUI pass leaves view layers";
    EXPECT_EQ(hud.last_rect().right, 30);
}

TEST_F(UILayerDraw, LeafBoxesMeasureTheirElements) {
    YGNode* leaf = Node("leaf");
    YGNode* empty = Node("empty");
    ASSERT_TRUE(leaf && empty);
    using kv::uilayer::UILayerContainer;
    struct Case {
        YGNode* node;
        float w;
        YGMeasureMode wm;
        float h;
        YGMeasureMode hm;
        float ew, eh;
    } cases[] = {
        {leaf, 0, YGMeasureModeUndefined, 0, YGMeasureModeUndefined, 16, 16},  // the sprite at scale 2
        {leaf, 30, YGMeasureModeExactly, 40, YGMeasureModeExactly, 30, 40},
        {leaf, 10, YGMeasureModeAtMost, 100, YGMeasureModeAtMost, 10, 16},
        {empty, 0, YGMeasureModeUndefined, 0, YGMeasureModeUndefined, 0, 0},
        {empty, 12, YGMeasureModeExactly, 5, YGMeasureModeAtMost, 12, 0},
    };
    for (const Case& c : cases) {
        const YGSize s = UILayerContainer::measure_node(c.node, c.w, c.wm, c.h, c.hm);
        EXPECT_EQ(s.width, c.ew) << c.w << " mode " << int(c.wm);
        EXPECT_EQ(s.height, c.eh) << c.h << " mode " << int(c.hm);
    }
}

}  // namespace
