// Word wrap with links, row segments, clipping and the readable text colour,
// with every character one unit wide, and the wrap checked against a
// straightforward one that measures every candidate text whole, under a
// measure with kerning.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/text/text_layout.h"

using namespace tavrin::text;

namespace {

// One row as the tables spell it: its text in UTF-8 and the character, counted from 0, where it
// starts. A row keeps the space that ends it, so "aa bb cc" at width 5 gives "aa bb " at 0 and
// "cc" at 6.
struct LineRow {
    std::string text;
    int64_t start;
};
struct PieceRow {
    int64_t line;
    std::string url;
    int64_t start, end, link;
};

std::vector<LineRow> LinesOf(const Wrapped& w) {
    std::vector<LineRow> out;
    for (const WrappedLine& l : w.lines) out.push_back({ToUtf8(l.text), l.start});
    return out;
}
std::vector<PieceRow> PiecesOf(const Wrapped& w) {
    std::vector<PieceRow> out;
    for (const LinkPiece& p : w.pieces) out.push_back({p.line, ToUtf8(p.url), p.start, p.end, p.link});
    return out;
}
// The operators let gtest compare whole vectors and print the rows that differ; the quotes in the
// output make trailing spaces visible.
bool operator==(const LineRow& a, const LineRow& b) { return a.text == b.text && a.start == b.start; }
bool operator==(const PieceRow& a, const PieceRow& b) {
    return a.line == b.line && a.url == b.url && a.start == b.start && a.end == b.end && a.link == b.link;
}
std::ostream& operator<<(std::ostream& o, const LineRow& l) { return o << "[\"" << l.text << "\", " << l.start << "]"; }
std::ostream& operator<<(std::ostream& o, const PieceRow& p) {
    return o << "[" << p.line << ", \"" << p.url << "\", " << p.start << ", " << p.end << ", " << p.link << "]";
}

Wrapped Wrap(const std::string& text, double width, bool labels = false) {
    UnitMeasure unit;
    return WrapText(FromUtf8(text), width, labels, unit);
}

struct WrapCase {
    const char* name;
    std::string text;
    double width;
    bool labels;
    std::vector<LineRow> lines;
    std::vector<PieceRow> pieces;
};

TEST(TextWrap, LinesAndPiecesTable) {
    // With labels on, the quoted text takes the place of the link and both quotes, so the piece
    // covers "our site" at 7 to 15. With labels off the link stays at 7 to 14, and the text
    // between the quotes is a second piece at 16 to 24.
    const std::string site = "Visit www.abc \"our site\" today";
    const WrapCase cases[] = {
        {"empty", "", 10, false, {{"", 0}}, {}},
        {"ends with newline", "abc\n", 10, false, {{"abc ", 0}, {"", 4}}, {}},
        {"lone newline", "\n", 10, false, {{" ", 0}, {"", 1}}, {}},
        {"trailing space", "abc ", 10, false, {{"abc ", 0}}, {}},
        {"two spaces kept", "ab  cd", 10, false, {{"ab  cd", 0}}, {}},
        {"blank lines kept", "a\n\nb", 10, false, {{"a ", 0}, {" ", 2}, {"b", 3}}, {}},
        {"long word split", "abcdefghij kl", 4, false, {{"abcd", 0}, {"efgh", 4}, {"ij ", 8}, {"kl", 11}}, {}},
        {"words joined while they fit", "aa bb cc", 5, false, {{"aa bb ", 0}, {"cc", 6}}, {}},
        {"no width: a character a line", "ab", 0, false, {{"a", 0}, {"b", 1}}, {}},
        {"www link", "www.abc", 10, false, {{"www.abc", 0}}, {{0, "https://www.abc", 1, 8, 0}}},
        {"http link kept", "http://x", 10, false, {{"http://x", 0}}, {{0, "http://x", 1, 9, 0}}},
        {"label shown", site, 100, true, {{"Visit our site today", 0}}, {{0, "https://www.abc", 7, 15, 0}}},
        {"label raw",
         site,
         100,
         false,
         {{site, 0}},
         {{0, "https://www.abc", 7, 14, 0}, {0, "", 16, 24, 1}}},
        {"no closing quote, no label",
         "www.a \"b",
         100,
         true,
         {{"www.a \"b", 0}},
         {{0, "https://www.a", 1, 6, 0}}},
        {"markers are case-sensitive", "WWW.A HTTP://B", 100, false, {{"WWW.A HTTP://B", 0}}, {}},
        {"marker inside a word", "xxwww.a, y", 100, false, {{"xxwww.a, y", 0}}, {{0, "https://www.a,", 3, 9, 0}}},
        {"link over three lines",
         "https://abcdefghijkl",
         8,
         false,
         {{"https://", 0}, {"abcdefgh", 8}, {"ijkl", 16}},
         {{0, "https://abcdefghijkl", 1, 9, 0}, {1, "https://abcdefghijkl", 1, 9, 0}, {2, "https://abcdefghijkl", 1, 5, 0}}},
        {"link starting at a split gives an empty piece",
         "abcdwww.e",
         4,
         false,
         {{"abcd", 0}, {"www.", 4}, {"e", 8}},
         {{0, "https://www.e", 5, 5, 0}, {1, "https://www.e", 1, 5, 0}, {2, "https://www.e", 1, 2, 0}}},
        // After a label shorter than its link the search goes on from the
        // label's end, so the next link is found.
        {"search goes on after a label",
         "www.aaaaaaaaaa \"x\" www.b",
         100,
         true,
         {{"x www.b", 0}},
         {{0, "https://www.aaaaaaaaaa", 1, 2, 0}, {0, "https://www.b", 3, 8, 1}}},
        {"a link inside a raw label starts a link",
         "www.a \"see www.b\"",
         100,
         false,
         {{"www.a \"see www.b\"", 0}},
         {{0, "https://www.a", 1, 6, 0}, {0, "", 8, 17, 1}, {0, "https://www.b", 12, 17, 2}}},
        {"characters, not bytes", "é www.ü x", 100, false, {{"é www.ü x", 0}}, {{0, "https://www.ü", 3, 8, 0}}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Wrapped w = Wrap(c.text, c.width, c.labels);
        EXPECT_EQ(LinesOf(w), c.lines);
        EXPECT_EQ(PiecesOf(w), c.pieces);
    }
}

// Advances 1..3 by character and a kerning of -1 for "ba", truncated as a
// font measure truncates; Whole measures a text from scratch.
// Either way of measuring a join (going on with the pen, or adding the
// advances) is checked.
class KernMeasure final : public Measure {
public:
    explicit KernMeasure(bool additive) : additive_(additive) {}
    int calls = 0;
    // Advance needs the character before, so pen.prev is overwritten only after the sum; the other
    // way round, an 'a' after a 'b' would lose its kerning.
    void Add(Pen& pen, char32_t c) override {
        pen.total += Advance(pen.prev, c);
        pen.prev = int(c);
    }
    int Width(const Pen& pen) const override { return pen.total; }
    // Either answer fits this measure, whose widths are plain sums of advances, so the rows must
    // come out the same with both.
    bool Additive() const override { return additive_; }
    // 'b' is 3 wide and 'a' is 2, so "ab" takes 5 and "ba" takes 3 + 1 = 4. No advance falls below
    // 1, so a longer prefix is always wider.
    int Advance(int prev, char32_t c) override { return 1 + int(c % 3) - (prev == 'b' && c == 'a' ? 1 : 0); }
    bool additive_;
    int Whole(const std::u32string& s) {
        ++calls;
        // The Width override for a Pen hides the base class's overload for a text, so that one
        // must be named through Measure.
        return Measure::Width(s);
    }
};

// Words and lines measured as the plain rules say: each tried prefix and
// each candidate line measured whole (link-free texts).
std::vector<LineRow> ReferenceWrap(const std::u32string& text, double width, KernMeasure& m) {
    struct W {
        std::u32string t;
        // Source characters this word uses up, including the separator after it unless that
        // separator ends the text.
        int64_t consumed;
        bool hard;
    };
    std::vector<W> words;
    std::u32string t = text;
    const int64_t n = int64_t(t.size());
    // An empty text still makes one empty row, and words.back() below needs at least one word.
    if (t.empty()) words.push_back({U"", 0, false});
    while (!t.empty()) {
        // Each space or newline ends one word, so two spaces in a row leave an empty word between
        // them, and joining with single spaces gives both back. '\r' counts as an ordinary
        // character.
        const size_t d = t.find_first_of(U" \n");
        std::u32string word = d == std::u32string::npos ? t : t.substr(0, d);
        const bool hard = d != std::u32string::npos && t[d] == U'\n';
        t.erase(0, d == std::u32string::npos ? t.size() : d + 1);
        // A word too wide is cut at its longest fitting prefix until the rest fits. The prefix
        // never shrinks below one character, so the loop also ends at width 0.
        while (m.Whole(word) > width && word.size() > 1) {
            size_t k = word.size() - 1;
            while (k > 1 && m.Whole(word.substr(0, k)) > width) --k;
            // A cut piece has no separator to count. It is never joined to its own rest later: one
            // more character did not fit, and the joining space is 3 wide, as much as the widest
            // character.
            words.push_back({word.substr(0, k), int64_t(k), false});
            word.erase(0, k);
        }
        words.push_back({word, int64_t(word.size()) + (t.empty() ? 0 : 1), hard});
    }
    std::vector<WrappedLine> lines;
    int64_t c = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        // Here c still holds what the previous row used up, so the start is taken before c is set
        // for this row.
        WrappedLine l{words[i].t, lines.empty() ? 0 : lines.back().start + c};
        c = words[i].consumed;
        if (!words[i].hard)
            while (i + 1 < words.size() && m.Whole(l.text + U" " + words[i + 1].t) <= width) {
                l.text += U" " + words[++i].t;
                c += words[i].consumed;
                // A word ended by a newline may join the row but closes it; without the break the
                // next source line would run on in the same row.
                if (words[i].hard) break;
            }
        lines.push_back(l);
    }
    // The last word is hard only when the text ends with a newline. For "abc\n" the extra row
    // starts at 0 + 3 + 1 = 4, the 1 being the newline that consumed left out.
    if (words.back().hard) lines.push_back({U"", lines.back().start + c + 1});
    int64_t joined = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        joined += int64_t(lines[k].text.size());
        // Rows are padded up to the next row's start, which turns a dropped space or newline into
        // a space. This comes after measuring, so the padding may stick out beyond the width.
        const int64_t target = k + 1 < lines.size() ? lines[k + 1].start : n;
        while (joined < target) lines[k].text += U' ', ++joined;
    }
    std::vector<LineRow> out;
    for (const WrappedLine& l : lines) out.push_back({ToUtf8(l.text), l.start});
    return out;
}

