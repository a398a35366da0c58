/*
 * Keeps texture records and turns them into GL textures when they are needed. A record holds
 * encoded bytes, raw pixels or neither; SetTexture and the prefetch calls ask whether an upload is
 * due, hand it to _CreateTexture, and SetTexture then binds the result and sends the sampler
 * settings. Render targets and depth buffers get their GL objects at creation instead. The
 * per-stage records and their stale marks let repeated binds be skipped, so code that binds behind
 * SetTexture's back must mark the stage. A flush drops the GL side and keeps the record, so a
 * later bind can upload again, while FreeTexture ends the record itself.
 */
#include "runtime/gfx/texture.h"

#include <cstring>

#include <type_traits>
#include "runtime/buffer/buffer_graphics.h"
#include "runtime/core/console.h"
#include "runtime/core/hash.h"
#include "runtime/core/seams.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_error.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/image_dds.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/image_gif.h"
#include "runtime/gfx/image_jpeg.h"
#include "runtime/gfx/image_png.h"
#include "runtime/gfx/image_qoif.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/vertex_batch.h"

// Head of the singly linked list through Texture::next: NewRecord pushes at the front, FreeTexture
// unlinks, and the two whole-table flushes walk it.
Texture* Texture::ms_pFirst = nullptr;
// The texture last recorded on each stage, null when unknown. These pointers own nothing, so
// ForgetOnStages has to clear them before a record is deleted.
Texture* _pLastTexture[kTextureStages] = {};
// Mirrors the unit given to glActiveTexture. ActivateStage skips the GL call when the two agree,
// so code that switches units directly must store the new unit here too.
int g_CurrActiveTexture = 0;
// Stands in wherever a stage is given null or a texture that has no GL object. It is null itself
// until SetupBlankTexture has run.
Texture* g_pBlankTexture = nullptr;
// Set when the GL binding of a stage may differ from _pLastTexture; SetTexture then binds even if
// the recorded texture is the one asked for.
bool g_TextureStageStale[kTextureStages] = {};
int g_numTextureSwaps = 0;
// While true, FlushTexture also drops render targets and depth buffers, whose contents cannot be
// uploaded again. FlushAllTextures raises it for the length of its walk.
bool g_bForceSurfaceFlush = false;
// 0 prints nothing, 1 reports textures that belong to a group, 2 and above report ungrouped ones
// as well.
int g_TextureDebugMessages = 0;
// Called with the new GL texture already bound on the active unit, so the hook has only to fill
// its storage. With no hook installed nothing is uploaded.
void (*g_UploadPVRTTexture)(int width, int height, const void* data, size_t size) = nullptr;
KV_SEAM_POINTER(g_UploadPVRTTexture);

// Puts the blank texture on the active unit and records it there, so a later SetTexture of the
// texture that was bound before no longer matches the record and binds again. Until the blank
// texture has been uploaded this does nothing.
void _InvalidateTextureState() {
    if (g_pBlankTexture == nullptr || g_pBlankTexture->texture == uint32_t(-1)) return;
    g_GL.glBindTexture(GL_TEXTURE_2D, g_pBlankTexture->texture);
    _pLastTexture[g_CurrActiveTexture] = g_pBlankTexture;
}

// Null gives false, since nothing is known about the pixels; a count of 0 gives true.
bool AllOpaqueRGBA8(const uint8_t* pixels, size_t count) {
    if (pixels == nullptr) return false;
    // Two pixels a word: both alpha bytes must be 0xFF.
    constexpr uint64_t kAlphas = 0xFF000000FF000000ull;
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        uint64_t pair;
        // Copied rather than read through a cast, because the pixels need not be aligned to 8
        // bytes.
        memcpy(&pair, pixels + i * 4, sizeof pair);
        if ((pair & kAlphas) != kAlphas) return false;
    }
    // An odd count leaves one pixel over: with 5 pixels the loop ends at i = 4 and byte 19 is
    // tested here.
    return i == count || pixels[i * 4 + 3] == 0xFF;
}

