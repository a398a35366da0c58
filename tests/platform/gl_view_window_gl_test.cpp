// The game view on an SDL window (SDL's offscreen video driver, which makes
// its GL contexts through EGL without any X server): the context, the
// drawable size, presenting, the swap interval, the window handle, the
// state a frame's beginning sets kept over frames left out, and splash
// frames that the window shows already.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/frame_replay.h"
#include "platform/gl.h"
#include "platform/gl_view.h"
#include "platform/png_file.h"
#include "platform/render_target.h"
#include "runtime/gfx/gl_functions.h"
#include "tests/support/capture_console.h"

namespace kp = kvplatform;

namespace {

class GLViewWindow : public testing::Test {
protected:
    // Video stays up for the process (the view keeps SDL's GL library loaded).
    static void SetUpTestSuite() {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        s_video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    void SetUp() override {
        if (!s_video) GTEST_SKIP() << SDL_GetError();
        kp::GLView_SetWindowAttributes();
        m_window = SDL_CreateWindow("view", 0, 0, 320, 200, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_window == nullptr) GTEST_SKIP() << SDL_GetError();
    }
    void TearDown() override {
        kp::GLView_Destroy();
        if (m_window != nullptr) SDL_DestroyWindow(m_window);
    }
    static inline bool s_video = false;
    SDL_Window* m_window = nullptr;
};

TEST_F(GLViewWindow, MakesACompatibilityContextOfTheDrawablesSize) {
    ASSERT_TRUE(kp::GLView_Create(m_window, 320, 200));
    EXPECT_TRUE(kp::GLView_HasContext());
    EXPECT_EQ(kp::GetWindow(), m_window);
    EXPECT_EQ(kp::GetOglContext(), SDL_GL_GetCurrentContext());
    // Fixed-function calls are there: a compatibility context of 2.1 or later.
    const std::string version = kp::GLView_GLString(GL_VERSION);
    EXPECT_GE(version.compare(0, 3, "2.1"), 0) << version;
    glMatrixMode(GL_PROJECTION);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    int w = 0, h = 0;
    kp::GLView_DeviceSize(&w, &h);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_window, &dw, &dh);
    EXPECT_EQ(w, dw);
    EXPECT_EQ(h, dh);
    ASSERT_NE(kp::GLView_PrimaryRenderTarget(), nullptr);
    EXPECT_TRUE(kp::GLView_PrimaryRenderTarget()->IsOk());
    // DPI of the window's display as SDL reports it, 0 when it cannot.
    float hdpi = 0, vdpi = 0;
    const bool known = SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(m_window), nullptr, &hdpi, &vdpi) == 0;
    EXPECT_EQ(kp::GLView_DpiX(), known ? double(hdpi) : 0.0);
    EXPECT_EQ(kp::GLView_DpiY(), known ? double(vdpi) : 0.0);
}

TEST_F(GLViewWindow, FramesPresentThroughTheWindow) {
    ASSERT_TRUE(kp::GLView_Create(m_window, 320, 200));
    kp::GLView_SetWaitForVBlank(false);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    for (int frame = 0; frame < 3; ++frame) {
        kp::GLView_BeginRender(frame == 0);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        kp::GLView_EndRender(0, 0, true, true);
    }
    EXPECT_EQ(kp::GLView_PresentCount(), 3u);
    GLint drawBuffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_BACK);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A splash frame like the last one (same picture, same size) with nothing
