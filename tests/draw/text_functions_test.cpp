// The text, font and texture built-ins called directly: argument order and
// conversions, the text state, measuring, drawing, the font rendering
// switches with their errors, and the texture queries.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/draw/font/text_functions.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/primitives.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/gfx_builtin_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/save_and_game_folders.h"

namespace {

using gfxtest::V;
using kvtest::ErrorOf;

// Runs the built-ins as plain C++ calls: the fixture packs the arguments into an array, and the
// tests read the returned value, the vertices left in the batch, the error raised or the text sent
// to the debug console. The current font, the alignments, the texture scale and the vertex marking
// are shared state, so later checks in a test rest on its earlier calls, and what a test changes
// has to be put back.
class TextFns : public kvtest::FiveByFifteenFont, public gfxtest::GfxBuiltins {
protected:
    // The game is loaded before the font is added, as at run time: the
    // loader empties the font table.
    void SetUp() override {
        Start();
        FiveByFifteenFont::SetUp();
        dbg_csol = &dbg;  // the built-ins' messages, which the font fixture's capture took over
    }
    void TearDown() override {
        // TextureQueries leaves both globals changed, so they are reset here for whatever test
        // runs next.
        g_MarkVerts = false;
        g_TextureScale = 1;
        FiveByFifteenFont::TearDown();
        Stop();
    }
    // Calls `fn` with the arguments; the result.
    static V Fn(void (*fn)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<V> args = {}) {
        // A built-in takes a count and a pointer to adjacent values, hence the array. Self and
        // other are null, so a built-in that reads its calling instance cannot be run through
        // here.
        std::vector<RValue> raw;
        for (const V& a : args) raw.push_back(a.v);
        V result;
        fn(result.v, nullptr, nullptr, int(raw.size()), raw.data());
        return result;
    }
    static V Font(int index) { return gfxtest::Ref(kFontRefTag, index); }
};

TEST_F(TextFns, TextStateMeasuringAndDrawing) {
    V font = Fn(F_DrawGetFont);
    EXPECT_EQ(font.Kind(), uint32_t(VALUE_REF));
    EXPECT_EQ(gfxtest::RefIndex(font), -1);         // none set
    EXPECT_EQ(Fn(F_StringWidth, {12}).Real(), 18);  // the default font measures the number's text
    EXPECT_EQ(Fn(F_StringWidth, {""}).Real(), 0);
    Fn(F_DrawSetFont, {Font(0)});
    EXPECT_EQ(gfxtest::RefIndex(Fn(F_DrawGetFont)), 0);
    EXPECT_EQ(Fn(F_StringWidth, {"ab\nabc"}).Real(), 15);
    // Two steps of 20 and the last line's own height: 2 x 20 + 15 = 55.
    EXPECT_EQ(Fn(F_StringHeightExt, {"a\nb\nc", 20, -1}).Real(), 55);
    EXPECT_EQ(Fn(F_StringWidthExt, {"ab ab", -1, 1e12}).Real(), 25);  // capped: no wrapping
    // "ab" is 10 wide and fits in 12, the whole text is 25 and does not. The break drops the
    // space, which leaves two lines of 10.
    EXPECT_EQ(Fn(F_StringWidthExt, {"ab ab", -1, 12}).Real(), 10);
    // Only the width 10000000 (and -1) takes the no-wrap rules; any other
    // width, however large, wraps and so drops the spaces that end a line.
    EXPECT_EQ(Fn(F_StringWidthExt, {"ab  ", -1, 1e12}).Real(), 10);
    // Only the two spaces at the end go; the one between the words counts, so 6 x 5 = 30.
    EXPECT_EQ(Fn(F_StringWidthExt, {"abc ab  ", -1, 10000001}).Real(), 30);
    EXPECT_EQ(Fn(F_StringWidthExt, {"ab  ", -1, 10000000}).Real(), 20);
    EXPECT_EQ(Fn(F_StringWidthExt, {"ab  ", -1, -1}).Real(), 20);
    EXPECT_EQ(Fn(F_StringHeightExt, {"ab  \n", -1, 1e12}).Real(), 15);
    // The lowest int is written as a difference because 2147483648 does not fit an int literal.
    EXPECT_EQ(ToInt32Capped(-5e12), -2147483647 - 1);
    EXPECT_EQ(ToInt32Capped(-2.9), -2);
    Fn(F_DrawSetHalign, {2});
    EXPECT_EQ(Fn(F_DrawGetHalign).Real(), 2);
    // Back to left, as the corners expected below take x as the left edge.
    Fn(F_DrawSetHalign, {0});
    VXKVL_draw_set_valign(1);
    EXPECT_EQ(Fn(F_DrawGetValign).Real(), 1);
    VXKVL_draw_set_valign(0);

    // Glyph quads have a border of one unit, so the first corner is at (10 - 1, 20 - 1) and the
    // next is 5 further right.
    Fn(F_DrawText, {10, 20, "ab"});
    EXPECT_EQ(kvtest::TakeCorners(), (std::vector<std::pair<float, float>>{{9, 19}, {14, 19}}));
    // Wrapped at 12 into two lines, the second 30 lower: 19 + 30 = 49. Taking the corners also
    // clears them, so this list holds nothing from the draw before.
    Fn(F_DrawTextExt, {10, 20, "ab ab", 30, 12});
    EXPECT_EQ(kvtest::TakeCorners(), (std::vector<std::pair<float, float>>{{9, 19}, {14, 19}, {9, 49}, {14, 49}}));
    // After the separation and width come the x and y scales, the angle, four corner colours and
    // the alpha.
    Fn(F_DrawTextExtTransformedColour, {10, 20, "a", -1, -1, 2, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1});
    const std::vector<kvtest::BatchVertex> v = kvtest::TakeBatch();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 14.0f);  // (5 + 2) x 2
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);
}