namespace {

// Marks "no GL object" in the unsigned name fields; the signed framebuffer field uses -1 for the
// same purpose.
constexpr uint32_t kNone = uint32_t(-1);

// Source kinds by their first word (little-endian).
enum class ESource { None, Raw, PNG, GIF, QOIF, JPEG, DDS, ASTC, PVR, Unknown };

uint32_t Word(const uint8_t* p) {
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

// Looks at signatures alone, so a known kind says nothing about whether the rest of the bytes is
// valid. Lengths below 4 give Unknown before any word is read.
ESource SourceKind(const uint8_t* bytes, uint32_t length) {
    if (bytes == nullptr) return ESource::None;
    // Tested ahead of the others because this mark sits at byte 44 and not in the first word; the
    // length test keeps the compare inside the bytes.
    if (length >= 48 && memcmp(bytes + 44, "PVR!", 4) == 0) return ESource::PVR;
    if (length < 4) return ESource::Unknown;
    if (memcmp(bytes, "RAW ", 4) == 0) return ESource::Raw;
    if (memcmp(bytes, "\x89PNG", 4) == 0) return ESource::PNG;
    if (memcmp(bytes, "GIF8", 4) == 0) return ESource::GIF;
    if (memcmp(bytes, "fioq", 4) == 0 || memcmp(bytes, "2zoq", 4) == 0) return ESource::QOIF;
    if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ESource::JPEG;
    if (memcmp(bytes, "DDS ", 4) == 0) return ESource::DDS;
    if (Word(bytes) == 0x5CA1AB13u) return ESource::ASTC;
    return ESource::Unknown;
}

// n & (n - 1) clears the lowest set bit: 64 & 63 is 0, while 48 & 47 leaves 32. Zero and negative
// sizes count as not a power of two.
bool _IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Has to run again whenever the size changes, as it does after a file header is read and after an
// upload.
void _SetTextureNPOTFlags(Texture* texture) {
    if (!_IsPowerOfTwo(texture->width) || !_IsPowerOfTwo(texture->height))
        texture->flags |= kTextureFlagNotPowerOfTwo;
    else
        texture->flags &= ~uint32_t(kTextureFlagNotPowerOfTwo);
}

// Makes no GL call, so records can be created before there is a context. The record stays on the
// list until FreeTexture deletes it.
Texture* NewRecord(int width, int height, int mipLevels, int format) {
    Texture* texture = new Texture;
    texture->width = width;
    texture->height = height;
    texture->mipLevels = mipLevels;
    texture->format = format;
    _SetTextureNPOTFlags(texture);
    texture->next = Texture::ms_pFirst;
    Texture::ms_pFirst = texture;
    return texture;
}

// Uploads and parameter calls act on whatever unit is active, so this comes before them when a
// certain stage is meant.
void ActivateStage(int stage) {
    if (g_CurrActiveTexture == stage) return;
    g_GL.glActiveTexture(GLenum(GL_TEXTURE0 + stage));
    g_CurrActiveTexture = stage;
}

void ReportGL(const char* name) { GLErrorCheck(name); }

// Makes and binds a new GL texture for `texture` on the active unit.
void MakeAndBind(Texture* texture) {
    GLuint name = 0;
    g_GL.glGenTextures(1, &name);
    texture->texture = name;
    // Unknown until an upload has looked at the pixels, so the new texture starts as not opaque.
    texture->opaque = false;
    g_GL.glBindTexture(GL_TEXTURE_2D, name);
    // This bind bypasses SetTexture, so the stage's record no longer describes what GL has bound.
    SetLastTextureDirty();
    // Rows are handed over without padding. At GL's default alignment of 4, a row of 3 pixels at 2
    // bytes (6 bytes) would be read as 8 and the image would shear.
    g_GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// The bound GL texture's storage as a render target of `texture`'s format
// and size, contents undefined. RGBA8 targets take the window's channel
// order where the rasteriser is on the CPU (g_WindowStoresBGRA): the driver
// picks its storage from the pixels' order only for the unsized format,
// which is 8 bits a channel there as well.
void AllocateTargetStorage(const Texture* texture) {
    int internal, format, type;
    // The result is not looked at: for a format the context lacks, the outputs still describe
    // RGBA8 and the storage is made that way.
    ConvertTexFormat(texture->format, &internal, &format, &type);
    if (texture->format == 6 && g_RasterisesOnCpu && g_WindowStoresBGRA) {
        internal = GL_RGBA;
        format = GL_BGRA;
    }
    g_GL.glTexImage2D(GL_TEXTURE_2D, 0, internal, texture->width, texture->height, 0, GLenum(format), GLenum(type),
                      nullptr);
}

void RefreshStatus(Texture* texture) {
    // Records outside the texture table have a negative id and no status to refresh.
    if (texture->id >= 0) GR_Refresh_Texture_Status(texture->id);
}

void MarkNotResident(Texture* texture) {
    // Leaving early here means a texture flushed twice is reported and refreshed once.
    if ((texture->flags & kTextureFlagResident) == 0) return;
    texture->flags &= ~uint32_t(kTextureFlagResident);
    if (g_TextureDebugMessages) TextureDebugFlushed(texture);
    RefreshStatus(texture);
}

// Clears the pointer and marks the stage stale, so no stage refers to the texture afterwards and
// the next SetTexture there binds anew.
void ForgetOnStages(const Texture* texture) {
    for (int stage = 0; stage < kTextureStages; ++stage) {
        if (_pLastTexture[stage] != texture) continue;
        _pLastTexture[stage] = nullptr;
        g_TextureStageStale[stage] = true;
    }
}

void DeleteGLObjects(Texture* texture) {
    // Without the GL entry points there is nothing to call, and the names stay as they are.
    if (g_GL.glDeleteTextures == nullptr) return;
    if (texture->texture != kNone) {
        GLuint name = texture->texture;
        // A borrowed name belongs to whoever made it: it is forgotten here but not deleted.
        if (!texture->borrowed) g_GL.glDeleteTextures(1, &name);
        texture->texture = kNone;
        texture->opaque = false;
    }
    if (texture->framebuffer != -1) {
        GLuint name = GLuint(texture->framebuffer);
        g_GL.glDeleteFramebuffers(1, &name);
        texture->framebuffer = -1;
    }
    // Depth and stencil renderbuffers exist only on depth records made without a depth texture or
    // with a separate stencil; the loop treats both fields alike.
    for (uint32_t* renderbuffer : {&texture->depthRenderbuffer, &texture->stencilRenderbuffer}) {
        if (*renderbuffer == kNone) continue;
        GLuint name = *renderbuffer;
        g_GL.glDeleteRenderbuffers(1, &name);
        *renderbuffer = kNone;
    }
    // A new GL object starts with GL's default parameters, so the cached values no longer hold and
    // must all be sent again.
    texture->forceSettings = true;
    texture->samplerCounter = -1;
}

int StageMipEnable(int stage) { return int(g_States.GetSamplerState(stage, eSamp_MipEnable)); }

// X2: whether a texture must be uploaded (again) under a "mipenable" value.
bool UploadDue(const Texture* texture, int mipEnable) {
    if (texture->texture == kNone) return true;
    const uint32_t f = texture->flags;
    switch (mipEnable) {
    // Levels off: a texture that was given generated levels goes up again without them.
    case 0:
        return (f & kTextureFlagMipsGenerated) != 0;
    // Levels for all: due when base pixels went up as RGBA8 but no levels were generated. Other
    // formats lack the RGBA8 flag and are left alone.
    case 1:
        return (f & (kTextureFlagUploadedRGBA8 | kTextureFlagMipsGenerated)) == kTextureFlagUploadedRGBA8;
    // Levels by group: due when the group asks and none were generated, or when levels were
    // generated though neither the group asks nor the file brought its own.
    case 2:
        return (f & (kTextureFlagGroupMips | kTextureFlagMipsGenerated)) == kTextureFlagGroupMips ||
               (f & (kTextureFlagMipsGenerated | kTextureFlagGroupMips | kTextureFlagOwnMips)) ==
                   kTextureFlagMipsGenerated;
    default:
        return false;
    }
}

// Setting 1 leaves out textures whose file carries its own levels; setting 2 takes only those with
// the group flag.
bool WantsMips(const Texture* texture, int mipEnable) {
    return (mipEnable == 1 && (texture->flags & kTextureFlagOwnMips) == 0) ||
           (mipEnable == 2 && (texture->flags & kTextureFlagGroupMips) != 0);
}

// RGBA8 pixels of the texture's size into the bound GL texture, with
// generated levels when the setting asks.
void UploadRGBA8(Texture* texture, const uint8_t* pixels, int mipEnable) {
    g_GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // UploadDue reads this flag under setting 1 to find textures that can still be given levels.
    texture->flags |= kTextureFlagUploadedRGBA8;
    texture->opaque = AllOpaqueRGBA8(pixels, size_t(texture->width) * size_t(texture->height));
    // Runs while the texture is still bound, because the levels go to the bound GL texture.
    if (WantsMips(texture, mipEnable)) GenerateMips(texture, texture->width, texture->height, pixels);
}

const char* DecodeFailure(ESource kind) {
    switch (kind) {
    case ESource::PNG:
        return "LoadTextureFromPNG :: a PNG error occured";
    case ESource::GIF:
        return "LoadTextureFromGIF :: a GIF error occured";
    case ESource::QOIF:
        return "LoadTextureFromQOIF :: a QOIF error occured";
    default:
        return "LoadTextureFromJPEG :: a JPEG error occured";
    }
}

// Decodes before any GL object is made, so bytes that fail leave the recorded size and format
// untouched.
int LoadFromDecoder(Texture* texture, ESource kind, int mipEnable) {
    GLErrorReport("OpenGL Error Check: GLError  #5: 0x%04X\n");
    int width = -1, height = -1;
    uint8_t* pixels = DecodeImageRGBA(texture->source, texture->sourceLength, &width, &height);
    if (pixels != nullptr && (texture->flags & kTextureFlagNoScale) == 0) ApplyTextureScale(pixels, &width, &height);
    if (pixels == nullptr) {
        dbg_csol->Output("%s", DecodeFailure(kind));
        return -1;
    }
    _InvalidateTextureState();
    // The size after scaling replaces the one read from the header, so the record matches what GL
    // is about to receive.
    texture->width = width;
    texture->height = height;
    MakeAndBind(texture);
    UploadRGBA8(texture, pixels, mipEnable);
    FreeDecodedImage(pixels);
    texture->format = 6;
    GLErrorReport("OpenGL Error Check: GLError  #6: 0x%04X\n");
    return int(texture->texture);
}

void UploadDDS(Texture* texture) {
    GLErrorReport("OpenGL Error Check: GLError #5: 0x%04X\n");
    int width = 0, height = 0, levels = 0, format = 0;
    const int length = int(texture->sourceLength);
    void* payload = nullptr;
    if (ReadDDSFileHeader(texture->source, length, &width, &height, &levels, &format))
        payload = ReadDDSFile(texture->source, length);
    // Nothing has been bound at this point. The record stays without a GL texture, and SetTexture
    // shows the blank one in its place.
    if (payload == nullptr) {
        dbg_csol->Output("LoadTextureFromDDS: error occurred reading from DDS data");
        return;
    }
    MakeAndBind(texture);
    const GLenum internal = texture->format == 5 ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : 0;
    // The file starts with a 4-byte mark and a 124-byte header, 128 in all. The code "DX10" at
    // byte 84 announces a further 20 bytes, which makes 148.
    const int headerBytes = memcmp(texture->source + 84, "DX10", 4) == 0 ? 148 : 128;
    const uint64_t payloadBytes = uint64_t(length - headerBytes);
    int w = texture->width, h = texture->height;
    size_t offset = 0;
    // A level count of 0 still uploads the base level.
    for (int level = 0; level < (texture->mipLevels > 0 ? texture->mipLevels : 1); ++level) {
        const int64_t bytes = DDSLevelBytes(w, h);
        if (offset + uint64_t(bytes) > payloadBytes) {  // a level the payload does not hold: no more levels
            dbg_csol->Output("LoadTextureFromDDS: error occurred reading from DDS data");
            break;
        }
        g_GL.glCompressedTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, GLsizei(bytes),
                                    static_cast<const uint8_t*>(payload) + offset);
        ReportGL("glCompressedTexImage2D");
        offset += size_t(bytes);
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    // GL has copied each level during its call, so the payload can go as soon as the loop ends.
    FreeDDSFile(payload);
    GLErrorReport("OpenGL Error Check: GLError #6: 0x%04X\n");
}

void LoadFromSource(Texture* texture, const uint8_t* pixels, int width, int height, int mipEnable) {
    const uint8_t* bytes = texture->source;
    const ESource kind = SourceKind(bytes, texture->sourceLength);
    // Pixels already decoded by the caller replace the decoding step. The source bytes stay in the
    // record, so a later upload can still work from them.
    if (pixels != nullptr) {
        texture->width = width;
        texture->height = height;
        MakeAndBind(texture);
        texture->format = 6;
        UploadRGBA8(texture, pixels, mipEnable);
        return;
    }
    switch (kind) {
    case ESource::Raw: {
        // Too short for the 16-byte header: leaves the switch and ends at the message for unknown
        // formats.
        if (texture->sourceLength < 16) break;
        const int w = int(Word(bytes + 4)), h = int(Word(bytes + 8));
        const uint32_t rawKind = Word(bytes + 12);
        // Kind 1 has 2 bytes a pixel, the others 4: 100 x 50 needs 10000 or 20000 bytes. The
        // product is 64-bit because 65536 x 65536 x 4 would wrap to 0 in 32 bits and pass the
        // length test.
        const uint64_t need = uint64_t(uint32_t(w)) * uint32_t(h) * (rawKind == 1 ? 2 : 4);
        if (!ImageSizeAllowed(w, h) || need > texture->sourceLength - 16) {
            dbg_csol->Output("FAILED: Unknown texture format. %08x\n", Word(bytes));
            return;
        }
        texture->width = w;
        texture->height = h;
        MakeAndBind(texture);
        if (rawKind == 1) {
            // This branch does not set the RGBA8 flag, so the texture is never taken for one that
            // lacks generated levels.
            texture->format = 11;
            g_GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, bytes + 16);
        } else {
            texture->format = 6;
            UploadRGBA8(texture, bytes + 16, mipEnable);
        }
        return;
    }
    case ESource::PNG:
    case ESource::GIF:
    case ESource::QOIF:
    case ESource::JPEG:
        LoadFromDecoder(texture, kind, mipEnable);
        return;
    case ESource::DDS:
        UploadDDS(texture);
        return;
    // No GL texture is made, so the record never becomes resident and a stage given it samples the
    // blank texture.
    case ESource::ASTC:
        return;
    case ESource::PVR: {
        // Height comes before width in this header.
        texture->height = int(Word(bytes + 4));
        texture->width = int(Word(bytes + 8));
        texture->format = 6;
        MakeAndBind(texture);
        if (g_UploadPVRTTexture != nullptr)
            g_UploadPVRTTexture(texture->width, texture->height, bytes, texture->sourceLength);
        return;
    }
    default:
        break;
    }
    // Fewer than 4 bytes hold no first word to print, so 0 is shown instead.
    dbg_csol->Output("FAILED: Unknown texture format. %08x\n", texture->sourceLength >= 4 ? Word(bytes) : 0u);
}

// After an upload: resident when it has a GL texture, sampler settings sent
// again at its next bind.
void FinishUpload(Texture* texture) {
    // An upload that produced no GL texture leaves the flag clear. A texture already resident is
    // not reported a second time.
    if (texture->texture != kNone && (texture->flags & kTextureFlagResident) == 0) {
        texture->flags |= kTextureFlagResident;
        if (g_TextureDebugMessages) TextureDebugReady(texture);
        RefreshStatus(texture);
    }
    _SetTextureNPOTFlags(texture);
    // Both resets are needed: the counter gets past the early return in
    // _SetCurrentTextureSettings, the force flag past its comparisons with cached values.
    texture->forceSettings = true;
    texture->samplerCounter = -1;
}

}  // namespace

// The record's contents choose the path: source bytes first, then raw pixels, and with neither the
// texture is built as a render target. An earlier GL object has to be gone by now, because
// MakeAndBind overwrites the name; _CreateTextureIfInvalid flushes for that reason.
void _CreateTexture(Texture* texture, bool bindBlankFirst, int mipEnable, const uint8_t* pixels, int width,
                    int height) {
    if (bindBlankFirst) _InvalidateTextureState();
    // Cleared first because the upload below sets them again according to what it really did.
    texture->flags &= ~uint32_t(kTextureFlagUploadedRGBA8 | kTextureFlagMipsGenerated);
    if (texture->source != nullptr) {
        LoadFromSource(texture, pixels, width, height, mipEnable);
    } else if (texture->pixels.empty()) {
        // No bytes and no pixels: storage with undefined contents plus a framebuffer to draw into
        // it.
        MakeAndBind(texture);
        AllocateTargetStorage(texture);
        _SetupRenderTargetFBO(texture, texture->width, texture->height);
    } else {
        GLErrorReport("OpenGL Error Check: GLError  #1: 0x%04X\n");
        MakeAndBind(texture);
        GLErrorReport("OpenGL Error Check: GLError  #2: 0x%04X\n");
        int internal, format, type;
        ConvertTexFormat(texture->format, &internal, &format, &type);
        GLErrorReport("OpenGL Error Check: GLError  #3: 0x%04X\n");
        g_GL.glTexImage2D(GL_TEXTURE_2D, 0, internal, texture->width, texture->height, 0, GLenum(format), GLenum(type),
                          texture->pixels.data());
        // The alpha scan and the level generator both read 4 bytes a pixel, so other formats skip
        // them.
        if (texture->format == 6) {
            texture->flags |= kTextureFlagUploadedRGBA8;
            texture->opaque = AllOpaqueRGBA8(texture->pixels.data(), size_t(texture->width) * size_t(texture->height));
            if (WantsMips(texture, mipEnable))
                GenerateMips(texture, texture->width, texture->height, texture->pixels.data());
        }
        GLErrorReport("OpenGL Error Check: GLError  #4: 0x%04X\n");
    }
    FinishUpload(texture);
}

namespace {

// Re-uploads when due; true when the texture has a GL texture afterwards.
bool _CreateTextureIfInvalid(Texture* texture, bool bindBlankFirst, int mipEnable, const uint8_t* pixels, int width,
                             int height) {
    if (UploadDue(texture, mipEnable)) {
        // Drops the old GL object so that its name is not lost when the new one is stored.
        if (texture->texture != kNone) Graphics::FlushTexture(texture);
        _CreateTexture(texture, bindBlankFirst, mipEnable, pixels, width, height);
    }
    // False after a failed decode or an unsupported kind; callers must be ready to go on without a
    // GL texture.
    return texture->texture != kNone;
}

// Sends one parameter to the bound texture unless the cached value already matches. The field's
// type picks the float or the integer GL call at compile time.
template <typename T>
void SendParameter(T& cached, T value, bool force, GLenum name) {
    if (!force && cached == value) return;
    if constexpr (std::is_same_v<T, float>)
        g_GL.glTexParameterf(GL_TEXTURE_2D, name, value);
    else
        g_GL.glTexParameteri(GL_TEXTURE_2D, name, value);
    cached = value;
}

// X3 for the texture recorded on the active stage.
void _SetCurrentTextureSettings() {
    const int stage = g_CurrActiveTexture;
    // An empty stage record means the blank texture is what the stage samples.
    Texture* texture = _pLastTexture[stage] != nullptr ? _pLastTexture[stage] : g_pBlankTexture;
    if (texture == nullptr || texture->texture == kNone) return;
    const SSamplerValues& s = g_SamplerValues;
    // The counter stored here at the last send still matches, so no setting has changed and every
    // comparison below can be skipped.
    if (texture->samplerCounter == int(s.settingsCounter)) return;
    const bool force = texture->forceSettings;
    SendParameter(texture->magFilter, s.magFilter[stage] == 1 ? GL_LINEAR : GL_NEAREST, force, GL_TEXTURE_MAG_FILTER);
    // A mipmapping filter needs the smaller levels to be there, so it is used only when they were
    // generated.
    const bool mips = (texture->flags & kTextureFlagMipsGenerated) != 0 && texture != g_pBlankTexture;
    if (mips) {
        const int minF = s.minFilter[stage], mipF = s.mipFilter[stage];
        // The name combines both settings: minF 1 with mipF 0 gives GL_LINEAR_MIPMAP_NEAREST, minF
        // 0 with any other mipF gives GL_NEAREST_MIPMAP_LINEAR.
        int filter;
        if (mipF == 0)
            filter = minF == 0 ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
        else
            filter = minF == 0 ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
        if (force || texture->minFilter != minF || texture->mipFilter != mipF) {
            g_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            // The cache keeps the two settings, not the GL constant made from them.
            texture->minFilter = minF;
            texture->mipFilter = mipF;
        }
        if (g_SupportLODBias) SendParameter(texture->lodBias, s.mipBias[stage], force, GL_TEXTURE_LOD_BIAS);
        if (g_SupportAniso) {
            // Anisotropy above 1 applies only at mip filter 2 and is capped by the driver's limit:
            // 16 asked for with a limit of 8 gives 8.
            const int aniso = mipF == 2 ? (s.maxAniso[stage] < g_MaxAniso ? s.maxAniso[stage] : g_MaxAniso) : 1;
            if (force || texture->aniso != aniso) {
                g_GL.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(aniso));
                texture->aniso = aniso;
            }
        }
        if (g_SupportMinMaxLOD) {
            SendParameter(texture->minLod, s.minMip[stage], force, GL_TEXTURE_MIN_LOD);
            SendParameter(texture->maxLod, s.maxMip[stage], force, GL_TEXTURE_MAX_LOD);
        }
    } else {
        // Without levels only the nearest and linear filters are possible, so settings other than
        // 1 fall back to nearest.
        const int minF = s.minFilter[stage] == 1 ? 1 : 0;
        if (force || texture->minFilter != minF || texture->mipFilter != -1) {
            g_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minF == 1 ? GL_LINEAR : GL_NEAREST);
            texture->minFilter = minF;
            // -1 records that a filter without levels was sent. The mipmapped branch never stores
            // it for a setting of 0 or above, so gaining or losing levels sends the filter again.
            texture->mipFilter = -1;
        }
    }
    // 1 clamps to the edge; other values repeat.
    SendParameter(texture->addressU, s.addressU[stage] == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT, force, GL_TEXTURE_WRAP_S);
    SendParameter(texture->addressV, s.addressV[stage] == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT, force, GL_TEXTURE_WRAP_T);
    texture->forceSettings = false;
    texture->samplerCounter = int(s.settingsCounter);
}

