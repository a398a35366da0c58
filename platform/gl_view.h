#pragma once
// The game view: the GL 2.1 compatibility context the whole game draws into,
// the frame bracket, the splash picture and the off-screen render target.
// Without a window the context is an EGL surfaceless one whose framebuffer 0
// is an FBO (tests). Main thread only.
#include <SDL2/SDL.h>

namespace kvplatform {

// Makes the context for `window` (null: EGL surfaceless with an FBO of
// width x height) and makes it current; false when no context could be made.
bool GLView_Create(SDL_Window* window, int width, int height);
void GLView_Destroy();
bool GLView_HasContext();
// Begins a frame: the context current, the drawable size followed, and the
// splash drawn (centred, proportions kept) when `showSplash`.
void GLView_BeginRender(bool showSplash);
// Ends a frame of width x height (0 x 0: the drawable's size); presents when
// `flip`, flushes when `flush`.
void GLView_EndRender(float width, float height, bool flip, bool flush);
// Replaces the splash picture with a PNG file.
void GLView_SetSplashFile(const char* path);
void GLView_SetWaitForVBlank(bool wait);

}  // namespace kvplatform
