// Skeleton drawing: posed skeletons as triangle lists in the vertex batch,
// per-slot blending, tint-black, clipping, outline drawing of bounds, and the
// slots under a point.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "runtime/ds/ds_list.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/user_shaders.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/value/string.h"
#include "runtime/skeleton/skeleton_instance.h"
#include "runtime/skeleton/skeleton_sprite.h"

namespace {
// One scratch buffer shared by DrawSkeleton, DrawRegion and DrawMesh; each call of
// GetSpineTransVerts hands out the same memory, so one slot's vertices must be used before the
// next slot's are computed.
std::vector<float> g_spineTransVerts;  // world x, y pairs, grown by powers of two
}  // namespace
// Capacity of the scratch buffer counted in x, y pairs, so it is half the number of floats held.
int g_numSpineTransVerts = 0;

// Grows the buffer to the next power of two and never shrinks it. A count of 5 gives n = 8 and 16
// floats; a later count of 8 or less reuses them. Growing may move the storage, so a pointer from
// an earlier call must not be kept. The mesh callers pass a number of floats, not of pairs, and so
// get twice the room they fill.
float* GetSpineTransVerts(int count) {
    if (count > g_numSpineTransVerts) {
        int n = 1;
        while (n < count) n <<= 1;
        g_spineTransVerts.resize(size_t(n) * 2);
        g_numSpineTransVerts = n;
    }
    return g_spineTransVerts.data();
}

// When set, each slot's own blend mode goes to the render states, and the override below is not
// consulted.
bool g_SpinePerSlotBlendmodes = false;
// Lets DrawSkeleton switch the source factor for premultiplied pages, but only if the current
// blend is exactly 5, 6, 5, 6. A blend the script has chosen is left alone.
bool g_SpineOverrideDefaultBlendmode = true;
// The shader that g_SpineTintBlackUniform was looked up for. Comparing it with the active one
// limits the lookup by name to shader changes.
Shader* g_SpineCurrUserShader = nullptr;
// A value of -1 means that there is no shader or that it lacks the uniform; the tint-black step is
// then skipped.
int g_SpineTintBlackUniform = -1;
// The last tint uploaded, kept across slots and calls so that an unchanged tint costs neither a
// flush nor an upload.
float g_SpineTintBlackCol[4] = {0, 0, 0, 0};

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

// Layout written straight into the memory that AllocVerts returns, so field order and size must
// match what the batch reads.
struct DrawnVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// The AllocVerts calls here pass a literal 24 as the stride; a changed struct must fail here
// rather than shear every vertex after the first.
static_assert(sizeof(DrawnVertex) == 24);

// Gives the factor pair for one blend mode. For normal and additive a premultiplied page takes
// source factor 2 in place of 5, because DrawSkeleton has then already multiplied the colour by
// alpha. Multiply and screen use the same pair either way, and an unknown mode gets the plain 5,
// 6.
void ConvertSpineBlend(int mode, bool pma, uint32_t* src, uint32_t* dst) {
    switch (mode) {
    case SP_BLEND_MODE_NORMAL:
        *src = pma ? 2 : 5, *dst = 6;
        return;
    case SP_BLEND_MODE_ADDITIVE:
        *src = pma ? 2 : 5, *dst = 2;
        return;
    case SP_BLEND_MODE_MULTIPLY:
        *src = 9, *dst = 6;
        return;
    case SP_BLEND_MODE_SCREEN:
        *src = 2, *dst = 4;
        return;
    default:
        *src = 5, *dst = 6;
        return;
    }
}

// Colour and alpha factors are always set as equal pairs, which is why DrawSkeleton has to save
// and restore four states, not two.
void SetBlend(uint32_t src, uint32_t dst) {
    Graphics::SetRenderState(eRS_SrcBlend, src);
    Graphics::SetRenderState(eRS_DestBlend, dst);
    Graphics::SetRenderState(eRS_SrcBlendAlpha, src);
    Graphics::SetRenderState(eRS_DestBlendAlpha, dst);
}

// Only region and mesh attachments carry an atlas region in rendererObject; for other types, or
// with no region set, the answer is false.
bool PagePma(const spAttachment* a) {
    const void* region = a->type == SP_ATTACHMENT_REGION ? static_cast<const spRegionAttachment*>(a)->rendererObject
                         : a->type == SP_ATTACHMENT_MESH ? static_cast<const spMeshAttachment*>(a)->rendererObject
                                                         : nullptr;
    return region && static_cast<const spAtlasRegion*>(region)->page->pma;
}

