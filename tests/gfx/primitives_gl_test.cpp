// Primitive drawing on a real context: the pixels the coordinate rules give
// and the reservations (draw calls) of shapes made of several kinds.
#include "runtime/gfx/primitives.h"

#include <gtest/gtest.h>

#include "tests/support/gl_call_log.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

using kvtest::kBlack;
using kvtest::kRed;
using kvtest::SImage;

class PrimitivesGL : public kvtest::GLPixelFixture {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        g_CoordFixScaleX = g_CoordFixScaleY = 0;
        g_GLCoordFixScaleY = -1;
        Draw_Alpha = 255;
        VXKVL_draw_set_colour(0x0000FF);
    }
    void TearDown() override {
        g_CoordFixScaleX = g_CoordFixScaleY = g_GLCoordFixScaleY = 1;
        GLPixelFixture::TearDown();
    }
};

// (10, 10, 20, 20) fills pixels 10..19 both ways.
TEST_F(PrimitivesGL, RectanglesCoverTheirPixels) {
    VXKVL_draw_rectangle(10, 10, 20, 20, false);
    SImage filled(kWidth, kHeight, kBlack);
    filled.FillRect(10, 10, 20, 20, kRed);
    ExpectImage(filled);

    GR_Draw_Clear(kBlack);
    kvtest::GLCallLog log;
    VXKVL_draw_rectangle(30, 30, 40, 40, true);
    Graphics::Flush();
    EXPECT_EQ(log.DrawCounts(), std::vector<int>({5, 4}));  // line strip, then the corner points
    // Lines land within a pixel of the nominal edges (rasterisers differ on
    // exact boundaries); the inside stays empty.
    const SImage outline = ReadBack();
    auto redNear = [&](int x, int y, bool vertical) {
        for (int d = -1; d <= 0; ++d)
            if (outline.Pixel(vertical ? x + d : x, vertical ? y : y + d) == kRed) return true;
        return false;
    };
    for (int i = 31; i < 39; ++i) {
        EXPECT_TRUE(redNear(i, 30, false)) << i;
        EXPECT_TRUE(redNear(i, 40, false)) << i;
        EXPECT_TRUE(redNear(30, i, true)) << i;
        EXPECT_TRUE(redNear(40, i, true)) << i;
        for (int j = 31; j < 39; ++j) EXPECT_EQ(outline.Pixel(i, j), kBlack) << i << ", " << j;
    }
}

TEST_F(PrimitivesGL, HealthBarAtZeroDrawsOnlyTheBackAndBorder) {
    kvtest::GLCallLog log;
    GR_Draw_Healthbar(0, 0, 40, 10, 0, 0x404040, 0x0000FF, 0x00FFFF, 0x00FF00, 0, true, true);
    Graphics::Flush();
    EXPECT_EQ(log.DrawCounts(), std::vector<int>({6, 5, 4}));
    log.Clear();
    GR_Draw_Healthbar(0, 0, 40, 10, 50, 0x404040, 0x0000FF, 0x00FFFF, 0x00FF00, 1, false, false);
    Graphics::Flush();
    EXPECT_EQ(log.DrawCounts(), std::vector<int>({6}));
    // Direction 1 fills from the right: the right half is the mid colour.
    const SImage bar = ReadBack();
    EXPECT_EQ(bar.Pixel(30, 5), 0xFF00FFFFu);
    EXPECT_EQ(bar.Pixel(10, 5), 0xFF404040u);
}

}  // namespace
