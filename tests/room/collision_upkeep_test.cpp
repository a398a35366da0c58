// The collision trees kept in step with real instances: moves, resizes,
// removal, NaN boxes, domains, searches in progress and the room rebuild,
// each step checked against a brute-force scan of the instances' boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "runtime/room/collision_upkeep.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_table.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/vm/vm.h"
#include "tests/support/instance_fixture.h"
#include "tests/support/loaded_game.h"

namespace {

using gamedata::OBJECT_FLAG_COLLISION;
using gamedata::OBJECT_FLAG_IN_COLLISION;
using gamedata::OBJECT_FLAG_SOLID;
using gamedata::OBJECT_FLAG_VISIBLE;

RTreeRect RectOf(const SInstanceBBox& b) { return RTreeRect::FromBox(b.left, b.top, b.right, b.bottom); }
// As a query this lists the whole content of a tree, apart from entries with a NaN box, which no
// search finds.
const RTreeRect kEverything{-kRTreeCoordLimit, -kRTreeCoordLimit, kRTreeCoordLimit, kRTreeCoordLimit};

// Collects the hits in a multiset, so an instance stored twice in one tree shows up with a count
// of 2 instead of being folded into one. A domain that has no tree yet answers with an empty set.
std::multiset<CInstance*> Hits(int domain, const RTreeRect& query) {
    std::multiset<CInstance*> out;
    if (CollisionTree* t = g_collision_trees[domain]) {
        int32_t count = 0;
        t->Search(query, count, [&out](CInstance* inst) {
            out.insert(inst);
            // Returning true lets the search go on to the next hit; stopping at the first would
            // make the comparison with a full scan fail.
            return true;
        });
    }
    return out;
}

// The three objects share one sprite and differ in their flags: m_events qualifies for the trees
// by its collision events, m_solid by being solid, and m_plain does not qualify unless a test
// switches something on. Tests change instances through setters, which queue them, then call
// UpdateTree() to bring the entries up to date, then compare through Check().
class CollisionUpkeep : public insttest::Instances {
protected:
    void SetUp() override {
        Instances::SetUp();
        InstallCollisionServices();
        CleanCollisions();
        // A global that one of the tests widens with kManaged, so it is set to the same two bits
        // before and after each test.
        g_CollisionTestFlags = collision_flags::kExcluded | collision_flags::kInTree;
        m_sprite = AddSprite(0, 0, 15, 15);
        m_events = AddObject("with_events", OBJECT_FLAG_VISIBLE | OBJECT_FLAG_COLLISION, m_sprite);
        m_plain = AddObject("plain", OBJECT_FLAG_VISIBLE, m_sprite);
        m_solid = AddObject("solid", OBJECT_FLAG_VISIBLE | OBJECT_FLAG_SOLID, m_sprite);
    }
    // m_all holds plain pointers and owns nothing; clearing it only forgets them. The trees go
    // last, so the next test starts without any.
    void TearDown() override {
        m_all.clear();
        Instances::TearDown();
        g_CollisionTestFlags = collision_flags::kExcluded | collision_flags::kInTree;
        DeleteCollisionTrees();
    }

    // The instance is put on m_all whether or not CollisionInsert() takes it, so Check() also
    // proves that an ineligible one is absent from the trees.
    CInstance* Enter(int object, float x, float y) {
        CInstance* inst = Make(object, x, y);
        CollisionInsert(inst);
        m_all.push_back(inst);
        return inst;
    }

    // The instance must be on m_all. It is taken off the list before it is freed, because Check()
    // reads the flags and box of each listed instance. Nothing here asks the trees to drop the
    // entry: freeing has to do that.
    void Destroy(CInstance* inst) {
        m_all.erase(std::find(m_all.begin(), m_all.end(), inst));
        RemoveGlobalObject(inst);
        inst->Free(false);
    }

