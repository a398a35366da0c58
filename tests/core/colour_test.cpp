/*
 * Checks colour conversion between packed integers, byte triples and hue-saturation-value triples,
 * and the merge and multiply arithmetic done on them. A packed colour holds red in its low byte,
 * green in the next and blue in the third. Most operations exist for integers and for triples, and
 * both forms are run on the same table so they cannot drift apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/core/colour.h"

TEST(Colour, PackingAndByteOrder) {
    EXPECT_EQ(Color_RGB(0x12, 0x134, 0x1FF), 0x1234FF);  // second and third masked, first not
    // Color_RGB places its first argument at bit 16 and up, where a packed colour has its blue.
    // 0x112 therefore spills into bit 24.
    EXPECT_EQ(Color_RGB(0x112, 0, 0), 0x1120000);

    TRGB t = Color_ColorToRGB(0x563412);
    EXPECT_EQ(t.red, 0x12);
    EXPECT_EQ(t.green, 0x34);
    EXPECT_EQ(t.blue, 0x56);
    // Starts at zero so that bytes the copy does not cover read as 0.
    uint32_t packed = 0;
    std::memcpy(&packed, &t, sizeof t);  // first byte lowest reads 0xRRGGBB
    EXPECT_EQ(packed, 0x123456u);
    EXPECT_EQ(Color_RGBToColor(t), 0x563412);
}

TEST(Colour, ToHSV) {
    struct Case {
        int colour;
        // Hue spreads a full turn over 0 to 255, so 120 degrees is 85.
        float hue, saturation, value;
    };
    const Case cases[] = {
        {0x0000FF, 0, 255, 255},    // red
        {0x00FF00, 85, 255, 255},   // green
        {0xFF0000, 170, 255, 255},  // blue
        {0x000000, 0, 0, 0},       {0xFFFFFF, 0, 0, 255},
        {0x808080, 0, 0, 128},     {0xFF00FF, 212.5f, 255, 255},  // magenta: 300 degrees
    };
    for (const auto& c : cases) {
        THSV h = Color_ColorToHSV(c.colour);
        EXPECT_FLOAT_EQ(h.hue, c.hue) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(h.saturation, c.saturation) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(h.value, c.value) << std::hex << c.colour;
    }
}

TEST(Colour, FromHSV) {
    struct Case {
        THSV hsv;
        int colour;
    };
    const Case cases[] = {
        {{0, 255, 255}, 0x0000FF},  {{255, 255, 255}, 0x0000FF},  // a full turn is red again
        {{85, 255, 255}, 0x00FF00}, {{170, 255, 255}, 0xFF0000},
        {{37, 0, 128}, 0x808080},                                   // no saturation: grey whatever the hue
        {{0, 0, 0}, 0x000000},      {{42.5f, 255, 255}, 0x00FFFF},  // yellow, 60 degrees
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Color_HSVToColor(c.hsv), c.colour) << c.hsv.hue << "," << c.hsv.saturation << "," << c.hsv.value;
        TRGB t = Color_HSVToRGB(c.hsv);
        EXPECT_EQ(Color_RGBToColor(t), c.colour);
    }
}

TEST(Colour, HSVClampsAndSurvivesWildInput) {
    THSV h = Color_HSV(-5, 300, 128);
    EXPECT_EQ(h.hue, 0);
    EXPECT_EQ(h.saturation, 255);
    EXPECT_EQ(h.value, 128);
    // Unclamped triples must still give a colour, not undefined conversions.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting a float outside int range to int is undefined, so the value has to be limited
    // before the conversion.
    EXPECT_EQ(Color_HSVToColor({0, 0, 1e30f}), 0xFFFFFF);
    EXPECT_EQ(Color_HSVToColor({0, 0, -1e30f}), 0x000000);
    EXPECT_EQ(Color_HSVToColor({nan, 0, 255}), 0xFFFFFF);
    // No exact colour is expected here, only that nothing is set above the 24 colour bits.
    int wild = Color_HSVToColor({1e30f, 255, 255});
    EXPECT_EQ(wild & ~0xFFFFFF, 0);
    EXPECT_EQ(Color_HSVToColor({nan, nan, nan}) & ~0xFFFFFF, 0);
}

// Every colour on a coarse grid goes to HSV and back to within one step.
TEST(Colour, HSVRoundTrip) {
    // The steps 15, 17 and 51 all divide 255, so each channel reaches both 0 and 255.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 51) {
                int c = r | g << 8 | b << 16;
                int back = Color_HSVToColor(Color_ColorToHSV(c));
                // Compared per channel, because one step of blue changes the whole integer by
                // 65536.
                for (int shift : {0, 8, 16})
                    ASSERT_LE(std::abs(((c >> shift) & 0xFF) - ((back >> shift) & 0xFF)), 1)
                        << std::hex << c << " -> " << back;
            }
}

TEST(Colour, Merge) {
    struct Case {
        int a, b;
        float amount;
        int expected;
    };
    const Case cases[] = {
        {0x000000, 0xFFFFFF, 0.5f, 0x808080},  // 127.5 rounds to even 128
        {0x000000, 0x030303, 0.5f, 0x020202},  // 1.5 -> 2
        {0x000000, 0x050505, 0.5f, 0x020202},  // 2.5 -> 2 (ties to even)
        {0x102030, 0x405060, 0.0f, 0x102030},  {0x102030, 0x405060, 1.0f, 0x405060},
        {0x0000FF, 0xFF0000, 0.25f, 0x4000BF}, {0x000000, 0x0000FF, 2.0f, 0x0000FE},  // 510 keeps its low byte
        {0x0000FF, 0x000000, -1.0f, 0x0000FE},                                        // 510 again
    };
    // For amount 0.25 from red to blue, red is 255 * 0.75 = 191.25, giving 0xBF, and blue is
    // 63.75, giving 0x40.
    for (const auto& c : cases) {
        EXPECT_EQ(Color_Merge(c.a, c.b, c.amount), c.expected) << std::hex << c.a << " " << c.b << " " << c.amount;
        TRGB m = Color_MergeRGB(Color_ColorToRGB(c.a), Color_ColorToRGB(c.b), c.amount);
        EXPECT_EQ(Color_RGBToColor(m), c.expected);
    }
}

TEST(Colour, Multiply) {
    EXPECT_EQ(Color_Multiply(0xFFFFFF, 0x123456), 0x123456);
    // 128 * 128 / 255 = 64.25, truncated to 0x40.
    EXPECT_EQ(Color_Multiply(0x808080, 0x808080), 0x404040);
    EXPECT_EQ(Color_Multiply(0x0000FF, 0xFF0000), 0x000000);
    EXPECT_EQ(Color_Multiply(0x7F00FE, 0x02FFFE), 0x0000FD);  // 254 * 254 / 255 = 253.0039, truncated
}
