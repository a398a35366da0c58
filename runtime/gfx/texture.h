#pragma once
// The back end's texture object: one per texture page, surface, font page,
// loaded image or scratch texture. Main thread only.
//
//  X1. GL objects are made lazily; a missing one is -1. A texture made from
//      encoded file bytes keeps them and is decoded and uploaded on its first
//      bind (or prefetch); flushing drops the GL objects and keeps the bytes
//      or the CPU-side pixels, so the next bind uploads again.
//  X2. A bind compares the stage's "mipenable" with how the texture was
//      uploaded (flags 0x10/0x20/0x40/0x400) and uploads again on mismatch.
//  X3. Sampler parameters are cached per texture: nothing is sent while its
//      counter copy equals g_SamplerValues.settingsCounter, and then only the
//      ones that differ from the cache (all of them with the force flag).
//  X4. Stages are 0..7; anything else records nothing and binds nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

// Creation flags (eTextureFlags).
enum : uint32_t {
    kTextureFlagRenderTarget = 0x2,  // colour target with its framebuffer
    kTextureFlagDepth = 0x4,         // depth buffer
    kTextureFlagSpecial = 0x8,       // special render target (with 0x2)
    kTextureFlagRecordOnly = 0x80,   // no GL objects, no pixels
};

// Record flags (Texture::flags).
enum : uint32_t {
    kTextureFlagUpdate = 0x1,   // cleared by Graphics::UpdateTexture
    kTextureFlagNoScale = 0x2,  // decode without the global texture scale
    kTextureFlagNotPowerOfTwo = 0x4,
    kTextureFlagGroupMips = 0x10,        // its group asks for mip-maps
    kTextureFlagMipsGenerated = 0x20,    // the current GL texture has generated mip-maps
    kTextureFlagUploadedRGBA8 = 0x40,    // the current GL texture came from decoded RGBA8 data
    kTextureFlagResident = 0x80,         // uploaded and reported to the table
    kTextureFlagNoPartialFlush = 0x100,  // exempt from a partial flush (never set here)
    kTextureFlagDepthBuffer = 0x200,
    kTextureFlagOwnMips = 0x400,  // the image data carries its own levels (DDS)
    kTextureFlagSurface = 0x800,  // belongs to the surface code
};

// What a creation reports about the image (image info record).
struct SImageInfo {
    int width = 0, height = 0;
    int bitsPerPixel = 0;
    int reserved = 0;
    int format = 6;
    int mips = -1;
    int format2 = 6;
};

struct Texture {
    int format = 6;  // eTextureFormat
    int width = 0, height = 0;
    int mipLevels = 0;
    int id = -1;  // texture table index, -1 none
    int32_t one = 1;
    uint32_t flags = 0;
    uint32_t texture = uint32_t(-1);  // GL texture
    int framebuffer = -1;             // render targets only
    uint32_t depthRenderbuffer = uint32_t(-1);
    uint32_t stencilRenderbuffer = uint32_t(-1);
    // Encoded file bytes (X1): either owned (sourceOwned) or outliving the
    // texture (game data, built-in images); null: none.
    const uint8_t* source = nullptr;
    uint32_t sourceLength = 0;
    std::vector<uint8_t> sourceOwned;
    std::vector<uint8_t> pixels;  // CPU-side pixels of the format, rows top first; empty: none
    Texture* next = nullptr;      // list of all textures, newest first
    // Sampler cache (X3): -1 = not yet sent.
    int magFilter = -1, minFilter = -1, mipFilter = -1, addressU = -1, addressV = -1;
    float minLod = -1.0f, maxLod = -1.0f, lodBias = -1.0f;
    int aniso = -1;
    bool forceSettings = true;
    int samplerCounter = -1;  // settings counter the cache matches, -1 never
    bool borrowed = false;    // the GL texture belongs to someone else: never deleted here
    // Every texel of the GL texture has alpha 255: worked out from the pixels
    // of a whole RGBA8 upload; any other write (a partial update, pixels set
    // from outside, use as a render target, a new or dropped GL texture)
    // clears it. Lets an opaque batch draw without blending (vertex_batch).
    bool opaque = false;

    static Texture* ms_pFirst;
};

inline constexpr int kTextureStages = 8;

// Whether every one of `count` RGBA8 pixels has alpha 255.
bool AllOpaqueRGBA8(const uint8_t* pixels, size_t count);

