// room_get_info and room_duplicate.
#include "runtime/gamelib/resource_functions_room.h"

#include <cmath>
#include <vector>

#include "runtime/draw/camera.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_objects.h"
#include "runtime/gamelib/game_function_shapes.h"
#include "runtime/gamelib/resource_functions.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_layer_part.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/stdlib/method_functions.h"

using gamefn::IsKind;
using gamefn::IsUndefined;
using namespace rooms;

namespace {

// Every member name, resolved to its variable slot once (and again after
// the name tables were reset at the end of a game).
#define ROOM_INFO_KEYS(X)                                                                                          \
    X(width) X(height) X(persistent) X(creationCode) X(physicsWorld) X(physicsGravityX) X(physicsGravityY)         \
    X(physicsPixToMeters) X(enableViews) X(clearViewportBackground) X(views) X(layers) X(instances) X(visible)    \
    X(xview) X(yview) X(wview) X(hview) X(xport) X(yport) X(wport) X(hport) X(hborder) X(vborder) X(hspeed)       \
    X(vspeed) X(object) X(cameraID) X(id) X(name) X(depth) X(xoffset) X(yoffset) X(beginScript) X(endScript)      \
    X(effect) X(effectEnabled) X(effectToBeEnabled) X(shaderID) X(effectInfo) X(singleLayerOnly) X(effectParams)  \
    X(values) X(elements) X(type) X(sprite_index) X(htiled) X(vtiled) X(xscale) X(yscale) X(stretch)              \
    X(blendColour) X(blendAlpha) X(image_index) X(image_speed) X(speed_type) X(inst_id) X(image_xscale)           \
    X(image_yscale) X(image_angle) X(image_blend) X(image_alpha) X(x) X(y) X(data_mask) X(tileset_index) X(tiles) \
    X(ps) X(angle) X(blend) X(alpha) X(xo) X(yo) X(seq_id) X(speedType) X(head_position) X(font_index)            \
    X(xorigin) X(yorigin) X(origin) X(text) X(h_align) X(v_align) X(char_spacing) X(line_spacing)                 \
    X(frame_width) X(frame_height) X(wrap) X(wrap_mode) X(object_index) X(creation_code) X(pre_creation_code)     \
    X(colour)

// Numbering follows the order of ROOM_INFO_KEYS, so k_width is 0, k_height is 1 and kKeyCount is
// the length of the list. Slots() builds its name table from the same list, which keeps a key and
// its name at the same index; a new member needs an entry in the list and nothing else here.
enum Key : int {
#define ROOM_INFO_ENUM(k) k_##k,
    ROOM_INFO_KEYS(ROOM_INFO_ENUM)
#undef ROOM_INFO_ENUM
        kKeyCount
};

// Maps each Key to the variable slot of its name. The table is a function static shared by every
// Info, so the returned pointer stays good for the whole run while the numbers behind it may be
// refreshed by a later call.
const int* Slots() {
    static const char* const kNames[] = {
#define ROOM_INFO_NAME(k) #k,
        ROOM_INFO_KEYS(ROOM_INFO_NAME)
#undef ROOM_INFO_NAME
    };
    static int slots[kKeyCount];
    static bool resolved = false;
    const int last = kKeyCount - 1;
    // The first and last names act as probes: while both still resolve to the cached slots, the
    // whole table is taken as current and the loop is skipped. `resolved` is tested first so that
    // the zero-filled table of the first call is not mistaken for real slots.
    if (!resolved || Code_Variable_Find_Slot_From_Name(nullptr, kNames[0]) != slots[0] ||
        Code_Variable_Find_Slot_From_Name(nullptr, kNames[last]) != slots[last]) {
        for (int k = 0; k < kKeyCount; ++k) slots[k] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, kNames[k]);
        resolved = true;
    }
    return slots;
}

constexpr int kSpriteRefTag = kAssetRefTag + kAssetSprite;

