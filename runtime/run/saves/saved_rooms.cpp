// Room, view, layer and element records of the saved game (saved_state.h,
// S1 and S2). Reading fills a fresh room without touching the running game;
// every count is checked against the bytes left before anything is made
// for it.
#include <cstring>
#include <set>
#include <string>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_typed.h"
#include "runtime/core/memory_manager.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/run/saves/saved_state.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

using namespace rooms;

namespace {

// Smallest byte counts of the records (alignment 1; larger alignments only
// add bytes), for the count checks.
constexpr uint64_t kMinLayerBytes = 13 * 4 + 1;     // fixed fields, an empty name and the four counts
constexpr uint64_t kMinBackgroundBytes = 13 * 4;
constexpr uint64_t kMinTilemapBytes = 8 * 4 + 1;    // without cells
constexpr uint64_t kMinSpriteBytes = 10 * 4;
constexpr uint64_t kMinTileBytes = 13 * 4;
constexpr uint64_t kMinInstanceBytes = (35 + INSTANCE_ALARM_COUNT) * 4;  // fixed fields to the variable count

// The form the writer gives a missing text ("\x04") reads back as none.
char* ReadText(IBuffer* b, bool& ok) {
    // A failed read passes through: with ok already false nothing is read, so calls can be chained
    // and the first failure decides. A null result with ok still true means that the text is
    // absent, which is no error. The caller owns a returned text and frees it with VXStrFree.
    if (!ok) return nullptr;
    char* text = b->ReadString();
    if (!text) {
        ok = false;
        return nullptr;
    }
    if (std::strcmp(text, "\x04") == 0) {
        VXStrFree(text);
        return nullptr;
    }
    return text;
}

// Element names are not owned by their elements: names read from saved
// games live as long as the process, each text once.
const char* KeepName(const char* text) {
    // A set keeps its nodes in place, so the pointer given out stays valid while later names are
    // inserted. A name that is already there gives back the pointer of its first copy, and a null
    // name stays null.
    static std::set<std::string> names;
    return text ? names.insert(text).first->c_str() : nullptr;
}

// A layer script or effect as the record keeps it: -1 for a script object
// (a method, an effect struct) or no number, else the integer.
int32_t ScriptNumber(const RValue& v) {
    // The mask takes the flag bits off the kind, so that a number with flags set still matches its
    // case.
    switch (v.kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return INT32_RValue(&v);
    default:
        return -1;
    }
}

// ---- writing ---------------------------------------------------------------

void WriteView(IBuffer* b, const CViewKV& v) {
    // A view is 17 fields of four bytes, and no count or tag marks its end. ReadView must take the
    // same fields in the same order, or all that follows in the record shifts.
    BufferPutS32(b, v.visible);
    // The view rectangle is held in floats but stored as whole numbers, and the cast cuts towards
    // zero: a view at 10.75 is saved as 10 and comes back as 10.0.
    for (float f : {v.viewX, v.viewY, v.viewWidth, v.viewHeight}) BufferPutS32(b, int32_t(f));
    for (int32_t i : {v.portX, v.portY, v.portWidth, v.portHeight}) BufferPutS32(b, i);
    BufferPutF32(b, v.angle);
    for (int32_t i : {v.borderH, v.borderV, v.speedH, v.speedV, v.objectFollow, v.surfaceId, v.cameraId})
        BufferPutS32(b, i);
}

// Writes the fixed fields, then four groups of elements, each led by its count: backgrounds, tile
// maps, sprites, tiles. ReadElements depends on that order. Elements of other types are left out;
// instances have their own lists in the room record and join their layers again in
// JoinCurrentRoom.
void WriteLayer(IBuffer* b, const CLayer* l) {
    BufferPutS32(b, l->m_id);
    b->Write(l->m_pName);
    BufferPutS32(b, l->m_depth);
    for (float f : {l->m_xoffset, l->m_yoffset, l->m_hspeed, l->m_vspeed}) BufferPutF32(b, f);
    BufferPutS32(b, l->m_visible);
    BufferPutS32(b, l->m_dynamic);
    // A script held as a method, or an effect held as a struct, does not survive the save: it is
    // written as -1 and the loaded layer gets that number.
    BufferPutS32(b, ScriptNumber(l->m_beginScript));
    BufferPutS32(b, ScriptNumber(l->m_endScript));
    BufferPutS32(b, ScriptNumber(l->m_effect));
    BufferPutS32(b, l->m_shaderID);
    // The counts are taken in a pass of their own, because each one has to stand in the buffer
    // before the first record of its group.
    int32_t counts[4] = {};  // background, tile map, sprite, tile
    for (const CLayerElementBase* e = l->m_elements.m_pFirst; e; e = e->m_pNext) {
        switch (e->m_type) {
        case eLayerElementType_Background: ++counts[0]; break;
        case eLayerElementType_Tilemap: ++counts[1]; break;
        case eLayerElementType_Sprite: ++counts[2]; break;
        case eLayerElementType_Tile: ++counts[3]; break;
        default: break;
        }
    }
    // Walks the whole list once per type, so elements keep their order within a type but not
    // between types: sprite A, background, sprite B is written as background, sprite A, sprite B.
    auto each = [l](uint32_t type, auto write) {
        for (const CLayerElementBase* e = l->m_elements.m_pFirst; e; e = e->m_pNext)
            if (e->m_type == type) write(e);
    };
    BufferPutS32(b, counts[0]);
    // A background element without a record has been counted too, so it must still write all 13
    // fields; it writes those of a default CBackKV2.
    each(eLayerElementType_Background, [b](const CLayerElementBase* e) {
        const CBackKV2 none;
        const CBackKV2& k = static_cast<const CLayerBackgroundElement*>(e)->m_pBackground
                                ? *static_cast<const CLayerBackgroundElement*>(e)->m_pBackground
                                : none;
        for (int32_t i : {int32_t(k.visible), int32_t(k.foreground), k.index, int32_t(k.htiled), int32_t(k.vtiled)})
            BufferPutS32(b, i);
        BufferPutF32(b, k.xscale);
        BufferPutF32(b, k.yscale);
        BufferPutS32(b, k.stretch);
        // The colour goes out with its bits unchanged as a signed number, and ReadElements casts
        // it back to unsigned.
        BufferPutS32(b, int32_t(k.blend));
        for (float f : {k.alpha, k.imageIndex, k.imageSpeed}) BufferPutF32(b, f);
        BufferPutS32(b, k.speedType);
    });
    BufferPutS32(b, counts[1]);
    each(eLayerElementType_Tilemap, [b](const CLayerElementBase* e) {
        const auto* t = static_cast<const CLayerTilemapElement*>(e);
        BufferPutS32(b, t->m_backgroundIndex);
        b->Write(t->m_pName);
        BufferPutF32(b, t->m_x);
        BufferPutF32(b, t->m_y);
        BufferPutS32(b, t->m_mapWidth);
        BufferPutS32(b, t->m_mapHeight);
        BufferPutF32(b, t->m_animationFrame);
        // The product is taken in 64 bits because two 32-bit sides can overflow an int: 100000 by
        // 100000 is 10000000000 cells.
        const int64_t cells = t->m_pTiles ? int64_t(t->m_mapWidth) * t->m_mapHeight : 0;
        for (int64_t i = 0; i < cells; ++i) BufferPutU32(b, t->m_pTiles[i]);
        // The reader expects width times height cells whatever the element holds. A 20 by 15 map
        // without a cell array has cells = 0 and writes 300 zeros here; a map with its array
        // starts this loop at its end and adds nothing.
        for (int64_t i = cells; i < int64_t(t->m_mapWidth) * t->m_mapHeight; ++i) BufferPutU32(b, 0);
        BufferPutU32(b, t->m_tiledataMask);
    });
    BufferPutS32(b, counts[2]);
    each(eLayerElementType_Sprite, [b](const CLayerElementBase* e) {
        const auto* s = static_cast<const CLayerSpriteElement*>(e);
        BufferPutS32(b, s->m_spriteIndex);
        BufferPutF32(b, s->m_imageSpeed);
        BufferPutS32(b, s->m_playbackSpeedType);
        for (float f : {s->m_imageScaleX, s->m_imageScaleY, s->m_imageAngle}) BufferPutF32(b, f);
        BufferPutU32(b, s->m_imageBlend);
        for (float f : {s->m_imageAlpha, s->m_x, s->m_y}) BufferPutF32(b, f);
    });
    BufferPutS32(b, counts[3]);
    each(eLayerElementType_Tile, [b](const CLayerElementBase* e) {
        const auto* t = static_cast<const CLayerTileElement*>(e);
        BufferPutS32(b, t->m_visible);
        BufferPutS32(b, t->m_index);
        BufferPutF32(b, t->m_x);
        BufferPutF32(b, t->m_y);
        BufferPutS32(b, t->m_w);
        BufferPutS32(b, t->m_h);
        for (float f : {t->m_imageScaleX, t->m_imageScaleY, t->m_spare}) BufferPutF32(b, f);
        BufferPutU32(b, t->m_imageBlend);
        BufferPutF32(b, t->m_imageAlpha);
        BufferPutS32(b, t->m_xo);
        BufferPutS32(b, t->m_yo);
    });
}

// ---- reading -----------------------------------------------------------------

bool ReadView(BufferTypedReader& in, CViewKV& v) {
    // The rectangle goes through integers because it is stored that way and the view holds floats.
    // On a short read the fields after the break keep what they had; the caller then gives up the
    // whole room, so a half-filled view is not used.
    int32_t visible = 0, rect[4] = {};
    bool ok = in.S32(visible);
    for (int32_t& i : rect) ok = ok && in.S32(i);
    ok = ok && in.S32(v.portX) && in.S32(v.portY) && in.S32(v.portWidth) && in.S32(v.portHeight) && in.F32(v.angle);
    for (int32_t* i : {&v.borderH, &v.borderV, &v.speedH, &v.speedV, &v.objectFollow, &v.surfaceId, &v.cameraId})
        ok = ok && in.S32(*i);
    v.visible = visible != 0;
    v.viewX = float(rect[0]);
    v.viewY = float(rect[1]);
    v.viewWidth = float(rect[2]);
    v.viewHeight = float(rect[3]);
    return ok;
}

// Adds a background, tile-map or sprite element read for `room`.
void AddReadElement(CRoom* room, CLayer* layer, CLayerElementBase* e) {
    // Element ids are not in the record. Each element read takes the next number of the counter
    // that all rooms share, so elements of different rooms read in one load get different ids.
    e->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, e, false);
}

