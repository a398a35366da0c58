#pragma once
// PNG files as 8-bit RGBA pixels, top row first, rows tightly packed (read
// by the graphics back end's PNG decoder: any PNG colour type reads as RGBA).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvplatform {

struct SRgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width x height x 4
};

// Largest side read; bigger images are refused before any pixel memory.
inline constexpr int kPngMaxSide = 16384;

// False (and `out` untouched) for anything but a whole, valid PNG of at most
// kPngMaxSide a side.
bool ReadPng(const void* data, size_t size, SRgbaImage* out);
bool ReadPngFile(const char* path, SRgbaImage* out);
// Writes `pixels` (width x height x 4, top row first); false when the file
// could not be written.
bool WritePngFile(const char* path, int width, int height, const uint8_t* pixels);

}  // namespace kvplatform