// Puts the tag in the high 32 bits and the index in the low 32. Tag 2 with index 5 gives
// 0x200000005. The index goes through uint32_t first, because a negative one would otherwise
// sign-extend and overwrite the tag: -1 must fill only the low word, as 0xFFFFFFFF.
int64_t PackRef(int tag, int32_t index) { return int64_t((uint64_t(uint32_t(tag)) << 32) | uint32_t(index)); }
// A stored record's code entry as a script id; -1 for none or an entry
// without code.
double CodeId(int32_t entry) {
    // Entry 3 becomes VX_SCRIPT_INDEX_BASE + 3. The sign test comes first, so a negative entry
    // never reaches the look-up.
    return entry >= 0 && Code_GetEntry(entry) ? double(VX_SCRIPT_INDEX_BASE + entry) : -1.0;
}
// Layer scripts are held as script values, not numbers. Only a non-null script reference object
// yields an index; anything else, an unset value included, gives -1. The kind is tested before
// pObj because pObj means something only for objects.
double ScriptIndex(const RValue& v) {
    return IsKind(v, VALUE_OBJECT) && v.pObj && v.pObj->m_kind == OBJECT_KIND_SCRIPTREF ? MethodGetIndex(&v) : -1.0;
}

// One struct being filled by key.
class Info {
public:
    // Allocates the struct and refreshes the slot table in one go, so every Info starts with
    // current slots. There is no destructor: the struct is not released here, and the code that
    // takes Object() has to store it in a result, a member or an array.
    Info() : m_obj(VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT)), m_slots(Slots()) {}
    VXObjectBase* Object() const { return m_obj; }

    // Takes a double, so integer fields such as ids, depths and colours reach the script as reals
    // unless Int64 or Ref is used for them.
    void Real(Key k, double v) { m_obj->Add(m_slots[k], v, 0); }
    void Bool(Key k, bool v) { m_obj->Add(m_slots[k], v, 0); }
    // int64_t is `long` on some platforms and `long long` on others; the cast makes the argument
    // type the same everywhere, so the choice of Add overload does not depend on the platform.
    void Int64(Key k, int64_t v) { m_obj->Add(m_slots[k], static_cast<long long>(v), 0); }
    // Stores the packed value as a reference through AddRef. Int64 with the same packed number
    // would give the script a plain integer instead.
    void Ref(Key k, int tag, int32_t index) { m_obj->AddRef(m_slots[k], PackRef(tag, index), 0); }
    void Text(Key k, const char* v) { m_obj->Add(m_slots[k], v ? v : "", 0); }
    void Struct(Key k, VXObjectBase* v) { m_obj->Add(m_slots[k], v, 0); }
    // An array taking over the caller's reference.
    void Array(Key k, RefDynamicArrayOfRValue* array) {
        // The temporary value holds the caller's reference only while the member is being added,
        // and FREE_RValue then drops it. After this call the caller must neither use nor free the
        // array.
        RValue v{};
        VXSetArray(&v, array);
        m_obj->Add(m_slots[k], v, 0);
        FREE_RValue(&v);
    }
    // A list: an array of the structs, or the real 0 when there are none.
    void List(Key k, const std::vector<VXObjectBase*>& items) {
        // Scripts see the number 0 here, not an empty array, so a room without layers has layers
        // == 0 and its reader must check before indexing.
        if (items.empty()) return Real(k, 0);
        RefDynamicArrayOfRValue* array = NewScriptArray(int(items.size()));
        // Array positions follow the vector, so the order in which callers collect the structs is
        // the order scripts see.
        for (size_t i = 0; i < items.size(); ++i) VXSetObject(&array->m_Array[i], items[i]);
        Array(k, array);
    }

private:
    VXObjectBase* m_obj;
    const int* m_slots;
};

// The switches nest: `elements` is consulted only while a layer is being described, and `tiles`
// only for a tile map among those elements. With `layers` off the other two have no effect. The
// defaults match the fallbacks passed in F_RoomGetInfo.
struct Options {
    bool views = true, instances = true, layers = true, elements = true, tiles = true, live = false;
};

