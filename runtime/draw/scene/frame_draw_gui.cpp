// The GUI transform: GUI space fitted over the area the application surface
// is shown in, or placed with an explicit scale and offset when maximised.
#include <cmath>

#include "runtime/core/gui_space.h"
#include "runtime/core/matrix.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_targets.h"

namespace {

// The GUI rectangle for (sx, sy, ox, oy).
tagVXRECT GuiRect(float sx, float sy, float ox, float oy) {
    // A GUI point p lands at p * scale + offset in the centred view, so the window edges -cx and
    // cx are solved back for p. Left and top round down, right and bottom up, so a partly visible
    // GUI unit stays inside. With a 1280 wide window, sx 2 and ox -640, the range is 0 to 640.
    const float cx = float(g_DeviceWidth) * 0.5f, cy = float(g_DeviceHeight) * 0.5f;
    return {float(int(std::floor((-cx - ox) / sx))), float(int(std::floor((-cy - oy) / sy))),
            float(int(std::ceil((cx - ox) / sx))), float(int(std::ceil((cy - oy) / sy)))};
}

void LoadGuiMatrices() {
    vxMatrix m, inv;
    const tagVXRECT r = Calc_GUI_Matrices_And_Rect(&m, &inv);
    g_GuiSpace.view = m;
    g_GuiSpace.screenToGui = inv;
    Graphics::SetMatrix(eMT_View, m.m);
    g_roomExtents[0] = r.left;
    g_roomExtents[1] = r.top;
    g_roomExtents[2] = r.right;
    g_roomExtents[3] = r.bottom;
}

}  // namespace

void CalcGUITransformMat(vxMatrix* m, vxMatrix* inv, float* sx, float* sy, float* ox, float* oy) {
    const SVXGuiSpace& g = g_GuiSpace;
    const bool surface = g.applicationSurface != kNoApplicationSurface;
    // A negative GUI size means none was set: the application surface's size stands in, or the
    // window's when there is no surface.
    const float gw = float(g.guiWidth >= 0 ? g.guiWidth : (surface ? g.applicationWidth : g_DeviceWidth));
    const float gh = float(g.guiHeight >= 0 ? g.guiHeight : (surface ? g.applicationHeight : g_DeviceHeight));
    int x0 = 0, y0 = 0, x1 = g_DeviceWidth, y1 = g_DeviceHeight;
    Get_FullScreenOffset(&x0, &y0, &x1, &y1);
    if (g.maximise) {
        // Half the window is rounded down so the placement adds no half pixel: a 1281 wide window
        // gives 640.
        const float hw = std::floor(float(g_DeviceWidth) * 0.5f), hh = std::floor(float(g_DeviceHeight) * 0.5f);
        *ox = (g.xOffset == kGuiNoOffset ? 0 : g.xOffset) - hw;
        *oy = (g.yOffset == kGuiNoOffset ? 0 : g.yOffset) - hh;
        *sx = g.xScale;
        *sy = g.yScale;
    } else {
        *sx = gw > 0 ? float(x1 - x0) / gw : 1;
        *sy = gh > 0 ? float(y1 - y0) / gh : 1;
        *ox = float(x1 - x0) * -0.5f;
        *oy = float(y1 - y0) * -0.5f;
    }
    *m = kGuiIdentity;
    m->m[0] = *sx;
    m->m[5] = *sy;
    m->m[12] = *ox;
    m->m[13] = *oy;
    // Puts GUI depth 0 about midway between the near and far planes, 1 and 32000, that
    // Frame_SetGuiView uses.
    m->m[14] = 16000;
    *inv = kGuiIdentity;
    inv->m[0] = 1 / *sx;
    inv->m[5] = 1 / *sy;
    // Window pixels count from the corner while m works from the centre, hence the half window.
    // With 1280 wide, sx 2 and ox -640 this is 0, and pixel 100 maps to GUI 50.
    inv->m[12] = -(*ox + float(g_DeviceWidth) * 0.5f) / *sx;
    inv->m[13] = -(*oy + float(g_DeviceHeight) * 0.5f) / *sy;
    inv->m[14] = -1;
}

tagVXRECT Calc_GUI_Matrices_And_Rect(vxMatrix* m, vxMatrix* inv) {
    vxMatrix scratchM, scratchInv;
    float sx, sy, ox, oy;
    CalcGUITransformMat(m ? m : &scratchM, inv ? inv : &scratchInv, &sx, &sy, &ox, &oy);
    return GuiRect(sx, sy, ox, oy);
}

void Frame_SetGuiView() {
    GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
    vxMatrix proj;
    vxMatrix::OrthoLH(proj, float(g_DeviceWidth), -float(g_DeviceHeight) * float(g_RenderTargetActive), 1, 32000);
    Graphics::SetMatrix(eMT_Projection, proj.m);
    LoadGuiMatrices();
}

void Frame_CalcGuiScale() { LoadGuiMatrices(); }
