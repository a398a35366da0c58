/*
 * Brings up OpenGL for the engine, finds out what the driver can do, brackets each scene and
 * places the viewport and scissor. Opening the window creates the context, sets the fixed GL
 * state, fills the capability globals from the driver's strings and only then creates the GL
 * resources. The version must be settled before the feature tests, since most of them compare
 * against it. At shutdown the resources are released and the GL objects still alive are compared
 * with a census taken right after the context was made.
 */
#include "runtime/gfx/gl_context.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/seams.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/ds/ds_map.h"
#include "runtime/gfx/builtin_shaders.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/vertex_batch.h"

// Platform hooks. Those called in this code are tested for null first, so a missing one means a
// skipped step or a fallback value.
SGraphicsPlatform g_GraphicsPlatform;
KV_SEAM(g_GraphicsPlatform, createOpenGLContext, graphicsResetM, windowHeight, warpMouse, mouseX, mouseY);

bool g_GraphicsInitialised = false;
// 1 between SceneBegin and SceneEnd, which makes a repeated begin or an unmatched end do nothing.
int begin_end = 0;
int g_SceneBegin = 0;
bool g_fFlip = false;
uint8_t g_Sync = 1;
bool g_InterpolatePixels = true, g_KeepAspectRatio = false;
int g_DisplayWidth = 1024, g_DisplayHeight = 768;
int g_DeviceWidth = 1024, g_DeviceHeight = 768;
// The last rectangle given to SetViewPort, in the caller's coordinates, before y is turned over
// for the window.
int old_view_port_x = 0, old_view_port_y = 0, old_view_port_w = 0, old_view_port_h = 0;
int g_scissorRect[4] = {};

// The version assumed until one is parsed; at 1.0 the version tests made by GetOpenGLInfo all
// fail.
int g_GLVersionMajor = 1, g_GLVersionMinor = 0;
std::string g_GLSLVersionString;
int MAX_TEXTURE_SIZE = 2048;
// GetOpenGLInfo only ever raises these flags, so one that starts true stays true whatever the
// driver reports.
bool g_SupportVBOs = true, g_SupportNPOT = true, g_Support24bitDepth = true, g_SupportPackedDepthStencil = false,
     g_SupportSeparate8bitStencil = false;
float g_MaxLODBias = 4.0f;
bool g_SupportAniso = false;
int g_MaxAniso = 1;
bool g_SupportTextureStorage = false;
bool g_SupportDepthTexture = true, g_SupportMinMaxBlending = true, g_SupportMinMaxLOD = true, g_SupportLODBias = true;
bool g_SupportHalfFloatSurfs = false, g_SupportSubFourChannelHalfFloatSurfs = false,
     g_HalfFloatSurfsUseSizedFormats = false, g_SupportFloatSurfs = false, g_SupportSubFourChannelFloatSurfs = false,
     g_FloatSurfsUseSizedFormats = false, g_SupportSubFourChannelIntSurfs = false, g_IntSurfsUseSizedFormats = false;
// Set when the renderer string names one of the software rasterisers GetOpenGLInfo looks for.
bool g_RasterisesOnCpu = false;
bool g_WindowStoresBGRA = false;

