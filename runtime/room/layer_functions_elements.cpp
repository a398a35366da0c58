// Layer built-ins of the element families whose handlers are not plain field
// setters and getters: backgrounds, sprites, single tiles, instance
// elements, particle systems and texts.
#include <algorithm>
#include <cmath>

#include "runtime/draw/font/font_table.h"
#include "runtime/room/layer_function_shapes.h"
#include "runtime/room/tile_draw_hooks.h"
#include "runtime/room/room_services.h"
#include "runtime/room/ui_layer_hooks.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_sequence.h"
#include "runtime/draw/sprite/sprite_table.h"

namespace rooms::layerfn {

namespace {

// fwrap: v wrapped into [0, count) with the remainder that keeps v's sign;
// a count of 0 or less leaves v.
float Fwrap(float v, float count) {
    // A v already in range comes back as it is, with no trip through fmod, and a count of 0 or
    // less would make fmod give NaN, so both cases leave here.
    if (count <= 0 || (v >= 0 && v < count)) return v;
    // The inner fmod may be negative, adding count lifts it to 0 or more, and the outer fmod
    // brings the sum back under count. With count 4, -1 goes to -1, then 3, and stays 3; 5.5 goes
    // to 1.5, then 5.5, then 1.5.
    return std::fmod(std::fmod(v, count) + count, count);
}

// The element named by argument 0 on the layer of argument 1 ... and the
// two-argument name and id look-ups every family shares: layer (argument 0)
// and then the name or id (argument 1).
const CLayer* LayerOfArgs(const RValue* args) { return LayerArg(TargetRoom(), args, 0); }

// *_get_id (layer, name): the first element of that name when it has `kind`.
void GetIdByName(RValue& result, int argc, RValue* args, uint32_t kind) {
    // The failure value is written before the first check, so each early return below already
    // leaves a valid result. The other handlers here follow the same pattern; keep the write first
    // when adding a check.
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    const CLayer* layer = LayerOfArgs(args);
    if (!layer) return;
    const char* name = VXGetString(args, 1);
    if (!name) return;
    if (const CLayerElementBase* e = FindNamedOnLayer(layer, name, kind)) VXSetReal(&result, e->m_id);
}

// *_exists (layer, id): the first element with that id has `kind`.
void ExistsOnLayer(RValue& result, int argc, RValue* args, uint32_t kind, EMessage form = kPlainMessage) {
    // A wrong count, an unknown layer and an id of another kind all end as 0; apart from whatever
    // CountIs and LayerArg report, the script can't tell them apart.
    VXSetReal(&result, 0);
    if (!CountIs(argc, 2, form)) return;
    const CLayer* layer = LayerOfArgs(args);
    if (!layer) return;
    if (FindOnLayer(layer, ArgInt32(args, 1), kind)) VXSetReal(&result, 1);
}

// The layer of a create built-in; null after the family's message.
CLayer* LayerToCreateOn(CRoom* room, const RValue* args, const char* message, bool warn) {
    // The room comes from the caller, not from TargetRoom() here, because the same room must later
    // go to AddCreatedElement with the layer.
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        // `warn` picks the severity for a missing layer: layer_tile_create passes true and gets a
        // warning, the other create built-ins here pass false and raise an error. The message goes
        // through "%s", so a percent sign in it would not be read as a format.
        if (warn)
            VXWarning("%s", message);
        else
            VXError("%s", message);
    }
    return layer;
}

// Gives the UI element only for an element that sits on a layer whose pass is not the room pass.
// Null sends the callers to the element's own fields, so an element with no layer is handled like
// a room element.
void* UIElementOf(const CLayerElementBase* e) {
    return e->m_pLayer && e->m_pLayer->m_passKind != kPassRoom ? e->m_pUIElement : nullptr;
}

// x or y of an element that a UI layer placed: the layout is brought up to
// date, then the UI element's offset moves by the change (the element's own
// field stays). False when the element is not such an element.
bool MoveUIElement(const CLayerElementBase* e, const float* field, float value, bool x) {
    // The return value tells the caller who took the change: true means the UI element was shifted
    // and the caller must not write the field, false means nothing was done yet.
    void* ui = UIElementOf(e);
    if (!ui) return false;
    // This has to run before the shift, because the shift is a difference from *field and the
    // layout may still change what that difference is applied to. With a field of 100 and a value
    // of 130 the UI element moves by 30. If no UI layer belongs to this layer, the shift is still
    // made.
    if (void* layer = g_UILayerHooks.byLayer(e->m_pLayer)) g_UILayerHooks.updateLayout(layer);
    // The layout placed the element: the change counts from there.
    g_UILayerHooks.shiftElement(ui, x, value - *field);
    return true;
}

// layer_sprite_x / _y and layer_text_x / _y: real 0, no count check (F2).
template <class E, float E::*Field>
void SetPosition(RValue& result, int argc, RValue* args, uint32_t kind, bool x) {
    // The result stays 0 whether or not an element was moved. Fewer than two arguments end
    // silently and extra ones are ignored.
    VXSetReal(&result, 0);
    if (argc < 2) return;
    // The cast is valid only because the look-up asks for `kind`, so each instantiation must pass
    // the element kind that belongs to E.
    E* e = static_cast<E*>(FindElement(TargetRoom(), ArgInt32(args, 0), kind));
    if (!e) return;
    const float value = ArgFloat(args, 1);
    // The member pointer names the field and `x` names the axis for the UI hook; the two are
    // passed separately and must agree. The field is written only when MoveUIElement declines.
    if (!MoveUIElement(e, &(e->*Field), value, x)) e->*Field = value;
}

// Sets the frame of a sprite element: along its sprite's frames track when
// it has keyframes, as is otherwise.
void _SetLayerSpriteImageIndex(CLayerSpriteElement* e, float v) {
    // Two values describe the frame: m_sequencePos, the place on the frames track, and
    // m_imageIndex. With keyframes both are set from the same wrapped number, so they stay in
    // step.
    const CSprite* sprite = Sprite_Data(e->m_spriteIndex);
    if (const SpriteFrameStore* keys = Sprite_FrameKeys(sprite)) {
        // The wrap is by number of keyframes: with 5 of them, 7 becomes 2 and -1 becomes 4. A
        // sprite without keys skips this and stores v unwrapped.
        v = Fwrap(v, float(keys->m_keyframes.size()));
        // An infinite v comes out of fmod as NaN, which has no place on the track, so the sequence
        // position keeps its former value then.
        if (std::isfinite(v)) e->m_sequencePos = Sprite_SequencePosOfImage(*keys, v);
    }
    e->m_imageIndex = v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Backgrounds
// ---------------------------------------------------------------------------

LAYER_FN(F_LayerBackgroundGetID) {
    // Takes only the layer and looks for its background in two steps: first by the layer's own
    // name, then by kind alone.
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1)) return;
    const CLayer* layer = LayerOfArgs(args);
    if (!layer) return;
    // An unnamed layer has nothing to match, so it goes straight to the search by kind.
    if (layer->m_pName)
        if (const CLayerElementBase* e = FindNamedOnLayer(layer, layer->m_pName, eLayerElementType_Background)) {
            VXSetReal(&result, e->m_id);
            return;
        }
    // The walk starts at the tail and follows m_pPrev, so with several backgrounds on the layer
    // the one nearest the end of the list is returned.
    for (const CLayerElementBase* e = layer->m_elements.m_pLast; e; e = e->m_pPrev)
        if (ElementKind(e) == eLayerElementType_Background) {
            VXSetReal(&result, e->m_id);
            return;
        }
}