// A temporary skeleton instance that goes with its scope.
struct TempInstance {
    std::unique_ptr<CSkeletonInstance> owned;
    CSkeletonInstance* use = nullptr;
};

}  // namespace

// Draws an already posed skeleton in draw order: each slot gets its blend, tint, world vertices
// and clipping, and then one triangle list. The skeleton itself is posed at the origin without
// rotation, so x, y and angle are applied to the vertices here. Callers run SetAnimationTransform
// first, since nothing in this method updates the bones.
void CSkeletonSprite::DrawSkeleton(spSkeleton* skeleton, float x, float y, uint32_t colour, float alpha, float angle) {
    if (!skeleton) return;
    // 1. Blend preparation.
    uint32_t saved[4] = {};
    bool restore = false, overrideArmed = false;
    // The states are read only when one of the two blend features could change them.
    if (g_SpinePerSlotBlendmodes || g_SpineOverrideDefaultBlendmode) {
        saved[0] = g_States.GetRenderState(eRS_SrcBlend), saved[1] = g_States.GetRenderState(eRS_DestBlend);
        saved[2] = g_States.GetRenderState(eRS_SrcBlendAlpha), saved[3] = g_States.GetRenderState(eRS_DestBlendAlpha);
        if (g_SpinePerSlotBlendmodes)
            restore = true;
        else if (saved[0] == 5 && saved[1] == 6 && saved[2] == 5 && saved[3] == 6)
            restore = overrideArmed = true;
    }
    bool lastPma = false;
    static const unsigned short kQuad[6] = {0, 1, 2, 2, 3, 0};
    // 3. Tint-black shader check.
    bool shaderChanged = false;
    // The handle belongs to one shader, so it is looked up again when the active shader differs
    // from the remembered one. The shaderChanged flag then forces one upload, even if the tint
    // equals the cached value, because the new shader has not received it yet.
    if (g_ActiveUserShader != g_SpineCurrUserShader) {
        g_SpineCurrUserShader = g_ActiveUserShader;
        g_SpineTintBlackUniform =
            g_SpineCurrUserShader ? Shader_Get_Uniform_Handle(g_SpineCurrUserShader, "kv_SpineTintBlackColour") : -1;
        shaderChanged = true;
    }
    // 4. Tint and rotation.
    const float tr = float(colour & 0xFF) / 255.0f, tg = float((colour >> 8) & 0xFF) / 255.0f,
                tb = float((colour >> 16) & 0xFF) / 255.0f;
    // The rotation is the same for every vertex of the skeleton, so sine and cosine are worked out
    // once.
    const float ca = std::cos(angle * kDegRad), sa = std::sin(angle * kDegRad);
    const float z = GR_Depth;
    // Starts at -1, the value that also stands for nothing to draw, so lastTexture stays null
    // until a slot gives a real id.
    int lastTextureId = -1;
    RTexture* lastTexture = nullptr;
    for (spSlot* slot : skeleton->drawOrder) {
        spAttachment* att = slot->attachment;
        if (!att) {
            // A slot without an attachment can still be the one at which the current clip ends, so
            // the clipper has to be told about it too.
            if (m_clipper) spSkeletonClipping_clipEnd(m_clipper, slot);
            continue;
        }
        spColor ac;
        if (att->type == SP_ATTACHMENT_REGION)
            ac = static_cast<spRegionAttachment*>(att)->color;
        else if (att->type == SP_ATTACHMENT_MESH)
            ac = static_cast<spMeshAttachment*>(att)->color;
        const bool pma = PagePma(att);
        // Four factors multiply into each channel: skeleton, slot, attachment and the caller's
        // colour. With values of 1, 0.5, 1 and 0.5 the channel comes to 0.25.
        float r = skeleton->color.r * slot->color.r * ac.r * tr;
        float g = skeleton->color.g * slot->color.g * ac.g * tg;
        float b = skeleton->color.b * slot->color.b * ac.b * tb;
        const float a = skeleton->color.a * slot->color.a * ac.a * alpha;
        if (g_SpinePerSlotBlendmodes) {
            uint32_t src, dst;
            ConvertSpineBlend(slot->data->blendMode, pma, &src, &dst);
            SetBlend(src, dst);
            // Premultiplied pages need the vertex colour scaled by alpha as well, or a faded slot
            // would keep its full brightness under source factor 2.
            if (pma) r *= a, g *= a, b *= a;
        } else if (overrideArmed) {
            // States are touched only when the kind of page changes. As lastPma starts false and
            // the override is armed only at 5, 6, a skeleton without premultiplied pages sets no
            // state at all.
            if (pma != lastPma) {
                if (pma)
                    SetBlend(2, 6);
                else
                    SetBlend(5, 6);
                lastPma = pma;
            }
            if (pma) r *= a, g *= a, b *= a;
        }
        if (g_SpineCurrUserShader && g_SpineTintBlackUniform != -1) {
            // A slot without a dark colour sends black, which also clears the tint left by the
            // slot before it.
            const spColor dark = slot->hasDarkColor ? slot->darkColor : spColor{0, 0, 0, 0};
            const float tint[4] = {dark.r * tr, dark.g * tg, dark.b * tb, alpha};
            if (std::memcmp(tint, g_SpineTintBlackCol, sizeof tint) != 0 || shaderChanged) {
                // Vertices already batched belong to the old tint, so they must be drawn before
                // the uniform changes.
                Graphics::Flush();
                std::memcpy(g_SpineTintBlackCol, tint, sizeof tint);
                Shader_Set_Uniform_FA(g_SpineTintBlackUniform, 4, g_SpineTintBlackCol);
                shaderChanged = false;
            }
        }
        const float* verts = nullptr;
        const float* uvs = nullptr;
        const unsigned short* indices = nullptr;
        int indexCount = 0;
        switch (att->type) {
        case SP_ATTACHMENT_CLIPPING:
            if (!m_clipper) m_clipper = spSkeletonClipping_create();
            // The clip opens here and applies to the slots that follow. The continue skips the
            // clipEnd at the foot of the loop, so this slot does not go through the closing step
            // itself. The clipper is made on first need and kept in the sprite for later calls.
            spSkeletonClipping_clipStart(m_clipper, slot, static_cast<spClippingAttachment*>(att));
            continue;
        case SP_ATTACHMENT_REGION: {
            auto* region = static_cast<spRegionAttachment*>(att);
            // Four corners make eight floats, written as x, y pairs from offset 0 with a stride of
            // 2.
            float* out = GetSpineTransVerts(4);
            spRegionAttachment_computeWorldVertices(region, slot->bone, out, 0, 2);
            verts = out, uvs = region->uvs, indices = kQuad, indexCount = 6;
            break;
        }
        case SP_ATTACHMENT_MESH: {
            auto* mesh = static_cast<spMeshAttachment*>(att);
            float* out = GetSpineTransVerts(mesh->worldVerticesLength);
            spVertexAttachment_computeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, out, 0, 2);
            verts = out, uvs = mesh->uvs.data(), indices = mesh->triangles.data(),
            indexCount = int(mesh->triangles.size());
            break;
        }
        default:
            break;
        }
        // Clipping replaces vertices, uvs and indices together, because cut triangles have new
        // corners. The arrays then belong to the clipper and hold only until its next use. If
        // everything is cut away indexCount becomes 0, and the test before AllocVerts skips the
        // slot.
        if (verts && m_clipper && spSkeletonClipping_isClipping(m_clipper)) {
            spSkeletonClipping_clipTriangles(m_clipper, verts, 0, indices, indexCount, uvs, 2);
            verts = m_clipper->clippedVertices.data(), uvs = m_clipper->clippedUVs.data();
            indices = m_clipper->clippedTriangles.data(), indexCount = int(m_clipper->clippedTriangles.size());
        }
        // Slots of one page follow each other: the page's texture is looked up once for them.
        const int textureId = verts ? Skeleton_AttachmentTexture(att) : -1;
        // The remembered id changes even when the lookup yields null, so a run of slots with a
        // missing texture does not repeat it. An undrawn slot resets the id to -1.
        if (textureId != lastTextureId) {
            lastTextureId = textureId;
            lastTexture = textureId >= 0 ? GR_Texture_Get(textureId, false, true, false, true) : nullptr;
        }
        RTexture* texture = lastTexture;
        if (verts && indexCount > 0 && texture && texture->texture) {
            // Each channel held to 0-1 first: a script's alpha may be anything.
            const auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
            // Red goes in the lowest byte and alpha in the highest. The conversion drops
            // fractions, so 0.5 becomes 127. Without the clamp a channel above 1 would spill into
            // its neighbour's bits.
            const uint32_t packed = byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
            auto* v =
                static_cast<DrawnVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, texture->texture, 24, indexCount));
            // Indices are expanded into a plain list, so a quad's six indices write six vertices,
            // although it has four corners.
            for (int k = 0; k < indexCount; ++k) {
                const int i = indices[k] * 2;
                const float vx = verts[i], vy = verts[i + 1];
                // With y pointing down this turns anticlockwise on screen: at 90 degrees a vertex
                // (10, 0) becomes (0, -10) before x and y are added. RotateBounds uses the same
                // formula, so outlines and collision shapes match the picture.
                v[k] = DrawnVertex{vx * ca + vy * sa + x, -vx * sa + vy * ca + y, z, packed, uvs[i], uvs[i + 1]};
            }
        }
        // Called after drawing, so the slot that ends a clip is still clipped itself.
        if (m_clipper) spSkeletonClipping_clipEnd(m_clipper, slot);
    }
    // Closes a clip that no slot ended; the clipper outlives this call, and an open clip would cut
    // the next skeleton drawn.
    if (m_clipper) spSkeletonClipping_clipEnd2(m_clipper);
    // In override mode the states differ from the saved ones only if the last slot set was
    // premultiplied. With lastPma false they are already back at 5, 6 and need no restoring.
    if (restore && (g_SpinePerSlotBlendmodes || lastPma)) {
        Graphics::SetRenderState(eRS_SrcBlend, saved[0]);
        Graphics::SetRenderState(eRS_DestBlend, saved[1]);
        Graphics::SetRenderState(eRS_SrcBlendAlpha, saved[2]);
        Graphics::SetRenderState(eRS_DestBlendAlpha, saved[3]);
    }
}

