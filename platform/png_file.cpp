/*
 * Converts between PNG data and plain RGBA pixels. Reading a file gathers all its bytes and hands
 * them to the in-memory reader, which uses the runtime's decoder; writing goes straight through
 * libpng's simplified interface.
 */
#include "platform/png_file.h"

#include "runtime/gfx/image_png.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace kvplatform {

bool ReadPng(const void* data, size_t size, SRgbaImage* out) {
    // The decoder takes the length as an int, so longer data is refused before the cast.
    if (data == nullptr || size == 0 || size > size_t(INT32_MAX)) return false;
    vxPNGFile record;
    record.maxSide = kPngMaxSide;
    int width = 0, height = 0;
    uint8_t* pixels = ReadPNGFileCustomContext(&record, data, int(size), &width, &height, false);
    if (pixels != nullptr) {
        out->width = width;
        out->height = height;
        out->pixels.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    }
    // Runs after success and failure alike, which is why the pixels are copied into `out` first.
    FreePNG(&record, true);
    return pixels != nullptr;
}

bool ReadPngFile(const char* path, SRgbaImage* out) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // An empty file gets this far and is refused by ReadPng for its size of 0.
    return !failed && ReadPng(bytes.data(), bytes.size(), out);
}

bool WritePngFile(const char* path, int width, int height, const uint8_t* pixels) {
    if (width <= 0 || height <= 0) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng that the rows are tightly packed.
    const bool ok = png_image_write_to_file(&image, path, 0, pixels, 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace kvplatform
