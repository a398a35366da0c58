#pragma once
// The text area's plain calculations over characters (code points): word
// wrap with links, the pieces a wrapped row is drawn in, clipping to a width
// and the readable text colour on a background.
//
// Widths come from a Measure: a pen walks a text character by character, so
// a prefix and the join of a line with its next word are measured by going
// on from where the shorter text ended, never by measuring it again. The
// wrap gives the same lines as measuring every candidate whole, as long as a
// text's width depends only on its characters in order (it does: the font's
// advance and kerning of each character after the one before).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::text {

class Measure {
public:
    // The state of measuring one text from its start.
    struct Pen {
        int prev = -1;     // the character before, -1 at the start
        int total = 0;     // where the next character is placed
        float f = 0.0f;    // the advance of the text so far (font measure)
        int widest = 0;    // the widest line before a line break (font measure)
        std::u32string text;  // the characters so far (measures that need them)
    };
    virtual ~Measure() = default;
    virtual void Add(Pen& pen, char32_t c) = 0;
    virtual int Width(const Pen& pen) const = 0;
    // A measure whose widths are sums of whole-pixel advances, each from
    // the character and the one before (-1 at the start), so that a text's
    // width is the sum of its advances and a join is measured by adding the
    // word's advances to the line's: Width(pen) is pen.total and Add adds
    // Advance(pen.prev, c).
    virtual bool Additive() const { return false; }
    virtual int Advance(int /*prev*/, char32_t /*c*/) { return 0; }

    int Width(std::u32string_view s) {
        Pen pen;
        for (const char32_t c : s) Add(pen, c);
        return Width(pen);
    }
};

// Every character one unit wide (the calculations' tests).
class UnitMeasure final : public Measure {
public:
    using Measure::Width;
    void Add(Pen& pen, char32_t) override { ++pen.total; }
    int Width(const Pen& pen) const override { return pen.total; }
    bool Additive() const override { return true; }
    int Advance(int, char32_t) override { return 1; }
};

struct WrappedLine {
    std::u32string text;  // with the trailing spaces that stand for consumed delimiters
    int64_t start = 0;    // characters of the processed text before the line
};

struct LinkPiece {
    int64_t line = 0;
    std::u32string url;  // "https://" before a "www." link; empty for a label
    int64_t start = 0;   // 1-based column in the line's text before its trailing spaces
    int64_t end = 0;     // exclusive
    int64_t link = 0;    // the link's index; all pieces of one link share it
};

struct Wrapped {
    std::vector<WrappedLine> lines;  // never empty
    std::vector<LinkPiece> pieces;
};

// Lays `text` out for a box `width` pixels wide. With `showLabels` a link
// followed by a quoted label is shown as the label (the search for the next
// link goes on from the label's end); without, the text stays as it is and
// the label gets a piece of its own with an empty url.
Wrapped WrapText(std::u32string_view text, double width, bool showLabels, Measure& measure);

// How a wrapped row is drawn: plain stretches and link pieces left to right,
// each as a 0-based first character and a count in the row's text.
struct RowSegment {
    int64_t from = 0;
    int64_t count = 0;
    int64_t piece = -1;  // index into the pieces; -1 for plain text
};
std::vector<RowSegment> RowSegments(std::u32string_view row, int64_t rowIndex, const std::vector<LinkPiece>& pieces);

// The number of leading characters of `text` that `sc_text_clip` keeps: all
// when the text fits `width`, else the longest prefix that does, 0 when
// not even the first character fits.
size_t ClipLength(std::u32string_view text, double width, Measure& measure);

// `text` with every word (a run between spaces and line breaks) wider than
// `width` broken by line breaks into the longest prefixes that fit, as the
// wrap splits such a word; everything else as it was. A text drawn wrapped
// at `width` then keeps inside it.
std::u32string BreakWideWords(std::u32string_view text, double width, Measure& measure);

// The darker palette colour on a bright background, the lighter on a dark
// one; bright is a luminance above 150. `primary` is the light colour in
// light mode and the dark one in dark mode.
double TextColorFor(double background, bool darkMode, double primary, double primaryInverse);

// UTF-8 in and out, read as the runtime's string built-ins read it (a NUL
// ends the text).
std::u32string FromUtf8(std::string_view s);
std::string ToUtf8(std::u32string_view s);

}  // namespace tavrin::text
