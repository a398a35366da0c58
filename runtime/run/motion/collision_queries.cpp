// Collision and instance queries: a tree search where ShouldUseFastCollision
// allows it, else a scan of the target's instances.
#include "runtime/run/motion/collision_queries.h"

#include <cfloat>

#include "runtime/ds/ds_list.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/game/running_room.h"
#include "runtime/game/variable_access.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/room/live_room.h"
#include "runtime/script/call/error.h"

using gamedata::CObjectKV;

namespace {

using namespace collision_flags;
// Either flag means the object's instances are already handed to the trees, so
// ShouldUseFastCollision need not file them again.
constexpr uint32_t kTrackedObject = gamedata::OBJECT_FLAG_COLLISION | gamedata::OBJECT_FLAG_IN_COLLISION;

CollisionDomain DomainOf(const CInstance* inst) { return CollisionDomainFromFlags(inst->m_Instflags); }
RTreeRect RectOf(const SInstanceBBox& b) { return RTreeRect::FromBox(b.left, b.top, b.right, b.bottom); }
bool Excluded(const CInstance* inst) { return (inst->m_Instflags & kExcluded) != 0; }
bool IsInstance(const CInstance* self) { return self && self->m_kind == OBJECT_KIND_INSTANCE; }
// Separates object indices from the negative special targets below them and the instance ids above
// them.
bool IsObjectIndex(int32_t target) { return target >= 0 && target < kQueryFirstInstanceId; }

// Callers return a neutral result of their own after this, so they do not rely on the error ending
// the call.
void NotAnInstance() { VXError("current self is not an instance"); }

// Q3: the first hit, or every hit appended to the list.
struct Hits {
    // Null asks for the first hit alone. With a list, every hit is appended and `first` stays
    // null, so a list query returns null even when it found something; callers must look at the
    // list.
    CDS_List* list;
    CInstance* first = nullptr;
    // False when the query is answered.
    bool Take(CInstance* inst) {
        if (!list) {
            first = inst;
            return false;
        }
        RValue value;
        value.ptr = inst;
        value.flags = 0;
        value.kind = VALUE_PTR;
        list->Add(&value);
        return true;
    }
};

// Puts a tracked instance into its domain's tree; an insertion meant for a
// tree being searched waits on the dirty list (Q5).
void Track(CInstance* inst) {
    if (inst->m_Instflags & g_CollisionTestFlags) return;
    // The tree files the instance under its box, so a stale box would make later searches miss it
    // at its real place.
    if (inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) inst->Compute_BoundingBox(false);
    CollisionTree* tree = GetCollisionTreeForDomain(DomainOf(inst));
    if (tree->searching) {
        s_dirty_list.PushFront(&inst->m_collisionDirtyLink);
        return;
    }
    tree->Insert(RectOf(inst->i_bbox), inst);
    // Set only after a real insertion; an instance put on the dirty list above leaves without the
    // flag.
    inst->m_Instflags |= kInTree;
}

int RootLevel(int domain) {
    const CollisionTree* tree = g_collision_trees[domain];
    // A domain without a tree counts as level 0, which no instance count is below, so it never
    // forces a scan.
    return tree ? tree->RootLevel() : 0;
}

// Calls visit(inst) for each instance of the target not excluded, in list
// order, until it returns false (Q1, Q2).
template <class Visit>
void ForEachTargetInstance(rooms::CRoom* room, int32_t target, Visit visit) {
    // An object target covers its descendants through the recursive list, an id visits at most one
    // instance, and other negative targets visit nothing.
    if (target == kQueryAll) {
        for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNextActive)
            if (!Excluded(inst) && !visit(inst)) return;
    } else if (target >= kQueryFirstInstanceId) {
        if (CInstance* inst = CInstance::Find(target); inst && !Excluded(inst)) visit(inst);
    } else if (CObjectKV* object = IsObjectIndex(target) ? gamedata::Object_Data(target) : nullptr) {
        const std::vector<CInstance*>& list = object->m_InstancesRecursive;
        for (size_t i = 0; i < list.size(); ++i)
            if (!Excluded(list[i]) && !visit(list[i])) return;
    }
}

