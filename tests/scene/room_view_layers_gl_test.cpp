// A kvpack room on a real context with the program's services and built-ins:
// a view-space UI layer draws in the current view's port through the active
// camera and puts the device's viewport and the camera back; a clip
// rectangle on a display-space UI layer is in GUI coordinates; the high-score
// table is drawn with the current font.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/draw/camera.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/gfx/device.h"
#include "runtime/room/layers.h"
#include "runtime/room/room_table.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/script/call/registry.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/run_room_gl_fixture.h"

namespace {

using kvtest::OwnedValue;
using GlContext = kvtest::GLPixelContext;

// One 32 x 32 opaque sprite (red 60 and up in every pixel) and an empty room.
constexpr const char* kGame = R"({
  "sprites": [{"name": "spr_square", "generate": {"width": 32, "height": 32, "frames": 1}}],
  "rooms": [{"name": "rm", "width": 64, "height": 64}],
  "room_order": ["rm"]
})";

double Call(const char* name, std::vector<OwnedValue> args) { return kvtest::CallBuiltin(name, args).Real(); }

bool Drawn(uint32_t pixel) { return (pixel & 0xFF) >= 60; }

std::vector<int32_t> DeviceViewport() { return {g_ViewPortX, g_ViewPortY, g_ViewPortW, g_ViewPortH}; }
std::vector<float> CameraView(const CCamera* c) {
    return {c->GetViewX(), c->GetViewY(), c->GetViewWidth(), c->GetViewHeight()};
}

class RoomViewLayers : public runtest::RunRoomGL {
protected:
    void SetUp() override {
        RunRoomGL::SetUp();
        int index = -1;
        if (!Code_Function_Find("draw_highscore", &index)) InitKVLFunctions();  // as start-up registers them
        StartRoom(kGame, {});
    }
    void TearDown() override {
        rooms::g_GuiDisplay = rooms::SGuiDisplay{};
        Current_View = 0;
        RunRoomGL::TearDown();
    }
};

TEST_F(RoomViewLayers, ViewSpaceUILayersDrawInTheViewsPortThroughTheActiveCamera) {
    rooms::CRoom& room = *rooms::Run_Room;
    room.m_enableViews = true;
    rooms::CViewKV& view = *room.m_views[2];
    view.portX = 100;
    view.portY = 50;
    view.portWidth = 320;
    view.portHeight = 240;
    Current_View = 2;
    rooms::g_GuiDisplay.displayScaleX = rooms::g_GuiDisplay.displayScaleY = 1.5f;
    CCamera* camera = g_CM.CreateCamera();
    g_CM.SetActiveCamera(camera);
    UpdateCamera(10, 20, 64, 48, 0);
    // The device's viewport as the frame's drawing set it.
    GR_D3D_Set_View_Port(1, 2, 3, 4);

    for (int32_t kind : {rooms::kPassRoom, rooms::kPassUIGui}) {
        rooms::CLayer* other = rooms::CLayerManager::AddLayer(&room, 0, nullptr, kind);
        other->SetView();
        EXPECT_EQ(DeviceViewport(), (std::vector<int32_t>{1, 2, 3, 4})) << "pass kind " << kind;
        EXPECT_EQ(CameraView(camera), (std::vector<float>{10, 20, 64, 48})) << "pass kind " << kind;
        other->RestoreView();
    }
    rooms::CLayer* layer = rooms::CLayerManager::AddLayer(&room, 0, nullptr, rooms::kPassUIView);
    layer->SetView();
    EXPECT_EQ(DeviceViewport(), (std::vector<int32_t>{150, 75, 480, 360}));
    EXPECT_EQ(CameraView(camera), (std::vector<float>{0, 0, 64, 48})) << "the layer starts at the port's corner";
    layer->RestoreView();
    EXPECT_EQ(DeviceViewport(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(CameraView(camera), (std::vector<float>{10, 20, 64, 48}));
}

TEST_F(RoomViewLayers, ClipRectanglesOfDisplaySpaceLayersAreInGuiCoordinates) {
    // GUI space of 32 x 32 over the 64 x 64 window: each GUI pixel is two.
    Call("display_set_gui_size", {32, 32});
    rooms::CRoom& room = *rooms::Run_Room;
    rooms::CLayer* gui = rooms::CLayerManager::AddLayer(&room, 0, "Gui", rooms::kPassUIGui);
    rooms::CLayerSpriteElement* e = rooms::CLayerManager::GetNewSpriteElement();
    e->m_spriteIndex = 0;
    rooms::CLayerManager::AddNewElement(&room, gui, e, true);
    e->m_pClipRect = new float[4]{0, 0, 15, 15};  // GUI pixels 0-15: window pixels 0-31
    Draw_Room();
    const kvtest::SImage frame = GlContext::ReadBack();
    EXPECT_TRUE(Drawn(frame.Pixel(4, 4)));
    EXPECT_TRUE(Drawn(frame.Pixel(28, 28))) << "inside the clip once it is in window pixels";
    EXPECT_TRUE(Drawn(frame.Pixel(28, 4)));
    EXPECT_FALSE(Drawn(frame.Pixel(36, 36))) << "outside the clip";
    EXPECT_FALSE(Drawn(frame.Pixel(36, 4)));
}

TEST_F(RoomViewLayers, DrawHighScoreDrawsTheTableWithTheCurrentFont) {
    Call("highscore_clear", {});
    Call("highscore_add", {"ann", 42});
    Call("draw_set_colour", {0xFFFFFF});
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    Call("draw_highscore", {0, 0, 64, 64});
    const kvtest::SImage frame = GlContext::ReadBack();
    // The first row (the font's glyphs stand a few pixels below their line
    // top): the name at the left, the score ending at the right.
    int left = 0, right = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 64; ++x)
            if ((frame.Pixel(x, y) & 0xFFFFFF) != 0) ++(x < 32 ? left : right);
    EXPECT_GT(left, 0) << "the name";
    EXPECT_GT(right, 0) << "the score";
}

}  // namespace