VXObjectBase* ViewInfo(const CViewKV& v) {
    Info s;
    s.Bool(k_visible, v.visible);
    s.Real(k_xview, v.viewX);
    s.Real(k_yview, v.viewY);
    s.Real(k_wview, v.viewWidth);
    s.Real(k_hview, v.viewHeight);
    s.Real(k_xport, v.portX);
    s.Real(k_yport, v.portY);
    s.Real(k_wport, v.portWidth);
    s.Real(k_hport, v.portHeight);
    s.Real(k_hborder, v.borderH);
    s.Real(k_vborder, v.borderV);
    s.Real(k_hspeed, v.speedH);
    s.Real(k_vspeed, v.speedV);
    // Below 100000 an object index, else an instance id.
    s.Int64(k_object, PackRef(v.objectFollow < VX_SCRIPT_INDEX_BASE ? kObjectRefTag : kInstanceRefTag, v.objectFollow));
    s.Real(k_cameraID, v.cameraId);
    return s.Object();
}

// Describes the room's stored record and not a running instance, so even for a live room the
// position, scale and image values are those of the record.
VXObjectBase* InstanceInfo(const SStoredInstance& r) {
    Info s;
    s.Real(k_x, r.x);
    s.Real(k_y, r.y);
    // Despite its key, object_index holds the object's name as text. A null name becomes an empty
    // string through Text.
    s.Text(k_object_index, gamedata::Object_Name(r.objectIndex));
    s.Real(k_creation_code, CodeId(r.creationCode));
    s.Real(k_pre_creation_code, CodeId(r.preCreateCode));
    s.Real(k_xscale, r.scaleX);
    s.Real(k_yscale, r.scaleY);
    s.Real(k_image_speed, r.imageSpeed);
    s.Real(k_image_index, r.imageIndex);
    s.Real(k_colour, r.colour);
    s.Real(k_angle, r.angle);
    s.Ref(k_id, kInstanceRefTag, r.id);
    return s.Object();
}

// The raw tile words of a tile map: the data file's encoded cells expand
// through the rooms' bounded decoder; run-time cells are plain words.
RefDynamicArrayOfRValue* TileWords(const CLayerTilemapElement& e) {
    // The cell count is kept in 64 bits and checked against the limit before anything is allocated
    // or narrowed to int. A map over the limit returns null, and ElementFields then leaves out the
    // tiles member altogether.
    const int64_t n = TileMapCellCount(e.m_mapWidth, e.m_mapHeight);
    if (n > kMaxTileMapCells) return nullptr;
    const uint32_t* words = e.m_pTiles;
    // Scratch space kept between calls so that a room with many tile maps need not allocate for
    // each one. Its contents last only until the next encoded map is decoded, which is enough
    // because the words are copied into the script array below.
    static thread_local std::vector<uint32_t> decoded;
    // Only cells that still lie inside the loaded data file are encoded. Reading them as plain
    // words, or decoding run-time cells, would give wrong tiles, so the address decides which way
    // is taken.
    if (words && MemoryInWad(words)) {
        decoded.resize(size_t(n));
        const gamedata::ImageView& image = gamedata::g_GameData.image;
        // The second argument is the end of the whole data image, which bounds how far the decoder
        // may read, while n bounds how much it writes. `decoded` must already have n entries at
        // this point.
        DecodeTileMap(reinterpret_cast<const uint8_t*>(words), image.Base() + image.Length(), decoded.data(), n);
        words = decoded.data();
    }
    RefDynamicArrayOfRValue* array = NewScriptArray(int(n));
    RValue* cells = array->m_Array;
    for (int64_t i = 0; i < n; ++i) {
        // Widening from uint32_t keeps a word with its top bit set positive: 0x80000000 becomes
        // 2147483648. A map without cell data still yields n entries, all 0, so the array length
        // matches the cell count either way.
        cells[i].v64 = words ? int64_t(words[i]) : 0;
        cells[i].kind = VALUE_INT64;
    }
    return array;
}

