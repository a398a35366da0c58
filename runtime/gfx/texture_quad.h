#pragma once
// The pieces of a textured quad shared by the texture drawing forms and the
// sprite loop, inline so that a caller drawing many frames keeps its values
// in registers (see texture_page_draw.h for the rules they follow).
#include <cmath>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"

namespace texquad {

struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SVertex) == 24);

struct SCorners {
    float x[4], y[4];  // top-left, top-right, bottom-right, bottom-left
};

struct SUV {
    float uL, vT, uR, vB;
};

// The six vertices of one quad (two triangles) into the batch. Corners,
// colours and depth are read into locals first: the vertex stores could
// otherwise alias them and force reloads.
[[gnu::always_inline]] inline void EmitQuad(Texture* texture, const SCorners& c, const uint32_t colours[4],
                                            const SUV& uv) {
    const float z = GR_Depth;
    const float x0 = c.x[0], x1 = c.x[1], x2 = c.x[2], x3 = c.x[3];
    const float y0 = c.y[0], y1 = c.y[1], y2 = c.y[2], y3 = c.y[3];
    const uint32_t c0 = colours[0], c1 = colours[1], c2 = colours[2], c3 = colours[3];
    const float uL = uv.uL, vT = uv.vT, uR = uv.uR, vB = uv.vB;
    auto* v = static_cast<SVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, texture, 24, 6));
    v[0] = SVertex{x0, y0, z, c0, uL, vT};
    v[1] = SVertex{x1, y1, z, c1, uR, vT};
    v[2] = SVertex{x2, y2, z, c2, uR, vB};
    v[3] = SVertex{x2, y2, z, c2, uR, vB};
    v[4] = SVertex{x3, y3, z, c3, uL, vB};
    v[5] = SVertex{x0, y0, z, c0, uL, vT};
}

inline SCorners Rect(float left, float top, float right, float bottom) {
    return SCorners{{left, right, right, left}, {top, top, bottom, bottom}};
}

// The local rectangle (L, T)-(R, B) about (x, y), turned by `angle` above
// `threshold` (a positive angle turns anticlockwise on screen).
[[gnu::always_inline]] inline SCorners Rotated(float x, float y, float L, float T, float R, float B, float angle,
                                               float threshold) {
    if (std::fabs(angle) < threshold) return Rect(x + L, y + T, x + R, y + B);
    const float s = sinf(angle), c = cosf(angle);
    SCorners out;
    const float px[4] = {L, R, R, L}, py[4] = {T, T, B, B};
    for (int i = 0; i < 4; ++i) {
        out.x[i] = x + px[i] * c + py[i] * s;
        out.y[i] = y - px[i] * s + py[i] * c;
    }
    return out;
}

inline SUV PageUV(const VXTPageEntry* page, const RTexture* entry) {
    return SUV{float(page->x) * entry->invTexWidth, float(page->y) * entry->invTexHeight,
               float(page->x + page->w) * entry->invTexWidth, float(page->y + page->h) * entry->invTexHeight};
}

inline RTexture* PageTableEntry(const VXTPageEntry* page) {
    if (page == nullptr) return nullptr;
    if (RTexture* ready = GR_Texture_Get_Ready(page->texturePage)) return ready;
    return GR_Texture_Get(page->texturePage, false, false, false, true);
}

inline void FixCrop(VXTPageEntry* page) {
    if (page->cropWidth == 0) page->cropWidth = 1;
    if (page->cropHeight == 0) page->cropHeight = 1;
}

// DrawPage's quad turned by `angle` (any quad without SSE2), out of line so
// that callers inlining DrawPage keep the unturned path lean.
void EmitPageQuad(const VXTPageEntry* page, const RTexture* entry, float xOrigin, float yOrigin, float x, float y,
                  float xScale, float yScale, float angle, uint32_t colour, float alpha);

#if defined(__SSE2__)
// The depth and the corner colours as the vertices of a page quad hold
// them: (z, c0, z, c1) and (z, c2, z, c3).
struct SQuadTail {
    __m128 zc01, zc23;
};
[[gnu::always_inline]] inline SQuadTail QuadTail(__m128i colours) {
    const __m128 z = _mm_set1_ps(GR_Depth);
    const __m128 c = _mm_castsi128_ps(colours);
    return {_mm_unpacklo_ps(z, c), _mm_unpackhi_ps(z, c)};
}

