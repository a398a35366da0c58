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

    // Inserts the object (recorded by the write barrier).
    void AddObject(VXObjectBase* obj);
    // Removes it; the map shrinks when under a sixteenth full (never below 8).
    void RemoveObject(VXObjectBase* obj);
    bool Contains(VXObjectBase* obj) const { return m_pObjects->FindPositionCheckKey(obj) >= 0; }
    int Count() const { return m_pObjects->GetCount(); }
    // Unique to this container and changed by every removal: an object found
    // in it stays there while the stamp is the same.
    uint64_t Stamp() const { return m_stamp; }

    CHashMap<VXObjectBase*, VXObjectBase*, 3>* m_pObjects;

private:
    uint64_t m_stamp;
};

extern GCObjectContainer* g_pGCObjectContainer;

void AddGlobalObject(VXObjectBase* obj);
// For an instance its physics body is destroyed first (g_pGCDestroyInstancePhysics).
void RemoveGlobalObject(VXObjectBase* obj);
// Destroys and clears an instance's physics body; null until the physics
// layer exists (stand-in seam).
extern void (*g_pGCDestroyInstancePhysics)(VXObjectBase* instance);
