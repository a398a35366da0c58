// The game view on EGL surfaceless: the frame bracket, the render size and
// its target, the fill rectangle, the GL strings, and the stand-in drawing
// (rectangles, text, PNG textures) read back from framebuffer 0.
#include "platform/gl_view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/egl_context.h"
#include "platform/gl_standin.h"
#include "platform/render_target.h"
#include "runtime/game/os_functions.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/texture.h"
#include "runtime/run/frame_loop.h"
#include "tests/support/gl_view_fixture.h"
#include "tests/support/pvr_file.h"

namespace kp = kvplatform;
namespace sd = kvplatform::standin;

namespace {

using GLView = kvtest::GLViewFixture;

// GetOglContext is non-null while GetWindow is null, so the view runs without a window here and
// code that uses it must accept a null window handle.
TEST_F(GLView, CreatesAContextWithFramebufferZeroOfTheSize) {
    EXPECT_TRUE(kp::GLView_HasContext());
    EXPECT_NE(kp::GetOglContext(), nullptr);
    EXPECT_EQ(kp::GetWindow(), nullptr);
    int w = 0, h = 0;
    kp::GLView_DeviceSize(&w, &h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    kp::GLView_BindFramebuffer0();
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // Depth and stencil bits are asked of whatever framebuffer is bound, so this query must stay
    // after GLView_BindFramebuffer0.
    GLint depth = 0, stencil = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(stencil, 8);
    // From here on the view has no context. The string query gives an empty string, and EndRender
    // with flush set, which otherwise adds one present, leaves the count at 0.
    kp::GLView_Destroy();
    EXPECT_FALSE(kp::GLView_HasContext());
    EXPECT_EQ(kp::GLView_GLString(GL_VERSION), "");
    // Calls without a context do nothing.
    kp::GLView_BeginRender(true);
    kp::GLView_EndRender(0, 0, true, true);
    EXPECT_EQ(kp::GLView_PresentCount(), 0u);
}

TEST_F(GLView, ContextLoadsTheGLTableAndRecordsTheWindowFramebuffer) {
    ASSERT_TRUE(GL_EntryPointsLoaded());
    // The recorded framebuffer is the GL name the EGL context reports, which need not be the
    // literal 0 that the view's function names suggest.
    EXPECT_EQ(g_CurrentFrameBuffer, int(kp::EglContext_Framebuffer()));
    EXPECT_EQ(g_CurrFBOWidth, kWidth);
    EXPECT_EQ(g_DeviceHeight, kHeight);
    // A target left saved at the end of a frame gives up one level, and the
    // window's framebuffer is the current entry again.
    ASSERT_TRUE(pushRenderBufferStack());
    kp::GLView_BeginRender(false);
    kp::GLView_EndRender(0, 0, true, true);
    EXPECT_EQ(countRenderBufferStack(), 0);
    EXPECT_EQ(currentRenderBufferEntry().framebuffer, int(kp::EglContext_Framebuffer()));
    kp::GLView_Destroy();
    EXPECT_FALSE(GL_EntryPointsLoaded()) << "the table goes with the context";
}

TEST_F(GLView, GLStringsAndDpiReachTheOsHooks) {
    // The services this window's view installs are put back for the tests
    // that draw without it.
    struct Restore {
        // The initialisers copy the three globals when restore is declared, so the declaration
        // must come before InstallGLViewServices. The destructor also runs when the ASSERT below
        // leaves the test early.
        SVXOsServices os = g_OsServices;
        SGraphicsPlatform platform = g_GraphicsPlatform;
        decltype(g_UploadPVRTTexture) pvr = g_UploadPVRTTexture;
        ~Restore() {
            g_OsServices = os;
            g_GraphicsPlatform = platform;
            g_UploadPVRTTexture = pvr;
        }
    } restore;
    kp::InstallGLViewServices();
    ASSERT_NE(g_OsServices.glVersion, nullptr);
    // This ties the test to a Mesa driver; with another GL implementation the version text would
    // not match.
    EXPECT_NE(g_OsServices.glVersion().find("Mesa"), std::string::npos);
    EXPECT_EQ(g_OsServices.glVendor(), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_FALSE(g_OsServices.glRenderer().empty());
    EXPECT_EQ(g_OsServices.dpiX(), 0.0);  // no window
    EXPECT_EQ(g_OsServices.dpiY(), 0.0);
}

TEST_F(GLView, EndRenderPresentsOnlyWhenFlushed) {
    const struct {
        // Only flush decides whether a frame is presented: flip alone, the first case, presents
        // nothing.
        bool flip, flush;
        uint64_t presents;
    } cases[] = {{true, false, 0}, {false, false, 0}, {false, true, 1}, {true, true, 1}};
    for (const auto& c : cases) {
        // The count runs on from case to case, so each case compares with its own start. The last
        // case begins one higher than the third did and still expects a difference of 1.
        const uint64_t before = kp::GLView_PresentCount();
        kp::GLView_BeginRender(false);
        kp::GLView_EndRender(0, 0, c.flip, c.flush);
        EXPECT_EQ(kp::GLView_PresentCount() - before, c.presents) << c.flip << c.flush;
    }
}

TEST_F(GLView, EndRenderWaitsForTheVerticalBlankWithTheSwapInterval) {
    // The lambda captures nothing, so it can reach this variable only because it is static. The
    // value -1 means that the wait was not called.
    static int s_interval = -1;
    kp::GLView_SetVBlankWait([](int interval) { s_interval = interval; });
    // Both settings are globals shared with other tests. The checks between here and the end are
    // EXPECTs, which do not return, so the lines that put the values back are reached.
    const int32_t method = g_FrameTimingMethod, sync = g_SyncInterval;
    g_FrameTimingMethod = 1;
    g_SyncInterval = 2;
    kp::GLView_EndRender(0, 0, true, true);
    EXPECT_EQ(s_interval, 2);
    // Without this reset the 2 from the first call would remain and look like a wait under method
    // 2.
    s_interval = -1;
    g_FrameTimingMethod = 2;
    kp::GLView_EndRender(0, 0, true, true);
    EXPECT_EQ(s_interval, -1);
    g_FrameTimingMethod = method;
    g_SyncInterval = sync;
    kp::GLView_SetVBlankWait(nullptr);
}

TEST_F(GLView, BeginRenderClearsOnceAfterASizeChangeAndKeepsTheClearColour) {
    // Alpha is 0 on purpose: reading back 1 further down then proves that BeginRender changed it,
    // while the green is kept.
    glClearColor(0, 1, 0, 0);
    kp::GLView_BeginRender(false);  // the clear the creation asked for
    EXPECT_TRUE(Near(At(10, 10), 0, 255, 0));
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[3], 1.0f);  // alpha forced to 1
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST) && glIsEnabled(GL_BLEND) && glIsEnabled(GL_DEPTH_TEST));
    kp::GLView_EndRender(0, 0, true, true);

