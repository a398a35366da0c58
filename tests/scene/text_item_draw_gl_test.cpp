// Text items on screen with the built-in font: wrapped text overflowing its
// frame is clipped to the frame (where the transform puts it), unwrapped text
// never; origins move the anchor by the frame or the measured block; the
// font, colour, world matrix and render states are put back.
#include "runtime/draw/scene/text_item_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text.h"
#include "runtime/draw/font/text_element.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/room/layers.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

using kvtest::kBlack;
using kvtest::SImage;
using rooms::CLayerTextElement;

class TextItemGL : public kvtest::GLPixelFixture {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        if (HasFatalFailure()) return;
        GR_Texture_Init();
        Font_Init();
        GR_Text_Set_Font(-1);
    }
    void TearDown() override {
        FINALIZE_Graphics_Text();
        Font_Init();
        GR_Texture_End();
        VXKVL_draw_set_colour(0);
        GLPixelFixture::TearDown();
    }
    // What `element` draws alone on a cleared target.
    SImage Drawn(CLayerTextElement& element) {
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
        DrawLayerTextElement(nullptr, nullptr, &element);
        Graphics::Flush();
        return ReadBack();
    }
    static CLayerTextElement Element(const char* text, float x, float y) {
        CLayerTextElement e;
        e.m_pText = text;
        e.m_x = x, e.m_y = y;
        e.m_fontIndex = -1;
        return e;
    }
    static bool AnyLit(const SImage& image, int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if ((image.Pixel(x, y) & 0xFFFFFFu) != 0) return true;
        return false;
    }
};

TEST_F(TextItemGL, OverflowingWrappedTextIsClippedToItsFrame) {
    const char* text = "HI\nHI\nHI\nHI";
    CLayerTextElement tall = Element(text, 8, 6);
    tall.m_wrap = true;
    tall.m_frameW = 20, tall.m_frameH = 1000;
    const SImage whole = Drawn(tall);
    ASSERT_TRUE(AnyLit(whole, 0, 6 + 30, kWidth, kHeight)) << "the lines run past 30 pixels down";

    CLayerTextElement clipped = tall;
    clipped.m_frameH = 30;
    const uint32_t stencil = g_States.GetRenderState(eRS_StencilEnable);
    const uint32_t colourMask = g_States.GetRenderState(eRS_ColorWriteEnable);
    const SImage actual = Drawn(clipped);
    SImage expected = whole;
    expected.FillRect(0, 6 + 31, kWidth, kHeight, kBlack);  // the frame plus one pixel
    CompareImages(actual, expected, 0, false);
    EXPECT_EQ(TextItem_ClipDepth(), 0);
    EXPECT_EQ(g_States.GetRenderState(eRS_StencilEnable), stencil);
    EXPECT_EQ(g_States.GetRenderState(eRS_ColorWriteEnable), colourMask);

    // Within 2 pixels of the frame, and unwrapped text, are not clipped.
    CLayerTextElement unwrapped = clipped;
    unwrapped.m_wrap = false;
    EXPECT_TRUE(AnyLit(Drawn(unwrapped), 0, 6 + 31, kWidth, kHeight));
    float w = 0, h = 0;
    GR_Text_Measure_IDEStyle("HI", -1, 0, 0, 0, &w, &h);
    CLayerTextElement nearly = Element("HI", 8, 6);
    nearly.m_wrap = true;
    nearly.m_frameW = w - 2, nearly.m_frameH = h - 2;
    CLayerTextElement roomy = nearly;
    roomy.m_frameW = roomy.m_frameH = 60;
    CompareImages(Drawn(nearly), Drawn(roomy), 0, false);
}

TEST_F(TextItemGL, OriginsMoveTheAnchorByFrameOrMeasuredSize) {
    float w = 0, h = 0;
    GR_Text_Measure_IDEStyle("HI", -1, 0, 0, 0, &w, &h);
    ASSERT_GT(w, 0);
    const struct {
        int origin;
        bool wrap;
        float dx, dy;  // how far the text moves up and left
    } cases[] = {
        {4, true, 20, 10},       // half the 40 x 20 frame
        {8, true, 40, 20},       // all of it
        {2, false, w, 0},        // the measured width
        {7, false, w / 2, h},    // half of it, the measured height
    };
    for (const auto& c : cases) {
        CLayerTextElement moved = Element("HI", 44, 40);
        moved.m_origin = c.origin;
        moved.m_wrap = c.wrap;
        moved.m_frameW = 40, moved.m_frameH = 20;
        CLayerTextElement placed = moved;
        placed.m_origin = 0;
        placed.m_x -= c.dx, placed.m_y -= c.dy;
        SCOPED_TRACE(c.origin);
        CompareImages(Drawn(moved), Drawn(placed), 0, false);
    }
}

TEST_F(TextItemGL, TransformAndDrawStateArePutBack) {
    vxMatrix world;
    Graphics::GetMatrix(eMT_World, world.m);
    VXKVL_draw_set_colour(0x123456);
    VXKVL_draw_set_alpha(0.5f);
    const uint32_t colour = Draw_Color;
    CLayerTextElement e = Element("HI", 10, 10);
    e.m_xscale = 2, e.m_angle = 30, e.m_blend = 0x00FF00, e.m_alpha = 1;
    e.m_fontIndex = 7;  // no such font: the default font
    const SImage image = Drawn(e);
    EXPECT_TRUE(AnyLit(image, 0, 0, kWidth, kHeight));
    EXPECT_EQ(Draw_Color, colour);
    EXPECT_EQ(GR_Text_Get_Font(), -1);
    vxMatrix after;
    Graphics::GetMatrix(eMT_World, after.m);
    EXPECT_EQ(std::memcmp(world.m, after.m, sizeof world.m), 0);

    // The element's blend colour is what is drawn.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = image.Pixel(x, y);
            EXPECT_EQ(p & 0xFF00FFu, 0u) << x << "," << y;
        }
}

}  // namespace
