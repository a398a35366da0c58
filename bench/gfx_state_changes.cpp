// A render state change before every quad, through the runtime (state
// manager, batch break, flush, state application) against the same GL calls
// made by hand: per quad the blend factors and one six-vertex draw from a
// client array, with the same program and uniforms. Small quads into
// llvmpipe on a surfaceless EGL context, each frame finished with glFinish.
#include <EGL/egl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/egl_context.h"
#include "runtime/core/console.h"
#include "runtime/gfx/builtin_shaders.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/vertex_batch.h"

namespace {

constexpr int kSize = 256;

struct V16 {
    float x, y, z;
    uint32_t colour;
};

// Quad i of a frame: 4 x 4 pixels somewhere on the target.
void QuadVertices(int i, V16* v) {
    const float x = float((i * 7) % (kSize - 4)), y = float((i * 13) % (kSize - 4));
    const uint32_t colour = 0xFF000000u | uint32_t(i * 2654435761u & 0xFFFFFF);
    const float xs[6] = {x, x + 4, x + 4, x + 4, x, x}, ys[6] = {y, y, y + 4, y + 4, y + 4, y};
    for (int k = 0; k < 6; ++k) v[k] = {xs[k], ys[k], 0, colour};
}

bool StartDevice() {
    static bool started = false;
    if (started) return true;
    if (!kvplatform::EglContext_Create(kSize, kSize)) return false;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &g_dummyConsole;
    g_DeviceWidth = g_DisplayWidth = kSize;
    g_DeviceHeight = g_DisplayHeight = kSize;
    GR_D3D_Init(nullptr, kSize, kSize, 0);
    dbg_csol = saved;
    GR_D3D_Set_View_Port(0, 0, kSize, kSize);
    GR_D3D_Set_View_Area(0, 0, kSize, kSize, 0);
    started = true;
    return true;
}

void BM_RuntimeStateEveryQuad(benchmark::State& state) {
    if (!StartDevice()) return state.SkipWithError("no EGL context");
    const int quads = int(state.range(0));
    int64_t draws = 0;
    for (auto _ : state) {
        const int before = g_numVertexBatches;
        for (int i = 0; i < quads; ++i) {
            GR_D3D_Set_Blend((i & 1) != 0 ? 1 : 0);
            QuadVertices(i, static_cast<V16*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, 16, 6)));
        }
        Graphics::Flush();
        g_GL.glFinish();
        draws += g_numVertexBatches - before;
        g_numVertexBatches = 0;
    }
    state.counters["draws/frame"] = double(draws) / double(state.iterations());
}

void BM_RawStateEveryQuad(benchmark::State& state) {
    if (!StartDevice()) return state.SkipWithError("no EGL context");
    const int quads = int(state.range(0));
    // The program and uniforms the runtime would use, set once.
    Graphics::Flush();
    GLSLShader* shader = StartShaderBlock(16);
    if (shader == nullptr) return state.SkipWithError("no built-in program");
    std::vector<V16> vertices(6);
    const GLenum factors[2][4] = {{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                  {GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE}};
    int64_t draws = 0;
    for (auto _ : state) {
        for (int i = 0; i < quads; ++i) {
            const GLenum* f = factors[i & 1];
            g_GL.glBlendFuncSeparate(f[0], f[1], f[2], f[3]);
            QuadVertices(i, vertices.data());
            g_GL.glVertexAttribPointer(GLuint(shader->m_PositionLoc), 3, GL_FLOAT, GL_FALSE, 16, &vertices[0].x);
            g_GL.glVertexAttribPointer(GLuint(shader->m_ColourLoc), 4, GL_UNSIGNED_BYTE, GL_TRUE, 16,
                                       &vertices[0].colour);
            g_GL.glDrawArrays(GL_TRIANGLES, 0, 6);
            ++draws;
        }
        g_GL.glFinish();
    }
    EndShaderBlock();
    state.counters["draws/frame"] = double(draws) / double(state.iterations());
}

BENCHMARK(BM_RuntimeStateEveryQuad)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawStateEveryQuad)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("BM_RuntimeStateEveryQuad", "BM_RawStateEveryQuad",
                             "A blend change before every quad, runtime / raw GL, per quads a frame (goal <= 1.5):",
                             false, 1.5);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
