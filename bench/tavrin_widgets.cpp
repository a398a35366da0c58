// The widgets in Tavrin's own running program (its start-up, then the host
// over the data file the build writes, on SDL's offscreen video driver with
// the virtual clock), each against the plain work it stands for, in one run:
//  - a click broadcast by the dispatcher's release to 1,000 instances of the
//    login room (300 buttons, 300 checkboxes, 400 others, the pointer on one
//    button) against one loop over the same instances doing the same hit
//    tests inline (goal <= 2x);
//  - a frame's draw events of 300 idle widgets (100 checkboxes, 100
//    checkbox rows, 100 counters) against 300 plain draw_surface calls of
//    their surfaces (goal <= 1.3x);
//  - an idle scrollable panel's draw-begin and draw-end events against its
//    blit, header and border drawn plainly (goal <= 1.2x);
//  - an open drop-down of 66 entries against drawing its header and only
//    the rows its box shows (goal <= 1.5x).
// Every side draws to the same target with the same states, and ends each
// iteration with the batch drawn and the GL work finished.
#include <benchmark/benchmark.h>
#include <SDL2/SDL.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/start/program.h"
#include "app/widgets/widget_protocol.h"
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
using namespace tavrin::widgets;

kvplatform::HostRun* g_run = nullptr;
CInstance* g_self = nullptr;  // the room's dispatcher: self of the set-up calls

using benchtavrin::StepFrames;

using benchtavrin::MovePointer;

CInstance* Gestures() {
    return CInstance::Find(KVL_FIELD(double(assets::object::ob_gestures), id).AsInt32());
}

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

// ---- A click to 1,000 instances -------------------------------------------

struct ClickScene {
    std::vector<CInstance*> made;
    ClickScene() {
        for (int i = 0; i < 1000; ++i) {
            const int object = i < 300   ? assets::object::ob_button
                               : i < 600 ? assets::object::ob_checkbox
                                         : assets::object::ob_window;
            CInstance* inst = Make(object, 40.0 * (i % 30), 20.0 * (i / 30));
            CInstance* self = inst;
            KVL_SELF(w) = 30.0;
            KVL_SELF(h) = 16.0;
            made.push_back(inst);
        }
        MovePointer(8, 8);  // on the first button
        StepFrames(1);
    }
    ~ClickScene() { Destroy(made); }
};

// The dispatcher's release after a press at the pointer.
void BM_ClickBroadcast(benchmark::State& state) {
    ClickScene scene;
    CInstance* self = Gestures();
    for (auto _ : state) {
        KVL_SELF(event) = -1.0;
        KVL_SELF(start_pos_x) = KVL_BUILTIN(mouse_x);
        KVL_SELF(start_pos_y) = KVL_BUILTIN(mouse_y);
        gamedata::Perform_Event(self, self, ev_mouse, ev_global_left_release);
    }
    benchmark::DoNotOptimize(KVL_SELF(event).AsReal());
}

// One loop over every instance with the buttons' and checkboxes' own tests.
void BM_ClickPlainLoop(benchmark::State& state) {
    ClickScene scene;
    CInstance* self = Gestures();
    CInstance* other = self;
    const double button = assets::object::ob_button, checkbox = assets::object::ob_checkbox;
    int hits = 0;
    for (auto _ : state) {
        const double sx = KVL_BUILTIN(mouse_x).AsReal(), sy = KVL_BUILTIN(mouse_y).AsReal();
        KVL_WITH(-3.0) {
            const double object = KVL_BUILTIN(object_index).AsReal();
            if (object == button) {
                if (!KVL_SELF(disabled) && MouseOverSelf(self) && !InCourseEditor(self) &&
                    InRect(sx, sy, KVL_BUILTIN(x).AsReal(), KVL_BUILTIN(y).AsReal(), KVL_SELF(w).AsReal(),
                           KVL_SELF(h).AsReal()))
                    ++hits;
            } else if (object == checkbox) {
                if (!DialogOpen(self, other) && !KVL_SELF(disabled) && !KVL_SELF(readonly) && MouseOverSelf(self) &&
                    MouseInOwner(self, other))
                    ++hits;
            }
        }
    }
    benchmark::DoNotOptimize(hits);
}

