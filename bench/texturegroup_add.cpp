// texturegroup_add of a 200-sprite JSON definition (four frames each, boxes,
// rectangle masks, some nine-slices and messages; written by Python's json)
// over one page file: the text parsed, the group and its page entry made, the
// sprites built; the group is deleted again outside the timing. Against
// json-c parsing the same text alone. The summary prints ours over json-c's.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/support/gl_device.h"
#include "runtime/draw/scene/texture_group_add.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/image_write.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_load.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/value/string.h"
#include "tests/support/python_oracle.h"
#include "tests/support/save_and_game_folders.h"

namespace {

// Numbers the 800 frames (200 sprites of four) in rows of 64 cells, each 32 pixels square: sprite
// 17, frame 1 is cell 69, so x = 5 * 32 = 160 and y = 1 * 32 = 32. Every tenth sprite gets a
// nine-slice and every twentieth a message as well, which makes 20 and 10 of them.
constexpr const char* kDefinitionWriter = R"(
import json
sprites = {}
for i in range(200):
    frames = [{"tp": 0, "x": (i * 4 + f) % 64 * 32, "y": (i * 4 + f) // 64 * 32, "w": 32, "h": 32}
              for f in range(4)]
    d = {"width": 32, "height": 32, "xoffset": 16, "yoffset": 16, "frames": frames, "bbox_left": 2,
         "bbox_top": 2, "bbox_right": 29, "bbox_bottom": 29, "frame_speed": 15, "bbox_kind": 1}
    if i % 10 == 0:
        d["nineslice"] = {"left": 4, "right": 4, "top": 4, "bottom": 4, "tilemode_centre": 1}
    if i % 20 == 0:
        d["messages"] = [{"frame": 2, "message": "step"}]
    sprites["spr_%03d" % i] = d
print(json.dumps({"sprites": sprites}))
)";

// Shared by both benchmarks and built once, so starting the device and running Python stay out of
// the timings. Each early return leaves ok false, and both benchmarks then skip with an error.
struct Setup {
    kvtest::SaveAndGameFolders folders;
    std::string definition;
    bool ok = false;

    Setup() {
        if (!StartBenchDevice(64) || !folders.CreateFolders("kvbenchtexgroupadd")) return;
        Code_Variable_Init(0, 0, 0);
        g_subFunctionsOption = true;
        InstallRuntimeServices();
        TextureLoadManager_Create();
        Sprite_Init();
        const std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
        // The file name has to match the source string that BM_TextureGroupAdd passes.
        if (!WritePNGFile((folders.save + "sheet.png").c_str(), pixels.data(), 64, 64)) return;
        const kvtest::PythonResult r = kvtest::RunPython(kDefinitionWriter);
        definition = r.out;
        ok = r.status == 0 && !definition.empty();
    }
};

// Built on the first call, from whichever benchmark runs first, or from main when a filter selects
// neither.
Setup& Bench() {
    static Setup setup;
    return setup;
}

// Owns one script string for its scope. The argument array in BM_TextureGroupAdd is filled from v
// and frees nothing itself, so these objects must outlive the loop.
struct Value {
    RValue v;
    explicit Value(const char* text) {
        SetUndefined(&v);
        VXCreateString(&v, text);
    }
    ~Value() { FREE_RValue(&v); }
};

void BM_TextureGroupAdd(benchmark::State& state) {
    if (!Bench().ok) return state.SkipWithError("no context, page file or python3");
    Value name("grp"), source("sheet.png"), definition(Bench().definition.c_str());
    for (auto _ : state) {
        RValue result;
        SetUndefined(&result);
        RValue args[3] = {name.v, source.v, definition.v};
        F_TextureGroup_Add(result, nullptr, nullptr, 3, args);
        // The check and the deletion are untimed. Deleting the group lets the next pass add "grp"
        // again from the same starting point.
        state.PauseTiming();
        int index = -1;
        // Find has to run first, as it sets the index that the sprite count check and the deletion
        // use.
        if (TextureGroupInfo_Find("grp", &index) == nullptr ||
            TextureGroupInfo_GetFromIndex(index)->m_numSprites != 200)
            return state.SkipWithError("texturegroup_add made no group of 200 sprites");
        TextureGroupInfo_Delete(index);
        state.ResumeTiming();
    }
}

void BM_JsonCParse(benchmark::State& state) {
    if (!Bench().ok) return state.SkipWithError("no context, page file or python3");
    const std::string& text = Bench().definition;
    for (auto _ : state) {
        json_object* root = json_tokener_parse(text.c_str());
        benchmark::DoNotOptimize(root);
        // Drops the only reference, which frees the whole tree. This is inside the timing, while
        // the group's deletion above is not.
        json_object_put(root);
    }
}

BENCHMARK(BM_TextureGroupAdd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonCParse)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("texturegroup_add of a 200-sprite JSON definition, ours over json-c parsing it alone:");
    // The last two names must equal the registered function names, or the pair has no times to
    // compare.
    reporter.AddPair("texturegroup_add (200 sprites) vs json-c parse", "BM_TextureGroupAdd", "BM_JsonCParse", 3);
    const int result = KvRunBenchmarksWithRatios(argc, argv, reporter);
    Sprite_Init();
    // Comes after the run because the benchmark reads its page from these folders.
    Bench().folders.RemoveFolders();
    return result;
}
