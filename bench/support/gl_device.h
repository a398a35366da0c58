#pragma once
// The graphics device on a surfaceless EGL context of width x height (a
// square when no height is given), as the program starts it (view over the
// whole target, world identity, batch store grown): once per benchmark
// program. `window` is what stands for the window: an FBO, or a pbuffer
// kept as a real window is. False without a context.
#include <EGL/egl.h>

#include "platform/egl_context.h"
#include "runtime/core/console.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/gl_call_log.h"

inline bool StartBenchDevice(int width, int height = 0,
                             kvplatform::EglWindow window = kvplatform::EglWindow::kFramebufferObject) {
    static bool started = false;
    if (started) return true;
    if (height <= 0) height = width;
    if (!kvplatform::EglContext_Create(width, height, window)) return false;
    GL_LoadEntryPoints([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); });
    tagIConsole* saved = dbg_csol;
    dbg_csol = &g_dummyConsole;
    const bool ok = GR_D3D_Init(nullptr, width, height, 0);
    dbg_csol = saved;
    if (!ok) return false;
    g_DeviceWidth = g_DisplayWidth = width;
    g_DeviceHeight = g_DisplayHeight = height;
    GR_D3D_Set_View_Port(0, 0, width, height);
    GR_D3D_Set_View_Area(0, 0, float(width), float(height), 0);
    GR_3D_Transform_Set_Identity();
    Graphics::AllocVerts(PT_POINTLIST, nullptr, 36, Graphics::GetMaxDynamicVertexCount());
    Graphics::ResetVBuffers();
    Graphics::Flush();
    started = true;
    return true;
}

// Every GL entry a no-op while it lives (the work around the GL calls alone).
struct SBenchNoOpGL {
    GLEntryPoints saved = g_GL;
    SBenchNoOpGL() { kvtest::GL_FillNoOp(); }
    ~SBenchNoOpGL() { g_GL = saved; }
    SBenchNoOpGL(const SBenchNoOpGL&) = delete;
    SBenchNoOpGL& operator=(const SBenchNoOpGL&) = delete;
};
