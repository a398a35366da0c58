// Fonts over glyph tables: the FONT entry in both layouts and the reader's
// checks, glyph lookup with its fallback, kerning, measuring, sprite fonts
// and the built-in default font.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/gfx/texture_table.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/gfx_noop_fixture.h"

namespace {

using kvtest::FakeSprites;
using kvtest::FontImage;

// Brings up graphics without drawing, then textures, then fonts, and takes them down in the
// reverse order, because a font refers to its texture and must go before the texture table does.
class FontAsset : public kvtest::GfxNoOpFixture {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        GR_Texture_Init();
        Font_Init();
    }
    void TearDown() override {
        FINALIZE_Font_Main();
        GR_Texture_End();
        GfxNoOpFixture::TearDown();
    }
};

// Decodes a string for measuring. TextWidth gets a pointer and no length, so it relies on a
// closing 0. The vector is a temporary, so its data() is good only within the statement that calls
// this.
std::vector<uint32_t> Text(const char* utf8) { return Font_DecodeUTF8(utf8); }

TEST_F(FontAsset, BothLayoutsReadTheirFields) {
    // In the first case -12 gives size 12, and a line height of 0 is replaced by the tallest
    // glyph, 9 for 'B'. The second keeps its 30. In version 16 the ascender offset reads as 0.
    struct Case {
        int version;
        float size;
        int32_t lineHeight;
        float wantSize;
        int wantLineHeight, wantAscenderOffset;
    } cases[] = {
        {17, -12.0f, 0, 12.0f, 9, 3},  // negative size, line height from the tallest glyph
        {17, 14.5f, 30, 14.5f, 30, 3},
        {16, 13.0f, 0, 13.0f, 9, 0},  // old layout: integer size, no ascender fields
    };
    for (const Case& c : cases) {
        FontImage im;
        im.Glyph('A', 5, 7);
        im.Glyph('B', 6, 9);
        im.Entry(c.version, c.size, c.lineHeight);
        ASSERT_TRUE(im.Load(c.version)) << c.version;
        // Still 1 in the second and third round, so a load replaces the fonts of the one before
        // and doesn't add to them.
        ASSERT_EQ(Font_Number(), 1);
        EXPECT_STREQ(Font_Name(0), "fnt_test");
        CFontKV* f = Font_Data(0);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->GetName(), "Test Face");
        EXPECT_EQ(f->GetSize(), c.wantSize) << c.version;
        EXPECT_EQ(f->m_lineHeight, c.wantLineHeight) << c.version;
        EXPECT_EQ(f->m_ascenderOffset, c.wantAscenderOffset);
        EXPECT_TRUE(f->GetBold());
        EXPECT_EQ(f->GetFirst(), 32);
        EXPECT_EQ(f->m_charset, 2);
        EXPECT_EQ(f->m_antialias, 2);
        EXPECT_EQ(f->GetLast(), 126);
        EXPECT_EQ(f->m_texWidth, 64);
        EXPECT_EQ(f->m_texHeight, 32);
        EXPECT_EQ(f->m_scaleY, 2.0f);
        // The height of an empty text is one line times the vertical scale of 2, so 9 gives 18 and
        // 30 gives 60.
        EXPECT_EQ(f->TextHeight(nullptr), c.wantLineHeight * 2);
        // The texture value is the address of the page entry inside the image bytes. The image
        // therefore has to stay alive, and its vector must not be reallocated, while the font is
        // in use.
        EXPECT_EQ(f->GetTexture(), reinterpret_cast<intptr_t>(im.b.data() + im.page));
        // Records are used where they lie.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(f->GetGlyph('B', true)), im.b.data() + im.glyphs[1]);
    }
}

TEST_F(FontAsset, TheOldLayoutReaderIgnoresTheNewerFields) {
    // Both glyphs are on the stack and the entry holds their addresses, so they are declared ahead
    // of the entry and the font that use them. Their heights of 7 and 9 make 9 the tallest.
    VXGlyph2 a{'A', 0, 0, 5, 7, 5, 0, 0, 0}, b{'B', 0, 0, 6, 9, 6, 0, 0, 0};
    VXFontEntry e;
    e.faceName = "Old Face";
    e.size = 13.0f;
    e.ascenderOffset = 3;
    e.ascender = 4;
    e.lineHeight = 30;
    e.glyphs = {&a, &b};
    CFontKV f;
    ASSERT_TRUE(f.LoadFromChunk_Prev(e));
    EXPECT_EQ(f.m_lineHeight, 9) << "always the tallest glyph";
    EXPECT_EQ(f.m_ascenderOffset, 0);
    EXPECT_EQ(f.m_ascender, 0);
    EXPECT_STREQ(f.GetName(), "Old Face");
    // The same font object is loaded again, so the new reader has to overwrite what the old one
    // left: 9 becomes 30 and the ascender offset 0 becomes 3.
    ASSERT_TRUE(f.LoadFromChunk(e));
    EXPECT_EQ(f.m_lineHeight, 30);
    EXPECT_EQ(f.m_ascenderOffset, 3);
    e.oldLayout = true;
    ASSERT_TRUE(f.LoadFromChunk(e));
    EXPECT_EQ(f.m_lineHeight, 9) << "the old layout goes to the old reader";
    EXPECT_EQ(f.m_ascenderOffset, 0);
}