// Reads the four element groups in WriteLayer's order. Returns null on success, else a constant
// text with the reason, which the caller passes up unchanged. Elements added before a failure stay
// on the layer and go away with the room.
const char* ReadElements(BufferTypedReader& in, CRoom* room, CLayer* layer) {
    // Texts are read from the buffer and numbers through the reader, and both move the same
    // position, so the two kinds of read can alternate within a record.
    IBuffer* b = in.Buffer();
    int32_t n = 0;
    if (!in.S32(n)) return "a layer ends before its background count";
    // The count is held against the smallest record before the loop starts: 1000 backgrounds need
    // at least 52000 bytes left. The records themselves are still checked one by one, since the
    // bytes left may belong to other data.
    if (!in.Fits(n, kMinBackgroundBytes)) return "a background count does not fit the bytes left";
    for (int32_t i = 0; i < n; ++i) {
        CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
        e->m_pBackground = new CBackKV2();
        CBackKV2& k = *e->m_pBackground;
        // The record keeps truth values as 32-bit numbers, so they are read into integers first
        // and any value but 0 becomes true.
        int32_t flags[5] = {}, stretch = 0, blend = 0;
        bool ok = true;
        for (int32_t& f : flags) ok = ok && in.S32(f);
        ok = ok && in.F32(k.xscale) && in.F32(k.yscale) && in.S32(stretch) && in.S32(blend) && in.F32(k.alpha) &&
             in.F32(k.imageIndex) && in.F32(k.imageSpeed) && in.S32(k.speedType);
        k.visible = flags[0] != 0;
        k.foreground = flags[1] != 0;
        k.index = flags[2];
        k.htiled = flags[3] != 0;
        k.vtiled = flags[4] != 0;
        k.stretch = stretch != 0;
        k.blend = uint32_t(blend);
        if (!ok) {
            // The element is on no layer yet, so nothing else would give it back. After
            // AddReadElement it belongs to the layer, and later failures must leave it alone.
            CLayerManager::ReturnElementToPool(e);
            return "a background record is short";
        }
        AddReadElement(room, layer, e);
    }
    if (!in.S32(n)) return "a layer ends before its tile-map count";
    if (!in.Fits(n, kMinTilemapBytes)) return "a tile-map count does not fit the bytes left";
    for (int32_t i = 0; i < n; ++i) {
        CLayerTilemapElement* e = CLayerManager::GetNewTilemapElement();
        bool ok = in.S32(e->m_backgroundIndex);
        char* name = ReadText(b, ok);
        ok = ok && in.F32(e->m_x) && in.F32(e->m_y) && in.S32(e->m_mapWidth) && in.S32(e->m_mapHeight) &&
             in.F32(e->m_animationFrame);
        const int64_t cells = int64_t(e->m_mapWidth) * e->m_mapHeight;
        // Both sides are tested for their sign because the product alone can hide it: -4 by -5
        // gives 20 cells. The byte check has to come before the allocation, so that a damaged size
        // cannot ask for more memory than the buffer could fill.
        ok = ok && e->m_mapWidth >= 0 && e->m_mapHeight >= 0 && in.Fits(cells, 4);
        // A map of no cells allocates nothing, and its mask follows the size fields and frame
        // directly.
        if (ok && cells > 0) {
            e->m_pTiles = static_cast<uint32_t*>(KV_ALLOC(size_t(cells) * 4));
            for (int64_t c = 0; ok && c < cells; ++c) ok = in.U32(e->m_pTiles[c]);
        }
        ok = ok && in.U32(e->m_tiledataMask);
        // The element gets the kept copy of the name, because the text that was read is freed on
        // the next line, on the failing path as well. The name is kept only for a whole record, so
        // damaged ones add nothing to the set.
        if (ok) e->m_pName = KeepName(name);
        VXStrFree(name);
        if (!ok) {
            CLayerManager::ReturnElementToPool(e);
            return "a tile-map record is short or its size does not fit the bytes left";
        }
        AddReadElement(room, layer, e);
    }
    if (!in.S32(n)) return "a layer ends before its sprite count";
    if (!in.Fits(n, kMinSpriteBytes)) return "a sprite count does not fit the bytes left";
    for (int32_t i = 0; i < n; ++i) {
        CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
        // The chain stops at the first field that cannot be read, so the order of the operands is
        // the order of the fields in WriteLayer.
        const bool ok = in.S32(e->m_spriteIndex) && in.F32(e->m_imageSpeed) && in.S32(e->m_playbackSpeedType) &&
                        in.F32(e->m_imageScaleX) && in.F32(e->m_imageScaleY) && in.F32(e->m_imageAngle) &&
                        in.U32(e->m_imageBlend) && in.F32(e->m_imageAlpha) && in.F32(e->m_x) && in.F32(e->m_y);
        if (!ok) {
            CLayerManager::ReturnElementToPool(e);
            return "a sprite record is short";
        }
        AddReadElement(room, layer, e);
    }
    if (!in.S32(n)) return "a layer ends before its tile count";
    if (!in.Fits(n, kMinTileBytes)) return "a tile count does not fit the bytes left";
    for (int32_t i = 0; i < n; ++i) {
        CLayerTileElement* e = CLayerManager::GetNewTileElement();
        // The flag is the first of the tile's 13 fields and is stored as a number, hence the
        // local.
        int32_t visible = 0;
        const bool ok = in.S32(visible) && in.S32(e->m_index) && in.F32(e->m_x) && in.F32(e->m_y) && in.S32(e->m_w) &&
                        in.S32(e->m_h) && in.F32(e->m_imageScaleX) && in.F32(e->m_imageScaleY) &&
                        in.F32(e->m_spare) && in.U32(e->m_imageBlend) && in.F32(e->m_imageAlpha) && in.S32(e->m_xo) &&
                        in.S32(e->m_yo);
        e->m_visible = visible != 0;
        if (!ok) {
            CLayerManager::ReturnElementToPool(e);
            return "a tile record is short";
        }
        CLayerManager::AddElementToLayer(room, layer, e, false);  // keeps the pool's id
    }
    return nullptr;
}

