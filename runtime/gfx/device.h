#pragma once
// The engine-facing device layer: engine settings as render and sampler
// states, the device's start and end, viewport, region and 2-D view with
// their matrices, the room extents and view frustum, the frame brackets and
// single-pixel reads. Main thread.
//
//  D1. Setters only record states (g_States); nothing reaches OpenGL before
//      the next flush.
//  D2. Before the window exists the frame functions and the viewport do
//      nothing (frames answer false); view-area, region and state setters
//      still update their globals and pending states.
//  D3. Room extents of a view (x, y, w, h, angle): unrotated (|angle| <
//      0.001) the view grown by 0.999 on each side; else the bounding box
//      of the rotated view, centred on it.
#include <cstdint>

#include "runtime/core/matrix.h"

struct RValue;
struct Texture;

// Six planes (a, b, c, d), a*x + b*y + c*z + d >= 0 inside: left, right,
// top, bottom, near, far.
struct vxFrustum {
    float planes[6][4];
    // From view x projection (view first).
    void FromViewProjMat(const vxMatrix& m);
    // False only when some plane has the centre farther than `radius`
    // outside it; a NaN distance never rejects.
    bool IntersectsSphere(const vxVector3& centre, float radius) const {
        for (const auto& p : planes)
            if (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] < -radius) return false;
        return true;
    }
};

// When set no sprite is culled (also named CSprite::ms_ignoreCull by the
// sprites): the sprite-cull GPU setting, projections and surface targets
// set it.
extern bool g_SpriteIgnoreCull;

extern int32_t g_ViewPortX, g_ViewPortY, g_ViewPortW, g_ViewPortH;  // pixels; -1 at start
extern float g_ViewAreaX, g_ViewAreaY, g_ViewAreaW, g_ViewAreaH;    // room units; -1 at start
extern float g_ViewAreaA;                                           // degrees
extern int32_t region_width, region_height;                         // 640 x 480 at start
extern float g_roomExtents[4];                                      // left, top, right, bottom (D3)
extern int32_t g_SolidWhiteTexture;                                 // table index, -1 when none
extern Texture* g_SolidWhiteTexturePtr;
extern int32_t g_DefaultTextureStage;
extern int64_t g_preFlipTime;  // microseconds when the last scene ended, before the flip

namespace Graphics {
extern vxFrustum* m_ViewFrustum;
// Rebuilt only when m_ViewFrustumDirty.
vxFrustum* GetViewFrustum();
}  // namespace Graphics

// State setters (D1).
void GR_D3D_Set_Blend_Ext(uint32_t src, uint32_t dest);
void GR_D3D_Set_Blend(int mode);
void GR_D3D_Set_Culling(bool on);
void GR_D3D_Set_Lighting(bool on);
void GR_D3D_Set_Shading(bool smooth);
void GR_D3D_Set_Fog(bool on, uint32_t colour, int16_t start, int16_t end);
void GR_D3D_Set_Alpha_Test_Ref(uint32_t ref);
uint32_t GR_D3D_Get_Alpha_Test_Ref();
void GR_D3D_Set_Alpha_Test_Func(uint32_t func);
uint32_t GR_D3D_Get_Alpha_Test_Func();
bool GR_D3D_Get_Alpha_Test_Enable();
void GR_D3D_Set_Texture_Interpolation(bool on);
void GR_D3D_Set_Texture_Interpolation_Ext(int stage, bool on);
bool GR_D3D_Get_Texture_Interpolation();
void GR_D3D_Set_Texture_Repeat(bool on);
void GR_D3D_Set_Texture_Repeat_Ext(int stage, bool on);
bool GR_D3D_Get_Texture_Repeat();
bool GR_D3D_Get_Texture_Repeat_Ext(int stage);
void GR_D3D_Set_Texture_Blending(bool on);
void _SetFogDistances();

// Device lifecycle.
bool GR_D3D_Init(void* view, int width, int height, int flags);
void GR_D3D_Settings_Init();
bool GR_D3D_Reset();
void GR_D3D_PartialReset();
void GR_D3D_End();
void _CreateBlankTexture();
void _DestroyBlankTexture();

// Views.
void GR_D3D_Set_View_Port(int32_t x, int32_t y, int32_t w, int32_t h);
void GR_D3D_Set_View_Area(float x, float y, float w, float h, float angle);
void GR_D3D_Set_Region(int w, int h);
void GR_D3D_Get_Region(int* w, int* h);
void SetViewExtents(float x, float y, float w, float h, float angle);
// Records the view area (g_ViewArea*) and sets the culling extents for it.
void StoreViewArea(float x, float y, float w, float h, float angle);
void UpdateViewExtents(const vxMatrix& view, const vxMatrix& proj, const vxMatrix* invView = nullptr,
                       const vxMatrix* invViewProj = nullptr);

// Frames and pixels.
bool GR_D3D_Start_Frame();
bool GR_D3D_Finish_Frame(bool flip);
bool GR_D3D_Refresh();
// False and real 0 when the pixel cannot be read.
bool GR_D3D_GetPixel(int x, int y, RValue* out);

// The room size for a perspective view's extents (the rooms layer fills
// it); null: no room.
extern bool (*g_pRunRoomSize)(float* width, float* height);
