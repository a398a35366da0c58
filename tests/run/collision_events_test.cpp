// The collision phase run by the step on written data files: pairs and the
// order of their events, one-sided events, push-back of solids, destroyed
// instances, animated masks, compatibility mode, the managed pass, and the
// events of random moving rooms against a brute-force sweep of every pair.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/game/game_options.h"
#include "tests/support/test_sprites.h"
#include "runtime/game/variable_access.h"
#include "runtime/run/motion/collision_events.h"
#include "runtime/run/run_commands.h"
#include "tests/support/event_log_fixture.h"

using eventlog::Entry;
using eventlog::g_log;
using eventlog::Log;

namespace {

enum : int { kCollision = 4 };
enum : int { OB_A, OB_B, OB_WALL, OB_C, OB_ANIM, OB_PLAIN, OB_M, OB_B_CHILD, OB_D };

const std::vector<std::string> kCodes = {
    "kvl_Object_ob_a_Collision_1", "kvl_Object_ob_b_Collision_0", "kvl_Object_ob_c_Collision_2",
    "kvl_Object_ob_anim_Collision_3", "kvl_Object_ob_m_Collision_6", "kvl_Object_ob_d_Collision_1",
    "kvl_Object_ob_a_Collision_0"};

// The objects (indices as the enum) around a room of `instances` (JSON).
std::string Game(const std::string& instances, bool aMeetsA = false) {
    return std::string(R"("objects": [
        {"name": "ob_a", "sprite": {"raw": 0}, "events": [{"event": "Collision", "with": "ob_b"})") +
           (aMeetsA ? R"(, {"event": "Collision", "with": "ob_a"})" : "") + R"(]},
        {"name": "ob_b", "sprite": {"raw": 0}, "events": [{"event": "Collision", "with": "ob_a"}]},
        {"name": "ob_wall", "sprite": {"raw": 0}, "solid": true},
        {"name": "ob_c", "sprite": {"raw": 0}, "events": [{"event": "Collision", "with": "ob_wall"}]},
        {"name": "ob_anim", "sprite": {"raw": 1}, "events": [{"event": "Collision", "with": "ob_c"}]},
        {"name": "ob_plain", "sprite": {"raw": 0}},
        {"name": "ob_m", "sprite": {"raw": 0}, "managed": true, "events": [{"event": "Collision", "with": "ob_m"}]},
        {"name": "ob_b_child", "sprite": {"raw": 0}, "parent": "ob_b"},
        {"name": "ob_d", "sprite": {"raw": 0}, "events": [{"event": "Collision", "with": "ob_b"}]}],
      "rooms": [{"name": "rm", "width": 640, "height": 480, "instances": [)" +
           instances + R"(]}],
      "room_order": ["rm"])";
}

std::string At(const char* object, float x, float y) {
    return std::string(R"({"object": ")") + object + R"(", "x": )" + std::to_string(x) + R"(, "y": )" +
           std::to_string(y) + "}";
}

class CollisionEvents : public eventlog::EventLog {
protected:
    void SetUp() override {
        EventLog::SetUp();
        CSprite& box = testsprites::Add();  // 16 x 16 from the position
        box.m_bbox.right = box.m_bbox.bottom = 15;
        box.m_width = box.m_height = 16;
        CSprite& precise = testsprites::Add();  // the same, a precise mask of two frames
        precise.m_bbox = box.m_bbox;
        precise.m_width = precise.m_height = 16;
        precise.m_colCheck = SPRITE_MASK_PRECISE;
        precise.m_numFrames = 2;
    }
    void TearDown() override {
        g_enableManagedObjects = false;
        EventLog::TearDown();
        testsprites::Clear();
    }
    void StartWith(const std::string& instances, bool aMeetsA = false) {
        // ob_a's handler for meeting ob_a (the last code entry) only when it has that event.
        Start(aMeetsA ? kCodes : std::vector<std::string>(kCodes.begin(), kCodes.end() - 1), Game(instances, aMeetsA));
        g_log.clear();
    }
    static Log Collisions(int frame) {
        Log out;
        for (const Entry& e : Frame(frame))
            if (e.type == kCollision) out.push_back(e);
        return out;
    }
    static CInstance* I(int n) { return CInstance::Find(100000 + n); }
};

// Both queued at the start: the one inserted last searches first and its
// event runs first; afterwards the resting pair is found every step from
// alternating sides (the other side is queued by the pair itself).
TEST_F(CollisionEvents, RestingPairRaisesBothEventsEveryStepFromAlternatingSides) {
    StartWith(At("ob_a", 0, 0) + "," + At("ob_b", 8, 8));
    Steps(3);
    EXPECT_EQ(Collisions(1), (Log{{1, kCollision, OB_A, 100002}, {1, kCollision, OB_B, 100001}}));
    EXPECT_EQ(Collisions(2), (Log{{2, kCollision, OB_B, 100001}, {2, kCollision, OB_A, 100002}}));
    EXPECT_EQ(Collisions(3), (Log{{3, kCollision, OB_A, 100002}, {3, kCollision, OB_B, 100001}}));
}

TEST_F(CollisionEvents, TouchingEdgesAndOtherPairsRaiseNothing) {
    // b's box ends at x 16 (exclusive), a plain instance overlaps a, and two
    // b instances overlap each other: no event joins them.
    StartWith(At("ob_a", 0, 0) + "," + At("ob_b", 16, 0) + "," + At("ob_plain", 4, 4) + "," + At("ob_b", 100, 0) +
              "," + At("ob_b", 104, 0));
    Steps(2);
    EXPECT_TRUE(Collisions(1).empty());
    EXPECT_TRUE(Collisions(2).empty());
}

// Only c's object has an event; the solid wall puts both back where they
// were before the movement, so c never enters it.
TEST_F(CollisionEvents, SolidPushesBothBackBeforeTheOneSidedEvent) {
    StartWith(At("ob_c", 80, 0) + "," + At("ob_wall", 100, 0));
    CInstance* c = I(1);
    c->SetHspeed(10);
    std::vector<float> seen;
    eventlog::g_onEvent = [&seen](const Entry& e, CInstance* self) {
        if (e.type == kCollision) seen.push_back(self->i_x);
    };
    Steps(3);
    EXPECT_EQ(Collisions(1), (Log{{1, kCollision, OB_WALL, 100001}}));
    EXPECT_EQ(Collisions(3), (Log{{3, kCollision, OB_WALL, 100001}}));
    EXPECT_EQ(seen, (std::vector<float>{80, 80, 80})) << "c stands at its previous position when its event runs";
    EXPECT_EQ(c->i_x, 80);
    EXPECT_EQ(I(2)->i_x, 100);
}

TEST_F(CollisionEvents, CompatibilityModePutsAStillOverlappingSolidPairBack) {
    StartWith(At("ob_c", 95, 0) + "," + At("ob_wall", 100, 0));
    g_Collision_Compatibility_Mode = true;
    I(1)->SetHspeed(2);
    Steps(1);
    EXPECT_EQ(Collisions(1).size(), 1u);
    EXPECT_EQ(I(1)->i_x, 95) << "moved by its speed, still overlapping, back again";
    EXPECT_EQ(I(2)->i_x, 100);
}

// a's event destroys the b it meets: the later pairs with that b raise
// nothing, the other b still collides.
TEST_F(CollisionEvents, InstanceDestroyedByAnEarlierEventTakesPartInNoLaterPair) {
    StartWith(At("ob_a", 0, 0) + "," + At("ob_b", 4, 0) + "," + At("ob_a", 8, 0) + "," + At("ob_b", 12, 0));
    size_t at = 0;  // the log entry after which b 100002 is gone
    eventlog::g_onEvent = [&at](const Entry& e, CInstance*) {
        if (e.type == kCollision && e.subtype == OB_B && !at) {
            at = g_log.size();
            Command_Destroy(CInstance::Find(100002));
        }
    };
    Steps(1);
    ASSERT_NE(at, 0u);
    // The pair of the destroying event may still run its second event.
    for (size_t i = at + 1; i < g_log.size(); ++i) {
        if (g_log[i].type == kCollision) {
            EXPECT_NE(g_log[i].id, 100002) << "destroyed b got an event";
        }
    }
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), Entry{1, kCollision, OB_A, 100004}), g_log.end());
}

// An instance whose box follows a mask of several frames searches in every
// step although it stands still; a plain one searches only when queued.
TEST_F(CollisionEvents, StillInstanceWithAnimatedMaskSearchesEveryStep) {
    StartWith(At("ob_anim", 0, 0) + "," + At("ob_a", 300, 0));
    for (int step = 1; step <= 3; ++step) {
        Steps(1);
        EXPECT_EQ(I(1)->m_collisionPassStamp, CollisionPassNumber() - 1) << "step " << step;
    }
    EXPECT_EQ(I(2)->m_collisionPassStamp, CollisionPassNumber() - 3) << "searched once, at the start";
}

// With managed objects enabled an object paired with itself is handled by
// the managed pass: each ordered pair, so both events twice a step.
TEST_F(CollisionEvents, ManagedObjectPairedWithItselfRaisesEachPairTwice) {
    StartWith(At("ob_m", 0, 0) + "," + At("ob_m", 8, 0));
    // A rollback game starts: the managed instances leave the trees.
    g_enableManagedObjects = true;
    g_CollisionTestFlags |= collision_flags::kManaged;
    RebuildTree(true);
    Steps(1);
    g_CollisionTestFlags &= ~collision_flags::kManaged;
    EXPECT_EQ(Collisions(1), (Log{{1, kCollision, OB_M, 100001},
                                  {1, kCollision, OB_M, 100002},
                                  {1, kCollision, OB_M, 100002},
                                  {1, kCollision, OB_M, 100001}}));
}

// Random rooms of moving instances: every step, the events are exactly
// those of the overlapping pairs whose objects meet, found by trying every
// pair; a child object's instances meet through their parent's events.
TEST_F(CollisionEvents, RandomMovingRoomsRaiseTheEventsOfEveryOverlappingPair) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(0, 400), speed(-3, 3);
    const char* objects[] = {"ob_a", "ob_b", "ob_b_child", "ob_plain", "ob_d", "ob_c"};
    std::string instances;
    constexpr int kCount = 300;
    for (int i = 0; i < kCount; ++i) instances += (i ? "," : "") + At(objects[rng() % 6], pos(rng), pos(rng));
    StartWith(instances, true);
    for (int i = 1; i <= kCount; ++i)
        if (rng() % 3) {
            I(i)->SetHspeed(speed(rng));
            I(i)->SetVspeed(speed(rng));
        }
    auto handles = [](const CInstance* self, const CInstance* other) {
        return self->m_pObject->GetEventRecursive(kCollision, other->i_objectindex) != nullptr;
    };
    for (int frame = 1; frame <= 6; ++frame) {
        Steps(1);
        // Nothing moves after the collision phase: the sweep sees its positions.
        std::multiset<std::pair<int, int>> expect, got;
        for (int i = 1; i <= kCount; ++i)
            for (int j = i + 1; j <= kCount; ++j) {
                CInstance *a = I(i), *b = I(j);
                if (!(handles(a, b) || handles(b, a)) || !a->Collision_Instance(b, true)) continue;
                if (handles(a, b)) expect.insert({a->i_id, b->i_objectindex});
                if (handles(b, a)) expect.insert({b->i_id, a->i_objectindex});
            }
        for (const Entry& e : Collisions(frame)) got.insert({e.id, e.subtype});
        ASSERT_FALSE(expect.empty());
        ASSERT_EQ(got, expect) << "frame " << frame;
    }
}

TEST_F(CollisionEvents, PairListGrowsByDoublingFromSixtyFour) {
    std::string instances;
    for (int i = 0; i < 40; ++i) instances += (i ? "," : "") + At(i % 2 ? "ob_a" : "ob_b", float(i % 4), 0);
    StartWith(instances);
    Steps(1);
    // 20 x 20 overlapping a-b pairs, each recorded once.
    EXPECT_EQ(Collisions(1).size(), 800u);
    EXPECT_EQ(CollisionPairCapacity(), 512);
}

}  // namespace
