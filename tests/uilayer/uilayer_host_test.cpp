// UI layers through whole runs of the program (HostMain over a kvpack data
// file, on the virtual clock): room layers at depths 1..n made at the first
// room start, laid out per GUI pass and per view pass, kept with their
// instances across a room change, destroyed at game end and built again the
// same at a restart; the layer built-ins acting on them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/flex/flexpanel.h"
#include "runtime/game/instance.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/run/run_commands.h"
#include "runtime/uilayer/uilayer.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/host_run_fixture.h"

using hosttest::Entry;
using kvtest::OwnedValue;
using kv::uilayer::UILayers_List;

namespace {

enum : int { kCreate = 0, kStep = 3 };
enum : int { R1 = 100001, R2 = 100002 };

const std::vector<std::string> kCodes = {"kvl_Object_ob_ui_Create_0", "kvl_Object_ob_r_Create_0",
                                         "kvl_Object_ob_r_Step_0"};
// hud (GUI space): an instance of ob_ui at (5, 6), a sprite anchored in
// the middle; world (view space): a sprite. rm_a holds R1, rm_b R2.
const char* const kGame = R"(
  "header": {"speed": 60},
  "sprites": [{"name": "spr", "generate": {"width": 8, "height": 8, "shape": "box"}}],
  "objects": [{"name": "ob_ui", "sprite": "spr", "events": [{"event": "Create"}]},
              {"name": "ob_r", "events": [{"event": "Create"}, {"event": "Step", "subtype": 0}]}],
  "rooms": [{"name": "rm_a", "width": 200, "height": 100, "instances": [{"id": 100001, "object": "ob_r"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]},
            {"name": "rm_b", "width": 300, "height": 150, "instances": [{"id": 100002, "object": "ob_r"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100002]}]}],
  "ui_layers": [{"name": "hud", "children": [
                   {"type": "instance", "object": "ob_ui", "x": 5, "y": 6},
                   {"type": "sprite", "name": "mid", "sprite": "spr", "anchor": 4}]},
                {"name": "world", "draw_space": "view", "children": [{"type": "sprite", "sprite": "spr"}]}])";

using Actions = std::map<std::tuple<int, int, int, int>, void (*)(CInstance* self)>;
Actions s_actions;
void Act(const Entry& e, CInstance* self) {
    auto it = s_actions.find({e.frame, e.type, e.subtype, e.id});
    if (it != s_actions.end()) it->second(self);
}

struct Seen {
    int uiInstance = -1;
    std::vector<std::tuple<int, int, int>> layers;  // depth, pass kind, elements
    float x = 0, y = 0;
    float keptSpeed = 0;
    const void* instanceAtStart = nullptr;
    bool sameInstance = false;
    int uiLayersAfterEnd = -1;
};
Seen s_seen;

CInstance* UIInstance() { return CInstance::Find(s_seen.uiInstance); }

void SeeLayers() {
    s_seen.layers.clear();
    for (const auto& l : UILayers_List()) {
        const rooms::CLayer* layer = l->get_layer();
        if (layer) s_seen.layers.emplace_back(layer->m_depth, layer->m_passKind, layer->m_elements.m_Count);
    }
}

class UILayerHost : public hosttest::HostRun {
protected:
    void SetUp() override {
        HostRun::SetUp();
        s_actions.clear();
        s_seen = {};
        hosttest::g_onEvent = Act;
    }
    std::vector<std::string> Args(const std::string& game, int frames) {
        return {"-game", game, "--kv-virtual-clock", "--kv-frames", std::to_string(frames)};
    }
};

TEST_F(UILayerHost, LayersAcrossRoomsRestartAndGameEnd) {
    const std::string game = Write("uilayer_host.ios", kCodes, kGame);
    s_actions = {
        // The first room start: the UI layers' room layers exist, the
        // instance is made (its create event runs with the room's).
        {{0, kCreate, 0, R1},
         [](CInstance*) {
             const auto& e = UILayers_List()[0]->elements();
             s_seen.uiInstance = static_cast<const kv::uilayer::UILayerInstance&>(*e[0]).get_instance_id();
         }},
        {{1, kStep, 0, R1},
         [](CInstance*) {
             SeeLayers();
             CInstance* ui = UIInstance();
             s_seen.x = ui->i_x;
             s_seen.y = ui->i_y;
             ui->i_imagespeed = 7;  // kept across the room change
             s_seen.instanceAtStart = ui;
             std::vector<OwnedValue> args = {"hud", 20};
             kvtest::CallBuiltin("layer_x", args);
         }},
        {{2, kStep, 0, R1},
         [](CInstance*) {
             std::vector<OwnedValue> args = {"hud"};
             EXPECT_EQ(kvtest::CallBuiltin("layer_get_x", args).Real(), 20);
             // Moving a UI sprite lays its layer out first (with the offset),
             // then keeps the sprite where it was put in later layouts.
             kv::uilayer::UILayer& hud = *UILayers_List()[0];
             const int mid = hud.elements()[1]->get_element_id();
             const auto* e = static_cast<const rooms::CLayerSpriteElement*>(
                 rooms::CLayerManager::GetElementFromID(rooms::Run_Room, mid));
             std::vector<OwnedValue> move = {mid, 40};
             kvtest::CallBuiltin("layer_sprite_x", move);
             EXPECT_EQ(UIInstance()->i_x, s_seen.x + 20);
             const float middle = (hud.last_rect().right - hud.last_rect().left) * 0.5f + hud.last_rect().left;
             EXPECT_EQ(e->m_x, middle + 20) << "the element's own field stays until the next layout";
             kv::uilayer::UILayer_UpdateLayout(&hud);
             EXPECT_EQ(e->m_x, 40);
             Command_GotoRoom(1);
         }},
        {{3, kStep, 0, R2},
         [](CInstance*) {
             CInstance* ui = UIInstance();
             s_seen.sameInstance = ui == s_seen.instanceAtStart && ui->i_imagespeed == 7;
             SeeLayers();
             Command_RestartGame();
         }},
    };
    // After the restart (its first step frame): built again the same, the offsets undone.
    for (int frame : {4, 5})
        s_actions[{frame, kStep, 0, R1}] = [](CInstance*) {
            EXPECT_EQ(UILayers_List().size(), 2u);
            EXPECT_EQ(UILayers_List()[0]->get_xoffset(), 0);
            EXPECT_NE(UILayers_List()[0]->get_layer(), nullptr);
            Command_EndGame();
        };
    ASSERT_EQ(Run(Args(game, 10)), 0) << m_console.text;
    ASSERT_GE(s_seen.uiInstance, 0);
    // hud at depth 1 (GUI, its instance and sprite), world at depth 2 (view).
    EXPECT_EQ(s_seen.layers, (std::vector<std::tuple<int, int, int>>{{1, 4, 2}, {2, 2, 1}})) << m_console.text;
    EXPECT_EQ(s_seen.x, 5);
    EXPECT_EQ(s_seen.y, 6);
    EXPECT_TRUE(s_seen.sameInstance) << "the UI instance and its variables cross the room change";
    // The UI instance's create event ran once per game start, with the room's instances.
    int creates = 0;
    for (const Entry& e : hosttest::g_log)
        if (e.type == kCreate && e.id != R1 && e.id != R2) ++creates;
    EXPECT_EQ(creates, 2) << m_console.text;
    EXPECT_TRUE(UILayers_List().empty()) << "game end destroys them";
}

}  // namespace