namespace {

constexpr GLenum kMaxAnisotropy = 0x84FE;     // GL_TEXTURE_MAX_ANISOTROPY_EXT
constexpr GLenum kMaxAnisotropyMax = 0x84FF;  // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT

const char* GLText(GLenum name) { return reinterpret_cast<const char*>(g_GL.glGetString(name)); }

// Whether anisotropy 1.0 is accepted on a throw-away texture.
bool AnisotropyAccepted() {
    // Older errors are drained first, so that the check below sees only what the parameter call
    // raised.
    while (g_GL.glGetError() != GL_NO_ERROR) {}
    GLuint texture = 0;
    g_GL.glGenTextures(1, &texture);
    g_GL.glBindTexture(GL_TEXTURE_2D, texture);
    g_GL.glTexParameterf(GL_TEXTURE_2D, kMaxAnisotropy, 1.0f);
    const bool ok = g_GL.glGetError() == GL_NO_ERROR;
    // Unbinds the texture before deleting it and leaves binding 0 behind, not whatever was bound
    // before. The probe therefore belongs in start-up, ahead of any texture use.
    g_GL.glBindTexture(GL_TEXTURE_2D, 0);
    g_GL.glDeleteTextures(1, &texture);
    return ok;
}

// Decides which float, half-float and integer formats surfaces may use. Version 3.0 grants them
// all at once; below that, extensions can grant the float and half-float kinds but the integer
// flags stay as they were.
void ProbeSurfaceFormats(const char* extensions) {
    if (CheckGLVersion(3, 0)) {
        g_SupportHalfFloatSurfs = g_SupportSubFourChannelHalfFloatSurfs = g_HalfFloatSurfsUseSizedFormats = true;
        g_SupportFloatSurfs = g_SupportSubFourChannelFloatSurfs = g_FloatSurfsUseSizedFormats = true;
        g_SupportSubFourChannelIntSurfs = g_IntSurfsUseSizedFormats = true;
        dbg_csol->Output("OpenGL: 1 and 2 channel integer surface formats supported\n");
        dbg_csol->Output("OpenGL: 4 channel half-float surface formats supported\n");
        dbg_csol->Output("OpenGL: 1 and 2 channel half-float surface formats supported\n");
        dbg_csol->Output("OpenGL: 4 channel float surface formats supported\n");
        dbg_csol->Output("OpenGL: 1 and 2 channel float surface formats supported\n");
        return;
    }
    // Both are needed: one extension gives float textures, the other lets them be rendered to.
    if (!HasExtension(extensions, "GL_ARB_color_buffer_float") || !HasExtension(extensions, "GL_ARB_texture_float"))
        return;
    g_SupportFloatSurfs = g_SupportSubFourChannelFloatSurfs = g_FloatSurfsUseSizedFormats = true;
    dbg_csol->Output("OpenGL: 4 channel float surface formats supported (through extensions)\n");
    dbg_csol->Output("OpenGL: 1 and 2 channel float surface formats supported\n");
    // Float support is already recorded at this point, so a driver without this extension keeps
    // float surfaces and lacks only the half-float ones.
    if (!HasExtension(extensions, "GL_ARB_half_float_pixel")) return;
    g_SupportHalfFloatSurfs = g_SupportSubFourChannelHalfFloatSurfs = g_HalfFloatSurfsUseSizedFormats = true;
    dbg_csol->Output("OpenGL: 4 channel half-float surface formats supported (through extensions)\n");
    dbg_csol->Output("OpenGL: 1 and 2 channel half-float surface formats supported (through extension)\n");
}

}  // namespace

// Reads and thereby clears one pending error, so the tag tells only that the error arose somewhere
// since the last check. Without loaded entry points it does nothing.
void GLErrorCheck(const char* tag) {
    if (g_GL.glGetError == nullptr) return;
    const GLenum error = g_GL.glGetError();
    if (error != GL_NO_ERROR) dbg_csol->Output("OpenGL Error Check: %s: 0x%04X\n", tag, error);
}

void GLError(const char* tag) {
    if (g_GL.glGetError == nullptr) return;
    const GLenum error = g_GL.glGetError();
    if (error != GL_NO_ERROR) dbg_csol->Output("OpenGL Error: %s  -  0x%04X\n", tag, error);
}

// Looks for a whole name in the space-separated list. A null list, which core profiles return for
// GL_EXTENSIONS, counts as having no extensions.
bool HasExtension(const char* extensions, const char* name) {
    // An empty name would match at every position, so it is refused.
    if (extensions == nullptr || name == nullptr || *name == '\0') return false;
    const size_t length = std::strlen(name);
    // A match that runs on into a longer name is passed over: GL_EXT_texture is not found in
    // GL_EXT_texture_storage. Only the end is checked, so callers must give the full name with its
    // GL_ prefix.
    for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const unsigned char after = static_cast<unsigned char>(at[length]);
        if (!std::isalnum(after) && after != '_') return true;
    }
    return false;
}

