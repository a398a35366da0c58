// Layer built-ins called the way compiled code calls them (through the
// registry by index) against the work they stand for done in C++: a setter
// and a getter on one sprite element against the element cache's hit path
// and a direct field access, and layer_get_id by name over 20 layers against
// a plain case-insensitive compare loop.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"

namespace {

constexpr int kLayers = 20;

struct SScene {
    std::unique_ptr<rooms::CRoom> room;
    int32_t sprite = -1;
    std::vector<std::string> names;
    int setIndex = -1, getIndex = -1, idIndex = -1;
};
SScene g_scene;

void Build() {
    rooms::CLayerManager::Init();
    rooms::CLayerManager::InitLayerFunctions();
    g_scene.room = std::make_unique<rooms::CRoom>();
    rooms::CRoom* room = g_scene.room.get();
    for (int i = 0; i < kLayers; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Layer_%02d", i);
        g_scene.names.push_back(name);
        rooms::CLayerManager::AddLayer(room, i * 10, name);
    }
    rooms::CLayer* layer = rooms::CLayerManager::GetLayerFromName(room, "Layer_00");
    g_scene.sprite = rooms::CLayerManager::AddNewElement(room, layer, rooms::CLayerManager::GetNewSpriteElement(), true);
    rooms::Run_Room = room;
    Code_Function_Find("layer_sprite_xscale", &g_scene.setIndex);
    Code_Function_Find("layer_sprite_get_xscale", &g_scene.getIndex);
    Code_Function_Find("layer_get_id", &g_scene.idIndex);
}

// state.range(0): 1 when each iteration writes a new value into the
// argument cell just before the calls (as code that computes its argument
// does), 0 when the argument stays.
void BM_SpriteElement_Registry(benchmark::State& state) {
    VXRValue id(double(g_scene.sprite)), value(1.0);
    VXRValue* setArgs[] = {&id, &value};
    VXRValue* getArgs[] = {&id};
    VXRValue result;
    const double step = double(state.range(0));
    for (auto _ : state) {
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, 2, g_scene.setIndex, setArgs);
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, 1, g_scene.getIndex, getArgs);
        benchmark::DoNotOptimize(result.val);
        value.val += step;
    }
}
BENCHMARK(BM_SpriteElement_Registry)->Arg(1)->Arg(0)->Iterations(1000000);

// The same work in C++: the cached element, its kind, the field.
void BM_SpriteElement_Direct(benchmark::State& state) {
    rooms::CRoom* room = g_scene.room.get();
    float value = 1.0f;
    const float step = float(state.range(0));
    int32_t volatile id = g_scene.sprite;
    for (auto _ : state) {
        auto* e = rooms::CLayerManager::GetElementFromID(room, id);
        if (e && e->m_type == rooms::eLayerElementType_Sprite)
            static_cast<rooms::CLayerSpriteElement*>(e)->m_imageScaleX = value;
        e = rooms::CLayerManager::GetElementFromID(room, id);
        float read = e && e->m_type == rooms::eLayerElementType_Sprite
                         ? static_cast<rooms::CLayerSpriteElement*>(e)->m_imageScaleX
                         : 1.0f;
        benchmark::DoNotOptimize(read);
        value += step;
    }
}
BENCHMARK(BM_SpriteElement_Direct)->Arg(1)->Arg(0)->Iterations(1000000);

// The last layer, named with other letter cases.
void BM_LayerGetId_Registry(benchmark::State& state) {
    VXRValue name;
    VXCreateString(&name, "LAYER_19");
    VXRValue* args[] = {&name};
    VXRValue result;
    for (auto _ : state) {
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, 1, g_scene.idIndex, args);
        benchmark::DoNotOptimize(result.v64);
    }
}
BENCHMARK(BM_LayerGetId_Registry);

void BM_LayerGetId_Plain(benchmark::State& state) {
    std::vector<const char*> names;
    for (const std::string& n : g_scene.names) names.push_back(n.c_str());
    const char* volatile wanted = "LAYER_19";
    for (auto _ : state) {
        int found = -1;
        for (int i = 0; i < kLayers; ++i)
            if (strcasecmp(names[size_t(i)], wanted) == 0) {
                found = i;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LayerGetId_Plain);

}  // namespace

int main(int argc, char** argv) {
    Build();
    KvRatioReporter reporter("Layer built-ins through the registry / the same work in C++:");
    reporter
        .AddPair("sprite setter + getter / cache hit + field, new value", "BM_SpriteElement_Registry/1/iterations:1000000",
                 "BM_SpriteElement_Direct/1/iterations:1000000", 3.0)
        .AddPair("sprite setter + getter / cache hit + field, same value",
                 "BM_SpriteElement_Registry/0/iterations:1000000", "BM_SpriteElement_Direct/0/iterations:1000000", 3.0)
        .AddPair("layer_get_id over 20 layers / strcasecmp loop", "BM_LayerGetId_Registry", "BM_LayerGetId_Plain");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