namespace {

// One slot's triangles as they are, in one colour.
void DrawSlotTriangles(const spAttachment* att, const float* verts, const float* uvs, const unsigned short* indices,
                       int indexCount, uint32_t colour) {
    // Allocation comes after all the early returns, so no unwritten vertices are left in the
    // batch.
    if (indexCount <= 0) return;
    const int textureId = Skeleton_AttachmentTexture(att);
    RTexture* texture = textureId >= 0 ? GR_Texture_Get(textureId, false, true, false, true) : nullptr;
    if (!texture || !texture->texture) return;
    auto* v = static_cast<DrawnVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, texture->texture, 24, indexCount));
    for (int k = 0; k < indexCount; ++k) {
        const int i = indices[k] * 2;
        v[k] = DrawnVertex{verts[i], verts[i + 1], GR_Depth, colour, uvs[i], uvs[i + 1]};
    }
}

}  // namespace

// Draws a single region slot in the given colour alone: slot, skeleton and attachment colours,
// blending, clipping and rotation play no part. Anything but a region attachment is ignored.
void CSkeletonSprite::DrawRegion(spSlot* slot, uint32_t colour) {
    if (!slot || !slot->attachment || slot->attachment->type != SP_ATTACHMENT_REGION) return;
    auto* region = static_cast<spRegionAttachment*>(slot->attachment);
    // The corners are stored in order round the quad, so 0-1-2 and 2-3-0 are the two triangles
    // sharing the diagonal 0-2.
    static const unsigned short kQuad[6] = {0, 1, 2, 2, 3, 0};
    float* out = GetSpineTransVerts(4);
    spRegionAttachment_computeWorldVertices(region, slot->bone, out, 0, 2);
    DrawSlotTriangles(region, out, region->uvs, kQuad, 6, colour);
}

