/*
 * Turns one raw pixel into a script value, a real or an array of four reals depending on the
 * format number, and patches alpha or channel order in blocks of 4-byte pixels.
 * ConvertSurfColToRValue reads multi-byte values through memcpy, so the pixel pointer needs no
 * alignment, and passes float formats on to CreateArray. The block functions work in place and
 * share PixelCount, which makes a non-positive side an empty loop.
 */
#include "runtime/gfx/surface_pixels.h"

#include <cstring>
#include <utility>

#include "runtime/buffer/buffer.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"

namespace {

float Half(const uint8_t* p) {
    uint16_t h;
    std::memcpy(&h, p, 2);
    const uint32_t bits = half_to_float(h);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

float Single(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Divides before multiplying and then truncates, so 0 gives 0 and 15 gives 255.
uint32_t Widen4(uint32_t n) { return uint32_t(float(n) / 15.0f * 255.0f); }

// Pixels of a positive-sized block, or 0.
size_t PixelCount(int width, int height) { return width > 0 && height > 0 ? size_t(width) * size_t(height) : 0; }

}  // namespace

int ConvertSurfColToRValue(const uint8_t* pixel, int format, RValue* out) {
    VXSetReal(out, 0);
    if (pixel == nullptr) return 0;
    switch (format) {
    case 6: {
        uint32_t v;
        std::memcpy(&v, pixel, 4);
        VXSetReal(out, double(v));
        return 1;
    }
    case 9:
    case 10: {
        const double values[4] = {format == 9 ? Half(pixel) : Single(pixel), 0, 0, 0};
        CreateArray(out, 4, values);
        return 1;
    }
    case 11: {
        uint16_t v;
        std::memcpy(&v, pixel, 2);
        // The shift binds tighter than the mask. 0xF00F gives r = 255, g = 0, b = 0, a = 255,
        // packed as 0xFF0000FF.
        const uint32_t r = Widen4(v >> 12 & 15), g = Widen4(v >> 8 & 15), b = Widen4(v >> 4 & 15), a = Widen4(v & 15);
        VXSetReal(out, double(r | g << 8 | b << 16 | a << 24));
        return 1;
    }
    case 12:
        VXSetReal(out, pixel[0]);
        return 1;
    case 13:
        VXSetReal(out, double(pixel[0] | pixel[1] << 8));
        return 1;
    case 14:
    case 15: {
        double values[4];
        // Channels are 2 bytes apart for format 14 and 4 bytes apart for format 15, so the pixel
        // must have 8 or 16 readable bytes.
        for (int i = 0; i < 4; ++i) values[i] = format == 14 ? Half(pixel + 2 * i) : Single(pixel + 4 * i);
        CreateArray(out, 4, values);
        return 1;
    }
    default:
        return -1;
    }
}

void CreateArray(RValue* result, int count, const double* values) {
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    ARRAY_SetCapacity(array, count);
    for (int i = 0; i < count; ++i) {
        array->m_Array[i].val = values[i];
        array->m_Array[i].kind = VALUE_REAL;
    }
    array->length = count;
    VXSetArray(result, array);
}

void SetImageALPHA(uint8_t* pixels, int width, int height) {
    const size_t n = PixelCount(width, height);
    for (size_t i = 0; i < n; ++i) pixels[i * 4 + 3] = 255;
}

void ImageBGRAtoRGBA(uint8_t* pixels, int width, int height) {
    const size_t n = PixelCount(width, height);
    for (size_t i = 0; i < n; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}
