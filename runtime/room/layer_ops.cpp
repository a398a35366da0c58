// Creating, finding, re-ordering and removing layers and elements of a room.
#include <strings.h>
#include <algorithm>
#include <cmath>

#include "runtime/game/instance.h"
#include "runtime/room/layers.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_services.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/string.h"

namespace rooms {

namespace {

// Keeps a room's ordered list of layers, the ordered list of elements inside a layer, and the id
// lookups beside them. Something new gets its id, is linked in by the ordering rules and is then
// registered; removal takes it out of lookup and list before it goes back to its pool. Layers of
// other passes stand ahead of the kPassRoom ones, with depth rising within each of the two groups.
// An element queued for removal stays linked, with an extra bit in m_type that makes plain type
// comparisons fail, until ProcessDeletedElements or a removal with clearMark takes the bit off.
bool InDeactivatedList(const CLayerElementBase* e) {
    if (e->m_type != eLayerElementType_Instance) return false;
    const CInstance* inst = static_cast<const CLayerInstanceElement*>(e)->m_pInstance;
    return inst && (inst->m_Instflags & INSTANCE_FLAG_IN_DEACTIVATED_LIST);
}

// An instance element whose m_pInstance is null counts as active too, because InDeactivatedList
// answers false for it.
bool IsActiveInstanceElement(const CLayerElementBase* e) {
    return e->m_type == eLayerElementType_Instance && !InDeactivatedList(e);
}

}  // namespace

// ---------------------------------------------------------------------------
// Layers
// ---------------------------------------------------------------------------

void CLayerManager::InsertLayerIntoActiveList(CRoom* room, CLayer* layer) {
    // Finds the first layer the new one must precede. A layer of equal depth is stepped over, so
    // among equals the newest comes last: with room depths 100, 200, 300, a new 200 lands between
    // the old 200 and 300.
    if (!room || !layer) return;
    LinkedList<CLayer>& list = room->m_Layers.m_Layers;
    CLayer* before = list.m_pFirst;
    if (layer->m_passKind == kPassRoom) {
        // Layers of other passes are skipped whatever their depth, so a room layer can't land
        // among them. If the walk runs off the end, before is null and the layer belongs at the
        // tail.
        while (before && (before->m_passKind != kPassRoom || before->m_depth <= layer->m_depth))
            before = before->m_pNext;
    } else {
        while (before && before->m_passKind != kPassRoom && before->m_depth <= layer->m_depth) before = before->m_pNext;
    }
    list.InsertBefore(before, layer);
    room->m_Layers.m_LayerLookup->Insert(layer->m_id, layer);
}

CLayer* CLayerManager::AddLayer(CRoom* room, int32_t depth, const char* name, int32_t passKind) {
    if (!room) return nullptr;
    // The manager is set up on first use, before a layer or an id is asked of it.
    if (!m_bInitialised) Init();
    CLayer* layer = GetNewLayer();
    // Id, depth and pass must be filled in before InsertLayerIntoActiveList, which sorts by depth
    // and pass and registers the layer under its id.
    layer->m_id = NextLayerID();
    layer->m_depth = depth;
    layer->m_passKind = passKind;
    layer->m_pName = name ? VXStrDup(name) : nullptr;
    InsertLayerIntoActiveList(room, layer);
    return layer;
}

// Dynamic layers start unnamed and in the room pass. The flag can be set after insertion because
// the ordering doesn't look at it; it is what later allows merging and removal once the layer is
// empty.
CLayer* CLayerManager::AddDynamicLayer(CRoom* room, int32_t depth) {
    CLayer* layer = AddLayer(room, depth, nullptr, kPassRoom);
    if (layer) layer->m_dynamic = true;
    return layer;
}

void CLayerManager::RenameLayer(CLayer* layer, const char* name) {
    if (!layer) return;
    // A name that lies in the loaded game data isn't a separate allocation, so only names outside
    // it are freed.
    if (layer->m_pName && !MemoryInWad(layer->m_pName)) VXStrFree(layer->m_pName);
    layer->m_pName = name ? VXStrDup(name) : nullptr;
}

void CLayerManager::RemoveLayer(CRoom* room, int32_t id, bool) {
    CLayer* layer = GetLayerFromID(room, id);
    if (!layer || layer->m_deleting) return;
    // Destroying instances below can lead back here for the same layer; the flag makes such a
    // nested call return at once instead of unlinking and pooling the layer twice.
    layer->m_deleting = true;
    while (CLayerElementBase* e = layer->m_elements.m_pFirst) RemoveElement(room, layer, e, true, true);
    room->m_Layers.m_Layers.Unlink(layer);
    // The id is read here, so this has to happen before the layer goes back to the pool. From then
    // on no caller may use the pointer.
    room->m_Layers.m_LayerLookup->Delete(layer->m_id);
    ReturnLayerToPool(layer);
}

CLayer* CLayerManager::GetLayerFromID(CRoom* room, int32_t id) {
    if (!room) return nullptr;
    CLayer* layer = nullptr;
    return room->m_Layers.m_LayerLookup->Find(id, layer) ? layer : nullptr;
}

// Ignores case and returns the first match in list order, so among layers of the same name in one
// pass the one with the lowest depth wins. Unnamed layers are passed over.
CLayer* CLayerManager::GetLayerFromName(CRoom* room, const char* name) {
    if (!room || !name) return nullptr;
    for (CLayer* l = room->m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext)
        if (l->m_pName && strcasecmp(l->m_pName, name) == 0) return l;
    return nullptr;
}

// The result for an unknown id is -1, which a layer may also have as its real depth;
// GetLayerFromID tells the two apart.
int32_t CLayerManager::GetLayerDepth(CRoom* room, int32_t id) {
    CLayer* layer = GetLayerFromID(room, id);
    return layer ? layer->m_depth : -1;
}

CLayer* CLayerManager::GetLayerWithDepth(CRoom* room, int32_t depth, bool dynamicOnly) {
    if (!room) return nullptr;
    for (CLayer* l = room->m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext) {
        if (l->m_depth == depth && (!dynamicOnly || l->m_dynamic)) return l;
        if (l->m_depth > depth) break;
    }
    return nullptr;
}

int32_t CLayerManager::GetNumLayersInRoom(CRoom* room) { return room ? room->m_Layers.m_Layers.m_Count : 0; }

CLayer* CLayerManager::GetNthLayerInRoom(CRoom* room, int32_t n) {
    // n counts from 0 in list order. The check against m_Count keeps the walk below from running
    // past the tail.
    if (!room || n < 0 || n >= room->m_Layers.m_Layers.m_Count) return nullptr;
    CLayer* l = room->m_Layers.m_Layers.m_pFirst;
    while (n-- > 0) l = l->m_pNext;
    return l;
}

// Values outside the range are pinned to its ends, so 20000 becomes 16000.
void CLayerManager::SetForcedDepth(float depth) { m_ForcedDepth = std::clamp(depth, -16000.0f, 16000.0f); }

namespace {

// Merges layer `from` into the dynamic layer `into` (both in `room`).
void MergeLayers(CRoom* room, CLayer* from, CLayer* into) {
    // Both lists are first copied into vectors because appending to the new list rewrites the
    // links that the walks depend on. Element ids and addresses don't change, so the element
    // lookups need no update.
    std::vector<CLayerElementBase*> active, other, deactivated;
    for (CLayerElementBase* e = from->m_elements.m_pFirst; e; e = e->m_pNext) {
        // The back pointer and the instance's layer id must both name the surviving layer, since
        // the old one is pooled at the end.
        e->m_pLayer = into;
        if (e->m_type == eLayerElementType_Instance)
            if (CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance) inst->m_nLayerID = into->m_id;
    }
    // The three runs of `from`: active instance elements, others, and the
    // deactivated ones from the first such element to the end.
    bool inTail = false;
    // Once one deactivated element is met, everything behind it counts as tail, even an active
    // instance. For A1, T1, D1, A2, with D1 deactivated, active gets A1, other gets T1 and
    // deactivated gets D1 and A2.
    for (CLayerElementBase* e = from->m_elements.m_pFirst; e; e = e->m_pNext) {
        inTail = inTail || InDeactivatedList(e);
        (inTail ? deactivated : IsActiveInstanceElement(e) ? active : other).push_back(e);
    }
    // Only the list head is reset; the elements themselves live on in the vectors.
    from->m_elements = LinkedList<CLayerElementBase>();
    std::vector<CLayerElementBase*> tActive, tOther, tDeactivated;
    inTail = false;
    for (CLayerElementBase* e = into->m_elements.m_pFirst; e; e = e->m_pNext) {
        inTail = inTail || InDeactivatedList(e);
        (inTail ? tDeactivated : IsActiveInstanceElement(e) ? tActive : tOther).push_back(e);
    }
    into->m_elements = LinkedList<CLayerElementBase>();
    // Within each of the three kinds, the elements of the moved layer go ahead of those already in
    // the target. The result keeps active instances first and the deactivated tail last.
    for (auto* run : {&active, &tActive, &other, &tOther, &deactivated, &tDeactivated})
        for (CLayerElementBase* e : *run) into->m_elements.Append(e);
    room->m_Layers.m_Layers.Unlink(from);
    room->m_Layers.m_LayerLookup->Delete(from->m_id);
    CLayerManager::ReturnLayerToPool(from);
}

}  // namespace

// Moves the layer by walking from its present place instead of searching the whole list. With
// merge set, a dynamic layer that meets a dynamic layer of the same pass at exactly the new depth
// is folded into it; the layer passed in then goes back to the pool and the caller's pointer must
// not be used again.
void CLayerManager::ChangeLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
    if (!room || !layer || depth == layer->m_depth) return;
    const bool deeper = depth > layer->m_depth;
    layer->m_depth = depth;
    const bool mayMerge = merge && layer->m_dynamic;
    LinkedList<CLayer>& list = room->m_Layers.m_Layers;
    if (deeper) {
        CLayer* s = layer->m_pNext;
        for (; s; s = s->m_pNext) {
            // Equal depths don't stop the walk, so the layer ends up behind them: in 100, 200,
            // 300, moving the 100 to 200 puts it between the old 200 and 300. A change of pass
            // does stop it, which keeps the passes apart.
            if (s->m_depth > depth || s->m_passKind != layer->m_passKind) break;
            if (mayMerge && s->m_dynamic && s->m_depth == depth) {
                MergeLayers(room, layer, s);
                return;
            }
        }
        // No neighbour was passed, so the place in the list is already right and the new depth is
        // all that changes.
        if (s == layer->m_pNext) return;
        list.Unlink(layer);
        list.InsertBefore(s, layer);
    } else {
        CLayer* s = layer->m_pPrev;
        for (; s; s = s->m_pPrev) {
            // Going the other way the layer ends up ahead of its equals: in 100, 200, 300, moving
            // the 300 to 200 puts it between 100 and the old 200. A null s means it has become the
            // first in the list.
            if (s->m_depth < depth || s->m_passKind != layer->m_passKind) break;
            if (mayMerge && s->m_dynamic && s->m_depth == depth) {
                MergeLayers(room, layer, s);
                return;
            }
        }
        if (s == layer->m_pPrev) return;
        list.Unlink(layer);
        list.InsertAfter(s, layer);
    }
}

