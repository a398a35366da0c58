/*
 * Turns a text into rows that fit a width, with the links in them located row by row, and holds
 * smaller helpers for drawing, clipping, colour and UTF-8. WrapText drives the main path:
 * FindLinks may shorten the text, Words cuts it at blanks and line breaks, Lines joins the words
 * greedily into rows, Pieces projects the links onto the rows, and PadLines closes the gaps
 * between them. Each step uses offsets into the text FindLinks leaves, so that step comes first.
 * Widths come from summed pair advances when the measure is additive and from a pen otherwise;
 * both ways must break alike. RowSegments later cuts a finished row by its pieces.
 */
#include "app/text/text_layout.h"

#include <algorithm>
#include <array>

#include "runtime/core/utf8.h"

namespace tavrin::text {

namespace {

constexpr size_t npos = std::u32string::npos;

// A span in 1-based characters: a 7-character address at index 3 has start 4 and end 11. An empty
// url marks a quoted label that is listed beside its link when labels are not substituted.
struct Link {
    std::u32string url;
    int64_t start = 0;  // 1-based
    int64_t end = 0;    // exclusive
};

struct Word {
    std::u32string text;
    // The characters of the text this word accounts for, with the separator after it unless that
    // ends the text. In "ab cd" the words consume 3 and 2; a prefix cut from a wide word consumes
    // just its own length.
    int64_t consumed = 0;
    bool hard = false;
    int inner = 0;  // additive measures: the advances of all characters but the first
};

// The advances of word[1..] each after the one before.
int InnerAdvance(std::u32string_view word, Measure& measure) {
    int sum = 0;
    for (size_t i = 1; i < word.size(); ++i) sum += measure.Advance(int(word[i - 1]), word[i]);
    return sum;
}

// The first link marker at or after a position: each marker's next
// occurrence is kept and searched again only once the search has passed it,
// so a marker the text lacks is looked for once.
class MarkerSearch {
public:
    explicit MarkerSearch(const std::u32string& t) : t_(t) {}
    // The 0-based index; npos when none.
    size_t Next(size_t from) {
        static const std::array<std::u32string_view, 3> kMarkers = {U"www.", U"http://", U"https://"};
        size_t best = npos;
        for (size_t m = 0; m < kMarkers.size(); ++m) {
            if (!searched_[m] || (next_[m] != npos && next_[m] < from)) {
                next_[m] = t_.find(kMarkers[m], from);
                searched_[m] = true;
            }
            best = std::min(best, next_[m]);
        }
        return best;
    }

private:
    // A reference, so the text must stay unchanged while searching; FindLinks replaces it only
    // after the last call.
    const std::u32string& t_;
    std::array<size_t, 3> next_{};
    std::array<bool, 3> searched_{};
};

// Finds the links of `t`; with `showLabels` a link followed by a quoted
// label is replaced by the label, and `t` becomes the text so shortened.
// The search runs over the text as given: the part after the link being
// looked at is the same in both.
std::vector<Link> FindLinks(std::u32string& t, bool showLabels) {
    std::vector<Link> links;
    MarkerSearch markers(t);
    std::u32string out;  // with labels: the shortened text up to `copied`
    size_t copied = 0, from = 0;
    for (;;) {
        const size_t s = markers.Next(from);
        if (s == npos) break;
        size_t e = t.find_first_of(U" \n\"", s);
        if (e == npos) e = t.size();
        std::u32string url = t.substr(s, e - s);
        // The distance from the link's end to the label's first character: 1 for a quote directly
        // after it, 2 for a blank and a quote, 0 for no label. Without a closing quote the link
        // counts as unlabelled.
        size_t u = 0;
        if (e < t.size() && t[e] == U'"')
            u = 1;
        else if (e + 1 < t.size() && t[e] == U' ' && t[e + 1] == U'"')
            u = 2;
        const size_t q = u > 0 ? t.find(U'"', e + u) : npos;
        if (!showLabels) {
            links.push_back({std::move(url), int64_t(s) + 1, int64_t(e) + 1});
            if (q != npos) links.push_back({std::u32string(), int64_t(e + u) + 1, int64_t(q) + 1});
            // Continues at the link's end, not the label's, so an address inside the label is
            // found as a link too; with labels shown the label is skipped.
            from = e;
            continue;
        }
        const size_t shown = out.size() + (s - copied);  // the link's place in the shortened text
        if (q != npos) {
            const size_t label = q - e - u;
            out.append(t, copied, s - copied);
            out.append(t, e + u, label);
            copied = q + 1;
            links.push_back({std::move(url), int64_t(shown) + 1, int64_t(shown + label) + 1});
            from = q + 1;  // the label's end
        } else {
            links.push_back({std::move(url), int64_t(shown) + 1, int64_t(shown + (e - s)) + 1});
            from = e;
        }
    }
    // `copied` stays 0 when no label was substituted, and the text is then left as it is.
    if (copied > 0) {
        out.append(t, copied, npos);
        t = std::move(out);
    }
    return links;
}

// The longest prefix of `word`, shorter than it, no wider than `width`; 1
// when none fits. One pass of the pen over the word.
size_t SplitLength(std::u32string_view word, double width, Measure& measure) {
    Measure::Pen pen;
    // Starting at 1 guarantees that the callers' loops advance even when a single character is too
    // wide. With characters of 10 and a width of 25, a five-character word gives 2.
    size_t best = 1;
    for (size_t n = 1; n < word.size(); ++n) {
        measure.Add(pen, word[n - 1]);
        if (measure.Width(pen) <= width) best = n;
    }
    return best;
}

std::vector<Word> Words(const std::u32string& t, double width, bool additive, Measure& measure) {
    std::vector<Word> words;
    if (t.empty()) {
        // Lines reads words.back(), so even an empty text must yield one word, and from it one
        // empty row.
        words.push_back({});
        return words;
    }
    size_t pos = 0;
    while (pos < t.size()) {
        const size_t d = t.find_first_of(U" \n", pos);
        std::u32string word;
        bool hard = false;
        if (d == npos) {
            word = t.substr(pos);
            pos = t.size();
        } else {
            word = t.substr(pos, d - pos);
            hard = t[d] == U'\n';
            pos = d + 1;
        }
        // Additive: the word's width is its first advance and the others.
        int inner = additive ? InnerAdvance(word, measure) : 0;
        // Captures `word` and `inner` by reference, so each test in the loops below sees the
        // remainder after the last cut. A single character is never cut, however wide.
        auto wide = [&] {
            return additive ? !word.empty() && measure.Advance(-1, word[0]) + inner > width
                            : measure.Width(word) > width;
        };
        while (additive && word.size() > 1 && wide()) {
            // The prefix widths as sums: width(k + 1) = width(k) + the
            // advance of character k + 1 after character k.
            int prefixWidth = measure.Advance(-1, word[0]), run = 0, bestInner = 0;
            size_t best = 1;
            for (size_t k = 1; k < word.size(); ++k) {
                if (prefixWidth <= width) best = k, bestInner = run;
                const int a = measure.Advance(int(word[k - 1]), word[k]);
                run += a;
                prefixWidth += a;
            }
            // The remainder loses the prefix's inner advances and the one across the cut, since
            // its first character is measured afresh with -1. For "abcde" at 10 a character and
            // width 25, inner is 40, the prefix "ab" has 10, and 40 - (10 + 10) leaves 20 for
            // "cde".
            inner -= bestInner + measure.Advance(int(word[best - 1]), word[best]);
            words.push_back({word.substr(0, best), int64_t(best), false, bestInner});
            word.erase(0, best);
        }
        while (!additive && word.size() > 1 && wide()) {
            const size_t n = SplitLength(word, width, measure);
            std::u32string prefix = word.substr(0, n);
            words.push_back({std::move(prefix), int64_t(n), false, 0});
            word.erase(0, n);
        }
        // A separator that ends the text is not counted: "ab\n" gives consumed 2, and the extra 1
        // is added where Lines appends the closing empty row.
        const int64_t consumed = int64_t(word.size()) + (pos < t.size() ? 1 : 0);
        words.push_back({std::move(word), consumed, hard, inner});
    }
    return words;
}

std::vector<WrappedLine> Lines(const std::vector<Word>& words, double width, bool additive, Measure& measure) {
    std::vector<WrappedLine> lines;
    int64_t consumed = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        WrappedLine line;
        line.text = words[i].text;
        // `consumed` still holds the previous row's total here. With "aa bb cc", 10 a character
        // and width 50, the first row takes "aa bb" and consumes 3 + 3, so "cc" starts at 6.
        line.start = lines.empty() ? 0 : lines.back().start + consumed;
        consumed = words[i].consumed;
        // A word ended by a line break closes its row at once; in the joining loops below, a
        // joined word of that kind does the same.
        if (!words[i].hard && additive) {
            // The line's width and last character; a join adds the space's
            // and the word's advances.
            int total = line.text.empty() ? 0 : measure.Advance(-1, line.text[0]) + words[i].inner;
            int last = line.text.empty() ? -1 : int(line.text.back());
            while (i + 1 < words.size()) {
                const Word& next = words[i + 1];
                int candidate = total + measure.Advance(last, U' ');
                if (!next.text.empty()) candidate += measure.Advance(' ', next.text[0]) + next.inner;
                if (candidate > width) break;
                total = candidate;
                // An empty word comes from two separators in a row; the last character drawn is
                // then the blank itself, and the next advance must follow from that.
                last = next.text.empty() ? int(U' ') : int(next.text.back());
                line.text += U' ';
                line.text += next.text;
                consumed += next.consumed;
                ++i;
                if (words[i].hard) break;
            }
        } else if (!words[i].hard) {
            Measure::Pen pen;
            for (const char32_t c : line.text) measure.Add(pen, c);
            while (i + 1 < words.size()) {
                // The join is tried on a copy, so a word that does not fit leaves the row's pen
                // untouched and opens the next row.
                Measure::Pen candidate = pen;
                measure.Add(candidate, U' ');
                for (const char32_t c : words[i + 1].text) measure.Add(candidate, c);
                if (measure.Width(candidate) > width) break;
                pen = std::move(candidate);
                line.text += U' ';
                line.text += words[i + 1].text;
                consumed += words[i + 1].consumed;
                ++i;
                if (words[i].hard) break;
            }
        }
        lines.push_back(std::move(line));
    }
    // A line break at the very end opens one more, empty row for the caret: "ab\n" gives rows
    // starting at 0 and 0 + 2 + 1 = 3.
    if (words.back().hard) lines.push_back({std::u32string(), lines.back().start + consumed + 1});
    return lines;
}

std::u32string PieceUrl(const std::u32string& url) {
    return url.starts_with(U"www.") ? U"https://" + url : url;
}

std::vector<LinkPiece> Pieces(const std::vector<Link>& links, const std::vector<WrappedLine>& lines) {
    std::vector<LinkPiece> pieces;
    for (size_t j = 0; j < links.size(); ++j) {
        const int64_t s = links[j].start, e = links[j].end;
        const std::u32string url = PieceUrl(links[j].url);
        for (size_t k = 0; k < lines.size(); ++k) {
            const int64_t o = lines[k].start, l = int64_t(lines[k].text.size());
            // Positions within the row, 1-based with an exclusive end. A link from 4 to 9 over
            // rows at 0 and 6, five characters each, becomes 4 to 6 in the first and 1 to 3 in the
            // second. The four cases are: wholly inside, starting here, passing through, ending
            // here. A link that only touches a row's edge may give an empty piece.
            int64_t from = 0, to = 0;
            if (s >= o + 1 && e <= o + l + 1)
                from = s - o, to = e - o;
            else if (s >= o + 1 && s <= o + l + 1)
                from = s - o, to = l + 1;
            else if (s <= o + 1 && e >= o + l + 1)
                from = 1, to = l + 1;
            else if (e >= o + 1 && e <= o + l + 1)
                from = 1, to = e - o;
            else
                continue;
            pieces.push_back({int64_t(k), url, from, to, int64_t(j)});
        }
    }
    return pieces;
}

// Puts a blank in place of each separator dropped at a row's end, line breaks included, so that
// the row lengths add up to the text's length and each row starts where the one before ends. "aa
// bb" followed by a row starting at 6 is padded from 5 to 6.
void PadLines(std::vector<WrappedLine>& lines, int64_t length) {
    int64_t joined = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        WrappedLine& line = lines[k];
        joined += int64_t(line.text.size());
        const int64_t target = k + 1 < lines.size() ? lines[k + 1].start : length;
        if (joined < target) {
            line.text.append(size_t(target - joined), U' ');
            joined = target;
        }
    }
}

}  // namespace