// ---- A frame of 300 idle widgets ------------------------------------------

// kind 0: 100 of each; 1, 2, 3: 300 checkboxes, rows or counters alone.
struct IdleScene {
    std::vector<CInstance*> made;
    explicit IdleScene(int kind) {
        const int objects[] = {assets::object::ob_checkbox, assets::object::ob_checkboxes, assets::object::ob_counter};
        for (int i = 0; i < 300; ++i) {
            const int object = kind == 0 ? objects[i / 100] : objects[kind - 1];
            CInstance* inst = Make(object, 120.0 * (i % 10), 26.0 * (i / 10));
            CInstance* self = inst;
            KVL_SELF(w) = 100.0;
            if (object == assets::object::ob_counter) {
                KVL_SELF(number_min) = 0.0;
                KVL_SELF(number_max) = 10.0;
            }
            made.push_back(inst);
        }
        MovePointer(1020, 630);  // away from every widget
        StepFrames(2);           // surfaces made and painted
    }
    ~IdleScene() { Destroy(made); }
};

void BM_IdleWidgetsFrame(benchmark::State& state) {
    IdleScene scene(int(state.range(0)));
    for (auto _ : state) {
        for (CInstance* i : scene.made) Draw(i);
        Finish();
    }
}

void BM_IdleWidgetsBlits(benchmark::State& state) {
    IdleScene scene(int(state.range(0)));
    for (auto _ : state) {
        for (CInstance* i : scene.made) {
            CInstance* self = i;
            CInstance* other = i;
            KVL_CALL(draw_surface, KVL_SELF(surface), KVL_BUILTIN(x), KVL_BUILTIN(y));
        }
        Finish();
    }
}

// ---- An idle scrollable panel ---------------------------------------------

struct PanelScene {
    std::vector<CInstance*> made;
    PanelScene() {
        CInstance* self = Make(assets::object::ob_surface_scrollable, 300, 200);
        KVL_SELF(w) = 400.0;
        KVL_SELF(h) = 300.0;
        KVL_SELF(header_text) = "Progress";
        made.push_back(self);
        MovePointer(1020, 630);
        StepFrames(2);
    }
    ~PanelScene() { Destroy(made); }
};

void BM_IdlePanel(benchmark::State& state) {
    PanelScene scene;
    for (auto _ : state) {
        Draw(scene.made[0], 72);
        Draw(scene.made[0], 73);
        Finish();
    }
}

void BM_IdlePanelPlain(benchmark::State& state) {
    PanelScene scene;
    CInstance* self = scene.made[0];
    CInstance* other = self;
    for (auto _ : state) {
        const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
        const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal(), hh = KVL_SELF(header_h).AsReal();
        KVL_CALL(draw_set_colour, KVL_SELF(color));
        KVL_CALL(draw_rectangle, x, y - hh, x + w, y, false);
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
        KVL_CALL(draw_set_halign, fa_center);
        KVL_CALL(draw_set_valign, fa_middle);
        KVL_CALL(draw_text, std::floor(x + w / 2), std::floor(y - hh / 2), KVL_SELF(header_text));
        KVL_CALL(draw_set_halign, fa_left);
        KVL_CALL(draw_set_valign, fa_top);
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        KVL_CALL(draw_surface, KVL_SELF(surface), x, y);
        KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
        KVL_CALL(draw_rectangle, x + 1, y + 1, x + w - 2, y + h - 2, true);
        Finish();
    }
}

// ---- An open drop-down of 66 entries ---------------------------------------