LAYER_FN(F_LayerBackgroundExists) { ExistsOnLayer(result, argc, args, eLayerElementType_Background); }

LAYER_FN(F_LayerBackgroundCreate) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    CRoom* room = TargetRoom();
    // The layer is settled before an element is taken from the manager, so a bad layer leaves no
    // element behind. The other create built-ins keep this order.
    CLayer* layer =
        LayerToCreateOn(room, args, "layer_background_create() - could not find specified layer in current room", false);
    if (!layer) return;
    CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
    // The initialiser is positional: its values must stay in the order in which CBackKV2 takes
    // them, and a field inserted there shifts the ones after it. Argument 1 goes in third place.
    // The block is allocated here and held by the element through a raw pointer.
    e->m_pBackground = new CBackKV2{true, false, ArgInt32(args, 1), false, false, 1, 1, false, 0xFFFFFFFF, 1, 0, 1, 0};
    // The element is filled in before it is added to the layer, so the layer doesn't receive a
    // half-set one. The script gets what AddCreatedElement returns.
    VXSetReal(&result, AddCreatedElement(room, layer, e));
}

LAYER_FN(F_LayerBackgroundIndex) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    // This family's Find hands back the background record itself, not the layer element that holds
    // it, so its fields can be written directly.
    CBackKV2* b = BackgroundFamily::Find(TargetRoom(), ArgInt32(args, 0));
    // The frame is wrapped by the frame count of the sprite set at this moment: with 4 frames, 5.5
    // is stored as 1.5. A count of 0 stores the value unwrapped.
    if (b) b->imageIndex = Fwrap(ArgFloat(args, 1), float(_GetSpriteFrames(b->index)));
}