// The mesh counterpart of DrawRegion. The bones must already be posed, since the world vertices
// are taken from their current transforms.
void CSkeletonSprite::DrawMesh(spSlot* slot, uint32_t colour) {
    if (!slot || !slot->attachment || slot->attachment->type != SP_ATTACHMENT_MESH) return;
    auto* mesh = static_cast<spMeshAttachment*>(slot->attachment);
    float* out = GetSpineTransVerts(mesh->worldVerticesLength);
    spVertexAttachment_computeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, out, 0, 2);
    DrawSlotTriangles(mesh, out, mesh->uvs.data(), mesh->triangles.data(), int(mesh->triangles.size()), colour);
}

// With a user shader active, the line goes through the textured vertex format with the solid white
// texture, so that the shader gets the same layout as for skeleton triangles. Otherwise the
// ordinary line drawing is used.
void CSkeletonSprite::DrawCollisionLine(float x1, float y1, float x2, float y2) {
    if (!g_ActiveUserShader) {
        GR_Draw_Line(x1, y1, x2, y2);
        return;
    }
    if (!g_SolidWhiteTexturePtr) return;
    const uint32_t c = GR_Draw_Get_D3DColor();
    auto* v = static_cast<DrawnVertex*>(Graphics::AllocVerts(PT_LINELIST, g_SolidWhiteTexturePtr, 24, 2));
    v[0] = DrawnVertex{x1, y1, GR_Depth, c, 0, 0};
    v[1] = DrawnVertex{x2, y2, GR_Depth, c, 0, 0};
}