// Reads one layer and its elements into the room. Returns null on success, else the reason. The
// layer keeps its saved id, unlike the elements, which are numbered anew.
const char* ReadLayer(BufferTypedReader& in, CRoom* room) {
    IBuffer* b = in.Buffer();
    CLayer* layer = CLayerManager::GetNewLayer();
    int32_t visible = 0, dynamic = 0, begin = 0, end = 0, effect = 0;
    bool ok = in.S32(layer->m_id);
    layer->m_pName = ReadText(b, ok);
    ok = ok && in.S32(layer->m_depth) && in.F32(layer->m_xoffset) && in.F32(layer->m_yoffset) &&
         in.F32(layer->m_hspeed) && in.F32(layer->m_vspeed) && in.S32(visible) && in.S32(dynamic) && in.S32(begin) &&
         in.S32(end) && in.S32(effect) && in.S32(layer->m_shaderID);
    // Until InsertLayerIntoActiveList the layer belongs to this function and must go back to the
    // pool on failure. From then on the room has it, so an error from ReadElements needs no
    // clean-up here.
    if (!ok) {
        CLayerManager::ReturnLayerToPool(layer);
        return "a layer record is short";
    }
    layer->m_visible = visible != 0;
    layer->m_dynamic = dynamic != 0;
    layer->SetBeginScript(RealRValue(begin));
    layer->SetEndScript(RealRValue(end));
    RValue fx;
    // The whole 64-bit value is cleared before its 32-bit part is set, so that no stray bits stay
    // beside the effect number.
    fx.v64 = 0;
    fx.v32 = effect;
    fx.flags = 0;
    fx.kind = VALUE_INT32;
    layer->SetEffect(fx);
    // Layer scripts share one instance, made when the first layer with a script is read; 0 is a
    // valid script number and -1 means none. Later layers and rooms find it set and use it again.
    if ((begin >= 0 || end >= 0) && !CLayerManager::m_pScriptInstance) {
        CLayerManager::m_pScriptInstance = CInstance::Alloc(0, 0, 0, gamedata::g_DummyObjectIndex, false);
        if (g_fGarbageCollection) AddGlobalObject(CLayerManager::m_pScriptInstance);
    }
    // The layer has to be in the room before its elements are read, because they are added to the
    // room and layer together.
    CLayerManager::InsertLayerIntoActiveList(room, layer);
    return ReadElements(in, room, layer);
}

