// A 200-triangle vector shape drawn 1,000 times a frame at changing places:
// through the shape cache (a table look-up, two world-matrix changes and one
// draw from the cached buffer per draw) against the same vertices in one
// static vertex buffer drawn directly (one world-matrix change and one draw
// per draw); the immediate path (transformed and streamed into the batch)
// printed beside them. llvmpipe on a surfaceless EGL context, each frame
// finished with glFinish.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/support/gl_device.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/vector/vector_cache.h"
#include "runtime/draw/vector/vector_draw.h"
#include "runtime/gfx/gl_state.h"
#include "tests/support/vector_shape_builder.h"

namespace {

constexpr int kSize = 256;
constexpr int kDraws = 1000;
constexpr int32_t kMult[4] = {256, 256, 256, 256}, kAdd[4] = {0, 0, 0, 0};

// 202 corners: 200 triangles, about 24 pixels across.
Vector_Shape* Shape() {
    static std::unique_ptr<Vector_Shape> shape = [] {
        std::mt19937 rng(5);
        return kvtest::SolidPolygonShape(kvtest::RandomPolygon(rng, 0, 0, 8, 12, 202), 0xFF3080F0u);
    }();
    return shape.get();
}

vxMatrix Placement(int i) {
    vxMatrix m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1;
    m.m[12] = float(16 + (i * 37) % (kSize - 32)), m.m[13] = float(16 + (i * 59) % (kSize - 32));
    return m;
}

void DrawFrames(benchmark::State& state, int32_t budget) {
    if (!StartBenchDevice(kSize)) return state.SkipWithError("no EGL context");
    g_VectorShapeLRUSizeLimit = budget;
    CSprite sprite;
    Vector_Shape* shape = Shape();
    std::vector<vxMatrix> places;
    for (int i = 0; i < kDraws; ++i) places.push_back(Placement(i));
    int64_t triangles = 0;
    for (auto _ : state) {
        for (const vxMatrix& m : places)
            triangles +=
                sprite.DrawVectorShape(shape, m, 1, false, false, nullptr, 0xFFFFFFFFu, kMult, kAdd, nullptr, 0, 0);
        Graphics::Flush();
        g_GL.glFinish();
        g_GlobalGameFrame.fetch_add(1);
    }
    state.counters["triangles/frame"] = double(triangles) / double(state.iterations());
    ClearVectorShapeLRU();
    g_VectorShapeLRUSizeLimit = 33554432;
}

void BM_CachedShape(benchmark::State& state) { DrawFrames(state, 33554432); }
void BM_ImmediateShape(benchmark::State& state) { DrawFrames(state, 0); }

void BM_StaticBuffer(benchmark::State& state) {
    if (!StartBenchDevice(kSize)) return state.SkipWithError("no EGL context");
    Vector_Shape* shape = Shape();
    const int n = int(shape->m_numVerts);
    VertexBuffer* vb = nullptr;
    CSprite::ConstructVectorShapeVB(&vb, n, shape, 0, false, false, nullptr, kMult, kAdd, nullptr, 0, 0);
    std::vector<vxMatrix> places;
    for (int i = 0; i < kDraws; ++i) places.push_back(Placement(i));
    float identity[16];
    Graphics::GetMatrix(eMT_World, identity);
    for (auto _ : state) {
        for (const vxMatrix& m : places) {
            Graphics::SetMatrix(eMT_World, m.m);
            Graphics::DrawArrayFromVB(PT_TRIANGLELIST, n, 0, 16, nullptr, vb);
        }
        Graphics::SetMatrix(eMT_World, identity);
        g_GL.glFinish();
    }
    delete vb;
}

BENCHMARK(BM_CachedShape)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StaticBuffer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImmediateShape)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("A 200-triangle shape drawn 1,000 times a frame, against one static buffer:");
    reporter.AddPair("cached / static buffer (goal <= 1.2)", "BM_CachedShape", "BM_StaticBuffer", 1.2);
    reporter.AddPair("immediate / static buffer", "BM_ImmediateShape", "BM_StaticBuffer");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
