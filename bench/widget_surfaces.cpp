// Widget surfaces against hand-written GL: 200 surfaces of 32 x 32 a frame,
// each set as the target, drawn into (one filled rectangle), reset and drawn
// on the window, into llvmpipe (surfaceless EGL); against 200 framebuffers
// bound by hand with their viewport and matrices, one coloured quad drawn in
// each and each texture drawn as a quad on the window with the runtime's own
// textured program, as the batch draws both (goal <= 1.5). Neither side has depth buffers (widgets draw none).
#include <EGL/egl.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/egl_context.h"
#include "runtime/core/console.h"
#include "runtime/gfx/builtin_shaders.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"

namespace {

// The matrices, viewport and read-back all take this size, and the 15-column widget grid has to
// fit inside it.
constexpr int kSize = 512;     // window width and height in pixels
constexpr int kWidgets = 200;
constexpr int kSide = 32;      // widget surface side

// Set only after every step of StartDevice succeeded, so both benchmarks share one device and
// repeated calls of a benchmark function do not build it again.
bool g_started = false;

bool StartDevice() {
    if (g_started) return true;
    if (!kvplatform::EglContext_Create(kSize, kSize)) return false;
    GL_LoadEntryPoints([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); });
    // The console is swapped for the dummy one only while the device starts, and put back before
    // the result is tested, so a failed start leaves the caller's console in place too.
    tagIConsole* saved = dbg_csol;
    dbg_csol = &g_dummyConsole;
    const bool ok = GR_D3D_Init(nullptr, kSize, kSize, 0);
    dbg_csol = saved;
    if (!ok) return false;
    g_DeviceWidth = g_DisplayWidth = kSize;
    g_DeviceHeight = g_DisplayHeight = kSize;
    // A surfaceless context has no window framebuffer of its own, so the "window" is the
    // framebuffer EglContext_Framebuffer names, not 0.
    bindFBO(int(kvplatform::EglContext_Framebuffer()), kSize, kSize);
    GR_D3D_Set_View_Port(0, 0, kSize, kSize);
    GR_D3D_Set_View_Area(0, 0, kSize, kSize, 0);
    GR_3D_Transform_Set_Identity();
    Graphics::AllocVerts(PT_POINTLIST, nullptr, 36, Graphics::GetMaxDynamicVertexCount());
    Graphics::ResetVBuffers();
    Graphics::Flush();
    // Has to be set before BM_WidgetSurfaces creates its surfaces, which happens after this
    // function returns.
    g_createsurfacedepthbuffers = false;
    g_started = true;
    return true;
}

// Fifteen widgets to a row: widget 7 is at (224, 0) and widget 199 at (4 * 32, 13 * 32) = (128,
// 416). The grid ends at x = 480 and y = 448, inside the 512-pixel window, and no widget covers
// another.
float WidgetX(int i) { return float(i % 15 * kSide); }
float WidgetY(int i) { return float(i / 15 * kSide); }

// Both sides must show widget 7's colour in its middle on the window.
bool ShowsWidgets() {
    // The sample is (240, 16) from the top left. glReadPixels counts rows from the bottom, so row
    // 16 is read as 512 - 1 - 16 = 495.
    const int x = int(WidgetX(7)) + kSide / 2, y = int(WidgetY(7)) + kSide / 2;
    g_GL.glBindFramebuffer(GL_FRAMEBUFFER, kvplatform::EglContext_Framebuffer());
    uint8_t pixel[4] = {};
    g_GL.glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // 0x3060A7 gives red 0xA7, green 0x60 and blue 0x30; alpha is not compared.
    const uint32_t colour = 0x3060A0u + 7u;  // 0xBBGGRR
    return pixel[0] == (colour & 0xFF) && pixel[1] == (colour >> 8 & 0xFF) && pixel[2] == (colour >> 16 & 0xFF);
}

