#pragma once
// A GL 2.1 compatibility context without any window: EGL on Mesa's
// surfaceless platform. What stands for the window is of the requested size
// with RGBA8 colour and 24-bit depth with 8-bit stencil: either an FBO
// (whoever binds framebuffer 0 binds EglContext_Framebuffer() instead), or a
// window-system pbuffer, which is framebuffer 0 itself and keeps its pixels
// as a window's do (rows top first, channels blue, green, red, alpha in
// memory). One context a process at a time. Main thread only.

namespace kvplatform {

enum class EglWindow { kFramebufferObject, kPbuffer };

// Makes the context and what stands for the window and makes them current;
// false (and nothing kept) when EGL, the surfaceless platform, a fitting
// configuration or the context is missing. Sets g_WindowStoresBGRA for it.
bool EglContext_Create(int width, int height, EglWindow window = EglWindow::kFramebufferObject);
// Deletes the framebuffer and the context. The display stays initialised for
// the process: terminating it unloads the driver, whose allocations then
// look like leaks.
void EglContext_Destroy();
bool EglContext_Exists();
bool EglContext_MakeCurrent();
// The FBO that stands for framebuffer 0 (0 without a context or on a pbuffer).
unsigned EglContext_Framebuffer();
void EglContext_Size(int* width, int* height);
// New storage of width x height for the framebuffer or pbuffer (contents
// undefined); sizes below 1 count as 1.
void EglContext_Resize(int width, int height);

}  // namespace kvplatform