TEST_F(TextFns, AnyValueAsNewText) {
    const struct {
        V value;
        // Where the buffer starts, not a limit: 2 and 0 are too small for their texts, so the
        // buffer has to grow.
        int initialSize;
        const char* text;
    } cases[] = {
        {12, 4, "12"},
        {"a longer text than its first buffer", 2, "a longer text than its first buffer"},
        {"", 64, ""},
        {2.5, 0, "2.50"},  // the runtime's own form of a real
    };
    for (const auto& c : cases) {
        // Starts as null so that the comparison below proves the call filled it in.
        char* stored = nullptr;
        char* text = GetTextFromArg(&c.value.v, c.initialSize, &stored);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(stored, text) << c.text;
        EXPECT_STREQ(text, c.text);
        // The caller owns the text. Both pointers name the same block, so it is freed once.
        KV_FREE(text);
    }
    const V seven = 7;
    char* text = GetTextFromArg(&seven.v, 1, nullptr);
    EXPECT_STREQ(text, "7");
    KV_FREE(text);
}

TEST_F(TextFns, FontRenderingSwitchesAndTheirErrors) {
    V glyph = Fn(F_FontCacheGlyph, {Font(0), int('b')});
    ASSERT_EQ(glyph.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(gfxtest::Member(glyph, "x"), 1);
    EXPECT_EQ(gfxtest::Member(glyph, "y"), 2);
    EXPECT_EQ(Fn(F_FontCacheGlyph, {Font(0), int('z')}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Fn(F_FontGetTexture, {Font(0)}).v.ptr, reinterpret_cast<void*>(m_font->GetTexture()));
    EXPECT_EQ(ErrorOf([] {
                  Fn(F_FontEnableSdf, {Font(0), true});
              }),
              "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype fonts "
              "added using font_add()");
    EXPECT_EQ(ErrorOf([] {
                  Fn(F_FontSdfSpread, {Font(0), 8});
              }),
              "font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()");
    EXPECT_EQ(ErrorOf([] { Fn(F_FontEnableEffects, {3, true}); }), "font_enable_effects() - font not found");
    Fn(F_FontEnableEffects, {0, true, 5});  // a third argument that is not a struct is ignored
    EXPECT_TRUE(m_font->m_effects.effectsEnabled);
    EXPECT_EQ(Fn(F_FontGetSdfEnabled, {Font(0)}).Real(), 0);

    kvtest::SaveAndGameFolders folders;
    ASSERT_TRUE(folders.CreateFolders("kvtextfns"));
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    // The temporary stream closes at the end of this statement, so the copy is complete before
    // Font_Add opens it.
    std::ofstream(folders.game + "sans.ttf", std::ios::binary) << in.rdbuf();
    const int ft = Font_Add("sans.ttf", 12, false, false, 32, 127);
    ASSERT_GE(ft, 0);
    Fn(F_FontEnableSdf, {Font(ft), true});
    EXPECT_EQ(Fn(F_FontGetSdfEnabled, {Font(ft)}).Real(), 1);
    // The next check compares the whole captured text, so earlier messages must go first.
    dbg.text.clear();
    Fn(F_FontSdfSpread, {Font(ft), 33});
    EXPECT_EQ(dbg.text, "font_sdf_spread() - specified spread value 33 out of range (must be between 2 and 32)\n");
    // Both ends of the range are accepted, while 33 above was refused with a message and no error.
    for (int spread : {2, 32}) {
        Fn(F_FontSdfSpread, {Font(ft), spread});
        EXPECT_EQ(Fn(F_FontGetSdfSpread, {Font(ft)}).Real(), spread);
    }
    folders.RemoveFolders();
}

TEST_F(TextFns, TextureQueries) {
    EXPECT_EQ(gfxtest::Numbers(Fn(F_TextureGetUVs, {-1})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    // A 16 x 8 image at (8, 4) of the 64 x 32 page, trimmed from 32 x 16 at (1, 2).
    VXTPageEntry entry{8, 4, 16, 8, 1, 2, 16, 8, 32, 16, m_font->m_pageEntry->texturePage};
    GR_Texture_RegisterPageEntry(&entry);
    V page;
    VXSetPtr(&page.v, &entry);
    // Edges over the page size: 8/64, 4/32, 24/64 and 12/32. Then the trim offset, and the kept
    // share of the untrimmed size: 16/32 and 8/16.
    EXPECT_EQ(gfxtest::Numbers(Fn(F_TextureGetUVs, {page})),
              (std::vector<double>{0.125, 0.125, 0.375, 0.375, 1, 2, 0.5, 0.5}));
    // 0 needs its own case: it would pass a bare n & (n - 1) test for powers of two.
    for (int bad : {3, 0, -4})
        EXPECT_EQ(ErrorOf([bad] { Fn(F_TextureGlobalScale, {bad}); }),
                  "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    Fn(F_TextureGlobalScale, {4});
    EXPECT_EQ(g_TextureScale, 4);
    Fn(F_ShaderEnableCornerId, {V::Bool(true)});
    EXPECT_TRUE(g_MarkVerts);
}

}  // namespace
