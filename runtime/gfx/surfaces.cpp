/*
 * Keeps the table of surfaces and the stack of render targets, and draws, copies and reads back
 * surface pixels. A record holds the indices of a colour and an optional depth texture;
 * CreateSurface and ReleaseSurfaceTextures keep it in step with those textures. Setting stage 0
 * pushes viewport, view or camera, targets and cull flag on SurfaceStack, and a reset pops them;
 * stages 1 to 3 change currenttargets without a push. A change of target flushes the vertex batch
 * first, so queued geometry lands in the target it was meant for.
 */
#include "runtime/gfx/surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "runtime/buffer/buffer_graphics.h"
#include "runtime/core/bitmap.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/texture_page_draw.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/call/error.h"
#include "runtime/stdlib/video_functions.h"

// Where CreateSurface starts looking for a new id. It moves past the id taken, and neither freeing
// a surface nor clearing the table moves it back, so the id of a freed surface is not handed out
// again from here.
int32_t g_currSurfID = 0;
bool g_creatingApplicationSurface = false;
bool g_createsurfacedepthbuffers = true;
// Surface ids bound per stage, -1 for none. The depth buffer has its own id because it may belong
// to a different surface than stage 0.
int32_t currenttargets[4] = {-1, -1, -1, -1};
int32_t currentDepthBuffer = -1;
SurfaceStackEntry SurfaceStack[kSurfaceStackSlots];
int32_t StackSP = 0;

