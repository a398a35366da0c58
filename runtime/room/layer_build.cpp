// Building a template room's layers from its layer part, copying them into a
// live room, the run-time data of elements, and UI layers across rooms.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/game/game_data.h"
#include "runtime/game/instance.h"
#include "runtime/room/layers.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_services.h"
#include "runtime/room/tile_draw_hooks.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_events.h"
#include "runtime/sequence/sequence_instance.h"

namespace rooms {

namespace {

// Turns a room's layer part into layers and elements, copies a template room's layers into a live
// room, and sets up and tears down what elements need while running. BuildRoomLayers makes the
// template, whose names and encoded tile maps still point at loaded data; DuplicateRoomLayers
// gives a room its own copy and decodes the maps; BuildRoomLayerRuntimeData then ties elements to
// instances, sequences and particle systems. The flag m_bRuntimeDataInitialised pairs set-up with
// clean-up. CleanRoomLayers empties a room but parks its UI layers on g_TransitioningUILayers,
// from which RestoreUILayers puts them into a room.
void SetColour(uint32_t colour, uint32_t& blend, float& alpha) {
    blend = colour & 0xFFFFFF;
    // The top byte is the opacity: 0x80FF0000 gives blend 0xFF0000 and alpha 128 / 255, about 0.5.
    alpha = float(colour >> 24) / 255.0f;
}

// Finds the extension anywhere in the text, not just at its end, and in lower case only.
bool IsImageText(const char* value) { return std::strstr(value, ".png") || std::strstr(value, ".jpg"); }

// Whether a property record takes part (a value that is not an image) and
// has a file type the conversion knows.
bool TakesPart(const SFileEffectProperty& p) { return p.value && !IsImageText(p.value) && p.type >= 0 && p.type <= 2; }

// The script conversion's reading of a number: text that starts with a
// digit, or "-" and a digit, and that the conversion reads whole.
bool IsEffectNumber(const char* text) {
    // Rejects ".5" and "+1" as well as empty text, while "-3" passes on to the conversion. The
    // uint8_t casts keep bytes of 0x80 and above in the range isdigit accepts.
    if (!std::isdigit(uint8_t(text[0])) && !(text[0] == '-' && std::isdigit(uint8_t(text[1])))) return false;
    bool failed = false;
    ConvertStringToDouble(text, false, &failed);
    return !failed;
}

// Anything else is a script error.
float EffectNumber(const char* text) {
    if (!IsEffectNumber(text)) {
        VXError("unable to convert string \"%s\" to float", text);
        // Reached only when VXError returns instead of throwing.
        return 0;
    }
    return float(ConvertStringToDouble(text, true, nullptr));
}

// Appends one record's values to a parameter.
void AppendEffectValues(CLayerEffectInfo::SParam& param, const SFileEffectProperty& p) {
    int32_t size = 0, per = 0;
    ConvertFileEffectParamType(p.type, &size, &per);
    const int32_t first = param.m_count;
    param.m_count += per;
    // Grows the array by one record's worth, so records of one name pile up in order: two colour
    // records make eight floats, the second starting at index 4.
    param.m_pValues = KV_REALLOC(param.m_pValues, size_t(param.m_count) * size_t(size));
    // The new slots are cleared before any conversion. If EffectNumber throws, or the colour has
    // no "#", the count already covers these slots and they hold 0 or null rather than leftover
    // bytes.
    std::memset(static_cast<uint8_t*>(param.m_pValues) + size_t(first) * size_t(size), 0, size_t(per) * size_t(size));
    if (p.type == 0) {
        static_cast<float*>(param.m_pValues)[first] = EffectNumber(p.value);
    } else if (p.type == 1) {
        // "#AABBGGRR" read as hexadecimal; without "#" the components stay 0.
        if (p.value[0] != '#') return;
        const uint32_t c = uint32_t(std::strtoull(p.value + 1, nullptr, 16));
        auto* f = static_cast<float*>(param.m_pValues) + first;
        // The lowest byte comes first: "#80FF4020" gives 0x20, 0x40, 0xFF and 0x80, each over 255,
        // so about 0.13, 0.25, 1.0 and 0.5, with the opacity last.
        for (int k = 0; k < 4; ++k) f[k] = float((c >> (8 * k)) & 0xFF) / 255.0f;
    } else {
        static_cast<char**>(param.m_pValues)[first] = VXStrDup(p.value);
    }
}

// A value that raises its script error leaves the info whole: it is freed
// when the error is thrown, or kept with that value 0 when errors are only
// recorded.
std::unique_ptr<CLayerEffectInfo> BuildEffectInfo(const SFileLayer& l) {
    auto info = std::make_unique<CLayerEffectInfo>();
    info->m_pEffectName = VXStrDup(l.effectType);
    info->m_bSingleLayerOnly = true;
    const std::vector<SFileEffectProperty>& props = l.properties;
    // First pass: counts the distinct names among the records that take part, so the parameter
    // array can be allocated once. The second pass fills it.
    int32_t count = 0;
    for (size_t i = 0; i < props.size(); ++i) {
        if (!TakesPart(props[i])) continue;
        bool earlier = false;
        for (size_t k = 0; k < i && !earlier; ++k) earlier = props[k].name == props[i].name;
        if (!earlier) ++count;
    }
    info->m_numParams = count;
    // The trailing parentheses zero the entries, so a half-filled array can be freed when a later
    // value throws, and AppendEffectValues starts from a count of 0.
    info->m_pParams = new CLayerEffectInfo::SParam[size_t(count)]();
    int32_t current = -1;
    const SFileEffectProperty* previous = nullptr;
    for (const SFileEffectProperty& p : props) {
        if (!TakesPart(p)) continue;
        // A change of name from the record before starts a new parameter, so records of one
        // parameter are expected to stand next to each other.
        if (!previous || p.name != previous->name) {
            previous = &p;
            // There can be more runs than distinct names: for names A, B, A the count is 2, and
            // the third run would land past the array. Setting current to count makes the test
            // further down skip the rest of that run too.
            if (current + 1 >= count) {
                current = count;  // beyond the count: ignored
                continue;
            }
            ++current;
            CLayerEffectInfo::SParam& param = info->m_pParams[current];
            param.m_pName = p.name ? VXStrDup(p.name) : nullptr;
            // The first record of a run settles the parameter's type; later ones only add values.
            param.m_type = ConvertFileEffectParamType(p.type, nullptr, nullptr);
        }
        previous = &p;
        if (current < count) AppendEffectValues(info->m_pParams[current], p);
    }
    return info;
}

// A new element with the next element id, added to the layer.
template <class T>
T* NewFileElement(CRoom* room, CLayer* layer, T* e) {
    // Template elements take their ids from the global counter. Copies made by CopyElement keep
    // the id of the element they come from, so the same id exists in the template and in the live
    // room.
    e->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, e, false);
    return e;
}

// Fills an asset layer kind by kind: tiles, sprites, sequences, particle systems, texts. Ids
// therefore rise in that order, whatever the mix was. Each element is complete before
// NewFileElement hands it to the layer. Names and texts are pointers taken from the layer part,
// not copies.
void BuildAssetElements(CRoom* room, CLayer* layer, const SFileLayer& l) {
    for (const SFileTile& t : l.tiles) {
        CLayerTileElement* e = CLayerManager::GetNewTileElement();
        e->m_visible = true;
        e->m_index = t.sprite;
        e->m_x = float(t.x);
        e->m_y = float(t.y);
        e->m_xo = t.left;
        e->m_yo = t.top;
        e->m_w = t.width;
        e->m_h = t.height;
        e->m_imageScaleX = t.scaleX;
        e->m_imageScaleY = t.scaleY;
        SetColour(t.colour, e->m_imageBlend, e->m_imageAlpha);
        NewFileElement(room, layer, e);
    }
    for (const SFileSprite& s : l.sprites) {
        CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
        e->m_pName = s.name;
        e->m_spriteIndex = s.sprite;
        e->m_x = float(s.x);
        e->m_y = float(s.y);
        e->m_imageScaleX = s.scaleX;
        e->m_imageScaleY = s.scaleY;
        SetColour(s.colour, e->m_imageBlend, e->m_imageAlpha);
        e->m_imageSpeed = s.imageSpeed;
        e->m_playbackSpeedType = s.speedType;
        e->m_imageAngle = s.angle;
        // Both start at the same frame; CopyElement sets them equal again for the live copy.
        e->m_imageIndex = e->m_sequencePos = s.imageIndex;
        NewFileElement(room, layer, e);
    }
    for (const SFileSequence& s : l.sequences) {
        CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
        e->m_pName = s.name;
        e->m_sequenceIndex = s.sequence;
        e->m_x = float(s.x);
        e->m_y = float(s.y);
        e->m_imageScaleX = s.scaleX;
        e->m_imageScaleY = s.scaleY;
        SetColour(s.colour, e->m_imageBlend, e->m_imageAlpha);
        e->m_playbackSpeed = s.playbackSpeed;
        e->m_playbackSpeedType = s.speedType;
        e->m_headPosition = s.headPosition;
        e->m_imageAngle = s.angle;
        NewFileElement(room, layer, e);
    }
    for (const SFileParticleSystem& s : l.particleSystems) {
        CLayerParticleElement* e = CLayerManager::GetNewParticleElement();
        e->m_pName = s.name;
        // m_systemID names the running instance and m_ps the asset it is made from.
        // BuildParticleElementRuntimeData needs both.
        e->m_systemID = s.instance;
        e->m_ps = s.asset;
        e->m_x = float(s.x);
        e->m_y = float(s.y);
        e->m_imageScaleX = s.scaleX;
        e->m_imageScaleY = s.scaleY;
        SetColour(s.colour, e->m_imageBlend, e->m_imageAlpha);
        e->m_imageAngle = s.angle;
        NewFileElement(room, layer, e);
    }
    for (const SFileText& t : l.texts) {
        CLayerTextElement* e = CLayerManager::GetNewTextElement();
        e->m_pName = t.name;
        e->m_x = float(t.x);
        e->m_y = float(t.y);
        e->m_fontIndex = t.font;
        e->m_xscale = t.scaleX;
        e->m_yscale = t.scaleY;
        e->m_angle = t.angle;
        SetColour(t.colour, e->m_blend, e->m_alpha);
        e->m_xorigin = t.originX;
        e->m_yorigin = t.originY;
        e->m_pText = t.text;
        e->m_alignH = t.alignH;
        e->m_alignV = t.alignV;
        e->m_alignSpare = t.spare;
        e->m_charSpacing = t.charSpacing;
        e->m_lineSpacing = t.lineSpacing;
        e->m_paragraphSpacing = t.paragraphSpacing;
        e->m_frameW = t.frameWidth;
        e->m_frameH = t.frameHeight;
        e->m_wrap = t.wrap;
        e->m_wrapMode = t.wrapMode;
        e->m_origin = t.origin;
        NewFileElement(room, layer, e);
    }
}

}  // namespace