// drawn since is neither drawn nor presented again: the window shows it. A
// window event (anything that disturbs the view) has the next one drawn.
TEST_F(GLViewWindow, ASplashFrameTheWindowShowsIsNotDrawnAgain) {
    ASSERT_TRUE(kp::GLView_Create(m_window, 320, 200));
    ASSERT_TRUE(kp::FrameReplay_Installed());
    const std::string path = testing::TempDir() + "splash_red_" + std::to_string(getpid()) + ".png";
    const std::vector<uint8_t> red = [] {
        std::vector<uint8_t> p(32 * 20 * 4);
        for (size_t i = 0; i < p.size(); i += 4) p[i] = 255, p[i + 3] = 255;
        return p;
    }();
    ASSERT_TRUE(kp::WritePngFile(path.c_str(), 32, 20, red.data()));
    kp::GLView_SetSplashFile(path.c_str());
    std::remove(path.c_str());
    auto centre = [] {
        int w = 0, h = 0;
        kp::GLView_DeviceSize(&w, &h);
        const std::vector<uint8_t> p = kp::GLView_ReadPixels(w / 2, h / 2, 1, 1);
        return p.size() == 4 ? (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) : 0xFFFFFFFFu;
    };
    kp::GLView_BeginRender(true);
    kp::GLView_EndRender(0, 0, true, true);
    // Green past the runtime's table: nothing the view would know of.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    kp::GLView_BeginRender(true);
    EXPECT_EQ(centre(), 0x00FF00u) << "the splash was drawn again";
    kp::GLView_EndRender(0, 0, true, true);
    kp::FrameReplay_Disturb();  // as a window event does
    kp::GLView_BeginRender(true);
    EXPECT_EQ(centre(), 0xFF0000u) << "drawn after the window was disturbed";
    kp::GLView_EndRender(0, 0, true, true);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A frame's beginning and end make their own calls again only once
// something reached the driver since the last ones: between frames left out
// the driver keeps what the beginning set; after a call of the runtime's
// between frames, the beginning sets its state again and reports an error.
TEST_F(GLViewWindow, FramesLeftOutKeepWhatTheBeginningSets) {
    ASSERT_TRUE(kp::GLView_Create(m_window, 320, 200));
    ASSERT_TRUE(kp::FrameReplay_Installed());
    kvtest::CaptureConsole console;
    tagIConsole* const saved = dbg_csol;
    dbg_csol = &console;
    // The whole window cleared through the runtime's table: a frame that is
    // left out once it repeats.
    auto body = [] {
        g_GL.glClearColor(0, 0, 1, 1);
        g_GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        kp::GLView_EndRender(0, 0, true, true);
    };
    // What the beginning sets, read past the table.
    auto expectBegun = [](const std::string& after) {
        int w = 0, h = 0;
        kp::GLView_DeviceSize(&w, &h);
        GLint viewport[4] = {}, scissor[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        EXPECT_TRUE(viewport[0] == 0 && viewport[1] == 0 && viewport[2] == w && viewport[3] == h) << after;
        EXPECT_TRUE(scissor[0] == 0 && scissor[1] == 0 && scissor[2] == w && scissor[3] == h) << after;
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST) && glIsEnabled(GL_BLEND) && glIsEnabled(GL_DEPTH_TEST)) << after;
        GLboolean depthMask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        EXPECT_TRUE(depthMask) << after;
        GLfloat clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(clear[3], 1.0f) << after;
        GLint framebuffer = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
        EXPECT_EQ(framebuffer, 0) << after;
    };
    auto expectEnded = [](const std::string& after) {
        GLint drawBuffer = 0;
        glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
        EXPECT_EQ(drawBuffer, GL_BACK) << after;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << after;
    };
    for (int i = 0; i < 6; ++i) {
        kp::GLView_BeginRender(false);
        body();
    }
    const struct {
        const char* name;
        std::function<void()> between;
        const char* error;  // what the beginning reports
    } cases[] = {
        {"nothing", [] {}, ""},
        {"blending off", [] { g_GL.glDisable(GL_BLEND); }, ""},
        {"scissor test off", [] { g_GL.glDisable(GL_SCISSOR_TEST); }, ""},
        {"depth test off", [] { g_GL.glDisable(GL_DEPTH_TEST); }, ""},
        {"viewport and scissor box", [] { g_GL.glViewport(0, 0, 1, 1), g_GL.glScissor(1, 1, 2, 2); }, ""},
        {"clear colour", [] { g_GL.glClearColor(1, 0, 0, 0); }, ""},
        {"depth mask", [] { g_GL.glDepthMask(GL_FALSE); }, ""},
        {"draw buffer", [] { g_GL.glDrawBuffer(GL_FRONT); }, ""},
        {"framebuffer", [] { g_GL.glBindFramebuffer(GL_FRAMEBUFFER, 0); }, ""},
        {"an error", [] { g_GL.glEnable(GL_TEXTURE_BINDING_2D); }, "OpenGL Error Check: beginRender 1: 0x0500\n"},
        {"a disturbance", [] { glDisable(GL_BLEND), kp::FrameReplay_Disturb(); }, ""},
    };
    for (const auto& c : cases) {
        const uint64_t skipped = kp::FrameReplay_Counts().skipped;
        console.text.clear();
        c.between();
        kp::GLView_BeginRender(false);
        expectBegun(c.name);
        body();
        expectEnded(c.name);
        EXPECT_EQ(console.text, c.error) << c.name;
        // Left out again within a few frames, the state kept each time.
        for (int i = 0; i < 4; ++i) {
            kp::GLView_BeginRender(false);
            expectBegun(std::string(c.name) + ", then frame " + std::to_string(i));
            body();
            expectEnded(std::string(c.name) + ", then frame " + std::to_string(i));
        }
        EXPECT_GE(kp::FrameReplay_Counts().skipped, skipped + 2) << c.name;
        EXPECT_EQ(console.text, c.error) << c.name;
    }
    dbg_csol = saved;
}

}  // namespace
