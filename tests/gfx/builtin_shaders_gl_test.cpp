// The built-in programs at work: which variation a draw uses, what fog,
// the alpha test and the lights do to its pixels, and which uniforms are
// uploaded when.
#include "runtime/gfx/builtin_shaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

using kvtest::GLCallLog;
using kvtest::kBlack;
using kvtest::SImage;

class BuiltinShaderDraw : public kvtest::GLPixelFixture {
protected:
    void TearDown() override {
        for (uint32_t state : {eRS_FogEnable, eRS_AlphaTestEnable, eRS_Lighting})
            g_States.SetRenderState(state, 0);
        GLPixelFixture::TearDown();
    }
    static void Fog(bool on, uint32_t colour, float start, float end) {
        g_States.SetRenderState(eRS_FogEnable, on ? 1 : 0);
        g_States.SetRenderState(eRS_FogColor, colour);
        g_States.SetRenderState(eRS_FogStart, std::bit_cast<uint32_t>(start));
        g_States.SetRenderState(eRS_FogEnd, std::bit_cast<uint32_t>(end));
    }
    // A quad facing the eye in the 36-byte layout, normal (0, 0, -1).
    static void LitQuad(float x0, float y0, float x1, float y1, uint32_t colour) {
        struct V36 {
            float x, y, z, nx, ny, nz;
            uint32_t colour;
            float u, v;
        };
        auto* v = static_cast<V36*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, 36, 6));
        const float xs[6] = {x0, x1, x1, x1, x0, x0}, ys[6] = {y0, y0, y1, y1, y1, y0};
        for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], 0, 0, 0, -1, colour, 0, 0};
    }
    static uint32_t Program(int id) { return Shader_Get(id)->m_Program; }
    // A uniform's value in the program (up to four floats).
    static std::vector<float> UniformValue(uint32_t program, const char* name, int count = 4) {
        float values[16] = {};
        g_GL.glGetUniformfv(program, g_GL.glGetUniformLocation(program, name), values);
        return std::vector<float>(values, values + count);
    }
};

// The variation follows the layout, fog and alpha test of each draw; a
// batch of opaque white vertices draws with the same program as any other.
TEST_F(BuiltinShaderDraw, VariationFollowsLayoutFogAndAlphaTest) {
    struct Case {
        int format;
        bool fog, alphaTest, white;
        const int* table;
        int index;
    } const cases[] = {
        {24, false, false, false, g_SVShaders, 0}, {24, true, true, false, g_SVShaders, 3},
        {24, false, true, false, g_SVShaders, 2},  {24, false, false, true, g_SVShaders, 0},
        {24, true, true, true, g_SVShaders, 3},    {16, true, false, false, g_SVSShaders, 1},
        {16, false, false, true, g_SVSShaders, 0}, {36, false, false, false, g_SVNShaders, 0},
        {36, true, true, true, g_SVNShaders, 3},
    };
    for (const Case& c : cases) {
        Fog(c.fog, 0xFF0000, 0, 100);
        g_States.SetRenderState(eRS_AlphaTestEnable, c.alphaTest ? 1 : 0);
        std::memset(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, c.format, 3), c.white ? 0xFF : 0,
                    size_t(3 * c.format));
        Graphics::Flush();
        EXPECT_EQ(g_currentNativeShaderID, int(Program(c.table[c.index])))
            << "format " << c.format << " fog " << c.fog << " alpha test " << c.alphaTest << " white " << c.white;
    }
}

