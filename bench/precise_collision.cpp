// PreciseCollision of two rotated 128 x 128 masks (a disc of radius 40 and
// a ring beyond radius 60, at one place, turned 30 and 75 degrees: they
// never touch, so every sample of the overlap is visited) against a plain
// loop over the same pixel-centre samples and mask bits. Both answers are
// checked equal (false) before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/draw/sprite/sprite.h"

namespace {

constexpr int kSide = 128;
constexpr int kStride = kSide / 8;

// A mask of the whole frame whose bit is set where `keep(distance from the
// centre)` holds.
template <class Keep>
std::vector<uint8_t> Mask(Keep keep) {
    std::vector<uint8_t> bytes(size_t(kStride * kSide), 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (keep(std::hypot(x + 0.5 - 64, y + 0.5 - 64))) bytes[size_t(y * kStride + x / 8)] |= 0x80 >> (x & 7);
    return bytes;
}

struct Placed {
    float x, y, xscale, yscale, angle;
};

struct Scene {
    std::vector<uint8_t> disc = Mask([](double r) { return r <= 40; });
    std::vector<uint8_t> ring = Mask([](double r) { return r >= 60; });
    CSprite a, b;
    Placed pa{300.25f, 200.5f, 1, 1, 30}, pb{300.25f, 200.5f, 1, 1, 75};
    tagVXRECT box{};  // both instances' box: the frame turned any way

    Scene() {
        for (CSprite* s : {&a, &b}) {
            s->m_width = s->m_height = kSide;
            s->m_xOrigin = s->m_yOrigin = 64;
            s->m_numFrames = 1;
            s->m_bbox = tagVXRECT{0, 0, kSide - 1, kSide - 1};
            s->m_numGameMasks = 1;
        }
        a.m_pGameMasks = disc.data();
        b.m_pGameMasks = ring.data();
        const float r = 64 * std::sqrt(2.0f);
        box = tagVXRECT{pa.x - r, pa.y - r, pa.x + r, pa.y + r};
    }
    ~Scene() { a.m_pGameMasks = b.m_pGameMasks = nullptr; }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

bool Ours(Scene& s) {
    return s.a.PreciseCollision(0, s.box, s.pa.x, s.pa.y, s.pa.xscale, s.pa.yscale, s.pa.angle, &s.b, 0, s.box, s.pb.x,
                                s.pb.y, s.pb.xscale, s.pb.yscale, s.pb.angle);
}

// The same samples and bits with nothing else: pixel centres of the box,
// each mapped into both frames by the same formula, the two bits read.
bool Plain(const Scene& s) {
    auto turn = [](float angle, float& c, float& si) {
        const float t = angle * -3.1415927f / 180.0f;
        c = std::cos(t);
        si = std::sin(t);
    };
    float ca, sa, cb, sb;
    turn(s.pa.angle, ca, sa);
    turn(s.pb.angle, cb, sb);
    const int x0 = int(std::floor(s.box.left)), x1 = int(std::ceil(s.box.right));
    const int y0 = int(std::floor(s.box.top)), y1 = int(std::ceil(s.box.bottom));
    auto bit = [](const std::vector<uint8_t>& m, float lx, float ly) {
        if (!(lx >= 0 && lx < kSide && ly >= 0 && ly < kSide)) return false;
        const int x = int(lx), y = int(ly);
        return ((m[size_t(y * kStride + x / 8)] >> (7 - (x & 7))) & 1) != 0;
    };
    for (int i = x0; i < x1; ++i) {
        const float px = float(i) + 0.5f;
        for (int j = y0; j < y1; ++j) {
            const float py = float(j) + 0.5f;
            float dx = px - s.pa.x, dy = py - s.pa.y;
            if (!bit(s.disc, (ca * dx + sa * dy) / s.pa.xscale + 64, (ca * dy - sa * dx) / s.pa.yscale + 64)) continue;
            dx = px - s.pb.x, dy = py - s.pb.y;
            if (bit(s.ring, (cb * dx + sb * dy) / s.pb.xscale + 64, (cb * dy - sb * dx) / s.pb.yscale + 64))
                return true;
        }
    }
    return false;
}

void BM_PreciseCollision(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) benchmark::DoNotOptimize(Ours(s));
}

void BM_PlainLoop(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) benchmark::DoNotOptimize(Plain(s));
}

BENCHMARK(BM_PreciseCollision)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (Ours(TheScene()) || Plain(TheScene())) {
        std::fprintf(stderr, "the disc and the ring must not meet\n");
        return 1;
    }
    KvRatioReporter reporter("PreciseCollision of two rotated 128 x 128 masks, ours / plain loop:");
    reporter.AddPair("no contact, every sample (goal <= 1.2)", "BM_PreciseCollision", "BM_PlainLoop", 1.2);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