LAYER_FN(F_LayerBackgroundSprite) {
    VXSetReal(&result, -1);
    if (argc != 2) {
        VXError("layer_background_sprite() - wrong number of arguments");
        return;
    }
    CBackKV2* b = BackgroundFamily::Find(TargetRoom(), ArgInt32(args, 0));
    // Only the sprite index changes. The stored imageIndex is not wrapped again for the new
    // sprite, and the result stays -1 on success too.
    if (b) b->index = VXGetRef(args, 1, kRefSprite, 0, nullptr, true);
}

LAYER_FN(F_LayerBackgroundGetSprite) {
    // Failures return a sprite reference holding -1 instead of a plain real, so the script gets
    // the same type of value either way.
    VXSetRef(&result, kRefSprite, -1);
    if (!CountIs(argc, 1)) return;
    if (const CBackKV2* b = BackgroundFamily::Find(TargetRoom(), ArgInt32(args, 0)))
        VXSetRef(&result, kRefSprite, b->index);
}

// ---------------------------------------------------------------------------
// Sprites
// ---------------------------------------------------------------------------

LAYER_FN(F_LayerSpriteGetID) { GetIdByName(result, argc, args, eLayerElementType_Sprite); }
LAYER_FN(F_LayerSpriteExists) { ExistsOnLayer(result, argc, args, eLayerElementType_Sprite); }

LAYER_FN(F_LayerSpriteCreate) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 4)) return;
    CRoom* room = TargetRoom();
    CLayer* layer =
        LayerToCreateOn(room, args, "layer_sprite_create() - could not find specified layer in current room\n", false);
    if (!layer) return;
    // Arguments arrive as layer, x, y, sprite. The sprite index is stored as read, with no check
    // here that such a sprite exists.
    CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
    e->m_spriteIndex = ArgInt32(args, 3);
    e->m_x = ArgFloat(args, 1);
    e->m_y = ArgFloat(args, 2);
    VXSetReal(&result, AddCreatedElement(room, layer, e));
}

LAYER_FN(F_LayerSpriteIndex) {
    // The result is 0 on success and on failure; the frame itself goes through
    // _SetLayerSpriteImageIndex so that the track position is set along with it.
    VXSetReal(&result, 0);
    if (!CountIs(argc, 2)) return;
    if (CLayerSpriteElement* e = SpriteFamily::Find(TargetRoom(), ArgInt32(args, 0)))
        _SetLayerSpriteImageIndex(e, ArgFloat(args, 1));
}

