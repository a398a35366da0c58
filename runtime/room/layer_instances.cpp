// Instances on layers: placing, activation order, depth changes, removal.
#include <cmath>

#include "runtime/game/instance.h"
#include "runtime/room/layers.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/error.h"

namespace rooms {

namespace {

// An instance's link to a layer is kept on both sides: these flags and m_nLayerID on the instance,
// and an element on the layer that points back to it. The three bits are cleared together, so
// moving from a UI layer to a room layer leaves no UI bit behind.
constexpr uint32_t kLayerBits = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_UI_LAYER | INSTANCE_FLAG_UI_LAYER_GUI;

// The flag decides, not m_nLayerID: an instance can carry the id of the layer it is meant for
// before it has been placed there.
bool OnLayer(const CInstance* inst) { return (inst->m_Instflags & INSTANCE_FLAG_ON_LAYER) != 0; }

CLayerInstanceElement* ElementOf(CRoom* room, int32_t instanceID) {
    // Stays null when the room holds no element for the id, which callers take as "no element".
    CLayerInstanceElement* e = nullptr;
    room->m_Layers.m_InstanceElementLookup->Find(instanceID, e);
    return e;
}

}  // namespace

void SetInstanceLayerFlags(CInstance* inst, const CLayer* layer) {
    inst->m_nLayerID = layer->m_id;
    inst->m_Instflags &= ~kLayerBits;
    inst->m_Instflags |= INSTANCE_FLAG_ON_LAYER;
    // A GUI pass layer sets both UI bits, another non-room layer just the first, and a room layer
    // neither.
    if (layer->m_passKind != kPassRoom) inst->m_Instflags |= INSTANCE_FLAG_UI_LAYER;
    if (layer->m_passKind == kPassUIGui) inst->m_Instflags |= INSTANCE_FLAG_UI_LAYER_GUI;
}

// Clears the instance's side only; the element, its list and the look-up maps are left to the
// caller.
void DetachInstanceFromLayer(CInstance* inst) {
    inst->m_nLayerID = -1;
    inst->m_Instflags &= ~kLayerBits;
}

// Places by the requested layer id first, then by depth on a matching dynamic layer, and makes a
// new dynamic layer last. An id that no longer names a layer falls through to the depth search.
void CLayerManager::AddInstance(CRoom* room, CInstance* inst) {
    if (!room || !inst || OnLayer(inst)) return;
    if (inst->m_nLayerID != -1) {
        if (CLayer* layer = GetLayerFromID(room, inst->m_nLayerID)) {
            AddInstanceToLayer(room, layer, inst, 0);
            return;
        }
    }
    // The cast drops the fraction toward zero, so 99.7 looks for depth 99 and -0.5 for depth 0.
    const int32_t d = int32_t(inst->i_depth);
    for (CLayer* l = room->m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext) {
        // A layer that is not dynamic is passed over even at the same depth.
        if (l->m_dynamic && l->m_depth == d) {
            AddInstanceToLayer(room, l, inst, 0);
            return;
        }
        // The walk relies on the list being sorted by rising depth: past the first deeper layer
        // there can be no match.
        if (l->m_depth > d) break;
    }
    AddInstanceToLayer(room, AddDynamicLayer(room, d), inst, 0);
}

namespace {

// AddInstanceToLayer past its checks, with the instance's element (or null).
void LinkToElement(CRoom* room, CLayer* layer, CInstance* inst, CLayerInstanceElement* e, int32_t order) {
    if (e && e->m_pInstance) {
        VXWarning("Attempting to add instance %d multiple times to a layer\n", inst->i_id);
        return;
    }
    // An element without an instance was waiting for this one to appear. It already has its id and
    // its place on a layer, so it is filled in rather than made anew.
    const bool reused = e != nullptr;
    if (!e) {
        e = CLayerManager::GetNewInstanceElement();
        e->m_id = CLayerManager::m_CurrentElementID++;
        e->m_instanceID = inst->i_id;
        e->m_order = order;
    }
    e->m_pInstance = inst;
    // A reused element stays on its own layer.
    CLayer* home = reused && e->m_pLayer ? e->m_pLayer : layer;
    SetInstanceLayerFlags(inst, home);
    // The layer's depth replaces the instance's own, so a fraction such as 99.7 is lost on
    // placing.
    inst->i_depth = float(home->m_depth);
    e->m_bRuntimeDataInitialised = true;
    if (!reused) {
        CLayerManager::AddElementToLayer(room, layer, e, (inst->m_Instflags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0);
    } else if (inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED) {
        // This call needs the layer id and the on-layer flag, both set above, and moves the
        // waiting element to the end of its list.
        CLayerManager::UpdateInstanceActivation(room, inst);
    }
}

}  // namespace

void CLayerManager::AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* inst, int32_t order) {
    if (!room || !layer || !inst || OnLayer(inst)) return;
    // The order value reaches a newly made element only; a waiting element keeps its own.
    LinkToElement(room, layer, inst, ElementOf(room, inst->i_id), order);
}

void CLayerManager::PlaceOnItsElement(CRoom* room, CInstance* inst) {
    if (!room || !inst || OnLayer(inst)) return;
    CLayerInstanceElement* e = ElementOf(room, inst->i_id);
    // The element's layer is listed, so the layer map holds it (Y2): the
    // look-up of its id finds a layer, and the element keeps the instance
    // on its own layer whichever layer that is.
    if (e && e->m_pLayer) LinkToElement(room, e->m_pLayer, inst, e, 0);
}

// Keeps active instances at the head of their layer's list and deactivated ones at the tail.
// Elements on GUI layers keep their place.
void CLayerManager::UpdateInstanceActivation(CRoom* room, CInstance* inst) {
    if (!room || !inst || !OnLayer(inst)) return;
    CLayer* layer = GetLayerFromID(room, inst->m_nLayerID);
    CLayerInstanceElement* e = ElementOf(room, inst->i_id);
    if (!layer || !e || !e->m_pLayer || e->m_pLayer->IsGuiLayer()) return;
    LinkedList<CLayerElementBase>& list = e->m_pLayer->m_elements;
    // The element has to leave the list before it is linked in again at either end.
    list.Unlink(e);
    if (inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED)
        list.Append(e);
    else
        list.Prepend(e);
}

void CLayerManager::RemoveInstance(CRoom* room, CInstance* inst) {
    if (!room || !inst || !OnLayer(inst)) return;
    // If the layer is already gone, only the instance's own link is left to clear.
    if (CLayer* layer = GetLayerFromID(room, inst->m_nLayerID))
        RemoveInstanceFromLayer(room, layer, inst);
    else
        DetachInstanceFromLayer(inst);
}

namespace {

// Element out of both maps, unlinked, back to its pool; an emptied dynamic
// layer goes too.
void DropInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* e) {
    SRoomLayerState& st = room->m_Layers;
    // Both maps are keyed by ids stored in the element, so the entries go before the element
    // returns to its pool.
    st.m_ElementLookup->Delete(e->m_id);
    st.m_InstanceElementLookup->Delete(e->m_instanceID);
    layer->m_elements.Unlink(e);
    // The room remembers the last element it looked up; left in place, it would point at a pooled
    // element.
    if (st.m_pLastElementLookedUp == e) st.m_pLastElementLookedUp = nullptr;
    CLayerManager::ReturnElementToPool(e);
    // This may remove the layer, so it comes last, and callers must not use the layer afterwards.
    if (layer->m_dynamic && layer->m_elements.m_Count == 0) CLayerManager::RemoveLayer(room, layer->m_id);
}

}  // namespace