TEST_F(FontAsset, EntriesOutsideTheImageFailNamingTheOffset) {
    // Each case damages one field, and where gives the offset the error must name. That is mostly
    // the place of the bad field. For an entry that doesn't fit it is the start of the entry
    // itself. where is asked after the damage, so it sees the final image size.
    struct Case {
        const char* what;
        void (*spoil)(FontImage&);
        uint32_t (*where)(const FontImage&);
    } cases[] = {
        {"glyph offset past the end", [](FontImage& im) { im.Patch(im.entry + 60, 0x7FFFFFF0); },
         [](const FontImage& im) { return im.entry + 60; }},
        {"odd glyph offset", [](FontImage& im) { im.Patch(im.entry + 60, im.glyphs[0] + 1); },
         [](const FontImage& im) { return im.entry + 60; }},
        {"zero glyph offset", [](FontImage& im) { im.Patch(im.entry + 60, 0); },
         [](const FontImage& im) { return im.entry + 60; }},
        {"glyph count past the end", [](FontImage& im) { im.Patch(im.entry + 56, 0x40000000); },
         [](const FontImage& im) { return im.entry + 56; }},
        {"pair count past the end",
         [](FontImage& im) {
             // The count has 16 bits, so two bytes are copied and the fields beside it stay as
             // they were. 32767 pairs reach far past the end of this small image.
             const uint16_t n = 0x7FFF;
             std::memcpy(&im.b[im.glyphs[0] + 16], &n, 2);
         },
         [](const FontImage& im) { return im.glyphs[0] + 16; }},
        {"negative pair count",
         [](FontImage& im) {
             // 0xFFFF reads as -1 in a signed 16-bit field. A check of the upper limit alone would
             // let it through, so the sign needs its own case.
             const uint16_t n = 0xFFFF;
             std::memcpy(&im.b[im.glyphs[0] + 16], &n, 2);
         },
         [](const FontImage& im) { return im.glyphs[0] + 16; }},
        {"page entry past the end", [](FontImage& im) { im.Patch(im.entry + 28, uint32_t(im.b.size()) - 4); },
         [](const FontImage& im) { return im.entry + 28; }},
        {"unterminated face name",
         [](FontImage& im) {
             // The new last byte becomes the whole name. It starts inside the image, but no 0
             // follows before the end, so the reader has to stop there and report it.
             im.b.push_back('x');
             im.Patch(im.entry + 4, uint32_t(im.b.size()) - 1);
         },
         [](const FontImage& im) { return im.entry + 4; }},
        {"entry past the end", [](FontImage& im) { im.Patch(im.chunk + 4, uint32_t(im.b.size()) - 8); },
         [](const FontImage& im) { return uint32_t(im.b.size()) - 8; }},
        {"font count past the chunk", [](FontImage& im) { im.Patch(im.chunk, 2); },
         [](const FontImage& im) { return im.chunk; }},
    };
    for (const Case& c : cases) {
        FontImage im;
        // The glyph gets a kerning pair so that it has a valid pair count for the cases that
        // damage it.
        im.Glyph('A', 5, 7, {{'B', -1}});
        im.Entry(17, 12.0f, 0);
        c.spoil(im);
        SFontChunkError error;
        EXPECT_FALSE(im.Load(17, &error)) << c.what;
        EXPECT_EQ(error.offset, c.where(im)) << c.what << ": " << error.what;
        // The load is all or nothing: after an error no font may be registered, not even a
        // half-read one.
        EXPECT_EQ(Font_Number(), 0) << c.what;
    }
}

