#include "platform/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace kvplatform {

bool ReadPng(const void* data, size_t size, SRgbaImage* out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (data == nullptr || size == 0 || !png_image_begin_read_from_memory(&image, data, size)) return false;
    if (image.width == 0 || image.height == 0 || image.width > unsigned(kPngMaxSide) ||
        image.height > unsigned(kPngMaxSide)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out->width = int(image.width);
    out->height = int(image.height);
    out->pixels = std::move(pixels);
    return true;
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
    const bool ok = png_image_write_to_file(&image, path, 0, pixels, 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace kvplatform
