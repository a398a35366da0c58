// The layer built-ins: the shared helpers, the layer queries and changes, and
// the registration table of all 253 rows.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/core/seams.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/game/running_room.h"
#include "runtime/room/layer_function_shapes.h"
#include "runtime/room/tile_draw_hooks.h"
#include "runtime/room/ui_layer_hooks.h"
#include "runtime/room/room_layer_part.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"

namespace rooms {
// Implements the script-callable layer functions and publishes them, with those of the other layer
// element families, in one registration table. Most handlers follow the same path: write a default
// result, check the argument count, resolve the room with TargetRoom and the layer with LayerArg,
// then read or change the layer directly or through CLayerManager. The running room and a stored
// room are treated differently, since the first has live instances and runtime data. Changes to
// instance depth and activation are also put on global queues. UI layers differ again: their
// offsets and layout go through g_UILayerHooks.
SUILayerHooks g_UILayerHooks;
// The handlers here test byName and byLayer for null before calling them, and reach the other
// hooks they use through a UI layer those two returned. Whoever sets byName must therefore set
// flexpanelNode as well, and whoever sets byLayer must set getOffset, setOffset and layoutShown.
KV_SEAM(rooms::g_UILayerHooks, byName, byLayer, getOffset, setOffset, updateLayout, layoutShown, flexpanelNode,
        shiftElement, scaleElement);
}  // namespace rooms

namespace rooms::layerfn {

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------

bool WrongCount(EMessage form) {
    // The two forms differ just in the quotes around the function name.
    if (form == kQuotedMessage)
        VXError("\"%s\"() - wrong number of arguments", Name());
    else
        VXError("%s() - wrong number of arguments", Name());
    // The result is false in both forms, so a count check can return this call directly and its
    // handler stops there.
    return false;
}

// Resolves a layer argument in one of two ways: a string is looked up by name, anything else is
// read as a layer reference and looked up by id. So layer_get_depth("Walls") and
// layer_get_depth(id) both work. Null means not found, and the handlers test for it before using
// the layer. A name lookup needs the room just as an id lookup does, so the same name can give
// different layers in different rooms.
CLayer* LayerArg(CRoom* room, const RValue* args, int i) {
    if (KindOf(&args[i]) == VALUE_STRING) return CLayerManager::GetLayerFromName(room, VXGetString(args, i));
    const int id = VXGetRef(args, i, kRefLayer, 0, nullptr, true);
    return CLayerManager::GetLayerFromID(room, id);
}

// Searches one layer by element id and accepts a null layer, so a caller can pass a failed lookup
// straight in. The first element with the id decides the answer: if its kind is wrong the result
// is null and the search does not go on, since ids come from one counter shared by the element
// kinds.
CLayerElementBase* FindOnLayer(const CLayer* layer, int32_t id, uint32_t kind) {
    if (!layer) return nullptr;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext)
        if (e->m_id == id) return ElementKind(e) == kind ? e : nullptr;
    return nullptr;
}

// The kind is checked after the name lookup, not during it. If the name leads to an element of
// another kind, the answer is null rather than a pointer the caller would cast to the wrong type.
CLayerElementBase* FindNamedOnLayer(const CLayer* layer, const char* name, uint32_t kind) {
    CLayerElementBase* e = CLayerManager::GetElementFromName(const_cast<CLayer*>(layer), name);
    return e && ElementKind(e) == kind ? e : nullptr;
}

// Last step of creating an element: number it, link it, and return the id the script will use. The
// id is set before linking so the manager receives an element that is already numbered. The
// counter is read and then advanced: at 40 this element gets 40 and the next one 41.
int32_t AddCreatedElement(CRoom* room, CLayer* layer, CLayerElementBase* element) {
    element->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, element, false);
    // Runtime data is built just for the running room. An element added to a stored room is linked
    // and numbered, and nothing more is done for it here.
    if (room == static_cast<CRoom*>(Run_Room)) CLayerManager::BuildElementRuntimeData(room, layer, element);
    return element->m_id;
}

// Takes two routes. In the running room the element is looked up and marked, leaving the actual
// removal to the manager, so code that is still walking the layer does not lose it under its feet.
// In another room it is removed at once by id. A null room is ignored.
void DestroyElementById(CRoom* room, int32_t id) {
    if (!room) return;
    if (room == static_cast<CRoom*>(Run_Room))
        CLayerManager::MarkElementForRemoval(CLayerManager::GetElementFromID(room, id));
    else
        CLayerManager::RemoveElement(room, id, true, false, true);
}

// Serves the destroy rows of backgrounds, sprites, tilemaps, tiles and texts alike. It does not
// check the element kind, so a tile's id passed to layer_sprite_destroy destroys the tile. The
// result is -1 on success too, so a script cannot tell from it whether anything was destroyed.
LAYER_FN(F_LayerElementDestroy) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1)) return;
    CRoom* room = TargetRoom();
    DestroyElementById(room, ArgInt32(args, 0));
}

// Variant for handlers with their own error text. The message goes through "%s" rather than being
// used as the format, so a percent sign in it is printed as it stands.
bool CountIs(int argc, int need, const char* message) {
    if (argc == need) return true;
    VXError("%s", message);
    return false;
}

