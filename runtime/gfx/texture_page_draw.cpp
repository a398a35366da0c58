/*
 * Draws textured quads by turning a table index or a page entry into a back-end texture, four
 * corners, four colours and texture coordinates, which the untiled forms pass to the texquad
 * helpers. Index forms look the texture up through IndexEntry and draw nothing when
 * GR_Texture_Exists says no; page forms use PageTableEntry, which can return an entry holding a
 * lent texture. The part forms share DrawIndexPart and DrawPagePart, while the tiled forms reserve
 * batch space themselves and fill it with Put. Depth, draw alpha, vertex marking and room extents
 * are read from globals at draw time.
 */
#include "runtime/gfx/texture_page_draw.h"

#include <cmath>

#include "runtime/core/seams.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture_quad.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"

// Null until installed; the tiled page form tests it before calling and treats null as a camera
// that is not 3D.
bool (*g_ActiveCameraIs3D)() = nullptr;
KV_SEAM_POINTER(g_ActiveCameraIs3D);

namespace {

using texquad::EmitQuad;
using texquad::FixCrop;
using texquad::PageTableEntry;
using texquad::PageUV;
using texquad::Rect;
using texquad::Rotated;
using texquad::SCorners;
using texquad::SUV;
using texquad::SVertex;

// Used by the tiled forms, which fill batch vertices in place; GR_Depth is read at each call.
void Put(SVertex* v, float x, float y, uint32_t colour, float u, float tv) {
    v->x = x;
    v->y = y;
    v->z = GR_Depth;
    v->colour = colour;
    v->u = u;
    v->v = tv;
}

// The image may fill just part of its texture, so the right and bottom edges are fractions: a
// 100-wide image in a 128-wide texture ends at 100 / 128 = 0.78125.
SUV WholeImage(const RTexture* entry) {
    return SUV{0.0f, 0.0f, float(entry->width) * entry->invTexWidth, float(entry->height) * entry->invTexHeight};
}

// Index forms: the entry when present (D1).
RTexture* IndexEntry(int texture) {
    // Any-state is false here, so an entry that is merely in use does not count, and no
    // placeholder is looked for when the answer is no.
    if (!GR_Texture_Exists(texture, false, false, false, true)) return nullptr;
    return GR_Texture_Get(texture, false, false, false, true);
}

// Callers may pass `.c` of the returned temporary straight to a draw call, as it lives until that
// full expression ends; the tiled forms use the colours for longer and so keep a named copy.
Graphics::SQuadColours Colours(uint32_t colour, float alpha) { return Graphics::QuadColours(colour, alpha); }

// Alpha 0.5 is 127.5, which truncates to 127 but becomes 128 with `nearest`. The negated test also
// sends NaN to 0, which a plain `a <= 0` would let through to the cast.
uint32_t AlphaByte(float alpha, bool nearest) {
    float a = alpha * 255.0f;
    if (nearest) a = std::nearbyint(a);
    if (!(a > 0.0f)) return 0;
    if (a > 255.0f) return 255;
    return uint32_t(a);
}

// The four corner colours of the Part_Color forms, marked as GetColourArray
// marks them when vertex marking is on.
void CornerColours(uint32_t out[4], const uint32_t in[4], uint32_t a) {
    for (int i = 0; i < 4; ++i) out[i] = (in[i] & 0xFFFFFFu) | a << 24;
    if (!g_MarkVerts) return;
    // Bits 16 and 0 together spell the corner number: 00, 01, 10 and 11 for corners 0 to 3. They
    // are the lowest bits of two colour bytes, so a mark shifts a channel by at most one step.
    out[0] &= ~0x10001u;
    out[1] = (out[1] & ~0x10000u) | 0x1u;
    out[2] = (out[2] & ~0x1u) | 0x10000u;
    out[3] |= 0x10001u;
}

// The page-entry part rectangle cut to the trimmed image, then drawn.
bool DrawPagePart(VXTPageEntry* page, float left, float top, float width, float height, float x, float y,
                  float xScale, float yScale, float angle, float threshold, const uint32_t colours[4]) {
    RTexture* entry = PageTableEntry(page);
    if (entry == nullptr) return false;
    const float s = sinf(angle), c = cosf(angle);
    float startX, startY;
    // The part starts in the trimmed-off margin. With an offset of 10, left 4 and width 20, d is
    // 6: the width drops to 14, sampling starts at 0, and the position moves 6 scaled units along
    // the quad's turned x axis (c, -s), so the visible pixels stay where the untrimmed image would
    // have them.
    if (float(page->xOffset) > left) {
        const float d = float(page->xOffset) - left;
        x += xScale * d * c;
        y -= yScale * d * s;
        width -= d;
        startX = 0;
    } else {
        startX = left - float(page->xOffset);
    }
    // The same cut for the top margin, moving along the turned y axis (s, c) to match Rotated.
    if (float(page->yOffset) > top) {
        const float d = float(page->yOffset) - top;
        x += xScale * d * s;
        y += yScale * d * c;
        height -= d;
        startY = 0;
    } else {
        startY = top - float(page->yOffset);
    }
    // startX and startY are now relative to the cropped image, so the far edges can be limited to
    // the crop size.
    if (startX + width > float(page->cropWidth)) width = float(page->cropWidth) - startX;
    if (startY + height > float(page->cropHeight)) height = float(page->cropHeight) - startY;
    // A crop size of 0 also ends here, because the limit above leaves no positive width or height;
    // the divisions below therefore never see a zero divisor.
    if (width <= 0 || height <= 0) return true;
    const SCorners corners = Rotated(x, y, 0, 0, width * xScale, height * yScale, angle, threshold);
    // The page may store the image at another size than its crop. With w 32 and a crop width of
    // 64, rx is 0.5, so a startX of 10 lands 5 texels into the stored rectangle.
    const float rx = float(page->w) / float(page->cropWidth), ry = float(page->h) / float(page->cropHeight);
    const float u0 = float(page->x) + startX * rx, v0 = float(page->y) + startY * ry;
    const SUV uv{u0 * entry->invTexWidth, v0 * entry->invTexHeight, (u0 + width * rx) * entry->invTexWidth,
                 (v0 + height * ry) * entry->invTexHeight};
    EmitQuad(entry->texture, corners, colours, uv);
    return true;
}

bool DrawIndexPart(int texture, float left, float top, float width, float height, float x, float y, float xScale,
                   float yScale, float angle, float threshold, const uint32_t colours[4]) {
    RTexture* entry = IndexEntry(texture);
    if (entry == nullptr) return false;
    // Unlike DrawPagePart, nothing is clipped: the rectangle is taken in texels as given, for the
    // corners as well as the texture coordinates.
    const SCorners corners = Rotated(x, y, 0, 0, width * xScale, height * yScale, angle, threshold);
    const SUV uv{left * entry->invTexWidth, top * entry->invTexHeight, (left + width) * entry->invTexWidth,
                 (top + height) * entry->invTexHeight};
    EmitQuad(entry->texture, corners, colours, uv);
    return true;
}

// First tile position at or before `view` along one axis (the index tiled form).
float FirstTile(int origin, int tile, float view) {
    // The remainder takes the sign of `origin`, so a positive one is moved back a tile to start at
    // or below 0. Origin 70, tile 32 and view 100 give 6, then -26, and the loop steps to 70,
    // whose tile spans 70 to 102. `tile` must not be 0; the caller has already turned such sizes
    // away.
    const int r = origin % tile;
    const int k = r > 0 ? r - tile : r;
    float position = float(k);
    while (position + float(tile) < view) position += float(tile);
    return position;
}

}  // namespace

