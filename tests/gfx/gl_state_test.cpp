// State application, matrices, clears, lights and colours, over a no-op GL
// table whose calls are logged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/gfx_noop_fixture.h"

namespace {

using GLState = kvtest::GfxNoOpFixture;

TEST(GLStateTables, StateNumbersToOpenGL) {
    struct Case {
        const char* what;
        // The converters share one signature, so a single table covers them. The rows at 0 and
        // just past the last known value pin the fallback of each range.
        int (*convert)(uint32_t);
        uint32_t value;
        int expected;
    };
    const Case cases[] = {
        {"blend zero", ConvertBlend, 1, GL_ZERO},
        {"blend above 11", ConvertBlend, 12, GL_ZERO},
        {"blend 0", ConvertBlend, 0, GL_ZERO},
        {"blend src colour", ConvertBlend, 3, GL_SRC_COLOR},
        {"blend dest colour", ConvertBlend, 9, GL_DST_COLOR},
        {"blend saturate", ConvertBlend, 11, GL_SRC_ALPHA_SATURATE},
        {"alpha src colour", ConvertBlendAlpha, 3, GL_SRC_ALPHA},
        {"alpha inv dest colour", ConvertBlendAlpha, 10, GL_ONE_MINUS_DST_ALPHA},
        {"alpha zero", ConvertBlendAlpha, 1, GL_ZERO},
        {"compare never", ConvertComparison, 1, GL_NEVER},
        {"compare gequal", ConvertComparison, 7, GL_GEQUAL},
        {"compare always", ConvertComparison, 8, GL_ALWAYS},
        {"compare 0", ConvertComparison, 0, GL_ALWAYS},
        {"stencil keep", ConvertStencilOp, 1, GL_KEEP},
        {"stencil zero", ConvertStencilOp, 2, GL_ZERO},
        {"stencil wrap incr", ConvertStencilOp, 7, GL_INCR},
        {"stencil wrap decr", ConvertStencilOp, 8, GL_DECR},
        {"stencil 9", ConvertStencilOp, 9, GL_KEEP},
        {"equation 0", ConvertBlendEquation, 0, GL_FUNC_ADD},
        {"equation reverse", ConvertBlendEquation, 1, GL_FUNC_REVERSE_SUBTRACT},
        {"equation max", ConvertBlendEquation, 4, GL_MAX},
        {"equation 5", ConvertBlendEquation, 5, GL_FUNC_ADD},
    };
    for (const Case& c : cases) EXPECT_EQ(c.convert(c.value), c.expected) << c.what;
    EXPECT_EQ(ConvertFogMode(0), 0.0f);
    EXPECT_EQ(ConvertFogMode(3), float(GL_LINEAR));
}

TEST(GLStateColours, ColourHelpers) {
    // Halfway between 0 and 255 is 127.5, which the merge rounds up to 0x80. ConvertAlpha below
    // cuts the same 127.5 down to 127, so the two are not interchangeable.
    EXPECT_EQ(GR_Color_Merge(0x0000FF, 0xFF0000, 0.5f), 0x800080u);
    EXPECT_EQ(GR_Color_Merge(0xFF102030, 0x00405060, 0.0f), 0x102030u) << "top byte 0";
    EXPECT_EQ(ConvertAlpha(1.5f), 255u);
    EXPECT_EQ(ConvertAlpha(-1.0f), 0u);
    EXPECT_EQ(ConvertAlpha(0.5f), 127u);
    // Each channel is cut to its low byte, so 0x1AB becomes AB and cannot spill into its
    // neighbour. Alpha goes into the top byte and the first channel into the next one down.
    EXPECT_EQ(GR_RGBA_To_D3DColor(0x1AB, 0x2CD, 0x3EF, 0x80), 0x80ABCDEFu);
    EXPECT_EQ(GR_Color_To_D3DColor(0xFF123456, 0x7F), 0x7F123456u);
    EXPECT_EQ(GR_D3DColor_Change_Alpha(0x00123456, 0xFF), 0xFF123456u);
    EXPECT_EQ(GR_D3DColor_To_Color(0xDEADBEEF), 0xDEADBEEFu);
}

TEST_F(GLState, CullWindingFollowsTheTarget) {
    struct Case {
        uint32_t mode;
        int target;
        int front;  // 0: culling off
    };
    // The same mode needs the opposite front face on a surface, because the projection is flipped
    // only for the window. Modes 0 and 3 both switch culling off.
    const Case cases[] = {{1, 1, GL_CCW}, {1, -1, GL_CW}, {2, 1, GL_CW}, {2, -1, GL_CCW}, {0, 1, 0}, {3, -1, 0}};
    for (const Case& c : cases) {
        kvtest::GLCallLog log;
        g_RenderTargetActive = c.target;
        // Graphics::SetRenderState goes to GL at once, while g_States only records until Flush.
        // That is why the log can be read straight away.
        Graphics::SetRenderState(eRS_CullMode, c.mode);
        if (c.front == 0) {
            EXPECT_TRUE(log.Saw("glDisable", {GL_CULL_FACE})) << c.mode;
            EXPECT_EQ(log.Count("glFrontFace"), 0);
        } else {
            EXPECT_TRUE(log.Saw("glEnable", {GL_CULL_FACE})) << c.mode;
            EXPECT_EQ(log.Last("glFrontFace"), std::vector<double>{double(c.front)}) << c.mode << " " << c.target;
        }
    }
}

TEST_F(GLState, BlendFactorsAndEquationsReachGLTogether) {
    kvtest::GLCallLog log;
    // One GL call carries all four factors, so each change sends the other three again from the
    // stored values. Here the colour destination and the alpha source are still the defaults, and
    // factor 9, a colour factor, becomes GL_DST_ALPHA on the alpha side.
    Graphics::SetRenderState(eRS_SrcBlend, 2);
    Graphics::SetRenderState(eRS_DestBlendAlpha, 9);
    EXPECT_EQ(log.Last("glBlendFuncSeparate"),
              (std::vector<double>{GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_DST_ALPHA}));
    // Both equations also travel in one call, colour first: 3 gives GL_MIN and 2 gives
    // GL_FUNC_SUBTRACT.
    Graphics::SetRenderState(eRS_BlendOp, 3);
    Graphics::SetRenderState(eRS_BlendOpAlpha, 2);
    EXPECT_EQ(log.Last("glBlendEquationSeparate"), (std::vector<double>{GL_MIN, GL_FUNC_SUBTRACT}));
    // An error after the colour equation is reported, and only then.
    g_GL.glGetError = [] { return GLenum(GL_INVALID_ENUM); };
    // GL now reports an error on every query, yet changing the alpha equation prints nothing
    // because no query is made on that path.
    Graphics::SetRenderState(eRS_BlendOpAlpha, 1);
    EXPECT_EQ(m_capture.text, "");
    Graphics::SetRenderState(eRS_BlendOp, 1);
    EXPECT_EQ(m_capture.text, "OpenGL Error Check: glBlendEquationSeparate: 0x0500\n");
    Graphics::SetRenderState(eRS_SrcBlend, 6);  // leave the defaults behind for later tests
    Graphics::SetRenderState(eRS_DestBlendAlpha, 6);
}

TEST_F(GLState, StencilCallsCarryTheStoredTriple) {
    kvtest::GLCallLog log;
    // glStencilOp takes fail, depth fail, pass. Pass 3 lands last as GL_REPLACE, fail 6 comes
    // first as GL_INVERT, and the depth fail action, never set here, is sent as GL_KEEP.
    Graphics::SetRenderState(eRS_StencilPass, 3);
    Graphics::SetRenderState(eRS_StencilFail, 6);
    EXPECT_EQ(log.Last("glStencilOp"), (std::vector<double>{GL_INVERT, GL_KEEP, GL_REPLACE}));
    // Function, reference and mask share one GL call. Setting them one after the other shows that
    // the last change still carries the two stored before it.
    Graphics::SetRenderState(eRS_StencilRef, 5);
    Graphics::SetRenderState(eRS_StencilMask, 0x0F);
    Graphics::SetRenderState(eRS_StencilFunc, 3);
    EXPECT_EQ(log.Last("glStencilFunc"), (std::vector<double>{GL_EQUAL, 5, 0x0F}));
    // Puts the stencil defaults back and sends them, so both the table and the applied values are
    // clean for the next test.
    g_States.Reset();
    g_States.Flush();
}

TEST_F(GLState, ShaderSideValuesAreStored) {
    // Red is the lowest byte: FF gives 1.0, 66 green and 33 blue, with alpha on top. The three
    // colours differ so that a swapped order would fail.
    Graphics::SetRenderState(eRS_FogColor, 0xFF3366FF);
    // Float states arrive as raw bits and must be reinterpreted; converting the integer would give
    // about 1.09 billion.
    Graphics::SetRenderState(eRS_FogStart, 0x41200000);  // 10.0
    Graphics::SetRenderState(eRS_AlphaRef, 128);
    EXPECT_FLOAT_EQ(g_AppliedRender.fogColour[0], 1.0f);
    EXPECT_FLOAT_EQ(g_AppliedRender.fogColour[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(g_AppliedRender.fogColour[2], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(g_AppliedRender.fogColour[3], 1.0f);
    EXPECT_FLOAT_EQ(g_AppliedRender.fogStart, 10.0f);
    EXPECT_EQ(g_AppliedRender.alphaTestRef, 128);
}

TEST_F(GLState, SamplerChangesCountAndRefreshTheirStage) {
    kvtest::GLCallLog log;
    const uint32_t before = g_SamplerValues.settingsCounter;
    // There is no stage 8, so the change is dropped and must not move the counter, which stands
    // for real sampler changes.
    Graphics::SetSamplerState(8, eSamp_MagFilter, 0);
    EXPECT_EQ(g_SamplerValues.settingsCounter, before);
    Graphics::SetSamplerState(2, eSamp_MipEnable, 0);
    EXPECT_EQ(g_SamplerValues.settingsCounter, before + 1);
    // Setting a sampler state makes its stage the active one as a side effect, so code that binds
    // a texture afterwards cannot assume stage 0.
    EXPECT_EQ(g_CurrActiveTexture, 2);
    Graphics::SetSamplerState(2, eSamp_MipMapLODBias, 0x3F000000);  // 0.5
    EXPECT_FLOAT_EQ(g_SamplerValues.mipBias[2], 0.5f);
    EXPECT_EQ(log.Count("glActiveTexture"), 1) << "the stage is made active once";
    Graphics::SetSamplerState(0, eSamp_MipEnable, 2);
}

TEST_F(GLState, MatricesDeriveWorldViewAndProjection) {
    vxMatrix world{}, view{}, projection{};
    // A rotation with a shift does not commute with the view and projection, so multiplying in the
    // wrong order would give other numbers. The right order is world, view, projection.
    vxMatrix::SetZRotation(world, 30);
    world.m[12] = 5;
    vxMatrix::LookAtLH(view, {1, 2, -10}, {1, 2, 0}, {0, 1, 0});
    vxMatrix::OrthoLH(projection, 64, -32, 1, 100);
    const int id = g_MatrixSetID;
    Graphics::SetMatrices(world.m, view.m, projection.m);
    // Three matrices set together count as one change of the set.
    EXPECT_EQ(g_MatrixSetID, id + 1);
    vxMatrix wv, wvp;
    vxMatrix::Multiply(wv, world, view);
    vxMatrix::Multiply(wvp, wv, projection);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(Graphics::GetMatrixPtr(eMT_WorldView)[i], wv.m[i]) << i;
        EXPECT_FLOAT_EQ(Graphics::GetMatrixPtr(eMT_WorldViewProj)[i], wvp.m[i]) << i;
    }
    // Slot 4 written directly is derived again at once.
    const float junk[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // The combined matrix is an output only. Whatever is written to it is replaced by the product
    // of the three inputs, although the write still counts as a change and moves the ID on.
    Graphics::SetMatrix(eMT_WorldViewProj, junk);
    float out[16];
    Graphics::GetMatrix(eMT_WorldViewProj, out);
    EXPECT_FLOAT_EQ(out[0], wvp.m[0]);
    EXPECT_EQ(g_MatrixSetID, id + 2);
    // The frustum is stale after a view or projection change only.
    Graphics::m_ViewFrustumDirty = false;
    // The frustum depends on view and projection alone, so moving the world matrix, which happens
    // far more often, must not cause a rebuild.
    Graphics::SetMatrix(eMT_World, world.m);
    EXPECT_FALSE(Graphics::m_ViewFrustumDirty);
    Graphics::SetMatrix(eMT_View, view.m);
    EXPECT_TRUE(Graphics::m_ViewFrustumDirty);
    const vxMatrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    // The matrices are global; identities keep this test's values out of the next one.
    Graphics::SetMatrices(identity.m, identity.m, identity.m);
}

TEST_F(GLState, ProjectionReappliesTheCullMode) {
    // Sent while the window is the target, where mode 1 means GL_CCW. The surface needs GL_CW, but
    // changing the target variable sends nothing by itself.
    g_States.SetRenderState(eRS_CullMode, 1);
    g_States.Flush();
    g_RenderTargetActive = -1;  // a surface became the target since
    kvtest::GLCallLog log;
    const vxMatrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    Graphics::SetMatrix(eMT_World, identity.m);
    EXPECT_EQ(log.Count("glFrontFace"), 0);
    // A new projection is the point at which the winding is worked out again. The state's value
    // has not changed, so it must be sent even though nothing is marked dirty.
    Graphics::SetMatrix(eMT_Projection, identity.m);
    EXPECT_EQ(log.Last("glFrontFace"), std::vector<double>{GL_CW});
    g_States.SetRenderState(eRS_CullMode, 0);
    g_States.Flush();
}

TEST_F(GLState, NothingBeforeGraphicsExist) {
    g_GraphicsInitialised = false;
    kvtest::GLCallLog log;
    const int id = g_MatrixSetID;
    const float m[16] = {2};
    Graphics::SetMatrix(eMT_World, m);
    Graphics::SetMatrices(m, m, m);
    // All three clear flags are set, so only the missing graphics can be the reason that nothing
    // is sent.
    Graphics::Clear(0, 1, 0, 7);
    EXPECT_EQ(g_MatrixSetID, id);
    EXPECT_TRUE(log.Calls().empty());
}

TEST_F(GLState, DepthOnlyClearKeepsColourAndIgnoresTheScissorOverTheWholeTarget) {
    // The target is 64 by 32, and the viewport below is 32 by 64 in the first round. It still
    // counts as covering everything, since the two sizes may be swapped.
    g_CurrFBOWidth = 64, g_CurrFBOHeight = 32;
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "viewport covers the target" : "viewport inside the target");
        Graphics::SetViewPort(whole ? 0 : 8, 0, whole ? 32 : 16, whole ? 64 : 16);  // rotated when whole
        g_States.SetRenderState(eRS_ZWriteEnable, 0);  // the clear must turn depth writes on
        g_States.Flush();
        kvtest::GLCallLog log;
        // The clear colour is given but its flag is not, so it must not be used. Depth 0.0 goes to
        // GL as 0.5, which is where GL's default depth range puts a clip depth of 0.
        Graphics::Clear(0xFF0000FF, 0.0f, 0, eClear_Depth);
        EXPECT_TRUE(log.Saw("glColorMask", {0, 0, 0, 0}));
        EXPECT_TRUE(log.Saw("glDepthMask", {1}));
        EXPECT_TRUE(log.Saw("glClearDepth", {0.5}));
        EXPECT_EQ(log.Count("glClearColor"), 0);
        EXPECT_TRUE(log.Saw("glClear", {GL_DEPTH_BUFFER_BIT}));
        // The scissor may be dropped only when the viewport covers the whole target. Otherwise it
        // has to stay on, as it is what limits glClear to the viewport.
        EXPECT_EQ(log.Saw("glDisable", {GL_SCISSOR_TEST}), whole);
        // The states are back as pending values, to be sent with the next flush.
        EXPECT_EQ(g_States.GetRenderState(eRS_ColorWriteEnable), 15u);
        EXPECT_EQ(g_States.GetRenderState(eRS_ZWriteEnable), 0u);
        EXPECT_TRUE(g_States.AnyDirty());
        // Sends the restored values so that the next round starts with nothing pending.
        g_States.Flush();
    }
    g_States.SetRenderState(eRS_ZWriteEnable, 1);
    g_States.Flush();
    kvtest::GLCallLog log;
    Graphics::Clear(0, 1, 0, 0);
    EXPECT_TRUE(log.Calls().empty()) << "no flags: nothing";
}

TEST_F(GLState, DrawQuadReservesTwoTrianglesOfSixVertices) {
    // Starts from empty buffers, so the type and format checked below come from this quad.
    Graphics::ResetVBuffers();
    Graphics::DrawQuad(nullptr, 1, 2, 3, 4, 0.25f, 0.5f, 0.75f, 1.0f, 0x80FF0000);
    ASSERT_EQ(g_LastPrimType, PT_TRIANGLELIST);
    ASSERT_EQ(g_LastVertexFormat, 24);
    // Reading starts six vertices before the end, so a smaller count would reach in front of the
    // buffer.
    ASSERT_GE(g_CurrentVertexCount, 6);
    // Mirrors the 24-byte vertex: three floats of position, the colour, then two texture
    // coordinates. The order matters because the bytes are copied straight in.
    struct V {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    V v[6];
    std::memcpy(v, SrcVerts + size_t(g_CurrentVertexCount - 6) * 24, sizeof v);
    // Columns are x, y, u, v. The arguments are two corners, not a corner and a size: (1, 2) to
    // (3, 4). The triangles share the diagonal, so (3, 4) and (1, 2) each appear twice.
    const float expected[6][4] = {{1, 2, 0.25f, 0.5f}, {3, 2, 0.75f, 0.5f}, {3, 4, 0.75f, 1},
                                  {3, 4, 0.75f, 1},    {1, 4, 0.25f, 1},    {1, 2, 0.25f, 0.5f}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].colour, 0x80FF0000u);
    }
    // Drops the vertices still waiting, so no later flush draws this test's quad.
    Graphics::ResetVBuffers();
}

TEST(GLStateLights, DefinitionsAndCounts) {
    // Light numbers wrap at eight, so 9 lands in slot 1. A range of 0 is raised to 0.001, as is
    // the negative one below, which keeps it above zero for any division.
    GR_3D_Light_Define_Point(9, 1, 2, 3, 0, 0x0000FF);  // slot 1
    EXPECT_FLOAT_EQ(g_LightRange[1], 0.001f);
    EXPECT_EQ(g_LightTypes[1], 1);
    // The fourth component tells the kinds apart: 1 for a point light's position, 0 for a
    // direction.
    EXPECT_FLOAT_EQ(g_LightPos[1][3], 1.0f);
    EXPECT_FLOAT_EQ(g_LightColour[1][0], 1.0f);
    GR_3D_Light_Define_Point(2, 0, 0, 0, -4, 0);
    EXPECT_FLOAT_EQ(g_LightRange[2], 0.001f);
    GR_3D_Light_Define_Point(3, 0, 0, 0, 50, 0);
    GR_3D_Light_Define_Direction(4, 0, 0, 1, 0xFFFFFF);
    GR_3D_Light_Define_Direction(5, 1, 0, 0, 0xFFFFFF);
    EXPECT_FLOAT_EQ(g_LightRange[4], 1000000.0f);
    EXPECT_FLOAT_EQ(g_LightPos[4][3], 0.0f);
    for (int i : {1, 2, 3, 4, 5}) GR_3D_Light_Enable(i, true);
    EXPECT_EQ(g_NumUsedPointLights, 3);
    EXPECT_EQ(g_NumUsedDirectionalLights, 2);
    // The larger of the two counts, not their sum: three point lights and two directional ones
    // give 3.
    EXPECT_EQ(g_MaxUsedLights, 3);
    // 10 and 11 wrap to slots 2 and 3, both point lights. Slots 1, 4 and 5 stay on, which gives
    // the flags 0b110010 and one point light against two directional ones, so the maximum drops to
    // 2.
    GR_3D_Light_Enable(10, false);  // slot 2
    GR_3D_Light_Enable(11, false);  // slot 3
    EXPECT_EQ(g_LightFlags, 0b110010u);
    EXPECT_EQ(g_MaxUsedLights, 2);
    // Also turns off slots that were never on; the counts must end at 0 and not go below it.
    for (int i = 0; i < 8; ++i) GR_3D_Light_Enable(i, false);
    EXPECT_EQ(g_MaxUsedLights, 0);
    GR_3D_Set_Ambient(0xFF808080);
    EXPECT_FLOAT_EQ(g_LightAmbient[0], 128 / 255.0f);
    EXPECT_FLOAT_EQ(g_LightAmbient[3], 1.0f);
}

TEST(GLStateMouse, SetMouseGoesToThePlatformsCursor) {
    static int s_x = -1, s_y = -1;
    const SGraphicsPlatform saved = g_GraphicsPlatform;
    g_GraphicsPlatform.warpMouse = [](int x, int y) { s_x = x, s_y = y; };
    // Answers 12 although the cursor was just moved to 30, which shows that the position is asked
    // of the platform and not remembered from DisplaySetMouse.
    g_GraphicsPlatform.mouseX = [] { return 12; };
    DisplaySetMouse(30, 40);
    EXPECT_EQ(s_x, 30);
    EXPECT_EQ(s_y, 40);
    EXPECT_EQ(DisplayGetMouseX(), 12);
    g_GraphicsPlatform = saved;
}

}  // namespace
