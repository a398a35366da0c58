#pragma once
// The global object container: the objects engine code keeps alive outside
// any script variable (AddGlobalObject / RemoveGlobalObject).
//
//  K1. Everything in the container is reachable: the container is stored in
//      the global object's "@@ObjectContainer@@", and marking it queues every
//      object of its map.
//  K2. Before the game data has loaded there is no container and
//      AddGlobalObject does nothing.
//  K3. Main thread only.
//  K4. The global container (of the oldest generation) keeps its younger
//      objects as roots itself, instead of the barrier's root-set entries: a
//      list per generation 0-3 holds them, and a collection of generation g
//      queues those of lists 0..g (QueueYoungMembers). An object is on the
//      list of its generation or of a younger one (it only grows older); a
//      walk moves it to its own and drops it once it reaches the oldest.
//      Removing an object leaves a hole in its list (filled by the walk, or
//      when holes are half the list), so a room's instances come and go
//      without a root-set insert, look-up or delete each. Any other container
//      records its objects through the barrier.
#include <vector>

#include "runtime/core/hash_map.h"
#include "runtime/script/object/object.h"

class GCObjectContainer : public VXObjectBase {
public:
    // Object kind 7, variable-count hint g_nInstanceVariables; takes a slot.
    GCObjectContainer();
    ~GCObjectContainer() override;

    bool Mark4GC(uint32_t* bits, int count) override;
    void MarkOnlyChildren4GC(uint32_t* bits, int count) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* batch) override;

    // Inserts the object (recorded by the write barrier, or on the young
    // lists, K4).
    void AddObject(VXObjectBase* obj);
    // Removes it; the map shrinks when under a quarter full (never below 8).
    void RemoveObject(VXObjectBase* obj);
    bool Contains(VXObjectBase* obj) const { return m_pObjects->FindPositionCheckKey(obj) >= 0; }
    int Count() const { return m_pObjects->GetCount(); }
    int Capacity() const { return m_pObjects->GetCapacity(); }
    // Unique to this container and changed by every removal: an object found
    // in it stays there while the stamp is the same.
    uint64_t Stamp() const { return m_stamp; }

    // K4, for a collection of generation g (< 4): brings lists 0..g up to
    // date and calls fn(object) for each object on them.
    template <typename Fn>
    void QueueYoungMembers(int g, Fn fn) {
        TidyYoungLists(g);
        for (int k = 0; k <= g && k < kYoungLists; ++k)
            for (VXObjectBase* obj : m_young[k]) fn(obj);
    }
    // Takes an object freed outside a sweep off the young lists (its map
    // entry stays, as it always did).
    void ForgetYoungMember(VXObjectBase* obj);
    // Objects on the young lists, holes not counted (tests).
    int YoungMembers() const;

    // Object -> itself, or its place on the young lists (K4; odd, see
    // gc_container.cpp).
    CHashMap<VXObjectBase*, VXObjectBase*, 3>* m_pObjects;

private:
    static constexpr int kYoungLists = 4;
    // Object `obj` is at `index` of list `list` (its map entry records it).
    void Place(VXObjectBase* obj, int list, int index);
    // Moves list k's entries into their generations' lists and drops holes
    // and objects of the oldest generation, for k = 0..g.
    void TidyYoungLists(int g);
    // Removes the holes of list k, filling each from the list's end.
    void CloseHoles(int k);

    // Rebuilds the map ahead of an insert that would grow it, to fit the
    // peak count or four times the count, whichever is less.

    uint64_t m_stamp;
    std::vector<VXObjectBase*> m_young[kYoungLists];
    int m_holes[kYoungLists] = {};
};

extern GCObjectContainer* g_pGCObjectContainer;

void AddGlobalObject(VXObjectBase* obj);
// For an instance its physics body is destroyed first (g_pGCDestroyInstancePhysics).
void RemoveGlobalObject(VXObjectBase* obj);
// Destroys and clears an instance's physics body; null until the physics
// layer exists.
extern void (*g_pGCDestroyInstancePhysics)(VXObjectBase* instance);