void CLayerManager::RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* inst) {
    if (!room || !layer || !inst || !OnLayer(inst)) return;
    CLayerInstanceElement* e = ElementOf(room, inst->i_id);
    if (!e || !e->m_pLayer) return;
    // On a mismatch nothing is changed, neither the instance's flags nor the element.
    if (e->m_pLayer != layer) {
        VXWarning("Layer system integrity compromised, instance %d not on layer %d\n", inst->i_id, layer->m_id);
        return;
    }
    DetachInstanceFromLayer(inst);
    DropInstanceElement(room, layer, e);
}

// Works from the id alone, for an element whose instance is not at hand, so no instance flags are
// cleared here.
void CLayerManager::RemoveStorageInstanceFromLayer(CRoom* room, CLayer* layer, int32_t instanceID) {
    if (!room || !layer || instanceID == -1) return;
    CLayerInstanceElement* e = ElementOf(room, instanceID);
    if (!e || !e->m_pLayer) return;
    if (e->m_pLayer != layer) {
        VXWarning("Layer system integrity compromised, instance %d not on layer %d\n", instanceID, layer->m_id);
        return;
    }
    DropInstanceElement(room, layer, e);
}

void CLayerManager::ChangeInstanceDepth(CRoom* room, CInstance* inst) {
    if (!room || !inst || !OnLayer(inst)) return;
    CLayer* layer = GetLayerFromID(room, inst->m_nLayerID);
    if (!layer) return;
    const float d = inst->i_depth;
    const int32_t n = int32_t(d);
    // Compared as whole numbers: on a layer at depth 100, a depth of 100.5 changes nothing.
    if (n == layer->m_depth) return;
    // For a small change, a dynamic layer that holds just this instance is moved itself, sparing
    // the removal and a new layer. From 100 to 110 the layer moves; from 100 to 130 the instance
    // changes layers.
    if (std::fabs(d - float(layer->m_depth)) < 20 && layer->m_dynamic && layer->m_elements.m_Count == 1) {
        const CLayerElementBase* only = layer->m_elements.m_pFirst;
        if (only->m_type == eLayerElementType_Instance &&
            static_cast<const CLayerInstanceElement*>(only)->m_pInstance == inst)
            ChangeLayerDepth(room, layer, n, true);
        return;
    }
    RemoveInstanceFromLayer(room, layer, inst);
    // The removal can return early without detaching. AddInstance needs the flag cleared, or it
    // returns at once, and the id at -1, or it would choose the old layer again instead of
    // searching by depth.
    DetachInstanceFromLayer(inst);
    AddInstance(room, inst);
}

