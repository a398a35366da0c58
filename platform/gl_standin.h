#pragma once
// The little 2D drawing the platform's own GL windows need (the splash, the
// message and text-entry windows, the GL file panel), on the current context,
// in window pixels with the origin at the top left. Once the runtime's
// graphics are up, rectangles and textures go through its vertex batch and
// render states; before that fixed-function GL 2.1. Text is DejaVu Sans at
// kTextPixelSize through the runtime's FreeType fonts and glyph cache (drawn
// from a GL copy of the glyph page before the runtime's graphics are up).
// Main thread only.
#include <cstdint>

namespace kvplatform::standin {

struct STexture {
    unsigned id = 0;  // 0: none
    int width = 0, height = 0;
};

inline constexpr int kTextPixelSize = 16;

// The graphics layer's drawing mode: 1 shader programs (GLSL 1.20), 0 fixed
// function, anything else draws no splash.
extern int g_UsingGL2;

// Viewport and projection for a drawable of width x height, alpha blending,
// no shader program, no depth or scissor test.
void BeginDraw(int width, int height);
// Submits what the runtime's batch still holds (call before presenting a
// frame drawn here); nothing before the runtime's graphics are up.
void EndDraw();
// colour is 0xRRGGBB.
void FillRect(float x1, float y1, float x2, float y2, uint32_t colour, float alpha);
// One line of UTF-8 text (DejaVu Sans) with its top-left corner at x, y.
void DrawText(float x, float y, const char* text, uint32_t colour, float alpha);
float TextWidth(const char* text);
float LineHeight();
// A PNG file into a texture; false (and `out` untouched) when unreadable.
bool LoadPng(const char* path, STexture* out);
// width x height RGBA pixels (top row first, tightly packed; null: storage
// without data) into a new texture with linear filtering, clamped to its
// edges; false (and `out` untouched) when the size is
// not positive or no texture could be made.
bool LoadRgba(const uint8_t* pixels, int width, int height, STexture* out);
void DrawTexture(const STexture& texture, float x1, float y1, float x2, float y2);
void FreeTexture(STexture* texture);
// Frees the text font and its glyph page: call before the context goes away
// (the textures go with it) so the next text is rasterised again.
void ReleaseContextResources();

}  // namespace kvplatform::standin