// The scan of a query: the target's instances of `domain` (3: any) but
// `me`, tested one by one.
template <class Test>
CInstance* Scan(CInstance* me, int32_t target, int domain, CDS_List* list, Test test) {
    rooms::CRoom* room = rooms::Run_Room;
    // `me` is left out of the results, so a query for its own id cannot hit and ends here. A null
    // `me` leaves nobody out.
    if (!room || (me && target == me->i_id)) return nullptr;
    Hits hits{list};
    ForEachTargetInstance(room, target, [&](CInstance* inst) {
        // Returning true means go on. The cheap checks come first, so the geometry test runs only
        // for instances that could count.
        if (inst == me || (domain != COLLISION_DOMAIN_ANY && DomainOf(inst) != domain) || !test(inst)) return true;
        return hits.Take(inst);
    });
    return hits.first;
}

// The tree search of a query: `walk(tree, callback)` searches one tree;
// every entry of the target but `me` goes through the exact test.
template <class Walk, class Test>
CInstance* TreeQuery(CInstance* me, int32_t target, int domain, CDS_List* list, Walk walk, Test test) {
    // Pending changes have to reach the trees before a guard marks one as being searched, since
    // Track puts off insertions into such a tree.
    UpdateTree();
    if (me && target == me->i_id) return nullptr;
    Hits hits{list};
    auto visit = [&](CInstance* found) {
        // A tree hit says only that the filed boxes meet, and entries may be removed or excluded
        // by now, so each is checked again; the exact test comes last because it costs the most.
        if (CollisionIsRemoved(found) || Excluded(found) || found->m_kind != OBJECT_KIND_INSTANCE || found == me ||
            !CollisionTargetMatches(found, target) || !test(found))
            return true;
        return hits.Take(found);
    };
    // A domain outside the tree range searches all trees in index order; domain 1 runs the loop
    // for d = 1 alone.
    const bool any = domain < 0 || domain >= kCollisionTreeCount;
    for (int d = any ? 0 : domain; d < (any ? kCollisionTreeCount : domain + 1); ++d) {
        CollisionTree* tree = GetCollisionTreeForDomain(d);
        RTreeSearchGuard guard(*tree);
        // A walk returns false once the visitor has its answer, and the remaining trees are then
        // left alone.
        if (!walk(*tree, visit)) break;
    }
    return hits.first;
}

// A rectangle or line query: the tree or a scan as ShouldUseFastCollision
// rules.
template <class Walk, class Test>
CInstance* RuledQuery(CInstance* me, int32_t target, int domain, CDS_List* list, Walk walk, Test test) {
    // Checked before the rule is asked for, because ShouldUseFastCollision can file instances into
    // the trees as a side effect.
    if (!rooms::Run_Room) return nullptr;
    switch (ShouldUseFastCollision(target)) {
        case 1: return TreeQuery(me, target, domain, list, walk, test);
        case 2: return Scan(me, target, domain, list, test);
        default: return nullptr;
    }
}

// Null means that nobody is left out: without notme, or when self is no instance, the query may
// return self too.
CInstance* NotMe(CInstance* self, bool notme) { return notme && IsInstance(self) ? self : nullptr; }

// Self placed at (x, y) for the duration of a test, then put back.
class TemporaryMove {
public:
    // The old position is saved by the member initialisers before the body moves self, and the
    // destructor restores it on every way out of the scope.
    TemporaryMove(CInstance* self, float x, float y) : m_self(self), m_x(self->i_x), m_y(self->i_y) {
        self->SetPosition(x, y);
    }
    ~TemporaryMove() { m_self->SetPosition(m_x, m_y); }
    // A copy would put self back a second time, possibly after it had moved on.
    TemporaryMove(const TemporaryMove&) = delete;
    TemporaryMove& operator=(const TemporaryMove&) = delete;

private:
    CInstance* m_self;
    float m_x, m_y;
};