// Draws the enclosing box and then each polygon. The bounds are expected to be rotated already, so
// only the position is added here.
void CSkeletonSprite::DrawCollisionBounds(const spSkeletonBounds* b, float x, float y) {
    if (!b) return;
    const float l = b->minX + x, t = b->minY + y, r = b->maxX + x, btm = b->maxY + y;
    DrawCollisionLine(l, t, l, btm);
    DrawCollisionLine(l, btm, r, btm);
    DrawCollisionLine(r, btm, r, t);
    DrawCollisionLine(r, t, l, t);
    for (int i = 0; i < b->count; ++i) {
        const spPolygon& p = b->polygons[size_t(i)];
        if (p.count < 2) continue;
        for (int k = 0; k + 1 < p.count; k += 2) {
            // The count is in floats, so the step is 2 and the modulo closes the outline: with a
            // count of 8, the last k of 6 pairs with n = 0.
            const int n = (k + 2) % p.count;
            DrawCollisionLine(p.vertices[size_t(k)] + x, p.vertices[size_t(k) + 1] + y, p.vertices[size_t(n)] + x,
                              p.vertices[size_t(n) + 1] + y);
        }
    }
}

// Uses the skeleton of the instance being drawn, if it has one, and otherwise hands over to the
// other Draw, which poses a temporary skeleton with the default animation and skin. Only this path
// passes the instance on for posing, so the animation update event comes from here.
void CSkeletonSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                           float alpha, CSprite* sprite) {
    CInstance* drawn = ms_drawInstance;
    CSkeletonInstance* si =
        drawn && g_SkeletonServices.instanceSkeleton ? g_SkeletonServices.instanceSkeleton(drawn) : nullptr;
    if (si) {
        spBone_setYDown(1);
        if (!si->m_skeleton) return;
        si->SetAnimationTransform(frame, xscale, yscale, angle, drawn, sprite);
        DrawSkeleton(si->m_skeleton, x, y, colour, alpha, angle);
        if (si->m_drawCollision) DrawCollisionBounds(si->m_rotatedBounds, x, y);
        return;
    }
    Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr, sprite);
}

// Poses and draws with a chosen animation and skin. If the given instance has a skeleton, that one
// is used, and the selected animation and skin stay on it afterwards. Without one, a temporary
// skeleton lives until the call returns.
void CSkeletonSprite::Draw(const char* animation, const char* skin, float frame, float x, float y, float xscale,
                           float yscale, float angle, uint32_t colour, float alpha, CInstance* instance,
                           CSprite* sprite) {
    spBone_setYDown(1);
    CSkeletonInstance* si =
        instance && g_SkeletonServices.instanceSkeleton ? g_SkeletonServices.instanceSkeleton(instance) : nullptr;
    std::unique_ptr<CSkeletonInstance> temp;
    if (!si) {
        temp = std::make_unique<CSkeletonInstance>(this);
        si = temp.get();
    }
    // Remembered before any selection, so that a change can be noticed further down.
    const spAnimation* before = si->m_currentAnimation;
    if (animation) {
        // Selecting again would restart the track, so a repeated draw with the same name must not
        // do it. GetAnimation returns an empty string rather than null, which makes the comparison
        // valid on an empty track.
        if (std::strcmp(animation, si->GetAnimation(0)) != 0) si->SelectAnimationExt(animation, 0, true, nullptr);
    } else if (temp == nullptr) {
        // The instance's own tracks stay as the scripts set them.
    } else {
        si->SelectAnimationExt(nullptr, 0, true, nullptr);
    }
    if (skin) {
        if (std::strcmp(skin, si->GetSkin()) != 0) si->SelectSkin(skin);
    } else if (temp) {
        si->SelectSkin(static_cast<const char*>(nullptr));
    }
    // SelectAnimationExt marks the pose dirty only when there is no mix. A change that starts a
    // mix has to be marked here, or an unchanged frame and scale would skip the posing.
    if (si->m_currentAnimation != before) si->m_dirty = true;
    si->SetAnimationTransform(frame, xscale, yscale, angle, nullptr, sprite);
    if (si->m_skeleton) DrawSkeleton(si->m_skeleton, x, y, colour, alpha, angle);
}

