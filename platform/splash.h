#pragma once
// The splash picture: loaded into a texture and drawn over the whole view,
// stretched or centred with its proportions kept (bars of whatever was
// cleared). Draws into the bound framebuffer with the current viewport.
// Main thread only (but for Splash_Prefetch's decoding).
#include <cstddef>

#include "platform/gl_standin.h"

namespace kvplatform {

// A PNG file into `out` (freed first is the caller's business). A path with
// no file is looked up again by its last component in the executable's
// folder. False, with `out` empty, when no texture was made.
bool Splash_LoadFile(const char* path, standin::STexture* out);
// Starts decoding the PNG file that Splash_LoadFile(path) would read, on a
// thread of its own, so that it is done while the window and its context are
// made; the next Splash_LoadFile of that file takes its pixels. Calling it
// again drops the earlier one.
void Splash_Prefetch(const char* path);
// Encoded PNG bytes into `out`; false, with `out` empty, when unreadable.
bool Splash_LoadData(const void* data, size_t size, standin::STexture* out);

// Centred with proportions kept, by standin::g_UsingGL2's path: 1 a shader
// program in clip space, 0 fixed function in view pixels of W x H (the
// margins truncated to whole pixels), else nothing.
void Splash_DrawProportional(const standin::STexture& texture, int viewWidth, int viewHeight);
// Over the whole view: the shader program when standin::g_UsingGL2 is 1
// (the same pixels), else fixed function.
void Splash_DrawStretched(const standin::STexture& texture, int viewWidth, int viewHeight);
// True when the centred picture fills the view (texture and view of the
// same proportions): the proportional drawing is then the stretched one.
bool Splash_FillsView(const standin::STexture& texture, int viewWidth, int viewHeight);
// One textured quad (x, y, w, h) in the current matrices.
void Splash_DrawImage(unsigned textureName, float x, float y, float w, float h);

// The fixed-function quad of the proportional drawing, in view pixels with
// y down: left, top, right, bottom.
struct SSplashRect {
    float x1, y1, x2, y2;
};
SSplashRect Splash_ProportionalRect(int textureWidth, int textureHeight, int viewWidth, int viewHeight);

// Forgets the shader program (it goes with its context): call before the
// context is destroyed.
void Splash_ReleaseContextResources();

}  // namespace kvplatform
