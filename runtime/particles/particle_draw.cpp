// Drawing the particles of a system, the fourteen built-in shape textures
// (with their replacements embedded in the game data) and the white texture.
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/core/colour.h"
#include "runtime/core/image_store.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_page_draw.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"

Texture* g_ParticleTextures[kParticleShapes + 1] = {};
Texture* g_pFlatTexture = nullptr;
Texture* g_MouseCursor = nullptr;
const SEmbeddedImage* g_ParticleImages[g_ParticleImages_Count] = {};

namespace {

constexpr const char* kShapeNames[kParticleShapes] = {
    "pt_shape_pixel",     "pt_shape_disk",  "pt_shape_square", "pt_shape_line",  "pt_shape_star",
    "pt_shape_circle",    "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke",  "pt_shape_snow"};

struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SVertex) == 24);

float Tri(float t) { return (t > 2 ? 4 - t : t) - 1; }

void DrawParticles(const RParticleSystem& s, const SEmitter& e, int32_t first, int32_t end, int32_t step,
                   uint32_t colour, float alpha) {
    const float ox = s.globalSpace ? 0.0f : s.x, oy = s.globalSpace ? 0.0f : s.y;
    const uint32_t saved[4] = {g_States.GetRenderState(eRS_SrcBlend), g_States.GetRenderState(eRS_DestBlend),
                               g_States.GetRenderState(eRS_SrcBlendAlpha), g_States.GetRenderState(eRS_DestBlendAlpha)};
    auto restore = [&saved] {
        g_States.SetRenderState(eRS_SrcBlend, saved[0]);
        g_States.SetRenderState(eRS_DestBlend, saved[1]);
        g_States.SetRenderState(eRS_SrcBlendAlpha, saved[2]);
        g_States.SetRenderState(eRS_DestBlendAlpha, saved[3]);
    };
    bool additive = false;
    for (int32_t i = first; i != end; i += step) {
        const RParticle& p = *e.particles[size_t(i)];
        const RParticleType* t = ParticleType_Get(p.type);
        if (p.life < 1 || !t) continue;
        CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
        if (sprite && sprite->m_numFrames < 1) sprite = nullptr;
        const SEmbeddedImage* image = nullptr;
        if (!sprite) {
            if (t->shape < 0 || t->shape >= kParticleShapes) continue;
            image = g_ParticleImages[t->shape];
            if (!image && !g_ParticleTextures[t->shape]) continue;
        }
        float angle = p.angle + (t->angRelative ? p.direction : 0.0f) +
                      Tri(float((p.age + 2 * p.seed) % 16) * 0.25f) * t->angWiggle;
        const float w = Tri(float((p.age + p.seed) % 16) * 0.25f);
        const float sizeX = p.sizeX + w * t->sizeXWiggle, sizeY = p.sizeY + w * t->sizeYWiggle;
        if (t->additive && !additive) {
            GR_D3D_Set_Blend(1);
            additive = true;
        } else if (!t->additive && additive) {
            restore();
            additive = false;
        }
        const uint32_t c =
            uint32_t(Color_Multiply(int32_t(s.colour), Color_Multiply(int32_t(p.currentColour), int32_t(colour))));
        const float a = p.alpha * s.alpha * alpha;
        const float kx = t->scaleX * sizeX, ky = t->scaleY * sizeY;
        if (image) {
            if (image->pageEntry)
                GR_Texture_Draw(image->pageEntry, 32, 32, p.x + ox, p.y + oy, kx, ky, angle * 0.0174532924f, c, a);
            continue;
        }
        if (sprite) {
            sprite->Draw(p.image, p.x + ox, p.y + oy, kx, ky, angle, c, a);
            continue;
        }
        const float cx = std::trunc(p.x + ox), cy = std::trunc(p.y + oy);
        float lx[4] = {-32 * kx, 32 * kx, 32 * kx, -32 * kx}, ly[4] = {-32 * ky, -32 * ky, 32 * ky, 32 * ky};
        if (std::fabs(angle) >= 0.0001f) {
            const float r = angle * 0.0174532924f, sn = std::sin(r), cs = std::cos(r);
            for (int k = 0; k < 4; ++k) {
                const float x0 = lx[k], y0 = ly[k];
                lx[k] = x0 * cs + y0 * sn;
                ly[k] = -x0 * sn + y0 * cs;
            }
        }
        const uint32_t* col = Graphics::GetColourArray(c, a);
        const uint32_t c0 = col[0], c1 = col[1], c2 = col[2], c3 = col[3];
        const float z = GR_Depth;
        auto* v = static_cast<SVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, g_ParticleTextures[t->shape], 24, 6));
        v[0] = SVertex{cx + lx[0], cy + ly[0], z, c0, 0, 0};
        v[1] = SVertex{cx + lx[1], cy + ly[1], z, c1, 1, 0};
        v[2] = SVertex{cx + lx[2], cy + ly[2], z, c2, 1, 1};
        v[3] = SVertex{cx + lx[2], cy + ly[2], z, c2, 1, 1};
        v[4] = SVertex{cx + lx[3], cy + ly[3], z, c3, 0, 1};
        v[5] = SVertex{cx + lx[0], cy + ly[0], z, c0, 0, 0};
    }
    if (additive) restore();
}

}  // namespace