// Creating and freeing the surfaces stays outside the timed loop, so only setting, drawing and
// resetting are measured.
void BM_WidgetSurfaces(benchmark::State& state) {
    if (!StartDevice()) return state.SkipWithError("no surfaceless EGL context");
    std::vector<int> ids;
    for (int i = 0; i < kWidgets; ++i) ids.push_back(GR_Surface_Create(kSide, kSide, -1, 6));
    if (ids.back() < 0) return state.SkipWithError("no surfaces");
    // The batch counter is not reset here, so the draws per frame come from its growth over the
    // loop.
    const int before = g_numVertexBatches;
    for (auto _ : state) {
        for (int i = 0; i < kWidgets; ++i) {
            VXKVL_surface_set_target(ids[size_t(i)], -1);
            // The index is added to the whole colour: from widget 96 on it carries out of the red
            // byte, as 0x3060A0 + 96 = 0x306100. The raw side adds it the same way, so the colours
            // agree.
            VXKVL_draw_set_colour(0x3060A0 + uint32_t(i));
            VXKVL_draw_rectangle(2, 2, kSide - 2, kSide - 2, false);
            VXKVL_surface_reset_target();
            GR_Surface_DrawSimple(ids[size_t(i)], WidgetX(i), WidgetY(i));
        }
        // Flush hands over what is still batched and glFinish waits until it is rendered; without
        // them an iteration could end with its work still queued.
        Graphics::Flush();
        g_GL.glFinish();
    }
    state.counters["draws/frame"] = double(g_numVertexBatches - before) / double(state.iterations());
    if (!ShowsWidgets()) state.SkipWithError("the widgets did not reach the window");
    // Both benchmarks draw the same colours in the same places, so the window is cleared to keep
    // this run's pixels from passing the other one's check.
    Graphics::Clear(0xFF000000u, 1.0f, 0, eClear_Colour);
    for (int id : ids) GR_Surface_Free(id, true);
}

// 24 bytes without padding: position at 0, colour at 12, texture coordinates at 16. The attribute
// pointers use sizeof(V24) as their stride.
struct V24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The five matrices the programs read, for a 2-D view of w x h into the
// window (flip 1) or into a surface (flip -1), as the device builds them.
std::vector<float> Matrices(int w, int h, int flip) {
    // The flip has to be in g_RenderTargetActive before the view area is set, since the matrices
    // are built from it there. Afterwards the saved value and the window's view area are put back,
    // so the device is left in its window view.
    const int saved = g_RenderTargetActive;
    g_RenderTargetActive = flip;
    GR_D3D_Set_View_Area(0, 0, float(w), float(h), 0);
    std::vector<float> m(16 * 5);
    // Copies 5 * 16 = 80 floats in one go, which relies on the five matrices lying one after
    // another in m_CurrentMatrix.
    std::memcpy(m.data(), Graphics::m_CurrentMatrix, sizeof(float) * m.size());
    g_RenderTargetActive = saved;
    GR_D3D_Set_View_Area(0, 0, kSize, kSize, 0);
    return m;
}

