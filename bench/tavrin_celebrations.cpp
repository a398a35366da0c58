// The month room in Tavrin's own running program (its start-up, then the
// host over the data file the build writes, on SDL's offscreen driver with
// the virtual clock, rooms of 1280 x 800) with five type 5 celebrations
// running (5,000 flares updated, drawn with their layer and again at Draw
// End) against the same room idle, in one run: a frame each (goal <= 1.5x,
// and under 16.7 ms a frame).
// Both sides start afresh every 60 frames, outside the timing: the
// celebrations made again (so 5,000 particles live throughout, their life
// being 80 to 160 steps), the idle side doing the same room's frames.
#include <benchmark/benchmark.h>

#include "app/code.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_account.h"
#include "bench/support/tavrin_run.h"
#include "runtime/gfx/device.h"
#include "runtime/particles/particles.h"

namespace {

using namespace assets::object;

constexpr int kCelebrations = 5, kRenew = 60;

CInstance* g_self = nullptr;

// The frame's drawing finished (a pixel read back).
void Settle() {
    RValue pixel{};  // a real: the pixel's colour
    benchmark::DoNotOptimize(GR_D3D_GetPixel(0, 0, &pixel));
    benchmark::DoNotOptimize(pixel.val);
}

// The celebrations ended and, with `make`, five new ones started.
void Renew(CInstance* self, CInstance* other, bool make) {
    KVL_WITH(double(ob_gamify_type_5)) KVL_CALL(instance_destroy);
    if (!make) return;
    for (int i = 0; i < kCelebrations; ++i) KVL_CALL(instance_create_layer, 0, 0, "la_12", double(ob_gamify_type_5));
}

void MonthFrames(benchmark::State& state, bool celebrations) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    int frame = 0;
    double particles = 0;
    for (auto _ : state) {
        if (frame++ % kRenew == 0) {
            state.PauseTiming();
            Renew(self, other, celebrations);
            state.ResumeTiming();
        }
        benchtavrin::StepFrames(1);
        Settle();
    }
    KVL_WITH(double(ob_gamify_type_5)) particles += ParticleSystem_Particles_Count(KVL_SELF(_ps).AsInt32());
    Renew(self, other, false);
    if (celebrations && particles < kCelebrations * 1000 * 0.5) state.SkipWithError("the flares are not running");
    state.counters["particles"] = particles;
}

void BM_MonthWithCelebrations(benchmark::State& state) { MonthFrames(state, true); }
void BM_MonthIdle(benchmark::State& state) { MonthFrames(state, false); }

BENCHMARK(BM_MonthWithCelebrations)->Unit(benchmark::kMicrosecond)->Iterations(240);
BENCHMARK(BM_MonthIdle)->Unit(benchmark::kMicrosecond)->Iterations(240);

}  // namespace

int main(int argc, char** argv) {
    g_self = benchtavrin::StartInCalendarRoom(double(assets::room::rm_month), -1);
    if (g_self == nullptr) return 1;
    KvRatioReporter reporter("The month room with celebrations against the room idle:");
    reporter.AddPair("month frame, five type 5 celebrations (5,000 flares) / idle (goal <= 1.5, under 16.7 ms)",
                     "BM_MonthWithCelebrations/iterations:240", "BM_MonthIdle/iterations:240", 1.5);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
