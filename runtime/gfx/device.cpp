/*
 * Drives the 2-D side of the graphics device: opening, resetting and closing it, its render and
 * sampler states, its views, and the bracketing of frames. State setters write to g_States, while
 * view calls keep the g_ViewPort, g_ViewArea and g_roomExtents globals in step with the matrices
 * given to Graphics. GR_D3D_Init must run first, since it opens the window before creating the
 * white texture and setting the first view; GR_D3D_End releases these in turn. UpdateViewExtents
 * goes the other way, working the view area back out of a camera's matrices. Many entry points
 * return early while g_GraphicsInitialised is false.
 */
#include "runtime/gfx/device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/core/timing.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/surface_pixels.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/gfx/vertex_buffers.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/value.h"

int32_t g_ViewPortX = -1, g_ViewPortY = -1, g_ViewPortW = -1, g_ViewPortH = -1;
float g_ViewAreaX = -1, g_ViewAreaY = -1, g_ViewAreaW = -1, g_ViewAreaH = -1;
float g_ViewAreaA = -1;
// Held after clamping to the display, so it can be smaller than the size a caller asked for.
int32_t region_width = 640, region_height = 480;
float g_roomExtents[4] = {};
// -1 means no texture exists; _CreateBlankTexture and _DestroyBlankTexture test this handle, so
// the pointer below must change along with it.
int32_t g_SolidWhiteTexture = -1;
Texture* g_SolidWhiteTexturePtr = nullptr;
int32_t g_DefaultTextureStage = 0;
int64_t g_preFlipTime = 0;
bool g_SpriteIgnoreCull = false;
// Optional callback giving the room size; it may stay null, and a false return means its outputs
// are ignored.
bool (*g_pRunRoomSize)(float* width, float* height) = nullptr;
KV_SEAM_POINTER(g_pRunRoomSize);

namespace {

// Placeholder planes until GetViewFrustum first finds the dirty flag set and works out real ones.
vxFrustum s_frustum = {{{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}}};

constexpr float kDegToRad = 0.017453292f;
// With the eye at -16000 and the planes at 1 and 32000, world depths from -15999 to 16000 fall
// inside the view.
constexpr float kViewEyeZ = -16000.0f;
constexpr float kNear = 1.0f, kFar = 32000.0f;

// Render states are 32-bit integers, so a float goes in as its bit pattern: 1000.0f is stored as
// 0x447A0000, not as 1000.
uint32_t FloatBits(float f) { return __builtin_bit_cast(uint32_t, f); }

// D3.
void ComputeExtents(float x, float y, float w, float h, float angle) {
    // An all but unturned view takes its own rectangle, widened by just under one unit on each
    // side. The turned case below adds no such margin.
    if (std::fabs(angle) < 0.001f) {
        g_roomExtents[0] = x - 0.999f;
        g_roomExtents[1] = y - 0.999f;
        g_roomExtents[2] = x + w + 0.999f;
        g_roomExtents[3] = y + h + 0.999f;
        return;
    }
    const float s = std::fabs(std::sin(angle * kDegToRad)), c = std::fabs(std::cos(angle * kDegToRad));
    // Width and height of the upright box round the turned rectangle, which keeps the same centre.
    // A 100 x 50 view at (0, 0) turned by 90 degrees gives W = 50 and H = 100, so the extents are
    // (25, -25) to (75, 75).
    const float W = c * w + s * h, H = s * w + c * h;
    g_roomExtents[0] = x + (w - W) / 2;
    g_roomExtents[1] = y + (h - H) / 2;
    g_roomExtents[2] = x + (w + W) / 2;
    g_roomExtents[3] = y + (h + H) / 2;
}

}  // namespace

// Sets the view area together with the extents derived from it, so the two agree. It touches no
// matrices; a caller that wants the view itself to move must also call SetViewMatrices.
void StoreViewArea(float x, float y, float w, float h, float angle) {
    g_ViewAreaX = x;
    g_ViewAreaY = y;
    g_ViewAreaW = w;
    g_ViewAreaH = h;
    g_ViewAreaA = angle;
    ComputeExtents(x, y, w, h, angle);
}

