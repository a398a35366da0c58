// texturegroup_add / texturegroup_delete: groups of texture pages made by
// script and the sprites their definitions lay out.
#include "runtime/draw/scene/texture_group_add.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/io/file_layer.h"
#include "runtime/json/json.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/sequence/sequence.h"

// Holds the latest message only, since Report overwrites it; F_TextureGroup_Add raises it as a
// script error when the definition is refused.
std::string g_TEXGROUPADD_InitError;

namespace {

// ---- definition keys ----------------------------------------------------------------

// clang-format off
enum EKey : int {
    // Must keep the order of kKeyNames. The four bbox keys must also stay adjacent in the order
    // left, top, right, bottom, because ReadSpriteMember subtracts kBBoxLeft from them to get an
    // array index.
    kSprites, kFrames, kWidth, kHeight, kXOffset, kYOffset, kTp, kX, kY, kW, kH, kXOffsetFrame, kYOffsetFrame,
    kCropWidth, kCropHeight, kOriginalWidth, kOriginalHeight, kTexture, kBBoxLeft, kBBoxTop, kBBoxRight,
    kBBoxBottom, kFrameSpeed, kFrameType, kRotatedBounds, kNineSlice, kLeft, kRight, kTop, kBottom,
    kTileModeLeft, kTileModeRight, kTileModeTop, kTileModeBottom, kTileModeCentre, kMessages, kFrame, kMessage,
    kDuration, kImageIndex, kFrameInfo, kCollisionMask, kCollisionMasks, kBBoxKind, kKeyCount
};
// The spellings scripts use. A surplus name does not compile, but a forgotten one leaves a null
// pointer at the end, which TEXGROUPADD_InitHashes would pass on as a name.
constexpr const char* kKeyNames[kKeyCount] = {
    "sprites", "frames", "width", "height", "xoffset", "yoffset", "tp", "x", "y", "w", "h", "x_offset",
    "y_offset", "crop_width", "crop_height", "original_width", "original_height", "texture", "bbox_left",
    "bbox_top", "bbox_right", "bbox_bottom", "frame_speed", "frame_type", "rotated_bounds", "nineslice", "left",
    "right", "top", "bottom", "tilemode_left", "tilemode_right", "tilemode_top", "tilemode_bottom",
    "tilemode_centre", "messages", "frame", "message", "duration", "image_index", "frame_info", "collision_mask",
    "collision_masks", "bbox_kind"};
// clang-format on

// Slot of each key; the first stays -1 until resolved.
int g_KeySlots[kKeyCount] = {-1};
// The reverse of g_KeySlots: struct members are stored by slot, so this lets the readers switch on
// a key instead of comparing strings.
std::unordered_map<int, int> g_KeyOfSlot;

// Returns -1 for a slot that is no definition key, which lands in the readers' default branches
// and is reported there.
int KeyOf(int slot) {
    const auto it = g_KeyOfSlot.find(slot);
    return it != g_KeyOfSlot.end() ? it->second : -1;
}

// ---- values ----------------------------------------------------------------------------

VXObjectBase* StructOf(const RValue* v) {
    // The kind is tested before pObj is read, since the value's payload means an object only for
    // that kind. Instances are refused on the next line, so only other objects count as structs.
    if (v == nullptr || KindOf(v) != VALUE_OBJECT || v->pObj == nullptr) return nullptr;
    return v->pObj->m_kind != OBJECT_KIND_INSTANCE ? v->pObj : nullptr;
}

// Accepts null and passes it on, which lets ReadSpriteMember wrap it directly around ArrayMember.
RefDynamicArrayOfRValue* ArrayOf(const RValue* v) {
    return v != nullptr && KindOf(v) == VALUE_ARRAY ? v->pRefArray : nullptr;
}

// Visits (key, slot, cell) of every occupied member, in table order; false
// when the value is no struct with a member table.
template <class F>
bool WalkMembers(const RValue* v, F&& visit) {
    const VXObjectBase* obj = StructOf(v);
    if (obj == nullptr || obj->m_vxvarsMap == nullptr) return false;
    obj->m_vxvarsMap->ForEach([&](int slot, RValue* cell) {
        // Unset cells are passed over, so a member without a value neither overrides a default nor
        // counts as an unknown key.
        if (cell != nullptr && KindOf(cell) != VALUE_UNSET) visit(KeyOf(slot), slot, cell);
    });
    return true;
}

// The struct elements of an array, in order (other elements skipped).
void StructElements(const RValue* v, std::vector<const RValue*>& out) {
    // Skipped elements leave no gap: an array holding a struct, a number and a struct gives two
    // entries, and for frames that means images 0 and 1. The pointers lead into the array itself,
    // so it must outlive the list.
    const RefDynamicArrayOfRValue* a = ArrayOf(v);
    for (int i = 0; a != nullptr && i < a->length; ++i)
        if (StructOf(&a->m_Array[i]) != nullptr) out.push_back(&a->m_Array[i]);
}

// The script getters take an argument list and an index, so a single value is read as a list of
// one at index 0.
int32_t Int(const RValue* v) { return VXGetInt32(v, 0); }
float Float(const RValue* v) { return float(VXGetReal(v, 0)); }
// Keeps the low 16 bits, the width of a page entry's numbers: 40000 becomes -25536.
int16_t Short(const RValue* v) { return int16_t(Int(v)); }

// ---- problems -----------------------------------------------------------------------------

void Report(const std::string& text) {
    // The text goes in as an argument, not as the format, because sprite names and keys may hold
    // percent signs.
    dbg_csol->Output("%s\n", text.c_str());
    g_TEXGROUPADD_InitError = text;
}

// A null name becomes an empty pair of quotes; joining a null pointer to a std::string would be
// undefined.
std::string Quoted(const char* text) { return std::string("\"") + (text != nullptr ? text : "") + "\""; }

// Turns the slot back into its spelling, so the message shows the key as the script wrote it.
void ReportUnknown(const char* what, int slot, const char* name) {
    Report(std::string("unknown ") + what + " definition key " + Quoted(Code_Variable_Find_Name(-1, slot)) +
           " for sprite " + Quoted(name));
}

// Gives, for example: sprite "hero" frames entry should be an array.
void ReportShape(const char* name, const char* entry, const char* shape) {
    Report("sprite " + Quoted(name) + " " + entry + " entry should be " + shape);
}

// ---- sprite definition ---------------------------------------------------------------------

struct SNineSlice {
    // Set when the definition's nineslice value could be walked as a struct; without it the sprite
    // gets no nine-slice data. Margins that are not given stay at -1.
    bool enabled = false;
    int32_t left = -1, right = -1, top = -1, bottom = -1;
    int32_t tileModeLeft = 0, tileModeRight = 0, tileModeBottom = 0, tileModeTop = 0, tileModeCentre = 0;
};

struct SFrameInfo {
    double frame = 0, duration = 0;
    int32_t imageIndex = 0;
};

struct SMessage {
    double frame = 0;
    std::string message;
};

// A sprite definition's members after the walk.
struct SSpriteDefinition {
    // Pointers into the script's definition, not copies: the definition has to stay alive until
    // the sprite is finished.
    std::vector<const RValue*> frames, messages, frameInfo, masks;
    const RValue* nineSlice = nullptr;
    int32_t width = -1, height = -1, xOffset = 0, yOffset = 0;
    // Separate flags are needed because 0 and negative numbers are valid sides, so no value of
    // bbox itself could mean "not given".
    bool bboxSet[4] = {false, false, false, false};  // left, top, right, bottom
    float bbox[4] = {0, 0, 0, 0};
    float frameSpeed = 30;
    int32_t frameType = 0;
    bool rotatedBounds = false;
    // -1 means no kind was given: SetMaskData then fills masks if there are any and otherwise
    // leaves the sprite's mask alone.
    int32_t bboxKind = -1;
};

// The array a member must be, reporting `entry` when it is not.
const RValue* ArrayMember(const RValue* cell, const char* name, const char* entry) {
    if (ArrayOf(cell) != nullptr) return cell;
    ReportShape(name, entry, "an array");
    return nullptr;
}

// Takes one member at a time in table order. A member of the wrong shape is reported and its
// default stays, so the sprite is still made from the rest.
void ReadSpriteMember(SSpriteDefinition& d, int key, int slot, const RValue* cell, const char* name) {
    switch (key) {
    case kFrames:
        if (ArrayMember(cell, name, "frames")) StructElements(cell, d.frames);
        break;
    case kMessages:
        if (ArrayMember(cell, name, "messages")) StructElements(cell, d.messages);
        break;
    case kFrameInfo:
        if (ArrayMember(cell, name, "frame_info")) StructElements(cell, d.frameInfo);
        break;
    case kCollisionMask:
        // A single mask is the byte array itself, while collision_masks is an array of such
        // arrays. Both append to the same list, so SetMaskData sees one form.
        if (ArrayMember(cell, name, "collision_mask")) d.masks.push_back(cell);
        break;
    case kCollisionMasks:
        if (const RefDynamicArrayOfRValue* a = ArrayOf(ArrayMember(cell, name, "collision_masks"))) {
            for (int i = 0; i < a->length; ++i) {
                if (ArrayOf(&a->m_Array[i]) != nullptr)
                    d.masks.push_back(&a->m_Array[i]);
                else
                    Report("sprite " + Quoted(name) + " collision_masks element " + std::to_string(i) +
                           " should be an array");
            }
        }
        break;
    case kNineSlice:
        if (StructOf(cell) != nullptr)
            d.nineSlice = cell;
        else
            ReportShape(name, "nineslice", "a struct");
        break;
    case kWidth:
        d.width = Int(cell);
        break;
    case kHeight:
        d.height = Int(cell);
        break;
    case kXOffset:
        d.xOffset = Int(cell);
        break;
    case kYOffset:
        d.yOffset = Int(cell);
        break;
    case kBBoxLeft:
    case kBBoxTop:
    case kBBoxRight:
    case kBBoxBottom:
        // The key's distance from kBBoxLeft is the side's index: kBBoxRight gives 2.
        d.bboxSet[key - kBBoxLeft] = true;
        d.bbox[key - kBBoxLeft] = Float(cell);
        break;
    case kFrameSpeed:
        d.frameSpeed = Float(cell);
        break;
    case kFrameType:
        d.frameType = Int(cell);
        break;
    case kRotatedBounds:
        d.rotatedBounds = VXGetBool(cell, 0);
        break;
    case kBBoxKind:
        d.bboxKind = Int(cell);
        break;
    default:
        ReportUnknown("sprite", slot, name);
    }
}

// The record-filling readers below take the group and two numbers as the
// frame reader does; they do not use them.
void TEXGROUPADD_Init_NineSliceFromStruct(SNineSlice* out, const RValue* v, const STextureGroupInfo*, int, int,
                                          const char* name) {
    SNineSlice& n = *out;
    // The walk's result is the switch: a struct with a member table enables nine-slicing even when
    // it sets no margin.
    n.enabled = WalkMembers(v, [&](int key, int slot, const RValue* cell) {
        switch (key) {
        case kLeft:
            n.left = Int(cell);
            break;
        case kRight:
            n.right = Int(cell);
            break;
        case kTop:
            n.top = Int(cell);
            break;
        case kBottom:
            n.bottom = Int(cell);
            break;
        case kTileModeLeft:
            n.tileModeLeft = Int(cell);
            break;
        case kTileModeRight:
            n.tileModeRight = Int(cell);
            break;
        case kTileModeTop:
            n.tileModeTop = Int(cell);
            break;
        case kTileModeBottom:
            n.tileModeBottom = Int(cell);
            break;
        case kTileModeCentre:
            n.tileModeCentre = Int(cell);
            break;
        default:
            ReportUnknown("nineslice", slot, name);
        }
    });
}

void TEXGROUPADD_Init_MessagesFromStruct(SMessage* out, const RValue* v, const STextureGroupInfo*, int, int,
                                         const char* name) {
    // A message without a frame lands on frame 0, and one without text stays empty; both are kept.
    SMessage& m = *out;
    WalkMembers(v, [&](int key, int slot, const RValue* cell) {
        if (key == kFrame)
            m.frame = VXGetReal(cell, 0);
        else if (key == kMessage)
            m.message = VXGetString(cell, 0);
        else
            ReportUnknown("broadcast message", slot, name);
    });
}

void TEXGROUPADD_Init_FrameInfoFromStruct(SFrameInfo* out, const RValue* v, const STextureGroupInfo*, int, int,
                                          const char* name) {
    // Members left out stay 0, so an entry without a duration gives a keyframe of length 0.
    SFrameInfo& f = *out;
    WalkMembers(v, [&](int key, int slot, const RValue* cell) {
        if (key == kFrame)
            f.frame = VXGetReal(cell, 0);
        else if (key == kDuration)
            f.duration = VXGetReal(cell, 0);
        else if (key == kImageIndex)
            f.imageIndex = Int(cell);
        else
            ReportUnknown("frame info", slot, name);
    });
}

// One keyframe of a key at channel 0 into the store; a keyframe at a frame
// the store holds already is dropped with its key.
template <class K>
void AddOneKeyKeyframe(sequences::CKeyFrameStore<K>* store, float frame, float length, K* key) {
    typename sequences::CKeyFrameStore<K>::ChannelMap channels;
    channels[0] = key;
    store->AddKeyframeCommon(frame, length, false, false, channels);
}

// The sprite's sequence: its message keyframes (runs of equal frames make
// one) and its sprite-frames track, the keys of its frame timing or one
// frame a key.
sequences::CSequence* BuildSequence(const CSprite& sprite, const std::vector<SMessage>& messages,
                                    const std::vector<SFrameInfo>& frameInfo) {
    using namespace sequences;
    // Copies speed, origin, size and frame count from the sprite, so these must be set before the
    // call.
    auto* s = new CSequence();
    s->m_loopMode = eSLM_Loop;
    s->m_playbackSpeed = sprite.m_playbackSpeed;
    s->m_playbackSpeedType = sprite.m_playbackSpeedType;
    // One unit of sequence time is one frame: a sprite of 4 frames gives a length of 4.
    s->m_length = float(sprite.m_numFrames);
    s->m_xorigin = float(sprite.m_xOrigin);
    s->m_yorigin = float(sprite.m_yOrigin);
    s->m_volume = 1;
    s->m_width = float(sprite.m_width);
    s->m_height = float(sprite.m_height);
    // The outer loop does not advance i; the inner one does, past a whole run of equal frames.
    // Messages at frames 0, 0 and 2 give two keys, the first with two messages. Only neighbours
    // are joined.
    for (size_t i = 0; i < messages.size();) {
        auto* key = new CMessageEventKey();
        const double frame = messages[i].frame;
        // The channel is the frame with its fraction cut off, while the keyframe keeps it: frame
        // 2.5 uses channel 2 at time 2.5.
        key->m_channel = int32_t(frame);
        for (; i < messages.size() && messages[i].frame == frame; ++i)
            key->m_messages.emplace_back(messages[i].message);
        AddOneKeyKeyframe(s->m_pMessageEventKeyframes, float(frame), 0.0f, key);
    }
    auto* frames = new CSequenceSpriteFramesTrack();
    auto frameKey = [&](float frame, float length, int32_t image) {
        auto* key = new CSpriteFramesTrackKey();
        key->m_channel = 0;
        key->m_imageIndex = image;
        AddOneKeyKeyframe(frames->m_pKeyframeStore.get(), frame, length, key);
    };
    // Given timing replaces the default entirely. Without it image i is shown at time i for one
    // unit, so 3 frames make keys at 0, 1 and 2.
    if (!frameInfo.empty()) {
        for (const SFrameInfo& f : frameInfo) frameKey(float(f.frame), float(f.duration), f.imageIndex);
    } else {
        for (int i = 0; i < sprite.m_numFrames; ++i) frameKey(float(i), 1.0f, i);
    }
    s->AddTrack(frames, false);
    return s;
}

// The box of the definition: unset sides from the size, then ordered.
tagVXRECT BoundingBox(const SSpriteDefinition& d) {
    // Sides are inclusive, hence the -1: a 64 x 32 sprite with no sides set gets 0, 0, 63, 31. The
    // subtraction is done in 64 bits so that the smallest int cannot overflow. Swapped sides are
    // put in order, so left 20 and right 5 become 5 and 20.
    const float left = d.bboxSet[0] ? d.bbox[0] : 0.0f;
    const float top = d.bboxSet[1] ? d.bbox[1] : 0.0f;
    const float right = d.bboxSet[2] ? d.bbox[2] : float(int64_t(d.width) - 1);
    const float bottom = d.bboxSet[3] ? d.bbox[3] : float(int64_t(d.height) - 1);
    return tagVXRECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// The copy includes the terminator and lives in KV_ALLOC memory, so it must be released with
// KV_FREE. The text must not be null.
char* CopyText(const char* text) {
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(KV_ALLOC(n));
    std::memcpy(copy, text, n);
    return copy;
}

// ---- masks --------------------------------------------------------------------------------

constexpr int64_t kLargestMaskSide = 0x7FFF;  // sprite sizes are 16-bit

// Whole pixels of a box side (the float truncated), -1 when not finite or
// beyond the sprite range.
int64_t MaskSide(float extent) {
    // Must come before the cast, because converting a NaN or an out-of-range float to an integer
    // is undefined. 32767.9 still gives 32767, while 32768 is refused.
    if (!std::isfinite(extent) || extent >= float(kLargestMaskSide + 1)) return -1;
    // Extents of -1 or less count as empty, as does a fraction such as -0.5, which truncates to 0.
    return extent > -1.0f ? int64_t(extent) : 0;
}

void MaskSizeProblem(int i, const char* name, int64_t expected, int64_t got) {
    Report("error unexpected size of mask " + std::to_string(i) + " for sprite " + Quoted(name) + " expected " +
           std::to_string(expected) + " got " + std::to_string(got));
}

// Fills the single mask with an ellipse (2) or diamond (3) in the box.
void ShapeMask(const tagVXRECT& box, int kind, int64_t stride, uint8_t* mask, int size) {
    // The centre lies between the inclusive sides and the radii gain half a pixel so that edge
    // pixels can fall inside. For sides 0 to 9 the centre is 4.5 and the radius 5: pixel 0 lies at
    // -0.9, inside on the middle rows, while the corner gives 0.81 + 0.81 and stays outside the
    // ellipse.
    const float cx = (box.left + box.right) / 2.0f, cy = (box.top + box.bottom) / 2.0f;
    const float rx = cx - box.left + 0.5f, ry = cy - box.top + 0.5f;
    const int top = int(box.top), bottom = int(box.bottom), left = int(box.left), right = int(box.right);
    // Written as "not greater than 0" so that a NaN radius also stops here; a plain "less or
    // equal" test would let it through.
    if (top > bottom || !(rx > 0.0f) || !(ry > 0.0f)) return;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const float dx = (float(x) - cx) / rx, dy = (float(y) - cy) / ry;
            const bool inside = kind == 2 ? dx * dx + dy * dy < 1.0f : std::fabs(dx) + std::fabs(dy) < 1.0f;
            // Mask bits count from the box's corner, not the sprite's: with the box starting at x
            // 10, pixel 12 sets bit 2 of its row.
            if (inside)
                CSprite::SetColMaskBit(int(float(x) - box.left), int(float(y) - box.top), int(stride), mask, size);
        }
    }
}

}  // namespace

