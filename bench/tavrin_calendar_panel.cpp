// The calendar side panel in Tavrin's own running program (its start-up,
// then the host over the data file the build writes, on SDL's offscreen
// video driver with the virtual clock): an idle frame of the month room
// with a side panel of 40 rows (the three fixed rows and 37 courses, each
// with its checkbox and settings button, the scroll bar the content needs)
// against an idle frame of the same room with the panel and its widgets
// deactivated (goal <= 1.1x), and, for the panel's own share, the same frame
// with only the panel's widgets deactivated (each checkbox paints into the
// panel's surface, each button repaints its own, in every frame). The pointer rests outside the panel, so
// the panel shows its cached surface. Each side settles for a few frames
// first and ends every frame with the batch drawn and the GL work finished.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/code.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "platform/host.h"
#include "runtime/core/console.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/vertex_batch.h"

namespace {

using benchtavrin::StepFrames;

constexpr int kCourses = 37;

CInstance* g_self = nullptr;
double g_panel = -4;

void Finish() {
    Graphics::Flush();
    g_GL.glFinish();
}

// The panel and every widget it owns.
std::vector<double> PanelInstances() {
    [[maybe_unused]] CInstance* self = g_self;
    [[maybe_unused]] CInstance* other = g_self;
    std::vector<double> ids = {g_panel};
    for (const VXRValue& list : {VXRValue(KVL_FIELD(g_panel, visible_id)), VXRValue(KVL_FIELD(g_panel, settings_id))})
        for (int i = 0; i < list.ArrayLength(); ++i) ids.push_back(VXRValue(list[i]).AsReal());
    for (const VXRValue& id : {VXRValue(KVL_FIELD(g_panel, add_course_id)), VXRValue(KVL_FIELD(g_panel, add_calendar_id)),
                               VXRValue(KVL_FIELD(g_panel, menu_id)), VXRValue(KVL_FIELD(g_panel, scrollbar_id))})
        ids.push_back(id.AsReal());
    return ids;
}

// The panel shown or not, and its widgets (every instance of
// PanelInstances after the first) with it or not.
void Shown(bool shown, bool widgets) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const std::vector<double> ids = PanelInstances();
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] < 0) continue;
        if (shown && (widgets || i == 0))
            KVL_CALL(instance_activate_object, ids[i]);
        else
            KVL_CALL(instance_deactivate_object, ids[i]);
    }
    StepFrames(5);
}

void IdleFrames(benchmark::State& state, bool shown, bool widgets = true) {
    Shown(shown, widgets);
    for (auto _ : state) {
        StepFrames(1);
        Finish();
    }
    CInstance* self = g_self;
    CInstance* other = g_self;
    const bool live = bool(KVL_CALL(instance_exists, g_panel));
    benchmark::DoNotOptimize(live);
    if (live != shown) state.SkipWithError("the panel is not as the side asks");
}

void BM_IdleFrameWithPanel(benchmark::State& state) { IdleFrames(state, true); }
void BM_IdleFrameWithoutPanel(benchmark::State& state) { IdleFrames(state, false); }
// The panel's own share: its band and cached surface, its widgets off.
void BM_IdleFramePanelAlone(benchmark::State& state) { IdleFrames(state, true, false); }

BENCHMARK(BM_IdleFrameWithPanel)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_IdleFrameWithoutPanel)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_IdleFramePanelAlone)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// The month room entered by the account's loader, with 37 courses.
bool OpenMonth() {
    CInstance* self = g_self;
    CInstance* other = g_self;
    for (int i = 0; i < kCourses; ++i) {
        const VXRValue course = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(assets::object::ob_course));
        KVL_FIELD(course, course_name) = ("Course " + std::to_string(i)).c_str();
        KVL_FIELD(course, unique_id) = ("c" + std::to_string(i)).c_str();
    }
    KVL_CALL(instance_create_layer, 0, 0, "la_9", double(assets::object::ob_persistent_events));
    StepFrames(3);
    if (KVL_BUILTIN(room).AsReal() != double(assets::room::rm_month)) return false;
    g_panel = KVL_CALL(instance_find, double(assets::object::ob_calendar_course_selector), 0).AsReal();
    if (g_panel < 0) return false;
    if (VXRValue(KVL_FIELD(g_panel, list)).ArrayLength() != kCourses + 3) return false;
    benchtavrin::MovePointer(1270, 790);
    StepFrames(5);
    return bool(KVL_CALL(instance_exists, KVL_FIELD(g_panel, scrollbar_id)));
}

}  // namespace

int main(int argc, char** argv) {
    if (benchtavrin::StartQuietInUtc() == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);
    if (!OpenMonth()) {
        std::fprintf(stderr, "The month room with its 40-row side panel did not open.\n");
        benchtavrin::Finish();
        return 1;
    }
    KvRatioReporter reporter("An idle frame of the month room with the side panel against the room without it:");
    reporter.AddPair("idle frame, 40-row side panel / the room without it (goal <= 1.1)",
                     "BM_IdleFrameWithPanel/min_time:0.500", "BM_IdleFrameWithoutPanel/min_time:0.500", 1.1);
    reporter.AddPair("idle frame, the panel with its widgets off / the room without it",
                     "BM_IdleFramePanelAlone/min_time:0.500", "BM_IdleFrameWithoutPanel/min_time:0.500");
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