    // Blue acts as a probe. If BeginRender cleared a second time, the pixel would turn from green
    // to blue.
    glClearColor(0, 0, 1, 1);
    kp::GLView_BeginRender(false);  // nothing asked: the green stays
    EXPECT_TRUE(Near(At(10, 10), 0, 255, 0));
    kp::GLView_EndRender(0, 0, true, true);

    // The same size again asks for nothing and keeps the target.
    kp::GLRenderTarget* target = kp::GLView_PrimaryRenderTarget();
    kp::GLView_SetRenderSize(kWidth, kHeight);
    EXPECT_EQ(kp::GLView_PrimaryRenderTarget(), target);
    glClearColor(0, 0, 1, 1);
    kp::GLView_BeginRender(false);
    EXPECT_TRUE(Near(At(10, 10), 0, 255, 0));
    kp::GLView_EndRender(0, 0, true, true);

    // Another size: a new target of that size and one clear.
    kp::GLView_SetRenderSize(120, 60);
    ASSERT_NE(kp::GLView_PrimaryRenderTarget(), nullptr);
    EXPECT_TRUE(kp::GLView_PrimaryRenderTarget()->IsOk());
    EXPECT_EQ(kp::GLView_PrimaryRenderTarget()->Width(), 120.0f);
    // The aspect is width over height: 120 / 60 = 2.
    EXPECT_EQ(kp::GLView_PrimaryRenderTarget()->AspectWbyH(), 2.0f);
    glClearColor(0, 0, 1, 1);
    kp::GLView_BeginRender(false);
    EXPECT_TRUE(Near(At(10, 10), 0, 0, 255));
    kp::GLView_EndRender(0, 0, true, true);
    double rw = 0, rh = 0;
    kp::GLView_RenderSize(&rw, &rh);
    EXPECT_EQ(rw, 120.0);
    EXPECT_EQ(rh, 60.0);