// Making the tables builds every variation there and then, each a linked
// program of its own; a family whose first slot is -1 is built again by the
// next call, the others keep their ids.
TEST_F(BuiltinShaderDraw, EveryVariationIsBuiltWhenTheTablesAreMade) {
    DeleteVertexBuilderResources();
    InitVertexBuilderResources();
    std::vector<uint32_t> programs;
    auto check = [&](const int* table, int count) {
        for (int i = 0; i < count; ++i) {
            const GLSLShader* shader = Shader_Get(table[i]);
            ASSERT_NE(shader, nullptr) << "variation " << i;
            EXPECT_NE(shader->m_Program, 0u) << "variation " << i;
            EXPECT_NE(shader->m_Program, uint32_t(-1)) << "variation " << i;
            EXPECT_TRUE(g_GL.glIsProgram(shader->m_Program)) << "variation " << i;
            programs.push_back(shader->m_Program);
        }
    };
    for (const int* table : {g_SVShaders, g_SVNShaders, g_SVSShaders}) check(table, 4);
    check(g_SVNLitShaders, 16);
    std::sort(programs.begin(), programs.end());
    EXPECT_EQ(std::unique(programs.begin(), programs.end()), programs.end());
    EXPECT_EQ(programs.size(), 28u);

    const int kept = g_SVShaders[2], count = g_ShaderCount;
    std::fill(g_SVSShaders, g_SVSShaders + 4, -1);
    InitVertexBuilderResources();
    EXPECT_EQ(g_SVShaders[2], kept);
    EXPECT_EQ(g_ShaderCount, count + 4) << "only the family without ids";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_SVSShaders[i], count + i);
    check(g_SVSShaders, 4);
}

