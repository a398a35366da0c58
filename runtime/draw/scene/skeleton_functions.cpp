// The skeleton built-ins: tracks, skins, attachments, slots, bones and
// bounds of the calling instance's skeleton, lists of a sprite's skeleton,
// drawing skeletons and the two blend switches. Each reads its arguments,
// calls one skeleton operation and sets its result.
#include "runtime/draw/scene/skeleton_functions.h"

#include <cmath>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/draw/scene/sprite_draw_functions.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_value.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/skeleton/skeleton_instance.h"
#include "runtime/skeleton/skeleton_sprite.h"

namespace {

// Maps argument `i` to a sprite in two stages. The index is checked against the sprite count and
// also against the size of the table, since the table is what gets indexed. Out of range gives
// null, and an entry may itself be null, so callers must test the result.
CSprite* SpriteArg(const RValue* args, int i) {
    const int index =
        VXGetRef(args, i, kSpriteRefTag, g_NumberOfSprites, reinterpret_cast<void**>(g_SpriteItems.data()));
    return index >= 0 && index < g_NumberOfSprites && size_t(index) < g_SpriteItems.size()
               ? g_SpriteItems[size_t(index)]
               : nullptr;
}

// Self's skeleton (after the instance check); null without one.
CSkeletonInstance* Self(CInstance* self) {
    // The check is followed by a second test, so a self that is not an instance ends as null
    // instead of having SkeletonAnimation called on it.
    VXEnsureSelfInstance(self);
    return VXIsInstance(self) ? self->SkeletonAnimation() : nullptr;
}

// The typed null picks the VXGetRef form that takes a bool(int) function rather than the count and
// table used by SpriteArg. The reference is then looked up as a list, and callers test the pointer
// before filling it.
CDS_List* ListArg(const RValue* args, int i) {
    return F_DsListGetCDS(VXGetRef(args, i, int(DS_TAG_LIST), static_cast<bool (*)(int)>(nullptr)));
}

// Unlike ListArg this returns the map's index, not a pointer, so finding the map is left to the
// bone operation that receives it.
int MapArg(const RValue* args, int i) {
    return VXGetRef(args, i, int(DS_TAG_MAP), static_cast<bool (*)(int)>(nullptr));
}

// Builds a script array of reals from `values`. Capacity is set before the loop because the writes
// go straight into m_Array, with length advanced one element at a time.
void RealArray(RValue& result, const std::vector<float>& values) {
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    ARRAY_SetCapacity(array, int(values.size()));
    for (float v : values) VXSetReal(&array->m_Array[array->length++], double(v));
    VXSetArray(&result, array);
}

// The track is an optional first argument, and a call without arguments means track 0.
int Track(int argc, const RValue* args) { return argc > 0 ? VXGetInt32(args, 0) : 0; }

// The shared tail of the attachment-creating built-ins.
void CreateFromSprite(RValue& result, CInstance* self, int argc, RValue* args, bool withColour, bool replace) {
    // Set first so that every early return below leaves -1 as the result.
    VXSetReal(&result, -1);
    CSkeletonInstance* si = Self(self);
    if (!si) return;
    const char* name = VXGetString(args, 0);
    CSprite* sprite = SpriteArg(args, 1);
    const int frame = VXGetInt32(args, 2);
    // A negative frame has to stop here: the frame is later reduced with %, which keeps the sign
    // in C++, so -1 of 4 frames would index the table at -1.
    if (frame < 0 || !sprite) return;
    if (sprite->m_type != SPRITE_TYPE_BITMAP) {
        rel_csol->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                         sprite->m_pName ? sprite->m_pName : "");
        return;
    }
    // The colour forms take a colour at argument 8 and an alpha at argument 9, both optional.
    // Without them the attachment is white and opaque.
    const uint32_t colour = withColour && argc > 8 ? uint32_t(VXGetInt32(args, 8)) : 0xFFFFFFu;
    const float alpha = withColour && argc > 9 ? VXGetFloat(args, 9) : 1.0f;
    Skeleton_CreateAttachmentFromSprite(si, name, sprite, frame, VXGetFloat(args, 3), VXGetFloat(args, 4),
                                        VXGetFloat(args, 5), VXGetFloat(args, 6), VXGetFloat(args, 7), colour, alpha,
                                        replace);
    VXSetReal(&result, 1);
}

