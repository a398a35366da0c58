// Drawing a world's particles with a sprite frame: one quad a particle,
// written straight into the dynamic batch in runs as long as the batch
// takes.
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

// The quads of the matching particles: `corners(i, x[4], y[4], colours[4])`
// gives particle i's.
template <class Corners>
void EmitParticles(const CPhysicsParticles& ps, uint32_t typeFlags, int category, const VXTPageEntry* page,
                   RTexture* entry, Corners corners) {
    const int count = ps.Count();
    int drawn = 0;
    for (int i = 0; i < count; ++i)
        drawn += Drawn(ps.m_flags[size_t(i)], ps.m_category[size_t(i)], typeFlags, category);
    if (drawn == 0) return;
    const texquad::SUV uv = texquad::PageUV(page, entry);
    const float z = GR_Depth;
    const int perBatch = Graphics::GetMaxDynamicVertexCount() / 6;
    int i = 0;
    while (drawn > 0) {
        const int quads = std::min(drawn, perBatch);
        auto* v = static_cast<texquad::SVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, entry->texture, 24, quads * 6));
        for (int q = 0; q < quads; ++i) {
            if (!Drawn(ps.m_flags[size_t(i)], ps.m_category[size_t(i)], typeFlags, category)) continue;
            float x[4], y[4];
            uint32_t c[4];
            corners(i, x, y, c);
            v[0] = {x[0], y[0], z, c[0], uv.uL, uv.vT};
            v[1] = {x[1], y[1], z, c[1], uv.uR, uv.vT};
            v[2] = {x[2], y[2], z, c[2], uv.uR, uv.vB};
            v[3] = v[2];
            v[4] = {x[3], y[3], z, c[3], uv.uL, uv.vB};
            v[5] = v[0];
            v += 6;
            ++q;
        }
        drawn -= quads;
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
    const float inv = 1.0f / m_scale;
    const CPhysicsParticles& ps = *m_pParticles;
    const bool marked = g_MarkVerts;
    EmitParticles(ps, typeFlags, category, page, entry, [&](int i, float* x, float* y, uint32_t* c) {
        const b2Vec2 p = ps.m_position[size_t(i)];
        const float px = p.x * inv, py = p.y * inv;
        x[0] = x[3] = px + L;
        x[1] = x[2] = px + R;
        y[0] = y[1] = py + T;
        y[2] = y[3] = py + B;
        const SParticleColour k = ps.m_colour[size_t(i)];
        const uint32_t colour = uint32_t(k.r) | uint32_t(k.g) << 8 | uint32_t(k.b) << 16 | uint32_t(k.a) << 24;
        if (!marked) {
            c[0] = c[1] = c[2] = c[3] = colour;
            return;
        }
        // Corner numbers in the red and blue bytes' lowest bits.
        const uint32_t first = colour & ~0x10001u;
        c[0] = first;
        c[1] = first | 1u;
        c[2] = first | 0x10000u;
        c[3] = first | 0x10001u;
    });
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
    float dx[4] = {L, R, R, L}, dy[4] = {T, T, B, B};
    if (std::fabs(angle) >= 0.001f) {
        const float co = std::cos(angle), si = std::sin(angle);
        for (int k = 0; k < 4; ++k) {
            const float ox = dx[k], oy = dy[k];
            dx[k] = ox * co + oy * si;
            dy[k] = -ox * si + oy * co;
        }
    }
    const uint32_t* corners = Graphics::GetColourArray(colour, alpha);
    const uint32_t cols[4] = {corners[0], corners[1], corners[2], corners[3]};
    const float inv = 1.0f / m_scale;
    const CPhysicsParticles& ps = *m_pParticles;
    EmitParticles(ps, typeFlags, category, page, entry, [&](int i, float* x, float* y, uint32_t* c) {
        const b2Vec2 p = ps.m_position[size_t(i)];
        const float px = p.x * inv, py = p.y * inv;
        for (int k = 0; k < 4; ++k) {
            x[k] = px + dx[k];
            y[k] = py + dy[k];
            c[k] = cols[k];
        }
    });
}
