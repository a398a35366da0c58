// Debug drawing on a real context: the library's drawing of the world in
// its colours through the world's renderer (shapes, centres of mass, the
// flag mapping) and one body's outline in the draw colour, pixel-checked.
#include <gtest/gtest.h>

#include "runtime/gfx/primitives.h"
#include "tests/physics/physics_fixture.h"
#include "tests/support/gl_pixel_fixture.h"

using phystest::At;
using phystest::V;

namespace {

// The library's colour of a static body, (0.5, 0.9, 0.5), as the bytes 128, 230, 128.
constexpr uint32_t kStaticFill = 0xFF80E680u;

class PhysicsDebugDraw : public phystest::Physics {
protected:
    void SetUp() override {
        Physics::SetUp();
        m_gl.Start();
        if (HasFatalFailure()) return;
        Start(At("ob_ground", 32, 32));
        m_ground = Inst(100001);
        VXKVL_draw_set_colour(0xFFFFFF);
    }
    void TearDown() override {
        m_gl.Stop();
        Physics::TearDown();
    }
    kvtest::GLPixelContext m_gl;
    CInstance* m_ground = nullptr;
};

}  // namespace

TEST_F(PhysicsDebugDraw, ShapesInTheLibrarysColoursAtAnyScale) {
    for (float scale : {0.1f, 0.02f}) {
        SCOPED_TRACE(scale);
        Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
        Physics_DeleteInstanceObject(m_ground);
        World()->SetScale(scale);
        Bind(m_ground, Box(m_ground, 16, 8, 0));
        const uint32_t colour = GR_Draw_Get_Color();
        Call(m_ground, "physics_world_draw_debug", {1});
        EXPECT_EQ(GR_Draw_Get_Color(), colour) << "the draw colour is kept";
        const kvtest::SImage image = m_gl.ReadBack();
        // Two filled triangles covering 32 x 16 pixels about the body.
        for (auto [x, y] :
             {std::pair{17, 25}, std::pair{46, 25}, std::pair{17, 38}, std::pair{46, 38}, std::pair{32, 32}})
            EXPECT_EQ(image.Pixel(x, y), kStaticFill) << x << ", " << y;
        for (auto [x, y] : {std::pair{14, 32}, std::pair{50, 32}, std::pair{32, 22}, std::pair{32, 42}})
            EXPECT_EQ(image.Pixel(x, y), kvtest::kBlack) << x << ", " << y;
    }
}

TEST_F(PhysicsDebugDraw, FlagsChooseWhatIsDrawn) {
    Bind(m_ground, Box(m_ground, 16, 8, 0));
    // 16, 32 and 64 draw nothing.
    for (int flags : {16, 32, 64}) {
        Call(m_ground, "physics_world_draw_debug", {flags});
        const kvtest::SImage image = m_gl.ReadBack();
        EXPECT_EQ(image.Pixel(32, 32), kvtest::kBlack) << flags;
    }
    // 4: the centre of mass, 0.4 metres (4 pixels) red along x and blue along y.
    Call(m_ground, "physics_world_draw_debug", {4});
    const kvtest::SImage image = m_gl.ReadBack();
    EXPECT_EQ(image.Pixel(34, 32), kvtest::kRed);
    // A line on a pixel boundary lands on one of the two columns beside it.
    EXPECT_TRUE(image.Pixel(32, 34) == kvtest::kBlue || image.Pixel(31, 34) == kvtest::kBlue);
    EXPECT_EQ(image.Pixel(38, 32), kvtest::kBlack) << "no longer than 4 pixels";
}

TEST_F(PhysicsDebugDraw, OneBodyInTheDrawColour) {
    Bind(m_ground, Box(m_ground, 16, 8, 0));
    VXKVL_draw_set_colour(0x00FF00);
    Call(m_ground, "physics_draw_debug");
    const kvtest::SImage image = m_gl.ReadBack();
    EXPECT_EQ(image.Pixel(32, 32), kvtest::kBlack) << "an outline";
    int green = 0;
    for (int x = 0; x < 64; ++x) green += image.Pixel(x, 24) == kvtest::kGreen;
    EXPECT_GE(green, 30) << "the top edge";
    EXPECT_EQ(CPhysicsDebugRender::TranslateColour(b2Color(0.5f, 0.9f, 0.0f)), 0x00E680u);
}