void CLayerManager::ChangeLayerDepth(CRoom* room, int32_t id, int32_t depth, bool merge) {
    if (CLayer* layer = GetLayerFromID(room, id)) ChangeLayerDepth(room, layer, depth, merge);
}

// ---------------------------------------------------------------------------
// Elements
// ---------------------------------------------------------------------------

void CLayerManager::AddElementToLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atEnd) {
    // Picks the position from the element's order, its type and the kind of layer, then sets the
    // back pointer and registers the id. The id must be set beforehand, as it is the lookup key.
    if (!room || !layer || !element) return;
    LinkedList<CLayerElementBase>& list = layer->m_elements;
    if (atEnd) {
        list.Append(element);
    } else if (element->m_order != 0 || layer->IsGuiLayer()) {
        CLayerElementBase* after = nullptr;
        // Orders run from high to low and equals keep their order of arrival: adding a 3 to 5, 3,
        // 1 gives 5, 3, 3, 1 with the new one second of the pair. If nothing ranks as high, after
        // stays null and the element goes to the front.
        for (CLayerElementBase* e = list.m_pFirst; e && e->m_order >= element->m_order; e = e->m_pNext) after = e;
        list.InsertAfter(after, element);
    } else if (element->m_type == eLayerElementType_Instance) {
        // The newest instance goes first, which keeps active instances together at the head of the
        // list.
        list.Prepend(element);
    } else {
        CLayerElementBase* after = nullptr;
        // Other elements go right behind the leading run of active instances: adding T2 to I2, I1,
        // T1 gives I2, I1, T2, T1.
        for (CLayerElementBase* e = list.m_pFirst; e && IsActiveInstanceElement(e); e = e->m_pNext) after = e;
        list.InsertAfter(after, element);
    }
    element->m_pLayer = layer;
    room->m_Layers.m_ElementLookup->Insert(element->m_id, element);
    if (element->m_type == eLayerElementType_Instance) {
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        // Instance elements are also filed under their instance id; RemoveElement has to delete
        // both entries.
        room->m_Layers.m_InstanceElementLookup->Insert(ie->m_instanceID, ie);
    }
}

