// The debug overlay's renderer against Dear ImGui's packaged OpenGL2 back end
// on the same draw data under surfaceless EGL: every window of the overlay
// open over an 800 x 600 display, the frame's draw data recorded once, then
// drawn by each renderer (with glFinish) per iteration (goal <= 1.0).
#include <backends/imgui_impl_opengl2.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/support/gl_device.h"
#include "runtime/debug/overlay/overlay_backends.h"
#include "runtime/debug/overlay/overlay_frame.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/run/runtime_services.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

// A deep copy of a frame's draw data (the lists are cloned).
struct RecordedFrame {
    ImDrawData data;
    std::vector<ImDrawList*> lists;
    RecordedFrame() = default;
    RecordedFrame(const RecordedFrame&) = delete;
    RecordedFrame& operator=(const RecordedFrame&) = delete;
    ~RecordedFrame() {
        for (ImDrawList* list : lists) IM_DELETE(list);
    }
    void CopyFrom(const ImDrawData& source) {
        data = source;
        for (int i = 0; i < source.CmdListsCount; ++i) lists.push_back(source.CmdLists[i]->CloneOutput());
        data.CmdLists = lists.data();
    }
    int Commands() const {
        int n = 0;
        for (const ImDrawList* list : lists) n += list->CmdBuffer.Size;
        return n;
    }
};

struct Bench {
    bool started = false, ok = false;
    RecordedFrame ours, packaged;
    ImGuiContext* reference = nullptr;

    bool Start() {
        if (started) return ok;
        started = true;
        if (!StartBenchDevice(kWidth, kHeight)) return false;
        InstallRuntimeServices();
        // Every window open and expanded, drawn through the program's own frame hooks.
        GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown | 0x2 | 0x4 | 0x10 | 0x200 | 0x80 | 0x400 | 0x1000;
        GraphicsPerf::ms_MinimisedFlags = 0;
        for (int i = 0; i < 10; ++i) {
            Graphics::SceneBegin();
            Graphics::SceneEnd();
        }
        ImDrawData* drawn = ImGui::GetDrawData();
        if (!drawn || drawn->CmdListsCount == 0) return false;
        ours.CopyFrom(*drawn);
        // The same data for the packaged back end, its own font texture in
        // place of ours.
        // The packaged back end lives in a context of its own over the same atlas.
        ImGuiContext* overlay = ImGui::GetCurrentContext();
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        Texture* font = static_cast<Texture*>(atlas->TexID);
        reference = ImGui::CreateContext(atlas);
        ImGui::SetCurrentContext(reference);
        const bool made = ImGui_ImplOpenGL2_Init() && ImGui_ImplOpenGL2_CreateFontsTexture();
        const ImTextureID theirs = atlas->TexID;
        atlas->SetTexID(font);
        ImGui::SetCurrentContext(overlay);
        if (!made) return false;
        packaged.CopyFrom(*drawn);
        for (ImDrawList* list : packaged.lists)
            for (ImDrawCmd& cmd : list->CmdBuffer)
                if (cmd.TextureId == font) cmd.TextureId = theirs;
        ok = true;
        return ok;
    }
};
Bench g_bench;

void BM_OverlayRenderer(benchmark::State& state) {
    if (!g_bench.Start()) return state.SkipWithError("no surfaceless EGL context or no overlay frame");
    for (auto _ : state) {
        ImGui_ImplKVGFX_RenderDrawData(&g_bench.ours.data);
        Graphics::Flush();
        g_GL.glFinish();
    }
    state.counters["commands"] = g_bench.ours.Commands();
}

void BM_PackagedOpenGL2(benchmark::State& state) {
    if (!g_bench.Start()) return state.SkipWithError("no surfaceless EGL context or no overlay frame");
    Graphics::Flush();
    ImGuiContext* overlay = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(g_bench.reference);
    for (auto _ : state) {
        ImGui_ImplOpenGL2_RenderDrawData(&g_bench.packaged.data);
        g_GL.glFinish();
    }
    ImGui::SetCurrentContext(overlay);
    state.counters["commands"] = g_bench.packaged.Commands();
    // The packaged back end leaves GL state of its own: the runtime's manager
    // sends every state again before its next draw.
    g_States.Force();
}

BENCHMARK(BM_OverlayRenderer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackagedOpenGL2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Debug overlay renderer, ours / reference:");
    reporter.AddPair("every window's draw data, ours vs the packaged OpenGL2 back end (goal <= 1.0)",
                     "BM_OverlayRenderer", "BM_PackagedOpenGL2", 1.0);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
