// Instances: creation and destruction against new/delete of a struct of the
// same size with an unordered_map id entry; friction, gravity, motion and
// the bounding box of 10^4 moving instances against a plain struct loop of
// the same arithmetic.
#include <benchmark/benchmark.h>

#include <cmath>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/core/console.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/instance.h"
#include "tests/support/test_sprites.h"
#include "tests/support/game_tables.h"

namespace {

// Both pairs of benchmarks share one lazily built world, which holds an object and the sprite that
// gives it a box. The first pair times a single allocation, id entry and release per pass. The
// second gives instances and plain structs the same starting values, then repeats friction,
// gravity, move and box in that order. Movers are not reset between passes, so speeds and
// positions carry over from one pass to the next.
struct World {
    World() {
        testtables::LoadCompiledApp(nullptr, nullptr);
        CSprite& s = testsprites::Add();
        s.m_bbox.right = s.m_bbox.bottom = 15;
        s.m_xOrigin = s.m_yOrigin = 8;
        sprite = s.m_index;
        object = testtables::AddObject("mover", -1);
        gamedata::Object_Data(object)->m_SpriteIndex = sprite;
    }
    int sprite, object;
};

World& TheWorld() {
    static World world;
    return world;
}

// ---- Create and destroy ------------------------------------------------------

void BM_InstanceCreateDestroy(benchmark::State& state) {
    // Fetched before the loop, so that building the world on first use is not timed.
    const int object = TheWorld().object;
    int id = 100001;
    for (auto _ : state) {
        // The id grows with each pass, so no two instances made here share one.
        CInstance* inst = CInstance::Alloc(10, 20, id++, object, true);
        inst->AddToIDMap();
        benchmark::DoNotOptimize(inst);
        delete inst;
    }
}

struct SameSize {
    unsigned char bytes[sizeof(CInstance)];
};

void BM_StructNewDeleteWithMap(benchmark::State& state) {
    std::unordered_map<int, SameSize*> ids;
    int id = 100001;
    for (auto _ : state) {
        // The parentheses zero the whole struct, so the reference also pays for writing
        // sizeof(CInstance) bytes.
        auto* s = new SameSize();
        ids.emplace(id, s);
        benchmark::DoNotOptimize(s);
        // Erases the entry just added, then advances the id; the map never holds more than one
        // entry.
        ids.erase(id++);
        delete s;
    }
}

// ---- Motion and boxes ------------------------------------------------------------

constexpr int kMovers = 10000;

// Speeds run from -3 to 3 across and -2 to 2 down. Some movers start at rest, such as i = 17 (17 %
// 7 = 3, 17 % 5 = 2). BM_PlainMotionBox repeats these formulas, so change both together.
void Setup(CInstance* inst, int i) {
    inst->SetHspeed(float(i % 7) - 3);
    inst->SetVspeed(float(i % 5) - 2);
    inst->i_friction = 0.01f;
    inst->i_gravity = 0.05f;
    inst->i_gravitydir = float(i % 360);
}

void BM_InstanceMotionBox(benchmark::State& state) {
    std::vector<CInstance*> movers;
    for (int i = 0; i < kMovers; ++i) {
        movers.push_back(CInstance::Alloc(float(i % 100), float(i / 100), 200000 + i, TheWorld().object, false));
        Setup(movers.back(), i);
    }
    for (auto _ : state) {
        for (CInstance* inst : movers) {
            inst->Adapt_Speed();
            inst->SetPosition(inst->i_x + inst->i_hspeed, inst->i_y + inst->i_vspeed);
            inst->Maybe_Compute_BoundingBox(false);
        }
    }
    benchmark::DoNotOptimize(movers[kMovers / 2]->i_bbox);
    for (CInstance* inst : movers) delete inst;
    state.SetItemsProcessed(state.iterations() * kMovers);
}

// The same arithmetic on plain structs: the snapping rule, friction,
// gravity, the two velocity forms and an unrotated box.
struct Plain {
    float x, y, direction, speed, friction, gravitydir, gravity, hspeed, vspeed;
    float xscale, yscale;
    float left, top, right, bottom;
};

inline double Snap(double v) {
    const double n = std::nearbyint(v);
    // 2.99995 becomes 3, while 2.9998 stays. This also turns the tiny remainder of cos(90 degrees)
    // into 0, so that the h != 0 test below sees a truly vertical motion.
    return std::fabs(v - n) < 1e-4 ? n : v;
}

inline void PlainFromVelocity(Plain& p) {
    const double h = p.hspeed, v = p.vspeed;
    double d;
    if (h != 0) {
        const double a = std::atan2(v, h) * (180.0 / M_PI);
        // atan2 measures with y downwards, so the sign is turned: h = 3, v = -3 gives -45 and d =
        // 45; h = 3, v = 3 gives 45 and d = 315.
        d = a <= 0 ? -a : 360.0 - a;
    } else {
        // With no velocity at all the old direction is kept.
        d = v > 0 ? 270.0 : (v < 0 ? 90.0 : double(p.direction));
    }
    // Snapping can round up to 360, which fmod brings back to 0.
    p.direction = float(std::fmod(Snap(d), 360.0));
    p.speed = float(Snap(std::sqrt(h * h + v * v)));
}

inline void PlainFromDirection(Plain& p) {
    const double d = double(p.direction) * (M_PI / 180.0);
    p.hspeed = float(Snap(p.speed * std::cos(d)));
    p.vspeed = float(Snap(-p.speed * std::sin(d)));
}

void BM_PlainMotionBox(benchmark::State& state) {
    std::vector<Plain> movers(kMovers);
    for (int i = 0; i < kMovers; ++i) {
        Plain& p = movers[size_t(i)];
        // Values follow the field order of Plain. Speed and direction start at 0 and are filled
        // from the velocity by the call below.
        p = Plain{float(i % 100),
                  float(i / 100),
                  0,
                  0,
                  0.01f,
                  float(i % 360),
                  0.05f,
                  float(i % 7) - 3,
                  float(i % 5) - 2,
                  1,
                  1,
                  0,
                  0,
                  0,
                  0};
        PlainFromVelocity(p);
    }
    const CSprite& spr = *Sprite_Data(TheWorld().sprite);
    for (auto _ : state) {
        for (Plain& p : movers) {
            const float s = p.speed;
            if (p.friction != 0 && s != 0) {
                const float c = s > 0 ? s - p.friction : s + p.friction;
                // Friction may not reverse the motion: speed 0.005 less 0.01 would be negative, so
                // the mover stops. Its direction is kept.
                if ((s > 0 && c < 0) || (s < 0 && c > 0)) {
                    p.speed = p.hspeed = p.vspeed = 0;
                } else if (c != s) {
                    p.speed = c;
                    PlainFromDirection(p);
                }
            }
            if (p.gravity != 0) {
                const double r = double(p.gravitydir) * (M_PI / 180.0);
                p.hspeed = float(p.hspeed + std::cos(r) * p.gravity);
                p.vspeed = float(p.vspeed - std::sin(r) * p.gravity);
                // Renews speed and direction, which the friction step of the next pass reads.
                PlainFromVelocity(p);
            }
            p.x += p.hspeed;
            p.y += p.vspeed;
            const double left = (double(spr.m_bbox.left) - spr.m_xOrigin) * p.xscale + p.x;
            const double top = (double(spr.m_bbox.top) - spr.m_yOrigin) * p.yscale + p.y;
            p.left = float(left);
            p.top = float(top);
            // The sprite's right edge is inclusive, hence the + 1. With m_bbox.left at 0 and scale
            // 1, left is x - 8 and right is x - 8 + 16 = x + 8.
            p.right = float((double(spr.m_bbox.right) - spr.m_bbox.left + 1) * p.xscale + left);
            p.bottom = float((double(spr.m_bbox.bottom) - spr.m_bbox.top + 1) * p.yscale + top);
        }
        // A compiler barrier, so that each pass's stores are not put off or merged into a later
        // one.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(movers[kMovers / 2].left);
    state.SetItemsProcessed(state.iterations() * kMovers);
}

BENCHMARK(BM_InstanceCreateDestroy);
BENCHMARK(BM_StructNewDeleteWithMap);
BENCHMARK(BM_InstanceMotionBox)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMotionBox)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Set before the benchmarks run, as the world is loaded inside the first one that needs it.
    g_fInhibitDefaultOutput = true;
    KvRatioReporter reporter("Instances, ours / reference:");
    // The last argument of each pair repeats the goal in its label, so change both together.
    reporter
        .AddPair("instance create + destroy / struct new/delete + unordered_map id (goal <= 2)",
                 "BM_InstanceCreateDestroy", "BM_StructNewDeleteWithMap", 2)
        .AddPair("10^4 instances: Adapt_Speed, move and box / plain struct loop (goal <= 2)", "BM_InstanceMotionBox",
                 "BM_PlainMotionBox", 2);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
