// Skeleton data look-ups, skins, attachments, the posed skeleton with its
// world transforms, bounding boxes and clipping.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "runtime/skeleton/sk_runtime.h"

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.14159265358979323846f;
// A single process-wide flag: a change affects all skeletons, but their matrices keep the old
// orientation until the next spBone_updateWorldTransform, the one place that uses it to pick a
// sign.
int g_yDown = 0;

template <class T>
T* FindByName(const std::vector<std::unique_ptr<T>>& items, const char* name) {
    // Linear search in which the first match wins when names repeat. A null name is turned away
    // here because comparing it with the stored name would read through the pointer. The result
    // stays owned by the vector, so it dies with the data.
    if (!name) return nullptr;
    for (const auto& item : items)
        if (item->name == name) return item.get();
    return nullptr;
}

}  // namespace

// ---- data ------------------------------------------------------------------------------

spBoneData* spSkeletonData_findBone(const spSkeletonData* d, const char* name) { return FindByName(d->bones, name); }
spSlotData* spSkeletonData_findSlot(const spSkeletonData* d, const char* name) { return FindByName(d->slots, name); }
spSkin* spSkeletonData_findSkin(const spSkeletonData* d, const char* name) { return FindByName(d->skins, name); }
spEventData* spSkeletonData_findEvent(const spSkeletonData* d, const char* name) { return FindByName(d->events, name); }
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* d, const char* name) {
    return FindByName(d->animations, name);
}
void spSkeletonData_dispose(spSkeletonData* d) { delete d; }

spSkin* spSkin_create(const char* name) {
    auto* s = new spSkin;
    s->name = name ? name : "";
    return s;
}
void spSkin_dispose(spSkin* skin) { delete skin; }

void spSkin_setAttachment(spSkin* skin, int slotIndex, const char* name, std::shared_ptr<spAttachment> attachment) {
    // An entry with the same slot and name is replaced, which drops this skin's share of the old
    // attachment. Slots hold plain pointers, so one still showing the old attachment does not keep
    // it alive. The name must not be null, because it becomes part of the key.
    skin->attachments[{slotIndex, name}] = std::move(attachment);
}

spAttachment* spSkin_getAttachment(const spSkin* skin, int slotIndex, const char* name) {
    if (!skin || !name) return nullptr;
    const auto it = skin->attachments.find({slotIndex, name});
    return it == skin->attachments.end() ? nullptr : it->second.get();
}

std::vector<spSkinEntry> spSkin_getAttachments(const spSkin* skin) {
    std::vector<spSkinEntry> out;
    for (const auto& [key, att] : skin->attachments) out.push_back(spSkinEntry{key.first, key.second, att.get()});
    return out;
}

void spSkin_copySkin(spSkin* skin, const spSkin* other) {
    // Copies the shared pointers, not the attachments, so both skins then own the same objects and
    // an edit through one shows in the other. Entries with an equal key are overwritten; the
    // others in the target stay.
    for (const auto& [key, att] : other->attachments) skin->attachments[key] = att;
}

// ---- attachments -----------------------------------------------------------------------

spAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas) {
    auto* l = new spAttachmentLoader;
    l->atlas = atlas;
    return l;
}
void spAttachmentLoader_dispose(spAttachmentLoader* loader) { delete loader; }

spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* loader, spSkin*, int type, const char* name,
                                                  const char* path) {
    // Only region attachments are built here; other types give null. The region is looked up by
    // path first and by name when there is no path. The result has UVs and region sizes but no
    // corner offsets yet: spRegionAttachment_updateOffset has to run once width, height, scale,
    // rotation and position are set.
    if (!loader || type != SP_ATTACHMENT_REGION) return nullptr;
    const spAtlasRegion* region = spAtlas_findRegion(loader->atlas, path ? path : name);
    if (!region) return nullptr;
    auto* r = new spRegionAttachment;
    r->name = name ? name : "";
    r->path = path ? path : r->name;
    spRegionAttachment_setRegion(r, region);
    return r;
}

void spAttachment_dispose(spAttachment* a) { delete a; }

void spRegionAttachment_setRegion(spRegionAttachment* r, const spAtlasRegion* region) {
    // Keeps a pointer into the atlas, so the atlas must outlive the attachment. The cast is there
    // because the field is not const.
    r->rendererObject = const_cast<spAtlasRegion*>(region);
    r->regionOffsetX = float(region->offsetX), r->regionOffsetY = float(region->offsetY);
    r->regionWidth = float(region->width), r->regionHeight = float(region->height);
    r->regionOriginalWidth = float(region->originalWidth), r->regionOriginalHeight = float(region->originalHeight);
    // Corners BL, UL, UR, BR; a region packed turned clockwise has the
    // image's top-left at the packed top-right.
    const float u = region->u, v = region->v, u2 = region->u2, v2 = region->v2;
    // With u=0, v=0, u2=0.5, v2=0.25 the upper left corner (second pair) gets (0.5, 0) when turned
    // and (0, 0) when upright. Any value other than 90 is treated as upright.
    if (region->degrees == 90) {
        const float uv[8] = {u, v, u2, v, u2, v2, u, v2};
        std::memcpy(r->uvs, uv, sizeof uv);
    } else {
        const float uv[8] = {u, v2, u, v, u2, v, u2, v2};
        std::memcpy(r->uvs, uv, sizeof uv);
    }
}