TEST_F(FontAsset, MissingCharactersFallBackToTheWhiteRectangle) {
    FontImage im;
    im.Glyph('A', 5, 7);
    im.Entry(17, 12.0f, 0);
    ASSERT_TRUE(im.Load(17));
    CFontKV* f = Font_Data(0);
    EXPECT_EQ(f->GetGlyph('B', false), nullptr);
    // 5 for each 'A' and nothing for the 'B', as this font has no rectangle glyph to fall back to.
    // The second font has one that is 7 wide, which makes 5 + 7 + 5 = 17.
    EXPECT_EQ(f->TextWidth(Text("ABA").data(), 0.0f), 10);  // the missing one measures 0

    FontImage with;
    with.Glyph('A', 5, 7);
    with.Glyph(0x25AF, 7, 7);
    with.Entry(17, 12.0f, 0);
    ASSERT_TRUE(with.Load(17));
    // Fetched again because the second load replaced the fonts, and the earlier pointer belongs to
    // the first one.
    f = Font_Data(0);
    EXPECT_EQ(f->GetGlyph('B', false), f->GetGlyph(0x25AF, false));
    EXPECT_EQ(f->TextWidth(Text("ABA").data(), 0.0f), 17);
}

TEST_F(FontAsset, MeasuringTruncatesEveryStepAndKernsOnUnsignedCharacters) {
    FontImage im;
    // Pairs ascending as unsigned 16 bits: characters from U+8000 sort last.
    im.Glyph('a', 5, 7, {{'a', -1}, {0x8001, -2}, {0xFFFE, -3}});
    im.Glyph(0x8001, 5, 7);
    im.Glyph(0xFFFE, 5, 7);
    im.Entry(17, 12.0f, 0);
    ASSERT_TRUE(im.Load(17));
    CFontKV* f = Font_Data(0);
    const VXGlyph2* a = f->GetGlyph('a', false);
    EXPECT_EQ(f->GetKerning('a', a), -1.0f);
    // Read as signed 16 bits, 0x8001 would be negative and seem to sort before 'a', and a search
    // of the ordered pairs could miss it.
    EXPECT_EQ(f->GetKerning(0x8001, a), -2.0f);
    EXPECT_EQ(f->GetKerning(0xFFFE, a), -3.0f);
    EXPECT_EQ(f->GetKerning('b', a), 0.0f);
    // The advance of 5 plus the kerning of -2 for this pair.
    EXPECT_EQ(f->GetShiftWithKerning(0x8001, 'a'), 3);
    // Three advances of 5, spacing 0.5: each half pixel is lost to truncation.
    const std::vector<uint32_t> three = {0x8001, 0x8001, 0x8001, 0};
    EXPECT_EQ(f->TextWidth(three.data(), 0.5f), 15);
    // This one keeps the fractions: 5 + 0.5 + 5 + 0.5 + 5 = 16, with no spacing after the last
    // character of the text. For two characters a third still follows, so both get their spacing
    // and the sum is 11.
    EXPECT_FLOAT_EQ(f->TextWidthN(three.data(), 3, 0.5f), 16.0f);
    EXPECT_FLOAT_EQ(f->TextWidthN(three.data(), 2, 0.5f), 11.0f);  // spacing after the 2nd: the text goes on
    EXPECT_FLOAT_EQ(f->TextWidthN(three.data(), 0, 0.5f), 0.0f);
    // Kerning after the previous character: "\u8001a" kerns by -2.
    const std::vector<uint32_t> kerned = {0x8001, 'a', 0};
    // 5 for the first character, then 5 - 2 = 3 for the 'a' that follows it.
    EXPECT_EQ(f->TextWidth(kerned.data(), 0.0f), 8);
    EXPECT_EQ(f->TextWidth(nullptr, 0.0f), 0);
    // Scales and spacings from outside: huge or NaN measures saturate.
    EXPECT_EQ(f->TextWidth(three.data(), 1e30f), 2147483647);
    // The first two steps add the spacing, turn into NaN and fall back to 0. The last character
    // has no spacing after it, so its advance of 5 is all that is left.
    EXPECT_EQ(f->TextWidth(three.data(), std::nanf("")), 5);  // a NaN running total counts as 0
    f->m_scaleX = std::nanf("");
    f->m_scaleY = -1e30f;
    EXPECT_EQ(f->TextWidth(three.data(), 0.0f), 0);
    // The lowest int, written as a subtraction because 2147483648 doesn't fit an int before the
    // minus is applied.
    EXPECT_EQ(f->TextHeight(nullptr), -2147483647 - 1);
}

TEST_F(FontAsset, ClearGivesTheDocumentedDefaults) {
    CFontKV f;
    EXPECT_EQ(f.GetFirst(), 32);
    EXPECT_EQ(f.GetLast(), 128);
    EXPECT_EQ(f.GetSize(), 12.0f);
    EXPECT_EQ(f.m_effects.outlineColour, 0xFFFFFFFFu);
    EXPECT_EQ(f.m_sprite, -1);
    EXPECT_TRUE(f.m_valid);
    EXPECT_EQ(f.GetTexture(), -1);
    // Compared with the global and not with a number, so the default may change without breaking
    // the test.
    EXPECT_EQ(f.GetSDFSpread(), g_Font_SDF_Spread);
    f.EnableSDFRendering(true);  // not a FreeType font: ignored
    EXPECT_FALSE(f.IsSDFRenderingEnabled());
}

