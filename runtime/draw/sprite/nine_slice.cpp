/*
 * Builds the triangles of a nine-slice sprite and exposes its borders and tile modes to scripts.
 * Draw wraps the frame number, then takes one of two paths: with every tile mode 0 the nine quads
 * are computed and sent at once, otherwise DrawComplex goes through the cache and rebuilds it when
 * its key no longer fits. Both paths share Layout for the edges of an axis, FrameTexture for the
 * texture mapping and SPlacement for the final position. Cached vertices carry no position, angle
 * or colour, so a sprite that only moves, turns or fades reuses them. Setters mark the cache dirty
 * where the layout depends on the field.
 */
#include "runtime/draw/sprite/nine_slice.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/call/error.h"
#include "runtime/script/object/shared_prototype.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/conversion.h"

// ---- the cache -----------------------------------------------------------------------

CNineSliceCacheData::~CNineSliceCacheData() {
    // Both buffers come from KV_REALLOC in AddVert, so they go back through KV_FREE. The struct
    // cannot be copied, which keeps this the one place that releases them.
    KV_FREE(positions);
    KV_FREE(uvs);
}

// The buffers and their capacity stay, so a rebuild of similar size needs no new memory. The
// origin offsets are not touched; GenerateCacheData sets them right after this call.
void CNineSliceCacheData::Reset(float w, float h, int sprite, int f) {
    width = w;
    height = h;
    spriteIndex = sprite;
    frame = f;
    count = 0;
    dirty = false;
}

bool CNineSliceCacheData::AddVert(float x, float y, float u, float v) {
    if (count == capacity) {
        // Capacity runs 1, 2, 4, 8 and so on: a single quad of 6 vertices ends with room for 8.
        // The cap is itself a power of two, so doubling reaches it exactly and the next step is
        // refused before either buffer changes.
        const int32_t grown = capacity == 0 ? 1 : capacity * 2;
        if (grown > CNineSliceData::kMaxVertices) return false;
        positions = static_cast<float*>(KV_REALLOC(positions, sizeof(float) * 2 * size_t(grown)));
        uvs = static_cast<float*>(KV_REALLOC(uvs, sizeof(float) * 2 * size_t(grown)));
        // Raised only after both buffers have grown, since one capacity describes the two of them.
        capacity = grown;
    }
    positions[2 * count] = x;
    positions[2 * count + 1] = y;
    uvs[2 * count] = u;
    uvs[2 * count + 1] = v;
    ++count;
    return true;
}

namespace {

struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// The draw functions pass 24 to AllocVerts as the vertex size and step through the memory as
// SVertex, so the two must agree.
static_assert(sizeof(SVertex) == 24);

// Puts alpha into the top byte over the 24 colour bits, whose own top byte is masked off. The
// fraction is cut, not rounded: alpha 0.5 gives 127.5 and so 127. Values of 1 and above give 255;
// zero, negative and NaN alphas give 0, so the float is never converted outside the byte range.
uint32_t VertexColour(uint32_t colour, float alpha) {
    const float a = alpha * 255.0f;
    uint32_t byte = 0;
    if (a >= 255.0f)
        byte = 255;
    else if (a > 0.0f)
        byte = uint32_t(a);
    return (colour & 0xFFFFFFu) | byte << 24;
}

// A frame's texture and the mapping of frame pixels onto it.
struct SFrameTexture {
    Texture* texture = nullptr;
    float ox = 0, oy = 0, cw = 1, ch = 1;  // trimmed rectangle inside the frame
    float px = 0, py = 0, pw = 1, ph = 1;  // its rectangle on the page
    // One over the texture's size, which turns page pixels into 0 to 1 coordinates.
    float invW = 0, invH = 0;