    // The drawable's size is followed at the next frame.
    kp::GLView_ResizeHeadless(64, 32);
    kp::GLView_BeginRender(false);
    int w = 0, h = 0;
    kp::GLView_DeviceSize(&w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    // Elements 2 and 3 are the viewport's width and height. They follow the drawable, 64 x 32, and
    // not the render size, which was set to 120 x 60 above.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 32);
}

TEST_F(GLView, FillRectKeepsTheTargetsAspectWithEqualMargins) {
    // The view is 200 x 100.
    const struct {
        // The expected rectangle is the target scaled by the smaller of the two ratios, then
        // centred. For 400 x 100 the ratios are 200/400 = 0.5 and 100/100 = 1, so it becomes 200 x
        // 50 with (100 - 50) / 2 = 25 above and below.
        double targetW, targetH;
        kp::SGLViewRect want;
    } cases[] = {
        {100, 100, {50, 0, 100, 100}},  // view wider: left and right margins
        {400, 100, {0, 25, 200, 50}},   // view taller: top and bottom margins
        {200, 100, {0, 0, 200, 100}},
    };
    for (const auto& c : cases) {
        kp::GLView_SetRenderSize(c.targetW, c.targetH);
        const kp::SGLViewRect r = kp::GLView_FillRect();
        EXPECT_EQ(r.x, c.want.x) << c.targetW;
        EXPECT_EQ(r.y, c.want.y) << c.targetW;
        EXPECT_EQ(r.width, c.want.width) << c.targetW;
        EXPECT_EQ(r.height, c.want.height) << c.targetW;
    }
    kp::GLView_SetTrackWindowSize(true);
    const kp::SGLViewRect whole = kp::GLView_FillRect();
    EXPECT_EQ(whole.x, 0.0f);
    EXPECT_EQ(whole.width, 200.0f);
    EXPECT_EQ(whole.height, 100.0f);
    kp::GLView_SetTrackWindowSize(false);
}

TEST_F(GLView, PvrUploadFillsTheBoundTextureAndIgnoresOtherData) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // All colour B, opaque white; the size arguments are not used.
    const std::vector<uint8_t> file = kvtest::PvrFile(16, 8, 4, 64, 0xFFFFFFFFu, 0xFFFF8000u);
    kp::GLUploadPVRTTexture(1, 1, file.data(), file.size());
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    // Four bytes for each of 16 x 8 texels make 512, and every one must be 255, alpha included.
    std::vector<uint8_t> pixels(16 * 8 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 255), ptrdiff_t(pixels.size()));

    // Short data and a missing tag leave the texture as it is.
    kp::GLUploadPVRTTexture(0, 0, file.data(), file.size() - 1);
    std::vector<uint8_t> untagged = file;
    untagged[44] = 0;
    kp::GLUploadPVRTTexture(0, 0, untagged.data(), untagged.size());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 16);
    glDeleteTextures(1, &texture);
}

TEST_F(GLView, AnIncompleteRenderTargetSaysSoAndDoesNothing) {
    // The messages are printed by the constructor, so the capture has to start before the target
    // is built. A size of 0 x 0 is what makes its framebuffer incomplete.
    testing::internal::CaptureStdout();
    kp::GLRenderTarget target(0, 0);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(target.IsOk());
    EXPECT_NE(said.find("Frame buffer error prior to depth generation 0x"), std::string::npos) << said;
    EXPECT_NE(said.find("Ooops frame buffer Kaput 0x"), std::string::npos) << said;
    glBindTexture(GL_TEXTURE_2D, 0);
    target.BindTexture();
    // Starting at -1 makes sure that the 0 checked below came from the query.
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
}

class StandinDrawing : public kvtest::GLViewFixture {
protected:
    void SetUp() override {
        GLViewFixture::SetUp();
        kp::GLView_BindFramebuffer0();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        sd::BeginDraw(kWidth, kHeight);
    }
};