// Poses a throwaway skeleton at a time in seconds instead of a frame. A null animation or skin
// selects the default one.
void CSkeletonSprite::DrawTime(const char* animation, const char* skin, uint32_t colour, float seconds, float x,
                               float y, float xscale, float yscale, float angle, float alpha) {
    spBone_setYDown(1);
    CSkeletonInstance si(this);
    si.SelectAnimationExt(animation, 0, true, nullptr);
    si.SelectSkin(skin);
    // Without a length there is nothing to convert seconds by, so such an animation is shown at
    // frame 0.
    if (!si.m_currentAnimation || si.m_currentAnimation->duration <= 0) {
        si.SetAnimationTransform(0, xscale, yscale, angle, nullptr, nullptr);
    } else {
        si.SetAnimationTransformTime(seconds, xscale, yscale, angle);
    }
    if (si.m_skeleton) DrawSkeleton(si.m_skeleton, x, y, colour, alpha, angle);
}

// Draws a copy of the source at another frame, animation or skin, leaving the source's own tracks
// and pose as they are.
void CSkeletonSprite::DrawFrame(CSkeletonInstance* source, const char* animation, const char* skin, uint32_t colour,
                                float frame, float x, float y, float xscale, float yscale, float angle, float alpha) {
    if (!source) return;
    spBone_setYDown(1);
    CSkeletonInstance copy(source);
    if (animation) copy.SelectAnimationExt(animation, 0, true, nullptr);
    if (skin) copy.SelectSkin(skin);
    // The copying constructor ends with a clean pose; without this mark, the same frame, scale and
    // angle would skip applying the animation just selected.
    copy.m_dirty = true;
    copy.SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    if (!copy.m_skeleton || !source->m_skeleton) return;
    // Selecting a skin and applying the animation both may set slot attachments, so the source's
    // custom ones go back on last. The customOnly argument leaves a slot untouched when its name
    // is not a custom attachment.
    for (const auto& slot : source->m_skeleton->slots)
        if (slot->attachment) copy.SetAttachment(slot->data->name.c_str(), slot->attachment->name.c_str(), true);
    DrawSkeleton(copy.m_skeleton, x, y, colour, alpha, angle);
}

// Poses a temporary skeleton with the default skin and outlines its bounds; the skeleton itself is
// not drawn and the colour argument is not used.
void CSkeletonSprite::DrawCollision(const char* animation, uint32_t, CSprite* sprite, float frame, float x, float y,
                                    float xscale, float yscale, float angle) {
    spBone_setYDown(1);
    CSkeletonInstance si(this);
    si.SelectAnimationExt(animation, 0, true, nullptr);
    si.SetAnimationTransform(frame, xscale, yscale, angle, nullptr, sprite);
    DrawCollisionBounds(si.m_rotatedBounds, x, y);
}

namespace {

// Cross product telling on which side of the line a to b the point lies; 0 means on the line. For
// a = (0, 0), b = (10, 0) and the point (5, 5) it is 0 * 5 - 10 * 5 = -50, so below a
// left-to-right edge, with y down, is negative.
float Side(const float* a, const float* b, float px, float py) {
    return (b[1] - a[1]) * (px - a[0]) - (b[0] - a[0]) * (py - a[1]);
}

}  // namespace

