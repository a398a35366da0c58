// SDF text on screen: the shaders kvpack adds, the uniforms each pass sets
// (read back with glGetUniformfv), and the drop shadow drawn first at its
// offset under the glyph.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "runtime/draw/font/font_draw.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/user_shaders.h"
#include "tests/support/gl_pixel_fixture.h"
#include "tests/support/save_and_game_folders.h"
#include "tests/support/shader_chunk_writer.h"
#include "tools/kvpack/font_writer.h"

namespace {

// Loads the packed SDF shaders and a font file into a GL context, then tests the text passes at
// two levels. One test starts and ends passes directly and reads the uniforms back from the linked
// programs; the other draws text through the normal route and looks at pixels. Both rely on the
// order in SetUp: shaders loaded, then the font code's shader setup, then the font with distance
// fields switched on.
class FontSDF : public kvtest::GLPixelFixture {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // here before any GL work.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_folders.CreateFolders("kvfontsdf"));
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        std::ofstream(m_folders.game + "sans.ttf", std::ios::binary) << in.rdbuf();
        GR_Texture_Init();
        Font_Init();
        kvpack::Game game;
        kvpack::AddSDFShaders(game);
        std::vector<std::optional<kvtest::ShaderSource>> sources;
        for (const auto& s : game.shaders) {
            kvtest::ShaderSource source;
            source.name = s->name;
            source.vertex = s->vertex;
            source.fragment = s->fragment;
            source.attributes = s->attributes;
            sources.push_back(source);
        }
        // Kept in a member so that the bytes handed to Shader_Load stay alive for the whole test.
        m_chunk = kvtest::WriteShaderChunk(sources);
        ASSERT_TRUE(Shader_Load(m_chunk.data(), m_chunk.size(), m_chunk.data(), m_chunk.size()));
        for (int i = 0; i < 3; ++i) ASSERT_EQ(GetShader(i)->error, nullptr) << GetShader(i)->error;
        Font_Setup_SDF_Shader();
        m_index = Font_Add("sans.ttf", 24.0f, false, false, 32, 127);
        ASSERT_GE(m_index, 0);
        m_font = Font_Data(m_index);
        m_font->EnableSDFRendering(true);
    }
    void TearDown() override {
        Font_End_Rendering_SDF();
        FINALIZE_Graphics_Text();
        FINALIZE_Font_Main();
        Shader_FreeAll();
        // Run again once the shaders are freed, so the setup made from the loaded ones does not
        // carry over to a later test.
        Font_Setup_SDF_Shader();
        GR_Texture_End();
        m_folders.RemoveFolders();
        GLPixelFixture::TearDown();
    }
    // Reads n floats of a uniform from the shader's own GL program. n must be at least the
    // uniform's component count, since GL writes that many; a name the program lacks leaves the
    // zeros in place.
    static std::vector<float> Uniform(int shader, const char* name, int n) {
        std::vector<float> out(size_t(n), 0.0f);
        const GLSLShader* native = Shader_Get(GetShader(shader)->nativeId);
        g_GL.glGetUniformfv(native->m_Program, g_GL.glGetUniformLocation(native->m_Program, name), out.data());
        return out;
    }
    static float Clamp(float v) { return std::min(std::max(v, 0.001f), 0.9999f); }

    kvtest::SaveAndGameFolders m_folders;
    std::vector<uint8_t> m_chunk;
    int m_index = -1;
    CFontKV* m_font = nullptr;
};

