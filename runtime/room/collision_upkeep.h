#pragma once
// Keeping the collision trees in step with the instances: which instances
// are tracked, their entries refreshed lazily through the dirty list, and
// the whole-tree rebuild when a room starts. The game layer reaches the
// per-instance calls through g_CollisionServices (instance.h), which
// InstallCollisionServices fills. Main thread only.
//
//  U1. An instance is eligible for its domain's tree when it has an object;
//      its object has collision events (0x08) or is tracked for queries
//      (0x20), or every object is tracked (g_fast_collision_add_all_objects),
//      or it is solid; and it is not managed while a rollback game runs
//      (kManaged in g_CollisionTestFlags).
//  U2. Flag 0x8000 is set while the instance has an entry in a tree, by the
//      box update only; removal and the rebuild clear it.
//  U3. An update refused because its tree is being searched leaves the old
//      entry; the instance stays on the dirty list for the next UpdateTree.
//  U4. Removing an entry never leaves it behind: when the box it was stored
//      under is stale, the whole tree of its domain is searched, then the
//      other domains' trees (its layer may have changed its domain).
#include "runtime/room/collision_tree_domains.h"

class VXObjectBase;

// U1.
bool CollisionEligible(const CInstance* inst);

// An instance entering the room: its box is computed with a tree update
// (which inserts it when eligible); on the test list when its object has
// collision events.
void CollisionInsert(CInstance* inst);
// Always false: no instance is ever half-removed. Tree callbacks ask it
// before touching an instance.
bool CollisionIsRemoved(CInstance* inst);
// Applies the dirty list: the box of each instance on it without an
// exclusion bit is recomputed with a tree update. The list is empty after.
void UpdateTree();
// Three new empty trees filled from the running room's active list, in list
// order; deactivated instances are left out with 0x8000 cleared.
// `resetObjects` clears flag 0x20 on every object first.
void RebuildTree(bool resetObjects);

// Debug drawing: the domain's tree outlined over the device (the clip is
// (0, 0) to the device's width and height), its levels in their colours and
// the entries in white.
void DrawCollisionTree(int domain);

// The domain of `context` when it is an instance, else that of the running
// code's self (the current execution context's) when it is an instance,
// else 0.
CollisionDomain GetCollisionDomainForContext(VXObjectBase* context);
// True for COLLISION_DOMAIN_ANY; else whether the instance found as above is
// in `domain`; with no instance, true only for domain 0.
bool OnCollisionDomain(VXObjectBase* context, int domain);

// Fills g_CollisionServices (start-up).
void InstallCollisionServices();
