// Characters a packed font's face has no glyph for (CJK, Arabic, an emoji):
// with no U+25AF in the face they are skipped, so the line shows exactly
// what it shows without them.
#include <gtest/gtest.h>

#include <string>

#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text.h"
#include "tests/support/run_room_gl_fixture.h"

namespace {

// Draws short lines in a real face that lacks some of their characters, reads the target back, and
// compares whole images with the same line typed without those characters. The game described here
// packs the font and one small room; the fixture starts that room, after which the test finds the
// font by name. Drawing goes straight through the font, and a last check covers measuring.
constexpr const char* kLatoGame = R"({
  "fonts": [{"name": "fn_lato", "file": "/usr/share/fonts/truetype/lato/Lato-Regular.ttf", "size": 14,
             "first": 32, "last": 126}],
  "rooms": [{"name": "rm", "width": 64, "height": 64}],
  "room_order": ["rm"]
})";

class FontMissingGlyphGL : public runtest::RunRoomGL {
protected:
    void SetUp() override {
        RunRoomGL::SetUp();
        StartRoom(kLatoGame, {});
    }
    // What one line in white at (2, 4) leaves on a black target.
    static kvtest::SImage Drawn(CFontKV* font, const char* utf8) {
        // Every line starts from the same black target, so two images can be compared byte for
        // byte.
        Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
        const std::vector<uint32_t> text = Font_DecodeUTF8(utf8);
        font->Draw_String(2, 4, text.data(), 0xFFFFFF, 1.0f);
        return GlContext::ReadBack();
    }
    // Counts pixels by their red channel alone, which is enough for white text on black.
    static int Lit(const kvtest::SImage& image) {
        int lit = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) lit += image.At(x, y)[0] != 0;
        return lit;
    }
};

TEST_F(FontMissingGlyphGL, CharactersTheFaceLacksAreSkipped) {
    CFontKV* font = Font_Data(Font_Find("fn_lato"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetGlyph(0x25AF, false), nullptr) << "Lato has no U+25AF, and the font gets none";
    const kvtest::SImage plain = Drawn(font, "AB");
    // Without this guard a font that drew nothing at all would pass, since blank images are equal.
    ASSERT_GT(Lit(plain), 0);
    // The strings that end in B are split before it because a hex escape takes in every hex digit
    // after it: \x8CB would be read as one escape.
    const struct {
        const char* what;
        const char* text;
    } cases[] = {{"CJK",
                  "A\xE4\xB8\x80\xE4\xBA\x8C"
                  "B"},
                 {"Arabic",
                  "A\xD8\xB9\xD8\xB1"
                  "B"},
                 {"emoji",
                  "A\xF0\x9F\x98\x80"
                  "B"},
                 {"only missing ones", "\xE4\xB8\x80\xF0\x9F\x98\x80"}};
    for (const auto& c : cases) {
        const kvtest::SImage drawn = Drawn(font, c.text);
        // There is no visible character left to compare with "AB", so this case must leave the
        // target black.
        if (std::string(c.what) == "only missing ones") {
            EXPECT_EQ(Lit(drawn), 0) << c.what;
            continue;
        }
        EXPECT_EQ(drawn.rgba, plain.rgba) << c.what << ": drawn as if absent";
    }
    const std::vector<uint32_t> missing = Font_DecodeUTF8("\xE4\xB8\x80");
    EXPECT_EQ(font->TextWidth(missing.data(), 0.0f), 0) << "and measured as nothing";
}

}  // namespace
