#pragma once
// One frame of the running room: the application surface, the pre-draw, each
// visible view's room pass with its camera (or one pass over the whole room
// with views off), the post-draw, the surface presented letterboxed in the
// window, the GUI pass, the surface-stack check and the cursor sprite.
//
//  F1. The application-surface state is g_GuiSpace's (core/gui_space.h);
//      g_bUsingAppSurface is fixed at the start of each frame.
//  F2. Switching the surface on again brings it back at the size that
//      application_surface_enable recorded when it went off (a recorded
//      size of 0 is none: the size stays as it is).
//  F3. What the run layer owns (active lists, the pending surface resize,
//      the cursor frame) is reached through g_FrameDrawHooks; unset entries
//      do nothing.
// Main thread only.
#include <cstdint>

#include "runtime/core/matrix.h"
#include "runtime/draw/rect.h"

class CCamera;
struct Texture;

struct SFrameDrawHooks {
    void (*updateActiveLists)() = nullptr;
    // A pending resize of the application surface: true once, with its size.
    bool (*takeNewApplicationSize)(int* width, int* height) = nullptr;
    int* cursorSubimage = nullptr;
    // Lays the UI layers out: the GUI pass with the GUI rectangle and flags
    // 4, each view's pass with (0, 0, width, height) and flags 2.
    void (*layoutUILayers)(const tagVXRECT& rect, int flags) = nullptr;
};
extern SFrameDrawHooks g_FrameDrawHooks;

// The texture of the surface the view being drawn draws into; null when it
// draws into the application surface or the window.
extern Texture* g_CurrViewSurfaceTexture;

// The display scale is g_GuiDisplay's (room/room_table.h), the culling
// rectangle ::g_roomExtents (gfx/device.h), the view being drawn
// Current_View (game/builtin_game_state.h).

void Draw_Room();
void DrawTheRoom(tagVXRECT rect, float width, float height);
// Sends (type, subtype) to the drawable instances of the layers that pass
// the mask and have a handler for it.
void ExecuteDrawEvent(tagVXRECT rect, int type, int subtype, int passMask);
// The pre-draw over every visible layer; with `clear`, the window is
// cleared just before the first handler runs; true when it was.
bool ExecutePreDrawEvent(tagVXRECT rect, int type, int subtype, bool clear);
// The application surface stretched into (x, y, w, h), keeping the surface's
// aspect when asked (bars top and bottom or left and right), as one
// framebuffer copy where that writes the quad's pixels. The seventh
// argument has no effect. With resetStates culling, the depth, alpha and
// stencil tests, lighting, fog and blending go off for the draw and no user
// shader draws it; afterwards every recorded state is sent again and the
// user shader is back.
void RenderSurface_AspectAdjusted(int surface, float x, float y, float width, float height, bool keepAspect,
                                  bool unused, bool resetStates);
// The letterboxed rectangle (x, y, w, h) of a sw x sh picture in w x h.
void AspectAdjustedRect(float sw, float sh, float x, float y, float width, float height, bool keepAspect, float out[4]);
// Sizes the window region for the running room.
void Draw_Room_SetSize();
// A 64 x 64 quad centred on (x, y) with the mouse-cursor texture, white at
// `alpha`. The frame draws its cursor as a sprite instead.
void DrawHardwareCursor(float x, float y, float alpha);
// Points the camera at the room rectangle, turned by `angle` degrees, and
// applies it; 2D cameras come from and go to the cache. Null: nothing.
void UpdateCamera(float x, float y, float w, float h, float angle, CCamera* camera);
// The cache of 16 2D cameras: a slot matching every field within the
// script epsilon (stamped with this frame), null when none.
CCamera* FindCachedCamera(float x, float y, float w, float h, float angle);
// Into the first empty slot, else the least recently stamped (lowest slot
// on ties), never a slot stamped after this frame.
void CacheCamera(const CCamera* camera);
CCamera* CachedCameraSlot(int slot);
void ResetCameraCache();
// UpdateCamera on camera `cameraId`, which becomes the active camera (none
// when the id names no camera; the view area is then set plainly).
void SetCameraRect(int32_t cameraId, float x, float y, float w, float h, float angle);
// Brings the running room's view cameras and view definitions up to date.
void UpdateViews();

// The GUI transform: m maps GUI space to the window centred view, inv maps
// window pixels back to GUI space; the scale and offset come out too.
void CalcGUITransformMat(vxMatrix* m, vxMatrix* inv, float* sx, float* sy, float* ox, float* oy);
// The transform into the given matrices (scratch ones for null) and the
// GUI rectangle, touching no renderer state.
tagVXRECT Calc_GUI_Matrices_And_Rect(vxMatrix* m, vxMatrix* inv);
// The GUI pass's view port, projection, view matrix and culling rectangle
// (installed as the back end's SetGuiView).
void Frame_SetGuiView();
// The view matrix and culling rectangle only (g_GuiSpace.calcGuiScale).
void Frame_CalcGuiScale();