// Reads headers only and decodes nothing, which gives a new record its size long before the first
// upload. False means the kind is unknown or its header is too short or unreadable.
bool _SetTextureInfo(Texture* texture) {
    const uint8_t* bytes = texture->source;
    // The header readers take a signed length, so larger sources are cut to the greatest int.
    const int length = int(texture->sourceLength > 0x7FFFFFFF ? 0x7FFFFFFF : texture->sourceLength);
    int w = 0, h = 0;
    switch (SourceKind(bytes, texture->sourceLength)) {
    case ESource::Raw:
        if (length < 16) return false;
        w = int(Word(bytes + 4));
        h = int(Word(bytes + 8));
        texture->format = Word(bytes + 12) == 1 ? 11 : 6;
        break;
    case ESource::PNG:
        ReadPNGFileHeader(bytes, length, &w, &h);
        break;
    case ESource::GIF:
        ReadGIFFileHeader(bytes, length, &w, &h);
        break;
    case ESource::QOIF:
        ReadQOIFFileHeader(bytes, length, &w, &h);
        break;
    case ESource::JPEG:
        ReadJPEGFileHeader(bytes, length, &w, &h);
        break;
    case ESource::DDS: {
        int levels = 0, format = texture->format;
        if (!ReadDDSFileHeader(bytes, length, &w, &h, &levels, &format)) return false;
        texture->format = format;
        texture->mipLevels = levels > 0 ? levels : 1;
        // With levels of its own the texture is left out of level generation under setting 1.
        if (levels > 1) texture->flags |= kTextureFlagOwnMips;
        break;
    }
    case ESource::ASTC:
        if (length < 16) return false;
        // Each side is a 24-bit little-endian number: bytes 00 01 00 give 256.
        w = bytes[7] | bytes[8] << 8 | bytes[9] << 16;
        h = bytes[10] | bytes[11] << 8 | bytes[12] << 16;
        break;
    case ESource::PVR:
        h = int(Word(bytes + 4));
        w = int(Word(bytes + 8));
        break;
    default:
        return false;
    }
    // A raw side with its top bit set comes out negative as an int; it is stored as 0.
    texture->width = w > 0 ? w : 0;
    texture->height = h > 0 ? h : 0;
    return true;
}

