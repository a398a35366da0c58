// STAND-IN: the cameras the surface stack saves and restores, until the
// frame-drawing work brings the camera manager (declared in surfaces.h).
#include <algorithm>

#include "runtime/core/gui_space.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/surfaces.h"

CSurfaceCameraManager g_SurfaceCameras;
int g_DefaultCameraID = 0;

void CSurfaceCamera::Set2DView(float x, float y, float w, float h, float angle) {
    m_x = x;
    m_y = y;
    m_w = w;
    m_h = h;
    m_angle = angle;
    GR_D3D_Set_View_Area(x, y, w, h, angle);
    Graphics::GetMatrix(eMT_View, m_view.m);
    Graphics::GetMatrix(eMT_Projection, m_proj.m);
}

void CSurfaceCamera::ApplyMatrices() {
    Graphics::SetMatrices(nullptr, m_view.m, m_proj.m);
    UpdateViewExtents(m_view, m_proj);
}

CSurfaceCamera* CSurfaceCameraManager::GetActiveCamera() { return GetCamera(m_active); }

void CSurfaceCameraManager::SetActiveCamera(int id) { m_active = GetCamera(id) != nullptr ? id : -1; }

CSurfaceCamera* CSurfaceCameraManager::GetCamera(int id) {
    if (id < 0 || id >= int(std::size(m_cameras))) return nullptr;
    if (id == g_DefaultCameraID && m_cameras[id] == nullptr) {
        m_cameras[id] = new CSurfaceCamera;
        m_cameras[id]->m_id = id;
    }
    return m_cameras[id];
}

int CSurfaceCameraManager::CreateCamera() {
    for (int id = 0; id < int(std::size(m_cameras)); ++id) {
        if (id == g_DefaultCameraID || m_cameras[id] != nullptr) continue;
        m_cameras[id] = new CSurfaceCamera;
        m_cameras[id]->m_id = id;
        return id;
    }
    return -1;
}

void CSurfaceCameraManager::DestroyCamera(int id) {
    if (id < 0 || id >= int(std::size(m_cameras)) || m_cameras[id] == nullptr) return;
    GR_handle_destroyed_camera(id);
    delete m_cameras[id];
    m_cameras[id] = nullptr;
    if (m_active == id) m_active = -1;
}

void CSurfaceCameraManager::Reset() {
    for (CSurfaceCamera*& camera : m_cameras) {
        delete camera;
        camera = nullptr;
    }
    m_active = -1;
}

void UpdateDefaultCamera(float x, float y, float w, float h, float angle) {
    g_SurfaceCameras.SetActiveCamera(g_DefaultCameraID);
    g_SurfaceCameras.GetActiveCamera()->Set2DView(x, y, w, h, angle);
}

void UpdateCamera(float x, float y, float w, float h, float angle) {
    if (CSurfaceCamera* camera = g_SurfaceCameras.GetActiveCamera())
        camera->Set2DView(x, y, w, h, angle);
    else
        GR_D3D_Set_View_Area(x, y, w, h, angle);
}

void (*g_pSetGuiView)() = nullptr;

void SetGuiView() {
    if (g_pSetGuiView != nullptr) return g_pSetGuiView();
    Calc_GUI_Scale();
    GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
    GR_D3D_Set_View_Area(0, 0, float(GuiSpace_Width()), float(GuiSpace_Height()), 0);
}
