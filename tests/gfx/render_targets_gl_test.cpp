// The render-target stack on a real context: save limits, restoring,
// orientation in nested surfaces, extra colour targets and depth.
#include "runtime/gfx/render_targets.h"

#include <gtest/gtest.h>

#include "runtime/gfx/device.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

using kvtest::SImage;

using kvtest::kBlack;
using kvtest::kBlue;
using kvtest::kGreen;
using kvtest::kRed;
// Surfaces are made as large as the window so that one viewport, view area and expected image size
// serve both. SetUp checks this against the fixture's width.
constexpr int kSize = 64;  // the fixture's target

// Adds to the pixel fixture a known starting point for the target stack: nothing saved, the
// window's framebuffer bound and g_RenderTargetActive at 1, its value for the window. Tests make
// textures through Surface or CreateTexture and keep them in m_textures, which TearDown frees
// before the base class's own tear-down. SetSurface and ResetSurface have to be paired, because
// each pair pushes and pops one saved target.
class RenderTargets : public kvtest::GLPixelFixture {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before any GL work is done.
        if (HasFatalFailure()) return;
        ASSERT_EQ(kSize, kWidth);
        // Whatever an earlier failure left saved is forgotten.
        initRenderBufferStack();
        bindFBO(int(kvplatform::EglContext_Framebuffer()), kWidth, kHeight);
        g_RenderTargetActive = 1;
    }
    void TearDown() override {
        for (Texture* t : m_textures) Graphics::FreeTexture(t);
        GLPixelFixture::TearDown();
    }
    Texture* Surface() {
        m_textures.push_back(Graphics::CreateTexture(kSize, kSize, 0, kTextureFlagRenderTarget, 6));
        return m_textures.back();
    }
    // What a surface target does: save, set, view over the surface.
    static void SetSurface(Texture* surface) {
        // The save comes first because setting target 0 replaces the current target, and the
        // restore can only return to what was saved. A failed ASSERT here leaves the helper alone,
        // and the calling test goes on.
        ASSERT_TRUE(Graphics::SaveRenderTarget());
        ASSERT_TRUE(Graphics::SetRenderTarget(0, surface, nullptr));
        GR_D3D_Set_View_Port(0, 0, kSize, kSize);
        GR_D3D_Set_View_Area(0, 0, float(kSize), float(kSize), 0);
    }
    static void ResetSurface() {
        ASSERT_TRUE(Graphics::RestoreRenderTarget());
        GR_D3D_Set_View_Port(0, 0, kSize, kSize);
        GR_D3D_Set_View_Area(0, 0, float(kSize), float(kSize), 0);
    }
    // A surface's pixels, rows from its top (GL's row 0 is a surface's top).
    static SImage ReadSurface(Texture* surface) {
        // Quads may still be waiting in a batch, and they have to reach the surface before its
        // pixels are read.
        Graphics::Flush();
        // Bound straight through the GL table, so g_CurrentFrameBuffer keeps naming the target in
        // force and can be used to bind it again after the read.
        g_GL.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(surface->framebuffer));
        SImage image(kSize, kSize, 0);
        g_GL.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        g_GL.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g_CurrentFrameBuffer));
        return image;
    }

    std::vector<Texture*> m_textures;
};

TEST_F(RenderTargets, NinetyNineSavesThenTheWindowComesBack) {
    const int window = int(kvplatform::EglContext_Framebuffer());
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(Graphics::SaveRenderTarget()) << i;
    // The hundredth save is refused and the count stays at 99, so the number of restores that
    // succeed equals the number of saves that did.
    EXPECT_FALSE(Graphics::SaveRenderTarget());
    EXPECT_EQ(countRenderBufferStack(), 99);
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(Graphics::RestoreRenderTarget()) << i;
    EXPECT_EQ(g_CurrentFrameBuffer, window);
    EXPECT_EQ(g_RenderTargetActive, 1);
    // The log starts only now, so it holds the calls of the one restore that has nothing to pop.
    kvtest::GLCallLog log;
    EXPECT_FALSE(Graphics::RestoreRenderTarget());
    EXPECT_EQ(log.Count("glBindFramebuffer"), 0) << "nothing saved: no binding changes";
    GLint bound = 0;
    // GL itself is asked too, since the global could be right while the real binding is not.
    g_GL.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, window);
}