// Adds the members that depend on the element's type to a struct ElementInfo has begun. Each
// static_cast relies on m_type naming the real class, so a new type needs its own case. The
// removal mark is masked off first; otherwise a marked element would match no case and lose its
// details.
void ElementFields(Info& s, const CLayerElementBase& base, bool tiles) {
    switch (base.m_type & ~kElementMarkedForRemoval) {
    case eLayerElementType_Background: {
        const CBackKV2* b = static_cast<const CLayerBackgroundElement&>(base).m_pBackground;
        // A background element without its record keeps just the common members ElementInfo wrote,
        // so scripts may find no sprite_index on it.
        if (!b) break;
        s.Bool(k_visible, b->visible);
        s.Ref(k_sprite_index, kSpriteRefTag, b->index);
        s.Bool(k_htiled, b->htiled);
        s.Bool(k_vtiled, b->vtiled);
        s.Real(k_xscale, b->xscale);
        s.Real(k_yscale, b->yscale);
        s.Bool(k_stretch, b->stretch);
        s.Real(k_blendColour, b->blend);
        s.Real(k_blendAlpha, b->alpha);
        s.Real(k_image_index, b->imageIndex);
        s.Real(k_image_speed, b->imageSpeed);
        s.Real(k_speed_type, b->speedType);
        break;
    }
    // Only the instance's id is given, with no look-up, so the instance need not exist for the
    // element to be described.
    case eLayerElementType_Instance:
        s.Ref(k_inst_id, kInstanceRefTag, static_cast<const CLayerInstanceElement&>(base).m_instanceID);
        break;
    case eLayerElementType_Sprite: {
        const auto& e = static_cast<const CLayerSpriteElement&>(base);
        s.Ref(k_sprite_index, kSpriteRefTag, e.m_spriteIndex);
        s.Real(k_image_index, e.m_imageIndex);
        s.Real(k_image_speed, e.m_imageSpeed);
        s.Real(k_speed_type, e.m_playbackSpeedType);
        s.Real(k_image_xscale, e.m_imageScaleX);
        s.Real(k_image_yscale, e.m_imageScaleY);
        s.Real(k_image_angle, e.m_imageAngle);
        s.Real(k_image_blend, e.m_imageBlend);
        s.Real(k_image_alpha, e.m_imageAlpha);
        s.Real(k_x, e.m_x);
        s.Real(k_y, e.m_y);
        break;
    }
    case eLayerElementType_Tilemap: {
        const auto& e = static_cast<const CLayerTilemapElement&>(base);
        s.Real(k_x, e.m_x);
        s.Real(k_y, e.m_y);
        s.Real(k_width, e.m_mapWidth);
        s.Real(k_height, e.m_mapHeight);
        s.Real(k_data_mask, e.m_tiledataMask);
        s.Ref(k_tileset_index, kAssetRefTag + kAssetTileset, e.m_backgroundIndex);
        // The tiles member is absent both when the option is off and when TileWords refuses the
        // map's size; width and height are present in either case.
        if (tiles)
            if (RefDynamicArrayOfRValue* words = TileWords(e)) s.Array(k_tiles, words);
        break;
    }
    case eLayerElementType_ParticleSystem: {
        const auto& e = static_cast<const CLayerParticleElement&>(base);
        s.Real(k_x, e.m_x);
        s.Real(k_y, e.m_y);
        s.Ref(k_ps, kAssetRefTag + kAssetParticleSystem, e.m_ps);
        s.Real(k_xscale, e.m_imageScaleX);
        s.Real(k_yscale, e.m_imageScaleY);
        s.Real(k_angle, e.m_imageAngle);
        s.Real(k_blend, e.m_imageBlend);
        s.Real(k_alpha, e.m_imageAlpha);
        break;
    }
    case eLayerElementType_Tile: {
        const auto& e = static_cast<const CLayerTileElement&>(base);
        s.Bool(k_visible, e.m_visible);
        s.Ref(k_sprite_index, kSpriteRefTag, e.m_index);
        s.Real(k_x, e.m_x);
        s.Real(k_y, e.m_y);
        s.Real(k_width, e.m_w);
        s.Real(k_height, e.m_h);
        s.Real(k_image_xscale, e.m_imageScaleX);
        s.Real(k_image_yscale, e.m_imageScaleY);
        s.Real(k_image_angle, e.m_spare);
        s.Real(k_image_blend, e.m_imageBlend);
        // std::trunc drops the fraction toward zero, so an alpha of 0.5 is reported as 0 and 1
        // stays 1. Sprite elements report theirs unrounded.
        s.Real(k_image_alpha, std::trunc(e.m_imageAlpha));
        s.Real(k_xo, e.m_xo);
        s.Real(k_yo, e.m_yo);
        break;
    }
    case eLayerElementType_Sequence: {
        const auto& e = static_cast<const CLayerSequenceElement&>(base);
        s.Ref(k_seq_id, kAssetRefTag + kAssetSequence, e.m_sequenceIndex);
        s.Real(k_image_speed, e.m_playbackSpeed);
        s.Real(k_speedType, e.m_playbackSpeedType);
        s.Real(k_image_xscale, e.m_imageScaleX);
        s.Real(k_image_yscale, e.m_imageScaleY);
        s.Real(k_image_angle, e.m_imageAngle);
        s.Real(k_image_blend, e.m_imageBlend);
        s.Real(k_image_alpha, std::trunc(e.m_imageAlpha));
        // Position and head position come out whole, cut toward zero: -3.7 gives -3 and 12.9 gives
        // 12.
        s.Real(k_x, std::trunc(e.m_x));
        s.Real(k_y, std::trunc(e.m_y));
        s.Real(k_head_position, std::trunc(e.m_headPosition));
        break;
    }
    case eLayerElementType_Text: {
        const auto& e = static_cast<const CLayerTextElement&>(base);
        s.Real(k_x, e.m_x);
        s.Real(k_y, e.m_y);
        s.Ref(k_font_index, kAssetRefTag + kAssetFont, e.m_fontIndex);
        s.Real(k_xscale, e.m_xscale);
        s.Real(k_yscale, e.m_yscale);
        s.Real(k_angle, e.m_angle);
        s.Real(k_blend, e.m_blend);
        s.Real(k_alpha, e.m_alpha);
        s.Real(k_xorigin, e.m_xorigin);
        s.Real(k_yorigin, e.m_yorigin);
        s.Real(k_origin, e.m_origin);
        s.Text(k_text, e.m_pText);
        s.Real(k_h_align, e.m_alignH);
        s.Real(k_v_align, e.m_alignV);
        s.Real(k_char_spacing, e.m_charSpacing);
        s.Real(k_line_spacing, e.m_lineSpacing);
        s.Real(k_frame_width, e.m_frameW);
        s.Real(k_frame_height, e.m_frameH);
        s.Bool(k_wrap, e.m_wrap);
        s.Real(k_wrap_mode, e.m_wrapMode);
        break;
    }
    default: break;  // old tile maps: nothing more
    }
}

