// The device on a real context: clears (by GL and by a quad) under the
// viewport's scissor, viewports in top-left coordinates, single pixels, and
// the blend, cull and stencil states as they come out in pixels.
#include "runtime/gfx/device.h"

#include <gtest/gtest.h>

#include "runtime/script/value/value.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

using kvtest::SImage;

using kvtest::kBlack;
using kvtest::kGreen;
using kvtest::kRed;

class DeviceGL : public kvtest::GLPixelFixture {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        if (HasFatalFailure()) return;
        // Whatever an earlier failure left saved is forgotten.
        initRenderBufferStack();
        bindFBO(int(kvplatform::EglContext_Framebuffer()), kWidth, kHeight);
        g_RenderTargetActive = 1;
    }
    void TearDown() override {
        g_bManualClear = false;
        g_States.Reset();
        GLPixelFixture::TearDown();
    }
};

TEST_F(DeviceGL, ClearsCoverTheTargetOrStayInsideTheViewport) {
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual clear" : "GL clear");
        g_bManualClear = manual;
        ResetView();
        Graphics::Clear(kBlack, 1, 0, eClear_Colour);
        // A scissor inside a whole-target viewport does not limit the GL
        // clear; the quad is drawn under it.
        Graphics::ScissorRect(4, 4, 8, 8);
        Graphics::Clear(kRed, 1, 0, eClear_Colour);
        SImage expected(kWidth, kHeight, manual ? kBlack : kRed);
        expected.FillRect(4, 4, 12, 12, kRed);
        ExpectImage(expected);
        // A smaller viewport limits both (the quad fills that viewport).
        GR_D3D_Set_View_Port(8, 4, 32, 16);
        Graphics::Clear(kGreen, 1, 0, eClear_Colour);
        expected.FillRect(8, 4, 40, 20, kGreen);
        ExpectImage(expected);
    }
}

TEST_F(DeviceGL, StencilAndDepthClearsDrawnOrNot) {
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual clear" : "GL clear");
        g_bManualClear = manual;
        ResetView();
        Graphics::Clear(kBlack, 1, 0, eClear_Colour);
        Graphics::Clear(0, 1, 1, eClear_Stencil);
        // Depth cleared to the near end: nothing passes a "less" test.
        Graphics::Clear(0, -1, 0, eClear_Depth);
        ExpectImage(SImage(kWidth, kHeight, kBlack));  // colour untouched by both
        g_States.SetRenderState(eRS_StencilEnable, 1);
        g_States.SetRenderState(eRS_StencilFunc, 3);  // equal
        for (uint32_t ref : {1u, 2u}) {
            g_States.SetRenderState(eRS_StencilRef, ref);
            Quad(0, 0, 32, 64, ref == 1 ? kRed : kGreen);
        }
        g_States.SetRenderState(eRS_StencilEnable, 0);
        g_States.SetRenderState(eRS_ZEnable, 1);
        g_States.SetRenderState(eRS_ZFunc, 2);
        Quad(32, 0, 64, 64, kGreen);
        g_States.SetRenderState(eRS_ZEnable, 0);
        SImage expected(kWidth, kHeight, kBlack);
        expected.FillRect(0, 0, 32, 64, kRed);
        ExpectImage(expected);
    }
}

TEST_F(DeviceGL, ViewportsAreGivenFromTheTopLeft) {
    GR_D3D_Set_View_Port(8, 4, 32, 16);
    Quad(0, 0, kWidth, kHeight, kRed);  // the whole view, squeezed into the viewport
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(8, 4, 40, 20, kRed);
    ExpectImage(expected);
    EXPECT_EQ(g_ViewPortX, 8);
    EXPECT_EQ(g_ViewPortH, 16);
}

TEST_F(DeviceGL, RotatedViewAndRegion) {
    // A view turned by 180 degrees shows the room upside down.
    GR_D3D_Set_View_Area(0, 0, kWidth, kHeight, 180);
    Quad(0, 0, kWidth, 16, kRed);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(0, kHeight - 16, kWidth, kHeight, kRed);
    ExpectImage(expected, 0, true);
    // The region sets viewport and view for its own size.
    region_width = region_height = 0;
    GR_D3D_Set_Region(32, 32);
    Quad(0, 0, 32, 32, kGreen);
    expected.FillRect(0, 0, 32, 32, kGreen);
    ExpectImage(expected);
}

TEST_F(DeviceGL, GetPixelAnswersTheColourAsAnUnsignedNumber) {
    Graphics::Clear(kRed, 1, 0, eClear_Colour);
    Quad(10, 20, 11, 21, kGreen);
    Graphics::Flush();
    RValue value{};
    ASSERT_TRUE(GR_D3D_GetPixel(3, 3, &value));
    EXPECT_EQ(value.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(value.val, 4278190335.0);
    ASSERT_TRUE(GR_D3D_GetPixel(10, 20, &value));
    EXPECT_EQ(value.val, double(kGreen));
}

TEST_F(DeviceGL, BlendPresetsMixAsTheirFactorsSay) {
    struct Case {
        int mode;
        uint32_t expected;  // over a 0x40 red background, a 50% alpha quad of red 0x80, green 0x40
    };
    const Case cases[] = {
        {0, 0x002060},  // normal: src * 0.5 + dst * 0.5
        {1, 0x002080},  // additive: src * 0.5 + dst
        {3, 0x000020},  // zero / inverse source colour: dst * (1 - src)
    };
    for (const Case& c : cases) {
        Graphics::Clear(0xFF000040, 1, 0, eClear_Colour);
        GR_D3D_Set_Blend(c.mode);
        Quad(0, 0, kWidth, kHeight, 0x80004080);
        Graphics::Flush();
        const uint32_t actual = ReadBack().Pixel(5, 5);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int(actual >> shift & 0xFF), int(c.expected >> shift & 0xFF), 1) << c.mode << " " << shift;
    }
    GR_D3D_Set_Blend(0);
}

TEST_F(DeviceGL, CullModeOneRemovesTheQuadOnBothTargets) {
    Texture* surface = Graphics::CreateTexture(kWidth, kHeight, 0, kTextureFlagRenderTarget, 6);
    for (bool onSurface : {false, true}) {
        if (onSurface) {
            ASSERT_TRUE(Graphics::SaveRenderTarget());
            ASSERT_TRUE(Graphics::SetRenderTarget(0, surface, nullptr));
            ResetView();
        }
        for (uint32_t mode : {1u, 2u}) {
            Graphics::Clear(kBlack, 1, 0, eClear_Colour);
            g_States.SetRenderState(eRS_CullMode, mode);
            Quad(0, 0, kWidth, kHeight, kRed);
            Graphics::Flush();
            g_States.SetRenderState(eRS_CullMode, 0);
            // The surface reads back flipped; the whole-target quad does not care.
            EXPECT_EQ(ReadBack().Pixel(5, 5), mode == 1 ? kBlack : kRed) << "mode " << mode << " surface " << onSurface;
        }
        if (onSurface) {
            ASSERT_TRUE(Graphics::RestoreRenderTarget());
            ResetView();
        }
    }
    Graphics::FreeTexture(surface);
}

}  // namespace
