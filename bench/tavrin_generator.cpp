// The assignment generator in Tavrin's own running program, on the course
// editor's Generate tab with a preview of 1,000 assignments of three types
// (three tasks each, a bible code among the texts):
//  - the preview's rebuild against the 16.7 ms frame period (goal <= 0.3);
//  - the editor's end step after a type was added (every field of every
//    type copied, each copy followed by the rebuild), against the frame
//    period (goal <= 1: within one frame);
//  - the compact preview's repaint of 1,000 rows against drawing the same
//    rectangles and texts straight into a surface of the same size
//    (goal <= 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/code.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/vertex_batch.h"

namespace {

using benchtavrin::StepFrames;
using namespace assets::object;

// The global instance, set in main after start-up. It serves as self and other where no particular
// instance is meant.
CInstance* g_self = nullptr;

// The id of the first instance of an object, negative when there is none. Callers test either the
// sign or the pointer that Find gives for it.
double First(double object) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    return KVL_CALL(instance_find, object, 0).AsReal();
}
CInstance* Find(double id) { return CInstance::Find(int(id)); }

// Flush hands over the batched drawing, then glFinish waits until the GL has carried it out. In
// the other order the last batch would escape the wait, and a repaint would be timed without all
// of its drawing.
void Finish() {
    Graphics::Flush();
    g_GL.glFinish();
}

// The data-structure text of a list of three tasks.
VXRValue Tasks(CInstance* self, CInstance* other, const char* a, const char* b, const char* c) {
    // The list lives only inside this function: it is written out as text and destroyed, so the
    // caller has nothing to free.
    const VXRValue list = KVL_CALL(ds_list_create);
    for (const char* t : {a, b, c}) KVL_CALL(ds_list_add, list, t);
    const VXRValue text = KVL_CALL(ds_list_write, list);
    KVL_CALL(ds_list_destroy, list);
    return text;
}

// The course editor room on its Generate tab, the editor holding three
// types and the preview 1,000 items of them in turn.
bool OpenGenerator() {
    CInstance* self = g_self;
    CInstance* other = g_self;
    VXRValue accounts = kvl::Array{};
    accounts(0) = kvl::Array{"", "", false, "bench", "pw"};
    KVL_GLOBAL(accounts) = accounts;
    const VXRValue course = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_course));
    KVL_FIELD(course, unique_id) = "bench";
    KVL_FIELD(course, course_content) = kvl::Array{};
    const double controller = double(ob_persistent);
    // The course, title and colour are handed over through the controller before the room change.
    KVL_FIELD(controller, course_id) = course;
    KVL_FIELD(controller, new_course) = false;
    KVL_FIELD(controller, window_title) = "Course Editor";
    KVL_FIELD(controller, window_color) = KVL_GLOBAL(accent).Get();
    KVL_CALL_SCRIPT(sc_goto_room_overlay, double(assets::room::rm_course_editor));
    // Waits up to ten frames for the view picker to appear, then two more for the room to settle.
    // If it never appears, the null test below ends the set-up.
    for (int i = 0; i < 10 && First(double(ob_view_picker)) < 0; ++i) StepFrames(1);
    StepFrames(2);
    CInstance* panel = Find(First(double(ob_view_picker)));
    if (panel == nullptr) return false;
    {
        // Shadows the outer self, so that KVL_SELF writes to the panel within this block.
        CInstance* self = panel;
        // The old selection is saved before it is overwritten; then the panel's user event 1 acts
        // on the change, as for a picked tab.
        KVL_SELF(selection_was) = KVL_SELF(selection).Get();
        KVL_SELF(selection) = 1.0;
        gamedata::Perform_Event(panel, panel, ev_other, ev_user1);
    }
    StepFrames(2);
    const VXRValue editor = First(double(ob_assignment_generator));
    const VXRValue preview = First(double(ob_assignment_generator_preview));
    if (editor.AsReal() < 0 || preview.AsReal() < 0) return false;
    VXRValue types = kvl::Array{};
    // Each type is a row of five fields: name, description, the written-out task list and two
    // numbers. The angle-bracket codes differ between types, so the preview has several kinds of
    // text to expand.
    types(0) = kvl::Array{"Reading <basic,1,n,1>", "Read <bible,Genesis,1,Revelation,22,-1,-1>",
                          Tasks(self, other, "Read the chapter", "Notes on <range,1,10>", "Summary"), 30.0, 1.0};
    types(1) = kvl::Array{"Quiz <basic,1,A,1>", "Quiz over the last readings",
                          Tasks(self, other, "Review", "Take quiz <basic,1,n,1>", "Correct"), 20.0, 2.0};
    types(2) = kvl::Array{"Lab <loop,1,n,a,2>", "Work through lab <basic,1,I,1> with a partner",
                          Tasks(self, other, "Prepare", "Measure", "Write up"), 60.0, 3.0};
    // The rows and their count go in together, before user event 1 runs on the editor.
    KVL_FIELD(editor, list_data) = types;
    KVL_FIELD(editor, tiers) = 3.0;
    KVL_WITH(editor) KVL_CALL(event_user, 1);
    VXRValue indent = kvl::Array{};
    // Items take the types in turn: 0, 1, 2, 0 and so on. Item 999 gets type 0 again, which makes
    // 334 items of the first type and 333 of each other. The length must agree with item_count
    // below.
    for (int i = 0; i < 1000; ++i) indent(i) = double(i % 3);
    KVL_FIELD(preview, indent) = indent;
    KVL_FIELD(preview, tiers) = 3.0;
    KVL_FIELD(preview, item_count) = 1000.0;
    StepFrames(3);
    return true;
}