// The six vertices of a page quad written at `v`, each as 16 + 8 bytes: the
// top corners' x and y picked from `top`, the bottom ones' from `bottom`, by
// the low halves of the shuffles kTopRight, kBottomRight and kBottomLeft
// (the top-left corner is lanes 0 and 1 of `top`), with the depth and
// corner colours of `tail` and the texture coordinates uv (left, top,
// right, bottom).
template <int kTopRight, int kBottomRight, int kBottomLeft>
[[gnu::always_inline]] inline void WritePageQuad(float* v, __m128 uv, __m128 top, __m128 bottom, SQuadTail tail) {
    const __m128 tl = _mm_shuffle_ps(top, tail.zc01, _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 tr = _mm_shuffle_ps(top, tail.zc01, kTopRight);
    const __m128 br = _mm_shuffle_ps(bottom, tail.zc23, kBottomRight);
    const __m128 bl = _mm_shuffle_ps(bottom, tail.zc23, kBottomLeft);
    const __m128 uvTR = _mm_shuffle_ps(uv, uv, _MM_SHUFFLE(3, 3, 1, 2));
    const __m128 uvBR = _mm_movehl_ps(uv, uv);
    const __m128 uvBL = _mm_shuffle_ps(uv, uv, _MM_SHUFFLE(3, 3, 3, 0));
    auto put = [v](int i, __m128 head, __m128 tail) {
        _mm_storeu_ps(v + 6 * i, head);
        _mm_storel_pi(reinterpret_cast<__m64*>(v + 6 * i + 4), tail);
    };
    put(0, tl, uv);
    put(1, tr, uvTR);
    put(2, br, uvBR);
    put(3, br, uvBR);
    put(4, bl, uvBL);
    put(5, tl, uv);
}

// WritePageQuad into six vertices of the batch, with GR_Depth and the
// corner colours (Graphics::QuadColourVector).
template <int kTopRight, int kBottomRight, int kBottomLeft>
[[gnu::always_inline]] inline void PutPageQuad(const RTexture* entry, __m128 uv, __m128 top, __m128 bottom,
                                               __m128i colours) {
    const SQuadTail tail = QuadTail(colours);
    auto* v = static_cast<float*>(Graphics::AllocVerts(PT_TRIANGLELIST, entry->texture, 24, 6));
    WritePageQuad<kTopRight, kBottomRight, kBottomLeft>(v, uv, top, bottom, tail);
}

// The page entry's eight leading fields read and converted at once: its
// (x offset, y offset, crop width, crop height) and its texture coordinates,
// the same values, rounded the same way, as PageUV gives.
struct SPageFields {
    __m128 crop, uv;
};
[[gnu::always_inline]] inline SPageFields PageFields(const VXTPageEntry* page, const RTexture* entry) {
    static_assert(offsetof(VXTPageEntry, x) == 0 && offsetof(VXTPageEntry, cropHeight) == 14);
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(page));
    const __m128i rect = _mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16);  // x, y, w, h
    const __m128 crop = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(raw, raw), 16));  // offsets, crop size
    // u, v: x, y, w + x, h + y (summed as integers) over the page's size.
    const __m128i sums = _mm_add_epi32(rect, _mm_slli_si128(rect, 8));
    const __m128 uv = _mm_mul_ps(_mm_cvtepi32_ps(sums), _mm_setr_ps(entry->invTexWidth, entry->invTexHeight,
                                                                    entry->invTexWidth, entry->invTexHeight));
    return {crop, uv};
}

// DrawPage's unturned quad from PageFields: the same values, rounded the
// same way, as Rect/PageUV/EmitQuad give. `origin` holds the origin's x and
// y in its first two lanes, 0 in the others.
[[gnu::always_inline]] inline void EmitUnturnedPage(const VXTPageEntry* page, const RTexture* entry, __m128 origin,
                                                    float x, float y, float xScale, float yScale, __m128i colours) {
    const SPageFields f = PageFields(page, entry);
    // L, T = (offset - origin) * scale and the crop size * scale; R, B = that
    // + L, T (-0 added to L and T leaves them as they are, signs of zero too).
    const __m128 scaled = _mm_mul_ps(_mm_sub_ps(f.crop, origin), _mm_setr_ps(xScale, yScale, xScale, yScale));
    const __m128 ltrb = _mm_add_ps(scaled, _mm_movelh_ps(_mm_set1_ps(-0.0f), scaled));
    const __m128 pos = _mm_add_ps(_mm_setr_ps(x, y, x, y), ltrb);  // left, top, right, bottom
    PutPageQuad<_MM_SHUFFLE(3, 2, 1, 2), _MM_SHUFFLE(1, 0, 3, 2), _MM_SHUFFLE(3, 2, 3, 0)>(entry, f.uv, pos, pos,
                                                                                          colours);
}

