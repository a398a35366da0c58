// A full-window single-layer filter (the layer's capture into a pooled
// surface, then the capture drawn through the filter's shader over the
// target with premultiplied alpha) against one FBO copy (a full-window
// surface drawn onto the target), both on a surfaceless EGL context at
// 1280 x 720 and finished on the GPU each iteration (goal <= 1.3): what the
// filter host's capture, state saving and uniform setting cost over the one
// textured pass a layer filter cannot do without.
// On a loaded machine pin it and interleave the runs: taskset -c N ...
// --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "bench/support/gl_device.h"
#include "runtime/effects/effects_manager.h"
#include "runtime/effects/filter_host.h"
#include "runtime/game/game_events.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/loaded_game.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

constexpr const char* kGame = R"({
  "shaders": [{"name": "_filter_bench_shader",
    "vertex": "#version 120\nattribute vec3 in_Position;\nattribute vec4 in_Colour;\nattribute vec2 in_TextureCoord;\nuniform mat4 kv_Matrices[5];\nvarying vec2 v_uv;\nvoid main() { gl_Position = kv_Matrices[4] * vec4(in_Position, 1.0); v_uv = in_TextureCoord; }\n",
    "fragment": "#version 120\nuniform sampler2D kv_BaseTexture;\nuniform float g_Amount;\nvarying vec2 v_uv;\nvoid main() { vec4 c = texture2D(kv_BaseTexture, v_uv); gl_FragColor = vec4(mix(c.rgb, vec3(c.a) - c.rgb, g_Amount), c.a); }\n"}],
  "effects": [{"name": "_filter_bench", "description": {"name": "_filter_bench", "type": "filter",
    "parameters": [{"name": "g_Amount", "type": "float", "elements": 1, "default": 1}]}}]
})";

struct SScene {
    bool started = false, ok = false;
    int target = -1, layer = -1;
    VXObjectBase* host = nullptr;

    bool Start() {
        if (started) return ok;
        started = true;
        if (!StartBenchDevice(kWidth, kHeight)) return false;
        InstallRuntimeServices();
        if (!kvtest::LoadLinkedGame(kGame)) return false;
        EffectInstance* effect = g_EffectsManager.CreateNewEffectInstance("_filter_bench", false);
        if (!effect) return false;
        AddGlobalObject(effect);  // kept for the whole run
        host = effect->Host();
        host->Add(kSingleLayerMember, 1, 0);
        target = GR_Surface_Create(kWidth, kHeight, -1, 6);
        layer = GR_Surface_Create(kWidth, kHeight, -1, 6);
        gamedata::Current_Event_Type = 8;
        gamedata::Current_Event_Number = 0;
        ok = target >= 0 && layer >= 0;
        return ok;
    }
};

SScene& Scene() {
    static SScene scene;
    return scene;
}

void Finish() {
    Graphics::Flush();
    g_GL.glFinish();
}

void BM_SingleLayerFilter(benchmark::State& state) {
    SScene& s = Scene();
    if (!s.Start()) return state.SkipWithError("no surfaceless EGL context or no filter");
    VXKVL_surface_set_target_ext(0, s.target, -1);
    RValue id;
    VXSetInt32(&id, 0);
    for (auto _ : state) {
        CallObjectFunc(s.host, "layer_begin", 1, &id);
        CallObjectFunc(s.host, "layer_end", 1, &id);
        Finish();
    }
    VXKVL_surface_reset_target();
}

void BM_FboCopy(benchmark::State& state) {
    SScene& s = Scene();
    if (!s.Start()) return state.SkipWithError("no surfaceless EGL context or no filter");
    VXKVL_surface_set_target_ext(0, s.target, -1);
    for (auto _ : state) {
        GR_Surface_Draw(s.layer, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        Finish();
    }
    VXKVL_surface_reset_target();
}

BENCHMARK(BM_SingleLayerFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FboCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Layer filter, ours / reference:");
    reporter.AddPair("full-window single-layer filter vs one FBO copy, 1280x720 (goal <= 1.3)",
                     "BM_SingleLayerFilter", "BM_FboCopy", 1.3);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
