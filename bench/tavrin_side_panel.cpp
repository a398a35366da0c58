// The course editor's side panel in Tavrin's own running program (its
// start-up, then the host over the data file the build writes, on SDL's
// offscreen video driver with the virtual clock), in the course editor room
// on a course of 200 assignments:
//  - switching Edit -> Generate -> Edit (each tab's tear-down and build,
//    the window's arrangement, and the next drawn frame, in which the old
//    course editor goes) against the course editor rebuilding its items
//    alone (its user event 3, then the next drawn frame) (goal <= 1.3x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/code.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "platform/host.h"
#include "runtime/core/console.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/object/struct_model.h"

namespace {

using benchtavrin::StepFrames;

CInstance* g_self = nullptr;

double First(double object) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    return KVL_CALL(instance_find, object, 0).AsReal();
}
CInstance* Find(double id) { return CInstance::Find(int(id)); }

void Finish() {
    Graphics::Flush();
    g_GL.glFinish();
}

// The course editor room open on a course of `rows` assignments.
bool OpenCourse(int rows) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    VXRValue accounts = kvl::Array{};  // one row (a one-element literal of a literal would copy it)
    accounts(0) = kvl::Array{"", "", false, "bench", "pw"};
    KVL_GLOBAL(accounts) = accounts;
    const VXRValue course = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(assets::object::ob_course));
    VXRValue content = kvl::Array{};
    for (int i = 0; i < rows; ++i) {
        VXRValue row = kvl::Array{};
        row(0) = ("Lesson " + std::to_string(i + 1)).c_str();
        row(1) = "";
        row(2) = false;
        row(3) = -1.0;
        content(i) = row;
    }
    KVL_FIELD(course, unique_id) = "bench";
    KVL_FIELD(course, course_content) = content;
    const double controller = double(assets::object::ob_persistent);
    KVL_FIELD(controller, course_id) = course;
    KVL_FIELD(controller, new_course) = false;
    KVL_FIELD(controller, window_title) = "Course Editor";
    KVL_FIELD(controller, window_color) = KVL_GLOBAL(accent).Get();
    KVL_CALL_SCRIPT(sc_goto_room_overlay, double(assets::room::rm_course_editor));
    for (int i = 0; i < 10 && First(double(assets::object::ob_view_picker)) < 0; ++i) StepFrames(1);
    StepFrames(2);
    return First(double(assets::object::ob_view_picker)) >= 0;
}

void SwitchTo(CInstance* panel, int tab) {
    CInstance* self = panel;
    KVL_SELF(selection_was) = KVL_SELF(selection).Get();
    KVL_SELF(selection) = double(tab);
    gamedata::Perform_Event(panel, panel, ev_other, ev_user1);
}

void BM_SwitchEditGenerateEdit(benchmark::State& state) {
    CInstance* panel = Find(First(double(assets::object::ob_view_picker)));
    if (panel == nullptr) {
        state.SkipWithError("no side panel");
        return;
    }
    for (auto _ : state) {
        SwitchTo(panel, 1);
        SwitchTo(panel, 0);
        StepFrames(1);
        Finish();
    }
    CInstance* self = panel;
    benchmark::DoNotOptimize(KVL_SELF(selection).AsReal());
}

void BM_EditorItemsRebuild(benchmark::State& state) {
    CInstance* editor = Find(First(double(assets::object::ob_course_editor)));
    if (editor == nullptr) {
        state.SkipWithError("no course editor");
        return;
    }
    for (auto _ : state) {
        gamedata::Perform_Event(editor, editor, ev_other, ev_user3);
        StepFrames(1);
        Finish();
    }
    CInstance* self = editor;
    benchmark::DoNotOptimize(KVL_SELF(update).AsReal());
}

BENCHMARK(BM_SwitchEditGenerateEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorItemsRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (benchtavrin::StartQuietInUtc() == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);
    if (!OpenCourse(200)) {
        std::fprintf(stderr, "The course editor room did not open.\n");
        benchtavrin::Finish();
        return 1;
    }
    KvRatioReporter reporter("The course editor's side panel against the editor's own rebuild:");
    reporter.AddPair("Edit -> Generate -> Edit on 200 rows / the editor's items rebuilt (goal <= 1.3)",
                     "BM_SwitchEditGenerateEdit", "BM_EditorItemsRebuild", 1.3);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
