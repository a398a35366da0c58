// Lines of text as the batch receives them: glyph quads with their one-pixel
// page border, ascender offset, scales, kerning, alpha, corner marks,
// rotation, gradients, and the drop-shadow rule.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/draw/font/font_draw.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/font_fixtures.h"

namespace {

using SVertex = kvtest::BatchVertex;

class FontDraw : public kvtest::PageFontFixture {
protected:
    // 'a' (advance 5, 5 x 7 at (1, 2) on the page) kerns -2 after U+8001.
    void Glyphs(kvtest::FontImage& image) override {
        image.Glyph('a', 5, 7, {{0x8001, -2}});
        image.Glyph(0x8001, 5, 7);
    }
    void SetUp() override {
        PageFontFixture::SetUp();
        m_font->m_ascenderOffset = 3;
    }
    void TearDown() override {
        g_MarkVerts = false;
        PageFontFixture::TearDown();
    }
    static std::vector<SVertex> Take() { return kvtest::TakeBatch(); }
    static std::vector<uint32_t> Text(std::vector<uint32_t> t) {
        t.push_back(0);
        return t;
    }
};

TEST_F(FontDraw, GlyphQuadsCarryAOnePixelBorderOfThePage) {
    m_font->m_texelOffset = 0.5f;
    m_font->Draw_String(10, 20, Text({'a'}).data(), 0x0000FF, 1.5f);
    std::vector<SVertex> v = Take();
    ASSERT_EQ(v.size(), 6u);
    // X0 = 10 - 1, Y0 = 20 - 3 - 1, 7 x 9 pixels, grown by half a texel.
    EXPECT_FLOAT_EQ(v[0].x, 8.5f);
    EXPECT_FLOAT_EQ(v[0].y, 15.5f);
    EXPECT_FLOAT_EQ(v[2].x, 16.5f);
    EXPECT_FLOAT_EQ(v[2].y, 25.5f);
    EXPECT_FLOAT_EQ(v[0].u, -0.5f / 64);
    EXPECT_FLOAT_EQ(v[0].v, 0.5f / 32);
    EXPECT_FLOAT_EQ(v[2].u, 7.5f / 64);
    EXPECT_FLOAT_EQ(v[2].v, 10.5f / 32);
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);  // alpha 1.5 gives 255
    const int order[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};  // TL TR BR BR BL TL
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, order[i][0] ? 16.5f : 8.5f) << i;
        EXPECT_FLOAT_EQ(v[i].y, order[i][1] ? 25.5f : 15.5f) << i;
        EXPECT_EQ(v[i].z, GR_Depth);
    }
    m_font->Draw_String(10, 20, Text({'a'}).data(), 0x0000FF, -0.1f);
    EXPECT_EQ(Take()[0].colour, 0x000000FFu);

    g_MarkVerts = true;
    m_font->Draw_String(10, 20, Text({'a'}).data(), 0x123456, 1.0f);
    v = Take();
    EXPECT_EQ(v[0].colour, 0xFF123456u & 0xFFFEFFFEu);
    EXPECT_EQ(v[1].colour, (0xFF123456u & 0xFFFEFFFEu) + 1);
    EXPECT_EQ(v[2].colour, (0xFF123456u & 0xFFFEFFFEu) + 0x10000);
    EXPECT_EQ(v[4].colour, 0xFF123456u | 0x10001);
}

TEST_F(FontDraw, KerningScalesAndMissingGlyphsBetweenNeighbours) {
    struct Case {
        std::vector<uint32_t> text;
        float scaleX;
        float secondX;  // left edge of the second quad
    } cases[] = {
        {{0x8001, 'a'}, 1.0f, 10 + 5 - 2 - 1},
        {{0x8001, 'q', 'a'}, 1.0f, 10 + 5 - 1},  // 'q' has no glyph (no U+25AF): no kerning across it
        {{0x8001, 'a'}, 2.0f, 10 + 10 - 4 - 1},
    };
    for (const Case& c : cases) {
        m_font->m_scaleX = c.scaleX;
        m_font->Draw_String(10, 20, Text(c.text).data(), 0xFFFFFF, 1.0f);
        const std::vector<SVertex> v = Take();
        ASSERT_EQ(v.size(), 12u) << c.text.size() << " " << c.scaleX;
        EXPECT_FLOAT_EQ(v[6].x, c.secondX) << c.scaleX;
        EXPECT_FLOAT_EQ(v[7].x - v[6].x, 7.0f * c.scaleX);  // widths scale with x
        EXPECT_FLOAT_EQ(v[8].y - v[7].y, 9.0f);              // heights do not
    }
}