namespace {

void SetLayerRef(RValue* v, int32_t id) { VXSetRef(v, kRefLayer, id); }

// A new array of `n` cells (length 0; the caller fills and sets it).
RefDynamicArrayOfRValue* NewArray(int32_t n) {
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    // Capacity is not length: callers write m_Array[length++] directly with no bounds check, so n
    // must be an upper bound on the cells they will write. With n at 0 nothing is reserved and no
    // cell may be written.
    if (n > 0) ARRAY_SetCapacity(a, n);
    return a;
}

bool Deactivated(const CInstance* inst) { return (inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED) != 0; }

// While an instance is taken off the layer it is about to go back on, that
// layer stays even when it is left empty for the moment: a dynamic layer
// would otherwise go back to its pool with the instance then added to it.
// Its removal guard holds it.
class KeepWhileEmpty {
public:
    // The guard engages just when source and target are the same layer. If m_deleting is already
    // set, an outer removal owns the flag, and clearing it in the destructor would end that
    // protection early, so the object then stays idle. When the two pointers are equal they are
    // dereferenced, so they must not both be null; both users test the source layer first.
    KeepWhileEmpty(CLayer* from, CLayer* to) : m_layer(from == to && !from->m_deleting ? from : nullptr) {
        if (m_layer) m_layer->m_deleting = true;
    }
    // Clears the flag only if this object set it.
    ~KeepWhileEmpty() {
        if (m_layer) m_layer->m_deleting = false;
    }
    // Copying is disabled because the destructor of a copy would clear the flag while the first
    // object still relies on it.
    KeepWhileEmpty(const KeepWhileEmpty&) = delete;
    KeepWhileEmpty& operator=(const KeepWhileEmpty&) = delete;

private:
    // Null while the guard is idle. Not owned: the layer must outlive this object.
    CLayer* m_layer;
};

// Keeps a queue free of duplicates and in order of first insertion. The scan is linear, so filling
// an empty queue with 100 different instances costs 0 + 1 + ... + 99 = 4950 comparisons; keep that
// in mind before using it for very large sets.
void InsertOnce(std::vector<CInstance*>& queue, CInstance* inst) {
    if (std::find(queue.begin(), queue.end(), inst) == queue.end()) queue.push_back(inst);
}

// Null covers two cases at once: an element of another kind, and an instance element whose
// m_pInstance is not set. Callers can therefore skip both with one test. The kind must be checked
// before the cast, because other element types have no such field.
CInstance* LiveInstance(const CLayerElementBase* e) {
    return ElementKind(e) == eLayerElementType_Instance ? static_cast<const CLayerInstanceElement*>(e)->m_pInstance
                                                        : nullptr;
}

// The UI layer of a layer of pass kind 2 or 4; null for room layers and
// for a UI-kind layer without its UI layer (which then acts on its own
// fields).
void* OwningUILayer(const CLayer* layer) {
    // Also null while the byLayer hook is unset, so UI-kind layers then fall back to their own
    // fields as well.
    return layer->m_passKind != kPassRoom && g_UILayerHooks.byLayer ? g_UILayerHooks.byLayer(layer) : nullptr;
}

// A layer setter of one float field: real -1, count 2, silent when missing.
template <float CLayer::*Field, bool Offset>
void SetLayerFloat(RValue& result, int argc, RValue* args, bool x) {
    // The -1 is the result on success too. A missing layer is ignored without a warning, so
    // scripts get no sign of a mistyped layer name from these setters.
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    CLayer* layer = LayerArg(TargetRoom(), args, 0);
    if (!layer) return;
    const float value = ArgFloat(args, 1);
    // Offset is a template constant. The speed instantiations pass false and so never reach the
    // hooks, even for a UI layer.
    if (Offset) {
        if (void* ui = OwningUILayer(layer)) {
            // For a UI layer the value goes to the hook alone and the layer's own field keeps its
            // old value. GetLayerFloat picks its source by the same test, so a value written here
            // is read back from the same place. Change both together.
            g_UILayerHooks.setOffset(ui, x, value);
            return;
        }
    }
    layer->*Field = value;
}

template <float CLayer::*Field, bool Offset>
void GetLayerFloat(RValue& result, int argc, RValue* args, bool x) {
    // Zero is both the default and a valid value, so a script cannot tell a missing layer from an
    // offset or speed of 0. It has to ask layer_exists first.
    VXSetReal(&result, 0);
    if (!CountIs(argc, 1)) return;
    const CLayer* layer = LayerArg(TargetRoom(), args, 0);
    if (!layer) return;
    if (Offset) {
        if (const void* ui = OwningUILayer(layer)) {
            VXSetReal(&result, g_UILayerHooks.getOffset(ui, x));
            return;
        }
    }
    VXSetReal(&result, layer->*Field);
}

void SetScript(RValue& result, int argc, RValue* args, bool begin) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    CLayer* layer = LayerArg(TargetRoom(), args, 0);
    if (!layer) return;
    if (begin)
        layer->SetBeginScript(args[1]);
    else
        layer->SetEndScript(args[1]);
    // Must come after the setter: it passes the field just stored in the layer, not the argument.
    // Called earlier, it would hand over the previous script.
    CLayerManager::NeedScriptInstanceFor(begin ? layer->m_beginScript : layer->m_endScript);
}

void GetScript(RValue& result, int argc, RValue* args, bool begin) {
    // A script reference of -1 stays in the result when the count is wrong or the layer is not
    // found, so the script still gets a value of the reference type.
    VXSetRef(&result, kRefScript, -1);
    if (!CountIs(argc, 1)) return;
    const CLayer* layer = LayerArg(TargetRoom(), args, 0);
    if (layer) COPY_RValue(&result, begin ? &layer->m_beginScript : &layer->m_endScript);
}

// The room's element of that id for the query built-ins that take any kind
// and warn: "room is invalid", "can't find specified element".
CLayerElementBase* ElementForQuery(int argc, RValue* args, const char* countMessage, CRoom** roomOut) {
    // A wrong count is an error, while a missing room or element is just a warning. On a wrong
    // count roomOut is not written, which is why callers start their room pointer at null.
    if (!CountIs(argc, 1, countMessage)) return nullptr;
    CRoom* room = TargetRoom();
    *roomOut = room;
    if (!room) {
        VXWarning("%s() - room is invalid\n", Name());
        return nullptr;
    }
    CLayerElementBase* e = CLayerManager::GetElementFromID(room, ArgInt32(args, 0));
    if (!e) VXWarning("%s() - can't find specified element\n", Name());
    return e;
}

// Walks the element list of a room layer for instance_activate_layer (from
// the end, stopping at the first active instance) or
// instance_deactivate_layer (from the start, stopping at the first
// deactivated one).
void ChangeLayerActivation(RValue& result, int argc, RValue* args, bool activate) {
    // The result stays 0 whatever happens, so the number of instances changed is not reported.
    VXSetReal(&result, 0);
    if (!CountIs(argc, 1)) return;
    CLayer* layer = LayerArg(TargetRoom(), args, 0);
    if (!layer) return;
    // Activating starts at the tail and deactivating at the head. Together with the stop below,
    // this handles one run of instances at one end of the list and relies on active instances
    // standing before deactivated ones. With the list A active, B and C deactivated, activation
    // changes C, then B, and stops at A.
    CLayerElementBase* e = activate ? layer->m_elements.m_pLast : layer->m_elements.m_pFirst;
    while (e) {
        // Must be read before SetDeactivated. If that call relinks e, its pointers would lead to a
        // different part of the list afterwards.
        CLayerElementBase* next = activate ? e->m_pPrev : e->m_pNext;  // the change may move e
        if (CInstance* inst = LiveInstance(e)) {
            // Stops at the first instance that is already in the wanted state. Deactivated(inst)
            // equals activate exactly when there is something to change: a deactivated instance
            // when activating, an active one when deactivating. Elements that are not instances
            // are passed over and do not end the walk.
            if (Deactivated(inst) != activate) break;
            inst->SetDeactivated(!activate);
            // The instance also goes on a global queue, once, even if it is switched on and off
            // several times before the queue is handled.
            InsertOnce(g_InstanceActivateDeactive, inst);
        }
        e = next;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

LAYER_FN(F_LayerGetId) {
    // A layer reference of -1 means no layer, so the result has the same type whether or not the
    // name is found. Unlike the handlers built on LayerArg, this one takes a name and not an id,
    // and a failed lookup gives no warning.
    SetLayerRef(&result, -1);
    if (!CountIs(argc, 1, "layer_get_id() - takes a single argument")) return;
    CRoom* room = TargetRoom();
    const char* name = VXGetString(args, 0);
    if (CLayer* layer = CLayerManager::GetLayerFromName(room, name)) SetLayerRef(&result, layer->m_id);
}

LAYER_FN(F_LayerGetIdAtDepth) {
    if (!CountIs(argc, 1, "layer_get_id_at_depth() - takes a single argument")) return;
    // The array is placed in the result first and then filled through result.pRefArray. A wrong
    // count returns before this point and leaves the result untouched.
    VXSetArray(&result, ARRAY_RefAlloc());
    CRoom* room = TargetRoom();
    const int32_t depth = ArgInt32(args, 0);
    int32_t n = 0;
    // First of two passes: it counts the matches so the array can be sized once. The second pass
    // repeats the same test and writes without a bounds check, so the two conditions must stay
    // identical. Dynamic layers are left out of both.
    if (room)
        for (const CLayer* l = room->m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext)
            n += l->m_depth == depth && !l->m_dynamic;
    RefDynamicArrayOfRValue* a = result.pRefArray;
    // At least one cell is reserved, because the case without a match still writes one. With
    // layers at depths 100, 200 and 100, asking for 100 gives n = 2 and two references in list
    // order; asking for 50 gives n = 0 and a single cell holding -1.
    ARRAY_SetCapacity(a, std::max(n, 1));
    // Also catches a null room, for which n is still 0. The second loop dereferences room without
    // a test and depends on this return.
    if (n == 0) {
        SetLayerRef(&a->m_Array[0], -1);
        a->length = 1;
        return;
    }
    for (const CLayer* l = room->m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext)
        if (l->m_depth == depth && !l->m_dynamic) SetLayerRef(&a->m_Array[a->length++], l->m_id);
}

LAYER_FN(F_LayerGetDepth) {
    // A layer may itself lie at depth -1, so the number alone does not show failure; the warning
    // below does.
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1)) return;
    const CLayer* layer = LayerArg(TargetRoom(), args, 0);
    if (!layer) {
        VXWarning("layer_get_depth() - layer not found in current room\n");
        return;
    }
    VXSetReal(&result, layer->m_depth);
}