TEST(TextWrap, SameLinesAsMeasuringEveryCandidateWhole) {
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 rng(58);
    // Without '.', ':' or '/' no link marker can form, and the reference knows nothing of links.
    const char32_t alphabet[] = {U'a', U'b', U'c', U' ', U' ', U'\n', U'w', U'\r'};
    for (int round = 0; round < 2000; ++round) {
        std::u32string text;
        const int len = int(rng() % 40);
        for (int i = 0; i < len; ++i) text += alphabet[rng() % std::size(alphabet)];
        const double width = double(rng() % 16);
        KernMeasure m(round % 2 == 0);
        const Wrapped w = WrapText(text, width, false, m);
        ASSERT_EQ(LinesOf(w), ReferenceWrap(text, width, m)) << ToUtf8(text) << " at " << width;
        // The rows joined are as long as the text.
        size_t joined = 0;
        for (const WrappedLine& l : w.lines) joined += l.text.size();
        ASSERT_EQ(joined, text.size());
    }
}

TEST(TextWrap, PiecesLieInsideTheirRows) {
    std::mt19937 rng(5);
    const std::u32string bits[] = {U"www.", U"http://", U"ab", U" ", U"\n", U"\"", U"x.y", U"https://"};
    for (int round = 0; round < 2000; ++round) {
        std::u32string text;
        const int parts = int(rng() % 12);
        for (int i = 0; i < parts; ++i) text += bits[rng() % std::size(bits)];
        for (const bool labels : {false, true}) {
            UnitMeasure unit;
            const Wrapped w = WrapText(text, double(rng() % 12), labels, unit);
            for (const LinkPiece& p : w.pieces) {
                // Checked first because the row is indexed by p.line below; a negative line would
                // turn into a huge size_t and fail here too.
                ASSERT_LT(size_t(p.line), w.lines.size()) << ToUtf8(text);
                ASSERT_GE(p.start, 1);
                // Equal values are allowed: a link that starts right at a split leaves an empty
                // piece on the row before.
                ASSERT_LE(p.start, p.end);
                ASSERT_LE(p.end, int64_t(w.lines[size_t(p.line)].text.size()) + 1) << ToUtf8(text);
            }
        }
    }
}