TEST_F(FontDraw, TransformedLinesTurnAboutTheirStart) {
    const std::vector<uint32_t> text = Text({0x8001, 'a'});
    m_font->Draw_String_Transformed(10, 20, text.data(), 1, 1, 0.0f, 0xFFFFFF, 1.0f);
    const std::vector<SVertex> flat = Take();
    m_font->Draw_String_Transformed(10, 20, text.data(), 1, 1, 0.0005f, 0xFFFFFF, 1.0f);
    const std::vector<SVertex> tiny = Take();
    ASSERT_EQ(flat.size(), 12u);
    ASSERT_EQ(tiny.size(), 12u);
    for (size_t i = 0; i < flat.size(); ++i) {
        EXPECT_EQ(flat[i].x, tiny[i].x);
        EXPECT_EQ(flat[i].y, tiny[i].y);
    }
    // The same placement as Draw_String at scale 1.
    m_font->Draw_String(10, 20, text.data(), 0xFFFFFF, 1.0f);
    const std::vector<SVertex> plain = Take();
    ASSERT_EQ(plain.size(), flat.size());
    for (size_t i = 0; i < flat.size(); ++i) EXPECT_FLOAT_EQ(flat[i].x, plain[i].x) << i;

    // 90 degrees: the text runs up the screen from (10, 20), the glyph's
    // down direction points right; the ascender offset moves the start left.
    m_font->Draw_String_Transformed(10, 20, text.data(), 1, 1, 90.0f, 0xFFFFFF, 1.0f);
    const std::vector<SVertex> up = Take();
    ASSERT_EQ(up.size(), 12u);
    EXPECT_NEAR(up[0].x, 10 - 3 - 1, 1e-4);   // start - ascender offset + (y offset - 1) down
    EXPECT_NEAR(up[0].y, 20 + 1, 1e-4);       // x offset - 1 along the text (upwards)
    EXPECT_NEAR(up[1].y - up[0].y, -7, 1e-4);  // the width runs up
    EXPECT_NEAR(up[2].x - up[1].x, 9, 1e-4);   // the height runs right
    EXPECT_NEAR(up[6].y, 20 + 1 - 3, 1e-4);    // advance 5, kerning -2
}

TEST_F(FontDraw, GradientsSpanTheLineAndEachGlyph) {
    const std::vector<uint32_t> text = Text({'a', 'a'});
    m_font->Draw_String_Color(10, 20, text.data(), 0x0000FF, 0xFF0000, 0x00FF00, 0xFFFFFF, 1.0f);
    const std::vector<SVertex> v = Take();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);   // top-left: the line's left colour
    EXPECT_EQ(v[1].colour, 0xFF800080u);   // half way: 127.5 rounds to 128
    EXPECT_EQ(v[7].colour, 0xFFFF0000u);   // the second glyph's top-right: the right colour
    EXPECT_EQ(v[4].colour, 0xFFFFFFFFu);   // bottom-left of the first: the bottom-left colour
    EXPECT_EQ(v[2].colour, 0xFF80FF80u);   // its bottom-right: half way down the bottom gradient
    EXPECT_FLOAT_EQ(v[0].x, 10 + 0 - 0 - 1);
    EXPECT_FLOAT_EQ(v[0].y, 20 - 3 - 1);
}

TEST_F(FontDraw, SpriteFontsDrawFramesThroughTheSprite) {
    kvtest::FakeSprites sprites;
    using Calls = std::vector<kvtest::SpriteFrameCall>;
    CFontKV f(0, "AB", true, 1);  // frames 0 and 1: advances 5 and 6, x offsets -2 and -3
    f.m_scaleX = 2.0f;
    const std::vector<uint32_t> text = Text({'A', ' ', 'B', 'q'});
    f.Draw_String(10, 20, text.data(), 0xFFFFFF, 1.0f);
    // The space (the widest advance, 6) moves the pen but draws nothing; 'q' has no glyph.
    EXPECT_EQ(kvtest::g_spriteFrameCalls, (Calls{{0, 10 - 4, 20, 2, 1, 0}, {1, 10 + 10 + 12 - 6, 20, 2, 1, 0}}));
    kvtest::g_spriteFrameCalls.clear();
    f.Draw_String_Transformed(10, 20, text.data(), 1, 1, 0.0004f, 0xFFFFFF, 1.0f);
    EXPECT_EQ(kvtest::g_spriteFrameCalls, (Calls{{0, 8, 20, 1, 1, 0.0004f}, {1, 10 + 5 + 6 - 3, 20, 1, 1, 0.0004f}}));
    kvtest::g_spriteFrameCalls.clear();
    // The spaced form starts at the sprite's origin so a frame's top-left lands on the pen.
    f.Draw_String_IDEstyle(10, 20, text.data(), 0xFFFFFF, 1.0f, 1.0f, 3.0f, 0, 0, nullptr, false);
    EXPECT_EQ(kvtest::g_spriteFrameCalls,
              (Calls{{0, 10 + 8 - 4, 20 + 6, 2, 1, 0}, {1, 10 + 8 + 11 + 13 - 6, 20 + 6, 2, 1, 0}}));
}

TEST_F(FontDraw, DropShadowNeedsSDFEffectsAndAShadow) {
    FontEffectParams p;
    EXPECT_FALSE(Font_Should_Render_Drop_Shadow(nullptr, &p));
    p.effectsEnabled = p.dropShadowEnabled = true;
    EXPECT_FALSE(Font_Should_Render_Drop_Shadow(m_font, &p));  // not SDF
    m_font->m_sdfEnabled = true;
    EXPECT_TRUE(Font_Should_Render_Drop_Shadow(m_font, &p));
    EXPECT_FALSE(Font_Should_Render_Drop_Shadow(m_font, nullptr));  // the font's own: effects off
    // Without the game's SDF shaders nothing is set.
    Font_Setup_SDF_Shader();
    Font_Start_Rendering_SDF(m_font, true, &p);
    EXPECT_EQ(Font_SDF_Mode(), -1);
    Font_End_Rendering_SDF();
}

}  // namespace