void spRegionAttachment_updateOffset(spRegionAttachment* r) {
    // An original size of zero would divide by zero two lines below, so 1 stands in for it.
    const float ow = r->regionOriginalWidth > 0 ? r->regionOriginalWidth : 1;
    const float oh = r->regionOriginalHeight > 0 ? r->regionOriginalHeight : 1;
    // Scale from atlas pixels to attachment units. The packed region may be trimmed, so the quad
    // covers only the part that was kept: original width 100, kept width 60, offset 10, attachment
    // width 200 and scale 1 give rsx = 2, lx = -100 + 20 = -80 and lx2 = -80 + 120 = 40, not -100
    // to 100.
    const float rsx = r->width / ow * r->scaleX, rsy = r->height / oh * r->scaleY;
    const float lx = -r->width / 2 * r->scaleX + r->regionOffsetX * rsx;
    const float ly = -r->height / 2 * r->scaleY + r->regionOffsetY * rsy;
    const float lx2 = lx + r->regionWidth * rsx, ly2 = ly + r->regionHeight * rsy;
    // The corners are rotated about the attachment's origin and then moved by x and y, all in the
    // bone's space. The result is cached in offset, so any change to size, scale, rotation,
    // position or region needs another call before it shows.
    const float c = std::cos(r->rotation * kDegRad), s = std::sin(r->rotation * kDegRad);
    auto corner = [&](int i, float px, float py) {
        r->offset[i] = px * c - py * s + r->x;
        r->offset[i + 1] = px * s + py * c + r->y;
    };
    corner(0, lx, ly);    // bottom left (y up)
    corner(2, lx, ly2);   // upper left
    corner(4, lx2, ly2);  // upper right
    corner(6, lx2, ly);   // bottom right
}

void spRegionAttachment_computeWorldVertices(const spRegionAttachment* r, const spBone* bone, float* out, int offset,
                                             int stride) {
    // Offset and stride count floats, not bytes or vertices. With offset 0 and stride 5 the
    // positions land at 0, 5, 10 and 15, each followed by its y, and the other floats of each
    // vertex are left as they were.
    for (int i = 0; i < 4; ++i) {
        const float ox = r->offset[2 * i], oy = r->offset[2 * i + 1];
        out[offset] = ox * bone->a + oy * bone->b + bone->worldX;
        out[offset + 1] = ox * bone->c + oy * bone->d + bone->worldY;
        offset += stride;
    }
}

void spVertexAttachment_computeWorldVertices(const spVertexAttachment* a, const spSlot* slot, int start, int count,
                                             float* out, int offset, int stride) {
    const spSkeleton* skeleton = slot->bone->skeleton;
    const bool deformed = !slot->deform.empty();
    // From here count is the end index in out, no longer a number of floats to read. Count 8,
    // stride 5 and offset 2 give 2 + 4 * 5 = 22, so w takes 2, 7, 12 and 17.
    count = offset + (count >> 1) * stride;
    if (a->bones.empty()) {
        // Without weights the deform holds complete positions and replaces the vertices. A deform
        // of another length does not fit this attachment and is ignored.
        const std::vector<float>& v =
            deformed && slot->deform.size() == a->vertices.size() ? slot->deform : a->vertices;
        const spBone* bone = slot->bone;
        for (int w = offset, i = start; w < count && i + 1 < int(v.size()); w += stride, i += 2) {
            out[w] = v[size_t(i)] * bone->a + v[size_t(i) + 1] * bone->b + bone->worldX;
            out[w + 1] = v[size_t(i)] * bone->c + v[size_t(i) + 1] * bone->d + bone->worldY;
        }
        return;
    }
    // Weighted: skip to the start vertex, then sum each vertex's bones.
    size_t v = 0, b = 0;
    // Bones holds, per vertex, a count followed by that many bone indices; vertices holds x, y and
    // weight for each of those. Records differ in length, so the start can only be found by
    // walking. With bones {2, 0, 3, 1, 4} and start 2, the first record moves v to 3 and b to 6.
    for (int i = 0; i < start; i += 2) {
        const int n = a->bones[v];
        v += size_t(n) + 1;
        b += size_t(n) * 3;
    }
    // A weighted deform has two floats per bone influence where vertices has three: 24 vertex
    // floats are 8 influences and need 16 deform floats. Unlike the unweighted case these are
    // offsets, added to each influence's local position before the bone transforms it.
    const size_t deformCount = a->vertices.size() / 3 * 2;
    const bool useDeform = deformed && slot->deform.size() == deformCount;
    size_t f = b / 3 * 2;
    for (int w = offset; w < count && v < a->bones.size(); w += stride) {
        float wx = 0, wy = 0;
        const int n = a->bones[v++];
        for (int k = 0; k < n; ++k, ++v, b += 3, f += 2) {
            const spBone* bone = skeleton->bones[size_t(a->bones[v])].get();
            float vx = a->vertices[b], vy = a->vertices[b + 1];
            if (useDeform) vx += slot->deform[f], vy += slot->deform[f + 1];
            const float weight = a->vertices[b + 2];
            wx += (vx * bone->a + vy * bone->b + bone->worldX) * weight;
            wy += (vx * bone->c + vy * bone->d + bone->worldY) * weight;
        }
        out[w] = wx, out[w + 1] = wy;
    }
}

// ---- skeleton --------------------------------------------------------------------------

void spBone_setYDown(int yDown) { g_yDown = yDown; }
int spBone_isYDown() { return g_yDown; }