// Sprite check shared by the list built-ins. It raises `error` and returns null unless argument 0
// is a skeleton sprite whose skeleton data is present, so a non-null return means m_pSkeleton can
// be used directly.
CSprite* SkeletonSpriteArg(const RValue* args, const char* error) {
    CSprite* sprite = SpriteArg(args, 0);
    if (!sprite || sprite->m_type != SPRITE_TYPE_SKELETON || !sprite->m_pSkeleton) {
        VXErrorC(error);
        return nullptr;
    }
    return sprite;
}

}  // namespace

// Turns one frame of a sprite into an attachment by working out where the frame lies on its
// texture page and passing that on with placement and colour. `si` and `sprite` must not be null
// and `frame` must not be negative, as none of these is tested here.
void Skeleton_CreateAttachmentFromSprite(CSkeletonInstance* si, const char* name, CSprite* sprite, int frame, float x,
                                         float y, float xscale, float yscale, float rotation, uint32_t colour,
                                         float alpha, bool replace) {
    // Besides the missing frame table, this excludes a frame count of 0, which would make the %
    // below divide by zero.
    if (!sprite->m_ppTPE || sprite->m_numFrames <= 0) {
        rel_csol->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                         sprite->m_pName ? sprite->m_pName : "");
        return;
    }
    // Frames past the end wrap around: frame 5 of a 4-frame sprite uses entry 1.
    const VXTPageEntry* e = sprite->m_ppTPE[frame % sprite->m_numFrames];
    // The entry is tested before its page id is read, then both pointers are tested together so
    // that a missing entry and a missing page give the same error.
    const RTexture* page = e ? GR_Texture_Get_NoLoad(e->texturePage) : nullptr;
    if (!e || !page) {
        rel_csol->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                         sprite->m_pName ? sprite->m_pName : "");
        return;
    }
    // Reciprocals turn page pixels into 0..1 texture coordinates. On a page 1024 wide, a frame at
    // x 256 with width 128 gets u = 0.25 and u2 = 0.375. A page dimension of 0 yields 0 instead of
    // a division by zero.
    const float iw = page->width > 0 ? 1.0f / float(page->width) : 0,
                ih = page->height > 0 ? 1.0f / float(page->height) : 0;
    const float u = float(e->x) * iw, v = float(e->y) * ih;
    const float u2 = float(e->x + e->w) * iw, v2 = float(e->y + e->h) * ih;
    // Cropping only causes a warning; the attachment is still created, from the cropped rectangle.
    if (e->w != e->originalWidth || e->h != e->originalHeight)
        dbg_csol->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                         sprite->m_pName ? sprite->m_pName : "");
    // The colour holds red in its low byte and blue in its third, so 0x0000FF becomes (1, 0, 0).
    // Alpha is passed through without clamping.
    const spColor c{float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                    float((colour >> 16) & 0xFF) / 255.0f, alpha};
    // The size given is the frame's size on the page, and the frame's own offset is taken off the
    // position: x = 10 with an xOffset of 3 is passed as 7.
    si->CreateAttachment(name, sprite->m_pName ? sprite->m_pName : "", e->texturePage, e->w, e->h, u, v, u2, v2,
                         x - float(e->xOffset), y - float(e->yOffset), xscale, yscale, rotation, c, replace);
}

// ---- animations ----------------------------------------------------------------------

void F_SkeletonSetAnimation(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CSkeletonInstance* si = Self(self);
    // The result only tells whether there is a skeleton; a selection that fails below still leaves
    // 1.
    VXSetReal(&result, si ? 1 : 0);
    if (!si) return;
    const bool loop = argc > 1 ? VXGetBool(args, 1) : true;
    // When the selection returns false, the instance's image index, its wrap total and the
    // skeleton's frame on track 0 are all put back to 0. They are reset together so that the
    // instance and its skeleton agree on the frame.
    if (!si->SelectAnimation(VXGetString(args, 0), loop, self)) {
        self->i_imageindex = 0;
        self->i_frameWrapTotal = 0;
        si->SetImageIndex(0, 0);
    }
}

void F_SkeletonGetAnimation(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CSkeletonInstance* si = Self(self);
    VXCreateString(&result, si ? si->GetAnimation(Track(argc, args)) : "");
}