namespace {

// The 2-D view of (x, y, w, h) turned by `angle` degrees, with its
// orthographic projection (y downwards on the window).
void SetViewMatrices(float x, float y, float w, float h, float angle) {
    vxMatrix view, projection;
    const float cx = x + w / 2, cy = y + h / 2;
    // Unturned (the usual view) needs no call: the sine of a zero is that
    // zero, sign and all, its cosine 1.
    const float turn = -angle * kDegToRad;
    const float sine = turn == 0 ? turn : std::sin(turn), cosine = turn == 0 ? 1.0f : std::cos(turn);
    // The eye looks straight along z at the view's centre, and the turn is made by tilting the up
    // vector, so the view rotates about its middle rather than its corner.
    vxMatrix::LookAtLH(view, {cx, cy, kViewEyeZ}, {cx, cy, 0}, {sine, cosine, 0});
    g_ProjIsOrtho = true;
    g_ProjNear = kNear;
    g_ProjFar = kFar;
    // The height is negated and multiplied by g_RenderTargetActive, so the sign of that value
    // decides which way up the picture is projected.
    vxMatrix::OrthoLH(projection, w, -h * float(g_RenderTargetActive), kNear, kFar);
    Graphics::SetMatrices(nullptr, view.m, projection.m);
}

void ClampToDisplay(int* w, int* h) {
    *w = std::min(*w, Graphics_DisplayWidth());
    *h = std::min(*h, Graphics_DisplayHeight());
}

// Covers the whole of a w x h target from its origin. The flush comes first so that geometry
// already batched is drawn under the old viewport.
void SetDeviceViewport(int w, int h) {
    Graphics::Flush();
    g_ViewPortX = g_ViewPortY = 0;
    g_ViewPortW = w;
    g_ViewPortH = h;
    Graphics::SetViewPort(0, 0, w, h);
}

void NormalisePlane(float plane[4]) {
    // The length is that of the normal alone, but the fourth term is scaled with it; that makes
    // the plane's dot product with a point a true distance.
    const float lengthSq = plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2];
    const float scale = lengthSq > 0 ? 1.0f / std::sqrt(lengthSq) : INFINITY;
    for (int i = 0; i < 4; ++i) plane[i] *= scale;
}

// Row vector p x m.
void Transform(const float p[4], const vxMatrix& m, float out[4]) {
    // The translation sits in elements 12 to 14. The result is not divided by its w, which is left
    // to the caller.
    for (int c = 0; c < 4; ++c) out[c] = p[0] * m.m[c] + p[1] * m.m[4 + c] + p[2] * m.m[8 + c] + p[3] * m.m[12 + c];
}

// General 4x4 inverse (cofactors); the identity when singular.
vxMatrix Inverse(const vxMatrix& a) {
    const float* m = a.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    // First row of the matrix times the first column of cofactors, so the determinant reuses
    // values already computed.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    vxMatrix out = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    // Must come before the division below; just an exact zero counts as singular.
    if (det == 0) return out;
    for (int i = 0; i < 16; ++i) out.m[i] = inv[i] / det;
    return out;
}

}  // namespace

// ---- the frustum --------------------------------------------------------------------

void vxFrustum::FromViewProjMat(const vxMatrix& m) {
    // Points are row vectors, so each clip coordinate is the point times one column, and sums of
    // columns give the planes directly.
    auto column = [&](int j, int row) { return m.m[4 * row + j]; };
    for (int k = 0; k < 4; ++k) {
        const float c0 = column(0, k), c1 = column(1, k), c2 = column(2, k), c3 = column(3, k);
        // Inside means -w <= x, that is x + w >= 0, hence column 3 plus column 0. The other sides
        // follow the same pattern, with the inside on the non-negative side of each plane.
        planes[0][k] = c3 + c0;  // left
        planes[1][k] = c3 - c0;  // right
        planes[2][k] = c3 - c1;  // top
        planes[3][k] = c3 + c1;  // bottom
        // Clip depth runs from 0 to w rather than from -w to w, so the near plane is column 2 by
        // itself.
        planes[4][k] = c2;       // near
        planes[5][k] = c3 - c2;  // far
    }
    for (auto& plane : planes) NormalisePlane(plane);
}

namespace Graphics {

vxFrustum* m_ViewFrustum = &s_frustum;

// Worked out on demand: the planes are rebuilt from the current view and projection when the dirty
// flag is set, and otherwise returned as they are. The pointer refers to shared storage, so a
// later rebuild changes what an earlier caller holds.
vxFrustum* GetViewFrustum() {
    if (m_ViewFrustumDirty) {
        vxMatrix viewProjection;
        vxMatrix::Multiply(viewProjection, m_CurrentMatrix[eMT_View], m_CurrentMatrix[eMT_Projection]);
        m_ViewFrustum->FromViewProjMat(viewProjection);
        m_ViewFrustumDirty = false;
    }
    return m_ViewFrustum;
}

}  // namespace Graphics

