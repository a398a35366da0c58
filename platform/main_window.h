#pragma once
// The main window: an SDL window holding the game view, its options,
// titles, size, position, full screen, cursor and screens. None when the
// program runs headless. Main thread only.
//
//  W1. Window options are the bits of g_InitialScreenFlags (startup.h):
//      0 start in full screen, 1 wait for vertical blank, 3 interpolate
//      pixels, 5 show the cursor, 6 resizable, 7 the user may switch full
//      screen, 8 desktop panels may pop up over full screen.
//  W2. Positions are those of the content area, in the desktop's pixels
//      with the origin at the top left (what SetWindowPosition sets,
//      GetWindowX/Y read). Sizes are content sizes.
//  W3. Full screen: the desktop's full-screen mode, or with
//      wind_fullscreen_borderless a borderless window covering its display.
//      The runtime asks by setting wind_fullscreen and calling
//      GraphicsResetM.
//  W4. Resize limits are SDL's minimum and maximum content size; -1 = none.
//      The window's decoration is 0 where SDL cannot tell it (no window
//      manager).
//  W5. Without a window the functions change only the state above and every
//      query answers 0 (false); without a real display (no video, or SDL's
//      dummy or offscreen driver) there are no displays.
#include <SDL2/SDL.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace kvplatform {

// ---- Window state the runtime's window built-ins share ---------------------------

extern int g_WindowWidth, g_WindowHeight;        // content size (pixels)
extern int wind_regionwidth, wind_regionheight;  // drawing region (pixels)
extern int g_WindowMinWidth, g_WindowMaxWidth;   // resize limits, -1 none (W4)
extern int g_WindowMinHeight, g_WindowMaxHeight;
extern bool wind_fullscreen;                   // full screen requested or current (W3)
extern int g_WindowCursor;                     // cursor shape value, -1 no cursor
extern int g_ClientHeight;                     // the game view's drawable height
extern bool g_InterpolatePixels;               // option bit 3
extern bool g_FS_Flags_AllowDockAndMenuPopup;  // option bit 8
extern bool PassedInitialSetup;                // the options have been applied
extern bool g_CursorHidden;                    // hidden by this layer
extern bool g_NeedsResizeAfterFullScreen;      // a size change came in full screen

// ---- The window ------------------------------------------------------------------

// Creates the main window (hidden until its options are applied) with a
// content area of width x height; false when SDL's video could not start or
// the window could not be made.
bool MainWindow_Create(int width, int height);
void MainWindow_Destroy();
// The window, null when there is none (headless, or not created yet).
SDL_Window* MainWindow_Sdl();
// How many windows were made so far: what is known of a window holds while
// this stays the same.
uint64_t MainWindow_Made();
// A window event of the main window (resize, move, focus, close, minimise).
void MainWindow_HandleEvent(const SDL_WindowEvent& event);
bool MainWindow_IsMinimized();
// Applies the game's window options and shows the window; centres it the
// first time only, so a later call keeps its position.
void MainWindow_SetOptions();
void MainWindow_ToggleFullScreen();
// The content area in pixels; 0 x 0 without a window.
void MainWindow_ContentSize(int* width, int* height);
// In full screen (either kind of W3).
bool MainWindow_IsFullScreen();

// ---- What the runtime calls ----------------------------------------------------

// Start-up phase one's window: made unless -headless or without a window
// (and none exists yet), size, options, then the position variables
// KELVANE_INITIAL_WINDOW_X/_Y (whole decimals, both needed; they stay set)
// unless in full screen, then the notify pipe KELVANE_EXEC_NOTIFY_PIPE (a
// descriptor >= 3 of an open pipe gets one byte 1 and is closed; anything
// else is warned about; the variable is removed either way).
void CreateDesktopWindow(int width, int height);
void DisplayMainWindow();
// Nothing when it is the current size; in full screen the change is
// remembered for when full screen ends.
void SetWindowSize(int width, int height);
void SetWindowPosition(int x, int y);  // ignored in full screen
// Centres the window on its own display; ignored in full screen.
void Window_Center();
int GetWindowX();
int GetWindowY();
// Warps the pointer to (x, y) in drawable pixels of the content area.
void SetMousePosition(int x, int y);
// Re-reads the pointer's position into g_MouseX/Y (drawable pixels).
void UpdateMousePos();
void HideMouseCursor();
// Shows the cursor in the shape of g_WindowCursor.
void ShowMouseCursor();
void MinimiseWindow();
void RestoreWindow();
bool WindowHasFocus();
// Leaves or enters full screen when the window differs from wind_fullscreen.
void ExitFullScreen();
// ExitFullScreen, then the vertical-blank wait from g_Sync.
void GraphicsResetM();
// Resize limits from g_WindowMin/Max* (W4).
void ApplyWindowLimits();

// The title: the text (null: the program's name), without enclosing double
// quotes (a text starting with one loses its first and last character), at
// most 519 bytes cut at a character boundary.
void PropagateGameName(const char* name);
void PropagateCopyright(const char* text);
// The name given, else the data file's display name, else the program's.
std::string DisplayedGameName();
const std::string& DisplayedCopyright();
// The quote stripping and cut of PropagateGameName into out (outSize bytes,
// terminator included; nothing written when outSize is 0).
void RemoveBeginingAndEndQuotes(const char* source, char* out, size_t outSize);

// Per display: visible left, top, right, bottom (the part inside x1..x2,
// y1..y2; zeros when they do not overlap; a NaN bound keeps the display's
// edge), then the display's left, top, right, bottom. Desktop pixels, top
// left origin.
using DisplayRect = std::array<double, 8>;
std::vector<DisplayRect> Display_Get_Visible_Rects(double x1, double y1, double x2, double y2);
// The same for given display bounds.
std::vector<DisplayRect> VisibleRects(const std::vector<SDL_Rect>& displays, double x1, double y1, double x2,
                                      double y2);

// Removes a file or a folder with its contents (a symbolic link itself, not
// what it names); errors and a null path are ignored.
void iDeleteDirectory(const char* path);

// Fills the runtime's window hooks (window handle, focus, display size, the
// step's window size and pointer warp) and start-up's CreateDesktopWindow.
void InstallMainWindow();

// ---- Pieces with no window in them (exposed for tests) --------------------------

// A requested content size fitted into a usable area (usableHeight already
// less the title bar), keeping its proportions when it shrinks.
void FitContentSize(int width, int height, int usableWidth, int usableHeight, int* outWidth, int* outHeight);
// The top-left corner that centres width x height on a display.
SDL_Point CenteredOrigin(const SDL_Rect& display, int width, int height);
// A whole decimal (optional sign, digits only, within int), else false.
bool ParseWholeDecimal(const char* text, int* out);
// The notify pipe of CreateDesktopWindow; true when the byte was delivered.
bool NotifyExecPipe();

}  // namespace kvplatform
