// The collision and instance queries on random rooms of a few hundred
// instances across objects, child objects, domains and excluded instances,
// each query compared with a brute-force scan of every instance; then the
// tracking a first query starts, and the edge cases of single queries.
#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "runtime/ds/ds_list.h"
#include "runtime/game/running_room.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/run/motion/collision_queries.h"
#include "tests/support/instance_fixture.h"
#include "tests/support/loaded_game.h"

namespace {

using gamedata::OBJECT_FLAG_COLLISION;
using gamedata::OBJECT_FLAG_IN_COLLISION;
using gamedata::OBJECT_FLAG_SOLID;
using gamedata::OBJECT_FLAG_VISIBLE;
using Set = std::set<CInstance*>;

// Collects the hits of a list query so they can be compared without regard to order. The loop ends
// at the first null from GetValue, and because a set drops repeats, an instance listed twice would
// go unnoticed here.
Set ListSet(const CDS_List& list) {
    Set out;
    for (int i = 0; RValue* v = list.GetValue(i); ++i) out.insert(static_cast<CInstance*>(v->ptr));
    return out;
}

// Fixture with one shared 16 x 16 box sprite and a small family of objects: child and grandchild
// descend from plain, while events, solid and lone have no relatives. Only events carries the
// collision flag from the start; the others show how queries treat objects without it.
class CollisionQueries : public insttest::Instances {
protected:
    void SetUp() override {
        Instances::SetUp();
        InstallCollisionServices();
        CleanCollisions();
        m_sprite = AddSprite(0, 0, 15, 15);
        m_events = AddObject("events", OBJECT_FLAG_VISIBLE | OBJECT_FLAG_COLLISION, m_sprite);
        m_plain = AddObject("plain", OBJECT_FLAG_VISIBLE, m_sprite);
        m_child = testtables::AddObject("child", m_plain);
        m_grandchild = testtables::AddObject("grandchild", m_child);
        // The two descendants are added with a name and a parent only, so the shared sprite is
        // assigned to them here.
        for (int o : {m_child, m_grandchild}) gamedata::Object_Data(o)->m_SpriteIndex = m_sprite;
        m_solid = AddObject("solid", OBJECT_FLAG_VISIBLE | OBJECT_FLAG_SOLID, m_sprite);
        // RandomRoom never places this object, so in random rooms it is the target that exists but
        // has no instances.
        m_lone = AddObject("lone", OBJECT_FLAG_VISIBLE, m_sprite);
    }
    void TearDown() override {
        // InstanceNumberCountsQueuedChanges leaves raw instance pointers in these global queues.
        // They are emptied before the base teardown so no entry is carried into the next test.
        g_InstanceChangeArray.clear();
        g_InstanceActivateDeactive.clear();
        Instances::TearDown();
        DeleteCollisionTrees();
    }

    // Makes an instance and hands it to the collision system. The domain bits are set before
    // CollisionInsert so the instance already belongs to its domain when it is inserted. Entering
    // does not mean being in a tree: an instance of an object that is not tracked yet stays
    // outside until a query asks for it.
    CInstance* Enter(int object, float x, float y, uint32_t domainBits = 0) {
        CInstance* inst = Make(object, x, y);
        inst->m_Instflags |= domainBits;
        CollisionInsert(inst);
        return inst;
    }

    // A room of n instances: every object, all three domains, scales from
    // 0.5 to 3, and about one in twelve marked or deactivated afterwards.
    void RandomRoom(int n, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(0, 500), scale(0.5f, 3);
        const int objects[] = {m_events, m_plain, m_child, m_grandchild, m_solid};
        // Domain 0 fills three of the five slots, so about three fifths of the instances fall
        // there and one fifth in each of the other two.
        const uint32_t domains[] = {0, 0, 0, INSTANCE_FLAG_UI_LAYER, INSTANCE_FLAG_UI_LAYER | INSTANCE_FLAG_UI_LAYER_GUI};
        for (int i = 0; i < n; ++i) {
            CInstance* inst = Enter(objects[rng() % 5], pos(rng), pos(rng), domains[rng() % 5]);
            // The scales change after the instance was inserted, so its box differs from the one
            // it entered with, and the queries have to answer for the new size.
            inst->SetImageScaleX(scale(rng));
            inst->SetImageScaleY(scale(rng));
            m_all.push_back(inst);
        }
        // Flags are set directly and only after every instance has entered, so excluded instances
        // can still stand in the lists and trees, and each query has to skip them itself.
        for (CInstance* inst : m_all)
            if (rng() % 12 == 0) inst->m_Instflags |= rng() % 2 ? INSTANCE_FLAG_MARKED : INSTANCE_FLAG_DEACTIVATED;
    }

