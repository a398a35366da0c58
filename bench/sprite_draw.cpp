// CSprite::Draw of 10k frames that pass the view test, with every GL entry a
// no-op, against a loop writing the same six vertices a frame into the
// batch (goal <= 1.3): what frame choice, culling, the kind dispatch and the
// page-entry lookup cost over the vertices themselves.
// On a loaded machine pin it and interleave the runs: taskset -c N ...
// --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/support/gl_device.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/gfx/texture_page_draw.h"
#include "runtime/gfx/texture_table.h"

namespace {

// Draws the same 10,000 frames in four ways: through the sprite, through the sprite without the
// view test, through the page-entry call alone, and by writing vertices directly. All four read
// one static scene of positions and page entries, started by the first benchmark to run, and end
// each iteration with a flush. The direct writing is the reference for the other three.
constexpr int kSize = 256, kSprites = 10000, kFrames = 4;

// Must stay 24 bytes, the vertex size given to AllocVerts.
struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

struct SScene {
    // Stays below zero until the texture exists, the last step of Start that can fail, so the
    // benchmarks use it to tell whether the scene is ready.
    int page = -1;
    VXTPageEntry entries[kFrames];
    VXTPageEntry* pointers[kFrames];
    CSprite sprite;
    std::vector<float> xs, ys;

    bool Start() {
        if (!StartBenchDevice(kSize)) return false;
        std::vector<uint32_t> pixels(64 * 16, 0xFFFFFFFFu);
        page = GR_Texture_Create_And_Fill(64, 16, pixels.data(), uint32_t(pixels.size() * 4), 6, 0);
        if (page < 0) return false;
        for (int i = 0; i < kFrames; ++i) {
            // The four frames lie side by side on the 64 x 16 texture, at x = 0, 16, 32 and 48.
            entries[i] = VXTPageEntry{int16_t(16 * i), 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(page)};
            pointers[i] = &entries[i];
        }
        sprite.m_pName = "bench";
        sprite.m_width = sprite.m_height = 16;
        sprite.m_xOrigin = sprite.m_yOrigin = 8;
        // Half the diagonal of a 16 x 16 frame about its centre is about 11.3, so 12 covers it at
        // any angle.
        sprite.m_cullRadius = 12;
        sprite.m_numFrames = kFrames;
        sprite.m_ppTPE = pointers;
        for (int i = 0; i < kSprites; ++i) {
            // Both coordinates stay within 0 to 255, so each origin lies inside the 256-pixel view
            // and no frame is culled. Sprite 100 lands at (188, 20).
            xs.push_back(float((i * 7) % kSize));
            ys.push_back(float((i * 13) % kSize));
        }
        return true;
    }
    // The table is a member array of the scene, not an allocation of the sprite's. It is detached
    // here because the sprite's own destructor runs after this body.
    ~SScene() { sprite.m_ppTPE = nullptr; }
};

SScene& Scene() {
    static SScene scene;
    return scene;
}

void BM_SpriteDraw(benchmark::State& state) {
    SScene& s = Scene();
    if (s.page < 0 && !s.Start()) return state.SkipWithError("no surfaceless EGL context");
    SBenchNoOpGL noOp;
    for (auto _ : state) {
        // i & 3 cycles through the frames and works only while kFrames is 4; the other benchmarks
        // pick their entries the same way.
        for (int i = 0; i < kSprites; ++i) s.sprite.Draw(float(i & 3), s.xs[size_t(i)], s.ys[size_t(i)], 1, 1, 0, 0xFFFFFF, 1);
        Graphics::Flush();
    }
}

// The same with the view test switched off, for culling's share.
void BM_SpriteDrawUnculled(benchmark::State& state) {
    SScene& s = Scene();
    if (s.page < 0 && !s.Start()) return state.SkipWithError("no surfaceless EGL context");
    SBenchNoOpGL noOp;
    // A static flag shared by all sprites: it is set only once the scene is ready and cleared
    // after the loop, so the other benchmarks keep their view test.
    CSprite::ms_ignoreCull = true;
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i) s.sprite.Draw(float(i & 3), s.xs[size_t(i)], s.ys[size_t(i)], 1, 1, 0, 0xFFFFFF, 1);
        Graphics::Flush();
    }
    CSprite::ms_ignoreCull = false;
}

// The back end's page-entry quad alone, for the share of the sprite's work.
void BM_TextureDraw(benchmark::State& state) {
    SScene& s = Scene();
    if (s.page < 0 && !s.Start()) return state.SkipWithError("no surfaceless EGL context");
    SBenchNoOpGL noOp;
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i)
            GR_Texture_Draw(s.pointers[i & 3], 8, 8, s.xs[size_t(i)], s.ys[size_t(i)], 1, 1, 0, 0xFFFFFF, 1);
        Graphics::Flush();
    }
}

// The same vertices, computed and written straight into the batch.
void BM_WriteVertices(benchmark::State& state) {
    SScene& s = Scene();
    if (s.page < 0 && !s.Start()) return state.SkipWithError("no surfaceless EGL context");
    SBenchNoOpGL noOp;
    // Looked up once outside the loop, so the reference does not pay for a texture lookup on each
    // frame.
    RTexture* entry = GR_Texture_Get(s.page, false, false, false, true);
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i) {
            const VXTPageEntry& e = s.entries[i & 3];
            // The origin of 8 is taken off by hand. Sprite 101, at (195, 33), covers 187 to 203
            // across and 25 to 41 down.
            const float l = s.xs[size_t(i)] - 8, t = s.ys[size_t(i)] - 8, r = l + 16, b = t + 16;
            // Entry 1 starts at x = 16 on a texture 64 wide, so u runs from 0.25 to 0.5.
            const float uL = float(e.x) * entry->invTexWidth, uR = float(e.x + e.w) * entry->invTexWidth;
            const float vT = float(e.y) * entry->invTexHeight, vB = float(e.y + e.h) * entry->invTexHeight;
            auto* v = static_cast<SVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, entry->texture, 24, 6));
            // Opaque white, matching the colour 0xFFFFFF and alpha 1 passed to the draw calls.
            v[0] = {l, t, GR_Depth, 0xFFFFFFFFu, uL, vT};
            v[1] = {r, t, GR_Depth, 0xFFFFFFFFu, uR, vT};
            v[2] = {r, b, GR_Depth, 0xFFFFFFFFu, uR, vB};
            v[3] = v[2];
            v[4] = {l, b, GR_Depth, 0xFFFFFFFFu, uL, vB};
            v[5] = v[0];
        }
        Graphics::Flush();
    }
}

BENCHMARK(BM_SpriteDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpriteDrawUnculled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextureDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteVertices)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Sprite drawing, ours / reference:");
    reporter.AddPair("CSprite::Draw of 10k frames vs writing their vertices, no-op GL (goal <= 1.3)", "BM_SpriteDraw",
                     "BM_WriteVertices", 1.3);
    // This pair and the next carry no goal: they only show how the first ratio splits between
    // culling, the sprite's own work and the page-entry draw.
    reporter.AddPair("CSprite::Draw of the same frames with the view test off", "BM_SpriteDrawUnculled",
                     "BM_WriteVertices");
    reporter.AddPair("GR_Texture_Draw of the same frames vs writing their vertices", "BM_TextureDraw",
                     "BM_WriteVertices");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
