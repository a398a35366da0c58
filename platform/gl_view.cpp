#include "platform/gl_view.h"

#include <EGL/egl.h>

#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include "platform/egl_context.h"
#include "platform/frame_replay.h"
#include "platform/gl.h"
#include "platform/gl_standin.h"
#include "platform/pvrtc.h"
#include "platform/render_target.h"
#include "platform/splash.h"
#include "runtime/core/console.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/upload_contexts.h"
#include "runtime/game/os_functions.h"
#include "runtime/run/frame_loop.h"

namespace kvplatform {

namespace {

struct SView {
    SDL_Window* window = nullptr;  // null: the EGL context
    SDL_GLContext context = nullptr;
    bool egl = false;
    bool contextCreated = false;
    bool requiresClear = true;
    bool trackWindowSize = false;
    double renderWidth = 0, renderHeight = 0;
    // The off-screen target of the render size, made when first asked for
    // (nothing draws into it: the game draws into the view's framebuffer).
    std::unique_ptr<GLRenderTarget> primary;
    bool primarySized = false;  // a render size was set: the target is there to be made
    standin::STexture splash;
    int deviceWidth = 0, deviceHeight = 0;
    uint64_t presents = 0;
    // The last frame's beginning set its state for a view of begunWidth x
    // begunHeight without clearing or drawing the splash, as of the frame
    // recording's driver count begunCalls.
    bool begunPlain = false;
    int begunWidth = 0, begunHeight = 0;
    uint64_t begunCalls = 0;
    // The driver holds that state with every error checked, as of the count
    // quietCalls: a frame's beginning then has nothing to set, and the end of
    // a frame left out nothing to check.
    bool quiet = false;
    uint64_t quietCalls = 0;
    // What the last splash frame (or the stretched picture of the view's
    // creation) left, as of the driver count splashCalls, for a view of
    // splashWidth x splashHeight: the back buffer holds the splash centred
    // on black (splashInBack), or the window shows it (splashShown). While
    // nothing reached the driver since, a splash frame of that size has the
    // picture drawn already, or need not be presented at all (shownFrame).
    bool splashInBack = false, splashShown = false, shownFrame = false;
    bool splashFrame = false;  // the frame begun last is a splash frame
    int splashWidth = 0, splashHeight = 0;
    uint64_t splashCalls = 0;
};
SView g_view;
// The view's own splash picture: in the working folder, else beside the
// executable.
constexpr const char* kSplashFile = "splash.png";
void (*g_waitForVBlank)(int interval) = nullptr;

// The window's context this thread last made current with the window, while
// nothing made another current since (every SDL_GL_MakeCurrent of this
// file goes through SetCurrent): making it current again is then skipped.
thread_local SDL_GLContext t_current = nullptr;

bool SetCurrent(SDL_Window* window, SDL_GLContext context) {
    const bool made = SDL_GL_MakeCurrent(window, context) == 0;
    t_current = made && window == g_view.window && context != nullptr && context == g_view.context ? context : nullptr;
    return made;
}

bool MakeCurrent() {
    if (g_view.egl) return EglContext_MakeCurrent();
    if (g_view.context == nullptr) return false;
    return t_current == g_view.context || SetCurrent(g_view.window, g_view.context);
}

// The view's size in pixels: the window's drawable, or the FBO.
void ViewPixels(int* width, int* height) {
    if (g_view.egl) {
        EglContext_Size(width, height);
    } else {
        SDL_GL_GetDrawableSize(g_view.window, width, height);
    }
}

void FollowDeviceSize() { ViewPixels(&g_view.deviceWidth, &g_view.deviceHeight); }

// Whether the driver still holds what the last plain beginning of a frame of
// this size set, every error checked since: nothing reached it after.
bool Quiet() {
    return g_view.quiet && g_view.begunWidth == g_view.deviceWidth && g_view.begunHeight == g_view.deviceHeight &&
           g_view.quietCalls == FrameReplay_DriverCalls();
}

void SetAttributes(bool firstChoice) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    if (firstChoice) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    } else {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    }
}

