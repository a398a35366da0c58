// Interactive frames of Tavrin's running program on a school year (8 courses
// x 200 rows, 300 events, chores), on Mesa's software rasteriser: the month
// room and the day/week room (7 days), the pointer hovering over the days
// (a new cell of the grid every frame, so every hover frame has something
// new to draw) and the wheel paging (a notch every fourth frame, back and
// forth). The frames the program skipped as unchanged are counted
// (skipped). Each iteration is one frame as
// the program runs it (its events, drawing, the GL work to the end and the
// present); the figures are wall time (p50, p99), the main thread's CPU
// time (p50, p99) and the whole process's CPU time (p50, p99: the main thread
// and the GL driver's threads, where a software rasteriser does its work) of
// the frames. Goals: wall p99 <= 16.7 ms in every phase, main-thread CPU p99
// <= 8 ms while paging, process CPU p50 <= 4 ms hovering over the month and
// <= 7 ms over the days.
// An empty room entered at run time (made by room_add: the persistent
// instances only) idles for 300 frames: the frames it drew (executed, not
// left as the window showed them) are counted, with the process's CPU per
// frame. Goal: none drawn once it settled.
// Beside each phase, the same frames drawn whole (the window's recording
// told the window was disturbed before each frame, so no kept target is cut
// to what changed): the redraw-only-what-changed path against its reference,
// both in one run.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "app/code.h"
#include "bench/support/tavrin_school_year.h"
#include "platform/frame_replay.h"
#include "platform/main_window.h"