// ---- state setters --------------------------------------------------------------------

void GR_D3D_Set_Blend_Ext(uint32_t src, uint32_t dest) {
    g_States.SetRenderState(eRS_SrcBlend, src);
    g_States.SetRenderState(eRS_SrcBlendAlpha, src);
    g_States.SetRenderState(eRS_DestBlend, dest);
    g_States.SetRenderState(eRS_DestBlendAlpha, dest);
}

void GR_D3D_Set_Blend(int mode) {
    switch (mode) {
    case 1:
        GR_D3D_Set_Blend_Ext(5, 2);
        break;
    case 2:
        GR_D3D_Set_Blend_Ext(5, 4);
        break;
    case 3:
        GR_D3D_Set_Blend_Ext(1, 4);
        break;
    // Every mode other than 1, 2 and 3, zero and negatives included, takes this pair.
    default:
        GR_D3D_Set_Blend_Ext(5, 6);
        break;
    }
}

void GR_D3D_Set_Culling(bool on) { g_States.SetRenderState(eRS_CullMode, on ? 2 : 0); }
void GR_D3D_Set_Lighting(bool on) { g_States.SetRenderState(eRS_Lighting, on ? 1 : 0); }
void GR_D3D_Set_Shading(bool smooth) { g_States.SetRenderState(eRS_ShadeMode, smooth ? 2 : 1); }

void GR_D3D_Set_Fog(bool on, uint32_t colour, int16_t start, int16_t end) {
    // The caller's top byte is dropped and replaced with full alpha.
    colour = (colour & 0xFFFFFF) | 0xFF000000u;
    const int kind = Graphics::FogType();
    // Turning fog off leaves the colour, distances and modes as they were; just the enable state
    // changes.
    if (!on) {
        g_States.SetRenderState(eRS_FogEnable, 0);
        return;
    }
    g_States.SetRenderState(eRS_FogEnable, 1);
    if (kind == 2) {
        g_States.SetRenderState(eRS_FogVertexMode, 3);
        g_States.SetRenderState(eRS_RangeFogEnable, 1);
    } else if (kind == 1) {
        g_States.SetRenderState(eRS_FogTableMode, 3);
    } else {
        // Any other fog type undoes the enable made above, so asking for fog then leaves it off.
        g_States.SetRenderState(eRS_FogEnable, 0);
        return;
    }
    g_States.SetRenderState(eRS_FogColor, colour);
    // A 16-bit distance converts to float exactly, so no precision is lost before its bits are
    // stored.
    g_States.SetRenderState(eRS_FogStart, FloatBits(float(start)));
    g_States.SetRenderState(eRS_FogEnd, FloatBits(float(end)));
}

void GR_D3D_Set_Alpha_Test_Ref(uint32_t ref) { g_States.SetRenderState(eRS_AlphaRef, ref); }
uint32_t GR_D3D_Get_Alpha_Test_Ref() { return g_States.GetRenderState(eRS_AlphaRef); }
void GR_D3D_Set_Alpha_Test_Func(uint32_t func) { g_States.SetRenderState(eRS_AlphaFunc, func); }
uint32_t GR_D3D_Get_Alpha_Test_Func() { return g_States.GetRenderState(eRS_AlphaFunc); }
bool GR_D3D_Get_Alpha_Test_Enable() { return g_States.GetRenderState(eRS_AlphaTestEnable) != 0; }

// Sets the magnifying and minifying filters together. A stage out of range is ignored.
void GR_D3D_Set_Texture_Interpolation_Ext(int stage, bool on) {
    if (stage < 0 || stage >= kMaxTextureStages) return;
    g_States.SetSamplerState(stage, eSamp_MagFilter, on ? 1 : 0);
    g_States.SetSamplerState(stage, eSamp_MinFilter, on ? 1 : 0);
}

void GR_D3D_Set_Texture_Interpolation(bool on) {
    for (int stage = 0; stage < kMaxTextureStages; ++stage) GR_D3D_Set_Texture_Interpolation_Ext(stage, on);
}

// Answers for stage 0 alone, so a different setting made on another stage through the _Ext form
// does not show here.
bool GR_D3D_Get_Texture_Interpolation() { return g_States.GetSamplerState(0, eSamp_MagFilter) == 1; }