// Upload contexts (upload_contexts.h) of the window's context: made with
// the same attributes, sharing its objects, made current on a worker with
// the window as drawable (they never draw to it).
void* CreateUploadContext() {
    if (!SetCurrent(g_view.window, g_view.context)) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    t_current = nullptr;
    SDL_GLContext context = SDL_GL_CreateContext(g_view.window);  // current now
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SetCurrent(g_view.window, g_view.context);
    return context;
}
bool MakeUploadContextCurrent(void* context) {
    if (context != nullptr) return SetCurrent(g_view.window, static_cast<SDL_GLContext>(context));
    const bool released = SetCurrent(nullptr, nullptr);
    // What SDL keeps for this thread (its current context, error text) is
    // freed only for threads SDL made: workers give it back after each upload.
    SDL_TLSCleanup();
    return released;
}
void DestroyUploadContext(void* context) {
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    SetCurrent(g_view.window, g_view.context);
}

bool CreateWindowContext(SDL_Window* window) {
    // One more hold on SDL's GL library, never given back: SDL unloads it with
    // the last GL window, which terminates the display and unloads the driver
    // while allocations of its own are still held (leaks to LeakSanitizer).
    static const bool s_libraryHeld = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)s_libraryHeld;
    SetAttributes(true);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        SetAttributes(false);
        context = SDL_GL_CreateContext(window);
    }
    if (context == nullptr) return false;
    g_view.window = window;
    g_view.context = context;
    if (!MakeCurrent()) return false;
    const char* missing = nullptr;
    if (!GL_LoadEntryPoints(SDL_GL_GetProcAddress, &missing))
        dbg_csol->Output("OpenGL: entry point %s missing\n", missing);
    g_GLUploadContextHooks = {CreateUploadContext, MakeUploadContextCurrent, DestroyUploadContext};
    // The window's pixels as its visual keeps them: packed 0xAARRGGBB (or
    // 0xXXRRGGBB) words are blue, green, red, alpha in memory on this
    // little-endian system.
    const Uint32 format = SDL_GetWindowPixelFormat(window);
    g_WindowStoresBGRA = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    // The window's frames go through the recording, so that a frame the
    // window already shows is not drawn and presented again.
    FrameReplay_Install();
    return true;
}

// The back end's view of the drawing buffer, and the window's framebuffer
// recorded as the bottom of the render-target stack (one saved level given
// up, as at the end of every frame).
void RecordWindowFramebuffer() {
    g_DeviceWidth = g_view.deviceWidth;
    g_DeviceHeight = g_view.deviceHeight;
    popRenderBufferStack();
    bindFBO(int(g_view.egl ? EglContext_Framebuffer() : 0), g_view.deviceWidth, g_view.deviceHeight);
}

void LoadSplash(bool fromFile, const char* path, const void* data, size_t size) {
    if (!MakeCurrent()) return;
    FrameReplay_Disturb();
    glBindTexture(GL_TEXTURE_2D, 0);
    standin::FreeTexture(&g_view.splash);
    if (fromFile) {
        Splash_LoadFile(path, &g_view.splash);
    } else {
        Splash_LoadData(data, size, &g_view.splash);
    }
}

}  // namespace

void GLView_CapSoftwareRasteriserThreads(int most) {
    if (most < 1 || getenv("LP_NUM_THREADS") != nullptr) return;
    const unsigned cores = std::thread::hardware_concurrency();
    const int count = cores == 0 ? most : std::min(most, int(cores));
    setenv("LP_NUM_THREADS", std::to_string(count).c_str(), 0);
}

void GLView_SetWindowAttributes() { SetAttributes(true); }

void GLView_PrefetchSplash() { Splash_Prefetch(kSplashFile); }

