/*
 * Answers script queries about sprites and fonts: texture handles, texture coordinates and full
 * description structs, plus a few helpers for building arrays. The script-facing functions turn
 * their first argument into a table index, look the asset up, and write the answer through the
 * result reference. The two info functions build a struct member by member, with nested lists
 * going through SetList and AddValue, and place it in the result once it is complete. Sprite info
 * addresses its members by slots cached in SpriteSlots, while font info adds them by name. What a
 * missing asset does differs: the texture and coordinate queries raise an error, the info queries
 * return with the result untouched.
 */
#include "runtime/draw/scene/asset_info_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/utf8.h"
#include "runtime/draw/sprite/asset_uvs.h"
#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/scene/sprite_draw_functions.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/sequence/sequence.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/draw/font/text_functions.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/skeleton/sk_runtime.h"
#include "runtime/skeleton/skeleton_sprite.h"

namespace {

// The answer when no page entry is found. Both coordinate functions copy all eight numbers and may
// overwrite them; the sprite one returns eight, the font one the first four.
constexpr double kDefaultUVs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
constexpr const char* kNoSprite = "Trying to get texture from non-existing sprite.";

// The limit is the smaller of the sprite counter and the table's real size, so an index accepted
// under it also lies inside the table whose data pointer is passed along.
int SpriteArg(const RValue* args, int i) {
    const int count = std::min<int>(g_NumberOfSprites, int(g_SpriteItems.size()));
    return VXGetRef(args, i, kSpriteRefTag, count, reinterpret_cast<void**>(g_SpriteItems.data()));
}
// Checks against the font count alone; no item table is passed, unlike for sprites.
int FontArg(const RValue* args, int i) { return VXGetRef(args, i, kFontRefTag, Font_Number(), nullptr); }

// A subimage read as a real, truncated toward zero (NaN 0, clamped to int).
int Subimage(const RValue* args, int i) {
    // The range tests come before the cast because converting an out-of-range double to int is
    // undefined in C++. Truncation makes 2.9 into 2 and -0.5 into 0, so a value between -1 and 0
    // does not count as negative for the callers.
    const double v = VXGetReal(args, i);
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

bool IsVector(const CSprite& s) { return s.m_type == SPRITE_TYPE_SWF || s.m_type == SPRITE_TYPE_VECTOR; }

// The checks of sprite_get_texture, the error raised; true when the sprite
// may answer.
bool TextureAnswerable(const CSprite* s, RValue* result) {
    // The null test has to come first, since the type tests below read through the pointer. In
    // this case the result is left as it was.
    if (s == nullptr) {
        VXError("%s", kNoSprite);
        return false;
    }
    if (IsVector(*s) || s->m_type == SPRITE_TYPE_SKELETON) {
        // Stored before the error is raised, so the -1 is in place however VXError leaves the
        // function. Callers without a result to fill pass null.
        if (result) VXSetReal(result, -1);
        VXError(IsVector(*s) ? "sprite_get_texture: not supported for vector sprites"
                             : "sprite_get_texture: not supported for skeleton based sprites");
        return false;
    }
    return true;
}

// ---- description structs -----------------------------------------------------------

// I3: `count` elements written from the last down by `element`.
template <class Element>
void SetList(RValue* out, int count, Element element) {
    // An empty list is answered as the number 0, not as an array without elements. Code reading
    // such a member must be ready for both kinds.
    VXSetReal(out, 0);
    if (count <= 0) return;
    VXSetArray(out, ARRAY_RefAlloc());
    // The callback sees descending indices: for a count of 3 it runs with 2, 1, 0. It must
    // therefore work from its index alone and not count calls or consume a stream.
    for (int i = count - 1; i >= 0; --i) {
        RValue item;
        // Each element starts as undefined, is filled by the callback, stored in the array and
        // then released, so the local value does not keep a reference of its own.
        SetUndefined(&item);
        element(i, &item);
        SET_RValue_Array(out, &item, nullptr, i);
        FREE_RValue(&item);
    }
}

// Adds `value` to the struct, the struct taking its own reference.
template <class Key>
void AddValue(VXObjectBase* s, Key key, RValue* value) {
    // The value is spent after this call. A caller that reuses the variable, as the skeleton code
    // does with its list, has to fill it again first. The key may be a resolved slot or a plain
    // name.
    s->Add(key, *value, 0);
    FREE_RValue(value);
}

// Makes the member exist with an undefined value, so that a script can tell "nothing here" from a
// member that was not added at all.
template <class Key>
void AddUndefined(VXObjectBase* s, Key key) {
    RValue undefined;
    SetUndefined(&undefined);
    s->Add(key, undefined, 0);
}

VXObjectBase* NewStruct() { return VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT); }

// The member names of sprite_get_info; their slots are resolved once.
enum SpriteKey : int {
    // The order matters beyond matching the name table. Some members are reached by adding an
    // offset to the first of a run: the eleven from kX to kTexture, the four from kRed to kAlpha
    // and the four from kDarkRed to kDarkAlpha. Inserting or reordering inside a run would store
    // values under the wrong names.
    kWidth, kHeight, kXOffset, kYOffset, kTransparent, kSmooth, kPreload, kType, kBBoxLeft, kBBoxTop, kBBoxRight,
    kBBoxBottom, kName, kNumSubimages, kFrameSpeed, kFrameType, kUseMask, kRotatedBounds, kNumMasks, kFrames,
    kX, kY, kW, kH, kXOffsetFrame, kYOffsetFrame, kCropWidth, kCropHeight, kOriginalWidth, kOriginalHeight,
    kTexture, kNineSlice, kMessages, kFrameInfo, kFrame, kDuration, kImageIndex, kMessage, kNumAtlas,
    kAtlasTextures, kPremultiplied, kAnimationNames, kSkinNames, kBones, kSlots, kParent, kIndex, kLength,
    kRotation, kScaleX, kScaleY, kShearX, kShearY, kTransformMode, kBone, kAttachment, kRed, kGreen, kBlue, kAlpha,
    kBlendMode, kDarkRed, kDarkGreen, kDarkBlue, kDarkAlpha, kAttachments, kKeyCount
};
// Parallel to SpriteKey, position by position. A forgotten string would still compile and leave a
// null pointer at the end, which the strcmp in SpriteSlots would then read. The sprite's origin
// uses "xoffset" and "yoffset", a frame's page offset "x_offset" and "y_offset".
constexpr const char* kSpriteKeys[kKeyCount] = {
    "width", "height", "xoffset", "yoffset", "transparent", "smooth", "preload", "type", "bbox_left", "bbox_top",
    "bbox_right", "bbox_bottom", "name", "num_subimages", "frame_speed", "frame_type", "use_mask", "rotated_bounds",
    "num_masks", "frames", "x", "y", "w", "h", "x_offset", "y_offset", "crop_width", "crop_height",
    "original_width", "original_height", "texture", "nineslice", "messages", "frame_info", "frame", "duration",
    "image_index", "message", "num_atlas", "atlas_textures", "premultiplied", "animation_names", "skin_names",
    "bones", "slots", "parent", "index", "length", "rotation", "scale_x", "scale_y", "shear_x", "shear_y",
    "transform_mode", "bone", "attachment", "red", "green", "blue", "alpha", "blend_mode", "dark_red", "dark_green",
    "dark_blue", "dark_alpha", "attachments"};

// The slots, resolved on the first call; again only when the name table was
// rebuilt since (a fresh table in tests).
const int* SpriteSlots() {
    // Static, so every call shares one table and the returned pointer stays usable; its contents
    // can change when a later call resolves the names again.
    static int slots[kKeyCount];
    static bool resolved = false;
    bool valid = resolved;
    // On the first call valid starts false, so the loop is skipped and the unfilled slots are not
    // looked up. Later calls compare each cached slot's name with the expected one and stop at the
    // first mismatch, after which all slots are resolved anew.
    for (int k = 0; valid && k < kKeyCount; ++k)
        valid = std::strcmp(Code_Variable_Find_Name(-1, slots[k]), kSpriteKeys[k]) == 0;
    if (!valid) {
        for (int k = 0; k < kKeyCount; ++k) slots[k] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, kSpriteKeys[k]);
        resolved = true;
    }
    return slots;
}

