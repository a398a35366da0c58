// Sprite built-ins over runtime/draw's sprites: collision masks, loading and
// replacing, surfaces as frames, PNG saving, moving textures to and from the
// GPU, nine-slices; and fonts rebuilt from sprites.
#include "runtime/gamelib/resource_functions_sprite.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/core/bitmap.h"
#include "runtime/core/console.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/sprite/nine_slice.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_add.h"
#include "runtime/skeleton/skeleton_sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/instance.h"
#include "runtime/gamelib/game_function_shapes.h"
#include "runtime/gamelib/resource_functions.h"
#include "runtime/gfx/bitmap32.h"
#include "runtime/gfx/image_write.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/vertex_batch.h"

using gamefn::IsKind;

namespace {

// Reference tags are the sum of kAssetRefTag and an asset kind. ReplaceFont builds the font tag
// the same way, so a sprite reference and a font reference with the same index still differ by
// their tag.
constexpr int kSpriteRefTag = kAssetRefTag + kAssetSprite;
constexpr int kSurfaceTag = 0x8000004;
// The alpha byte is the top one, so canvas pixels that no frame covers are saved as solid black
// rather than transparent.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// Skeleton sprites are not counted here: MoveSpriteTextures gives them a branch of their own. The
// mask, alpha, surface and saving built-ins test for SPRITE_TYPE_BITMAP instead, and so turn
// skeletons away or treat them apart without this helper.
bool IsVector(const CSprite& s) { return s.m_type == SPRITE_TYPE_SWF || s.m_type == SPRITE_TYPE_VECTOR; }
// A flag argument counts as set for any value above zero: 0.3 is true, 0 and -1 are false.
// Arguments read with VXGetBool follow that function's own rule, so swapping one for the other can
// change what a script's fraction or negative number means.
bool Positive(const RValue* args, int i) { return VXGetReal(args, i) > 0; }

// ---- Saving ------------------------------------------------------------------------------

// The overlap of a w x h source (rows `sourceStride` pixels apart) copied to
// `canvas` (rows `canvasWidth` apart) at column `atX`, inside a cell of
// cellW x cellH: a frame of another size never reads or writes past either.
void CopyOverlap(uint32_t* canvas, int64_t canvasWidth, int64_t atX, int cellW, int cellH, const uint32_t* source,
                 int64_t sourceStride, int w, int h) {
    // Both extents are clipped before a row is touched. With 32 x 32 cells on a canvas 128 wide, a
    // 40 x 20 source at atX 64 gives cols 32 and rows 20: row 3 is written from 3 * 128 + 64 = 448
    // for 32 pixels, and the bottom 12 rows of the cell keep the canvas colour. The strides and
    // atX count pixels, not bytes.
    const int cols = std::min(cellW, w), rows = std::min(cellH, h);
    for (int y = 0; y < rows; ++y)
        std::copy_n(source + y * sourceStride, cols, canvas + y * canvasWidth + atX);
}

// A canvas of width x height pixels, opaque black; null (with a notice)
// when it is too large to hold.
std::unique_ptr<std::vector<uint32_t>> Canvas(int64_t width, int64_t height, const char* who) {
    // The order of the tests matters: once each side is known to fit an int, the 64-bit product
    // cannot overflow. The last test keeps the byte size, four per pixel, within INT32_MAX: 23170
    // x 23170 is 536848900 pixels and passes, 23171 x 23171 is 536895241 and is refused. Callers
    // may therefore narrow the accepted sizes and their product back to int.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || width * height > (INT32_MAX / 4)) {
        dbg_csol->Output("%s() failed - image too large\n", who);
        return nullptr;
    }
    // The canvas is filled once here, so CopyOverlap has no need to clear what a smaller frame
    // leaves uncovered.
    return std::make_unique<std::vector<uint32_t>>(size_t(width * height), kOpaqueBlack);
}

// ---- Moving textures ---------------------------------------------------------------------

enum class Moved { kMissing, kBitmap, kRefused };