// The data is borrowed and must outlive the skeleton. Data bones must be stored parent first, with
// index equal to position, because each parent is fetched from the bones made so far. Slots come
// second since they point at finished bones. World matrices are not computed here;
// spSkeleton_updateWorldTransform has to run before vertices are asked for.
spSkeleton* spSkeleton_create(spSkeletonData* data) {
    if (!data) return nullptr;
    auto* s = new spSkeleton;
    s->data = data;
    for (const auto& bd : data->bones) {
        auto bone = std::make_unique<spBone>();
        bone->data = bd.get();
        bone->skeleton = s;
        if (bd->parent) bone->parent = s->bones[size_t(bd->parent->index)].get();
        s->bones.push_back(std::move(bone));
    }
    for (const auto& sd : data->slots) {
        auto slot = std::make_unique<spSlot>();
        slot->data = sd.get();
        slot->bone = s->bones[size_t(sd->boneData->index)].get();
        s->slots.push_back(std::move(slot));
    }
    spSkeleton_setBonesToSetupPose(s);
    spSkeleton_setSlotsToSetupPose(s);
    return s;
}

void spSkeleton_dispose(spSkeleton* s) { delete s; }

// Resets only the local pose. World matrices stay as they were until the next
// spSkeleton_updateWorldTransform.
void spSkeleton_setBonesToSetupPose(spSkeleton* s) {
    for (const auto& b : s->bones) {
        const spBoneData* d = b->data;
        b->x = d->x, b->y = d->y, b->rotation = d->rotation, b->scaleX = d->scaleX, b->scaleY = d->scaleY;
        b->shearX = d->shearX, b->shearY = d->shearY;
    }
}

void spSkeleton_setSlotsToSetupPose(spSkeleton* s) {
    // The draw order goes back to slot order, undoing any reordering. It holds plain pointers to
    // the slots the skeleton owns.
    s->drawOrder.clear();
    for (const auto& slot : s->slots) {
        s->drawOrder.push_back(slot.get());
        slot->color = slot->data->color;
        slot->hasDarkColor = slot->data->hasDarkColor;
        slot->darkColor = slot->data->darkColor;
        slot->deform.clear();
        // Set directly, not through spSlot_setAttachment, which would return early for an
        // unchanged attachment; the deform has already been cleared above. The name is resolved
        // through the current skin, so the same setup name can show different images.
        slot->attachment =
            slot->data->attachmentName.empty()
                ? nullptr
                : spSkeleton_getAttachmentForSlotIndex(s, slot->data->index, slot->data->attachmentName.c_str());
    }
}

spBone* spSkeleton_findBone(const spSkeleton* s, const char* name) {
    if (!s || !name) return nullptr;
    for (const auto& b : s->bones)
        if (b->data->name == name) return b.get();
    return nullptr;
}

spSlot* spSkeleton_findSlot(const spSkeleton* s, const char* name) {
    if (!s || !name) return nullptr;
    for (const auto& slot : s->slots)
        if (slot->data->name == name) return slot.get();
    return nullptr;
}

spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* s, int slotIndex, const char* name) {
    if (!name) return nullptr;
    // The current skin takes precedence, and the default skin fills in whatever it lacks.
    if (s->skin)
        if (spAttachment* a = spSkin_getAttachment(s->skin, slotIndex, name)) return a;
    return s->data->defaultSkin ? spSkin_getAttachment(s->data->defaultSkin, slotIndex, name) : nullptr;
}

void spSkeleton_setSkin(spSkeleton* s, spSkin* skin) {
    if (skin == s->skin) return;
    // Passing null leaves the slots' attachments alone. A slot whose attachment has no counterpart
    // in the new skin also keeps the old one, so the old skin may still be in use through slot
    // pointers after the switch.
    if (skin) {
        if (s->skin) {
            // Slots showing an attachment of the old skin get the new skin's one of the same name.
            for (const auto& [key, att] : s->skin->attachments) {
                spSlot* slot = s->slots[size_t(key.first)].get();
                if (slot->attachment == att.get())
                    if (spAttachment* a = spSkin_getAttachment(skin, key.first, key.second.c_str()))
                        spSlot_setAttachment(slot, a);
            }
        } else {
            // With no earlier skin there is nothing to match against, so the setup attachment
            // names decide which slots are filled.
            for (const auto& slot : s->slots)
                if (!slot->data->attachmentName.empty())
                    if (spAttachment* a =
                            spSkin_getAttachment(skin, slot->data->index, slot->data->attachmentName.c_str()))
                        spSlot_setAttachment(slot.get(), a);
        }
    }
    // Assigned last because the loop above still walks the old skin's entries.
    s->skin = skin;
}

int spSkeleton_setSkinByName(spSkeleton* s, const char* name) {
    // A null name counts as success and removes the skin. An unknown name returns 0 and leaves the
    // current skin in place.
    if (!name) {
        spSkeleton_setSkin(s, nullptr);
        return 1;
    }
    spSkin* skin = spSkeletonData_findSkin(s->data, name);
    if (!skin) return 0;
    spSkeleton_setSkin(s, skin);
    return 1;
}

void spSlot_setAttachment(spSlot* slot, spAttachment* attachment) {
    // Setting the same attachment again must keep its deform. A different attachment has other
    // vertices, so the old deform is dropped below.
    if (slot->attachment == attachment) return;
    slot->attachment = attachment;
    slot->deform.clear();
}