void FillInfo(SImageInfo* info, const Texture* texture) {
    if (info == nullptr) return;
    info->width = texture->width;
    info->height = texture->height;
    info->bitsPerPixel = texture->format == 6 ? 32 : 16;
    info->reserved = 0;
    info->format = texture->format;
}

}  // namespace

// The decoders' path of the upload, one per kind of source bytes: the GL
// texture's name, or -1 when the bytes did not decode.
int LoadTextureFromPNG(Texture* texture, int mipEnable) { return LoadFromDecoder(texture, ESource::PNG, mipEnable); }
int LoadTextureFromQOIF(Texture* texture, int mipEnable) { return LoadFromDecoder(texture, ESource::QOIF, mipEnable); }
int LoadTextureFromGIF(Texture* texture, int mipEnable) { return LoadFromDecoder(texture, ESource::GIF, mipEnable); }
int LoadTextureFromJPEG(Texture* texture, int mipEnable) { return LoadFromDecoder(texture, ESource::JPEG, mipEnable); }
void LoadTextureFromDDS(Texture* texture) { UploadDDS(texture); }
// This back end uploads no ASTC data.
int LoadTextureFromASTC(Texture*) { return -1; }
int CalculateCompressedFormat(int, int, int) { return 0; }
int CalculateCompressedFormatFromHeader(const void*, uint32_t) { return 0; }
int GetSize(int n) { return n < MAX_TEXTURE_SIZE ? n : MAX_TEXTURE_SIZE; }

// One table of pixel sizes serves buffers and textures, which keeps their copies of the same image
// compatible.
int TextureFormatBytes(int format) { return BufferSurfaceBytesPerPixel(format); }