// Uploads (prefetch) or releases texture `index` when its entry exists and
// is not borrowed; the uploaded texture's group in *group.
bool MoveTexture(int index, bool prefetch, int* group) {
    // A prefetch may load the entry first; a release looks it up without loading, since bringing a
    // texture in just to let it go would be wasted work.
    RTexture* entry = prefetch ? GR_Texture_Get(index, true, true, false, false) : GR_Texture_Get_NoLoad(index);
    // A borrowed entry refers to a texture that is not its own, so it is neither uploaded nor
    // released through this path. False tells the caller that nothing moved and that *group was
    // not written.
    if (entry == nullptr || entry->borrowed || entry->texture == nullptr) return false;
    // The release path returns true without writing *group. Callers must test `prefetch` as well
    // before they use the group.
    if (!prefetch) {
        Graphics::FlushTexture(entry->texture);
        return true;
    }
    Graphics::PrefetchTexture(entry->texture);
    *group = entry->groupIndex;
    return true;
}

void RefreshGroup(int group) {
    // -1 is the callers' starting value and means that no texture was uploaded, so there is no
    // group to bring up to date.
    if (group >= 0) TextureGroupInfo_RefreshTextureState(group);
}

// The textures of sprite `index` (R2, R3); `name` begins every notice.
Moved MoveSpriteTextures(const char* name, int index, bool prefetch) {
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) {
        dbg_csol->Output("%s: Sprite id %d not found\n", name, index);
        return Moved::kMissing;
    }
    // Vector sprites are turned away before any frame is looked at. kRefused, unlike kMissing,
    // makes MoveOne answer -1 and makes MoveMany stop.
    if (IsVector(*sprite)) {
        dbg_csol->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
        return Moved::kRefused;
    }
    int group = -1;
    // Skeleton textures come from the atlas pages, not from the sprite's frames, so the frame loop
    // below is not used for them.
    if (sprite->m_type == SPRITE_TYPE_SKELETON) {
        const CSkeletonSprite* skeleton = sprite->m_pSkeleton;
        if (skeleton == nullptr || !skeleton->HasData()) {
            dbg_csol->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", name, index);
            return Moved::kRefused;
        }
        for (int page = 0, n = skeleton->GetNumAtlasTextures(); page < n; ++page) {
            const int id = skeleton->GetAtlasTextureID(page);
            if (id == -1) {
                dbg_csol->Output("%s: spine sprite atlas texture not valid (sprite id %d)\n", name, index);
                // A page without a texture is reported and passed over; the pages after it are
                // still moved.
                continue;
            }
            // Pages are refreshed one by one, straight after each upload, because `group` is
            // overwritten by the next page.
            if (MoveTexture(id, prefetch, &group) && prefetch) RefreshGroup(group);
        }
        // This answer is given even when pages were moved. The texture work has been done by now,
        // but sprite_prefetch and sprite_flush still answer -1 for a skeleton, and the array forms
        // stop at it.
        return Moved::kRefused;
    }
    int last = -1;
    for (int frame = 0; frame < sprite->m_numFrames; ++frame) {
        // A frame's texture value has to be turned into a table index first. A negative index
        // means that the value names no texture, and the frame is skipped without a notice.
        const int texture = GR_Texture_IndexFromValue(sprite->GetTexture(frame));
        if (texture >= 0 && MoveTexture(texture, prefetch, &group) && prefetch) last = group;
    }
    // Frames share one refresh after the loop, made for the group of the last frame uploaded. When
    // no frame was uploaded `last` is still -1 and RefreshGroup does nothing.
    if (prefetch) RefreshGroup(last);
    return Moved::kBitmap;
}

// A missing sprite (its error suppressed) answers 0, a refused kind -1.
void MoveOne(RValue& result, const RValue* args, const char* name, bool prefetch) {
    // Graphics::Flush comes before the first texture is released. A prefetch takes no texture away
    // and goes without it.
    if (!prefetch) Graphics::Flush();
    const Moved moved = MoveSpriteTextures(name, SpriteIndexArg(args, true), prefetch);
    VXSetReal(&result, moved == Moved::kRefused ? -1 : 0);
}

