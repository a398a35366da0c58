#pragma once
// Surfaces: off-screen render targets kept in a table by id, their colour
// and depth textures (texture-table indices), the stack of saved targets,
// views and cameras that setting a target pushes, the draw forms (through
// texture drawing) and pixel reads into bitmaps. Main thread only.
//
//  S1. Every stage-0 set that passes its checks pushes one stack entry, even
//      when it changes nothing; each is paired with one reset. At most 17
//      entries are in use.
//  S2. currenttargets[0..3] and currentDepthBuffer name the surfaces bound
//      now (-1 the window / none); a reset restores them from the top entry.
//  S3. Sizes are checked as 64-bit products: a side above MAX_TEXTURE_SIZE
//      or not positive makes creation fail (-1) and grabs give null.
#include <cstdint>

#include "runtime/core/gui_space.h"
#include "runtime/core/matrix.h"

class IBitmap;

struct RSurface {
    int32_t id;
    int32_t colourTexture;  // texture-table index, -1 when freed
    int32_t depthTexture;   // -1 when none
    int32_t width, height;  // as requested
};

struct SurfaceStackEntry {
    int32_t viewportX, viewportY, viewportW, viewportH;
    float viewX, viewY, viewW, viewH, viewAngle;
    vxMatrix view, projection;
    int32_t cameraId;  // -1 none active at the push, -2 destroyed since
    bool hasMatrices;  // a camera was active at the push
    bool ignoreCull;
    int32_t targets[4];
    int32_t depthTarget;
};

inline constexpr int kSurfaceStackSlots = 32;
inline constexpr int kSurfaceStackMax = 17;

// The application surface's id and size are g_GuiSpace's applicationSurface,
// applicationWidth and applicationHeight; the GUI-pass flag is its inGuiZone.
extern int32_t g_currSurfID;
// True only while the frame makes the application surface.
extern bool g_creatingApplicationSurface;
extern bool g_createsurfacedepthbuffers;
extern int32_t currenttargets[4];   // S2
extern int32_t currentDepthBuffer;  // S2
extern SurfaceStackEntry SurfaceStack[kSurfaceStackSlots];
extern int32_t StackSP;

// Table and queries ("missing": no record under the id).
RSurface* GR_Surface_Get(int id);
bool GR_Surface_Exists(int id);
bool GR_Surface_Is_Format_Supported(int format);
const char* GetSurfaceFormatName(int format);
// The application surface answers the stored application size; -1 missing.
int GR_Surface_Get_Width(int id);
int GR_Surface_Get_Height(int id);
int GR_Surface_Get_Texture(int id);
int GR_Surface_Get_Texture_Depth(int id);
bool GR_Surface_Has_Depth(int id);
// The colour texture's format; 0 when missing.
int GR_Surface_Get_Format(int id);
int GR_Surface_Count();

// Lifetime. `reuseId` < 0 takes a new id; a failed creation leaves no
// record (a failed resize therefore deletes the surface).
int GR_Surface_Create(int width, int height, int reuseId, int format);
// kind 1: format 12, kind 2: format 13, else 0; textures made "special".
int GR_Surface_Create_Special(int width, int height, int reuseId, int kind);
bool GR_Surface_Resize(int id, int width, int height);
// Without `force` the application surface is kept.
void GR_Surface_Free(int id, bool force);
// Frees the textures, keeps the record (colour -1, size 0 x 0).
bool GR_Texture_Free_Only(int id);
void _FreeSurfaceData(int id);
void GR_Surface_FreeAll();
// Every record removed, no texture touched and no target reset (the texture
// table has gone already).
void GR_Surface_ForgetAll();
// The id is a current target or saved in a stack entry.
bool FindActiveSurface(int id);
void GR_handle_destroyed_camera(int cameraId);

// Targets (S1).
bool VXKVL_surface_set_target_ext(int stage, int id, int depthId);
bool VXKVL_surface_set_target(int id, int depthId);
bool VXKVL_surface_reset_target();
int VXKVL_surface_get_target();
int VXKVL_surface_get_target_depth();
int VXKVL_surface_get_target_ext(int stage);

// Draw forms (angles in degrees; a missing surface draws nothing).
void GR_Surface_DrawSimple(int id, float x, float y);
void GR_Surface_Draw(int id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
void GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha);
// GR_Surface_DrawStretched in white at full alpha as one framebuffer copy,
// when the copy writes exactly the pixels the quad would: the batch flushed,
// an RGBA8 surface onto the window, the built-in shader without blending,
// alpha test, fog, culling, depth or stencil test and with every channel
// written (as GL has them, whether recorded or set straight), and the quad's
// corners on whole window pixels inside the viewport at one texel a pixel.
// False (nothing drawn) otherwise.
bool GR_Surface_CopyStretched(int id, float x, float y, float width, float height);
// A missing surface raises "Trying to use non-existing surface." and gives false.
bool VXKVL_draw_surface_part_ext(int id, float left, float top, float width, float height, float x, float y,
                                 float xscale, float yscale, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xscale,
                            float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                          float regionLeft, float regionTop, float regionRight, float regionBottom, uint32_t colour,
                          float alpha);

// A new format-7 bitmap of w x h pixels (the caller owns it); parts outside
// the surface are transparent black. Null on failure (S3).
IBitmap* GR_Surface_Screenshot_Part(int id, int x, int y, int w, int h);

// The buffer layer's and the video layer's surface hooks.
void InstallSurfaceServices();

// The camera table's side of the surface stack, filled at start-up by the
// drawing layer (gfx cannot reach the cameras): a target set saves the
// active camera's view and matrices, its reset puts them back.
struct SSurfaceCameraView {
    float x = 0, y = 0, w = 0, h = 0, angle = 0;
    vxMatrix view{}, projection{};
};
struct SSurfaceCameraHooks {
    // The active camera's id, -1 when none is active.
    int (*activeCamera)() = nullptr;
    // False when no camera has the id.
    bool (*read)(int id, SSurfaceCameraView* out) = nullptr;
    // Makes the camera active with these matrices and applies them; false
    // (nothing changed) when no camera has the id.
    bool (*restore)(int id, const vxMatrix& view, const vxMatrix& projection) = nullptr;
    // Makes the camera active (none when no camera has the id).
    void (*setActive)(int id) = nullptr;
    // The active camera takes a 2-D view of the rectangle and applies it;
    // with none active, the view area alone.
    void (*update)(float x, float y, float w, float h, float angle) = nullptr;
};
extern SSurfaceCameraHooks g_SurfaceCameraHooks;
extern int g_DefaultCameraID;
// The default camera made active with a 2-D view of the rectangle.
void UpdateDefaultCamera(float x, float y, float w, float h, float angle);
// The active camera's view rectangle, its matrices rebuilt and applied.
void UpdateCamera(float x, float y, float w, float h, float angle);
// The GUI pass's view: the whole window; the drawing layer's GUI transform
// (g_pSetGuiView) when it is installed.
void SetGuiView();
extern void (*g_pSetGuiView)();