// The id is given before the element is placed, because placing it registers that id. Runtime data
// is built last, once the element is on its layer. A null argument gives -1 and uses up no id.
int32_t CLayerManager::AddNewElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool build) {
    if (!room || !layer || !element) return -1;
    element->m_id = m_CurrentElementID++;
    AddElementToLayer(room, layer, element, false);
    if (build) BuildElementRuntimeData(room, layer, element);
    return element->m_id;
}

// With dynamicLayer set, only a dynamic layer at that depth will do, and one is created if needed.
// Without it, the first layer found at that depth is taken, whatever its kind; if there is none,
// the result is -1 and the element is left unattached.
int32_t CLayerManager::AddNewElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool build,
                                            bool dynamicLayer) {
    if (!room || !element) return -1;
    CLayer* target = nullptr;
    for (CLayer* l = room->m_Layers.m_Layers.m_pFirst; l && !target; l = l->m_pNext) {
        if (l->m_depth == depth && (!dynamicLayer || l->m_dynamic)) target = l;
        if (l->m_depth > depth) break;
    }
    if (!target) {
        if (!dynamicLayer) return -1;
        target = AddDynamicLayer(room, depth);
    }
    return AddNewElement(room, target, element, build);
}

void CLayerManager::RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance,
                                  bool clearMark) {
    if (!room || !layer || !element) return;
    // Drops a pending removal, so that the queue doesn't keep a pointer to an element that is
    // about to be pooled. The bit must also be gone before the switch below, whose cases match the
    // plain type values.
    if (clearMark) {
        auto& q = g_LayerElementDeletedList;
        q.erase(std::remove(q.begin(), q.end(), element), q.end());
        element->m_type &= ~kElementMarkedForRemoval;
    }
    SRoomLayerState& st = room->m_Layers;
    st.m_ElementLookup->Delete(element->m_id);
    // GetElementFromID trusts this cached pointer without asking the lookup, so a stale one would
    // keep returning the removed element.
    if (st.m_pLastElementLookedUp == element) st.m_pLastElementLookedUp = nullptr;
    // This needs the element intact, so it runs before the type's own removal hands it back to the
    // pool.
    CleanElementRuntimeData(room, element);
    switch (element->m_type) {
    case eLayerElementType_Background:
        RemoveBackgroundElement(layer, element);
        break;
    case eLayerElementType_Instance:
        st.m_InstanceElementLookup->Delete(static_cast<CLayerInstanceElement*>(element)->m_instanceID);
        RemoveInstanceElement(layer, element, destroyInstance);
        break;
    case eLayerElementType_OldTilemap:
        RemoveOldTilemapElement(layer, element);
        break;
    case eLayerElementType_Sprite:
        RemoveSpriteElement(layer, element);
        break;
    case eLayerElementType_Tilemap:
        RemoveTilemapElement(layer, element);
        break;
    case eLayerElementType_ParticleSystem:
        RemoveParticleElement(layer, element);
        break;
    case eLayerElementType_Tile:
        RemoveTileElement(layer, element);
        break;
    case eLayerElementType_Sequence:
        RemoveSequenceElement(layer, element);
        break;
    case eLayerElementType_Text:
        RemoveTextElement(layer, element);
        break;
    default:
        VXError("Trying to remove layer element of unknown type: %d\n", int(element->m_type));
        break;
    }
}