namespace {

// Node-based: record addresses stay valid while the record lives.
std::unordered_map<int32_t, RSurface>& Table() {
    // Built on first use; 128 is the initial bucket count, not a limit.
    static std::unordered_map<int32_t, RSurface> table(128);
    return table;
}

// The record last found (a frame asks for the same few surfaces many
// times); forgotten whenever a record leaves the table.
struct SLastFound {
    // A null record means nothing is remembered; id alone can't say so, because 0 is a valid
    // surface id.
    int32_t id = 0;
    RSurface* record = nullptr;
} s_lastFound;

void EraseRecord(int32_t id) {
    // The remembered pointer goes first: after the erase it would dangle, and GR_Surface_Get would
    // still return it for this id.
    s_lastFound = {};
    Table().erase(id);
}

constexpr float kDegToRad = 0.017453292f;
constexpr int kFormatRGBA8 = 6;
constexpr int kFormatDepth = 8;

bool IsApplicationSurface(int id) { return id == g_GuiSpace.applicationSurface; }

// GR_Surface_Get_Width and GR_Surface_Get_Height answer from these fields for the application
// surface, so they must follow each change of its record's size.
void SetApplicationSize(int w, int h) {
    g_GuiSpace.applicationWidth = w;
    g_GuiSpace.applicationHeight = h;
}

// S3: both sides in 1..MAX_TEXTURE_SIZE.
bool SizeUsable(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= int64_t(MAX_TEXTURE_SIZE) && h <= int64_t(MAX_TEXTURE_SIZE);
}

bool IsCurrentTarget(int id) {
    // Looks at the targets bound now, not at those saved on the stack; FindActiveSurface covers
    // both.
    return currentDepthBuffer == id || std::find(currenttargets, currenttargets + 4, id) != currenttargets + 4;
}

void FreeTextures(RSurface& s) {
    if (s.colourTexture >= 0) GR_Texture_Free(s.colourTexture);
    if (s.depthTexture >= 0) GR_Texture_Free(s.depthTexture);
    // No stale index is left behind: a freed slot may already hold another texture.
    s.colourTexture = -1;
    s.depthTexture = -1;
}

// Both textures freed after one reset when the surface is a current target.
bool ReleaseSurfaceTextures(int id) {
    RSurface* s = GR_Surface_Get(id);
    if (s == nullptr) return false;
    // The target is reset before its textures are deleted, so rendering does not go on into a
    // freed texture. The reset pops one stack entry and can run camera or GUI hooks, which is why
    // the record is looked up again afterwards.
    if (IsCurrentTarget(id)) VXKVL_surface_reset_target();
    s = GR_Surface_Get(id);
    if (s != nullptr) FreeTextures(*s);
    return s != nullptr;
}

// A negative reuseId takes a new id; otherwise the record must exist already and its old textures
// must have been released, as GR_Surface_Resize does. Both textures are made before the record is
// filled in. Any failure erases the record, a reused one included, and returns -1.
int CreateSurface(int w, int h, int reuseId, int format, bool special) {
    int id = reuseId;
    if (reuseId < 0) {
        id = g_currSurfID;
        while (GR_Surface_Exists(id)) ++id;
        g_currSurfID = id + 1;
        Table()[id] = RSurface{id, 0, 0, 0, 0};
    } else if (!GR_Surface_Exists(reuseId)) {
        return -1;
    }
    int colour = -1, depth = -1;
    bool ok = SizeUsable(w, h);
    if (ok) {
        colour = GR_Texture_Create_Empty(w, h, true, special, format);
        ok = colour >= 0;
    }
    // With depth buffers switched off, depth stays -1 and GR_Surface_Has_Depth reports false for
    // the surface.
    if (ok && g_createsurfacedepthbuffers) {
        depth = GR_Texture_Create_Empty(w, h, false, special, kFormatDepth);
        ok = depth >= 0;
    }
    if (!ok) {
        // Only the colour texture can need undoing: depth is created last, so when that fails
        // there is no depth texture to free.
        if (colour >= 0) GR_Texture_Free(colour);
        EraseRecord(id);
        // 1 x 1 rather than 0 keeps a later division by the application size defined.
        if (IsApplicationSurface(id)) SetApplicationSize(1, 1);
        return -1;
    }
    RSurface& s = Table()[id];
    s.colourTexture = colour;
    s.depthTexture = depth;
    s.width = w;
    s.height = h;
    if (IsApplicationSurface(id)) SetApplicationSize(w, h);
    return id;
}

Texture* ColourTextureOf(int id) {
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr ? GR_Texture_Get_Surface(s->colourTexture) : nullptr;
}

// A non-zero `one` marks a texture still waiting for its first clear. Binding it as a target
// clears it and resets the mark, so the clear happens once.
bool NeedsFirstClear(const Texture* t) { return t != nullptr && t->one != 0; }

// Reads g_RenderTargetActive, so it has to run after the target has been switched or restored, not
// before.
void SetCoordFixForTarget() { g_GLCoordFixScaleY = g_RenderTargetActive == -1 ? 0.0f : -1.0f; }

// Must run before the new target changes the viewport or camera, and the caller must have checked
// for a free slot. An active camera that can be read is saved with its matrices; otherwise the
// plain view area is saved.
void PushEntry() {
    SurfaceStackEntry& e = SurfaceStack[StackSP];
    e.viewportX = g_ViewPortX;
    e.viewportY = g_ViewPortY;
    e.viewportW = g_ViewPortW;
    e.viewportH = g_ViewPortH;
    const SSurfaceCameraHooks& cameras = g_SurfaceCameraHooks;
    const int active = cameras.activeCamera != nullptr ? cameras.activeCamera() : -1;
    SSurfaceCameraView camera;
    if (active >= 0 && cameras.read != nullptr && cameras.read(active, &camera)) {
        e.viewX = camera.x;
        e.viewY = camera.y;
        e.viewW = camera.w;
        e.viewH = camera.h;
        e.viewAngle = camera.angle;
        e.view = camera.view;
        e.projection = camera.projection;
        e.cameraId = active;
        e.hasMatrices = true;
    } else {
        e.viewX = g_ViewAreaX;
        e.viewY = g_ViewAreaY;
        e.viewW = g_ViewAreaW;
        e.viewH = g_ViewAreaH;
        e.viewAngle = g_ViewAreaA;
        // -1 makes RestoreView skip the camera restore and go back to the saved rectangle.
        e.cameraId = -1;
        e.hasMatrices = false;
    }
    e.ignoreCull = g_SpriteIgnoreCull;
    std::copy(currenttargets, currenttargets + 4, e.targets);
    e.depthTarget = currentDepthBuffer;
    ++StackSP;
}

// Multiple render targets: stages 1..3 are bound without a stack entry.
bool SetExtraTarget(int stage, int id, Texture* colour, bool changed) {
    if (!changed) return true;
    currenttargets[stage] = id;
    const bool bound = Graphics::SetRenderTarget(stage, colour, nullptr);
    if (NeedsFirstClear(colour)) {
        // The stage picks the high bit of the flags: stage 2 gives 0x4000009. Stage 0 uses the
        // unshifted 0x1000000 in VXKVL_surface_set_target_ext.
        Graphics::Clear(0, 1.0f, 0, 9u | (0x1000000u << stage));
        colour->one = 0;
    }
    return bound;
}

// Puts back the viewport, then the camera the entry was pushed with. If that camera can't be
// restored, or is the default one, the saved rectangle is applied through UpdateCamera as well.
void RestoreView(const SurfaceStackEntry& e) {
    GR_D3D_Set_View_Port(e.viewportX, e.viewportY, e.viewportW, e.viewportH);
    const SSurfaceCameraHooks& cameras = g_SurfaceCameraHooks;
    const bool restored =
        e.cameraId >= 0 && cameras.restore != nullptr && cameras.restore(e.cameraId, e.view, e.projection);
    if (restored && e.cameraId != g_DefaultCameraID) return;
    // An entry pushed with no camera active gets its saved view area back as
    // a 2-D view; its matrix slots hold nothing of its own.
    UpdateCamera(e.viewX, e.viewY, e.viewW, e.viewH, e.viewAngle);
    const int active = cameras.activeCamera != nullptr ? cameras.activeCamera() : -1;
    // The saved matrices go in last, so they take precedence over what UpdateCamera derived from
    // the rectangle. They go to the camera active now, which need not be the one that was saved.
    if (active >= 0 && e.hasMatrices && cameras.restore != nullptr) cameras.restore(active, e.view, e.projection);
}

uint8_t* GrabInside(Texture* texture, int x, int y, int w, int h) {
    return Graphics::Surface_GrabRect(texture, x, y, w, h);
}

}  // namespace