TEST(TextRows, SegmentsAroundPieces) {
    const Wrapped w = Wrap("Visit www.abc \"our site\" today", 100, true);
    const std::u32string row = w.lines[0].text;
    const std::vector<RowSegment> s = RowSegments(row, 0, w.pieces);
    ASSERT_EQ(s.size(), 3u);
    // Segments count from 0 and pieces from 1, so the piece at 7 to 15 becomes from 6, count 8.
    EXPECT_EQ(ToUtf8(row.substr(size_t(s[0].from), size_t(s[0].count))), "Visit ");
    EXPECT_EQ(s[0].piece, -1);
    EXPECT_EQ(ToUtf8(row.substr(size_t(s[1].from), size_t(s[1].count))), "our site");
    EXPECT_EQ(s[1].piece, 0);
    EXPECT_EQ(ToUtf8(row.substr(size_t(s[2].from), size_t(s[2].count))), " today");
    // A row without pieces is one plain stretch.
    const std::vector<RowSegment> plain = RowSegments(U"abc", 1, w.pieces);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].count, 3);
    // A link continuing on the next row ends at its row's unpadded end: the
    // padding after it is plain text.
    const Wrapped two = Wrap("ab https://xyzuvw q", 8);
    ASSERT_GE(two.lines.size(), 2u);
    const std::vector<RowSegment> first = RowSegments(two.lines[0].text, 0, two.pieces);
    EXPECT_EQ(first.back().piece, -1);
}

