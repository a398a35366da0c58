// Keeping the collision trees in step with the instances.
#include "runtime/room/collision_upkeep.h"

#include "runtime/game/game_objects.h"
#include "runtime/game/game_standin.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/primitives.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/object/object_model_services.h"

namespace {

using namespace collision_flags;
constexpr uint32_t kTrackedObject = gamedata::OBJECT_FLAG_COLLISION | gamedata::OBJECT_FLAG_IN_COLLISION;

RTreeRect RectOf(const SInstanceBBox& box) { return RTreeRect::FromBox(box.left, box.top, box.right, box.bottom); }

CollisionDomain DomainOf(const CInstance* inst) { return CollisionDomainFromFlags(inst->m_Instflags); }

// Takes the instance's entry out under `box` (U4): its domain's tree first,
// then the others. Nothing when no tree holds it.
void RemoveEntry(CInstance* inst, const SInstanceBBox& box) {
    // The flag word may name another domain by now than when the entry went in, so a miss in the
    // own tree goes on to the rest. With own = 2 the order is 2, 0, 1.
    const int own = DomainOf(inst);
    for (int i = 0; i < kCollisionTreeCount; ++i) {
        const int domain = (own + i) % kCollisionTreeCount;
        CollisionTree* tree = g_collision_trees[domain];  // an empty slot holds nothing
        if (tree && tree->RemoveWithFallback(RectOf(box), inst)) return;
    }
}

void Update(CInstance* inst, const SInstanceBBox& previous) {
    const uint32_t flags = inst->m_Instflags;
    // An instance already in a tree gets past this test even when excluded: flags 0x8002 go on,
    // while 0x2 alone returns here.
    if ((!(flags & kInTree) && (flags & kExcluded)) || inst->m_pObject == nullptr) return;
    CollisionTree* tree = GetCollisionTreeForDomain(DomainOf(inst));
    if (!CollisionEligible(inst)) return;
    // A tree must not change under a running search, so the instance is only queued. Its old entry
    // and its kInTree bit stay as they are until a later update.
    if (tree->searching) {  // U3
        s_dirty_list.PushFront(&inst->m_collisionDirtyLink);
        return;
    }
    // The old entry is looked up by the box it was stored under, while the insertion below uses
    // the current one.
    if (flags & kInTree) RemoveEntry(inst, previous);
    tree->Insert(RectOf(inst->i_bbox), inst);
    inst->m_Instflags |= kInTree;
}

void MarkDirty(CInstance* inst) {
    const CObjectKV* object = inst->m_pObject;
    if (object == nullptr) return;
    // A solid instance of an untracked object gets as far as the dirty list but not the test list:
    // its entry must stay current, yet it starts no collision search of its own.
    if (!(object->m_Flags & kTrackedObject) && !(inst->m_Instflags & kSolid)) return;
    s_dirty_list.PushFront(&inst->m_collisionDirtyLink);
    if (object->m_Flags & gamedata::OBJECT_FLAG_COLLISION) s_test_list.PushFront(&inst->m_collisionTestLink);
}

void Remove(CInstance* inst) {
    if (inst->m_Instflags & kInTree) {
        RemoveEntry(inst, inst->i_bbox);
        inst->m_Instflags &= ~kInTree;
    }
    // Done whatever the flag says, since an instance can be queued without having an entry.
    CCollisionList::Unlink(&inst->m_collisionDirtyLink);
    CCollisionList::Unlink(&inst->m_collisionTestLink);
}

CInstance* AsInstance(VXObjectBase* object) {
    return object && object->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

// The context when it is an instance, else the running code's self when
// that is one, else none.
CInstance* InstanceOf(VXObjectBase* context) {
    if (CInstance* inst = AsInstance(context)) return inst;
    return g_ObjectModelServices.currentSelf ? AsInstance(g_ObjectModelServices.currentSelf()) : nullptr;
}

}  // namespace

bool CollisionEligible(const CInstance* inst) {
    const CObjectKV* object = inst->m_pObject;
    if (object == nullptr) return false;
    const uint32_t flags = inst->m_Instflags;
    // The managed bit excludes an instance only while g_CollisionTestFlags carries it too; under
    // the starting mask 0x108003 it has no effect here.
    if ((flags & kManaged) && (g_CollisionTestFlags & kManaged)) return false;
    return (object->m_Flags & kTrackedObject) || g_fast_collision_add_all_objects || (flags & kSolid);
}

void CollisionInsert(CInstance* inst) {
    inst->Compute_BoundingBox(true);
    if (inst->m_pObject && (inst->m_pObject->m_Flags & gamedata::OBJECT_FLAG_COLLISION))
        s_test_list.PushFront(&inst->m_collisionTestLink);
}

bool CollisionIsRemoved(CInstance*) { return false; }

void UpdateTree() {
    for (SInstanceLink* link = s_dirty_list.FrontLink(); link && link != s_dirty_list.End();) {
        // Read before the unlinking, which takes this link out of the chain.
        SInstanceLink* next = link->m_pNext;
        CInstance* inst = link->m_pOwner;
        const bool excluded = (inst->m_Instflags & kExcluded) != 0;
        if (excluded || !GetCollisionTreeForDomain(DomainOf(inst))->searching) {  // U3
            // Unlinked before the box is worked out, so that a push onto the list during that work
            // is kept. Such a push lands at the front, behind the walk, and is not met again in
            // this pass. Links whose tree is being searched stay queued.
            CCollisionList::Unlink(link);
            if (!excluded) inst->Compute_BoundingBox(true);
        }
        link = next;
    }
}

void RebuildTree(bool resetObjects) {
    ResetCollisionTrees();
    rooms::CRoom* room = rooms::Run_Room;
    if (room == nullptr) return;
    // Comes before the instance loop because MarkDirty and CollisionEligible both read this object
    // flag.
    if (resetObjects)
        for (CObjectKV* object : gamedata::g_ObjectSlots)
            if (object) object->m_Flags &= ~gamedata::OBJECT_FLAG_IN_COLLISION;
    // The reset made every domain's tree, so the update an instance the
    // trees do not take would get does nothing: its box alone is worked out.
    for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNextActive) {
        // The new trees hold nothing, so the bit must go before the mask test below, which
        // includes kInTree at the start. Flags 0x8020 become 0x28, which passes 0x108003; with
        // 0x8000 left in, the instance would be skipped.
        inst->m_Instflags = (inst->m_Instflags & ~kInTree) | kBoxStale;
        MarkDirty(inst);
        if (!(inst->m_Instflags & g_CollisionTestFlags)) inst->Compute_BoundingBox(CollisionEligible(inst));
    }
    // Deactivated instances are not reinserted, but a leftover bit would claim an entry that went
    // with the old trees.
    for (CInstance* inst = room->m_Deactive.m_pFirst; inst; inst = inst->m_pNextActive) inst->m_Instflags &= ~kInTree;
}

void DrawCollisionTree(int domain) {
    const RTreeRect clip{0.0f, 0.0f, float(g_DeviceWidth), float(g_DeviceHeight)};
    GetCollisionTreeForDomain(domain)->Draw(clip, [](float x1, float y1, float x2, float y2, RTreeColour c) {
        if (c.alpha > 0) GR_Draw_Line_Ext(x1, y1, x2, y2, c.colour, c.colour);  // levels from 12 up are invisible
    });
}

CollisionDomain GetCollisionDomainForContext(VXObjectBase* context) {
    const CInstance* inst = InstanceOf(context);
    return inst ? DomainOf(inst) : COLLISION_DOMAIN_ROOM;
}

bool OnCollisionDomain(VXObjectBase* context, int domain) {
    if (domain == COLLISION_DOMAIN_ANY) return true;
    const CInstance* inst = InstanceOf(context);
    // Without an instance the context counts as the room domain, so domain 0 matches and 1 or 2 do
    // not.
    return inst ? DomainOf(inst) == domain : domain == COLLISION_DOMAIN_ROOM;
}

void InstallCollisionServices() {
    g_CollisionServices.markDirty = MarkDirty;
    g_CollisionServices.remove = Remove;
    g_CollisionServices.update = Update;
}