void AddFrameEntries(VXObjectBase* info, const int* slot, const CSprite& s, int count) {
    RValue frames;
    SetUndefined(&frames);
    SetList(&frames, count, [&](int i, RValue* out) {
        // Stands in for a frame that has no page entry, giving it zeros instead of leaving a hole.
        // With a count of 4 and two entries, frames 2 and 3 read from here.
        static const VXTPageEntry kNone{};
        const VXTPageEntry* e = s.m_ppTPE && i < s.m_numTPE && s.m_ppTPE[i] ? s.m_ppTPE[i] : &kNone;
        VXObjectBase* f = NewStruct();
        const int16_t fields[] = {e->x, e->y, e->w, e->h, e->xOffset, e->yOffset, e->cropWidth, e->cropHeight,
                                  e->originalWidth, e->originalHeight, e->texturePage};
        // Relies on the enum run starting at kX being in the same order as the array above: k = 0
        // is "x", k = 10 is "texture".
        for (int k = 0; k < 11; ++k) f->Add(slot[kX + k], double(fields[k]), 0);
        VXSetObject(out, f);
    });
    AddValue(info, slot[kFrames], &frames);
}

// The atlas pages of a skeleton sprite and, once its skeleton data is
// read, its animation and skin names, bones and slots.
void AddSkeletonEntries(VXObjectBase* info, const int* slot, const CSkeletonSprite& skeleton) {
    info->Add(slot[kNumAtlas], double(skeleton.GetNumAtlasTextures()), 0);
    RValue list;
    SetUndefined(&list);
    SetList(&list, skeleton.GetNumAtlasTextures(),
            [&](int i, RValue* out) { VXSetReal(out, double(skeleton.GetAtlasTextureID(i))); });
    AddValue(info, slot[kAtlasTextures], &list);
    info->Add(slot[kPremultiplied], skeleton.GetPremultiplied(), 0);
    const spSkeletonData* data = skeleton.m_skeletonData;
    // Without skeleton data the struct ends here: animation_names, skin_names, bones and slots are
    // then absent, not undefined.
    if (data == nullptr) return;
    // Shared by animations and skins, whose items are both pointers to something with a name.
    auto names = [&](int key, const auto& items) {
        RValue out;
        SetUndefined(&out);
        SetList(&out, int(items.size()), [&](int i, RValue* cell) { VXCreateString(cell, items[size_t(i)]->name.c_str()); });
        AddValue(info, slot[key], &out);
    };
    names(kAnimationNames, data->animations);
    names(kSkinNames, data->skins);

    // The list variable was released by the AddValue above and is filled afresh here, and once
    // more for the slots.
    SetList(&list, int(data->bones.size()), [&](int i, RValue* out) {
        const spBoneData& b = *data->bones[size_t(i)];
        VXObjectBase* bone = NewStruct();
        // A root bone has no parent and gets an undefined one, whereas a slot without bone data
        // gets the text "(none)" further down.
        if (b.parent != nullptr)
            bone->Add(slot[kParent], b.parent->name.c_str(), 0);
        else
            AddUndefined(bone, slot[kParent]);
        bone->Add(slot[kName], b.name.c_str(), 0);
        bone->Add(slot[kIndex], double(b.index), 0);
        const float values[] = {b.length, b.x, b.y, b.rotation, b.scaleX, b.scaleY, b.shearX, b.shearY};
        // Paired with the values above by position, so the two arrays must be changed together.
        const int keys[] = {kLength, kX, kY, kRotation, kScaleX, kScaleY, kShearX, kShearY};
        for (size_t k = 0; k < std::size(keys); ++k) bone->Add(slot[keys[k]], double(values[k]), 0);
        bone->Add(slot[kTransformMode], double(b.transformMode), 0);
        VXSetObject(out, bone);
    });
    AddValue(info, slot[kBones], &list);

    SetList(&list, int(data->slots.size()), [&](int i, RValue* out) {
        const spSlotData& d = *data->slots[size_t(i)];
        VXObjectBase* entry = NewStruct();
        entry->Add(slot[kName], d.name.c_str(), 0);
        entry->Add(slot[kIndex], double(d.index), 0);
        entry->Add(slot[kBone], d.boneData != nullptr ? d.boneData->name.c_str() : "(none)", 0);
        entry->Add(slot[kAttachment], d.attachmentName.c_str(), 0);
        const float colour[] = {d.color.r, d.color.g, d.color.b, d.color.a};
        for (int k = 0; k < 4; ++k) entry->Add(slot[kRed + k], double(colour[k]), 0);
        entry->Add(slot[kBlendMode], double(d.blendMode), 0);
        // The dark colour members exist only on slots that have one; other slots lack them
        // entirely.
        if (d.hasDarkColor) {
            const float dark[] = {d.darkColor.r, d.darkColor.g, d.darkColor.b, d.darkColor.a};
            for (int k = 0; k < 4; ++k) entry->Add(slot[kDarkRed + k], double(dark[k]), 0);
        }
        RValue attachments;
        // Built as an array directly instead of through SetList, so a slot without attachments
        // still answers with an array and not the number 0. The names are appended in ascending
        // order.
        VXSetArray(&attachments, ARRAY_RefAlloc());
        for (const std::string& name : skeleton.GetAttachmentsForSlot(d.name.c_str())) {
            RValue text{};
            VXCreateString(&text, name.c_str());
            AddRValueToArray(&attachments, &text);
            FREE_RValue(&text);
        }
        AddValue(entry, slot[kAttachments], &attachments);
        VXSetObject(out, entry);
    });
    AddValue(info, slot[kSlots], &list);
}

