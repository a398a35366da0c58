// The palette of both modes and the highlight shades, against the mode table
// and against Python's colorsys doing the same steps in double precision.
#include "app/start/palette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/colour.h"
#include "tests/support/python_oracle.h"

namespace {

int Channel(int colour, int shift) { return colour >> shift & 0xFF; }

// A fixed spread of colours: the corners and greys, then pseudo-random ones.
std::vector<int> SampleColours() {
    std::vector<int> colours = {0x000000, 0xFFFFFF, 0x808080, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456,
                                0xFEDCBA, 0x010101, 0xFEFEFE, 0x7F7F80, 0x00FFFF, 0xFF00FF, 0xFFFF00};
    uint32_t state = 12345;
    for (int i = 0; i < 600; ++i) {
        state = state * 1664525u + 1013904223u;
        colours.push_back(int(state >> 8 & 0xFFFFFF));
    }
    return colours;
}

// Python's answer for each line "colour k": the channels of
// make_color_hsv(hue, saturation, value - k (255 - P)) in double precision,
// rounded half up as the runtime rounds a channel.
const char* const kShadeOracle = R"(
import sys, colorsys, math
for line in sys.stdin:
    c, k = line.split()
    c = int(c); k = float(k)
    r, g, b = c & 255, c >> 8 & 255, c >> 16 & 255
    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    p = math.sqrt(0.299 * r * r + 0.587 * g * g + 0.114 * b * b)
    nv = min(max(v * 255 - k * (255 - p), 0), 255)
    out = colorsys.hsv_to_rgb(h, s, nv / 255)
    print(*[min(max(int(x * 255 + 0.5), 0), 255) for x in out])
)";

TEST(Palette, ModeTable) {
    const int accent = tavrin::InitialAccent();
    const tavrin::Palette light = tavrin::PaletteFor(false, accent);
    EXPECT_EQ(light.primary, 0xFFFFFF);
    EXPECT_EQ(light.primaryInverse, 0x000000);
    EXPECT_EQ(light.blue, 0xFF0000);
    EXPECT_EQ(light.alphaHighlight, 0.1);
    EXPECT_EQ(light.accentSaturation, 150);
    EXPECT_EQ(light.accentValue, 95);
    EXPECT_FALSE(light.tintBackground);

    const tavrin::Palette dark = tavrin::PaletteFor(true, accent);
    EXPECT_EQ(dark.primary, 0x222222);
    EXPECT_EQ(dark.primaryInverse, 0xDFDFDF);
    EXPECT_EQ(dark.blue, 0xFF6666);
    EXPECT_EQ(dark.alphaHighlight, 0.2);
    EXPECT_EQ(dark.accentSaturation, 150);
    EXPECT_EQ(dark.accentValue, 130);
    EXPECT_TRUE(dark.tintBackground);
}

TEST(Palette, AccentKeepsOnlyItsHue_AgreesWithColorsys) {
    // Any chosen colour comes back with saturation 150 and the mode's value.
    std::string input;
    std::vector<std::pair<int, int>> got;  // light, dark
    for (const int c : SampleColours()) {
        input += std::to_string(c) + "\n";
        got.emplace_back(tavrin::PaletteFor(false, c).accent, tavrin::PaletteFor(true, c).accent);
    }
    const std::string expected = kvtest::Python(R"(
import sys, colorsys
for line in sys.stdin:
    c = int(line)
    r, g, b = c & 255, c >> 8 & 255, c >> 16 & 255
    h = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)[0]
    for v in (95, 130):
        out = colorsys.hsv_to_rgb(h, 150 / 255, v / 255)
        print(*[int(x * 255 + 0.5) for x in out], end=' ')
    print()
)",
                                                input);
    std::istringstream lines(expected);
    for (const auto& [light, dark] : got) {
        for (const int colour : {light, dark}) {
            int r, g, b;
            lines >> r >> g >> b;
            // Single against double precision: a channel may land one step away.
            EXPECT_LE(std::abs(Channel(colour, 0) - r), 1) << colour;
            EXPECT_LE(std::abs(Channel(colour, 8) - g), 1) << colour;
            EXPECT_LE(std::abs(Channel(colour, 16) - b), 1) << colour;
        }
    }
    // The accent before any choice: hue 135, saturation 150, value 95.
    EXPECT_EQ(tavrin::InitialAccent(), tavrin::PaletteFor(false, tavrin::InitialAccent()).accent);
}

TEST(Palette, SwitchingModesKeepsTheHue) {
    // Back and forth many times: the hue moves only by the rounding through
    // 8-bit channels, never drifting away.
    for (const int chosen : {tavrin::InitialAccent(), 0x3366CC, 0x10E0A0, 0xC02040}) {
        const float hue = Color_ColorToHSV(chosen).hue;
        int accent = chosen;
        for (int i = 0; i < 20; ++i) {
            accent = tavrin::PaletteFor(i % 2 == 0, accent).accent;
            EXPECT_NEAR(Color_ColorToHSV(accent).hue, hue, 2.0) << chosen << " after " << i + 1;
            EXPECT_NEAR(Color_ColorToHSV(accent).saturation, 150, 1.5);
            EXPECT_NEAR(Color_ColorToHSV(accent).value, i % 2 == 0 ? 130 : 95, 0.5);
        }
    }
}

TEST(Palette, Shades_AgreeWithColorsys) {
    std::string input;
    std::vector<int> got;
    for (const int c : SampleColours())
        for (const double k : {tavrin::kShadeSelected, tavrin::kShadeSelectedDarker}) {
            input += std::to_string(c) + " " + std::to_string(k) + "\n";
            got.push_back(tavrin::ShadeOf(c, k));
        }
    std::istringstream lines(kvtest::Python(kShadeOracle, input));
    size_t exact = 0;
    for (const int colour : got) {
        int r, g, b;
        lines >> r >> g >> b;
        const int dr = std::abs(Channel(colour, 0) - r), dg = std::abs(Channel(colour, 8) - g),
                  db = std::abs(Channel(colour, 16) - b);
        EXPECT_LE(std::max({dr, dg, db}), 1) << "colour " << colour;
        exact += dr + dg + db == 0 ? 1 : 0;
    }
    // Single precision differs from double only at rare rounding edges.
    EXPECT_GT(exact, got.size() * 9 / 10);
}

TEST(Palette, ShadeCases) {
    // White is unchanged, black stays black, mid grey (P = 128) drops by
    // 0.3 × 127 = 38.1 to 90 and by 76.2 to 52.
    EXPECT_EQ(tavrin::ColorSelected(0xFFFFFF), 0xFFFFFF);
    EXPECT_EQ(tavrin::ColorSelectedDarker(0xFFFFFF), 0xFFFFFF);
    EXPECT_EQ(tavrin::ColorSelected(0x000000), 0x000000);
    EXPECT_EQ(tavrin::ColorSelectedDarker(0x000000), 0x000000);
    EXPECT_EQ(tavrin::ColorSelected(0x808080), 0x5A5A5A);
    EXPECT_EQ(tavrin::ColorSelectedDarker(0x808080), 0x343434);
    // A dark colour whose value would fall below 0 is black.
    EXPECT_EQ(tavrin::ColorSelectedDarker(0x200000), 0x000000);
}

}  // namespace
