// Placing UI elements in their boxes, against a Python reading of the
// placement formulas: the anchor points (Custom as TopLeft), the stretch and
// keep-aspect fits of sprites, sequences, instances and texts, keep-aspect
// measuring, and sizes with a zero side left unfitted.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "runtime/game/instance.h"
#include "runtime/room/layers.h"
#include "runtime/uilayer/uilayer.h"
#include "tests/support/python_oracle.h"
#include "tests/support/run_room_fixture.h"

namespace {

using kv::uilayer::InstanceFlexProperties;
using kv::uilayer::UILayerElement;
using kv::uilayer::UILayers_List;

// One panel a kind: sprites (8 x 4 at scale [1, 2]) in the seven stretch
// settings, a sequence (10 x 5) stretched on its width, an instance of an
// 8 x 4 sprite stretched both ways keeping its aspect, texts.
const char* const kGame = R"({
  "sprites": [{"name": "spr", "generate": {"width": 8, "height": 4, "shape": "box"}}],
  "objects": [{"name": "ob", "sprite": "spr"}],
  "sequences": [{"name": "seq", "size": [10, 5], "length": 10}],
  "fonts": [{"name": "fnt", "file": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "size": 12}],
  "rooms": [{"name": "rm", "width": 64, "height": 64}],
  "ui_layers": [{"name": "ui", "children": [
    {"type": "sprite", "sprite": "spr", "scale": [1, 2], "x": 3, "y": 4},
    {"type": "sprite", "sprite": "spr", "scale": [1, 2], "stretch_width": 1},
    {"type": "sprite", "sprite": "spr", "scale": [1, 2], "stretch_height": 1},
    {"type": "sprite", "sprite": "spr", "scale": [1, 2], "stretch_width": 1, "stretch_height": 1},
    {"type": "sprite", "sprite": "spr", "scale": [1, 2], "stretch_width": 1, "stretch_height": 1, "keep_aspect": 1},
    {"type": "sprite", "sprite": "spr", "scale": [1, 2], "stretch_width": 1, "keep_aspect": 1},
    {"type": "sprite", "sprite": "spr", "scale": [1, 2], "stretch_height": 1, "keep_aspect": 1},
    {"type": "sequence", "sequence": "seq", "scale": [1, 3], "stretch_width": 1},
    {"type": "instance", "object": "ob", "x": 3, "stretch_width": 1, "stretch_height": 1, "keep_aspect": 1},
    {"type": "text", "font": "fnt", "text": "", "scale": [2, 3], "stretch_width": 1, "stretch_height": 1},
    {"type": "text", "font": "fnt", "text": "a long line", "wrap": 1, "frame": [30, 10], "scale": [2, 1],
     "stretch_width": 1}]}]})";

// The formulas, computed apart. Box (10, 20, 49, 39) for the anchors and
// sprites, (0, 0, 59, 19) for the instance.
const char* const kOracle = R"(
L, T, R, B = 10, 20, 49, 39
bw, bh = R - L + 1, B - T + 1
for a in range(10):
    c, r = (a % 3, a // 3) if a < 9 else (0, 0)
    ax = [L, (R - L + 1) * 0.5 + L, R][c]
    ay = [T, (B - T + 1) * 0.5 + T, B][r]
    print("anchor%d" % a, ax + 3, ay + 4)
w, h, sx, sy = 8, 4, 1, 2
nw, nh = w * sx, h * sy
def fit(sw, sh, keep, nw, nh):
    tw, th = (bw if sw else nw), (bh if sh else nh)
    if not keep: return tw, th
    a = nw / nh
    if sw and sh: return (a * th, th) if tw > a * th else (tw, tw / a)
    return (tw, tw / a) if sw else (a * th, th)
for name, sw, sh, keep in [("w", 1, 0, 0), ("h", 0, 1, 0), ("wh", 1, 1, 0), ("whk", 1, 1, 1), ("wk", 1, 0, 1), ("hk", 0, 1, 1)]:
    fw, fh = fit(sw, sh, keep, nw, nh)
    print("sprite_" + name, fw / w, fh / h)
fw, fh = fit(1, 0, 0, 10, 5)
print("sequence_w", fw / 10, fh / 5)
ibw, ibh = 60, 20
a = 8 / 4
iw, ih = (a * ibh, ibh) if ibw > a * ibh else (ibw, ibw / a)
print("instance", iw / 8, ih / 4, 0 + 3 + (ibw - iw) * 0.5, 0 + (ibh - ih) * 0.5)
)";

