// The collision phase: searches of the test list's instances, then the
// events of the pairs found.
#include "runtime/run/motion/collision_events.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_options.h"
#include "runtime/game/instance.h"
#include "runtime/game/variable_access.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/room/live_room.h"

namespace {

using namespace collision_flags;
constexpr int kCollisionEvent = 4;
constexpr uint32_t kBoxFollowsFrame = INSTANCE_FLAG_PRECISE;  // 0x200, set by the box computation

// The pair list (E3).
SCollision* s_pairs = nullptr;
int32_t s_pairCount = 0;
int32_t s_pairCapacity = 0;
// Incremented once per pass; wraps (stamps only compare for equality).
int32_t s_passNumber = 0;

void AddPair(CInstance* tester, CInstance* other) {
    if (s_pairCount == s_pairCapacity) {
        const int32_t capacity = 2 * std::max<int32_t>(s_pairCapacity, 32);
        s_pairs = static_cast<SCollision*>(KV_REALLOC(s_pairs, size_t(capacity) * sizeof(SCollision)));
        s_pairCapacity = capacity;
    }
    s_pairs[s_pairCount++] = {tester, other};
}

bool HasCollisionEvent(const CInstance* inst, const CInstance* with) {
    return inst->m_pObject && inst->m_pObject->GetEventRecursive(kCollisionEvent, with->i_objectindex) != nullptr;
}

// The search callback of T's search (E2): E is kept when neither has
// searched before it in this pass and either object handles the other.
void collisionResult(CInstance* found, CInstance* tester) {
    if (found == tester || found->m_collisionPassStamp == s_passNumber) return;
    if (!HasCollisionEvent(tester, found) && !HasCollisionEvent(found, tester)) return;
    AddPair(tester, found);
}

bool Solid(const CInstance* inst) { return (inst->m_Instflags & INSTANCE_FLAG_SOLID) != 0; }

// Back to the previous position, the path position included.
void PushBack(CInstance* inst) {
    inst->SetPosition(inst->i_xprevious, inst->i_yprevious);
    if (inst->pPath && inst->pPath->i_pathindex >= 0) inst->SetPathPosition(inst->pPath->i_pathpositionprevious);
}

// Push-back, both events and the compatibility mode's second push-back of
// an overlapping pair.
void RaisePair(CInstance* tester, CInstance* other) {
    if (Solid(tester) || Solid(other)) {
        PushBack(tester);
        PushBack(other);
    }
    gamedata::Perform_Event(tester, other, kCollisionEvent, other->i_objectindex);
    gamedata::Perform_Event(other, tester, kCollisionEvent, tester->i_objectindex);
    if (!g_Collision_Compatibility_Mode || !(Solid(tester) || Solid(other))) return;
    for (CInstance* inst : {tester, other}) {
        inst->Adapt_Path();
        inst->SetPosition(inst->i_x + inst->i_hspeed, inst->i_y + inst->i_vspeed);
    }
    if (tester->Collision_Instance(other, true)) {
        PushBack(tester);
        PushBack(other);
    }
}

void processCollision(const SCollision& pair) {
    CInstance* tester = pair.tester;
    CInstance* other = pair.other;
    // The boxes were brought up to date before the searches.
    if (!tester->Collision_Instance(other, false)) return;
    if ((tester->m_Instflags | other->m_Instflags) & kDeactivated) return;
    CollisionMarkTest(other);
    RaisePair(tester, other);
}

// An instance whose box follows a mask of several frames searches again
// next step even when nothing queues it.
bool KeepsSearching(const CInstance* inst) {
    if (!(inst->m_Instflags & kBoxFollowsFrame)) return false;
    const int sprite = inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex;
    return rooms::_GetSpriteFrames(sprite) >= 2;
}

// A tester's search: its hits in tree order, each hit's instance fetched
// while the walk goes on.
struct Searched {
    CInstance* tester = nullptr;
    SInstanceLink* link = nullptr;
    std::vector<CInstance*> hits;
};
Searched s_searched[2];

void SearchFor(Searched& s, CInstance* tester, SInstanceLink* link) {
    s.tester = tester;
    s.link = link;
    CollisionTree* tree = GetCollisionTreeForDomain(CollisionDomainFromFlags(tester->m_Instflags));
    const SInstanceBBox& b = tester->i_bbox;
    int32_t count = 0;
    RTreeSearchGuard guard(*tree);
    tree->Search(RTreeRect::FromBox(b.left, b.top, b.right, b.bottom), count, [&s](CInstance* found) {
        __builtin_prefetch(&found->m_collisionPassStamp);
        s.hits.push_back(found);
        return true;
    });
}

// Judges a searched tester's hits in order, then marks it as searched.
void Judge(Searched& s, CCollisionList& keep) {
    for (CInstance* found : s.hits) collisionResult(found, s.tester);
    s.hits.clear();
    if (KeepsSearching(s.tester)) keep.PushFront(s.link);
    s.tester->m_collisionPassStamp = s_passNumber;
    s.tester = nullptr;
}

// Each tester's hits are judged once the next tester has searched, so that
// the instances they name have arrived. Searches read no stamp and judging
// changes nothing a search reads: the pairs come out as if each tester were
// judged right after its own search.
void SearchPass() {
    CCollisionList keep;
    Searched* current = &s_searched[0];
    Searched* previous = &s_searched[1];
    const SInstanceLink* end = s_test_list.End();
    for (SInstanceLink* link = s_test_list.FrontLink(); link && link != end;) {
        SInstanceLink* next = link->m_pNext;
        CInstance* tester = link->m_pOwner;
        CCollisionList::Unlink(link);
        if (!(tester->m_Instflags & kExcluded)) {
            SearchFor(*current, tester, link);
            if (previous->tester) Judge(*previous, keep);
            std::swap(current, previous);
        }
        link = next;
    }
    if (previous->tester) Judge(*previous, keep);
    s_passNumber = int32_t(uint32_t(s_passNumber) + 1u);
    s_test_list.Clear();
    while (SInstanceLink* link = keep.FrontLink()) s_test_list.PushFront(link);
}

// E4.
void ManagedPass() {
    if (!g_enableManagedObjects || gamedata::g_col_pairs.empty()) return;
    for (const uint64_t key : gamedata::g_col_pairs) {
        gamedata::CObjectKV* a = gamedata::Object_Data(int(uint32_t(key)));
        gamedata::CObjectKV* b = gamedata::Object_Data(int(uint32_t(key >> 32)));
        if (!a || !b || !((a->m_Flags | b->m_Flags) & gamedata::OBJECT_FLAG_MANAGED)) continue;
        // Events may add instances: the lists are walked by position.
        for (size_t i = 0; i < a->m_Instances.size(); ++i) {
            CInstance* first = a->m_Instances[i];
            for (size_t j = 0; j < b->m_Instances.size(); ++j) {
                CInstance* second = b->m_Instances[j];
                if ((first->m_Instflags | second->m_Instflags) & kExcluded) continue;
                if (first->Collision_Instance(second, true)) RaisePair(first, second);
            }
        }
    }
}

// The phase restructures the trees, so it never runs inside a search.
[[maybe_unused]] bool AnyTreeSearched() {
    for (const CollisionTree* tree : g_collision_trees)
        if (tree && tree->searching) return true;
    return false;
}

}  // namespace

void CollisionMarkTest(CInstance* inst) {
    if (inst->m_pObject && (inst->m_pObject->m_Flags & gamedata::OBJECT_FLAG_COLLISION))
        s_test_list.PushFront(&inst->m_collisionTestLink);
}

void HandleCollision() {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_HandleCollision);
    assert(!AnyTreeSearched() && "the collision phase runs inside a tree search");
    s_pairCount = 0;
    UpdateTree();
    SearchPass();
    // Events may queue more pairs' instances but add no pair (E1).
    for (int32_t i = 0; i < s_pairCount; ++i) processCollision(s_pairs[i]);
    ManagedPass();
}

int32_t CollisionPassNumber() { return s_passNumber; }
int32_t CollisionPairCapacity() { return s_pairCapacity; }