LAYER_FN(F_LayerSpriteX) {
    // Field, kind and axis flag form one set: m_x goes with true and m_y with false. A mismatch
    // would compile, but would shift a UI element along the wrong axis.
    SetPosition<CLayerSpriteElement, &CLayerSpriteElement::m_x>(result, argc, args, eLayerElementType_Sprite, true);
}
LAYER_FN(F_LayerSpriteY) {
    SetPosition<CLayerSpriteElement, &CLayerSpriteElement::m_y>(result, argc, args, eLayerElementType_Sprite, false);
}

// ---------------------------------------------------------------------------
// Single tiles and instance elements
// ---------------------------------------------------------------------------

LAYER_FN(F_LayerTileExists) {
    VXSetReal(&result, 0);
    // With two arguments this is the shared test of layer, id and kind; its own count check passes
    // here.
    if (argc == 2) return ExistsOnLayer(result, argc, args, eLayerElementType_Tile);
    if (argc != 1) {
        VXError("layer_tile_exists() - takes one or two parameters");
        return;
    }
    // With one argument the id is looked up in the whole room and no kind is passed, so an element
    // of another kind also gives 1.
    if (CLayerManager::GetElementFromID(TargetRoom(), ArgInt32(args, 0))) VXSetReal(&result, 1);
}

LAYER_FN(F_LayerTileCreate) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 8)) return;
    CRoom* room = TargetRoom();
    CLayer* layer =
        LayerToCreateOn(room, args, "layer_tile_create() - could not find specified layer in current room\n", true);
    if (!layer) return;
    // Arguments 1 and 2 are the position, 3 the index, 4 to 7 the region as x offset, y offset,
    // width and height. They are stored unchecked against any image size.
    CLayerTileElement* e = CLayerManager::GetNewTileElement();
    e->m_index = ArgInt32(args, 3);
    e->m_x = ArgFloat(args, 1);
    e->m_y = ArgFloat(args, 2);
    e->m_xo = ArgInt32(args, 4);
    e->m_yo = ArgInt32(args, 5);
    e->m_w = ArgInt32(args, 6);
    e->m_h = ArgInt32(args, 7);
    // A created tile is shown at once; layer_tile_visible changes this flag later.
    e->m_visible = true;
    VXSetReal(&result, AddCreatedElement(room, layer, e));
}

LAYER_FN(F_LayerTileRegion) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 5)) return;
    CLayerTileElement* e = TileFamily::Find(TargetRoom(), ArgInt32(args, 0));
    if (!e) return;
    // The four values replace the region as a whole and arrive in the order in which
    // F_LayerTileGetRegion returns them, so a region read there can be passed back here. The
    // result stays -1 on success.
    e->m_xo = ArgInt32(args, 1);
    e->m_yo = ArgInt32(args, 2);
    e->m_w = ArgInt32(args, 3);
    e->m_h = ArgInt32(args, 4);
}

LAYER_FN(F_LayerTileVisible) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2, kQuotedMessage)) return;
    // Any value other than 0 shows the tile, so 0.2 and -1 both do.
    if (CLayerTileElement* e = TileFamily::Find(TargetRoom(), ArgInt32(args, 0)))
        e->m_visible = ArgFloat(args, 1) != 0;
}

LAYER_FN(F_LayerTileGetRegion) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1)) return;
    const CLayerTileElement* e = TileFamily::Find(TargetRoom(), ArgInt32(args, 0));
    if (!e) return;
    // The array is allocated only after the element is found, so a failed look-up leaves -1 and
    // allocates nothing.
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    // The loop below writes straight into m_Array without growing it, so room for all four values
    // must exist first. If a value is added to the loop, raise this number as well.
    ARRAY_SetCapacity(a, 4);
    for (int32_t v : {e->m_xo, e->m_yo, e->m_w, e->m_h}) VXSetReal(&a->m_Array[a->length++], v);
    VXSetArray(&result, a);
}

