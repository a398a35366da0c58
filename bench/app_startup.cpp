// Tavrin's start-up in this process, the program's own way (its start-up,
// then the host over a data file, on SDL's offscreen video driver with the
// virtual clock and -runTest, so no splash wait or frame pacing is timed):
// from the start to the end of the first room's first frame, for Tavrin's
// game.ios (written by the build) against an empty game of one room of the
// same size (written by kvpack here), interleaved in one run. The run's
// shutdown after the frame is not timed. Goal: Tavrin / empty <= 1.2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/start/program.h"
#include "bench/ratio_reporter.h"
#include "platform/host.h"
#include "runtime/core/console.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

std::string g_tavrinGame, g_emptyGame;

void StartToFirstFrame(benchmark::State& state, const std::string& game, TInitLLVM application) {
    const std::vector<std::string> args = {"tavrin", "-game", game, "-runTest", "--kv-virtual-clock"};
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    for (auto _ : state) {
        tavrin::PrepareProgram();
        auto* run = new kvplatform::HostRun(int(argv.size()), argv.data(), application);
        while (kvplatform::HostFramesRun() < 1 && run->Turn()) {
        }
        benchmark::DoNotOptimize(kvplatform::HostFramesRun());
        state.PauseTiming();
        if (kvplatform::HostFramesRun() < 1) state.SkipWithError("the run ended before its first frame");
        delete run;  // ends the run as a closed window does
        state.ResumeTiming();
    }
}

void BM_TavrinStart(benchmark::State& state) { StartToFirstFrame(state, g_tavrinGame, tavrin::Application()); }
void BM_EmptyGameStart(benchmark::State& state) { StartToFirstFrame(state, g_emptyGame, nullptr); }

BENCHMARK(BM_TavrinStart)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EmptyGameStart)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("TZ", "UTC", 1);
    char tmpl[] = "/tmp/kvbenchstartXXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    const std::string dir = tmpl;
    setenv("KELVANE_SAVE_DIR", (dir + "/").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);  // no settings: offline
    g_tavrinGame = std::string(KV_BINARY_DIR_APP) + "/game.ios";
    g_emptyGame = dir + "/empty.ios";
    const std::vector<uint8_t> image = kvpack::WriteGame(kvpack::ReadManifest(
        R"({"header": {"name": "Empty", "display_name": "Empty", "width": 1280, "height": 800, "speed": 60},
            "rooms": [{"name": "rm_empty", "width": 1280, "height": 800, "speed": 60,
            "layers": [{"name": "Instances", "type": "instances"}]}]})",
        "."));
    if (FILE* f = std::fopen(g_emptyGame.c_str(), "wb")) {
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
    g_fInhibitDefaultOutput = true;  // the start-up's log would dominate the timings
    KvRatioReporter reporter("Start to the first room's first frame, Tavrin / empty game:");
    reporter.AddPair("Tavrin's game.ios / the empty game (goal <= 1.2)", "BM_TavrinStart/iterations:10",
                     "BM_EmptyGameStart/iterations:10", 1.2);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    (void)std::system(("rm -rf '" + dir + "'").c_str());
    return status;
}
