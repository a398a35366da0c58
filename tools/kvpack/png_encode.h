#pragma once
// RGBA pixels (rows top first) as the bytes of an 8-bit RGBA PNG file.
#include <cstdint>
#include <vector>

namespace kvpack {

bool EncodePngRGBA(const uint8_t* pixels, int width, int height, std::vector<uint8_t>& out);

}  // namespace kvpack