TEST(TextClip, KeepsTheLongestPrefixThatFits) {
    struct Row {
        std::string text;
        double width;
        // Counted in characters. Wrapping puts at least one character on a row, but clipping may
        // keep none, as at width 0.5.
        size_t keep;
    } rows[] = {{"", 5, 0}, {"abc", 3, 3}, {"abc", 0.5, 0}, {"abcdef", 3, 3}, {"abc", -4, 0}, {"éèà", 2, 2}};
    for (const Row& r : rows) {
        UnitMeasure unit;
        EXPECT_EQ(ClipLength(FromUtf8(r.text), r.width, unit), r.keep) << r.text << " " << r.width;
    }
}

TEST(TextBreakWideWords, OnlyAWordWiderThanTheLineIsBrokenIntoPrefixesThatFit) {
    struct Row {
        std::string text;
        double width;
        // Newlines are only added inside words, and no character is dropped. "ij kl" stays
        // together although it is 5 wide at width 4, because each of its words fits.
        std::string broken;
    } rows[] = {
        {"", 4, ""},
        {"ab cd\nef", 4, "ab cd\nef"},              // every word fits
        {"abcdefghij kl", 4, "abcd\nefgh\nij kl"},  // the longest prefixes, the rest goes on
        {"as /tmp/a.b-1 and", 5, "as /tmp/\na.b-1 and"},
        {"x\nabcdef", 3, "x\nabc\ndef"},
        {"abc", 0, "a\nb\nc"},  // no width: a character a line
    };
    for (const Row& r : rows) {
        UnitMeasure unit;
        EXPECT_EQ(ToUtf8(BreakWideWords(FromUtf8(r.text), r.width, unit)), r.broken) << r.text << " " << r.width;
    }
}

TEST(TextColor, DarkerOnBrightLighterOnDark) {
    const double white = 0xFFFFFF, black = 0, darkGrey = 0x222222, lightGrey = 0xDFDFDF;
    struct Row {
        double background;
        bool dark;
        double expected;
    } rows[] = {
        {white, false, black},      {0, false, white},          {white, true, darkGrey}, {0, true, lightGrey},
        {0x969696, false, white},   {0x979797, false, black},  // luminance 150 is dark, 151 bright
        {0x00FF00, false, white},   {0x0000FF, false, white},   {0xFF0000, false, white},
    };
    for (const Row& r : rows) {
        // The two colours swap roles with the theme: on a bright background the answer is inverse
        // in the light theme but primary in the dark one.
        const double primary = r.dark ? darkGrey : white, inverse = r.dark ? lightGrey : black;
        EXPECT_EQ(TextColorFor(r.background, r.dark, primary, inverse), r.expected) << r.background;
    }
}

}  // namespace