// Maps a file's type to the run-time one and gives the storage of one record. File type 0 is one
// 4-byte float, type 1 is a colour as four floats, and both become run-time type 1. File type 2 is
// one text pointer and becomes type 4. Other types give 0 throughout, which is why TakesPart lets
// only 0 to 2 through.
int32_t ConvertFileEffectParamType(int32_t fileType, int32_t* elementSize, int32_t* valuesPerRecord) {
    int32_t type = 0, size = 0, per = 0;
    switch (fileType) {
    case 0:
        type = 1, size = 4, per = 1;
        break;
    case 1:
        type = 1, size = 4, per = 4;
        break;
    case 2:
        type = 4, size = int32_t(sizeof(char*)), per = 1;
        break;
    default:
        break;
    }
    // The two sizes come as a pair: with either pointer null, neither is written.
    if (elementSize && valuesPerRecord) {
        *elementSize = size;
        *valuesPerRecord = per;
    }
    return type;
}

// Makes the template's layers. Nothing here sets up run-time data or decodes tile cells; that
// waits for the copy in a live room.
void CLayerManager::BuildRoomLayers(CRoom* room, const SRoomLayers* part) {
    if (!room || !part) return;
    if (!m_bInitialised) Init();
    const gamedata::ImageView& im = gamedata::g_GameData.image;
    for (const SFileLayer& l : part->layers) {
        // The effect's values first: one that raises its script error then
        // leaves no layer half built.
        std::unique_ptr<CLayerEffectInfo> info = l.effectType ? BuildEffectInfo(l) : nullptr;
        CLayer* layer = GetNewLayer();
        // Borrowed from the layer part, so that memory must outlive the layer. The cast only
        // satisfies the field's type; the text is not to be written through it.
        layer->m_pName = const_cast<char*>(l.name);
        layer->m_id = l.id;
        layer->m_depth = l.depth;
        layer->m_xoffset = l.x;
        layer->m_yoffset = l.y;
        layer->m_hspeed = l.hspeed;
        layer->m_vspeed = l.vspeed;
        layer->m_visible = l.visible;
        // Both flags start equal, so the layer begins with no change waiting for
        // ApplyLayerEnableFlags.
        layer->m_effectEnabled = layer->m_effectToBeEnabled = l.effectEnabled;
        // Ownership passes to the layer here; until this point an exception would free the info.
        layer->m_pEffectInfo = info.release();
        switch (l.type) {
        case eLayerBackground: {
            CLayerBackgroundElement* e = GetNewBackgroundElement();
            e->m_pName = l.name;
            // The background record is a separate allocation owned through the element, which is
            // why CopyElement has to duplicate it instead of copying the pointer.
            auto* b = e->m_pBackground = new CBackKV2();
            const SFileBackground& f = l.background;
            b->visible = f.visible;
            b->foreground = f.foreground;
            b->index = f.sprite;
            b->htiled = f.htiled;
            b->vtiled = f.vtiled;
            b->stretch = f.stretch;
            SetColour(f.colour, b->blend, b->alpha);
            b->imageIndex = f.imageIndex;
            b->imageSpeed = f.imageSpeed;
            b->speedType = f.speedType;
            NewFileElement(room, layer, e);
            break;
        }
        case eLayerInstances:
            for (int32_t id : l.instances) {
                CLayerInstanceElement* e = GetNewInstanceElement();
                // Only the id is stored. The instance itself is looked up later, in
                // BuildInstanceElementRuntimeData.
                e->m_instanceID = id;
                NewFileElement(room, layer, e);
            }
            break;
        case eLayerAssets:
            BuildAssetElements(room, layer, l);
            break;
        case eLayerTileMap:
            // With a negative tile set the layer is still made, but it holds no tile map element.
            if (l.tileSet >= 0) {
                CLayerTilemapElement* e = GetNewTilemapElement();
                e->m_pName = l.name;
                e->m_backgroundIndex = l.tileSet;
                e->m_mapWidth = l.mapWidth;
                e->m_mapHeight = l.mapHeight;
                // Still encoded, in the image (decoded by the live copy).
                e->m_pTiles = reinterpret_cast<uint32_t*>(im.Base() + l.cells);
                NewFileElement(room, layer, e);
            }
            break;
        case eLayerEffect:
            // BuildEffectInfo sets the flag to true for all layers; a dedicated effect layer is
            // the one kind that turns it off.
            if (layer->m_pEffectInfo) layer->m_pEffectInfo->m_bSingleLayerOnly = false;
            break;
        default:
            break;
        }
        InsertLayerIntoActiveList(room, layer);
        // Keeps the watermark at the highest layer id met: with 12 stored and layers 7 and 20
        // built, it ends at 20.
        m_LayerIDWatermark = std::max(m_LayerIDWatermark, layer->m_id);
    }
}

