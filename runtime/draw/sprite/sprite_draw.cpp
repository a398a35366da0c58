/*
 * Turns a sprite, a real subimage and a placement into back end draw calls, with one member
 * function per form of placement. A call first drops sprites that have nothing to draw, then wraps
 * the subimage to a frame index, and in some forms tests a bounding sphere. It then branches on
 * the sprite's kind: bitmap frames become a page entry or a texture id, while skeletons,
 * nine-slices, SWF and vector shapes go to their own drawers. The sphere test relies on shared
 * view planes folded through the world matrix and drawing depth, rebuilt when either changes.
 * Tiled SWF and vector sprites are laid out here, one draw per tile.
 */
#include "runtime/draw/sprite/sprite_draw.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/core/console.h"
#include "runtime/draw/sprite/nine_slice.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_draw_ready.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/gfx/texture_page_draw.h"
#include "runtime/gfx/texture_quad.h"
#include "runtime/gfx/transforms.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/arguments.h"
#include "runtime/skeleton/skeleton_sprite.h"

// A reference to the global, not a copy, so a write through either name is seen by both.
bool& CSprite::ms_ignoreCull = g_SpriteIgnoreCull;
// At 0.05 pixels per unit, 200 units span 10 pixels.
float g_SWF_twipscale = 0.05f;
bool g_SWF_AA = false;
float g_SWF_AA_extrascale = 1.0f;
bool g_SVG_AA = false;
float g_SVG_AA_extrascale = 1.0f;

namespace {

// The result goes to a %s, which must not get a null pointer, so an unnamed sprite prints an empty
// name.
const char* NameOf(const CSprite* sprite) { return sprite->m_pName != nullptr ? sprite->m_pName : ""; }

void Refused(const CSprite* sprite, int number) {
    if (number == 0)
        dbg_csol->Output("Error attempting to draw sprite %s\n", NameOf(sprite));
    else
        dbg_csol->Output("Error attempting to draw sprite (%d) %s\n", number, NameOf(sprite));
}

// A frame as the back end takes it: its page entry, else its texture id.
struct SFrame {
    // A non-null page takes precedence: the draw forms look at texture only when page is null.
    VXTPageEntry* page = nullptr;
    int texture = -1;
};

// False (after the message) when the sprite has page entries but none for
// this frame.
bool FrameOf(const CSprite* sprite, int frame, SFrame* out) {
    // The page table is indexed without a bounds check, so the frame must already be wrapped into
    // the sprite's frame count. A sprite with a page table never falls back to its texture ids,
    // even when this frame's entry is null.
    if (sprite->m_ppTPE != nullptr) {
        out->page = sprite->m_ppTPE[frame];
        if (out->page != nullptr) return true;
        dbg_csol->Output("Error: Texture page for %s is not loaded\n", NameOf(sprite));
        return false;
    }
    // With no texture array, or a frame past its end, texture stays -1 and the result is still
    // true. The back end's draw call then decides, and a refusal is reported by the caller.
    if (sprite->m_pTextures != nullptr && frame < sprite->m_numTextures) out->texture = sprite->m_pTextures[frame];
    return true;
}

using spritedraw::CulledBy;
using spritedraw::CullPlanes;
using spritedraw::kDegreesToRadians;
using spritedraw::ScaledRadius;

inline bool Culled(float x, float y, float radius) {
    return CulledBy(
        x, y, [radius] { return radius; }, CullPlanes);
}

// True means the script error has already been raised, so the caller must return without drawing.
// Callers test it last, so a sprite without frames or of another kind leaves silently instead of
// raising.
bool NineSliceRefused(const CSprite* sprite) {
    if (sprite->m_type != SPRITE_TYPE_BITMAP || !sprite->NineSliceEnabled()) return false;
    VXError("This function can't be used to draw sprites that have nine-slice drawing enabled");
    return true;
}

// What every position form skips: no frames, or a negative subimage of a
// sprite that has an embedded sequence.
bool NothingToDraw(const CSprite* sprite, float subimage) {
    // A NaN subimage fails the comparison and passes through; the frame choice later turns it into
    // frame 0.
    return sprite->m_numFrames <= 0 || (subimage < 0 && sprite->m_pSequence != nullptr);
}

}  // namespace

