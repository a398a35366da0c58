// A scrolled room through the program's entry, in a window with a GL
// context on an X server of the test's own: the room's settings, views,
// caption, room order and the instance's layer as the built-in variables
// read and write them; mouse clicks, hovering and taps hit-tested through the view
// (a tap pressed and released within one frame included, seen as a press and
// then a release); no mouse events while the window is hidden; sprite
// elements animated at their sprites' own speeds.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/main_window.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/instance.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/host_window_fixture.h"
#include "tests/support/sdl_event_support.h"
#include "tests/support/window_fixture.h"

using hosttest::Entry;
using hosttest::g_log;
using hosttest::Log;
using sdltest::Button;
using sdltest::Motion;

namespace {

enum : int { kCreate = 0, kStep = 3, kMouse = 6, kGesture = 13 };
enum : int { kTap = 0 };
enum : int { kLeftPressed = 4, kEnter = 10, kGlobalLeftPressed = 53, kGlobalLeftReleased = 56 };
enum : int { K1 = 100001 };

const std::vector<std::string> kCodes = {
    "kvl_Object_ob_v_Create_0", "kvl_Object_ob_v_Step_2",   "kvl_Object_ob_v_Mouse_4",  "kvl_Object_ob_v_Mouse_10",
    "kvl_Object_ob_v_Mouse_53", "kvl_Object_ob_v_Mouse_56", "kvl_Object_ob_v_Gesture_0"};
// A 300 x 120 room seen through one view scrolled 100 pixels right, its port
// the whole 160 x 120 window: the instance's 20 x 20 box at room (140, 20)
// shows at window (40, 20). Two sprite elements: 3 frames a game frame at
// element speed 0.5, and 60 frames a second (room speed 30) at 0.25.
const char* const kGame = R"(
  "header": {"speed": 30},
  "sprites": [{"name": "spr_box", "generate": {"width": 20, "height": 20, "frames": 4}, "layout": 1,
               "speed": 3, "speed_type": 1},
              {"name": "spr_fps", "generate": {"width": 4, "height": 4, "frames": 4}, "layout": 1,
               "speed": 60, "speed_type": 0}],
  "objects": [{"name": "ob_v", "sprite": "spr_box", "visible": true,
               "events": [{"event": "Create", "subtype": 0}, {"event": "Step", "subtype": 2},
                          {"event": "Mouse", "subtype": 4}, {"event": "Mouse", "subtype": 10},
                          {"event": "Mouse", "subtype": 53}, {"event": "Mouse", "subtype": 56},
                          {"event": "Gesture", "subtype": 0}]}],
  "rooms": [{"name": "rm", "width": 300, "height": 120, "speed": 30, "caption": "Lobby", "persistent": 1,
             "enable_views": true,
             "views": [{"visible": true, "view": [100, 0, 160, 120], "port": [0, 0, 160, 120], "border": [5, 6]}],
             "instances": [{"id": 100001, "object": "ob_v", "x": 140, "y": 20}],
             "layers": [{"name": "Inst", "type": "instances", "depth": 0, "instances": [100001]},
                        {"name": "Art", "type": "assets", "depth": 10,
                         "sprites": [{"name": "el_frames", "sprite": "spr_box", "speed": 0.5},
                                     {"name": "el_seconds", "sprite": "spr_fps", "speed": 0.25}]}]}])";

VXRValue Get(const char* name, CInstance* self = nullptr, int index = ARRAY_INDEX_NO_INDEX) {
    VXRValue v;
    const int id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    EXPECT_TRUE(Variable_GetBuiltIn_Direct(self, id, index, &v)) << name;
    return v;
}
double Real(const char* name, int index = ARRAY_INDEX_NO_INDEX) { return Get(name, nullptr, index).AsReal(); }
void Set(const char* name, VXRValue value, int index = ARRAY_INDEX_NO_INDEX, CInstance* self = nullptr) {
    const int id = Variable_BuiltIn_Find(name);
    EXPECT_TRUE(Variable_SetBuiltIn_Direct(self, id, index, &value)) << name;
}
// The index of a reference value, -1 for any other.
int RefIndex(const VXRValue& v) { return v.Kind() == VALUE_REF ? int(uint32_t(v.v64)) : -1; }
std::string Text(const char* name) {
    const VXRValue v = Get(name);
    const char* t = RValueText(&v);
    return t ? t : "<not a string>";
}

// What the create event read.
struct SRead {
    double width = 0, height = 0, persistent = 0, viewsEnabled = 0, viewVisible = 0, xview = 0, wport = 0;
    double hborder = 0, hborderAfter = 0, xviewOfView9 = 0;
    std::string caption, captionAfter;
    int first = -2, last = -2, layer = -2, layerExpected = -3, movedTo = -2, movedExpected = -3;
    double onUiLayer = -1;
};
SRead s_read;

