// Drawing a world's particles with a sprite frame: one quad a particle,
// written straight into the dynamic batch in runs as long as the batch
// takes.
#include <algorithm>
#include <cmath>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture_quad.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/physics/physics_world.h"

namespace {

// The frame's page entry and texture, or null when nothing can be drawn.
const VXTPageEntry* FramePage(CSprite* sprite, int frame, RTexture** texture) {
    if (!sprite || sprite->m_numFrames <= 0 || !sprite->m_ppTPE) return nullptr;
    int f = frame % sprite->m_numFrames;
    if (f < 0) f += sprite->m_numFrames;
    if (f >= sprite->m_numTPE) return nullptr;
    const VXTPageEntry* page = sprite->m_ppTPE[f];
    if (!page) return nullptr;
    *texture = texquad::PageTableEntry(page);
    return *texture ? page : nullptr;
}

bool Drawn(uint32_t flags, int32_t category, uint32_t typeFlags, int wanted) {
    return (flags == 0 || (flags & typeFlags) != 0) && (wanted == 0 || category == wanted);
}

// The quads of the matching particles, in one pass: each run reserves room
// for as many quads as may still come (whole quads, at most the batch's
// vertex count) and gives back what it did not fill. A quad's corners are
// the particle's position (pixels) plus `top` (top-left x, y, top-right x,
// y) and `bottom` (bottom-right, bottom-left); `colours(i)` gives its four
// corner colours.
template <class Colours>
void EmitParticles(const CPhysicsParticles& ps, float scale, uint32_t typeFlags, int category, const VXTPageEntry* page,
                   RTexture* entry, const float top[4], const float bottom[4], Colours colours) {
    const int count = ps.Count();
    const texquad::SUV uv = texquad::PageUV(page, entry);
    const float inv = 1.0f / scale;
    const int perBatch = Graphics::GetMaxDynamicVertexCount() / 6;
#if defined(__SSE2__)
    const __m128 uvs = _mm_setr_ps(uv.uL, uv.vT, uv.uR, uv.vB);
    const __m128 offTop = _mm_loadu_ps(top), offBottom = _mm_loadu_ps(bottom);
    const __m128 z = _mm_set1_ps(GR_Depth), invs = _mm_set1_ps(inv);
#endif
    for (int i = 0; i < count;) {
        const int room = std::min(count - i, perBatch);
        auto* v = static_cast<float*>(Graphics::AllocVerts(PT_TRIANGLELIST, entry->texture, 24, room * 6));
        int quads = 0;
        for (; i < count && quads < room; ++i) {
            if (!Drawn(ps.m_flags[size_t(i)], ps.m_category[size_t(i)], typeFlags, category)) continue;
            const b2Vec2 p = ps.m_position[size_t(i)];
#if defined(__SSE2__)
            const __m128 xy = _mm_mul_ps(_mm_setr_ps(p.x, p.y, p.x, p.y), invs);
            const __m128 c = _mm_castsi128_ps(colours(i));
            const texquad::SQuadTail tail{_mm_unpacklo_ps(z, c), _mm_unpackhi_ps(z, c)};
            texquad::WritePageQuad<_MM_SHUFFLE(3, 2, 3, 2), _MM_SHUFFLE(1, 0, 1, 0), _MM_SHUFFLE(3, 2, 3, 2)>(
                v, uvs, _mm_add_ps(xy, offTop), _mm_add_ps(xy, offBottom), tail);
#else
            const float px = p.x * inv, py = p.y * inv;
            uint32_t c[4];
            colours(i, c);
            auto* q = reinterpret_cast<texquad::SVertex*>(v);
            const float z = GR_Depth;
            q[0] = {px + top[0], py + top[1], z, c[0], uv.uL, uv.vT};
            q[1] = {px + top[2], py + top[3], z, c[1], uv.uR, uv.vT};
            q[2] = {px + bottom[0], py + bottom[1], z, c[2], uv.uR, uv.vB};
            q[3] = q[2];
            q[4] = {px + bottom[2], py + bottom[3], z, c[3], uv.uL, uv.vB};
            q[5] = q[0];
#endif
            v += 36;
            ++quads;
        }
        if (quads < room) Graphics::FreeVerts((room - quads) * 6);
    }
}

}  // namespace

