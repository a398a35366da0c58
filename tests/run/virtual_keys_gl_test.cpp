// Virtual keys through the runtime's own wiring on a real context: a key
// added and shown by its built-ins is drawn opaque white over the frame where
// the GUI space maps it in the window, and a press at a window position is
// mapped through the GUI transform (a GUI of half the window's size). The
// frame's states and matrices are left as the keys found them.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/gui_space.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/dialogs/interaction_functions.h"
#include "runtime/run/runtime_services.h"
#include "runtime/run/input/virtual_keys.h"
#include "runtime/script/call/registry.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/run_room_gl_fixture.h"

namespace {

using V = kvtest::OwnedValue;

constexpr const char* kGame = R"({
  "code_names": [],
  "objects": [],
  "rooms": [{"name": "rm", "width": 64, "height": 64, "instances": []}],
  "room_order": ["rm"]
})";
constexpr int kKeyA = 65;
constexpr int kSize = 64;  // the pixel fixture's window

using GlContext = kvtest::GLPixelContext;
static_assert(GlContext::kWidth == kSize && GlContext::kHeight == kSize);

V Call(const char* name, std::vector<V> args) { return kvtest::CallBuiltin(name, args); }

class VirtualKeysDrawn : public runtest::RunRoomGL {
protected:
    void SetUp() override {
        RunRoomGL::SetUp();
        int index = -1;
        if (!Code_Function_Find("virtual_key_add", &index)) InitVirtualKeyFunctions();
        StartRoom(kGame, {});
        if (HasFatalFailure()) return;
        rooms::Run_Room->m_clearDisplayBuffer = true;
        IO_Init();
    }
    void TearDown() override {
        IO_Quit();
        RunRoomGL::TearDown();
    }
};

TEST_F(VirtualKeysDrawn, ShownKeyIsWhiteWhereTheGuiSpacePutsItAndPressesMapThroughIt) {
    // GUI 32 x 32 over the 64 x 64 window: GUI (4, 4)-(12, 12) is window (8, 8)-(24, 24).
    GuiSpace_SetSize(32, 32);
    const int handle = int(Call("virtual_key_add", {V(4), V(4), V(8), V(8), V(kKeyA)}).Real());
    ASSERT_EQ(handle, 1);
    Call("virtual_key_show", {V(handle)});

    Draw_Room();
    // The frame's depth test, cull mode and matrices are its own again after the keys.
    g_States.SetRenderState(eRS_ZEnable, 1);
    g_States.SetRenderState(eRS_CullMode, 2);
    vxMatrix view, projection;
    Graphics::GetMatrix(eMT_View, view.m);
    Graphics::GetMatrix(eMT_Projection, projection.m);
    IO_Render();
    kvtest::SImage expected(kSize, kSize, kvtest::kBlack);
    expected.FillRect(8, 8, 24, 24, kvtest::kWhite);
    m_gl.CompareImages(GlContext::ReadBack(), expected, 0, false);
    EXPECT_EQ(g_States.GetRenderState(eRS_ZEnable), 1u);
    EXPECT_EQ(g_States.GetRenderState(eRS_CullMode), 2u);
    vxMatrix viewAfter, projectionAfter;
    Graphics::GetMatrix(eMT_View, viewAfter.m);
    Graphics::GetMatrix(eMT_Projection, projectionAfter.m);
    EXPECT_EQ(std::memcmp(view.m, viewAfter.m, sizeof view.m), 0);
    EXPECT_EQ(std::memcmp(projection.m, projectionAfter.m, sizeof projection.m), 0);

    // Hidden again: the frame shows nothing of it.
    Call("virtual_key_hide", {V(handle)});
    Draw_Room();
    IO_Render();
    m_gl.CompareImages(GlContext::ReadBack(), kvtest::SImage(kSize, kSize, kvtest::kBlack), 0, false);

    // Window positions halve into GUI space: (6, 6) would be on the key in
    // window pixels but is GUI (3, 3); (20, 20) is GUI (10, 10), on it.
    const struct {
        int x, y;
        bool down;
    } presses[] = {{6, 6, false}, {8, 8, true}, {20, 20, true}, {23, 23, true}, {24, 24, false}, {40, 10, false}};
    for (const auto& p : presses) {
        SCOPED_TRACE(testing::Message() << "window " << p.x << ", " << p.y);
        g_LastVirtualKeys = 0;
        g_IO_KeyDown[kKeyA] = g_IO_KeyPressed[kKeyA] = 0;
        g_InputEvents[0] = {};
        g_InputEvents[0].state = -1;
        g_InputEvents[0].x = p.x;
        g_InputEvents[0].y = p.y;
        ProcessVirtualKeys();
        EXPECT_EQ(g_IO_KeyDown[kKeyA] != 0, p.down);
        EXPECT_EQ(g_IO_KeyPressed[kKeyA] != 0, p.down);
    }
}

}  // namespace