// Takes the first two runs of digits as major and minor, skipping whatever stands before and
// between them: "4.6.0" gives 4 and 6, "OpenGL ES 3.2" gives 3 and 2.
bool ParseVersionString(const char* text) {
    if (text == nullptr) return false;
    const char* p = text;
    while (*p != '\0' && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') return false;
    int number = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) number = number * 10 + (*p - '0');
    // Stored at once, so a text with a single number changes the major version even though the
    // result is false.
    g_GLVersionMajor = number;
    while (*p != '\0' && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') return false;
    number = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) number = number * 10 + (*p - '0');
    g_GLVersionMinor = number;
    return true;
}

// The minor number counts only when the majors are equal: 4.6 satisfies 3.9, but 3.3 does not
// satisfy 4.2.
bool CheckGLVersion(int major, int minor) {
    return g_GLVersionMajor > major || (g_GLVersionMajor == major && g_GLVersionMinor >= minor);
}

// Needs a current context and loaded entry points, as it calls glGetString and glGetIntegerv
// without testing them.
void GetOpenGLInfo() {
    const char* version = GLText(GL_VERSION);
    dbg_csol->Output("OpenGL: version string %s\n", version != nullptr ? version : "(null)");
    const char* vendor = GLText(GL_VENDOR);
    dbg_csol->Output("OpenGL: vendor string %s\n", vendor != nullptr ? vendor : "(null)");
    const char* renderer = GLText(GL_RENDERER);
    g_RasterisesOnCpu = false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (renderer != nullptr && std::strstr(renderer, name) != nullptr) g_RasterisesOnCpu = true;
    // Starts from the current limit, so a query that writes nothing leaves that limit in place.
    GLint maxTexture = MAX_TEXTURE_SIZE;
    g_GL.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    MAX_TEXTURE_SIZE = maxTexture;
    const char* glsl = GLText(GL_SHADING_LANGUAGE_VERSION);
    if (glsl != nullptr) {
        g_GLSLVersionString = glsl;
        dbg_csol->Output("OpenGL GLSL: version string %s\n", glsl);
    } else {
        g_GLSLVersionString = "0";
        dbg_csol->Output("Error finding GLSL version, using 0\n");
    }

    if (ParseVersionString(version)) {
        dbg_csol->Output("OpenGL version - detected %d.%d\n", g_GLVersionMajor, g_GLVersionMinor);
    } else {
        dbg_csol->Output("OpenGL version - could not detect\n");
        if (version != nullptr) {
            static const struct {
                const char* name;
                int major, minor;
            } kES[] = {{"OpenGL ES-CM 1.1", 1, 1}, {"OpenGL ES 2.0", 2, 0}, {"OpenGL ES 3.2", 3, 2}};
            for (const auto& es : kES) {
                if (std::strstr(version, es.name) == nullptr) continue;
                g_GLVersionMajor = es.major;
                g_GLVersionMinor = es.minor;
            }
        }
    }

    if (CheckGLVersion(1, 1)) {
        g_SupportVBOs = true;
        dbg_csol->Output("OpenGL: VBOs supported\n");
    }
    if (CheckGLVersion(2, 0)) {
        g_SupportNPOT = true;
        dbg_csol->Output("OpenGL: Non-power-of-two textures supported\n");
    }
    const char* extensions = GLText(GL_EXTENSIONS);
    if (extensions != nullptr) dbg_csol->Output("Extensions: %s\n", extensions);
    if (HasExtension(extensions, "GL_OES_depth24")) {
        g_Support24bitDepth = true;
        dbg_csol->Output("OpenGL: 24bit depth supported\n");
    }
    if (CheckGLVersion(3, 0) || HasExtension(extensions, "GL_OES_packed_depth_stencil") ||
        HasExtension(extensions, "GL_EXT_packed_depth_stencil") || HasExtension(extensions, "WEBGL_depth_texture")) {
        g_SupportPackedDepthStencil = true;
        dbg_csol->Output("OpenGL: packed 24bit depth/8bit stencil supported\n");
    }
    if (CheckGLVersion(2, 0)) {
        g_SupportSeparate8bitStencil = true;
        dbg_csol->Output("OpenGL: seperate 8bit stencil supported\n");
    }
    // Without version 1.4 the limit stays at its starting value of 4.
    if (CheckGLVersion(1, 4)) g_MaxLODBias = 16.0f;
    // The order matters: the probe makes and binds a texture, and runs only when the extension is
    // listed.
    if (HasExtension(extensions, "GL_EXT_texture_filter_anisotropic") && AnisotropyAccepted()) {
        g_SupportAniso = true;
        // Starts at 1, meaning no anisotropy, in case the query writes nothing.
        GLfloat maxAniso = 1;
        g_GL.glGetFloatv(kMaxAnisotropyMax, &maxAniso);
        g_MaxAniso = int(maxAniso);
        dbg_csol->Output("Anisotropic filtering supported, max aniso %d\n", g_MaxAniso);
    }
    if (HasExtension(extensions, "GL_OES_texture_npot")) {
        g_SupportNPOT = true;
        dbg_csol->Output("OpenGL: Non-power-of-two textures supported (through extension)\n");
    }
    // Both halves are required, since a driver may announce the feature without the entry point
    // having been found, or the reverse. Unlike the flags above, this one is assigned outright and
    // can fall back to false.
    g_SupportTextureStorage =
        g_GL.glTexStorage2D != nullptr && (CheckGLVersion(4, 2) || HasExtension(extensions, "GL_ARB_texture_storage") ||
                                           HasExtension(extensions, "GL_EXT_texture_storage"));
    if (g_SupportTextureStorage) dbg_csol->Output("OpenGL: immutable texture storage supported\n");
    ProbeSurfaceFormats(extensions);
}

