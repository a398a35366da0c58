// Drawing particles on a real context: which particles are drawn, their own
// colours, the tinted, scaled and turned form, the corner marks of the
// vertices, and runs longer than one batch, pixel-checked.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/physics/physics_fixture.h"
#include "tests/support/gl_pixel_fixture.h"

using phystest::At;
using phystest::V;

namespace {

constexpr float kScale = 0.1f;

class PhysicsParticlesDraw : public phystest::Physics {
protected:
    void SetUp() override {
        Physics::SetUp();
        m_gl.Start();
        if (HasFatalFailure()) return;
        Start(At("ob_lone", 0, 0));
        m_self = Inst(100001);
        // A white frame of 4 x 2 pixels, origin at its centre.
        std::vector<uint32_t> pixels(4 * 2, 0xFFFFFFFFu);
        const int page = GR_Texture_Create_And_Fill(4, 2, pixels.data(), uint32_t(pixels.size() * 4), 6, 0);
        ASSERT_GE(page, 0);
        m_entry = VXTPageEntry{0, 0, 4, 2, 0, 0, 4, 2, 4, 2, int16_t(page)};
        m_pointer = &m_entry;
        m_sprite.m_pName = "particle";
        m_sprite.m_width = 4;
        m_sprite.m_height = 2;
        m_sprite.m_xOrigin = 2;
        m_sprite.m_yOrigin = 1;
        m_sprite.m_numFrames = 1;
        m_sprite.m_numTPE = 1;
        m_sprite.m_ppTPE = &m_pointer;
        Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    }
    void TearDown() override {
        m_sprite.m_ppTPE = nullptr;
        m_sprite.m_numTPE = 0;
        m_gl.Stop();
        Physics::TearDown();
    }
    int Particle(uint32_t flags, float x, float y, uint32_t colour, int category = 0, float alpha = 1) {
        return World()->CreateParticle(flags, x, y, 0, 0, colour, alpha, category);
    }
    kvtest::GLPixelContext m_gl;
    CInstance* m_self = nullptr;
    VXTPageEntry m_entry{};
    VXTPageEntry* m_pointer = nullptr;
    CSprite m_sprite;
};

}  // namespace

TEST_F(PhysicsParticlesDraw, TypeFlagsAndCategoriesChooseParticlesInTheirOwnColours) {
    Particle(0, 10, 10, 0x0000FF);
    Particle(0, 30, 10, 0x00FF00, 4);
    Particle(kParticleViscous, 50, 50, 0xFF0000);
    World()->DrawParticles(0, 0, &m_sprite, 0);
    kvtest::SImage image = m_gl.ReadBack();
    // The 4 x 2 quad about each particle: x - 2 .. x + 2, y - 1 .. y + 1.
    EXPECT_EQ(image.Pixel(8, 9), kvtest::kRed);
    EXPECT_EQ(image.Pixel(11, 10), kvtest::kRed);
    EXPECT_EQ(image.Pixel(12, 10), kvtest::kBlack);
    EXPECT_EQ(image.Pixel(10, 11), kvtest::kBlack);
    EXPECT_EQ(image.Pixel(30, 10), kvtest::kGreen);
    EXPECT_EQ(image.Pixel(50, 50), kvtest::kBlack) << "flags 0 draws only plain particles";

    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    World()->DrawParticles(kParticleViscous, 4, &m_sprite, -3);  // any frame number wraps to the one frame
    image = m_gl.ReadBack();
    EXPECT_EQ(image.Pixel(10, 10), kvtest::kBlack) << "another category";
    EXPECT_EQ(image.Pixel(30, 10), kvtest::kGreen);
    EXPECT_EQ(image.Pixel(50, 50), kvtest::kBlack);
    World()->DrawParticles(kParticleViscous, 0, &m_sprite, 0);
    EXPECT_EQ(m_gl.ReadBack().Pixel(50, 50), kvtest::kBlue);

    // Through the built-in, with a sprite that does not exist: nothing.
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    Call(m_self, "physics_particle_draw", {0, 0, 9999, 0});
    EXPECT_EQ(m_gl.ReadBack().Pixel(10, 10), kvtest::kBlack);
    m_sprite.m_numFrames = 0;
    World()->DrawParticles(0, 0, &m_sprite, 0);
    EXPECT_EQ(m_gl.ReadBack().Pixel(10, 10), kvtest::kBlack) << "no frames, nothing";
}