// A page knows whether it is wholly opaque (one texel short of opaque, the
// last of an odd count too, an update in part or a draw into it clears
// that); an opaque white batch on an opaque page still draws with the blend
// the states give: its flush sends the draw and no blending change.
TEST_F(BuiltinShaderDraw, OpaquePagesDrawWithTheBlendTheStatesGive) {
    enum EChange { None, LastTexelTranslucent, UpdatedInPart, SetFromOutside, DrawnInto };
    const struct {
        const char* name;
        int size;
        EChange change;
        uint32_t destBlend;  // 6: one minus source alpha, 2: one, 1: zero
    } cases[] = {
        {"opaque", 16, None, 6},
        {"opaque, odd count", 3, None, 6},
        {"opaque, destination zero", 16, None, 1},
        {"opaque, additive", 16, None, 2},
        {"last texel translucent", 16, LastTexelTranslucent, 6},
        {"last texel translucent, odd count", 3, LastTexelTranslucent, 6},
        {"updated in part", 16, UpdatedInPart, 6},
        {"set from outside", 16, SetFromOutside, 6},
        {"drawn into", 16, DrawnInto, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> texels(size_t(c.size * c.size));
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
        if (c.change == LastTexelTranslucent) texels.back() = 0xFE123456u;
        const int page = GR_Texture_Create_And_Fill(c.size, c.size, texels.data(), uint32_t(texels.size() * 4), 6, 0);
        ASSERT_GE(page, 0);
        Texture* texture = GR_Texture_Get(page, false, false, false, true)->texture;
        Graphics::SetTexture(0, texture, true);  // uploaded
        const uint32_t clear = 0x20000000u;
        if (c.change == UpdatedInPart) {
            std::memcpy(texture->pixels.data() + 4 * 5, &clear, 4);
            Graphics::UpdateRegion(texture, 5, 0, 1, 1);
        } else if (c.change == SetFromOutside) {
            Graphics::Surface_SetRect(&clear, texture, 2, 2, 1, 1);
        } else if (c.change == DrawnInto) {
            ASSERT_TRUE(Graphics::SaveRenderTarget());
            ASSERT_TRUE(Graphics::SetRenderTarget(1, texture, nullptr));  // a second colour target
            ASSERT_TRUE(Graphics::RestoreRenderTarget());
        }
        EXPECT_EQ(texture->opaque, c.change == None);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        g_States.SetRenderState(eRS_DestBlend, c.destBlend);
        g_States.SetRenderState(eRS_DestBlendAlpha, c.destBlend);
        // Quads of a fraction of alpha over each other and the background,
        // then the page's quads at odd offsets and sizes.
        auto draw = [&] {
            Graphics::Clear(0x80604020u, 1.0f, 0, eClear_Colour);
            Quad(0, 0, 40, 30, 0x7F10E0A0u);
            for (int i = 0; i < 5; ++i) {
                const float x = 3.0f + 7.5f * float(i), y = 2.0f + 5.25f * float(i);
                Quad(x, y, x + 17.0f + float(i), y + 23.0f - float(i), 0xFFFFFFFFu, texture);
            }
            return ReadBack();
        };
        // The page taken for translucent against the flag as worked out.
        auto blendOffs = [](const GLCallLog& log) {
            size_t n = 0;
            for (const auto& call : log.Of("glDisable")) n += call.args[0] == GL_BLEND ? 1 : 0;
            return n;
        };
        const bool opaque = texture->opaque;
        texture->opaque = false;
        GLCallLog blendedLog;
        const SImage blended = draw();
        const size_t blendedOffs = blendOffs(blendedLog);
        blendedLog.Clear();
        texture->opaque = opaque;
        const SImage shortcut = draw();
        EXPECT_EQ(blendOffs(blendedLog), blendedOffs);
        EXPECT_TRUE(g_GL.glIsEnabled(GL_BLEND));
        CompareImages(shortcut, blended, 0, true);
        GR_Texture_Free(page);
    }
    g_States.SetRenderState(eRS_DestBlend, 6);
    g_States.SetRenderState(eRS_DestBlendAlpha, 6);
}

// Beyond the fog end the colour is the fog colour; halfway it is half each;
// an empty range uploads a reciprocal of 1.
TEST_F(BuiltinShaderDraw, FogMixesTowardsTheFogColourByViewDepth) {
    // Two-dimensional drawing sits 16000 in front of the eye.
    Fog(true, 0xFF0000, 0, 100);
    Quad(0, 0, 32, 64, 0xFF0000FFu);
    Graphics::Flush();
    Fog(true, 0xFF0000, 15900, 16100);
    Quad(32, 0, 64, 64, 0xFF0000FFu);
    SImage expected(kWidth, kHeight, 0xFFFF0000u);
    expected.FillRect(32, 0, 64, 64, 0xFF800080u);
    ExpectImage(expected, 1);
    EXPECT_NEAR(UniformValue(Program(g_SVSShaders[1]), "kv_RcpFogRange", 1)[0], 1.0f / 200.0f, 1e-7);

    Fog(true, 0xFF0000, 50, 50);
    Quad(0, 0, 8, 8, 0xFF0000FFu);
    Graphics::Flush();
    EXPECT_EQ(UniformValue(Program(g_SVSShaders[1]), "kv_RcpFogRange", 1)[0], 1.0f);
    EXPECT_EQ(UniformValue(Program(g_SVSShaders[1]), "kv_FogColour"), std::vector<float>({0, 0, 1, 1}));
}

// Reference 0 discards exactly the fragments of alpha 0.
TEST_F(BuiltinShaderDraw, AlphaTestAtZeroDiscardsOnlyTransparentFragments) {
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_AlphaTestEnable, 1);
    g_States.SetRenderState(eRS_AlphaRef, 0);
    Quad(0, 0, 32, 64, 0x000000FFu);
    Quad(32, 0, 64, 64, 0x0100FF00u);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(32, 0, 64, 64, 0x0100FF00u);
    ExpectImage(expected, 0);
    g_States.SetRenderState(eRS_AlphaTestEnable, 0);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
}

