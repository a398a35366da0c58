#pragma once
// CSprite::Draw's common case, inline for callers that draw many sprites
// (CSprite::Draw itself, sequence tracks): a bitmap frame in range on a page
// that is ready, no nine-slice, the cull planes current. It does what the
// general case does for such a frame, in the same order (sprite_draw.h D1,
// D2), and answers false, having done nothing, for every other frame: the
// caller then draws it through CSprite::Draw.
// Main thread only.
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/draw/sprite/sprite.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture_quad.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"

namespace spritedraw {

inline constexpr float kDegreesToRadians = float(M_PI / 180.0);

// The larger of two lengths; a NaN yields to the other.
inline float Larger(float a, float b) {
    const float m = b > a ? b : a;  // a when either is NaN
    return a != a ? b : m;
}

// The view's six planes as functions of a point (x, y) at the drawing depth
// under the world matrix: distance = a x + b y + c; and the square of the
// world matrix's longest axis. Rebuilt when a matrix or the depth changes.
// Kept as columns padded to eight with planes that never reject, so the
// test runs as a few vector operations without branches. Planes that cannot
// reject at all (a = b = 0, c not below 0: the near and far planes of a flat
// view) are left out, so that a flat view's four sides fill one vector.
struct SCullPlanes {
    int matrixSetId = -1;
    float depth = 0;
    alignas(32) float a[8], b[8], c[8];
    float axisSq = 0;
    int used = 8;  // planes that may reject, first in the columns
};
extern SCullPlanes g_cullPlanes;

// Rebuilds g_cullPlanes from the view and the world matrix.
const SCullPlanes& RebuildCullPlanes();

[[gnu::always_inline]] inline bool CullPlanesCurrent() {
    const SCullPlanes& c = g_cullPlanes;
    return c.matrixSetId == g_MatrixSetID && c.depth == GR_Depth && !Graphics::m_ViewFrustumDirty;
}

inline const SCullPlanes& CullPlanes() { return CullPlanesCurrent() ? g_cullPlanes : RebuildCullPlanes(); }

// Larger(|xscale r|, |yscale r|), both products made at once and kept in
// vector registers (maxss gives b when either is NaN).
inline float ScaledRadius(float r, float xscale, float yscale) {
#if defined(__SSE2__)
    const __m128 v = _mm_and_ps(_mm_mul_ps(_mm_setr_ps(xscale, yscale, xscale, yscale), _mm_set1_ps(r)),
                                _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 b = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), bNaN = _mm_cmpunord_ss(b, b);
    return _mm_cvtss_f32(_mm_or_ps(_mm_and_ps(bNaN, v), _mm_andnot_ps(bNaN, _mm_max_ss(v, b))));
#else
    return Larger(std::fabs(xscale * r), std::fabs(yscale * r));
#endif
}

// Whether a sphere of `radius()` (world units before the world matrix) about
// (x, y) at the drawing depth lies wholly outside the view (D2) with planes
// `planes()`: the test of vxFrustum::IntersectsSphere on squares, a distance
// rejecting when it is below -k * radius, k the world matrix's longest axis.
// A plane rejects only a centre on its outer side, so a centre inside every
// plane (the common case) is decided before the radius is made.
template <typename Radius, typename Planes>
[[gnu::always_inline]] inline bool CulledBy(float x, float y, Radius radius, Planes planes) {
    if (g_SpriteIgnoreCull) return false;
    const SCullPlanes& c = planes();
#if defined(__SSE2__)
    const __m128 X = _mm_set1_ps(x), Y = _mm_set1_ps(y), zero = _mm_setzero_ps();
    auto distance = [&](int i) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(c.a + i), X), _mm_mul_ps(_mm_load_ps(c.b + i), Y)),
                          _mm_load_ps(c.c + i));
    };
    // A flat view's four sides fill the first column; the second is made
    // only for a view that needs it.
    // A flat view's four sides fill the first column; the second is made
    // only for a view that needs it.
    const bool wide = c.used > 4;
    const __m128 d0 = distance(0), d1 = wide ? distance(4) : zero;
    int behind = _mm_movemask_ps(_mm_cmplt_ps(d0, zero));
    if (wide) behind |= _mm_movemask_ps(_mm_cmplt_ps(d1, zero));
    if (behind == 0) return false;
    const float r = radius();
    if (!(r >= 0)) return false;  // a NaN radius never rejects
    const __m128 reach = _mm_set1_ps(c.axisSq * r * r);
    auto outside = [&](__m128 d) { return _mm_and_ps(_mm_cmplt_ps(d, zero), _mm_cmpgt_ps(_mm_mul_ps(d, d), reach)); };
    return _mm_movemask_ps(_mm_or_ps(outside(d0), outside(d1))) != 0;
