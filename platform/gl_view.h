#pragma once
// The game view: the GL 2.1 compatibility context the whole game draws into,
// the frame bracket, the splash picture and the off-screen render target.
// Without a window the context is an EGL surfaceless one whose framebuffer 0
// is an FBO (tests). Main thread only.
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvplatform {

class GLRenderTarget;

// Makes the context for `window` (null: EGL surfaceless with an FBO of
// width x height) and makes it current; false when no context could be made.
// `window` must have been created with SDL_WINDOW_OPENGL after
// GLView_SetWindowAttributes. Loads "splash.png" (the working folder, else
// beside the executable), sizes the view to width x height and draws the
// splash stretched over it. A view that exists is destroyed first.
bool GLView_Create(SDL_Window* window, int width, int height);
void GLView_Destroy();
bool GLView_HasContext();
// The view's SDL GL context (window_handle's GL counterpart), or null.
void* GLView_Context();
// Begins a frame: the context current, the drawable size followed, and the
// splash drawn (centred, proportions kept) when `showSplash`.
void GLView_BeginRender(bool showSplash);
// Ends a frame of width x height (0 x 0: the drawable's size); presents when
// `flip`, flushes when `flush`.
void GLView_EndRender(float width, float height, bool flip, bool flush);
// Replaces the splash picture with a PNG file.
void GLView_SetSplashFile(const char* path);
void GLView_SetWaitForVBlank(bool wait);

// Mesa's software rasteriser starts a thread a core, and every switch of
// the drawing target to one with something drawn in it hands the scene to
// all of them: a program whose frames paint many small surfaces spends more
// waking them than they save. Caps that count at `most` (and at the cores)
// unless the environment names one (LP_NUM_THREADS); a hardware driver
// reads no such setting. Before the first window or GL context.
void GLView_CapSoftwareRasteriserThreads(int most);
// SDL's GL attributes of the first choice (GL 2.1 compatibility, double
// buffered, RGBA 8888, depth 24, stencil 8): set them before the window is
// created, since X picks the window's visual from them.
void GLView_SetWindowAttributes();
// Starts decoding "splash.png" on a thread of its own, for the view made
// next: call it before making the window, which takes longer.
void GLView_PrefetchSplash();
// Replaces the splash picture with encoded PNG bytes.
void GLView_SetSplashData(const void* data, size_t size);
// The drawable size in pixels the runtime sees, as of the last
// GLView_BeginRender or size change (0 x 0 without a context).
void GLView_DeviceSize(int* width, int* height);
// The size last given to GLView_SetRenderSize, and the setter: an equal size
// does nothing; another requests a clear and replaces the primary render
// target. Without a context it only logs.
void GLView_RenderSize(double* width, double* height);
void GLView_SetRenderSize(double width, double height);
// The off-screen target of the render size (null before a size was set),
// made on the first call after each size change: nothing draws into it, so
// its storage is not taken before something asks for it.
GLRenderTarget* GLView_PrimaryRenderTarget();
// Headless only: new storage of width x height for the FBO that stands for
// the window's framebuffer (its contents undefined), and a clear requested.
void GLView_ResizeHeadless(int width, int height);
// The fill rectangle in view pixels: the whole view when tracking the window
// size, else the largest rectangle of the primary target's aspect, centred.
struct SGLViewRect {
    float x, y, width, height;
};
SGLViewRect GLView_FillRect();
void GLView_SetTrackWindowSize(bool track);
bool GLView_TrackWindowSize();
// Binds what stands for framebuffer 0: the window's, or the FBO headless.
void GLView_BindFramebuffer0();
// Reads w x h RGBA pixels at (x, y) of the bound framebuffer (GL's lower-left
// origin) into rows ordered top row first.
std::vector<uint8_t> GLView_ReadPixels(int x, int y, int width, int height);
// Reports a pending GL error on the debug console, naming `where`.
void GLView_CheckError(const char* where);
// How many frames GLView_EndRender has presented.
uint64_t GLView_PresentCount();
// Called with the frame's swap interval after every finished frame when the
// frame timing method is 1 (the runner's vertical-blank wait); null: none.
void GLView_SetVBlankWait(void (*wait)(int interval));
// The context (SDL_GLContext or EGLContext) and the main window as opaque
// handles for the runtime; null when there are none.
void* GetOglContext();
void* GetWindow();
// Uploads legacy PVR data (a 52-byte header, then PVRTC 2 or 4 bits a
// pixel) to the bound 2D texture as level 0, RGBA; nothing when the tag, the
// sizes or the data length do not hold. The size arguments are unused.
void GLUploadPVRTTexture(int width, int height, const void* data, size_t size);
// The current context's GL_VENDOR, GL_RENDERER, GL_VERSION ("" without
// one), and the window's display DPI (0 without a window).
std::string GLView_GLString(unsigned name);
double GLView_DpiX();
double GLView_DpiY();
// Fills the GL-strings and DPI hooks of the operating-system built-ins.
void InstallGLViewServices();

}  // namespace kvplatform
