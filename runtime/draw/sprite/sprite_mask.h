#pragma once
// Collision mask layout: one bit a pixel of a sprite's box, rows of whole
// bytes, the leftmost pixel in the most significant bit. These helpers serve
// the mask builders, the bit test and the readers that size stored masks.
#include <cstdint>

#include "runtime/draw/sprite/sprite.h"

namespace sprite_mask {

// Bytes a row: (int(R - L + 1) + 7) / 8; 0 for an empty or absurd box (a
// side of 2^20 pixels or more, or an edge beyond +-10^9).
int64_t Stride(const tagVXRECT& box);
// Rows: int(B - T + 1); 0 for an empty or absurd box.
int64_t Rows(const tagVXRECT& box);
// Stride x rows, in 64 bits.
int64_t Bytes(const tagVXRECT& box);

// A float safe to truncate to int: finite and well inside the int range.
inline bool Truncatable(float v) { return v > -1.0e9f && v < 1.0e9f; }

// The bit of the frame point (int(x), int(y)) in `mask`, laid out over `box`
// (`stride` and `rows` its Stride and Rows); false outside the box and for
// a box no mask can be laid over (Stride or Rows 0).
inline bool BitAt(const uint8_t* mask, const tagVXRECT& box, int64_t stride, int64_t rows, float x, float y) {
    if (stride <= 0 || rows <= 0 || !Truncatable(x) || !Truncatable(y)) return false;
    const int xi = int(x), yi = int(y);
    if (float(xi) < box.left || float(xi) > box.right || float(yi) < box.top || float(yi) > box.bottom) return false;
    const int64_t dx = int64_t(xi) - int64_t(box.left), dy = int64_t(yi) - int64_t(box.top);
    if (dx < 0 || dy < 0 || dx >= stride * 8 || dy >= rows) return false;
    return (mask[dy * stride + dx / 8] >> (7 - (dx & 7))) & 1;
}

}  // namespace sprite_mask
