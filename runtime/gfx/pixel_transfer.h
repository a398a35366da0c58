#pragma once
// Pixels between the GPU and memory. Every operation submits the pending
// batch first. Blocks handed out are KV_ALLOC blocks the caller frees
// (KV_FREE), rows of width x bytes-per-pixel, top row first, no padding.
// Main thread, GL context current.
//
//  P1. Rectangles have their origin at the top left of the current target;
//      y is flipped with the window height only while the window is the
//      target (a surface is read as it stands).
//  P2. Sizes are multiplied in 64 bits; a side of 0 or less or above
//      MAX_TEXTURE_SIZE gives nothing.
#include <cstdint>

struct Texture;

namespace Graphics {

// w x h pixels of the current target at (x, y); the format in *format. The
// first two arguments are unused (callers pass the region size).
uint8_t* GrabScreenRect(int unusedWidth, int unusedHeight, int x, int y, int w, int h, int* format);
// A rectangle of a texture; null when it does not lie inside the texture or
// there is nothing to read.
uint8_t* Texture_GrabRect(Texture* texture, int x, int y, int w, int h);
// A rectangle of a render-target texture; null on a GL error.
uint8_t* Surface_GrabRect(Texture* texture, int x, int y, int w, int h);
// width x height floats (2 v - 1 of the stored depth); null when unsupported.
float* Surface_GrabDepth(Texture* depthTexture);
// Writes w x h pixels into a texture at (x, y), clipped to it.
void Surface_SetRect(const void* pixels, Texture* texture, int x, int y, int w, int h);
// Writes width x height depth values (-1..1); false without a GL texture.
bool Surface_SetDepth(const float* values, Texture* depthTexture);
// Copies a source rectangle into the destination at (x, y) by drawing.
void SurfaceCopy(Texture* dest, int x, int y, Texture* source, int sourceX, int sourceY, int w, int h);

}  // namespace Graphics
