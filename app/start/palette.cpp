// The palette and the highlight shades (palette.h P1-P4) on the runtime's
// colour functions, each argument passing through single precision as the
// drawing built-ins take it.
#include "app/start/palette.h"

#include <cmath>

#include "runtime/core/colour.h"

namespace tavrin {

namespace {

constexpr int kWhite = 16777215;
constexpr int kMiddleGrey = 8421504;
constexpr int kPureBlue = 16711680;

// make_color_hsv(hue, saturation, value).
int MakeHsv(double hue, double saturation, double value) {
    return Color_HSVToColor(Color_HSV(float(hue), float(saturation), float(value)));
}

}  // namespace

Palette PaletteFor(bool dark, int accent) {
    Palette p{};
    p.accentSaturation = 150;
    p.accentValue = dark ? 130 : 95;
    const double hue = Color_ColorToHSV(accent).hue;
    p.accent = MakeHsv(hue, p.accentSaturation, p.accentValue);
    if (dark) {
        p.primary = 2236962;
        p.primaryInverse = Color_Merge(kWhite, kMiddleGrey, 0.25f);
        p.blue = Color_Merge(kPureBlue, kWhite, 0.4f);
        p.alphaHighlight = 0.2;
        p.tintBackground = true;
    } else {
        p.primary = kWhite;
        p.primaryInverse = 0;
        p.blue = kPureBlue;
        p.alphaHighlight = 0.1;
        p.tintBackground = false;
    }
    return p;
}

int InitialAccent() { return MakeHsv(135, 150, 95); }

int ShadeOf(int colour, double k) {
    const double r = colour & 0xFF, g = colour >> 8 & 0xFF, b = colour >> 16 & 0xFF;
    const double brightness = std::sqrt(0.299 * r * r + 0.587 * g * g + 0.114 * b * b);
    const THSV hsv = Color_ColorToHSV(colour);
    return MakeHsv(hsv.hue, hsv.saturation, double(hsv.value) - k * (255 - brightness));
}

}  // namespace tavrin