    // "" when the trees hold exactly the flagged instances, each once in
    // the tree of its domain under its current box, and every rectangle
    // search answers what a scan of those boxes answers.
    std::string Check() const {
        // Counting stored entries apart from flagged instances reveals an entry whose instance is
        // no longer on m_all, which the loop over m_all could not notice.
        int32_t stored = 0;
        for (int d = 0; d < kCollisionTreeCount; ++d)
            if (CollisionTree* t = g_collision_trees[d]) {
                // Validate() answers null for a sound tree and a text otherwise, which becomes the
                // failure message.
                if (const char* e = t->Validate()) return e;
                stored += t->Size();
            }
        int32_t flagged = 0;
        // One query for everything, one for a square near the origin and one for a narrow strip;
        // the box of each tracked instance is added below, so the queries also fall where the
        // entries are.
        std::vector<RTreeRect> queries = {kEverything, {0, 0, 50, 50}, {100, -20, 130, 400}};
        for (CInstance* inst : m_all) {
            const bool in = inst->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE;
            flagged += in;
            for (int d = 0; d < kCollisionTreeCount; ++d) {
                // An instance flagged for domain 2 must count 1 in tree 2 and 0 in trees 0 and 1;
                // an unflagged one must count 0 everywhere.
                const size_t expect = in && d == CollisionDomainFromFlags(inst->m_Instflags) ? 1 : 0;
                // A NaN box is exempt, since its entry is held but cannot be found, which would
                // give 0 hits where 1 is expected. The total compared below still covers it.
                if (Hits(d, kEverything).count(inst) != expect && !RectOf(inst->i_bbox).HasNaN())
                    return "instance " + std::to_string(inst->i_id) + " wrong in tree " + std::to_string(d);
            }
            if (in && !RectOf(inst->i_bbox).HasNaN()) queries.push_back(RectOf(inst->i_bbox));
        }
        // Size() includes entries with a NaN box, so these must be counted on the flagged side
        // too, which the loop above does.
        if (stored != flagged) return "trees hold " + std::to_string(stored) + ", flagged " + std::to_string(flagged);
        for (const RTreeRect& q : queries)
            for (int d = 0; d < kCollisionTreeCount; ++d) {
                // The scan inserts each instance at most once, so a duplicate hit from the tree
                // makes the two multisets differ.
                std::multiset<CInstance*> scan;
                for (CInstance* inst : m_all)
                    if ((inst->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE) &&
                        CollisionDomainFromFlags(inst->m_Instflags) == d && !RectOf(inst->i_bbox).HasNaN() &&
                        Overlap(RectOf(inst->i_bbox), q))
                        scan.insert(inst);
                if (Hits(d, q) != scan) return "a search of tree " + std::to_string(d) + " disagrees with the scan";
            }
        return "";
    }

