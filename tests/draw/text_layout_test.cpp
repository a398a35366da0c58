// Text layout: splitting (line breaks, wrapping, "unable to fit"), the font
// in use, widths and heights, and where aligned lines are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/font_fixtures.h"

namespace {

class TextLayout : public kvtest::FiveByFifteenFont {
protected:
    void SetUp() override {
        FiveByFifteenFont::SetUp();
        m_rel = rel_csol;
        rel_csol = &m_capture;
        GR_Text_Set_Font(0);
    }
    void TearDown() override {
        rel_csol = m_rel;
        FiveByFifteenFont::TearDown();
    }
    static std::vector<std::string> Lines(const char* text, int w) {
        TStringList list;
        Split_TextBlock(text, w, list);
        std::vector<std::string> out;
        for (const TStringNode& n : list.nodes) {
            std::string line;
            for (const uint32_t* c = n.text; *c; ++c) line += char(*c);
            out.push_back(line);
        }
        return out;
    }
    static std::vector<std::pair<float, float>> Corners() { return kvtest::TakeCorners(); }

    kvtest::CaptureConsole m_capture;
    tagIConsole* m_rel = nullptr;
};

using Lines_t = std::vector<std::string>;

TEST_F(TextLayout, SplittingByLineBreaksAndWidth) {
    struct Case {
        const char* text;
        int width;
        Lines_t lines;
    } cases[] = {
        {"ab\r\ncd", -1, {"ab", "cd"}},
        {"ab\n\rcd", -1, {"ab", "cd"}},
        {"ab\ncd", -1, {"ab", "cd"}},
        {"ab\n\ncd", -1, {"ab", "", "cd"}},
        {"ab\r\n\ncd", -1, {"ab", "cd"}},  // the pair's second character repeated is skipped too
        {"ab\n", -1, {"ab"}},
        {"", -1, {}},
        {"ab cd", 12, {"ab", "cd"}},        // breaks at the space, which is dropped
        {"ab  cd ef", 25, {"ab", "cd ef"}},  // trailing spaces before the break go
        {"abcdef ab", 12, {"abcdef", "ab"}},  // a long word stays whole
        {"  ab", 100, {"  ab"}},             // leading spaces stay
        {"ab\r\ncd", 100, {"ab", "cd"}},
        {"ab cd", 10000000, {"ab cd"}},
        {"ab cd", 2147483647, {"ab cd"}},    // above the no-wrap width: no wrapping either
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.width), c.lines) << c.text << " / " << c.width;
    EXPECT_TRUE(m_capture.text.empty()) << m_capture.text;

    for (int width : {3, 0}) {
        m_capture.text.clear();
        EXPECT_EQ(Lines("ab", width), Lines_t{});
        EXPECT_EQ(m_capture.text.rfind("string \"ab\" with width " + std::to_string(width) + " - unable to fit\n", 0), 0u)
            << m_capture.text;
    }
    m_capture.text.clear();
    EXPECT_EQ(Lines("ab cdef", 12), (Lines_t{"ab", "cdef"}));
    EXPECT_EQ(Lines("ab\ncd", 7), (Lines_t{"ab", "cd"}));  // a word too long runs on to the line break
}

TEST_F(TextLayout, WidthsHeightsAndTheFontInUse) {
    EXPECT_EQ(GR_Text_Width("ab\nabcd", -1, -1, 0.0f), 20);
    EXPECT_EQ(GR_Text_Width("abc", -1, -1, 1.0f), 17);
    EXPECT_EQ(GR_Text_Width("", -1, -1, 0.0f), 0);
    EXPECT_EQ(GR_Text_Height("a\nb\nc", 20, -1), 55);
    EXPECT_EQ(GR_Text_Height("a\nb\nc", -1, -1), 45);
    EXPECT_EQ(GR_Text_Height("", 20, -1), 0);

    GR_Text_Set_Font(7);  // no such font: the default font
    EXPECT_EQ(GR_Text_Get_Font(), -1);
    EXPECT_EQ(SetFont(), Graphics_Text::deffont);
    EXPECT_EQ(GR_Text_Width("abc", -1, -1, 0.0f), 27);  // 9 a character
    EXPECT_EQ(GR_Text_Set_HAlign(5), 0);
    EXPECT_EQ(GR_Text_Set_VAlign(2), 2);
    Draw_Alpha = 10;
    GR_Text_ResetToDefault();
    EXPECT_EQ(GR_Text_Get_VAlign(), 0);
    EXPECT_EQ(Draw_Alpha, 255);
}

// An unwrapped width is measured straight from the text; it must be the
// widest of the lines the split makes, as TextWidth measures each.
TEST_F(TextLayout, AnUnwrappedWidthIsTheWidestSplitLine) {
    const char* texts[] = {"",         "a",          "ab\r\nabcd", "abcd\n\rab", "\r\n",      "\n\r\n",
                           "ab\r\n\ncd", "abc\n",     "\nabc",      "h\xC3\xA9llo", "\xC3",      "ab\xE6\x97",
                           "a b\tc",    "\n\nabcdef\r"};
    CFontKV* font = SetFont();
    for (const char* text : texts)
        for (float spacing : {0.0f, 1.0f, -2.5f, 0.5f}) {
            int widest = 0;
            TStringList list;
            Split_TextBlock(text, -1, list);
            for (const TStringNode& line : list.nodes) widest = std::max(widest, font->TextWidth(line.text, spacing));
            EXPECT_EQ(GR_Text_Width(text, -1, -1, spacing), widest) << '"' << text << "\" spacing " << spacing;
        }
}

TEST_F(TextLayout, AlignedLinesStartWhereTheAlignmentSays) {
    using C = std::vector<std::pair<float, float>>;
    // Two lines, H = 15: middle moves up 7 + 7, bottom 15 + 15.
    GR_Text_Set_VAlign(1);
    GR_Text_Draw(100, 100, "a\nb", -1, -1);
    EXPECT_EQ(Corners(), (C{{99, 85}, {99, 100}}));
    GR_Text_Set_VAlign(2);
    GR_Text_Draw(100, 100, "a\nb", -1, -1);
    EXPECT_EQ(Corners(), (C{{99, 69}, {99, 84}}));
    // Transformed: n whole line steps up.
    GR_Text_Draw_Transformed(100, 100, "a\nb", -1, -1, 1, 1, 0);
    EXPECT_EQ(Corners(), (C{{99, 69}, {99, 84}}));
    // The colour form: (n x sep) div 2 for the middle.
    GR_Text_Set_VAlign(1);
    GR_Text_Draw_Color(100, 100, "a\nb", -1, -1, 0, 0, 0, 0, 1);
    EXPECT_EQ(Corners(), (C{{99, 84}, {99, 99}}));

    GR_Text_Set_VAlign(0);
    GR_Text_Set_HAlign(1);  // a line 15 wide starts 7 left of x
    GR_Text_Draw(100, 100, "abc", -1, -1);
    EXPECT_EQ(Corners().front(), std::make_pair(92.0f, 99.0f));
    GR_Text_Draw_Transformed(100, 100, "abc", -1, -1, 1, 1, 0);
    EXPECT_EQ(Corners().front(), std::make_pair(91.5f, 99.0f));  // no integer halving here
    GR_Text_Set_HAlign(2);
    GR_Text_Draw(100, 100, "abc\n\nab", 20, -1);
    EXPECT_EQ(Corners(), (C{{84, 99}, {89, 99}, {94, 99}, {89, 139}, {94, 139}}));  // the empty line still steps
}

}  // namespace