void Part_CreateTextures() {
    for (int k = 0; k < kParticleShapes; ++k) g_ParticleTextures[k] = RomDisk::LoadTexture(k + 1);
    g_MouseCursor = RomDisk::LoadTexture(kRomDiskCursor);
    // A 64 x 64 raw image of opaque white.
    static std::vector<uint8_t> white;
    if (white.empty()) {
        white.assign(16 + 64 * 64 * 4, 0xFF);
        const uint32_t header[4] = {0x20574152u, 64, 64, 0};  // "RAW "
        std::memcpy(white.data(), header, sizeof header);
    }
    SImageInfo info;
    g_ParticleTextures[kParticleShapes] =
        Graphics::CreateTextureFromFile(white.data(), uint32_t(white.size()), &info, 0, true, true);
    g_pFlatTexture = g_ParticleTextures[kParticleShapes];
}

void Part_FreeTextures() {
    for (Texture*& t : g_ParticleTextures) {
        if (t) Graphics::FreeTexture(t);
        t = nullptr;
    }
    g_pFlatTexture = nullptr;
}

void Part_SetupEmbeddedImages() {
    for (int k = 0; k < kParticleShapes; ++k) g_ParticleImages[k] = EmbeddedImage_Find(kShapeNames[k], true);
}

void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) return;
    float saved[16];
    if (s->globalSpace) {
        Graphics::GetMatrix(eMT_World, saved);
        static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Graphics::SetMatrix(eMT_World, kIdentity);
    }
    for (const SEmitter* e : s->emitters) {
        if (!e->enabled) continue;
        if (s->oldToNew)
            DrawParticles(*s, *e, 0, e->count, 1, colour, alpha);
        else
            DrawParticles(*s, *e, e->count - 1, -1, -1, colour, alpha);
    }
    if (s->globalSpace) Graphics::SetMatrix(eMT_World, saved);
}

void ParticleSystem_DrawElement(const rooms::CLayerParticleElement* element) {
    RParticleSystem* s = g_particleSystemManager.Get(element->m_systemID);
    if (!s || !s->autoDraw) return;
    float saved[16];
    Graphics::GetMatrix(eMT_World, saved);
    Graphics::SetMatrix(eMT_World, s->matrix.m);
    ParticleSystem_Draw(s->id, element->m_imageBlend, element->m_imageAlpha);
    Graphics::SetMatrix(eMT_World, saved);
}

void ParticleSystem_DrawIt(int32_t id) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) return;
    float saved[16];
    Graphics::GetMatrix(eMT_World, saved);
    vxMatrix world, product;
    std::memcpy(world.m, saved, sizeof saved);
    vxMatrix::Multiply(product, s->matrix, world);
    Graphics::SetMatrix(eMT_World, product.m);
    ParticleSystem_Draw(id, 0xFFFFFF, 1);
    Graphics::SetMatrix(eMT_World, saved);
}

float ParticleSystem_LargestDepth() {
    float largest = -1e9f;
    for (size_t p = 0; p < g_particleSystemManager.Count(); ++p)
        if (const RParticleSystem* s = g_particleSystemManager.At(p); s && s->autoDraw && s->depth > largest)
            largest = s->depth;
    return largest;
}

float ParticleSystem_NextDepth(float d) {
    float next = -1e9f;
    for (size_t p = 0; p < g_particleSystemManager.Count(); ++p)
        if (const RParticleSystem* s = g_particleSystemManager.At(p);
            s && s->autoDraw && s->depth < d && s->depth > next)
            next = s->depth;
    return next;
}

void ParticleSystem_DrawDepth(float d) {
    for (size_t p = 0; p < g_particleSystemManager.Count(); ++p)
        if (const RParticleSystem* s = g_particleSystemManager.At(p);
            s && s->autoDraw && std::fabs(s->depth - d) < 0.01f)
            ParticleSystem_Draw(s->id, 0xFFFFFF, 1);
}

void ParticleSystem_AutoDraw(int32_t id) {
    const RParticleSystem* s = g_particleSystemManager.Get(id);
    if (s && s->autoDraw) ParticleSystem_Draw(id, 0xFFFFFF, 1);
}