TEST_F(PhysicsParticlesDraw, TheExtendedFormTintsScalesAndTurns) {
    Particle(0, 32, 32, 0x0000FF);
    // Scale 2 x 3: 8 x 6 pixels, in the tint (green) instead of the particle's red.
    World()->DrawParticlesExt(0, 0, &m_sprite, 0, 2, 3, 0, 0x00FF00, 1);
    kvtest::SImage image = m_gl.ReadBack();
    EXPECT_EQ(image.Pixel(28, 29), kvtest::kGreen);
    EXPECT_EQ(image.Pixel(35, 34), kvtest::kGreen);
    EXPECT_EQ(image.Pixel(36, 32), kvtest::kBlack);
    EXPECT_EQ(image.Pixel(32, 35), kvtest::kBlack);
    // The built-in, with the game's sprite 0 (a 16 x 16 box): something is drawn.
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    Call(m_self, "physics_particle_draw_ext", {0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1});
    image = m_gl.ReadBack();
    int lit = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) lit += image.Pixel(x, y) != kvtest::kBlack;
    EXPECT_GE(lit, 100);
    // Turned 90 degrees anticlockwise: 6 wide, 8 high.
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    World()->DrawParticlesExt(0, 0, &m_sprite, 0, 2, 3, 90.0f * 3.1415927f / 180.0f, 0xFF0000, 1);
    image = m_gl.ReadBack();
    EXPECT_EQ(image.Pixel(29, 28), kvtest::kBlue);
    EXPECT_EQ(image.Pixel(34, 35), kvtest::kBlue);
    EXPECT_EQ(image.Pixel(32, 36), kvtest::kBlack);
    EXPECT_EQ(image.Pixel(36, 32), kvtest::kBlack);
    // Half alpha: half the tint over black.
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    World()->DrawParticlesExt(0, 0, &m_sprite, 0, 1, 1, 0, 0xFFFFFF, 0.5f);
    const uint32_t half = m_gl.ReadBack().Pixel(32, 32);
    EXPECT_NEAR(int(half & 0xFF), 128, 2);
}

TEST_F(PhysicsParticlesDraw, CornersAreMarkedWhenTheGraphicsLayerAsks) {
    Particle(0, 20, 20, 0x804020, 0, 0.5f);
    Graphics::Flush();
    g_MarkVerts = true;
    World()->DrawParticles(0, 0, &m_sprite, 0);
    g_MarkVerts = false;
    ASSERT_EQ(g_CurrentVertexCount, 6);
    struct SVertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    const auto* v = reinterpret_cast<const SVertex*>(SrcVerts);
    const uint32_t base = 0x7F804020u & ~0x10001u;
    // Top-left 0, top-right 1, bottom-right 2 (twice), bottom-left 3, top-left.
    const uint32_t want[6] = {base, base | 1, base | 0x10000, base | 0x10000, base | 0x10001, base};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].colour, want[i]) << i;
    EXPECT_EQ(v[0].x, 18.0f);
    EXPECT_EQ(v[0].y, 19.0f);
    EXPECT_EQ(v[2].x, 22.0f);
    EXPECT_EQ(v[2].y, 21.0f);
    Graphics::ResetVBuffers();
}

TEST_F(PhysicsParticlesDraw, RunsLongerThanOneBatch) {
    // 3,000 quads are 18,000 vertices: more than one batch holds.
    for (int i = 0; i < 2999; ++i) Particle(0, 5, 5, 0xFFFFFF);
    Particle(0, 40, 40, 0x00FF00);
    Graphics::Flush();
    World()->DrawParticles(0, 0, &m_sprite, 0);
    // Reserved in runs of whole quads (at most 16,380 vertices a run), none lost.
    EXPECT_EQ(g_CurrentVertexCount, 3000 * 6);
    Graphics::Flush();
    const kvtest::SImage image = m_gl.ReadBack();
    EXPECT_EQ(image.Pixel(40, 40), kvtest::kGreen) << "the last particle, in the second batch";
    EXPECT_EQ(image.Pixel(5, 5), kvtest::kWhite);
}