// The outputs are filled for RGBA8 before the format is examined, so they are usable even when the
// result is false. Each case then overwrites what differs.
bool ConvertTexFormat(int format, int* internalFormat, int* pixelFormat, int* pixelType) {
    *internalFormat = GL_RGBA8;
    *pixelFormat = GL_RGBA;
    *pixelType = GL_UNSIGNED_BYTE;
    switch (format) {
    case 6:
        return true;
    case 9:
        // A single-channel float format needs two abilities: the float type itself and fewer than
        // four channels of it.
        if (!g_SupportHalfFloatSurfs || !g_SupportSubFourChannelHalfFloatSurfs) return false;
        *internalFormat = g_HalfFloatSurfsUseSizedFormats ? GL_R16F : GL_RED;
        *pixelFormat = GL_RED;
        *pixelType = GL_HALF_FLOAT;
        return true;
    case 10:
        if (!g_SupportFloatSurfs || !g_SupportSubFourChannelFloatSurfs) return false;
        *internalFormat = g_FloatSurfsUseSizedFormats ? GL_R32F : GL_RED;
        *pixelFormat = GL_RED;
        *pixelType = GL_FLOAT;
        return true;
    case 11:
        *internalFormat = GL_RGBA4;
        *pixelType = GL_UNSIGNED_SHORT_4_4_4_4;
        return true;
    case 12:
    case 13:
        if (!g_SupportSubFourChannelIntSurfs) return false;
        *internalFormat =
            format == 12 ? (g_IntSurfsUseSizedFormats ? GL_R8 : GL_RED) : (g_IntSurfsUseSizedFormats ? GL_RG8 : GL_RG);
        *pixelFormat = format == 12 ? GL_RED : GL_RG;
        return true;
    case 14:
        if (!g_SupportHalfFloatSurfs) return false;
        *internalFormat = g_HalfFloatSurfsUseSizedFormats ? GL_RGBA16F : GL_RGBA;
        *pixelType = GL_HALF_FLOAT;
        return true;
    case 15:
        if (!g_SupportFloatSurfs) return false;
        *internalFormat = g_FloatSurfsUseSizedFormats ? GL_RGBA32F : GL_RGBA;
        *pixelType = GL_FLOAT;
        return true;
    default:
        // Numbers above 15 report true with the RGBA8 outputs; those not listed below that, such
        // as 7 or 8, report false.
        return format > 15;
    }
}

namespace Graphics {

// The flags are tested in order: record only, depth, render target. With none of them the texture
// gets memory for its pixels and its upload waits.
Texture* CreateTexture(int width, int height, int mipLevels, uint32_t flags, int format) {
    // A size of zero or less gives an empty record rather than null, so the caller still has
    // something to free.
    if (width <= 0 || height <= 0) return NewRecord(0, 0, 0, format);
    if (!g_SupportNPOT) {
        if (width > MAX_TEXTURE_SIZE) width = MAX_TEXTURE_SIZE;
        if (height > MAX_TEXTURE_SIZE) height = MAX_TEXTURE_SIZE;
    }
    Texture* texture = NewRecord(width, height, mipLevels, format);
    if ((flags & kTextureFlagRecordOnly) != 0) return texture;
    if ((flags & kTextureFlagDepth) != 0) {
        // FlushTexture looks for this flag to keep a depth buffer's contents through an ordinary
        // flush.
        texture->flags = kTextureFlagDepthBuffer;
        // A depth texture is preferred, with stencil packed into it when possible; a renderbuffer
        // is the fallback when neither kind of texture is supported.
        if (g_SupportPackedDepthStencil || g_SupportDepthTexture) {
            GLuint name = 0;
            g_GL.glGenTextures(1, &name);
            ReportGL("glGenTextures");
            texture->texture = name;
            g_GL.glBindTexture(GL_TEXTURE_2D, name);
            ReportGL("glBindTexture");
            g_GL.glTexParameterf(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
            ReportGL("glTexParameterf");
            if (g_SupportPackedDepthStencil)
                g_GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL,
                                  GL_UNSIGNED_INT_24_8, nullptr);
            else
                g_GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, width, height, 0, GL_DEPTH_COMPONENT,
                                  GL_UNSIGNED_INT, nullptr);
            ReportGL("glTexImage2D");
            // The unit is left with no texture bound, so its record is marked stale and the next
            // SetTexture binds again.
            g_GL.glBindTexture(GL_TEXTURE_2D, 0);
            SetLastTextureDirty();
        } else {
            GLuint name = 0;
            g_GL.glGenRenderbuffers(1, &name);
            texture->depthRenderbuffer = name;
            g_GL.glBindRenderbuffer(GL_RENDERBUFFER, name);
            g_GL.glRenderbufferStorage(
                GL_RENDERBUFFER, g_Support24bitDepth ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, width, height);
        }
        // Without the packed format the stencil needs a renderbuffer of its own, whichever way the
        // depth was made.
        if (!g_SupportPackedDepthStencil && g_SupportSeparate8bitStencil) {
            GLuint name = 0;
            g_GL.glGenRenderbuffers(1, &name);
            texture->stencilRenderbuffer = name;
            g_GL.glBindRenderbuffer(GL_RENDERBUFFER, name);
            g_GL.glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
            ReportGL("CGL_RENDERBUFFER_STORAGE");
        }
        ReportGL("CreateTexture");
        return texture;
    }
    if ((flags & kTextureFlagRenderTarget) != 0) {
        MakeAndBind(texture);
        AllocateTargetStorage(texture);
        ReportGL("glTexImage2D");
        texture->flags |= kTextureFlagResident;
        _SetupRenderTargetFBO(texture, width, height);
        return texture;
    }
    // The bytes start at zero. 64 x 32 in format 6 takes 64 * 32 * 4 = 8192 of them.
    texture->pixels.resize(size_t(width) * size_t(height) * size_t(TextureFormatBytes(format)));
    return texture;
}

// The GL texture stays its owner's. The record has neither source nor pixels, so once a flush has
// forgotten the name there is nothing to upload from, and SetTexture falls back to the blank
// texture.
Texture* CreateTextureFromGL(uint32_t glTexture, int width, int height) {
    Texture* texture = NewRecord(width, height, 1, 6);
    texture->texture = glTexture;
    texture->borrowed = true;
    texture->flags |= kTextureFlagResident;
    return texture;
}

Texture* CreateTextureFromData(const void* pixels, int width, int height, int format) {
    Texture* texture = CreateTexture(width, height, 1, 0, format);
    // Copies as many bytes as the record holds, so the caller must supply at least that many; no
    // length is passed to compare with.
    if (pixels != nullptr && !texture->pixels.empty()) memcpy(texture->pixels.data(), pixels, texture->pixels.size());
    return texture;
}

Texture* CreateTextureFromData(const void* pixels, uint32_t length, int width, int height, SImageInfo* info, int format,
                               uint32_t flags) {
    if (!g_SupportNPOT) {
        if (width > MAX_TEXTURE_SIZE) width = MAX_TEXTURE_SIZE;
        if (height > MAX_TEXTURE_SIZE) height = MAX_TEXTURE_SIZE;
    }
    if (info != nullptr) *info = SImageInfo{width, height, TextureFormatBytes(format) * 8, 0, format, -1, format};
    Texture* texture = CreateTexture(width, height, 0, flags, format);
    // CopySurface checks the length and, once graphics are up, uploads at once; a texture from the
    // overload without a length waits for its first bind.
    if ((flags & kTextureFlagRecordOnly) == 0 && pixels != nullptr)
        CopySurface(texture, 0, width, height, pixels, length, format);
    return texture;
}

