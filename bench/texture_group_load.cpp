// Loading a dynamic texture group of 16 1024 x 1024 PNG pages through the
// texture load manager (files read in the queue pass with idle workers
// helping, decoded on the job workers and uploaded by them on shared
// contexts where the platform offers them, one step a frame) against
// reading and decoding the same files one after another on one thread. The
// summary prints how many times faster the group load is. The first load
// also makes the upload contexts; on a loaded machine the ratio follows the
// cores left free.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/support/gl_device.h"
#include "runtime/core/job_manager.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/image_png.h"
#include "runtime/gfx/image_write.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_load.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/io/file_layer.h"
#include "tests/support/save_and_game_folders.h"
#include "tests/support/texture_group_chunks.h"

namespace {

constexpr int kPages = 16, kSide = 1024;

struct Setup {
    kvtest::SaveAndGameFolders folders;
    kvtest::SChunkImage chunk;
    std::vector<std::string> names;
    bool ok = false;

    Setup() {
        if (!StartBenchDevice(64) || !folders.CreateFolders("kvbenchtexgroup")) return;
        g_pJobMan = new JobManager();
        g_pJobMan->Init();
        TextureLoadManager_Create();
        // Pages with smooth areas, edges and noise, each a little different.
        std::vector<uint32_t> pixels(size_t(kSide) * kSide);
        uint32_t x = 12345;
        for (int p = 0; p < kPages; ++p) {
            for (int y = 0; y < kSide; ++y)
                for (int c = 0; c < kSide; ++c) {
                    x = x * 1664525u + 1013904223u;
                    const bool box = ((c + 13 * p) / 128 + y / 96) % 3 == 0;
                    const uint32_t r = box ? 200 : uint32_t(c / 4 + (x >> 28));
                    pixels[size_t(y) * kSide + size_t(c)] =
                        r | uint32_t(y / 4 + p) << 8 | uint32_t((c + y) / 8) << 16 | 0xFF000000u;
                }
            names.push_back("bench_" + std::to_string(p) + ".png");
            if (!WritePNGFile((folders.game + names.back()).c_str(), pixels.data(), kSide, kSide)) return;
        }
        std::vector<STextureRecord> records(kPages, STextureRecord{0, 0, nullptr, 0, kSide, kSide, 0});
        std::vector<int32_t> list;
        for (int p = 0; p < kPages; ++p) records[size_t(p)].groupPosition = p, list.push_back(p);
        Texture_Load(records, {});
        chunk = kvtest::TextureGroupChunk({{"bench", "", ".png", 1, list, {}, {}, {}}});
        ok = TextureGroupInfo_Load(chunk.Chunk(), chunk.length, chunk.Base(), chunk.bytes.size());
        TextureGroupInfo_RemapIndices();
        TextureGroupInfo_UpdateTextureGroupIDs();
    }
};

Setup& Bench() {
    static Setup setup;
    return setup;
}

void BM_GroupLoad(benchmark::State& state) {
    Setup& s = Bench();
    if (!s.ok) return state.SkipWithError("no context or page files");
    TextureLoadManager& m = *g_pTexLoadMan;
    for (auto _ : state) {
        m.LoadGroup(0, true, true);
        // Until the group is fetched and its requests are gone.
        while (TextureGroupInfo_GetStatus(0) != 3 || m.m_GroupRequests.m_Count || m.m_TextureRequests.m_Count) {
            if (TextureGroupInfo_GetFromIndex(0)->m_failed) return state.SkipWithError("a page failed to load");
            m.Process();
            std::this_thread::yield();
        }
        state.PauseTiming();
        m.UnloadGroup(0);
        state.ResumeTiming();
    }
}

void BM_DecodeOneThread(benchmark::State& state) {
    Setup& s = Bench();
    if (!s.ok) return state.SkipWithError("no context or page files");
    for (auto _ : state) {
        for (const std::string& name : s.names) {
            size_t size = 0;
            char* data = LoadSave::ReadBundleFile(name.c_str(), &size);
            int w = 0, h = 0;
            uint8_t* pixels = DecodePNG(data, int(size), &w, &h, false);
            benchmark::DoNotOptimize(pixels);
            KV_FREE(pixels);
            KV_FREE(data);
        }
    }
}

BENCHMARK(BM_GroupLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOneThread)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("A dynamic group of 16 1024 x 1024 PNG pages, how many times faster than one thread:",
                             true);
    reporter.AddPair("group load (workers: hardware threads - 2) vs one thread decoding", "BM_GroupLoad",
                     "BM_DecodeOneThread", 5);
    const int result = KvRunBenchmarksWithRatios(argc, argv, reporter);
    Bench().folders.RemoveFolders();
    return result;
}