LAYER_FN(F_LayerExists) {
    VXSetReal(&result, 0);
    if (!CountIs(argc, 1)) return;
    if (LayerArg(TargetRoom(), args, 0)) VXSetReal(&result, 1);
}

LAYER_FN(F_LayerGetName) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
    CRoom* room = TargetRoom();
    if (!room) return;
    const CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        VXWarning("layer_get_name() - can't find specified layer\n");
        return;
    }
    // A layer without a name gives an empty string, so the script gets a string whenever the layer
    // exists.
    VXCreateString(&result, layer->m_pName ? layer->m_pName : "");
}

LAYER_FN(F_LayerGetType) {
    VXSetReal(&result, -1);
    // Too few arguments give -1 without raising an error, and extra arguments are ignored.
    if (argc < 1) return;  // F2
    if (const CLayer* layer = LayerArg(TargetRoom(), args, 0)) VXSetReal(&result, layer->m_passKind);
}

LAYER_FN(F_LayerGetAll) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
    CRoom* room = TargetRoom();
    if (!room) return;
    // The count takes in dynamic layers, which the loop skips, so it is an upper bound and not the
    // final length. With 5 layers of which 2 are dynamic, 5 cells are reserved and the length ends
    // at 3.
    RefDynamicArrayOfRValue* a = NewArray(room->m_Layers.m_Layers.m_Count);
    for (const CLayer* l = room->m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext)
        if (!l->m_dynamic) SetLayerRef(&a->m_Array[a->length++], l->m_id);
    VXSetArray(&result, a);
}

LAYER_FN(F_LayerGetAllElements) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1, "layer_get_all_elements() - takes one argument")) return;
    CRoom* room = TargetRoom();
    if (!room) return;
    const CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        VXWarning("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    const int32_t capacity = layer->m_elements.m_Count;
    RefDynamicArrayOfRValue* a = NewArray(capacity);
    // The length test keeps the writes inside the reserved cells even if the list holds more
    // elements than its count said when the array was made.
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e && a->length < capacity; e = e->m_pNext) {
        // This query is not purely a read: tilemaps go through ExpandTileData before their ids are
        // handed out.
        if (ElementKind(e) == eLayerElementType_Tilemap) ExpandTileData(static_cast<CLayerTilemapElement*>(e));
        // Instances flagged as marked or as destroyed for rollback are still linked in the list
        // but are hidden from scripts. The array can thus be shorter than the element count: 4
        // elements with one marked instance give 3 ids.
        if (const CInstance* inst = LiveInstance(e))
            if (inst->m_Instflags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_ROLLBACK_DESTROY)) continue;
        VXSetReal(&a->m_Array[a->length++], e->m_id);
    }
    VXSetArray(&result, a);
}