// "messages": every text of the message keyframes' first keys, in keyframe
// order, each with its keyframe's frame (undefined without a message store);
// "frame_info": the keyframes of the first track with the image each shows
// (undefined without a track).
void AddSequenceEntries(VXObjectBase* info, const int* slot, const sequences::CSequence& q) {
    using namespace sequences;
    if (const CKeyFrameStore<CMessageEventKey>* store = q.m_pMessageEventKeyframes) {
        // The texts are collected first because SetList needs the total up front and then asks by
        // index. Two texts on the keyframe at 0 and one on the keyframe at 5 give three entries
        // with frames 0, 0 and 5. The stored pointers refer into the keys, so the keyframes must
        // stay unchanged until the list is built.
        std::vector<std::pair<float, const std::optional<std::string>*>> texts;
        for (const Keyframe<CMessageEventKey>* k : store->m_keyframes)
            if (const CMessageEventKey* key = k != nullptr ? k->FirstKey() : nullptr)
                for (const std::optional<std::string>& text : key->m_messages) texts.emplace_back(k->m_key, &text);
        RValue list;
        SetUndefined(&list);
        SetList(&list, int(texts.size()), [&](int i, RValue* out) {
            VXObjectBase* m = NewStruct();
            m->Add(slot[kFrame], double(texts[size_t(i)].first), 0);
            RValue text{};
            // An absent text still yields an entry. The temporary string made by value_or lives
            // until the end of this statement, which covers the call that reads it.
            VXCreateString(&text, texts[size_t(i)].second->value_or("").c_str());
            AddValue(m, slot[kMessage], &text);
            VXSetObject(out, m);
        });
        AddValue(info, slot[kMessages], &list);
    } else {
        AddUndefined(info, slot[kMessages]);
    }
    const IKeyframeStore* keys = q.m_tracks.first != nullptr ? q.m_tracks.first->getKeyframeStore() : nullptr;
    // Three outcomes are possible: undefined without a track, the number 0 for a track with no
    // store or no keyframes, and otherwise an array.
    if (q.m_tracks.first == nullptr) return AddUndefined(info, slot[kFrameInfo]);
    RValue list;
    SetUndefined(&list);
    SetList(&list, keys != nullptr ? keys->getKeyframeCount() : 0, [&](int i, RValue* out) {
        const CKeyframeBase* keyframe = keys->KeyframeAt(i);
        // The image of the first key when it is a sprite-frames key.
        int32_t image = 0;
        // The image stays 0 for a null keyframe, one without channel keys, or one whose first key
        // is of another type.
        std::vector<CTrackKeyBase*> channelKeys;
        if (keyframe != nullptr) keyframe->ChannelKeys(channelKeys);
        if (!channelKeys.empty())
            if (const auto* frame = KeyOf<CSpriteFramesTrackKey>(channelKeys.front())) image = frame->m_imageIndex;
        VXObjectBase* k = NewStruct();
        // A null keyframe still gets an entry, with zero times, so positions in the list match
        // keyframe indices.
        k->Add(slot[kFrame], keyframe != nullptr ? double(keyframe->m_key) : 0.0, 0);
        k->Add(slot[kDuration], keyframe != nullptr ? double(keyframe->m_length) : 0.0, 0);
        k->Add(slot[kImageIndex], double(image), 0);
        VXSetObject(out, k);
    });
    AddValue(info, slot[kFrameInfo], &list);
}

