// The game view on an SDL window (SDL's offscreen video driver, which makes
// its GL contexts through EGL without any X server): the context, the
// drawable size, presenting, the swap interval and the window handle.
#include <gtest/gtest.h>

#include <string>

#include "platform/gl.h"
#include "platform/gl_view.h"
#include "platform/render_target.h"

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

}  // namespace
