#pragma once
// A GL 2.1 compatibility context without any window: EGL on Mesa's
// surfaceless platform. Its framebuffer 0 is an FBO (RGBA8 colour, 24-bit
// depth with 8-bit stencil) of the requested size; whoever binds framebuffer
// 0 binds EglContext_Framebuffer() instead. One context a process at a time.
// Main thread only.

namespace kvplatform {

// Makes the context and its framebuffer and makes them current; false (and
// nothing kept) when EGL, the surfaceless platform or the context is missing.
bool EglContext_Create(int width, int height);
// Deletes the framebuffer and the context. The display stays initialised for
// the process: terminating it unloads the driver, whose allocations then
// look like leaks.
void EglContext_Destroy();
bool EglContext_Exists();
bool EglContext_MakeCurrent();
// The FBO that stands for framebuffer 0 (0 without a context).
unsigned EglContext_Framebuffer();
void EglContext_Size(int* width, int* height);
// New storage of width x height for the framebuffer (contents undefined);
// sizes below 1 count as 1.
void EglContext_Resize(int width, int height);

}  // namespace kvplatform