Texture* CreateTextureFromFile(const void* bytes, uint32_t length, SImageInfo* info, int format, bool scale,
                               bool bytesOutlive) {
    Texture* texture = NewRecord(0, 0, 0, format);
    if (bytes != nullptr && length > 0) {
        // The bytes are kept for the record's whole life, because every upload after a flush
        // decodes them again. Pass true only if the caller's memory lasts as long; otherwise they
        // are copied.
        if (bytesOutlive) {
            texture->source = static_cast<const uint8_t*>(bytes);
        } else {
            texture->sourceOwned.assign(static_cast<const uint8_t*>(bytes),
                                        static_cast<const uint8_t*>(bytes) + length);
            texture->source = texture->sourceOwned.data();
        }
        texture->sourceLength = length;
        _SetTextureInfo(texture);
    }
    if (!scale) texture->flags |= kTextureFlagNoScale;
    // Repeated here because NewRecord judged a size of 0 x 0, before the header was read.
    _SetTextureNPOTFlags(texture);
    FillInfo(info, texture);
    return texture;
}

void SetTexture(int stage, Texture* texture, bool force) {
    if (stage < 0 || stage >= kTextureStages) return;  // X4
    // The state table stores the request itself, null included, even when one of the exits below
    // leaves the GL binding alone.
    g_States.SetTexture(stage, texture);
    Texture* bound = texture != nullptr ? texture : g_pBlankTexture;
    if (bound != nullptr && bound->borrowed && bound->texture == kNone) bound = g_pBlankTexture;  // gone with its owner
    if (bound == nullptr) return;                                                                 // no context yet
    // Skips the bind when the record can be relied on: not forced, not stale, the same texture,
    // and its GL object still there.
    if (!force && !g_TextureStageStale[stage] && _pLastTexture[stage] == bound && bound->texture != kNone) return;
    if (!g_GraphicsInitialised || g_GL.glBindTexture == nullptr) return;
    // Has to precede the upload as well as the bind, since an upload binds on the active unit.
    ActivateStage(stage);
    // Sampling a texture while drawing into it is undefined in GL. The stage keeps its former
    // binding, though the state table already names the new texture.
    if (texture != nullptr && isTextureBoundAsRenderTarget(texture)) {
        dbg_csol->Output("Trying to set texture that is also bound as surface2 - bailing...%p\n",
                         static_cast<void*>(texture));
        return;
    }
    if (bound->borrowed) {
        // Someone else's GL texture: bound as it is.
    } else if (bound == g_pBlankTexture) {
        // The blank texture goes up at its first use. It cannot be bound ahead of its own upload,
        // hence the false.
        if (bound->texture == kNone) _CreateTexture(bound, false, 0, nullptr, 0, 0);
    } else {
        _CreateTextureIfInvalid(bound, true, StageMipEnable(stage), nullptr, 0, 0);
    }
    if (bound->texture == kNone) {  // nothing to show yet: the stage samples the blank texture
        bound = g_pBlankTexture;
        if (bound == nullptr) return;
        if (bound->texture == kNone) _CreateTexture(bound, false, 0, nullptr, 0, 0);
    }
    ++g_numTextureSwaps;
    // Needed even straight after an upload, which may have been made for a texture other than the
    // one bound in the end.
    g_GL.glBindTexture(GL_TEXTURE_2D, bound->texture);
    _pLastTexture[stage] = bound;
    // Record and GL agree again, so the stale mark can go. The settings call that follows reads
    // the stage's record and therefore comes last.
    g_TextureStageStale[stage] = false;
    _SetCurrentTextureSettings();
}

void PrefetchTexture(Texture* texture) {
    if (texture == nullptr || !g_GraphicsInitialised) return;
    // The texture is on no particular stage yet, so stage 0's mip setting decides. The upload
    // disturbs the active unit's binding, which its stale mark covers.
    _CreateTextureIfInvalid(texture, true, StageMipEnable(0), nullptr, 0, 0);
}

// The pixels must be RGBA8 of the given size. They are used only if an upload is due and the
// record has source bytes; otherwise they are ignored.
void PrefetchTextureWithData(Texture* texture, const void* pixels, int width, int height) {
    if (texture == nullptr || pixels == nullptr || !g_GraphicsInitialised) return;
    _CreateTextureIfInvalid(texture, true, StageMipEnable(0), static_cast<const uint8_t*>(pixels), width, height);
}

// Tells a caller that has no record at hand whether the pixel path would generate levels;
// PrefetchTextureUploaded turns such textures down.
bool UploadGeneratesMips(bool groupMips) {
    const int mipEnable = StageMipEnable(0);
    return mipEnable == 1 || (mipEnable == 2 && groupMips);
}

// Adopts a GL texture filled elsewhere. After true the record owns the name and will delete it;
// after false the caller still has it and must upload by another path or delete it.
bool PrefetchTextureUploaded(Texture* texture, uint32_t glTexture, int width, int height) {
    if (texture == nullptr || glTexture == 0 || !g_GraphicsInitialised) return false;
    // Only what the pixel path would do without generating levels.
    if (texture->texture != kNone || texture->source == nullptr || WantsMips(texture, StageMipEnable(0))) return false;
    texture->flags &= ~uint32_t(kTextureFlagMipsGenerated);
    texture->width = width;
    texture->height = height;
    texture->texture = glTexture;
    texture->opaque = false;  // uploaded elsewhere, pixels not seen here
    texture->format = 6;
    texture->flags |= kTextureFlagUploadedRGBA8;
    FinishUpload(texture);
    return true;
}

// Sends changed sampler settings without a new bind. A stage with no recorded texture is passed
// over.
void UpdateCurrentTextureSettings(int stage) {
    if (stage < 0 || stage >= kTextureStages || g_GL.glActiveTexture == nullptr) return;
    ActivateStage(stage);
    if (_pLastTexture[stage] != nullptr) _SetCurrentTextureSettings();
}

