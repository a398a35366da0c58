// Projections on a real target: the perspective view of a rectangle shows
// the plane z = 0 over the same pixels as the two-dimensional view; a turned view
// turns the picture; and a picture drawn into a surface under its own
// orthographic view comes out the right way up when the surface is drawn.
#include "runtime/gfx/transforms.h"

#include <gtest/gtest.h>

#include "tests/support/gl_pixel_fixture.h"

namespace {

using kvtest::kBlack;
using kvtest::kGreen;
using kvtest::kRed;
using kvtest::SImage;

class ProjectionDraw : public kvtest::GLPixelFixture {
protected:
    // A red band over the top left and a green one over the bottom right.
    static void Picture(float size) {
        Quad(0, 0, size / 2, size / 4, kRed);
        Quad(size / 2, size * 3 / 4, size, size, kGreen);
    }
    static SImage Expected(int size) {
        SImage image(kWidth, kHeight, kBlack);
        image.FillRect(0, 0, size / 2, size / 4, kRed);
        image.FillRect(size / 2, size * 3 / 4, size, size, kGreen);
        return image;
    }
};

// The plane z = 0 fills the window exactly as under the flat view, but the
// perspective's height carries the target's sign unturned (the flat view's is
// negated), so on the window y runs upwards: the picture comes out mirrored.
TEST_F(ProjectionDraw, PerspectiveShowsThePlaneAtZeroMirroredVertically) {
    GR_3D_Projection_Perspective(0, 0, kWidth, kHeight, 0);
    Picture(kWidth);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(0, kHeight * 3 / 4, kWidth / 2, kHeight, kRed);
    expected.FillRect(kWidth / 2, 0, kWidth, kHeight / 4, kGreen);
    ExpectImage(expected, 0);
}

TEST_F(ProjectionDraw, TurnedViewTurnsThePicture) {
    GR_3D_Projection_Ortho(0, 0, kWidth, kHeight, 180);
    Picture(kWidth);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(kWidth / 2, kHeight * 3 / 4, kWidth, kHeight, kRed);
    expected.FillRect(0, 0, kWidth / 2, kHeight / 4, kGreen);
    ExpectImage(expected, 0);
}

TEST_F(ProjectionDraw, PictureDrawnIntoASurfaceKeepsItsOrientation) {
    constexpr int kSurface = 32;
    Texture* surface = Graphics::CreateTexture(kSurface, kSurface, 1, kTextureFlagRenderTarget, 6);
    Graphics::Flush();
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(Graphics::SetRenderTarget(0, surface, nullptr));
    ASSERT_EQ(g_RenderTargetActive, -1);
    GR_D3D_Set_View_Port(0, 0, kSurface, kSurface);
    GR_3D_Projection_Ortho(0, 0, kSurface, kSurface, 0);
    Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
    Picture(kSurface);
    Graphics::Flush();
    ASSERT_TRUE(Graphics::RestoreRenderTarget());
    ASSERT_EQ(g_RenderTargetActive, 1);
    ResetView();
    Quad(0, 0, kSurface, kSurface, 0xFFFFFFFFu, surface);
    ExpectImage(Expected(kSurface), 0);
    Graphics::FreeTexture(surface);
}

}  // namespace
