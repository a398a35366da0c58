// The step planners on hand-built rooms: directions, the linear step and
// path, the potential-field settings, step order and turning, the stuck
// path, and refused step sizes and factors.
#include <cmath>
#include <limits>

#include "runtime/game/game_assets.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/run/motion/collision_queries.h"
#include "runtime/run/motion/motion_planners.h"
#include "tests/support/instance_fixture.h"
#include "tests/support/loaded_game.h"

namespace {

using gamedata::OBJECT_FLAG_SOLID;
using gamedata::OBJECT_FLAG_VISIBLE;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class Planners : public insttest::Instances {
protected:
    void SetUp() override {
        Instances::SetUp();
        InstallCollisionServices();
        CleanCollisions();
        Motion_Potential_Reset();
        const int box = AddSprite(0, 0, 15, 15);
        m_mover = AddObject("mover", OBJECT_FLAG_VISIBLE, box);
        m_wall = AddObject("wall", OBJECT_FLAG_VISIBLE | OBJECT_FLAG_SOLID, box);
        m_bar = AddObject("bar", OBJECT_FLAG_VISIBLE | OBJECT_FLAG_SOLID, AddSprite(0, 0, 15, 3));
    }
    void TearDown() override {
        Motion_Potential_Reset();
        Instances::TearDown();
        DeleteCollisionTrees();
    }
    CInstance* Enter(int object, float x, float y) {
        CInstance* inst = Make(object, x, y);
        CollisionInsert(inst);
        return inst;
    }
    int m_mover = -1, m_wall = -1, m_bar = -1;
};

TEST(PlannerDirections, ComputeDirAndDiffDir) {
    EXPECT_EQ(ComputeDir(0, 0, 0, 5), 270);
    EXPECT_EQ(ComputeDir(0, 0, 0, -5), 90);
    EXPECT_EQ(ComputeDir(0, 0, 0, 0), 0);
    EXPECT_NEAR(ComputeDir(0, 0, -5, 0), 180, 1e-4);
    EXPECT_NEAR(ComputeDir(0, 0, 5, -5), 45, 1e-4);
    EXPECT_NEAR(ComputeDir(0, 0, 5, 5), 315, 1e-4);
    struct Case {
        float a, b, d;
    } cases[] = {{0, 360, 0}, {10, 350, 20}, {-10, 10, 20}, {720, 90, 90}, {0, 180, 180}, {45, -135, 180}};
    for (const Case& c : cases) EXPECT_NEAR(DiffDir(c.a, c.b), c.d, 1e-4) << c.a << " " << c.b;
}

TEST_F(Planners, LinearStepMovesStepByStepAndReportsTheGoal) {
    CInstance* self = Enter(m_mover, 0, 0);
    EXPECT_FALSE(Motion_Linear_Step(self, 10, 0, 4, kQueryAll, false));
    EXPECT_EQ(self->i_x, 4);
    EXPECT_EQ(self->i_direction, 0);
    self->SetPosition(8, 0);
    EXPECT_TRUE(Motion_Linear_Step(self, 10, 0, 4, kQueryAll, false));
    EXPECT_EQ(self->i_x, 10);
    EXPECT_TRUE(Motion_Linear_Step(self, 10, 0, 4, kQueryAll, false)) << "standing on the goal";
    // Blocked within one step: true, but it stays.
    Enter(m_wall, 20, 0);
    EXPECT_TRUE(Motion_Linear_Step(self, 12, 0, 4, kQueryAll, false));
    EXPECT_EQ(self->i_x, 10);
}

TEST_F(Planners, LinearPathStopsAtAnObstacleAndPutsTheInstanceBack) {
    CInstance* self = Enter(m_mover, 0, 0);
    self->SetDirection(123);
    gamedata::CPath path;
    EXPECT_TRUE(Motion_Linear_Path(self, &path, 10, 0, 4, kQueryAll, false));
    ASSERT_EQ(path.GetCount(), 4);  // 0, 4, 8, then the goal
    EXPECT_EQ(path.GetPoint(1).x, 4);
    EXPECT_EQ(path.GetPoint(3).x, 10);
    EXPECT_EQ(path.GetKind(), 0);
    EXPECT_FALSE(path.GetClosed());
    Enter(m_wall, 30, 0);
    EXPECT_FALSE(Motion_Linear_Path(self, &path, 100, 0, 4, m_wall, false)) << "meets the wall object";
    EXPECT_EQ(path.GetPoint(path.GetCount() - 1).x, 12);
    EXPECT_EQ(self->i_x, 0);
    EXPECT_EQ(self->i_y, 0);
    EXPECT_EQ(self->i_direction, 123);
}

TEST_F(Planners, SettingsAreAtLeastOne) {
    Motion_Potential_Settings(0.5f, 0, 0.2f, false);
    EXPECT_EQ(Motion_Potential::Pot_Maxrot, 1);
    EXPECT_EQ(Motion_Potential::Pot_Step, 1);
    EXPECT_EQ(Motion_Potential::Pot_Ahead, 1);
    EXPECT_FALSE(Motion_Potential::Pot_OnSpot);
    Motion_Potential_Settings(kNaN, 45, kNaN, true);
    EXPECT_EQ(Motion_Potential::Pot_Maxrot, 1);
    EXPECT_EQ(Motion_Potential::Pot_Step, 45);
    EXPECT_EQ(Motion_Potential::Pot_Ahead, 1);
}

// Straight on a free field; a thin bar straight ahead (only the look-ahead
// meets it) sends the step 10 degrees right of the goal before left.
TEST_F(Planners, PotentialStepTriesRightBeforeLeft) {
    CInstance* self = Enter(m_mover, 0, 0);
    EXPECT_FALSE(Motion_Potential_Step(self, 300, 0, 20, kQueryAll, false));
    EXPECT_EQ(self->i_x, 20);
    EXPECT_EQ(self->i_y, 0);
    self->SetPosition(0, 0);
    Enter(m_bar, 60, 6);  // y 6 to 10: between the tried look-aheads of +-10 degrees
    EXPECT_FALSE(Motion_Potential_Step(self, 300, 0, 20, kQueryAll, false));
    EXPECT_NEAR(self->i_direction, 350, 1e-3);
    EXPECT_GT(self->i_y, 3);
}

// Facing 0 with the goal at 45: 45, 45, 35 and 55 turn too far, 25 is the
// first within 30 degrees. Enclosed, it turns on the spot.
TEST_F(Planners, PotentialStepTurnsWithinTheMaximumRotation) {
    CInstance* self = Enter(m_mover, 0, 0);
    self->SetDirection(0);
    EXPECT_FALSE(Motion_Potential_Step(self, 100, -100, 4, kQueryAll, false));
    EXPECT_NEAR(self->i_direction, 25, 1e-3);
    CInstance* stuck = Enter(m_mover, 500, 500);
    CInstance* wall = Enter(m_wall, 480, 480);  // 480 to 544 both ways: no step leaves it
    wall->SetImageScaleX(4);
    wall->SetImageScaleY(4);
    stuck->SetDirection(0);
    EXPECT_FALSE(Motion_Potential_Step(stuck, 600, 500, 4, kQueryAll, false));
    EXPECT_EQ(stuck->i_x, 500);
    EXPECT_NEAR(stuck->i_direction, 30, 1e-3);
}

TEST_F(Planners, PotentialPathOfAStuckInstanceFailsAfter101StillSteps) {
    CInstance* self = Enter(m_mover, 500, 500);
    CInstance* wall = Enter(m_wall, 480, 480);
    wall->SetImageScaleX(4);
    wall->SetImageScaleY(4);
    self->SetDirection(10);
    gamedata::CPath path;
    EXPECT_FALSE(Motion_Potential_Path(self, &path, 600, 500, 4, 10, kQueryAll, false));
    EXPECT_EQ(path.GetCount(), 102);
    EXPECT_EQ(self->i_x, 500);
    EXPECT_EQ(self->i_direction, 10);
    // Open field: reaches the goal, ends where it started.
    wall->SetPosition(-1000, -1000);
    EXPECT_TRUE(Motion_Potential_Path(self, &path, 600, 500, 4, 10, kQueryAll, false));
    EXPECT_EQ(path.GetPoint(path.GetCount() - 1).x, 600);
    EXPECT_EQ(self->i_x, 500);
    EXPECT_EQ(self->i_direction, 10);
}

// NaN step sizes and factors are refused like sizes of 0 or less, so no
// path computation can run for ever; the path is left alone.
TEST_F(Planners, PathsRefuseStepSizesAndFactorsThatCannotEnd) {
    CInstance* self = Enter(m_mover, 0, 0);
    gamedata::CPath path;
    path.AddPoint(7, 7, 100);
    struct Case {
        float step, factor;
    } cases[] = {{0, 2}, {-1, 2}, {kNaN, 2}, {4, 0.5f}, {4, kNaN}, {4, std::numeric_limits<float>::infinity()}};
    for (const Case& c : cases) {
        EXPECT_FALSE(Motion_Potential_Path(self, &path, 100, 0, c.step, c.factor, kQueryAll, false));
        if (!(c.step > 0)) {
            EXPECT_FALSE(Motion_Linear_Path(self, &path, 100, 0, c.step, kQueryAll, false));
        }
        EXPECT_EQ(path.GetCount(), 1);
    }
    EXPECT_FALSE(Motion_Linear_Path(self, nullptr, 100, 0, 4, kQueryAll, false));
}

}  // namespace