spritedraw::SCullPlanes spritedraw::g_cullPlanes;

// Folds each frustum plane through the world matrix at the current depth, so a point's distance
// needs only a * x + b * y + c. With plane (1, 0, 0, 0) and a world matrix that only moves x by
// 100, a is 1, b is 0 and c is 100; a sprite centre at x = -120 is then at distance -20.
[[gnu::noinline]] const spritedraw::SCullPlanes& spritedraw::RebuildCullPlanes() {
    SCullPlanes& c = g_cullPlanes;
    const vxFrustum* frustum = Graphics::GetViewFrustum();
    const float* w = Graphics::m_CurrentMatrix[eMT_World].m;
    const float d = GR_Depth;
    int used = 0;
    for (int i = 0; i < 6; ++i) {
        const float* p = frustum->planes[i];
        const float a = p[0] * w[0] + p[1] * w[1] + p[2] * w[2];
        const float b = p[0] * w[4] + p[1] * w[5] + p[2] * w[6];
        const float k = p[0] * (d * w[8] + w[12]) + p[1] * (d * w[9] + w[13]) + p[2] * (d * w[10] + w[14]) + p[3];
        // A constant plane with a negative distance is kept, because it lies against the whole
        // drawing plane and can still cull.
        if (a == 0 && b == 0 && !(k < 0)) continue;  // its distance is k everywhere: never below 0
        c.a[used] = a, c.b[used] = b, c.c[used] = k;
        ++used;
    }
    // Unused slots get a constant distance of 1, so a test that reads all eight slots is never
    // failed by the padding.
    for (int i = used; i < 8; ++i) c.a[i] = 0, c.b[i] = 0, c.c[i] = 1;
    c.used = used;
    // The largest squared length among the three rows that produce world x, y and z. A matrix
    // scaling by 2, 3 and 1 gives 9, a factor of 3; the value stays squared, so a user must
    // compare squares or take the root.
    c.axisSq = Larger(Larger(w[0] * w[0] + w[4] * w[4] + w[8] * w[8], w[1] * w[1] + w[5] * w[5] + w[9] * w[9]),
                      w[2] * w[2] + w[6] * w[6] + w[10] * w[10]);
    // These two values identify the state the planes were built from. Anything else the planes
    // come to depend on must be recorded here too, or stale planes would be reused.
    c.matrixSetId = g_MatrixSetID;
    c.depth = d;
    return c;
}

int GetIndexFromImageIndex(float subimage, int count) {
    // Fast path for a subimage already in range, where truncation equals floor. NaN fails both
    // comparisons and a count of 0 fails the second, so both reach the guard below.
    if (subimage >= 0 && subimage < float(count)) return int(subimage);
    if (!std::isfinite(subimage) || count < 1) return 0;
    // With 4 frames, 9.7 floors to 9 and gives frame 1; -0.5 floors to -1, leaves remainder -1 and
    // wraps to frame 3.
    double frame = std::fmod(std::floor(double(subimage)), double(count));
    if (frame < 0) frame += count;
    return int(frame);
}

// Differs from the floor form just below zero: with 4 frames, -0.5 truncates to 0 and gives frame
// 0, while -1.5 truncates to -1 and gives frame 3.
int spritedraw::TruncatedFrame(double index, int count) {
    if (!std::isfinite(index) || count < 1) return 0;
    double frame = std::fmod(std::trunc(index), double(count));
    if (frame < 0) frame += count;
    return int(frame);
}