// Three directional lights and a point light: the lit group for four
// lights, four entries a list (the unused ones (0, 1, 0, 1) and black), and
// the facing light's colour times the vertex colour plus the ambient.
TEST_F(BuiltinShaderDraw, LightsChooseTheLitVariationAndLightThePixels) {
    GR_3D_Set_Ambient(0x404040);
    GR_3D_Light_Define_Direction(0, 0, 0, 1, 0x0000FF);   // red, towards the surface
    GR_3D_Light_Define_Direction(1, 0, 0, -1, 0x00FF00);  // green, from behind
    GR_3D_Light_Define_Direction(5, 0, 0, -1, 0xFF0000);  // blue, from behind
    GR_3D_Light_Define_Point(2, 0, 0, -5, 1, 0xFFFFFF);   // white, out of range
    for (int light : {0, 1, 5, 2}) GR_3D_Light_Enable(light, true);
    g_States.SetRenderState(eRS_Lighting, 1);
    LitQuad(0, 0, 64, 64, 0xFFFFFFFFu);
    SImage expected(kWidth, kHeight, 0xFF4040FFu);
    ExpectImage(expected, 1);

    const uint32_t program = Program(g_SVNLitShaders[0 + 4 * 2]);
    EXPECT_EQ(g_currentNativeShaderID, int(program));
    EXPECT_EQ(UniformValue(program, "u_LightEnv.m_dirLights_dir[2]"), std::vector<float>({0, 0, -1, 1000000}));
    EXPECT_EQ(UniformValue(program, "u_LightEnv.m_dirLights_dir[3]"), std::vector<float>({0, 1, 0, 1}));
    EXPECT_EQ(UniformValue(program, "u_LightEnv.m_dirLights_diffusecol[3]"), std::vector<float>({0, 0, 0, 0}));
    EXPECT_EQ(UniformValue(program, "u_LightEnv.m_pointLights_posrange[0]"), std::vector<float>({0, 0, -5, 1}));
    EXPECT_EQ(UniformValue(program, "u_LightEnv.m_pointLights_posrange[1]"), std::vector<float>({0, 1, 0, 1}));
    for (int light : {0, 1, 5, 2}) GR_3D_Light_Enable(light, false);
}

// The light limit of the lit variation by the larger count of enabled
// directional and point lights.
TEST_F(BuiltinShaderDraw, LitVariationGroupFollowsTheLargerLightCount) {
    const int group[9] = {0, 0, 1, 2, 2, 3, 3, 3, 3};
    g_States.SetRenderState(eRS_Lighting, 1);
    for (int light = 0; light < 8; ++light) GR_3D_Light_Define_Point(light, 0, 0, 0, 1, 0xFFFFFF);
    for (int count = 0; count <= 8; ++count) {
        for (int light = 0; light < 8; ++light) GR_3D_Light_Enable(light, light < count);
        if (count == 3) {  // a directional light too: the point lights still decide
            GR_3D_Light_Define_Direction(7, 0, 0, 1, 0xFFFFFF);
            GR_3D_Light_Enable(7, true);
        }
        LitQuad(0, 0, 4, 4, 0xFFFFFFFFu);
        Graphics::Flush();
        EXPECT_EQ(g_currentNativeShaderID, int(Program(g_SVNLitShaders[4 * group[count]]))) << count << " lights";
        if (count == 3) {
            GR_3D_Light_Enable(7, false);
            GR_3D_Light_Define_Point(7, 0, 0, 0, 1, 0xFFFFFF);
        }
    }
    for (int light = 0; light < 8; ++light) GR_3D_Light_Enable(light, false);
}

TEST_F(BuiltinShaderDraw, MatricesUploadOncePerChangeNotPerTexture) {
    Texture* first = Graphics::CreateTextureFromData(nullptr, 2, 2, 6);
    Texture* second = Graphics::CreateTextureFromData(nullptr, 2, 2, 6);
    Quad(0, 0, 8, 8, 0xFFFFFFFFu, first);
    Graphics::Flush();
    GLCallLog log;
    Quad(0, 0, 8, 8, 0xFFFFFFFFu, second);
    Quad(0, 0, 8, 8, 0xFFFFFFFFu, first);
    Graphics::Flush();
    EXPECT_EQ(log.DrawCalls(), 2);
    EXPECT_EQ(log.Count("glUniformMatrix4fv"), 0);
    GR_3D_Transform_Set_Translation(1, 0, 0);
    Quad(0, 0, 8, 8, 0xFFFFFFFFu, second);
    Quad(0, 0, 8, 8, 0xFFFFFFFFu, first);
    Graphics::Flush();
    EXPECT_EQ(log.Count("glUniformMatrix4fv"), 1);
    Graphics::FreeTexture(first);
    Graphics::FreeTexture(second);
}

}  // namespace
