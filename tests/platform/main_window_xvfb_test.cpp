// The main window through SDL in a virtual X server: options, title, size
// fitting, position, centring, full screen of both kinds, limits, pointer
// warps, phase one's window with its environment, displays.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/gl_view.h"
#include "platform/monitors.h"
#include "platform/platform.h"
#include "runtime/core/file_support.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/os_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/run/command_line.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/input/input_state.h"
#include "runtime/stdlib/window_functions.h"
#include "tests/support/capture_console.h"
#include "tests/support/window_fixture.h"

namespace kp = kvplatform;

namespace {

// Drives the real window through the platform calls and reads the result back from SDL, so a
// stored size and the size on the screen can be told apart. The X server answers later, so a
// changed frame is polled for while events are pumped, whereas stored values are checked at once.
// Flags are set before the window is opened, and tests that call through the hooks install those
// first. Window sizes, full-screen wishes and environment variables are shared by the process, and
// the expected positions rest on a screen of 1024 x 768.
class MainWindowX : public windowtest::WindowTest {
protected:
    static SDL_Rect Frame() {
        SDL_Rect r{};
        SDL_GetWindowPosition(kp::MainWindow_Sdl(), &r.x, &r.y);
        SDL_GetWindowSize(kp::MainWindow_Sdl(), &r.w, &r.h);
        return r;
    }
    // Compares the four numbers in one poll, so a window that has moved but not yet been resized
    // does not pass.
    static bool FrameIs(int x, int y, int w, int h) {
        return PumpUntil([=] {
            const SDL_Rect r = Frame();
            return r.x == x && r.y == y && r.w == w && r.h == h;
        });
    }
};

TEST_F(MainWindowX, OptionsShowTheWindowCentredWithItsTitle) {
    g_InitialScreenFlags = 0x2 | 0x8 | 0x20 | 0x40;
    kp::PropagateGameName("\"Tavrin\"");
    Open(640, 360);
    SDL_Window* window = kp::MainWindow_Sdl();
    const Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Tavrin");
    EXPECT_TRUE(FrameIs((kScreenWidth - 640) / 2, (kScreenHeight - 360) / 2, 640, 360));
    EXPECT_TRUE(kp::PassedInitialSetup);
    EXPECT_EQ(g_Sync, 1);
    EXPECT_TRUE(kp::g_InterpolatePixels);
    EXPECT_FALSE(kp::g_CursorHidden);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(kp::g_ClientHeight, 360);
    kp::PropagateGameName("Renamed");
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Renamed");
}

TEST_F(MainWindowX, OptionsWithoutCursorOrResizing) {
    g_InitialScreenFlags = 0;
    Open();
    EXPECT_FALSE(SDL_GetWindowFlags(kp::MainWindow_Sdl()) & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(kp::g_CursorHidden);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(g_Sync, 0);
    kp::g_WindowCursor = -4;
    kp::ShowMouseCursor();
    EXPECT_FALSE(kp::g_CursorHidden);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(MainWindowX, SizesFitTheScreenAndTheSameSizeDoesNothing) {
    Open(640, 360);
    kp::SetWindowSize(2048, 1024);  // twice the screen's width
    EXPECT_EQ(kp::g_WindowWidth, 1024);
    EXPECT_EQ(kp::g_WindowHeight, 512);
    EXPECT_EQ(kp::wind_regionwidth, 1024);
    EXPECT_EQ(g_InitialScreenSizeY, 512);
    kp::SetWindowSize(1024, 1536);  // too tall: the whole screen height (no window manager, no title bar)
    EXPECT_EQ(kp::g_WindowWidth, 512);
    EXPECT_EQ(kp::g_WindowHeight, 768);
    // The fit starts from the size asked for, not from the shrunken one before, so a size with
    // room comes out whole.
    kp::SetWindowSize(800, 600);
    EXPECT_EQ(kp::g_WindowWidth, 800);
    EXPECT_EQ(kp::g_WindowHeight, 600);
    EXPECT_TRUE(PumpUntil([] { return Frame().w == 800 && Frame().h == 600; }));
    // The same size again: nothing happens, even when the window differs.
    SDL_SetWindowSize(kp::MainWindow_Sdl(), 300, 200);
    // The request is compared with the stored size, not with the window: 800 x 600 is still
    // stored, so the window stays at 300 x 200, and MainWindow_ContentSize reports that real size.
    kp::SetWindowSize(800, 600);
    EXPECT_EQ(Frame().w, 300);
    int w = 0, h = 0;
    kp::MainWindow_ContentSize(&w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
}

// A new size reaches the game view's render size, and the relayout says
// which kind of window it was made for.
TEST_F(MainWindowX, ANewSizeIsTheGameViewsRenderSize) {
    // Video stays up for the process once a GL context was made, as the
    // game view's tests keep it: quitting it unloads the GL driver.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Open(640, 360);
    if (!kp::GLView_Create(kp::MainWindow_Sdl(), 640, 360)) GTEST_SKIP() << "no GL context";
    kvtest::CaptureConsole console;
    IConsole* old = dbg_csol;
    dbg_csol = &console;
    // The size changes once in a window and once inside full screen. The log names the frame as
    // the whole screen's 1024 x 768, while the render size ends as the 500 x 400 asked for.
    kp::SetWindowSize(800, 600);
    kp::MainWindow_ToggleFullScreen();
    kp::SetWindowSize(500, 400);
    // Put back before the checks, as the capture is a local object and the pointer outlives it.
    dbg_csol = old;
    double w = 0, h = 0;
    kp::GLView_RenderSize(&w, &h);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 400);
    const size_t windowed = console.text.find("Not updating glView as not fullscreen (1)\n");
    EXPECT_NE(windowed, std::string::npos) << console.text;
    EXPECT_NE(console.text.find("window will enter setting glView frame to width 1024 height 768\n"), std::string::npos)
        << console.text;
    EXPECT_NE(console.text.find("updateRoomSize setting new style glView frame to width 1024 height 768\n"),
              std::string::npos)
        << console.text;
    kp::MainWindow_ToggleFullScreen();
    kp::GLView_Destroy();
}

TEST_F(MainWindowX, PositionsCentringAndFullScreenIgnoringThem) {
    Open(400, 300);
    kp::SetWindowPosition(100, 50);
    EXPECT_TRUE(FrameIs(100, 50, 400, 300));
    EXPECT_EQ(kp::GetWindowX(), 100);
    EXPECT_EQ(kp::GetWindowY(), 50);
    kp::Window_Center();
    EXPECT_TRUE(FrameIs(312, 234, 400, 300));
    // Just the wish is set, without a switch, so the window is still an ordinary one and it is the
    // flag that makes both calls do nothing.
    kp::wind_fullscreen = true;
    kp::SetWindowPosition(5, 5);
    kp::Window_Center();
    // A move that must not happen cannot be waited for, so a wrong one gets some time to arrive
    // before the look.
    PumpFor(50);
    EXPECT_EQ(kp::GetWindowX(), 312);
}

TEST_F(MainWindowX, DesktopFullScreenAndBack) {
    Open(400, 300);
    kp::SetWindowPosition(10, 20);
    ASSERT_TRUE(FrameIs(10, 20, 400, 300));
    kp::MainWindow_ToggleFullScreen();
    EXPECT_TRUE(kp::MainWindow_IsFullScreen());
    EXPECT_TRUE(kp::wind_fullscreen);
    EXPECT_TRUE(SDL_GetWindowFlags(kp::MainWindow_Sdl()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    // A size change in full screen waits for its end.
    kp::SetWindowSize(500, 400);
    EXPECT_TRUE(kp::g_NeedsResizeAfterFullScreen);
    // The runtime asks for a window through the graphics reset.
    kp::wind_fullscreen = false;
    // wind_fullscreen holds the wish and MainWindow_IsFullScreen the present state; the reset
    // switches when the two differ, and clears the mark of the delayed size.
    kp::GraphicsResetM();
    EXPECT_FALSE(kp::MainWindow_IsFullScreen());
    EXPECT_FALSE(kp::g_NeedsResizeAfterFullScreen);
    EXPECT_TRUE(PumpUntil([] { return Frame().w == 500 && Frame().h == 400; }));
    kp::GraphicsResetM();  // already as asked: nothing
    EXPECT_FALSE(kp::MainWindow_IsFullScreen());
}

TEST_F(MainWindowX, BorderlessFullScreenCoversTheDisplayAndRestoresTheFrame) {
    g_InitialScreenFlags = 0x20 | 0x40;
    ::wind_fullscreen_borderless = true;  // window_enable_borderless_fullscreen(true)
    Open(400, 300);
    kp::SetWindowPosition(30, 40);
    ASSERT_TRUE(FrameIs(30, 40, 400, 300));
    // This flag asks for full screen, and the global wind_fullscreen_borderless chooses the kind.
    // The switch itself waits for the reset.
    kp::wind_fullscreen = true;
    kp::GraphicsResetM();
    EXPECT_TRUE(kp::MainWindow_IsFullScreen());
    // This kind is a window without borders laid over the display, so its mark is the borderless
    // flag.
    EXPECT_TRUE(SDL_GetWindowFlags(kp::MainWindow_Sdl()) & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(FrameIs(0, 0, kScreenWidth, kScreenHeight));
    // The stored sizes now hold the screen's, so the old frame has to be remembered apart from
    // them to return to (30, 40) and 400 x 300.
    EXPECT_EQ(kp::g_WindowWidth, kScreenWidth);
    EXPECT_EQ(kp::wind_regionheight, kScreenHeight);
    kp::wind_fullscreen = false;
    kp::GraphicsResetM();
    EXPECT_FALSE(kp::MainWindow_IsFullScreen());
    EXPECT_TRUE(SDL_GetWindowFlags(kp::MainWindow_Sdl()) & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(FrameIs(30, 40, 400, 300));
    EXPECT_EQ(kp::g_WindowWidth, 400);
}

// game_change hands the window's place, size and full-screen mode to the
// runtime it starts.
TEST_F(MainWindowX, TheExecutedRuntimeIsHandedTheWindowsState) {
    kp::InstallPlatformServices();
    g_InitialScreenFlags = 0x20 | 0x40;
    Open(400, 300);
    kp::SetWindowPosition(30, 40);
    ASSERT_TRUE(FrameIs(30, 40, 400, 300));
    ExecWindowState state;
    g_pGetExecWindowState(&state);
    EXPECT_FALSE(state.fullscreen);
    EXPECT_FALSE(state.borderless);
    EXPECT_EQ(state.x, 30);
    EXPECT_EQ(state.y, 40);
    EXPECT_EQ(state.width, 400);
    EXPECT_EQ(state.height, 300);
    ::wind_fullscreen_borderless = true;
    kp::wind_fullscreen = true;
    kp::GraphicsResetM();
    ASSERT_TRUE(FrameIs(0, 0, kScreenWidth, kScreenHeight));
    g_pGetExecWindowState(&state);
    EXPECT_TRUE(state.fullscreen);
    EXPECT_TRUE(state.borderless);
    // In full screen the width handed over is the screen's, not the 400 the window had before.
    EXPECT_EQ(state.width, kScreenWidth);
}

TEST_F(MainWindowX, ResizeLimitsAreSdlMinimumAndMaximum) {
    g_InitialScreenFlags = 0x20 | 0x40;
    Open(400, 300);
    // Two of the four limits are set; the open ones become 1 and 32767 below, since SDL refuses a
    // limit of zero or less.
    kp::g_WindowMinWidth = 200;
    kp::g_WindowMaxHeight = 300;
    kp::ApplyWindowLimits();
    int w = 0, h = 0;
    SDL_GetWindowMinimumSize(kp::MainWindow_Sdl(), &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 1);
    SDL_GetWindowMaximumSize(kp::MainWindow_Sdl(), &w, &h);
    EXPECT_EQ(w, 32767);
    EXPECT_EQ(h, 300);
    SDL_SetWindowSize(kp::MainWindow_Sdl(), 100, 900);
    EXPECT_TRUE(PumpUntil([] { return Frame().w == 200 && Frame().h == 300; }));
}

TEST_F(MainWindowX, DisplaySetMouseMovesTheSystemCursorInDisplayPixels) {
    kp::InstallPlatformServices();
    Open(400, 300);
    kp::SetWindowPosition(100, 50);
    ASSERT_TRUE(FrameIs(100, 50, 400, 300));
    // Desktop coordinates: the window's origin at (100, 50) is not added, which would give (330,
    // 190).
    DisplaySetMouse(230, 140);
    EXPECT_TRUE(PumpUntil([] {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        return x == 230 && y == 140;
    }));
}

TEST_F(MainWindowX, PointerWarpsIntoTheContentArea) {
    Open(400, 300);
    kp::SetWindowPosition(100, 50);
    ASSERT_TRUE(FrameIs(100, 50, 400, 300));
    // Relative to the content: (30, 40) in a window at (100, 50) is (130, 90) on the desktop. The
    // stored position changes at once, the real pointer when the server answers.
    kp::SetMousePosition(30, 40);
    EXPECT_EQ(g_MouseX, 30);
    EXPECT_EQ(g_MouseY, 40);
    EXPECT_TRUE(PumpUntil([] {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        return x == 130 && y == 90;
    }));
    g_MouseX = g_MouseY = 0;
    kp::SetWindowPosition(120, 60);  // the pointer stays: it is now at (10, 30)
    ASSERT_TRUE(FrameIs(120, 60, 400, 300));
    kp::UpdateMousePos();
    EXPECT_EQ(g_MouseX, 10);
    EXPECT_EQ(g_MouseY, 30);
}

TEST_F(MainWindowX, PhaseOnesWindowTakesItsEnvironment) {
    kp::InstallPlatformServices();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    setenv("KELVANE_EXEC_NOTIFY_PIPE", std::to_string(fds[1]).c_str(), 1);
    setenv("KELVANE_INITIAL_WINDOW_X", "70", 1);
    setenv("KELVANE_INITIAL_WINDOW_Y", "-0", 1);
    g_pCreateDesktopWindow(500, 400);  // makes the window
    ASSERT_NE(kp::MainWindow_Sdl(), nullptr);
    // The two variables replace the centring, which would have put this size at (262, 184).
    EXPECT_TRUE(FrameIs(70, 0, 500, 400));
    EXPECT_TRUE(SDL_GetWindowFlags(kp::MainWindow_Sdl()) & SDL_WINDOW_SHOWN);
    kp::MainWindow_SetOptions();  // again, as the game view's start does
    EXPECT_TRUE(FrameIs(70, 0, 500, 400));
    unsigned char byte = 0;
    EXPECT_EQ(read(fds[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1);
    close(fds[0]);
    EXPECT_STREQ(std::getenv("KELVANE_INITIAL_WINDOW_X"), "70") << "the position variables stay";
    kp::MainWindow_Destroy();

    // Not whole numbers: ignored. A window shown before is centred at its new size.
    ASSERT_TRUE(kp::MainWindow_Create(320, 200));
    kp::MainWindow_SetOptions();
    kp::SetWindowPosition(0, 0);
    setenv("KELVANE_INITIAL_WINDOW_Y", "12px", 1);
    // One bad variable spoils the pair: X still says 70, yet the window is centred. It exists
    // already, so it is resized from 320 x 200 rather than made.
    g_pCreateDesktopWindow(400, 300);
    EXPECT_TRUE(FrameIs(312, 234, 400, 300));
    kp::MainWindow_Destroy();

    // Larger than the screen: fitted, and centred at the fitted size.
    g_pCreateDesktopWindow(2048, 1024);
    // Halved to 1024 x 512, which leaves (768 - 512) / 2 = 128 above. The region keeps the 2048
    // asked for, unlike after SetWindowSize.
    EXPECT_TRUE(FrameIs(0, 128, 1024, 512));
    EXPECT_EQ(kp::g_WindowWidth, 1024);
    EXPECT_EQ(kp::wind_regionwidth, 2048);
    kp::MainWindow_Destroy();
    ASSERT_TRUE(kp::MainWindow_Create(2048, 1024));
    // The window was made with the requested size, so a shortcut for equal sizes would skip the
    // fitting.
    g_pCreateDesktopWindow(2048, 1024);
    EXPECT_TRUE(FrameIs(0, 128, 1024, 512)) << "a new window of that size";
    kp::MainWindow_Destroy();

    // -headless: no window.
    g_fHeadless = true;
    g_pCreateDesktopWindow(400, 300);
    g_fHeadless = false;
    EXPECT_EQ(kp::MainWindow_Sdl(), nullptr);
    // The environment outlives the test and would place windows opened later.
    unsetenv("KELVANE_INITIAL_WINDOW_X");
    unsetenv("KELVANE_INITIAL_WINDOW_Y");
}

TEST_F(MainWindowX, DisplaysAndFocus) {
    kp::InstallPlatformServices();
    Open();
    EXPECT_TRUE(kp::Monitors_Available());
    const std::string info = kp::GetMonitorInfo();
    // rfind with position 0 tests for a prefix: the text starts with the number of displays.
    EXPECT_EQ(info.rfind("1,(8, ", 0), 0u) << info;
    EXPECT_NE(info.find(", 1024, 768)"), std::string::npos) << info;
    EXPECT_EQ(g_BuiltinPlatformHooks.displayWidth(), kScreenWidth);
    EXPECT_EQ(g_BuiltinPlatformHooks.displayHeight(), kScreenHeight);
    const auto rects = kp::Display_Get_Visible_Rects(1000, 700, 2000, 2000);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (kp::DisplayRect{1000, 700, 1024, 768, 0, 0, 1024, 768}));
    EXPECT_TRUE(g_OsServices.hasFocus());
    EXPECT_EQ(g_WindowServices.windowHandle(), kp::MainWindow_Sdl());
    int w = 0, h = 0;
    g_InputStepServices.windowSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
}

TEST_F(MainWindowX, LosingTheFocusRaisesThePauseEvent) {
    Open();
    QuitVexoFunctions();
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 50, 50, 0);
    ASSERT_NE(other, nullptr);
    // With no window manager to hand the focus over, the second window is raised and then given it
    // directly.
    SDL_RaiseWindow(other);
    SDL_SetWindowInputFocus(other);
    EXPECT_TRUE(PumpUntil([] { return !kp::WindowHasFocus(); }));
    kvtest::CaptureConsole console;
    IConsole* old = dbg_csol;
    dbg_csol = &console;
    // The focus loss becomes the pause event in this call, not at the moment it arrives.
    UpdateVexoFunctions();
    dbg_csol = old;
    EXPECT_NE(console.text.find("Pause event has been registered"), std::string::npos) << console.text;
    UpdateVexoFunctions();  // the pause was one frame's
    // Lost and found again before a frame: no pause.
    SDL_RaiseWindow(kp::MainWindow_Sdl());
    SDL_SetWindowInputFocus(kp::MainWindow_Sdl());
    EXPECT_TRUE(PumpUntil([] { return kp::WindowHasFocus(); }));
    SDL_RaiseWindow(other);
    SDL_SetWindowInputFocus(other);
    // Waits until the loss has been noted but runs no update, so the focus returns while the pause
    // is still waiting to be handled.
    EXPECT_TRUE(PumpUntil([] { return g_OSPauseEventRaised; }));
    SDL_RaiseWindow(kp::MainWindow_Sdl());
    SDL_SetWindowInputFocus(kp::MainWindow_Sdl());
    EXPECT_TRUE(PumpUntil([] { return kp::WindowHasFocus(); }));
    console.text.clear();
    dbg_csol = &console;
    UpdateVexoFunctions();
    dbg_csol = old;
    EXPECT_EQ(console.text.find("Pause event has been registered"), std::string::npos) << console.text;
    SDL_DestroyWindow(other);
    QuitVexoFunctions();
}

}  // namespace