void AddGlyphs(VXObjectBase* info, const CFontKV& font) {
    VXObjectBase* glyphs = NewStruct();
    // Glyph positions are stored relative to the font's area on its texture page. Adding the
    // area's corner gives positions on the page: a glyph at x 12 in an area starting at 100 is
    // reported at 112. Without a page entry nothing is added.
    const float pageX = font.m_pageEntry ? float(font.m_pageEntry->x) : 0.0f;
    const float pageY = font.m_pageEntry ? float(font.m_pageEntry->y) : 0.0f;
    for (size_t i = 0; i < font.m_glyphs.size(); ++i) {
        const VXGlyph2* g = font.m_glyphs[i];
        if (g == nullptr) continue;
        char key[16];
        // The glyph's member name is its character in UTF-8. Character 0, or one that cannot be
        // encoded, falls back to the glyph's position, so index 3 becomes "NP3". Sixteen bytes
        // hold either form: at most four bytes of UTF-8, or "NP" with ten digits, plus the
        // terminator.
        const int length = g->ch != 0 ? utf8_set_char(key, g->ch) : 0;
        if (length > 0)
            key[length] = '\0';
        else
            std::snprintf(key, sizeof key, "NP%d", int(i));
        VXObjectBase* glyph = NewStruct();
        // Glyphs of a sprite font carry this one member; position, size and kerning are left out.
        if (font.m_sprite >= 0) {
            glyph->Add("char", double(g->w), 0);  // a sprite font's glyph names its frame here
        } else {
            glyph->Add("char", double(g->ch), 0);
            glyph->Add("x", double(float(g->x) + pageX), 0);
            glyph->Add("y", double(float(g->y) + pageY), 0);
            glyph->Add("w", double(g->w), 0);
            glyph->Add("h", double(g->h), 0);
            glyph->Add("shift", double(g->shift), 0);
            glyph->Add("offset", double(g->offset), 0);
            glyph->Add("yoffset", double(g->yoffset), 0);
            if (g->kerningCount > 0) {
                const VXKerningPair* pairs = g->Pairs();
                RValue kerning;
                SetUndefined(&kerning);
                // Pairs are flattened into one list, the other character first and its amount
                // second. For three pairs the list has six numbers, and k = 5 reads the amount of
                // pair 2. A glyph without kerning has no such member.
                SetList(&kerning, 2 * g->kerningCount, [&](int k, RValue* out) {
                    const VXKerningPair& p = pairs[k / 2];
                    VXSetReal(out, k % 2 == 0 ? double(p.other) : double(p.amount));
                });
                AddValue(glyph, "kerning", &kerning);
            }
        }
        glyphs->Add(key, glyph, 0);
    }
    info->Add("glyphs", glyphs, 0);
}

}  // namespace