// Bytes per pixel of a format (6: 4, 7: 1, 8: 4, 9: 2, 10: 4, 11: 2, 12: 1,
// 13: 2, 14: 8, 15: 16, any other: 1).
int TextureFormatBytes(int format);
// GL internal format, pixel format and type of a format; false for 0..5, 7,
// 8 and formats the device does not support (the outputs are RGBA8 then).
bool ConvertTexFormat(int format, int* internalFormat, int* pixelFormat, int* pixelType);

// Binding state of the 8 stages (main thread).
extern Texture* _pLastTexture[kTextureStages];    // recorded on each stage (the blank one for "none")
extern int g_CurrActiveTexture;                   // active unit, 0..7
extern Texture* g_pBlankTexture;                  // 16 x 16 opaque white
extern bool g_TextureStageStale[kTextureStages];  // bound outside Graphics::SetTexture
extern int g_numTextureSwaps;
extern bool g_bForceSurfaceFlush;  // a flush also drops render targets
// 0 silent; 1 upload/release messages for textures of a group; 2 and above
// for every texture.
extern int g_TextureDebugMessages;
// The release-console lines of a texture put on the GPU / released (nothing
// for null, id -1 or level 0).
void TextureDebugReady(const Texture* texture);
void TextureDebugFlushed(const Texture* texture);

// The platform's PowerVR container upload into the bound texture (installed
// by the platform layer; null: containers upload nothing).
extern void (*g_UploadPVRTTexture)(int width, int height, const void* data, size_t size);

namespace Graphics {

// A texture of width x height: flag 0x2 makes a render target at once
// (texture and framebuffer), 0x4 a depth buffer, 0x80 only the record;
// otherwise CPU-side pixels (not cleared) uploaded on first bind. 0 x 0
// gives an empty record.
Texture* CreateTexture(int width, int height, int mipLevels, uint32_t flags, int format);
// width x height pixels of the format (rows top first, no padding) copied
// into a new texture; null pixels leave the block as made.
Texture* CreateTextureFromData(const void* pixels, int width, int height, int format);
// The table's form: fills `info`, creates, and unless flag 0x80 copies the
// pixels in with CopySurface.
Texture* CreateTextureFromData(const void* pixels, uint32_t length, int width, int height, SImageInfo* info, int format,
                               uint32_t flags);
// A record over encoded file bytes; nothing is decoded yet (size from the
// header). The bytes are copied unless `bytesOutlive` (game data). Without
// `scale`, flag 0x2 (no global texture scale).
Texture* CreateTextureFromFile(const void* bytes, uint32_t length, SImageInfo* info, int format, bool scale,
                               bool bytesOutlive = false);
// A record over a GL texture made elsewhere (width x height RGBA), so it
// can be drawn through the batch; the record never deletes that texture.
Texture* CreateTextureFromGL(uint32_t glTexture, int width, int height);

// Binds `texture` (null: the blank texture) on `stage` (X2, X4); nothing when
// the stage already holds it with a GL texture, unless `force`.
void SetTexture(int stage, Texture* texture, bool force = false);
// The upload decision of SetTexture for the stage-0 "mipenable", no bind.
void PrefetchTexture(Texture* texture);
// The same, uploading the given RGBA8 pixels instead of the source bytes.
void PrefetchTextureWithData(Texture* texture, const void* pixels, int width, int height);
// The same with the pixels already in GL texture `glTexture` (made on an
// upload context, upload_contexts.h), which the texture then owns: false,
// with nothing changed, when the pixel path would do more than upload them
// (a texture that has its GL texture or generates levels).
bool PrefetchTextureUploaded(Texture* texture, uint32_t glTexture, int width, int height);
// Whether the prefetch of a decoded image (whose group asks for levels, or
// not) would generate levels under the stage-0 "mipenable".
bool UploadGeneratesMips(bool groupMips);
// Applies the sampler parameters of `stage` to its recorded texture.
void UpdateCurrentTextureSettings(int stage);

// Copies width x height source pixels into the CPU-side pixels (zeroing the
// rest when smaller) and uploads at once when there is no GL texture. False
// on a format mismatch or too short a source.
bool CopySurface(Texture* texture, int unused, int width, int height, const void* pixels, size_t length, int format);
// Re-sends a clipped rectangle of the CPU-side pixels.
bool UpdateRegion(Texture* texture, int x, int y, int width, int height);

// Drops the GL objects, keeping what recreates them (a render target or a
// depth buffer stays unless g_bForceSurfaceFlush).
void FlushTexture(Texture* texture);
// FlushTexture on every texture, newest first; without `all`, not on those
// exempt from a partial flush (flag 0x100, which nothing here sets).
void TextureFlush(bool all);
// Drops the GL objects and unlinks and deletes the record; forgets it on
// every stage, in the state manager and as the batch texture.
void FreeTexture(Texture* texture);
// Deletes the GL objects of every texture, render targets included, keeping
// the records (context end).
void FlushAllTextures();

int GetMaxTextureSize();
void UpdateTexture(Texture* texture);
void PreLoadTexture(Texture* texture);
void SetTexturePriority(Texture* texture, int priority);
void SetTextureBlending(bool enable);  // nothing in this back end
bool IsTextureFormatSupportedByBackEnd(int format);

}  // namespace Graphics

