// UI layers in the program's own frames, in a window with a GL context on an
// X server of the test's own: every GUI pass lays the GUI layers out against
// the GUI rectangle and every view pass the view layers against the view's
// camera size, each with the offsets layer_x and layer_y gave.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/game/instance.h"
#include "runtime/uilayer/uilayer.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/host_window_fixture.h"
#include "tests/support/window_fixture.h"

using hosttest::Entry;
using kvtest::OwnedValue;
using kv::uilayer::UILayers_List;

namespace {

enum : int { kStep = 3 };
enum : int { R1 = 100001 };

const std::vector<std::string> kCodes = {"kvl_Object_ob_r_Step_0"};
// A 300 x 200 room seen through one view of 100 x 50; hud (GUI) holds an
// instance at (5, 6), world (view space) one anchored bottom-right.
const char* const kGame = R"(
  "header": {"speed": 30},
  "sprites": [{"name": "spr", "generate": {"width": 4, "height": 4, "shape": "box"}}],
  "objects": [{"name": "ob_ui", "sprite": "spr"}, {"name": "ob_r", "events": [{"event": "Step", "subtype": 0}]}],
  "rooms": [{"name": "rm", "width": 300, "height": 200, "speed": 30, "enable_views": true,
             "views": [{"visible": true, "view": [0, 0, 100, 50], "port": [0, 0, 160, 120]}],
             "instances": [{"id": 100001, "object": "ob_r"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}],
  "ui_layers": [{"name": "hud", "children": [{"type": "instance", "object": "ob_ui", "x": 5, "y": 6}]},
                {"name": "world", "draw_space": "view",
                 "children": [{"type": "instance", "object": "ob_ui", "anchor": 8}]}])";

CInstance* UIInstance(int layer) {
    const auto& e = *UILayers_List()[size_t(layer)]->elements()[0];
    return CInstance::Find(static_cast<const kv::uilayer::UILayerInstance&>(e).get_instance_id());
}

struct Seen {
    float hud[2] = {}, world[2] = {};
    float hudAfter[2] = {}, worldAfter[2] = {};
    tagVXRECT worldRect{}, hudRect{};
    int hudFlags = 0, worldFlags = 0;
};
Seen s_seen;

void OnEvent(const Entry& e, CInstance*) {
    if (e.type != kStep || e.id != R1) return;
    if (e.frame == 2) {
        s_seen.hud[0] = UIInstance(0)->i_x;
        s_seen.hud[1] = UIInstance(0)->i_y;
        s_seen.world[0] = UIInstance(1)->i_x;
        s_seen.world[1] = UIInstance(1)->i_y;
        s_seen.hudRect = UILayers_List()[0]->last_rect();
        s_seen.worldRect = UILayers_List()[1]->last_rect();
        s_seen.hudFlags = UILayers_List()[0]->last_flags();
        s_seen.worldFlags = UILayers_List()[1]->last_flags();
        for (auto [layer, x, y] : {std::tuple{"hud", 20, 3}, std::tuple{"world", 7, 0}}) {
            std::vector<OwnedValue> ax = {layer, x}, ay = {layer, y};
            kvtest::CallBuiltin("layer_x", ax);
            kvtest::CallBuiltin("layer_y", ay);
        }
    } else if (e.frame == 3) {
        s_seen.hudAfter[0] = UIInstance(0)->i_x;
        s_seen.hudAfter[1] = UIInstance(0)->i_y;
        s_seen.worldAfter[0] = UIInstance(1)->i_x;
        s_seen.worldAfter[1] = UIInstance(1)->i_y;
    }
}

class UILayerHostWindow : public hosttest::HostRunWindow {
protected:
    void SetUp() override {
        HostRunWindow::SetUp();  // a window with a GL context: the passes are drawn
        hosttest::g_onEvent = OnEvent;
        s_seen = {};
    }
};

}  // namespace

TEST_F(UILayerHostWindow, GuiAndViewPassesLayTheirLayersOutWithTheirOffsets) {
    const std::string game = Write("uilayer_host_window.ios", kCodes, kGame);
    ASSERT_EQ(Run({"-game", game, "--kv-virtual-clock", "--kv-frames", "4"}), 0) << m_console.text;
    EXPECT_EQ(s_seen.hudFlags, 4);
    EXPECT_EQ(s_seen.worldFlags, 2);
    // The view pass: (0, 0) to the view's camera size.
    EXPECT_EQ(s_seen.worldRect.right, 100);
    EXPECT_EQ(s_seen.worldRect.bottom, 50);
    EXPECT_EQ(s_seen.hud[0], s_seen.hudRect.left + 5);
    EXPECT_EQ(s_seen.hud[1], s_seen.hudRect.top + 6);
    // Bottom-right: the root box's right and bottom (rect size - 1).
    EXPECT_EQ(s_seen.world[0], 99);
    EXPECT_EQ(s_seen.world[1], 49);
    // The next frame's passes applied the offsets.
    EXPECT_EQ(s_seen.hudAfter[0], s_seen.hud[0] + 20);
    EXPECT_EQ(s_seen.hudAfter[1], s_seen.hud[1] + 3);
    EXPECT_EQ(s_seen.worldAfter[0], 99 + 7);
    EXPECT_EQ(s_seen.worldAfter[1], 49);
}