void F_SpriteGetTexture(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CSprite* s = Sprite_Data(SpriteArg(args, 0));
    if (!TextureAnswerable(s, &result)) return;
    // The texture handle is carried to the script as a pointer value, which is why it is cast and
    // not stored as a real.
    VXSetPtr(&result, reinterpret_cast<void*>(s->GetTexture(Subimage(args, 1))));
}

// For compiled callers that already hold a plain index and subimage, so no argument reading or
// reference check happens here. The check gets no result to fill and so does not write the -1.
void VXKVL_sprite_get_texture(RValue* result, int sprite, int subimage) {
    CSprite* s = Sprite_Data(sprite);
    TextureAnswerable(s, nullptr);
    if (s) VXSetPtr(result, reinterpret_cast<void*>(s->GetTexture(subimage)));
}

void F_SpriteGetBaseUV(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    CSprite* s = Sprite_Data(SpriteArg(args, 0));
    int subimage = Subimage(args, 1);
    // A negative subimage means the calling instance's current image, so self must be an instance.
    // This is tested before the sprite itself, and a bad caller is reported even when the sprite
    // is missing too.
    if (subimage < 0) {
        if (!VXIsInstance(self))
            return VXError("sprite_get_uvs() can only be called with a negative index from an instance\n");
        // Floor, not truncation, so an image index of -0.5 becomes -1 and wraps to the last frame
        // below, while 2.7 becomes 2.
        subimage = int(std::floor(self->GetImageIndex()));
    }
    if (s == nullptr) return VXError("%s", kNoSprite);
    if (s->m_type != SPRITE_TYPE_BITMAP) return VXError("sprite_get_uvs: not supported for non-bitmap sprites");
    double uvs[8];
    std::memcpy(uvs, kDefaultUVs, sizeof uvs);
    // The frame count test also protects the remainder from dividing by zero. The remainder keeps
    // the sign of the subimage, hence the correction: with four frames, 6 gives 2 and -1 gives -1,
    // then 3. A frame without a page entry keeps the default coordinates.
    if (s->m_numFrames > 0 && s->m_ppTPE) {
        int frame = subimage % s->m_numFrames;
        if (frame < 0) frame += s->m_numFrames;
        if (frame < s->m_numTPE && s->m_ppTPE[frame]) PageEntryUVs(*s->m_ppTPE[frame], uvs);
    }
    SetRealArray(&result, uvs, 8);
}