    // The brute-force answer: the target's instances in list order (the
    // active list or the object's recursive list), not excluded, not `me`,
    // of `domain` (3 any), passing `test`.
    template <class Test>
    std::vector<CInstance*> Oracle(int32_t target, int domain, CInstance* me, Test test) const {
        // The order matters as well as the content: single queries answered by a scan are compared
        // with the first element of the result. A target such as -5 takes the active list branch,
        // matches no id there and so yields an empty result.
        std::vector<CInstance*> order;
        if (target >= 0 && target < kQueryFirstInstanceId)
            order = gamedata::Object_Data(target)->m_InstancesRecursive;
        else
            for (CInstance* i = m_room.m_Active.m_pFirst; i; i = i->m_pNextActive)
                if (target == kQueryAll || i->i_id == target) order.push_back(i);
        // The test runs last in the condition, so the geometry is only tried on instances that
        // passed the flag, self and domain checks.
        std::vector<CInstance*> out;
        for (CInstance* inst : order)
            if (!(inst->m_Instflags & 0x100003) && inst != me &&
                (domain == 3 || CollisionDomainFromFlags(inst->m_Instflags) == domain) && test(inst))
                out.push_back(inst);
        return out;
    }

    // One target of each sort: all instances, objects with and without descendants, an object
    // without instances, a random instance id and a value that matches nothing. RandomRoom must
    // have run first, because the random pick divides by the size of m_all.
    std::vector<int32_t> Targets(std::mt19937& rng) const {
        return {kQueryAll, m_events, m_plain, m_child, m_solid, m_lone, m_all[rng() % m_all.size()]->i_id, -5};
    }

