// The surface stack's cameras: the camera table reached through
// g_SurfaceCameraHooks (declared in surfaces.h).
#include "runtime/core/gui_space.h"
#include "runtime/core/seams.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/surfaces.h"

SSurfaceCameraHooks g_SurfaceCameraHooks;
KV_SEAM(g_SurfaceCameraHooks, activeCamera, read, restore, setActive, update);
int g_DefaultCameraID = 0;

void UpdateDefaultCamera(float x, float y, float w, float h, float angle) {
    // The default camera is selected before the area is applied; with no setActive hook the area
    // is still applied below.
    if (g_SurfaceCameraHooks.setActive != nullptr) g_SurfaceCameraHooks.setActive(g_DefaultCameraID);
    UpdateCamera(x, y, w, h, angle);
}

void UpdateCamera(float x, float y, float w, float h, float angle) {
    // With no update hook installed, the rectangle goes straight to the view area as a plain 2-D
    // view.
    if (g_SurfaceCameraHooks.update != nullptr)
        g_SurfaceCameraHooks.update(x, y, w, h, angle);
    else
        GR_D3D_Set_View_Area(x, y, w, h, angle);
}

void (*g_pSetGuiView)() = nullptr;
KV_SEAM_POINTER(g_pSetGuiView);

void SetGuiView() {
    // An installed hook replaces the whole GUI view: neither the scale, the viewport nor the view
    // area below is touched.
    if (g_pSetGuiView != nullptr) return g_pSetGuiView();
    Calc_GUI_Scale();
    // The viewport is in device pixels, the view area in GUI units.
    GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
    GR_D3D_Set_View_Area(0, 0, float(GuiSpace_Width()), float(GuiSpace_Height()), 0);
}