void F_FontGetBaseUV(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const CFontKV* font = Font_Data(FontArg(args, 0));
    if (font == nullptr) return VXError("trying to get texture from non-existing font");
    double uvs[8];
    std::memcpy(uvs, kDefaultUVs, sizeof uvs);
    // The font's texture handle is resolved to a page entry; when there is none the defaults
    // stand.
    if (const VXTPageEntry* e = AssetHandlePageEntry(font->GetTexture())) PageEntryUVs(*e, uvs);
    SetRealArray(&result, uvs, 4);
}

void F_FontGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const CFontKV* font = Font_Data(FontArg(args, 0));
    // A missing font is no error here, unlike in F_FontGetBaseUV.
    if (font == nullptr) return;
    VXObjectBase* info = NewStruct();
    info->Add("ascenderOffset", double(font->m_ascenderOffset), 0);
    info->Add("ascender", double(font->m_ascender), 0);
    info->Add("size", double(font->GetSize()), 0);
    // The reference packs the type tag into the upper 32 bits and the index into the lower. The
    // unsigned cast is essential: a sign-extended -1 would set the upper bits too and wipe out the
    // tag. Any negative sprite is stored as -1, that is, a lower half of 0xFFFFFFFF.
    info->AddRef("spriteIndex", (int64_t(kSpriteRefTag) << 32) | uint32_t(font->m_sprite < 0 ? -1 : font->m_sprite),
                 0);
    // The page number of the entry takes precedence; the font's own texture is used when it has no
    // entry.
    info->Add("texture", double(font->m_pageEntry ? font->m_pageEntry->texturePage : font->m_texture), 0);
    info->Add("name", font->GetName(), 0);
    info->Add("bold", font->GetBold(), 0);
    info->Add("italic", font->GetItalic(), 0);
    info->Add("freetype", font->IsUsingFreetype(), 0);
    info->Add("sdfSpread", double(font->GetSDFSpread()), 0);
    info->Add("sdfEnabled", font->IsSDFRenderingEnabled(), 0);
    info->Add("effectsEnabled", font->m_effects.effectsEnabled, 0);
    RValue params;
    SetUndefined(&params);
    font->GetEffectParams(&params);
    AddValue(info, "effectParams", &params);
    AddGlyphs(info, *font);
    VXSetObject(&result, info);
}