// ---- public -----------------------------------------------------------------------------------

void TEXGROUPADD_InitHashes() {
    // The first slot doubles as the "already resolved" mark, so repeated calls cost one
    // comparison.
    if (g_KeySlots[0] != -1) return;
    g_KeyOfSlot.clear();
    for (int k = 0; k < kKeyCount; ++k) {
        // The lookup allocates a slot for a name that has none, so a key is known here even if no
        // script has used it yet.
        g_KeySlots[k] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, kKeyNames[k]);
        g_KeyOfSlot[g_KeySlots[k]] = k;
    }
}

// Resetting the first slot is enough to make the next TEXGROUPADD_InitHashes resolve everything
// again; the other slots are overwritten then. Until that call KeyOf finds nothing.
void TEXGROUPADD_ForgetHashes() {
    g_KeySlots[0] = -1;
    g_KeyOfSlot.clear();
}

void TEXGROUPADD_Init_TPEFromStruct(VXTPageEntry* entry, const RValue* frame, const STextureGroupInfo* group, int width,
                                    int height, const char* name) {
    // A frame with no members covers the whole sprite at the corner of the group's first texture:
    // for a 32 x 16 sprite, its own, crop and original sizes all start as 32 x 16. The page is -1
    // when the group has no textures.
    const int16_t w = int16_t(width), h = int16_t(height);
    const int16_t first = int16_t(group != nullptr && group->m_numTextures > 0 ? group->m_pTextures[0] : -1);
    *entry = VXTPageEntry{0, 0, w, h, 0, 0, w, h, w, h, first};
    WalkMembers(frame, [&](int key, int slot, const RValue* cell) {
        switch (key) {
        case kTp: {
            // Here tp is a position in the group's own list, translated to a texture number.
            // Outside the list it is reported and the page set so far stays.
            const int32_t tp = Int(cell);
            const int count = group != nullptr ? group->m_numTextures : 0;
            if (tp >= 0 && tp < count)
                entry->texturePage = int16_t(group->m_pTextures[tp]);
            else
                Report("sprite " + Quoted(name) + " frame tp " + std::to_string(tp) + " is outside the group's " +
                       std::to_string(count) + " textures");
            break;
        }
        case kTexture:
            // Unlike tp, this is the texture number itself. If a frame has both, the member
            // visited later wins.
            entry->texturePage = Short(cell);
            break;
        case kX:
            entry->x = Short(cell);
            break;
        case kY:
            entry->y = Short(cell);
            break;
        case kW:
            entry->w = Short(cell);
            break;
        case kH:
            entry->h = Short(cell);
            break;
        case kXOffsetFrame:
            // These are the frame's x_offset and y_offset, spelled with an underscore; the
            // sprite's xoffset and yoffset set its origin instead.
            entry->xOffset = Short(cell);
            break;
        case kYOffsetFrame:
            entry->yOffset = Short(cell);
            break;
        case kCropWidth:
            entry->cropWidth = Short(cell);
            break;
        case kCropHeight:
            entry->cropHeight = Short(cell);
            break;
        case kOriginalWidth:
            entry->originalWidth = Short(cell);
            break;
        case kOriginalHeight:
            entry->originalHeight = Short(cell);
            break;
        default:
            ReportUnknown("frame", slot, name);
        }
    });
}