LAYER_FN(F_LayerInstanceGetInstance) {
    // Failures return an instance reference holding -4, where the other getters here use -1 or 0.
    VXSetRef(&result, kRefInstance, -4);
    if (!CountIs(argc, 1)) return;
    const CLayerElementBase* e = FindElement(TargetRoom(), ArgInt32(args, 0), eLayerElementType_Instance);
    // The id is the one stored in the element; no check is made here that an instance with that id
    // still exists.
    if (e) VXSetRef(&result, kRefInstance, static_cast<const CLayerInstanceElement*>(e)->m_instanceID);
}

// ---------------------------------------------------------------------------
// Particle systems
// ---------------------------------------------------------------------------

LAYER_FN(F_LayerParticleGetID) { GetIdByName(result, argc, args, eLayerElementType_ParticleSystem); }

LAYER_FN(F_LayerParticleGetInstance) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1)) return;
    // From here on failure is a reference holding -1, while a wrong argument count leaves the
    // plain real -1 from above.
    VXSetRef(&result, kRefParticleInstance, -1);
    if (const CLayerParticleElement* e = ParticleFamily::Find(TargetRoom(), ArgInt32(args, 0)))
        VXSetRef(&result, kRefParticleInstance, e->m_systemID);
}

LAYER_FN(F_LayerParticleGetSystem) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1)) return;
    VXSetRef(&result, kRefParticleSystem, -1);
    const CLayerParticleElement* e = ParticleFamily::Find(TargetRoom(), ArgInt32(args, 0));
    if (!e) return;
    // The element stores the id of a running system, not of the asset it came from, so the asset
    // is looked up through the system. An answer of -1 keeps the reference written above.
    const int32_t asset = ParticleSystem_AssetOf(e->m_systemID);
    if (asset != -1) VXSetRef(&result, kRefParticleSystem, asset);
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

LAYER_FN(F_LayerTextGetID) { GetIdByName(result, argc, args, eLayerElementType_Text); }
LAYER_FN(F_LayerTextExists) { ExistsOnLayer(result, argc, args, eLayerElementType_Text); }

LAYER_FN(F_LayerTextCreate) {
    VXSetReal(&result, -1);
    if (argc != 5) {
        VXError("layer_textitem_create() - wrong number of arguments");
        return;
    }
    CRoom* room = TargetRoom();
    CLayer* layer = LayerToCreateOn(
        room, args, "layer_textitem_create() - could not find specified layer in current room\n", false);
    if (!layer) return;
    // The font, position and text are all read before GetNewTextElement, so nothing is taken from
    // the manager until every argument has been read.
    const int32_t font = VXGetRef(args, 3, kRefFont, Font_Number(), nullptr);
    const float x = ArgFloat(args, 1), y = ArgFloat(args, 2);
    const char* text = VXGetString(args, 4);
    CLayerTextElement* e = CLayerManager::GetNewTextElement();
    e->m_fontIndex = font;
    e->m_x = x;
    e->m_y = y;
    // The element gets its own copy, because F_LayerTextText later frees the text it replaces.
    e->m_pText = VXStrDup(text);
    VXSetReal(&result, AddCreatedElement(room, layer, e));
}

LAYER_FN(F_LayerTextX) {
    SetPosition<CLayerTextElement, &CLayerTextElement::m_x>(result, argc, args, eLayerElementType_Text, true);
}
LAYER_FN(F_LayerTextY) {
    SetPosition<CLayerTextElement, &CLayerTextElement::m_y>(result, argc, args, eLayerElementType_Text, false);
}

