// gif_add_surface of a 640 x 480 surface, then encoding the file
// (gif_open, gif_add_surface, gif_save_buffer), with the fixed palette and
// quantised, against giflib encoding the same finished raster alone (its
// low-level calls into memory). The summary prints our time over giflib's.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/buffer/buffer_graphics.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/buffer/gif_functions.h"
#include "runtime/buffer/gif_writer.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/neuquant.h"

namespace {

// Compares two routes from one synthetic picture to a GIF in memory. The runtime route calls the
// script-level GIF functions, which reach the pixels through stub callbacks that main installs in
// g_BufferGraphics, so no graphics device is started. The giflib route receives palette indices
// prepared before its timed loop, so it times encoding alone. On both routes benchmark argument 0
// selects the fixed palette and 1 the quantised one, and the reporter pairs the runs by those
// suffixes.
constexpr int kWidth = 640, kHeight = 480;

// A picture with smooth areas, edges and some noise, red in the lowest byte.
const std::vector<uint32_t>& Pixels() {
    static std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p;
        uint32_t x = 12345;
        for (int y = 0; y < kHeight; ++y)
            for (int c = 0; c < kWidth; ++c) {
                // The unsigned arithmetic wraps modulo 2^32 from a fixed seed, so each run gets
                // the same picture. The top three bits give noise from 0 to 7.
                x = x * 1664525u + 1013904223u;
                const int noise = int(x >> 29);
                const bool box = (c / 80 + y / 60) % 3 == 0;
                // The mask makes bright values wrap instead of clamping: at c = 639 the ramp gives
                // 254, and noise 7 makes 261, stored as 5. These jumps add hard edges inside the
                // smooth areas.
                const int r = box ? 200 : (c * 255 / kWidth + noise) & 0xFF;
                const int g = box ? 40 : (y * 255 / kHeight) & 0xFF;
                const int b = ((c + y) / 4 + noise) & 0xFF;
                p.push_back(uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u);
            }
        return p;
    }();
    return pixels;
}

bool SurfaceGet(int, SBufferSurface* out) {
    out->width = kWidth;
    out->height = kHeight;
    out->colourTexture = 1;
    return true;
}
int TextureFormat(int) { return 6; }
// Ignores the position and copies from the start of Pixels(), so it fits only a request for the
// whole picture: a larger area would read past the vector, and another width would shift the rows.
// Each call returns a new block and keeps no pointer to it.
unsigned char* GrabRect(int, int, int, int width, int height) {
    auto* block = static_cast<unsigned char*>(KV_ALLOC_NOCLEAR(size_t(width) * height * 4));
    std::memcpy(block, Pixels().data(), size_t(width) * height * 4);
    return block;
}

RValue Real(double d) {
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

void BM_GifAddSurface(benchmark::State& state) {
    const bool quantise = state.range(0) == 1;
    RValue args[6] = {Real(0), Real(1), Real(4), Real(0), Real(0), Real(quantise ? 1 : 0)};
    // Turns the second argument from a real into a reference, with 1 in the low 32 bits of the
    // payload and 0x8000004 in the high ones. SurfaceGet accepts whatever id arrives.
    args[1].v64 = (uint64_t(0x8000004) << 32) | 1;
    args[1].kind = VALUE_REF;
    for (auto _ : state) {
        RValue result = Real(0);
        RValue size[2] = {Real(kWidth), Real(kHeight)};
        F_GifOpen(result, nullptr, nullptr, 2, size);
        // Each iteration opens its own GIF, so the handle in the reused argument array must be
        // replaced before the frame is added.
        args[0] = Real(result.val);
        F_GifAddSurface(result, nullptr, nullptr, 6, args);
        if (result.val != 0) state.SkipWithError("no frame added");
        RValue handle = args[0];
        F_GifSaveBuffer(result, nullptr, nullptr, 1, &handle);
        benchmark::DoNotOptimize(GetIBuffer(int(result.val))->m_usedSize);
        // The size is read before this call because the buffer is gone afterwards. Freeing it in
        // each iteration keeps finished files from piling up, and its cost is part of the measured
        // time.
        FreeIBuffer(int(result.val));
    }
}

// The raster and palette our writer makes for the picture.
void FinishedRaster(bool quantise, std::vector<GifByteType>& raster, GifColorType palette[256]) {
    const std::vector<uint32_t>& p = Pixels();
    raster.resize(p.size());
    if (!quantise) {
        for (int i = 0; i < 256; ++i) gif::FixedColour(i, palette[i].Red, palette[i].Green, palette[i].Blue);
        for (size_t i = 0; i < p.size(); ++i)
            raster[i] = GifByteType(gif::FixedIndex(p[i] & 0xFF, (p[i] >> 8) & 0xFF, (p[i] >> 16) & 0xFF));
        return;
    }
    // The quantiser needs its pixels before Init, and its colours and mappings are read only after
    // that. Map is given blue first here, while FixedIndex above takes red first.
    NeuQuant q(30);
    q.SetPixels(p.data(), kWidth, kHeight);
    q.Init();
    for (int i = 0; i < 256; ++i) q.Colour(i, palette[i].Red, palette[i].Green, palette[i].Blue);
    for (size_t i = 0; i < p.size(); ++i)
        raster[i] = GifByteType(q.Map((p[i] >> 16) & 0xFF, (p[i] >> 8) & 0xFF, p[i] & 0xFF));
}

// giflib hands back the vector given to EGifOpen through UserData. Returning the full count
// reports success; a smaller number would count as a write error.
int WriteToVector(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<GifByteType>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

void BM_GiflibEncode(benchmark::State& state) {
    std::vector<GifByteType> raster;
    GifColorType palette[256];
    FinishedRaster(state.range(0) == 1, raster, palette);
    std::vector<GifByteType> out;
    // clear() keeps this capacity between iterations, so output up to 1 MiB is never held up by
    // the vector growing.
    out.reserve(1 << 20);
    for (auto _ : state) {
        out.clear();
        int error = 0;
        GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
        ColorMapObject* map = GifMakeMapObject(256, palette);
        EGifSetGifVersion(gif, true);
        EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
        // The same map is written twice, as the global and as the local palette, which adds 768
        // bytes of colours each time. giflib works on its own copies, so the map made here still
        // has to be freed after the file is closed.
        EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, map);
        for (int y = 0; y < kHeight; ++y) EGifPutLine(gif, raster.data() + y * kWidth, kWidth);
        EGifCloseFile(gif, &error);
        GifFreeMapObject(map);
        benchmark::DoNotOptimize(out.size());
    }
}

BENCHMARK(BM_GifAddSurface)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiflibEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    InitBufferLocks();
    g_BufferGraphics.surfaceGet = SurfaceGet;
    g_BufferGraphics.textureFormat = TextureFormat;
    g_BufferGraphics.grabRect = GrabRect;
    benchmark::Initialize(&argc, argv);
    KvRatioReporter reporter("gif_add_surface and encoding of 640 x 480 over giflib encoding the raster alone:");
    reporter.AddPair("fixed palette", "BM_GifAddSurface/0", "BM_GiflibEncode/0", 1.5);
    // The names must equal the registered name plus its argument. This pair has a looser figure
    // than the fixed one because only the runtime side quantises within the timed loop.
    reporter.AddPair("quantised", "BM_GifAddSurface/1", "BM_GiflibEncode/1", 6);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