// CPU-side pixels for reading back: the pixel block, the RAW payload, or a
// decoded image (then *decoded is true and the caller frees it with
// FreeDecodedImage); null when there is nothing to read.
const uint8_t* _GetCPUSideTextureData(Texture* texture, bool* decoded);
// Nearest scaling of 32-bit pixels with 16.16 steps.
void ScaleTexture(int destWidth, int destHeight, uint32_t* dest, int sourceWidth, int sourceHeight,
                  const uint32_t* source);
// Level 1.. of 8-bit RGBA (or, with 3 channels, RGB) pixels down to 1 x 1,
// uploaded to the bound texture.
void GenerateMips(Texture* texture, int width, int height, const uint8_t* pixels, int channels = 4);
// Level 0 of the bound texture from `pixels`; for RGB and RGBA data of
// sides 4 and above, each next level halved from the last, up to and
// including the first level with a side below 4.
void gluBuild2DMipmaps(unsigned target, int internalFormat, int width, int height, unsigned format, unsigned type,
                       const void* pixels);
// A new GL texture for `texture`, bound (the stage marked stale), holding the
// packed 8-bit rows of a PNG decode with levels by gluBuild2DMipmaps: RGB for
// colour type 2, RGBA for any other. The size, stride and depth are also
// printed.
void _PNG_setTexture(Texture* texture, int colourType, int width, int height, int stride, int bitDepth,
                     const void* pixels);
bool isSurfaceBoundAsTexture(int framebuffer);

// The decoders' path of the upload into the texture's own GL texture (its
// name, or -1 when the source bytes did not decode); DDS data uploads its
// compressed levels; ASTC data is not uploaded by this back end (-1).
int LoadTextureFromPNG(Texture* texture, int mipEnable);
int LoadTextureFromQOIF(Texture* texture, int mipEnable);
int LoadTextureFromGIF(Texture* texture, int mipEnable);
int LoadTextureFromJPEG(Texture* texture, int mipEnable);
void LoadTextureFromDDS(Texture* texture);
int LoadTextureFromASTC(Texture* texture);
// No compressed formats are chosen here: both give 0.
int CalculateCompressedFormat(int width, int height, int format);
int CalculateCompressedFormatFromHeader(const void* header, uint32_t length);
// n limited to MAX_TEXTURE_SIZE.
int GetSize(int n);

// Marks a stage (default: the active one) whose unit got a texture bound
// directly with GL, so the next draw rebinds the recorded one.
void SetLastTextureDirty(int stage = -1);
// Binds the blank texture on the active stage and records it there, so that
// the next bind of any texture on that stage reaches GL.
void _InvalidateTextureState();
// Makes the texture's GL objects from what it holds (its source bytes, its
// CPU-side pixels, or none: a render target with its framebuffer), the blank
// texture bound first when `bindBlankFirst`; mip-maps by `mipEnable` as a
// stage's "mipenable" gives them. The texture is left bound on the active unit.
void _CreateTexture(Texture* texture, bool bindBlankFirst, int mipEnable, const uint8_t* pixels, int width, int height);
// Rebinds the recorded texture of every stage (forced).
void ResetCurrentTextures();
// The blank texture made afresh / freed (context start / end).
void InitTextureResources();
// g_pBlankTexture: 16 x 16 RGBA8, all 255.
void SetupBlankTexture();
void FreeTextureResources();

// Empties the surface table (defined by the surface code).
void GR_Surface_FreeAll();