    int m_sprite = -1, m_events = -1, m_plain = -1, m_child = -1, m_grandchild = -1, m_solid = -1, m_lone = -1;
    // Every instance RandomRoom made, in creation order, including those it marked or deactivated
    // afterwards. Tests that draw a self from here have to allow for that.
    std::vector<CInstance*> m_all;
};

// Shape queries: list forms give the same set as the scan; single forms
// give the scan's first hit where the answer is a scan (list order), and a
// member of the set where it is a tree search.
TEST_F(CollisionQueries, ShapeQueriesMatchTheScanOnRandomRooms) {
    RandomRoom(300, 3);
    std::mt19937 rng(5);
    // Start points reach 20 beyond the area where instances are placed, and lengths may be
    // negative, so many rectangles and ellipses arrive with swapped corners.
    std::uniform_real_distribution<float> pos(-20, 520), len(-120, 120);
    for (int round = 0; round < 40; ++round) {
        const float x1 = pos(rng), y1 = pos(rng), x2 = x1 + len(rng), y2 = y1 + len(rng);
        const int domain = int(rng() % 3);
        const bool precise = rng() % 2, notme = rng() % 2;
        CInstance* self = m_all[rng() % m_all.size()];
        CInstance* me = notme ? self : nullptr;
        for (int32_t target : Targets(rng)) {
            SCOPED_TRACE(testing::Message() << "round " << round << " target " << target << " domain " << domain);
            // One query form with its expected hits. scan says how strict the single form is: true
            // demands the first hit in list order, false accepts any of the expected instances.
            // run is called twice, with a list and with null.
            struct Kind {
                const char* name;
                bool scan;
                std::function<CInstance*(CDS_List*)> run;
                std::vector<CInstance*> expect;
            };
            // Point and ellipse queries take no domain, so their scan uses 3 for any. The position
            // query takes neither self nor a precise argument, so its scan excludes nobody and
            // tests precisely.
            const std::vector<Kind> kinds = {
                {"point", true, [&](CDS_List* l) { return Command_CollisionPoint(self, x1, y1, target, precise, notme, l); },
                 Oracle(target, 3, me, [&](CInstance* i) { return i->Collision_Point(x1, y1, precise); })},
                {"ellipse", true,
                 [&](CDS_List* l) { return Command_CollisionEllipse(self, x1, y1, x2, y2, target, precise, notme, l); },
                 Oracle(target, 3, me, [&](CInstance* i) { return i->Collision_Ellipse(x1, y1, x2, y2, precise); })},
                {"rectangle", false,
                 [&](CDS_List* l) {
                     return Command_CollisionRectangle(self, x1, y1, x2, y2, domain, target, precise, notme, l);
                 },
                 Oracle(target, domain, me,
                        [&](CInstance* i) { return i->Collision_Rectangle(x1, y1, x2, y2, precise); })},
                {"line", false,
                 [&](CDS_List* l) {
                     return Command_CollisionLine(self, x1, y1, x2, y2, domain, target, precise, notme, l);
                 },
                 Oracle(target, domain, me, [&](CInstance* i) { return i->Collision_Line(x1, y1, x2, y2, precise); })},
                {"position", true, [&](CDS_List* l) { return Command_InstancePosition(x1, y1, domain, target, l); },
                 Oracle(target, domain, nullptr, [&](CInstance* i) { return i->Collision_Point(x1, y1, true); })},
            };
            for (const Kind& k : kinds) {
                std::vector<CInstance*> expect = k.expect;
                if (me && target == me->i_id) expect.clear();
                // With a list the query returns null even when it has hits; they are found in the
                // list alone. Each kind gets a fresh list so hits of the previous one cannot mix
                // in.
                CDS_List list;
                EXPECT_EQ(k.run(&list), nullptr) << k.name;
                EXPECT_EQ(ListSet(list), Set(expect.begin(), expect.end())) << k.name;
                CInstance* first = k.run(nullptr);
                // An empty expectation demands null from both sorts of query. Only a tree search
                // with hits is allowed to choose, since its visiting order differs from list
                // order.
                if (expect.empty() || k.scan)
                    EXPECT_EQ(first, expect.empty() ? nullptr : expect[0]) << k.name;
                else
                    EXPECT_TRUE(std::count(expect.begin(), expect.end(), first)) << k.name;
            }
        }
    }
}

// Queries with self's own mask placed elsewhere: the hits, meeting, empty
// and free answers, and self back where it was.
TEST_F(CollisionQueries, OwnMaskQueriesMatchTheScanOnRandomRooms) {
    RandomRoom(300, 9);
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> pos(0, 500);
    for (int round = 0; round < 40; ++round) {
        CInstance* self = m_all[rng() % m_all.size()];
        // The same flag mask as in Oracle: an instance that the scan would exclude is not used as
        // the searcher either.
        if (self->m_Instflags & 0x100003) continue;
        const float x = pos(rng), y = pos(rng), sx = self->i_x, sy = self->i_y;
        for (int32_t target : Targets(rng)) {
            SCOPED_TRACE(testing::Message() << "round " << round << " target " << target);
            // Self is really moved for the scan, because the pair test reads its current position.
            self->SetPosition(x, y);
            const int domain = CollisionDomainFromFlags(self->m_Instflags);
            auto meets = [self](CInstance* i) { return i->Collision_Instance(self, true); };
            const std::vector<CInstance*> expect = Oracle(target, domain, self, meets);
            // Command_IsFree takes no target, so its expected answer covers all solids in self's
            // domain, whichever target this round uses.
            const std::vector<CInstance*> solid = Oracle(kQueryAll, domain, self, [&](CInstance* i) {
                return (i->m_Instflags & INSTANCE_FLAG_SOLID) && meets(i);
            });
            // Self goes back before the queries run, as they receive x and y and do the placing
            // themselves. Left at x, y, it would fail the position checks at the end of the loop.
            self->SetPosition(sx, sy);
            CDS_List list;
            EXPECT_EQ(Command_InstancePlace(self, x, y, target, &list), nullptr);
            EXPECT_EQ(ListSet(list), Set(expect.begin(), expect.end()));
            CInstance* first = Command_InstancePlace(self, x, y, target, nullptr);
            EXPECT_EQ(first != nullptr, !expect.empty());
            EXPECT_TRUE(!first || std::count(expect.begin(), expect.end(), first));
            EXPECT_EQ(Command_IsMeeting(self, target, x, y), !expect.empty());
            EXPECT_EQ(Command_IsEmpty(self, target, x, y), expect.empty());
            EXPECT_EQ(Command_IsFree(self, x, y), solid.empty());
            // The comparison is exact, so a query has to restore the saved coordinates and not
            // arrive at them by adding and subtracting an offset.
            EXPECT_EQ(self->i_x, sx);
            EXPECT_EQ(self->i_y, sy);
        }
    }
}

TEST_F(CollisionQueries, CountsAndDistancesMatchTheScan) {
    RandomRoom(300, 21);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> pos(0, 500);
    for (int round = 0; round < 20; ++round) {
        const float x = pos(rng), y = pos(rng);
        for (int32_t target : Targets(rng)) {
            SCOPED_TRACE(testing::Message() << "target " << target);
            // Counts and distances ignore domains, hence 3, and no geometry is tested, so every
            // instance that is not excluded counts.
            const std::vector<CInstance*> all = Oracle(target, 3, nullptr, [](CInstance*) { return true; });
            EXPECT_EQ(Command_InstanceNumber(target), int(all.size()));
            // Nearest and furthest work on objects or on all instances. For an instance id the
            // count may be 1 and the nearest is still null.
            if (target >= kQueryFirstInstanceId || target == -5) {
                EXPECT_EQ(Command_InstanceNearest(x, y, target), nullptr);
                continue;
            }
            CInstance *nearest = nullptr, *furthest = nullptr;
            float best = 0, worst = 0;
            for (CInstance* i : all) {
                const float d = (i->i_x - x) * (i->i_x - x) + (i->i_y - y) * (i->i_y - y);
                // Strict comparisons keep the earlier instance on equal distances, so ties go to
                // list order. For an object without instances both pointers stay null, which is
                // the expected answer too.
                if (!nearest || d < best) nearest = i, best = d;
                if (!furthest || d > worst) furthest = i, worst = d;
            }
            EXPECT_EQ(Command_InstanceNearest(x, y, target), nearest);
            EXPECT_EQ(Command_InstanceFurthest(x, y, target), furthest);
        }
    }
}

// An untracked object enters the trees with its descendants at its first
// query; a query over all instances tracks every instance from then on.
TEST_F(CollisionQueries, FirstQueriesStartTracking) {
    // Even steps make lone and odd steps child, 30 of each in a row at y 0. The very first is a
    // lone at 0, 0 with id 100001, which is looked up further down.
    for (int i = 0; i < 60; ++i) Enter(i % 2 ? m_child : m_lone, float(i * 20), 0);
    CInstance* plain = Enter(m_plain, 0, 100);
    auto inTree = [](CInstance* i) { return (i->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE) != 0; };
    EXPECT_FALSE(inTree(plain));
    EXPECT_EQ(Command_CollisionRectangle(nullptr, -10, 90, 10, 110, 0, m_plain, false, false, nullptr), plain);
    EXPECT_TRUE(inTree(plain));
    for (int o : {m_plain, m_child, m_grandchild})
        EXPECT_TRUE(gamedata::Object_Data(o)->m_Flags & OBJECT_FLAG_IN_COLLISION) << o;
    // The query on plain pulled in its descendants only; an unrelated object stays untracked.
    EXPECT_FALSE(gamedata::Object_Data(m_lone)->m_Flags & OBJECT_FLAG_IN_COLLISION);
    EXPECT_FALSE(g_fast_collision_add_all_objects);
    CInstance* lone = CInstance::Find(100001);
    EXPECT_FALSE(inTree(lone));
    EXPECT_EQ(Command_CollisionLine(nullptr, 0, 5, 5, 5, 0, kQueryAll, false, false, nullptr), lone);
    EXPECT_TRUE(g_fast_collision_add_all_objects);
    EXPECT_TRUE(inTree(lone));
    // Later instances of any object are tracked as they enter.
    EXPECT_TRUE(inTree(Enter(m_lone, 0, 300)));
}

TEST_F(CollisionQueries, ObjectWithFewerInstancesThanTheTreeIsDeepIsScanned) {
    for (int i = 0; i < 200; ++i) Enter(m_events, float(i * 3), float(i % 7) * 20);
    // The choice between scan and tree depends on the depth, so the expectations below mean
    // nothing unless the 200 tracked instances have built a tree this deep.
    ASSERT_GE(g_collision_trees[0]->RootLevel(), 2);
    Enter(m_lone, 0, 0);
    // The results read as follows: 2 for a scan, 1 for a tree search, -1 when there is nothing to
    // search. A single instance id is answered by a scan.
    EXPECT_EQ(ShouldUseFastCollision(m_lone), 2);
    EXPECT_EQ(ShouldUseFastCollision(m_events), 1);
    EXPECT_EQ(ShouldUseFastCollision(m_solid), -1) << "no instances";
    EXPECT_EQ(ShouldUseFastCollision(99999), -1);
    EXPECT_EQ(ShouldUseFastCollision(100001), 2);
    EXPECT_FALSE(gamedata::Object_Data(m_lone)->m_Flags & OBJECT_FLAG_IN_COLLISION) << "a scan starts no tracking";
}

TEST_F(CollisionQueries, SwappedCornersAndReversedLinesFindTheSame) {
    // A grid of ten columns and five rows, 30 apart. For i = 37 the column is 7 and the row 37 /
    // 10 = 3, so the instance stands at 210, 90.
    for (int i = 0; i < 50; ++i) Enter(m_events, float(i % 10) * 30, float(i / 10) * 30);
    // The same rectangle given from each of its four corners. It touches columns 0 to 3 and rows 0
    // to 2, so 12 instances. As lines, the first two cases are one diagonal and the last two the
    // other.
    const float cases[][4] = {{5, 5, 100, 70}, {100, 70, 5, 5}, {100, 5, 5, 70}, {5, 70, 100, 5}};
    Set first;
    for (const auto& c : cases) {
        CDS_List rect, line, back;
        Command_CollisionRectangle(nullptr, c[0], c[1], c[2], c[3], 0, kQueryAll, false, false, &rect);
        Command_CollisionLine(nullptr, c[0], c[1], c[2], c[3], 0, kQueryAll, false, false, &line);
        Command_CollisionLine(nullptr, c[2], c[3], c[0], c[1], 0, kQueryAll, false, false, &back);
        if (first.empty()) first = ListSet(rect);
        EXPECT_EQ(ListSet(rect), first);
        // A line is compared with its own reverse and not with the first case, because the two
        // diagonals cross different instances.
        EXPECT_EQ(ListSet(line), ListSet(back));
        EXPECT_FALSE(ListSet(line).empty());
    }
}

TEST_F(CollisionQueries, NotMeAndSelfHits) {
    CInstance* self = Enter(m_events, 0, 0);
    CInstance* other = Enter(m_events, 4, 4);
    // The point 2, 2 lies in self's box from 0 to 16 but before other's, which begins at 4. Self
    // is therefore the only possible hit, and excluding it leaves nothing.
    EXPECT_EQ(Command_CollisionPoint(self, 2, 2, kQueryAll, false, false, nullptr), self);
    EXPECT_EQ(Command_CollisionPoint(self, 2, 2, kQueryAll, false, true, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionRectangle(self, 0, 0, 3, 3, 0, self->i_id, false, false, nullptr), self);
    // Naming self as the target while excluding self gives null, although other lies in the
    // rectangle as well.
    EXPECT_EQ(Command_CollisionRectangle(self, 0, 0, 30, 30, 0, self->i_id, false, true, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionRectangle(self, 0, 0, 30, 30, 0, m_events, false, true, nullptr), other);
}

TEST_F(CollisionQueries, DeactivatedNeverMetNonSolidNotInTheWayNearestTieFirst) {
    CInstance* a = Enter(m_lone, 0, 0);
    CInstance* b = Enter(m_lone, 40, 0);
    CInstance* plain = Enter(m_plain, 100, 0);
    CInstance* self = Enter(m_plain, 300, 0);
    for (int i = 0; i < 200; ++i) Enter(m_events, float(i * 3), 1000);  // a deep tree: two instances are scanned
    a->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    EXPECT_EQ(ShouldUseFastCollision(m_lone), 2);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 2, 2, 6, 6, 0, m_lone, false, false, nullptr), nullptr);
    // The scan has to pass over the deactivated a, which comes first, and go on to b, whose box
    // runs from 40 to 56.
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 42, 2, 46, 6, 0, m_lone, false, false, nullptr), b);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 4, 4, kQueryAll, false, false, nullptr), nullptr);
    EXPECT_TRUE(Command_IsFree(self, 100, 0)) << "the plain instance is not solid";
    EXPECT_FALSE(Command_IsEmpty(self, kQueryAll, 100, 0));
    a->m_Instflags &= ~INSTANCE_FLAG_DEACTIVATED;
    // From x 20 both stand 20 away, a at 0 and b at 40, so the squared distances are 400 each.
    // Nearest and furthest then give the same instance.
    EXPECT_EQ(Command_InstanceNearest(20, 0, m_lone), a) << "equal distances: the first in list order";
    EXPECT_EQ(Command_InstanceFurthest(20, 0, m_lone), a);
    (void)plain;
}