// Relies on the sprite's box and frame count, so both must be set first. The elements of masks
// must be arrays, as ReadSpriteMember makes sure; they are read without another check.
void SetMaskData(CSprite* sprite, const char* name, const std::vector<const RValue*>& masks, int kind) {
    if (kind < 0 && masks.empty()) return;
    const tagVXRECT box = sprite->m_bbox;
    // The box's sides are inclusive, so 1 is added: left 0 and right 31 make 32 pixels.
    const int64_t width = MaskSide(box.right - box.left + 1), rows = MaskSide(box.bottom - box.top + 1);
    if (width < 0 || rows < 0) {
        // No mask of that size: say so with the size it would need.
        const double bytes =
            std::floor((double(box.right) - box.left + 8) / 8) * std::floor(double(box.bottom) - box.top + 1);
        const RefDynamicArrayOfRValue* first = masks.empty() ? nullptr : ArrayOf(masks[0]);
        // The cap keeps the number inside the 64-bit range so that the cast is defined; a size
        // that is not finite is reported as -1.
        MaskSizeProblem(0, name, std::isfinite(bytes) ? int64_t(std::min(bytes, 9.2e18)) : -1,
                        first != nullptr ? first->length : 0);
        return;
    }
    // Rows are padded to whole bytes: 10 pixels take 2 bytes, so 5 rows take 10 bytes.
    const int64_t stride = (width + 7) / 8, size = stride * rows;
    // An empty box returns before FreeMask, so the sprite keeps whatever mask it had.
    if (size == 0) return;
    const int64_t given = int64_t(masks.size());
    // One mask a frame needs at least two arrays and kind -1 or 0; otherwise all frames share one.
    // Three arrays for 4 frames still make 4 masks, the last one clear, and the mismatch is
    // reported.
    const int count = (kind == -1 || kind == 0) && given >= 2 ? std::max(sprite->m_numFrames, 0) : 1;
    // Must run before m_pMasks is replaced below, since the old masks can be reached only through
    // the sprite.
    sprite->FreeMask();
    sprite->m_maskPerFrame = count >= 2;
    sprite->m_pMasks = new CMask[size_t(std::max(count, 1))];
    for (int i = 0; i < count; ++i) {
        sprite->m_pMasks[i].size = int32_t(size);
        // The empty parentheses zero the bytes, so whatever the arrays or shapes do not fill
        // counts as no collision.
        sprite->m_pMasks[i].pMask = new uint8_t[size_t(size)]();
    }
    sprite->m_numMasks = count;
    sprite->m_ownMasks = true;
    switch (kind) {
    case -1:
    case 0:
        if (given != count)
            Report("error unexpected number of masks for sprite " + Quoted(name) + " expected " +
                   std::to_string(count) + " got " + std::to_string(given));
        // The smaller number bounds the loop: surplus arrays are ignored and masks without an
        // array stay clear.
        for (int i = 0; i < std::min<int64_t>(given, count); ++i) {
            const RefDynamicArrayOfRValue* a = ArrayOf(masks[size_t(i)]);
            int64_t length = a->length;
            if (length > size) {
                MaskSizeProblem(i, name, size, length);
                length = size;
            }
            // Keeps the low 8 bits of each element, so 255 and -1 both set the whole byte and 256
            // clears it. A short array leaves the rest of the mask clear.
            for (int64_t b = 0; b < length; ++b) sprite->m_pMasks[i].pMask[b] = uint8_t(Int(&a->m_Array[b]) & 0xFF);
        }
        break;
    case 2:
    case 3:
        // These kinds always get a count of 1, so mask 0 exists and serves all frames; arrays in
        // the definition are not read.
        ShapeMask(box, kind, stride, sprite->m_pMasks[0].pMask, int(size));
        break;
    case 4:
        Report("error unable to set a spine collision for sprite " + Quoted(name));
        break;
    default:
        break;  // 1 (rectangle) and unknown kinds: clear
    }
}

