#pragma once
// The run commands behind the collision and instance query built-ins: which
// instances lie at a point, in a rectangle, ellipse or along a line, where
// an instance would meet others if it stood elsewhere, how many instances of
// an object exist, and which is nearest or furthest. The built-ins resolve
// their targets first. Main thread only.
//
//  Q1. A target is -3 (every instance of the running room's active list), an
//      instance id (100000 and above) or an object index (0-99999: the
//      object and its descendants, the object's recursive list). Any other
//      value matches nothing.
//  Q2. An instance marked for removal, deactivated or with a deferred
//      destroy (0x100003) is never a hit.
//  Q3. With a result list every hit is appended (as a pointer value holding
//      the instance) and the command answers none; without one it answers
//      the first hit, in tree order for a tree search and list order for a
//      scan.
//  Q4. With notme self (when an instance) is never a hit, and an instance-id
//      target equal to self's id answers none at once.
//  Q5. Rectangle, line and own-mask queries may search the collision tree of
//      a domain; ShouldUseFastCollision decides, and starts tracking objects
//      (flag 0x20) and every instance (g_fast_collision_add_all_objects) on
//      the way. Nothing restructures a tree while it is searched: insertions
//      meant for a searched tree go through the dirty list instead.
//  Q6. Own-mask queries move self to the position asked and back; self ends
//      where it was, its box out of date and queued for the tree.
#include <cstdint>

class CInstance;
class CDS_List;

inline constexpr int32_t kQueryAll = -3;
inline constexpr int32_t kQueryFirstInstanceId = 100000;

// -1 nothing can be hit, 1 search the tree, 2 scan the instances (Q5);
// `object` receives the target's object when the target is an object index.
namespace gamedata {
class CObjectKV;
}
int ShouldUseFastCollision(int32_t target, gamedata::CObjectKV** object = nullptr);

// Whether the instance is matched by the target (Q1); exclusion not checked.
bool CollisionTargetMatches(const CInstance* inst, int32_t target);

// Shape queries. `self` may be a non-instance (then notme does nothing);
// `domain` 0-2 limits the hits to one domain (3: any).
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                                  CDS_List* list);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, CDS_List* list);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int domain,
                                      int32_t target, bool precise, bool notme, CDS_List* list);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int domain, int32_t target,
                                 bool precise, bool notme, CDS_List* list);
// The instances whose precise mask covers the point.
CInstance* Command_InstancePosition(float x, float y, int domain, int32_t target, CDS_List* list);
bool Command_ObjectAt(float x, float y, int domain, int32_t target);

// Own-mask queries (Q6): self placed at (x, y). Self not an instance raises
// "current self is not an instance"; the answers are then none, false,
// true and true.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CDS_List* list);
bool Command_IsMeeting(CInstance* self, int32_t target, float x, float y);
// True when self at (x, y) meets no instance of the target.
bool Command_IsEmpty(CInstance* self, int32_t target, float x, float y);
// True when self at (x, y) meets no solid instance.
bool Command_IsFree(CInstance* self, float x, float y);

// The target's instances not excluded; for an object also those whose
// change to it or activation is queued in this step.
int Command_InstanceNumber(int32_t target);
// By squared distance to the instance's position (single precision); the
// first in list order wins a tie. Instance-id targets answer none.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
