// Entering a window room in Tavrin's own running program (its start-up,
// then the host over the data file the build writes, on SDL's offscreen
// video driver with the virtual clock): from the opener's request to the
// first drawn frame of the room, the picture of the room left taken on the
// way. The settings window (six pages built, the page list filled, every
// control arranged and the first page shown) against the print window
// entered the same way, whose window holds only its frame and one pane
// (goal <= 1.5x). Each iteration starts from the same empty room, and ends
// with the GL work finished; going back is not timed.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/code.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "runtime/core/console.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/object/struct_model.h"

namespace {

CInstance* g_self = nullptr;  // self of the set-up calls

double RoomNow() {
    CInstance* self = g_self;
    CInstance* other = g_self;
    (void)other;
    return KVL_BUILTIN(room).AsReal();
}

// The opener's protocol, then the frames until the room's first frame has
// been drawn: the frame whose GUI-end takes the picture and asks for the
// room, and the room's first frame.
void Enter(double room) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    KVL_WITH(double(assets::object::ob_persistent)) {
        KVL_SELF(window_title) = "Settings";
        KVL_SELF(window_color) = KVL_GLOBAL(accent).Get();
    }
    KVL_CALL_SCRIPT(sc_goto_room_overlay, room);
    benchtavrin::StepFrames(2);
    Graphics::Flush();
    g_GL.glFinish();
}

void Back() {
    CInstance* self = g_self;
    CInstance* other = g_self;
    KVL_CALL(room_goto, double(assets::room::rm_account));
    benchtavrin::StepFrames(2);
}

void Entering(benchmark::State& state, double room) {
    Back();
    for (auto _ : state) {
        Enter(room);
        if (RoomNow() != room) state.SkipWithError("the window room was not entered");
        state.PauseTiming();
        Back();
        state.ResumeTiming();
    }
}

void BM_EnterSettingsWindow(benchmark::State& state) { Entering(state, assets::room::rm_settings); }
void BM_EnterEmptyWindowRoom(benchmark::State& state) { Entering(state, assets::room::rm_print); }

BENCHMARK(BM_EnterSettingsWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnterEmptyWindowRoom)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (benchtavrin::StartQuietInUtc() == nullptr) return 1;  // no settings: offline
    g_self = AsCInstance(g_pGlobal);
    KvRatioReporter reporter("Entering a window room:");
    reporter.AddPair("settings window, six pages built and arranged / an empty window room (goal <= 1.5)",
                     "BM_EnterSettingsWindow", "BM_EnterEmptyWindowRoom", 1.5);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