Wrapped WrapText(std::u32string_view text, double width, bool showLabels, Measure& measure) {
    std::u32string t(text);
    const std::vector<Link> links = FindLinks(t, showLabels);
    Wrapped out;
    // A carriage return restarts a measured line: such a text is measured
    // with the pen throughout.
    const bool additive = measure.Additive() && t.find(U'\r') == npos;
    out.lines = Lines(Words(t, width, additive, measure), width, additive, measure);
    // Must run before PadLines: a link running on to the next row ends at its row's length, and
    // would otherwise cover the padding blank as well.
    out.pieces = Pieces(links, out.lines);
    PadLines(out.lines, int64_t(t.size()));
    return out;
}

// Covers the row from left to right without gaps, -1 marking plain text. Pieces of one row must
// come in order of their start, as Pieces gives them. A row of 11 with a piece from 4 to 8 gives 0
// to 3 plain, 4 characters of link, then 4 plain. The closing plain segment is added even when
// empty.
std::vector<RowSegment> RowSegments(std::u32string_view row, int64_t rowIndex, const std::vector<LinkPiece>& pieces) {
    std::vector<RowSegment> segments;
    const int64_t length = int64_t(row.size());
    int64_t drawn = 0;
    // A count past the row's end takes what there is, as string_copy does.
    auto take = [&](int64_t count, int64_t piece) {
        const int64_t from = std::min(drawn, length);
        const int64_t n = std::clamp(count, int64_t(0), length - from);
        // The clamp also covers overlapping pieces: a label's inner address, already drawn with
        // the label, gets length 0 and does not move `drawn` back.
        segments.push_back({from, n, piece});
        drawn = from + n;
    };
    for (size_t p = 0; p < pieces.size(); ++p) {
        if (pieces[p].line != rowIndex) continue;
        if (pieces[p].start > drawn) take(pieces[p].start - drawn - 1, -1);
        take(pieces[p].end - drawn - 1, int64_t(p));
    }
    take(length - drawn, -1);
    return segments;
}