LAYER_FN(F_LayerGetElementLayer) {
    VXSetReal(&result, -1);
    CRoom* room = nullptr;
    const CLayerElementBase* e =
        ElementForQuery(argc, args, "layer_get_element_layer() - takes a single parameter", &room);
    if (!e) return;
    // An element can be found in the room and still have no layer, so this case has its own
    // warning.
    if (!e->m_pLayer) {
        VXWarning("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    // The layer id comes back as a plain real here, whereas layer_get_id gives a typed layer
    // reference.
    VXSetReal(&result, e->m_pLayer->m_id);
}

LAYER_FN(F_LayerGetElementType) {
    VXSetReal(&result, -1);
    CRoom* room = nullptr;
    const CLayerElementBase* e = ElementForQuery(argc, args, "layer_get_element_type() - takes a single parameter", &room);
    if (e) VXSetReal(&result, ElementKind(e));
}

LAYER_FN(F_LayerGetFlexpanelNode) {
    if (!CountIs(argc, 1)) return;
    const char* name = VXGetString(args, 0);
    // Goes by name through the UI hook and does not use the target room or accept an id. Without
    // the hook, or without a UI layer of that name, the result is undefined. A wrong count leaves
    // the result as it was.
    const void* ui = g_UILayerHooks.byName ? g_UILayerHooks.byName(name) : nullptr;
    if (ui)
        VXSetRef(&result, kRefFlexPanel, g_UILayerHooks.flexpanelNode(ui));
    else
        VXSetUndefined(&result);
}

LAYER_FN(F_LayerSetTargetRoom) {
    // The number is stored without checking that such a room exists. It is static state that
    // outlasts the call, so it affects later layer calls until it is set again or reset to -1;
    // scripts should pair the set with a reset.
    if (argc >= 1) CLayerManager::m_nTargetRoom = ArgInt32(args, 0);  // F2
}

LAYER_FN(F_LayerGetTargetRoom) { VXSetReal(&result, CLayerManager::m_nTargetRoom); }

LAYER_FN(F_LayerResetTargetRoom) { CLayerManager::m_nTargetRoom = -1; }

LAYER_FN(F_LayerForceDrawDepth) {
    if (!CountIs(argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
    // Flag and depth are set together, so passing false turns forcing off and still stores a new
    // depth.
    CLayerManager::m_ForceDepth = VXGetBool(args, 0);
    // The depth passes through a 32-bit integer, so 10.5 loses its fraction. The conversion to
    // float is exact up to 16777216 in size; 16777217 would become 16777216.
    CLayerManager::SetForcedDepth(float(ArgInt32(args, 1)));
}

LAYER_FN(F_LayerIsDrawDepthForced) { VXSetReal(&result, CLayerManager::m_ForceDepth ? 1 : 0); }

LAYER_FN(F_LayerGetForcedDepth) { VXSetReal(&result, CLayerManager::m_ForcedDepth); }

// ---------------------------------------------------------------------------
// Creating, changing and destroying layers
// ---------------------------------------------------------------------------

LAYER_FN(F_LayerCreate) {
    SetLayerRef(&result, -1);
    if (argc < 1) {
        VXError("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = ArgInt32(args, 0);
    // The name is optional: with one argument the layer gets a generated name further down.
    const char* name = argc >= 2 ? VXGetString(args, 1) : nullptr;
    CRoom* room = TargetRoom();
    // Sets up the manager on first use, as a script can create a layer before anything else has
    // done so. It must come before GetNewLayer.
    if (!CLayerManager::m_bInitialised) CLayerManager::Init();
    CLayer* layer = CLayerManager::GetNewLayer();
    // The layer comes from a pool that also takes back used layers, so the identifying fields are
    // written out here instead of being relied on to hold defaults.
    layer->m_id = CLayerManager::NextLayerID();
    layer->m_depth = depth;
    layer->m_dynamic = false;
    layer->m_passKind = kPassRoom;
    // Kept in a local because the layer may go back to the pool below, after which its fields must
    // no longer be read.
    const int32_t id = layer->m_id;
    // Without a room the layer has nowhere to live and is returned to the pool. The script still
    // gets a reference with the new id, but this call has put no layer behind it.
    if (!room) {
        CLayerManager::ReturnLayerToPool(layer);  // the id stays used
        SetLayerRef(&result, id);
        return;
    }
    if (name) {
        // The layer keeps its own copy, since the script's string may be released after the call.
        layer->m_pName = VXStrDup(name);
        CLayerManager::InsertLayerIntoActiveList(room, layer);
        // The order of these tests matters: "gui_gui_layer" itself contains "gui_layer", so with
        // the shorter text tested first the GUI kind could never be chosen. A name such as
        // "hud_gui_gui_layer" becomes kPassUIGui and "hud_gui_layer" becomes kPassUIView. The
        // match may be anywhere in the name and is case-sensitive, so a layer created with such
        // text in its name becomes a UI layer.
        if (std::strstr(name, "gui_gui_layer"))
            layer->m_passKind = kPassUIGui;
        else if (std::strstr(name, "gui_layer"))
            layer->m_passKind = kPassUIView;
    } else {
        CLayerManager::InsertLayerIntoActiveList(room, layer);
        // Exactly large enough: "_layer_" takes 7 characters, a 32-bit id at most 8 hex digits,
        // and the terminator 1, which makes 16. An id of 255 gives "_layer_ff". A longer prefix
        // would be cut off by snprintf.
        char text[16];
        std::snprintf(text, sizeof text, "%s_%x", "_layer", unsigned(id));
        layer->m_pName = VXStrDup(text);
    }
    SetLayerRef(&result, id);
}

LAYER_FN(F_LayerDestroy) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1)) return;
    CRoom* room = TargetRoom();
    const CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        VXWarning("layer_destroy() - layer not found in current room\n");
        return;
    }
    // The argument may be a name, so the layer is resolved first and then removed by its id. The
    // result stays -1 after a successful removal.
    CLayerManager::RemoveLayer(room, layer->m_id, false);
}

LAYER_FN(F_LayerDestroyInstances) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1, "layer_destroy_instances() - takes one argument")) return;
    CRoom* room = TargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        VXWarning("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e;) {
        if (ElementKind(e) != eLayerElementType_Instance) {
            e = e->m_pNext;
            continue;
        }
        CLayerElementBase* before = e->m_pPrev;
        // The element is looked up again through the room so that it is removed from the layer it
        // records as its own. If the lookup fails, the element and layer at hand are used.
        CLayerElementBase* found = CLayerManager::GetElementFromID(room, e->m_id);
        CLayerManager::RemoveElement(room, found ? found->m_pLayer : layer, found ? found : e, true, true);
        // Continues after the saved predecessor, or from the head if the first element was
        // removed. This depends on RemoveElement unlinking the element before it returns; were it
        // still linked, the loop would meet it again and not end.
        e = before ? before->m_pNext : layer->m_elements.m_pFirst;
    }
}

LAYER_FN(F_LayerAddInstance) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    CRoom* room = TargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        VXError("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t id = ArgInt32(args, 1);
    // The running room works with live instances, which must exist. Any other room holds just
    // instance ids in its elements, so further down the id is taken as given, without a check that
    // it names an instance.
    if (room == static_cast<CRoom*>(Run_Room)) {
        CInstance* inst = id >= 0 ? CInstance::Find(id) : nullptr;
        if (!inst) {
            VXError("layer_add_instance() - could not find specified instance");
            return;
        }
        // An instance sits on one layer at a time, so it is taken off its present one before being
        // added. If its recorded layer id no longer leads to a layer, there is no list to remove
        // it from through the manager, and the instance itself is detached instead.
        if (inst->m_Instflags & INSTANCE_FLAG_ON_LAYER) {
            if (CLayer* old = CLayerManager::GetLayerFromID(room, inst->m_nLayerID)) {
                // Matters when the instance is added to the layer it is already on. The guard's
                // scope covers the removal alone, so the flag is cleared again before
                // AddInstanceToLayer runs.
                KeepWhileEmpty keep(old, layer);
                CLayerManager::RemoveInstanceFromLayer(room, old, inst);
            } else {
                DetachInstanceFromLayer(inst);
            }
        }
        CLayerManager::AddInstanceToLayer(room, layer, inst, 0);
        return;
    }
    CLayerInstanceElement* old = nullptr;
    // In a stored room the present layer is found through the lookup keyed by instance id. The
    // entry counts just if its element is on a layer whose id is not -1; otherwise there is
    // nothing to remove.
    if (room->m_Layers.m_InstanceElementLookup->Find(id, old) && old->m_pLayer && old->m_pLayer->m_id != -1) {
        KeepWhileEmpty keep(old->m_pLayer, layer);
        CLayerManager::RemoveStorageInstanceFromLayer(room, old->m_pLayer, id);
    }
    // The instance gets a new element with a new id rather than its old element back, so an
    // element id a script kept from before the move no longer stands for it. No runtime data is
    // built, as this is not the running room.
    CLayerInstanceElement* e = CLayerManager::GetNewInstanceElement();
    e->m_instanceID = id;
    e->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, e, false);
}

