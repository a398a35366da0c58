// STAND-IN until the main window lands.
#include "platform/main_window.h"

namespace kvplatform {

bool MainWindow_Create(int, int) { return false; }
void MainWindow_Destroy() {}
SDL_Window* MainWindow_Sdl() { return nullptr; }
void MainWindow_HandleEvent(const SDL_WindowEvent&) {}
bool MainWindow_IsMinimized() { return false; }
void MainWindow_SetOptions() {}
void MainWindow_ToggleFullScreen() {}
void MainWindow_ContentSize(int* width, int* height) { *width = *height = 0; }

}  // namespace kvplatform
