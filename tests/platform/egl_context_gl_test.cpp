// The surfaceless context's stand-ins for the window: an FBO, or a pbuffer
// that is framebuffer 0 itself; each drawn into and read back at its size,
// before and after a resize, and the window's channel order they report.
#include "platform/egl_context.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/gl.h"
#include "runtime/gfx/gl_context.h"

namespace kp = kvplatform;

namespace {

// The framebuffer that stands for the window cleared to `red` (0..255) and
// its far corner read back: true when it holds exactly that red.
bool ClearsAndReadsBack(int width, int height, int red) {
    glBindFramebuffer(GL_FRAMEBUFFER, kp::EglContext_Framebuffer());
    glViewport(0, 0, width, height);
    glClearColor(float(red) / 255.0f, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t pixel[4] = {0, 0, 0, 0};
    glReadPixels(width - 1, height - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return glGetError() == GL_NO_ERROR && pixel[0] == red && pixel[1] == 0 && pixel[3] == 255;
}

TEST(EglContext, EitherStandInDrawsAtItsSizeAndAfterAResize) {
    for (kp::EglWindow window : {kp::EglWindow::kFramebufferObject, kp::EglWindow::kPbuffer}) {
        const bool pbuffer = window == kp::EglWindow::kPbuffer;
        SCOPED_TRACE(pbuffer ? "pbuffer" : "framebuffer object");
        ASSERT_TRUE(kp::EglContext_Create(40, 30, window)) << "no surfaceless EGL context";
        EXPECT_EQ(kp::EglContext_Framebuffer() == 0, pbuffer);
        EXPECT_EQ(g_WindowStoresBGRA, pbuffer);
        int w = 0, h = 0;
        kp::EglContext_Size(&w, &h);
        EXPECT_EQ(w, 40);
        EXPECT_EQ(h, 30);
        EXPECT_TRUE(ClearsAndReadsBack(40, 30, 200));

        kp::EglContext_Resize(70, 0);
        kp::EglContext_Size(&w, &h);
        EXPECT_EQ(w, 70);
        EXPECT_EQ(h, 1);
        EXPECT_TRUE(kp::EglContext_MakeCurrent());
        EXPECT_TRUE(ClearsAndReadsBack(70, 1, 90));

        kp::EglContext_Destroy();
        EXPECT_FALSE(kp::EglContext_Exists());
        EXPECT_FALSE(g_WindowStoresBGRA);
    }
}

}  // namespace
