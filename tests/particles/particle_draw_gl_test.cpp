// Particle drawing on a real context: the built-in shape quads, the draw
// order of an emitter, and the blend states left as they were.
#include <gtest/gtest.h>

#include <cstring>
#include "runtime/core/image_store.h"

#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "tests/particles/particle_fixture.h"
#include "tests/support/gl_pixel_fixture.h"

namespace parttest {
namespace {

// The tests put particles into m_ps, or into systems of their own, draw them on a real GL context
// and check single pixels read back from it. Square makes particles of one fixed size and colour,
// so the colour at each probed pixel can be worked out beforehand.
class ParticleDraw : public Particles {
protected:
    // The context starts before any texture is made. A fatal failure inside Start only leaves
    // Start itself, so HasFatalFailure has to be asked before going on.
    void SetUp() override {
        Particles::SetUp();
        m_gl.Start();
        if (HasFatalFailure()) return;
        RomDisk::Init(g_RomDisk);  // as the start-up does
        Part_CreateTextures();
        m_ps = ParticleSystem_Create(-1, true, -1);
    }
    // Undoes the set-up in reverse. The flush comes first, so that batched quads go out while the
    // context is still there.
    void TearDown() override {
        Graphics::Flush();
        FINALIZE_Particle_Main();
        m_gl.Stop();
        Particles::TearDown();
    }
    // A square particle type of `size` (1: 64 pixels) in `colour`.
    static int Square(float size, uint32_t colour, bool additive = false) {
        const int t = ParticleType_Create();
        ParticleType_Shape(t, 2);
        // Minimum and maximum are equal and nothing is added over time, so no chance enters the
        // size: 0.25 gives 16 pixels.
        ParticleType_Size(t, size, size, 0, 0);
        // Red is in the low byte: 0x0000FF is red, 0x00FF00 green.
        ParticleType_Color1(t, colour);
        ParticleType_Blend(t, additive);
        return t;
    }
    kvtest::GLPixelContext m_gl;
    int m_ps = -1;
};

TEST_F(ParticleDraw, ShapeQuadsCentredOnWholePixels) {
    ASSERT_NE(g_ParticleTextures[2], nullptr);
    ASSERT_NE(g_pFlatTexture, nullptr);
    // The 16-pixel quad around 32 spans about 24 to 40. The probe at 26 lies inside, those at 45
    // and 19 outside.
    ParticleSystem_Particles_Create(m_ps, 32.7f, 32, Square(0.25f, 0x0000FF), 1);
    ParticleSystem_Draw(m_ps, 0xFFFFFF, 1);
    const kvtest::SImage image = m_gl.ReadBack();
    EXPECT_EQ(image.Pixel(32, 32), kvtest::kRed);
    EXPECT_EQ(image.Pixel(26, 26), kvtest::kRed);
    EXPECT_EQ(image.Pixel(45, 32), kvtest::kBlack);
    EXPECT_EQ(image.Pixel(32, 19), kvtest::kBlack);
    // A shape outside 0-13 and no sprite draws nothing.
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    const int none = Square(0.25f, 0x00FF00);
    ParticleType_Shape(none, 14);
    // Without this the red particle from above would be drawn again at the probed pixel.
    ParticleSystem_Particles_Clear(m_ps);
    ParticleSystem_Particles_Create(m_ps, 32, 32, none, 1);
    ParticleSystem_Draw(m_ps, 0xFFFFFF, 1);
    EXPECT_EQ(m_gl.ReadBack().Pixel(32, 32), kvtest::kBlack);
}

TEST_F(ParticleDraw, OldToNewPutsTheNewestOnTop) {
    ParticleSystem_Particles_Create(m_ps, 32, 32, Square(0.25f, 0x0000FF), 1);
    ParticleSystem_Particles_Create(m_ps, 32, 32, Square(0.25f, 0x00FF00), 1);
    ParticleSystem_Draw(m_ps, 0xFFFFFF, 1);
    EXPECT_EQ(m_gl.ReadBack().Pixel(32, 32), kvtest::kGreen);
    // Nothing is cleared between the draws. The particles are opaque, so whichever is drawn last
    // hides the earlier picture.
    ParticleSystem_DrawOrder(m_ps, false);
    ParticleSystem_Draw(m_ps, 0xFFFFFF, 1);
    EXPECT_EQ(m_gl.ReadBack().Pixel(32, 32), kvtest::kRed);
    // The system's colour and the caller's multiply in.
    ParticleSystem_Color(m_ps, 0x00FFFF, 1);
    // Yellow times red leaves only the red channel: the red particle on top stays red, and the
    // green one beneath it turns black.
    ParticleSystem_Draw(m_ps, 0x0000FF, 1);
    EXPECT_EQ(m_gl.ReadBack().Pixel(32, 32), kvtest::kRed);
}

TEST_F(ParticleDraw, AdditiveParticlesLeaveTheBlendStates) {
    const uint32_t before[4] = {g_States.GetRenderState(eRS_SrcBlend), g_States.GetRenderState(eRS_DestBlend),
                                g_States.GetRenderState(eRS_SrcBlendAlpha),
                                g_States.GetRenderState(eRS_DestBlendAlpha)};
    const int add = Square(0.25f, 0x000080, true), plain = Square(0.25f, 0x000080);
    ParticleSystem_Particles_Create(m_ps, 32, 32, add, 1);
    ParticleSystem_Particles_Create(m_ps, 10, 10, plain, 1);
    // The plain particle sits between two additive ones, so the draw has to switch blending both
    // ways and ends on an additive particle.
    ParticleSystem_Particles_Create(m_ps, 32, 32, add, 1);
    ParticleSystem_Draw(m_ps, 0xFFFFFF, 1);
    EXPECT_EQ(g_States.GetRenderState(eRS_SrcBlend), before[0]);
    EXPECT_EQ(g_States.GetRenderState(eRS_DestBlend), before[1]);
    EXPECT_EQ(g_States.GetRenderState(eRS_SrcBlendAlpha), before[2]);
    EXPECT_EQ(g_States.GetRenderState(eRS_DestBlendAlpha), before[3]);
    // Two additive halves of red add up to (nearly) full red.
    const kvtest::SImage image = m_gl.ReadBack();
    // 0x80 + 0x80 is 256, which clamps to 255; one step is allowed for rounding.
    EXPECT_GE(image.At(32, 32)[0], 0xFE);
    EXPECT_EQ(image.At(10, 10)[0], 0x80);
}

TEST_F(ParticleDraw, DepthQueriesAndDrawsCoverTheAutomaticallyDrawnSystemsOnly) {
    const int mid = ParticleSystem_Create(-1, true, -1), off = ParticleSystem_Create(-1, true, -1);
    ParticleSystem_Depth(m_ps, -5);
    ParticleSystem_Depth(mid, 20);
    ParticleSystem_Depth(off, 50);
    ParticleSystem_AutomaticDraw(off, false);
    // The system at 50 is not drawn automatically, so 20 is the largest depth.
    EXPECT_FLOAT_EQ(ParticleSystem_LargestDepth(), 20);
    EXPECT_FLOAT_EQ(ParticleSystem_NextDepth(20), -5);
    // The next depth is the nearest one below the argument; -1e9 says that none is left.
    EXPECT_FLOAT_EQ(ParticleSystem_NextDepth(-5), -1e9f);
    ParticleSystem_Particles_Create(mid, 32, 32, Square(0.25f, 0x0000FF), 1);
    ParticleSystem_Particles_Create(off, 10, 10, Square(0.25f, 0x00FF00), 1);
    // Depths match within a small tolerance: 20.005 still draws the system at 20.
    ParticleSystem_DrawDepth(20.005f);
    // Only the system left out of automatic drawing lies at 50, so this adds nothing.
    ParticleSystem_DrawDepth(50);
    ParticleSystem_AutoDraw(off);
    kvtest::SImage image = m_gl.ReadBack();
    EXPECT_EQ(image.Pixel(32, 32), kvtest::kRed);
    EXPECT_EQ(image.Pixel(10, 10), kvtest::kBlack) << "a system drawn by hand is left out";
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    ParticleSystem_Color(mid, 0x00FF00, 1);
    ParticleSystem_AutoDraw(mid);
    EXPECT_EQ(m_gl.ReadBack().Pixel(32, 32), kvtest::kBlack) << "green times red";
    ParticleSystem_Color(mid, 0xFFFFFF, 1);
    ParticleSystem_AutoDraw(mid);
    EXPECT_EQ(m_gl.ReadBack().Pixel(32, 32), kvtest::kRed);
}

TEST_F(ParticleDraw, LayerElementsAndDrawitKeepTheWorldMatrix) {
    Start();
    rooms::CLayer* layer = rooms::CLayerManager::GetLayerFromName(rooms::Run_Room, "Effects");
    // A system made on a layer gets an element there, found below through its elementId.
    const int ps = ParticleSystem_Create(layer->m_id, false, -1);
    ParticleSystem_Particles_Create(ps, 16, 16, Square(0.25f, 0xFFFFFF), 1);
    ParticleSystem_Position(ps, 16, 16);  // drawn at 32, 32: the offset of its position
    ParticleSystem_Update(ps);            // the system's matrix
    auto* e = static_cast<rooms::CLayerParticleElement*>(
        rooms::CLayerManager::GetElementFromID(rooms::Run_Room, g_particleSystemManager.Get(ps)->elementId));
    ASSERT_NE(e, nullptr);
    // Green times the white particle gives green, which shows that the element's blend is applied.
    e->m_imageBlend = 0x00FF00;
    float before[16], after[16];
    Graphics::GetMatrix(eMT_World, before);
    ParticleSystem_DrawElement(e);
    Graphics::GetMatrix(eMT_World, after);
    // Compared byte for byte: the matrix must be put back exactly, not merely closely.
    EXPECT_EQ(0, std::memcmp(before, after, sizeof before));
    EXPECT_EQ(m_gl.ReadBack().Pixel(32, 32), kvtest::kGreen);
    // Automatic draw off: the layer leaves it out, drawit still draws it.
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    ParticleSystem_AutomaticDraw(ps, false);
    ParticleSystem_DrawElement(e);
    EXPECT_EQ(m_gl.ReadBack().Pixel(32, 32), kvtest::kBlack);
    Call("part_system_drawit", {ps});
    Graphics::GetMatrix(eMT_World, after);
    EXPECT_EQ(0, std::memcmp(before, after, sizeof before));
    // White, not green: drawit does not apply the element's blend.
    EXPECT_EQ(m_gl.ReadBack().Pixel(32, 32), kvtest::kWhite);
}

}  // namespace
}  // namespace parttest
