#pragma once
// One read-back pixel as a script value, the small result arrays of reals,
// and the byte fix-ups of grabbed 32-bit pixels.
//
//  Formats (texture format numbers) and what one pixel becomes:
//   6 rgba8unorm   real: the bytes R, G, B, A as a little-endian uint32
//   9 r16float     array [red, 0, 0, 0] from a half float
//  10 r32float     array [red, 0, 0, 0]
//  11 rgba4unorm   real packed like 6; the 16-bit value as read back holds
//                  red in bits 12-15, green 8-11, blue 4-7, alpha 0-3; each
//                  n widens to trunc(n / 15 * 255) in single precision
//  12 r8unorm      real: the byte
//  13 rg8unorm     real: the two bytes as a little-endian uint16
//  14 rgba16float  array of 4 reals from four half floats
//  15 rgba32float  array of 4 reals
#include <cstdint>

struct RValue;

// *out becomes the pixel's value; it stays the real 0 for a null pixel or a
// format not in the table (the table's formats are the surface formats,
// GR_Surface_Is_Format_Supported). Returns 1 when converted, 0 for a null
// pixel and -1 for a format not in the table.
int ConvertSurfColToRValue(const uint8_t* pixel, int format, RValue* out);

// *result becomes a new array of `count` reals.
void CreateArray(RValue* result, int count, const double* values);

// Alpha byte of width x height 4-byte pixels set to 255; nothing for a side <= 0.
void SetImageALPHA(uint8_t* pixels, int width, int height);
// First and third byte of each 4-byte pixel swapped; nothing for a side <= 0.
void ImageBGRAtoRGBA(uint8_t* pixels, int width, int height);