void F_SkeletonSetAnimationExt(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CSkeletonInstance* si = Self(self);
    VXSetReal(&result, si ? 1 : -1);
    if (!si) return;
    // The track is a required argument here and sits between the name and the optional loop flag,
    // which defaults to true as in F_SkeletonSetAnimation.
    const int track = VXGetInt32(args, 1);
    const bool loop = argc > 2 ? VXGetBool(args, 2) : true;
    // Only track 0 is tied to the instance's image index, so a failed selection on another track
    // leaves the instance's frame alone.
    if (!si->SelectAnimationExt(VXGetString(args, 0), track, loop, self) && track == 0) {
        self->i_imageindex = 0;
        self->i_frameWrapTotal = 0;
        si->SetImageIndex(0, 0);
    }
}

void F_SkeletonAnimationMix(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    VXSetReal(&result, si ? 1 : -1);
    if (si) si->SetAnimationMix(VXGetString(args, 0), VXGetString(args, 1), VXGetFloat(args, 2));
}

void F_SkeletonClearAnimation(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    CSkeletonInstance* si = Self(self);
    if (!si) return;
    // Only the track is required. The flag defaults to false and the float to 0, and the result is
    // 0 whether or not there is a skeleton.
    si->ClearAnimation(VXGetInt32(args, 0), argc > 1 && VXGetBool(args, 1), argc > 2 ? VXGetFloat(args, 2) : 0.0f);
}

void F_SkeletonGetDuration(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    // No skeleton also reads as 0, so a script cannot tell that case from a duration of 0.
    VXSetReal(&result, si ? double(si->GetDuration(VXGetString(args, 0))) : 0.0);
}

void F_SkeletonGetFrames(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    VXSetReal(&result, si ? double(si->GetFrames(VXGetString(args, 0))) : 0.0);
}

void F_SkeletonAnimationGetFrame(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    VXSetReal(&result, -1);
    if (!si) return;
    // The skeleton is given the calling instance before its frame is read. The position and
    // finished queries do the same, so keep this order when adding another query of this kind.
    si->SetAnimationTransformInstance(self);
    VXSetReal(&result, double(si->ImageIndex(VXGetInt32(args, 0))));
}

void F_SkeletonAnimationSetFrame(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    VXSetReal(&result, 0);
    // There is no range check here: the frame goes to the track as given, fractions included.
    // F_SkeletonAnimationSetPosition is the one that wraps and clamps.
    if (CSkeletonInstance* si = Self(self)) si->SetImageIndex(VXGetInt32(args, 0), VXGetFloat(args, 1));
}

void F_SkeletonAnimationGetPosition(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    CSkeletonInstance* si = Self(self);
    if (!si) return;
    const int track = VXGetInt32(args, 0);
    si->SetAnimationTransformInstance(self);
    const int n = spToInt(si->FrameCount(nullptr, track));
    // A track with no frames keeps the -1 set above, and the division below never sees 0.
    if (n == 0) return;
    // The fraction of the current frame is dropped first, so image index 7.6 of 20 frames gives 7
    // / 20 = 0.35.
    const double p = std::trunc(double(si->ImageIndex(track))) / double(n);
    // Keeps the result within 0..1 even if the image index lies outside the animation.
    VXSetReal(&result, p < 0 ? 0 : p > 1 ? 1 : p);
}

void F_SkeletonAnimationSetPosition(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    VXSetReal(&result, 0);
    CSkeletonInstance* si = Self(self);
    if (!si) return;
    const int track = VXGetInt32(args, 0);
    const int n = spToInt(si->FrameCount(nullptr, track));
    if (n == 0) return;
    double p = VXGetReal(args, 1);
    // Wraps the position into one pass of the animation: 1.25 becomes 0.25, and -0.25 becomes 0.75
    // through the added 1. Exactly 1 becomes 0, which is the first frame.
    p -= std::trunc(p);
    if (p < 0) p += 1;
    int frame = spToInt(float(double(n) * p));
    // The product is narrowed to float, so a position just under 1 can round up to n. The clamp
    // holds it at the last frame, 19 for 20 frames, while 0.5 simply gives frame 10.
    frame = frame < 0 ? 0 : frame > n - 1 ? n - 1 : frame;
    si->SetImageIndex(track, float(frame));
}

void F_SkeletonAnimationIsLooping(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    VXSetBool(&result, si && si->Looping(VXGetInt32(args, 0)));
}

void F_SkeletonAnimationIsFinished(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    // Needs its own test for null, because the query below relies on the short circuit of its &&
    // instead of an early return.
    if (si) si->SetAnimationTransformInstance(self);
    VXSetBool(&result, si && si->Finished(VXGetInt32(args, 0)));
}

