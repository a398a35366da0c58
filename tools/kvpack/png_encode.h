#pragma once
// Pixels (rows top first) as the bytes of an 8-bit PNG file.
#include <cstdint>
#include <vector>

namespace kvpack {

// RGBA pixels, 4 bytes each.
bool EncodePngRGBA(const uint8_t* pixels, int width, int height, std::vector<uint8_t>& out);
// One alpha byte a pixel of white (a font page): written as grey and alpha,
// which readers give back as white RGBA.
bool EncodePngWhiteAlpha(const uint8_t* alpha, int width, int height, std::vector<uint8_t>& out);

}  // namespace kvpack
