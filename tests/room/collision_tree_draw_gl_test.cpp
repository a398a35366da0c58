// The debug drawing of a collision tree on a real context: an instance's
// entry is outlined in white around its box, nothing inside or elsewhere.
#include <gtest/gtest.h>

#include "runtime/room/collision_tree_domains.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/script/gc/gc_container.h"
#include "tests/support/gl_pixel_fixture.h"
#include "tests/support/instance_fixture.h"

namespace {

using kvtest::kBlack;
using kvtest::kWhite;

class CollisionTreeDraw : public insttest::Instances {
protected:
    void SetUp() override {
        Instances::SetUp();
        if (HasFatalFailure()) return;
        m_gl.Start();
        if (HasFatalFailure()) return;
        InstallCollisionServices();
        CleanCollisions();
    }
    void TearDown() override {
        if (m_inst) {
            RemoveGlobalObject(m_inst);
            m_inst->Free(false);
        }
        DeleteCollisionTrees();
        m_gl.Stop();
        Instances::TearDown();
    }

    kvtest::GLPixelContext m_gl;
    CInstance* m_inst = nullptr;
};

}  // namespace

TEST_F(CollisionTreeDraw, AnEntryIsOutlinedInWhiteAroundItsBox) {
    if (HasFatalFailure()) return;
    const int sprite = AddSprite(0, 0, 15, 15);
    const int object = AddObject("o", gamedata::OBJECT_FLAG_VISIBLE | gamedata::OBJECT_FLAG_COLLISION, sprite);
    m_inst = Make(object, 20, 24);
    CollisionInsert(m_inst);
    ASSERT_EQ(g_collision_trees[0]->Size(), 1);
    const SInstanceBBox b = m_inst->i_bbox;
    DrawCollisionTree(0);
    const kvtest::SImage shot = kvtest::GLPixelContext::ReadBack();
    // Every white pixel lies on the box's outline (a pixel's slack for the
    // line rule); each of the four sides has some.
    int sides[4] = {}, others = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            if (shot.Pixel(x, y) != kWhite) continue;
            const bool inX = x >= b.left - 1 && x <= b.right + 1, inY = y >= b.top - 1 && y <= b.bottom + 1;
            const bool left = std::abs(x - b.left) <= 1 && inY, right = std::abs(x - b.right) <= 1 && inY;
            const bool top = std::abs(y - b.top) <= 1 && inX, bottom = std::abs(y - b.bottom) <= 1 && inX;
            sides[0] += left, sides[1] += top, sides[2] += right, sides[3] += bottom;
            others += !(left || top || right || bottom);
        }
    for (int side : sides) EXPECT_GT(side, 4);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(shot.Pixel(int((b.left + b.right) / 2), int((b.top + b.bottom) / 2)), kBlack) << "the inside stays";
}