VXObjectBase* ElementInfo(const CLayerElementBase& e, bool tiles) {
    Info s;
    // An unnamed element has no name member at all, whereas an unnamed layer or effect gets an
    // empty string.
    if (e.m_pName) s.Text(k_name, e.m_pName);
    s.Real(k_id, e.m_id);
    s.Real(k_type, e.m_type & ~kElementMarkedForRemoval);
    ElementFields(s, e, tiles);
    return s.Object();
}

// A parameter's values by its type: 1 reals, 2 32-bit integers, 3 bools,
// 4 strings.
RefDynamicArrayOfRValue* ParamValues(const CLayerEffectInfo::SParam& p) {
    // A null value pointer or a count of zero or less gives n = 0, so the buffer is not touched
    // and the parameter still gets an array, an empty one.
    const int n = p.m_count > 0 && p.m_pValues ? p.m_count : 0;
    RefDynamicArrayOfRValue* array = NewScriptArray(n);
    for (int i = 0; i < n; ++i) {
        RValue* v = &array->m_Array[i];
        // m_pValues is one untyped buffer, and m_type alone says how wide its entries are: four
        // bytes for types 1 and 2, a single byte for a bool, a pointer for a string. A wrong width
        // here would misread every value after the first.
        switch (p.m_type) {
        case 1: VXSetReal(v, static_cast<const float*>(p.m_pValues)[i]); break;
        case 2: VXSetInt32(v, static_cast<const int32_t*>(p.m_pValues)[i]); break;
        case 3: VXSetBool(v, static_cast<const uint8_t*>(p.m_pValues)[i] != 0); break;
        case 4: {
            const char* text = static_cast<char* const*>(p.m_pValues)[i];
            VXCreateString(v, text ? text : "");
            break;
        }
        default: break;
        }
    }
    return array;
}