    // Moves a frame pixel into the trimmed rectangle, scales it to the size stored on the page and
    // adds the page position. With ox 4, cw 10, px 100 and pw 5, frame pixel 8 lands on page pixel
    // 100 + 4 * 5 / 10 = 102.
    float U(float sx) const { return (px + (sx - ox) * pw / cw) * invW; }
    float V(float sy) const { return (py + (sy - oy) * ph / ch) * invH; }
};

// Fills the mapping from the frame's page entry or, without page entries, from a texture that
// holds the whole frame. On false the caller must draw nothing, as `out` may be partly filled. The
// frame must already lie inside the sprite's frame range.
bool FrameTexture(const CSprite* sprite, int frame, SFrameTexture* out) {
    RTexture* entry = nullptr;
    if (sprite->m_ppTPE != nullptr) {
        const VXTPageEntry* page = sprite->m_ppTPE[frame];
        if (page == nullptr) return false;
        entry = GR_Texture_Get(page->texturePage, false, false, false, true);
        if (entry == nullptr) return false;
        out->ox = page->xOffset, out->oy = page->yOffset;
        // U and V divide by the crop size, so it is kept at 1 or more.
        out->cw = std::max<float>(1, page->cropWidth), out->ch = std::max<float>(1, page->cropHeight);
        out->px = page->x, out->py = page->y, out->pw = page->w, out->ph = page->h;
    } else {
        if (sprite->m_pTextures == nullptr || frame >= sprite->m_numTextures) return false;
        const int id = sprite->m_pTextures[frame];
        if (!GR_Texture_Exists(id, false, false, false, true)) return false;
        entry = GR_Texture_Get(id, false, false, false, true);
        if (entry == nullptr) return false;
        // A whole-frame texture has no trimming: crop and page rectangle are both the sprite's
        // size and the offsets keep their default 0, so U reduces to sx * invW.
        out->cw = out->pw = float(std::max(1, sprite->m_width));
        out->ch = out->ph = float(std::max(1, sprite->m_height));
    }
    out->texture = entry->texture;
    out->invW = entry->invTexWidth;
    out->invH = entry->invTexHeight;
    return true;
}

// Source and target edges of one axis (unsigned target space): the left (or
// top) border, the centre and the right (or bottom) border.
struct SAxis {
    float src[4];
    float tgt[4];
    float k;  // centre scale
};

// Borders 10 and 20 on a size of 50 leave a centre of 20. At extent 100, k is (100 - 30) / 20 =
// 3.5, with source edges 0, 10, 30, 50 and target edges 0, 10, 80, 100. Negative borders count as
// 0. If the borders together exceed the size, the centre is negative, k stays 0 and the centre has
// no target width.
SAxis Layout(float extent, int32_t nearBorder, int32_t farBorder, int32_t size) {
    const float n = float(std::max(0, nearBorder)), f = float(std::max(0, farBorder));
    const float centre = float(size) - n - f;
    float a = n, c = f, k = 0;
    // Too small even for the near border: it is cut to the extent and the other two parts get no
    // width.
    if (n > extent) {
        a = extent, c = 0;
    } else if (extent < n + f) {
        // The near border stays whole, the centre vanishes and the far border keeps its inner
        // part. Borders 10 and 20 at extent 25 show source 30 to 45 of a size of 50 at target 10
        // to 25.
        c = extent - n;
    } else if (centre > 0) {
        k = (extent - n - f) / centre;  // a zero centre stays empty
    }
    return SAxis{{0, a, a + centre, a + centre + c}, {0, a, a + centre * k, a + centre * k + c}, k};
}

// Where cached or direct vertices land: signs, origin offset, rotation and
// position.
struct SPlacement {
    float x, y, offX, offY, cosA, sinA;
    bool rotate, ignoreOrigin;

