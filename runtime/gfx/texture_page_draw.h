#pragma once
// Textured quads from a table index or a page entry into the dynamic batch
// (24-byte vertices). Angles in radians; colours 0xBBGGRR with alpha 0..1.
//
//  D1. Index forms return the existence test (false: nothing drawn, loading
//      may have started). Page-entry forms return false for a null entry or a
//      page without a table entry, true otherwise (drawn with the page's own
//      texture or a lent placeholder, or nothing left to draw).
//  D2. A page entry is drawn at its crop offset inside the untrimmed frame; a
//      crop width or height of 0 is written back as 1 by the forms that
//      read it.
#include <cstdint>

#include "runtime/gfx/texture_table.h"

bool GR_Texture_Draw_Simple(int texture, float x, float y);
bool GR_Texture_Draw_Simple(VXTPageEntry* entry, float x, float y);
bool GR_Texture_Draw_Pos(VXTPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, uint32_t colour, float alpha);
bool GR_Texture_Draw_Stretched(int texture, float x, float y, float width, float height, uint32_t colour,
                               float alpha);
bool GR_Texture_Draw(int texture, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha);
bool GR_Texture_Draw(VXTPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                     float yScale, float angle, uint32_t colour, float alpha);
bool GR_Texture_Draw_Part(int texture, float left, float top, float width, float height, float x, float y,
                          float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool GR_Texture_Draw_Part(VXTPageEntry* entry, float left, float top, float width, float height, float x, float y,
                          float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool GR_Texture_Draw_Part_Color(int texture, float left, float top, float width, float height, float x, float y,
                                float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha);
bool GR_Texture_Draw_Part_Color(VXTPageEntry* entry, float left, float top, float width, float height, float x,
                                float y, float xScale, float yScale, float angle, uint32_t c1, uint32_t c2,
                                uint32_t c3, uint32_t c4, float alpha);
bool GR_Texture_Draw_Tiled(int texture, float xOrigin, float yOrigin, float x, float y, float xScale,
                           float yScale, bool tileH, bool tileV, float viewX, float viewY, float viewWidth,
                           float viewHeight, uint32_t colour, float alpha);
bool GR_Texture_Draw_Tiled(VXTPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                           float yScale, bool tileH, bool tileV, float viewX, float viewY, float viewWidth,
                           float viewHeight, uint32_t colour, float alpha);
// A back-end texture as one quad (corners top-left, top-right, bottom-right,
// bottom-left; packed 0xAABBGGRR colours), no table lookup.
bool DrawIt_Color(Texture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                  float uL, float vT, float uR, float vB, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);

// Whether the active camera draws in three dimensions (installed at start-up from the camera
// manager).
extern bool (*g_ActiveCameraIs3D)();
