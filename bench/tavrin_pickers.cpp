// The pickers in Tavrin's own running program (its start-up, then the host
// over the data file the build writes, on SDL's offscreen video driver with
// the virtual clock), each against the work it is measured by, in one run:
//  - a frame of the room with five open time-picker dials, repainted every
//    frame, against the same frame with the five closed (goal <= 1.5x);
//  - a date picker's draw with the pointer over its calendar (the calendar
//    painted again) against the 42 draw_text calls of its day numbers into
//    the same surface (goal <= 1.3x).
// Both sides of a pair end each iteration with the batch drawn and the GL
// work finished.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/start/program.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "platform/host.h"
#include "platform/main_window.h"
#include "runtime/core/console.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/object/struct_model.h"

namespace {

using namespace tavrin;

kvplatform::HostRun* g_run = nullptr;
CInstance* g_self = nullptr;  // the room's dispatcher: self of the set-up calls

using benchtavrin::StepFrames;

using benchtavrin::MovePointer;

CInstance* Make(int object, double x, double y) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    return CInstance::Find(KVL_CALL(instance_create_layer, x, y, "la_10", double(object)).AsInt32());
}

void Destroy(std::vector<CInstance*>& made) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    for (CInstance* i : made) KVL_CALL(instance_destroy, double(i->i_id));
    made.clear();
    StepFrames(1);
}

// The batch drawn and the GL work finished, at the end of each iteration of
// both sides of a drawing pair, so each pays for its own rendering.
void Finish() {
    Graphics::Flush();
    g_GL.glFinish();
}

void Draw(CInstance* inst, int subtype = 0) { gamedata::Perform_Event(inst, inst, ev_draw, subtype); }

// ---- Five time pickers, open or closed -------------------------------------

struct TimeScene {
    std::vector<CInstance*> made;
    explicit TimeScene(bool open) {
        for (int i = 0; i < 5; ++i) {
            CInstance* inst = Make(assets::object::ob_time_picker, 20.0 + 240 * i, 40);
            CInstance* self = inst;
            KVL_SELF(hour) = 9.0;
            KVL_SELF(minute) = 5.0 * i;
            if (open) KVL_SELF(mode) = 1.0;
            made.push_back(inst);
        }
        MovePointer(600, 700);  // below every dial
        StepFrames(2);          // the dials' surfaces made
    }
    ~TimeScene() { Destroy(made); }
};

// A whole frame of the room, the pickers' draws among its instances'.
void FrameOf(benchmark::State& state, bool open) {
    TimeScene scene(open);
    for (auto _ : state) {
        StepFrames(1);
        Finish();
    }
    CInstance* self = scene.made[0];
    benchmark::DoNotOptimize(KVL_SELF(mode).AsReal());
}
void BM_FrameOpenDials(benchmark::State& state) { FrameOf(state, true); }
void BM_FrameClosedDials(benchmark::State& state) { FrameOf(state, false); }

// ---- A date picker under a hovering pointer --------------------------------

struct DateScene {
    std::vector<CInstance*> made;
    CInstance* picker;
    DateScene() {
        picker = Make(assets::object::ob_date_picker, 400, 100);
        made.push_back(picker);
        CInstance* self = picker;
        KVL_SELF(mode) = 1.0;
        StepFrames(1);
        const double top = 100 + KVL_SELF(h_min).AsReal() + KVL_SELF(h_gap).AsReal();
        MovePointer(int(400 + KVL_SELF(w_min).AsReal() / 2), int(top + KVL_SELF(h).AsReal() / 2));
        StepFrames(1);
    }
    ~DateScene() { Destroy(made); }
};

// The draw event: with the pointer on the calendar it paints the calendar
// surface again every time.
void BM_DateRedrawHover(benchmark::State& state) {
    DateScene scene;
    CInstance* self = scene.picker;
    for (auto _ : state) {
        Draw(self);
        Finish();
    }
    benchmark::DoNotOptimize(KVL_SELF(mouse_hover).AsReal());
}

// The 42 day numbers alone, drawn into the same surface as the redraw
// draws them (the same font, alignment and places).
void BM_DateNumbersOnly(benchmark::State& state) {
    DateScene scene;
    CInstance* self = scene.picker;
    CInstance* other = self;
    const double w = KVL_SELF(w).AsReal(), headerH = KVL_SELF(header_h).AsReal();
    const double cw = w / 7, ch = (KVL_SELF(h).AsReal() - headerH) / 6;
    const double start = KVL_SELF(view_start_date).AsReal();
    for (auto _ : state) {
        KVL_CALL(surface_set_target, KVL_SELF(surface));
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        KVL_CALL(draw_set_halign, fa_center);
        KVL_CALL(draw_set_valign, fa_middle);
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
        for (int i = 0; i < 42; ++i) {
            const VXRValue day = KVL_CALL(string, KVL_CALL(date_get_day, start + i));
            KVL_CALL(draw_text, std::nearbyint(cw * (i % 7) + w / 14), headerH + ch * (i / 7) + ch / 2, day);
        }
        KVL_CALL(draw_set_valign, fa_top);
        KVL_CALL(draw_set_halign, fa_left);
        KVL_CALL(surface_reset_target);
        Finish();
    }
}

BENCHMARK(BM_FrameOpenDials)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameClosedDials)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DateRedrawHover)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DateNumbersOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    g_run = benchtavrin::StartQuietInUtc();  // no settings: offline
    if (g_run == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);  // self of the set-up calls, as the harness's calls
    int status = 1;
    KvRatioReporter reporter("Pickers in the running program against the plain work they stand for:");
    reporter
        .AddPair("frame with 5 open time dials / with them closed (goal <= 1.5)", "BM_FrameOpenDials",
                 "BM_FrameClosedDials", 1.5)
        .AddPair("hovered date-picker redraw / 42 draw_text of its numbers (goal <= 1.3)", "BM_DateRedrawHover",
                 "BM_DateNumbersOnly", 1.3);
    status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