bool GLView_Create(SDL_Window* window, int width, int height) {
    GLView_Destroy();
    if (window != nullptr) {
        if (!CreateWindowContext(window)) return false;
    } else {
        if (!EglContext_Create(width, height)) return false;
        g_view.egl = true;
    }
    LoadSplash(true, kSplashFile, nullptr, 0);
    g_view.requiresClear = true;
    GLView_SetRenderSize(width, height);
    g_view.contextCreated = true;
    GLView_BindFramebuffer0();
    FollowDeviceSize();
    initRenderBufferStack();
    RecordWindowFramebuffer();
    glViewport(0, 0, g_view.deviceWidth, g_view.deviceHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    Splash_DrawStretched(g_view.splash, g_view.deviceWidth, g_view.deviceHeight);
    glFinish();
    // Stretched over a view of its own proportions, it is the centred picture.
    g_view.splashInBack = Splash_FillsView(g_view.splash, g_view.deviceWidth, g_view.deviceHeight);
    g_view.splashWidth = g_view.deviceWidth;
    g_view.splashHeight = g_view.deviceHeight;
    g_view.splashCalls = FrameReplay_DriverCalls();
    return true;
}

void GLView_Destroy() {
    if (!g_view.contextCreated && g_view.context == nullptr && !g_view.egl) return;
    FrameReplay_Uninstall();
    if (MakeCurrent()) {
        g_view.primary.reset();
        standin::FreeTexture(&g_view.splash);
        standin::ReleaseContextResources();
        Splash_ReleaseContextResources();
    }
    if (g_view.egl) {
        EglContext_Destroy();
    } else if (g_view.context != nullptr) {
        UploadContexts_DestroyAll();
        g_GLUploadContextHooks = {};
        SetCurrent(g_view.window, nullptr);
        SDL_GL_DeleteContext(g_view.context);
        GL_ClearEntryPoints();
        g_WindowStoresBGRA = false;
    }
    g_view = {};
}

void* GLView_Context() { return g_view.context; }

bool GLView_HasContext() { return g_view.context != nullptr || g_view.egl; }

void GLView_SetRenderSize(double width, double height) {
    if (!GLView_HasContext()) {
        dbg_csol->Output("Nil context detected \n");
        return;
    }
    if (width == g_view.renderWidth && height == g_view.renderHeight) return;
    g_view.requiresClear = true;
    MakeCurrent();
    FrameReplay_Disturb();
    g_view.primary.reset();
    g_view.renderWidth = width;
    g_view.renderHeight = height;
    FollowDeviceSize();
    int displayWidth = 0, displayHeight = 0;
    SDL_DisplayMode mode;
    if (g_view.window != nullptr &&
        SDL_GetDesktopDisplayMode(std::max(SDL_GetWindowDisplayIndex(g_view.window), 0), &mode) == 0) {
        displayWidth = mode.w;
        displayHeight = mode.h;
    }
    dbg_csol->Output("!!!!########  rendersize=(%f,%f) - displayWidthHeight(%d,%d)\n", width, height, displayWidth,
                     displayHeight);
    // The display the back end clamps its region to: the desktop's, else
    // (headless) the larger of the render size and the drawable.
    g_DisplayWidth = displayWidth > 0 ? displayWidth : std::max(int(width), g_view.deviceWidth);
    g_DisplayHeight = displayHeight > 0 ? displayHeight : std::max(int(height), g_view.deviceHeight);
    g_view.primarySized = true;
}

void GLView_RenderSize(double* width, double* height) {
    *width = g_view.renderWidth;
    *height = g_view.renderHeight;
}

void GLView_ResizeHeadless(int width, int height) {
    if (!g_view.egl) return;
    FrameReplay_Disturb();
    EglContext_Resize(width, height);
    g_view.requiresClear = true;
}

GLRenderTarget* GLView_PrimaryRenderTarget() {
    if (!g_view.primary && g_view.primarySized && MakeCurrent()) {
        FrameReplay_Disturb();
        g_view.primary = std::make_unique<GLRenderTarget>(g_view.renderWidth, g_view.renderHeight);
    }
    return g_view.primary.get();
}

void GLView_DeviceSize(int* width, int* height) {
    *width = g_view.deviceWidth;
    *height = g_view.deviceHeight;
}

void GLView_BeginRender(bool showSplash) {
    if (!GLView_HasContext() || !MakeCurrent()) return;
    // A frame begun inside another (a message window's loop) runs the outer
    // frame's calls so far first.
    FrameReplay_Flush();
    FollowDeviceSize();
    // A splash frame that would draw the splash of the last one again.
    const bool sameSplash = showSplash && g_view.splashWidth == g_view.deviceWidth &&
                            g_view.splashHeight == g_view.deviceHeight &&
                            g_view.splashCalls == FrameReplay_DriverCalls();
    const bool drawnAlready = sameSplash && g_view.splashInBack;
    g_view.shownFrame = sameSplash && g_view.splashShown;
    g_view.splashInBack = g_view.splashShown = false;
    if (g_view.requiresClear || showSplash) FrameReplay_Disturb();
    g_DeviceWidth = g_view.deviceWidth;
    g_DeviceHeight = g_view.deviceHeight;
    const unsigned window = g_view.egl ? EglContext_Framebuffer() : 0;
    g_view.splashFrame = showSplash;
    // The calls below would set what the driver holds already.
    if (!g_view.requiresClear && !showSplash && Quiet()) {
        FrameReplay_BeginFrame(window, g_view.deviceWidth, g_view.deviceHeight);
        return;
    }
    g_view.quiet = false;
    g_view.begunPlain = !g_view.requiresClear && !showSplash;
    GLView_CheckError("beginRender 1");
    GLView_BindFramebuffer0();
    if (g_view.primary) g_view.primary->BindRenderTarget();  // nothing to bind: the view's framebuffer stays
    GLView_CheckError("beginRender 2");
    glViewport(0, 0, g_view.deviceWidth, g_view.deviceHeight);
    glScissor(0, 0, g_view.deviceWidth, g_view.deviceHeight);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    GLfloat clear[4] = {0, 0, 0, 1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(clear[0], clear[1], clear[2], 1);
    glClearDepth(1);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // (A splash drawn already was drawn over a cleared view.)
    const bool splashKept = drawnAlready || g_view.shownFrame;
    if (g_view.requiresClear) {
        g_view.requiresClear = false;
        if (!splashKept) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (showSplash && !splashKept) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Splash_DrawProportional(g_view.splash, g_view.deviceWidth, g_view.deviceHeight);
    }
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    g_view.begunWidth = g_view.deviceWidth;
    g_view.begunHeight = g_view.deviceHeight;
    g_view.begunCalls = FrameReplay_DriverCalls();
    if (showSplash) {
        g_view.splashWidth = g_view.deviceWidth;
        g_view.splashHeight = g_view.deviceHeight;
    }
    FrameReplay_BeginFrame(window, g_view.deviceWidth, g_view.deviceHeight);
}

void GLView_EndRender(float, float, bool flip, bool flush) {
    if (!GLView_HasContext() || !MakeCurrent()) return;
    RecordWindowFramebuffer();
    // The frame's calls are made here, unless the window shows it already
    // (a splash frame as the last one: nothing drawn, nothing presented).
    const bool shownFrame = g_view.shownFrame;
    g_view.shownFrame = false;
    const bool splashFrame = g_view.splashFrame;
    g_view.splashFrame = false;
    const bool drawn = FrameReplay_EndFrame(flip && flush && !shownFrame) && !shownFrame;
    // Left out, the frame reached the driver with nothing.
    const bool quiet = !drawn && Quiet();
    if (!quiet) {
        GLView_CheckError("endRender 1");
        glDrawBuffer(g_view.egl ? GL_COLOR_ATTACHMENT0 : GL_BACK);
        GLView_CheckError("endRender 2");
    }
    if (!drawn) {
        // What the beginning set stays, its errors checked now.
        if (!quiet && g_view.begunPlain && g_view.begunCalls == FrameReplay_DriverCalls()) {
            g_view.quiet = true;
            g_view.quietCalls = g_view.begunCalls;
        }
        ++g_view.presents;
        g_fFlip = false;
        if (shownFrame) {
            g_view.splashShown = true;
            g_view.splashCalls = FrameReplay_DriverCalls();
        }
        return;
    }
    g_view.quiet = false;
    g_view.begunPlain = false;
    if (flip) {
        GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        int width = 0, height = 0;
        ViewPixels(&width, &height);
        glViewport(0, 0, width, height);
        glScissor(0, 0, width, height);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1);
        glColorMask(mask[0], mask[1], mask[2], mask[3]);
    }
    glFinish();
    if (g_FrameTimingMethod == 1 && g_waitForVBlank != nullptr) g_waitForVBlank(g_SyncInterval);
    if (flush) {
        if (g_view.egl) {
            glFlush();
        } else {
            SDL_GL_SwapWindow(g_view.window);
        }
        ++g_view.presents;
        g_fFlip = false;
        if (splashFrame) {
            g_view.splashShown = true;
            g_view.splashCalls = FrameReplay_DriverCalls();
        }
    }
}

void GLView_SetSplashFile(const char* path) { LoadSplash(true, path, nullptr, 0); }

void GLView_SetSplashData(const void* data, size_t size) { LoadSplash(false, nullptr, data, size); }

void GLView_SetWaitForVBlank(bool wait) {
    if (g_view.context != nullptr && MakeCurrent()) SDL_GL_SetSwapInterval(wait ? 1 : 0);
}

SGLViewRect GLView_FillRect() {
    int width = 0, height = 0;
    ViewPixels(&width, &height);
    const float w = float(width), h = float(height);
    if (g_view.trackWindowSize || !g_view.primarySized || width <= 0 || height <= 0) return {0, 0, w, h};
    // The primary target's proportions, whether or not it was made yet.
    const float aspect = w / h, target = float(g_view.renderWidth) / float(g_view.renderHeight);
    if (aspect > target) return {(w - target * h) * 0.5f, 0, target * h, h};
    return {0, (h - w / target) * 0.5f, w, w / target};
}

void GLView_SetTrackWindowSize(bool track) { g_view.trackWindowSize = track; }

bool GLView_TrackWindowSize() { return g_view.trackWindowSize; }

void GLView_BindFramebuffer0() { glBindFramebuffer(GL_FRAMEBUFFER, g_view.egl ? EglContext_Framebuffer() : 0); }

std::vector<uint8_t> GLView_ReadPixels(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    FrameReplay_Flush();
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> pixels(row * size_t(height)), flipped(pixels.size());
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    for (int i = 0; i < height; ++i) {
        std::copy_n(pixels.data() + size_t(i) * row, row, flipped.data() + size_t(height - 1 - i) * row);
    }
    return flipped;
}

void GLView_CheckError(const char* where) {
    FrameReplay_Flush();
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) dbg_csol->Output("OpenGL Error Check: %s: 0x%04X\n", where, error);
}