// ---- table and queries ----

RSurface* GR_Surface_Get(int id) {
    // The pointer is tested before the id, because a cleared cache holds id 0 and would otherwise
    // match surface 0.
    if (s_lastFound.record != nullptr && s_lastFound.id == id) return s_lastFound.record;
    auto it = Table().find(id);
    if (it == Table().end()) return nullptr;
    s_lastFound = {id, &it->second};
    return &it->second;
}

bool GR_Surface_Exists(int id) { return GR_Surface_Get(id) != nullptr; }

bool GR_Surface_Is_Format_Supported(int format) { return format == 6 || (format >= 9 && format <= 15); }

const char* GetSurfaceFormatName(int format) { return BufferSurfaceFormatName(format); }

int GR_Surface_Get_Width(int id) {
    // The application surface answers from g_GuiSpace without a table lookup, so it has a size
    // even while it has no record. Other ids give -1 when unknown.
    if (IsApplicationSurface(id)) return g_GuiSpace.applicationWidth;
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->width : -1;
}

int GR_Surface_Get_Height(int id) {
    if (IsApplicationSurface(id)) return g_GuiSpace.applicationHeight;
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->height : -1;
}

int GR_Surface_Get_Texture(int id) {
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->colourTexture : -1;
}

int GR_Surface_Get_Texture_Depth(int id) {
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->depthTexture : -1;
}

bool GR_Surface_Has_Depth(int id) { return GR_Surface_Get_Texture_Depth(id) != -1; }

// The format is kept by the colour texture, not by the record, so it is gone once the textures are
// freed; 0 stands for no texture.
int GR_Surface_Get_Format(int id) {
    const Texture* t = ColourTextureOf(id);
    return t != nullptr ? t->format : 0;
}

int GR_Surface_Count() { return int(Table().size()); }

// ---- lifetime ----

int GR_Surface_Create(int width, int height, int reuseId, int format) {
    return CreateSurface(width, height, reuseId, format, false);
}

int GR_Surface_Create_Special(int width, int height, int reuseId, int kind) {
    // Kind 1 selects format 12, one byte a pixel, and kind 2 format 13, two bytes a pixel. Any
    // other kind passes 0 on to the texture code.
    const int format = kind == 1 ? 12 : kind == 2 ? 13 : 0;
    return CreateSurface(width, height, reuseId, format, true);
}

// Keeps the id but not the pixels: the textures are freed and new ones made in the same format. If
// creation fails the id is gone as well.
bool GR_Surface_Resize(int id, int width, int height) {
    if (FindActiveSurface(id)) {
        VXError(
            "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
            "surface stack.");
        return false;
    }
    // Has to be read before the free below, which drops the texture the format comes from.
    const int format = GR_Surface_Get_Format(id);
    if (!GR_Texture_Free_Only(id)) return false;
    return GR_Surface_Create(width, height, id, format) >= 0;
}

void GR_Surface_Free(int id, bool force) {
    // The application surface stays unless the caller forces the free.
    if (!force && IsApplicationSurface(id)) return;
    // Draws still queued may sample this surface, so they are sent before its textures go.
    Graphics::Flush();
    ReleaseSurfaceTextures(id);
    EraseRecord(id);
}

bool GR_Texture_Free_Only(int id) {
    Graphics::Flush();
    if (!ReleaseSurfaceTextures(id)) return false;
    RSurface* s = GR_Surface_Get(id);
    // The pointer can't be null here: ReleaseSurfaceTextures returned true, which it does only
    // when the record is still there after the reset.
    s->width = s->height = 0;
    if (IsApplicationSurface(id)) SetApplicationSize(1, 1);
    return true;
}

// Frees the textures but leaves the recorded size alone, whereas GR_Texture_Free_Only zeroes it.
void _FreeSurfaceData(int id) { ReleaseSurfaceTextures(id); }

void GR_Surface_FreeAll() {
    // The ids are copied first because a release may reset the target and run hooks; a table
    // changed during the loop would invalidate its iterator.
    std::vector<int32_t> ids;
    ids.reserve(Table().size());
    for (const auto& [id, s] : Table()) ids.push_back(id);
    for (int32_t id : ids) ReleaseSurfaceTextures(id);
    s_lastFound = {};
    Table().clear();
    g_GuiSpace.applicationSurface = kNoApplicationSurface;
}

