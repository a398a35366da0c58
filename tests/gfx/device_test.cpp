// The device layer's setters, views, region, extents and frustum over a
// no-op GL table.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "runtime/gfx/device.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/gfx_noop_fixture.h"

namespace {

using Device = kvtest::GfxNoOpFixture;

// Fog distances sit in the state table as uint32_t, so a float has to be turned into its bits
// before it can be compared there. Comparing bits also tells -0.0f from 0.0f, which EXPECT_EQ on
// two floats would treat as equal.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Fixes the order of g_roomExtents as left, top, right, bottom. The tolerance leaves room for
// float rounding in the turned cases.
void ExpectExtents(float left, float top, float right, float bottom) {
    EXPECT_NEAR(g_roomExtents[0], left, 1e-3);
    EXPECT_NEAR(g_roomExtents[1], top, 1e-3);
    EXPECT_NEAR(g_roomExtents[2], right, 1e-3);
    EXPECT_NEAR(g_roomExtents[3], bottom, 1e-3);
}

TEST_F(Device, BlendPresets) {
    struct Case {
        int mode;
        uint32_t src, dest;
    };
    // Set to 1 beforehand so that the last check would catch a preset that switches separate alpha
    // off.
    g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 1);
    // Mode 0 comes after mode 3, so its pair 5 and 6 has to be written over 1 and 4 and cannot
    // just be a leftover default. Mode 7 has no pair of its own and ends with the same one as mode
    // 0.
    for (const Case& c : {Case{1, 5, 2}, Case{2, 5, 4}, Case{3, 1, 4}, Case{0, 5, 6}, Case{7, 5, 6}}) {
        GR_D3D_Set_Blend(c.mode);
        EXPECT_EQ(g_States.GetRenderState(eRS_SrcBlend), c.src) << c.mode;
        EXPECT_EQ(g_States.GetRenderState(eRS_SrcBlendAlpha), c.src) << c.mode;
        EXPECT_EQ(g_States.GetRenderState(eRS_DestBlend), c.dest) << c.mode;
        EXPECT_EQ(g_States.GetRenderState(eRS_DestBlendAlpha), c.dest) << c.mode;
    }
    EXPECT_EQ(g_States.GetRenderState(eRS_SeparateAlphaBlendEnable), 1u);
}

TEST_F(Device, FogIsPerPixelHere) {
    kvtest::GLCallLog log;
    // The colour's top byte is forced to FF while the rest is kept in order, so 0x12345678 is
    // stored as 0xFF345678. The integer distances are stored as float bits.
    GR_D3D_Set_Fog(true, 0x12345678, 10, 300);
    EXPECT_TRUE(log.Calls().empty()) << "setters only record";
    EXPECT_EQ(g_States.GetRenderState(eRS_FogEnable), 1u);
    EXPECT_EQ(g_States.GetRenderState(eRS_FogTableMode), 3u);
    EXPECT_EQ(g_States.GetRenderState(eRS_FogColor), 0xFF345678u);
    EXPECT_EQ(g_States.GetRenderState(eRS_FogStart), Bits(10.0f));
    EXPECT_EQ(g_States.GetRenderState(eRS_FogEnd), Bits(300.0f));
    EXPECT_EQ(g_States.GetRenderState(eRS_RangeFogEnable), 0u);
    EXPECT_EQ(g_States.GetRenderState(eRS_FogVertexMode), 3u) << "unchanged default";
    // The distances differ from the first call's on purpose: a start still at 10 shows that
    // turning fog off leaves the stored range alone.
    GR_D3D_Set_Fog(false, 0, -5, 5);
    EXPECT_EQ(g_States.GetRenderState(eRS_FogEnable), 0u);
    EXPECT_EQ(g_States.GetRenderState(eRS_FogStart), Bits(10.0f)) << "off touches nothing else";
}