TEST_F(FontSDF, EachPassSetsItsShaderAndUniforms) {
    FontEffectParams p;
    p.effectsEnabled = true;
    p.thickness = 2;
    p.glowEnabled = true;
    p.glowStart = 4;
    p.glowEnd = 12;
    p.glowColour = 0x00FF00;
    p.glowAlpha = 0.5f;
    p.outlineDistance = 3;
    p.dropShadowEnabled = true;
    p.dropShadowSoftness = 4;
    p.dropShadowColour = 0x0000FF;
    // h turns pixels into field units: the field spans the spread on both sides of the edge, which
    // sits at 0.5. With a spread of 8, h is 1/16, and a thickness of 2 gives a core threshold of 1
    // - (0.125 + 0.5) = 0.375.
    const float S = float(m_font->GetSDFSpread()), h = 1.0f / (2.0f * S), T = float(m_font->m_cache.textureWidth);
    Font_Start_Rendering_SDF(m_font, false, &p);
    ASSERT_EQ(Font_SDF_Mode(), 1);
    EXPECT_EQ(g_ActiveUserShader, GetShader(1));
    EXPECT_FLOAT_EQ(Uniform(1, "kv_SDF_Dist_UV", 2)[0], T * 0.4f / S);
    EXPECT_EQ(Uniform(1, "kv_SDF_DrawGlow", 1)[0], 1.0f);
    // The outline was never enabled, yet its threshold is still set, as checked below.
    EXPECT_EQ(Uniform(1, "kv_SDF_DrawOutline", 1)[0], 0.0f);
    // Glow distances count from the thickened edge, hence the added 2. With a spread of 8 the end
    // gives 1 - (14/16 + 0.5) = -0.375, which clamps to 0.001, and the start gives 0.125.
    EXPECT_FLOAT_EQ(Uniform(1, "kv_SDF_Glow_MinMax", 2)[0], Clamp(1 - ((12 + 2) * h + 0.5f)));
    EXPECT_FLOAT_EQ(Uniform(1, "kv_SDF_Glow_MinMax", 2)[1], Clamp(1 - ((4 + 2) * h + 0.5f)));
    EXPECT_EQ(Uniform(1, "kv_SDF_Glow_Col", 4), (std::vector<float>{0, 1, 0, 0.5f}));
    EXPECT_FLOAT_EQ(Uniform(1, "kv_SDF_Outline_Thresh", 1)[0], Clamp(1 - ((3 + 2) * h + 0.5f)));
    EXPECT_FLOAT_EQ(Uniform(1, "kv_SDF_Core_Thresh", 1)[0], Clamp(1 - (2 * h + 0.5f)));
    Font_Start_Rendering_SDF(m_font, true, &p);  // a mode is set: nothing changes
    EXPECT_EQ(Font_SDF_Mode(), 1);
    Font_End_Rendering_SDF();
    EXPECT_EQ(Font_SDF_Mode(), -1);
    EXPECT_EQ(g_ActiveUserShader, nullptr);

    Font_Start_Rendering_SDF(m_font, true, &p);
    ASSERT_EQ(Font_SDF_Mode(), 2);
    EXPECT_FLOAT_EQ(Uniform(2, "kv_SDF_Blur_MinMax", 2)[0], Clamp(1 - ((2 + 2) * h + 0.5f)));
    // Softness 4 blurs 2 pixels to either side of the thickened edge. Here that cancels the
    // thickness, so the value is 0.5 for any spread and needs no clamp.
    EXPECT_FLOAT_EQ(Uniform(2, "kv_SDF_Blur_MinMax", 2)[1], 1 - ((2 - 2) * h + 0.5f));
    // The lowest byte of a colour is red, so 0x0000FF arrives as full red.
    EXPECT_EQ(Uniform(2, "kv_SDF_Blur_Col", 4), (std::vector<float>{1, 0, 0, 1}));
    Font_End_Rendering_SDF();

    // The master switch wins over the glow and shadow flags, which are still on. TearDown ends
    // this pass.
    p.effectsEnabled = false;
    Font_Start_Rendering_SDF(m_font, false, &p);
    EXPECT_EQ(Font_SDF_Mode(), 0);
    EXPECT_EQ(g_ActiveUserShader, GetShader(0));
}

TEST_F(FontSDF, TheDropShadowIsDrawnFirstAtItsOffset) {
    // Changes the font's own settings, which the ordinary text call below draws with.
    FontEffectParams& p = m_font->m_effects;
    p.effectsEnabled = p.dropShadowEnabled = true;
    p.dropShadowOffsetX = 6;
    p.dropShadowOffsetY = 0;
    p.dropShadowColour = 0x0000FF;
    p.coreColour = 0xFFFFFF;
    GR_Text_Set_Font(m_index);
    Draw_Color = 0xFFFFFFFF;
    Draw_Alpha = 255;
    GR_Text_Draw(8, 8, "I", -1, -1);
    // The text may still be waiting in the vertex batch, so it has to be flushed before the
    // read-back.
    Graphics::Flush();
    const kvtest::SImage image = ReadBack();
    // Columns with white (the glyph) and, to their right, red (its shadow).
    int whiteLeft = kWidth, whiteRight = -1, redRight = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* c = image.At(x, y);
            // The strict limits leave out blended edge pixels, which are neither clearly white nor
            // clearly red.
            if (c[0] > 200 && c[1] > 200 && c[2] > 200) {
                whiteLeft = std::min(whiteLeft, x);
                whiteRight = std::max(whiteRight, x);
            } else if (c[0] > 200 && c[1] < 60 && c[2] < 60) {
                redRight = std::max(redRight, x);
            }
        }
    // Fails if no white pixel was found, because the search starts with left at kWidth and right
    // at -1.
    ASSERT_GE(whiteRight, whiteLeft);
    EXPECT_GT(redRight, whiteRight);          // the shadow shows right of the glyph
    EXPECT_LE(redRight, whiteRight + 6 + 1);  // by the offset
    EXPECT_EQ(Font_SDF_Mode(), -1);           // both passes bracketed
}

}  // namespace
