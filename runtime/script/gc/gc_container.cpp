// The global object container.
#include "runtime/script/gc/gc_container.h"

#include <algorithm>
#include <cstdint>

#include "runtime/core/seams.h"
#include "runtime/script/gc/gc.h"

// Keeps a map of objects reachable through one container and, once that container is the global
// one in the oldest generation, also lists its younger members by generation, so that a young
// collection can take them as roots without walking the map. The map entry and the list slot point
// at each other: each move within a list must rewrite the entry's place, and each removal must
// empty the slot. Null until a container is set; the two free functions at the end then leave the
// map alone.
GCObjectContainer* g_pGCObjectContainer = nullptr;
void (*g_pGCDestroyInstancePhysics)(VXObjectBase* instance) = nullptr;
KV_SEAM_POINTER(g_pGCDestroyInstancePhysics);

namespace {

// Shared by all containers, so no two of them carry the same stamp. A removal takes a new one; an
// insertion does not.
uint64_t s_lastStamp = 0;

// The map value of an object on the young lists (K4): its list and index,
// shifted up one bit and odd, which no object's address is. Any other
// entry's value is the object itself.
constexpr int kIndexBits = 28;
// List 1, index 5 gives (1 << 29) | (5 << 1) | 1 = 0x2000000B. The index must stay below 1 << 28,
// or it would run into the list bits.
VXObjectBase* PlaceValue(int list, int index) {
    return reinterpret_cast<VXObjectBase*>((uintptr_t(list) << (kIndexBits + 1)) | (uintptr_t(index) << 1) | 1u);
}
bool IsPlace(const VXObjectBase* value) { return (uintptr_t(value) & 1u) != 0; }
int PlaceList(const VXObjectBase* value) { return int(uintptr_t(value) >> (kIndexBits + 1)); }
int PlaceIndex(const VXObjectBase* value) { return int((uintptr_t(value) >> 1) & ((uintptr_t(1) << kIndexBits) - 1)); }

// Holes a list keeps until a walk fills them; past it, and past half the
// list, a removal closes them (a list no collection walks stays bounded).
constexpr int kHolesKept = 1024;

}  // namespace

GCObjectContainer::GCObjectContainer()
    : VXObjectBase(g_nInstanceVariables, int(VALUE_UNSET)),
      m_pObjects(new CHashMap<VXObjectBase*, VXObjectBase*, 3>()),
      m_stamp(++s_lastStamp) {
    m_kind = OBJECT_KIND_GCPROXY;
    RegisterNew();
}

GCObjectContainer::~GCObjectContainer() {
    delete m_pObjects;
    m_pObjects = nullptr;
    if (g_pGCObjectContainer == this) g_pGCObjectContainer = nullptr;
}

bool GCObjectContainer::Mark4GC(uint32_t* bits, int count) {
    if (!VXObjectBase::Mark4GC(bits, count)) return false;
    // Goes by the key, as the value may be a tagged place that must not be dereferenced.
    for (auto& e : *m_pObjects) AddGCRefObj(e.k, false, this);
    return true;
}

void GCObjectContainer::MarkOnlyChildren4GC(uint32_t* bits, int count) {
    VXObjectBase::MarkOnlyChildren4GC(bits, count);
    for (auto& e : *m_pObjects) e.k->MarkThisOnly4GC(bits, count);
}

void GCObjectContainer::Free(bool) {
    PreFree();
    FreeVars(this, false, nullptr);
    delete this;
}

// Unlike Free, this skips PreFree and hands the batch to FreeVars.
void GCObjectContainer::ThreadFree(bool, GCContext* batch) {
    FreeVars(this, false, batch);
    delete this;
}

void GCObjectContainer::AddObject(VXObjectBase* obj) {
    if (obj == nullptr) return;
    if (this != g_pGCObjectContainer || m_gen != GC_OLDEST_GENERATION) {
        m_pObjects->Insert(obj, obj);
        DeterminePotentialRoot(this, obj);
        return;
    }
    VXObjectBase** have = m_pObjects->Find(obj);
    const bool listed = have != nullptr && IsPlace(*have);
    // The barrier call comes first so that it also runs for an object already listed. A listed
    // object keeps its place, since a second push would leave a slot that no map entry leads to.
    if (!DetermineRootKeptByHolder(this, obj) || listed) {
        if (have == nullptr) m_pObjects->Insert(obj, obj);
        return;
    }
    const int list = obj->m_gen;  // below the oldest: the barrier's rule
    const int index = int(m_young[list].size());
    m_young[list].push_back(obj);
    obj->m_flags |= OBJECT_FLAG_GC_HELD_YOUNG;
    if (have != nullptr)
        *have = PlaceValue(list, index);
    else
        m_pObjects->Insert(obj, PlaceValue(list, index));
}