// Reads the whole definition first and only then adds the sprite, so a definition that cannot be
// walked returns -1 without leaving a sprite behind.
int TEXGROUPADD_Init_SpriteFromStruct(STextureGroupInfo* group, const char* name, const RValue* definition) {
    SSpriteDefinition d;
    if (!WalkMembers(definition,
                     [&](int key, int slot, const RValue* cell) { ReadSpriteMember(d, key, slot, cell, name); }))
        return -1;

    std::vector<VXTPageEntry> entries(d.frames.size());
    // Waits until the walk is over because a frame's defaults need the sprite's width and height,
    // which may come after the frames in table order.
    for (size_t i = 0; i < d.frames.size(); ++i)
        TEXGROUPADD_Init_TPEFromStruct(&entries[i], d.frames[i], group, d.width, d.height, name);
    SNineSlice nineSlice;
    if (d.nineSlice != nullptr) TEXGROUPADD_Init_NineSliceFromStruct(&nineSlice, d.nineSlice, nullptr, 0, 0, name);
    std::vector<SMessage> messages(d.messages.size());
    for (size_t i = 0; i < messages.size(); ++i)
        TEXGROUPADD_Init_MessagesFromStruct(&messages[i], d.messages[i], nullptr, 0, 0, name);
    std::vector<SFrameInfo> frameInfo(d.frameInfo.size());
    for (size_t i = 0; i < frameInfo.size(); ++i)
        TEXGROUPADD_Init_FrameInfoFromStruct(&frameInfo[i], d.frameInfo[i], nullptr, 0, 0, name);

    const int index = Sprite_AddEmpty(name);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return -1;
    sprite->m_width = d.width;
    sprite->m_height = d.height;
    sprite->m_xOrigin = d.xOffset;
    sprite->m_yOrigin = d.yOffset;
    sprite->m_numFrames = int32_t(entries.size());
    // Set, like the frame count above, before SetMaskData, which sizes the masks from them.
    sprite->m_bbox = BoundingBox(d);
    sprite->m_playbackSpeed = d.frameSpeed;
    sprite->m_playbackSpeedType = d.frameType;
    sprite->m_colCheck = d.rotatedBounds ? SPRITE_MASK_ROTATED_RECT : SPRITE_MASK_BOX;

    // Keeps at least one null cell, so the table exists even for a sprite without frames.
    sprite->m_ppTPE = new VXTPageEntry*[entries.empty() ? 1 : entries.size()]();
    for (size_t i = 0; i < entries.size(); ++i) {
        // Each entry gets its own allocation because the sprite keeps pointers to them, while the
        // local vector is gone on return.
        sprite->m_ppTPE[i] = new VXTPageEntry(entries[i]);
        GR_Texture_RegisterPageEntry(sprite->m_ppTPE[i]);
    }
    sprite->m_numTPE = sprite->m_numOwnTPE = int32_t(entries.size());
    sprite->m_ownTPE = true;
    sprite->ComputeCullRadius();

    SetMaskData(sprite, name, d.masks, d.bboxKind);

    if (nineSlice.enabled) {
        SNineSliceSettings s;
        s.left = nineSlice.left;
        s.top = nineSlice.top;
        s.right = nineSlice.right;
        s.bottom = nineSlice.bottom;
        s.enabled = true;
        // The order is left, top, right, bottom, centre, which differs from the order SNineSlice
        // declares them in; keep this one for tileModes.
        const int32_t modes[5] = {nineSlice.tileModeLeft, nineSlice.tileModeTop, nineSlice.tileModeRight,
                                  nineSlice.tileModeBottom, nineSlice.tileModeCentre};
        std::copy(modes, modes + 5, s.tileModes);
        sprite->Set_NineSliceData(NineSlice_Create(s));
    } else {
        sprite->Set_NineSliceData(nullptr);
    }
    // Comes last because BuildSequence copies from the finished sprite. With neither messages nor
    // frame timing, no sequence is set.
    if (!messages.empty() || !frameInfo.empty()) sprite->SetSequence(BuildSequence(*sprite, messages, frameInfo));
    return index;
}

