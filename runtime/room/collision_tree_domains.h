#pragma once
// The three collision trees, one per collision domain, and the state their
// upkeep keeps beside them: the domain of a flag word, the flags that keep
// instances out of a rebuild, and the two intrusive instance lists (entries
// whose tree rectangle may be stale, instances that must look for
// collisions in the next pass). Main thread only.
//
//  D1. An instance's domain follows from its flag word alone: the GUI-space
//      UI bit gives 2, else the UI bit gives 1, else 0.
//  D2. A slot of g_collision_trees that is empty when a tree is needed gets
//      a new empty tree at once.
//  D3. An instance is on a list exactly when its link's m_pList is that
//      list's sentinel; linking an instance that is already on the list moves it to the
//      front.
#include <cstdint>

#include "runtime/game/instance.h"
#include "runtime/room/collision_tree.h"

enum CollisionDomain : int32_t {
    COLLISION_DOMAIN_ROOM = 0,     // instances on room layers
    COLLISION_DOMAIN_UI_VIEW = 1,  // on UI layers laid out in view space
    COLLISION_DOMAIN_UI_GUI = 2,   // on UI layers laid out in GUI space
    COLLISION_DOMAIN_ANY = 3,      // queries only: no tree of its own
};
inline constexpr int kCollisionTreeCount = 3;

// Bits of the instance flag word that the collision upkeep reads.
namespace collision_flags {
inline constexpr uint32_t kMarked = 0x1;
inline constexpr uint32_t kDeactivated = 0x2;
inline constexpr uint32_t kBoxStale = 0x8;
inline constexpr uint32_t kSolid = 0x20;
inline constexpr uint32_t kInTree = 0x8000;
inline constexpr uint32_t kDeferredDestroy = 0x100000;
inline constexpr uint32_t kManaged = 0x200000;
inline constexpr uint32_t kUILayer = 0x2000000;
inline constexpr uint32_t kGuiUILayer = 0x4000000;
// An instance with any of these takes part in no collision.
inline constexpr uint32_t kExcluded = kMarked | kDeactivated | kDeferredDestroy;
}  // namespace collision_flags

// D1.
CollisionDomain CollisionDomainFromFlags(uint32_t flags);
// `flags` with the domain bits set for a layer of pass kind `passKind`
// (1 room layer: both clear, 2 view-space UI layer: the UI bit, 4 GUI-space
// UI layer: both). Another kind leaves the flags as they are.
uint32_t CollisionFlagsForLayerKind(uint32_t flags, int passKind);

// ---------------------------------------------------------------------------
// The trees
// ---------------------------------------------------------------------------

// The collision trees keep each instance's leaf in the instance itself (their
// entries are always live instances).
struct CollisionLeafMemo {
    static constexpr bool kKeeps = true;
    static void Place(CInstance* inst, void* leaf, uint32_t tree) {
        inst->m_collisionLeaf = leaf;
        inst->m_collisionTreeId = tree;
    }
    static void* Leaf(const CInstance* inst, uint32_t tree) {
        return inst->m_collisionTreeId == tree ? inst->m_collisionLeaf : nullptr;
    }
};
using CollisionTree = RTree<CInstance*, 6, 2, CollisionLeafMemo>;
inline constexpr int kCollisionTreeBlockSize = 1024;  // nodes per pool block

// Indexed by domain; a slot is null until its tree is first needed (D2).
extern CollisionTree* g_collision_trees[kCollisionTreeCount];

// The tree of `domain`, created when missing (D2). A domain outside 0-2 is a
// programming error: the program stops with a message.
CollisionTree* GetCollisionTreeForDomain(int domain);
// Leaves the three trees empty: each is replaced by a new one unless it is
// already as a new one is.
void ResetCollisionTrees();
// Destroys the three trees, leaving the slots empty.
void DeleteCollisionTrees();

// Instances carrying any of these bits are never put into a tree by a
// rebuild or by a query's insertion. Starts as marked, deactivated, in tree
// and deferred destruction (0x108003); a rollback game adds kManaged.
extern uint32_t g_CollisionTestFlags;
// Set once a query over all instances has run: every instance with a box is
// tracked from then on, whatever its object. Cleared by the room's clearing.
// Defined in the game layer, beside the instances that read it.
extern bool g_fast_collision_add_all_objects;

// ---------------------------------------------------------------------------
// Intrusive instance lists
// ---------------------------------------------------------------------------

// A circular doubly linked list of the instances' own links
// (CInstance::m_collisionDirtyLink / m_collisionTestLink) with a sentinel.
class CCollisionList {
public:
    CCollisionList() {
        m_sentinel.Detach();
        m_sentinel.m_pOwner = nullptr;
    }
    CCollisionList(const CCollisionList&) = delete;
    CCollisionList& operator=(const CCollisionList&) = delete;

    // Puts the link at the front, moving it there when already on this
    // list (or taking it off another list first).
    void PushFront(SInstanceLink* link);
    // Takes the link off whatever list holds it; nothing when on none.
    static void Unlink(SInstanceLink* link) { link->Unlink(); }
    bool Contains(const SInstanceLink* link) const { return link->m_pList == &m_sentinel; }
    // The instance at the front, or null when empty.
    CInstance* Front() const { return Empty() ? nullptr : m_sentinel.m_pNext->m_pOwner; }
    SInstanceLink* FrontLink() const { return Empty() ? nullptr : m_sentinel.m_pNext; }
    // The sentinel a walk from FrontLink ends at.
    const SInstanceLink* End() const { return &m_sentinel; }
    bool Empty() const { return m_sentinel.m_pNext == &m_sentinel; }
    // Unlinks every link (each left on no list).
    void Clear();

private:
    SInstanceLink m_sentinel;
};

// Instances whose tree entry may be stale, and instances that must search
// for collisions in the next collision pass.
extern CCollisionList s_dirty_list;
extern CCollisionList s_test_list;

// Destroys and recreates the three trees empty and empties both lists;
// instance flags are not touched (room end, game end).
void CleanCollisions();