TEST_F(PhysicsDebugDraw, OneBodysJointsInTheDrawColour) {
    LeaveRoom();
    Start(At("ob_ground", 32, 32) + "," + At("ob_ball", 48, 48));
    m_ground = Inst(100001);
    CInstance* ball = Inst(100002);
    Bind(m_ground, Box(m_ground, 16, 8, 0));
    Bind(ball, Circle(ball, 2, 0));
    // A hinge: a cross of 2-pixel arms at its anchor; a rod: a line between
    // its anchors; a rope: nothing.
    Call(m_ground, "physics_joint_revolute_create", {-1, 100002, 8, 52, 0, 0, 0, 0, 0, 0, 0});
    Call(m_ground, "physics_joint_distance_create", {-1, 100002, 4, 10, 60, 10, 0});
    Call(m_ground, "physics_joint_rope_create", {-1, 100002, 4, 58, 60, 58, 80, 0});
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    VXKVL_draw_set_colour(0x00FF00);
    Call(m_ground, "physics_draw_debug");
    const kvtest::SImage image = m_gl.ReadBack();
    int rod = 0, rope = 0;
    for (int x = 0; x < 64; ++x) {
        rod += image.Pixel(x, 10) == kvtest::kGreen || image.Pixel(x, 9) == kvtest::kGreen;
        rope += image.Pixel(x, 58) == kvtest::kGreen || image.Pixel(x, 57) == kvtest::kGreen;
    }
    EXPECT_GE(rod, 50) << "the rod";
    EXPECT_EQ(rope, 0) << "no rope";
    int cross = 0;
    for (int y = 49; y <= 55; ++y)
        for (int x = 5; x <= 11; ++x) cross += image.Pixel(x, y) == kvtest::kGreen;
    EXPECT_GE(cross, 4) << "the hinge's cross";
    EXPECT_EQ(image.Pixel(14, 52), kvtest::kBlack) << "arms of 2 pixels";

    // Flag 2: the library draws the joints in its own colours, the rod among them.
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    Call(m_ground, "physics_world_draw_debug", {2});
    const kvtest::SImage joints = m_gl.ReadBack();
    int lit = 0;
    for (int x = 8; x < 56; ++x) lit += joints.Pixel(x, 10) != kvtest::kBlack || joints.Pixel(x, 9) != kvtest::kBlack;
    EXPECT_GE(lit, 40);
    EXPECT_EQ(joints.Pixel(32, 32), kvtest::kBlack) << "no shapes";
}

TEST_F(PhysicsDebugDraw, ParticleOutlinesInTheirOwnColoursAtTheDrawAlpha) {
    World()->SetScale(0.1f);
    CPhysicsDebugRender render(World());
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    VXKVL_draw_set_colour(0xFFFFFF);
    const uint32_t colour = GR_Draw_Get_Color();
    const float alpha = GR_Draw_Get_Alpha();
    // Red and green particles whose own alpha bytes are 0: the draw alpha is used.
    const b2Vec2 centres[2] = {b2Vec2(1.6f, 3.2f), b2Vec2(4.8f, 3.2f)};
    SParticleColour colours[2];
    colours[0].r = 255;
    colours[1].g = 255;
    render.DrawParticles(centres, 0.4f, colours, 2);
    EXPECT_EQ(GR_Draw_Get_Color(), colour);
    EXPECT_EQ(GR_Draw_Get_Alpha(), alpha);
    const kvtest::SImage image = m_gl.ReadBack();
    int red = 0, green = 0;
    for (int y = 26; y <= 38; ++y)
        for (int x = 10; x <= 54; ++x) {
            red += x < 32 && image.Pixel(x, y) == kvtest::kRed;
            green += x > 32 && image.Pixel(x, y) == kvtest::kGreen;
        }
    EXPECT_GE(red, 8) << "a red ring of 4 pixels about (16, 32)";
    EXPECT_GE(green, 8) << "a green ring about (48, 32)";
    EXPECT_EQ(image.Pixel(16, 32), kvtest::kBlack) << "outlines";
    EXPECT_EQ(image.Pixel(48, 32), kvtest::kBlack);
    EXPECT_EQ(image.Pixel(16, 24), kvtest::kBlack) << "radius 4, not more";
}
