#pragma once
// PVRTC 1 texture data (2 or 4 bits a pixel, 64-bit blocks in Morton order)
// and the legacy PVR file around it, decoded to RGBA8 on the CPU.
#include <cstddef>
#include <cstdint>

#include "platform/png_file.h"  // SRgbaImage

namespace kvplatform {

// Bytes of PVRTC data for a width x height image (both powers of two; the
// block grid is at least 2 x 2 blocks).
size_t PvrtcDataSize(int width, int height, bool twoBit);
// Decodes `data` (at least PvrtcDataSize bytes) into width x height x 4
// bytes at `out`, rows in the data's order. False, with nothing written,
// when a side is not a power of two from 1 to 16384 or the data is short.
bool DecodePvrtc(const uint8_t* data, size_t size, int width, int height, bool twoBit, uint8_t* out);

// Legacy PVR header: 13 little-endian 32-bit words (52 bytes): header size
// (offset of the pixel data), height, width, mip-map count, format flags,
// data size, bits per pixel, four channel masks, the tag "PVR!", surfaces.
inline constexpr size_t kPvrHeaderBytes = 52;
// Decodes level 0 of a legacy PVR file (2 bits a pixel when the header says
// 2, else 4). False, with `out` untouched, without the tag, or when the
// sizes or the pixel data's offset do not fit the data.
bool DecodePvr(const void* data, size_t size, SRgbaImage* out);

}  // namespace kvplatform
