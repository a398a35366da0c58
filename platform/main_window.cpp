/*
 * Makes and runs the game's single SDL window and plugs it into the runtime through the hook
 * tables filled by InstallMainWindow. A size request goes through ResizeWindow, which stores it in
 * the shared size globals, fits it to the display and then records the size the window really got.
 * Options and full-screen state follow the runtime's globals: they are applied after the window
 * exists and before it is first shown. Without a window, as in a headless run, the window calls do
 * nothing or give neutral answers. Title cutting, fitting, centring and number parsing are plain
 * functions that need no window.
 */
#include "platform/main_window.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/gl_view.h"
#include "platform/monitors.h"
#include "runtime/core/console.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_startup.h"
#include "runtime/game/os_functions.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/run/command_line.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/keyboard_mouse_events.h"
#include "runtime/run/startup.h"
#include "runtime/stdlib/window_functions.h"

namespace kvplatform {

// The size of the window's content in window coordinates. It differs from the region size below
// when a request was too big for the display: CreateDesktopWindow then restores the region to the
// size the game asked for.
int g_WindowWidth = 0, g_WindowHeight = 0;
int wind_regionwidth = 0, wind_regionheight = 0;
// Zero or less means no limit on that side; ApplyWindowLimits turns it into a value SDL accepts.
int g_WindowMinWidth = -1, g_WindowMaxWidth = -1;
int g_WindowMinHeight = -1, g_WindowMaxHeight = -1;
// The full-screen state asked for, which can differ from the window's real state
// (MainWindow_IsFullScreen) until ExitFullScreen brings the two together.
bool wind_fullscreen = false;
int g_WindowCursor = 0;
// In drawable pixels, unlike g_WindowHeight, so on a high-density display the two differ.
int g_ClientHeight = 0;
bool g_InterpolatePixels = false;
bool g_FS_Flags_AllowDockAndMenuPopup = false;
// Set by the first MainWindow_SetOptions with a window and cleared on destroy; it decides whether
// applying the options also centres the window.
bool PassedInitialSetup = false;
bool g_CursorHidden = false;
// A size was requested during SDL full screen. LeaveFullScreen applies it from
// g_InitialScreenSizeX and g_InitialScreenSizeY, which hold the request meanwhile.
bool g_NeedsResizeAfterFullScreen = false;

namespace {

constexpr size_t kTitleBytes = 520;  // title buffer, terminator included
constexpr int kNoMaximum = 32767;    // the largest X window side: no limit

// Owned here, from MainWindow_Create to MainWindow_Destroy. Null is a normal state, so functions
// that can be reached without a window test it first.
SDL_Window* s_window = nullptr;
uint64_t s_windowsMade = 0;
// Kept so that the video subsystem is shut down only by the side that started it.
bool s_videoStarted = false;     // this module started SDL's video
SDL_Cursor* s_cursor = nullptr;  // the shape set, null: SDL's default
SDL_SystemCursor s_cursorShape = SDL_SYSTEM_CURSOR_ARROW;
std::string s_gameName, s_copyright;
// The content frame before borderless full screen.
SDL_Rect s_savedFrame{};
bool s_haveSavedFrame = false;

bool OptionBit(int bit) { return (g_InitialScreenFlags >> bit) & 1u; }

// Writes the request, the window size and the region together. ResizeWindow calls it twice: first
// with the size asked for, then with the size obtained.
void SetSizes(int width, int height) {
    wind_regionwidth = g_WindowWidth = g_InitialScreenSizeX = width;
    wind_regionheight = g_WindowHeight = g_InitialScreenSizeY = height;
}

// SDL reports a negative index on failure; the first display stands in, so callers can use the
// result as an index.
int WindowDisplay() {
    const int index = s_window ? SDL_GetWindowDisplayIndex(s_window) : 0;
    return index < 0 ? 0 : index;
}

void ReadClientHeight() {
    int w = 0, h = 0;
    if (s_window) SDL_GetWindowSizeInPixels(s_window, &w, &h);
    g_ClientHeight = h;
}

// Window coordinates of the content area to drawable pixels (the factor
// pw / w, as the input glue scales), or back.
void ScalePoint(int* x, int* y, bool toPixels) {
    // The product is taken in 64 bits, so a large coordinate cannot overflow before the division.
    // With a window 800 wide and a drawable 1600 wide, x = 100 becomes 100 * 1600 / 800 = 200;
    // swapping the two sizes turns 200 back into 100. A side reported as 0 leaves its coordinate
    // unchanged instead of dividing by zero.
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(s_window, &w, &h);
    SDL_GetWindowSizeInPixels(s_window, &pw, &ph);
    if (!toPixels) {
        std::swap(w, pw);
        std::swap(h, ph);
    }
    if (w > 0) *x = int(int64_t(*x) * pw / w);
    if (h > 0) *y = int(int64_t(*y) * ph / h);
}

// The cursor shape of a cursor value.
SDL_SystemCursor CursorShape(int value) {
    switch (value) {
    case -21:
    case -12:
        return SDL_SYSTEM_CURSOR_HAND;
    case -9:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case -7:
        return SDL_SYSTEM_CURSOR_SIZENS;
    case -4:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case -3:
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    default:
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// Hidden while hidden by this layer or the cursor value asks for none.
void UpdateCursor() {
    // While g_CursorHidden is set this keeps the cursor hidden, whatever the cursor value;
    // ShowMouseCursor has to be called directly to bring it back.
    if (g_CursorHidden || g_WindowCursor == -1)
        HideMouseCursor();
    else
        ShowMouseCursor();
}

// The frame of the window in full screen: its display's bounds.
SDL_Rect DisplayBounds() {
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(WindowDisplay(), &bounds);
    return bounds;
}

// The requested size fitted into the usable area of the window's display.
void SetContentSize() {
    SDL_Rect usable{};
    // Without the usable area there is nothing to fit to, so the window keeps its current size.
    if (SDL_GetDisplayUsableBounds(WindowDisplay(), &usable) != 0) return;
    int top = 0;
    if (SDL_GetWindowBordersSize(s_window, &top, nullptr, nullptr, nullptr) != 0) top = 0;  // W4
    int width = 0, height = 0;
    // The title bar lies outside the content but takes up usable height, so it is subtracted
    // first; otherwise a full-height window would push its bar or its lower edge off the usable
    // area.
    FitContentSize(g_InitialScreenSizeX, g_InitialScreenSizeY, usable.w, usable.h - top, &width, &height);
    dbg_csol->Output("Setting content size to %f %f\n", double(width), double(height));
    SDL_SetWindowSize(s_window, width, height);
}

// The requested size fitted and shown; the game view's render size
// follows the request.
void UpdateRoomSize() {
    const int width = g_InitialScreenSizeX, height = g_InitialScreenSizeY;
    SetContentSize();
    UpdateCursor();
    ReadClientHeight();
    if (SDL_GetWindowFlags(s_window) & SDL_WINDOW_FULLSCREEN) {
        const SDL_Rect bounds = DisplayBounds();
        dbg_csol->Output("updateRoomSize setting new style glView frame to width %d height %d\n", bounds.w, bounds.h);
    } else {
        dbg_csol->Output("Not updating glView as not fullscreen (1)\n");
    }
    // The view is made after start-up's window: until then it takes the
    // request when it is made.
    if (GLView_HasContext()) GLView_SetRenderSize(width, height);
}

// The requested size fitted to the display; the sizes become the window's
// (in full screen the request waits, whole, for full screen to end).
void ResizeWindow(int width, int height) {
    // The request must be stored before UpdateRoomSize, which takes its size from
    // g_InitialScreenSizeX and g_InitialScreenSizeY. With no window the request simply stands as
    // the current size.
    SetSizes(width, height);
    if (!s_window) return;
    UpdateRoomSize();
    if (SDL_GetWindowFlags(s_window) & SDL_WINDOW_FULLSCREEN) {
        g_NeedsResizeAfterFullScreen = true;
        dbg_csol->Output("Setting needs resize flag in setwindowsize\n");
        return;
    }
    // Read back because fitting may have shrunk the window: a request of 1600 x 1200 in a usable
    // area of 800 x 500 leaves 666 x 500 in all the size globals.
    int w = 0, h = 0;
    SDL_GetWindowSize(s_window, &w, &h);
    SetSizes(w, h);
}

void TakeFocus() {
    SDL_RaiseWindow(s_window);
    SDL_SetWindowInputFocus(s_window);
}

// Has two forms. The SDL form lets SDL cover the desktop and sets the full-screen flag; the
// borderless form keeps an ordinary window, strips its frame and stretches it over the display.
// The old position and size are saved first, since the borderless form overwrites both and SDL
// does not restore them for it.
void EnterFullScreen() {
    SDL_GetWindowPosition(s_window, &s_savedFrame.x, &s_savedFrame.y);
    SDL_GetWindowSize(s_window, &s_savedFrame.w, &s_savedFrame.h);
    s_haveSavedFrame = true;
    if (!::wind_fullscreen_borderless) {
        const SDL_Rect bounds = DisplayBounds();
        dbg_csol->Output("window will enter setting glView frame to width %d height %d\n", bounds.w, bounds.h);
        UpdateCursor();
        // On failure wind_fullscreen is left as it was, because the window did not change state.
        if (SDL_SetWindowFullscreen(s_window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            dbg_csol->Output("Unable to enter full screen: %s\n", SDL_GetError());
            return;
        }
        wind_fullscreen = true;
        dbg_csol->Output("windowDidEnterFullScreen\n");
        return;
    }
    const SDL_Rect bounds = DisplayBounds();
    // Dropping the border also marks the state: MainWindow_IsFullScreen recognises this form by
    // the window's borderless flag.
    SDL_SetWindowBordered(s_window, SDL_FALSE);
    SDL_SetWindowResizable(s_window, SDL_FALSE);
    SDL_SetWindowPosition(s_window, bounds.x, bounds.y);
    SDL_SetWindowSize(s_window, bounds.w, bounds.h);
    // The request in g_InitialScreenSizeX and g_InitialScreenSizeY is left alone, so it still
    // holds the game's size when LeaveFullScreen needs a fallback.
    wind_regionwidth = g_WindowWidth = bounds.w;
    wind_regionheight = g_WindowHeight = bounds.h;
    TakeFocus();
}

void LeaveFullScreen() {
    // SDL's desktop full screen includes this flag and the borderless form does not, so the flag
    // tells which of the two has to be undone.
    if (SDL_GetWindowFlags(s_window) & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowFullscreen(s_window, 0);
        // This must follow the switch back to windowed: ResizeWindow would otherwise still see
        // full screen, postpone the request and set the flag again. For example, 1280 x 720 asked
        // for during full screen is fitted and applied here.
        if (g_NeedsResizeAfterFullScreen) {
            dbg_csol->Output("Call to updateRoomSize as we exited full screen\n");
            g_NeedsResizeAfterFullScreen = false;
            ResizeWindow(g_InitialScreenSizeX, g_InitialScreenSizeY);
        }
        wind_fullscreen = false;
    } else {
        SDL_SetWindowBordered(s_window, SDL_TRUE);
        SDL_SetWindowResizable(s_window, OptionBit(6) ? SDL_TRUE : SDL_FALSE);
        SDL_Rect frame = s_savedFrame;
        // With no frame saved, the requested size is used, centred on the window's display.
        if (!s_haveSavedFrame) {
            frame.w = g_InitialScreenSizeX;
            frame.h = g_InitialScreenSizeY;
            const SDL_Point origin = CenteredOrigin(DisplayBounds(), frame.w, frame.h);
            frame.x = origin.x;
            frame.y = origin.y;
        }
        SDL_SetWindowSize(s_window, frame.w, frame.h);
        SDL_SetWindowPosition(s_window, frame.x, frame.y);
        wind_regionwidth = g_WindowWidth = frame.w;
        wind_regionheight = g_WindowHeight = frame.h;
        TakeFocus();
    }
    s_haveSavedFrame = false;
    ReadClientHeight();
}

std::string ProgramName() { return program_invocation_short_name ? program_invocation_short_name : ""; }

// The title without a name given: the data file's display name, else the
// program's file name.
std::string BundleName() {
    const std::string& name = gamedata::g_GameData.displayName;
    return name.empty() ? ProgramName() : name;
}

// Bytes of `text` that fit in `limit` without splitting a UTF-8 sequence.
size_t Utf8Fit(const char* text, size_t length, size_t limit) {
    if (length <= limit) return length;
    // When the text is too long, text[cut] is the first byte dropped. If it is a UTF-8
    // continuation byte, the cut is inside a character and moves back to its start. For the bytes
    // 61 C3 A9 with limit 2, text[2] is A9, so the cut moves to 1 and only the first letter stays.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

// Start of the last UTF-8 character of text[0, length).
size_t LastCharStart(const char* text, size_t length) {
    size_t at = length;
    while (at > 0) {
        --at;
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) break;
    }
    return at;
}

// The title text: quotes stripped, cut to the title buffer.
std::string TitleText(const char* source) {
    size_t begin = 0, end = std::strlen(source);
    // Only a leading quote starts the stripping; the last character then goes too, whole even if
    // it has several bytes. "Demo" in quotes is 6 bytes: begin is 1, end is 5, and the four
    // letters remain. A lone quote gives an empty text. The max keeps end from falling before
    // begin when only continuation bytes follow the quote.
    if (end > 0 && source[0] == '"') {
        begin = 1;
        end = end > 1 ? std::max(begin, LastCharStart(source, end)) : 1;
    }
    const size_t length = Utf8Fit(source + begin, end - begin, kTitleBytes - 1);
    return std::string(source + begin, length);
}

// Writes one byte to a pipe without the process receiving SIGPIPE; false
// when the reader is gone or the write failed.
bool WriteByteToPipe(int fd, unsigned char byte) {
    // A write to a pipe without a reader raises SIGPIPE in the writing thread, which by default
    // ends the process. The signal is blocked for the write, taken off the pending set if this
    // write caused it, and only then is the old mask restored. Restoring the mask first would
    // deliver it.
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already waiting belongs to someone else; it is remembered here so that it
    // is not consumed below.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    ssize_t written;
    do {
        written = write(fd, &byte, 1);
    } while (written < 0 && errno == EINTR);
    // Saved at once, since sigtimedwait overwrites errno and the messages below need the write's
    // own error.
    const int error = written < 0 ? errno : 0;
    if (error == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        // The zero time-out makes this a poll: it takes the pending signal or returns immediately,
        // and repeats only when interrupted.
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (error == EPIPE)
        dbg_csol->Output("KELVANE_EXEC_NOTIFY_PIPE: the reader has gone\n");
    else if (error != 0)
        dbg_csol->Output("KELVANE_EXEC_NOTIFY_PIPE: %s\n", std::strerror(error));
    return written == 1;
}

void ContentSizeHook(int* width, int* height) { MainWindow_ContentSize(width, height); }

// The display the window is on (or the first); 0 x 0 without video.
SDL_Rect CurrentDisplayBounds() {
    SDL_Rect bounds{};
    if (!Monitors_Available()) return bounds;
    if (SDL_GetDisplayBounds(WindowDisplay(), &bounds) != 0) bounds = SDL_Rect{};
    return bounds;
}

}  // namespace

// ---- The window ------------------------------------------------------------------

bool MainWindow_Create(int width, int height) {
    // A second call keeps the existing window and ignores the new size; resizing is left to
    // ResizeWindow.
    if (s_window) return true;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            dbg_csol->Output("Unable to start SDL's video: %s\n", SDL_GetError());
            return false;
        }
        s_videoStarted = true;
    }
    const std::string title = s_gameName.empty() ? BundleName() : s_gameName;
    GLView_SetWindowAttributes();  // the context's attributes come before the window
    GLView_PrefetchSplash();       // decoded while the window and the GL driver are made
    // Created hidden, so its default position and style are not seen; MainWindow_SetOptions shows
    // it once it has been centred and its options and limits are set.
    s_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(width, 1),
                                std::max(height, 1), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    ++s_windowsMade;
    if (!s_window) {
        dbg_csol->Output("Unable to create the window: %s\n", SDL_GetError());
        // Undoes only a video start made by this module, which leaves a later call free to try
        // again from the beginning.
        if (s_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        s_videoStarted = false;
        return false;
    }
    g_WindowWidth = wind_regionwidth = width;
    g_WindowHeight = wind_regionheight = height;
    ReadClientHeight();
    return true;
}

// Also returns the state flags to their starting values, so a window made afterwards is treated as
// new and is centred again. Calling it with nothing open is harmless to the handles: each is
// tested and then set to null.
void MainWindow_Destroy() {
    if (s_window) SDL_DestroyWindow(s_window);
    s_window = nullptr;
    // The cursor is freed before the video subsystem is shut down, because it is an SDL video
    // object.
    if (s_cursor) SDL_FreeCursor(s_cursor);
    s_cursor = nullptr;
    // SDL's cursor visibility is not tied to this window and would stay off for whoever goes on
    // using SDL's video.
    if (g_CursorHidden && SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_ENABLE);
    if (s_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_videoStarted = false;
    g_CursorHidden = false;
    PassedInitialSetup = false;
    s_haveSavedFrame = false;
    g_NeedsResizeAfterFullScreen = false;
    g_ClientHeight = 0;
}

SDL_Window* MainWindow_Sdl() { return s_window; }

uint64_t MainWindow_Made() { return s_windowsMade; }

void MainWindow_HandleEvent(const SDL_WindowEvent& event) {
    // Events of other windows, and late ones for a window already destroyed, are dropped.
    if (!s_window || event.windowID != SDL_GetWindowID(s_window)) return;
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        int w = 0, h = 0;
        SDL_GetWindowSize(s_window, &w, &h);
        dbg_csol->Output("window width = %f, window height = %f\n", double(w), double(h));
        ReadClientHeight();
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST:
        RaiseOSPauseEvent();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Back before a frame took it: no pause.
        g_OSPauseEventRaised = false;
        break;
    case SDL_WINDOWEVENT_ENTER:
        UpdateCursor();
        break;
    case SDL_WINDOWEVENT_LEAVE:
        // Past the window's edge no more motion comes (unless a button is
        // held): the pointer's place is read once, outside the window.
        UpdateMousePos();
        break;
    default:
        break;
    }
}

bool MainWindow_IsMinimized() { return s_window && (SDL_GetWindowFlags(s_window) & SDL_WINDOW_MINIMIZED); }

// Reads the option bits afresh on each call, so it can be repeated after they change. Centring and
// limits come before the window is shown, so that it does not appear and then jump. Input focus is
// requested after showing, since a hidden window cannot take it.
void MainWindow_SetOptions() {
    if (!s_window) return;
    g_FS_Flags_AllowDockAndMenuPopup = OptionBit(8);
    // Centred when first shown; later applications keep where it is.
    if (!PassedInitialSetup) Window_Center();
    g_InterpolatePixels = OptionBit(3);
    // This bit can only hide the cursor here; a set bit does not show a cursor hidden earlier.
    if (!OptionBit(5)) HideMouseCursor();
    g_Sync = OptionBit(1) ? 1 : 0;
    GLView_SetWaitForVBlank(OptionBit(1));
    // Borderless full screen keeps its window fixed until it ends.
    if (!(SDL_GetWindowFlags(s_window) & SDL_WINDOW_BORDERLESS))
        SDL_SetWindowResizable(s_window, OptionBit(6) ? SDL_TRUE : SDL_FALSE);
    ApplyWindowLimits();
    PassedInitialSetup = true;
    SDL_ShowWindow(s_window);
    TakeFocus();
    ReadClientHeight();
}

void MainWindow_ToggleFullScreen() {
    if (!s_window) return;
    if (MainWindow_IsFullScreen())
        LeaveFullScreen();
    else
        EnterFullScreen();
}

void MainWindow_ContentSize(int* width, int* height) {
    *width = *height = 0;
    if (s_window) SDL_GetWindowSizeInPixels(s_window, width, height);
}

// Answers from SDL's live window flags, not from wind_fullscreen, and counts both forms of full
// screen.
bool MainWindow_IsFullScreen() {
    return s_window && (SDL_GetWindowFlags(s_window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS));
}

// ---- What the runtime calls ----------------------------------------------------

void CreateDesktopWindow(int width, int height) {
    if (!s_window && !g_fHeadless && !g_fDisableWindow) MainWindow_Create(width, height);
    // Read before DisplayMainWindow, which sets PassedInitialSetup; read afterwards, it could not
    // tell a first launch from a later call.
    const bool appliedBefore = PassedInitialSetup;
    // Fitted even when the window has that size already; the drawing region
    // keeps the game's size, the window sizes are what fitted.
    ResizeWindow(width, height);
    wind_regionwidth = width;
    wind_regionheight = height;
    DisplayMainWindow();
    // A window whose options were applied at launch is centred at its new size.
    if (appliedBefore) Window_Center();
    int x = 0, y = 0;
    const char* textX = std::getenv("KELVANE_INITIAL_WINDOW_X");
    const char* textY = std::getenv("KELVANE_INITIAL_WINDOW_Y");
    if (textX && textY && !wind_fullscreen) {
        if (ParseWholeDecimal(textX, &x) && ParseWholeDecimal(textY, &y))
            SetWindowPosition(x, y);
        else
            dbg_csol->Output("KELVANE_INITIAL_WINDOW_X/Y are not whole numbers: ignored\n");
    }
    NotifyExecPipe();
}

void DisplayMainWindow() { MainWindow_SetOptions(); }

void SetWindowSize(int width, int height) {
    // Compares with the size the window got, not the one last requested, so repeating a request
    // that had to be shrunk runs the fitting again.
    if (width == g_WindowWidth && height == g_WindowHeight) return;
    ResizeWindow(width, height);
}

void SetWindowPosition(int x, int y) {
    if (!s_window || wind_fullscreen) return;
    SDL_SetWindowPosition(s_window, x, y);
    // The pointer has not moved on the screen, but its place relative to the window has.
    UpdateMousePos();
}

void Window_Center() {
    if (!s_window || wind_fullscreen) return;
    const SDL_Point origin = CenteredOrigin(DisplayBounds(), g_WindowWidth, g_WindowHeight);
    SDL_SetWindowPosition(s_window, origin.x, origin.y);
}

int GetWindowX() {
    int x = 0;
    if (s_window) SDL_GetWindowPosition(s_window, &x, nullptr);
    return x;
}

int GetWindowY() {
    int y = 0;
    if (s_window) SDL_GetWindowPosition(s_window, nullptr, &y);
    return y;
}

// Takes drawable pixels, the unit of g_MouseX and g_MouseY, and converts to window coordinates
// just for SDL's warp. The globals keep the exact values given, without the rounding of that
// conversion.
void SetMousePosition(int x, int y) {
    if (!s_window) return;
    g_MouseX = x;
    g_MouseY = y;
    ScalePoint(&x, &y, false);
    SDL_WarpMouseInWindow(s_window, x, y);
}

void UpdateMousePos() {
    if (!s_window) return;
    int gx = 0, gy = 0, wx = 0, wy = 0;
    // The desktop position minus the window's position also works when the pointer is outside the
    // window. The result can then be negative or larger than the window.
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(s_window, &wx, &wy);
    int x = gx - wx, y = gy - wy;
    ScalePoint(&x, &y, true);
    g_MouseX = x;
    g_MouseY = y;
}

void HideMouseCursor() {
    if (g_CursorHidden) return;
    g_CursorHidden = true;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_DISABLE);
}

void ShowMouseCursor() {
    // Without video there is no cursor to change; clearing the flag records the wish.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        g_CursorHidden = false;
        return;
    }
    if (g_CursorHidden) {
        g_CursorHidden = false;
        SDL_ShowCursor(SDL_ENABLE);
    }
    const SDL_SystemCursor shape = CursorShape(g_WindowCursor);
    // s_cursorShape starts as the arrow although no cursor has been made yet, so the null test is
    // needed for the first call to create one.
    if (s_cursor && shape == s_cursorShape) return;
    SDL_Cursor* cursor = SDL_CreateSystemCursor(shape);
    if (!cursor) return;
    // The new cursor is set before the old one is freed, so the cursor in use is not the one
    // released. If creation failed above, the old shape stays.
    SDL_SetCursor(cursor);
    if (s_cursor) SDL_FreeCursor(s_cursor);
    s_cursor = cursor;
    s_cursorShape = shape;
}

void MinimiseWindow() {
    if (s_window) SDL_MinimizeWindow(s_window);
}

void RestoreWindow() {
    if (s_window) SDL_RestoreWindow(s_window);
}

bool WindowHasFocus() { return s_window && (SDL_GetWindowFlags(s_window) & SDL_WINDOW_INPUT_FOCUS); }

// The mouse phase runs while the window is shown and not minimised; a run
// without a window (headless, input played back) has nothing to hide.
bool WindowVisible() {
    if (!s_window) return true;
    const Uint32 flags = SDL_GetWindowFlags(s_window);
    return (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

// Works in both directions: it toggles only when the window's real state differs from
// wind_fullscreen, entering or leaving as needed, and does nothing when they agree.
void ExitFullScreen() {
    if (s_window && MainWindow_IsFullScreen() != wind_fullscreen) MainWindow_ToggleFullScreen();
}

void GraphicsResetM() {
    ExitFullScreen();
    dbg_csol->Output("Calling GraphicsResetM\n");
    GLView_SetWaitForVBlank(g_Sync != 0);
}

void ApplyWindowLimits() {
    if (!s_window) return;
    const auto low = [](int v) { return v > 0 ? v : 1; };
    const auto high = [](int v) { return v > 0 ? v : kNoMaximum; };
    SDL_SetWindowMinimumSize(s_window, low(g_WindowMinWidth), low(g_WindowMinHeight));
    // The maximum is raised to the minimum when the two conflict: a minimum of 800 with a maximum
    // of 600 gives 800 for both.
    SDL_SetWindowMaximumSize(s_window, std::max(high(g_WindowMaxWidth), low(g_WindowMinWidth)),
                             std::max(high(g_WindowMaxHeight), low(g_WindowMinHeight)));
}

// May be called before the window exists: the name is kept and MainWindow_Create uses it for the
// title. A null or empty name falls back to BundleName.
void PropagateGameName(const char* name) {
    s_gameName = name ? TitleText(name) : std::string();
    if (s_window) SDL_SetWindowTitle(s_window, s_gameName.empty() ? BundleName().c_str() : s_gameName.c_str());
}

void PropagateCopyright(const char* text) { s_copyright = text ? TitleText(text) : std::string(); }

std::string DisplayedGameName() { return s_gameName.empty() ? BundleName() : s_gameName; }
const std::string& DisplayedCopyright() { return s_copyright; }

void RemoveBeginingAndEndQuotes(const char* source, char* out, size_t outSize) {
    // With no room even for the terminator, nothing is written. Otherwise the result is terminated
    // and cut at a character boundary to at most outSize - 1 bytes.
    if (outSize == 0) return;
    const std::string text = TitleText(source ? source : "");
    const size_t length = Utf8Fit(text.data(), text.size(), outSize - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

std::vector<DisplayRect> Display_Get_Visible_Rects(double x1, double y1, double x2, double y2) {
    std::vector<SDL_Rect> displays;
    // Zero displays without video, and a negative count from a failed SDL call also skips the
    // loop; both give an empty list.
    const int count = Monitors_Available() ? SDL_GetNumVideoDisplays() : 0;
    for (int i = 0; i < count; ++i) {
        SDL_Rect r{};
        SDL_GetDisplayBounds(i, &r);
        displays.push_back(r);
    }
    return VisibleRects(displays, x1, y1, x2, y2);
}

// Gives one entry per display, in the order given: four values for the overlap, then the display's
// own edges. A NaN coordinate leaves that side open, so the display's edge is used. For a display
// from 0, 0 to 1920, 1080 and the area 1800, 100 to 2000, 200, the overlap is 1800, 100, 1920,
// 200.
std::vector<DisplayRect> VisibleRects(const std::vector<SDL_Rect>& displays, double x1, double y1, double x2,
                                      double y2) {
    std::vector<DisplayRect> rects;
    for (const SDL_Rect& d : displays) {
        const double left = d.x, top = d.y, right = left + d.w, bottom = top + d.h;
        const double l = std::isnan(x1) ? left : x1, t = std::isnan(y1) ? top : y1;
        const double r = std::isnan(x2) ? right : x2, b = std::isnan(y2) ? bottom : y2;
        DisplayRect rect{0, 0, 0, 0, left, top, right, bottom};
        // The comparisons are strict, so areas that merely touch do not overlap; such a display
        // keeps its entry with four zeros in front.
        if (left < r && l < right && top < b && t < bottom) {
            rect[0] = std::max(left, l);
            rect[1] = std::max(top, t);
            rect[2] = std::min(right, r);
            rect[3] = std::min(bottom, b);
        }
        rects.push_back(rect);
    }
    return rects;
}

// Deletes the path with everything below it. The error code form is used so that a file system
// error does not throw; the error is not reported.
void iDeleteDirectory(const char* path) {
    if (!path) return;
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

// ---- Pieces with no window in them -----------------------------------------------

void FitContentSize(int width, int height, int usableWidth, int usableHeight, int* outWidth, int* outHeight) {
    // Shrinks in two steps that keep the proportions, first to the usable width, then to the
    // usable height, and never enlarges. For 1600 x 1200 in 800 x 500, f1 is 2, which gives 800 x
    // 600; 600 is still too high, so f2 is 1.2 and the result, with fractions dropped, is 666 x
    // 500.
    const float f1 = usableWidth < width ? float(width) / float(usableWidth) : 1.0f;
    const double h1 = double(height) / double(f1);
    double w = std::min(usableWidth, width);
    if (usableHeight < h1) {
        const float f2 = float(h1 / usableHeight);
        w /= double(f2);
    }
    *outWidth = int(w);
    *outHeight = int(std::min(double(usableHeight), h1));
}

// Adding the display's own origin places the window on the right monitor: a display at x = 1920,
// 1920 wide, with a window 1280 wide gives 1920 + 320 = 2240. A window larger than the display
// gets an origin before the display's edge.
SDL_Point CenteredOrigin(const SDL_Rect& display, int width, int height) {
    return SDL_Point{display.x + int(float(display.w - width) * 0.5f),
                     display.y + int(float(display.h - height) * 0.5f)};
}

bool ParseWholeDecimal(const char* text, int* out) {
    if (!text) return false;
    const char* p = text;
    if (*p == '-' || *p == '+') ++p;
    if (*p == '\0') return false;
    // Checked by hand because strtol alone would accept leading spaces and ignore trailing text.
    // "+5" passes; " 5", "5px" and a lone "-" fail.
    for (const char* q = p; *q; ++q)
        if (*q < '0' || *q > '9') return false;
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    // ERANGE covers values too big for long, the comparisons those that fit long but not int, such
    // as 2147483648 where long has 64 bits. On failure the output is not written.
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    *out = int(value);
    return true;
}

bool NotifyExecPipe() {
    const char* value = std::getenv("KELVANE_EXEC_NOTIFY_PIPE");
    if (!value) return false;
    // Copied before unsetenv, which may invalidate the pointer from getenv. Removing the variable
    // makes the notice a one-time event: later calls, and child processes that inherit this
    // environment, no longer see a descriptor number that is closed below.
    const std::string text = value;
    unsetenv("KELVANE_EXEC_NOTIFY_PIPE");
    int fd = -1;
    struct stat info {};
    // The number comes from the environment, so it is accepted only if it is above the standard
    // streams, open, a pipe and writable. The order matters: each test relies on the ones before
    // it.
    const bool isPipe = ParseWholeDecimal(text.c_str(), &fd) && fd >= 3 && fstat(fd, &info) == 0 &&
                        S_ISFIFO(info.st_mode) && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY;
    if (!isPipe) {
        dbg_csol->Output("Warning: KELVANE_EXEC_NOTIFY_PIPE=%s does not name an open pipe: ignored\n", text.c_str());
        return false;
    }
    const bool delivered = WriteByteToPipe(fd, 1);
    // Closed whether or not the byte was delivered, so the descriptor is not held for the rest of
    // the run.
    close(fd);
    return delivered;
}

// ---- Installation ----------------------------------------------------------------

void InstallMainWindow() {
    // Only fills in hooks; no window is made here. That happens when the runtime calls
    // CreateDesktopWindow through the first one.
    g_pCreateDesktopWindow = CreateDesktopWindow;
    gamedata::g_GameStartupServices.propagateGameName = PropagateGameName;
    gamedata::g_GameStartupServices.propagateCopyright = PropagateCopyright;
    g_WindowServices.windowHandle = [] { return static_cast<void*>(MainWindow_Sdl()); };
    g_WindowServices.glContext = GLView_Context;
    g_OsServices.hasFocus = WindowHasFocus;
    g_MouseEventServices.windowVisible = WindowVisible;
    // A graphics reset (full screen, display_reset) switches the window to
    // the requested full-screen state and re-applies vertical sync.
    g_GraphicsPlatform.graphicsResetM = GraphicsResetM;
    g_BuiltinPlatformHooks.displayWidth = [] { return CurrentDisplayBounds().w; };
    g_BuiltinPlatformHooks.displayHeight = [] { return CurrentDisplayBounds().h; };
    // Both input hooks work in drawable pixels, so sizes and mouse positions exchanged with the
    // input step share one unit.
    g_InputStepServices.windowSize = ContentSizeHook;
    g_InputStepServices.windowMouseSet = SetMousePosition;
}

}  // namespace kvplatform