// Copies the overlapping top-left part into the record's own pixels. An empty size on either side
// counts as done; the two unnamed parameters have no effect.
bool CopySurface(Texture* texture, int, int width, int height, const void* pixels, size_t length, int format) {
    if (texture == nullptr || texture->width <= 0 || texture->height <= 0 || width <= 0 || height <= 0) return true;
    if (format != texture->format) {
        dbg_csol->Output("Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    const size_t bpp = size_t(TextureFormatBytes(format));
    const int rows = height < texture->height ? height : texture->height;
    const int columns = width < texture->width ? width : texture->width;
    const size_t sourceRow = size_t(width) * bpp, destRow = size_t(texture->width) * bpp;
    // Only the rows that will be copied must be present, but each at the source's full width.
    if (pixels == nullptr || length < sourceRow * size_t(rows)) {
        dbg_csol->Output(
            "Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
        return false;
    }
    texture->pixels.resize(destRow * size_t(texture->height));
    // The copy will not cover the whole texture, so old pixels outside it are cleared first. A 10
    // x 10 source in a 16 x 16 RGBA8 texture copies 40 bytes into each 64-byte row.
    if (rows < texture->height || columns < texture->width) memset(texture->pixels.data(), 0, texture->pixels.size());
    for (int y = 0; y < rows; ++y)
        memcpy(texture->pixels.data() + size_t(y) * destRow,
               static_cast<const uint8_t*>(pixels) + size_t(y) * sourceRow, size_t(columns) * bpp);
    // Uploads only when there is no GL object yet; for a texture that has one, UpdateRegion sends
    // the changed pixels.
    if (texture->texture == kNone && g_GraphicsInitialised && g_GL.glGenTextures != nullptr) {
        _CreateTexture(texture, true, 0, nullptr, 0, 0);
    }
    return true;
}

// Sends a rectangle of the record's pixels to GL. False means the record keeps no pixels; a
// rectangle wholly outside counts as done.
bool UpdateRegion(Texture* texture, int x, int y, int width, int height) {
    if (texture == nullptr || texture->pixels.empty()) return false;
    // Nothing to refresh: the first upload will take the changed pixels with the rest.
    if (texture->texture == kNone) return true;
    // The far edges are worked out before the near ones are clipped, so the part cut off is not
    // added back: x = -4 with width 10 ends at 6 and leaves 6 columns.
    int x2 = x + width, y2 = y + height;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x2 > texture->width) x2 = texture->width;
    if (y2 > texture->height) y2 = texture->height;
    if (x2 <= x || y2 <= y) return true;
    const size_t bpp = size_t(TextureFormatBytes(texture->format));
    const size_t row = size_t(x2 - x) * bpp, sourceRow = size_t(texture->width) * bpp;
    // glTexSubImage2D reads its rows one after another, while here they lie a full texture row
    // apart, so they are gathered into a packed block.
    std::vector<uint8_t> block(row * size_t(y2 - y));
    for (int r = y; r < y2; ++r)
        memcpy(block.data() + size_t(r - y) * row, texture->pixels.data() + size_t(r) * sourceRow + size_t(x) * bpp,
               row);
    _InvalidateTextureState();
    g_GL.glBindTexture(GL_TEXTURE_2D, texture->texture);
    SetLastTextureDirty();
    int internal, format, type;
    ConvertTexFormat(texture->format, &internal, &format, &type);
    g_GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_GL.glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, x2 - x, y2 - y, GLenum(format), GLenum(type), block.data());
    // The opaque flag covers the whole image and only a part was seen, so it falls back to false.
    texture->opaque = false;
    return true;
}

// Drops the GL side and keeps the record with its source or pixels, from which the next bind
// uploads again.
void FlushTexture(Texture* texture) {
    if (texture == nullptr) return;
    // A render target or a depth buffer holds what was drawn, which no
    // upload could bring back: only a forced flush (the context going) drops it.
    const bool drawnInto = texture->framebuffer != -1 || (texture->flags & kTextureFlagDepthBuffer) != 0;
    if (drawnInto && !g_bForceSurfaceFlush) return;
    MarkNotResident(texture);
    texture->flags &= ~uint32_t(kTextureFlagMipsGenerated);
    ForgetOnStages(texture);
    DeleteGLObjects(texture);
}

// A partial flush spares textures carrying the no-partial-flush flag; render targets and depth
// buffers are still held back by FlushTexture itself.
void TextureFlush(bool all) {
    for (Texture* texture = Texture::ms_pFirst; texture != nullptr; texture = texture->next)
        if (all || (texture->flags & kTextureFlagNoPartialFlush) == 0) FlushTexture(texture);
}

// Unlike a flush this also ends render targets and depth buffers. Every place here that holds a
// plain pointer to the texture is cleared before the delete, so the order matters.
void FreeTexture(Texture* texture) {
    if (texture == nullptr) return;
    g_States.ClearTexture(texture);
    if (g_pLastTexture == texture) g_pLastTexture = nullptr;
    ForgetOnStages(texture);
    MarkNotResident(texture);
    DeleteGLObjects(texture);
    bool found = false;
    // Walks the links rather than the records, so removing the head and removing a later entry are
    // the same assignment.
    for (Texture** link = &Texture::ms_pFirst; *link != nullptr; link = &(*link)->next) {
        if (*link == texture) {
            *link = texture->next;
            found = true;
            break;
        }
    }
    if (!found)
        Hash_ReportAssert("(pCurr != NULL) && \"Should have found the texture in this list\"", __FILE__, __LINE__);
    delete texture;
}

void FlushAllTextures() {
    // Saved and put back, so a caller that had already forced flushing keeps its setting.
    const bool saved = g_bForceSurfaceFlush;
    g_bForceSurfaceFlush = true;
    for (Texture* texture = Texture::ms_pFirst; texture != nullptr; texture = texture->next) {
        FlushTexture(texture);
        texture->flags &= ~uint32_t(kTextureFlagResident);
    }
    g_bForceSurfaceFlush = saved;
}

int GetMaxTextureSize() { return MAX_TEXTURE_SIZE; }
void UpdateTexture(Texture* texture) {
    if (texture != nullptr) texture->flags &= ~uint32_t(kTextureFlagUpdate);
}
void PreLoadTexture(Texture*) {}
void SetTexturePriority(Texture*, int) {}
void SetTextureBlending(bool) {}
// Follows ConvertTexFormat, so the answer depends on what the current context supports; the three
// outputs are thrown away.
bool IsTextureFormatSupportedByBackEnd(int format) {
    int a, b, c;
    return ConvertTexFormat(format, &a, &b, &c);
}

}  // namespace Graphics

// When *decoded comes back true the caller must release the pixels with FreeDecodedImage.
// Otherwise the pointer leads into the record's own memory or source bytes and must not be freed,
// nor used after the record is gone.
const uint8_t* _GetCPUSideTextureData(Texture* texture, bool* decoded) {
    *decoded = false;
    if (texture == nullptr) return nullptr;
    if (texture->source == nullptr) return texture->pixels.empty() ? nullptr : texture->pixels.data();
    switch (SourceKind(texture->source, texture->sourceLength)) {
    case ESource::Raw: {
        // Only a payload that holds every pixel of the recorded size.
        if (texture->sourceLength < 16 || Word(texture->source + 12) == 1) return nullptr;
        const uint64_t need = uint64_t(uint32_t(texture->width)) * uint32_t(texture->height) * 4;
        return need <= texture->sourceLength - 16 ? texture->source + 16 : nullptr;
    }
    case ESource::PNG:
    case ESource::GIF:
    case ESource::QOIF:
    case ESource::JPEG: {
        int w = -1, h = -1;
        uint8_t* pixels = DecodeImageRGBA(texture->source, texture->sourceLength, &w, &h);
        if (pixels == nullptr) return nullptr;
        // A size changed by scaling at upload differs from the decoded one too and ends here as
        // well.
        if (w != texture->width || h != texture->height) {  // header and stream disagree: not ours to read
            FreeDecodedImage(pixels);
            return nullptr;
        }
        *decoded = true;
        return pixels;
    }
    case ESource::PVR:
        return nullptr;
    default:
        dbg_csol->Output("FAILED\n");
        return nullptr;
    }
}

// Nearest-pixel scaling with 16.16 fixed-point steps. From 3 pixels to 4 the step is 49152, or
// 0.75, and the pixels taken are 0, 0, 1, 2. Steps round down, so the last index stays inside the
// source.
void ScaleTexture(int destWidth, int destHeight, uint32_t* dest, int sourceWidth, int sourceHeight,
                  const uint32_t* source) {
    dbg_csol->Output("ScaleTexture( %d, %d, 0x%X, %d,%d, 0x%X\n", destWidth, destHeight, unsigned(uintptr_t(dest)),
                     sourceWidth, sourceHeight, unsigned(uintptr_t(source)));
    if (destWidth <= 0 || destHeight <= 0) return;
    const uint64_t stepX = uint64_t(sourceWidth) * 65536u / uint64_t(destWidth);
    const uint64_t stepY = uint64_t(sourceHeight) * 65536u / uint64_t(destHeight);
    uint64_t sy = 0;
    for (int y = 0; y < destHeight; ++y, sy += stepY) {
        const uint32_t* row = source + size_t(sy >> 16) * size_t(sourceWidth);
        uint64_t sx = 0;
        for (int x = 0; x < destWidth; ++x, sx += stepX)
            dest[size_t(y) * size_t(destWidth) + size_t(x)] = row[sx >> 16];
    }
}

