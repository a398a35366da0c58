/*
 * Gives the process a windowless OpenGL context on Mesa's surfaceless EGL platform, with either a
 * framebuffer object on two renderbuffers or a pbuffer to draw into. The state lives in g_egl,
 * whose context handle decides whether a context exists; creation sets it once the context has
 * been made current. After that, creation loads the GL entry points, installs the upload context
 * hooks and prepares the drawing target. Destruction takes this down in turn and puts g_egl back
 * to its defaults, so that creation can run again. Resizing makes the context current first, since
 * both kinds of target are changed through it.
 */
#include "platform/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <utility>

#include "platform/gl.h"
#include "runtime/core/console.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/upload_contexts.h"

namespace kvplatform {

namespace {

// The handles also record the kind of target: surface stays EGL_NO_SURFACE with the FBO, and
// framebuffer stays 0 with a pbuffer. Resize and Destroy choose their path by these.
struct SEglState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLConfig config = EGL_NO_CONFIG_KHR;    // a pbuffer's; none for the FBO
    EGLSurface surface = EGL_NO_SURFACE;     // the pbuffer, if any
    GLuint framebuffer = 0, colour = 0, depthStencil = 0;
    // At least 1 x 1 while a context exists, 0 x 0 otherwise.
    int width = 0, height = 0;
};
SEglState g_egl;

// The display is cached only once it has been initialised, so a failed attempt is tried again at
// the next call.
EGLDisplay SurfacelessDisplay() {
    static EGLDisplay display = EGL_NO_DISPLAY;
    if (display != EGL_NO_DISPLAY) return display;
    // An extension function, so it is looked up at run time and may be absent.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) return EGL_NO_DISPLAY;
    EGLDisplay candidate = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (candidate == EGL_NO_DISPLAY || !eglInitialize(candidate, &major, &minor)) return EGL_NO_DISPLAY;
    display = candidate;
    return display;
}

void* EglProcAddress(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

// Needs the context current and both renderbuffer names generated. Giving the same renderbuffers
// new storage keeps their attachment to the framebuffer, so a resize need not attach them again.
void AllocateStorage() {
    glBindRenderbuffer(GL_RENDERBUFFER, g_egl.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, g_egl.width, g_egl.height);
    glBindRenderbuffer(GL_RENDERBUFFER, g_egl.depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, g_egl.width, g_egl.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// A pbuffer configuration of exactly 8-bit red, green, blue and alpha with
// 24-bit depth and 8-bit stencil; null when there is none. Mesa's
// surfaceless platform offers such pbuffers as ARGB8888, the order of an X
// window's visual: blue, green, red, alpha in memory.
EGLConfig PbufferConfig(EGLDisplay display) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                             EGL_DEPTH_SIZE,   24,              EGL_STENCIL_SIZE,    8,
                             EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, configs, 64, &count)) return EGL_NO_CONFIG_KHR;
    // eglChooseConfig takes the sizes as minimums, so a configuration with 10-bit red or 32-bit
    // depth can be among the matches. Each is therefore compared attribute by attribute, and a
    // failed query counts as a mismatch.
    for (EGLint i = 0; i < count; ++i) {
        bool exact = true;
        for (const auto& [name, size] : {std::pair{EGL_RED_SIZE, 8}, {EGL_GREEN_SIZE, 8}, {EGL_BLUE_SIZE, 8},
                                          {EGL_ALPHA_SIZE, 8}, {EGL_DEPTH_SIZE, 24}, {EGL_STENCIL_SIZE, 8}}) {
            EGLint value = 0;
            exact = exact && eglGetConfigAttrib(display, configs[i], name, &value) && value == size;
        }
        if (exact) return configs[i];
    }
    return EGL_NO_CONFIG_KHR;
}

// Reads the display and configuration from g_egl, so both must be stored there before the first
// call.
EGLSurface NewPbuffer(int width, int height) {
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    return eglCreatePbufferSurface(g_egl.display, g_egl.config, size);
}

const EGLint kContextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};

// Upload contexts (upload_contexts.h): surfaceless, sharing the context's objects.
void* CreateUploadContext() {
    // The share context makes textures and buffers filled in an upload context usable in the main
    // one; framebuffer objects are not shared between GL contexts.
    EGLContext context = eglCreateContext(g_egl.display, EGL_NO_CONFIG_KHR, g_egl.context, kContextAttributes);
    return context != EGL_NO_CONTEXT ? context : nullptr;
}
// Null releases whatever context the calling thread has current, as EGL keeps that binding per
// thread.
bool MakeUploadContextCurrent(void* context) {
    return eglMakeCurrent(g_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                          context != nullptr ? static_cast<EGLContext>(context) : EGL_NO_CONTEXT) == EGL_TRUE;
}
void DestroyUploadContext(void* context) { eglDestroyContext(g_egl.display, static_cast<EGLContext>(context)); }

}  // namespace