void InitOGLResources() {
    InitTextureResources();
    InitShaderManagerResources();
    InitVertexBuilderResources();
}

// Releases in the reverse order of InitOGLResources.
void InvalidateOGLResources() {
    FreeVertexBuilderResources();
    FreeShaderManagerResources();
    FreeTextureResources();
    // Surfaces too (g_bForceSurfaceFlush): every texture loses its GL objects.
    Graphics::FlushAllTextures();
}

void DeleteOGLResources() {
    DeleteVertexBuilderResources();
    DeleteShaderManagerResources();
}

// Without entry points there was no usable context and nothing to release. Otherwise the context
// must still be current, for the releases and for the object count at the end.
void FINALIZE_Graphics_Display() {
    if (!GL_EntryPointsLoaded()) return;
    InvalidateOGLResources();
    DeleteOGLResources();
    // Counted after both release steps, so the number shows only what they left behind.
    dbg_csol->Output("Graphics: %d frames, %lld batch draw calls, %d GL objects left\n", GraphicsPerf::ms_frames,
                     static_cast<long long>(GraphicsPerf::ms_drawCalls), GLObjects_LeftSinceStart());
}

namespace {

// The highest object name examined; objects with larger names are not counted.
constexpr GLuint kCensusNames = 4096;
std::vector<uint8_t> s_aliveAtStart;  // one byte a name and kind, bit k: kind k alive

// Asks GL about every name and kind, up to 4096 * 6 = 24576 calls, which suits start-up and
// shutdown but not a frame. A name that was generated but never bound is not yet an object to GL
// and does not show.
std::vector<uint8_t> Census() {
    std::vector<uint8_t> alive(kCensusNames + 1, 0);
    // The order fixes the bits: texture 1, buffer 2, program 4, shader 8, framebuffer 16,
    // renderbuffer 32. The start and end censuses are compared bit by bit, so both must use the
    // same table.
    GLboolean (*const tests[])(GLuint) = {g_GL.glIsTexture, g_GL.glIsBuffer,      g_GL.glIsProgram,
                                          g_GL.glIsShader,  g_GL.glIsFramebuffer, g_GL.glIsRenderbuffer};
    for (GLuint name = 1; name <= kCensusNames; ++name)
        for (size_t k = 0; k < std::size(tests); ++k)
            if (tests[k] != nullptr && tests[k](name)) alive[name] |= uint8_t(1u << k);
    return alive;
}

}  // namespace

// Each call replaces the earlier record.
void GLObjects_RecordStart() { s_aliveAtStart = Census(); }