// Builds the matrix that takes a local point to (a*x + b*y + worldX, c*x + d*y + worldY): (a, c)
// is the bone's x axis in the world and (b, d) its y axis. The parent's matrix is read as it
// stands, so the parent must have been updated first.
void spBone_updateWorldTransform(spBone* bone) {
    const spSkeleton* skel = bone->skeleton;
    const float rotation = bone->rotation, scaleX = bone->scaleX, scaleY = bone->scaleY;
    const float shearX = bone->shearX, shearY = bone->shearY;
    bone->ax = bone->x, bone->ay = bone->y, bone->arotation = rotation, bone->ascaleX = scaleX, bone->ascaleY = scaleY,
    bone->ashearX = shearX, bone->ashearY = shearY;
    // With y down the sign of the y scale flips, which mirrors c, d and worldY. A root bone at 90
    // degrees with unit scale then gets c = -1 instead of 1. Children inherit the flip through the
    // parent matrix.
    const float sx = skel->scaleX, sy = g_yDown ? -skel->scaleY : skel->scaleY;
    const spBone* parent = bone->parent;
    if (!parent) {
        const float rx = (rotation + shearX) * kDegRad, ry = (rotation + 90 + shearY) * kDegRad;
        bone->a = std::cos(rx) * scaleX * sx;
        bone->b = std::cos(ry) * scaleY * sx;
        bone->c = std::sin(rx) * scaleX * sy;
        bone->d = std::sin(ry) * scaleY * sy;
        bone->worldX = bone->x * sx + skel->x;
        bone->worldY = bone->y * sy + skel->y;
        return;
    }
    // Local copies, because the no-rotation mode below rewrites them. The position that follows
    // uses the full parent matrix in every mode; the modes differ only in what a, b, c and d
    // inherit.
    float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    bone->worldX = pa * bone->x + pb * bone->y + parent->worldX;
    bone->worldY = pc * bone->x + pd * bone->y + parent->worldY;
    switch (bone->data->transformMode) {
    case SP_TRANSFORMMODE_NORMAL: {
        // Without shear the y axis is the x axis turned 90 degrees: one sine and cosine.
        const float rx = (rotation + shearX) * kDegRad;
        const float cx = std::cos(rx), sx2 = std::sin(rx);
        float cy = -sx2, sy2 = cx;
        // Equal shears turn both axes alike, so they remain 90 degrees apart and the shortcut
        // still holds: rotation 30 with both shears 10 gives 40 and 130 degrees, and cos 130 =
        // -sin 40.
        if (shearX != shearY) {
            const float ry = (rotation + 90 + shearY) * kDegRad;
            cy = std::cos(ry), sy2 = std::sin(ry);
        }
        const float la = cx * scaleX, lb = cy * scaleY;
        const float lc = sx2 * scaleX, ld = sy2 * scaleY;
        bone->a = pa * la + pb * lc;
        bone->b = pa * lb + pb * ld;
        bone->c = pc * la + pd * lc;
        bone->d = pc * lb + pd * ld;
        // Returns before the scaling at the end of the function, since the parent's matrix already
        // contains the skeleton scale.
        return;
    }
    case SP_TRANSFORMMODE_ONLYTRANSLATION: {
        const float rx = (rotation + shearX) * kDegRad, ry = (rotation + 90 + shearY) * kDegRad;
        bone->a = std::cos(rx) * scaleX;
        bone->b = std::cos(ry) * scaleY;
        bone->c = std::sin(rx) * scaleX;
        bone->d = std::sin(ry) * scaleY;
        break;
    }
    case SP_TRANSFORMMODE_NOROTATIONORREFLECTION: {
        // s is the squared length of the parent's x axis. When that axis has collapsed to almost
        // nothing it has no usable angle and dividing by s would blow up, so the other branch
        // takes the angle from the y axis.
        float s = pa * pa + pc * pc, prx;
        if (s > 0.0001f) {
            // The absolute determinant drops any reflection, and the parent's y axis is rebuilt at
            // a right angle to its x axis. The parent's angle prx is then taken off the bone's
            // own. For a parent turned 90 degrees at unit scale and a bone at 0: prx = 90, rx =
            // -90, ry = 0, and a, b, c, d come out as 1, 0, 0, 1, so the parent's turn is gone.
            s = std::fabs(pa * pd - pb * pc) / s;
            pa /= sx;
            pc /= sy;
            pb = pc * s;
            pd = pa * s;
            prx = std::atan2(pc, pa) * kRadDeg;
        } else {
            pa = 0;
            pc = 0;
            prx = 90 - std::atan2(pd, pb) * kRadDeg;
        }
        const float rx = (rotation + shearX - prx) * kDegRad, ry = (rotation + shearY - prx + 90) * kDegRad;
        const float la = std::cos(rx) * scaleX, lb = std::cos(ry) * scaleY;
        const float lc = std::sin(rx) * scaleX, ld = std::sin(ry) * scaleY;
        bone->a = pa * la - pb * lc;
        bone->b = pa * lb - pb * ld;
        bone->c = pc * la + pd * lc;
        bone->d = pc * lb + pd * ld;
        break;
    }
    case SP_TRANSFORMMODE_NOSCALE:
    case SP_TRANSFORMMODE_NOSCALEORREFLECTION: {
        const float cr = std::cos(rotation * kDegRad), sr = std::sin(rotation * kDegRad);
        // The bone's x direction as seen through the parent, with the skeleton scale divided out.
        // Normalizing it below removes the parent's scale but keeps its rotation. The threshold
        // avoids dividing by a length near zero.
        float za = (pa * cr + pb * sr) / sx, zc = (pc * cr + pd * sr) / sy;
        float s = std::sqrt(za * za + zc * zc);
        if (s > 0.00001f) s = 1 / s;
        za *= s;
        zc *= s;
        s = std::sqrt(za * za + zc * zc);
        // A negative s turns the y axis around, so a mirrored parent still mirrors the bone in the
        // no-scale mode. The skeleton's own flips are discounted: with sx = 1 and sy = -1 an
        // unmirrored parent has a negative determinant, both sides are true, and nothing is
        // flipped.
        if (bone->data->transformMode == SP_TRANSFORMMODE_NOSCALE && (pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0)))
            s = -s;
        const float r = 3.14159265358979323846f / 2 + std::atan2(zc, za);
        const float zb = std::cos(r) * s, zd = std::sin(r) * s;
        const float la = std::cos(shearX * kDegRad) * scaleX, lb = std::cos((90 + shearY) * kDegRad) * scaleY;
        const float lc = std::sin(shearX * kDegRad) * scaleX, ld = std::sin((90 + shearY) * kDegRad) * scaleY;
        bone->a = za * la + zb * lc;
        bone->b = za * lb + zb * ld;
        bone->c = zc * la + zd * lc;
        bone->d = zc * lb + zd * ld;
        break;
    }
    }
    // The modes that reach this point built their axes without the skeleton scale, so it is
    // applied here exactly once.
    bone->a *= sx;
    bone->b *= sx;
    bone->c *= sy;
    bone->d *= sy;
}