// While a context exists a second call returns false and leaves the first untouched.
bool EglContext_Create(int width, int height, EglWindow window) {
    if (g_egl.context != EGL_NO_CONTEXT) return false;
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return false;
    const bool pbuffer = window == EglWindow::kPbuffer;
    const EGLConfig config = pbuffer ? PbufferConfig(display) : EGL_NO_CONFIG_KHR;
    if (pbuffer && config == EGL_NO_CONFIG_KHR) return false;
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, kContextAttributes);
    if (context == EGL_NO_CONTEXT) return false;
    g_egl.display = display;
    g_egl.config = config;
    // A request for 0 x 480 becomes 1 x 480.
    g_egl.width = std::max(width, 1);
    g_egl.height = std::max(height, 1);
    if (pbuffer) g_egl.surface = NewPbuffer(g_egl.width, g_egl.height);
    // With the FBO the surface is still EGL_NO_SURFACE here, so the context is made current
    // without one.
    if ((pbuffer && g_egl.surface == EGL_NO_SURFACE) ||
        !eglMakeCurrent(display, g_egl.surface, g_egl.surface, context)) {
        // Undone by hand: g_egl.context is not set yet, so EglContext_Destroy would return at
        // once.
        if (g_egl.surface != EGL_NO_SURFACE) eglDestroySurface(display, g_egl.surface);
        eglDestroyContext(display, context);
        g_egl = {};
        return false;
    }
    // From here on a failure can be undone with EglContext_Destroy.
    g_egl.context = context;
    const char* missing = nullptr;
    // A missing entry point is logged and creation carries on.
    if (!GL_LoadEntryPoints(EglProcAddress, &missing))
        dbg_csol->Output("OpenGL: entry point %s missing\n", missing);
    g_GLUploadContextHooks = {CreateUploadContext, MakeUploadContextCurrent, DestroyUploadContext};
    g_WindowStoresBGRA = pbuffer;
    if (pbuffer) {
        glViewport(0, 0, g_egl.width, g_egl.height);
        return true;
    }
    glGenRenderbuffers(1, &g_egl.colour);
    glGenRenderbuffers(1, &g_egl.depthStencil);
    AllocateStorage();
    glGenFramebuffers(1, &g_egl.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, g_egl.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g_egl.colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, g_egl.depthStencil);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        EglContext_Destroy();
        return false;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // A context first made current without a surface starts with an empty viewport, so nothing
    // would be rasterised without this.
    glViewport(0, 0, g_egl.width, g_egl.height);
    return true;
}

void EglContext_Destroy() {
    if (g_egl.context == EGL_NO_CONTEXT) return;
    // Upload contexts go first, while the display and the main context they share with still
    // exist.
    UploadContexts_DestroyAll();
    g_GLUploadContextHooks = {};
    // If the context cannot be made current the GL deletes are skipped, as they would act on no
    // context or a different one.
    if (g_egl.framebuffer != 0 && eglMakeCurrent(g_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, g_egl.context)) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &g_egl.framebuffer);
        glDeleteRenderbuffers(1, &g_egl.colour);
        glDeleteRenderbuffers(1, &g_egl.depthStencil);
    }
    // EGL puts off destroying a context or surface that is still current, so both are released
    // first.
    eglMakeCurrent(g_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(g_egl.display, g_egl.context);
    if (g_egl.surface != EGL_NO_SURFACE) eglDestroySurface(g_egl.display, g_egl.surface);
    // Cleared after the last GL call above.
    GL_ClearEntryPoints();
    g_WindowStoresBGRA = false;
    g_egl = {};
}

bool EglContext_Exists() { return g_egl.context != EGL_NO_CONTEXT; }

bool EglContext_MakeCurrent() {
    if (g_egl.context == EGL_NO_CONTEXT) return false;
    // Spares a rebind when the calling thread already has this context.
    if (eglGetCurrentContext() == g_egl.context) return true;
    return eglMakeCurrent(g_egl.display, g_egl.surface, g_egl.surface, g_egl.context) == EGL_TRUE;
}

unsigned EglContext_Framebuffer() { return g_egl.framebuffer; }

void EglContext_Size(int* width, int* height) {
    *width = g_egl.width;
    *height = g_egl.height;
}

// Does nothing when there is no context or it cannot be made current.
void EglContext_Resize(int width, int height) {
    if (!EglContext_MakeCurrent()) return;
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (g_egl.surface != EGL_NO_SURFACE) {
        // A new pbuffer in the old one's place; the old one stays if that fails.
        EGLSurface surface = NewPbuffer(width, height);
        if (surface == EGL_NO_SURFACE) return;
        // The new pbuffer is current before the old one is destroyed, and the stored size changes
        // only after that, so a failure leaves g_egl consistent.
        if (!eglMakeCurrent(g_egl.display, surface, surface, g_egl.context)) {
            eglDestroySurface(g_egl.display, surface);
            return;
        }
        eglDestroySurface(g_egl.display, g_egl.surface);
        g_egl.surface = surface;
        g_egl.width = width;
        g_egl.height = height;
        return;
    }
    g_egl.width = width;
    g_egl.height = height;
    AllocateStorage();
}

}  // namespace kvplatform