// Unlike SplitLength, this may return the whole text, and 0 when not even the first character
// fits.
size_t ClipLength(std::u32string_view text, double width, Measure& measure) {
    Measure::Pen pen;
    size_t fits = 0;
    for (size_t n = 1; n <= text.size(); ++n) {
        measure.Add(pen, text[n - 1]);
        if (measure.Width(pen) <= width) fits = n;
    }
    return text.empty() ? 0 : fits;
}

// Adds line breaks only inside words wider than `width` and keeps the text's own separators; it
// joins nothing into rows. At 10 a character and width 25, "abcde f" becomes "ab\ncd\ne f".
// Offsets into the input no longer match the result after the first added break.
std::u32string BreakWideWords(std::u32string_view text, double width, Measure& measure) {
    std::u32string out;
    size_t pos = 0;
    for (;;) {
        const size_t d = text.find_first_of(U" \n", pos);
        std::u32string_view word = text.substr(pos, d == npos ? npos : d - pos);
        while (word.size() > 1 && measure.Width(word) > width) {
            const size_t n = SplitLength(word, width, measure);
            out.append(word.substr(0, n));
            out += U'\n';
            word.remove_prefix(n);
        }
        out.append(word);
        if (d == npos) return out;
        out += text[d];
        pos = d + 1;
    }
}