#else
    float d[8];
    bool anyOutside = false;
    for (int i = 0; i < 8; ++i) {
        d[i] = c.a[i] * x + c.b[i] * y + c.c[i];
        anyOutside |= d[i] < 0;
    }
    if (!anyOutside) return false;
    const float r = radius();
    if (!(r >= 0)) return false;  // a NaN radius never rejects
    const float reachSq = c.axisSq * r * r;
    int outside = 0;
    for (int i = 0; i < 8; ++i) outside |= int(d[i] < 0) & int(d[i] * d[i] > reachSq);
    return outside != 0;
#endif
}

// The page entry and texture of a frame the common case draws (see the top
// of this file); a null texture for every other frame. `Frame` is float or
// int; kPlanesCurrent: the caller has seen to the cull planes.
struct SReadyFrame {
    VXTPageEntry* page;
    RTexture* entry;
};
template <bool kPlanesCurrent = false, typename Frame>
[[gnu::always_inline]] inline SReadyFrame ReadyFrame(const CSprite* s, Frame frame) {
    if (!(s->m_type == SPRITE_TYPE_BITMAP && frame >= 0 && frame < Frame(s->m_numFrames) && s->m_ppTPE != nullptr &&
          s->m_pNineSlice == nullptr && (kPlanesCurrent || CullPlanesCurrent())))
        return {nullptr, nullptr};
    VXTPageEntry* page = s->m_ppTPE[int(frame)];
    return {page, page != nullptr ? GR_Texture_Get_Ready(page->texturePage) : nullptr};
}

// The common case of CSprite::Draw (see the top of this file): true when it
// was drawn or culled, false when nothing was done.
[[gnu::always_inline]] inline bool DrawReadyFrame(CSprite* s, float subimage, float x, float y, float xscale,
                                                  float yscale, float angle, uint32_t colour, float alpha) {
    const auto [page, entry] = ReadyFrame(s, subimage);
    if (entry == nullptr) return false;
    if (CulledBy(
            x, y, [&] { return ScaledRadius(float(s->m_cullRadius), xscale, yscale); },
            []() -> const SCullPlanes& { return g_cullPlanes; }))
        return true;
    texquad::FixCrop(page);
    const float a = angle * kDegreesToRadians;
#if defined(__SSE2__)
    if (std::fabs(a) < 0.001f) {
        // The origin's two ints converted at once: (x, y, 0, 0).
        const __m128 origin =
            _mm_cvtepi32_ps(_mm_unpacklo_epi32(_mm_cvtsi32_si128(s->m_xOrigin), _mm_cvtsi32_si128(s->m_yOrigin)));
        texquad::EmitUnturnedPage(page, entry, origin, x, y, xscale, yscale, Graphics::QuadColourVector(colour, alpha));
        return true;
    }
#endif
    texquad::EmitPageQuad(page, entry, float(s->m_xOrigin), float(s->m_yOrigin), x, y, xscale, yscale, a, colour,
                          alpha);
    return true;
}

#if defined(__SSE2__)
// The same frames as DrawReadyFrame, drawn under a planar transform instead
// of a scale and turn: the sprite's origin lands on p (x, y in lanes 0 and
// 1), and a local corner (u, v) of the frame (its offset and crop less the
// origin) on p + u (rows 0, 1) + v (rows 2, 3). `radius()` gives the culling
// radius under the transform (the sprite's, scaled); `colours` are the
// corner colours (Graphics::QuadColourVector).
template <typename Radius>
[[gnu::always_inline]] inline bool DrawReadyFrameTransformed(CSprite* s, int frame, __m128 p, __m128 rows,
                                                             Radius radius, __m128i colours) {
    const auto [page, entry] = ReadyFrame(s, frame);
    if (entry == nullptr) return false;
    if (CulledBy(_mm_cvtss_f32(p), _mm_cvtss_f32(_mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1))), radius,
                 []() -> const SCullPlanes& { return g_cullPlanes; }))
        return true;
    texquad::FixCrop(page);
    const __m128 origin =
        _mm_cvtepi32_ps(_mm_unpacklo_epi32(_mm_cvtsi32_si128(s->m_xOrigin), _mm_cvtsi32_si128(s->m_yOrigin)));
    texquad::EmitTransformedPage(page, entry, origin, p, rows, colours);
    return true;
}
#endif

}  // namespace spritedraw
