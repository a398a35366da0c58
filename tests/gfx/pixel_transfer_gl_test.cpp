// Pixel transfer on a real context: reads of the window, surfaces and
// textures, writes into textures, depth both ways and surface copies.
#include <array>
#include <cstring>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/gfx/texture_page_draw.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

using kvtest::kBlack;
using kvtest::kBlue;
using kvtest::kGreen;
using kvtest::kRed;
using kvtest::kWhite;

// Rows are tightly packed at four bytes a pixel, and `width` is that of the block, not of the
// texture it came from. In an 8-wide block (2, 2) starts at byte (2 * 8 + 2) * 4 = 72. Nothing is
// range checked.
uint32_t PixelAt(const uint8_t* block, int width, int x, int y) {
    uint32_t p;
    std::memcpy(&p, block + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
    return p;
}

class PixelTransfer : public kvtest::GLPixelFixture {
protected:
    // Runs even when an ASSERT ends a test early, so tests never free their textures themselves.
    // They go before the base fixture is torn down.
    void TearDown() override {
        for (Texture* t : m_made) Graphics::FreeTexture(t);
        GLPixelFixture::TearDown();
    }
    Texture* Surface(int w, int h) {
        Texture* t = Graphics::CreateTexture(w, h, 1, kTextureFlagRenderTarget, 6);
        m_made.push_back(t);
        return t;
    }
    // Redirects drawing into `surface` with a view over it.
    void Into(Texture* surface) {
        // Pending draws belong to the target that is still current, so they go out before it
        // changes.
        Graphics::Flush();
        // A failed ASSERT here returns from this helper only; the test body carries on.
        ASSERT_TRUE(Graphics::SaveRenderTarget());
        ASSERT_TRUE(Graphics::SetRenderTarget(0, surface, nullptr));
        // View and projection take the surface's own size, so Quad coordinates inside are surface
        // pixels.
        GR_D3D_Set_View_Port(0, 0, surface->width, surface->height);
        GR_3D_Projection_Ortho(0, 0, float(surface->width), float(surface->height), 0);
    }
    // Closes one Into. The flush comes before the restore so that quads still in the batch land in
    // the surface.
    void Back() {
        Graphics::Flush();
        ASSERT_TRUE(Graphics::RestoreRenderTarget());
        ResetView();
    }
    // Textures made without Surface() must be pushed here by hand, once each, or TearDown misses
    // them.
    std::vector<Texture*> m_made;
};

TEST_F(PixelTransfer, ScreenGrabsComeTopRowFirst) {
    // Only row 0 is red, so a grab that came bottom row first would find black there.
    Quad(0, 0, kWidth, 1, kRed);
    int format = -1;
    uint8_t* block = Graphics::GrabScreenRect(kWidth, kHeight, 0, 0, 2, 2, &format);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(format, 6);
    EXPECT_EQ(PixelAt(block, 2, 1, 0), kRed);
    EXPECT_EQ(PixelAt(block, 2, 1, 1), kBlack);
    KV_FREE(block);
    // An empty size and one past the limit both give null, which leaves nothing to free.
    EXPECT_EQ(Graphics::GrabScreenRect(0, 0, 0, 0, 0, 2, &format), nullptr);
    EXPECT_EQ(Graphics::GrabScreenRect(0, 0, 0, 0, MAX_TEXTURE_SIZE + 1, 1, &format), nullptr);
}

TEST_F(PixelTransfer, ScreenGrabsOfASurfaceTargetReadItAsItStands) {
    Texture* surface = Surface(16, 8);
    Into(surface);
    Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
    Quad(0, 0, 16, 1, kGreen);  // the surface's top row
    int format = -1;
    // Grabbed before Back(), while the surface is still the current target.
    uint8_t* block = Graphics::GrabScreenRect(16, 8, 0, 0, 4, 2, &format);
    Back();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(PixelAt(block, 4, 0, 0), kGreen);
    EXPECT_EQ(PixelAt(block, 4, 0, 1), kBlack);
    KV_FREE(block);
    // Surface_GrabRect agrees.
    uint8_t* direct = Graphics::Surface_GrabRect(surface, 0, 0, 4, 2);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(PixelAt(direct, 4, 3, 0), kGreen);
    EXPECT_EQ(PixelAt(direct, 4, 3, 1), kBlack);
    KV_FREE(direct);
}

TEST_F(PixelTransfer, TextureGrabsInsideOnly) {
    std::vector<uint32_t> pixels(4 * 3);
    // Each pixel carries its own index, y * 4 + x. The grab at (1, 1) therefore starts with index
    // 5 and ends at (2, 2), index 10.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i);
    Texture* t = Graphics::CreateTextureFromData(pixels.data(), 4, 3, 6);
    m_made.push_back(t);
    // From the CPU-side pixels before any upload, then from the GL texture.
    for (bool uploaded : {false, true}) {
        if (uploaded) Graphics::SetTexture(0, t);
        // uint32_t(-1) marks a texture with no GL object yet. The false pass has to come first,
        // since SetTexture creates that object.
        ASSERT_EQ(t->texture != uint32_t(-1), uploaded);
        uint8_t* block = Graphics::Texture_GrabRect(t, 1, 1, 2, 2);
        ASSERT_NE(block, nullptr) << uploaded;
        EXPECT_EQ(PixelAt(block, 2, 0, 0), pixels[5]) << uploaded;
        EXPECT_EQ(PixelAt(block, 2, 1, 1), pixels[10]) << uploaded;
        KV_FREE(block);
        // Each rectangle breaks one rule: 3 + 2 passes width 4, 2 + 2 passes height 3, x is
        // negative, the width is zero. Such reads are refused whole, not clipped as
        // Surface_SetRect does.
        for (auto [x, y, w, h] :
             {std::array{3, 0, 2, 1}, std::array{0, 2, 1, 2}, std::array{-1, 0, 1, 1}, std::array{0, 0, 0, 1}})
            EXPECT_EQ(Graphics::Texture_GrabRect(t, x, y, w, h), nullptr) << x << "," << y << " " << w << "x" << h;
    }
}

TEST_F(PixelTransfer, SetRectClipsToTheTexture) {
    Texture* surface = Surface(5, 2);
    std::vector<uint32_t> source(10 * 1);
    for (int i = 0; i < 10; ++i) source[size_t(i)] = 0xFF000000u | uint32_t(i);
    // Destination columns run from -2 to 7, so source pixels 2 to 6 land on columns 0 to 4 and the
    // rest are dropped at either side.
    Graphics::Surface_SetRect(source.data(), surface, -2, 0, 10, 1);
    Graphics::Surface_SetRect(source.data(), surface, 0, 5, 10, 1);  // outside: nothing
    uint8_t* block = Graphics::Surface_GrabRect(surface, 0, 0, 5, 2);
    ASSERT_NE(block, nullptr);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(block, 5, x, 0), source[size_t(x + 2)]) << x;
    EXPECT_EQ(PixelAt(block, 5, 0, 1), 0u) << "row 1 untouched";
    KV_FREE(block);
}

