// 100,000 particles of one emitter stepped once: ParticleSystem_Update
// (life, motion with gravity and wiggle, size, three-colour blend, alpha)
// against a plain loop doing the same arithmetic on the same records. Every
// iteration starts from freshly emitted particles (made outside the timing).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "bench/ratio_reporter.h"
#include "runtime/core/colour.h"
#include "runtime/core/console.h"
#include "runtime/core/random.h"
#include "runtime/particles/particles.h"

namespace {

// Times one step of a single-emitter particle system against PlainStep, which makes the same step
// in plain loops. Both benchmarks have FreshSystem build the scene while the clock is paused, step
// it once, and pass a sampled sum of the results to DoNotOptimize. The particle type travels
// through g_type, which FreshSystem sets and PlainStep reads, so FreshSystem has to run first.
constexpr int kParticles = 100000;

int g_type = -1;

int FreshSystem() {
    INITIALIZE_Particle_Main();
    // The fixed seed comes before the burst so that each iteration, in either benchmark, draws
    // from the same random sequence.
    InitRandom(7);
    g_type = ParticleType_Create();
    ParticleType_Life(g_type, 1000000, 1000000);
    ParticleType_Speed(g_type, 1, 3, 0.01f, 0.5f);
    ParticleType_Direction(g_type, 0, 360, 1, 10);
    ParticleType_Gravity(g_type, 0.2f, 270);
    ParticleType_Size(g_type, 0.5f, 1, 0.001f, 0);
    ParticleType_Color3(g_type, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleType_Alpha3(g_type, 1, 0.5f, 0);
    const int ps = ParticleSystem_Create(-1, true, -1);
    const int em = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Region(ps, em, 0, 640, 0, 480, 0, 0);
    ParticleSystem_Emitter_Burst(ps, em, g_type, kParticles);
    return ps;
}

// Triangle wave for t from 0 to 4: 0 gives -1, 2 gives 1, 3 gives 0.
float Tri(float t) { return (t > 2 ? 4 - t : t) - 1; }

// The step's arithmetic written out over the same records.
void PlainStep(SEmitter& e) {
    constexpr float kDegToRad = 3.1415927f / 180.0f;
    for (int32_t i = 0; i < e.count; ++i) {
        RParticle& p = *e.particles[size_t(i)];
        ++p.age;
        if (p.age >= p.life) p.alive = false;
    }
    // Closes the gaps left by dead particles, keeping the order. Records are copied rather than
    // pointers moved, so each slot of the array still points to its own record.
    int32_t live = 0;
    for (int32_t i = 0; i < e.count; ++i) {
        RParticle* p = e.particles[size_t(i)];
        if (!p->alive) continue;
        if (live != i) *e.particles[size_t(live)] = *p;
        ++live;
    }
    e.count = live;
    const RParticleType& t = *ParticleType_Get(g_type);
    for (int32_t i = 0; i < e.count; ++i) {
        RParticle& p = *e.particles[size_t(i)];
        p.xPrevious = p.x;
        p.yPrevious = p.y;
        p.speed = std::max(0.0f, p.speed + t.speedIncr);
        p.direction += t.dirIncr;
        p.angle += t.angIncr;
        const float g = t.gravAmount;
        const float vx = p.speed * std::cos(p.direction * kDegToRad) + g * std::cos(t.gravDir * kDegToRad);
        // Negated because y grows downwards: gravity 0.2 at 270 degrees adds about +0.2 to vy.
        const float vy = -(p.speed * std::sin(p.direction * kDegToRad) + g * std::sin(t.gravDir * kDegToRad));
        // Speed and direction are rewritten from the combined vector, so gravity carries over into
        // later steps. The wiggle below changes only this step's displacement and is not stored.
        Vector_To_Direction(vx, vy, &p.direction, &p.speed);
        // The remainders keep both phases below 4, the range Tri needs; the seed shifts particles
        // of equal age apart. A remainder of 18 gives t1 = 3 and so no direction wiggle.
        const float t1 = float((p.age + 3 * p.seed) % 24) / 6.0f;
        const float t2 = float((p.age + 4 * p.seed) % 20) / 5.0f;
        const float d = p.direction + Tri(t1) * t.dirWiggle;
        const float s = p.speed + Tri(t2) * t.speedWiggle;
        p.x += s * std::cos(d * kDegToRad);
        p.y -= s * std::sin(d * kDegToRad);
    }
    for (int32_t i = 0; i < e.count; ++i) {
        RParticle& p = *e.particles[size_t(i)];
        p.sizeX = std::max(0.0f, p.sizeX + t.sizeXIncr);
        p.sizeY = std::max(0.0f, p.sizeY + t.sizeYIncr);
        // Runs from 0 to 2 over the life: a quarter through, c = 0.5 mixes the first two colours
        // equally; at three quarters, c = 1.5 does so with the last two.
        const float c = std::min(2.0f, 2.0f * float(p.age) / float(p.life));
        p.currentColour = uint32_t(c < 1 ? Color_Merge(p.colour[0], p.colour[1], c)
                                         : Color_Merge(p.colour[1], p.colour[2], c - 1));
        // Needs no cap, as particles with age >= life were dropped above and a stays below 2. With
        // stops 1, 0.5 and 0, a = 1.5 gives 0.25.
        const float a = 2.0f * float(p.age) / float(p.life);
        p.alpha = a < 1 ? (1 - a) * t.alpha[0] + a * t.alpha[1] : (2 - a) * t.alpha[1] + (a - 1) * t.alpha[2];
    }
}

double Checksum(const SEmitter& e) {
    double sum = 0;
    // Reads every 97th particle, 1031 of 100000, to keep the sum cheap, because it runs inside the
    // timing of both benchmarks.
    for (int32_t i = 0; i < e.count; i += 97) sum += e.particles[size_t(i)]->x + e.particles[size_t(i)]->alpha;
    return sum;
}

void BM_ParticleUpdate(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const int ps = FreshSystem();
        state.ResumeTiming();
        ParticleSystem_Update(ps);
        benchmark::DoNotOptimize(Checksum(*g_particleSystemManager.Get(ps)->emitters[0]));
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_PlainLoop(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const int ps = FreshSystem();
        SEmitter& e = *g_particleSystemManager.Get(ps)->emitters[0];
        state.ResumeTiming();
        PlainStep(e);
        benchmark::DoNotOptimize(Checksum(e));
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    g_fInhibitDefaultOutput = true;
    KvRatioReporter reporter("Particles, the system's step / a plain loop (goal <= 1.3):");
    reporter.AddPair("100,000 particles stepped", "BM_ParticleUpdate", "BM_PlainLoop", 1.3);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