void texquad::EmitPageQuad(const VXTPageEntry* page, const RTexture* entry, float xOrigin, float yOrigin, float x,
                           float y, float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    // The crop offset is measured from the origin before scaling, so (x, y) is where the origin
    // lands and the point the quad turns about.
    const float L = (float(page->xOffset) - xOrigin) * xScale, T = (float(page->yOffset) - yOrigin) * yScale;
    const float R = L + float(page->cropWidth) * xScale, B = T + float(page->cropHeight) * yScale;
    EmitQuad(entry->texture, Rotated(x, y, L, T, R, B, angle, 0.001f), Colours(colour, alpha).c, PageUV(page, entry));
}

bool GR_Texture_Draw_Simple(int texture, float x, float y) {
    RTexture* entry = IndexEntry(texture);
    if (entry == nullptr) return false;
    EmitQuad(entry->texture, Rect(x, y, x + entry->width, y + entry->height),
             Colours(0xFFFFFFFFu, GR_Draw_Get_Alpha()).c, WholeImage(entry));
    return true;
}

bool GR_Texture_Draw_Simple(VXTPageEntry* page, float x, float y) {
    if (page == nullptr) return false;
    // Must come before the rectangle is built, as a crop width or height of 0 would give a quad
    // without area.
    FixCrop(page);
    RTexture* entry = PageTableEntry(page);
    if (entry == nullptr) return false;
    const float left = x + page->xOffset, top = y + page->yOffset;
    EmitQuad(entry->texture, Rect(left, top, left + page->cropWidth, top + page->cropHeight),
             Colours(0xFFFFFFFFu, GR_Draw_Get_Alpha()).c, PageUV(page, entry));
    return true;
}