// Returns false only for a top-level key other than "sprites". Problems inside a sprite are
// reported but do not change the result, and the walk goes on after either.
bool TEXGROUPADD_Init_From_Struct(STextureGroupInfo* group, const RValue* definition) {
    std::vector<int> sprites;
    bool ok = true;
    WalkMembers(definition, [&](int key, int slot, const RValue* cell) {
        if (key != kSprites) {
            Report(std::string("unknown texture group style key ") + Code_Variable_Find_Name(-1, slot));
            ok = false;
            return;
        }
        WalkMembers(cell, [&](int, int spriteSlot, const RValue* sprite) {
            const char* name = Code_Variable_Find_Name(-1, spriteSlot);
            if (StructOf(sprite) == nullptr) {
                Report("sprite definition for " + Quoted(name) + " must be a struct");
                return;
            }
            // The result is stored even when it is -1, so readers of the group's sprite list must
            // expect that value.
            sprites.push_back(TEXGROUPADD_Init_SpriteFromStruct(group, name, sprite));
        });
    });
    if (!sprites.empty()) {
        // The list is handed to the group and its predecessor released with KV_FREE, so it must
        // come from KV_ALLOC and not from the vector.
        auto* list = static_cast<int*>(KV_ALLOC(sizeof(int) * sprites.size()));
        std::copy(sprites.begin(), sprites.end(), list);
        KV_FREE(const_cast<int*>(group->m_pSprites));
        group->m_pSprites = list;
    }
    group->m_numSprites = int(sprites.size());
    return ok;
}