// The walk over an array of sprites: missing ones are skipped, the first
// vector or skeleton sprite ends it with -1.
void MoveMany(RValue& result, const RValue* args, const char* name, bool prefetch) {
    // -1 is stored before the checks, so each early return below, including the one inside the
    // loop, leaves it as the answer. Only a walk that reaches the end replaces it.
    VXSetReal(&result, -1);
    if (!IsKind(args[0], VALUE_ARRAY) || args[0].pRefArray == nullptr) {
        dbg_csol->Output("%s: parameter should be array of sprite indices\n", name);
        return;
    }
    const RefDynamicArrayOfRValue* array = args[0].pRefArray;
    // An empty array may have no storage and is accepted: the loop does not run and the answer is
    // 0. Missing storage is an error only when the length says there are elements to read.
    if (array->length > 0 && array->m_Array == nullptr) {
        dbg_csol->Output("%s: array parameter invalid\n", name);
        return;
    }
    // One flush serves the whole array, ahead of the first release.
    if (!prefetch) Graphics::Flush();
    // The array's storage is handed to SpriteIndexArg as if it were an argument list, with i as
    // the position, so elements are read by the same rules as a direct sprite argument. Sprites
    // handled before a refused one stay moved: for a bitmap sprite followed by a vector one, the
    // bitmap's textures are moved and the answer is -1.
    for (int i = 0; i < array->length; ++i)
        if (MoveSpriteTextures(name, SpriteIndexArg(array->m_Array, true, i), prefetch) == Moved::kRefused) return;
    VXSetReal(&result, 0);
}

// ---- Nine-slice --------------------------------------------------------------------------

// The sprite of argument 0, or null after the not-found notice and -1.
CSprite* NineSliceSprite(RValue& result, const RValue* args) {
    CSprite* sprite = SpriteArgOrNotice(args);
    // On null the answer is already stored, so callers have only to return. On success the result
    // is left alone for the caller to fill.
    if (sprite == nullptr) VXSetReal(&result, -1);
    return sprite;
}

// ---- Fonts -------------------------------------------------------------------------------

// Both replacing built-ins: the font must exist, then the sprite (a plain
// integer), before `replace` (font, sprite) rebuilds the font; 1 or 0.
template <class Replace>
void ReplaceFont(RValue& result, const RValue* args, Replace replace) {
    // Failure is the starting answer, so both error exits below leave 0 behind them.
    VXSetReal(&result, 0);
    // The font is checked before the sprite is read. When neither exists, the script sees the font
    // error alone.
    const int font = VXGetRef(args, 0, kAssetRefTag + kAssetFont, Font_Number(), nullptr);
    if (!Font_Exists(font)) return VXErrorC("Trying to replace non-existing font.");
    const int sprite = VXGetInt32(args, 1);
    if (!Sprite_Exists(sprite)) return VXErrorC("Trying to replace font from non-existing sprite.");
    // `replace` runs at most once, during this call and after both checks, so the lambdas passed
    // in can capture the argument pointer and read the remaining arguments late.
    VXSetReal(&result, replace(font, sprite) ? 1 : 0);
}

}  // namespace

// Resolves argument 0 without raising an error for a missing sprite: the console gets the index
// that failed and the caller gets null, which it must test.
CSprite* SpriteArgOrNotice(const RValue* args) {
    const int index = SpriteIndexArg(args, true);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) dbg_csol->Output("Sprite id %d not found\n", index);
    return sprite;
}

// ---- Masks, alpha and the texture-page query ------------------------------------------------

void F_SpriteCollisionMask(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Every argument is read before the sprite is checked, so a badly typed one is met even when
    // the sprite turns out to be missing or to have no frames.
    const int index = SpriteIndexArg(args, true);
    CSprite* sprite = Sprite_Data(index);
    const bool separate = Positive(args, 1);
    const int mode = VXGetInt32(args, 2);
    tagVXRECT box{VXGetFloat(args, 3), VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6)};
    // Corners may come in either order: left 20 with right 4 becomes 4 to 20. Code after this
    // point can rely on left <= right and top <= bottom.
    if (box.bottom < box.top) std::swap(box.top, box.bottom);
    if (box.left > box.right) std::swap(box.left, box.right);
    const int kind = VXGetInt32(args, 7);
    const int tolerance = VXGetInt32(args, 8);
    // A missing or frameless sprite ends the call without an error, before any of its settings
    // change.
    if (sprite == nullptr || sprite->m_numFrames <= 0) return;

    if (sprite->m_type == SPRITE_TYPE_SKELETON) {
        // Both restrictions for skeletons are tested before the first setter, so a refused call
        // leaves the sprite as it was. Kind 4 is the one the messages call bboxkind_spine.
        if (mode != SPRITE_BBOX_FULL && mode != SPRITE_BBOX_MANUAL)
            return VXErrorC(
                "sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine sprites");
        if (kind != SPRITE_MASKKIND_RECTANGLE && kind != 4)
            return VXErrorC(
                "sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites");
        sprite->SetBoundingBoxMode(mode);
        sprite->SetBoundingBox(box);
        // The box is computed after the mode and the manual box are stored; computed earlier, it
        // could not take this call's values into account.
        sprite->ComputeBoundingBox();
        sprite->m_colCheck = kind == 4 ? SPRITE_MASK_SKELETON : SPRITE_MASK_BOX;
    } else if (sprite->m_type == SPRITE_TYPE_BITMAP) {
        if (kind == 4) return VXErrorC("sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites");
        // Anything but a rectangle is checked as a precise mask. The exact shape is not lost,
        // since `kind` itself is passed on to ComputeMask below.
        sprite->m_colCheck = kind == SPRITE_MASKKIND_RECTANGLE ? SPRITE_MASK_BOX : SPRITE_MASK_PRECISE;
        // The tolerance goes in the alpha byte, the form the mask builder compares.
        sprite->ComputeMask(separate, mode, box, kind, uint32_t(tolerance) << 24);
    } else {
        return VXErrorC("sprite_collision_mask: not supported for this sprite type");
    }
    // Reached only after a mask change went through, as the refusals above return first. A new
    // branch that alters the mask must also end up here.
    MarkInstancesAsDirty(index);
}