int32_t CLayerManager::GetLayerIDForInstance(CRoom* room, int32_t instanceID) {
    if (!room) return -1;
    CLayerInstanceElement* e = ElementOf(room, instanceID);
    return e && e->m_pLayer ? e->m_pLayer->m_id : -1;
}

void CLayerManager::RemoveDisconnectedInstances(CRoom* room, CLayer* layer) {
    if (!room || !layer) return;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e;) {
        // Read before the removal, since the element's links cannot be relied on afterwards.
        CLayerElementBase* next = e->m_pNext;
        const bool last = next == nullptr;
        if (e->m_type == eLayerElementType_Instance && !static_cast<CLayerInstanceElement*>(e)->m_pInstance) {
            // The layer itself may go with its last element.
            RemoveElement(room, e->m_id, true, false, true);
            if (last) return;
        }
        e = next;
    }
}

void CLayerManager::SortDeactivatedInstances(CLayer* layer) {
    if (!layer || layer->IsGuiLayer()) return;
    LinkedList<CLayerElementBase>& list = layer->m_elements;
    // From last to first: each deactivated instance element goes to the end.
    const int32_t count = list.m_Count;
    CLayerElementBase* e = list.m_pLast;
    // Gathered first and moved afterwards, so the walk does not run over a list that is changing.
    // Going from last to first reverses the deactivated ones: A, d1, B, d2 becomes A, B, d2, d1,
    // with the active ones in their old order.
    std::vector<CLayerElementBase*> moved;
    for (int32_t i = 0; i < count && e; ++i) {
        CLayerElementBase* prev = e->m_pPrev;
        if (e->m_type == eLayerElementType_Instance) {
            const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
            if (inst && (inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED)) moved.push_back(e);
        }
        e = prev;
    }
    for (CLayerElementBase* m : moved) {
        list.Unlink(m);
        list.Append(m);
    }
}

}  // namespace rooms