namespace {

// A checked source: a file's full path, or a buffer.
struct SSource {
    std::string path;
    IBuffer* buffer = nullptr;
};

// Checks one source (D1); false after raising its error.
bool CheckSource(const RValue* v, SSource& out) {
    if (KindOf(v) == VALUE_REF) {
        const uint64_t bits = uint64_t(v->v64);
        // The upper 32 bits of a reference are its type tag and the lower 32 the buffer's index.
        // The tag is compared first, so a reference of another type is not looked up as a buffer.
        out.buffer = uint32_t(bits >> 32) == BUFFER_REF_TAG ? GetIBuffer(int32_t(uint32_t(bits))) : nullptr;
        if (out.buffer != nullptr) return true;
        VXError("invalid buffer reference");
        return false;
    }
    const char* name = VXGetString(v, 0);
    char path[1025];
    // The second lookup runs only if the first fails, so a file in the save area takes precedence
    // over a bundled one of the same name.
    if (name != nullptr &&
        (_TryGetSaveFilePath(name, path, int(sizeof path)) || _TryGetBundleFilePath(name, path, int(sizeof path)))) {
        out.path = path;
        return true;
    }
    VXError("unable to find texture %s\n", name != nullptr ? name : "");
    return false;
}

// The group record with its sources and page entries (nothing loaded).
STextureGroupInfo* CreateGroup(const char* name, const std::vector<SSource>& sources) {
    int index = -1;
    STextureGroupInfo* g = TextureGroupInfo_Create(&index);
    // At least one cell is allocated, so a group without sources still has valid arrays to
    // release.
    const size_t n = sources.size(), cells = std::max<size_t>(n, 1);
    g->m_pName = CopyText(name);
    g->m_kind = eTextureGroup_Script;
    g->m_numTextures = int(n);
    g->m_ppFilePaths = static_cast<char**>(KV_ALLOC(sizeof(char*) * cells));
    g->m_ppBuffers = static_cast<IBuffer**>(KV_ALLOC(sizeof(IBuffer*) * cells));
    g->m_pTextures = static_cast<int*>(KV_ALLOC(sizeof(int) * cells));
    for (size_t i = 0; i < n; ++i) {
        // A source fills one of the two parallel arrays, and index i stands for the same texture
        // in both of them and in m_pTextures.
        if (sources[i].buffer != nullptr) {
            ++sources[i].buffer->m_asyncUseCount;  // the group's reference
            g->m_ppBuffers[i] = sources[i].buffer;
        } else {
            g->m_ppFilePaths[i] = CopyText(sources[i].path.c_str());
        }
        const int texture = GR_Texture_Create(nullptr, 0, false, false);
        // The entry has no pixels yet; this getter reaches it without setting off a load.
        RTexture* entry = GR_Texture_Get_NoLoad(texture);
        // Links the texture back to its group and its place there, so a texture alone is enough to
        // find its source.
        entry->groupIndex = index;
        entry->fileIndex = -2;
        entry->groupPosition = int32_t(i);
        g->m_pTextures[i] = texture;
    }
    return g;
}

}  // namespace