// Halves the image by averaging and uploads each level to the texture bound on the active unit,
// down to 1 x 1. Other channel counts or an empty size return without setting the flag.
void GenerateMips(Texture* texture, int width, int height, const uint8_t* pixels, int channels) {
    if (pixels == nullptr || width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return;
    const size_t n = size_t(channels);
    const GLenum format = channels == 3 ? GL_RGB : GL_RGBA;
    // Room for the first halved level, the largest one; each later level fits in the same block.
    const size_t scratch = size_t(width / 2 > 0 ? width / 2 : 1) * size_t(height / 2 > 0 ? height / 2 : 1) * n;
    // Two blocks take turns, because each level is computed from the one before, which must stay
    // intact meanwhile.
    std::vector<uint8_t> blocks[2] = {std::vector<uint8_t>(scratch), std::vector<uint8_t>(scratch)};
    const uint8_t* current = pixels;
    int w = width, h = height, level = 0, which = 0;
    while (w > 1 || h > 1) {
        // A side that has reached 1 stays there while the other goes on: 8 x 2 becomes 4 x 1, 2 x
        // 1, 1 x 1. Odd sides round down, so 5 columns give 2 and the last column is not read.
        const int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
        uint8_t* next = blocks[which].data();
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x)
                for (size_t c = 0; c < n; ++c) {
                    unsigned sum;
                    // There is no second row or column to average with, so two neighbours are
                    // taken instead of four.
                    if (w == 1 || h == 1) {
                        // One row or column: pairs along it.
                        const size_t a = (w == 1) ? size_t(y * 2) : size_t(x * 2);
                        const size_t b = a + 1;
                        sum = (unsigned(current[a * n + c]) + current[b * n + c]) / 2;
                    } else {
                        const size_t r0 = size_t(y * 2) * size_t(w), r1 = r0 + size_t(w);
                        const size_t x0 = size_t(x * 2);
                        // The mean of a 2 x 2 block, rounded down: 10, 20, 30 and 41 add up to 101
                        // and give 25.
                        sum = (unsigned(current[(r0 + x0) * n + c]) + current[(r0 + x0 + 1) * n + c] +
                               current[(r1 + x0) * n + c] + current[(r1 + x0 + 1) * n + c]) /
                              4;
                    }
                    next[(size_t(y) * size_t(nw) + size_t(x)) * n + c] = uint8_t(sum);
                }
        ++level;
        g_GL.glTexImage2D(GL_TEXTURE_2D, level, GLint(format), nw, nh, 0, format, GL_UNSIGNED_BYTE, next);
        current = next;
        which ^= 1;
        w = nw;
        h = nh;
    }
    // Set even for a 1 x 1 image that needed no further level, so that UploadDue does not ask for
    // it again at each check.
    if (texture != nullptr) texture->flags |= kTextureFlagMipsGenerated;
}

// A chain that stops early and leaves the record's flags alone. Only RGB and RGBA pixels of 4 x 4
// and larger get levels beyond the base.
void gluBuild2DMipmaps(unsigned target, int internalFormat, int width, int height, unsigned format, unsigned type,
                       const void* pixels) {
    g_GL.glTexImage2D(target, 0, internalFormat, width, height, 0, format, type, pixels);
    if ((format != GL_RGB && format != GL_RGBA) || pixels == nullptr || width < 4 || height < 4) return;
    // Halved in a copy (the caller's rows stay as they are), one level at a
    // time, until a level has a side below 4.
    const size_t channels = format == GL_RGB ? 3 : 4;
    // Counts one byte per channel, so the halving expects unsigned-byte pixels in tightly packed
    // rows.
    std::vector<uint8_t> image(static_cast<const uint8_t*>(pixels),
                               static_cast<const uint8_t*>(pixels) + size_t(width) * size_t(height) * channels);
    int w = width, h = height;
    // 16 x 8 uploads 8 x 4 and 4 x 2, then ends because a side has fallen below 4. The same buffer
    // is source and destination of each halving.
    for (int level = 1; w >= 4 && h >= 4; ++level) {
        const int nw = w / 2, nh = h / 2;
        if (channels == 3)
            HalfTextureRGB(nw, nh, image.data(), w, h, image.data());
        else
            HalfTextureRGBA(nw, nh, image.data(), w, h, image.data());
        w = nw;
        h = nh;
        g_GL.glTexImage2D(target, level, internalFormat, w, h, 0, format, type, image.data());
    }
}

void _PNG_setTexture(Texture* texture, int colourType, int width, int height, int stride, int bitDepth,
                     const void* pixels) {
    if (texture == nullptr) return;
    MakeAndBind(texture);
    dbg_csol->Output("width=%d, height=%d, stride=%d bit_depth=%d, color_type=%d", width, height, stride, bitDepth,
                     colourType);
    // PNG colour type 2 is RGB without alpha; other types are taken as 4 channels. The stride and
    // bit depth only reach the message.
    const GLenum format = colourType == 2 ? GL_RGB : GL_RGBA;
    gluBuild2DMipmaps(GL_TEXTURE_2D, int(format), width, height, format, GL_UNSIGNED_BYTE, pixels);
}

// Pass a real framebuffer name: -1 is what textures without one carry, so it would match them.
bool isSurfaceBoundAsTexture(int framebuffer) {
    for (Texture* texture : _pLastTexture)
        if (texture != nullptr && texture->framebuffer == framebuffer) return true;
    return false;
}

// A negative stage means the active one. Call it after each direct glBindTexture, or SetTexture
// may skip a bind that is needed.
void SetLastTextureDirty(int stage) {
    if (stage < 0) stage = g_CurrActiveTexture;
    if (stage < kTextureStages) g_TextureStageStale[stage] = true;
}

// Binds each recorded texture again by force, for use after GL state was changed elsewhere. The
// blank texture is passed as null, so the state table does not come to name it as a chosen
// texture.
void ResetCurrentTextures() {
    for (int stage = 0; stage < kTextureStages; ++stage)
        Graphics::SetTexture(stage, _pLastTexture[stage] == g_pBlankTexture ? nullptr : _pLastTexture[stage], true);
}

void InitTextureResources() {
    GLErrorCheck("FreeTextureResources");
    // The old blank texture is released while the stage records still stand; they are wiped for
    // the new context only afterwards.
    FreeTextureResources();
    // A new context: unit 0 active, nothing bound anywhere.
    for (Texture*& recorded : _pLastTexture) recorded = nullptr;
    if (g_GL.glActiveTexture != nullptr) g_GL.glActiveTexture(GL_TEXTURE0);
    g_CurrActiveTexture = 0;
    // Makes the record alone; the GL upload waits for the first stage that needs it.
    SetupBlankTexture();
}

void SetupBlankTexture() {
    g_pBlankTexture = Graphics::CreateTexture(16, 16, 1, 0, 6);
    // 16 x 16 pixels of 4 bytes are 1024 bytes, all 255: opaque white.
    memset(g_pBlankTexture->pixels.data(), 255, 1024);
}

void FreeTextureResources() {
    GLErrorCheck("FreeTextureResources");
    Texture* blank = g_pBlankTexture;
    // Cleared before the free, so nothing reached from FreeTexture can pick up a texture that is
    // about to be deleted.
    g_pBlankTexture = nullptr;
    if (blank != nullptr) Graphics::FreeTexture(blank);
}

// ---- debug messages ----------------------------------------------------------------

namespace {

void TextureDebugReport(const Texture* texture, const char* what) {
    // An id of -1 marks a record outside the texture table, which has no group and no number worth
    // printing.
    if (texture == nullptr || texture->id == -1 || g_TextureDebugMessages == 0) return;
    if (const STextureGroupInfo* group = TextureGroupInfo_FindTex(texture->id))
        rel_csol->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what,
                         group->m_pName != nullptr ? group->m_pName : "", texture->id, texture->width, texture->height);
    else if (g_TextureDebugMessages >= 2)
        rel_csol->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, texture->id,
                         texture->width, texture->height);
}

}  // namespace

void TextureDebugReady(const Texture* texture) { TextureDebugReport(texture, "unpacked"); }
void TextureDebugFlushed(const Texture* texture) { TextureDebugReport(texture, "flushed"); }