namespace {

// Unlinked from its layer and back to its pool (its own storage freed there).
void UnlinkAndReturn(CLayer* layer, CLayerElementBase* element) {
    // Unlinking uses the element's own links, so it has to come before the pool takes the element
    // over.
    layer->m_elements.Unlink(element);
    CLayerManager::ReturnElementToPool(element);
}

}  // namespace

void CLayerManager::RemoveBackgroundElement(CLayer* layer, CLayerElementBase* element) {
    UnlinkAndReturn(layer, element);
}

void CLayerManager::RemoveInstanceElement(CLayer* layer, CLayerElementBase* element, bool destroyInstance) {
    auto* e = static_cast<CLayerInstanceElement*>(element);
    // The instance is detached from the layer first, so it no longer names this layer when the
    // destroy below runs, or when it lives on because destroyInstance is false.
    if (CInstance* inst = e->m_pInstance) {
        inst->m_nLayerID = -1;
        inst->m_Instflags &= ~(INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_UI_LAYER);
    }
    // An element whose instance id is -14 is removed without a destroy call. During the destroy
    // the element is still linked into the layer, though its lookup entries are already gone.
    if (destroyInstance && e->m_instanceID != -14) DoInstanceDestroy(e->m_instanceID);
    UnlinkAndReturn(layer, element);
}