// Drops the records without freeing the textures they name; GR_Surface_FreeAll is the one that
// frees them.
void GR_Surface_ForgetAll() {
    s_lastFound = {};
    Table().clear();
    g_GuiSpace.applicationSurface = kNoApplicationSurface;
}

// Also searches the saved entries, since a surface pushed under another one becomes the target
// again when the stack unwinds.
bool FindActiveSurface(int id) {
    if (id >= 0 && currentDepthBuffer == id) return true;
    if (std::find(currenttargets, currenttargets + 4, id) != currenttargets + 4) return true;
    for (int i = 0; i < StackSP; ++i) {
        const SurfaceStackEntry& e = SurfaceStack[i];
        if (e.depthTarget == id || std::find(e.targets, e.targets + 4, id) != e.targets + 4) return true;
    }
    return false;
}

void GR_handle_destroyed_camera(int cameraId) {
    // A reused camera id must not be taken for the destroyed one. -2 fails the cameraId >= 0 test
    // in RestoreView, so the saved rectangle is used, while hasMatrices still lets the saved
    // matrices go to the active camera.
    for (int i = 0; i < StackSP; ++i)
        if (SurfaceStack[i].cameraId == cameraId) SurfaceStack[i].cameraId = -2;
}

// ---- targets ----

bool VXKVL_surface_set_target_ext(int stage, int id, int depthId) {
    // Stage 0 without an explicit depth id uses the surface's own depth buffer; stages 1 to 3 keep
    // -1, no depth.
    if (stage == 0 && depthId == -1) depthId = id;
    // The unsigned cast catches negative stages too: -1 becomes a huge value above 3.
    if (unsigned(stage) > 3) {
        dbg_csol->Output("surface_set_target failing as stage not valid %d %d\n", stage, StackSP);
        return false;
    }
    // Setting the same target again still pushes an entry, so resets stay balanced, but does not
    // touch GL. The matching reset then finds equal targets and skips its restore too.
    const bool changed = currenttargets[stage] != id || (stage == 0 && currentDepthBuffer != depthId);
    if (changed) {
        if (!g_GraphicsInitialised) {
            dbg_csol->Output("surface_set_target failing as graphics are not valid %d\n", StackSP);
            return false;
        }
        Graphics::Flush();
    }
    const RSurface* surface = GR_Surface_Get(id);
    if (surface == nullptr) {
        VXError("Trying to set a surface target that does not exist.");
        return false;
    }
    Texture* depth = nullptr;
    if (depthId != -1) {
        const RSurface* depthSurface = GR_Surface_Get(depthId);
        if (depthSurface == nullptr) {
            VXError("Trying to use a depth buffer of a surface target that does not exist.");
            return false;
        }
        // A surface without a depth texture is still a valid target and gets a null depth; a
        // missing colour texture is refused below.
        depth = depthSurface->depthTexture >= 0 ? GR_Texture_Get_Surface(depthSurface->depthTexture) : nullptr;
    }
    Texture* colour = surface->colourTexture >= 0 ? GR_Texture_Get_Surface(surface->colourTexture) : nullptr;
    if (colour == nullptr) {
        dbg_csol->Output("surface_set_target failing as texture is NULL\n");
        return false;
    }
    if (StackSP > kSurfaceStackMax - 1) {
        VXError("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (stage != 0) return SetExtraTarget(stage, id, colour, changed);

    // Taken while viewport, camera and currenttargets still hold the old state; after the switch
    // below the entry would record the new target instead.
    PushEntry();
    if (!changed) return true;
    // Pairs with RestoreRenderTarget in VXKVL_surface_reset_target, which is likewise called only
    // when the targets differ.
    if (!Graphics::SaveRenderTarget()) {
        VXError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (!Graphics::SetRenderTarget(0, colour, depth)) {
        dbg_csol->Output("surface_set_target failing as SetRenderTarget failed %d\n", StackSP);
        return false;
    }
    // Drawing starts out one unit to a pixel with the origin at 0, 0, whatever view was in force
    // before.
    GR_D3D_Set_View_Port(0, 0, surface->width, surface->height);
    UpdateDefaultCamera(0, 0, float(surface->width), float(surface->height), 0);
    SetCoordFixForTarget();
    // Colour adds 1 and depth adds 6. With both pending, 7 + 0x1000008 gives 0x100000F; the bits
    // don't overlap, so adding works like or-ing.
    uint32_t clear = NeedsFirstClear(colour) ? 1u : 0u;
    if (NeedsFirstClear(depth)) clear += 6;
    if (clear != 0) {
        Graphics::Clear(0, 1.0f, 0, clear + 0x1000008u);
        colour->one = 0;
        if (depth != nullptr) depth->one = 0;
    }
    // Recorded after the switch has succeeded, so a failed SetRenderTarget does not leave this id
    // listed as the current target.
    currenttargets[0] = id;
    currentDepthBuffer = depthId;
    return true;
}

bool VXKVL_surface_set_target(int id, int depthId) {
    return VXKVL_surface_set_target_ext(0, id, depthId == -1 ? id : depthId);
}

bool VXKVL_surface_reset_target() {
    if (StackSP < 1) {
        VXError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    const SurfaceStackEntry& e = SurfaceStack[StackSP - 1];
    const bool changed =
        !std::equal(currenttargets, currenttargets + 4, e.targets) || currentDepthBuffer != e.depthTarget;
    if (changed) {
        if (!g_GraphicsInitialised) {
            dbg_csol->Output("surface_reset_target failing as graphics not valid %d\n", StackSP);
            return false;
        }
        // Queued geometry belongs to the surface being left, so it is drawn before the old target
        // comes back.
        Graphics::Flush();
        if (!Graphics::RestoreRenderTarget()) {
            dbg_csol->Output("surface_reset_target failing as RestoreRenderTarget fails %d\n", StackSP);
            return false;
        }
        SetCoordFixForTarget();
    }
    // The pop only lowers the index; e still refers to the slot, whose contents are needed for the
    // rest of the function.
    --StackSP;
    std::copy(e.targets, e.targets + 4, currenttargets);
    currentDepthBuffer = e.depthTarget;
    g_SpriteIgnoreCull = e.ignoreCull;
    // When the last entry goes during GUI drawing, the GUI view is set up afresh instead of the
    // saved one, even if the targets did not change.
    if (StackSP == 0 && g_GuiSpace.inGuiZone) {
        SetGuiView();
        return true;
    }
    // With unchanged targets the set did not touch viewport or camera, so there is nothing to put
    // back.
    if (changed) RestoreView(e);
    return true;
}

int VXKVL_surface_get_target() { return currenttargets[0]; }
int VXKVL_surface_get_target_depth() { return currentDepthBuffer; }
int VXKVL_surface_get_target_ext(int stage) { return unsigned(stage) > 3 ? -1 : currenttargets[stage]; }

// ---- drawing ----

void GR_Surface_DrawSimple(int id, float x, float y) {
    if (const RSurface* s = GR_Surface_Get(id)) GR_Texture_Draw_Simple(s->colourTexture, x, y);
}

void GR_Surface_Draw(int id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    if (const RSurface* s = GR_Surface_Get(id))
        GR_Texture_Draw(s->colourTexture, 0, 0, x, y, xscale, yscale, angle * kDegToRad, colour, alpha);
}

void GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha) {
    const RSurface* s = GR_Surface_Get(id);
    // The surface size is a divisor in the scale below, so an empty surface is skipped. A 200 wide
    // surface drawn 100 wide gets a scale of 0.5.
    if (s == nullptr || width <= 0 || height <= 0 || s->width <= 0 || s->height <= 0) return;
    GR_Texture_Draw(s->colourTexture, 0, 0, x, y, width / float(s->width), height / float(s->height), 0, colour, alpha);
}

namespace {

// A corner's place in window coordinates (y up) under the current matrices
// and viewport: true when it falls on a whole pixel inside the depth range.
bool CornerOnWholePixel(const float* m, const GLint viewport[4], float x, float y, int* wx, int* wy) {
    const double z = GR_Depth;
    const double cx = x * double(m[0]) + y * double(m[4]) + z * m[8] + m[12];
    const double cy = x * double(m[1]) + y * double(m[5]) + z * m[9] + m[13];
    const double cz = x * double(m[2]) + y * double(m[6]) + z * m[10] + m[14];
    const double cw = x * double(m[3]) + y * double(m[7]) + z * m[11] + m[15];
    // A w of 1 rules out perspective, so the corner maps linearly to the window. The negated
    // comparisons also reject NaN, which would pass a plain "greater than" test.
    if (!(std::fabs(cw - 1.0) < 1e-6) || !(std::fabs(cz) <= cw)) return false;
    // Clip space -1..1 is mapped to the viewport: cx = -0.5 with cw = 1 and a viewport 800 wide
    // from 0 gives px = 200.
    const double px = (cx / cw + 1.0) * 0.5 * viewport[2] + viewport[0];
    const double py = (cy / cw + 1.0) * 0.5 * viewport[3] + viewport[1];
    const double rx = std::nearbyint(px), ry = std::nearbyint(py);
    // Far below the rasteriser's sub-pixel step: such a corner covers and
    // samples as the whole pixel does.
    constexpr double kSnap = 1.0 / 1024;
    // kSnap is about 0.00098: 100.0005 counts as pixel 100, 100.01 does not.
    if (!(std::fabs(px - rx) <= kSnap) || !(std::fabs(py - ry) <= kSnap)) return false;
    *wx = int(rx);
    *wy = int(ry);
    return true;
}

// Whether the states GL has (the batch flushed: the recorded ones, or those
// set straight in GL since) leave a texel as the built-in shader samples
// it: the pixel written is the texel itself.
bool StatesCopyTexels() {
    const SAppliedRenderValues& r = g_AppliedRender;
    if (r.blendEnable != 0 || r.alphaTestEnable != 0 || r.fogEnable != 0 || r.cullMode != 0) return false;
    // Depth and stencil tests are asked of GL itself, since either could discard pixels that a
    // copy would write.
    if (g_GL.glIsEnabled(GL_DEPTH_TEST) || g_GL.glIsEnabled(GL_STENCIL_TEST)) return false;
    return g_States.m_AppliedRenderStates[eRS_ColorWriteEnable] == 15 && g_ActiveUserShaderM == -1 &&
           g_DefaultTextureStage == 0 && !g_MarkVerts;
}

// Whether a surface copied unturned with its rows flipped (corner x0, y0
// to xr, yb in window coordinates) is cheaper as one copy a row. A CPU
// rasteriser copies memory for a copy that keeps its rows the same way up
// between targets of one format with nothing clipped, and shades every pixel
// of any other. A framebuffer object keeps its rows bottom up as the
// surface's texture does, so there the flip is one in memory; the default
// framebuffer may keep them top down, where the single copy is unflipped
// (and of one format: surfaces take the window's channel order there,
// g_WindowStoresBGRA).
bool RowsCopyAsMemory(int x0, int xr, int y0, int yb) {
    // y0 is the surface's top edge in window coordinates with y up, so yb < y0 means the rows come
    // out flipped; xr > x0 means no mirroring.
    if (!g_RasterisesOnCpu || g_CurrentFrameBuffer == 0 || !(xr > x0) || !(yb < y0)) return false;
    GLint bits[4] = {0, 0, 0, 0};
    const GLenum names[4] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS};
    for (int i = 0; i < 4; ++i) g_GL.glGetIntegerv(names[i], &bits[i]);
    // Any other channel depth differs from the RGBA8 source and would need a conversion rather
    // than a memory copy.
    if (bits[0] != 8 || bits[1] != 8 || bits[2] != 8 || bits[3] != 8) return false;
    if (!g_GL.glIsEnabled(GL_SCISSOR_TEST)) return true;
    GLint box[4] = {0, 0, 0, 0};
    g_GL.glGetIntegerv(GL_SCISSOR_BOX, box);
    // The scissor box has to contain the whole destination, left and right as well as bottom (yb)
    // and top (y0).
    return box[0] <= x0 && box[1] <= yb && box[0] + box[2] >= xr && box[1] + box[3] >= y0;
}

}  // namespace

// Replaces the textured draw by a framebuffer copy where both give the same pixels. False means
// nothing was copied, and the caller has to draw the surface the ordinary way; the batch may have
// been flushed by then.
bool GR_Surface_CopyStretched(int id, float x, float y, float width, float height) {
    const RSurface* s = GR_Surface_Get(id);
    if (s == nullptr || !(width > 0) || !(height > 0) || s->width <= 0 || s->height <= 0) return false;
    // The copy entry point can be absent from the GL context, in which case the pointer is null.
    if (g_GL.glBlitFramebuffer == nullptr || !g_GraphicsInitialised || countRenderBufferStack() != 0) return false;
    if (!GR_Texture_Exists(s->colourTexture, false, false, false, true)) return false;
    const RTexture* entry = GR_Texture_Get(s->colourTexture, false, false, false, true);
    const Texture* texture = entry != nullptr ? entry->texture : nullptr;
    if (texture == nullptr || texture->texture == uint32_t(-1) || texture->framebuffer <= 0 ||
        texture->format != kFormatRGBA8 || entry->width <= 0 || entry->height <= 0)
        return false;
    // Earlier draws have to land below the copy, and StatesCopyTexels compares states as they
    // stand after a flush.
    Graphics::Flush();
    if (!StatesCopyTexels()) return false;
    // The quad GR_Texture_Draw makes: texel (0, 0) at the first corner.
    const float right = x + float(entry->width) * (width / float(s->width));
    const float bottom = y + float(entry->height) * (height / float(s->height));
    GLint viewport[4] = {0, 0, 0, 0};
    g_GL.glGetIntegerv(GL_VIEWPORT, viewport);
    const float* m = Graphics::m_CurrentMatrix[eMT_WorldViewProj].m;
    int x0 = 0, y0 = 0, xr = 0, yr = 0, xb = 0, yb = 0;
    // Three corners are enough: with w at 1 the mapping is affine, so the fourth follows from
    // them.
    if (!CornerOnWholePixel(m, viewport, x, y, &x0, &y0) || !CornerOnWholePixel(m, viewport, right, y, &xr, &yr) ||
        !CornerOnWholePixel(m, viewport, x, bottom, &xb, &yb))
        return false;
    // Unturned, one texel a pixel, inside the viewport.
    if (yr != y0 || xb != x0 || std::abs(xr - x0) != entry->width || std::abs(yb - y0) != entry->height) return false;
    // Drawing is clipped to the viewport but a framebuffer copy is not, so a rectangle that sticks
    // out would write pixels the draw would not.
    if (std::min(x0, xr) < viewport[0] || std::max(x0, xr) > viewport[0] + viewport[2] ||
        std::min(y0, yb) < viewport[1] || std::max(y0, yb) > viewport[1] + viewport[3])
        return false;
    GLint sampleBuffers = 0;
    g_GL.glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    // A multisampled destination is left to the ordinary draw.
    if (sampleBuffers != 0) return false;
    // Only the read binding changes; the draw binding stays on the current target.
    g_GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(texture->framebuffer));
    // With y0 = 100, source row 0 goes to window rows 99 to 100 and row 1 to 98 to 99, so the rows
    // are reversed though no single copy is flipped.
    if (RowsCopyAsMemory(x0, xr, y0, yb)) {
        // Row by row, each row the same way up: the same pixels as the
        // flipped copy below, one memory copy a row.
        for (int row = 0; row < entry->height; ++row)
            g_GL.glBlitFramebuffer(0, row, entry->width, row + 1, x0, y0 - 1 - row, xr, y0 - row, GL_COLOR_BUFFER_BIT,
                                   GL_NEAREST);
    } else {
        g_GL.glBlitFramebuffer(0, 0, entry->width, entry->height, x0, y0, xr, yb, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // Reading goes back to the current framebuffer, so later read-backs don't take their pixels
    // from this surface.
    g_GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(g_CurrentFrameBuffer));
    return true;
}

bool VXKVL_draw_surface_part_ext(int id, float left, float top, float width, float height, float x, float y,
                                 float xscale, float yscale, uint32_t colour, float alpha) {
    const RSurface* s = GR_Surface_Get(id);
    // A missing surface is reported as an error here, while the other surface draws skip it
    // silently.
    if (s == nullptr) {
        VXError("Trying to use non-existing surface.");
        return false;
    }
    GR_Texture_Draw_Part(s->colourTexture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    return true;
}

void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xscale,
                            float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha) {
    // The angle comes in degrees and the texture code takes radians.
    if (const RSurface* s = GR_Surface_Get(id))
        GR_Texture_Draw_Part_Color(s->colourTexture, left, top, width, height, x, y, xscale, yscale, angle * kDegToRad,
                                   c1, c2, c3, c4, alpha);
}

void GR_Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                          float regionLeft, float regionTop, float regionRight, float regionBottom, uint32_t colour,
                          float alpha) {
    if (const RSurface* s = GR_Surface_Get(id))
        GR_Texture_Draw_Tiled(s->colourTexture, 0, 0, x, y, xscale, yscale, tileH, tileV, regionLeft, regionTop,
                              regionRight, regionBottom, colour, alpha);
}

// ---- pixels ----

IBitmap* GR_Surface_Screenshot_Part(int id, int x, int y, int w, int h) {
    if (!g_GraphicsInitialised) return nullptr;
    // Brings the surface up to date with draws that are still queued before its pixels are read.
    Graphics::Flush();
    Texture* texture = ColourTextureOf(id);
    if (texture == nullptr) return nullptr;
    if (texture->format != kFormatRGBA8) {
        dbg_csol->Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                         GetSurfaceFormatName(texture->format), GetSurfaceFormatName(kFormatRGBA8));
        return nullptr;
    }
    if (!SizeUsable(w, h)) return nullptr;
    const size_t rowBytes = size_t(w) * 4;
    uint8_t* block = nullptr;
    // The sums are made in 64 bits, so a large x plus w can't wrap round and pass as inside.
    if (x >= 0 && y >= 0 && int64_t(x) + w <= texture->width && int64_t(y) + h <= texture->height) {
        block = GrabInside(texture, x, y, w, h);
        if (block == nullptr) return nullptr;
    } else {
        dbg_csol->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, w,
                         h);
        block = static_cast<uint8_t*>(KV_ALLOC(rowBytes * size_t(h)));
        // Pixels outside the surface stay zero in all four bytes.
        memset(block, 0, rowBytes * size_t(h));
        // Clips the request to the surface. For x = -10, w = 50 and a texture 100 wide: mx = -10,
        // sx = 0 and pw = min(100, 40) = 40, so 40 columns are copied, starting at column 10 of
        // the block.
        const int64_t mx = std::min(x, 0), my = std::min(y, 0);
        const int64_t sx = std::max(x, 0), sy = std::max(y, 0);
        const int64_t pw = std::min<int64_t>(texture->width - sx, w + mx);
        const int64_t ph = std::min<int64_t>(texture->height - sy, h + my);
        // A request wholly outside gives a size below 1 and the block stays zero. A failed grab
        // ends the same way here, while for a request wholly inside it returns null.
        if (pw >= 1 && ph >= 1) {
            uint8_t* part = GrabInside(texture, int(sx), int(sy), int(pw), int(ph));
            if (part != nullptr) {
                for (int64_t r = 0; r < ph; ++r)
                    memcpy(block + size_t(r - my) * rowBytes + size_t(-mx) * 4, part + size_t(r * pw * 4),
                           size_t(pw) * 4);
                KV_FREE(part);
            }
        }
    }
    IBitmap* bitmap = IBitmap::Create();
    bitmap->SetPixelFormat(ePF_32Bit);
    bitmap->SetWidth(w);
    bitmap->SetHeight(h);
    int stride = 0;
    // The bitmap chooses its own stride, which may differ from rowBytes, so the pixels are copied
    // row by row.
    uint8_t* bits = static_cast<uint8_t*>(bitmap->LockBits(0, nullptr, &stride));
    if (bits != nullptr)
        for (int r = 0; r < h; ++r) memcpy(bits + size_t(r) * size_t(stride), block + size_t(r) * rowBytes, rowBytes);
    bitmap->UnlockBits(bits);
    // The block is owned here whether it was grabbed or allocated, and the bitmap has its own copy
    // by now.
    KV_FREE(block);
    return bitmap;
}