void F_SkeletonAnimationGetEventFrames(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    std::vector<float> frames;
    if (si) frames = si->GetAnimationEventFrames(VXGetString(args, 0), VXGetString(args, 1));
    // A script always gets at least one element: a single -1 stands for no event frames as well as
    // for no skeleton.
    if (frames.empty()) frames.push_back(-1);
    RealArray(result, frames);
}

// ---- skins ---------------------------------------------------------------------------

void F_SkeletonSetSkin(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    CSkeletonInstance* si = Self(self);
    if (!si) return;
    const RValue& v = args[0];
    // A skin may come as an object or as a name. The object's kind must be tested before the
    // static_cast, which checks nothing at run time, and the null test must come before the kind
    // is read.
    if ((v.kind & KIND_MASK) == VALUE_OBJECT && v.pObj && v.pObj->m_kind == OBJECT_KIND_SKELETON_SKIN) {
        si->SelectSkin(static_cast<CSkeletonSkin*>(v.pObj));
        return;
    }
    si->SelectSkin(VXGetString(args, 0));
    VXSetReal(&result, 1);
}

void F_SkeletonGetSkin(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    CSkeletonInstance* si = Self(self);
    VXCreateString(&result, si ? si->GetSkin() : "");
}

void F_SkeletonCreateSkinFromSkins(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    const char* name = VXGetString(args, 0);
    const RValue& list = args[1];
    // The argument is checked before self is looked at, so a wrong type is reported even when the
    // instance has no skeleton.
    if ((list.kind & KIND_MASK) != VALUE_ARRAY) {
        VXError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", KindName(&list));
        return;
    }
    std::vector<std::string> names;
    const RefDynamicArrayOfRValue* array = list.pRefArray;
    // An array value without storage counts as an empty list, and the skin is then requested with
    // 0 source names.
    for (int i = 0; array && i < array->length; ++i) {
        const RValue& e = array->m_Array[i];
        // An element that is not a string is reported with its index and left out; the others keep
        // their order.
        if ((e.kind & KIND_MASK) != VALUE_STRING) {
            VXError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
                    KindName(&e));
            continue;
        }
        names.push_back(VXGetString(&e, 0));
    }
    CSkeletonInstance* si = Self(self);
    if (!si) return;
    std::vector<const char*> pointers;
    // The pointers are collected only once `names` is complete. Taking them while it grows could
    // leave them dangling, since a reallocation moves the strings.
    for (const std::string& n : names) pointers.push_back(n.c_str());
    VXSetObject(&result, si->CreateSkinFromSkins(name, pointers.data(), int(pointers.size())));
}

// ---- attachments ---------------------------------------------------------------------

void F_SkeletonSetAttachment(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    CSkeletonInstance* si = Self(self);
    if (!si) return;
    const char* slot = VXGetString(args, 0);
    const RValue& a = args[1];
    const uint32_t kind = a.kind & KIND_MASK;
    // A script number can arrive as a real, an int32 or an int64, so -1 is recognised in each
    // form. This must be settled before the sprite branch, which would otherwise try to resolve -1
    // as a sprite. It is passed on as a null attachment name.
    const bool minusOne = (kind == VALUE_REAL && a.val == -1) || (kind == VALUE_INT32 && a.v32 == -1) ||
                          (kind == VALUE_INT64 && a.v64 == -1);
    std::string name;
    if (minusOne) {
        si->SetAttachment(slot, nullptr, false);
        VXSetReal(&result, 1);
        return;
    }
    if (kind == VALUE_STRING) {
        name = VXGetString(args, 1);
    } else {
        // Anything that is neither -1 nor a string is taken as a sprite, whose name becomes the
        // attachment's name. An argument that gives no sprite leaves the result at -1 and the slot
        // as it was.
        CSprite* sprite = SpriteArg(args, 1);
        if (!sprite) return;
        name = sprite->m_pName ? sprite->m_pName : "";
        // The attachment is created only if the slot has none of that name, so repeated calls with
        // the same sprite reuse the first one. It uses frame 0 and the sprite's origin as
        // position, unscaled, unrotated, white and opaque.
        if (!si->FindAttachment(slot, name.c_str(), false))
            Skeleton_CreateAttachmentFromSprite(si, name.c_str(), sprite, 0, float(sprite->m_xOrigin),
                                                float(sprite->m_yOrigin), 1, 1, 0, 0xFFFFFF, 1, false);
    }
    si->SetAttachment(slot, name.c_str(), false);
    VXSetReal(&result, 1);
}