    SPlacement(float px, float py, float angleDegrees, float ox, float oy, bool ignore)
        : x(px), y(py), offX(ox), offY(oy), cosA(1), sinA(0), rotate(angleDegrees != 0), ignoreOrigin(ignore) {
        // At angle 0 the sine and cosine are skipped and Put leaves the coordinates unrotated, so
        // they pick up no rounding.
        if (rotate) {
            const double r = double(angleDegrees) * M_PI / 180.0;
            cosA = float(std::cos(r));
            sinA = float(std::sin(r));
        }
    }
    void Put(SVertex* v, float vx, float vy, float u, float tv, uint32_t colour) const {
        // The origin is subtracted before the rotation, so the quad turns about the origin point,
        // which then lands on (x, y). With ignoreOrigin it turns about its unshifted corner
        // instead.
        if (!ignoreOrigin) vx -= offX, vy -= offY;
        if (rotate) {
            // With y pointing down, a positive angle turns counter-clockwise on screen: at 90
            // degrees the point (1, 0) goes to (0, -1), straight up.
            const float rx = vx * cosA + vy * sinA, ry = -vx * sinA + vy * cosA;
            vx = rx, vy = ry;
        }
        *v = SVertex{vx + x, vy + y, GR_Depth, colour, u, tv};
    }
};

// Zero counts as positive, so the result can be used as a factor without wiping out a coordinate.
float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }

// The six corners of a quad, top-left first, in the order that keeps the
// winding of a layout mirrored on one axis (N2).
void QuadOrder(bool reversed, int out[6]) {
    // Mirroring on both axes equals half a turn and keeps the winding by itself, so callers ask
    // for the reversed order only when exactly one of the two signs is negative.
    static const int kForward[6] = {0, 1, 2, 2, 3, 0}, kReversed[6] = {2, 1, 0, 0, 3, 2};
    std::copy_n(reversed ? kReversed : kForward, 6, out);
}

// One tile along an axis: the target span [*t0, *t1) of the part of the
// source span [s0, s0 + sw) inside the trimmed [lo, hi), the tile starting
// at `start`, cut at the far edge `end`; *u0 and *u1 are the source
// coordinates at its two ends (swapped when mirrored).
bool TileSpan(double start, double s0, double sw, double lo, double hi, double end, bool mirror, float* t0,
              float* t1, float* u0, float* u1) {
    // Only the part of the tile inside the trimmed rectangle has pixels. A tile that lies wholly
    // in the trimmed margin returns false and leaves a gap in the pattern.
    const double c0 = std::max(s0, lo), c1 = std::min(s0 + sw, hi);
    if (c1 <= c0) return false;
    double a, b, ua, ub;
    if (mirror) {
        // A mirrored tile also mirrors its trimmed margins: the gap on the source's far side comes
        // first in the target.
        a = start + (s0 + sw - c1), b = start + (s0 + sw - c0), ua = c1, ub = c0;
    } else {
        a = start + (c0 - s0), b = start + (c1 - s0), ua = c0, ub = c1;
    }
    if (a >= end) return false;
    if (b > end) {
        // The source end moves in proportion to the cut. A tile 16 wide starting at 20 with source
        // 8 to 24 and `end` 30 keeps 10 of 16, so ub becomes 18. Mirrored, the source runs from 24
        // down and ub becomes 14.
        ub = ua + (ub - ua) * (end - a) / (b - a);
        b = end;
    }
    *t0 = float(a), *t1 = float(b), *u0 = float(ua), *u1 = float(ub);
    return true;
}

// Tiles of a tiled region along one axis, in double (N4).
double TileCount(int mode, float target, float source) {
    // Mode 3 places one tile. Otherwise the count is rounded up, so a target of 100 with a source
    // of 16 gives 7 tiles, the last one cut by TileSpan. The source length must be above 0;
    // GenerateCacheData drops empty regions first.
    if (mode == 3) return 1;
    return std::ceil(double(target) / double(source));
}

// Maps a cell of the 3x3 grid to its tile mode. The corners have no slot and get mode 0.
int RegionMode(const int32_t modes[5], int row, int column) {
    static const int kSlots[3][3] = {{-1, CNineSliceData::kTopEdge, -1},
                                     {CNineSliceData::kLeftEdge, CNineSliceData::kCentre, CNineSliceData::kRightEdge},
                                     {-1, CNineSliceData::kBottomEdge, -1}};
    const int slot = kSlots[row][column];
    return slot < 0 ? 0 : modes[slot];
}

const char* NameOf(const CSprite* sprite) { return sprite->m_pName != nullptr ? sprite->m_pName : ""; }