// ---- services ----

namespace {

// Turns the -1 of a missing texture into null, so the services below need one test for both cases.
Texture* SurfaceTexture(int index) { return index >= 0 ? GR_Texture_Get_Surface(index) : nullptr; }

}  // namespace

// Gives the buffer and video code access to surfaces through function tables. surfaceGet hands out
// the texture indices that the other buffer services take, so those work on textures, not on
// surface ids.
void InstallSurfaceServices() {
    SBufferGraphicsServices& g = g_BufferGraphics;
    g.surfaceGet = [](int id, SBufferSurface* out) {
        const RSurface* s = GR_Surface_Get(id);
        // *out is left untouched for an unknown id.
        if (s == nullptr) return false;
        *out = SBufferSurface{s->width, s->height, s->colourTexture, s->depthTexture};
        return true;
    };
    g.textureFormat = [](int index) {
        const Texture* t = SurfaceTexture(index);
        // A missing texture gives -1 here, not the 0 of GR_Surface_Get_Format.
        return t != nullptr ? t->format : -1;
    };
    g.grabRect = [](int index, int x, int y, int w, int h) -> unsigned char* {
        Texture* t = SurfaceTexture(index);
        return t != nullptr ? Graphics::Surface_GrabRect(t, x, y, w, h) : nullptr;
    };
    g.grabDepth = [](int index) -> unsigned char* {
        Texture* t = SurfaceTexture(index);
        // Depth values are floats; the cast lets them travel through the byte interface, and
        // setDepth casts them back.
        return t != nullptr ? reinterpret_cast<unsigned char*>(Graphics::Surface_GrabDepth(t)) : nullptr;
    };
    g.setRect = [](const unsigned char* bytes, int index, int x, int y, int w, int h) {
        if (Texture* t = SurfaceTexture(index)) Graphics::Surface_SetRect(bytes, t, x, y, w, h);
    };
    g.setDepth = [](const unsigned char* bytes, int index) {
        Texture* t = SurfaceTexture(index);
        return t != nullptr && Graphics::Surface_SetDepth(reinterpret_cast<const float*>(bytes), t);
    };
    g.clearPendingClear = [](int index) {
        // Once pixels have been written straight into the texture, a clear still pending would
        // wipe them when the surface is next set as target.
        if (Texture* t = SurfaceTexture(index)) t->one = 0;
    };
    g_VideoSurfaces.create = [](int width, int height, int format, bool withoutDepth) {
        if (!withoutDepth) return GR_Surface_Create(width, height, -1, format);
        // CreateSurface reads the global flag, so it is switched off for this one call and then
        // put back to its earlier value, which may itself have been false.
        const bool saved = g_createsurfacedepthbuffers;
        g_createsurfacedepthbuffers = false;
        const int id = GR_Surface_Create(width, height, -1, format);
        g_createsurfacedepthbuffers = saved;
        return id;
    };
    // Not forced, so a request naming the application surface does nothing.
    g_VideoSurfaces.free = [](int id) { GR_Surface_Free(id, false); };
    g_VideoSurfaces.exists = GR_Surface_Exists;
}