namespace {

// One- and two-bone IK, mix blended over the bones' local rotation.
void ApplyIk(spSkeleton* s, const spIkConstraintData& ik) {
    spBone* target = s->bones[size_t(ik.target)].get();
    // The result is written into the bones' rotation, so it stays in the local pose until
    // something sets the rotation again. A mix of 0 leaves the bones untouched.
    if (ik.mix == 0) return;
    spBone* bone = s->bones[size_t(ik.bones[0])].get();
    if (ik.bones.size() == 1) {
        const spBone* p = bone->parent;
        float tx = target->worldX, ty = target->worldY;
        if (p) {
            float lx, ly;
            // The bone's x and y are in its parent's space, so the target is brought there before
            // the two are subtracted.
            spBone_worldToLocal(p, tx, ty, &lx, &ly);
            tx = lx - bone->x, ty = ly - bone->y;
        } else {
            tx -= bone->worldX, ty -= bone->worldY;
        }
        float r = std::atan2(ty, tx) * kRadDeg - bone->shearX - bone->rotation;
        if (p && (p->a * p->d - p->b * p->c) < 0) r = -std::atan2(ty, tx) * kRadDeg - bone->shearX - bone->rotation;
        // Wraps the turn into -180 to 180 so that blending takes the short way round: 270 has
        // round(0.75) = 1 and becomes -90, and a mix of 0.5 then turns by -45 rather than 135.
        r -= std::round(r / 360) * 360;
        bone->rotation += r * ik.mix;
        spBone_updateWorldTransform(bone);
        return;
    }
    // Two bones: the law of cosines in the parent's space, child length from data.
    spBone* child = s->bones[size_t(ik.bones[1])].get();
    const spBone* pp = bone->parent;
    float tx = target->worldX, ty = target->worldY, bx = bone->worldX, by = bone->worldY;
    if (pp) {
        // Input and output may be the same variables, because spBone_worldToLocal takes its
        // coordinates by value.
        spBone_worldToLocal(pp, tx, ty, &tx, &ty);
        spBone_worldToLocal(pp, bx, by, &bx, &by);
    }
    const float l1 = std::hypot(child->x * bone->scaleX, child->y * bone->scaleY);
    const float l2 = child->data->length * child->scaleX;
    const float dx = tx - bx, dy = ty - by, dd = dx * dx + dy * dy;
    // Zero lengths would divide by zero in the next line, so such a chain is left unposed.
    if (l1 <= 0 || l2 <= 0) return;
    float cosB = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    // A target out of reach gives a value above 1 and one too close a value below -1, where acos
    // yields NaN. Clamped, the chain goes straight (angle 0) or folds back (180). In between,
    // lengths 100 and 100 with dd = 20000 give cosB = 0, a bend of 90 degrees whose side is set by
    // bendDirection.
    cosB = std::clamp(cosB, -1.0f, 1.0f);
    const float b2 = std::acos(cosB) * float(ik.bendDirection);
    const float a1 = std::atan2(dy, dx) - std::atan2(l2 * std::sin(b2), l1 + l2 * std::cos(b2));
    // The child's origin need not lie on the bone's x axis. Its angle is taken off the first
    // bone's rotation and added back to the child's, so the line between the joints is what gets
    // aimed.
    const float childBase = std::atan2(child->y, child->x) * kRadDeg;
    float r1 = a1 * kRadDeg - childBase - bone->rotation;
    r1 -= std::round(r1 / 360) * 360;
    bone->rotation += r1 * ik.mix;
    float r2 = b2 * kRadDeg + childBase - child->rotation;
    r2 -= std::round(r2 / 360) * 360;
    child->rotation += r2 * ik.mix;
    // Parent before child, since the child's matrix is built from the bone's new one.
    spBone_updateWorldTransform(bone);
    spBone_updateWorldTransform(child);
}

void UpdateDescendants(spSkeleton* s, int from) {
    // Bones are stored parent first, so by the time one is recomputed its ancestors under the
    // changed bone are already up to date. The changed bone itself is not touched; ApplyIk has
    // done that.
    for (const auto& b : s->bones) {
        for (const spBone* p = b->parent; p; p = p->parent)
            if (p->data->index == from) {
                spBone_updateWorldTransform(b.get());
                break;
            }
    }
}

}  // namespace