void CPhysicsWorld::DrawParticles(uint32_t typeFlags, int category, CSprite* sprite, int frame) {
    RTexture* entry = nullptr;
    const VXTPageEntry* page = FramePage(sprite, frame, &entry);
    if (!page) return;
    const float L = float(page->xOffset - sprite->m_xOrigin), T = float(page->yOffset - sprite->m_yOrigin);
    const float R = L + float(page->cropWidth == 0 ? 1 : page->cropWidth);
    const float B = T + float(page->cropHeight == 0 ? 1 : page->cropHeight);
    const float top[4] = {L, T, R, T}, bottom[4] = {R, B, L, B};
    const CPhysicsParticles& ps = *m_pParticles;
    const bool marked = g_MarkVerts;
    const auto colourOf = [&ps](int i) {
        const SParticleColour k = ps.m_colour[size_t(i)];
        return uint32_t(k.r) | uint32_t(k.g) << 8 | uint32_t(k.b) << 16 | uint32_t(k.a) << 24;
    };
#if defined(__SSE2__)
    // Corner numbers 0 to 3 in the red and blue bytes' lowest bits when marked.
    const __m128i marks = _mm_setr_epi32(0, 1, 0x10000, 0x10001);
    EmitParticles(ps, m_scale, typeFlags, category, page, entry, top, bottom, [&](int i) {
        const uint32_t c = colourOf(i);
        return marked ? _mm_add_epi32(_mm_set1_epi32(int(c & ~0x10001u)), marks) : _mm_set1_epi32(int(c));
    });
#else
    EmitParticles(ps, m_scale, typeFlags, category, page, entry, top, bottom, [&](int i, uint32_t* c) {
        const uint32_t k = colourOf(i), first = k & ~0x10001u;
        for (int n = 0; n < 4; ++n) c[n] = marked ? first | uint32_t(n & 1) | uint32_t(n & 2) << 15 : k;
    });
#endif
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeFlags, int category, CSprite* sprite, int frame, float xScale,
                                     float yScale, float angle, uint32_t colour, float alpha) {
    RTexture* entry = nullptr;
    const VXTPageEntry* page = FramePage(sprite, frame, &entry);
    if (!page) return;
    const float L = float(page->xOffset - sprite->m_xOrigin) * xScale;
    const float T = float(page->yOffset - sprite->m_yOrigin) * yScale;
    const float R = L + float(page->cropWidth == 0 ? 1 : page->cropWidth) * xScale;
    const float B = T + float(page->cropHeight == 0 ? 1 : page->cropHeight) * yScale;
    // Corners top-left, top-right, bottom-right, bottom-left, turned
    // anticlockwise on screen by the angle.
    float dx[4] = {L, R, R, L}, dy[4] = {T, T, B, B};
    if (std::fabs(angle) >= 0.001f) {
        const float co = std::cos(angle), si = std::sin(angle);
        for (int k = 0; k < 4; ++k) {
            const float ox = dx[k], oy = dy[k];
            dx[k] = ox * co + oy * si;
            dy[k] = -ox * si + oy * co;
        }
    }
    const float top[4] = {dx[0], dy[0], dx[1], dy[1]}, bottom[4] = {dx[2], dy[2], dx[3], dy[3]};
    const uint32_t* corners = Graphics::GetColourArray(colour, alpha);
    const uint32_t cols[4] = {corners[0], corners[1], corners[2], corners[3]};
#if defined(__SSE2__)
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cols));
    EmitParticles(*m_pParticles, m_scale, typeFlags, category, page, entry, top, bottom, [c](int) { return c; });
#else
    EmitParticles(*m_pParticles, m_scale, typeFlags, category, page, entry, top, bottom,
                  [&cols](int, uint32_t* c) { std::copy(cols, cols + 4, c); });
#endif
}
