// sprite_add of a 1024 x 1024 PNG strip of 16 frames from a file (read,
// decoded, cut into frames with their textures and boxes, then deleted)
// against libpng decoding the same file into RGBA alone. The summary prints
// our time over libpng's.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/support/gl_device.h"
#include "runtime/draw/sprite/sprite_add.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/image_write.h"
#include "tests/support/save_and_game_folders.h"

namespace {

// Writes a generated PNG strip into a temporary game folder once, then times loading it as a
// sprite against decoding the same file with libpng. Both benchmarks go through Bench(), whose
// constructor prepares the device, the folders and the file, and both skip with an error unless it
// finished. main removes the folders after the last run.
constexpr int kSide = 1024, kFrames = 16;

struct Setup {
    kvtest::SaveAndGameFolders folders;
    std::vector<uint8_t> file;
    // Set only by the constructor's last step, so a failure at any earlier one leaves it false.
    bool ok = false;

    Setup() {
        if (!StartBenchDevice(64) || !folders.CreateFolders("kvbenchspriteadd")) return;
        Sprite_Init();
        // Frames with clear margins (trimmed), smooth areas and some noise.
        std::vector<uint32_t> pixels(size_t(kSide) * kSide, 0);
        uint32_t x = 12345;
        const int fw = kSide / kFrames;
        for (int y = 64; y < kSide - 64; ++y)
            for (int c = 0; c < kSide; ++c) {
                // Frames are 1024 / 16 = 64 wide. Columns 0 to 3 and 60 to 63 of each stay clear,
                // as do the top and bottom 64 rows, leaving a box of 56 x 896.
                if (c % fw < 4 || c % fw >= fw - 4) continue;
                // A 32-bit generator that wraps on overflow. Its top four bits add 0 to 15 to the
                // lowest byte; at c = 100, y = 200 the three colour bytes are 25 plus that noise,
                // 50 and 37.
                x = x * 1664525u + 1013904223u;
                pixels[size_t(y) * kSide + size_t(c)] =
                    uint32_t(c / 4 + (x >> 28)) | uint32_t(y / 4) << 8 | uint32_t((c + y) / 8) << 16 | 0xFF000000u;
            }
        const std::string path = folders.game + "strip.png";
        if (!WritePNGFile(path.c_str(), pixels.data(), kSide, kSide)) return;
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ok = !file.empty();
    }
};

Setup& Bench() {
    static Setup setup;
    return setup;
}

void BM_SpriteAdd(benchmark::State& state) {
    if (!Bench().ok) return state.SkipWithError("no context or strip file");
    for (auto _ : state) {
        const int index = Sprite_Add("strip.png", kFrames, false, false, false, false, 0, 0, false);
        if (index < 0) return state.SkipWithError("sprite_add failed");
        // Deleting is left out of the timing, but is done each time so that sprites and textures
        // do not pile up over the iterations.
        state.PauseTiming();
        Sprite_Delete(index);
        state.ResumeTiming();
    }
}

void BM_LibpngDecode(benchmark::State& state) {
    if (!Bench().ok) return state.SkipWithError("no context or strip file");
    const std::string path = Bench().folders.game + "strip.png";
    for (auto _ : state) {
        // The file read too, as sprite_add reads it.
        std::ifstream in(path, std::ios::binary);
        // The extra brackets round the first iterator keep this from being parsed as a function
        // declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        // Set after the header is read, because that call fills in the file's own format. The
        // buffer size depends on it too: 1024 * 1024 * 4 = 4,194,304 bytes.
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
        benchmark::DoNotOptimize(rgba.data());
    }
}

BENCHMARK(BM_SpriteAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("sprite_add of a 1024 x 1024 16-frame PNG strip, ours over libpng decoding it alone:");
    reporter.AddPair("sprite_add (file, 16 frames) vs libpng decode", "BM_SpriteAdd", "BM_LibpngDecode", 1.5);
    // The result is kept so that the clean-up below runs before main returns.
    const int result = KvRunBenchmarksWithRatios(argc, argv, reporter);
    Sprite_Init();
    Bench().folders.RemoveFolders();
    return result;
}
