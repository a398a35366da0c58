// The draw events of one frame of a kvpack room on a real context: their
// order with views off and with two views, the pre-draw's window clear just
// before its first handler, and a draw-end handler leaving a surface target
// set (the unbalanced-stack error, no cursor, the view kept).
#include <gtest/gtest.h>

#include "runtime/core/gui_space.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/room/layers.h"
#include "runtime/run/runtime_services.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/run_room_gl_fixture.h"

namespace {

using runtest::Entry;
using runtest::g_log;
using runtest::Log;

const std::vector<std::string> kCode = {
    "kvl_Object_ob_Draw_0",  "kvl_Object_ob_Draw_64", "kvl_Object_ob_Draw_72", "kvl_Object_ob_Draw_73",
    "kvl_Object_ob_Draw_74", "kvl_Object_ob_Draw_75", "kvl_Object_ob_Draw_76", "kvl_Object_ob_Draw_77"};
constexpr const char* kGame = R"({
  "code_names": ["kvl_Object_ob_Draw_0", "kvl_Object_ob_Draw_64", "kvl_Object_ob_Draw_72", "kvl_Object_ob_Draw_73",
                 "kvl_Object_ob_Draw_74", "kvl_Object_ob_Draw_75", "kvl_Object_ob_Draw_76", "kvl_Object_ob_Draw_77"],
  "objects": [{"name": "ob", "visible": true, "events": [
    {"event": "Draw", "subtype": 0}, {"event": "Draw", "subtype": 64}, {"event": "Draw", "subtype": 72},
    {"event": "Draw", "subtype": 73}, {"event": "Draw", "subtype": 74}, {"event": "Draw", "subtype": 75},
    {"event": "Draw", "subtype": 76}, {"event": "Draw", "subtype": 77}]}],
  "rooms": [{"name": "rm", "width": 64, "height": 64, "instances": [{"object": "ob", "x": 1, "y": 1}]}],
  "room_order": ["rm"]
})";
constexpr int kId = 100001;

using GlContext = kvtest::GLPixelContext;

class FrameEvents : public runtest::RunRoomGL {
protected:
    void SetUp() override {
        RunRoomGL::SetUp();
        StartRoom(kGame, kCode);
    }
    void TearDown() override {
        runtest::g_onEvent = nullptr;
        RunRoomGL::TearDown();
    }
    static Log Events(std::initializer_list<int> subtypes) {
        Log log;
        for (int s : subtypes) log.push_back(Entry{8, s, kId});
        return log;
    }
};

TEST_F(FrameEvents, OrderWithViewsOffAndWithTwoViews) {
    Draw_Room();
    // The GUI pass's draw begin and end go to display-space UI layers only.
    EXPECT_EQ(g_log, Events({76, 72, 0, 73, 77, 74, 64, 75}));

    rooms::CRoom& room = *rooms::Run_Room;
    room.m_enableViews = true;
    for (int i = 0; i < 2; ++i) {
        room.m_views[i]->visible = true;
        room.m_views[i]->portX = 32 * i;
        room.m_views[i]->portWidth = 32;
        room.m_views[i]->portHeight = 64;
    }
    g_log.clear();
    Draw_Room();
    EXPECT_EQ(g_log, Events({76, 72, 0, 73, 72, 0, 73, 77, 74, 64, 75}));

    // Views on but none visible: no room pass, the rest still runs.
    room.m_views[0]->visible = room.m_views[1]->visible = false;
    g_log.clear();
    Draw_Room();
    EXPECT_EQ(g_log, Events({76, 77, 74, 64, 75}));

    // The instance's layer hidden: no event reaches it.
    CInstance* inst = Inst(kId);
    ASSERT_NE(inst, nullptr);
    rooms::CLayerManager::GetLayerFromID(&room, inst->m_nLayerID)->m_visible = false;
    g_log.clear();
    Draw_Room();
    EXPECT_TRUE(g_log.empty());
}