TEST_F(PixelTransfer, DepthWrittenReadsBack) {
    if (!g_SupportDepthTexture && !g_SupportPackedDepthStencil) GTEST_SKIP() << "no depth textures";
    Texture* surface = Surface(4, 2);
    Texture* depth = Graphics::CreateTexture(4, 2, 0, kTextureFlagDepth, 8);
    m_made.push_back(depth);
    // Depths span -1 to 1, with both ends and zero included.
    const float values[8] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 0.25f, -0.25f, 0.75f};
    ASSERT_TRUE(Graphics::Surface_SetDepth(values, depth));
    Into(surface);
    float* back = Graphics::Surface_GrabDepth(depth);
    Back();
    // Back() has already run, so skipping here leaves the window as the target.
    if (back == nullptr) GTEST_SKIP() << "depth read-back unsupported by this driver";
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(back[i], values[i], 1e-4) << i;
    KV_FREE(back);
}

// Where depth and stencil are apart (a depth texture and a stencil
// renderbuffer), a depth read takes the target's stencil renderbuffer off
// for the read and puts it back afterwards.
TEST_F(PixelTransfer, DepthReadsSetTheStencilRenderbufferAsideForTheRead) {
    if (!g_SupportDepthTexture) GTEST_SKIP() << "no depth textures";
    const bool packed = g_SupportPackedDepthStencil, stencil = g_SupportSeparate8bitStencil;
    // Set before the depth texture is created, so that it gets a stencil renderbuffer of its own.
    g_SupportPackedDepthStencil = false;
    g_SupportSeparate8bitStencil = true;
    Texture* surface = Surface(4, 2);
    Texture* depth = Graphics::CreateTexture(4, 2, 0, kTextureFlagDepth, 8);
    m_made.push_back(depth);
    const float values[8] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 0.25f, -0.25f, 0.75f};
    // EXPECT, not ASSERT, until the two globals are restored: an early return would leave them
    // changed for later tests.
    EXPECT_TRUE(Graphics::Surface_SetDepth(values, depth));
    Graphics::Flush();
    EXPECT_TRUE(Graphics::SaveRenderTarget());
    // Unlike Into, this attaches the depth texture along with the surface, so the target has a
    // stencil attachment to query.
    EXPECT_TRUE(Graphics::SetRenderTarget(0, surface, depth));
    float* back = Graphics::Surface_GrabDepth(depth);
    GLint type = GL_NONE, name = 0;
    // Asked after the read but before Back(), because the query looks at whichever framebuffer is
    // bound.
    g_GL.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    g_GL.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    Back();
    g_SupportPackedDepthStencil = packed;
    g_SupportSeparate8bitStencil = stencil;
    EXPECT_EQ(type, GL_RENDERBUFFER);
    EXPECT_EQ(GLuint(name), depth->stencilRenderbuffer);
    ASSERT_NE(back, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(back[i], values[i], 1e-4) << i;
    KV_FREE(back);
}