TEST_F(Device, SamplerSettersCoverStagesZeroToSeven) {
    GR_D3D_Set_Texture_Interpolation(false);
    GR_D3D_Set_Texture_Repeat(true);
    for (int stage = 0; stage < 8; ++stage) {
        EXPECT_EQ(g_States.GetSamplerState(stage, eSamp_MinFilter), 0u) << stage;
        EXPECT_EQ(g_States.GetSamplerState(stage, eSamp_AddressV), 0u) << stage;
    }
    EXPECT_FALSE(GR_D3D_Get_Texture_Interpolation());
    EXPECT_TRUE(GR_D3D_Get_Texture_Repeat());
    // Changes stage 3 only. The setter without a stage wrote all eight stages, so stage 4 still
    // repeats afterwards.
    GR_D3D_Set_Texture_Repeat_Ext(3, false);
    GR_D3D_Set_Texture_Interpolation_Ext(8, true);  // ignored
    EXPECT_FALSE(GR_D3D_Get_Texture_Repeat_Ext(3));
    EXPECT_TRUE(GR_D3D_Get_Texture_Repeat_Ext(4));
    // Repeat was turned on for stages 0 to 7, yet stage 8 reads false: a stage out of range gives
    // false and not some neighbour's value.
    EXPECT_FALSE(GR_D3D_Get_Texture_Repeat_Ext(8));
    GR_D3D_Set_Alpha_Test_Ref(40);
    GR_D3D_Set_Alpha_Test_Func(6);
    EXPECT_EQ(GR_D3D_Get_Alpha_Test_Ref(), 40u);
    EXPECT_EQ(GR_D3D_Get_Alpha_Test_Func(), 6u);
    // Setting the reference and the function does not turn the alpha test on; that is a state of
    // its own.
    EXPECT_FALSE(GR_D3D_Get_Alpha_Test_Enable());
    GR_D3D_Set_Culling(true);
    GR_D3D_Set_Shading(false);
    GR_D3D_Set_Lighting(true);
    EXPECT_EQ(g_States.GetRenderState(eRS_CullMode), 2u);
    EXPECT_EQ(g_States.GetRenderState(eRS_ShadeMode), 1u);
    EXPECT_EQ(g_States.GetRenderState(eRS_Lighting), 1u);
}

TEST_F(Device, RegionClampsToTheDisplayAndIgnoresItsOwnSize) {
    g_DisplayWidth = 200, g_DisplayHeight = 150;
    // Differs from the size asked for below, because asking for the current size returns early and
    // would test nothing.
    region_width = 10, region_height = 10;
    {
        kvtest::GLCallLog log;
        // Only the width is over the limit: 500 is cut to the display's 200, while 100 stays since
        // it is below 150.
        GR_D3D_Set_Region(500, 100);
        EXPECT_EQ(region_width, 200);
        EXPECT_EQ(region_height, 100);
        // glViewport counts y from the bottom of the window, so a region 100 high at the top
        // starts at the window height minus 100.
        EXPECT_EQ(log.Last("glViewport"), (std::vector<double>{0, double(GR_Window_Get_Height() - 100), 200, 100}));
        EXPECT_EQ(g_ViewPortW, 200);
        // An unturned area is widened by 0.999 on each side, so 0 to 200 becomes -0.999 to
        // 200.999.
        ExpectExtents(-0.999f, -0.999f, 200.999f, 100.999f);
    }
    // A marker no real view area would have. If the second call rebuilt the view, it would be
    // overwritten with 200.
    g_ViewAreaW = -1;
    kvtest::GLCallLog log;
    GR_D3D_Set_Region(200, 100);
    EXPECT_TRUE(log.Calls().empty()) << "the current size does nothing";
    EXPECT_EQ(g_ViewAreaW, -1.0f);
    // The display size is global, so it is set to a common size again before other tests run.
    g_DisplayWidth = 1024, g_DisplayHeight = 768;
}

TEST_F(Device, ViewAreaExtents) {
    // An angle this small counts as unturned, so the box keeps its margins: 10 - 0.999 = 9.001 on
    // the left and 10 + 100 + 0.999 = 110.999 on the right.
    GR_D3D_Set_View_Area(10, 20, 100, 50, 0.0005f);
    ExpectExtents(9.001f, 19.001f, 110.999f, 70.999f);
    // A quarter turn about the centre (100, 50) swaps the sides: the box is 100 wide and 200 high,
    // so x runs from 50 to 150 and y from -50 to 150. A turned box gets no margins.
    GR_D3D_Set_View_Area(0, 0, 200, 100, 90);
    ExpectExtents(50, -50, 150, 150);
    EXPECT_EQ(g_ViewAreaA, 90.0f);
    SetViewExtents(0, 0, 100, 100, 45);
    // Half the diagonal of the square, about 70.71. At 45 degrees the corners point along the
    // axes, so the box reaches that far from the centre (50, 50) each way.
    const float half = 100 * std::sqrt(2.0f) / 2;
    ExpectExtents(50 - half, 50 - half, 50 + half, 50 + half);
}

