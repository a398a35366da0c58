#pragma once
// Collision mask layout: one bit a pixel of a sprite's box, rows of whole
// bytes, the leftmost pixel in the most significant bit. These helpers serve
// the mask builders, the bit test and the readers that size stored masks.
#include <cstdint>

struct tagVXRECT;

namespace sprite_mask {

// Bytes a row: (int(R - L + 1) + 7) / 8; 0 for an empty or absurd box.
int64_t Stride(const tagVXRECT& box);
// Rows: int(B - T + 1); 0 for an empty or absurd box.
int64_t Rows(const tagVXRECT& box);
// Stride x rows, in 64 bits.
int64_t Bytes(const tagVXRECT& box);

// A float safe to truncate to int: finite and well inside the int range.
inline bool Truncatable(float v) { return v > -1.0e9f && v < 1.0e9f; }

}  // namespace sprite_mask