void spSkeleton_updateWorldTransform(spSkeleton* s) {
    for (const auto& b : s->bones) spBone_updateWorldTransform(b.get());  // parents come first (K1)
    // Constraints run in data order, and each sees the results of those before it, so their order
    // affects the final pose.
    for (const spIkConstraintData& ik : s->data->ikConstraints) {
        ApplyIk(s, ik);
        UpdateDescendants(s, ik.bones.back());
        // The first pass covers what hangs below the last bone; this one also reaches branches
        // that leave the first bone without passing through the second.
        if (ik.bones.size() == 2) UpdateDescendants(s, ik.bones[0]);
    }
}

// Read from the world matrix, so the angle includes the skeleton's scale and the y-down flip. The
// scale getters below return axis lengths, which are never negative even for a mirrored bone.
float spBone_getWorldRotationX(const spBone* b) { return std::atan2(b->c, b->a) * kRadDeg; }
float spBone_getWorldRotationY(const spBone* b) { return std::atan2(b->d, b->b) * kRadDeg; }
float spBone_getWorldScaleX(const spBone* b) { return std::sqrt(b->a * b->a + b->c * b->c); }
float spBone_getWorldScaleY(const spBone* b) { return std::sqrt(b->b * b->b + b->d * b->d); }

void spBone_worldToLocal(const spBone* b, float worldX, float worldY, float* localX, float* localY) {
    const float det = b->a * b->d - b->b * b->c;
    // A bone scaled to zero cannot be inverted; using 0 gives the local point (0, 0) instead of
    // infinities.
    const float inv = det != 0 ? 1 / det : 0;
    const float x = worldX - b->worldX, y = worldY - b->worldY;
    *localX = x * b->d * inv - y * b->b * inv;
    *localY = y * b->a * inv - x * b->c * inv;
}

// ---- bounds ----------------------------------------------------------------------------

spSkeletonBounds* spSkeletonBounds_create() { return new spSkeletonBounds; }
void spSkeletonBounds_dispose(spSkeletonBounds* b) { delete b; }

void spSkeletonBounds_computeAabb(spSkeletonBounds* b) {
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (int i = 0; i < b->count; ++i) {
        const spPolygon& p = b->polygons[size_t(i)];
        for (int k = 0; k + 1 < p.count; k += 2) {
            minX = std::min(minX, p.vertices[size_t(k)]), maxX = std::max(maxX, p.vertices[size_t(k)]);
            minY = std::min(minY, p.vertices[size_t(k) + 1]), maxY = std::max(maxY, p.vertices[size_t(k) + 1]);
        }
    }
    // The limits still cross when no vertex was seen, and the box then becomes all zeros.
    if (minX > maxX) minX = minY = maxX = maxY = 0;
    b->minX = minX, b->minY = minY, b->maxX = maxX, b->maxY = maxY;
}

void spSkeletonBounds_update(spSkeletonBounds* b, const spSkeleton* s, int updateAabb) {
    b->boundingBoxes.clear();
    // The polygons are a pool that is reused between updates and never shrinks. Only the first
    // count entries are current, and entry i belongs to boundingBoxes[i]. A polygon's vertex
    // buffer can likewise be longer than its own count, so readers must go by the counts, not the
    // vector sizes.
    b->count = 0;
    for (const auto& slot : s->slots) {
        if (!slot->attachment || slot->attachment->type != SP_ATTACHMENT_BOUNDING_BOX) continue;
        auto* box = static_cast<spBoundingBoxAttachment*>(slot->attachment);
        if (size_t(b->count) >= b->polygons.size()) b->polygons.emplace_back();
        spPolygon& p = b->polygons[size_t(b->count++)];
        p.count = box->worldVerticesLength;
        if (p.vertices.size() < size_t(p.count)) p.vertices.resize(size_t(p.count));
        spVertexAttachment_computeWorldVertices(box, slot.get(), 0, p.count, p.vertices.data(), 0, 2);
        b->boundingBoxes.push_back(box);
    }
    // When this is skipped the old box stays and may no longer match the polygons.
    if (updateAabb) spSkeletonBounds_computeAabb(b);
}

bool spPolygon_containsPoint(const spPolygon* p, float x, float y) {
    const int n = p->count;
    if (n < 6) return false;
    bool inside = false;
    for (int i = 0, prev = n - 2; i < n; prev = i, i += 2) {
        const float vy = p->vertices[size_t(i) + 1], py = p->vertices[size_t(prev) + 1];
        // Counts the edges crossed to the left of the point; an odd number means inside. Only one
        // end of each edge is inclusive, so a vertex lying exactly at y is not counted twice, and
        // horizontal edges drop out before the division. In a square from 0 to 10 the point (5, 5)
        // has the edge at x = 0 on its left but not the one at 10: one crossing, inside.
        if ((vy < y && py >= y) || (py < y && vy >= y)) {
            const float vx = p->vertices[size_t(i)], px = p->vertices[size_t(prev)];
            if (vx + (y - vy) / (py - vy) * (px - vx) < x) inside = !inside;
        }
    }
    return inside;
}