void F_SkeletonGetAttachment(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    VXCreateString(&result, si ? si->GetAttachment(VXGetString(args, 0)) : "");
}

// This and the next three built-ins share CreateFromSprite and differ only in its two flags: the
// first lets the colour and alpha arguments be read, the second asks for an existing attachment to
// be replaced.
void F_SkeletonCreateAttachment(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CreateFromSprite(result, self, argc, args, false, false);
}
void F_SkeletonCreateAttachmentCol(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CreateFromSprite(result, self, argc, args, true, false);
}
void F_SkeletonReplaceAttachment(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CreateFromSprite(result, self, argc, args, false, true);
}
void F_SkeletonReplaceAttachmentCol(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CreateFromSprite(result, self, argc, args, true, true);
}

void F_SkeletonDestroyAttachment(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    if (!si) return;
    const char* name = VXGetString(args, 0);
    // A name that is not found is only logged to the debug console. The script gets no result
    // either way.
    if (!si->DestroyAttachment(name))
        dbg_csol->Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n",
                         name ? name : "");
}

void F_SkeletonAttachmentExists(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    // The slot is passed as null because the script names only an attachment. Without a skeleton
    // the result is not written.
    if (si) VXSetBool(&result, si->FindAttachment(nullptr, VXGetString(args, 0), true) != nullptr);
}

// ---- bones, slots and flags ------------------------------------------------------------

void F_SkeletonSetDrawCollision(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    VXSetReal(&result, si ? 1 : -1);
    if (si) si->m_drawCollision = VXGetBool(args, 0);
}

void F_SkeletonGetBoneData(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    // Three outcomes: -1 without a skeleton, 0 if the operation reports failure, 1 if it succeeds.
    // The arguments are read only when there is a skeleton. The other three bone built-ins follow
    // the same scheme.
    VXSetReal(&result, si ? (si->GetBoneData(VXGetString(args, 0), MapArg(args, 1)) ? 1 : 0) : -1);
}
void F_SkeletonSetBoneData(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    VXSetReal(&result, si ? (si->SetBoneData(VXGetString(args, 0), MapArg(args, 1)) ? 1 : 0) : -1);
}
void F_SkeletonGetBoneState(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    // The state pair also passes the calling instance, which the data pair does not need.
    VXSetReal(&result, si ? (si->GetBoneState(self, VXGetString(args, 0), MapArg(args, 1)) ? 1 : 0) : -1);
}
void F_SkeletonSetBoneState(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    VXSetReal(&result, si ? (si->SetBoneState(self, VXGetString(args, 0), MapArg(args, 1)) ? 1 : 0) : -1);
}

void F_SkeletonSlotColourSet(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    VXSetReal(&result, si ? 1 : -1);
    if (!si) return;
    const char* slot = VXGetString(args, 0);
    // Colour and alpha are separate properties of the slot, so one script call makes two calls on
    // the skeleton, both with the same slot name.
    si->SetSlotColour(slot, uint32_t(VXGetInt32(args, 1)));
    si->SetSlotAlpha(slot, VXGetFloat(args, 2));
}

void F_SkeletonSlotColourGet(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    VXSetReal(&result, si ? double(si->GetSlotColour(VXGetString(args, 0))) : -1.0);
}

void F_SkeletonSlotAlphaGet(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    VXSetReal(&result, si ? double(si->GetSlotAlpha(VXGetString(args, 0))) : -1.0);
}

void F_SkeletonSlotDataInstance(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    CSkeletonInstance* si = Self(self);
    // The underlying skeleton is tested as well as its wrapper, before the list is resolved, so a
    // failure here leaves the list untouched.
    if (!si || !si->m_skeleton) return;
    CDS_List* list = ListArg(args, 0);
    if (!list) return;
    si->GetSlotData(list);
    VXSetReal(&result, 1);
}

// ---- bounds and slots at a point -------------------------------------------------------

void F_SkeletonGetMinmax(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    CSkeletonInstance* si = Self(self);
    float l = 0, t = 0, r = 0, b = 0;
    std::vector<float> box{0, 0, 0, 0};
    // The box comes back relative to the instance and is moved to room coordinates: a left edge of
    // -16 for an instance at x 100 becomes 84. If there is no box the four zeros stay, without the
    // instance's position added.
    if (si && si->GetBoundingBox(l, t, r, b)) box = {l + self->i_x, t + self->i_y, r + self->i_x, b + self->i_y};
    RealArray(result, box);
}