bool DrawableSprite(const CSprite* sprite) {
    return sprite != nullptr && sprite->m_type == SPRITE_TYPE_BITMAP && sprite->m_numFrames > 0;
}

}  // namespace

// ---- drawing -------------------------------------------------------------------------

void CNineSliceData::Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                          int frame, CSprite* sprite, bool ignoreOrigin) {
    if (!DrawableSprite(sprite)) return;
    // The remainder keeps the sign of the dividend, so frame -1 of 4 gives -1 here and 3 after the
    // addition below.
    frame %= sprite->m_numFrames;
    if (frame < 0) frame += sprite->m_numFrames;
    // One mode other than 0 sends all nine regions through the cached path, the stretched ones
    // included.
    bool tiled = false;
    for (int32_t mode : tilemode) tiled |= mode != 0;
    if (!tiled) {
        DrawStretchedRegions(x, y, width, height, angle, colour, alpha, frame, sprite, ignoreOrigin);
        return;
    }
    DrawComplex(x, y, width, height, angle, colour, alpha, frame, sprite, ignoreOrigin);
}

void CNineSliceData::DrawComplex(float x, float y, float width, float height, float angle, uint32_t colour,
                                 float alpha, int frame, CSprite* sprite, bool ignoreOrigin) {
    // The frame is checked rather than wrapped: it is part of the cache key and an index into the
    // sprite's frame tables.
    if (!DrawableSprite(sprite) || frame < 0 || frame >= sprite->m_numFrames) return;
    if (!CacheFits(width, height, frame, sprite)) GenerateCacheData(width, height, frame, sprite);
    DrawFromCache(x, y, angle, colour, alpha, sprite, ignoreOrigin);
}

bool CNineSliceData::CacheFits(float width, float height, int frame, const CSprite* sprite) const {
    // Sizes are compared exactly and with their sign, so a mirrored target gets its own layout.
    // Borders and modes are missing from the key, which is why their setters must set dirty. A NaN
    // size never equals itself and is laid out again, as empty, on each draw.
    return !cache.dirty && cache.width == width && cache.height == height && cache.frame == frame &&
           cache.spriteIndex == sprite->m_index;
}

void CNineSliceData::DrawStretchedRegions(float x, float y, float width, float height, float angle, uint32_t colour,
                                          float alpha, int frame, CSprite* sprite, bool ignoreOrigin) {
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    SFrameTexture tex;
    if (!FrameTexture(sprite, frame, &tex)) return;
    const float aw = std::fabs(width), ah = std::fabs(height), sx = Sign(width), sy = Sign(height);
    const SAxis cols = Layout(aw, left, right, sprite->m_width), rows = Layout(ah, top, bottom, sprite->m_height);
    // Source edges clamped into the trimmed rectangle; target edges from them.
    float cx[4], cy[4], tx[4], ty[4];
    for (int i = 0; i < 4; ++i) {
        cx[i] = std::clamp(cols.src[i], tex.ox, tex.ox + tex.cw);
        cy[i] = std::clamp(rows.src[i], tex.oy, tex.oy + tex.ch);
    }
    // Borders keep their pixel size and the centre is scaled by k. With source edges 0, 10, 30,
    // 50, k 3.5 and a trimmed rectangle from 4 to 34, the clamped edges are 4, 10, 30, 34 and the
    // target edges 4, 10, 80, 84.
    tx[0] = cx[0], tx[1] = cx[1], tx[2] = tx[1] + (cx[2] - cx[1]) * cols.k, tx[3] = tx[2] + (cx[3] - cx[2]);
    ty[0] = cy[0], ty[1] = cy[1], ty[2] = ty[1] + (cy[2] - cy[1]) * rows.k, ty[3] = ty[2] + (cy[3] - cy[2]);

    // The origin scales with the target as a whole, not by region: origin 16 of width 32 on a
    // target of 100 gives 50, or -50 when mirrored.
    const float offX = sprite->m_width > 0 ? float(sprite->m_xOrigin) * aw / float(sprite->m_width) * sx : 0;
    const float offY = sprite->m_height > 0 ? float(sprite->m_yOrigin) * ah / float(sprite->m_height) * sy : 0;
    const SPlacement place(x, y, angle, offX, offY, ignoreOrigin);
    const uint32_t vc = VertexColour(colour, alpha);
    int order[6];
    QuadOrder((sx < 0) != (sy < 0), order);
    // 9 regions of 6 vertices make 54. The loop writes all of them; regions without size become
    // triangles without area. Every early return comes before this call, so no reserved vertex is
    // left unwritten.
    auto* v = static_cast<SVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, tex.texture, 24, 54));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const float px[4] = {tx[c], tx[c + 1], tx[c + 1], tx[c]}, py[4] = {ty[r], ty[r], ty[r + 1], ty[r + 1]};
            const float pu[4] = {cx[c], cx[c + 1], cx[c + 1], cx[c]}, pv[4] = {cy[r], cy[r], cy[r + 1], cy[r + 1]};
            for (int i : order) place.Put(v++, px[i] * sx, py[i] * sy, tex.U(pu[i]), tex.V(pv[i]), vc);
        }
}