namespace {

// DrawScaled's body, inlined into the position form (the hot path).
[[gnu::always_inline]] inline void DrawScaledFrame(CSprite* s, int frame, float x, float y, float xscale,
                                                   float yscale, float angle, uint32_t colour, float alpha,
                                                   int pageMessage, int textureMessage) {
    // Culling comes before the frame lookup, so an off-screen sprite whose page is missing prints
    // no message.
    if (Culled(x, y, ScaledRadius(float(s->m_cullRadius), xscale, yscale))) return;
    switch (s->m_type) {
    case SPRITE_TYPE_SWF:
        s->DrawSWF(frame, float(s->m_xOrigin), float(s->m_yOrigin), x, y, xscale, yscale, angle, colour, alpha);
        return;
    case SPRITE_TYPE_VECTOR:
        s->DrawVector(frame, float(s->m_xOrigin), float(s->m_yOrigin), x, y, xscale, yscale, angle, colour, alpha);
        return;
    case SPRITE_TYPE_BITMAP:
        break;
    default:
        return;
    }
    // A nine-slice takes the final size in pixels instead of scales: a 50 pixel wide sprite at
    // scale 4 passes 200.
    if (s->m_pNineSlice != nullptr && s->NineSliceEnabled()) {
        s->m_pNineSlice->Draw(x, y, float(s->m_width) * xscale, float(s->m_height) * yscale, angle, colour, alpha,
                              frame, s, false);
        return;
    }
    SFrame f;
    if (!FrameOf(s, frame, &f)) return;
    // Only the textured quad calls take radians; the SWF, vector and nine-slice calls above get
    // the angle in degrees.
    const float xo = float(s->m_xOrigin), yo = float(s->m_yOrigin), a = angle * kDegreesToRadians;
    if (f.page != nullptr) {
        if (!texquad::DrawPage(f.page, xo, yo, x, y, xscale, yscale, a, colour, alpha)) Refused(s, pageMessage);
    } else if (!GR_Texture_Draw(f.texture, xo, yo, x, y, xscale, yscale, a, colour, alpha)) {
        Refused(s, textureMessage);
    }
}

}  // namespace

void spritedraw::DrawScaled(CSprite* s, int frame, float x, float y, float xscale, float yscale, float angle,
                            uint32_t colour, float alpha, int pageMessage, int textureMessage) {
    DrawScaledFrame(s, frame, x, y, xscale, yscale, angle, colour, alpha, pageMessage, textureMessage);
}

// Wraps before truncating: with 4 frames, -1.5 becomes 2.5 and gives frame 2, where TruncatedFrame
// gives 3.
int spritedraw::WrappedFrame(double index, int count) {
    if (!std::isfinite(index) || count < 1) return 0;
    double wrapped = std::fmod(index, double(count));
    if (wrapped < 0) wrapped += count;
    const int frame = int(wrapped);
    return frame < count ? frame : 0;  // a tiny negative remainder rounds up to count
}

// The unscaled, unrotated and untinted counterpart of DrawScaled, with the same order of culling,
// kind and frame lookup.
void spritedraw::DrawUnscaled(CSprite* s, int frame, float x, float y, int pageMessage, int textureMessage,
                              int nineSliceFrame) {
    if (Culled(x, y, float(s->m_cullRadius))) return;
    switch (s->m_type) {
    case SPRITE_TYPE_SWF:
        s->DrawSWF(frame, float(s->m_xOrigin), float(s->m_yOrigin), x, y, 1, 1, 0, 0xFFFFFF, 1);
        return;
    case SPRITE_TYPE_VECTOR:
        s->DrawVector(frame, float(s->m_xOrigin), float(s->m_yOrigin), x, y, 1, 1, 0, 0xFFFFFF, 1);
        return;
    case SPRITE_TYPE_BITMAP:
        break;
    default:
        return;
    }
    if (s->m_pNineSlice != nullptr && s->NineSliceEnabled()) {
        s->m_pNineSlice->Draw(x, y, float(s->m_width), float(s->m_height), 0, 0xFFFFFF, 1,
                              nineSliceFrame < 0 ? frame : nineSliceFrame, s, false);
        return;
    }
    SFrame f;
    if (!FrameOf(s, frame, &f)) return;
    // The simple quad call has no origin parameter, so the origin is taken off here: x = 100 with
    // an origin of 16 puts the left edge at 84.
    const float left = x - float(s->m_xOrigin), top = y - float(s->m_yOrigin);
    if (f.page != nullptr) {
        if (!GR_Texture_Draw_Simple(f.page, left, top)) Refused(s, pageMessage);
    } else if (!GR_Texture_Draw_Simple(f.texture, left, top)) {
        Refused(s, textureMessage);
    }
}

// ---- the position forms ------------------------------------------------------------------