// The caller's corners, in the order top-left, top-right, bottom-right, bottom-left, take the
// stored page rectangle directly. Crop offset and size play no part, so FixCrop is not needed.
bool GR_Texture_Draw_Pos(VXTPageEntry* page, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, uint32_t colour, float alpha) {
    RTexture* entry = PageTableEntry(page);
    if (entry == nullptr) return false;
    EmitQuad(entry->texture, SCorners{{x1, x2, x3, x4}, {y1, y2, y3, y4}}, Colours(colour, alpha).c,
             PageUV(page, entry));
    return true;
}

bool GR_Texture_Draw_Stretched(int texture, float x, float y, float width, float height, uint32_t colour,
                               float alpha) {
    RTexture* entry = IndexEntry(texture);
    if (entry == nullptr) return false;
    // Alpha is truncated and packed here rather than through Colours, so any alpha bits in
    // `colour` are dropped and the four corners are identical.
    const uint32_t packed = AlphaByte(alpha, false) << 24 | (colour & 0xFFFFFFu);
    const uint32_t colours[4] = {packed, packed, packed, packed};
    EmitQuad(entry->texture, Rect(x, y, x + width, y + height), colours, WholeImage(entry));
    return true;
}

bool GR_Texture_Draw(int texture, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha) {
    RTexture* entry = IndexEntry(texture);
    if (entry == nullptr) return false;
    // An entry without a size is changed in the table itself, so later draws see 8 x 8 too. The
    // inverse 0.125 matches it, making WholeImage run from 0 to 1.
    if (entry->width == 0 || entry->height == 0) {
        entry->width = entry->height = entry->texWidth = entry->texHeight = 8;
        entry->invTexWidth = entry->invTexHeight = 0.125f;
    }
    // The edges are relative to the origin: xOrigin 16, width 64 and xScale 2 give L = -32 and R =
    // 96.
    const float L = -xOrigin * xScale, T = -yOrigin * yScale;
    const float R = (float(entry->width) - xOrigin) * xScale, B = (float(entry->height) - yOrigin) * yScale;
    EmitQuad(entry->texture, Rotated(x, y, L, T, R, B, angle, 0.001f), Colours(colour, alpha).c, WholeImage(entry));
    return true;
}

bool GR_Texture_Draw(VXTPageEntry* page, float xOrigin, float yOrigin, float x, float y, float xScale,
                     float yScale, float angle, uint32_t colour, float alpha) {
    return texquad::DrawPage(page, xOrigin, yOrigin, x, y, xScale, yScale, angle, colour, alpha);
}

bool GR_Texture_Draw_Part(int texture, float left, float top, float width, float height, float x, float y,
                          float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    return DrawIndexPart(texture, left, top, width, height, x, y, xScale, yScale, angle, 0.001f,
                         Colours(colour, alpha).c);
}

bool GR_Texture_Draw_Part(VXTPageEntry* page, float left, float top, float width, float height, float x, float y,
                          float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    return DrawPagePart(page, left, top, width, height, x, y, xScale, yScale, angle, 0.001f,
                        Colours(colour, alpha).c);
}