void CNineSliceData::GenerateCacheData(float width, float height, int frame, CSprite* sprite) {
    // The key is stored before anything can stop the build. A layout given up as too large is
    // therefore remembered as empty, and its console message is not repeated on each draw with the
    // same key.
    cache.Reset(width, height, sprite->m_index, frame);
    cache.originX = cache.originY = 0;
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    const float aw = std::fabs(width), ah = std::fabs(height), sx = Sign(width), sy = Sign(height);
    if (sprite->m_width > 0) cache.originX = float(sprite->m_xOrigin) * aw / float(sprite->m_width) * sx;
    if (sprite->m_height > 0) cache.originY = float(sprite->m_yOrigin) * ah / float(sprite->m_height) * sy;
    SFrameTexture tex;
    if (!FrameTexture(sprite, frame, &tex)) return;
    const SAxis cols = Layout(aw, left, right, sprite->m_width), rows = Layout(ah, top, bottom, sprite->m_height);

    // Source start and length, then target start and length, for x and then for y. The positions
    // are unsigned; the mirroring signs come in when a quad is added.
    struct SRegion {
        int mode;
        float sx0, sw, tx0, tw, sy0, sh, ty0, th;
    };
    SRegion regions[9];
    int numRegions = 0;
    double quads = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const SRegion g{RegionMode(tilemode, r, c), cols.src[c], cols.src[c + 1] - cols.src[c], cols.tgt[c],
                            cols.tgt[c + 1] - cols.tgt[c], rows.src[r], rows.src[r + 1] - rows.src[r], rows.tgt[r],
                            rows.tgt[r + 1] - rows.tgt[r]};
            // The regions are collected and counted before the first vertex is added, so a layout
            // over the cap costs no memory. Empty sources must go here, because TileCount and the
            // stretch code divide by the source length.
            if (g.mode == 4 || g.sw <= 0 || g.sh <= 0) continue;
            if (g.sx0 >= tex.ox + tex.cw || g.sx0 + g.sw <= tex.ox || g.sy0 >= tex.oy + tex.ch ||
                g.sy0 + g.sh <= tex.oy)
                continue;
            if (g.tw <= 0 || g.th <= 0) continue;
            quads += g.mode == 0 ? 1 : TileCount(g.mode, g.tw, g.sw) * TileCount(g.mode, g.th, g.sh);
            regions[numRegions++] = g;
        }
    // The count is a double, so huge tile numbers cannot wrap. The cap of 4194304 vertices allows
    // 699050 quads. The negated test also refuses a NaN. Once it passes, the tile counts below fit
    // an int and AddVert stays within its limit.
    if (!(quads * 6 <= double(kMaxVertices))) {
        dbg_csol->Output("Nine-slice layout of sprite %s at %g x %g is too large to draw\n", NameOf(sprite),
                         double(width), double(height));
        return;
    }

    int order[6];
    QuadOrder((sx < 0) != (sy < 0), order);
    auto addQuad = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
        const float px[4] = {x0, x1, x1, x0}, py[4] = {y0, y0, y1, y1};
        const float pu[4] = {u0, u1, u1, u0}, pv[4] = {v0, v0, v1, v1};
        for (int i : order) cache.AddVert(px[i] * sx, py[i] * sy, tex.U(pu[i]), tex.V(pv[i]));
    };
    const double loX = tex.ox, hiX = tex.ox + tex.cw, loY = tex.oy, hiY = tex.oy + tex.ch;
    for (int n = 0; n < numRegions; ++n) {
        const SRegion& g = regions[n];
        if (g.mode == 0) {
            const float cx0 = std::max(g.sx0, tex.ox), cx1 = std::min(g.sx0 + g.sw, tex.ox + tex.cw);
            const float cy0 = std::max(g.sy0, tex.oy), cy1 = std::min(g.sy0 + g.sh, tex.oy + tex.ch);
            // A clipped source cuts the target by the same fraction. For source 10 to 30 stretched
            // over target 10 to 80 and pixels that end at 20, x1 is 10 + 10 / 20 * 70 = 45.
            const float x0 = g.tx0 + (cx0 - g.sx0) / g.sw * g.tw, x1 = g.tx0 + (cx1 - g.sx0) / g.sw * g.tw;
            const float y0 = g.ty0 + (cy0 - g.sy0) / g.sh * g.th, y1 = g.ty0 + (cy1 - g.sy0) / g.sh * g.th;
            if (x1 > x0 && y1 > y0) addQuad(x0, y0, x1, y1, cx0, cy0, cx1, cy1);
            continue;
        }
        const int columns = int(TileCount(g.mode, g.tw, g.sw)), tileRows = int(TileCount(g.mode, g.th, g.sh));
        const bool mirror = g.mode == 2;
        for (int tr = 0; tr < tileRows; ++tr) {
            float y0, y1, v0, v1;
            // The start is computed from the tile number rather than summed up, so rounding errors
            // do not grow along the row. Rows are resolved first, so a row without pixels skips
            // all its columns.
            if (!TileSpan(double(g.ty0) + double(tr) * g.sh, g.sy0, g.sh, loY, hiY, double(g.ty0) + g.th,
                          mirror && (tr & 1) != 0, &y0, &y1, &v0, &v1))
                continue;
            for (int tc = 0; tc < columns; ++tc) {
                float x0, x1, u0, u1;
                if (!TileSpan(double(g.tx0) + double(tc) * g.sw, g.sx0, g.sw, loX, hiX, double(g.tx0) + g.tw,
                              mirror && (tc & 1) != 0, &x0, &x1, &u0, &u1))
                    continue;
                addQuad(x0, y0, x1, y1, u0, v0, u1, v1);
            }
        }
    }
}