namespace {

// layer_text_xscale / _yscale: real 0, no count check (F2); a UI layer's
// element scales through its UI element (no layout).
void SetTextScale(RValue& result, int argc, RValue* args, bool x) {
    VXSetReal(&result, 0);
    if (argc < 2) return;
    CLayerTextElement* e = TextFamily::Find(TargetRoom(), ArgInt32(args, 0));
    if (!e) return;
    const float value = ArgFloat(args, 1);
    // The UI element takes the scale as an absolute value, unlike a position, which is passed as a
    // change. The element's own scale field is left alone in that case.
    if (void* ui = UIElementOf(e))
        g_UILayerHooks.scaleElement(ui, x, value);
    else
        (x ? e->m_xscale : e->m_yscale) = value;
}

// layer_text_get_x / _y: real 0, no count check (F2); the element's own field.
void GetTextPosition(RValue& result, int argc, RValue* args, bool x) {
    // These getters read the plain field, also for an element on a UI layer, where SetPosition
    // moves the UI element and leaves this field as it was.
    VXSetReal(&result, 0);
    if (argc < 1) return;
    if (const CLayerTextElement* e = TextFamily::Find(TargetRoom(), ArgInt32(args, 0)))
        VXSetReal(&result, x ? e->m_x : e->m_y);
}

void GetTextAlign(RValue& result, int argc, RValue* args, bool horizontal) {
    // A found element gives an int32, while the failure value is a real 0, so the type of the
    // result differs between the two.
    VXSetReal(&result, 0);
    if (!CountIs(argc, 1)) return;
    if (const CLayerTextElement* e = TextFamily::Find(TargetRoom(), ArgInt32(args, 0)))
        VXSetInt32(&result, horizontal ? e->m_alignH : e->m_alignV);
}

}  // namespace

LAYER_FN(F_LayerTextXscale) { SetTextScale(result, argc, args, true); }
LAYER_FN(F_LayerTextYscale) { SetTextScale(result, argc, args, false); }
LAYER_FN(F_LayerTextGetX) { GetTextPosition(result, argc, args, true); }
LAYER_FN(F_LayerTextGetY) { GetTextPosition(result, argc, args, false); }
LAYER_FN(F_LayerTextGetHalign) { GetTextAlign(result, argc, args, true); }
LAYER_FN(F_LayerTextGetValign) { GetTextAlign(result, argc, args, false); }

LAYER_FN(F_LayerTextFont) {
    VXSetReal(&result, 0);
    if (!CountIs(argc, 2)) return;
    // Only the font index is replaced; text, position and scale stay as they are.
    if (CLayerTextElement* e = TextFamily::Find(TargetRoom(), ArgInt32(args, 0)))
        e->m_fontIndex = VXGetRef(args, 1, kRefFont, Font_Number(), nullptr);
}

LAYER_FN(F_LayerTextText) {
    VXSetReal(&result, 0);
    if (!CountIs(argc, 2)) return;
    CLayerTextElement* e = TextFamily::Find(TargetRoom(), ArgInt32(args, 0));
    if (!e) return;
    // The copy is made before the old text is freed, so the order holds even if the argument
    // should share memory with that text.
    const char* copy = VXStrDup(VXGetString(args, 1));
    // Text that lies inside the loaded game data is part of a larger block and must not be freed
    // on its own; only separately allocated strings are released. A null text is skipped.
    if (e->m_pText && !MemoryInWad(e->m_pText)) VXStrFree(e->m_pText);
    e->m_pText = copy;
}

LAYER_FN(F_LayerTextGetFont) {
    VXSetReal(&result, 0);
    if (!CountIs(argc, 1)) return;
    if (const CLayerTextElement* e = TextFamily::Find(TargetRoom(), ArgInt32(args, 0)))
        VXSetRef(&result, kRefFont, e->m_fontIndex);
}

LAYER_FN(F_LayerTextGetText) {
    VXSetReal(&result, 0);
    if (!CountIs(argc, 1)) return;
    // An element without text gives an empty string, so only a missing element or a wrong count
    // leaves the real 0.
    if (const CLayerTextElement* e = TextFamily::Find(TargetRoom(), ArgInt32(args, 0)))
        VXCreateString(&result, e->m_pText ? e->m_pText : "");
}

}  // namespace rooms::layerfn