void F_SkeletonGetNumBounds(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    CSkeletonInstance* si = Self(self);
    VXSetReal(&result, si ? double(si->GetNumBoundingBoxAttachments()) : 0.0);
}

// Returns a flat array: the point count, the attachment's name, then x and y for each point,
// shifted by the instance's position.
void F_SkeletonGetBounds(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    std::string name;
    int points = 0;
    std::vector<float> xy;
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    if (si && si->GetBoundingBoxAttachment(VXGetInt32(args, 0), &name, &points, &xy)) {
        // Two header elements plus two for each point, so 4 points need 10. This must match the
        // number of writes below, which go directly into m_Array.
        ARRAY_SetCapacity(array, 2 * points + 2);
        VXSetReal(&array->m_Array[array->length++], points);
        VXCreateString(&array->m_Array[array->length++], name.c_str());
        for (int i = 0; i < points; ++i) {
            VXSetReal(&array->m_Array[array->length++], double(xy[size_t(2 * i)] + self->i_x));
            VXSetReal(&array->m_Array[array->length++], double(xy[size_t(2 * i + 1)] + self->i_y));
        }
    } else {
        // No skeleton or no such attachment gives the same header with a count of 0 and an empty
        // name, so scripts can read the first two elements without checking.
        ARRAY_SetCapacity(array, 2);
        VXSetReal(&array->m_Array[array->length++], 0);
        VXCreateString(&array->m_Array[array->length++], "");
    }
    VXSetArray(&result, array);
}

void F_SkeletonFindSlot(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* si = Self(self);
    if (!si) return;
    CDS_List* list = ListArg(args, 2);
    if (!list) return;
    // The search goes through the instance's current sprite, not the skeleton instance found
    // above, and the matches are delivered through the list.
    if (CSprite* sprite = Sprite_Data(self->i_spriteindex))
        sprite->GetSkeletonSlotsAtPoint(self, VXGetFloat(args, 0), VXGetFloat(args, 1), list);
}

// ---- lists of a sprite -------------------------------------------------------------------

void F_SkeletonAnimationList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    CSprite* s = SkeletonSpriteArg(args, "skeleton_animation_list: Sprite is not a Skeleton");
    // The list argument is resolved only after the sprite has been accepted, so a wrong sprite
    // raises just the sprite error. The skin, bone and slot lists work the same way.
    if (CDS_List* list = s ? ListArg(args, 1) : nullptr) s->m_pSkeleton->GetAnimationList(list);
}
void F_SkeletonSkinList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    CSprite* s = SkeletonSpriteArg(args, "skeleton_skin_list: Sprite is not a Skeleton");
    if (CDS_List* list = s ? ListArg(args, 1) : nullptr) s->m_pSkeleton->GetSkinList(list);
}
void F_SkeletonBoneList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    CSprite* s = SkeletonSpriteArg(args, "skeleton_bone_list: Sprite is not a Skeleton");
    if (CDS_List* list = s ? ListArg(args, 1) : nullptr) s->m_pSkeleton->GetBoneList(list);
}
void F_SkeletonSlotList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    CSprite* s = SkeletonSpriteArg(args, "skeleton_slot_list: Sprite is not a Skeleton");
    if (CDS_List* list = s ? ListArg(args, 1) : nullptr) s->m_pSkeleton->GetSlotList(list);
}
void F_SkeletonSlotData(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    CSprite* s = SkeletonSpriteArg(args, "skeleton_slot_map: Sprite is not a Skeleton");
    CDS_List* list = s ? ListArg(args, 1) : nullptr;
    if (!list) return;
    s->m_pSkeleton->GetSlotData(list);
    // Reached only when both the sprite and the list were valid, so 1 means that the list was
    // handed over to be filled.
    VXSetReal(&result, 1);
}

// ---- drawing ---------------------------------------------------------------------------

