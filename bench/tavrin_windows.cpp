// The question dialog in Tavrin's own running program (its start-up, then
// the host over the data file the build writes, on SDL's offscreen video
// driver with the virtual clock): one whole frame of a login room holding
// 500 widgets (250 buttons, 250 checkboxes) with a question dialog open,
// against the same frame without the dialog (goal <= 1.2x). Both sides run
// the same frames with the pointer away from every widget, and end each
// iteration with the GL work finished.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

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
#include "runtime/game/instance.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/object/struct_model.h"

namespace {

kvplatform::HostRun* g_run = nullptr;
CInstance* g_self = nullptr;  // self of the set-up calls

using benchtavrin::StepFrames;

using benchtavrin::MovePointer;

double Create(int object, double x, double y, const char* layer) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    return KVL_CALL(instance_create_layer, x, y, layer, double(object)).AsReal();
}

void Destroy(double id) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    KVL_CALL(instance_destroy, id);
}

// 500 widgets in rows over the room; with `dialog` a question dialog is
// open over them, as the update prompt opens it.
struct Scene {
    std::vector<double> made;
    double dialog = -4;
    explicit Scene(bool withDialog) {
        for (int i = 0; i < 500; ++i) {
            const int object = i % 2 ? assets::object::ob_checkbox : assets::object::ob_button;
            const double id = Create(object, 50.0 * (i % 25), 30.0 * (i / 25), "la_10");
            CInstance* self = CInstance::Find(int(id));
            KVL_SELF(w) = 40.0;
            KVL_SELF(h) = 20.0;
            made.push_back(id);
        }
        if (withDialog) {
            dialog = Create(assets::object::ob_window_question, 0, 0, "la_11");
            CInstance* self = CInstance::Find(int(dialog));
            KVL_SELF(title) = "Tavrin update";
            KVL_SELF(text) = "An update to Tavrin is available. Would you like to download it?";
            KVL_SELF(type) = "update";
        }
        MovePointer(1275, 795);  // away from every widget and the dialog
        StepFrames(2);           // surfaces made and painted
    }
    ~Scene() {
        if (dialog != -4) Destroy(dialog);
        for (double id : made) Destroy(id);
        StepFrames(1);
    }
};

void Frames(benchmark::State& state, bool withDialog) {
    Scene scene(withDialog);
    for (auto _ : state) {
        StepFrames(1);
        Graphics::Flush();
        g_GL.glFinish();
    }
}

void BM_FrameWithQuestion(benchmark::State& state) { Frames(state, true); }
void BM_FrameWithoutQuestion(benchmark::State& state) { Frames(state, false); }

BENCHMARK(BM_FrameWithQuestion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithoutQuestion)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    g_run = benchtavrin::StartQuietInUtc();  // no settings: offline
    if (g_run == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);
    KvRatioReporter reporter("A question dialog over a room of widgets:");
    reporter.AddPair("frame with a question dialog over 500 widgets / without it (goal <= 1.2)", "BM_FrameWithQuestion",
                     "BM_FrameWithoutQuestion", 1.2);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