// Gives the effect as its name, its single-layer flag and an effectParams array with one { name,
// values } struct per parameter, in stored order.
VXObjectBase* EffectInfoStruct(const CLayerEffectInfo& fx) {
    Info s;
    s.Text(k_name, fx.m_pEffectName);
    s.Bool(k_singleLayerOnly, fx.m_bSingleLayerOnly);
    // An array even without parameters (it is no list member, which would
    // be the real 0 when empty).
    const int n = fx.m_pParams != nullptr && fx.m_numParams > 0 ? fx.m_numParams : 0;
    RefDynamicArrayOfRValue* params = NewScriptArray(n);
    for (int i = 0; i < n; ++i) {
        Info p;
        p.Text(k_name, fx.m_pParams[i].m_pName);
        p.Array(k_values, ParamValues(fx.m_pParams[i]));
        VXSetObject(&params->m_Array[i], p.Object());
    }
    s.Array(k_effectParams, params);
    return s.Object();
}

VXObjectBase* LayerInfo(const CLayer& l, const Options& o) {
    Info s;
    s.Real(k_id, l.m_id);
    s.Text(k_name, l.m_pName);
    s.Real(k_depth, l.m_depth);
    s.Real(k_xoffset, l.m_xoffset);
    s.Real(k_yoffset, l.m_yoffset);
    s.Real(k_hspeed, l.m_hspeed);
    s.Real(k_vspeed, l.m_vspeed);
    s.Bool(k_visible, l.m_visible);
    s.Real(k_beginScript, ScriptIndex(l.m_beginScript));
    s.Real(k_endScript, ScriptIndex(l.m_endScript));
    s.Real(k_effect, ScriptIndex(l.m_effect));
    s.Bool(k_effectEnabled, l.m_effectEnabled);
    s.Bool(k_effectToBeEnabled, l.m_effectToBeEnabled);
    s.Ref(k_shaderID, kAssetRefTag + kAssetShader, l.m_shaderID);
    // The member exists only when the layer carries effect data, so scripts have to test for
    // effectInfo before reading it.
    if (l.m_pEffectInfo) s.Struct(k_effectInfo, EffectInfoStruct(*l.m_pEffectInfo));
    if (o.elements) {
        std::vector<VXObjectBase*> elements;
        for (const CLayerElementBase* e = l.m_elements.m_pFirst; e; e = e->m_pNext)
            elements.push_back(ElementInfo(*e, o.tiles));
        s.List(k_elements, elements);
    }
    return s.Object();
}