bool GR_Texture_Draw_Part_Color(int texture, float left, float top, float width, float height, float x, float y,
                                float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha) {
    const uint32_t in[4] = {c1, c2, c3, c4};
    uint32_t colours[4];
    CornerColours(colours, in, AlphaByte(alpha, false));
    // The turn threshold is a tenth of the one in GR_Texture_Draw_Part: an angle of 0.0005 turns
    // the quad here but is drawn straight there.
    return DrawIndexPart(texture, left, top, width, height, x, y, xScale, yScale, angle, 0.0001f, colours);
}

bool GR_Texture_Draw_Part_Color(VXTPageEntry* page, float left, float top, float width, float height, float x,
                                float y, float xScale, float yScale, float angle, uint32_t c1, uint32_t c2,
                                uint32_t c3, uint32_t c4, float alpha) {
    const uint32_t in[4] = {c1, c2, c3, c4};
    uint32_t colours[4];
    // Alpha is rounded in this form and truncated in the index form, so 0.5 gives 128 here and 127
    // there.
    CornerColours(colours, in, AlphaByte(alpha, true));
    return DrawPagePart(page, left, top, width, height, x, y, xScale, yScale, angle, 0.0001f, colours);
}

bool GR_Texture_Draw_Tiled(int texture, float xOrigin, float yOrigin, float x, float y, float xScale,
                           float yScale, bool tileH, bool tileV, float viewX, float viewY, float viewWidth,
                           float viewHeight, uint32_t colour, float alpha) {
    const Graphics::SQuadColours shared = Colours(colour, alpha);
    const uint32_t* colours = shared.c;
    RTexture* entry = IndexEntry(texture);
    if (entry == nullptr) return false;
    // The step between tiles is cut to whole pixels while the quad keeps its exact size: 33 wide
    // at scale 1.5 steps by 49 but draws 49.5. A zero or negative step would never advance the
    // loops, so it is refused.
    const int tw = int(xScale * float(entry->width)), th = int(yScale * float(entry->height));
    if (tw <= 0 || th <= 0) return false;
    const int x0 = int(std::lround(x)), y0 = int(std::lround(y));
    const float firstX = tileH ? FirstTile(x0, tw, viewX) : float(x0);
    if (!(firstX < viewX + viewWidth)) return true;
    const float L = -xOrigin * xScale, R = float(entry->width) * xScale + L;
    const float T = -yOrigin * yScale, B = float(entry->height) * yScale + T;
    const SUV uv = WholeImage(entry);
    for (float cx = firstX; cx < viewX + viewWidth; cx += float(tw)) {
        // An axis that is not tiled starts at the rounded position and leaves its loop after one
        // pass; the vertical start is found anew for each column.
        for (float cy = tileV ? FirstTile(y0, th, viewY) : float(y0); cy < viewY + viewHeight; cy += float(th)) {
            // Each tile is its own allocation of four vertices, written around the outline,
            // instead of the six that EmitQuad writes.
            auto* v = static_cast<SVertex*>(Graphics::AllocVerts(6, entry->texture, 24, 4));
            Put(v + 0, cx + L, cy + T, colours[0], 0, 0);
            Put(v + 1, cx + R, cy + T, colours[1], uv.uR, 0);
            Put(v + 2, cx + R, cy + B, colours[2], uv.uR, uv.vB);
            Put(v + 3, cx + L, cy + B, colours[3], 0, uv.vB);
            if (!tileV) break;
        }
        if (!tileH) break;
    }
    return true;
}

