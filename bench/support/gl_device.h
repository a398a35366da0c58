#pragma once
// The graphics device on a surfaceless EGL context of size x size, as the
// program starts it (view over the whole target, world identity, batch
// store grown): once per benchmark program. False without a context.
#include <EGL/egl.h>

#include "platform/egl_context.h"
#include "runtime/core/console.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/gl_call_log.h"

inline bool StartBenchDevice(int size) {
    static bool started = false;
    if (started) return true;
    if (!kvplatform::EglContext_Create(size, size)) return false;
    GL_LoadEntryPoints([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); });
    tagIConsole* saved = dbg_csol;
    dbg_csol = &g_dummyConsole;
    const bool ok = GR_D3D_Init(nullptr, size, size, 0);
    dbg_csol = saved;
    if (!ok) return false;
    g_DeviceWidth = g_DisplayWidth = size;
    g_DeviceHeight = g_DisplayHeight = size;
    GR_D3D_Set_View_Port(0, 0, size, size);
    GR_D3D_Set_View_Area(0, 0, float(size), float(size), 0);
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
