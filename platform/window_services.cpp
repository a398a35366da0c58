// The window module's platform entry points over the SDL main window.
#include "platform/window_services.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/main_window.h"
#include "runtime/core/file_support.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/run/startup.h"

namespace kvplatform {

namespace {

int VisibleRectsHook(double l, double t, double r, double b, double** out) {
    const std::vector<DisplayRect> rects = Display_Get_Visible_Rects(l, t, r, b);
    *out = nullptr;
    if (rects.empty()) return 0;
    *out = static_cast<double*>(std::malloc(sizeof(double) * 8 * rects.size()));
    if (!*out) return 0;
    for (size_t i = 0; i < rects.size(); ++i) std::memcpy(*out + 8 * i, rects[i].data(), sizeof(double) * 8);
    return int(rects.size());
}

double GetCurrentDisplayFrequency() {
    SDL_Window* window = MainWindow_Sdl();
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    SDL_DisplayMode mode{};
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

// The window handed to a runtime that game_change starts: where it is, its
// content size and its full-screen mode. Without a window, the size the game
// asked for and no position.
void ExecWindowStateOfTheWindow(ExecWindowState* state) {
    SDL_Window* window = MainWindow_Sdl();
    state->fullscreen = MainWindow_IsFullScreen();
    state->borderless = ::wind_fullscreen_borderless;
    if (!window) {
        state->width = ::g_InitialScreenSizeX;
        state->height = ::g_InitialScreenSizeY;
        return;
    }
    SDL_GetWindowPosition(window, &state->x, &state->y);
    SDL_GetWindowSize(window, &state->width, &state->height);
}

}  // namespace

void InstallWindowRegionServices() {
    ::g_pGetExecWindowState = ExecWindowStateOfTheWindow;
    SWindowPlatform& p = g_WindowPlatform;
    p.setSize = SetWindowSize;
    p.setPosition = SetWindowPosition;
    p.center = Window_Center;
    p.getX = GetWindowX;
    p.getY = GetWindowY;
    p.regionWidth = [] { return wind_regionwidth; };
    p.regionHeight = [] { return wind_regionheight; };
    p.setRegion = [](int w, int h) {
        wind_regionwidth = w;
        wind_regionheight = h;
    };
    p.mouseSet = SetMousePosition;
    p.displayMouseSet = [](int x, int y) {
        if (g_GraphicsPlatform.warpMouse) g_GraphicsPlatform.warpMouse(x, y);
    };
    p.hideCursor = HideMouseCursor;
    p.showCursor = [](int cursor) {
        g_WindowCursor = cursor;
        ShowMouseCursor();
    };
    p.minimise = MinimiseWindow;
    p.restore = RestoreWindow;
    p.setCaption = PropagateGameName;
    p.applyLimits = [] {
        g_WindowMinWidth = ::g_WindowMinWidth;
        g_WindowMaxWidth = ::g_WindowMaxWidth;
        g_WindowMinHeight = ::g_WindowMinHeight;
        g_WindowMaxHeight = ::g_WindowMaxHeight;
        ApplyWindowLimits();
    };
    // The borderless choice is the runtime's own setting
    // (wind_fullscreen_borderless), read when the window enters full screen.
    p.setFullScreen = [](bool on, bool) { wind_fullscreen = on; };
    p.visibleRects = VisibleRectsHook;
    p.displayFrequency = GetCurrentDisplayFrequency;
}

}  // namespace kvplatform
