#pragma once
// STAND-IN: the minimal back-end texture until the OpenGL texture layer and
// the texture table arrive with the images work: RGBA8 pixels kept on the CPU
// side and uploaded on first bind, or a render target (texture, framebuffer,
// depth-stencil renderbuffer); per-stage binding with stale marks; the 16 x 16
// white blank texture bound for "no texture". Replaced by the full texture
// object (file sources, formats, sampler cache, flushing) and the table.
// Main thread only; GL objects are made lazily and -1 means "none".
#include <cstdint>
#include <vector>

// Texture flags used by the stand-in (a subset of the full set).
enum : uint32_t {
    kTextureFlagRenderTarget = 0x2,    // creation flag: colour target with its framebuffer
    kTextureFlagDepth = 0x4,           // creation flag: depth buffer
    kTextureFlagRecordOnly = 0x80,     // creation flag: no GL objects, no pixels
    kTextureFlagNotPowerOfTwo = 0x4,   // record flag
    kTextureFlagResident = 0x80,       // record flag: uploaded
    kTextureFlagDepthBuffer = 0x200,   // record flag
};

struct Texture {
    int format = 6;  // eTextureFormat; the stand-in stores every format as RGBA8
    int width = 0, height = 0;
    int mipLevels = 0;
    int id = -1;  // texture table index, -1 none
    uint32_t flags = 0;
    uint32_t texture = uint32_t(-1);       // GL texture
    int framebuffer = -1;                  // render targets only
    uint32_t depthRenderbuffer = uint32_t(-1);
    std::vector<uint8_t> pixels;           // CPU-side RGBA8, rows top first; empty: none
    Texture* next = nullptr;               // list of all textures, newest first
    int samplerCounter = -1;               // sampler settings counter its GL parameters match
    bool borrowed = false;                 // the GL texture belongs to someone else: never deleted here

    static Texture* ms_pFirst;
};

inline constexpr int kTextureStages = 8;

// Binding state of the 8 stages (main thread).
extern Texture* _pLastTexture[kTextureStages];  // recorded on each stage (the blank one for "none")
extern int g_CurrActiveTexture;                  // active unit, 0..7
extern Texture* g_pBlankTexture;
extern bool g_TextureStageStale[kTextureStages]; // bound outside Graphics::SetTexture
extern int g_numTextureSwaps;

namespace Graphics {

// A texture of width x height (format kept, pixels RGBA8): flag 0x2 makes a
// render target at once (texture, framebuffer, depth-stencil), flag 0x80 only
// the record, otherwise CPU-side pixels (not cleared) uploaded on first bind.
// 0 x 0 gives an empty record.
Texture* CreateTexture(int width, int height, int mipLevels, uint32_t flags, int format);
// width x height RGBA8 pixels (rows top first, no padding) copied into a new
// texture; null pixels leave the block cleared.
Texture* CreateTextureFromData(const void* pixels, int width, int height, int format);
// A record over a GL texture made elsewhere (width x height RGBA), so it
// can be drawn through the batch; the record never deletes that texture.
Texture* CreateTextureFromGL(uint32_t glTexture, int width, int height);
// Binds `texture` (null: the blank texture) on `stage` 0..7, uploading it
// first when it has no GL texture; nothing when the stage already holds it,
// unless `force`.
void SetTexture(int stage, Texture* texture, bool force = false);
// Drops the GL objects and unlinks and deletes the record; forgets it on
// every stage and as the batch texture.
void FreeTexture(Texture* texture);
// Deletes the GL objects of every texture, keeping the records (context end).
void FlushAllTextures();

}  // namespace Graphics

// Marks a stage (default: the active one) whose unit got a texture bound
// directly with GL, so the next draw rebinds the recorded one.
void SetLastTextureDirty(int stage = -1);
// Rebinds the recorded texture of every stage (forced).
void ResetCurrentTextures();
// The blank texture made afresh / freed (context start / end).
void InitTextureResources();
void FreeTextureResources();

// STAND-IN: texture table entry points until the texture table exists: a flat
// list of textures by index.
void GR_Texture_Init();
// A texture of width x height filled from `pixels` (rows of `stride` bytes,
// RGBA8); returns its index, -1 when the size is not positive.
int GR_Texture_Create_And_Fill(int width, int height, const uint8_t* pixels, int stride, int format,
                               uint32_t flags);
Texture* GR_Texture_Get(int index);
void GR_Texture_Free(int index);
// STAND-IN: until surfaces exist (replaced by the surface table): there are no surfaces yet, so nothing to free.
void GR_Surface_FreeAll();