TEST_F(FontAsset, BuiltInDefaultFontHasItsMetrics) {
    CFontKV f(Font_builtin);
    // One glyph for each character from 32 to 127, which is 96.
    EXPECT_EQ(f.m_glyphCount, 96);
    EXPECT_EQ(f.m_lineHeight, 21);
    EXPECT_EQ(f.m_texWidth, 256);
    EXPECT_EQ(f.m_texHeight, 128);
    EXPECT_EQ(f.GetFirst(), 32);
    EXPECT_EQ(f.GetLast(), 127);
    EXPECT_EQ(f.GetSize(), 11.0f);
    EXPECT_TRUE(f.GetBold());
    EXPECT_EQ(f.m_charset, 1);
    EXPECT_EQ(f.m_antialias, 2);
    // Five characters at the same advance of 9, with no kerning and no spacing.
    EXPECT_EQ(f.TextWidth(Text("Hello").data(), 0.0f), 45);
    // Every glyph inside the page with two clear pixels to its neighbours.
    for (int i = 0; i < f.m_glyphCount; ++i) {
        const VXGlyph2* g = f.m_glyphs[size_t(i)];
        EXPECT_EQ(g->shift, 9);
        EXPECT_GE(g->x, 2);
        EXPECT_GE(g->y, 2);
        EXPECT_LE(g->x + g->w + 2, 256);
        EXPECT_LE(g->y + g->h + 2, 128);
        // Comparing with the earlier glyphs alone covers each pair once.
        for (int j = 0; j < i; ++j) {
            const VXGlyph2* o = f.m_glyphs[size_t(j)];
            // Two glyphs are apart if on at least one axis one of them starts two or more pixels
            // past the end of the other. The four conditions are left, right, above and below, and
            // one is enough.
            const bool apart = g->x >= o->x + o->w + 2 || o->x >= g->x + g->w + 2 || g->y >= o->y + o->h + 2 ||
                               o->y >= g->y + g->h + 2;
            EXPECT_TRUE(apart) << char(g->ch) << " and " << char(o->ch);
        }
    }
    // The built-in font has no image to point into, so its texture value has to lead to a page
    // entry through the texture table.
    ASSERT_NE(GR_Texture_PageEntryFromValue(f.GetTexture()), nullptr);
}

TEST_F(FontAsset, SpriteFontsTakeOneFramePerCharacterAndAddASpace) {
    // The fonts below look up their sprites through this fixture, so it is made first and outlives
    // them.
    FakeSprites sprites;
    CFontKV fixed(0, "ABCDE", false, 1);
    ASSERT_TRUE(fixed.m_valid);
    EXPECT_STREQ(fixed.GetName(), "spr_digits");
    ASSERT_EQ(fixed.m_glyphCount, 4);             // A, B, C (three frames) and the added space
    // In a sprite font w holds the frame to draw, not a width: 'C' is the third character and so
    // uses frame 2.
    EXPECT_EQ(fixed.GetGlyph('C', false)->w, 2);  // frame index
    EXPECT_EQ(fixed.GetGlyph('D', false), nullptr);
    EXPECT_EQ(fixed.GetShift('A'), 11);
    EXPECT_EQ(fixed.GetShift(' '), 11);
    EXPECT_EQ(fixed.m_lineHeight, 12);
    EXPECT_EQ(fixed.GetFirst(), ' ');
    // The last character is the first plus the number of glyphs, 32 + 4 = 36. It is not the
    // highest character in the font, which is 'C'.
    EXPECT_EQ(fixed.GetLast(), ' ' + 4);

    CFontKV prop(0, "xyz", true, 1);
    EXPECT_EQ(prop.GetShift('x'), 5);  // 6 - 2 + 1
    EXPECT_EQ(prop.GetShift('z'), 7);  // 10 - 4 + 1
    // The 4 taken off the advance comes back as a negative offset, so the glyph is drawn 4 further
    // left.
    EXPECT_EQ(prop.GetGlyph('z', false)->offset, -4);
    EXPECT_EQ(prop.GetShift(' '), 7);  // the widest

    EXPECT_FALSE(CFontKV(1, "A", false, 0).m_valid);  // no frame images
    EXPECT_FALSE(CFontKV(5, "A", false, 0).m_valid);  // no such sprite
}

}  // namespace