// The sign of g_RenderTargetActive follows the kind of target, -1 for a surface and 1 for the
// window, and each restore has to bring back the sign that belongs to the target it returns to.
TEST_F(RenderTargets, NestedSurfacesKeepTheirOrientation) {
    Texture* outer = Surface();
    Texture* inner = Surface();
    SetSurface(outer);
    EXPECT_EQ(g_RenderTargetActive, -1);
    Graphics::Clear(kBlack, 1, 0, eClear_Colour);
    SetSurface(inner);
    Graphics::Clear(kGreen, 1, 0, eClear_Colour);
    ResetSurface();  // back to the outer surface, not the window
    EXPECT_EQ(g_RenderTargetActive, -1);
    EXPECT_EQ(g_CurrentFrameBuffer, outer->framebuffer);
    // If the window's orientation were used here, the band would land in rows 56 to 63 instead of
    // 0 to 7.
    Quad(0, 0, kSize, 8, kRed);  // the surface's top eight rows
    SImage expected(kSize, kSize, kBlack);
    expected.FillRect(0, 0, kSize, 8, kRed);
    CompareImages(ReadSurface(outer), expected, 0, true);
    ResetSurface();
    EXPECT_EQ(g_RenderTargetActive, 1);
    Quad(0, 0, kSize, 8, kBlue);  // the window's top rows
    SImage window(kSize, kSize, kBlack);
    window.FillRect(0, 0, kSize, 8, kBlue);
    // Black below the band also shows that none of the drawing meant for the two surfaces reached
    // the window.
    ExpectImage(window);
}

