// Layout of text in a frame: paragraphs and spacings, wrapping with and
// without word breaking, space runs, justification, alignment in the frame,
// measuring with another font, and where the lines are drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text_element.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/font_fixtures.h"

namespace {

// One laid-out line: its text, x offset, y, extra per space, width, last of
// its paragraph, words.
struct Line {
    std::string text;
    float x, y, extra, width;
    bool last;
    int words;
    bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Line& l) {
    return o << "{\"" << l.text << "\" x" << l.x << " y" << l.y << " e" << l.extra << " w" << l.width
             << (l.last ? " last" : "") << " n" << l.words << "}";
}

class TextElement : public kvtest::FiveByFifteenFont {
protected:
    void SetUp() override {
        FiveByFifteenFont::SetUp();
        GR_Text_Set_Font(0);
        SetFont();
    }
    std::vector<Line> Layout(const char* text, int w, int h, int align, bool wrap, int mode, float ls = 0,
                             float ps = 0) {
        Split_TextBlock_IDEstyle(text, m_list, w, h, align, wrap, mode, 0.0f, ls, ps, &m_width, &m_height);
        std::vector<Line> out;
        for (const TStringNode& n : m_list.nodes) {
            std::string t;
            for (const uint32_t* c = n.text; *c; ++c) t += char(*c);
            out.push_back(Line{t, n.x, n.y, n.spaceExtra, n.width, n.lastOfParagraph, n.wordCount});
        }
        return out;
    }

    TStringList m_list;
    float m_width = -1, m_height = -1;
};

using L = std::vector<Line>;

TEST_F(TextElement, ParagraphsAndSpacingsWithoutWrap) {
    EXPECT_EQ(Layout("ab\nabcd", 0, 0, 0, false, 0, 2, 10),
              (L{{"ab", 0, 0, 0, 10, true, 0}, {"abcd", 0, 27, 0, 20, true, 0}}));
    EXPECT_EQ(m_height, 42.0f);
    EXPECT_EQ(m_width, 20.0f);
    // Centred and right against the widest line; CR LF is one break.
    EXPECT_EQ(Layout("ab\r\nabcd", 0, 0, 1, false, 0),
              (L{{"ab", 5, 0, 0, 10, true, 0}, {"abcd", 0, 15, 0, 20, true, 0}}));
    EXPECT_EQ(Layout("ab\n", 0, 0, 2, false, 0), (L{{"ab", 0, 0, 0, 10, true, 0}}));
}

TEST_F(TextElement, WrappingSpacesBreakingAndJustifying) {
    // Leading spaces are not part of the line; a run of spaces becomes one.
    EXPECT_EQ(Layout("   ab     cd", 100, 0, 0, true, 0), (L{{"ab cd", 0, 0, 0, 25, true, 2}}));
    // An empty paragraph adds L + ls + ps without a line.
    EXPECT_EQ(Layout("ab\n\ncd", 100, 0, 0, true, 0, 1, 2),
              (L{{"ab", 0, 0, 0, 10, true, 1}, {"cd", 0, 36, 0, 10, true, 1}}));
    // Mode 1 cuts a word wider than the frame; mode 0 keeps it whole on its own line.
    EXPECT_EQ(Layout("abcdef", 12, 0, 0, true, 1),
              (L{{"ab", 0, 0, 0, 10, false, 1}, {"cd", 0, 15, 0, 10, false, 1}, {"ef", 0, 30, 0, 10, true, 1}}));
    EXPECT_EQ(Layout("ab abcdef", 12, 0, 0, true, 0),
              (L{{"ab", 0, 0, 0, 10, false, 1}, {"abcdef", 0, 15, 0, 30, true, 1}}));
    // Justified: only lines of several words that do not end their paragraph stretch.
    EXPECT_EQ(Layout("ab cd ef\nab cd", 27, 0, 3, true, 0),
              (L{{"ab cd", 0, 0, 2, 25, false, 2}, {"ef", 0, 15, 0, 10, true, 1}, {"ab cd", 0, 30, 0, 25, true, 2}}));
    // Bottom of a 100-high frame, right against the frame width.
    EXPECT_EQ(Layout("ab", 40, 100, 0x202, true, 0), (L{{"ab", 30, 85, 0, 10, true, 1}}));
}

TEST_F(TextElement, MeasuringPutsTheFontBackAndDrawingPlacesLines) {
    GR_Text_Set_Font(-1);
    float w = 0, h = 0;
    GR_Text_Measure_IDEStyle("ab\nabc", 0, 1.0f, 0, 0, &w, &h);
    EXPECT_EQ(w, 17.0f);  // TextWidth with spacing 1
    EXPECT_EQ(h, 30.0f);
    EXPECT_EQ(GR_Text_Get_Font(), -1);
    GR_Text_Measure_IDEStyleW("ab cd", 0, 12, true, 0, 0, 0, 0, &w, &h);
    EXPECT_EQ(h, 30.0f);

    GR_Text_Set_Font(0);
    Split_TextBlock_IDEstyle("ab cd ef", m_list, 27, 0, 3, true, 0, 0, 0, 0, nullptr, nullptr);
    GR_StringList_Draw_IDEstyle(100, 50, m_list, 0, 0, 0, nullptr, false);
    const std::vector<std::pair<float, float>> corners = kvtest::TakeCorners();
    // "ab cd" stretched by 2 at its space, then "ef" on the next line.
    EXPECT_EQ(corners, (std::vector<std::pair<float, float>>{{99, 49}, {104, 49}, {109, 49}, {116, 49}, {121, 49},
                                                            {99, 64}, {104, 64}}));
}

}  // namespace
