#pragma once
// The shared shape of the layer built-ins (the files layer_functions*.cpp
// only): every handler writes its default result first, checks its argument
// count, resolves the target room, then its layer or element argument, and
// fails silently, with a warning or with a script error as its family says.
// Most element setters and getters are one instantiation of Set / Get below
// with a family (which element kind, which message form) and a field.
//
//  F1. Wrong-count messages name the running built-in (g_pFunction): the
//      plain form "name() - wrong number of arguments", or the single-tile
//      form with the name in double quotation marks.
//  F2. A handler that does not check its count reads no argument that was
//      not passed: with fewer it keeps its default.
//  F3. An element of another kind counts as missing; an element marked for
//      removal keeps its kind and is found until it is removed.
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"

namespace rooms::layerfn {

// Reference tags of the values these built-ins take and give.
inline constexpr int kRefSprite = 0x1000001;
inline constexpr int kRefScript = 0x1000005;
inline constexpr int kRefFont = 0x1000006;
inline constexpr int kRefShader = 0x1000008;
inline constexpr int kRefSequence = 0x1000009;
inline constexpr int kRefParticleSystem = 0x100000B;
inline constexpr int kRefTilemap = 0x100000C;
inline constexpr int kRefTileset = 0x100000D;
inline constexpr int kRefInstance = 0x4000001;
inline constexpr int kRefParticleInstance = 0x4000004;
inline constexpr int kRefLayer = 0x8000006;
inline constexpr int kRefFlexPanel = 0x8000007;

// One row of the registration table.
struct SLayerFunctionRow {
    const char* name;
    TRoutine routine;
    int argc;
};
// The 253 rows in registration order (layer_functions.cpp).
extern const SLayerFunctionRow kLayerFunctionRows[253];

// The handler signature, spelled once.
#define LAYER_FN(name)                                                                                 \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

inline uint32_t ElementKind(const CLayerElementBase* e) { return e->m_type & ~kElementMarkedForRemoval; }

// Name of the running built-in (F1).
inline const char* Name() { return GetFunctionName(g_pFunction); }

enum EMessage { kPlainMessage, kQuotedMessage };
// Raises the wrong-count error (F1); false.
bool WrongCount(EMessage form);
// True when argc is `need`; otherwise raises the wrong-count error (F1).
inline bool CountIs(int argc, int need, EMessage form = kPlainMessage) { return argc == need || WrongCount(form); }
// The same with the built-in's own wording.
bool CountIs(int argc, int need, const char* message);

// The layer argument i in `room`: a string by name (ignoring case), else a
// layer reference or number by id. Null for a null room or no such layer.
CLayer* LayerArg(CRoom* room, const RValue* args, int i);

// The element `id` of `room` through the lookup cache, when it has `kind`
// (F3); null otherwise. The cache hit inline, the map out of line.
inline CLayerElementBase* FindElement(CRoom* room, int32_t id, uint32_t kind) {
    CLayerElementBase* e = room ? room->m_Layers.m_pLastElementLookedUp : nullptr;
    if (!e || e->m_id != id) e = CLayerManager::GetElementFromID(room, id);
    return e && ElementKind(e) == kind ? e : nullptr;
}

// The target room (GetTargetRoomObj), the current room inline.
inline CRoom* TargetRoom() { return CLayerManager::m_nTargetRoom == -1 ? Run_Room : GetTargetRoomObj(); }

// A real inside the 32-bit range (not NaN), where the 64-bit conversion cut
// to 32 bits is one truncation: that integer in `out`.
[[gnu::always_inline]] inline bool SmallReal(const RValue& v, int32_t& out) {
    if (KindOf(&v) != VALUE_REAL || !(std::fabs(v.val) < 2147483648.0)) return false;
    out = int32_t(v.val);
    return true;
}
// VXGetInt32 and VXGetFloat with the real argument (the common case) read
// inline; the same results.
inline int32_t ArgInt32(const RValue* args, int i) {
    int32_t small;
    if (SmallReal(args[i], small)) return small;
    return KindOf(&args[i]) == VALUE_REAL ? int32_t(RealToInt64(args[i].val)) : VXGetInt32(args, i);
}
inline float ArgFloat(const RValue* args, int i) {
    return KindOf(&args[i]) == VALUE_REAL ? float(args[i].val) : VXGetFloat(args, i);
}

// ---- the hit path of Set and Get: reads only, calls nothing ----
// The element argument 0 names when the target is the current room, the
// argument a small real and the element the lookup cache's, of `kind`.
// Null otherwise: the general path decides.
[[gnu::always_inline]] inline CLayerElementBase* CachedElement(const RValue* args, uint32_t kind) {
    CRoom* room = Run_Room;
    int32_t id;
    if (CLayerManager::m_nTargetRoom != -1 || !room || !SmallReal(args[0], id)) return nullptr;
    CLayerElementBase* e = room->m_Layers.m_pLastElementLookedUp;
    return e && e->m_id == id && ElementKind(e) == kind ? e : nullptr;
}
// ReadAs where no accessor is needed (floats and integers from a real);
// false otherwise.
template <class T>
[[gnu::always_inline]] inline bool ReadPlain(const RValue* args, int i, T& out) {
    int32_t small;
    if constexpr (std::is_same_v<T, float>) {
        if (KindOf(&args[i]) != VALUE_REAL) return false;
        out = float(args[i].val);
    } else if constexpr (std::is_same_v<T, bool>) {
        return false;
    } else {
        if (!SmallReal(args[i], small)) return false;
        out = static_cast<T>(small);
    }
    return true;
}
// True when writing a result needs no release first.
inline bool NothingToRelease(const RValue& v) { return !KIND_IS_MANAGED_OR_PTR(v.kind); }
// VXSetReal on a value that holds nothing to release.
inline void SetRealPlain(RValue& v, double d) {
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
}

// The first element of the layer's list with that id, when it has `kind`.
CLayerElementBase* FindOnLayer(const CLayer* layer, int32_t id, uint32_t kind);
// The first element of the layer's list named `name` (ignoring case), when
// it has `kind`; null when that element has another kind.
CLayerElementBase* FindNamedOnLayer(const CLayer* layer, const char* name, uint32_t kind);

// Adds a new element as every create built-in does: next element id, onto
// the layer, run-time data in the current room. Returns the id.
int32_t AddCreatedElement(CRoom* room, CLayer* layer, CLayerElementBase* element);
// Destroys the element `id` of the target room, of any kind: marked in the
// current room, removed at once elsewhere.
void DestroyElementById(CRoom* room, int32_t id);

// Gives a tilemap whose cells still lie in the data file storage of its own,
// decoded with the bounded decoder (cells past the file's end stay empty).
// False, raising the script error, when the storage cannot be had.
bool ExpandTileData(CLayerTilemapElement* map);

// A value of the field's type from argument i: floats as floats, flags with
// VXGetBool, integers (colours too) as 32-bit integers cut to the field.
template <class T>
T ReadAs(const RValue* args, int i) {
    if constexpr (std::is_same_v<T, float>)
        return ArgFloat(args, i);
    else if constexpr (std::is_same_v<T, bool>)
        return VXGetBool(args, i);
    else
        return static_cast<T>(ArgInt32(args, i));
}

// A family: the struct its fields live in, found by element id.
template <class E, uint32_t Kind, EMessage Form = kPlainMessage>
struct ElementFamily {
    using Target = E;
    static constexpr EMessage kForm = Form;
    static E* Find(CRoom* room, int32_t id) { return static_cast<E*>(FindElement(room, id, Kind)); }
    [[gnu::always_inline]] static E* Cached(const RValue* args) { return static_cast<E*>(CachedElement(args, Kind)); }
    static void Missing() {}
};

// Background fields live in the element's background record.
struct BackgroundFamily {
    using Target = CBackKV2;
    static constexpr EMessage kForm = kPlainMessage;
    static CBackKV2* Find(CRoom* room, int32_t id) {
        auto* e = static_cast<CLayerBackgroundElement*>(FindElement(room, id, eLayerElementType_Background));
        return e ? e->m_pBackground : nullptr;
    }
    [[gnu::always_inline]] static CBackKV2* Cached(const RValue* args) {
        auto* e = static_cast<CLayerBackgroundElement*>(CachedElement(args, eLayerElementType_Background));
        return e ? e->m_pBackground : nullptr;
    }
    static void Missing() {}
};
using SpriteFamily = ElementFamily<CLayerSpriteElement, eLayerElementType_Sprite>;
using TileFamily = ElementFamily<CLayerTileElement, eLayerElementType_Tile, kQuotedMessage>;
using ParticleFamily = ElementFamily<CLayerParticleElement, eLayerElementType_ParticleSystem>;
using TextFamily = ElementFamily<CLayerTextElement, eLayerElementType_Text>;
using TilemapFamily = ElementFamily<CLayerTilemapElement, eLayerElementType_Tilemap>;

// Setter: default `Default`, count 2, element by id (argument 0), then the
// value (argument 1) into the field. SetAny is every case; Set takes the
// cache hit without a call and leaves the rest to SetAny.
template <class F, auto Member, long Default>
[[gnu::noinline]] LAYER_FN(SetAny) {
    VXSetReal(&result, double(Default));
    if (!CountIs(argc, 2, F::kForm)) return;
    CRoom* room = TargetRoom();
    typename F::Target* target = F::Find(room, ArgInt32(args, 0));
    if (!target) return F::Missing();
    using T = std::remove_reference_t<decltype(target->*Member)>;
    target->*Member = ReadAs<T>(args, 1);
}
template <class F, auto Member, long Default = -1>
LAYER_FN(Set) {
    typename F::Target* target = nullptr;
    std::remove_cvref_t<decltype(target->*Member)> value;
    if (argc != 2 || !NothingToRelease(result) || !(target = F::Cached(args)) || !ReadPlain(args, 1, value))
        return SetAny<F, Member, Default>(result, self, other, argc, args);
    SetRealPlain(result, double(Default));
    target->*Member = value;
}

// Getter: real `CountDefault` written first, `NotFound` once the count (1) is
// right, then the field as a real (flags 1 or 0, colours unsigned). GetAny is
// every case; Get takes the cache hit without a call.
template <class F, auto Member, long NotFound, long CountDefault>
[[gnu::noinline]] LAYER_FN(GetAny) {
    if (argc != 1) {
        VXSetReal(&result, double(CountDefault));
        WrongCount(F::kForm);
        return;
    }
    const typename F::Target* target = F::Find(TargetRoom(), ArgInt32(args, 0));
    VXSetReal(&result, target ? double(target->*Member) : double(NotFound));  // one write: nothing can fail in between
}
template <class F, auto Member, long NotFound, long CountDefault = -1>
LAYER_FN(Get) {
    const typename F::Target* target = nullptr;
    if (argc != 1 || !NothingToRelease(result) || !(target = F::Cached(args)))
        return GetAny<F, Member, NotFound, CountDefault>(result, self, other, argc, args);
    SetRealPlain(result, double(target->*Member));
}

// The shared destroy built-in: real -1, count 1, any kind.
LAYER_FN(F_LayerElementDestroy);

// ---- the families' handlers that are not Set / Get ----
// Layers (layer_functions.cpp).
LAYER_FN(F_LayerGetId);
LAYER_FN(F_LayerGetIdAtDepth);
LAYER_FN(F_LayerGetDepth);
LAYER_FN(F_LayerCreate);
LAYER_FN(F_LayerDestroy);
LAYER_FN(F_LayerDestroyInstances);
LAYER_FN(F_LayerAddInstance);
LAYER_FN(F_LayerHasInstance);
LAYER_FN(F_LayerSetVisible);
LAYER_FN(F_LayerGetVisible);
LAYER_FN(F_LayerExists);
LAYER_FN(F_LayerX);
LAYER_FN(F_LayerY);
LAYER_FN(F_LayerGetX);
LAYER_FN(F_LayerGetY);
LAYER_FN(F_LayerHspeed);
LAYER_FN(F_LayerVspeed);
LAYER_FN(F_LayerGetHspeed);
LAYER_FN(F_LayerGetVspeed);
LAYER_FN(F_LayerGetFlexpanelNode);
LAYER_FN(F_LayerScriptBegin);
LAYER_FN(F_LayerScriptEnd);
LAYER_FN(F_LayerShader);
LAYER_FN(F_LayerGetScriptBegin);
LAYER_FN(F_LayerGetScriptEnd);
LAYER_FN(F_LayerGetShader);
LAYER_FN(F_LayerSetTargetRoom);
LAYER_FN(F_LayerGetTargetRoom);
LAYER_FN(F_LayerResetTargetRoom);
LAYER_FN(F_LayerGetAll);
LAYER_FN(F_LayerGetAllElements);
LAYER_FN(F_LayerGetName);
LAYER_FN(F_LayerDepth);
LAYER_FN(F_LayerGetElementLayer);
LAYER_FN(F_LayerGetElementType);
LAYER_FN(F_LayerElementMove);
LAYER_FN(F_LayerForceDrawDepth);
LAYER_FN(F_LayerIsDrawDepthForced);
LAYER_FN(F_LayerGetForcedDepth);
LAYER_FN(F_LayerGetType);
LAYER_FN(F_LayerActivate);
LAYER_FN(F_LayerDeactivate);
// Backgrounds, sprites, tiles, instances (layer_functions_elements.cpp).
LAYER_FN(F_LayerBackgroundGetID);
LAYER_FN(F_LayerBackgroundExists);
LAYER_FN(F_LayerBackgroundCreate);
LAYER_FN(F_LayerBackgroundIndex);
LAYER_FN(F_LayerBackgroundSprite);
LAYER_FN(F_LayerBackgroundGetSprite);
LAYER_FN(F_LayerSpriteGetID);
LAYER_FN(F_LayerSpriteExists);
LAYER_FN(F_LayerSpriteCreate);
LAYER_FN(F_LayerSpriteIndex);
LAYER_FN(F_LayerSpriteX);
LAYER_FN(F_LayerSpriteY);
LAYER_FN(F_LayerTileExists);
LAYER_FN(F_LayerTileCreate);
LAYER_FN(F_LayerTileRegion);
LAYER_FN(F_LayerTileVisible);
LAYER_FN(F_LayerTileGetRegion);
LAYER_FN(F_LayerInstanceGetInstance);
// Particle systems and texts (layer_functions_elements.cpp).
LAYER_FN(F_LayerParticleGetID);
LAYER_FN(F_LayerParticleGetInstance);
LAYER_FN(F_LayerParticleGetSystem);
LAYER_FN(F_LayerTextGetID);
LAYER_FN(F_LayerTextExists);
LAYER_FN(F_LayerTextCreate);
LAYER_FN(F_LayerTextX);
LAYER_FN(F_LayerTextY);
LAYER_FN(F_LayerTextXscale);
LAYER_FN(F_LayerTextYscale);
LAYER_FN(F_LayerTextFont);
LAYER_FN(F_LayerTextText);
LAYER_FN(F_LayerTextGetX);
LAYER_FN(F_LayerTextGetY);
LAYER_FN(F_LayerTextGetFont);
LAYER_FN(F_LayerTextGetText);
LAYER_FN(F_LayerTextGetHalign);
LAYER_FN(F_LayerTextGetValign);
// Tilemaps, tilesets and tile data (layer_functions_tilemap.cpp).
LAYER_FN(F_LayerTilemapGetId);
LAYER_FN(F_LayerTilemapExists);
LAYER_FN(F_LayerTilemapGetColmask);
LAYER_FN(F_LayerTilemapSetColmask);
LAYER_FN(F_LayerTilemapCreate);
LAYER_FN(F_TilemapSet);
LAYER_FN(F_TilemapSetAtPixel);
LAYER_FN(F_TilesetGetTexture);
LAYER_FN(F_TilesetGetBaseUV);
LAYER_FN(F_TilesetGetName);
LAYER_FN(F_TilesetGetInfo);
LAYER_FN(F_TilemapGetTileset);
LAYER_FN(F_TilemapGetTileWidth);
LAYER_FN(F_TilemapGetTileHeight);
LAYER_FN(F_TilemapSetWidth);
LAYER_FN(F_TilemapSetHeight);
LAYER_FN(F_TilemapGet);
LAYER_FN(F_TilemapGetAtPixel);
LAYER_FN(F_TilemapGetCellXAtPixel);
LAYER_FN(F_TilemapGetCellYAtPixel);
LAYER_FN(F_TilemapClear);
LAYER_FN(F_DrawTilemap);
LAYER_FN(F_DrawTile);
LAYER_FN(F_TilemapSetGlobalMask);
LAYER_FN(F_TilemapGetGlobalMask);
LAYER_FN(F_TilemapSetMask);
LAYER_FN(F_TilemapGetMask);
LAYER_FN(F_TilemapGetFrame);
LAYER_FN(F_TileSetEmpty);
LAYER_FN(F_TileSetIndex);
LAYER_FN(F_TileSetFlip);
LAYER_FN(F_TileSetMirror);
LAYER_FN(F_TileSetRotate);
LAYER_FN(F_TileGetEmpty);
LAYER_FN(F_TileGetIndex);
LAYER_FN(F_TileGetFlip);
LAYER_FN(F_TileGetMirror);
LAYER_FN(F_TileGetRotate);
// Sequences (layer_functions_sequence.cpp).
LAYER_FN(F_LayerSequenceCreate);
LAYER_FN(F_LayerSequenceDestroy);
LAYER_FN(F_LayerSequenceExists);
LAYER_FN(F_LayerSequenceX);
LAYER_FN(F_LayerSequenceY);
LAYER_FN(F_LayerSequenceAngle);
LAYER_FN(F_LayerSequenceXscale);
LAYER_FN(F_LayerSequenceYscale);
LAYER_FN(F_LayerSequenceAlpha);
LAYER_FN(F_LayerSequenceBlend);
LAYER_FN(F_LayerSequenceHeadpos);
LAYER_FN(F_LayerSequenceHeaddir);
LAYER_FN(F_LayerSequencePause);
LAYER_FN(F_LayerSequencePlay);
LAYER_FN(F_LayerSequenceSpeedscale);
LAYER_FN(F_LayerSequenceGetX);
LAYER_FN(F_LayerSequenceGetY);
LAYER_FN(F_LayerSequenceGetAngle);
LAYER_FN(F_LayerSequenceGetXscale);
LAYER_FN(F_LayerSequenceGetYscale);
LAYER_FN(F_LayerSequenceGetHeadpos);
LAYER_FN(F_LayerSequenceGetHeaddir);
LAYER_FN(F_LayerSequenceGetSequence);
LAYER_FN(F_LayerSequenceGetInstance);
LAYER_FN(F_LayerSequenceIsPaused);
LAYER_FN(F_LayerSequenceIsFinished);
LAYER_FN(F_LayerSequenceGetSpeedscale);
LAYER_FN(F_LayerSequenceGetLength);
LAYER_FN(F_SequenceInstanceExists);

}  // namespace rooms::layerfn