void CNineSliceData::DrawFromCache(float x, float y, float angle, uint32_t colour, float alpha, CSprite* sprite,
                                   bool ignoreOrigin) {
    if (cache.count == 0 || sprite == nullptr) return;
    // The texture is looked up again on each draw, since the cache stores coordinates but no
    // texture pointer.
    SFrameTexture tex;
    if (!FrameTexture(sprite, cache.frame, &tex)) return;
    const SPlacement place(x, y, angle, cache.originX, cache.originY, ignoreOrigin);
    const uint32_t vc = VertexColour(colour, alpha);
    // Rounded down to whole triangles, so no triangle is split between two batches: a limit of
    // 1000 gives batches of 999.
    const int batch = Graphics::GetMaxDynamicVertexCount() / 3 * 3;
    for (int first = 0; first < cache.count; first += batch) {
        const int n = std::min(batch, cache.count - first);
        auto* v = static_cast<SVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, tex.texture, 24, n));
        for (int i = first; i < first + n; ++i)
            place.Put(v++, cache.positions[2 * i], cache.positions[2 * i + 1], cache.uvs[2 * i], cache.uvs[2 * i + 1],
                      vc);
    }
}

// ---- the script object ---------------------------------------------------------------

namespace {

// One prototype for all nine-slice objects; each constructor passes the address of this pointer.
VXObjectBase* g_nineSlicePrototype = nullptr;

const PropListEntry kNineSliceProps[] = {
    {"left", NineSlice_prop_GetLeft, NineSlice_prop_SetLeft},
    {"top", NineSlice_prop_GetTop, NineSlice_prop_SetTop},
    {"right", NineSlice_prop_GetRight, NineSlice_prop_SetRight},
    {"bottom", NineSlice_prop_GetBottom, NineSlice_prop_SetBottom},
    {"enabled", NineSlice_prop_GetEnabled, NineSlice_prop_SetEnabled},
    {"tilemode", NineSlice_prop_GetTilemode, NineSlice_prop_SetTilemode},
};

// The kind is checked before the cast, because a script may call an accessor with another object
// as self. The accessors then do nothing.
CNineSliceData* NineSliceOf(CInstance* self) {
    auto* obj = reinterpret_cast<VXObjectBase*>(self);
    return obj != nullptr && obj->m_kind == OBJECT_KIND_NINESLICE ? static_cast<CNineSliceData*>(obj) : nullptr;
}

bool HasIndex(const RValue* index) { return int32_t(INT64_RValue(index)) != ARRAY_INDEX_NO_INDEX; }

// A scalar property: no index allowed.
bool Scalar(CInstance* self, const RValue* index, CNineSliceData** out) {
    *out = NineSliceOf(self);
    if (*out == nullptr) return false;
    if (HasIndex(index)) {
        VXError("trying to index a property which is not an array");
        return false;
    }
    return true;
}

// The member pointer selects the border, so the four getters share this code.
void GetBorder(RValue& result, CInstance* self, RValue* args, int32_t CNineSliceData::*field) {
    CNineSliceData* ns;
    if (Scalar(self, &args[0], &ns)) VXSetReal(&result, double(ns->*field));
}

// The value is stored as given, even when negative; Layout treats a negative border as 0, while
// reading it back returns the stored number.
void SetBorder(CInstance* self, RValue* args, int32_t CNineSliceData::*field) {
    CNineSliceData* ns;
    if (!Scalar(self, &args[1], &ns)) return;
    ns->*field = INT32_RValue(&args[0]);
    ns->cache.dirty = true;
}

bool TilemodeIndex(const RValue* value, int* out) {
    const int64_t i = INT64_RValue(value);
    // The test is done in 64 bits, before the cast, so a large index cannot wrap into the valid
    // range 0 to 4.
    if (i < 0 || i >= CNineSliceData::kTileModes) {
        VXError("trying to access index %d from an array with %d elements", int(i), CNineSliceData::kTileModes);
        return false;
    }
    *out = int(i);
    return true;
}

}  // namespace