void GR_D3D_Set_Texture_Repeat_Ext(int stage, bool on) {
    if (stage < 0 || stage >= kMaxTextureStages) return;
    // Repeat is stored as 0 and its absence as 1, the reverse of the flag; the getter below tests
    // for 0 accordingly.
    g_States.SetSamplerState(stage, eSamp_AddressU, on ? 0 : 1);
    g_States.SetSamplerState(stage, eSamp_AddressV, on ? 0 : 1);
}

void GR_D3D_Set_Texture_Repeat(bool on) {
    for (int stage = 0; stage < kMaxTextureStages; ++stage) GR_D3D_Set_Texture_Repeat_Ext(stage, on);
}

bool GR_D3D_Get_Texture_Repeat() { return GR_D3D_Get_Texture_Repeat_Ext(0); }

bool GR_D3D_Get_Texture_Repeat_Ext(int stage) {
    if (stage < 0 || stage >= kMaxTextureStages) return false;
    return g_States.GetSamplerState(stage, eSamp_AddressU) == 0;
}

void GR_D3D_Set_Texture_Blending(bool on) {
    // What is already batched was queued under the old setting and has to be drawn before it
    // changes.
    Graphics::Flush();
    Graphics::SetTextureBlending(on);
}

void _SetFogDistances() {}

// ---- the device -----------------------------------------------------------------------

void GR_D3D_Settings_Init() {
    if (!g_GraphicsInitialised) return;
    g_DefaultTextureStage = 0;
    Graphics::ResetBlends();
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    Graphics::SetTexture(g_DefaultTextureStage, nullptr);
    GR_D3D_Set_Texture_Interpolation(g_InterpolatePixels);
    Graphics::Flush();
    Graphics::SetTextureBlending(true);
    // Comes last so that the states written above are among those pushed out.
    g_States.Force();
}

void _CreateBlankTexture() {
    if (g_SolidWhiteTexture != -1) return;
    // All four bytes are equal, so the pixel reads as opaque white whatever the channel order.
    const uint32_t white = 0xFFFFFFFFu;
    g_SolidWhiteTexture = GR_Texture_Create_And_Fill(1, 1, reinterpret_cast<const uint8_t*>(&white), 4, 6, 0);
    g_SolidWhiteTexturePtr = GR_Texture_Get_Surface(g_SolidWhiteTexture);
}

void _DestroyBlankTexture() {
    if (g_SolidWhiteTexture == -1) return;
    GR_Texture_Free(g_SolidWhiteTexture);
    g_SolidWhiteTexture = -1;
    g_SolidWhiteTexturePtr = nullptr;
}