void CLayerManager::RemoveOldTilemapElement(CLayer* layer, CLayerElementBase* element) {
    UnlinkAndReturn(layer, element);
}
void CLayerManager::RemoveSpriteElement(CLayer* layer, CLayerElementBase* element) { UnlinkAndReturn(layer, element); }
void CLayerManager::RemoveTilemapElement(CLayer* layer, CLayerElementBase* element) { UnlinkAndReturn(layer, element); }
void CLayerManager::RemoveParticleElement(CLayer* layer, CLayerElementBase* element) {
    UnlinkAndReturn(layer, element);
}
void CLayerManager::RemoveTileElement(CLayer* layer, CLayerElementBase* element) { UnlinkAndReturn(layer, element); }
void CLayerManager::RemoveSequenceElement(CLayer* layer, CLayerElementBase* element) {
    UnlinkAndReturn(layer, element);
}
void CLayerManager::RemoveTextElement(CLayer* layer, CLayerElementBase* element) { UnlinkAndReturn(layer, element); }

void CLayerManager::RemoveElement(CRoom* room, CLayerElementBase* element, bool removeEmptyDynamic,
                                  bool destroyInstance, bool clearMark) {
    if (!room || !element || !element->m_pLayer) return;
    // The layer is saved now because the element can't be read once it has been pooled. It is
    // needed afterwards to see whether a dynamic layer has become empty.
    CLayer* layer = element->m_pLayer;
    RemoveElement(room, layer, element, destroyInstance, clearMark);
    if (removeEmptyDynamic && layer->m_dynamic && layer->m_elements.m_Count == 0) RemoveLayer(room, layer->m_id);
}

void CLayerManager::RemoveElement(CRoom* room, int32_t id, bool removeEmptyDynamic, bool destroyInstance,
                                  bool clearMark) {
    // An unknown id gives a null element, which the other overload ignores.
    RemoveElement(room, GetElementFromID(room, id), removeEmptyDynamic, destroyInstance, clearMark);
}