// ---------------------------------------------------------------------------
// Copying a template's layers
// ---------------------------------------------------------------------------

namespace {

// Text inside the loaded data is shared, since it needs no owner. Other text is duplicated, so
// that template and live room never free the same pointer. Null stays null.
const char* ShareOrCopy(const char* text) {
    if (!text || MemoryInWad(text)) return text;
    return VXStrDup(text);
}

// A fresh element given every field of `from` after the base (the base,
// with its links, id and flags, stays the fresh one).
template <class T>
T* CopyFields(T* to, const T* from) {
    // The fresh base is saved before the whole-object assignment, which would otherwise overwrite
    // the list links with the template's and tie the copy into the wrong list.
    const CLayerElementBase base = *to;
    *to = *from;
    static_cast<CLayerElementBase&>(*to) = base;
    return to;
}

// The copy of a template element, or null when the kind copies nothing.
CLayerElementBase* CopyElement(const CLayerElementBase* from) {
    // Kinds that hold pointers to data of their own get that data duplicated; the rest copy field
    // by field. Only the id and name of the base are taken over at the end, so the flags stay
    // those of a fresh element and run-time data is built for it later.
    CLayerElementBase* to = nullptr;
    switch (from->m_type) {
    case eLayerElementType_Background: {
        auto* f = static_cast<const CLayerBackgroundElement*>(from);
        // Without a background record there is nothing to draw, so no element is made and the
        // caller adds none.
        if (!f->m_pBackground) return nullptr;
        auto* e = CLayerManager::GetNewBackgroundElement();
        e->m_pBackground = new CBackKV2(*f->m_pBackground);
        to = e;
        break;
    }
    case eLayerElementType_Instance: {
        auto* e = CLayerManager::GetNewInstanceElement();
        e->m_instanceID = static_cast<const CLayerInstanceElement*>(from)->m_instanceID;
        to = e;
        break;
    }
    case eLayerElementType_OldTilemap: {
        auto* f = static_cast<const CLayerOldTilemapElement*>(from);
        if (!f->m_pTiles && f->m_slabs.m_Count == 0) return nullptr;
        auto* e = CLayerManager::GetNewOldTilemapElement();
        if (f->m_pTiles) {
            int32_t n;
            std::memcpy(&n, f->m_pTiles, 4);
            // The block is one allocation: 8 bytes of head, n 8-byte references, then n records of
            // 48 bytes. For n = 2 the records start at 24, the second lies at 72, and the block is
            // 120 bytes long.
            const size_t head = 8 + 8 * size_t(n);
            e->m_pTiles = static_cast<uint8_t*>(KV_ALLOC(head + 48 * size_t(n)));
            std::memcpy(e->m_pTiles, f->m_pTiles, 4);
            auto** refs = reinterpret_cast<const uint8_t**>(e->m_pTiles + 8);
            auto* const* srcRefs = reinterpret_cast<const uint8_t* const*>(f->m_pTiles + 8);
            for (int32_t i = 0; i < n; ++i) {
                uint8_t* rec = e->m_pTiles + head + 48 * size_t(i);
                std::memcpy(rec, srcRefs[i], 48);
                // The references are rebuilt to point into the new block; copying the source's
                // would leave them pointing at memory the copy does not own.
                refs[i] = rec;
            }
        }
        // Slabs hold tiles that have already been unpacked. They are copied so that changes made
        // to those tiles carry over, not just the stored records.
        for (const CTileSlab* s = f->m_slabs.m_pFirst; s; s = s->m_pNext) {
            CTileSlab* c = CLayerManager::m_TilePool.GetFromPool();
            std::memcpy(c->tiles, s->tiles, sizeof c->tiles);
            c->m_used = s->m_used;
            e->m_slabs.Append(c);
            // With slabs in place the element counts as set up. Otherwise
            // BuildOldTilemapElementRuntimeData would replace the copied slabs with ones unpacked
            // from the records.
            e->m_bRuntimeDataInitialised = true;
        }
        to = e;
        break;
    }
    case eLayerElementType_Sprite: {
        auto* e = CopyFields(CLayerManager::GetNewSpriteElement(), static_cast<const CLayerSpriteElement*>(from));
        // The copy starts at its image index and runs forwards, wherever the source's animation
        // stood.
        e->m_sequencePos = e->m_imageIndex;
        e->m_sequenceDir = 1;
        to = e;
        break;
    }
    case eLayerElementType_Tilemap: {
        auto* f = static_cast<const CLayerTilemapElement*>(from);
        auto* e = CopyFields(CLayerManager::GetNewTilemapElement(), f);
        // These two are reset rather than inherited: no collision mask sprite, and a mask that
        // lets through all bits but the top one.
        e->m_collisionMaskSpriteIndex = -1;
        e->m_tiledataMask = 0x7FFFFFFF;
        const int64_t n = TileMapCellCount(f->m_mapWidth, f->m_mapHeight);
        // The buffer replaces the pointer CopyFields took from the source, so the copy can change
        // cells on its own. An empty map still gets one cell's room, so m_pTiles points at a real
        // allocation.
        e->m_pTiles = static_cast<uint32_t*>(KV_ALLOC(size_t(n > 0 ? n : 1) * 4));
        // Cells lying in the loaded data are still encoded and are decoded here, with the end of
        // the image passed as the limit for reading. Cells elsewhere are already decoded and can
        // be copied as they are.
        if (f->m_pTiles && MemoryInWad(f->m_pTiles)) {
            const gamedata::ImageView& im = gamedata::g_GameData.image;
            DecodeTileMap(reinterpret_cast<const uint8_t*>(f->m_pTiles), im.Base() + im.Length(), e->m_pTiles, n);
        } else if (f->m_pTiles) {
            std::memcpy(e->m_pTiles, f->m_pTiles, size_t(n) * 4);
        } else {
            std::memset(e->m_pTiles, 0, size_t(n) * 4);
        }
        to = e;
        break;
    }
    case eLayerElementType_ParticleSystem:
        to = CopyFields(CLayerManager::GetNewParticleElement(), static_cast<const CLayerParticleElement*>(from));
        break;
    case eLayerElementType_Tile:
        to = CopyFields(CLayerManager::GetNewTileElement(), static_cast<const CLayerTileElement*>(from));
        break;
    case eLayerElementType_Sequence:
        to = CopyFields(CLayerManager::GetNewSequenceElement(), static_cast<const CLayerSequenceElement*>(from));
        break;
    case eLayerElementType_Text: {
        auto* f = static_cast<const CLayerTextElement*>(from);
        auto* e = CopyFields(CLayerManager::GetNewTextElement(), f);
        // CopyFields left the source's pointer here. Text outside the loaded data must become the
        // copy's own.
        e->m_pText = ShareOrCopy(f->m_pText);
        to = e;
        break;
    }
    default:
        return nullptr;
    }
    // Set last, as CopyFields restores the fresh base with its own id. Keeping the template's id
    // lets references by element id work in the live room.
    to->m_id = from->m_id;
    to->m_pName = from->m_pName;
    return to;
}

// Converts to an integer of 0 or more, or is a method: a layer script that
// needs the script instance.
bool NeedsScriptInstance(const RValue& v) {
    const uint32_t kind = v.kind & KIND_MASK;
    // Among objects only a method counts; a struct or an effect does not.
    if (kind == VALUE_OBJECT) return v.pObj && v.pObj->m_kind == OBJECT_KIND_SCRIPTREF;
    // A number must be 0 or more to count as a script: 5 needs the instance, -1 does not.
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF)
        return INT64_RValue(&v) >= 0;
    return false;
}

}  // namespace