void ReadRoomSettings(CInstance* self) {
    s_read.width = Real("room_width");
    s_read.height = Real("room_height");
    s_read.persistent = Real("room_persistent");
    s_read.viewsEnabled = Real("view_enabled");
    s_read.viewVisible = Real("view_visible", 0);
    s_read.xview = Real("view_xview", 0);
    s_read.xviewOfView9 = Real("view_xview", 9);
    s_read.wport = Real("view_wport", 0);
    s_read.hborder = Real("view_hborder", 0);
    Set("view_hborder", VXRValue(7.4), 0);
    s_read.hborderAfter = Real("view_hborder", 0);
    s_read.caption = Text("room_caption");
    Set("room_caption", VXRValue("Hall"));
    s_read.captionAfter = Text("room_caption");
    s_read.first = RefIndex(Get("room_first"));
    s_read.last = RefIndex(Get("room_last"));
    s_read.layer = RefIndex(Get("layer", self));
    s_read.onUiLayer = Get("on_ui_layer", self).AsReal();
    rooms::CLayer* inst = rooms::CLayerManager::GetLayerFromName(rooms::Run_Room, "Inst");
    rooms::CLayer* art = rooms::CLayerManager::GetLayerFromName(rooms::Run_Room, "Art");
    if (!inst || !art) return;
    s_read.layerExpected = inst->m_id;
    // Moved onto the other layer and back.
    Set("layer", VXRValue(double(art->m_id)), ARRAY_INDEX_NO_INDEX, self);
    s_read.movedTo = rooms::CLayerManager::GetLayerIDForInstance(rooms::Run_Room, self->i_id);
    s_read.movedExpected = art->m_id;
    Set("layer", VXRValue(double(inst->m_id)), ARRAY_INDEX_NO_INDEX, self);
}

// The image index of a sprite element of the running room, NaN without one.
float ElementIndex(const char* name) {
    auto* e = rooms::CLayerManager::GetElementFromName(rooms::Run_Room, name);
    if (!e || e->m_type != rooms::eLayerElementType_Sprite) return NAN;
    return static_cast<rooms::CLayerSpriteElement*>(e)->m_imageIndex;
}

// Pushed at the end step of the frame (seen in the next one).
std::map<int, std::vector<SDL_Event>> s_session;
std::map<int, std::pair<double, double>> s_mouse;  // mouse_x, mouse_y at each end step
std::vector<std::pair<float, float>> s_elements;   // element image indices at each end step
bool s_hideAtFirstEndStep = false;
// The graphics reset case: at the first end step a surface is made and full
// screen requested; at the second what the reset left is read.
bool s_requestFullScreen = false;
double s_surface = -1, s_surfaceExistsAfter = -1, s_fullScreenRead = -1;
bool s_windowFullScreen = false;

double Call(const char* name, std::vector<kvtest::OwnedValue> args) { return kvtest::CallBuiltin(name, args).Real(); }
void FullScreenCase(int frame) {
    if (frame == 1) {
        s_surface = Call("surface_create", {8, 8});
        Call("window_set_fullscreen", {1});
    } else if (frame == 2) {
        s_surfaceExistsAfter = Call("surface_exists", {s_surface});
        s_fullScreenRead = Call("window_get_fullscreen", {});
        s_windowFullScreen = kvplatform::MainWindow_IsFullScreen();
    }
}

void OnEvent(const Entry& e, CInstance* self) {
    if (e.type == kCreate) ReadRoomSettings(self);
    if (e.type != kStep) return;
    s_mouse[e.frame] = {Real("mouse_x"), Real("mouse_y")};
    s_elements.emplace_back(ElementIndex("el_frames"), ElementIndex("el_seconds"));
    if (s_hideAtFirstEndStep && e.frame == 1) SDL_HideWindow(kvplatform::MainWindow_Sdl());
    if (s_requestFullScreen) FullScreenCase(e.frame);
    auto it = s_session.find(e.frame);
    if (it == s_session.end()) return;
    // The session is in the port's pixels; the window shows the port at its own size.
    int w = 0, h = 0;
    SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &w, &h);
    for (SDL_Event event : it->second) {
        int& x = event.type == SDL_MOUSEMOTION ? event.motion.x : event.button.x;
        int& y = event.type == SDL_MOUSEMOTION ? event.motion.y : event.button.y;
        x = x * w / 160 + w / 320;
        y = y * h / 120 + h / 240;
        EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
}

class HostRoomView : public hosttest::HostRunWindow {
protected:
    void SetUp() override {
        HostRunWindow::SetUp();  // a window with a GL context: the views are drawn
        hosttest::g_onEvent = OnEvent;
        s_read = SRead{};
        s_session.clear();
        s_mouse.clear();
        s_elements.clear();
        s_hideAtFirstEndStep = false;
        s_requestFullScreen = false;
        s_surface = s_surfaceExistsAfter = s_fullScreenRead = -1;
        s_windowFullScreen = false;
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_game = Write("host_room_view_" + name + ".ios", kCodes, kGame);
    }
    void TearDown() override {
        s_session.clear();
        HostRunWindow::TearDown();
    }
    int RunFrames(int frames) {
        return Run({"-game", m_game, "--kv-virtual-clock", "--kv-frames", std::to_string(frames)});
    }
    // The log without the creates and end steps.
    static Log MouseEvents() {
        Log out;
        for (const Entry& e : g_log)
            if (e.type == kMouse || e.type == kGesture) out.push_back(e);
        return out;
    }
    std::string m_game;
};

}  // namespace