namespace {

// Draw's general case (every kind, form and message).
[[gnu::noinline]] void DrawAnyFrame(CSprite* s, float subimage, float x, float y, float xscale, float yscale,
                                    float angle, uint32_t colour, float alpha) {
    // This test must precede the frame choice, which answers 0 for a sprite without frames and
    // would lead to reading a frame that does not exist.
    if (NothingToDraw(s, subimage)) return;
    if (s->m_type == SPRITE_TYPE_SKELETON) {
        // The skeleton gets the raw subimage, neither wrapped nor truncated, and no sphere test is
        // made here.
        if (s->m_pSkeleton) s->m_pSkeleton->Draw(subimage, x, y, xscale, yscale, angle, colour, alpha, s);
        return;
    }
    DrawScaledFrame(s, GetIndexFromImageIndex(subimage, s->m_numFrames), x, y, xscale, yscale, angle, colour, alpha,
                    0, 0);
}

}  // namespace

void CSprite::Draw(float subimage, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) {
    CProfiler::ScopeBlock block(6, 15);
    // A true result ends the call, so the ready path must have dealt with the draw completely;
    // false sends the same arguments through the general path.
    if (spritedraw::DrawReadyFrame(this, subimage, x, y, xscale, yscale, angle, colour, alpha)) return;
    DrawAnyFrame(this, subimage, x, y, xscale, yscale, angle, colour, alpha);
}

void CSprite::DrawSimple(float subimage, float x, float y) {
    CProfiler::ScopeBlock block(6, 16);
    if (NothingToDraw(this, subimage)) return;
    if (m_type == SPRITE_TYPE_SKELETON) {
        if (m_pSkeleton) m_pSkeleton->Draw(subimage, x, y, 1, 1, 0, 0xFFFFFF, 1, this);
        return;
    }
    spritedraw::DrawUnscaled(this, GetIndexFromImageIndex(subimage, m_numFrames), x, y, 7, 6);
}