class UILayerPlacement : public runtest::RunRoom {
protected:
    void SetUp() override {
        RunRoom::SetUp();
        ASSERT_TRUE(LoadGame(kGame, {})) << gamedata::g_GameData.loadError;
        EnterRoom(0);
        kv::uilayer::UILayers_Create();
        std::istringstream in(kvtest::Python(kOracle));
        std::string name;
        for (double a, b; in >> name >> a >> b;) {
            m_expected[name] = {a, b};
            if (name == "instance") in >> m_instanceOffset[0] >> m_instanceOffset[1];
        }
    }
    void TearDown() override {
        kv::uilayer::UILayers_Destroy();
        RunRoom::TearDown();
    }
    static UILayerElement& Element(size_t i) { return *UILayers_List()[0]->elements()[i]; }
    template <class E>
    static E* Room(const UILayerElement& e) {
        return static_cast<E*>(rooms::CLayerManager::GetElementFromID(rooms::Run_Room, e.get_element_id()));
    }
    std::map<std::string, std::pair<double, double>> m_expected;
    double m_instanceOffset[2] = {};
    const tagVXRECT m_box{10, 20, 49, 39};
};

TEST_F(UILayerPlacement, AnchorPointsPlusOffsetsCustomAsTopLeft) {
    ASSERT_EQ(m_expected.count("anchor9"), 1u);
    for (int a = 0; a <= 9; ++a) {
        InstanceFlexProperties flex;
        flex.anchor = a;
        float x, y;
        UILayerElement::translate_element_position(m_box, 3, 4, flex, &x, &y);
        const auto [ex, ey] = m_expected["anchor" + std::to_string(a)];
        EXPECT_EQ(x, ex) << "anchor " << a;
        EXPECT_EQ(y, ey) << "anchor " << a;
    }
    // An element at anchor 0 with its offsets.
    Element(0).position(m_box, m_box, false);
    const auto* s = Room<rooms::CLayerSpriteElement>(Element(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_x, 13);
    EXPECT_EQ(s->m_y, 24);
    EXPECT_EQ(s->m_pClipRect, nullptr) << "no clip outside clipping boxes";
}

TEST_F(UILayerPlacement, StretchAndKeepAspectFitsByKind) {
    const char* const names[] = {"w", "h", "wh", "whk", "wk", "hk"};
    for (size_t i = 0; i < 6; ++i) {
        Element(i + 1).position(m_box, m_box, true);
        const auto* s = Room<rooms::CLayerSpriteElement>(Element(i + 1));
        ASSERT_NE(s, nullptr);
        const auto [ex, ey] = m_expected[std::string("sprite_") + names[i]];
        EXPECT_FLOAT_EQ(s->m_imageScaleX, float(ex)) << names[i];
        EXPECT_FLOAT_EQ(s->m_imageScaleY, float(ey)) << names[i];
        ASSERT_NE(s->m_pClipRect, nullptr);
        EXPECT_EQ(s->m_pClipRect[2], m_box.right);
    }
    // A sequence stretched on its width gets a y scale of 1 whatever its own.
    Element(7).position(m_box, m_box, false);
    const auto* q = Room<rooms::CLayerSequenceElement>(Element(7));
    ASSERT_NE(q, nullptr);
    EXPECT_FLOAT_EQ(q->m_imageScaleX, float(m_expected["sequence_w"].first));
    EXPECT_FLOAT_EQ(q->m_imageScaleY, float(m_expected["sequence_w"].second));
    // An instance kept to its aspect is centred in a wider box.
    Element(8).position({0, 0, 59, 19}, {0, 0, 59, 19}, false);
    const auto& inst = static_cast<const kv::uilayer::UILayerInstance&>(Element(8));
    const CInstance* i = CInstance::Find(inst.get_instance_id());
    ASSERT_NE(i, nullptr);
    EXPECT_FLOAT_EQ(i->i_imagescalex, float(m_expected["instance"].first));
    EXPECT_FLOAT_EQ(i->i_imagescaley, float(m_expected["instance"].second));
    EXPECT_FLOAT_EQ(i->i_x, float(m_instanceOffset[0]));
    EXPECT_FLOAT_EQ(i->i_y, float(m_instanceOffset[1]));
}

TEST_F(UILayerPlacement, TextsUnfittedWhenEmptyOrWrapped) {
    // An empty text measures 0 x 0: stretching keeps its scales (no NaN).
    Element(9).position(m_box, m_box, false);
    const auto* empty = Room<rooms::CLayerTextElement>(Element(9));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_xscale, 2);
    EXPECT_EQ(empty->m_yscale, 3);
    // A wrapped text keeps its scales; its frame follows the box's width.
    Element(10).position(m_box, m_box, false);
    const auto* wrapped = Room<rooms::CLayerTextElement>(Element(10));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->m_xscale, 2);
    EXPECT_EQ(wrapped->m_yscale, 1);
    EXPECT_EQ(wrapped->m_frameW, 40 / 2.0f);
    EXPECT_EQ(wrapped->m_frameH, 10);
}