void CLayerManager::NeedScriptInstanceFor(const RValue& script) {
    // One instance serves all layers, so a second script finds it already there and does nothing.
    if (m_pScriptInstance || !NeedsScriptInstance(script)) return;
    // A collector root while the manager holds it.
    m_pScriptInstance = CInstance::Alloc(0, 0, 0, gamedata::g_DummyObjectIndex, false);
    // Without this the collector could take the instance, since the manager's pointer alone does
    // not keep it alive.
    if (g_fGarbageCollection) AddGlobalObject(m_pScriptInstance);
}

// Replaces the room's layers with copies of the source's. The room's old UI layers are not lost:
// the cleaning step moves them to the transition list. Run-time data is not built here, apart from
// old tile maps whose slabs are copied.
void CLayerManager::DuplicateRoomLayers(CRoom* room, const CRoom* source) {
    if (!room || !source) return;
    CleanRoomLayers(room);  // leaves fresh, empty maps
    room->ClearEffectLayerIDs();
    // The element maps sized once for what the copies add, rather than
    // rebuilt at each doubling.
    int elements = 0, instanceElements = 0;
    for (const CLayer* from = source->m_Layers.m_Layers.m_pFirst; from; from = from->m_pNext)
        for (const CLayerElementBase* e = from->m_elements.m_pFirst; e; e = e->m_pNext) {
            ++elements;
            if (e->m_type == eLayerElementType_Instance) ++instanceElements;
        }
    // Has to come after the cleaning, which installs new maps; space reserved before it would be
    // thrown away.
    room->m_Layers.m_ElementLookup->Reserve(elements);
    room->m_Layers.m_InstanceElementLookup->Reserve(instanceElements);
    for (const CLayer* from = source->m_Layers.m_Layers.m_pFirst; from; from = from->m_pNext) {
        CLayer* layer = GetNewLayer();
        layer->m_id = from->m_id;
        layer->m_depth = from->m_depth;
        layer->m_passKind = from->m_passKind;
        layer->m_xoffset = from->m_xoffset;
        layer->m_yoffset = from->m_yoffset;
        layer->m_hspeed = from->m_hspeed;
        layer->m_vspeed = from->m_vspeed;
        layer->m_visible = from->m_visible;
        layer->m_effectEnabled = from->m_effectEnabled;
        layer->m_effectToBeEnabled = from->m_effectToBeEnabled;
        layer->m_shaderID = from->m_shaderID;
        layer->SetBeginScript(from->m_beginScript);
        layer->SetEndScript(from->m_endScript);
        layer->SetEffect(from->m_effect);
        // The info is copied by value so that each layer owns one. Layers without an effect keep
        // the null of a fresh layer.
        if (from->m_pEffectInfo) layer->m_pEffectInfo = new CLayerEffectInfo(*from->m_pEffectInfo);
        // Tested on the source's values as each layer is copied, so the script instance exists
        // before a begin or end script could run.
        NeedScriptInstanceFor(from->m_beginScript);
        NeedScriptInstanceFor(from->m_endScript);
        layer->m_pName = const_cast<char*>(ShareOrCopy(from->m_pName));
        for (const CLayerElementBase* e = from->m_elements.m_pFirst; e; e = e->m_pNext)
            if (CLayerElementBase* copy = CopyElement(e)) AddElementToLayer(room, layer, copy, false);
        // Appended in the source's own order, with no new sorting by depth. The elements are
        // already on the layer by then.
        room->m_Layers.m_Layers.Append(layer);
        room->m_Layers.m_LayerLookup->Insert(layer->m_id, layer);
    }
    // The copied layers keep their ids, so the effect-layer list carries over.
    room->m_effectLayerIDs = source->m_effectLayerIDs;
}