void CLayerManager::MarkElementForRemoval(CLayerElementBase* element) {
    // The bit doubles as a record of being queued, so marking twice doesn't queue the element
    // twice.
    if (!element || (element->m_type & kElementMarkedForRemoval)) return;
    element->m_type |= kElementMarkedForRemoval;
    g_LayerElementDeletedList.push_back(element);
}

void CLayerManager::ProcessDeletedElements(CRoom* room) {
    std::vector<CLayerElementBase*> queued;
    // Swapping leaves the shared queue empty, so an element marked during this pass can't disturb
    // the loop and waits for the next call. The queue holds no room, so the caller must pass the
    // one its elements belong to.
    queued.swap(g_LayerElementDeletedList);
    for (CLayerElementBase* e : queued) {
        // The bit is taken off here and the element is already out of the queue, which is why
        // clearMark can be false below. Instances are not destroyed on this path, only their
        // elements are removed.
        e->m_type &= ~kElementMarkedForRemoval;
        RemoveElement(room, e, true, false, false);
    }
}

CLayerElementBase* CLayerManager::GetElementFromID(CRoom* room, int32_t id, CLayer** outLayer) {
    if (!room) return nullptr;
    SRoomLayerState& st = room->m_Layers;
    // Repeated lookups of the same id are answered from the last result. A miss stores null, so
    // the next call searches again.
    CLayerElementBase* e = st.m_pLastElementLookedUp;
    if (!e || e->m_id != id) {
        // Until now e may hold the cached element of another id; it is cleared so that a miss
        // doesn't return that one.
        e = nullptr;
        st.m_ElementLookup->Find(id, e);
        st.m_pLastElementLookedUp = e;
    }
    if (outLayer) *outLayer = e ? e->m_pLayer : nullptr;
    return e;
}

CLayerElementBase* CLayerManager::GetElementFromID(CLayer* layer, int32_t id) {
    if (!layer) return nullptr;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext)
        if (e->m_id == id) return e;
    return nullptr;
}

CLayerElementBase* CLayerManager::GetElementFromName(CLayer* layer, const char* name) {
    if (!layer || !name) return nullptr;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext)
        if (e->m_pName && strcasecmp(e->m_pName, name) == 0) return e;
    return nullptr;
}

// Searches layer by layer in list order, so the first layer holding the name wins. outLayer is
// written only on a match, unlike in GetElementFromID, which sets it to null on a miss.
CLayerElementBase* CLayerManager::GetElementFromName(CRoom* room, const char* name, CLayer** outLayer) {
    if (!room || !name) return nullptr;
    for (CLayer* l = room->m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext) {
        if (CLayerElementBase* e = GetElementFromName(l, name)) {
            if (outLayer) *outLayer = l;
            return e;
        }
    }
    return nullptr;
}

CLayerElementBase* CLayerManager::GetFirstElementOfType(CLayer* layer, uint32_t kind) {
    if (!layer) return nullptr;
    // The walk starts at the tail, so of several matches the one nearest the end is returned. The
    // comparison is exact, so an element marked for removal isn't found.
    for (CLayerElementBase* e = layer->m_elements.m_pLast; e; e = e->m_pPrev)
        if (e->m_type == kind) return e;
    return nullptr;
}

void CLayerManager::MoveElement(CRoom* room, CLayerElementBase* element, CLayer* layer) {
    // Moving to the layer it is already on does nothing, so its place among its neighbours is
    // kept.
    if (!room || !element || !layer || element->m_pLayer == layer) return;
    if (element->m_pLayer) element->m_pLayer->m_elements.Unlink(element);
    CInstance* inst = element->m_type == eLayerElementType_Instance
                          ? static_cast<CLayerInstanceElement*>(element)->m_pInstance
                          : nullptr;
    if (inst) SetInstanceLayerFlags(inst, layer);
    // The place on the new layer follows the usual insertion rules, not the old position. The
    // source layer stays even if it is dynamic and now empty.
    AddElementToLayer(room, layer, element, false);
    // Activation is updated last, when the element is already linked into its new layer and points
    // to it.
    if (inst) UpdateInstanceActivation(room, inst);
}

}  // namespace rooms
