#include "platform/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>

#include "platform/gl.h"
#include "runtime/core/console.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/upload_contexts.h"

namespace kvplatform {

namespace {

struct SEglState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0, colour = 0, depthStencil = 0;
    int width = 0, height = 0;
};
SEglState g_egl;

EGLDisplay SurfacelessDisplay() {
    static EGLDisplay display = EGL_NO_DISPLAY;
    if (display != EGL_NO_DISPLAY) return display;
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

void AllocateStorage() {
    glBindRenderbuffer(GL_RENDERBUFFER, g_egl.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, g_egl.width, g_egl.height);
    glBindRenderbuffer(GL_RENDERBUFFER, g_egl.depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, g_egl.width, g_egl.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

const EGLint kContextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};

// Upload contexts (upload_contexts.h): surfaceless, sharing the context's objects.
void* CreateUploadContext() {
    EGLContext context = eglCreateContext(g_egl.display, EGL_NO_CONFIG_KHR, g_egl.context, kContextAttributes);
    return context != EGL_NO_CONTEXT ? context : nullptr;
}
bool MakeUploadContextCurrent(void* context) {
    return eglMakeCurrent(g_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                          context != nullptr ? static_cast<EGLContext>(context) : EGL_NO_CONTEXT) == EGL_TRUE;
}
void DestroyUploadContext(void* context) { eglDestroyContext(g_egl.display, static_cast<EGLContext>(context)); }

}  // namespace

bool EglContext_Create(int width, int height) {
    if (g_egl.context != EGL_NO_CONTEXT) return false;
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return false;
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, kContextAttributes);
    if (context == EGL_NO_CONTEXT) return false;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        return false;
    }
    g_egl.display = display;
    g_egl.context = context;
    const char* missing = nullptr;
    if (!GL_LoadEntryPoints(EglProcAddress, &missing))
        dbg_csol->Output("OpenGL: entry point %s missing\n", missing);
    g_egl.width = std::max(width, 1);
    g_egl.height = std::max(height, 1);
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
    glViewport(0, 0, g_egl.width, g_egl.height);
    g_GLUploadContextHooks = {CreateUploadContext, MakeUploadContextCurrent, DestroyUploadContext};
    return true;
}

void EglContext_Destroy() {
    if (g_egl.context == EGL_NO_CONTEXT) return;
    UploadContexts_DestroyAll();
    g_GLUploadContextHooks = {};
    if (eglMakeCurrent(g_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, g_egl.context)) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &g_egl.framebuffer);
        glDeleteRenderbuffers(1, &g_egl.colour);
        glDeleteRenderbuffers(1, &g_egl.depthStencil);
    }
    eglMakeCurrent(g_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(g_egl.display, g_egl.context);
    GL_ClearEntryPoints();
    g_egl = {};
}

bool EglContext_Exists() { return g_egl.context != EGL_NO_CONTEXT; }

bool EglContext_MakeCurrent() {
    if (g_egl.context == EGL_NO_CONTEXT) return false;
    if (eglGetCurrentContext() == g_egl.context) return true;
    return eglMakeCurrent(g_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, g_egl.context) == EGL_TRUE;
}

unsigned EglContext_Framebuffer() { return g_egl.framebuffer; }

void EglContext_Size(int* width, int* height) {
    *width = g_egl.width;
    *height = g_egl.height;
}

void EglContext_Resize(int width, int height) {
    if (!EglContext_MakeCurrent()) return;
    g_egl.width = std::max(width, 1);
    g_egl.height = std::max(height, 1);
    AllocateStorage();
}

}  // namespace kvplatform