// ---------------------------------------------------------------------------
// Run-time data
// ---------------------------------------------------------------------------

void CLayerManager::BuildInstanceElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element) {
    auto* e = static_cast<CLayerInstanceElement*>(element);
    CInstance* inst = CInstance::Find(e->m_instanceID);
    // The element stays without an instance and unmarked; BuildRoomLayerRuntimeData removes such
    // elements in its last pass.
    if (!inst) return;
    // The instance may already sit on a layer through another element. That element has to go
    // first, or the instance would be listed twice.
    if ((inst->m_Instflags & INSTANCE_FLAG_ON_LAYER) && inst->m_nLayerID != -1) {
        if (CLayer* old = GetLayerFromID(room, inst->m_nLayerID)) {
            for (CLayerElementBase* o = old->m_elements.m_pFirst; o; o = o->m_pNext) {
                if (o->m_type != eLayerElementType_Instance || o == e) continue;
                if (static_cast<CLayerInstanceElement*>(o)->m_pInstance != inst) continue;
                old->m_elements.Unlink(o);
                room->m_Layers.m_ElementLookup->Delete(o->m_id);
                // The room remembers the last element it looked up. Leaving a recycled element
                // there would let a later lookup return it.
                if (room->m_Layers.m_pLastElementLookedUp == o) room->m_Layers.m_pLastElementLookedUp = nullptr;
                ReturnElementToPool(o);
                // After going back to the pool, o must not be read again, so the walk ends instead
                // of stepping to its next link.
                break;
            }
        }
    }
    e->m_pInstance = inst;
    SetInstanceLayerFlags(inst, layer);
    e->m_bRuntimeDataInitialised = true;
}

