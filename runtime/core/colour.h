#pragma once
// Colour numbers, byte triples and hue/saturation/value triples.
// A colour number is 0xBBGGRR: red in bits 0-7, green 8-15, blue 16-23; these
// functions never produce an alpha byte.
#include <cstdint>

// Bytes in the order blue, green, red: packed first-byte-lowest it reads
// 0xRRGGBB, the reverse of a colour number.
struct TRGB {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
};
static_assert(sizeof(TRGB) == 3);

// Each component on a 0-255 scale; a hue of 255 is a full turn (360 degrees).
struct THSV {
    float hue;
    float saturation;
    float value;
};

// first << 16 | (second & 0xFF) << 8 | (third & 0xFF); `first` is not masked.
int Color_RGB(int first, int second, int third);
TRGB Color_ColorToRGB(int colour);
int Color_RGBToColor(TRGB rgb);

// Components clamped to [0, 255].
THSV Color_HSV(float hue, float saturation, float value);
THSV Color_ColorToHSV(int colour);
THSV Color_RGBtoHSV(TRGB rgb);
int Color_HSVToColor(THSV hsv);
TRGB Color_HSVToRGB(THSV hsv);

// Per channel: round-half-even(a * (1 - amount) + b * amount) in single
// precision, low 8 bits kept (amounts outside [0, 1] wrap, they are not clamped).
int Color_Merge(int a, int b, float amount);
TRGB Color_MergeRGB(TRGB a, TRGB b, float amount);

// Per channel a * b / 255, truncated.
int Color_Multiply(int a, int b);