    int m_sprite = -1, m_events = -1, m_plain = -1, m_solid = -1;
    std::vector<CInstance*> m_all;
};

// Mixes the operations that change a box or the population, and checks after each step, so a
// failure names the step that caused it. The fixed seed makes a failing run repeatable.
TEST_F(CollisionUpkeep, RandomMovesResizesAndRemovalsKeepTheTreesExact) {
    std::mt19937 rng(7);
    // Scales run through negative values, so mirrored instances are covered as well.
    std::uniform_real_distribution<float> pos(-200, 600), scale(-3, 3);
    const int objects[] = {m_events, m_plain, m_solid};
    // The objects take turns, which gives 20 instances of each; the 20 plain ones must stay
    // outside the trees throughout.
    for (int i = 0; i < 60; ++i) Enter(objects[i % 3], pos(rng), pos(rng));
    ASSERT_EQ(Check(), "");
    for (int step = 0; step < 300; ++step) {
        CInstance* inst = m_all[rng() % m_all.size()];
        switch (rng() % 6) {
        case 0:
        case 1:
            inst->SetPosition(pos(rng), pos(rng));
            break;
        case 2:
            inst->SetImageScaleX(scale(rng));
            break;
        case 3:
            inst->SetImageAngle(float(rng() % 360));
            break;
        case 4:
            inst->SetImageScaleY(scale(rng));
            break;
        case 5:
            // A replacement follows each removal, so the population stays at 60 and the pick by
            // modulo above has something to choose from. The freed instance may have been queued
            // or stored a moment ago.
            Destroy(inst);
            Enter(objects[rng() % 3], pos(rng), pos(rng));
            break;
        }
        // The setters only queue the instance on s_dirty_list; the entry moves to the new box
        // here, and the list must be empty afterwards.
        UpdateTree();
        EXPECT_TRUE(s_dirty_list.Empty());
        ASSERT_EQ(Check(), "") << "step " << step;
    }
}

// An instance left without sprite and mask has a point box: its entry
// follows it there like any other box.
TEST_F(CollisionUpkeep, AnInstanceThatLosesItsSpriteKeepsItsEntryOnItsPoint) {
    CInstance* inst = Enter(m_events, 10, 10);
    inst->Maybe_Compute_BoundingBox(true);
    UpdateTree();
    ASSERT_EQ(Check(), "");
    inst->SetSpriteIndex(-1);
    // With the sprite gone, the position is all that is left to make a box from, hence the
    // expected left edge of 300.
    inst->SetPosition(300, 300);
    inst->Maybe_Compute_BoundingBox(true);
    UpdateTree();
    EXPECT_EQ(inst->i_bbox.left, 300);
    EXPECT_EQ(Check(), "");
}

// Walks through the conditions for entering a tree one at a time, with the global switches set for
// a single row and put back before the next.
TEST_F(CollisionUpkeep, OnlyEligibleInstancesAreTracked) {
    struct Case {
        const char* name;
        int object;
        uint32_t instFlags;
        bool fastAll, rollback, tracked;
    };
    const Case cases[] = {
        {"collision events", m_events, 0, false, false, true},
        {"plain", m_plain, 0, false, false, false},
        {"plain, every object tracked", m_plain, 0, true, false, true},
        {"solid", m_solid, 0, false, false, true},
        {"managed, no rollback game", m_events, INSTANCE_FLAG_MANAGED, false, false, true},
        {"managed in a rollback game", m_events, INSTANCE_FLAG_MANAGED, false, true, false},
        {"deactivated", m_events, INSTANCE_FLAG_DEACTIVATED, false, false, false},
    };
    for (const Case& c : cases) {
        g_fast_collision_add_all_objects = c.fastAll;
        // Being managed excludes an instance only while kManaged is among the tested flags;
        // without it the row before this one is tracked like any other.
        if (c.rollback) g_CollisionTestFlags |= collision_flags::kManaged;
        CInstance* inst = Make(c.object, 10, 10);
        // The flags must be in place before CollisionInsert() looks at them, which is why Enter()
        // cannot be used here.
        inst->m_Instflags |= c.instFlags;
        CollisionInsert(inst);
        m_all.push_back(inst);
        EXPECT_EQ(bool(inst->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE), c.tracked) << c.name;
        // The test list follows the object's collision events and not the trees: the solid row is
        // tracked but not listed, and the deactivated row is listed but not tracked.
        EXPECT_EQ(s_test_list.Contains(&inst->m_collisionTestLink), c.object == m_events) << c.name;
        EXPECT_EQ(Check(), "") << c.name;
        g_fast_collision_add_all_objects = false;
        g_CollisionTestFlags &= ~collision_flags::kManaged;
    }
    // A plain instance is not even queued when it moves.
    CInstance* plain = Enter(m_plain, 0, 0);
    plain->SetPosition(40, 40);
    EXPECT_FALSE(s_dirty_list.Contains(&plain->m_collisionDirtyLink));
}

TEST_F(CollisionUpkeep, RemovalFindsEntriesUnderStaleAndNaNBoxes) {
    CInstance* a = Enter(m_events, 0, 0);
    CInstance* b = Enter(m_events, 300, 300);
    // The move only queues the instance, so its entry still lies under the box at the origin when
    // the removal comes.
    a->SetPosition(50, 50);
    ASSERT_TRUE(s_dirty_list.Contains(&a->m_collisionDirtyLink));
    // The box changed behind the tree's back: the whole tree is searched.
    a->i_bbox = {1000, 1000, 1010, 1010};
    CollisionRemove(a);
    EXPECT_FALSE(a->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE);
    // Removal also unlinks the instance from both lists, so a later UpdateTree() does not come
    // back to an instance that has left.
    EXPECT_FALSE(s_dirty_list.Contains(&a->m_collisionDirtyLink));
    EXPECT_FALSE(s_test_list.Contains(&a->m_collisionTestLink));
    EXPECT_EQ(GetCollisionTreeForDomain(0)->Size(), 1);
    CollisionRemove(a);  // not in a tree: left alone
    EXPECT_EQ(GetCollisionTreeForDomain(0)->Size(), 1);

    // A NaN box is held but never found; removal still takes it out.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Kept from before the change, because the entry lies under this box while the instance itself
    // now carries a NaN.
    const SInstanceBBox previous = b->i_bbox;
    b->i_bbox.left = nan;
    CollisionUpdate(b, previous);
    EXPECT_TRUE(b->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE);
    EXPECT_EQ(GetCollisionTreeForDomain(0)->ParkedCount(), 1);
    EXPECT_TRUE(Hits(0, kEverything).empty());
    // This passes because the parked entry is part of Size(): one stored, one flagged.
    EXPECT_EQ(Check(), "");
    CollisionRemove(b);
    EXPECT_EQ(GetCollisionTreeForDomain(0)->Size(), 0);
    EXPECT_EQ(GetCollisionTreeForDomain(0)->ParkedCount(), 0);
    // Freeing an instance takes it out as well.
    Destroy(Enter(m_solid, 5, 5));
    EXPECT_EQ(GetCollisionTreeForDomain(0)->Size(), 0);
    EXPECT_EQ(Check(), "");
}

// Layer kinds map to domains here as 2 to tree 1, 4 to tree 2 and 1 to the room's tree 0. The
// three instances share one position, so only the domain can keep their hits apart.
TEST_F(CollisionUpkeep, EachDomainHasItsOwnTree) {
    CInstance* room = Enter(m_events, 0, 0);
    CInstance* view = Make(m_events, 0, 0);
    // Set before the insert, since the flags choose the tree.
    view->m_Instflags = CollisionFlagsForLayerKind(view->m_Instflags, 2);
    CollisionInsert(view);
    m_all.push_back(view);
    CInstance* gui = Make(m_events, 0, 0);
    gui->m_Instflags = CollisionFlagsForLayerKind(gui->m_Instflags, 4);
    CollisionInsert(gui);
    m_all.push_back(gui);
    EXPECT_EQ(Hits(0, kEverything), std::multiset<CInstance*>{room});
    EXPECT_EQ(Hits(1, kEverything), std::multiset<CInstance*>{view});
    EXPECT_EQ(Hits(2, kEverything), std::multiset<CInstance*>{gui});
    // Put on a UI layer while tracked: the room tree keeps no stale entry
    // (one that would outlive the instance).
    room->m_Instflags = CollisionFlagsForLayerKind(room->m_Instflags, 4);
    // Changing the flags alone queues nothing; the move does, and UpdateTree() then has to take
    // the entry out of tree 0 and put it in tree 2.
    room->SetPosition(30, 30);
    UpdateTree();
    EXPECT_EQ(Hits(0, kEverything).size(), 0u);
    EXPECT_EQ(Hits(2, kEverything), (std::multiset<CInstance*>{room, gui}));
    EXPECT_EQ(Check(), "");
    // The flags name the room again while the entry still sits in tree 2, as no update runs in
    // between. The removal must find it where it is stored, not where the flags point.
    room->m_Instflags = CollisionFlagsForLayerKind(room->m_Instflags, 1);
    CollisionRemove(room);
    EXPECT_EQ(Hits(2, kEverything), std::multiset<CInstance*>{gui});
}

// A tree must not be rearranged while it is being walked, so changes made meanwhile wait on the
// dirty list until an update finds the tree free.
TEST_F(CollisionUpkeep, AnInstanceMovedDuringASearchKeepsItsEntryUntilTheNextUpdate) {
    CInstance* a = Enter(m_events, 0, 0);
    CInstance* b = Enter(m_solid, 100, 0);
    const SInstanceBBox old = a->i_bbox;
    {
        // The tree counts as being searched until the guard goes out of scope; the inner block is
        // there to end that before the second UpdateTree().
        RTreeSearchGuard guard(*GetCollisionTreeForDomain(0));
        a->SetPosition(400, 400);
        a->Compute_BoundingBox(true);  // refused: the tree is being searched
        b->SetPosition(500, 0);
        UpdateTree();  // leaves both queued
        EXPECT_TRUE(s_dirty_list.Contains(&a->m_collisionDirtyLink));
        EXPECT_TRUE(s_dirty_list.Contains(&b->m_collisionDirtyLink));
        // The entry still answers under the old box although the instance is already at 400, 400.
        EXPECT_EQ(Hits(0, RectOf(old)), std::multiset<CInstance*>{a});
    }
    UpdateTree();
    EXPECT_TRUE(s_dirty_list.Empty());
    EXPECT_TRUE(Hits(0, RectOf(old)).empty());
    EXPECT_EQ(Check(), "");
}

TEST_F(CollisionUpkeep, DomainOfTheRunningCode) {
    CInstance* gui = Make(m_plain, 0, 0);
    gui->m_Instflags = CollisionFlagsForLayerKind(gui->m_Instflags, 4);
    CInstance* room = Make(m_plain, 0, 0);
    // The global object stands for a context that is an object but no instance; it must fall back
    // to the room like null does.
    VXObjectBase* notInstance = g_pGlobal;
    EXPECT_EQ(GetCollisionDomainForContext(gui), COLLISION_DOMAIN_UI_GUI);
    EXPECT_EQ(GetCollisionDomainForContext(room), COLLISION_DOMAIN_ROOM);
    EXPECT_EQ(GetCollisionDomainForContext(nullptr), COLLISION_DOMAIN_ROOM);
    EXPECT_EQ(GetCollisionDomainForContext(notInstance), COLLISION_DOMAIN_ROOM);
    struct Case {
        VXObjectBase* context;
        int domain;
        bool on;
    };
    // Domain 3 matches whatever the context, while 0 to 2 must equal the context's own domain: the
    // GUI instance passes for 2 and fails for 0.
    const Case cases[] = {
        {nullptr, 0, true}, {nullptr, 1, false}, {nullptr, 3, true}, {notInstance, 2, false},
        {gui, 2, true},     {gui, 0, false},     {gui, 3, true},     {room, 0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(OnCollisionDomain(c.context, c.domain), c.on) << c.domain;
}

// The order tried is the instance passed as context, then the self of the running code, then the
// room.
TEST_F(CollisionUpkeep, WithoutAnInstanceContextTheRunningCodesSelfGivesTheDomain) {
    InstallRuntimeServices();
    CInstance* view = Make(m_plain, 0, 0);
    view->m_Instflags = CollisionFlagsForLayerKind(view->m_Instflags, 2);
    CInstance* room = Make(m_plain, 0, 0);
    VMExec exec{};
    // Points at a local, so it has to be reset before the test returns.
    g_pCurrentExec = &exec;
    struct Case {
        VXObjectBase* running;  // the running code's self
        VXObjectBase* context;
        CollisionDomain domain;
        bool on0, on1;  // OnCollisionDomain with domains 0 and 1
    };
    const Case cases[] = {
        {view, nullptr, COLLISION_DOMAIN_UI_VIEW, false, true},
        {view, g_pGlobal, COLLISION_DOMAIN_UI_VIEW, false, true},  // a struct context
        {view, room, COLLISION_DOMAIN_ROOM, true, false},          // an instance context comes first
        {g_pGlobal, nullptr, COLLISION_DOMAIN_ROOM, true, false},  // a self that is no instance
        {nullptr, nullptr, COLLISION_DOMAIN_ROOM, true, false},
    };
    for (const Case& c : cases) {
        exec.pSelf = c.running;
        EXPECT_EQ(GetCollisionDomainForContext(c.context), c.domain);
        EXPECT_EQ(OnCollisionDomain(c.context, 0), c.on0);
        EXPECT_EQ(OnCollisionDomain(c.context, 1), c.on1);
        EXPECT_TRUE(OnCollisionDomain(c.context, 3));
    }
    g_pCurrentExec = nullptr;
}

// A live room whose instances were created before its trees were built.
class CollisionRebuild : public CollisionUpkeep {
protected:
    // Layers are taken from the manager's pools, so Init() comes before the room is created.
    void SetUp() override {
        CollisionUpkeep::SetUp();
        rooms::Room_Set_maxid(200000);
        rooms::CLayerManager::Init();
        m_live = std::make_unique<rooms::CRoom>();
    }
    // Run_Room points into m_live and is cleared before the room is destroyed; the room goes while
    // the trees still exist, since the base class deletes them last.
    void TearDown() override {
        rooms::Run_Room = nullptr;
        m_live.reset();
        CollisionUpkeep::TearDown();
    }
    std::unique_ptr<rooms::CRoom> m_live;
};

// A room entry rebuilds twice; a tree that holds nothing may be kept, one
// that holds entries never is.
TEST_F(CollisionRebuild, RebuildsKeepNoStaleEntriesAndReuseEmptiedTrees) {
    for (int i = 0; i < 60; ++i)
        m_all.push_back(m_live->AddInstance(float(i * 11 % 400), float(i * 7 % 300), m_events));
    rooms::Run_Room = m_live.get();
    RebuildTree(false);
    ASSERT_EQ(GetCollisionTreeForDomain(0)->Size(), 60);
    RebuildTree(false);
    EXPECT_EQ(GetCollisionTreeForDomain(0)->Size(), 60) << "a filled tree is replaced, not added to";
    EXPECT_EQ(Check(), "");

    // Emptied by removals, so its pool hands out used nodes first.
    for (CInstance* inst : m_all) CollisionRemove(inst);
    ASSERT_EQ(GetCollisionTreeForDomain(0)->Size(), 0);
    RebuildTree(false);
    EXPECT_EQ(GetCollisionTreeForDomain(0)->Size(), 60);
    EXPECT_EQ(Check(), "");
    // The new positions run from x 500 to 557, beyond the area below 400 that was filled before,
    // so the entries have to leave the nodes they were put in.
    for (int i = 0; i < 20; ++i) m_all[size_t(i)]->SetPosition(float(500 + i * 3), float(i));
    UpdateTree();
    EXPECT_EQ(Check(), "");
}

TEST_F(CollisionRebuild, RebuildFillsTheTreesFromTheRunningRoom) {
    // Odd indices get the object with collision events, so there are 15 of each kind, and both
    // instances singled out below (1 and 3) are of the tracked kind.
    for (int i = 0; i < 30; ++i)
        m_all.push_back(m_live->AddInstance(float(i * 7), float(i * 3), i % 2 ? m_events : m_plain));
    CInstance* asleep = m_all[1];
    // Deactivated by hand: the list and both flags must change together, or the room would
    // contradict itself.
    m_live->m_Active.Unlink(asleep);
    m_live->m_Deactive.Append(asleep);
    asleep->m_Instflags |= INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_IN_DEACTIVATED_LIST;
    CInstance* moved = m_all[3];
    moved->i_x = 900;  // behind the upkeep's back; the rebuild recomputes every box
    // This mark on the object makes its instances tracked although it has no collision events.
    gamedata::Object_Data(m_plain)->m_Flags |= OBJECT_FLAG_IN_COLLISION;
    CleanCollisions();

    RebuildTree(false);  // no running room: empty trees only
    EXPECT_EQ(GetCollisionTreeForDomain(0)->Size(), 0);

    rooms::Run_Room = m_live.get();
    RebuildTree(false);
    // The 30 instances less the deactivated one.
    EXPECT_EQ(GetCollisionTreeForDomain(0)->Size(), 29) << "plain ones tracked for queries too";
    EXPECT_FALSE(asleep->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE);
    EXPECT_EQ(Hits(0, RectOf(moved->i_bbox)).count(moved), 1u);
    EXPECT_GE(moved->i_bbox.left, 900);
    EXPECT_EQ(Check(), "");

    // Passing true clears the mark set on the plain object, so only the 15 with collision events
    // remain, less the deactivated one: 14.
    RebuildTree(true);  // query tracking starts again
    EXPECT_FALSE(gamedata::Object_Data(m_plain)->m_Flags & OBJECT_FLAG_IN_COLLISION);
    EXPECT_EQ(GetCollisionTreeForDomain(0)->Size(), 14);
    EXPECT_EQ(Check(), "");
    // An update straight after a rebuild must not disturb the fresh entries.
    UpdateTree();
    EXPECT_EQ(Check(), "");
}

}  // namespace