// The view rectangle is unnamed and unused; this form covers the room extents instead.
bool GR_Texture_Draw_Tiled(VXTPageEntry* page, float xOrigin, float yOrigin, float x, float y, float xScale,
                           float yScale, bool tileH, bool tileV, float, float, float, float, uint32_t colour,
                           float alpha) {
    if (page == nullptr) return false;
    // Tile sizes are divisors further down, so scales this close to 0 stop here and count as
    // drawn.
    if (std::fabs(xScale) < 0.0001f || std::fabs(yScale) < 0.0001f) return true;
    RTexture* entry = PageTableEntry(page);
    if (entry == nullptr) return false;
    // Under a 3D camera the image is drawn once, through the plain page form.
    if (g_ActiveCameraIs3D != nullptr && g_ActiveCameraIs3D()) tileH = tileV = false;
    if (!tileH && !tileV) return GR_Texture_Draw(page, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, colour, alpha);
    const Graphics::SQuadColours shared = Colours(colour, alpha);
    const uint32_t* c = shared.c;
    // Tiles are spaced by the untrimmed size, so trimmed margins remain as gaps between them.
    const float tileW = float(page->originalWidth) * std::fabs(xScale);
    const float tileHgt = float(page->originalHeight) * std::fabs(yScale);
    const float left = g_roomExtents[0], top = g_roomExtents[1], right = g_roomExtents[2], bottom = g_roomExtents[3];
    float spanX = tileW, startX = x, spanY = tileHgt, startY = y;
    if (tileH) {
        // For a room from 0 to 640 and 64-wide tiles this is 703 / 64 + 2 = 12.98 tiles, cut to 12
        // columns below. With x = 100 they start at -28 and reach 740; with x = -100 they start at
        // -100 and still reach 668, so the two extra tiles make up for the start lying left of the
        // room.
        spanX = ((right - left - 1 + tileW) / tileW + 2) * tileW;
        startX = fmodf(x - left, tileW) + left;
        // fmodf keeps the sign of its first argument, so the start can lie inside the room and is
        // moved back a tile. With a negative scale the right edge `r` falls left of `l`, so the
        // tile already reaches back.
        if (xScale >= 0) startX -= tileW;
    }
    if (tileV) {
        spanY = ((bottom - top - 1 + tileHgt) / tileHgt + 2) * tileHgt;
        startY = fmodf(y - top, tileHgt) + top;
        if (yScale >= 0) startY -= tileHgt;
    }
    const int columns = int(spanX / tileW), rows = int(spanY / tileHgt);
    if (columns <= 0 || rows <= 0) return true;
    const SUV uv = PageUV(page, entry);
    // The first factor is widened so that the product is computed in 64 bits.
    int64_t remaining = int64_t(columns) * rows * 6;
    SVertex* v = nullptr;
    int64_t room = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            if (room == 0) {
                // Tiles are written in runs no longer than the batch allows, cut to whole tiles so
                // that `room` comes back to exactly 0. With a limit of 100 and 120 vertices to
                // write, the runs are 96 and 24.
                int64_t n = Graphics::GetMaxDynamicVertexCount();
                if (remaining < n) n = remaining;
                if (n >= 7) n -= n % 6;
                v = static_cast<SVertex*>(Graphics::AllocVerts(4, entry->texture, 24, int(n)));
                room = n;
            }
            const float l = startX + float(page->xOffset) * std::fabs(xScale) + float(j) * tileW;
            const float t = startY + float(page->yOffset) * std::fabs(yScale) + float(i) * tileHgt;
            const float r = l + float(page->cropWidth) * xScale, b = t + float(page->cropHeight) * yScale;
            // Two triangles share the diagonal from top-left to bottom-right, so those two corners
            // are written twice.
            Put(v + 0, l, t, c[0], uv.uL, uv.vT);
            Put(v + 1, r, t, c[1], uv.uR, uv.vT);
            Put(v + 2, r, b, c[2], uv.uR, uv.vB);
            Put(v + 3, l, t, c[0], uv.uL, uv.vT);
            Put(v + 4, r, b, c[2], uv.uR, uv.vB);
            Put(v + 5, l, b, c[3], uv.uL, uv.vB);
            v += 6;
            room -= 6;
            remaining -= 6;
        }
    return true;
}

bool DrawIt_Color(Texture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                  float uL, float vT, float uR, float vB, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
    // The colours go into the vertices as given, with no alpha packing or vertex marking.
    const uint32_t colours[4] = {c1, c2, c3, c4};
    EmitQuad(texture, SCorners{{x1, x2, x3, x4}, {y1, y2, y3, y4}}, colours, SUV{uL, vT, uR, vB});
    return true;
}
