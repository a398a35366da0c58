#pragma once
// The palette of the light and dark appearance, and the highlight shades of
// item colours. Colours are 24-bit numbers with red in the lowest byte
// (0xBBGGRR); saturation and value are on the 0-255 scales of make_color_hsv.
//
//  P1. Light: primary white, its contrast black, accent saturation 150 and
//      value 95, link blue 0xFF0000, highlight alpha 0.1; the "Background"
//      layer keeps its tint.
//  P2. Dark: primary 0x222222, its contrast merge_colour(white, 0x808080,
//      0.25) = 0xDFDFDF, accent saturation 150 and value 130, link blue
//      merge_colour(0xFF0000, white, 0.4) = 0xFF6666, highlight alpha 0.2;
//      the current room's "Background" layer is tinted with primary.
//  P3. The accent keeps only its hue: make_color_hsv(colour_get_hue(accent),
//      150, the mode's value).
//  P4. A highlight shade lowers the colour's value by k × (255 − P), P being
//      the perceived brightness sqrt(0.299 R² + 0.587 G² + 0.114 B²), hue
//      and saturation kept; k is 0.3 for the selected shade and 0.6 for the
//      darker one. White stays white; a value below 0 gives black.
// Every step is the runtime's own colour arithmetic (the built-ins' single
// precision included), so these agree with the drawing built-ins exactly.

namespace tavrin {

struct Palette {
    int primary;
    int primaryInverse;
    double accentSaturation;
    double accentValue;
    int accent;
    int blue;
    double alphaHighlight;
    bool tintBackground;  // P2: tint the room layer "Background" with primary
};

// P1-P3 for the dark-mode setting and the current accent colour.
Palette PaletteFor(bool dark, int accent);
// The accent before any choice: make_color_hsv(135, 150, 95).
int InitialAccent();

// P4.
inline constexpr double kShadeSelected = 0.3;
inline constexpr double kShadeSelectedDarker = 0.6;
int ShadeOf(int colour, double k);
inline int ColorSelected(int colour) { return ShadeOf(colour, kShadeSelected); }
inline int ColorSelectedDarker(int colour) { return ShadeOf(colour, kShadeSelectedDarker); }

}  // namespace tavrin