// The view matrix of a view area is the look-at of its centre with the
// turned up vector, bit for bit, unturned (either zero) and turned alike.
TEST_F(Device, ViewAreaMatricesLookAtTheCentreWithTheTurnedUpVector) {
    // The tiny and signed zero angles are there for the bit comparison: a shortcut for unturned
    // views must give the same signs and tiny values as the full calculation.
    for (float angle : {0.0f, -0.0f, 1e-30f, -1e-30f, 45.0f, 90.0f, 180.0f}) {
        GR_D3D_Set_View_Area(10, 20, 300, 200, angle);
        const float turn = -angle * 0.017453292f;
        vxMatrix expected{};
        // The centre is 10 + 300 / 2 = 160 and 20 + 200 / 2 = 120. The eye stands 16000 in front
        // of the z = 0 plane, halfway through a depth range that ends at 32000.
        vxMatrix::LookAtLH(expected, {160, 120, -16000}, {160, 120, 0}, {std::sin(turn), std::cos(turn), 0});
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(Bits(Graphics::m_CurrentMatrix[eMT_View].m[i]), Bits(expected.m[i])) << angle << " " << i;
    }
}

TEST_F(Device, ProjectionHeightFollowsTheTarget) {
    GR_D3D_Set_View_Area(0, 0, 64, 100, 0);
    EXPECT_FLOAT_EQ(Graphics::m_CurrentMatrix[eMT_Projection].m[5], 2.0f / -100);
    EXPECT_TRUE(g_ProjIsOrtho);
    EXPECT_EQ(g_ProjFar, 32000.0f);
    // -1 means a surface is the target. The same view area then gets a positive height, 2 / 100,
    // where the window got 2 / -100, so the picture is not flipped on a surface.
    g_RenderTargetActive = -1;
    GR_D3D_Set_View_Area(0, 0, 64, 100, 0);
    EXPECT_FLOAT_EQ(Graphics::m_CurrentMatrix[eMT_Projection].m[5], 2.0f / 100);
}

TEST_F(Device, ViewExtentsFromMatricesRecoverTheViewArea) {
    for (float angle : {0.0f, 30.0f, 200.0f}) {
        GR_D3D_Set_View_Area(40, 60, 320, 240, angle);
        const vxMatrix view = Graphics::m_CurrentMatrix[eMT_View], proj = Graphics::m_CurrentMatrix[eMT_Projection];
        // Wipes what GR_D3D_Set_View_Area recorded, so the values checked below can only have come
        // from the two matrices.
        g_ViewAreaX = g_ViewAreaY = g_ViewAreaW = g_ViewAreaH = g_ViewAreaA = 0;
        UpdateViewExtents(view, proj);
        EXPECT_NEAR(g_ViewAreaX, 40, 0.01) << angle;
        EXPECT_NEAR(g_ViewAreaY, 60, 0.01) << angle;
        EXPECT_NEAR(g_ViewAreaW, 320, 0.01) << angle;
        EXPECT_NEAR(g_ViewAreaH, 240, 0.01) << angle;
        // The angle is read from the view's y axis, which the window's
        // projection turns to point down the screen: 180 - angle.
        EXPECT_NEAR(g_ViewAreaA, std::fmod(540.0f - angle, 360.0f), 0.01) << angle;
        // A turned view's bounding box is the same either way round (an
        // unturned one reads as 180 and loses its margins).
        if (angle == 0) continue;
        // Copied because SetViewExtents overwrites the array. It is given the angle itself, while
        // the matrices gave 180 - angle: 30 and 150 degrees differ only in the sign of the cosine,
        // so the box is the same.
        const float extents[4] = {g_roomExtents[0], g_roomExtents[1], g_roomExtents[2], g_roomExtents[3]};
        SetViewExtents(40, 60, 320, 240, angle);
        ExpectExtents(extents[0], extents[1], extents[2], extents[3]);
    }
}

