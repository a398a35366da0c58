#pragma once
// The main window in a virtual X server of the test program's own (Xvfb,
// 1024 x 768, no window manager), SDL's X11 video, and a pump that hands
// window events to the window and input events to the input glue as the
// host loop does.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/main_window.h"
#include "platform/sdl_input.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/run/startup.h"
#include "tests/support/xvfb_server.h"

namespace windowtest {

// SDL opens its X and GL libraries itself and closes them when video stops;
// held open by the test program, what they keep for the process stays
// attributable.
inline void HoldSdlXLibrariesOpen() {
    for (const char* library :
         {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXinerama.so.1", "libXrandr.so.2",
          "libXss.so.1", "libXxf86vm.so.1", "libXfixes.so.3", "libxkbcommon.so.0", "libGL.so.1", "libGLX_mesa.so.0",
          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(library, RTLD_NOW | RTLD_GLOBAL);
}

class WindowTest : public ::testing::Test {
protected:
    static constexpr int kScreenWidth = 1024, kScreenHeight = 768;

    static void SetUpTestSuite() {
        HoldSdlXLibrariesOpen();
        s_server = std::make_unique<xvfbtest::XvfbServer>(kScreenWidth, kScreenHeight);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    static void TearDownTestSuite() {
        s_server.reset();
        unsetenv("SDL_VIDEODRIVER");
    }

    void SetUp() override {
        ASSERT_TRUE(s_server && s_server->Ok()) << "Xvfb did not start";
        g_InitialScreenFlags = 0x20;  // cursor shown
        ::wind_fullscreen_borderless = false;
        kvplatform::wind_fullscreen = false;
        kvplatform::g_WindowWidth = kvplatform::g_WindowHeight = 0;
        kvplatform::g_WindowMinWidth = kvplatform::g_WindowMaxWidth = -1;
        kvplatform::g_WindowMinHeight = kvplatform::g_WindowMaxHeight = -1;
        kvplatform::g_WindowCursor = 0;
    }
    void TearDown() override { kvplatform::MainWindow_Destroy(); }

    // Creates the window, applies the options and waits until it is shown
    // and has the keyboard focus.
    void Open(int width = 640, int height = 360) {
        ASSERT_TRUE(kvplatform::MainWindow_Create(width, height)) << SDL_GetError();
        kvplatform::MainWindow_SetOptions();
        ASSERT_TRUE(PumpUntil([] { return kvplatform::WindowHasFocus(); })) << "no focus";
    }

    // Hands queued events on until `done` holds (or 2 s pass); false on timeout.
    static bool PumpUntil(const std::function<bool()>& done, Uint32 timeoutMs = 2000) {
        const Uint64 end = SDL_GetTicks64() + timeoutMs;
        for (;;) {
            Pump();
            if (done()) return true;
            if (SDL_GetTicks64() >= end) return false;
            SDL_Delay(2);
        }
    }
    static void Pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_WINDOWEVENT)
                kvplatform::MainWindow_HandleEvent(e.window);
            else
                SDLInput_HandleEvent(e);
        }
    }
    // Events for a while, for what must not happen.
    static void PumpFor(Uint32 ms) {
        PumpUntil([] { return false; }, ms);
    }

    static inline std::unique_ptr<xvfbtest::XvfbServer> s_server;
};

}  // namespace windowtest
