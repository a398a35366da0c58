/*
 * Converts between colour numbers, byte triples and hue/saturation/value triples, and blends or
 * multiplies colours channel by channel. Colour numbers are taken apart with Red, Green and Blue
 * and rebuilt with Pack. Both conversions out of the hue form run through HSVToChannels, while
 * Color_ColorToHSV goes by way of a byte triple. No state is kept, so calls need no order.
 */
#include "runtime/core/colour.h"

#include <cmath>

namespace {

// NaN fails both comparisons and comes back unchanged.
inline float Clamp255(float x) { return x < 0.0f ? 0.0f : (x > 255.0f ? 255.0f : x); }

// int(y) truncated, clamped to [0, 255]; NaN gives 0. Clamping before the cast
// keeps out-of-range components from overflowing the conversion.
inline int TruncToByte(float y) {
    if (!(y > 0.0f)) return 0;
    if (y >= 255.0f) return 255;
    return static_cast<int>(y);
}

inline int Red(int c) { return c & 0xFF; }
inline int Green(int c) { return (c >> 8) & 0xFF; }
inline int Blue(int c) { return (c >> 16) & 0xFF; }
// Nothing is masked here: callers pass channels already in 0-255, or bits would spill into the
// neighbouring channel.
inline int Pack(int red, int green, int blue) { return red | green << 8 | blue << 16; }

// round-half-even in float, then the low 8 bits; lrintf has defined behaviour
// even for NaN or huge values (the byte is then meaningless but harmless).
inline int MergeChannel(int a, int b, float amount) {
    float mixed = static_cast<float>(a) * (1.0f - amount) + static_cast<float>(b) * amount;
    return static_cast<int>(std::lrintf(mixed) & 0xFF);
}

struct Channels {
    int red, green, blue;
};

// Splits the hue circle into six 60-degree sectors; in each, one channel holds v, one the floor p,
// and the third ramps with f. Hue 85 with saturation and value 255 gives 120 degrees, sector 2 and
// f = 0, so the result is 0, 255, 0.
Channels HSVToChannels(THSV hsv) {
    float s = hsv.saturation / 255.0f, v = hsv.value / 255.0f;
    float r, g, b;
    if (s == 0.0f) {
        r = g = b = v;
    } else {
        float h = hsv.hue * 360.0f / 255.0f;
        // Left at 360 the hue would reach the default case with f = 0, where q equals v, and full
        // saturation would give magenta instead of red.
        if (h == 360.0f) h = 0.0f;
        float sector = h / 60.0f;
        // Integer part; a sector far out of range (or NaN) takes the last case.
        int i = (sector > -1e9f && sector < 1e9f) ? static_cast<int>(sector) : 6;
        float f = sector - static_cast<float>(i);
        float p = (1.0f - s) * v, q = (1.0f - s * f) * v, t = (1.0f - s * (1.0f - f)) * v;
        switch (i) {
        case 0:
            r = v;
            g = t;
            b = p;
            break;
        case 1:
            r = q;
            g = v;
            b = p;
            break;
        case 2:
            r = p;
            g = v;
            b = t;
            break;
        case 3:
            r = p;
            g = q;
            b = v;
            break;
        case 4:
            r = t;
            g = p;
            b = v;
            break;
        default:
            r = v;
            g = p;
            b = q;
            break;
        }
    }
    // Adding 0.5 turns the truncation into rounding: a level of 0.5 gives 127.5 + 0.5 = 128.
    return {TruncToByte(r * 255.0f + 0.5f), TruncToByte(g * 255.0f + 0.5f), TruncToByte(b * 255.0f + 0.5f)};
}

}  // namespace

int Color_RGB(int first, int second, int third) {
    uint32_t c = static_cast<uint32_t>(first) << 16 | static_cast<uint32_t>(second & 0xFF) << 8 |
                 static_cast<uint32_t>(third & 0xFF);
    return static_cast<int>(c);
}

TRGB Color_ColorToRGB(int colour) {
    // The values follow TRGB's member order, blue first.
    return {static_cast<uint8_t>(Blue(colour)), static_cast<uint8_t>(Green(colour)), static_cast<uint8_t>(Red(colour))};
}

int Color_RGBToColor(TRGB rgb) { return Pack(rgb.red, rgb.green, rgb.blue); }

THSV Color_HSV(float hue, float saturation, float value) {
    return {Clamp255(hue), Clamp255(saturation), Clamp255(value)};
}

THSV Color_ColorToHSV(int colour) { return Color_RGBtoHSV(Color_ColorToRGB(colour)); }

THSV Color_RGBtoHSV(TRGB rgb) {
    float r = rgb.red / 255.0f, g = rgb.green / 255.0f, b = rgb.blue / 255.0f;
    float max = std::fmax(r, std::fmax(g, b)), min = std::fmin(r, std::fmin(g, b));
    float delta = max - min;
    float saturation = max != 0.0f ? delta / max : 0.0f;
    float hue = 0.0f;
    // A nonzero saturation implies a nonzero delta, so the divisions below never divide by zero;
    // greys keep hue 0.
    if (saturation != 0.0f) {
        if (r == max)
            hue = (g - b) * 60.0f / delta;
        else if (g == max)
            hue = (b - r) * 60.0f / delta + 120.0f;
        else
            hue = (r - g) * 60.0f / delta + 240.0f;
        // Red as the maximum with blue above green gives a negative angle: 255, 0, 255 yields -60,
        // wrapped to 300 and stored as 212.5.
        if (hue < 0.0f) hue += 360.0f;
    }
    return {Clamp255(hue * 255.0f / 360.0f), Clamp255(saturation * 255.0f), Clamp255(max * 255.0f)};
}

int Color_HSVToColor(THSV hsv) {
    Channels c = HSVToChannels(hsv);
    return Pack(c.red, c.green, c.blue);
}

TRGB Color_HSVToRGB(THSV hsv) {
    Channels c = HSVToChannels(hsv);
    return {static_cast<uint8_t>(c.blue), static_cast<uint8_t>(c.green), static_cast<uint8_t>(c.red)};
}

// With channels 0 and 200, amount 2 gives 400, whose low byte is 144.
int Color_Merge(int a, int b, float amount) {
    return Pack(MergeChannel(Red(a), Red(b), amount), MergeChannel(Green(a), Green(b), amount),
                MergeChannel(Blue(a), Blue(b), amount));
}

TRGB Color_MergeRGB(TRGB a, TRGB b, float amount) {
    return {static_cast<uint8_t>(MergeChannel(a.blue, b.blue, amount)),
            static_cast<uint8_t>(MergeChannel(a.green, b.green, amount)),
            static_cast<uint8_t>(MergeChannel(a.red, b.red, amount))};
}

int Color_Multiply(int a, int b) {
    // 255 leaves the other channel unchanged; 128 * 128 / 255 gives 64. No quotient exceeds 255,
    // so Pack's range holds.
    return Pack(Red(a) * Red(b) / 255, Green(a) * Green(b) / 255, Blue(a) * Blue(b) / 255);
}