void F_SpriteGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const CSprite* s = Sprite_Data(SpriteArg(args, 0));
    if (s == nullptr) return;
    const int* slot = SpriteSlots();
    int count = s->m_numFrames;
    // A bitmap sprite whose first page entry is missing is described as having no frames:
    // num_subimages is 0 and, through SetList, so is "frames".
    if (s->m_type == SPRITE_TYPE_BITMAP && count > 0 && !(s->m_ppTPE && s->m_numTPE > 0 && s->m_ppTPE[0])) count = 0;

    VXObjectBase* info = NewStruct();
    info->Add(slot[kWidth], double(s->m_width), 0);
    info->Add(slot[kHeight], double(s->m_height), 0);
    info->Add(slot[kXOffset], double(s->m_xOrigin), 0);
    info->Add(slot[kYOffset], double(s->m_yOrigin), 0);
    info->Add(slot[kTransparent], s->m_transparent, 0);
    info->Add(slot[kSmooth], s->m_smooth, 0);
    info->Add(slot[kPreload], s->m_preload, 0);
    info->Add(slot[kType], double(s->m_type), 0);
    info->Add(slot[kBBoxLeft], double(s->m_bbox.left), 0);
    info->Add(slot[kBBoxTop], double(s->m_bbox.top), 0);
    info->Add(slot[kBBoxRight], double(s->m_bbox.right), 0);
    info->Add(slot[kBBoxBottom], double(s->m_bbox.bottom), 0);
    info->Add(slot[kName], s->m_pName ? s->m_pName : "", 0);
    info->Add(slot[kNumSubimages], double(count), 0);
    const sequences::CSequence* sequence = s->m_pSequence;
    // When the sprite has a sequence, its speed and speed type win over the sprite's own fields.
    info->Add(slot[kFrameSpeed], double(sequence ? sequence->m_playbackSpeed : s->m_playbackSpeed), 0);
    info->Add(slot[kFrameType], double(sequence ? sequence->m_playbackSpeedType : s->m_playbackSpeedType), 0);
    // The collision mode is split into two flags, at most one of which is true; both are false for
    // any other mode.
    info->Add(slot[kUseMask], s->m_colCheck == SPRITE_MASK_PRECISE, 0);
    info->Add(slot[kRotatedBounds], s->m_colCheck == SPRITE_MASK_ROTATED_RECT, 0);
    info->Add(slot[kNumMasks], double(s->m_pMasks ? s->m_numMasks : s->m_numGameMasks), 0);
    // Sprites of other types get no "frames" member at all.
    if (s->m_type == SPRITE_TYPE_BITMAP) AddFrameEntries(info, slot, *s, count);
    if (s->m_type == SPRITE_TYPE_SKELETON && s->m_pSkeleton != nullptr) AddSkeletonEntries(info, slot, *s->m_pSkeleton);
    // Undefined covers both a sprite without nine-slice data and data for which no object is
    // returned.
    if (VXObjectBase* nine = s->m_pNineSlice ? NineSlice_Object(s->m_pNineSlice) : nullptr)
        info->Add(slot[kNineSlice], nine, 0);
    else
        AddUndefined(info, slot[kNineSlice]);
    if (sequence) {
        AddSequenceEntries(info, slot, *sequence);
    } else {
        // Without a sequence both members are still added, so the struct has them in either case.
        AddUndefined(info, slot[kMessages]);
        AddUndefined(info, slot[kFrameInfo]);
    }
    VXSetObject(&result, info);
}

// ---- array helpers -------------------------------------------------------------------

void CreateArrayValOrString(RValue* result, int count, ...) {
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    // Reserved before the loop because cells are written straight into the storage with no growth
    // check. A negative count is treated as zero and gives an empty array.
    ARRAY_SetCapacity(array, count > 0 ? count : 0);
    va_list list;
    va_start(list, count);
    for (int i = 0; i < count; ++i) {
        // Each element takes two variable arguments, a double and then a text pointer, and both
        // are read whichever is used, to keep the list in step. The arguments 1.0, nullptr, 0.0,
        // "a" with a count of 2 give the number 1 and the text "a". Callers must pass a real
        // double and a real pointer, since variable arguments are not converted to the type read
        // here.
        const double number = va_arg(list, double);
        const char* text = va_arg(list, const char*);
        RValue* cell = &array->m_Array[array->length++];
        if (text)
            VXCreateString(cell, text);
        else
            VXSetReal(cell, number);
    }
    va_end(list);
    VXSetArray(result, array);
}

void AddRValueToArray(RefDynamicArrayOfRValue* array, const RValue* value) {
    // Grows by a single cell, and only when the array is full.
    if (array->length >= array->capacity) ARRAY_SetCapacity(array, array->length + 1);
    RValue* cell = &array->m_Array[array->length++];
    // The old content of the cell is released before the copy overwrites it. The write context
    // names the array's proxy object as the owner, and must exist before COPY_RValue and stay
    // alive until it is done.
    FREE_RValue(cell);
    VXWriteContext context(ArrayProxyObject(array->m_pProxy));
    COPY_RValue(cell, value);
}

void AddRValueToArray(RValue* holder, const RValue* value) {
    // A null holder, a null value or a holder that is not an array is ignored without an error.
    // The null test must precede ArrayGetLength, which reads through its pointer.
    if (holder && value && ArrayGetLength(holder) >= 0) AddRValueToArray(holder->pRefArray, value);
}

int ArrayGetLength(const RValue* value) {
    // Returns -1 for anything that is not an array or has no storage, which keeps it distinct from
    // 0 for an empty array. The mask strips the extra bits of the kind before comparing.
    return (value->kind & KIND_MASK) == VALUE_ARRAY && value->pRefArray ? int(value->pRefArray->length) : -1;
}
