// The colour built-ins against the values they must give, the draw alpha's
// 256 steps, the clear built-ins' argument rules (the clears they make seen
// in the GL calls), and one read-back pixel of every surface format.
#include "runtime/draw/scene/draw_state_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/surface_pixels.h"
#include "runtime/gfx/surfaces.h"
#include "tests/support/loaded_game.h"
#include "tests/support/scene_builtin_support.h"

namespace {

using scenetest::Call;
using scenetest::ErrorOf;
using scenetest::Numbers;
using scenetest::Undefined;
using scenetest::V;

// Over the no-op GL table: clears are seen in the GL calls they make.
class DrawStateBuiltins : public gfxtest::FormatBuiltins {
protected:
    // Draw_Color and Draw_Alpha are globals that outlive a test, so the draw state is reset here
    // and no test depends on the order they run in.
    void SetUp() override {
        FormatBuiltins::SetUp();
        InitGraphicFunctions();
        scenetest::ResetDrawState();
    }
};

// Colours hold red in the low byte, then green, then blue, so 65280 is pure green and 16711680
// pure blue. Hue runs over 0-255 for the full circle: a third of the way is 85, and 255 is red
// again. A saturation of -5 counts as 0, which gives the grey 0x808080 whatever the hue. Merging
// 255 and 16711680 at 0.25 gives red 191.25 and blue 63.75, rounded to 191 and 64, or 0x4000BF.
TEST_F(DrawStateBuiltins, ColourMaths) {
    const struct {
        const char* name;
        std::vector<V> args;
        double expected;
    } cases[] = {
        {"make_colour_rgb", {300, 0, 0}, 300},  // not masked: red runs into green
        {"make_color_rgb", {0x56, 0x34, 0x12}, 0x123456},
        {"make_colour_rgb", {-1, 0, 0}, -1},
        {"make_colour_hsv", {0, 255, 255}, 255},
        {"make_color_hsv", {85, 255, 255}, 65280},
        {"make_colour_hsv", {170, 255, 255}, 16711680},
        {"make_colour_hsv", {255, 255, 255}, 255},
        {"make_colour_hsv", {128, 128, 128}, 8421184},
        {"make_colour_hsv", {300, -5, 128}, 8421504},
        {"colour_get_red", {0x123456}, 0x56},
        {"color_get_green", {0x123456}, 0x34},
        {"colour_get_blue", {0x123456}, 0x12},
        {"colour_get_hue", {65280}, 85},
        {"color_get_hue", {16711680}, 170},
        {"colour_get_hue", {16711935}, 212.5},
        {"colour_get_hue", {0x0080FF}, double(21.333334f)},  // single precision, unrounded
        {"colour_get_saturation", {8421504}, 0},
        {"color_get_value", {8421504}, 128},
        {"merge_colour", {0, 16777215, 0.5}, 8421504},  // 127.5 rounds to 128
        {"merge_color", {255, 16711680, 0.25}, 4194495},
    };
    for (const auto& c : cases) {
        std::vector<V> args = c.args;
        // Compared exactly, with no tolerance, so a change of precision or rounding inside a
        // built-in shows up here.
        EXPECT_EQ(Call(c.name, args).Real(), c.expected) << c.name << " " << args[0].Real();
    }
}

// Alpha is kept as a byte and also sits in the top byte of Draw_Color, so setting either one must
// leave the other's bits right. 0.5 gives 127.5, cut to 127, and reads back as 127 / 255 in single
// precision.
TEST_F(DrawStateBuiltins, AlphaHasTwoHundredFiftySixStepsAndTheColourKeepsIt) {
    Call("draw_set_alpha", {0.5});
    EXPECT_EQ(Call("draw_get_alpha").Real(), 0.49803921580314636);
    Call("draw_set_colour", {0x7FFFFFFF});  // only 24 bits are taken
    EXPECT_EQ(Draw_Color, 0x7FFFFFFFu);
    EXPECT_EQ(Call("draw_get_color").Real(), 0xFFFFFF);
    // Alpha outside 0 to 1 is clamped, not wrapped: 2 becomes 255 and -1 becomes 0.
    Call("draw_set_alpha", {2});
    EXPECT_EQ(Draw_Alpha, 255);
    EXPECT_EQ(Draw_Color >> 24, 255u);
    Call("draw_set_alpha", {-1});
    EXPECT_EQ(Draw_Alpha, 0);
    Call("draw_set_color", {0x0000FF});
    EXPECT_EQ(Draw_Color, 0x000000FFu);
    EXPECT_EQ(Call("draw_get_alpha").Real(), 0);
}

TEST_F(DrawStateBuiltins, ClearsTakeOnlyTheBuffersGiven) {
    kvtest::GLCallLog log;
    // Returns the buffer mask of each glClear since the last check and empties the log, so every
    // comparison below also fixes the number of clears.
    auto masks = [&] {
        std::vector<double> out;
        for (const kvtest::SGLCall& call : log.Of("glClear")) out.push_back(call.args[0]);
        log.Clear();
        return out;
    };
    // With no arguments the call is valid but has nothing to clear, so it makes no GL call and
    // raises no error.
    Call("draw_clear_ext");
    EXPECT_TRUE(masks().empty());
    Call("draw_clear_ext", {Undefined(), Undefined(), 1});
    EXPECT_EQ(masks(), std::vector<double>{GL_DEPTH_BUFFER_BIT});
    // The arguments are colour, alpha, depth and stencil. An undefined depth drops only the depth
    // bit, and the rest go out in a single glClear.
    Call("draw_clear_ext", {0xFF0000, 0.5, Undefined(), 3});
    EXPECT_EQ(masks(), std::vector<double>{GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT});
    Call("draw_clear", {0x0000FF});
    EXPECT_EQ(masks(), std::vector<double>{GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT});

    const struct {
        const char* name;
        std::vector<V> args;
        const char* error;
    } refused[] = {
        {"draw_clear_ext",
         {0xFF},
         "draw_clear_ext() - argument alpha must be specified if argument col is not undefined"},
        {"draw_clear_ext",
         {Undefined(), 1},
         "draw_clear_ext() - argument col must be specified if argument alpha is not undefined"},
        {"draw_clear_depth", {}, "draw_clear_depth() - should be passed a single parameter"},
        {"draw_clear_stencil", {1, 2}, "draw_clear_stencil() - should be passed a single parameter"},
    };
    // Colour and alpha are accepted only as a pair, and the error names the one left out.
    for (const auto& r : refused) {
        std::vector<V> args = r.args;
        EXPECT_EQ(ErrorOf([&] { Call(r.name, args); }), r.error);
    }
    EXPECT_TRUE(masks().empty()) << "a refused clear clears nothing";
}

// Bytes of a half float / float.
void PutHalf(uint8_t* p, uint16_t bits) { std::memcpy(p, &bits, 2); }
// Copying bytes works at any offset in the pixel and avoids writing floats through a pointer to
// bytes.
void PutFloat(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

TEST(SurfacePixels, EveryFormatConverts) {
    uint8_t px[16] = {};
    V out;
    // 1 for a format of the table, -1 for any other; the value stays 0 then.
    auto convert = [&](int format) {
        // Ties the converter to the support query: a format added to one and not the other fails
        // here.
        const int converted = ConvertSurfColToRValue(px, format, &out.v);
        EXPECT_EQ(converted == 1, GR_Surface_Is_Format_Supported(format)) << format;
        return converted;
    };

    const uint8_t rgba[4] = {1, 2, 3, 0xF0};
    std::memcpy(px, rgba, 4);
    EXPECT_EQ(1, convert(6));
    // The first byte is the lowest. With alpha 0xF0 the top bit is set, so a signed 32-bit reading
    // would come out negative.
    EXPECT_EQ(out.Real(), double(0xF0030201u)) << "unsigned, alpha on top";
    // Formats 12 and 13 read the same bytes again: one byte gives 1, two bytes, low one first,
    // give 0x0201.
    EXPECT_EQ(1, convert(12));
    EXPECT_EQ(out.Real(), 1);
    EXPECT_EQ(1, convert(13));
    EXPECT_EQ(out.Real(), 0x0201);

    // rgba4unorm as read back: red in bits 12-15, then green, blue, alpha.
    PutHalf(px, uint16_t(15 << 12 | 5 << 8 | 0 << 4 | 15));
    // Each 4-bit channel widens to 8 bits by a factor of 17, so 15 becomes 255 and 5 becomes 85,
    // and red moves to the low byte.
    EXPECT_EQ(1, convert(11));
    EXPECT_EQ(out.Real(), double(255u | 85u << 8 | 255u << 24));

    PutHalf(px, 0x3C00);  // 1.0
    EXPECT_EQ(1, convert(9));
    // Float formats give an array of four numbers. Bytes 2 and 3 still hold 3 and 0xF0 from
    // before, so the zeros show that only the first two bytes are read.
    EXPECT_EQ(Numbers(out), (std::vector<double>{1, 0, 0, 0}));
    PutFloat(px, 2.5f);
    EXPECT_EQ(1, convert(10));
    EXPECT_EQ(Numbers(out), (std::vector<double>{2.5, 0, 0, 0}));
    PutHalf(px, 0x3C00), PutHalf(px + 2, 0x3800), PutHalf(px + 4, 0xC000), PutHalf(px + 6, 0);
    EXPECT_EQ(1, convert(14));
    // Negative values and, below, values above 1 come through unclamped.
    EXPECT_EQ(Numbers(out), (std::vector<double>{1, 0.5, -2, 0}));
    PutFloat(px, 0.25f), PutFloat(px + 4, -1), PutFloat(px + 8, 3), PutFloat(px + 12, 1);
    EXPECT_EQ(1, convert(15));
    EXPECT_EQ(Numbers(out), (std::vector<double>{0.25, -1, 3, 1}));

    // 7 and 8 lie between supported formats, 0 and 16 outside them. The result still holds format
    // 15's array at first, so the kind check proves it is replaced by a real 0.
    for (int format : {7, 8, 0, 16}) {
        EXPECT_EQ(convert(format), -1) << format;
        EXPECT_EQ(out.Kind(), uint32_t(VALUE_REAL));
        EXPECT_EQ(out.Real(), 0);
    }
    EXPECT_EQ(ConvertSurfColToRValue(nullptr, 6, &out.v), 0) << "no pixel: failure";
    EXPECT_EQ(out.Real(), 0);
}

TEST(SurfacePixels, AlphaAndByteOrderFixUps) {
    uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SetImageALPHA(px, 0, 2);
    ImageBGRAtoRGBA(px, 2, -1);
    EXPECT_EQ(px[3], 4) << "an empty block is left alone";
    // Two pixels in a row and two rows of one pixel cover the same 8 bytes. Bytes 0 and 2 of each
    // pixel swap, while green and the new alpha of 255 stay.
    SetImageALPHA(px, 2, 1);
    ImageBGRAtoRGBA(px, 1, 2);
    const uint8_t expected[8] = {3, 2, 1, 255, 7, 6, 5, 255};
    EXPECT_EQ(std::memcmp(px, expected, 8), 0);
}

}  // namespace
