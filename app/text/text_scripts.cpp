// The text area's drawing scripts over its calculations: word wrap with
// links (sc_text_multiline), drawing wrapped text with live links
// (sc_draw_text_links, sc_draw_text_strikethrough), clipping a text to a
// width (sc_text_clip) and the readable text colour (sc_text_color).
#include <string>
#include <vector>

#include "app/code.h"
#include "app/text/font_measure.h"
#include "app/text/text_layout.h"
#include "app/text/script_text.h"
#include "app/text/text_wrap_lines.h"

namespace {

using namespace tavrin::text;

std::string_view TextOf(const VXRValue& v) { return TextView(v); }
VXRValue Text(std::string_view text) { return TextValue(text); }

VXRValue Text(std::u32string_view text) { return Text(ToUtf8(text)); }

// The pieces of a line_links array as sc_text_multiline wrote them.
std::vector<LinkPiece> PiecesOf(const VXRValue& links) {
    std::vector<LinkPiece> pieces;
    if (links.Kind() != VALUE_ARRAY) return pieces;
    for (int i = 0; i < links.ArrayLength(); ++i) {
        const VXRValue p = links[i];
        pieces.push_back({int64_t(p[0].AsReal()), FromUtf8(TextOf(p[1])), int64_t(p[2].AsReal()),
                          int64_t(p[3].AsReal()), int64_t(p[4].AsReal())});
    }
    return pieces;
}

struct Underline {
    int64_t link;
    double x1, y, x2;
};

}  // namespace

namespace tavrin::text {

Wrapped WrapIntoLines(CInstance* self, std::u32string_view text, double width, bool showLabels) {
    FontMeasure measure;
    Wrapped w = WrapText(text, width, showLabels, measure);
    VXRValue lines = kvl::Array{};
    for (size_t k = 0; k < w.lines.size(); ++k)
        lines.SetElement(int(k), kvl::Array{Text(w.lines[k].text), double(w.lines[k].start)});
    VXRValue pieces = kvl::Array{};
    for (size_t k = 0; k < w.pieces.size(); ++k) {
        const LinkPiece& p = w.pieces[k];
        pieces.SetElement(int(k), kvl::Array{double(p.line), Text(p.url), double(p.start), double(p.end),
                                             double(p.link)});
    }
    KVL_SELF(line) = lines;
    KVL_SELF(line_links) = pieces;
    return w;
}

}  // namespace tavrin::text

// (text, width, show_labels): the calling instance's `line` and `line_links`.
KVL_SCRIPT(sc_text_multiline) {
    KVL_ENTER_SCRIPT();
    WrapIntoLines(self, FromUtf8(TextOf(KVL_ARG(0))), KVL_ARG(1).AsReal(), bool(KVL_ARG(2)));
    return result;
}

// (left, top, str): str with a line through it at half the height of "M".
KVL_SCRIPT(sc_draw_text_strikethrough) {
    KVL_ENTER_SCRIPT();
    const double left = KVL_ARG(0).AsReal(), top = KVL_ARG(1).AsReal();
    KVL_CALL(draw_text, left, top, KVL_ARG(2));
    const double h = KVL_CALL(string_height, "M").AsReal() / 2;
    KVL_CALL(draw_line, left, top + h, left + KVL_CALL(string_width, KVL_ARG(2)).AsReal(), top + h);
    return result;
}