void F_SpriteGetTPE(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SpriteIndexArg(args, true);
    VXSetReal(&result, 0);
    if (!IsKind(args[1], VALUE_REAL)) VXError("%s argument %d should be a Real!", "sprite_get_tpe", 2);
}

void F_SpriteSetAlphaFromSprite(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Both sprites are looked up before either is tested, and a missing one ends the call
    // silently. Passing a sprite that is not a bitmap is an error, with the destination tested
    // first, and skeletons fall under it as well although the text speaks of vector sprites.
    CSprite* destination = Sprite_Data(SpriteIndexArg(args, true));
    CSprite* source = Sprite_Data(SpriteIndexArg(args, true, 1));
    if (destination == nullptr || source == nullptr) return;
    if (destination->m_type != SPRITE_TYPE_BITMAP)
        return VXErrorC(
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    if (source->m_type != SPRITE_TYPE_BITMAP)
        return VXErrorC("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                        "transparency from is a vector sprite");
    destination->SetAlphaFromSprite(source);
}

// ---- Loading -----------------------------------------------------------------------------

void F_SpriteAdd(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The slot index Sprite_Add answers is wrapped in a sprite reference rather than returned as a
    // plain number.
    VXSetRef(&result, kSpriteRefTag,
             Sprite_Add(VXGetString(args, 0), VXGetInt32(args, 1), false, Positive(args, 2), Positive(args, 3), false,
                        VXGetInt32(args, 4), VXGetInt32(args, 5), false));
}

void F_SpriteAddExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetRef(&result, kSpriteRefTag,
             Sprite_Add_Async(VXGetString(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3),
                              VXGetBool(args, 4)));
}

// A loaded replacement answers the reference with index 1, a failed one 0.
void F_SpriteReplace(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // A sprite that does not exist leaves this -1, which keeps that case apart from a file that
    // failed to load, answered with 0.
    VXSetRef(&result, kSpriteRefTag, -1);
    const int index = SpriteIndexArg(args, true);
    if (!Sprite_Exists(index)) return;
    const bool loaded = Sprite_Replace(index, VXGetString(args, 1), VXGetInt32(args, 2), true, Positive(args, 3),
                                       Positive(args, 4), true, VXGetInt32(args, 5), VXGetInt32(args, 6));
    VXSetRef(&result, kSpriteRefTag, loaded ? 1 : 0);
}

// A sprite slot is taken before the surface is read: a surface that gives
// no pixels leaves it empty.
void F_SpriteCreateFromSurface(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetRef(&result, kSpriteRefTag, -1);
    const int x = VXGetInt32(args, 1), y = VXGetInt32(args, 2), w = VXGetInt32(args, 3), h = VXGetInt32(args, 4);
    // An empty area is refused before a slot is taken, so this exit answers -1 and adds no sprite.
    if (w < 1 || h < 1) return;
    const int index = Sprite_AddEmpty(nullptr);
    VXSetRef(&result, kSpriteRefTag, index);
    const int surface = VXGetRef(args, 0, kSurfaceTag, 0, nullptr, true);
    // The captured bitmap belongs to this function and is freed on each way out, so the sprite is
    // given a plain pointer for the length of the call.
    std::unique_ptr<IBitmap> bitmap(GR_Surface_Screenshot_Part(surface, x, y, w, h));
    CSprite* sprite = Sprite_Data(index);
    if (!bitmap || sprite == nullptr) return;
    // One number drives two flags, `remove > 0` and `remove < 1`. 0 gives false and true, 1 gives
    // true and false, and a fraction such as 0.5 sets both. It is therefore kept as a real:
    // rounding it would lose the middle case.
    const double remove = VXGetReal(args, 5);
    sprite->CreateFromBitmap(bitmap.get(), true, remove > 0, Positive(args, 6), false, VXGetInt32(args, 7),
                             VXGetInt32(args, 8), remove < 1);
}

void F_SpriteAddFromSurface(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CSprite* sprite = Sprite_Data(SpriteIndexArg(args, true));
    if (sprite == nullptr) return;
    if (sprite->m_type != SPRITE_TYPE_BITMAP) return VXErrorC("sprite_add_from_surface: not supported with vector sprites");
    // New frames are added to sprites that hold bitmaps of their own. A sprite without them is
    // refused before the surface is read.
    if (sprite->m_numBitmaps <= 0 || sprite->m_ppBitmaps == nullptr)
        return VXErrorC("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    const int surface = VXGetRef(args, 1, kSurfaceTag, 0, nullptr, true);
    std::unique_ptr<IBitmap> bitmap(GR_Surface_Screenshot_Part(surface, VXGetInt32(args, 2), VXGetInt32(args, 3),
                                                               VXGetInt32(args, 4), VXGetInt32(args, 5)));
    if (!bitmap) return;
    // Read as in F_SpriteCreateFromSurface: a value strictly between 0 and 1 turns both flags on.
    const double remove = VXGetReal(args, 6);
    sprite->AddFromBitmap(bitmap.get(), remove > 0, Positive(args, 7), remove < 1);
}

// ---- Saving ------------------------------------------------------------------------------

// The frame at the sprite's size; a copy of another size gives its overlap
// on opaque black.
void F_SpriteSave(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CSprite* sprite = Sprite_Data(SpriteIndexArg(args, true));
    if (sprite == nullptr) return;
    if (sprite->m_type != SPRITE_TYPE_BITMAP) return VXErrorC("sprite_save: not supported for vector sprites");
    const int frame = VXGetInt32(args, 1);
    const char* file = VXGetString(args, 2);
    // GetBitmap32 hands over a bitmap that this function must free. The lock below lives inside
    // its lifetime: the pixels are unlocked at the end, and only then does the pointer delete the
    // bitmap.
    std::unique_ptr<IBitmap> copy(sprite->GetBitmap32(frame));
    int stride = 0;
    void* bits = copy ? copy->LockBits(0, nullptr, &stride) : nullptr;
    if (bits == nullptr) {
        dbg_csol->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    const int w = sprite->m_width, h = sprite->m_height, bw = copy->GetWidth(), bh = copy->GetHeight();
    const auto* pixels = static_cast<const uint32_t*>(bits);
    // Pixels go straight to the writer only if the size matches and the rows have no padding. A
    // frame 100 wide needs a stride of 400 bytes; with 512 it takes the canvas path, where 512 / 4
    // = 128 becomes the row distance in pixels.
    if (bw == w && bh == h && int64_t(stride) == int64_t(w) * 4) {
        WritePNG32(file, pixels, w, h, -1);
    } else if (auto canvas = Canvas(w, h, "sprite_save")) {
        CopyOverlap(canvas->data(), w, 0, w, h, pixels, stride / 4, bw, bh);
        WritePNG32(file, canvas->data(), w, h, -1);
    }
    copy->UnlockBits(bits);
}

// Frame i at x = i x width; a frame bitmap of another size gives only its
// overlap with its cell.
void F_SpriteSaveStrip(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CSprite* sprite = Sprite_Data(SpriteIndexArg(args, true));
    const char* file = VXGetString(args, 1);
    if (sprite == nullptr || file == nullptr) return;
    if (sprite->m_type != SPRITE_TYPE_BITMAP) return VXErrorC("sprite_save_strip: not supported for vector sprites");
    const int frames = sprite->m_numFrames, w = sprite->m_width, h = sprite->m_height;
    if (frames <= 0) return;
    // The multiplication is done in 64 bits so that Canvas sees the true width and can refuse it.
    // Once it has accepted, `frames * w` fits an int for the writer below.
    auto canvas = Canvas(int64_t(frames) * w, h, "sprite_save_strip");
    if (!canvas) return;
    for (int i = 0; i < frames; ++i) {
        // Frames are read from the sprite's own bitmaps, not copied as in F_SpriteSave, so there
        // is nothing to unlock or free. An index past m_numBitmaps counts as a missing frame.
        const CBitmap32* bitmap = sprite->m_ppBitmaps && i < sprite->m_numBitmaps ? sprite->m_ppBitmaps[i] : nullptr;
        int length = 0;
        uint32_t* pixels = nullptr;
        if (bitmap) bitmap->GetData(&length, &pixels);
        // One missing frame gives up the whole strip. The file is written after the loop, so no
        // partial image is left behind.
        if (pixels == nullptr) {
            dbg_csol->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        // Four frames of width 32 make a canvas 128 wide, with frame 2 starting at column 64. The
        // bitmap's width is passed twice, as its row distance and as its extent, because these
        // rows are packed.
        CopyOverlap(canvas->data(), int64_t(frames) * w, int64_t(i) * w, w, h, pixels, bitmap->GetWidth(),
                    bitmap->GetWidth(), bitmap->GetHeight());
    }
    WritePNG32(file, canvas->data(), frames * w, h, -1);
}

// ---- Moving textures ---------------------------------------------------------------------

void F_SpritePrefetch(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    MoveOne(result, args, "sprite_prefetch", true);
}
void F_SpriteFlush(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    MoveOne(result, args, "sprite_flush", false);
}
void F_SpritePrefetchMulti(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    MoveMany(result, args, "sprite_prefetch_multi", true);
}
void F_SpriteFlushMulti(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    MoveMany(result, args, "sprite_flush_multi", false);
}

// ---- Nine-slice --------------------------------------------------------------------------

// The same object on every call: changing its members changes the sprite.
void F_SpriteGetNineslice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1) return VXErrorC("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    CSprite* sprite = NineSliceSprite(result, args);
    if (sprite == nullptr) return;
    // A sprite without nine-slice data gets one with default settings on the first request, and it
    // is stored in the sprite. Returning an unattached object instead would let a script's changes
    // go nowhere.
    if (sprite->m_pNineSlice == nullptr) sprite->Set_NineSliceData(NineSlice_Create(SNineSliceSettings{}));
    VXSetObject(&result, NineSlice_Object(sprite->m_pNineSlice));
}

// A nine-slice struct is attached; a plain -1 detaches.
void F_SpriteSetNineslice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 2)
        return VXErrorC("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    // The answer stays -1 whether or not the call succeeds, so a script cannot read success from
    // it.
    VXSetReal(&result, -1);
    CSprite* sprite = NineSliceSprite(result, args);
    if (sprite == nullptr) return;
    const RValue& value = args[1];
    if (IsKind(value, VALUE_OBJECT)) {
        // An object of another kind, or a null one, skips the number test and goes on to the
        // notice; the sprite keeps the data it had.
        if (value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_NINESLICE) {
            sprite->Set_NineSliceData(static_cast<CNineSliceData*>(value.pObj));
            return;
        }
    } else if (const double d = VXGetRealNoErr(args, 1); d > -2 && d <= -1) {
        sprite->Set_NineSliceData(nullptr);
        return;
    }
    dbg_csol->Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}

void F_SpriteNinesliceCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // This object belongs to no sprite yet; it has an effect on drawing a sprite only after
    // sprite_set_nineslice attaches it.
    VXSetObject(&result, NineSlice_Object(NineSlice_Create(SNineSliceSettings{})));
}

// ---- Fonts from sprites -------------------------------------------------------------------

void F_FontReplaceSprite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // ReplaceFont covers arguments 0 and 1. The lambda reads 2 to 4, and does so only once the
    // font and the sprite are known to exist.
    ReplaceFont(result, args, [args](int font, int sprite) {
        return Font_ReplaceSprite(font, sprite, VXGetInt32(args, 2), VXGetBool(args, 3), VXGetInt32(args, 4));
    });
}

void F_FontReplaceSpriteExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Differs from F_FontReplaceSprite in argument 2, which is read here as a string instead of an
    // integer.
    ReplaceFont(result, args, [args](int font, int sprite) {
        return Font_ReplaceSpriteExt(font, sprite, VXGetString(args, 2), VXGetBool(args, 3), VXGetInt32(args, 4));
    });
}