CNineSliceData::CNineSliceData() : VXObjectBase(0, int(VALUE_UNSET)) {
    m_kind = OBJECT_KIND_NINESLICE;
    RegisterNew();
    JS_SharedPrototypeObjectConstructor(this, &g_nineSlicePrototype, "NineSlice", "NineSlicePrototype",
                                        kNineSliceProps, int(std::size(kNineSliceProps)));
}

void NineSlice_prop_GetLeft(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    GetBorder(result, self, args, &CNineSliceData::left);
}
void NineSlice_prop_SetLeft(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    SetBorder(self, args, &CNineSliceData::left);
}
void NineSlice_prop_GetTop(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    GetBorder(result, self, args, &CNineSliceData::top);
}
void NineSlice_prop_SetTop(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    SetBorder(self, args, &CNineSliceData::top);
}
void NineSlice_prop_GetRight(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    GetBorder(result, self, args, &CNineSliceData::right);
}
void NineSlice_prop_SetRight(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    SetBorder(self, args, &CNineSliceData::right);
}
void NineSlice_prop_GetBottom(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    GetBorder(result, self, args, &CNineSliceData::bottom);
}
void NineSlice_prop_SetBottom(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    SetBorder(self, args, &CNineSliceData::bottom);
}

void NineSlice_prop_GetEnabled(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CNineSliceData* ns;
    if (Scalar(self, &args[0], &ns)) VXSetReal(&result, ns->enabled ? 1.0 : 0.0);
}
void NineSlice_prop_SetEnabled(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CNineSliceData* ns;
    // The cache stays valid: enabled has no part in the layout and Draw does not read it.
    if (Scalar(self, &args[1], &ns)) ns->enabled = BOOL_RValue(&args[0]);
}