TEST_F(FrameEvents, PreDrawClearsTheWindowJustBeforeItsFirstHandler) {
    rooms::Run_Room->m_clearDisplayBuffer = true;
    static uint32_t s_seen;
    s_seen = 0;
    runtest::g_onEvent = [](CInstance*) {
        if (gamedata::Current_Event_Number == 76) s_seen = GlContext::ReadBack().Pixel(10, 10);
    };
    GR_Window_Set_Color(0x00FF00);  // green
    Graphics::Clear(kvtest::kRed, 1.0f, 0, eClear_Colour);
    Graphics::Flush();
    Draw_Room();
    EXPECT_EQ(s_seen & 0xFFFFFF, 0x00FF00u);
}

// A draw handler of a view that sets a surface target and resets it goes on
// drawing through the view's own camera (a 2x close-up of 0..32), not the
// surface's or the application surface's view.
TEST_F(FrameEvents, ASurfaceSetAndResetInsideAViewKeepsItsCamera) {
    rooms::CRoom& room = *rooms::Run_Room;
    room.m_enableViews = true;
    CCamera* camera = g_CM.CreateCamera();
    camera->SetViewX(0);
    camera->SetViewY(0);
    camera->SetViewWidth(32);
    camera->SetViewHeight(32);
    camera->SetViewDirty();
    room.m_views[0]->visible = true;
    room.m_views[0]->cameraId = camera->GetID();
    room.m_views[0]->portWidth = room.m_views[0]->portHeight = 64;
    static int s_surface;
    s_surface = GR_Surface_Create(8, 8, -1, 6);
    runtest::g_onEvent = [](CInstance*) {
        if (gamedata::Current_Event_Number != 0) return;
        ASSERT_TRUE(VXKVL_surface_set_target(s_surface, -1));
        GlContext::Quad(0, 0, 8, 8, kvtest::kBlue);
        ASSERT_TRUE(VXKVL_surface_reset_target());
        GlContext::Quad(8, 8, 16, 16, kvtest::kRed);  // room units
    };
    Draw_Room();
    const kvtest::SImage frame = GlContext::ReadBack();
    EXPECT_EQ(frame.Pixel(17, 17), kvtest::kRed);
    EXPECT_EQ(frame.Pixel(30, 30), kvtest::kRed);
    EXPECT_NE(frame.Pixel(12, 12), kvtest::kRed);
    EXPECT_NE(frame.Pixel(34, 34), kvtest::kRed);
    EXPECT_FLOAT_EQ(camera->GetViewWidth(), 32) << "the view's camera keeps its rectangle";
}

// A camera destroyed while a target set saved it: the reset gives its view
// to the default camera, made active.
TEST_F(FrameEvents, ACameraDestroyedWhileSavedLeavesItsViewToTheDefaultCamera) {
    CCamera* doomed = g_CM.CreateCamera();
    g_CM.SetActiveCamera(doomed);
    UpdateCamera(7, 9, 32, 32, 0);  // the surface stack's form: the active camera's 2-D view
    ASSERT_FLOAT_EQ(doomed->GetViewX(), 7);
    const int surface = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(VXKVL_surface_set_target(surface, -1));
    g_CM.DestroyCamera(doomed->GetID());
    ASSERT_TRUE(VXKVL_surface_reset_target());
    CCamera* active = g_CM.GetActiveCamera();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetID(), g_DefaultCameraID);
    EXPECT_FLOAT_EQ(active->GetViewX(), 7);
    EXPECT_FLOAT_EQ(active->GetViewY(), 9);
    EXPECT_FLOAT_EQ(active->GetViewWidth(), 32);
}

TEST_F(FrameEvents, DrawEndLeavingATargetSetIsAnUnbalancedStack) {
    static int s_surface;
    s_surface = GR_Surface_Create(8, 8, -1, 6);
    runtest::g_onEvent = [](CInstance*) {
        if (gamedata::Current_Event_Number == 73) VXKVL_surface_set_target(s_surface, -1);
    };
    const std::string error = kvtest::ErrorOf([] { Draw_Room(); });
    EXPECT_EQ(error, "Unbalanced surface stack. You MUST use surface_reset_target() for each set. {1}\n");
}

}  // namespace