bool spPolygon_intersectsSegment(const spPolygon* p, float x1, float y1, float x2, float y2) {
    const int n = p->count;
    if (n < 4) return false;
    const float w12 = x1 - x2, h12 = y1 - y2, det1 = x1 * y2 - y1 * x2;
    // Starting from the last vertex makes the closing edge the first one tested.
    float x3 = p->vertices[size_t(n) - 2], y3 = p->vertices[size_t(n) - 1];
    for (int i = 0; i < n; i += 2) {
        const float x4 = p->vertices[size_t(i)], y4 = p->vertices[size_t(i) + 1];
        const float det2 = x3 * y4 - y3 * x4, w34 = x3 - x4, h34 = y3 - y4;
        const float det3 = w12 * h34 - h12 * w34;
        // Zero means the edge and the segment are parallel, and such edges are skipped. Only
        // crossings with an edge count, so a segment lying wholly inside the polygon returns
        // false.
        if (det3 != 0) {
            const float x = (det1 * w34 - w12 * det2) / det3;
            if (((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) && ((x >= x1 && x <= x2) || (x >= x2 && x <= x1))) {
                const float y = (det1 * h34 - h12 * det2) / det3;
                if (((y >= y3 && y <= y4) || (y >= y4 && y <= y3)) && ((y >= y1 && y <= y2) || (y >= y2 && y <= y1)))
                    return true;
            }
        }
        x3 = x4, y3 = y4;
    }
    return false;
}

spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* b, float x, float y) {
    // When boxes overlap, the one whose slot comes first in the skeleton's slot list wins,
    // whatever the draw order.
    for (int i = 0; i < b->count; ++i)
        if (spPolygon_containsPoint(&b->polygons[size_t(i)], x, y)) return b->boundingBoxes[size_t(i)];
    return nullptr;
}

spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* b, float x1, float y1, float x2,
                                                            float y2) {
    for (int i = 0; i < b->count; ++i)
        if (spPolygon_intersectsSegment(&b->polygons[size_t(i)], x1, y1, x2, y2)) return b->boundingBoxes[size_t(i)];
    return nullptr;
}

// ---- clipping --------------------------------------------------------------------------

spSkeletonClipping* spSkeletonClipping_create() { return new spSkeletonClipping; }
void spSkeletonClipping_dispose(spSkeletonClipping* c) { delete c; }

namespace {

// The cross product of (b - a) and (p - a): positive when p lies left of a->b.
float Cross(const float* a, const float* b, const float* p) {
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
}

// A counter-clockwise polygon as convex pieces: itself when convex, else the
// triangles of an ear-clipping walk (a concave corner is never an ear).
void ConvexPieces(const std::vector<float>& poly, std::vector<std::vector<float>>& pieces) {
    pieces.clear();
    const size_t n = poly.size() / 2;
    bool convex = true;
    // One right turn is enough to make the polygon concave; straight corners are allowed.
    for (size_t i = 0; i < n && convex; ++i)
        convex = Cross(&poly[2 * i], &poly[2 * ((i + 1) % n)], &poly[2 * ((i + 2) % n)]) >= 0;
    if (convex) {
        pieces.push_back(poly);
        return;
    }
    std::vector<size_t> left(n);
    for (size_t i = 0; i < n; ++i) left[i] = i;
    // Wraps around the remaining corners and returns a pointer into poly itself. Those pointers
    // survive erasing from left, and the ear test can compare them to recognize the triangle's own
    // corners.
    auto at = [&](size_t k) { return &poly[2 * left[k % left.size()]]; };
    // Counts corners rejected in a row. Once a full round finds no ear the loop stops instead of
    // circling forever, and whatever remains yields no piece.
    size_t misses = 0;
    for (size_t k = 0; left.size() > 3 && misses < left.size();) {
        const float *a = at(k + left.size() - 1), *b = at(k), *c = at(k + 1);
        const float turn = Cross(a, b, c);
        if (turn == 0) {  // a corner on a straight edge adds no area
            left.erase(left.begin() + std::ptrdiff_t(k % left.size()));
            k %= left.size();
            continue;
        }
        // An ear is a left turn with no other remaining corner inside or on its triangle. In the L
        // shape (0,0), (4,0), (4,2), (2,2), (2,4), (0,4) the corner (0,0) fails because (2,2) lies
        // on the line from (4,0) to (0,4), while (4,0) passes and is cut off as the first
        // triangle.
        bool ear = turn > 0;
        for (size_t m = 0; ear && m < left.size(); ++m) {
            const float* p = at(m);
            if (p == a || p == b || p == c) continue;
            ear = !(Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0);
        }
        if (ear) {
            pieces.push_back({a[0], a[1], b[0], b[1], c[0], c[1]});
            left.erase(left.begin() + std::ptrdiff_t(k % left.size()));
            misses = 0;
        } else {
            ++k;
            ++misses;
        }
        k %= left.size();
    }
    if (left.size() == 3) pieces.push_back({at(0)[0], at(0)[1], at(1)[0], at(1)[1], at(2)[0], at(2)[1]});
}

}  // namespace