namespace {

// Quiet counterpart of SkeletonSpriteArg for drawing: a sprite that is not a skeleton gives null
// without raising an error. `index` is written even then, so the caller has to test the returned
// sprite.
CSprite* DrawnSkeleton(const RValue* args, int* index = nullptr) {
    const int i = VXGetRef(args, 0, kSpriteRefTag, g_NumberOfSprites, reinterpret_cast<void**>(g_SpriteItems.data()));
    if (index) *index = i;
    CSprite* s = Sprite_Data(i);
    return s && s->m_type == SPRITE_TYPE_SKELETON && s->m_pSkeleton ? s : nullptr;
}

// Anything but a string becomes null, which lets a script pass a number to leave out a name such
// as the skin.
const char* OptionalName(const RValue* args, int i) {
    return (args[i].kind & KIND_MASK) == VALUE_STRING ? VXGetString(args, i) : nullptr;
}

}  // namespace

void F_SkeletonDraw(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    int index = -1;
    CSprite* s = DrawnSkeleton(args, &index);
    if (!s) return;
    // The caller counts as the drawn instance only if its current sprite is the one being drawn.
    // Otherwise `own` is null and the sprite is drawn without an instance.
    CInstance* own = VXIsInstance(self) && self->i_spriteindex == index ? self : nullptr;
    // The previous draw instance is put back after the call, so a draw made inside another one
    // does not disturb the outer value. When `own` is null the outer value stays in place during
    // the draw.
    CInstance* saved = CSkeletonSprite::ms_drawInstance;
    if (own) CSkeletonSprite::ms_drawInstance = own;
    s->m_pSkeleton->Draw(OptionalName(args, 1), OptionalName(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4),
                         VXGetFloat(args, 5), VXGetFloat(args, 6), VXGetFloat(args, 7), VXGetFloat(args, 8),
                         uint32_t(VXGetInt32(args, 9)), VXGetFloat(args, 10), own, s);
    CSkeletonSprite::ms_drawInstance = saved;
}

void F_SkeletonDrawTime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    CSprite* s = DrawnSkeleton(args);
    if (!s) return;
    // The script's argument order is the same as for F_SkeletonDraw, but DrawTime takes the colour
    // (argument 9) right after the names, so the indices here are deliberately out of sequence.
    s->m_pSkeleton->DrawTime(OptionalName(args, 1), OptionalName(args, 2), uint32_t(VXGetInt32(args, 9)),
                             VXGetFloat(args, 3), VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6),
                             VXGetFloat(args, 7), VXGetFloat(args, 8), VXGetFloat(args, 10));
}

void F_SkeletonDrawInstance(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    const int id = VXGetInt32(args, 0);
    CInstance* inst = CInstance::Find(id);
    if (!inst) {
        dbg_csol->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    // Both the animation state and the sprite come from the instance that was found, not from the
    // caller. An instance without a skeleton is logged, while a sprite that is not a skeleton ends
    // the call silently.
    CSkeletonInstance* si = inst->SkeletonAnimation();
    if (!si) {
        dbg_csol->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    CSprite* s = Sprite_Data(inst->i_spriteindex);
    if (!s || s->m_type != SPRITE_TYPE_SKELETON || !s->m_pSkeleton) return;
    s->m_pSkeleton->DrawFrame(si, OptionalName(args, 1), OptionalName(args, 2), uint32_t(VXGetInt32(args, 9)),
                              VXGetFloat(args, 3), VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6),
                              VXGetFloat(args, 7), VXGetFloat(args, 8), VXGetFloat(args, 10));
}

void F_SkeletonDrawCollision(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    CSprite* s = DrawnSkeleton(args);
    if (!s) return;
    // There is only one name argument, so the numbers start at 2 and the colour is argument 8
    // instead of 9. No alpha is read.
    s->m_pSkeleton->DrawCollision(OptionalName(args, 1), uint32_t(VXGetInt32(args, 8)), s, VXGetFloat(args, 2),
                                  VXGetFloat(args, 3), VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6),
                                  VXGetFloat(args, 7));
}

void F_DrawEnableSkeletonBlendmodes(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // The switch is a global, so it holds for no particular instance and stays as set until the
    // next call. The getter below reads the same variable.
    g_SpinePerSlotBlendmodes = VXGetBool(args, 0);
}
void F_DrawGetEnableSkeletonBlendmodes(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetBool(&result, g_SpinePerSlotBlendmodes);
}
void F_DrawEnableSkeletonBlendOverride(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Independent of the per-slot switch above: setting one leaves the other unchanged.
    g_SpineOverrideDefaultBlendmode = VXGetBool(args, 0);
}
void F_DrawGetEnableSkeletonBlendOverride(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetBool(&result, g_SpineOverrideDefaultBlendmode);
}