int GLObjects_LeftSinceStart() {
    const std::vector<uint8_t> now = Census();
    int left = 0;
    for (GLuint name = 1; name <= kCensusNames; ++name) {
        // With no census recorded, everything alive now counts as left over.
        const uint8_t before = name < s_aliveAtStart.size() ? s_aliveAtStart[name] : 0;
        // Counts kinds alive now but not at the start. If name 5 was a texture (1) and is now a
        // texture and a buffer (3), 3 & ~1 leaves 2, which is one object. A new object that reuses
        // a name and kind from the start goes unnoticed.
        left += __builtin_popcount(now[name] & ~before);
    }
    return left;
}

void AddGraphicsInfo(CDS_Map* map) {
    if (map == nullptr) return;
    // Gives an empty text in place of null, so every key is added even when there is no context.
    auto text = [](GLenum name) {
        const char* value = g_GL.glGetString != nullptr ? GLText(name) : nullptr;
        return value != nullptr ? value : "";
    };
    map->Add("GL_VERSION", 0, text(GL_VERSION));
    map->Add("GL_VENDOR", 0, text(GL_VENDOR));
    map->Add("GL_RENDERER", 0, text(GL_RENDERER));
    map->Add("GL_EXTENSIONS", 0, text(GL_EXTENSIONS));
    map->Add("GL_SHADING_LANGUAGE_VERSION", 0, text(GL_SHADING_LANGUAGE_VERSION));
    GLint maxTexture = 0;
    if (g_GL.glGetIntegerv != nullptr) g_GL.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    // A limit of 0 means the query gave no answer, and 1024 is reported instead.
    map->Add("GL_MAX_TEXTURE_SIZE", maxTexture != 0 ? maxTexture : 1024, nullptr);
}

void DisplayReset() {}
void ExitFullScreen() {}
int Graphics_DisplayWidth() { return g_DisplayWidth; }
int Graphics_DisplayHeight() { return g_DisplayHeight; }

// Used to turn y over for the window; without a platform hook the device height stands in.
int GR_Window_Get_Height() {
    return g_GraphicsPlatform.windowHeight != nullptr ? g_GraphicsPlatform.windowHeight() : g_DeviceHeight;
}