int spSkeletonClipping_clipStart(spSkeletonClipping* c, spSlot* slot, spClippingAttachment* clip) {
    // Only one clip can be active: a second start is refused and leaves the first running. Fewer
    // than three vertices (six floats) enclose nothing and are refused as well.
    if (c->clipAttachment) return 0;
    const int n = clip->worldVerticesLength;
    if (n < 6) return 0;
    c->clipAttachment = clip;
    c->clippingPolygon.resize(size_t(n));
    spVertexAttachment_computeWorldVertices(clip, slot, 0, n, c->clippingPolygon.data(), 0, 2);
    // Counter-clockwise in the math sense (positive area), so "inside" is the left of every edge.
    float area = 0;
    // Sums twice the signed area, of which only the sign matters. The winding is checked after the
    // transform because mirrored bones or y down can reverse it. The square (0,0), (0,10),
    // (10,10), (10,0) sums to -200 and so gets reversed below.
    for (int i = 0; i < n; i += 2) {
        const int j = (i + 2) % n;
        area += c->clippingPolygon[size_t(i)] * c->clippingPolygon[size_t(j) + 1] -
                c->clippingPolygon[size_t(j)] * c->clippingPolygon[size_t(i) + 1];
    }
    if (area < 0)
        for (int i = 0, j = n - 2; i < j; i += 2, j -= 2) {
            std::swap(c->clippingPolygon[size_t(i)], c->clippingPolygon[size_t(j)]);
            std::swap(c->clippingPolygon[size_t(i) + 1], c->clippingPolygon[size_t(j) + 1]);
        }
    ConvexPieces(c->clippingPolygon, c->convexPieces);
    return 1;
}

void spSkeletonClipping_clipEnd(spSkeletonClipping* c, spSlot* slot) {
    // Has no effect for any slot but the clip's end slot. spSkeletonClipping_clipEnd2 ends the
    // clip unconditionally; until one of them has done so, spSkeletonClipping_clipStart keeps
    // refusing.
    if (c->clipAttachment && c->clipAttachment->endSlot == slot->data) spSkeletonClipping_clipEnd2(c);
}

void spSkeletonClipping_clipEnd2(spSkeletonClipping* c) {
    c->clipAttachment = nullptr;
    c->clippingPolygon.clear();
    c->convexPieces.clear();
    c->clippedVertices.clear();
    c->clippedUVs.clear();
    c->clippedTriangles.clear();
}

bool spSkeletonClipping_isClipping(const spSkeletonClipping* c) { return c->clipAttachment != nullptr; }

namespace {

struct ClipVertex {
    float x, y, u, v;
};

}  // namespace

void spSkeletonClipping_clipTriangles(spSkeletonClipping* c, const float* vertices, int,
                                      const unsigned short* triangles, int trianglesLength, const float* uvs,
                                      int stride) {
    // The results live in the clipping object and last until the next call or the end of the clip.
    // They are packed as two floats per vertex whatever the input stride, which counts floats and
    // applies to vertices and uvs alike.
    c->clippedVertices.clear();
    c->clippedUVs.clear();
    c->clippedTriangles.clear();
    std::vector<ClipVertex> in, out;
    for (int t = 0; t + 2 < trianglesLength; t += 3)
        for (const std::vector<float>& poly : c->convexPieces) {
            in.clear();
            for (int k = 0; k < 3; ++k) {
                const int i = triangles[t + k] * stride;
                in.push_back(ClipVertex{vertices[i], vertices[i + 1], uvs[i], uvs[i + 1]});
            }
            // Sutherland-Hodgman against each edge of the convex piece.
            const size_t edges = poly.size() / 2;
            for (size_t e = 0; e < edges && !in.empty(); ++e) {
                const float ax = poly[2 * e], ay = poly[2 * e + 1];
                const float bx = poly[(2 * e + 2) % poly.size()], by = poly[(2 * e + 3) % poly.size()];
                auto side = [&](const ClipVertex& p) { return (bx - ax) * (p.y - ay) - (by - ay) * (p.x - ax); };
                out.clear();
                for (size_t i = 0; i < in.size(); ++i) {
                    const ClipVertex& p = in[i];
                    const ClipVertex& q = in[(i + 1) % in.size()];
                    const float sp = side(p), sq = side(q);
                    if (sp >= 0) out.push_back(p);
                    if ((sp >= 0) != (sq >= 0)) {
                        // The signs differ, so the divisor cannot be zero. With sp = 3 and sq = -1
                        // the crossing lies at f = 0.75 of the way from p to q, and the texture
                        // coordinates are interpolated by the same amount.
                        const float f = sp / (sp - sq);
                        out.push_back(ClipVertex{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.u + (q.u - p.u) * f,
                                                 p.v + (q.v - p.v) * f});
                    }
                }
                // What survived this edge becomes the input for the next one, and the two buffers
                // are reused.
                std::swap(in, out);
            }
            if (in.size() < 3) continue;
            const size_t base = c->clippedVertices.size() / 2;
            // Indices are 16 bits wide. When the next part would exceed the limit, clipping stops,
            // keeping what has been produced and dropping the rest.
            if (base + in.size() > 65535) return;
            for (const ClipVertex& v : in) {
                c->clippedVertices.insert(c->clippedVertices.end(), {v.x, v.y});
                c->clippedUVs.insert(c->clippedUVs.end(), {v.u, v.v});
            }
            // The cut part is convex, so a fan from its first vertex covers it: five vertices give
            // (0,1,2), (0,2,3) and (0,3,4), each shifted by base.
            for (size_t k = 1; k + 1 < in.size(); ++k)
                c->clippedTriangles.insert(c->clippedTriangles.end(), {(unsigned short)base, (unsigned short)(base + k),
                                                                       (unsigned short)(base + k + 1)});
        }
}