// One instance list: s32 count, then the instance records.
const char* ReadInstances(BufferTypedReader& in, CRoom* room, bool deactivated) {
    // SavedRoom_DeSerialise calls this twice, for the active list and then for the deactivated
    // one, in the order in which the writer puts them. Returns null on success, else the reason.
    int32_t n = 0;
    if (!in.S32(n)) return "a room ends before an instance count";
    if (!in.Fits(n, kMinInstanceBytes)) return "an instance count does not fit the bytes left";
    for (int32_t i = 0; i < n; ++i) {
        // The instance starts on the dummy object at 0, 0 with id 0; these are placeholders until
        // DeSerialise fills in the record.
        CInstance* inst = CInstance::Alloc(0, 0, 0, gamedata::g_DummyObjectIndex, false);
        const char* why = "an instance record is short";
        if (!inst->DeSerialise(in.Buffer(), false, &why)) {
            // The instance is in no list and not yet known to the collector, so it can simply be
            // deleted. Those appended before it belong to the room and are cleared with it.
            delete inst;
            return why;
        }
        if (g_fGarbageCollection) AddGlobalObject(inst);
        if (deactivated) {
            room->m_Deactive.Append(inst);
            // The flag has to agree with the list that holds the instance, so both are set
            // together.
            inst->m_Instflags |= INSTANCE_FLAG_IN_DEACTIVATED_LIST;
        } else {
            room->m_Active.Append(inst);
        }
    }
    return nullptr;
}

}  // namespace