struct DropdownScene {
    std::vector<CInstance*> made;
    DropdownScene() {
        CInstance* self = Make(assets::object::ob_dropdown, 300, 200);
        [[maybe_unused]] CInstance* other = self;
        VXRValue entries = kvl::Array{};
        for (int i = 0; i < 66; ++i) entries(i) = VXRValue(("Book " + std::to_string(i + 1)).c_str());
        KVL_SELF(dropdown_array) = entries;
        KVL_SELF(w) = 160.0;
        KVL_SELF(dropdown) = true;
        made.push_back(self);
        MovePointer(1020, 630);
        StepFrames(2);  // the scrollbar comes with the first open draw
    }
    ~DropdownScene() { Destroy(made); }
};

void BM_OpenDropdown(benchmark::State& state) {
    DropdownScene scene;
    for (auto _ : state) {
        Draw(scene.made[0]);
        Finish();
    }
}

// The header, then only the rows the box shows, the blit and the outline.
void BM_OpenDropdownVisibleRows(benchmark::State& state) {
    DropdownScene scene;
    CInstance* self = scene.made[0];
    CInstance* other = self;
    for (auto _ : state) {
        const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
        const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal(), top = KVL_SELF(h_top).AsReal();
        const double r = KVL_GLOBAL(event_height_max).AsReal();
        const VXRValue entries = KVL_SELF(dropdown_array);
        KVL_CALL(draw_set_colour, KVL_CALL(merge_color, KVL_GLOBAL(primary), KVL_SELF(color), KVL_GLOBAL(alpha_highlight)));
        KVL_CALL(draw_rectangle, x, y - top, x + w, y, false);
        KVL_CALL(draw_set_colour, KVL_SELF(color));
        KVL_CALL(draw_line_width, x, y, x + w, y, 2);
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
        KVL_CALL(draw_text, x, y - top, entries[0]);
        KVL_CALL(surface_set_target, KVL_SELF(surface));
        KVL_CALL(draw_clear, KVL_GLOBAL(primary));
        for (int i = 0; i * r <= h; ++i) KVL_CALL(draw_text, 5, i * r, entries[i]);
        KVL_CALL(surface_reset_target);
        KVL_CALL(draw_surface, KVL_SELF(surface), x, y);
        KVL_CALL(draw_set_colour, 0x808080);
        KVL_CALL(draw_rectangle, x, y, x + w - 1, y + h, true);
        Finish();
    }
}

BENCHMARK(BM_ClickBroadcast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClickPlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleWidgetsFrame)->Unit(benchmark::kMicrosecond)->DenseRange(0, 3);
BENCHMARK(BM_IdleWidgetsBlits)->Unit(benchmark::kMicrosecond)->DenseRange(0, 3);
BENCHMARK(BM_IdlePanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdlePanelPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenDropdown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenDropdownVisibleRows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    g_run = benchtavrin::StartQuietInUtc();  // no settings: offline
    if (g_run == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);  // self of the set-up calls, as the harness's calls
    int status = 1;
    KvRatioReporter reporter("Widgets in the running program against the plain work they stand for:");
    reporter.AddPair("click to 1,000 instances / plain hit-test loop (goal <= 2)", "BM_ClickBroadcast",
                     "BM_ClickPlainLoop", 2.0)
        .AddPair("300 idle widgets' draws / 300 draw_surface (goal <= 1.3)", "BM_IdleWidgetsFrame/0",
                 "BM_IdleWidgetsBlits/0", 1.3)
        .AddPair("  of them 300 checkboxes", "BM_IdleWidgetsFrame/1", "BM_IdleWidgetsBlits/1")
        .AddPair("  of them 300 checkbox rows", "BM_IdleWidgetsFrame/2", "BM_IdleWidgetsBlits/2")
        .AddPair("  of them 300 counters", "BM_IdleWidgetsFrame/3", "BM_IdleWidgetsBlits/3")
        .AddPair("idle panel / blit, header and border (goal <= 1.2)", "BM_IdlePanel", "BM_IdlePanelPlain", 1.2)
        .AddPair("open drop-down of 66 / visible rows only (goal <= 1.5)", "BM_OpenDropdown",
                 "BM_OpenDropdownVisibleRows", 1.5);
    status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