void CSprite::DrawPos(float subimage, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
    if (NothingToDraw(this, subimage) || m_type != SPRITE_TYPE_BITMAP || NineSliceRefused(this)) return;
    // Four-corner drawing works from page entries only; a sprite with plain texture ids draws
    // nothing and prints nothing. Past this line a successful FrameOf guarantees a non-null page.
    if (m_ppTPE == nullptr) return;
    SFrame f;
    if (!FrameOf(this, GetIndexFromImageIndex(subimage, m_numFrames), &f)) return;
    if (!GR_Texture_Draw_Pos(f.page, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) Refused(this, 5);
}

// Fits the whole sprite into a rectangle whose top left corner is x, y: the origin is passed as 0
// and the size becomes a scale, so 200 pixels over a 50 pixel wide sprite gives 4.
void CSprite::DrawStretched(float subimage, float x, float y, float width, float height, uint32_t colour,
                            float alpha) {
    if (NothingToDraw(this, subimage) || m_type == SPRITE_TYPE_SKELETON) return;
    // The negated comparisons also reject NaN sizes, and the sprite's own size is checked because
    // it is the divisor below.
    if (!(width > 0) || !(height > 0) || m_width <= 0 || m_height <= 0) return;
    const float xscale = width / float(m_width), yscale = height / float(m_height);
    const int frame = GetIndexFromImageIndex(subimage, m_numFrames);
    if (m_type == SPRITE_TYPE_SWF) {
        // SWF frames use truncation, so subimage -0.5 of 4 frames shows frame 0 here and frame 3
        // for the other kinds.
        DrawSWF(spritedraw::TruncatedFrame(subimage, m_numFrames), 0, 0, x, y, xscale, yscale, 0, colour, alpha);
        return;
    }
    if (m_type == SPRITE_TYPE_VECTOR) {
        DrawVector(frame, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
        return;
    }
    if (NineSliceEnabled()) {
        m_pNineSlice->Draw(x, y, width, height, 0, colour, alpha, frame, this, true);
        return;
    }
    SFrame f;
    if (!FrameOf(this, frame, &f)) return;
    if (f.page != nullptr) {
        if (!GR_Texture_Draw(f.page, 0, 0, x, y, xscale, yscale, 0, colour, alpha)) Refused(this, 10);
    } else if (!GR_Texture_Draw(f.texture, 0, 0, x, y, xscale, yscale, 0, colour, alpha)) {
        Refused(this, 11);
    }
}

void CSprite::DrawPart(float subimage, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha) {
    // Neither the sprite's origin nor its cull radius is used: x, y is passed on for the part
    // itself, and no sphere test is made.
    if (NothingToDraw(this, subimage) || m_type != SPRITE_TYPE_BITMAP || NineSliceRefused(this)) return;
    SFrame f;
    if (!FrameOf(this, GetIndexFromImageIndex(subimage, m_numFrames), &f)) return;
    if (f.page != nullptr) {
        if (!GR_Texture_Draw_Part(f.page, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha))
            Refused(this, 12);
    } else if (!GR_Texture_Draw_Part(f.texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha)) {
        Refused(this, 13);
    }
}

void CSprite::DrawGeneral(float subimage, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                          uint32_t colour3, uint32_t colour4, float alpha) {
    if (NothingToDraw(this, subimage) || m_type != SPRITE_TYPE_BITMAP || NineSliceRefused(this)) return;
    const float a = angle * kDegreesToRadians, c = std::cos(a), s = std::sin(a);
    const float w = width * xscale, h = height * yscale;
    // The sphere is built around the drawn part, since the sprite's own radius describes the whole
    // frame about its origin. For w = 40, h = 20 and 90 degrees, the centre is (x + 10, y - 20)
    // and the radius is half the diagonal, about 22.4.
    if (Culled(x + (w * c + h * s) / 2, y + (h * c - w * s) / 2, 0.5f * std::sqrt(w * w + h * h))) return;
    SFrame f;
    if (!FrameOf(this, GetIndexFromImageIndex(subimage, m_numFrames), &f)) return;
    if (f.page != nullptr) {
        if (!GR_Texture_Draw_Part_Color(f.page, left, top, width, height, x, y, xscale, yscale, a, colour1, colour2,
                                        colour3, colour4, alpha))
            Refused(this, 14);
    } else if (!GR_Texture_Draw_Part_Color(f.texture, left, top, width, height, x, y, xscale, yscale, a, colour1,
                                           colour2, colour3, colour4, alpha)) {
        Refused(this, 15);
    }
}

void CSprite::DrawTiled(float subimage, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                        float areaX, float areaY, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    if (NothingToDraw(this, subimage) || m_type == SPRITE_TYPE_SKELETON || NineSliceRefused(this)) return;
    const int frame = GetIndexFromImageIndex(subimage, m_numFrames);
    if (m_type == SPRITE_TYPE_SWF) {
        DrawSWFTiled(spritedraw::TruncatedFrame(subimage, m_numFrames), x, y, xscale, yscale, tileH, tileV, areaX,
                     areaY, areaWidth, areaHeight, colour, alpha);
        return;
    }
    if (m_type == SPRITE_TYPE_VECTOR) {
        DrawVectorTiled(frame, x, y, xscale, yscale, tileH, tileV, areaX, areaY, areaWidth, areaHeight, colour,
                        alpha);
        return;
    }
    // Bitmap tiling is one back end call for the whole area, so the kMaxTiles limit does not apply
    // to it.
    SFrame f;
    if (!FrameOf(this, frame, &f)) return;
    const float xo = float(m_xOrigin), yo = float(m_yOrigin);
    if (f.page != nullptr) {
        if (!GR_Texture_Draw_Tiled(f.page, xo, yo, x, y, xscale, yscale, tileH, tileV, areaX, areaY, areaWidth,
                                   areaHeight, colour, alpha))
            Refused(this, 16);
    } else if (!GR_Texture_Draw_Tiled(f.texture, xo, yo, x, y, xscale, yscale, tileH, tileV, areaX, areaY,
                                      areaWidth, areaHeight, colour, alpha)) {
        Refused(this, 17);
    }
}

// ---- SWF and vector frames -------------------------------------------------------------

// DrawSWF and DrawVector are in vector_draw.cpp.

namespace {

// One axis of a tiled SWF or vector frame: the first tile's position and
// the tile count, in double; false when the count is beyond kMaxTiles.
bool TileAxis(bool tiled, float pos, float origin, float scale, int size, float area, float areaSize, double* first,
              double* count) {
    // An untiled axis keeps the position as given and ignores the area.
    if (!tiled) {
        *first = pos, *count = 1;
        return true;
    }
    // t is the tile's drawn size and o the distance from its low edge to its origin. A mirrored
    // tile extends the other way, so t is added: size 32, scale -1 and origin 0 give o = 32.
    const double t = double(size) * std::fabs(double(scale));
    double o = double(origin) * double(scale);
    if (scale < 0) o += t;
    double e = double(pos) - double(area) - o;
    // Reduces the low edge to an offset within one tile, and the first tile then starts at or just
    // before the area's edge. With size 32, scale 1, origin 16, position 100 and an area of 640
    // from 0, e goes from 84 to 20, the first position is 4 (low edge -12), and 21 tiles reach
    // 660.
    if (t > 0) {
        e = std::fmod(e, t);
        if (e < 0) e += t;
    }
    *first = double(area) + o + (e > 0 ? e - t : e);
    *count = std::ceil(double(areaSize) / t) + 1;
    // A sprite of size 0 makes the count infinite or NaN, which fails this comparison and is
    // refused like an excessive count.
    return *count <= spritedraw::kMaxTiles;
}

using FrameDrawer = void (CSprite::*)(int, float, float, float, float, float, float, float, uint32_t, float);

// Shared by both shape kinds; the member pointer selects which drawer gets each tile.
void DrawFrameTiles(CSprite* s, FrameDrawer draw, int frame, float x, float y, float xscale, float yscale, bool tileH,
                    bool tileV, float areaX, float areaY, float areaWidth, float areaHeight, uint32_t colour,
                    float alpha) {
    // A zero scale has no visible area and would make the tile size 0, so it leaves here without
    // the message.
    if (xscale == 0 || yscale == 0) return;
    double firstX, columns, firstY, rows;
    // The product is limited as well as each axis: 2000 by 2000 tiles pass singly but make
    // 4000000, above 1048576. Passing these tests also keeps the conversions to int below within
    // range at the top end.
    if (!TileAxis(tileH, x, float(s->m_xOrigin), xscale, s->m_width, areaX, areaWidth, &firstX, &columns) ||
        !TileAxis(tileV, y, float(s->m_yOrigin), yscale, s->m_height, areaY, areaHeight, &firstY, &rows) ||
        !(columns * rows <= spritedraw::kMaxTiles)) {
        dbg_csol->Output("Too many tiles to draw sprite %s\n", NameOf(s));
        return;
    }
    const double tw = double(s->m_width) * std::fabs(double(xscale)), th = double(s->m_height) * std::fabs(double(yscale));
    // Positions are computed from the tile's index in double and rounded once per tile, so error
    // does not build up along a row. A count of zero or less draws nothing.
    for (int row = 0; row < int(rows); ++row)
        for (int column = 0; column < int(columns); ++column)
            (s->*draw)(frame, float(s->m_xOrigin), float(s->m_yOrigin), float(firstX + column * tw),
                       float(firstY + row * th), xscale, yscale, 0, colour, alpha);
}

}  // namespace

// The frame must already be chosen, as DrawTiled does; the shape drawer gets it unchanged for
// every tile.
void CSprite::DrawSWFTiled(int frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                           float areaX, float areaY, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    DrawFrameTiles(this, &CSprite::DrawSWF, frame, x, y, xscale, yscale, tileH, tileV, areaX, areaY, areaWidth,
                   areaHeight, colour, alpha);
}

void CSprite::DrawVectorTiled(int frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                              float areaX, float areaY, float areaWidth, float areaHeight, uint32_t colour,
                              float alpha) {
    DrawFrameTiles(this, &CSprite::DrawVector, frame, x, y, xscale, yscale, tileH, tileV, areaX, areaY, areaWidth,
                   areaHeight, colour, alpha);
}

// ---- sphere_is_visible -----------------------------------------------------------------

void F_SphereIsVisible(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The centre is tested as given, without the world matrix or drawing depth that sprite culling
    // folds in, and ms_ignoreCull has no effect on the answer.
    const vxVector3 centre{VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2)};
    const float radius = VXGetFloat(args, 3);
    VXSetBool(&result, Graphics::GetViewFrustum()->IntersectsSphere(centre, radius));
}