// The caller must have checked that the slot holds a region. The point has to be strictly on the
// negative side of all four edges, so a point on the border does not count.
bool CSkeletonSprite::PointInRegion(spSlot* slot, float px, float py) {
    float q[8];
    spRegionAttachment_computeWorldVertices(static_cast<spRegionAttachment*>(slot->attachment), slot->bone, q, 0, 2);
    return Side(q, q + 2, px, py) < 0 && Side(q + 4, q + 6, px, py) < 0 && Side(q + 2, q + 4, px, py) < 0 &&
           Side(q + 6, q, px, py) < 0;
}

// Tests the triangles one by one and stops at the first that holds the point. The slot must hold a
// mesh.
bool CSkeletonSprite::PointInMesh(spSlot* slot, float px, float py) {
    auto* mesh = static_cast<spMeshAttachment*>(slot->attachment);
    std::vector<float> w(static_cast<size_t>(mesh->worldVerticesLength));
    spVertexAttachment_computeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, w.data(), 0, 2);
    // Written as t + 2 < size rather than by subtracting, since an unsigned size below 2 would
    // wrap; leftover indices that make no full triangle are ignored.
    for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3) {
        const float* a = &w[size_t(mesh->triangles[t]) * 2];
        const float* b = &w[size_t(mesh->triangles[t + 1]) * 2];
        const float* c = &w[size_t(mesh->triangles[t + 2]) * 2];
        if (Side(a, b, px, py) < 0 && Side(b, c, px, py) < 0 && Side(c, a, px, py) < 0) return true;
    }
    return false;
}

// Here the point must be strictly on the positive side of every edge, the opposite sign from the
// region and mesh tests.
bool CSkeletonSprite::PointInBoundingBox(spSlot* slot, float px, float py) {
    auto* box = static_cast<spBoundingBoxAttachment*>(slot->attachment);
    const int n = box->worldVerticesLength;
    // Fewer than four floats are less than two points, so there is no edge to test.
    if (n < 4) return false;
    std::vector<float> w(static_cast<size_t>(n));
    spVertexAttachment_computeWorldVertices(box, slot, 0, n, w.data(), 0, 2);
    for (int i = 0; i < n; i += 2)
        if (!(Side(&w[size_t(i)], &w[size_t((i + 2) % n)], px, py) > 0)) return false;
    return true;
}

// Poses the skeleton as asked and fills the list with the names of slots whose shape holds the
// point. The list is emptied first, so it stays empty when there is no skeleton. An instance's own
// skeleton keeps the animation and skin selected here.
void CSkeletonSprite::GetSlotsAtSpritePos(CInstance* instance, const char* animation, const char* skin, float frame,
                                          float xscale, float yscale, float angle, float px, float py, CDS_List* list) {
    if (!list) return;
    list->Clear();
    spBone_setYDown(1);
    CSkeletonInstance* si =
        instance && g_SkeletonServices.instanceSkeleton ? g_SkeletonServices.instanceSkeleton(instance) : nullptr;
    std::unique_ptr<CSkeletonInstance> temp;
    if (si) {
        if (animation) si->SelectAnimationExt(animation, 0, true, nullptr);
        if (skin) si->SelectSkin(skin);
    } else {
        temp = std::make_unique<CSkeletonInstance>(this);
        si = temp.get();
        si->SelectAnimationExt(animation, 0, true, nullptr);
        si->SelectSkin(skin);
    }
    if (!si->m_skeleton) return;
    si->SetAnimationTransform(frame, xscale, yscale, angle, instance, nullptr);
    std::vector<const spSlot*> hits;
    for (spSlot* slot : si->m_skeleton->drawOrder) {
        if (!slot->attachment) continue;
        bool hit = false;
        switch (slot->attachment->type) {
        case SP_ATTACHMENT_REGION:
            hit = PointInRegion(slot, px, py);
            break;
        case SP_ATTACHMENT_MESH:
            hit = PointInMesh(slot, px, py);
            break;
        case SP_ATTACHMENT_BOUNDING_BOX:
            hit = PointInBoundingBox(slot, px, py);
            break;
        default:
            break;
        }
        if (hit) hits.push_back(slot);
    }
    // Draw order runs from back to front, so walking the hits backwards puts the topmost slot
    // first in the list.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        RValue v{};
        VXCreateString(&v, (*it)->data->name.c_str());
        list->Add(&v);
        FREE_RValue(&v);
    }
}