// Searches self's domain tree with self's box (self already in place); an
// entry of the target other than self that `meets` ends the search.
template <class Meets>
CInstance* SearchAroundSelf(CInstance* self, int32_t target, CDS_List* list, Meets meets) {
    // The caller must already have moved self and brought its box up to date, because the box as
    // it stands is the search rectangle.
    Hits hits{list};
    CollisionTree* tree = GetCollisionTreeForDomain(DomainOf(self));
    RTreeSearchGuard guard(*tree);
    int32_t count = 0;
    tree->Search(RectOf(self->i_bbox), count, [&](CInstance* found) {
        if (found == self || found->i_id == self->i_id || CollisionIsRemoved(found) || Excluded(found) ||
            found->m_kind != OBJECT_KIND_INSTANCE || !CollisionTargetMatches(found, target) || !meets(found))
            return true;
        return hits.Take(found);
    });
    return hits.first;
}

// Self's place query over the tree: self's box moved to (x, y) is searched,
// then self goes back with its box exactly as it was.
CInstance* PlaceByTree(CInstance* self, float x, float y, int32_t target, CDS_List* list) {
    // Done before the move, so that no pending update is applied while self stands at the
    // temporary place.
    UpdateTree();
    // Self's box is made current at its real position first; otherwise the copy kept below would
    // be a stale one.
    if (self->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) self->Compute_BoundingBox(true);
    const SInstanceBBox box = self->i_bbox;
    CInstance* hit;
    {
        // The inner scope ends the move before the saved box is written back, so going back
        // through SetPosition cannot disturb the restored box.
        TemporaryMove move(self, x, y);
        if (self->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) self->Compute_BoundingBox(false);
        hit = SearchAroundSelf(self, target, list, [self](CInstance* found) {
            // False, as in the collision phase: the boxes are already up to date. The scans pass
            // true instead.
            return found->Collision_Instance(self, false);
        });
    }
    self->i_bbox = box;
    return hit;
}

// Whether self at (x, y) meets an instance of the target accepted by
// `counts` (the tree when `useTree`, else a scan of self's domain).
template <class Counts>
bool MeetsAt(CInstance* self, int32_t target, float x, float y, bool useTree, Counts counts) {
    // As in PlaceByTree, the trees are brought up to date while self is still at its real
    // position.
    if (useTree) UpdateTree();
    TemporaryMove move(self, x, y);
    if (useTree) {
        if (self->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) self->Compute_BoundingBox(true);
        return SearchAroundSelf(self, target, nullptr, [&](CInstance* found) {
                   // `counts` is asked first, so an instance that is not solid, for example, is
                   // dropped without an exact test.
                   return counts(found) && found->Collision_Instance(self, false);
               }) != nullptr;
    }
    // Limited to self's own domain, so that the scan sees the same candidates as the tree search,
    // which uses only that domain's tree.
    return Scan(self, target, DomainOf(self), nullptr, [&](CInstance* inst) {
               return counts(inst) && inst->Collision_Instance(self, true);
           }) != nullptr;
}

// A child counts as its ancestors: with object 7 descending from 3, an instance of 7 matches both
// 7 and 3. A null object matches nothing.
bool ObjectIs(const CObjectKV* object, int32_t target) {
    return object && (object->m_ID == target || object->IsDecendentOf(target));
}

// Compares squared distances between positions, not boxes. The comparisons are strict, so on a tie
// the first in list order stays: seen from (0, 0), instances at (3, 4) and (5, 0) both give 25 and
// the earlier one wins.
template <bool Nearest>
CInstance* ByDistance(float x, float y, int32_t target) {
    rooms::CRoom* room = rooms::Run_Room;
    // An instance id is not accepted here and gives null, as does an object index without an
    // object.
    if (!room || !(target == kQueryAll || (IsObjectIndex(target) && gamedata::Object_Data(target)))) return nullptr;
    CInstance* best = nullptr;
    // Starting at -1 lets an instance exactly on the point, at distance 0, still count as the
    // furthest when there is no other.
    float bestDistance = Nearest ? FLT_MAX : -1.0f;
    ForEachTargetInstance(room, target, [&](CInstance* inst) {
        const float dx = inst->i_x - x, dy = inst->i_y - y;
        const float d = dx * dx + dy * dy;
        if (Nearest ? d < bestDistance : d > bestDistance) {
            bestDistance = d;
            best = inst;
        }
        return true;
    });
    return best;
}

}  // namespace