// A camera's inverses give the same view area and extents whatever was
// worked out before: each case once after unrelated ones (worked out
// afresh), then all of them interleaved and repeated, among them cases that
// differ from another in a single value.
TEST_F(Device, ViewExtentsFromACamerasInversesDoNotDependOnTheCallsBefore) {
    struct Case {
        vxMatrix invViewProj, invView;
    };
    // Builds the two inverses directly. The rows of invViewProj carry clip space to the room: sx
    // and sy are half the view's width and height, turn rotates them and tx, ty is the centre.
    // With 640, 360 and the centre at (640, 360), clip -1 to 1 covers 0 to 1280 by 0 to 720. The
    // last row of invView holds the camera's position.
    auto camera = [](float sx, float sy, float turn, float tx, float ty, float vx, float vy) {
        const float c = std::cos(turn), s = std::sin(turn);
        Case k{{{sx * c, sx * s, 0, 0, -sy * s, sy * c, 0, 0, 0, 0, 16000, 0, tx, ty, -16000, 1}},
               {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, vx, vy, -16000, 1}}};
        return k;
    };
    std::vector<Case> cases = {
        camera(640, 360, 0, 640, 360, 640, 360),  camera(640, 360, 0, 641, 360, 640, 360),
        camera(640, 360, 0, 640, 360, 641, 360),  camera(640, 360, 0, 640, 360, 640, 361),
        camera(641, 360, 0, 640, 360, 640, 360),  camera(640, -360, 0, 640, 360, 640, 360),
        camera(640, 360, 3.1415927f, 640, 360, 640, 360), camera(640, 360, 0.5f, 640, 360, 640, 360),
        camera(160, 90, 1.25f, -20, 35, 7, -3),
    };
    Case negativeZero = cases[0];
    // Equal to the first case under ==, but with another bit pattern. Its results are compared by
    // bits too, so it must not be given an answer that differs from its own.
    negativeZero.invViewProj.m[1] = -0.0f;
    cases.push_back(negativeZero);
    vxMatrix view{}, ortho{};
    vxMatrix::OrthoLH(ortho, 64, 64, 0, 32000);
    // Passes the same view and projection each time, so only the inverses vary, and returns all
    // nine outputs as bits for an exact comparison.
    auto run = [&](const Case& c) {
        UpdateViewExtents(view, ortho, &c.invView, &c.invViewProj);
        return std::array<uint32_t, 9>{Bits(g_ViewAreaX), Bits(g_ViewAreaY), Bits(g_ViewAreaW),
                                       Bits(g_ViewAreaH), Bits(g_ViewAreaA), Bits(g_roomExtents[0]),
                                       Bits(g_roomExtents[1]), Bits(g_roomExtents[2]), Bits(g_roomExtents[3])};
    };
    std::vector<std::array<uint32_t, 9>> fresh;
    for (const Case& c : cases) {
        // Eight unrelated cameras push out results kept from earlier cases. Whole numbers near 1e6
        // are exact in a float, so the eight inputs really differ from one another.
        for (int i = 0; i < 8; ++i) run(camera(3, 5, 0, 1e6f + float(i), -1e6f, 1e6f + float(i), 0));
        fresh.push_back(run(c));
    }
    // Each step asks for a case, its neighbour and the case again, so a kept result that is
    // matched too loosely, or overwritten halfway, shows up as a difference from the fresh one.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < cases.size(); ++i)
            for (size_t j : {i, (i + 1) % cases.size(), i}) EXPECT_EQ(run(cases[j]), fresh[j]) << round << " " << j;

    // A perspective camera's area is the room's as it is now.
    vxMatrix perspective{};
    vxMatrix::PerspectiveFovLH(perspective, 1.0f, 1.5f, 1, 100);
    auto* const saved = g_pRunRoomSize;
    // The inverses stay the same while the room changes, so a result kept from the call before
    // would give the wrong width. Going back to 300 catches one kept from two calls before.
    for (float side : {300.0f, 500.0f, 300.0f}) {
        // A plain function pointer takes only a lambda without captures, so the size reaches it
        // through a static.
        static float s_side;
        s_side = side;
        g_pRunRoomSize = [](float* w, float* h) {
            *w = *h = s_side;
            return true;
        };
        UpdateViewExtents(view, perspective, &cases[0].invView, &cases[0].invViewProj);
        EXPECT_EQ(g_ViewAreaW, side);
    }
    g_pRunRoomSize = saved;
}