void CLayerManager::BuildOldTilemapElementRuntimeData(CRoom*, CLayer*, CLayerElementBase* element) {
    auto* e = static_cast<CLayerOldTilemapElement*>(element);
    int32_t n = 0;
    if (e->m_pTiles) std::memcpy(&n, e->m_pTiles, 4);
    e->m_numTiles = n;
    // Overwrites the slab list without returning old slabs, so the element must have none. The
    // flag check in BuildElementRuntimeData and the clean-up, which empties the list, see to that.
    e->m_slabs = GetTilesFromPool(n);
    CTileSlab* slab = e->m_slabs.m_pFirst;
    auto* const* refs = e->m_pTiles ? reinterpret_cast<const uint8_t* const*>(e->m_pTiles + 8) : nullptr;
    for (int32_t i = 0; i < n; ++i) {
        // Each slab holds 32 tiles: tile 31 is the last of the first slab, and tile 32 moves on to
        // slot 0 of the second. The test on i keeps tile 0 from skipping the first slab.
        if (i > 0 && i % 32 == 0) slab = slab->m_pNext;
        SFileTile t;
        // Copied into a local record first, so the fields are read from a properly aligned struct
        // wherever the reference points.
        std::memcpy(&t, refs[i], sizeof t);
        STileRuntime& r = slab->tiles[i % 32];
        r.x = float(t.x);
        r.y = float(t.y);
        r.index = t.sprite;
        r.left = t.left;
        r.top = t.top;
        r.width = t.width;
        r.height = t.height;
        r.spare28 = t.spare28;
        r.spare32 = t.spare32;
        r.xscale = t.scaleX;
        r.yscale = t.scaleY;
        SetColour(t.colour, r.blend, r.alpha);
        r.visible = 1;
        // Counts up from what the slab already holds, so slabs must arrive with a count of 0;
        // clean-up resets them before they go back.
        ++slab->m_used;
    }
    e->m_bRuntimeDataInitialised = true;
}

void CLayerManager::BuildParticleElementRuntimeData(CRoom*, CLayer* layer, CLayerElementBase* element) {
    auto* e = static_cast<CLayerParticleElement*>(element);
    // An instance is made only when the element names an asset, that asset exists and no instance
    // has this id yet. The last case is real: clean-up leaves the particle instance running, so a
    // second set-up finds it and keeps it.
    if (e->m_ps != -1 && !ParticleSystem_InstanceExists(e->m_systemID) && ParticleSystem_Exists(e->m_ps))
        ParticleSystem_MakeInstance(e->m_ps, layer->m_id, false, e, e->m_systemID);
    e->m_bRuntimeDataInitialised = true;
}

void CLayerManager::BuildSequenceElementRuntimeData(CRoom* room, CLayer*, CLayerElementBase* element) {
    auto* e = static_cast<CLayerSequenceElement*>(element);
    sequences::CSequenceInstance* s = sequences::Sequence_GetNewInstance();
    if (s == nullptr) {
        VXWarning("Couldn't create new sequence instance for layer element\n");
        // Returns without the flag, so clean-up skips the element and a later set-up tries again.
        return;
    }
    // Registered by element id, and only once an instance exists. CleanSequenceElementRuntimeData
    // and RestoreUILayers use the same key.
    room->AddSeqInstance(e->m_id);
    e->m_instanceIndex = s->m_id;
    s->m_sequenceIndex = e->m_sequenceIndex;
    s->m_headPosition = s->m_lastHeadPosition = e->m_headPosition;
    // The element's speed only for a sequence that exists; else it keeps 1.
    if (sequences::g_SequenceManager.GetSequenceFromID(e->m_sequenceIndex)) s->m_speedScale = e->m_playbackSpeed;
    s->m_elementID = e->m_id;
    e->m_bRuntimeDataInitialised = true;
    // Sent last because it can run script code: by now the instance and element refer to each
    // other and the flag is set, so code that removes the element gets a proper clean-up. Nothing
    // here touches either one afterwards.
    sequences::HandleInstanceEvent(s, 0, 0);
}

void CLayerManager::BuildBackgroundElementRuntimeData(CRoom*, CLayer*, CLayerElementBase* element) {
    // This and the other one-line builders have nothing to prepare. They set the flag so that the
    // element is not visited again and its clean-up will run.
    element->m_bRuntimeDataInitialised = true;
}
void CLayerManager::BuildSpriteElementRuntimeData(CRoom*, CLayer*, CLayerElementBase* element) {
    element->m_bRuntimeDataInitialised = true;
}
void CLayerManager::BuildTilemapElementRuntimeData(CRoom*, CLayer*, CLayerElementBase* element) {
    element->m_bRuntimeDataInitialised = true;
}
void CLayerManager::BuildTileElementRuntimeData(CRoom*, CLayer*, CLayerElementBase* element) {
    element->m_bRuntimeDataInitialised = true;
}
void CLayerManager::BuildTextElementRuntimeData(CRoom*, CLayer*, CLayerElementBase* element) {
    element->m_bRuntimeDataInitialised = true;
}

void CLayerManager::BuildElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element) {
    // The flag makes repeated calls harmless to elements already set up; only new ones are worked
    // on.
    if (!room || !layer || !element || element->m_bRuntimeDataInitialised) return;
    switch (element->m_type) {
    case eLayerElementType_Background:
        BuildBackgroundElementRuntimeData(room, layer, element);
        break;
    case eLayerElementType_Instance:
        BuildInstanceElementRuntimeData(room, layer, element);
        break;
    case eLayerElementType_OldTilemap:
        BuildOldTilemapElementRuntimeData(room, layer, element);
        break;
    case eLayerElementType_Sprite:
        BuildSpriteElementRuntimeData(room, layer, element);
        break;
    case eLayerElementType_Tilemap:
        BuildTilemapElementRuntimeData(room, layer, element);
        break;
    case eLayerElementType_ParticleSystem:
        BuildParticleElementRuntimeData(room, layer, element);
        break;
    case eLayerElementType_Tile:
        BuildTileElementRuntimeData(room, layer, element);
        break;
    case eLayerElementType_Sequence:
        BuildSequenceElementRuntimeData(room, layer, element);
        break;
    case eLayerElementType_Text:
        BuildTextElementRuntimeData(room, layer, element);
        break;
    default:
        // An unknown kind is marked as done, so it is not looked at again.
        element->m_bRuntimeDataInitialised = true;
        break;
    }
}