// Writes the record that SavedRoom_DeSerialise reads: fixed fields, views, layers, active
// instances, deactivated instances. The physics test stands first, so that the error is raised
// before any byte of this room is written.
void SavedRoom_Serialise(IBuffer* b, CRoom* room) {
    if (room->m_physicsWorld) VXError("ERROR: game_save unavailable for rooms using physics");
    b->Write(room->m_pCaption);
    for (int32_t v : {room->m_width, room->m_height, room->m_speed, int32_t(room->m_persistent)}) BufferPutS32(b, v);
    b->Write(room->m_pCreationCodeText);
    BufferPutS32(b, room->m_enableViews);
    // No count goes before the views. The reader fills the views of its own fresh room, so both
    // sides rely on every room having the same number of them.
    for (const CViewKV* v : room->m_views) WriteView(b, *v);
    // The count comes from the list and the records from walking it, so m_Count must match the
    // chain; otherwise the reader would take the bytes of a layer for an instance list.
    BufferPutS32(b, room->m_Layers.m_Layers.m_Count);
    for (const CLayer* l = room->m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext) WriteLayer(b, l);
    // Both lists are chained through m_pNextActive, so one loop serves them. The first walk
    // counts, since the count must come before the records.
    for (const SInstanceList* list : {&room->m_Active, &room->m_Deactive}) {
        int32_t n = 0;
        for (CInstance* i = list->m_pFirst; i; i = i->m_pNextActive) ++n;
        BufferPutS32(b, n);
        for (CInstance* i = list->m_pFirst; i; i = i->m_pNextActive) i->Serialise(b);
    }
}

