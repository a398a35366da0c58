// The movement commands on hand-built rooms: snapping, wrapping, heading
// for a point, moving to contact and out of it, and both bounces.
#include <cmath>
#include <limits>

#include "runtime/room/collision_upkeep.h"
#include "runtime/run/motion/movement_commands.h"
#include "tests/support/instance_fixture.h"
#include "tests/support/loaded_game.h"

namespace {

using gamedata::OBJECT_FLAG_SOLID;
using gamedata::OBJECT_FLAG_VISIBLE;

class Movement : public insttest::Instances {
protected:
    void SetUp() override {
        Instances::SetUp();
        InstallCollisionServices();
        CleanCollisions();
        const int box = AddSprite(0, 0, 15, 15);  // 16 x 16 from the position
        m_mover = AddObject("mover", OBJECT_FLAG_VISIBLE, box);
        m_wall = AddObject("wall", OBJECT_FLAG_VISIBLE | OBJECT_FLAG_SOLID, box);
        m_plain = AddObject("plain", OBJECT_FLAG_VISIBLE, box);
        m_wide = AddObject("wide", OBJECT_FLAG_VISIBLE, AddSprite(0, 0, 31, 15));
    }
    void TearDown() override {
        Instances::TearDown();
        DeleteCollisionTrees();
    }
    CInstance* Enter(int object, float x, float y) {
        CInstance* inst = Make(object, x, y);
        CollisionInsert(inst);
        return inst;
    }
    int m_mover = -1, m_wall = -1, m_plain = -1, m_wide = -1;
};

TEST_F(Movement, SnapRoundsToTheNearestMultipleTiesToEven) {
    struct Case {
        float x, hsnap, expect;
    } cases[] = {{24, 0, 24}, {24, 16, 32}, {8, 16, 0}, {40, 16, 32}, {-8, 16, 0}, {5, -4, 5}, {13, 5, 15}};
    for (const Case& c : cases) {
        CInstance* self = Enter(m_mover, c.x, c.x);
        Command_Snap(self, c.hsnap, c.hsnap);
        EXPECT_EQ(self->i_x, c.expect) << c.x << " by " << c.hsnap;
        EXPECT_EQ(self->i_y, c.expect) << c.x << " by " << c.hsnap;
    }
}

TEST_F(Movement, WrapAddsTheRoomAndTheSpriteSize) {
    CInstance* self = Enter(m_wide, -3, 10);  // 32 wide, 16 high in a 640 x 480 room
    self->SetHspeed(-1);
    Command_Wrap(self, true, true);
    EXPECT_EQ(self->i_x, 669);
    EXPECT_EQ(self->i_y, 10) << "no vertical speed";
    self->SetPosition(640, 480);
    self->SetHspeed(1);
    self->SetVspeed(2);
    Command_Wrap(self, false, true);
    EXPECT_EQ(self->i_x, 640) << "not asked";
    EXPECT_EQ(self->i_y, -16);
}

TEST_F(Movement, MoveTowardsHeadsForThePointAtTheGivenSpeed) {
    CInstance* self = Enter(m_mover, 0, 0);
    Command_MoveTowards(self, 30, 40, 10);
    EXPECT_NEAR(self->i_hspeed, 6, 1e-4);
    EXPECT_NEAR(self->i_vspeed, 8, 1e-4);
    EXPECT_NEAR(self->i_direction, 360 - 53.130102, 1e-3);
}

// A wall at x 50: contact ends with the boxes touching; the solid variant
// passes a non-solid instance that the "all" variant stops at.
TEST_F(Movement, MoveContactStopsBeforeWhatItMeets) {
    Enter(m_wall, 50, 0);
    Enter(m_plain, 0, 100);
    struct Case {
        float y, direction, maxdist;
        bool all;
        float x, yEnd;
    } cases[] = {
        {0, 0, 0, false, 34, 0},         // up to the wall
        {0, 0, 10, false, 10, 0},        // maxdist steps at most
        {0, 0, 10.5f, false, 10, 0},     // rounded, ties to even
        {40, 90, 0, false, 0, 40},       // the plain instance is not solid: 1000 steps up
        {140, 90, 0, true, 0, 116},      // but it stops "all"
        {0, 0, std::numeric_limits<float>::quiet_NaN(), false, 34, 0},  // NaN counts as 0
        {0, 0, 1e12f, false, 34, 0},     // beyond the 32-bit range
    };
    for (const Case& c : cases) {
        CInstance* self = Enter(m_mover, 0, c.y);
        Command_MoveContact(self, c.direction, c.maxdist, c.all);
        EXPECT_NEAR(self->i_x, c.x, 1e-3) << c.direction << " " << c.maxdist;
        EXPECT_NEAR(self->i_y, c.y == 40 ? 40 - 1000 : c.yEnd, 1e-2) << c.direction << " " << c.maxdist;
        self->SetPosition(-1000, -1000);
    }
    CInstance* inside = Enter(m_mover, 45, 0);
    Command_MoveContact(inside, 0, 0, false);
    EXPECT_EQ(inside->i_x, 45) << "starting in contact it does not move";
}

TEST_F(Movement, MoveOutsideStepsUntilFree) {
    Enter(m_wall, 40, 0);
    struct Case {
        float maxdist, x;
    } cases[] = {{0, 24}, {3, 27}, {0.3f, 30}, {-1, 24}};
    for (const Case& c : cases) {
        CInstance* self = Enter(m_mover, 30, 0);
        Command_MoveOutside(self, 180, c.maxdist, false);
        EXPECT_NEAR(self->i_x, c.x, 1e-4) << c.maxdist;
        self->SetPosition(-1000, -1000);
    }
    CInstance* free = Enter(m_mover, 0, 0);
    Command_MoveOutside(free, 0, 0, false);
    EXPECT_EQ(free->i_x, 0) << "already free";
}

// Non-precise: a vertical wall reverses hspeed only; a corner met only
// diagonally reverses both.
TEST_F(Movement, BounceReversesTheBlockedComponents) {
    Enter(m_wall, 40, -100)->SetImageScaleY(20);  // x 40-56, y -100 to 220
    CInstance* self = Enter(m_mover, 20, 0);
    self->SetHspeed(5);
    self->SetVspeed(3);
    Command_Bounce(self, false, false);
    EXPECT_EQ(self->i_hspeed, -5);
    EXPECT_EQ(self->i_vspeed, 3);

    CInstance* corner = Enter(m_mover, 200, 200);
    Enter(m_wall, 220, 220);
    corner->SetHspeed(5);
    corner->SetVspeed(5);
    Command_Bounce(corner, false, false);
    EXPECT_EQ(corner->i_hspeed, -5);
    EXPECT_EQ(corner->i_vspeed, -5);
}

// Precise: starting inside a wall it steps back to its previous position;
// with L - 10 and L + 10 free from there it turns right round.
TEST_F(Movement, PreciseBounceFromACollisionTurnsBack) {
    Enter(m_wall, 110, 0);
    CInstance* self = Enter(m_mover, 100, 0);
    self->i_xprevious = 50;
    self->i_yprevious = 0;
    self->SetDirection(0);
    self->SetSpeed(4);
    Command_Bounce(self, true, false);
    EXPECT_EQ(self->i_x, 50);
    EXPECT_NEAR(self->i_direction, 180, 1e-3);
    // Free all round and no collision: the direction stays.
    Command_Bounce(self, true, false);
    EXPECT_NEAR(self->i_direction, 180, 1e-3);
}

TEST_F(Movement, ScriptCountsRoundIntoThe32BitRange) {
    struct Case {
        double in;
        int32_t out;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {1e12, INT32_MAX}, {-1e12, INT32_MIN},
                 {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(ScriptRoundToInt32(c.in), c.out) << c.in;
}

}  // namespace