TEST_F(StandinDrawing, FillRectCoversItsPixelsTopDownWithAlpha) {
    // Right and bottom edges are exclusive: x from 10 to 50 fills columns 10 to 49. Pixel (49, 59)
    // is therefore coloured and (50, 40) stays black.
    sd::FillRect(10, 20, 50, 60, 0xFF8000, 1);
    sd::FillRect(100, 0, 150, 10, 0x0000FF, 0.5f);
    EXPECT_TRUE(Near(At(10, 20), 255, 128, 0));
    EXPECT_TRUE(Near(At(49, 59), 255, 128, 0));
    EXPECT_TRUE(Near(At(50, 40), 0, 0, 0));
    EXPECT_TRUE(Near(At(30, 19), 0, 0, 0));
    // Half of 255 over black is 127.5, hence a comparison with a tolerance.
    EXPECT_TRUE(Near(At(120, 5), 0, 0, 128));
}

TEST_F(StandinDrawing, TextDrawsInsideItsLineAndWidth) {
    // The two escaped bytes are one UTF-8 character. The second escape ends at the r because r is
    // no hex digit; a letter from a to f there would be read as part of it.
    const char* text = "Hello, w\xC3\xB6rld";
    const float width = sd::TextWidth(text), line = sd::LineHeight();
    EXPECT_GT(width, 60.0f);
    EXPECT_LT(width, 160.0f);
    EXPECT_GE(line, float(sd::kTextPixelSize));
    EXPECT_EQ(sd::TextWidth(""), 0.0f);
    // The widths add up exactly, so no kerning is applied between letters.
    EXPECT_EQ(sd::TextWidth("ab"), sd::TextWidth("a") + sd::TextWidth("b"));
    sd::DrawText(20, 30, text, 0xFFFFFF, 1);
    kp::GLView_BindFramebuffer0();
    const std::vector<uint8_t> all = kp::GLView_ReadPixels(0, 0, kWidth, kHeight);
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // White on black makes the red byte enough, and values under 64 are passed over as
            // faint glyph edges. With a width of 200, pixel (20, 30) is at (30 * 200 + 20) * 4 =
            // 24080.
            if (all[(size_t(y) * kWidth + size_t(x)) * 4] < 64) continue;
            const bool in = x >= 20 && x <= 20 + int(width) + 1 && y >= 30 && y < 30 + int(line) + 1;
            (in ? inside : outside)++;
        }
    }
    // Without a minimum inside, drawing nothing would pass the check for stray pixels.
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}

TEST_F(StandinDrawing, PngTexturesDrawTopRowAtTheTop) {
    sd::STexture texture;
    ASSERT_TRUE(sd::LoadPng(TwoBandPng("bands.png", 4, 4, 0xFF0000, 0x0000FF).c_str(), &texture));
    EXPECT_EQ(texture.width, 4);
    EXPECT_EQ(texture.height, 4);
    sd::DrawTexture(texture, 100, 0, 200, 100);
    // The 4 x 4 image is stretched to 100 x 100, so rows 5 and 95 lie far from the seam between
    // the bands, where filtering could mix the colours.
    EXPECT_TRUE(Near(At(150, 5), 255, 0, 0));
    EXPECT_TRUE(Near(At(150, 95), 0, 0, 255));
    EXPECT_TRUE(Near(At(50, 50), 0, 0, 0));
    sd::FreeTexture(&texture);
    EXPECT_EQ(texture.id, 0u);

    // The 7 is a marker, not a texture made here, so it is never freed. A failed load must leave
    // the caller's struct as it was.
    sd::STexture untouched{7, 1, 1};
    EXPECT_FALSE(sd::LoadPng((m_dir + "/missing.png").c_str(), &untouched));
    EXPECT_EQ(untouched.id, 7u);
}

TEST_F(StandinDrawing, RenderTargetSavesTheTopRowAtTheTopOfThePng) {
    sd::FillRect(0, 0, float(kWidth), 10, 0x00FF00, 1);
    kp::GLRenderTarget* target = kp::GLView_PrimaryRenderTarget();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->IsOk());
    // The strip was drawn with framebuffer 0 bound, so that binding is put back before the save.
    kp::GLView_BindFramebuffer0();
    const std::string path = m_dir + "/saved.png";
    ASSERT_TRUE(target->SaveToPng(path.c_str()));
    kp::SRgbaImage image;
    ASSERT_TRUE(kp::ReadPngFile(path.c_str(), &image));
    // The size checks are ASSERTs because the last index below, 99 * 200 * 4 + 1 = 79201, would
    // run past the end of a smaller image.
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    EXPECT_EQ(image.pixels[1], 255);                                     // top row green
    EXPECT_EQ(image.pixels[(size_t(kHeight - 1) * kWidth) * 4 + 1], 0);  // bottom row black
}

}  // namespace