namespace {

using namespace assets::object;
using benchtavrin::Instance;
using benchtavrin::Set;

double Num(const VXRValue& value) { return value.AsReal(); }

double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Grid {
    double x = 0, y = 0, w = 0, h = 0;
    double pageX = 0, pageY = 0;  // where the wheel pages the view
};

bool g_started = false;
tavrin::PlannerData g_year;

bool Started() {
    if (g_started) return true;
    // The program's own clock, as its user has it: the page's first
    // pictures are spread over frames by the time a frame has taken.
    benchtavrin::RealClock() = true;
    g_year = benchtavrin::ProgramKernelYear();
    if (!benchtavrin::ProgramYear(g_year, "rm_month")) return false;
    // The year planned once, as the program plans it after reading an
    // account's files: every phase (run alone or after others) pages and
    // hovers over the same planned blocks.
    benchtavrin::Builtin("script_execute", {benchtavrin::Builtin("asset_get_index", {VXRValue("sc_ai_change")}),
                                            VXRValue(true), VXRValue(true)});
    if (!benchtavrin::Turn(2)) return false;
    g_started = true;
    return true;
}

// The room `room` entered on today (with `days` shown in the day/week
// room), settled; the grid's rectangle, and the point the wheel pages at:
// the grid's middle, or the middle of `strip` (the day/week view's all-day
// strip: over its scrolled hours the wheel scrolls).
bool Enter(const char* room, const char* grid, const char* strip, double days, Grid* out) {
    if (!Started()) return false;
    Set(Instance("ob_persistent"), "view_date", VXRValue(g_year.today));
    if (days > 0) Set(Instance("ob_persistent"), "days", VXRValue(days));
    VXRValue g(-1.0);
    for (int tries = 0; tries < 3 && Num(g) < 0; ++tries) {
        benchtavrin::Builtin("room_goto", {benchtavrin::Builtin("asset_get_index", {VXRValue(room)})});
        if (!benchtavrin::Turn(30)) return false;
        g = Instance(grid);
    }
    if (Num(g) < 0) return false;
    auto field = [&](const VXRValue& inst, const char* name) {
        return Num(benchtavrin::Builtin("variable_instance_get", {inst, VXRValue(name)}));
    };
    *out = {field(g, "x"), field(g, "y"), field(g, "w"), field(g, "h")};
    out->pageX = out->x + out->w / 2;
    out->pageY = out->y + out->h / 2;
    if (strip != nullptr) {
        const VXRValue s = Instance(strip);
        if (Num(s) < 0) return false;
        out->pageX = field(s, "x") + field(s, "w") / 2;
        out->pageY = field(s, "y") + std::min(field(s, "h") / 2, 5.0);
    }
    return out->w > 0 && out->h > 0;
}

void PushWheel(int notch) {
    SDL_Event e{};
    e.wheel.type = SDL_MOUSEWHEEL;
    SDL_Window* w = kvplatform::MainWindow_Sdl();
    e.wheel.windowID = w ? SDL_GetWindowID(w) : 0;
    e.wheel.y = notch;
    e.wheel.preciseY = float(notch);
    SDL_PushEvent(&e);
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

enum class Phase { Hover, Paging };

// One frame as the program runs it: its wall time, the main thread's CPU time
// and the process's (every thread's: the GL driver's too), in ms.
void OneFrame(benchmark::State& state, std::vector<double>* wall, std::vector<double>* cpu,
              std::vector<double>* process) {
    const double w0 = Seconds(CLOCK_MONOTONIC), c0 = Seconds(CLOCK_THREAD_CPUTIME_ID),
                 p0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    benchtavrin::StepFrames(1);
    const double p1 = Seconds(CLOCK_PROCESS_CPUTIME_ID), c1 = Seconds(CLOCK_THREAD_CPUTIME_ID),
                 w1 = Seconds(CLOCK_MONOTONIC);
    state.SetIterationTime(w1 - w0);
    wall->push_back((w1 - w0) * 1e3);
    cpu->push_back((c1 - c0) * 1e3);
    process->push_back((p1 - p0) * 1e3);
}

void Report(benchmark::State& state, const kvplatform::SFrameReplayCounts& before, const std::vector<double>& wall,
            const std::vector<double>& cpu, const std::vector<double>& process) {
    const kvplatform::SFrameReplayCounts after = kvplatform::FrameReplay_Counts();
    state.counters["wall_p50_ms"] = Percentile(wall, 0.5);
    state.counters["wall_p99_ms"] = Percentile(wall, 0.99);
    state.counters["cpu_p50_ms"] = Percentile(cpu, 0.5);
    state.counters["cpu_p99_ms"] = Percentile(cpu, 0.99);
    state.counters["proc_p50_ms"] = Percentile(process, 0.5);
    state.counters["proc_p99_ms"] = Percentile(process, 0.99);
    state.counters["clipped"] = double(after.clipped - before.clipped);
    state.counters["skipped"] = double(after.skipped - before.skipped);
}

// One frame an iteration; `whole`: each frame drawn whole.
void Frames(benchmark::State& state, const char* room, const char* grid, const char* strip, double days, Phase phase,
            bool whole) {
    Grid g;
    if (!Enter(room, grid, strip, days, &g)) {
        state.SkipWithError("the room did not start");
        return;
    }
    // A walk over the grid's cells (its 7 day columns, 6 rows: the month's
    // weeks, bands of the day/week view's hours), a new cell every frame: a
    // step goes one column on and one row down, wrapping, through all 42
    // cells, at each cell's middle.
    constexpr int kColumns = 7, kRows = 6;
    std::vector<std::pair<int, int>> path;
    for (int i = 0; i < kColumns * kRows; ++i) {
        const int column = i % kColumns, row = (i / kColumns + column) % kRows;
        path.emplace_back(int(g.x + g.w * (column + 0.5) / kColumns), int(g.y + g.h * (row + 0.5) / kRows));
    }
    const kvplatform::SFrameReplayCounts before = kvplatform::FrameReplay_Counts();
    std::vector<double> wall, cpu, process;
    size_t step = 0;
    int notch = 1, paged = 0;
    for (auto _ : state) {
        const auto [px, py] = path[step % path.size()];
        if (phase == Phase::Hover) {
            benchtavrin::PushPointerMotion(px, py);
        } else if (step % 4 == 0) {
            benchtavrin::PushPointerMotion(int(g.pageX), int(g.pageY));
            // Back and forth: four pages ahead, four back.
            if (paged == 4 || paged == -4) notch = -notch;
            paged += notch;
            PushWheel(notch);
        }
        ++step;
        if (whole) kvplatform::FrameReplay_Disturb();
        OneFrame(state, &wall, &cpu, &process);
    }
    Report(state, before, wall, cpu, process);
}

// 300 frames of an empty room made at run time, nothing moving; the run goes
// back to the month room after.
void BM_EmptyRoomIdle(benchmark::State& state) {
    Grid g;
    if (!Enter("rm_month", "ob_month", nullptr, 0, &g)) {
        state.SkipWithError("the room did not start");
        return;
    }
    const VXRValue room = benchtavrin::Builtin("room_add");
    benchtavrin::Builtin("room_goto", {room});
    // In, and settled: the frames after the change draw the room's first
    // pictures.
    if (!benchtavrin::Turn(30)) {
        state.SkipWithError("the run ended");
        return;
    }
    const kvplatform::SFrameReplayCounts before = kvplatform::FrameReplay_Counts();
    std::vector<double> wall, cpu, process;
    for (auto _ : state) OneFrame(state, &wall, &cpu, &process);
    Report(state, before, wall, cpu, process);
    const kvplatform::SFrameReplayCounts after = kvplatform::FrameReplay_Counts();
    state.counters["drawn"] = double(after.executed - before.executed);
}
BENCHMARK(BM_EmptyRoomIdle)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

#define KV_PHASE(name, room, grid, strip, days, phase)                                                      \
    void BM_##name##_Kept(benchmark::State& s) { Frames(s, room, grid, strip, days, Phase::phase, false); } \
    void BM_##name##_Whole(benchmark::State& s) { Frames(s, room, grid, strip, days, Phase::phase, true); } \
    BENCHMARK(BM_##name##_Whole)->UseManualTime()->Iterations(240)->Unit(benchmark::kMillisecond);   \
    BENCHMARK(BM_##name##_Kept)->UseManualTime()->Iterations(240)->Unit(benchmark::kMillisecond);

KV_PHASE(MonthHover, "rm_month", "ob_month", nullptr, 0, Hover)
KV_PHASE(MonthPaging, "rm_month", "ob_month", nullptr, 0, Paging)
KV_PHASE(WeekHover, "rm_day_week", "ob_days", "ob_days_top", 7, Hover)
KV_PHASE(WeekPaging, "rm_day_week", "ob_days", "ob_days_top", 7, Paging)

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    g_fInhibitDefaultOutput = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchtavrin::Finish();
    return 0;
}