// Works in three passes whose order matters. Elements first find their instances; then every
// instance is offered to AddInstance; only then are elements without an instance and empty dynamic
// layers removed. Removing earlier could drop a layer that was about to receive an instance.
void CLayerManager::BuildRoomLayerRuntimeData(CRoom* room) {
    if (!room) return;
    for (CLayer* layer = room->m_Layers.m_Layers.m_pFirst; layer; layer = layer->m_pNext) {
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e;) {
            CLayerElementBase* next = e->m_pNext;  // linking may drop an element elsewhere
            BuildElementRuntimeData(room, layer, e);
            e = next;
        }
    }
    std::vector<CInstance*> all;
    // The instances are collected into a vector first, so the hash table is not being walked while
    // AddInstance does its work.
    all.reserve(size_t(CInstance::ms_ID2Instance.GetCount()));
    for (HashNode<CInstance>* n = CInstance::ms_ID2Instance.First(); n; n = CInstance::ms_ID2Instance.Next(n))
        all.push_back(n->m_pObj);
    for (CInstance* inst : all) AddInstance(room, inst);
    for (CLayer* layer = room->m_Layers.m_Layers.m_pFirst; layer;) {
        CLayer* next = layer->m_pNext;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e;) {
            CLayerElementBase* after = e->m_pNext;
            // What is left without an instance here names an id that no longer exists.
            if (e->m_type == eLayerElementType_Instance && !static_cast<CLayerInstanceElement*>(e)->m_pInstance)
                RemoveElement(room, layer, e, false, true);
            e = after;
        }
        // Tested after the element loop, so a dynamic layer whose only elements were just removed
        // goes too. The next pointer was read beforehand, because RemoveLayer takes this layer out
        // of the list.
        if (layer->m_dynamic && layer->m_elements.m_Count == 0) {
            RemoveLayer(room, layer->m_id);
        } else {
            SortDeactivatedInstances(layer);
        }
        layer = next;
    }
}

void CLayerManager::CleanSequenceElementRuntimeData(CRoom* room, CLayerElementBase* element) {
    auto* e = static_cast<CLayerSequenceElement*>(element);
    if (room) room->RemoveSeqInstance(e->m_id);
    sequences::CSequenceInstance* s = sequences::Sequence_GetInstanceFromID(e->m_instanceIndex);
    // Cleared before the event runs, so script code that looks at the element no longer finds an
    // instance about to be freed.
    e->m_instanceIndex = -1;
    // The instance is freed also when its clean-up method raises.
    struct SFree {
        sequences::CSequenceInstance* s;
        ~SFree() { sequences::Sequence_FreeInstance(s); }
    } free{s};
    // The guard's destructor frees the instance after this call, whether it returns or throws, so
    // the event still sees it whole.
    sequences::HandleInstanceEvent(s, 12, 0);
}

void CLayerManager::CleanOldTilemapElementRuntimeData(CRoom*, CLayerElementBase* element) {
    auto* e = static_cast<CLayerOldTilemapElement*>(element);
    while (CTileSlab* s = e->m_slabs.PopFront()) {
        *s = CTileSlab();
        // Each slab is reset to its default state before it is pushed, so stale tiles and counts
        // do not reach the next user. The stored records in m_pTiles stay, which lets the slabs be
        // built again.
        m_TilePool.Push(s);
    }
}

void CLayerManager::CleanInstanceElementRuntimeData(CRoom*, CLayerElementBase* element) {
    auto* e = static_cast<CLayerInstanceElement*>(element);
    // Looks the instance up by id instead of using m_pInstance, so an instance destroyed in the
    // meantime is simply not found.
    if (CInstance* inst = CInstance::Find(e->m_instanceID)) DetachInstanceFromLayer(inst);
    e->m_pInstance = nullptr;
}

// A particle-system element's particle-system instance is not destroyed here.
void CLayerManager::CleanParticleElementRuntimeData(CRoom*, CLayerElementBase*) {}
// This and the empty methods below have nothing to undo; their builders only set the flag.
void CLayerManager::CleanBackgroundElementRuntimeData(CRoom*, CLayerElementBase*) {}
void CLayerManager::CleanSpriteElementRuntimeData(CRoom*, CLayerElementBase*) {}
void CLayerManager::CleanTilemapElementRuntimeData(CRoom*, CLayerElementBase*) {}
void CLayerManager::CleanTileElementRuntimeData(CRoom*, CLayerElementBase*) {}
void CLayerManager::CleanTextElementRuntimeData(CRoom*, CLayerElementBase*) {}

void CLayerManager::CleanElementRuntimeData(CRoom* room, CLayerElementBase* element) {
    // Mirror of BuildElementRuntimeData: an element never set up, or already cleaned, is left
    // alone, so clean-up does not run twice.
    if (!element || !element->m_bRuntimeDataInitialised) return;
    switch (element->m_type) {
    case eLayerElementType_Background:
        CleanBackgroundElementRuntimeData(room, element);
        break;
    case eLayerElementType_Instance:
        CleanInstanceElementRuntimeData(room, element);
        break;
    case eLayerElementType_OldTilemap:
        CleanOldTilemapElementRuntimeData(room, element);
        break;
    case eLayerElementType_Sprite:
        CleanSpriteElementRuntimeData(room, element);
        break;
    case eLayerElementType_Tilemap:
        CleanTilemapElementRuntimeData(room, element);
        break;
    case eLayerElementType_ParticleSystem:
        CleanParticleElementRuntimeData(room, element);
        break;
    case eLayerElementType_Tile:
        CleanTileElementRuntimeData(room, element);
        break;
    case eLayerElementType_Sequence:
        CleanSequenceElementRuntimeData(room, element);
        break;
    case eLayerElementType_Text:
        CleanTextElementRuntimeData(room, element);
        break;
    default:
        break;
    }
    // Cleared after the work, so the element can be set up again.
    element->m_bRuntimeDataInitialised = false;
}