TEST_F(PixelTransfer, SurfaceCopyDrawsAndRestoresTheState) {
    Texture* from = Surface(8, 8);
    Texture* to = Surface(8, 8);
    Into(from);
    Graphics::Clear(kRed, 1.0f, 0, eClear_Colour);
    // The copy takes exactly this blue quarter, so red in `to` would mean it read beyond its
    // source rectangle.
    Quad(0, 0, 4, 4, kBlue);
    Back();
    float before[16];
    Graphics::GetMatrix(eMT_Projection, before);
    const int framebuffer = g_CurrentFrameBuffer;
    Graphics::SurfaceCopy(to, 2, 2, from, 0, 0, 4, 4);
    float after[16];
    Graphics::GetMatrix(eMT_Projection, after);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    GLint bound = -1;
    // Asks GL itself, so a binding that differs from the number in g_CurrentFrameBuffer is caught.
    g_GL.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, framebuffer);
    uint8_t* block = Graphics::Surface_GrabRect(to, 0, 0, 8, 8);
    ASSERT_NE(block, nullptr);
    // Four pixels from 2 cover 2 to 5 both ways: (2, 2) and (5, 5) are the copy's corners, (1, 1)
    // and (6, 6) lie just outside.
    EXPECT_EQ(PixelAt(block, 8, 2, 2), kBlue);
    EXPECT_EQ(PixelAt(block, 8, 5, 5), kBlue);
    // The mask drops alpha, so only the colour has to be black.
    EXPECT_EQ(PixelAt(block, 8, 1, 1) & 0xFFFFFFu, 0u) << "outside the copy: as cleared";
    EXPECT_EQ(PixelAt(block, 8, 6, 6) & 0xFFFFFFu, 0u);
    KV_FREE(block);
    // The window still draws where it did.
    Quad(0, 0, kWidth, kHeight, kWhite);
    kvtest::SImage expected(kWidth, kHeight, kWhite);
    ExpectImage(expected);
}

}  // namespace
