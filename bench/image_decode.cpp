// Decoding a 1024 x 1024 texture from memory: our PNG and JPEG readers
// (bounds checks, size limit, memory-manager pixels) against libpng and
// libjpeg-turbo alone (their plain memory decode into a malloc'd RGBA array).
// The summary prints our time over the library's.
#include <benchmark/benchmark.h>
#include <png.h>
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/image_jpeg.h"
#include "runtime/gfx/image_png.h"

namespace {

// Rgba() makes one picture, PngFile() and JpegFile() each compress it once, and two benchmarks per
// format decode the same bytes. These inputs are function-local statics fetched before the timing
// loop, so making them is not timed. A timed pass covers decoding, allocating the pixels and
// freeing them, on both sides of a pair. main then pairs the benchmarks by their registered names.
constexpr int kSide = 1024;

// A picture with smooth areas, edges, some noise and varied alpha.
const std::vector<uint8_t>& Rgba() {
    static std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p;
        uint32_t x = 12345;
        for (int y = 0; y < kSide; ++y)
            for (int c = 0; c < kSide; ++c) {
                // The start value is fixed, so each run compresses the same picture. The top four
                // bits of the generator give noise from 0 to 15; the multiplication may wrap,
                // which uint32_t defines.
                x = x * 1664525u + 1013904223u;
                const int noise = int(x >> 28);
                // Tiles are 128 wide and 96 high, and one in three is a box: at y = 0, c = 0 gives
                // 0 (box), c = 128 gives 1 (not) and c = 384 gives 3 (box again).
                const bool box = (c / 128 + y / 96) % 3 == 0;
                // The cast wraps sums above 255: c = 1020 with noise 3 makes 258, stored as 2.
                p.push_back(uint8_t(box ? 200 : (c / 4 + noise)));
                p.push_back(uint8_t(box ? 40 : y / 4));
                p.push_back(uint8_t((c + y) / 8 + noise));
                p.push_back(uint8_t(box ? 255 : 128 + (c ^ y) % 128));
            }
        return p;
    }();
    return pixels;
}

const std::vector<uint8_t>& PngFile() {
    static std::vector<uint8_t> file = [] {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = kSide;
        image.height = kSide;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // A null buffer makes libpng report the size needed without storing anything; the second
        // call fills a buffer of that size. Row stride 0 means tightly packed rows.
        png_image_write_to_memory(&image, nullptr, &size, 0, Rgba().data(), 0, nullptr);
        std::vector<uint8_t> out(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, Rgba().data(), 0, nullptr);
        out.resize(size);
        return out;
    }();
    return file;
}

const std::vector<uint8_t>& JpegFile() {
    static std::vector<uint8_t> file = [] {
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // With out null and size 0 the library allocates the buffer with malloc and enlarges it as
        // needed. The caller owns it, hence the std::free after the copy.
        jpeg_mem_dest(&info, &out, &size);
        info.image_width = kSide;
        info.image_height = kSide;
        info.input_components = 4;
        // Must precede jpeg_set_defaults, which chooses the file's colour space from it. JPEG
        // stores no alpha, so the fourth byte of each pixel is dropped.
        info.in_color_space = JCS_EXT_RGBA;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<uint8_t*>(Rgba().data()) + size_t(info.next_scanline) * kSide * 4;
            jpeg_write_scanlines(&info, &row, 1);
        }
        // Flushes the last data and sets out and size, so the bytes can be copied only after this.
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::vector<uint8_t> bytes(out, out + size);
        std::free(out);
        return bytes;
    }();
    return file;
}

void BM_OursPng(benchmark::State& state) {
    const std::vector<uint8_t>& file = PngFile();
    for (auto _ : state) {
        int w = 0, h = 0;
        uint8_t* pixels = DecodePNG(file.data(), int(file.size()), &w, &h, false);
        if (pixels == nullptr) state.SkipWithError("no pixels");
        benchmark::DoNotOptimize(pixels);
        FreeDecodedImage(pixels);
    }
}

// The read position for ReadMemory, which moves data forward and lowers left by the same count.
struct SMemoryInput {
    const uint8_t* data;
    size_t left;
};

void ReadMemory(png_structp png, png_bytep out, size_t count) {
    auto* in = static_cast<SMemoryInput*>(png_get_io_ptr(png));
    // png_error does not return, so a short input never reaches the copy or the subtraction, where
    // left would wrap.
    if (count > in->left) png_error(png, "end of data");
    std::memcpy(out, in->data, count);
    in->data += count;
    in->left -= count;
}

void BM_LibpngPng(benchmark::State& state) {
    const std::vector<uint8_t>& file = PngFile();
    for (auto _ : state) {
        SMemoryInput input{file.data(), file.size()};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_read_fn(png, &input, ReadMemory);
        png_read_info(png, info);
        const size_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
        auto* pixels = static_cast<uint8_t*>(std::malloc(w * h * 4));
        std::vector<png_bytep> rows(h);
        // No conversions are requested, so rows come in the file's own format. PngFile() writes
        // 8-bit RGBA, which fits four bytes a pixel: row 2 starts at byte 8192.
        for (size_t y = 0; y < h; ++y) rows[y] = pixels + y * w * 4;
        png_read_image(png, rows.data());
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
}

void BM_OursJpeg(benchmark::State& state) {
    const std::vector<uint8_t>& file = JpegFile();
    for (auto _ : state) {
        int w = 0, h = 0;
        uint8_t* pixels = DecodeJPEG(file.data(), int(file.size()), &w, &h, nullptr, 0);
        if (pixels == nullptr) state.SkipWithError("no pixels");
        benchmark::DoNotOptimize(pixels);
        FreeDecodedImage(pixels);
    }
}

void BM_LibjpegJpeg(benchmark::State& state) {
    const std::vector<uint8_t>& file = JpegFile();
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), file.size());
        jpeg_read_header(&info, TRUE);
        // jpeg_read_header sets a default here, so the choice must come after it and before
        // jpeg_start_decompress.
        info.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&info);
        // The output size is valid only once decompression has started.
        const size_t w = info.output_width, h = info.output_height;
        auto* pixels = static_cast<uint8_t*>(std::malloc(w * h * 4));
        while (info.output_scanline < h) {
            JSAMPROW row = pixels + size_t(info.output_scanline) * w * 4;
            // Advances output_scanline, which both ends the loop and selects the next row.
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
}

BENCHMARK(BM_OursPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    KvRatioReporter reporter("Decoding a 1024 x 1024 image, ours over the library alone:");
    reporter.AddPair("PNG (RGBA)", "BM_OursPng", "BM_LibpngPng", 1.1);
    reporter.AddPair("JPEG (colour, to RGBA)", "BM_OursJpeg", "BM_LibjpegJpeg", 1.1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