LAYER_FN(F_LayerHasInstance) {
    VXSetBool(&result, false);
    if (!CountIs(argc, 2)) return;
    const CLayer* layer = LayerArg(TargetRoom(), args, 0);
    if (!layer) {
        VXWarning("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t n = ArgInt32(args, 1);
    // One argument serves two meanings, split by value: from 100000 up it is looked up as an
    // instance id, and up to 99999 it is compared as an object index.
    if (n > 99999) {
        const CInstance* inst = CInstance::Find(n);
        if (!inst) {
            VXWarning("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // The layer id counts just while the on-layer flag is set, so an id left in an instance
        // that is on no layer does not give a match.
        VXSetBool(&result, (inst->m_Instflags & INSTANCE_FLAG_ON_LAYER) && inst->m_nLayerID == layer->m_id);
        return;
    }
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext) {
        const CInstance* inst = LiveInstance(e);
        if (!inst) continue;
        // An instance of a descendant object counts as well: if object 7 descends from object 5,
        // an instance of 7 makes the answer true for 5. The object pointer may be null, so it is
        // tested before use. The first match ends the walk.
        if (inst->i_objectindex == n || (inst->m_pObject && inst->m_pObject->IsDecendentOf(n))) {
            VXSetBool(&result, true);
            return;
        }
    }
}

LAYER_FN(F_LayerSetVisible) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    CLayer* layer = LayerArg(TargetRoom(), args, 0);
    if (!layer) {
        VXWarning("layer_set_visible() - could not find specified layer in current room\n");
        return;
    }
    const bool visible = VXGetBool(args, 1);
    // Returns early when nothing changes, so showing a UI layer that is already visible does not
    // run its layout or activate its instances again.
    if (visible == layer->m_visible) return;
    layer->m_visible = visible;
    // For a room layer the flag is the whole change, and its instances are not activated or
    // deactivated. The rest applies to UI layers.
    if (layer->m_passKind == kPassRoom) return;
    if (visible) {
        // The layout is told before the instances are activated, so they wake up after it has been
        // handled. Hiding the layer does not call the hook.
        if (void* ui = OwningUILayer(layer)) g_UILayerHooks.layoutShown(ui);  // none: no layout
    }
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext) {
        if (CInstance* inst = LiveInstance(e)) {
            if (visible)
                inst->Activate();
            else
                inst->Deactivate();
        }
    }
}

LAYER_FN(F_LayerGetVisible) {
    VXSetReal(&result, 0);
    if (!CountIs(argc, 1)) return;
    const CLayer* layer = LayerArg(TargetRoom(), args, 0);
    if (!layer) {
        VXWarning("layer_get_visible() - could not find specified layer in current room\n");
        return;
    }
    VXSetReal(&result, layer->m_visible ? 1 : 0);
}

// In these four functions the template flag true sends UI layers to the hooks, and the last
// argument picks the axis there: true for x, false for y. The field pointer and the axis must name
// the same direction, or room layers and UI layers would disagree.
LAYER_FN(F_LayerX) { SetLayerFloat<&CLayer::m_xoffset, true>(result, argc, args, true); }
LAYER_FN(F_LayerY) { SetLayerFloat<&CLayer::m_yoffset, true>(result, argc, args, false); }
LAYER_FN(F_LayerGetX) { GetLayerFloat<&CLayer::m_xoffset, true>(result, argc, args, true); }
LAYER_FN(F_LayerGetY) { GetLayerFloat<&CLayer::m_yoffset, true>(result, argc, args, false); }
// With the template flag false the axis argument is not read; the field pointer alone selects the
// value.
LAYER_FN(F_LayerHspeed) { SetLayerFloat<&CLayer::m_hspeed, false>(result, argc, args, true); }
LAYER_FN(F_LayerVspeed) { SetLayerFloat<&CLayer::m_vspeed, false>(result, argc, args, false); }
LAYER_FN(F_LayerGetHspeed) { GetLayerFloat<&CLayer::m_hspeed, false>(result, argc, args, true); }
LAYER_FN(F_LayerGetVspeed) { GetLayerFloat<&CLayer::m_vspeed, false>(result, argc, args, false); }
LAYER_FN(F_LayerScriptBegin) { SetScript(result, argc, args, true); }
LAYER_FN(F_LayerScriptEnd) { SetScript(result, argc, args, false); }
LAYER_FN(F_LayerGetScriptBegin) { GetScript(result, argc, args, true); }
LAYER_FN(F_LayerGetScriptEnd) { GetScript(result, argc, args, false); }

LAYER_FN(F_LayerShader) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    CLayer* layer = LayerArg(TargetRoom(), args, 0);
    // A missing layer is ignored without a warning. The shader id is stored as the argument gives
    // it, with no check here that such a shader exists.
    if (layer) layer->m_shaderID = VXGetRef(args, 1, kRefShader, 0, nullptr, true);
}

LAYER_FN(F_LayerGetShader) {
    VXSetRef(&result, kRefShader, -1);
    if (!CountIs(argc, 1)) return;
    if (const CLayer* layer = LayerArg(TargetRoom(), args, 0)) VXSetRef(&result, kRefShader, layer->m_shaderID);
}

LAYER_FN(F_LayerDepth) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2, "layer_depth() - wrong number of parameters")) return;
    CRoom* room = TargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        VXWarning("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = ArgInt32(args, 1);
    // UI layers refuse a new depth with an error and stay unchanged; the test stands before any
    // state is touched.
    if (layer->m_passKind != kPassRoom) {
        VXError("Can't set depth on a UI layer");
        return;
    }
    // Without a change of depth the layer keeps its place and no instance is queued.
    if (depth == layer->m_depth) return;
    // The layer itself is moved first, then its instances follow. Taking a layer from 100 to 50
    // sets i_depth to 50.0 on its live instances and puts them on the depth queue once. Elements
    // of other kinds have no depth of their own to update here.
    CLayerManager::ChangeLayerDepth(room, layer, depth, false);
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext) {
        if (CInstance* inst = LiveInstance(e)) {
            inst->i_depth = float(depth);
            InsertOnce(g_InstanceChangeDepth, inst);
        }
    }
}

LAYER_FN(F_LayerElementMove) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2, "layer_element_move() - takes two parameters")) return;
    CRoom* room = TargetRoom();
    if (!room) {
        VXWarning("layer_element_move() - room is invalid\n");
        return;
    }
    // The element is given by id alone, while the target layer may be a name or an id. Both are
    // looked up in the same target room, so an element cannot be moved into another room this way.
    CLayerElementBase* e = CLayerManager::GetElementFromID(room, ArgInt32(args, 0));
    if (!e) {
        VXWarning("layer_element_move() - can't find specified element\n");
        return;
    }
    CLayer* layer = LayerArg(room, args, 1);
    if (!layer) {
        VXWarning("layer_element_move() - can't find target layer\n");
        return;
    }
    CLayerManager::MoveElement(room, e, layer);
}

