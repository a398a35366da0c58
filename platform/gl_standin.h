#pragma once
// STAND-IN for the graphics and text layers until they exist: the little 2D
// drawing the platform's own GL windows need (the splash, the message and
// text-entry windows, the GL file panel), on the current context, in window
// pixels with the origin at the top left.
#include <cstdint>

namespace kvplatform::standin {

struct STexture {
    unsigned id = 0;  // 0: none
    int width = 0, height = 0;
};

// Viewport and projection for a drawable of width x height, alpha blending.
void BeginDraw(int width, int height);
// colour is 0xRRGGBB.
void FillRect(float x1, float y1, float x2, float y2, uint32_t colour, float alpha);
// One line of UTF-8 text (DejaVu Sans) with its top-left corner at x, y.
void DrawText(float x, float y, const char* text, uint32_t colour, float alpha);
float TextWidth(const char* text);
float LineHeight();
// A PNG file into a texture; false (and `out` untouched) when unreadable.
bool LoadPng(const char* path, STexture* out);
void DrawTexture(const STexture& texture, float x1, float y1, float x2, float y2);
void FreeTexture(STexture* texture);

}  // namespace kvplatform::standin
