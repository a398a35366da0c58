#pragma once
// The main window: an SDL window holding the game view, its options,
// titles, size, position, full screen, cursor and screens. None when the
// program runs headless. Main thread only.
#include <SDL2/SDL.h>

namespace kvplatform {

// Creates the main window (hidden until its options are applied) with a
// content area of width x height; false when SDL's video could not start or
// the window could not be made.
bool MainWindow_Create(int width, int height);
void MainWindow_Destroy();
// The window, null when there is none (headless, or not created yet).
SDL_Window* MainWindow_Sdl();
// A window event of the main window (resize, move, focus, close, minimise).
void MainWindow_HandleEvent(const SDL_WindowEvent& event);
bool MainWindow_IsMinimized();
// Applies the game's window options and shows the window.
void MainWindow_SetOptions();
void MainWindow_ToggleFullScreen();
// The content area in pixels; 0 x 0 without a window.
void MainWindow_ContentSize(int* width, int* height);

}  // namespace kvplatform