void CLayerManager::CleanRoomLayerRuntimeData(CRoom* room) {
    if (!room) return;
    for (CLayer* layer = room->m_Layers.m_Layers.m_pFirst; layer; layer = layer->m_pNext) {
        // UI layers keep their run-time data, since they move on to another room.
        if (layer->m_passKind != kPassRoom) continue;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext) CleanElementRuntimeData(room, e);
    }
    // Drops the instance that NeedScriptInstanceFor made; a later room whose layer scripts need
    // one makes a new one.
    ReleaseScriptInstance();
}

namespace {

// RemoveElement of an instance element (no instance destroyed, the removal
// mark cleared) when the room's maps are replaced right after: what the
// maps held goes with them, so the element leaves neither map by itself.
// Only while the room layers hold nothing but instance elements: no other
// element's clean-up (a sequence's events) could look one up meanwhile.
void DropInstanceElementForNewMaps(CRoom* room, CLayer* layer, CLayerElementBase* element) {
    if (!g_LayerElementDeletedList.empty()) {
        auto& q = g_LayerElementDeletedList;
        // The element may be waiting for a delayed removal. Left in that list, it would be handled
        // again after going back to the pool.
        q.erase(std::remove(q.begin(), q.end(), element), q.end());
    }
    // The mark is a bit inside m_type, so it must go before the clean-up: with it set, the switch
    // there would match no kind and the instance would not be detached.
    element->m_type &= ~kElementMarkedForRemoval;
    SRoomLayerState& st = room->m_Layers;
    // The shortcut to the last element found is not part of the maps, so replacing them would not
    // clear it.
    if (st.m_pLastElementLookedUp == element) st.m_pLastElementLookedUp = nullptr;
    CLayerManager::CleanElementRuntimeData(room, element);
    // Clean-up nulls m_pInstance, so this branch is for an element that holds an instance without
    // being marked as set up. The instance must still forget its layer.
    if (CInstance* inst = static_cast<CLayerInstanceElement*>(element)->m_pInstance) {
        inst->m_nLayerID = -1;
        inst->m_Instflags &= ~(INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_UI_LAYER);
    }
    layer->m_elements.Unlink(element);
    CLayerManager::ReturnElementToPool(element);
}

}  // namespace

void CLayerManager::CleanRoomLayers(CRoom* room) {
    if (!room) return;
    SRoomLayerState& st = room->m_Layers;
    // One room layer with a nonzero m_Tally sends the whole room down the slower path, which uses
    // RemoveElement. UI layers do not count, as their elements are not removed here.
    bool onlyInstances = true;
    for (const CLayer* layer = st.m_Layers.m_pFirst; layer && onlyInstances; layer = layer->m_pNext)
        onlyInstances = layer->m_passKind != kPassRoom || layer->m_elements.m_Tally == 0;
    while (CLayer* layer = st.m_Layers.m_pFirst) {
        if (layer->m_passKind == kPassRoom)
            while (CLayerElementBase* e = layer->m_elements.m_pFirst) {
                if (onlyInstances)
                    DropInstanceElementForNewMaps(room, layer, e);
                else
                    RemoveElement(room, layer, e, false, true);
            }
        st.m_Layers.Unlink(layer);
        if (layer->m_passKind == kPassRoom)
            ReturnLayerToPool(layer);
        else
            g_TransitioningUILayers.Append(layer);
    }
    // Fresh maps rather than none: a lookup after this finds nothing.
    st.NewMaps();
}

// Takes just the UI layers out of a room and leaves the room's own layers in place.
// CleanRoomLayers does the same for them as part of emptying a room.
void CLayerManager::TransitionUILayers(CRoom* room) {
    if (!room) return;
    for (CLayer* layer = room->m_Layers.m_Layers.m_pFirst; layer;) {
        CLayer* next = layer->m_pNext;
        if (layer->m_passKind != kPassRoom) {
            room->m_Layers.m_Layers.Unlink(layer);
            // Otherwise a lookup by id in the old room would still find a layer that has left it.
            room->m_Layers.m_LayerLookup->Delete(layer->m_id);
            g_TransitioningUILayers.Append(layer);
        }
        layer = next;
    }
}

void CLayerManager::RestoreUILayers(CRoom* room) {
    if (!room) return;
    // Taken from the back, the reverse of the order in which they were appended, until the list is
    // empty.
    while (CLayer* layer = g_TransitioningUILayers.m_pLast) {
        g_TransitioningUILayers.Unlink(layer);
        InsertLayerIntoActiveList(room, layer);
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext) {
            // The elements kept their ids and run-time data, but the room's maps and its sequence
            // list may be new. Each element is entered again, or lookups by element or instance id
            // would miss it.
            room->m_Layers.m_ElementLookup->Insert(e->m_id, e);
            if (e->m_type == eLayerElementType_Sequence) room->AddSeqInstance(e->m_id);
            if (e->m_type == eLayerElementType_Instance) {
                auto* ie = static_cast<CLayerInstanceElement*>(e);
                room->m_Layers.m_InstanceElementLookup->Insert(ie->m_instanceID, ie);
            }
        }
    }
}

}  // namespace rooms
