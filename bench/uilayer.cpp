// A GUI-space UI layer of 300 sprite elements in 60 panels (a wrapping row of
// panels, each sized by its five sprites) laid out and placed as a GUI pass
// does every frame (UILayers_Layout), against the flex-panel layout of the
// same node tree alone: its leaves marked dirty and measured by their
// elements as every layout does, then the yoga calculation, without placing
// anything (goal <= 1.3x). Both run on the same loaded kvpack game and room.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"
#include "runtime/run/runtime_services.h"
#include "runtime/uilayer/uilayer.h"
#include "runtime/game/game_data.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/game_model.h"

namespace {

constexpr int kPanels = 60, kPerPanel = 5;
const tagVXRECT kGui{0, 0, 1280, 720};

std::string Manifest() {
    std::string panels;
    for (int p = 0; p < kPanels; ++p) {
        std::string sprites;
        for (int s = 0; s < kPerPanel; ++s)
            sprites += std::string(s ? ", " : "") + R"({"type": "sprite", "sprite": "spr", "anchor": )" +
                       std::to_string((p + s) % 9) + R"(, "x": )" + std::to_string(s * 3) +
                       (s == 4 ? R"(, "stretch_width": 1, "keep_aspect": 1)" : "") + "}";
        panels += std::string(p ? ", " : "") + R"({"type": "panel", "margin": [2, 2, 2, 2], "clip_content": )" +
                  std::to_string(p % 2) + R"(, "children": [)" + sprites + "]}";
    }
    return R"({"bytecode": {}, "options": {"bits": [4, 9, 29]},
      "sprites": [{"name": "spr", "generate": {"width": 16, "height": 12, "shape": "box"}}],
      "rooms": [{"name": "rm", "width": 1280, "height": 720}],
      "ui_layers": [{"name": "hud", "flex_direction": 2, "flex_wrap": 1, "padding": [4, 4, 4, 4],
                     "children": [)" +
           panels + "]}]}";
}

struct SScene {
    std::vector<uint8_t> image;  // the loaded data file (kept while the game runs)
    std::unique_ptr<rooms::CRoom> room;
    kv::uilayer::UILayer* layer = nullptr;
};
SScene g_scene;

bool Build() {
    InstallRuntimeServices();
    g_scene.image = kvpack::WriteGame(kvtest::ReadTestManifest(Manifest(), "."));
    const auto length = uint32_t(g_scene.image.size());
    if (!gamedata::GetResolution(g_scene.image.data(), length) ||
        !gamedata::LoadGameData(g_scene.image.data(), length))
        return false;
    gamedata::Script_Prepare();
    gamedata::Object_Prepare();
    g_scene.room = std::make_unique<rooms::CRoom>();
    g_scene.room->Assign(rooms::Room_Data(0), false, true);
    rooms::CLayerManager::BuildRoomLayerRuntimeData(g_scene.room.get());
    rooms::Run_Room = g_scene.room.get();
    kv::uilayer::UILayers_Create();
    g_scene.layer = kv::uilayer::UILayers_List().empty() ? nullptr : kv::uilayer::UILayers_List()[0].get();
    return g_scene.layer && g_scene.layer->get_layer() &&
           g_scene.layer->get_layer()->m_elements.m_Count == kPanels * kPerPanel;
}

void BM_UILayerLayout(benchmark::State& state) {
    for (auto _ : state) {
        kv::uilayer::UILayers_Layout(kGui, 4);
        benchmark::DoNotOptimize(g_scene.layer->get_layer()->m_elements.m_pFirst);
    }
}

void BM_FlexLayoutAlone(benchmark::State& state) {
    YGNode* root = g_scene.layer->get_flexpanel_node();
    for (auto _ : state) {
        g_scene.layer->layout_prepare();
        YGNodeCalculateLayout(root, kGui.right - kGui.left, kGui.bottom - kGui.top, YGDirectionLTR);
        benchmark::DoNotOptimize(YGNodeLayoutGetWidth(YGNodeGetChild(root, kPanels - 1)));
    }
}

BENCHMARK(BM_UILayerLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlexLayoutAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!Build()) {
        std::fprintf(stderr, "the UI layer game did not load: %s\n", gamedata::g_GameData.loadError.c_str());
        return 1;
    }
    KvRatioReporter reporter("UI layers, ours / reference:");
    reporter.AddPair("GUI layer of 300 elements in 60 panels laid out and placed vs its flex layout alone (goal <= 1.3)",
                     "BM_UILayerLayout", "BM_FlexLayoutAlone", 1.3);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