// An object change queued in this step counts under the new object; an
// activation queued in this step counts before the lists are updated.
TEST_F(CollisionQueries, InstanceNumberCountsQueuedChanges) {
    CInstance* a = Enter(m_lone, 0, 0);
    CInstance* b = Enter(m_lone, 0, 0);
    Enter(m_child, 0, 0);
    a->ChangeObjectIndex(m_grandchild);
    b->m_Instflags |= INSTANCE_FLAG_IN_DEACTIVATED_LIST;
    CInstance* c = Enter(m_plain, 0, 0);
    // The two queued instances differ in one flag: b is in the deactivated list but active again,
    // while c is still deactivated and so adds nothing to the count of plain.
    c->m_Instflags |= INSTANCE_FLAG_IN_DEACTIVATED_LIST | INSTANCE_FLAG_DEACTIVATED;
    g_InstanceActivateDeactive = {b, c};
    EXPECT_EQ(Command_InstanceNumber(m_lone), 2) << "b still on its list, a changed away";
    EXPECT_EQ(Command_InstanceNumber(m_plain), 2) << "the child instance and a, as a grandchild";
    EXPECT_EQ(Command_InstanceNumber(m_grandchild), 1);
    EXPECT_EQ(Command_InstanceNumber(99999), 0);
}

TEST_F(CollisionQueries, NoRoomGivesEmptyAnswers) {
    CInstance* self = Enter(m_solid, 0, 0);
    // Self stays where it is, inside the rectangle queried next, so the null answers come from the
    // stopped room and not from a lack of instances.
    m_running.Stop();
    EXPECT_EQ(Command_CollisionRectangle(self, 0, 0, 50, 50, 0, kQueryAll, false, false, nullptr), nullptr);
    EXPECT_EQ(Command_InstancePlace(self, 0, 0, kQueryAll, nullptr), nullptr);
    EXPECT_TRUE(Command_IsEmpty(self, kQueryAll, 0, 0));
    EXPECT_TRUE(Command_IsFree(self, 0, 0));
    EXPECT_EQ(Command_InstanceNumber(kQueryAll), 0);
    // Started again so that the teardown finds the room running.
    m_running.Start();
}

}  // namespace