// Checks the name and all sources before it creates the group, so a duplicate name or a bad source
// leaves nothing behind. Too few arguments or a null name return without an error.
void F_TextureGroup_Add(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    TEXGROUPADD_InitHashes();
    if (argc < 3) return;
    const char* name = VXGetString(args, 0);
    if (name == nullptr) return;
    if (TextureGroupInfo_Find(name, nullptr) != nullptr) {
        VXError("texturegroup_add(): error - texture group with name \"%s\" already exists\n", name);
        return;
    }
    std::vector<SSource> sources;
    // A value that is not an array is treated as a list of one, so a single file name or buffer
    // works as well.
    if (const RefDynamicArrayOfRValue* a = ArrayOf(&args[1])) {
        sources.resize(size_t(std::max(a->length, 0)));
        for (int i = 0; i < a->length; ++i)
            if (!CheckSource(&a->m_Array[i], sources[size_t(i)])) return;
    } else {
        sources.resize(1);
        if (!CheckSource(&args[1], sources[0])) return;
    }
    STextureGroupInfo* group = CreateGroup(name, sources);

    // Starts as undefined so that FREE_RValue below has a valid value to release even when the
    // definition was a struct and nothing was parsed.
    RValue parsed;
    parsed.kind = VALUE_UNDEFINED;
    parsed.flags = 0;
    parsed.v64 = 0;
    const RValue* definition = &args[2];
    if (StructOf(definition) == nullptr) {
        const char* text = VXGetString(args, 2);
        if (JsonParse(&parsed, text != nullptr ? text : "")) {
            definition = &parsed;
        } else {
            VXError("json parsing error - %s", g_pJsonParseError != nullptr ? g_pJsonParseError : "");
            FREE_RValue(&parsed);
            return;
        }
    }
    // The definition may point into parsed, which therefore has to live until this call returns.
    // Nothing of it is needed afterwards, as the sprites hold their own copies.
    const bool ok = TEXGROUPADD_Init_From_Struct(group, definition);
    FREE_RValue(&parsed);
    // The message may contain a percent sign from a script's key, so it is passed as an argument
    // rather than as the format.
    if (!ok) VXError("%s", g_TEXGROUPADD_InitError.c_str());
}

void F_TextureGroup_Delete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    int index = -1;
    const char* name = argc >= 1 ? RValueText(&args[0]) : nullptr;
    // The order matters: the lookup writes the index that the deletion uses. A missing argument,
    // an unknown name or a refused deletion gives false.
    VXSetBool(&result,
              name != nullptr && TextureGroupInfo_Find(name, &index) != nullptr && TextureGroupInfo_Delete(index));
}

void TextureGroupAdd_InstallServices() {
    // The count is read when the hook is called, not when it is installed, so a later change to
    // the global is seen.
    g_TextureGroupSpriteHooks.originalCount = [] { return int(g_OriginalNumberOfSprites); };
    g_TextureGroupSpriteHooks.remove = [](int index) { Sprite_Delete(index); };
}
