// The vertex batch against hand-written GL:
//  1. N quads a frame through the batch into llvmpipe (surfaceless EGL)
//     against one client array of the same vertices drawn with the same
//     program and state (goal <= 1.1 at 20000 quads); draw calls per frame
//     are printed as a counter.
//  2. Reserving and writing the quads with a GL table of no-ops against
//     copying the same bytes (goal <= 2).
#include <EGL/egl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/support/gl_device.h"
#include "platform/egl_context.h"
#include "runtime/core/console.h"
#include "runtime/gfx/builtin_shaders.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/gl_call_log.h"

namespace {

constexpr int kSize = 256;  // target width and height in pixels

struct Vertex {
    float x, y, z;
    uint32_t colour;
};

// N quads of 4 x 4 pixels spread over the target, as two triangles each.
std::vector<Vertex> QuadVertices(int quads) {
    std::vector<Vertex> v;
    v.reserve(size_t(quads) * 6);
    for (int i = 0; i < quads; ++i) {
        const float x = float((i * 7) % (kSize - 4)), y = float((i * 13) % (kSize - 4));
        const uint32_t colour = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        const float xs[6] = {x, x + 4, x + 4, x + 4, x, x}, ys[6] = {y, y, y + 4, y + 4, y + 4, y};
        for (int k = 0; k < 6; ++k) v.push_back({xs[k], ys[k], 0, colour});
    }
    return v;
}

// A frame of quads through the batch, one reservation a quad, then the flush.
void ReserveQuads(const std::vector<Vertex>& source, int quads) {
    const Vertex* from = source.data();
    for (int i = 0; i < quads; ++i, from += 6) {
        auto* to = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, 16, 6));
        std::memcpy(to, from, sizeof(Vertex) * 6);
    }
    Graphics::Flush();
}

bool StartDevice() { return StartBenchDevice(kSize); }

void BM_BatchQuads(benchmark::State& state) {
    if (!StartDevice()) return state.SkipWithError("no surfaceless EGL context");
    const int quads = int(state.range(0));
    const std::vector<Vertex> source = QuadVertices(quads);
    const int before = g_numVertexBatches;
    for (auto _ : state) {
        ReserveQuads(source, quads);
        g_GL.glFinish();
    }
    state.counters["draws/frame"] = double(g_numVertexBatches - before) / double(state.iterations());
}

// One client array, the batch's own program for the layout, the same state.
void BM_RawGLQuads(benchmark::State& state) {
    if (!StartDevice()) return state.SkipWithError("no surfaceless EGL context");
    const int quads = int(state.range(0));
    const std::vector<Vertex> source = QuadVertices(quads);
    std::vector<Vertex> array(source.size());
    Graphics::Flush();
    const GLSLShader* shader = Shader_Get(g_SVSShaders[0]);
    if (shader == nullptr) return state.SkipWithError("no built-in program");
    g_GL.glUseProgram(shader->m_Program);
    g_GL.glUniformMatrix4fv(shader->m_BuiltinUniforms[BU_Matrices], 5, GL_FALSE, Graphics::m_CurrentMatrix[0].m);
    const GLuint position = GLuint(shader->m_PositionLoc), colour = GLuint(shader->m_ColourLoc);
    for (auto _ : state) {
        std::memcpy(array.data(), source.data(), sizeof(Vertex) * source.size());
        g_GL.glEnableVertexAttribArray(position);
        g_GL.glEnableVertexAttribArray(colour);
        g_GL.glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), &array[0].x);
        g_GL.glVertexAttribPointer(colour, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), &array[0].colour);
        g_GL.glDrawArrays(GL_TRIANGLES, 0, GLsizei(array.size()));
        g_GL.glDisableVertexAttribArray(position);
        g_GL.glDisableVertexAttribArray(colour);
        g_GL.glFinish();
    }
    state.counters["draws/frame"] = 1;
    g_currentNativeShaderID = int(shader->m_Program);
}

// Reservation and writing alone: every GL entry does nothing.
void BM_ReserveNoOpGL(benchmark::State& state) {
    const int quads = int(state.range(0));
    const std::vector<Vertex> source = QuadVertices(quads);
    const GLEntryPoints saved = g_GL;
    kvtest::GL_FillNoOp();
    Graphics::AllocVerts(PT_POINTLIST, nullptr, 36, Graphics::GetMaxDynamicVertexCount());
    Graphics::ResetVBuffers();
    for (auto _ : state) {
        ReserveQuads(source, quads);
        benchmark::ClobberMemory();
    }
    g_GL = saved;
}

// The same bytes copied quad by quad into a buffer of the same size.
void BM_CopyBytes(benchmark::State& state) {
    const int quads = int(state.range(0));
    const std::vector<Vertex> source = QuadVertices(quads);
    std::vector<Vertex> target(16384);
    for (auto _ : state) {
        const Vertex* from = source.data();
        size_t at = 0;
        for (int i = 0; i < quads; ++i, from += 6) {
            if (at + 6 > target.size()) at = 0;
            std::memcpy(&target[at], from, sizeof(Vertex) * 6);
            at += 6;
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_BatchQuads)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawGLQuads)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReserveNoOpGL)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyBytes)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Vertex batch, ours / reference:");
    for (const char* n : {"1000", "5000", "20000"}) {
        const bool goal = std::string(n) == "20000";
        reporter.AddPair(std::string(n) + " quads a frame into llvmpipe vs one raw GL array" + (goal ? " (goal <= 1.1)" : ""),
                         std::string("BM_BatchQuads/") + n, std::string("BM_RawGLQuads/") + n, goal ? 1.1 : 0);
        reporter.AddPair(std::string(n) + " quads reserved, no-op GL vs copying the bytes (goal <= 2)",
                         std::string("BM_ReserveNoOpGL/") + n, std::string("BM_CopyBytes/") + n, 2);
    }
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
