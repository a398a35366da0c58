// The GL message window, text entry and file panel on a surfaceless EGL
// context: the fills of the window, its buttons (plain, under the pointer)
// and the entry field land where the layout puts them, and the GL file panel
// draws over the game view. Skipped where no context can be made.
#include <GL/gl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/file_panels.h"
#include "platform/gl_view.h"
#include "platform/message_window.h"
#include "runtime/core/console.h"
#include "runtime/run/input/input_state.h"
#include "tests/support/capture_console.h"
#include "tests/support/fake_zenity.h"

namespace {

using namespace kvplatform;

constexpr int kW = 320, kH = 240;

struct Rgb {
    int r, g, b;
};

// The GL entry points, looked up in whatever GL library the program links.
template <typename F>
F Gl(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

class MessageWindowGl : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = dbg_csol;
        dbg_csol = &console_;
        readPixels_ = Gl<decltype(&glReadPixels)>("glReadPixels");
        auto clearColor = Gl<decltype(&glClearColor)>("glClearColor");
        auto clear = Gl<decltype(&glClear)>("glClear");
        if (!readPixels_ || !clearColor || !clear || !GLView_Create(nullptr, kW, kH))
            GTEST_SKIP() << "no surfaceless GL context here";
        made_ = true;
        clearColor(0, 0, 1, 1);
        clear(GL_COLOR_BUFFER_BIT);
        IO_Init();
        MessageWindow_SetRenderSize(kW, kH);
        MessageWindow_SetGeometry(0, 0, 0, 0);
        g_MouseX = g_MouseY = 0;
        g_DoMouseButton = 0;
    }
    void TearDown() override {
        MessageWindow_Close();
        MessageWindow_SetWait(nullptr);
        MessageWindow_SetRenderSize(0, 0);
        if (made_) GLView_Destroy();
        dbg_csol = saved_;
    }
public:
    // The pixel at (x, y) from the top left.
    Rgb At(int x, int y) const {
        unsigned char p[4] = {};
        readPixels_(x, kH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
protected:
    void ExpectAt(int x, int y, Rgb want) const {
        const Rgb got = At(x, y);
        EXPECT_NEAR(got.r, want.r, 2) << x << "," << y;
        EXPECT_NEAR(got.g, want.g, 2) << x << "," << y;
        EXPECT_NEAR(got.b, want.b, 2) << x << "," << y;
    }
    decltype(&glReadPixels) readPixels_ = nullptr;
    bool made_ = false;
    kvtest::CaptureConsole console_;
    tagIConsole* saved_ = nullptr;
};

TEST_F(MessageWindowGl, WindowAndButtonFills) {
    // Window (80, 60) 160 x 120; one button 80 x 20 at (120, 140).
    MessageWindow_Open(kMessageButtons, "", "OK", "", "", nullptr, nullptr);
    UpdateRenderMessageWindow();
    ExpectAt(85, 65, {128, 128, 128});
    ExpectAt(5, 5, {0, 0, 255});
    ExpectAt(198, 157, {64, 64, 64});
    ExpectAt(120, 150, {0, 0, 0});  // outline

    g_MouseX = 190, g_MouseY = 150;
    UpdateRenderMessageWindow();
    ExpectAt(198, 157, {192, 192, 255});
    g_DoMouseButton = 1;
    UpdateRenderMessageWindow();
    ExpectAt(198, 157, {192, 192, 192});
}

TEST_F(MessageWindowGl, EntryField) {
    // Field from (120, 110) to (200, 130); the button at three quarters.
    MessageWindow_Open(kMessageTextEntry, "", "Ok", nullptr, nullptr, "", nullptr);
    UpdateRenderMessageWindow();
    ExpectAt(195, 128, {192, 192, 192});
    ExpectAt(238, 157, {64, 64, 64});
}

TEST_F(MessageWindowGl, FilePanelDrawsOverTheView) {
    kvtest::NoZenity none;
    static Rgb seen;
    static const MessageWindowGl* self = this;
    MessageWindow_SetWait([] {
        seen = self->At(kW / 8 + 2, kH / 8 + 2);
        IO_PlatformKeyPress(27);
        return true;
    });
    EXPECT_EQ(OpenFilePanel(nullptr, nullptr, "/", nullptr), std::nullopt);
    EXPECT_NEAR(seen.r, 0xD0, 2);
    EXPECT_NEAR(seen.b, 0xD0, 2);
}

}  // namespace