// Fills a fresh room from the buffer's position. On false, why holds the reason and the room is
// only partly filled; it still belongs to the caller, who must drop it. On true, why has been set
// to null by the last steps.
bool SavedRoom_DeSerialise(IBuffer* b, CRoom* room, const char** why) {
    BufferTypedReader in(b);
    bool ok = true;
    room->m_pCaption = ReadText(b, ok);
    int32_t persistent = 0, views = 0;
    ok = ok && in.S32(room->m_width) && in.S32(room->m_height) && in.S32(room->m_speed) && in.S32(persistent);
    // If a field before it was short, this reads nothing and gives null, and ok stays false until
    // the check below.
    room->m_pCreationCodeText = ReadText(b, ok);
    ok = ok && in.S32(views);
    for (CViewKV* v : room->m_views) ok = ok && ReadView(in, *v);
    room->m_persistent = persistent != 0;
    room->m_enableViews = views != 0;
    int32_t layers = 0;
    ok = ok && in.S32(layers);
    if (!ok) {
        *why = "a room record is short";
        return false;
    }
    if (!in.Fits(layers, kMinLayerBytes)) {
        *why = "a layer count does not fit the bytes left";
        return false;
    }
    // The assignment inside the condition is meant: ReadLayer gives null for success, so the first
    // text ends the loop and is already stored for the caller.
    for (int32_t i = 0; i < layers; ++i)
        if ((*why = ReadLayer(in, room))) return false;
    if ((*why = ReadInstances(in, room, false))) return false;
    if ((*why = ReadInstances(in, room, true))) return false;
    return true;
}