LAYER_FN(F_LayerActivate) { ChangeLayerActivation(result, argc, args, true); }
LAYER_FN(F_LayerDeactivate) { ChangeLayerActivation(result, argc, args, false); }

}  // namespace rooms::layerfn

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

namespace rooms::layerfn {

namespace {

using BG = BackgroundFamily;
using SP = SpriteFamily;
using TM = TilemapFamily;
using TI = TileFamily;
using PS = ParticleFamily;
using TX = TextFamily;
using Back = CBackKV2;
using Spr = CLayerSpriteElement;
using Map = CLayerTilemapElement;
using Tile = CLayerTileElement;
using Part = CLayerParticleElement;
using Text = CLayerTextElement;

}  // namespace

// Name, handler and required count of every layer built-in, in registration
// order (compiled code calls built-ins by index).
const SLayerFunctionRow kLayerFunctionRows[253] = {
    // Layers.
    {"layer_get_id", F_LayerGetId, 1},
    {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1},
    {"layer_get_depth", F_LayerGetDepth, 1},
    {"layer_create", F_LayerCreate, 2},
    {"layer_destroy", F_LayerDestroy, 1},
    {"layer_destroy_instances", F_LayerDestroyInstances, 1},
    {"layer_add_instance", F_LayerAddInstance, 2},
    {"layer_has_instance", F_LayerHasInstance, 2},
    {"layer_set_visible", F_LayerSetVisible, 2},
    {"layer_get_visible", F_LayerGetVisible, 1},
    {"layer_exists", F_LayerExists, 1},
    {"layer_x", F_LayerX, 2},
    {"layer_y", F_LayerY, 2},
    {"layer_get_x", F_LayerGetX, 1},
    {"layer_get_y", F_LayerGetY, 1},
    {"layer_hspeed", F_LayerHspeed, 2},
    {"layer_vspeed", F_LayerVspeed, 2},
    {"layer_get_hspeed", F_LayerGetHspeed, 1},
    {"layer_get_vspeed", F_LayerGetVspeed, 1},
    {"layer_get_flexpanel_node", F_LayerGetFlexpanelNode, 1},
    {"layer_script_begin", F_LayerScriptBegin, 2},
    {"layer_script_end", F_LayerScriptEnd, 2},
    {"layer_shader", F_LayerShader, 2},
    {"layer_get_script_begin", F_LayerGetScriptBegin, 1},
    {"layer_get_script_end", F_LayerGetScriptEnd, 1},
    {"layer_get_shader", F_LayerGetShader, 1},
    {"layer_set_target_room", F_LayerSetTargetRoom, 1},
    {"layer_get_target_room", F_LayerGetTargetRoom, 0},
    {"layer_reset_target_room", F_LayerResetTargetRoom, 0},
    {"layer_get_all", F_LayerGetAll, 0},
    {"layer_get_all_elements", F_LayerGetAllElements, 1},
    {"layer_get_name", F_LayerGetName, 1},
    {"layer_depth", F_LayerDepth, 2},
    {"layer_get_element_layer", F_LayerGetElementLayer, 1},
    {"layer_get_element_type", F_LayerGetElementType, 1},
    {"layer_element_move", F_LayerElementMove, 2},
    {"layer_force_draw_depth", F_LayerForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0},
    {"layer_get_forced_depth", F_LayerGetForcedDepth, 0},
    {"layer_get_type", F_LayerGetType, 1},
    // Backgrounds.
    {"layer_background_get_id", F_LayerBackgroundGetID, 1},
    {"layer_background_exists", F_LayerBackgroundExists, 2},
    {"layer_background_create", F_LayerBackgroundCreate, 2},
    {"layer_background_destroy", F_LayerElementDestroy, 1},
    {"layer_background_visible", Set<BG, &Back::visible>, 2},
    {"layer_background_htiled", Set<BG, &Back::htiled>, 2},
    {"layer_background_vtiled", Set<BG, &Back::vtiled>, 2},
    {"layer_background_xscale", Set<BG, &Back::xscale>, 2},
    {"layer_background_yscale", Set<BG, &Back::yscale>, 2},
    {"layer_background_stretch", Set<BG, &Back::stretch>, 2},
    {"layer_background_blend", Set<BG, &Back::blend>, 2},
    {"layer_background_alpha", Set<BG, &Back::alpha>, 2},
    {"layer_background_index", F_LayerBackgroundIndex, 2},
    {"layer_background_speed", Set<BG, &Back::imageSpeed>, 2},
    {"layer_background_sprite", F_LayerBackgroundSprite, 2},
    {"layer_background_change", F_LayerBackgroundSprite, 2},
    {"layer_background_get_visible", Get<BG, &Back::visible, 1>, 1},
    {"layer_background_get_sprite", F_LayerBackgroundGetSprite, 1},
    {"layer_background_get_htiled", Get<BG, &Back::htiled, 0>, 1},
    {"layer_background_get_vtiled", Get<BG, &Back::vtiled, 0>, 1},
    {"layer_background_get_xscale", Get<BG, &Back::xscale, 1>, 1},
    {"layer_background_get_yscale", Get<BG, &Back::yscale, 1>, 1},
    {"layer_background_get_stretch", Get<BG, &Back::stretch, 0>, 1},
    {"layer_background_get_blend", Get<BG, &Back::blend, 0>, 1},
    {"layer_background_get_alpha", Get<BG, &Back::alpha, 0>, 1},
    {"layer_background_get_index", Get<BG, &Back::imageIndex, -1>, 1},
    {"layer_background_get_speed", Get<BG, &Back::imageSpeed, 0>, 1},
    // Sprites.
    {"layer_sprite_get_id", F_LayerSpriteGetID, 2},
    {"layer_sprite_exists", F_LayerSpriteExists, 2},
    {"layer_sprite_create", F_LayerSpriteCreate, 4},
    {"layer_sprite_destroy", F_LayerElementDestroy, 1},
    {"layer_sprite_change", Set<SP, &Spr::m_spriteIndex>, 2},
    {"layer_sprite_index", F_LayerSpriteIndex, 2},
    {"layer_sprite_speed", Set<SP, &Spr::m_imageSpeed>, 2},
    {"layer_sprite_xscale", Set<SP, &Spr::m_imageScaleX>, 2},
    {"layer_sprite_yscale", Set<SP, &Spr::m_imageScaleY>, 2},
    {"layer_sprite_angle", Set<SP, &Spr::m_imageAngle>, 2},
    {"layer_sprite_blend", Set<SP, &Spr::m_imageBlend>, 2},
    {"layer_sprite_alpha", Set<SP, &Spr::m_imageAlpha>, 2},
    {"layer_sprite_x", F_LayerSpriteX, 2},
    {"layer_sprite_y", F_LayerSpriteY, 2},
    {"layer_sprite_get_sprite", Get<SP, &Spr::m_spriteIndex, -1>, 1},
    {"layer_sprite_get_index", Get<SP, &Spr::m_imageIndex, -1>, 1},
    {"layer_sprite_get_speed", Get<SP, &Spr::m_imageSpeed, 0>, 1},
    {"layer_sprite_get_xscale", Get<SP, &Spr::m_imageScaleX, 1>, 1},
    {"layer_sprite_get_yscale", Get<SP, &Spr::m_imageScaleY, 1>, 1},
    {"layer_sprite_get_angle", Get<SP, &Spr::m_imageAngle, 0>, 1},
    {"layer_sprite_get_blend", Get<SP, &Spr::m_imageBlend, 0>, 1},
    {"layer_sprite_get_alpha", Get<SP, &Spr::m_imageAlpha, 0>, 1},
    {"layer_sprite_get_x", Get<SP, &Spr::m_x, 0>, 1},
    {"layer_sprite_get_y", Get<SP, &Spr::m_y, 0>, 1},
    // Instances of a layer.
    {"instance_activate_layer", F_LayerActivate, 1},
    {"instance_deactivate_layer", F_LayerDeactivate, 1},
    // Tilemaps.
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2},
    {"layer_tilemap_get_colmask", F_LayerTilemapGetColmask, 1},
    {"layer_tilemap_set_colmask", F_LayerTilemapSetColmask, 2},
    {"layer_tilemap_create", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", F_LayerElementDestroy, 1},
    {"tilemap_tileset", Set<TM, &Map::m_backgroundIndex>, 2},
    {"tilemap_x", Set<TM, &Map::m_x>, 2},
    {"tilemap_y", Set<TM, &Map::m_y>, 2},
    {"tilemap_set", F_TilemapSet, 4},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},
    // Tilesets.
    {"tileset_get_texture", F_TilesetGetTexture, 1},
    {"tileset_get_uvs", F_TilesetGetBaseUV, 1},
    {"tileset_get_name", F_TilesetGetName, 1},
    {"tileset_get_info", F_TilesetGetInfo, 1},
    // Tilemap queries, size, cells, drawing, masks, frame.
    {"tilemap_get_tileset", F_TilemapGetTileset, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1},
    {"tilemap_get_width", Get<TM, &Map::m_mapWidth, -1>, 1},
    {"tilemap_get_height", Get<TM, &Map::m_mapHeight, -1>, 1},
    {"tilemap_set_width", F_TilemapSetWidth, 2},
    {"tilemap_set_height", F_TilemapSetHeight, 2},
    {"tilemap_get_x", Get<TM, &Map::m_x, -1>, 1},
    {"tilemap_get_y", Get<TM, &Map::m_y, -1>, 1},
    {"tilemap_get", F_TilemapGet, 3},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3},
    {"tilemap_clear", F_TilemapClear, 2},
    {"draw_tilemap", F_DrawTilemap, 3},
    {"draw_tile", F_DrawTile, 5},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},
    {"tilemap_set_mask", F_TilemapSetMask, 2},
    {"tilemap_get_mask", F_TilemapGetMask, 1},
    {"tilemap_get_frame", F_TilemapGetFrame, 1},
    // Tile data values.
    {"tile_set_empty", F_TileSetEmpty, 1},
    {"tile_set_index", F_TileSetIndex, 2},
    {"tile_set_flip", F_TileSetFlip, 2},
    {"tile_set_mirror", F_TileSetMirror, 2},
    {"tile_set_rotate", F_TileSetRotate, 2},
    {"tile_get_empty", F_TileGetEmpty, 1},
    {"tile_get_index", F_TileGetIndex, 1},
    {"tile_get_flip", F_TileGetFlip, 1},
    {"tile_get_mirror", F_TileGetMirror, 1},
    {"tile_get_rotate", F_TileGetRotate, 1},
    // Single tiles and instance elements.
    {"layer_tile_exists", F_LayerTileExists, 2},
    {"layer_tile_create", F_LayerTileCreate, 8},
    {"layer_tile_destroy", F_LayerElementDestroy, 1},
    {"layer_tile_change", Set<TI, &Tile::m_index>, 2},
    {"layer_tile_xscale", Set<TI, &Tile::m_imageScaleX>, 2},
    {"layer_tile_yscale", Set<TI, &Tile::m_imageScaleY>, 2},
    {"layer_tile_blend", Set<TI, &Tile::m_imageBlend>, 2},
    {"layer_tile_alpha", Set<TI, &Tile::m_imageAlpha>, 2},
    {"layer_tile_x", Set<TI, &Tile::m_x>, 2},
    {"layer_tile_y", Set<TI, &Tile::m_y>, 2},
    {"layer_tile_region", F_LayerTileRegion, 5},
    {"layer_tile_visible", F_LayerTileVisible, 2},
    {"layer_tile_get_sprite", Get<TI, &Tile::m_index, -1>, 1},
    {"layer_tile_get_xscale", Get<TI, &Tile::m_imageScaleX, 1>, 1},
    {"layer_tile_get_yscale", Get<TI, &Tile::m_imageScaleY, 1>, 1},
    {"layer_tile_get_blend", Get<TI, &Tile::m_imageBlend, 0>, 1},
    {"layer_tile_get_alpha", Get<TI, &Tile::m_imageAlpha, 0>, 1},
    {"layer_tile_get_x", Get<TI, &Tile::m_x, 0>, 1},
    {"layer_tile_get_y", Get<TI, &Tile::m_y, 0>, 1},
    {"layer_tile_get_region", F_LayerTileGetRegion, 1},
    {"layer_tile_get_visible", Get<TI, &Tile::m_visible, 0>, 1},
    {"layer_instance_get_instance", F_LayerInstanceGetInstance, 1},
    // Sequences.
    {"layer_sequence_create", F_LayerSequenceCreate, 4},
    {"layer_sequence_destroy", F_LayerSequenceDestroy, 1},
    {"layer_sequence_exists", F_LayerSequenceExists, 2},
    {"layer_sequence_x", F_LayerSequenceX, 2},
    {"layer_sequence_y", F_LayerSequenceY, 2},
    {"layer_sequence_angle", F_LayerSequenceAngle, 2},
    {"layer_sequence_xscale", F_LayerSequenceXscale, 2},
    {"layer_sequence_yscale", F_LayerSequenceYscale, 2},
    {"layer_sequence_alpha", F_LayerSequenceAlpha, 2},
    {"layer_sequence_blend", F_LayerSequenceBlend, 2},
    {"layer_sequence_headpos", F_LayerSequenceHeadpos, 2},
    {"layer_sequence_headdir", F_LayerSequenceHeaddir, 2},
    {"layer_sequence_pause", F_LayerSequencePause, 1},
    {"layer_sequence_play", F_LayerSequencePlay, 1},
    {"layer_sequence_speedscale", F_LayerSequenceSpeedscale, 2},
    {"layer_sequence_get_x", F_LayerSequenceGetX, 1},
    {"layer_sequence_get_y", F_LayerSequenceGetY, 1},
    {"layer_sequence_get_angle", F_LayerSequenceGetAngle, 1},
    {"layer_sequence_get_xscale", F_LayerSequenceGetXscale, 1},
    {"layer_sequence_get_yscale", F_LayerSequenceGetYscale, 1},
    {"layer_sequence_get_headpos", F_LayerSequenceGetHeadpos, 1},
    {"layer_sequence_get_headdir", F_LayerSequenceGetHeaddir, 1},
    {"layer_sequence_get_sequence", F_LayerSequenceGetSequence, 1},
    {"layer_sequence_get_instance", F_LayerSequenceGetInstance, 1},
    {"layer_sequence_is_paused", F_LayerSequenceIsPaused, 1},
    {"layer_sequence_is_finished", F_LayerSequenceIsFinished, 1},
    {"layer_sequence_get_speedscale", F_LayerSequenceGetSpeedscale, 1},
    {"layer_sequence_get_length", F_LayerSequenceGetLength, 1},
    {"sequence_instance_exists", F_SequenceInstanceExists, 1},
    // Particle systems.
    {"layer_particle_xscale", Set<PS, &Part::m_imageScaleX>, 2},
    {"layer_particle_yscale", Set<PS, &Part::m_imageScaleY>, 2},
    {"layer_particle_angle", Set<PS, &Part::m_imageAngle>, 2},
    {"layer_particle_blend", Set<PS, &Part::m_imageBlend>, 2},
    {"layer_particle_alpha", Set<PS, &Part::m_imageAlpha>, 2},
    {"layer_particle_x", Set<PS, &Part::m_x>, 2},
    {"layer_particle_y", Set<PS, &Part::m_y>, 2},
    {"layer_particle_get_id", F_LayerParticleGetID, 2},
    {"layer_particle_get_instance", F_LayerParticleGetInstance, 1},
    {"layer_particle_get_system", F_LayerParticleGetSystem, 1},
    {"layer_particle_get_xscale", Get<PS, &Part::m_imageScaleX, 1>, 1},
    {"layer_particle_get_yscale", Get<PS, &Part::m_imageScaleY, 1>, 1},
    {"layer_particle_get_angle", Get<PS, &Part::m_imageAngle, 0>, 1},
    {"layer_particle_get_blend", Get<PS, &Part::m_imageBlend, 0>, 1},
    {"layer_particle_get_alpha", Get<PS, &Part::m_imageAlpha, 0>, 1},
    {"layer_particle_get_x", Get<PS, &Part::m_x, 0>, 1},
    {"layer_particle_get_y", Get<PS, &Part::m_y, 0>, 1},
    // Texts.
    {"layer_text_get_id", F_LayerTextGetID, 2},
    {"layer_text_exists", F_LayerTextExists, 2},
    {"layer_text_create", F_LayerTextCreate, 5},
    {"layer_text_destroy", F_LayerElementDestroy, 1},
    {"layer_text_x", F_LayerTextX, 2},
    {"layer_text_y", F_LayerTextY, 2},
    {"layer_text_angle", Set<TX, &Text::m_angle>, 2},
    {"layer_text_xscale", F_LayerTextXscale, 2},
    {"layer_text_yscale", F_LayerTextYscale, 2},
    {"layer_text_blend", Set<TX, &Text::m_blend>, 2},
    {"layer_text_alpha", Set<TX, &Text::m_alpha>, 2},
    {"layer_text_font", F_LayerTextFont, 2},
    {"layer_text_xorigin", Set<TX, &Text::m_xorigin>, 2},
    {"layer_text_yorigin", Set<TX, &Text::m_yorigin>, 2},
    {"layer_text_origin", Set<TX, &Text::m_origin>, 2},
    {"layer_text_text", F_LayerTextText, 2},
    {"layer_text_halign", Set<TX, &Text::m_alignH, 0>, 2},
    {"layer_text_valign", Set<TX, &Text::m_alignV, 0>, 2},
    {"layer_text_charspacing", Set<TX, &Text::m_charSpacing>, 2},
    {"layer_text_linespacing", Set<TX, &Text::m_lineSpacing>, 2},
    {"layer_text_paragraphspacing", Set<TX, &Text::m_paragraphSpacing>, 2},
    {"layer_text_framew", Set<TX, &Text::m_frameW>, 2},
    {"layer_text_frameh", Set<TX, &Text::m_frameH>, 2},
    {"layer_text_wrap", Set<TX, &Text::m_wrap>, 2},
    {"layer_text_wrapmode", Set<TX, &Text::m_wrapMode>, 2},
    {"layer_text_get_x", F_LayerTextGetX, 1},
    {"layer_text_get_y", F_LayerTextGetY, 1},
    {"layer_text_get_xscale", Get<TX, &Text::m_xscale, 1>, 1},
    {"layer_text_get_yscale", Get<TX, &Text::m_yscale, 1>, 1},
    {"layer_text_get_angle", Get<TX, &Text::m_angle, 0>, 1},
    {"layer_text_get_blend", Get<TX, &Text::m_blend, 16777215>, 1},
    {"layer_text_get_alpha", Get<TX, &Text::m_alpha, 1>, 1},
    {"layer_text_get_font", F_LayerTextGetFont, 1},
    {"layer_text_get_xorigin", Get<TX, &Text::m_xorigin, 0>, 1},
    {"layer_text_get_yorigin", Get<TX, &Text::m_yorigin, 0>, 1},
    {"layer_text_get_origin", Get<TX, &Text::m_origin, 0>, 1},
    {"layer_text_get_text", F_LayerTextGetText, 1},
    {"layer_text_get_halign", F_LayerTextGetHalign, 1},
    {"layer_text_get_valign", F_LayerTextGetValign, 1},
    {"layer_text_get_charspacing", Get<TX, &Text::m_charSpacing, 0>, 1},
    {"layer_text_get_linespacing", Get<TX, &Text::m_lineSpacing, 0>, 1},
    {"layer_text_get_paragraphspacing", Get<TX, &Text::m_paragraphSpacing, 0>, 1},
    {"layer_text_get_framew", Get<TX, &Text::m_frameW, -1>, 1},
    {"layer_text_get_frameh", Get<TX, &Text::m_frameH, -1>, 1},
    {"layer_text_get_wrap", Get<TX, &Text::m_wrap, 0>, 1},
    {"layer_text_get_wrapmode", Get<TX, &Text::m_wrapMode, 0>, 1},
};

}  // namespace rooms::layerfn

namespace rooms {

// Registers the rows in table order, and that order fixes the index by which compiled code calls a
// function. A row inserted or removed in the middle shifts the index of all the rows after it.
void CLayerManager::InitLayerFunctions() {
    // Covers the full array, whose size is written out as 253. With fewer initialisers than that,
    // C++ fills the remaining rows with null names and routines, and those would be registered
    // too. Size and contents must change together.
    for (const layerfn::SLayerFunctionRow& row : layerfn::kLayerFunctionRows)
        Function_Add(row.name, row.routine, row.argc, false);
}

}  // namespace rooms
