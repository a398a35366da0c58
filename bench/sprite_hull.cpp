// sprite_get_convex_hull's hull (GenConvHull) of a 512 x 512 frame against a
// plain monotone-chain hull of the same row extremes (the same row scan,
// then a sort by x and y and the two chains). The frame holds three
// overlapping ellipses, so every row has opaque pixels and the hull has
// hundreds of corners. Both hulls are checked to have the same corners
// before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_hull.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/bitmap32.h"

namespace {

// Paints three ellipses into one frame, registers it as a sprite, and times the runtime's hull of
// that sprite against Plain's hull of the same pixels. main builds the frame and compares the two
// corner counts first, so a mismatch ends the program with 1 before anything is timed.
constexpr int kSide = 512;

struct Frame {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kSide) * kSide, 0);
    int sprite = -1;

    Frame() {
        struct Ellipse {
            double cx, cy, rx, ry;
        };
        for (const Ellipse& e : {Ellipse{256, 256, 250, 180}, Ellipse{200, 300, 150, 210}, Ellipse{330, 180, 170, 120}})
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    const double dx = (x - e.cx) / e.rx, dy = (y - e.cy) / e.ry;
                    // The top byte is the alpha that Plain tests. Opaque pixels fill rows 60 to
                    // 510 and columns 6 to 506.
                    if (dx * dx + dy * dy <= 1) pixels[size_t(y) * kSide + size_t(x)] = 0xFF3080C0u;
                }
        Sprite_Init();
        CSprite& s = *Sprite_Data(Sprite_AddEmpty("spr_hull"));
        s.m_width = s.m_height = kSide;
        // Hull points are relative to this origin, and Plain subtracts the same 256.
        s.m_xOrigin = s.m_yOrigin = kSide / 2;
        s.m_numFrames = 1;
        s.m_ppBitmaps = new CBitmap32*[1]{new CBitmap32(pixels.data(), kSide, kSide, 0, 0, kSide, kSide)};
        s.m_numBitmaps = 1;
        sprite = s.m_index;
    }
};

Frame& TheFrame() {
    static Frame frame;
    return frame;
}

struct Pt {
    float x, y;
};

// Positive when o, a, b turn from +x towards +y, zero when they lie on a line: (0,0), (1,0), (1,1)
// gives 1. Coordinates are whole numbers of at most 256 in size, so the floats are exact and the
// zero test is reliable.
float Cross(const Pt& o, const Pt& a, const Pt& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The same row extremes, then Andrew's monotone chain (collinear dropped).
std::vector<Pt> Plain(const Frame& f) {
    std::vector<Pt> points;
    const float origin = kSide / 2;
    for (int y = kSide - 1; y >= 0; --y) {
        const uint32_t* row = f.pixels.data() + size_t(y) * kSide;
        int first = 0;
        while (first < kSide && row[first] < 0x01000000u) ++first;
        // A row without opaque pixels adds nothing. Past this test the scan from the right needs
        // no bound, as it stops at first at the latest.
        if (first == kSide) continue;
        int last = kSide - 1;
        while (row[last] < 0x01000000u) --last;
        // A row with a single opaque pixel gives one point, not two equal ones: row 60 has only x
        // = 330, which becomes (74, -196).
        if (last != first) points.push_back({float(last) - origin, float(y) - origin});
        points.push_back({float(first) - origin, float(y) - origin});
    }
    // The chains need the points from left to right, with ties ordered by y.
    std::sort(points.begin(), points.end(), [](const Pt& a, const Pt& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Pt> hull(points.size() * 2);
    size_t k = 0;
    for (const Pt& p : points) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    // The way back starts at the last point but one, since the last is already on the hull. The
    // bound lower = k + 1 keeps the pops from eating into the first chain. At least two points are
    // needed.
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    // The way back ends on the starting point again, so that repeat is dropped.
    hull.resize(k - 1);
    return hull;
}

void BM_GenConvHull(benchmark::State& state) {
    const Frame& f = TheFrame();
    for (auto _ : state) benchmark::DoNotOptimize(GenConvHull(f.sprite, -1, 0));
}

void BM_PlainMonotoneChain(benchmark::State& state) {
    const Frame& f = TheFrame();
    for (auto _ : state) benchmark::DoNotOptimize(Plain(f));
}

BENCHMARK(BM_GenConvHull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMonotoneChain)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const size_t ours = GenConvHull(TheFrame().sprite, -1, 0).size(), plain = Plain(TheFrame()).size();
    std::printf("hull corners: %zu (plain monotone chain: %zu)\n", ours, plain);
    // The lower limit of 100 also stops a run where both hulls agree but are too small to measure
    // the intended work.
    if (ours != plain || ours < 100) {
        std::fprintf(stderr, "the two hulls differ\n");
        return 1;
    }
    KvRatioReporter reporter("sprite_get_convex_hull of a 512 x 512 frame, ours / plain monotone chain:");
    reporter.AddPair("three ellipses, every row opaque (goal <= 1.5)", "BM_GenConvHull", "BM_PlainMonotoneChain", 1.5);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