bool CollisionTargetMatches(const CInstance* inst, int32_t target) {
    if (target == kQueryAll) return true;
    if (target >= kQueryFirstInstanceId) return inst->i_id == target;
    return IsObjectIndex(target) && ObjectIs(inst->m_pObject, target);
}

// Returns 1 for a tree search, 2 for a scan and -1 when nothing can match. It is not a pure
// question: the first 1 for an untracked object, or for all, files instances into the trees so
// that the search can find them.
int ShouldUseFastCollision(int32_t target, CObjectKV** objectOut) {
    // Cleared first, so the caller gets a defined value on every path; it stays null for targets
    // that are not object indices.
    if (objectOut) *objectOut = nullptr;
    if (IsObjectIndex(target)) {
        CObjectKV* object = gamedata::Object_Data(target);
        if (objectOut) *objectOut = object;
        // Comes before the check for an empty list, so a managed object answers 2 even without
        // instances.
        if (object && g_enableManagedObjects && (object->m_Flags & gamedata::OBJECT_FLAG_MANAGED)) return 2;
        if (!object || object->m_InstancesRecursive.empty()) return -1;
        const int64_t count = int64_t(object->m_InstancesRecursive.size());
        // With fewer instances than a tree has levels, testing them directly is taken as cheaper.
        // At root level 3, two instances are scanned and three go to the tree.
        if (count < RootLevel(COLLISION_DOMAIN_ROOM) || count < RootLevel(COLLISION_DOMAIN_UI_VIEW)) return 2;
        if ((object->m_Flags & kTrackedObject) || g_fast_collision_add_all_objects) return 1;
        // Marks the object as tracked, so the next query for it returns at the check above and
        // does not file the list again.
        object->SetInCollisionRecursive();
        const std::vector<CInstance*>& list = object->m_InstancesRecursive;
        for (size_t i = 0; i < list.size(); ++i) Track(list[i]);
        return 1;
    }
    // An id names one instance, which the scan finds by a direct lookup.
    if (target >= kQueryFirstInstanceId) return 2;
    if (target != kQueryAll) return -1;
    if (g_fast_collision_add_all_objects) return 1;
    // The first query for all pays for filing the instances of every untracked object; afterwards
    // this flag answers at once, for object targets too.
    g_fast_collision_add_all_objects = true;
    for (CObjectKV* object : gamedata::g_ObjectSlots) {
        if (!object || (object->m_Flags & kTrackedObject)) continue;
        object->m_Flags |= gamedata::OBJECT_FLAG_IN_COLLISION;
        // The own instances are enough here, since the outer loop reaches each descendant object
        // itself; the recursive lists would repeat them.
        for (size_t i = 0; i < object->m_Instances.size(); ++i) {
            CInstance* inst = object->m_Instances[i];
            // An instance with neither mask nor sprite is left out of the trees.
            if (inst->i_maskindex >= 0 || inst->i_spriteindex >= 0) Track(inst);
        }
    }
    return 1;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                                  CDS_List* list) {
    // Points and ellipses are scanned whatever the target, so they neither use the trees nor file
    // anything into them.
    return Scan(NotMe(self, notme), target, COLLISION_DOMAIN_ANY, list,
                [=](CInstance* inst) { return inst->Collision_Point(x, y, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, CDS_List* list) {
    return Scan(NotMe(self, notme), target, COLLISION_DOMAIN_ANY, list,
                [=](CInstance* inst) { return inst->Collision_Ellipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int domain,
                                      int32_t target, bool precise, bool notme, CDS_List* list) {
    const RTreeRect rect = RTreeRect::FromBox(x1, y1, x2, y2);
    // The tree walk only narrows the candidates by box. The last lambda decides, and it is the
    // same for tree and scan, so the rule affects speed rather than the test applied.
    return RuledQuery(
        NotMe(self, notme), target, domain, list,
        [&rect](CollisionTree& tree, auto& visit) {
            int32_t count = 0;
            return tree.Search(rect, count, visit);
        },
        [=](CInstance* inst) { return inst->Collision_Rectangle(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int domain, int32_t target,
                                 bool precise, bool notme, CDS_List* list) {
    const RTreeLine line = RTreeLine::FromPoints(x1, y1, x2, y2);
    return RuledQuery(
        NotMe(self, notme), target, domain, list,
        [&line](CollisionTree& tree, auto& visit) {
            int32_t count = 0;
            // The line search also hands over each entry's rectangle, which the shared visitor
            // does not take, so it is dropped here.
            return tree.SearchLine(line, count, [&visit](CInstance* found, const RTreeRect&) { return visit(found); });
        },
        [=](CInstance* inst) { return inst->Collision_Line(x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(float x, float y, int domain, int32_t target, CDS_List* list) {
    // There is no self to leave out, so an instance asking at its own position can find itself.
    return Scan(nullptr, target, domain, list, [=](CInstance* inst) { return inst->Collision_Point(x, y, true); });
}

bool Command_ObjectAt(float x, float y, int domain, int32_t target) {
    return Command_InstancePosition(x, y, domain, target, nullptr) != nullptr;
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CDS_List* list) {
    // Without a room the answer is null before self is looked at, so no error is raised then.
    if (!rooms::Run_Room) return nullptr;
    if (!IsInstance(self)) {
        NotAnInstance();
        return nullptr;
    }
    switch (ShouldUseFastCollision(target)) {
        case 1: return PlaceByTree(self, x, y, target, list);
        case 2: {
            // Self stays at (x, y) until the return value has been computed; the move ends as the
            // case is left.
            TemporaryMove move(self, x, y);
            return Scan(self, target, DomainOf(self), list,
                        [self](CInstance* inst) { return inst->Collision_Instance(self, true); });
        }
        default: return nullptr;
    }
}

bool Command_IsMeeting(CInstance* self, int32_t target, float x, float y) {
    return Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
}

bool Command_IsEmpty(CInstance* self, int32_t target, float x, float y) {
    if (!rooms::Run_Room) return true;
    if (!IsInstance(self)) {
        NotAnInstance();
        return true;
    }
    const int rule = ShouldUseFastCollision(target);
    // No object or no instances: nothing can be met, so the place is empty and self need not be
    // moved.
    if (rule == -1) return true;
    return !MeetsAt(self, target, x, y, rule == 1, [](CInstance*) { return true; });
}

bool Command_IsFree(CInstance* self, float x, float y) {
    // Self is checked before the room, the other way round from Command_IsEmpty, so a wrong self
    // raises the error even without a room.
    if (!IsInstance(self)) {
        NotAnInstance();
        return true;
    }
    if (!rooms::Run_Room) return true;
    // Solid instances are always tracked, so the tree holds every one.
    return !MeetsAt(self, kQueryAll, x, y, !g_enableManagedObjects,
                    [](CInstance* inst) { return (inst->m_Instflags & INSTANCE_FLAG_SOLID) != 0; });
}

int Command_InstanceNumber(int32_t target) {
    rooms::CRoom* room = rooms::Run_Room;
    if (!room) return 0;
    if (!IsObjectIndex(target)) {
        int count = 0;
        // The comma expression counts and then returns true to keep the walk going.
        ForEachTargetInstance(room, target, [&count](CInstance*) { return ++count, true; });
        return count;
    }
    const CObjectKV* object = gamedata::Object_Data(target);
    if (!object) return 0;
    int count = 0;
    // Instances flagged as having changed object are passed over here and left to the change array
    // below, which counts them under the object they have now; without the flag test one could be
    // counted twice.
    for (const CInstance* inst : object->m_InstancesRecursive)
        count += !(inst->m_Instflags & (kExcluded | INSTANCE_FLAG_OBJECT_CHANGED));
    for (const CInstance* inst : g_InstanceChangeArray)
        count += !Excluded(inst) && ObjectIs(inst->m_pObject, target);
    // Activated in this step: still on the deactivated list, no longer
    // flagged deactivated.
    for (const CInstance* inst : g_InstanceActivateDeactive)
        count += (inst->m_Instflags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) && !Excluded(inst) &&
                 ObjectIs(inst->m_pObject, target);
    return count;
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target) { return ByDistance<true>(x, y, target); }
CInstance* Command_InstanceFurthest(float x, float y, int32_t target) { return ByDistance<false>(x, y, target); }