TEST_F(Device, PerspectiveExtentsCoverTheRoom) {
    vxMatrix view{}, proj{};
    vxMatrix::LookAtLH(view, {0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    vxMatrix::PerspectiveFovLH(proj, 1.0f, 1.5f, 1, 100);
    // Entry (2, 3) carries depth into w and is nonzero only for a perspective projection. Without
    // it the calls below would not be exercising the room-sized path.
    ASSERT_NE(proj.at(2, 3), 0.0f);
    auto* const saved = g_pRunRoomSize;
    // With no room size callback the area falls back to 1 by 1 at the origin, which gives extents
    // from -0.999 to 1.999.
    g_pRunRoomSize = nullptr;
    UpdateViewExtents(view, proj);
    EXPECT_EQ(g_ViewAreaW, 1.0f);
    EXPECT_EQ(g_ViewAreaH, 1.0f);
    ExpectExtents(-0.999f, -0.999f, 1.999f, 1.999f);
    g_pRunRoomSize = [](float* w, float* h) {
        *w = 800, *h = 600;
        return true;
    };
    UpdateViewExtents(view, proj);
    ExpectExtents(-0.999f, -0.999f, 800.999f, 600.999f);
    g_pRunRoomSize = saved;
}

TEST_F(Device, FrustumOfTheIdentity) {
    vxFrustum frustum{};
    const vxMatrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    frustum.FromViewProjMat(identity);
    // Each row is a plane a, b, c, d with a*x + b*y + c*z + d >= 0 inside. In order they mean x >=
    // -1, x <= 1, y <= 1, y >= -1, z >= 0 and z <= 1, so depth runs from 0 to 1 and not from -1.
    const float expected[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1},
                                  {0, 1, 0, 1}, {0, 0, 1, 0},  {0, 0, -1, 1}};
    for (int p = 0; p < 6; ++p)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(frustum.planes[p][k], expected[p][k], 1e-6) << p << "," << k;
    // The cached one is rebuilt only when a view or projection changed.
    Graphics::SetMatrices(identity.m, identity.m, identity.m);
    EXPECT_NEAR(Graphics::GetViewFrustum()->planes[0][0], 1, 1e-6);
    // A planted value: a rebuild would put 1 back here, so reading 42 proves the second call
    // returned the cached frustum.
    Graphics::m_ViewFrustum->planes[0][0] = 42;
    EXPECT_EQ(Graphics::GetViewFrustum()->planes[0][0], 42.0f);
}

TEST_F(Device, BeforeTheWindowFramesAndViewportDoNothing) {
    g_GraphicsInitialised = false;
    // A marker that GR_D3D_Set_View_Port would replace with 1 if it went ahead.
    g_ViewPortX = -1;
    kvtest::GLCallLog log;
    EXPECT_FALSE(GR_D3D_Start_Frame());
    EXPECT_FALSE(GR_D3D_Finish_Frame(true));
    GR_D3D_Set_View_Port(1, 2, 3, 4);
    GR_D3D_Settings_Init();
    EXPECT_EQ(g_ViewPortX, -1);
    EXPECT_TRUE(log.Calls().empty());
    GR_D3D_Set_Blend(1);
    EXPECT_EQ(g_States.GetRenderState(eRS_DestBlend), 2u) << "states still recorded";
}

TEST_F(Device, FrameBracketsTheScene) {
    // The counter is global and keeps growing across tests, so only the difference is checked.
    const int scenes = g_SceneBegin;
    EXPECT_TRUE(GR_D3D_Start_Frame());
    EXPECT_TRUE(GR_D3D_Start_Frame());
    EXPECT_EQ(g_SceneBegin, scenes + 1) << "a second begin while open counts nothing";
    EXPECT_EQ(begin_end, 1);
    EXPECT_FALSE(g_fFlip);
    // One finish closes the scene although start was called twice: begin_end is an open or closed
    // mark here and does not nest.
    EXPECT_TRUE(GR_D3D_Finish_Frame(true));
    EXPECT_EQ(begin_end, 0);
    EXPECT_TRUE(g_fFlip);
    EXPECT_EQ(g_CurrActiveTexture, 0);
    EXPECT_GT(g_preFlipTime, 0);
}


TEST_F(Device, ResetClearsAndSendsEveryStateAgain) {
    // Static so that the hook, a lambda without captures, can count its calls.
    static int s_resets = 0;
    const SGraphicsPlatform saved = g_GraphicsPlatform;
    g_GraphicsPlatform.graphicsResetM = [] { ++s_resets; };
    kvtest::GLCallLog log;
    // Counts sampler changes since the program began, so the reset's share is the difference
    // between two readings.
    const uint32_t samplers = g_SamplerValues.settingsCounter;
    EXPECT_TRUE(GR_D3D_Reset());
    EXPECT_EQ(s_resets, 1);
    EXPECT_TRUE(log.Saw("glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT}));
    EXPECT_EQ(g_SamplerValues.settingsCounter - samplers, 80u) << "every sampler state sent again";
    EXPECT_TRUE(log.Saw("glDepthFunc", {GL_LEQUAL}));
    // The reset sends the states itself; nothing is left waiting for a later flush.
    EXPECT_FALSE(g_States.AnyDirty());
    g_GraphicsPlatform = saved;
}

}  // namespace
