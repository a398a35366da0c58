// The game data loader against plain reading, and event dispatch against a
// direct call: a 64 MB page-heavy file loaded (read + both passes) against
// reading it; pass 2 and the per-event tables for 10^4 objects with 8
// handlers each and parents against reading the same bytes; Perform_Event of
// an inherited handler against calling the handler through a pointer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/core/console.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_standin.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/link.h"
#include "tests/support/game_tables.h"
#include "tools/kvpack/game_model.h"

namespace {

// Returns the path so the callers can keep it in a static. A file already there under the same
// name is overwritten.
std::string WriteFile(const std::string& name, const std::vector<uint8_t>& image) {
    const std::string path = "/tmp/kv_bench_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    return path;
}

// The file read whole, with the loader's 128 bytes of slack.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // The slack is allocated here and stays allocated after the last resize, since shrinking a
    // vector keeps its capacity. The size callers see is the file's own, with the 128 bytes lying
    // behind it.
    bytes.resize(size_t(size) + 128);
    if (std::fread(bytes.data(), 1, size_t(size), f) != size_t(size)) bytes.clear();
    std::fclose(f);
    bytes.resize(size_t(size));
    return bytes;
}

const std::string& PageHeavyFile() {
    static const std::string path = [] {
        kvpack::Game g;
        g.writeTextures = true;
        // Each texture holds 1 << 20 bytes filled with its own index, so 64 of them make up the 64
        // MB and no two are equal. Each gets one page entry that spans the full 512 x 512 and ends
        // in the texture's index.
        for (int i = 0; i < 64; ++i) {
            kvpack::Texture t;
            t.width = t.height = 512;
            t.data.assign(1 << 20, uint8_t(i));
            g.textures.push_back(t);
            g.pages.push_back(kvpack::PageEntry{{0, 0, 512, 512, 0, 0, 512, 512, 512, 512, uint16_t(i)}});
        }
        return WriteFile("pages.ios", kvpack::WriteGame(g));
    }();
    return path;
}

const std::string& ObjectsFile() {
    // The lambda runs on the first call alone, so the file is written once per process and later
    // calls just return the path.
    static const std::string path = [] {
        kvpack::Game g;
        for (int i = 0; i < 10000; ++i) {
            kvpack::Object o;
            o.name = "ob_" + std::to_string(i);
            // Objects 0, 10, 20 and so on are roots. Object 13 has parent 12, and so on back to
            // 10. A parent's index is lower than its child's.
            o.parent = i % 10 == 0 ? -1 : i - 1;  // chains of ten
            // Handlers 0 to 3 are event 3 with subtypes 0 to 3 in each object, so a child
            // overrides its parent there. Handlers 4 to 7 are event 7 with subtypes shifted by i %
            // 5: object 12 has 16 to 19 and object 13 has 17 to 20, so 13 inherits 16 and adds 20.
            for (int h = 0; h < 8; ++h) o.events.push_back({h < 4 ? 3 : 7, h < 4 ? h : 10 + h + (i % 5), h});
            g.objects.push_back(o);
        }
        return WriteFile("objects.ios", kvpack::WriteGame(g));
    }();
    return path;
}

void BM_ReadPageHeavy(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadFile(PageHeavyFile()).data());
}

void BM_LoadPageHeavy(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint8_t> image = ReadFile(PageHeavyFile());
        const auto n = uint32_t(image.size());
        // The || stops at the first failure, so the data is loaded only once the resolution has
        // been read.
        if (!gamedata::GetResolution(image.data(), n) || !gamedata::LoadGameData(image.data(), n))
            state.SkipWithError("load failed");
        // Freed while image is still alive, as the vector goes at the end of the iteration. This
        // free is inside the timing, unlike the one in BM_LoadObjects.
        gamedata::GameData_Free();
    }
}

void BM_ReadObjects(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadFile(ObjectsFile()).data());
}

void BM_LoadObjects(benchmark::State& state) {
    const std::vector<uint8_t> original = ReadFile(ObjectsFile());
    std::vector<uint8_t> image;
    for (auto _ : state) {
        state.PauseTiming();
        // Each load starts from the bytes as read, whatever the previous one did to its image. The
        // copy is made with the clock stopped, and the file read is not timed either.
        image = original;
        state.ResumeTiming();
        if (!gamedata::LoadGameData(image.data(), uint32_t(image.size()))) state.SkipWithError("load failed");
        gamedata::Create_Object_Lists(0);
        state.PauseTiming();
        gamedata::GameData_Free();
        state.ResumeTiming();
    }
}

int g_handlerRuns = 0;
void StepHandler(CInstance*, CInstance*) { ++g_handlerRuns; }
SVXCodeEntry g_code[1];

// A parent with a step handler, a child without one, and a child instance.
struct DispatchGame {
    DispatchGame() {
        testtables::LoadCompiledApp(nullptr, nullptr);
        g_code[0].pName = "kvl_Object_parent_Step_0";
        g_code[0].pEvent = &StepHandler;
        g_pKVLFuncs = g_code;
        g_nKVLFuncs = 1;
        g_fVXC = true;
        kvpack::Game g;
        kvpack::Object parent, child;
        parent.name = "parent";
        parent.events.push_back({3, 0, 0});
        child.name = "child";
        // This is an index into g.objects, so the parent must stay first in the list below. The
        // child is then index 1, the object the instance is created with.
        child.parent = 0;
        g.objects = {parent, child};
        image = kvpack::WriteGame(g);
        gamedata::LoadGameData(image.data(), uint32_t(image.size()));
        running.Start();
        instance = testtables::CreateInstance(0, 0, 100001, 1, false);
    }
    // A member, so that the image lives as long as the game loaded from it.
    std::vector<uint8_t> image;
    testtables::RunningRoom running;
    CInstance* instance;
};

// Built on first use, which in registration order comes after the load benchmarks. Those load and
// free game data of their own, so building this game earlier would put it in their way.
DispatchGame& Dispatch() {
    static DispatchGame game;
    return game;
}

void BM_PerformInherited(benchmark::State& state) {
    CInstance* inst = Dispatch().instance;
    // The child has no handler for event 3, subtype 0, so each call has to reach the parent's.
    for (auto _ : state) gamedata::Perform_Event(inst, inst, 3, 0);
    if (g_handlerRuns == 0) state.SkipWithError("the handler did not run");
}

void BM_CallThroughPointer(benchmark::State& state) {
    CInstance* inst = Dispatch().instance;
    // Volatile makes the loop read the pointer for each call, so the compiler can't inline the
    // handler and leave no call to measure.
    PFUNC_KVL_EVENT volatile fn = g_code[0].pEvent;
    for (auto _ : state) fn(inst, inst);
}

BENCHMARK(BM_ReadPageHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPageHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerformInherited);
BENCHMARK(BM_CallThroughPointer);

}  // namespace

int main(int argc, char** argv) {
    g_fInhibitDefaultOutput = true;  // the loader's log would dominate the timings
    KvRatioReporter reporter("Game data loading and dispatch, ours / reference:");
    // Pairs are matched by benchmark name, so these strings have to follow the names registered
    // above.
    reporter.AddPair("64 MB page-heavy file: load / read (goal <= 1.2)", "BM_LoadPageHeavy", "BM_ReadPageHeavy", 1.2)
        .AddPair("10^4 objects x 8 handlers: pass 2 + lists / read (goal <= 10)", "BM_LoadObjects", "BM_ReadObjects",
                 10)
        .AddPair("inherited Perform_Event / call through pointer (goal <= 4)", "BM_PerformInherited",
                 "BM_CallThroughPointer", 4);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