// Does by hand what the runtime does for each widget, with matrices computed beforehand and no
// state tracking, so the ratio shows what the runtime adds.
void BM_RawFBOQuads(benchmark::State& state) {
    if (!StartDevice()) return state.SkipWithError("no surfaceless EGL context");
    // Anything the runtime still has batched is drawn now, before the direct GL calls below change
    // the state it would be drawn with.
    Graphics::Flush();
    const GLSLShader* textured = Shader_Get(g_SVShaders[0]);
    if (textured == nullptr) return state.SkipWithError("no built-in program");
    std::vector<GLuint> textures(kWidgets), framebuffers(kWidgets);
    g_GL.glGenTextures(kWidgets, textures.data());
    g_GL.glGenFramebuffers(kWidgets, framebuffers.data());
    for (int i = 0; i < kWidgets; ++i) {
        g_GL.glBindTexture(GL_TEXTURE_2D, textures[size_t(i)]);
        g_GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter wants mipmaps; with level 0 alone the texture would be
        // incomplete and could not be sampled.
        g_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g_GL.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[size_t(i)]);
        g_GL.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[size_t(i)], 0);
    }
    const GLuint window = kvplatform::EglContext_Framebuffer();
    g_GL.glBindFramebuffer(GL_FRAMEBUFFER, window);
    const std::vector<float> surfaceMatrices = Matrices(kSide, kSide, -1), windowMatrices = Matrices(kSize, kSize, 1);
    // One program for both draws, the fill with a white texel, as the batch does.
    GLuint white = 0;
    const uint32_t texel = 0xFFFFFFFFu;
    g_GL.glGenTextures(1, &white);
    g_GL.glBindTexture(GL_TEXTURE_2D, white);
    g_GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
    g_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // glUniform1i acts on the program in use, so glUseProgram comes first.
    g_GL.glUseProgram(textured->m_Program);
    g_GL.glUniform1i(textured->m_BuiltinUniforms[BU_BaseTexture], 0);
    const GLint matrices = textured->m_BuiltinUniforms[BU_Matrices];
    const GLuint position = GLuint(textured->m_PositionLoc), colourLoc = GLuint(textured->m_ColourLoc),
                 uv = GLuint(textured->m_TexCoordLoc);
    for (GLuint attribute : {position, colourLoc, uv}) g_GL.glEnableVertexAttribArray(attribute);
    // The pointers are addresses in client memory, which GL reads during glDrawArrays. The vectors
    // may therefore be refilled for the next widget, but no buffer may be bound to
    // GL_ARRAY_BUFFER, or the addresses would be taken as offsets.
    auto Pointers = [&](const V24* v) {
        g_GL.glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, sizeof(V24), &v->x);
        g_GL.glVertexAttribPointer(colourLoc, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V24), &v->colour);
        g_GL.glVertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, sizeof(V24), &v->u);
    };
    std::vector<V24> fill(6), quad(6);
    // Unit corners of two triangles, (0,0) (1,0) (1,1) and (1,1) (0,1) (0,0), scaled and moved
    // below.
    const float xs[6] = {0, 1, 1, 1, 0, 0}, ys[6] = {0, 0, 1, 1, 1, 0};
    for (auto _ : state) {
        for (int i = 0; i < kWidgets; ++i) {
            g_GL.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[size_t(i)]);
            g_GL.glViewport(0, 0, kSide, kSide);
            const uint32_t colour = 0xFF3060A0u + uint32_t(i);
            // Corners run from 2 to 2 + 28 = 30, the same rectangle as on the runtime's side, with
            // a two-pixel margin.
            for (int k = 0; k < 6; ++k)
                fill[size_t(k)] = {2 + xs[k] * (kSide - 4), 2 + ys[k] * (kSide - 4), 0, colour, 0, 0};
            g_GL.glUniformMatrix4fv(matrices, 5, GL_FALSE, surfaceMatrices.data());
            g_GL.glBindTexture(GL_TEXTURE_2D, white);
            Pointers(fill.data());
            g_GL.glDrawArrays(GL_TRIANGLES, 0, 6);

            g_GL.glBindFramebuffer(GL_FRAMEBUFFER, window);
            g_GL.glViewport(0, 0, kSize, kSize);
            for (int k = 0; k < 6; ++k)
                quad[size_t(k)] = {WidgetX(i) + xs[k] * kSide, WidgetY(i) + ys[k] * kSide, 0, 0xFFFFFFFFu, xs[k], ys[k]};
            g_GL.glUniformMatrix4fv(matrices, 5, GL_FALSE, windowMatrices.data());
            g_GL.glBindTexture(GL_TEXTURE_2D, textures[size_t(i)]);
            Pointers(quad.data());
            g_GL.glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        g_GL.glFinish();
    }
    // One fill and one textured quad for each widget: 400.
    state.counters["draws/frame"] = 2 * kWidgets;
    if (!ShowsWidgets()) state.SkipWithError("the widgets did not reach the window");
    // ShowsWidgets left the window's framebuffer bound, so this clears the window.
    g_GL.glClearColor(0, 0, 0, 1);
    g_GL.glClear(GL_COLOR_BUFFER_BIT);
    g_GL.glDeleteFramebuffers(kWidgets, framebuffers.data());
    g_GL.glDeleteTextures(kWidgets, textures.data());
    g_GL.glDeleteTextures(1, &white);
    for (GLuint attribute : {position, colourLoc, uv}) g_GL.glDisableVertexAttribArray(attribute);
    // The raw calls changed the bound texture and program without the runtime's knowledge. Its
    // records of both are dropped here, so that later drawing through it binds them anew.
    SetLastTextureDirty(0);
    g_currentNativeShaderID = -1;
}

// The reporter in main finds its pair by these function names, so renaming one means changing it
// there too.
BENCHMARK(BM_WidgetSurfaces)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawFBOQuads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Widget surfaces, ours / reference:");
    reporter.AddPair("200 surfaces set, drawn, reset and drawn vs raw FBO binds and quads (goal <= 1.5)",
                     "BM_WidgetSurfaces", "BM_RawFBOQuads", 1.5);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