TEST_F(RenderTargets, ExtraColourTargetsNeedARecordedFramebuffer) {
    ASSERT_GE(g_maxColAttachments, 3) << "the device offers fewer colour attachments";
    Texture* main = Surface();
    Texture* second = Surface();
    Texture* third = Surface();
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    // The call succeeds without attaching anything: until target 0 has been set, the new entry has
    // no framebuffer to attach to.
    EXPECT_TRUE(Graphics::SetRenderTarget(1, second, nullptr));
    EXPECT_EQ(currentRenderBufferEntry().colour[1], 0) << "a fresh entry records no framebuffer";
    // Valid targets run from 0 to g_maxColAttachments - 1, so the limit itself is refused.
    EXPECT_FALSE(Graphics::SetRenderTarget(g_maxColAttachments, second, nullptr));
    ASSERT_TRUE(Graphics::SetRenderTarget(0, main, nullptr));
    ASSERT_TRUE(Graphics::SetRenderTarget(1, second, nullptr));
    ASSERT_TRUE(Graphics::SetRenderTarget(2, third, nullptr));
    GLint buffers[3] = {};
    // The draw buffer names are consecutive, so adding i asks for buffer i of the framebuffer now
    // bound.
    for (int i = 0; i < 3; ++i) g_GL.glGetIntegerv(GL_DRAW_BUFFER0 + i, &buffers[i]);
    EXPECT_EQ(buffers[0], GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(buffers[1], GL_COLOR_ATTACHMENT1);
    EXPECT_EQ(buffers[2], GL_COLOR_ATTACHMENT2);
    EXPECT_TRUE(isTextureBoundAsRenderTarget(third));
    // One draw reaches all three targets.
    GR_D3D_Set_View_Port(0, 0, kSize, kSize);
    GR_D3D_Set_View_Area(0, 0, float(kSize), float(kSize), 0);
    Quad(0, 0, kSize, kSize, kRed);
    Graphics::Flush();
    EXPECT_EQ(ReadSurface(third).Pixel(5, 5), kRed);
    // Another framebuffer bound: the extra targets are detached first.
    bindFBO(main->framebuffer, kSize, kSize);
    // The framebuffer given is the one target 0 already put in force, so binding it again is
    // enough to drop targets 1 and 2.
    EXPECT_EQ(currentRenderBufferEntry().colour[1], 0);
    EXPECT_EQ(currentRenderBufferEntry().colour[2], 0);
    EXPECT_FALSE(isTextureBoundAsRenderTarget(third));
    // Draw buffers are stored per framebuffer in GL, so this query reads main's own setting. Were
    // it left on, later draws to main would still be sent to a second output.
    g_GL.glGetIntegerv(GL_DRAW_BUFFER1, &buffers[1]);
    EXPECT_EQ(buffers[1], GL_NONE);
    ASSERT_TRUE(Graphics::RestoreRenderTarget());
}

TEST_F(RenderTargets, ATargetNotYetOnTheGpuIsUploadedWithoutMipMaps) {
    ASSERT_GE(g_maxColAttachments, 2) << "the device offers one colour attachment";
    Texture* main = Surface();
    // CPU-side pixels, so a stage's "mipenable" would give them mip-maps.
    m_textures.push_back(Graphics::CreateTexture(kSize, kSize, 0, 0, 6));
    Texture* pixels = m_textures.back();
    ASSERT_EQ(pixels->texture, uint32_t(-1));
    // The stage is kept in a local so that the setting is put back on the same stage even if the
    // active one changes during the upload.
    const int stage = g_CurrActiveTexture;
    const uint32_t mipEnable = g_States.GetSamplerState(stage, eSamp_MipEnable);
    // Has to be set before the target is, because SetRenderTarget is what uploads the pixels.
    // Without it the missing mip-map flag below would prove nothing.
    g_States.SetSamplerState(stage, eSamp_MipEnable, 1);
    SetSurface(main);
    ASSERT_TRUE(Graphics::SetRenderTarget(1, pixels, nullptr));
    EXPECT_NE(pixels->texture, uint32_t(-1));
    EXPECT_EQ(currentRenderBufferEntry().colour[1], int(pixels->texture));
    EXPECT_EQ(pixels->flags & kTextureFlagMipsGenerated, 0u);
    g_States.SetSamplerState(stage, eSamp_MipEnable, mipEnable);
    ResetSurface();
}

// Both sources of depth go through the same drawing: a depth texture passed to SetRenderTarget,
// and a renderbuffer that the colour texture brings along when no depth texture is passed.
TEST_F(RenderTargets, DepthAttachments) {
    for (bool separate : {true, false}) {
        SCOPED_TRACE(separate ? "a depth texture" : "the colour texture's own depth");
        Texture* surface = Surface();
        Texture* depth = nullptr;
        if (separate) {
            m_textures.push_back(depth = Graphics::CreateTexture(kSize, kSize, 0, kTextureFlagDepth, 8));
        } else {
            // A colour target carrying the depth flag and a renderbuffer of its own.
            surface->flags |= kTextureFlagDepthBuffer;
            g_GL.glGenRenderbuffers(1, &surface->depthRenderbuffer);
            g_GL.glBindRenderbuffer(GL_RENDERBUFFER, surface->depthRenderbuffer);
            // Storage goes to the renderbuffer currently bound, and its size matches the colour
            // texture's.
            g_GL.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
            g_GL.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        }
        ASSERT_TRUE(Graphics::SaveRenderTarget());
        ASSERT_TRUE(Graphics::SetRenderTarget(0, surface, depth));
        EXPECT_EQ(g_GL.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        if (separate) {
            EXPECT_EQ(g_CurrentDepthTexture, int(depth->texture));
        }
        GR_D3D_Set_View_Port(0, 0, kSize, kSize);
        GR_D3D_Set_View_Area(0, 0, float(kSize), float(kSize), 0);
        // Depth is cleared as well, so what the new attachment happened to contain cannot reject
        // the first quad.
        Graphics::Clear(kBlack, 1, 0, eClear_Colour | eClear_Depth);
        g_States.SetRenderState(eRS_ZEnable, 1);
        g_States.SetRenderState(eRS_ZFunc, 2);  // less
        Quad(0, 0, kSize, kSize, kRed, nullptr, 100);
        // The farther quad is drawn last on purpose. With no depth attachment GL lets every
        // fragment pass, and green would then cover the red.
        Quad(0, 0, kSize, kSize, kGreen, nullptr, 200);  // farther: hidden by the depth test
        Graphics::Flush();
        EXPECT_EQ(ReadSurface(surface).Pixel(10, 10), kRed);
        // g_States is shared with whatever runs next, so the depth test is switched off and its
        // function set back to 4.
        g_States.SetRenderState(eRS_ZEnable, 0);
        g_States.SetRenderState(eRS_ZFunc, 4);
        ResetSurface();
    }
}

}  // namespace