uint64_t GLView_PresentCount() { return g_view.presents; }

void GLView_SetVBlankWait(void (*wait)(int interval)) { g_waitForVBlank = wait; }

void* GetOglContext() {
    if (g_view.egl) return eglGetCurrentContext();
    return g_view.context;
}

void* GetWindow() { return g_view.window; }

void GLUploadPVRTTexture(int, int, const void* data, size_t size) {
    FrameReplay_Disturb();
    SRgbaImage image;
    if (!DecodePvr(data, size, &image)) return;
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

std::string GLView_GLString(unsigned name) {
    if (!GLView_HasContext() || !MakeCurrent()) return "";
    const GLubyte* text = glGetString(GLenum(name));
    return text == nullptr ? "" : reinterpret_cast<const char*>(text);
}

namespace {

double Dpi(bool horizontal) {
    if (g_view.window == nullptr) return 0;
    float h = 0, v = 0;
    if (SDL_GetDisplayDPI(std::max(SDL_GetWindowDisplayIndex(g_view.window), 0), nullptr, &h, &v) != 0) return 0;
    return horizontal ? h : v;
}

}  // namespace

double GLView_DpiX() { return Dpi(true); }
double GLView_DpiY() { return Dpi(false); }

void InstallGLViewServices() {
    g_OsServices.glVendor = [] { return GLView_GLString(GL_VENDOR); };
    g_OsServices.glRenderer = [] { return GLView_GLString(GL_RENDERER); };
    g_OsServices.glVersion = [] { return GLView_GLString(GL_VERSION); };
    g_OsServices.dpiX = GLView_DpiX;
    g_OsServices.dpiY = GLView_DpiY;
    g_GraphicsPlatform.createOpenGLContext = MakeCurrent;
    g_GraphicsPlatform.windowHeight = [] { return g_view.deviceHeight; };
    g_UploadPVRTTexture = GLUploadPVRTTexture;
    // Display coordinates: the global pointer, whichever window is up.
    g_GraphicsPlatform.warpMouse = [](int x, int y) {
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_WarpMouseGlobal(x, y);
    };
}

}  // namespace kvplatform