double TextColorFor(double background, bool darkMode, double primary, double primaryInverse) {
    const int64_t c = int64_t(background);
    // Red is the lowest byte of the colour, blue the third. The weighted brightness must exceed
    // 150: pure green comes to 149.685 and still counts as dark, white to 255. A bright background
    // in dark mode, or a dark one in light mode, gets `primary`.
    const double r = double(c & 0xFF), g = double((c >> 8) & 0xFF), b = double((c >> 16) & 0xFF);
    const bool bright = (0.299 * r + 0.587 * g) + 0.114 * b > 150;
    return bright == darkMode ? primary : primaryInverse;
}

std::u32string FromUtf8(std::string_view s) {
    // A string_view need not end in a zero, which the loop below relies on to stop; for the same
    // reason a zero byte inside the text ends the conversion.
    const std::string copy(s);
    std::u32string out;
    const char* p = copy.c_str();
    while (*p) out += char32_t(utf8_extract_char(&p));
    return out;
}

std::string ToUtf8(std::u32string_view s) {
    // Four bytes is the longest UTF-8 form of a code point, so the buffer is sized for the worst
    // case and then cut to what was written.
    std::string out(s.size() * 4, '\0');
    char* p = out.data();
    for (const char32_t c : s) utf8_add_char(&p, int(c));
    out.resize(size_t(p - out.data()));
    return out;
}

}  // namespace tavrin::text