void GCObjectContainer::RemoveObject(VXObjectBase* obj) {
    if (obj == nullptr) return;
    const int pos = m_pObjects->FindPositionCheckKey(obj);
    if (pos < 0) return;
    // Read before the deletion, which takes away the entry that holds the place.
    const VXObjectBase* value = m_pObjects->GetElement(pos).v;
    m_pObjects->DeleteCheckKey(obj);
    if (IsPlace(value)) {
        const int k = PlaceList(value);
        std::vector<VXObjectBase*>& list = m_young[k];
        // The flag stays: only GCForgetObject reads it, and finds no place.
        list[size_t(PlaceIndex(value))] = nullptr;
        // The slot is nulled, not erased, so the other members' indices stay valid. With 3000
        // entries the holes are closed at the 1501st, with 1500 entries at the 1025th.
        if (++m_holes[k] == int(list.size())) {
            list.clear();
            m_holes[k] = 0;
        } else if (m_holes[k] > kHolesKept && 2 * size_t(m_holes[k]) > list.size()) {
            CloseHoles(k);
        }
    }
    m_stamp = ++s_lastStamp;
    if (m_pObjects->GetCount() < m_pObjects->GetCapacity() / 4) m_pObjects->Shrink();
}

// The object stays in the map with a plain value and only its list slot is emptied. The flag can
// outlast the place, hence the second check on the map value.
void GCObjectContainer::ForgetYoungMember(VXObjectBase* obj) {
    if ((obj->m_flags & OBJECT_FLAG_GC_HELD_YOUNG) == 0) return;
    obj->m_flags &= ~OBJECT_FLAG_GC_HELD_YOUNG;
    VXObjectBase** value = m_pObjects->Find(obj);
    if (value == nullptr || !IsPlace(*value)) return;
    const int k = PlaceList(*value);
    m_young[k][size_t(PlaceIndex(*value))] = nullptr;
    *value = obj;
    ++m_holes[k];
}

int GCObjectContainer::YoungMembers() const {
    int n = 0;
    for (int k = 0; k < kYoungLists; ++k) n += int(m_young[k].size()) - m_holes[k];
    return n;
}

void GCObjectContainer::Place(VXObjectBase* obj, int list, int index) {
    if (VXObjectBase** value = m_pObjects->Find(obj)) *value = PlaceValue(list, index);
}

// Fills each hole with the last entry, so order is not kept: [A, null, B, null] becomes [A, B],
// and B's place is rewritten to index 1.
void GCObjectContainer::CloseHoles(int k) {
    std::vector<VXObjectBase*>& list = m_young[k];
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] != nullptr) continue;
        while (!list.empty() && list.back() == nullptr) list.pop_back();
        // The hole itself may have been among the trailing nulls just dropped; then nothing is
        // left to move.
        if (i >= list.size()) break;
        list[i] = list.back();  // from beyond i: list[i] was a hole
        list.pop_back();
        Place(list[i], k, int(i));
    }
    m_holes[k] = 0;
}

// Expects the members' generations to be up to date. Lists go in ascending order, so an object
// pushed onto a later list up to g is checked again there.
void GCObjectContainer::TidyYoungLists(int g) {
    for (int k = 0; k <= g && k < kYoungLists; ++k) {
        std::vector<VXObjectBase*>& list = m_young[k];
        if (m_holes[k] == int(list.size())) {
            list.clear();
            m_holes[k] = 0;
            continue;
        }
        constexpr size_t kAhead = 8;
        // The index advances only past an entry that stays. With list 0 as [A, B, null, C] and B
        // now in generation 1, B goes to list 1, C fills index 1 and is checked next, and the list
        // ends as [A, C].
        for (size_t i = 0; i < list.size();) {
            if (i + kAhead < list.size() && list[i + kAhead] != nullptr) __builtin_prefetch(&list[i + kAhead]->m_gen);
            VXObjectBase* obj = list[i];
            if (obj != nullptr) {
                const int gen = obj->m_gen;
                if (gen == k || gen < 0) {
                    ++i;
                    continue;
                }
                // Older now: onto its generation's list (walked after this
                // one when it is collected too), or off the lists.
                if (gen >= kYoungLists) {
                    obj->m_flags &= ~OBJECT_FLAG_GC_HELD_YOUNG;
                    if (VXObjectBase** value = m_pObjects->Find(obj)) *value = obj;
                } else {
                    m_young[gen].push_back(obj);
                    Place(obj, gen, int(m_young[gen].size()) - 1);
                }
                list[i] = nullptr;
            }
            // A hole at i: the last entry fills it and is looked at next.
            while (!list.empty() && list.back() == nullptr) list.pop_back();
            if (i >= list.size()) break;
            list[i] = list.back();
            list.pop_back();
            Place(list[i], k, int(i));
        }
        m_holes[k] = 0;
    }
}

void AddGlobalObject(VXObjectBase* obj) {
    if (g_pGCObjectContainer != nullptr) g_pGCObjectContainer->AddObject(obj);
}

void RemoveGlobalObject(VXObjectBase* obj) {
    if (obj == nullptr) return;
    // The physics hook runs while the instance is still in the map, and also when there is no
    // container.
    if (obj->m_kind == OBJECT_KIND_INSTANCE && g_pGCDestroyInstancePhysics != nullptr) g_pGCDestroyInstancePhysics(obj);
    if (g_pGCObjectContainer != nullptr) g_pGCObjectContainer->RemoveObject(obj);
}