TEST_F(HostRoomView, BuiltinVariablesReadAndWriteTheRunningRoom) {
    ASSERT_EQ(RunFrames(1), 0) << m_console.text;
    EXPECT_EQ(s_read.width, 300);
    EXPECT_EQ(s_read.height, 120);
    EXPECT_EQ(s_read.persistent, 1);
    EXPECT_EQ(s_read.viewsEnabled, 1);
    EXPECT_EQ(s_read.viewVisible, 1);
    EXPECT_EQ(s_read.xview, 100);
    EXPECT_EQ(s_read.xviewOfView9, 100) << "an index outside 0-7 is view 0";
    EXPECT_EQ(s_read.wport, 160);
    EXPECT_EQ(s_read.hborder, 5);
    EXPECT_EQ(s_read.hborderAfter, 7) << "written rounded";
    EXPECT_EQ(s_read.caption, "Lobby");
    EXPECT_EQ(s_read.captionAfter, "Hall");
    EXPECT_EQ(s_read.first, 0);
    EXPECT_EQ(s_read.last, 0);
    EXPECT_GE(s_read.layerExpected, 0);
    EXPECT_EQ(s_read.layer, s_read.layerExpected);
    EXPECT_EQ(s_read.onUiLayer, 0);
    EXPECT_EQ(s_read.movedTo, s_read.movedExpected) << "layer written: the instance is on the other layer";
}

TEST_F(HostRoomView, ClicksAndHoveringHitTheInstanceThroughTheView) {
    // Frame 2: the pointer over the instance as the view shows it (window
    // (45, 25) is room (145, 25)), pressed; frame 3: released; frame 4: a
    // press at window (145, 25), where the instance would be without the
    // view; frame 6: a tap over the instance, down and up in one frame.
    s_session = {
        {1, {Motion(45, 25), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 45, 25)}},
        {2, {Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 45, 25)}},
        {3, {Motion(145, 25), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 145, 25)}},
        {4, {Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 145, 25)}},
        {5,
         {Motion(45, 25), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 45, 25),
          Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 45, 25)}},
    };
    ASSERT_EQ(RunFrames(8), 0) << m_console.text;
    EXPECT_EQ(s_mouse[2], (std::pair<double, double>{145, 25})) << "the pointer in room coordinates";
    EXPECT_EQ(MouseEvents(), (Log{{2, kMouse, kLeftPressed, K1},
                                  {2, kMouse, kGlobalLeftPressed, K1},
                                  {2, kMouse, kEnter, K1},
                                  {3, kGesture, kTap, K1},  // the gestures find it through the view too
                                  {3, kMouse, kGlobalLeftReleased, K1},
                                  {4, kMouse, kGlobalLeftPressed, K1},
                                  {5, kMouse, kGlobalLeftReleased, K1},
                                  {6, kMouse, kLeftPressed, K1},
                                  {6, kMouse, kGlobalLeftPressed, K1},
                                  {6, kMouse, kEnter, K1},
                                  {7, kGesture, kTap, K1},
                                  {7, kMouse, kGlobalLeftReleased, K1}}));
}

TEST_F(HostRoomView, AHiddenWindowGetsNoMouseEvents) {
    s_hideAtFirstEndStep = true;
    s_session = {{1, {Motion(45, 25), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 45, 25)}}};
    ASSERT_EQ(RunFrames(3), 0) << m_console.text;
    EXPECT_EQ(MouseEvents(), Log{});
}

TEST_F(HostRoomView, SpriteElementsAnimateAtTheirSpritesSpeeds) {
    ASSERT_EQ(RunFrames(6), 0) << m_console.text;
    ASSERT_EQ(s_elements.size(), 6u);
    // Per step: 3 frames x 0.5, and 60 / 30 frames x 0.25; four frames wrap.
    for (size_t i = 1; i < s_elements.size(); ++i) {
        EXPECT_FLOAT_EQ(std::fmod(s_elements[i].first - s_elements[i - 1].first + 4, 4.0f), 1.5f) << i;
        EXPECT_FLOAT_EQ(std::fmod(s_elements[i].second - s_elements[i - 1].second + 4, 4.0f), 0.5f) << i;
    }
}

TEST_F(HostRoomView, AFullScreenRequestResetsTheGraphicsAtTheNextFrame) {
    s_requestFullScreen = true;
    ASSERT_EQ(RunFrames(3), 0) << m_console.text;
    EXPECT_GE(s_surface, 0);
    EXPECT_EQ(s_surfaceExistsAfter, 0) << "surfaces do not survive the reset";
    EXPECT_EQ(s_fullScreenRead, 1);
    EXPECT_TRUE(s_windowFullScreen) << "the platform switched the window";
    EXPECT_NE(m_console.text.find("Calling GraphicsResetM\n"), std::string::npos) << m_console.text;
}