void NineSlice_prop_GetTilemode(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CNineSliceData* ns = NineSliceOf(self);
    if (ns == nullptr) return;
    if (HasIndex(&args[0])) {
        int i;
        if (TilemodeIndex(&args[0], &i)) VXSetReal(&result, double(ns->tilemode[i]));
        return;
    }
    // Without an index the script gets a new array. Changing its elements does not change the
    // object; the array has to be assigned back.
    RefDynamicArrayOfRValue* array = NewScriptArray(CNineSliceData::kTileModes);
    for (int i = 0; i < CNineSliceData::kTileModes; ++i) {
        RValue& cell = array->m_Array[i];
        FREE_RValue(&cell);
        cell.val = double(ns->tilemode[i]);
        cell.flags = 0;
        cell.kind = VALUE_REAL;
    }
    VXSetArray(&result, array);
}

void NineSlice_prop_SetTilemode(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CNineSliceData* ns = NineSliceOf(self);
    if (ns == nullptr) return;
    if (HasIndex(&args[1])) {
        int i;
        if (!TilemodeIndex(&args[1], &i)) return;
        ns->tilemode[i] = INT32_RValue(&args[0]);
        ns->cache.dirty = true;
        return;
    }
    // An assignment that is not an array is ignored without an error. Longer arrays are accepted
    // and only their first five elements are read.
    if ((args[0].kind & KIND_MASK) != VALUE_ARRAY || args[0].pRefArray == nullptr) return;
    const RefDynamicArrayOfRValue* array = args[0].pRefArray;
    if (array->length < CNineSliceData::kTileModes) {
        VXError("Array passed to tilemode property is too small - should have %d elements",
                CNineSliceData::kTileModes);
        return;
    }
    if (array->m_Array == nullptr) {
        VXError("Invalid array passed to tilemode property");
        return;
    }
    for (int i = 0; i < CNineSliceData::kTileModes; ++i) {
        int32_t mode = INT32_RValue(&array->m_Array[i]);
        if (mode < 0 || mode > 4) {
            dbg_csol->Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                             mode);
            mode = 0;
        }
        ns->tilemode[i] = mode;
        ns->cache.dirty = true;
    }
}

// ---- what the sprite side asks of the object -------------------------------------------

// The sprite keeps the object reachable through its collector proxy.
CNineSliceData* NineSlice_Create(const SNineSliceSettings& settings) {
    // A new object starts with a dirty cache, so the fields can be set directly.
    auto* ns = new CNineSliceData();
    ns->left = settings.left;
    ns->top = settings.top;
    ns->right = settings.right;
    ns->bottom = settings.bottom;
    ns->enabled = settings.enabled;
    std::copy_n(settings.tileModes, CNineSliceData::kTileModes, ns->tilemode);
    return ns;
}

// Null gives default settings. Together with NineSlice_Create this copies a nine-slice by value,
// which is how CSprite::Assign keeps two sprites from sharing one object.
SNineSliceSettings NineSlice_Settings(const CNineSliceData* data) {
    SNineSliceSettings s;
    if (data == nullptr) return s;
    s.left = data->left, s.top = data->top, s.right = data->right, s.bottom = data->bottom;
    s.enabled = data->enabled;
    std::copy_n(data->tilemode, CNineSliceData::kTileModes, s.tileModes);
    return s;
}

VXObjectBase* NineSlice_Object(CNineSliceData* data) { return data; }

void NineSlice_Delete(CNineSliceData* data) {
    // Frees at once, without waiting for the collector. Set_NineSliceData calls it only for
    // objects the collector does not own.
    if (data != nullptr) VXObjectBase::Free(data, false);
}

bool CSprite::NineSliceEnabled() const { return m_pNineSlice != nullptr && m_pNineSlice->enabled; }