// Does no work and reports a fixed 1/60 s per iteration, about 16.67 ms. It exists so the reporter
// can divide other times by a frame period.
void BM_FramePeriod(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(1.0 / 60);
}

// Times the preview's user event 0 by hand, so the result holds the rebuild alone and no frame
// stepping.
void BM_PreviewRebuild(benchmark::State& state) {
    CInstance* preview = Find(First(double(ob_assignment_generator_preview)));
    if (preview == nullptr) {
        state.SkipWithError("no preview");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        gamedata::Perform_Event(preview, preview, ev_other, ev_user0);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // KVL_SELF needs a variable named self; here it is the preview, whose list the rebuild filled.
    CInstance* self = preview;
    benchmark::DoNotOptimize(KVL_SELF(list).ArrayLength());
}

// A fourth type added as the add control adds it, then the end step that
// copies every type's fields; the type deleted again outside the timing.
void BM_EndStepAfterAddingType(benchmark::State& state) {
    CInstance* editor = Find(First(double(ob_assignment_generator)));
    CInstance* preview = Find(First(double(ob_assignment_generator_preview)));
    if (editor == nullptr || preview == nullptr) {
        state.SkipWithError("no generator");
        return;
    }
    CInstance* self = editor;
    [[maybe_unused]] CInstance* other = editor;
    for (auto _ : state) {
        // Set to 4 outright, not increased, so every iteration asks for the same fourth type.
        KVL_SELF(tiers) = 4.0;
        gamedata::Perform_Event(editor, editor, ev_other, ev_user1);
        KVL_FIELD(KVL_BUILTIN(id).Get(), update) = true;
        {
            // The preview keeps its own tiers, which must match the editor's before its rebuild
            // below.
            CInstance* self = preview;
            KVL_SELF(tiers) = 4.0;
        }
        gamedata::Perform_Event(preview, preview, ev_other, ev_user0);
        // The clock covers only this one end step; adding the type and the first rebuild are
        // already done.
        const auto start = std::chrono::steady_clock::now();
        gamedata::Perform_Event(editor, editor, ev_step, ev_step_end);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Types count from zero, so 3 is the fourth. The delete event and the second end step
        // bring the editor back to three types, which the next iteration starts from.
        KVL_SELF(tier_to_delete) = 3.0;
        gamedata::Perform_Event(editor, editor, ev_other, ev_user2);
        gamedata::Perform_Event(editor, editor, ev_step, ev_step_end);
    }
    benchmark::DoNotOptimize(KVL_SELF(tiers).AsReal());
}

// Runs the draw event directly, not through a frame, so nothing else in the room is timed. Finish
// inside the loop makes the time include the rendering, as in the straight version.
void BM_CompactRepaint(benchmark::State& state) {
    CInstance* preview = Find(First(double(ob_assignment_generator_preview)));
    if (preview == nullptr) {
        state.SkipWithError("no preview");
        return;
    }
    CInstance* self = preview;
    // Stays set after this benchmark; the one registered next reads only the preview's size and
    // list.
    KVL_SELF(collapse) = true;
    for (auto _ : state) {
        // Set before every draw, so that each iteration asks for a repaint.
        KVL_SELF(update) = true;
        gamedata::Perform_Event(preview, preview, ev_draw, 0);
        Finish();
    }
    benchmark::DoNotOptimize(KVL_SELF(surface_total_h).AsReal());
}

// The same rows drawn straight: background, name clipped to the width, the
// three patches, boxes, outlines and labels of each row.
void BM_CompactDrawnStraight(benchmark::State& state) {
    CInstance* preview = Find(First(double(ob_assignment_generator_preview)));
    if (preview == nullptr) {
        state.SkipWithError("no preview");
        return;
    }
    CInstance* self = preview;
    CInstance* other = preview;
    // Here e is the row height and b the side of a box, 4 less. With e = 24, boxes are 20 wide and
    // rows start 26 apart.
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal(), e = KVL_GLOBAL(event_height_max).AsReal();
    const double b = e - 4;
    // Created once outside the loop, so its allocation is not timed, and freed after it.
    const VXRValue surface = KVL_CALL(surface_create, w, h);
    const VXRValue list = KVL_SELF(list).Get();
    for (auto _ : state) {
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        KVL_CALL(surface_set_target, surface);
        KVL_CALL(draw_clear, KVL_GLOBAL(primary));
        double t = 0;
        // Goes through every item, with no stop at the surface's bottom edge.
        for (int i = 0; i < list.ArrayLength(); ++i) {
            KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
            KVL_CALL(draw_rectangle, 0, t, w, t + e, false);
            KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
            // The text starts at x = 5 and is clipped to w - 10, which leaves 5 pixels on either
            // side.
            KVL_CALL(draw_text, 5, t, KVL_CALL_SCRIPT(sc_text_clip, list[i][0], w - 10));
            double r = w;
            for (int j = 0; j < 3; ++j) {
                // Boxes go from right to left. With w = 300 and e = 24, the first spans 276 to 296
                // and the second 250 to 270: r drops by 4 here and by e - 2 at the end, 26 in all.
                // The labels read 3, 2, 1 in this order.
                r -= 4;
                KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
                // A patch in the background colour, 3 pixels wider than the box on each side,
                // covers any part of the name lying beneath it.
                KVL_CALL(draw_rectangle, r - b - 3, t, r + 3, t + 4 + b, false);
                KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
                KVL_CALL(draw_rectangle, r - b, t + 2, r, t + 2 + b, true);
                KVL_CALL(draw_set_halign, fa_center);
                KVL_CALL(draw_set_valign, fa_middle);
                KVL_CALL(draw_text, r - b / 2, t + 2 + b / 2, std::to_string(3 - j).c_str());
                r -= e - 2;
            }
            // Back to left and top, or the next row's name would be centred on x = 5.
            KVL_CALL(draw_set_halign, fa_left);
            KVL_CALL(draw_set_valign, fa_top);
            t += e + 2;
        }
        // Must precede the next iteration's surface_set_target, or the targets would nest, and
        // also the freeing of the surface.
        KVL_CALL(surface_reset_target);
        Finish();
    }
    KVL_CALL(surface_free, surface);
    benchmark::DoNotOptimize(list.ArrayLength());
}

// Manual time and the iteration count both enter the name, as in
// BM_FramePeriod/iterations:20/manual_time. The pairs in main spell these names out and must
// follow any change here.
BENCHMARK(BM_FramePeriod)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PreviewRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EndStepAfterAddingType)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// No manual time for these two: the library's own timer covers the whole loop body, the wait in
// Finish included.
BENCHMARK(BM_CompactRepaint)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CompactDrawnStraight)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    if (benchtavrin::StartQuietInUtc() == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);
    // Start-up has succeeded by this point, so a failure here still goes through Finish before
    // returning 1.
    if (!OpenGenerator()) {
        std::fprintf(stderr, "The Generate tab did not open.\n");
        benchtavrin::Finish();
        return 1;
    }
    KvRatioReporter reporter("The assignment generator on 1,000 assignments:");
    // Both manual-time pairs divide by the same frame period. A limit of 0.3 allows the rebuild
    // about 5 ms.
    reporter.AddPair("preview rebuild / 16.7 ms frame period (goal <= 0.3)",
                     "BM_PreviewRebuild/iterations:20/manual_time", "BM_FramePeriod/iterations:20/manual_time", 0.3);
    reporter.AddPair("end step after adding a type / 16.7 ms frame period (goal <= 1)",
                     "BM_EndStepAfterAddingType/iterations:5/manual_time", "BM_FramePeriod/iterations:20/manual_time",
                     1);
    reporter.AddPair("compact repaint / the same drawn straight (goal <= 1.5)", "BM_CompactRepaint/iterations:20",
                     "BM_CompactDrawnStraight/iterations:20", 1.5);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