// A list whose option is off is missing from the struct, while one that is on but has no entries
// is the real 0. Readers can therefore tell "not asked for" from "none".
VXObjectBase* RoomInfo(const CRoom& room, const Options& o) {
    Info s;
    s.Real(k_width, room.m_width);
    s.Real(k_height, room.m_height);
    s.Bool(k_persistent, room.m_persistent);
    // The room holds a pointer to its creation code where stored instances hold an entry number;
    // both end up as the same kind of script id, or -1 for none.
    s.Real(k_creationCode, room.m_pCreationCode ? double(VX_SCRIPT_INDEX_BASE + room.m_pCreationCode->m_codeIndex) : -1.0);
    s.Bool(k_physicsWorld, room.m_physicsWorld);
    s.Real(k_physicsGravityX, room.m_physicsGravityX);
    s.Real(k_physicsGravityY, room.m_physicsGravityY);
    s.Real(k_physicsPixToMeters, room.m_physicsPixToMeters);
    s.Bool(k_enableViews, room.m_enableViews);
    s.Bool(k_clearViewportBackground, room.m_clearViewportBackground);
    // One vector serves the three lists in turn. List copies the pointers into a script array
    // before returning, so clearing the vector for the next list loses nothing.
    std::vector<VXObjectBase*> items;
    if (o.views) {
        for (const CViewKV* v : room.m_views) items.push_back(ViewInfo(*v));
        s.List(k_views, items);
    }
    if (o.layers) {
        items.clear();
        for (const CLayer* l = room.m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext) items.push_back(LayerInfo(*l, o));
        s.List(k_layers, items);
    }
    if (o.instances) {
        items.clear();
        // Stored(i) may give null for a position. Those are skipped, so the array can be shorter
        // than StoredCount() and its indices need not match the stored ones.
        for (uint64_t i = 0; i < room.StoredCount(); ++i)
            if (const SStoredInstance* r = room.Stored(i)) items.push_back(InstanceInfo(*r));
        s.List(k_instances, items);
    }
    return s.Object();
}

// Option argument i: its default when not passed or undefined.
bool Option(int argc, const RValue* args, int i, bool fallback) {
    // The count is checked before args[i] is touched, since nothing may be read past argc.
    if (i >= argc || IsUndefined(args[i])) return fallback;
    return VXGetBool(args, i);
}

// Picks the room to describe. A live request tries the running room, then the list of live copies,
// and falls back to the stored template: with room 5 running and no live copy of room 3, asking
// for 3 still gives the template. Without `live` the template is used even for the running room.
const CRoom* InfoRoom(int index, bool live) {
    if (live) {
        if (index == Current_Room && Run_Room) return Run_Room;
        // The sign is tested before the cast to size_t, and the bound before the element, so an
        // index outside the list simply moves on to Room_Data.
        if (index >= 0 && size_t(index) < Run_Room_List.size() && Run_Room_List[size_t(index)])
            return Run_Room_List[size_t(index)];
    }
    return Room_Data(index);
}

}  // namespace

void F_RoomGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int index = VXGetRef(args, 0, kAssetRefTag + kAssetRoom, Room_Number(), nullptr);
    Options o;
    o.views = Option(argc, args, 1, true);
    o.instances = Option(argc, args, 2, true);
    o.layers = Option(argc, args, 3, true);
    o.elements = Option(argc, args, 4, true);
    o.tiles = Option(argc, args, 5, true);
    o.live = Option(argc, args, 6, false);
    // When no room is found nothing is written, and `result` keeps whatever the caller put there.
    if (const CRoom* room = InfoRoom(index, o.live)) VXSetObject(&result, RoomInfo(*room, o));
}

void F_RoomDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Written before the argument is read, so the result is already the room reference -1 if that
    // read raises an error.
    VXSetRef(&result, kAssetRefTag + kAssetRoom, -1);
    const int index = VXGetRef(args, 0, kAssetRefTag + kAssetRoom, Room_Number(), nullptr);
    // The source is looked up first, so Room_Duplicate runs only for a room the table really
    // holds.
    const int copy = Room_Data(index) ? Room_Duplicate(index) : -1;
    // The copy is fetched by its own index, so the flags change on the new room's cameras and not
    // through the source room. A view with cameraId -1 has no camera, and GetCamera may find none;
    // both cases are passed over.
    if (const CRoom* room = Room_Data(copy))
        for (const CViewKV* v : room->m_views)
            if (CCamera* camera = v->cameraId != -1 ? g_CM.GetCamera(v->cameraId) : nullptr) camera->m_roomClone = false;
    VXSetRef(&result, kAssetRefTag + kAssetRoom, copy);
}