// The steps after OpenWindow run whether or not it succeeded, and its result is returned at the
// end. Those that need a live device are guarded by g_GraphicsInitialised, here or in
// GR_D3D_Settings_Init.
bool GR_D3D_Init(void* view, int width, int height, int flags) {
    ClampToDisplay(&width, &height);
    region_width = width;
    region_height = height;
    const bool result = Graphics::OpenWindow(view, width, height, flags);
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Graphics::SetMatrix(eMT_World, kIdentity);
    GR_Texture_Init();
    g_States.Reset();
    GR_D3D_Settings_Init();
    Graphics::Clear(0, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
    if (g_GraphicsInitialised) SetDeviceViewport(g_DeviceWidth, g_DeviceHeight);
    // The first view takes the device's size, read after the window is opened, not the requested
    // size kept in the region.
    const float W = float(g_DeviceWidth), H = float(g_DeviceHeight);
    StoreViewArea(0, 0, W, H, 0);
    SetViewMatrices(0, 0, W, H, 0);
    Graphics::Init();
    _CreateBlankTexture();
    return result;
}

bool GR_D3D_Reset() {
    // Surfaces are released before the reset is tried, so they are gone even when this returns
    // false.
    GR_Surface_FreeAll();
    if (!Graphics::GraphicsReset()) return false;
    Graphics::Clear(0, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
    g_States.Force();
    return true;
}

void GR_D3D_PartialReset() { Graphics::UpdateWindowSize(); }

void GR_D3D_End() {
    // The white texture is freed while the texture table still exists, and Graphics::Quit comes
    // after everything that was made on the device.
    _DestroyBlankTexture();
    GR_Surface_FreeAll();
    GR_Texture_End();
    InvalidateFrozenVBs();
    FreeAllVertexData();
    Graphics::Quit();
}

// ---- views ----------------------------------------------------------------------------

void GR_D3D_Set_View_Port(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Before the device exists the request is dropped, and the g_ViewPort globals keep their old
    // values.
    if (!g_GraphicsInitialised) return;
    Graphics::Flush();
    g_ViewPortX = x;
    g_ViewPortY = y;
    g_ViewPortW = w;
    g_ViewPortH = h;
    Graphics::SetViewPort(x, y, w, h);
}

void GR_D3D_Set_View_Area(float x, float y, float w, float h, float angle) {
    StoreViewArea(x, y, w, h, angle);
    SetViewMatrices(x, y, w, h, angle);
}

void GR_D3D_Set_Region(int w, int h) {
    // Clamping precedes the comparison: on a 1920 x 1080 display whose region already has that
    // size, a request for 2560 x 1440 changes nothing, and the current view is kept too.
    ClampToDisplay(&w, &h);
    if (w == region_width && h == region_height) return;
    region_width = w;
    region_height = h;
    if (g_GraphicsInitialised) SetDeviceViewport(w, h);
    StoreViewArea(0, 0, float(w), float(h), 0);
    SetViewMatrices(0, 0, float(w), float(h), 0);
}

void GR_D3D_Get_Region(int* w, int* h) {
    *w = region_width;
    *h = region_height;
}

// Changes the extents alone; the g_ViewArea globals and the matrices stay as they are.
void SetViewExtents(float x, float y, float w, float h, float angle) { ComputeExtents(x, y, w, h, angle); }

namespace {

// The view areas last worked out from a camera's inverse matrices, with the
// extents they give: a frame applies the same few cameras again and again,
// and each finds its area here (compared bit for bit) instead of working it
// out again. Filled in turn.
struct SViewAreaMemo {
    // These offsets are the sole entries of the inverse view that the result uses, so together
    // with the inverse view-projection they identify it fully.
    float key[18];  // the inverse view-projection, then the inverse view's x and y offsets
    float area[5];  // x, y, w, h, angle
    float extents[4];
    bool used = false;
};
SViewAreaMemo s_viewAreaMemo[4];
int s_nextViewAreaMemo = 0;

}  // namespace

void UpdateViewExtents(const vxMatrix& view, const vxMatrix& proj, const vxMatrix* invView,
                       const vxMatrix* invViewProj) {
    // Non-zero when w depends on depth, as in a perspective projection, which has no single flat
    // rectangle. The area becomes the room, or 1 x 1 when the callback is null or returns false.
    // This result is not remembered, so the callback is asked each time.
    if (proj.at(2, 3) != 0) {
        float W = 1, H = 1;
        if (g_pRunRoomSize == nullptr || !g_pRunRoomSize(&W, &H)) W = H = 1;
        StoreViewArea(0, 0, W, H, 0);
        return;
    }
    // Only the inverses a camera holds are looked up (others are worked out here).
    float key[18];
    const bool remembered = invView != nullptr && invViewProj != nullptr;
    if (remembered) {
        std::memcpy(key, invViewProj->m, sizeof invViewProj->m);
        key[16] = invView->m[12];
        key[17] = invView->m[13];
        for (const SViewAreaMemo& memo : s_viewAreaMemo) {
            // Comparing bits means 0 and -0 count as different; that costs a fresh calculation but
            // cannot return a wrong area.
            if (!memo.used || std::memcmp(memo.key, key, sizeof key) != 0) continue;
            g_ViewAreaX = memo.area[0];
            g_ViewAreaY = memo.area[1];
            g_ViewAreaW = memo.area[2];
            g_ViewAreaH = memo.area[3];
            g_ViewAreaA = memo.area[4];
            std::memcpy(g_roomExtents, memo.extents, sizeof memo.extents);
            return;
        }
    }
    const vxMatrix inverseView = invView != nullptr ? *invView : Inverse(view);
    vxMatrix inverseViewProj;
    if (invViewProj != nullptr) {
        inverseViewProj = *invViewProj;
    } else {
        vxMatrix viewProj;
        vxMatrix::Multiply(viewProj, view, proj);
        inverseViewProj = Inverse(viewProj);
    }
    // Middles of the right, left, top and bottom edges in clip space. Carried back to the world,
    // opposite pairs span the view's width and height even when it is turned.
    static constexpr float kPoints[4][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}};
    float p[4][4];
    for (int i = 0; i < 4; ++i) Transform(kPoints[i], inverseViewProj, p[i]);
    const float xSpan[3] = {p[0][0] - p[1][0], p[0][1] - p[1][1], p[0][2] - p[1][2]};
    const float ySpan[3] = {p[2][0] - p[3][0], p[2][1] - p[3][1], p[2][2] - p[3][2]};
    const float xLenSq = xSpan[0] * xSpan[0] + xSpan[1] * xSpan[1] + xSpan[2] * xSpan[2];
    const float yLenSq = ySpan[0] * ySpan[0] + ySpan[1] * ySpan[1] + ySpan[2] * ySpan[2];
    const float W = xLenSq > 0 ? std::sqrt(xLenSq) : 0, H = yLenSq > 0 ? std::sqrt(yLenSq) : 0;
    // The inverse view's offset is the eye, which stands over the centre. An eye at (320, 240)
    // with a 640 x 480 span gives a corner of (0, 0).
    const float X = inverseView.m[12] - W / 2, Y = inverseView.m[13] - H / 2;
    constexpr float kPi = 3.1415927f;
    const float hx = H != 0 ? ySpan[0] / H : 0, hy = H != 0 ? ySpan[1] / H : 0;
    // Rounding can push the cosine slightly past 1, for which acos returns NaN, hence the clamp.
    float A = std::acos(std::clamp(hy, -1.0f, 1.0f));
    // acos covers half a turn, and the sign of hx picks the other half: hx = -1 with hy = 0 gives
    // 90 degrees first, then 270.
    if (hx < 0) A = 2 * kPi - A;
    StoreViewArea(X, Y, W, H, A / (2 * kPi) * 360.0f);
    if (!remembered) return;
    SViewAreaMemo& memo = s_viewAreaMemo[s_nextViewAreaMemo];
    // The next slot is overwritten in rotation, so a fifth distinct camera replaces the first one
    // stored.
    s_nextViewAreaMemo = (s_nextViewAreaMemo + 1) % 4;
    std::memcpy(memo.key, key, sizeof key);
    // Copied from the globals, so this must follow StoreViewArea; a later hit then restores the
    // same area and extents.
    memo.area[0] = g_ViewAreaX;
    memo.area[1] = g_ViewAreaY;
    memo.area[2] = g_ViewAreaW;
    memo.area[3] = g_ViewAreaH;
    memo.area[4] = g_ViewAreaA;
    std::memcpy(memo.extents, g_roomExtents, sizeof memo.extents);
    memo.used = true;
}

// ---- frames and pixels ----------------------------------------------------------------

bool GR_D3D_Start_Frame() {
    if (!g_GraphicsInitialised) return false;
    CProfiler::ScopeBlock block(6, 25);
    Graphics::SceneBegin();
    return true;
}

bool GR_D3D_Finish_Frame(bool flip) {
    if (!g_GraphicsInitialised) return false;
    CProfiler::ScopeBlock block(6, 26);
    Graphics::SceneEnd();
    // Taken after the scene ends and before any flip, so it is updated even when flip is false.
    g_preFlipTime = Timing_Time();
    if (flip) {
        const int64_t start = Timing_Time();
        Graphics::Flip();
        // Holds how long the flip itself took; without a flip the earlier value stays.
        GraphicsPerf::ms_TimingOverflow = Timing_Time() - start;
    }
    return true;
}

// Presents an empty scene, with no drawing between its begin and end.
bool GR_D3D_Refresh() {
    Graphics::SceneBegin();
    Graphics::SceneEnd();
    Graphics::Flip();
    return true;
}

bool GR_D3D_GetPixel(int x, int y, RValue* out) {
    // Passed by address, so the grab can change it; the conversion below uses whatever value it
    // then has.
    int format = 6;
    uint8_t* block = Graphics::GrabScreenRect(region_width, region_height, x, y, 1, 1, &format);
    if (block == nullptr) {
        // A failed grab still leaves a defined result, a real 0, besides returning false.
        out->kind = VALUE_REAL;
        out->val = 0;
        return false;
    }
    ConvertSurfColToRValue(block, format, out);
    // Makes a colour with its top bit set positive: -1 becomes 4294967295. The step through
    // int64_t is needed because converting a negative double straight to an unsigned type is
    // undefined.
    if (out->kind == VALUE_REAL) out->val = double(uint32_t(int64_t(out->val)));
    // The grabbed block belongs to this function and must outlive the conversion above.
    VXFree(block);
    return true;
}