// (left, top, lines, links, mouse_offset_x, mouse_offset_y, link_colour,
// strikethrough, clickable): the wrapped rows, links in their colour; with
// clickable the link under the pointer is underlined on all its rows,
// reported to the persistent controller and opened on a press. A label's
// piece (no url) is never reported nor opened.
KVL_SCRIPT(sc_draw_text_links) {
    KVL_ENTER_SCRIPT();
    using namespace assets::object;
    const double left = KVL_ARG(0).AsReal(), top = KVL_ARG(1).AsReal();
    const VXRValue lines = KVL_ARG(2);
    const double offsetX = KVL_ARG(4).AsReal(), offsetY = KVL_ARG(5).AsReal();
    const VXRValue linkColour = KVL_ARG(6);
    const bool strike = bool(KVL_ARG(7)), clickable = bool(KVL_ARG(8));
    const std::vector<LinkPiece> pieces = PiecesOf(KVL_ARG(3));
    const VXRValue entry = KVL_CALL(draw_get_color);
    const double rowHeight = KVL_GLOBAL(event_height_max).AsReal();
    int64_t hovered = -1;
    std::vector<Underline> underlines;
    auto draw = [&](double x, double y, const std::string& s) {
        if (strike)
            KVL_CALL_SCRIPT(sc_draw_text_strikethrough, x, y, Text(s));
        else
            KVL_CALL(draw_text, x, y, Text(s));
    };
    const int rows = lines.Kind() == VALUE_ARRAY ? lines.ArrayLength() : 0;
    for (int k = 0; k < rows; ++k) {
        const std::u32string row = FromUtf8(TextOf(lines[k][0]));
        const double y = top + k * rowHeight;
        for (const RowSegment& seg : RowSegments(row, k, pieces)) {
            const std::string prefix = ToUtf8(std::u32string_view(row).substr(0, size_t(seg.from)));
            const std::string piece = ToUtf8(std::u32string_view(row).substr(size_t(seg.from), size_t(seg.count)));
            const double x = left + KVL_CALL(string_width, Text(prefix)).AsReal();
            if (seg.piece < 0) {
                KVL_CALL(draw_set_colour, entry);
                draw(x, y, piece);
                continue;
            }
            const LinkPiece& p = pieces[size_t(seg.piece)];
            KVL_CALL(draw_set_colour, p.url.empty() ? VXRValue(255.0) : linkColour);
            draw(x, y, piece);
            if (!clickable) continue;
            const double x2 = x + KVL_CALL(string_width, Text(piece)).AsReal();
            underlines.push_back({p.link, x, y + 0.85 * rowHeight, x2});
            const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
            if (mx < offsetX + x || mx > offsetX + x2 || my < offsetY + y || my > offsetY + y + rowHeight) continue;
            hovered = p.link;
            if (p.url.empty()) continue;
            if (KVL_CALL(instance_exists, double(ob_calendar_course_selector_settings)) ||
                KVL_CALL(instance_exists, double(ob_window_question)) ||
                KVL_CALL(instance_exists, double(ob_window_statement)))
                continue;
            KVL_FIELD(double(ob_persistent), url_link) = Text(p.url);
            if (KVL_CALL(mouse_check_button_pressed, mb_left))
                KVL_CALL(url_open_ext, KVL_FIELD(double(ob_persistent), url_link), "_blank");
        }
    }
    if (clickable) {
        KVL_CALL(draw_set_colour, linkColour);
        for (const Underline& u : underlines)
            if (u.link == hovered) KVL_CALL(draw_line, u.x1, u.y, u.x2, u.y);
    }
    KVL_CALL(draw_set_colour, entry);
    return result;
}

// (text, width): the text shortened from its end until it fits the width.
KVL_SCRIPT(sc_text_clip) {
    KVL_ENTER_SCRIPT();
    const std::u32string text = FromUtf8(TextOf(KVL_ARG(0)));
    FontMeasure measure;
    const size_t keep = ClipLength(text, KVL_ARG(1).AsReal(), measure);
    KVL_RETURN(keep == text.size() ? Text(TextOf(KVL_ARG(0))) : Text(std::u32string_view(text).substr(0, keep)));
}

// (background): primary or primary_inverse, whichever reads on it.
KVL_SCRIPT(sc_text_color) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(TextColorFor(KVL_ARG(0).AsReal(), bool(KVL_GLOBAL(dark_mode)), KVL_GLOBAL(primary).AsReal(),
                            KVL_GLOBAL(primary_inverse).AsReal()));
}