TEST_F(UILayerPlacement, KeepAspectMeasuring) {
    YGNode* node = UILayers_List()[0]->get_flexpanel_node();  // width and height auto
    InstanceFlexProperties flex;
    flex.keepAspect = flex.stretchWidth = true;
    // auto x auto: a = 2, m = min(w, W) = 8; a > m / min(h, H) = 2? no: (a * min(h, H), h).
    YGSize s = UILayerElement::stretch_item_size(node, 100, 100, flex, {8, 4});
    EXPECT_EQ(s.width, 8);
    EXPECT_EQ(s.height, 4);
    s = UILayerElement::stretch_item_size(node, 6, 100, flex, {8, 4});  // m = 6: 2 > 1.5: (w, m / a)
    EXPECT_EQ(s.width, 8);
    EXPECT_EQ(s.height, 3);
    YGNodeStyleSetWidth(node, 50);  // not auto x auto: (w, W / a)
    s = UILayerElement::stretch_item_size(node, 30, 100, flex, {8, 4});
    EXPECT_EQ(s.width, 8);
    EXPECT_EQ(s.height, 15);
    // A zero side is returned as it is; without a stretch nothing changes.
    s = UILayerElement::stretch_item_size(node, 30, 100, flex, {0, 4});
    EXPECT_EQ(s.width, 0);
    flex.stretchWidth = false;
    s = UILayerElement::stretch_item_size(node, 30, 100, flex, {8, 4});
    EXPECT_EQ(s.height, 4);
}

}  // namespace

namespace {

// A clipping panel wider and taller than the rectangle its layer is laid
// out against, with one sprite.
const char* const kClipGame = R"({
  "sprites": [{"name": "spr", "generate": {"width": 8, "height": 4, "shape": "box"}}],
  "rooms": [{"name": "rm", "width": 64, "height": 64}],
  "ui_layers": [{"name": "ui", "children": [
    {"type": "panel", "name": "wide", "width": 100, "height": 80, "clip_content": 1,
     "children": [{"type": "sprite", "sprite": "spr"}]}]}]})";

class UILayerClip : public runtest::RunRoom {
protected:
    void SetUp() override {
        RunRoom::SetUp();
        ASSERT_TRUE(LoadGame(kClipGame, {})) << gamedata::g_GameData.loadError;
        EnterRoom(0);
        kv::uilayer::UILayers_Create();
    }
    void TearDown() override {
        kv::uilayer::UILayers_Destroy();
        RunRoom::TearDown();
    }
};

}  // namespace

TEST_F(UILayerClip, AClippingBoxIsCutByTheRectangleItIsPlacedIn) {
    kv::uilayer::UILayer& layer = *UILayers_List()[0];
    layer.layout(tagVXRECT{5, 6, 36, 27}, 4);
    kv::uilayer::UILayerContainer* panel = nullptr;
    layer.visit_children([&](kv::uilayer::UILayerContainer& c) { panel = &c; });
    ASSERT_NE(panel, nullptr);
    const UILayerElement& e = *panel->elements()[0];
    const auto* s = static_cast<rooms::CLayerSpriteElement*>(
        rooms::CLayerManager::GetElementFromID(rooms::Run_Room, e.get_element_id()));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->m_pClipRect, nullptr);
    // The panel's box is (5, 6)-(104, 85); its content is clipped to the part
    // of it inside the layer's rectangle.
    EXPECT_EQ(s->m_pClipRect[0], 5);
    EXPECT_EQ(s->m_pClipRect[1], 6);
    EXPECT_EQ(s->m_pClipRect[2], 36);
    EXPECT_EQ(s->m_pClipRect[3], 27);
}
