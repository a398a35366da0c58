/*
 * Walks a room's layers with their elements, then its active and deactivated instance lists, and
 * compares what it meets with the stored links, counts, flags and lookup maps. A broken rule adds
 * a line and the walk goes on, so one mistake can show up as several lines. Totals gathered during
 * the layer walk are checked against the maps only after it ends.
 */
#pragma once
// One checker of everything a room's lists, maps and layer order must keep,
// shared by every room test: CheckRoom returns the broken rules, one a line
// ("" when the room is sound).
#include <set>
#include <sstream>
#include <string>

#include "runtime/game/instance.h"
#include "runtime/room/layers.h"
#include "runtime/room/room_record.h"

namespace roomtest {

// The three lookup maps must exist, and the layer and instance lists must end in null.
inline std::string CheckRoom(rooms::CRoom& room) {
    using namespace rooms;
    std::ostringstream out;
    SRoomLayerState& st = room.m_Layers;

    // Layer list: links, count, UI layers first, depth ascending per group.
    int layers = 0, elements = 0, instanceElements = 0;
    // Set by the first room layer and never reset, so a UI layer anywhere behind it is reported.
    bool roomGroup = false;
    const CLayer* prev = nullptr;
    // The step also runs after a continue, so a layer whose elements were skipped still serves as
    // prev for the next one.
    for (const CLayer* l = st.m_Layers.m_pFirst; l; prev = l, l = l->m_pNext) {
        ++layers;
        if (l->m_pPrev != prev) out << "layer " << l->m_id << ": previous link\n";
        if (!l->IsGuiLayer()) roomGroup = true;
        if (roomGroup && l->IsGuiLayer()) out << "layer " << l->m_id << ": UI layer after a room layer\n";
        // Depths are compared only between neighbours of the same group, and equal depths pass.
        // Room layers at 100 and then 50 are reported; a UI layer at 100 before a room layer at 50
        // is not.
        if (prev && prev->IsGuiLayer() == l->IsGuiLayer() && prev->m_depth > l->m_depth)
            out << "layer " << l->m_id << ": depth " << l->m_depth << " after " << prev->m_depth << "\n";
        CLayer* found = nullptr;
        // The map must give back this very layer; another object stored under the same id counts
        // as missing.
        if (!st.m_LayerLookup->Find(l->m_id, found) || found != l) out << "layer " << l->m_id << ": not in the map\n";
        // Tested before the element walk, which would not end on a loop. The skipped elements are
        // missing from the total, so the element map's count may be reported as well.
        if (ElementsHaveLoop(l->m_elements)) {
            out << "layer " << l->m_id << ": element loop\n";
            continue;
        }
        // Elements: links, owner, maps, order.
        int n = 0, phase = 0;
        // The highest value lets the first element pass whatever its order is.
        int32_t lastOrder = INT32_MAX;
        const CLayerElementBase* eprev = nullptr;
        for (const CLayerElementBase* e = l->m_elements.m_pFirst; e; eprev = e, e = e->m_pNext) {
            ++n;
            if (e->m_pPrev != eprev) out << "element " << e->m_id << ": previous link\n";
            if (e->m_pLayer != l) out << "element " << e->m_id << ": layer pointer\n";
            CLayerElementBase* fe = nullptr;
            if (!st.m_ElementLookup->Find(e->m_id, fe) || fe != e) out << "element " << e->m_id << ": not in the map\n";
            const CInstance* inst = nullptr;
            if (e->m_type == eLayerElementType_Instance) {
                auto* ie = static_cast<const CLayerInstanceElement*>(e);
                inst = ie->m_pInstance;
                ++instanceElements;
                CLayerInstanceElement* fi = nullptr;
                // A negative instance id is exempt from the map check.
                if (ie->m_instanceID >= 0 && (!st.m_InstanceElementLookup->Find(ie->m_instanceID, fi) || fi != ie))
                    out << "element " << e->m_id << ": instance " << ie->m_instanceID << " not in the instance map\n";
                // Covers both the layer id and the on-layer flag. When the two ids in the message
                // are equal, it is the flag that is missing.
                if (inst && (inst->m_nLayerID != l->m_id || !(inst->m_Instflags & INSTANCE_FLAG_ON_LAYER)))
                    out << "instance " << inst->i_id << ": layer id " << inst->m_nLayerID << " on layer " << l->m_id
                        << "\n";
            }
            if (l->IsGuiLayer()) {
                // Orders on a UI layer may fall or repeat: 5, 3, 3 passes, while 3, 5 is reported
                // at the second element.
                if (e->m_order > lastOrder) out << "element " << e->m_id << ": UI order rises\n";
                lastOrder = e->m_order;
            } else {
                const bool deact = inst && (inst->m_Instflags & INSTANCE_FLAG_IN_DEACTIVATED_LIST);
                // Ranks the element: 0 for instances, 1 for other kinds, 2 for deactivated
                // instances. An instance element with no instance attached ranks 0.
                const int want = e->m_type != eLayerElementType_Instance ? 1 : deact ? 2 : 0;
                if (want < phase) out << "element " << e->m_id << ": out of the room-layer order\n";
                // Keeps the highest rank met so far. With ranks 0, 2, 1, 1 both later elements are
                // reported, not just the first.
                phase = std::max(phase, want);
                if (e->m_order != 0) out << "element " << e->m_id << ": order on a room layer\n";
            }
        }
        if (n != l->m_elements.m_Count)
            out << "layer " << l->m_id << ": count " << l->m_elements.m_Count << " of " << n << "\n";
        elements += n;
    }
    if (layers != st.m_Layers.m_Count) out << "layer count " << st.m_Layers.m_Count << " of " << layers << "\n";
    // Each listed layer was already looked up by id, so an equal count also rules out leftover
    // entries.
    if (st.m_LayerLookup->GetCount() != layers) out << "layer map holds " << st.m_LayerLookup->GetCount() << "\n";
    if (st.m_ElementLookup->GetCount() != elements)
        out << "element map holds " << st.m_ElementLookup->GetCount() << "\n";
    // Only a surplus is an error, because elements with a negative instance id need not be in this
    // map.
    if (st.m_InstanceElementLookup->GetCount() > instanceElements)
        out << "instance-element map holds " << st.m_InstanceElementLookup->GetCount() << "\n";

    // Instance lists: links, counts, the deactivated-list flag, the id map.
    std::set<const CInstance*> seen;
    for (const SInstanceList* list : {&room.m_Active, &room.m_Deactive}) {
        const bool deact = list == &room.m_Deactive;
        int n = 0;
        const CInstance* p = nullptr;
        for (const CInstance* i = list->m_pFirst; i; p = i, i = i->m_pNextActive) {
            ++n;
            if (i->m_pPrevActive != p) out << "instance " << i->i_id << ": previous link\n";
            if (!seen.insert(i).second) out << "instance " << i->i_id << ": in two lists\n";
            // The flag must be set in the deactivated list and clear in the active one.
            if (bool(i->m_Instflags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != deact)
                out << "instance " << i->i_id << ": deactivated-list flag\n";
            if (CInstance::Find(i->i_id) == nullptr) out << "instance " << i->i_id << ": not in the id map\n";
        }
        // After the walk p is the last instance visited, or null for an empty list, whose last
        // link must then be null too.
        if (list->m_pLast != p) out << (deact ? "deactivated" : "active") << " list: last link\n";
        if (n != list->m_Count)
            out << (deact ? "deactivated" : "active") << " count " << list->m_Count << " of " << n << "\n";
    }
    return out.str();
}

}  // namespace roomtest