namespace Graphics {

// The view and both sizes are ignored; only the flags are used. The result is true even if GL
// reported errors, which are merely printed.
bool OpenWindow(void*, int, int, int flags) {
    g_GraphicsInitialised = true;
    if (g_GraphicsPlatform.createOpenGLContext != nullptr) g_GraphicsPlatform.createOpenGLContext();
    GLErrorCheck("GLError  #1");
    // Taken before the engine creates anything, so that objects the platform made with the context
    // are not reported as left over at the end.
    GLObjects_RecordStart();
    g_GL.glDepthRange(0, 1);
    GLErrorCheck("GLError  #2");
    g_GL.glEnable(GL_SCISSOR_TEST);
    GLErrorCheck("GLError  #3");
    g_GL.glDisable(GL_BLEND);
    // The GL call above goes round the state cache, so the cache is corrected by hand; otherwise
    // it could disagree with GL about blending.
    g_AppliedRender.blendEnable = 0;
    GLErrorCheck("GLError  #4");
    g_GL.glDisable(GL_CULL_FACE);
    GLErrorCheck("GLError  #5");
    g_GL.glDisable(GL_STENCIL_TEST);
    GLErrorCheck("GLError  #6");
    g_GL.glDisable(GL_DITHER);
    GLErrorCheck("GLError  #7");
    g_GL.glDepthFunc(GL_LEQUAL);
    GLErrorCheck("GLError  #13");
    GetOpenGLInfo();
    GLErrorCheck("GLError  #14");
    // Rows are packed without padding: with the default alignment of 4, a row of 5 one-byte pixels
    // would take 8 bytes instead of 5.
    g_GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Bit 8 asks for interpolation and bit 16 for a kept aspect ratio, so flags of 24 turn on
    // both.
    g_InterpolatePixels = (flags & 8) != 0;
    g_KeepAspectRatio = (flags & 16) != 0;
    // Comes after GetOpenGLInfo, so the capability flags are settled by the time resources are
    // made.
    InitOGLResources();
    return true;
}

// Does nothing while a scene is open or before the window exists, so neither counter moves for
// such a call.
void SceneBegin() {
    if (begin_end != 0 || !g_GraphicsInitialised) return;
    ++g_SceneBegin;
    begin_end = 1;
    ++GraphicsPerf::ms_frames;
    GraphicsPerf::BeginFrame();
    g_fFlip = false;
    // The platform view binds textures of its own between frames without
    // telling (splash, overlay): every stage is bound again when next drawn.
    for (int stage = 0; stage < kTextureStages; ++stage) SetLastTextureDirty(stage);
    _InvalidateTextureState();
}

void SceneEnd() {
    if (begin_end == 0) return;
    GraphicsPerf::EndFrame();
    if (g_GraphicsInitialised) {
        // Pending batches are drawn before the vertex buffers are reset, as they still need the
        // vertices held there.
        Flush();
        ResetVBuffers();
        g_GL.glActiveTexture(GL_TEXTURE0);
        // Kept in step with the glActiveTexture call above; a stale value would send later binds
        // to the wrong unit.
        g_CurrActiveTexture = 0;
        begin_end = 0;
    }
}

// Only records the request; no buffers are swapped here, and the next SceneBegin clears the flag.
bool Flip() {
    g_fFlip = true;
    return true;
}

void SetVSync(bool sync) { g_Sync = sync ? 1 : 0; }
void SetMultiSample(int) {}
void EndInit() {}
void UpdateWindowSize() {}
void Quit() {}
bool PickResolution(int, int) { return false; }
bool CheckDoFrameFirst() { return false; }

// Answers true whether or not the platform supplies a hook.
bool GraphicsReset() {
    if (g_GraphicsPlatform.graphicsResetM != nullptr) g_GraphicsPlatform.graphicsResetM();
    return true;
}

bool ShadersSupported() { return true; }

// Also resets the scissor to the whole viewport, so a narrower ScissorRect has to be set after
// this call.
void SetViewPort(int x, int y, int width, int height) {
    old_view_port_x = x;
    old_view_port_y = y;
    old_view_port_w = width;
    old_view_port_h = height;
    // GL counts y from the bottom, while callers count from the top of the window. With target
    // state 1 and a window 600 high, y = 100 and height 200 give 600 - 200 - 100 = 300; in any
    // other target state y passes through unchanged.
    const int glY = g_RenderTargetActive == 1 ? GR_Window_Get_Height() - height - y : y;
    g_GL.glEnable(GL_SCISSOR_TEST);
    g_GL.glViewport(x, glY, width, height);
    g_scissorRect[0] = x;
    g_scissorRect[1] = y;
    g_scissorRect[2] = width;
    g_scissorRect[3] = height;
    g_GL.glScissor(x, glY, width, height);
}

// Limits drawing without touching the viewport, so the picture is cut and not rescaled. The stored
// rectangle keeps the caller's y, while GL receives the turned one.
void ScissorRect(int x, int y, int width, int height) {
    const int glY = g_RenderTargetActive == 1 ? GR_Window_Get_Height() - height - y : y;
    g_GL.glEnable(GL_SCISSOR_TEST);
    g_scissorRect[0] = x;
    g_scissorRect[1] = y;
    g_scissorRect[2] = width;
    g_scissorRect[3] = height;
    g_GL.glScissor(x, glY, width, height);
}

// Answers from the flags set by ProbeSurfaceFormats, so apart from 6 and 11, which always pass,
// the result means something only once the window is open.
bool IsTextureFormatSupported(int format) {
    switch (format) {
    case 6:
    case 11:
        return true;
    // Formats 9 and 10 need the flag for fewer than four channels as well; 14 and 15 need only the
    // general one.
    case 9:
        return g_SupportHalfFloatSurfs && g_SupportSubFourChannelHalfFloatSurfs;
    case 10:
        return g_SupportFloatSurfs && g_SupportSubFourChannelFloatSurfs;
    case 12:
    case 13:
        return g_SupportSubFourChannelIntSurfs;
    case 14:
        return g_SupportHalfFloatSurfs;
    case 15:
        return g_SupportFloatSurfs;
    default:
        return false;
    }
}

}  // namespace Graphics