// A page quad under a planar transform: the local corner (u, v) (the
// entry's offset and crop less the origin, unscaled) lands on
// p + u row0 + v row1. `p` holds the moved origin (x, y) in lanes 0 and 1,
// `rows` the rows (row0 x, row0 y, row1 x, row1 y); lanes 2 and 3 of
// `origin` are 0. Corner x = (p + u row0) + v row1, the same for y. The
// corners as WriteTransformedPage takes them: top-left and top-right in
// `top`, bottom-right and bottom-left in `bottom`, with the texture
// coordinates.
struct STransformedPage {
    __m128 uv, top, bottom;
};
[[gnu::always_inline]] inline STransformedPage TransformedPage(const VXTPageEntry* page, const RTexture* entry,
                                                               __m128 origin, __m128 p, __m128 rows) {
    const SPageFields f = PageFields(page, entry);
    const __m128 local = _mm_sub_ps(f.crop, origin);                         // L, T, w, h
    const __m128 ltrb = _mm_add_ps(local, _mm_movelh_ps(_mm_set1_ps(-0.0f), local));  // L, T, R, B
    const __m128 row0 = _mm_movelh_ps(rows, rows), row1 = _mm_movehl_ps(rows, rows);
    const __m128 pp = _mm_movelh_ps(p, p);
    // (p + L row0, p + R row0) and (p + R row0, p + L row0).
    const __m128 across = _mm_add_ps(pp, _mm_mul_ps(_mm_shuffle_ps(ltrb, ltrb, _MM_SHUFFLE(2, 2, 0, 0)), row0));
    const __m128 back = _mm_shuffle_ps(across, across, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128 top = _mm_mul_ps(_mm_shuffle_ps(ltrb, ltrb, _MM_SHUFFLE(1, 1, 1, 1)), row1);
    const __m128 bottom = _mm_mul_ps(_mm_shuffle_ps(ltrb, ltrb, _MM_SHUFFLE(3, 3, 3, 3)), row1);
    return {f.uv, _mm_add_ps(across, top), _mm_add_ps(back, bottom)};  // tl tr, br bl
}
[[gnu::always_inline]] inline void WriteTransformedPage(float* v, const STransformedPage& q, SQuadTail tail) {
    WritePageQuad<_MM_SHUFFLE(3, 2, 3, 2), _MM_SHUFFLE(1, 0, 1, 0), _MM_SHUFFLE(3, 2, 3, 2)>(v, q.uv, q.top,
                                                                                            q.bottom, tail);
}
[[gnu::always_inline]] inline void EmitTransformedPage(const VXTPageEntry* page, const RTexture* entry,
                                                       __m128 origin, __m128 p, __m128 rows, __m128i colours) {
    const STransformedPage q = TransformedPage(page, entry, origin, p, rows);
    const SQuadTail tail = QuadTail(colours);
    WriteTransformedPage(static_cast<float*>(Graphics::AllocVerts(PT_TRIANGLELIST, entry->texture, 24, 6)), q, tail);
}
#endif

// GR_Texture_Draw of a page entry.
[[gnu::always_inline]] inline bool DrawPage(VXTPageEntry* page, float xOrigin, float yOrigin, float x, float y,
                                            float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    if (page == nullptr) return false;
    FixCrop(page);
    RTexture* entry = PageTableEntry(page);
    if (entry == nullptr) return false;
#if defined(__SSE2__)
    if (std::fabs(angle) < 0.001f) {
        EmitUnturnedPage(page, entry, _mm_setr_ps(xOrigin, yOrigin, 0, 0), x, y, xScale, yScale,
                         Graphics::QuadColourVector(colour, alpha));
        return true;
    }
#endif
    EmitPageQuad(page, entry, xOrigin, yOrigin, x, y, xScale, yScale, angle, colour, alpha);
    return true;
}

}  // namespace texquad
