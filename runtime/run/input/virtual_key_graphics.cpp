// The virtual keys' graphics: the GUI transform and sizes they hit-test and
// draw with, and their drawing over the finished frame.
#include <cstring>

#include "runtime/core/gui_space.h"
#include "runtime/core/matrix.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/run/input/virtual_keys.h"

namespace {

constexpr int kUntexturedLayout = 24;  // position, colour, texture coordinates

static_assert(sizeof(VirtualKeyVertex) == kUntexturedLayout);

// The keys are drawn in window pixels over whatever the frame left set:
// states and matrices are saved, set for an overlay (no depth test, no
// culling, lighting or fog, blending on, the whole drawing buffer as the
// viewport, window pixels from its top left), and restored afterwards.
void DrawTriangles(const VirtualKeyVertex* vertices, int count) {
    if (!g_GraphicsInitialised || count <= 0) return;
    g_States.SaveStates();
    g_States.SetRenderState(eRS_ZEnable, 0);
    g_States.SetRenderState(eRS_CullMode, 0);
    g_States.SetRenderState(eRS_Lighting, 0);
    g_States.SetRenderState(eRS_FogEnable, 0);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    vxMatrix world, view, projection;
    Graphics::GetMatrix(eMT_World, world.m);
    Graphics::GetMatrix(eMT_View, view.m);
    Graphics::GetMatrix(eMT_Projection, projection.m);

    const int port[4] = {g_ViewPortX, g_ViewPortY, g_ViewPortW, g_ViewPortH};
    GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);

    const float width = float(g_DeviceWidth), height = float(g_DeviceHeight);
    vxMatrix screenView = kGuiIdentity, screenProjection;
    screenView.m[12] = -width * 0.5f;
    screenView.m[13] = -height * 0.5f;
    screenView.m[14] = 16000;
    vxMatrix::OrthoLH(screenProjection, width, -height * float(g_RenderTargetActive), 1, 32000);
    Graphics::SetMatrices(kGuiIdentity.m, screenView.m, screenProjection.m);

    void* out = Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, kUntexturedLayout, count);
    std::memcpy(out, vertices, size_t(count) * sizeof(VirtualKeyVertex));
    Graphics::Flush();

    if (port[2] >= 0 && port[3] >= 0) GR_D3D_Set_View_Port(port[0], port[1], port[2], port[3]);
    Graphics::SetMatrices(world.m, view.m, projection.m);
    g_States.RestoreStates(true);
}

}  // namespace

void InstallVirtualKeyServices() {
    g_VirtualKeyServices.screenToGui = [] { return static_cast<const float*>(g_GuiSpace.screenToGui.m); };
    g_VirtualKeyServices.guiSize = [](int* width, int* height) {
        *width = g_GuiSpace.guiWidth;
        *height = g_GuiSpace.guiHeight;
    };
    g_VirtualKeyServices.deviceSize = [](int* width, int* height) {
        *width = g_DeviceWidth;
        *height = g_DeviceHeight;
    };
    g_VirtualKeyServices.fullScreenOffset = [](int* x, int* y) {
        int right = 0, bottom = 0;
        Get_FullScreenOffset(x, y, &right, &bottom);
    };
    g_VirtualKeyServices.drawTriangles = DrawTriangles;
}
