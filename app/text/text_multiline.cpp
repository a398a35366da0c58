// ob_text_multiline: the multi-line text field, wrapped to its width, with
// its web links in the link colour, growing with its text (how other
// objects use it: app/text/text_field.h). Its events are those of the
// single-line field; it has no filter, no sideways scroll and no masking.
// A field its owner holds at a height of its own (resize_auto false)
// scrolls its rows up and down instead: `text_y` (0 or negative) is their
// offset, moved by the wheel over the field and, after a key or a drag
// moved the caret (`scroll_to_caret`), so far as to show the caret's row.
#include <algorithm>
#include <cmath>

#include "app/code.h"
#include "app/text/field_glue.h"
#include "app/text/text_fields.h"

namespace {

using namespace tavrin::text;
using namespace tavrin::text::glue;
using namespace tavrin::widgets;

// The caret index under the pointer: the row under it (clamped to the
// rows), the column by the characters' middles, never past a wrap point.
int64_t PointerIndex(CInstance* self, CInstance* other, const std::vector<WrappedLine>& rows, int64_t& column) {
    const double m = KVL_CALL(string_height, "M").AsReal();
    const int64_t count = int64_t(rows.size());
    const double fromTop = (MouseY(self) - KVL_BUILTIN(y).AsReal() - Number(KVL_SELF(text_y))) / (m > 0 ? m : 1);
    const int64_t li = std::clamp<int64_t>(int64_t(std::floor(fromTop)), 0, count - 1);
    FontMeasure measure;
    int64_t c = CaretAt(rows[size_t(li)].text, MouseX(self) - KVL_BUILTIN(x).AsReal(), measure);
    if (li + 1 < count && c + rows[size_t(li)].start == rows[size_t(li + 1)].start) c -= 1;
    column = c;
    return int64_t(KVL_CALL_SCRIPT(sc_skip_smart_text, double(c + rows[size_t(li)].start)).AsReal());
}

// The row the caret is drawn in: the last whose span holds it (a caret at a
// wrap point stands at the start of the next row); -1 when none does.
int64_t CaretRow(const std::vector<WrappedLine>& rows, int64_t caret, int64_t length) {
    int64_t li = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int64_t next = i + 1 < rows.size() ? rows[i + 1].start : length;
        if (caret >= rows[i].start && caret <= next) li = int64_t(i);
    }
    return li;
}

// The rows' offset kept within what they can scroll in a field `h` high.
double ClampedOffset(double offset, double rowsH, double h) { return std::clamp(offset, std::min(0.0, h - rowsH), 0.0); }

// The wheel over a field held at its owner's height: three rows a notch
// (dir +1 up, -1 down).
void Wheel(CInstance* self, CInstance* other, double dir) {
    if (Flag(KVL_SELF(resize_auto)) || DialogOpen(self, other) || MenuOpen(self, other)) return;
    if (!MouseOverSelf(self) || !MouseInOwner(self, other)) return;
    const double m = KVL_CALL(string_height, "M").AsReal();
    const double before = Number(KVL_SELF(text_y));
    const double offset =
        ClampedOffset(before + dir * 3 * m, m * double(Rows(self, other).size()), Number(KVL_SELF(h)));
    if (offset == before) return;
    KVL_SELF(text_y) = offset;
    KVL_SELF(update) = true;
}

}  // namespace

namespace tavrin::text {

void MultiLeftPress(CInstance* self, CInstance* other) {
    if (OverSmartTextPanel(self, other)) return;
    if (MenuOpen(self, other) || DialogOpen(self, other) || Flag(KVL_SELF(readonly))) return;
    const bool now = MouseOverSelf(self) && MouseInOwner(self, other);
    SetFocus(self, now);
    if (!now) return;
    KVL_BUILTIN(keyboard_string) = "";
    int64_t column = 0;
    const double i = double(PointerIndex(self, other, Rows(self, other), column));
    KVL_SELF(column_ideal) = double(column);
    if (KVL_CALL(keyboard_check, 16)) {
        KVL_SELF(cursor_position_2) = i;
    } else {
        KVL_SELF(cursor_position_1) = i;
        KVL_SELF(cursor_position_2) = i;
    }
    KVL_SELF(update) = true;
}

void DrawMulti(CInstance* self, CInstance* other) {
    if (Flag(KVL_SELF(update))) KVL_CALL_SCRIPT(sc_text_multiline, KVL_SELF(text), KVL_SELF(w), false);
    const std::vector<WrappedLine> rows = Rows(self, other);
    const double m = KVL_CALL(string_height, "M").AsReal();
    const double w = Number(KVL_SELF(w));
    if (Flag(KVL_SELF(resize_auto))) {
        const double hh = m * double(rows.size());
        KVL_SELF(change_h) = Number(KVL_SELF(h)) != hh;
        KVL_SELF(h) = hh;
        const VXRValue s = KVL_SELF(surface);
        if (KVL_CALL(surface_exists, s) && KVL_CALL(surface_get_height, s).AsReal() != std::floor(hh))
            KVL_CALL(surface_resize, s, w, hh);
    }
    const double h = Number(KVL_SELF(h));
    DropResizedSurface(self, other, w, h);
    EnsureSurface(self, other, w, std::max(h, 1.0));
    const bool dark = Flag(KVL_GLOBAL(dark_mode));
    const std::u32string text = U32(KVL_SELF(text));
    FontMeasure measure;
    auto width = [&](const std::u32string& s, int64_t n) {
        return double(
            measure.Width(std::u32string_view(s).substr(0, size_t(std::clamp<int64_t>(n, 0, int64_t(s.size()))))));
    };
    const int64_t p1 = int64_t(Number(KVL_SELF(cursor_position_1))), p2 = int64_t(Number(KVL_SELF(cursor_position_2)));
    // A growing field shows every row; one held at its owner's height keeps
    // its offset within its rows, brought to the caret's row when asked.
    double ty = 0;
    if (!Flag(KVL_SELF(resize_auto))) {
        ty = Number(KVL_SELF(text_y));
        const int64_t li = Flag(KVL_SELF(scroll_to_caret)) ? CaretRow(rows, p2, int64_t(text.size())) : -1;
        if (li >= 0) ty = std::min(std::max(ty, -double(li) * m), h - double(li + 1) * m);
        ty = ClampedOffset(ty, m * double(rows.size()), h);
    }
    KVL_SELF(scroll_to_caret) = false;
    if (ty != Number(KVL_SELF(text_y))) {
        KVL_SELF(text_y) = ty;
        KVL_SELF(update) = true;
    }
    if (Flag(KVL_SELF(update))) {
        KVL_CALL(draw_set_halign, fa_left);
        KVL_CALL(draw_set_valign, fa_top);
        KVL_CALL(surface_set_target, KVL_SELF(surface));
        KVL_CALL(draw_clear_alpha, KVL_SELF(color), 1);
        if (p1 != p2) {
            KVL_CALL(draw_set_colour, dark ? 0x404040 : 0xC0C0C0);
            const int64_t s = std::min(p1, p2), e = std::max(p1, p2);
            for (size_t i = 0; i < rows.size(); ++i) {
                const std::u32string& l = rows[i].text;
                const int64_t st = rows[i].start, n = int64_t(l.size());
                double x1 = 0, x2 = 0;
                if (s >= st && s <= st + n) {
                    x1 = width(l, s - st);
                    x2 = width(l, std::min(n, e - st));
                } else if (s < st && e > st + n) {
                    x2 = width(l, n);
                } else if (e >= st && e <= st + n) {
                    x2 = width(l, e - st);
                } else {
                    continue;
                }
                KVL_CALL(draw_rectangle, x1, ty + double(i) * m, x2, ty + double(i + 1) * m, false);
            }
        }
        if (!text.empty()) {
            KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
            KVL_CALL_SCRIPT(sc_draw_text_links, 0, ty, KVL_SELF(line), KVL_SELF(line_links), 0, 0, KVL_GLOBAL(blue),
                            false, false);
        } else {
            KVL_CALL(draw_set_colour, dark ? 0xC0C0C0 : 0x404040);
            KVL_CALL(draw_text, 0, 0, KVL_SELF(text_initial));
        }
        KVL_CALL(surface_reset_target);
        KVL_SELF(update) = false;
    }
    const bool hosted = CompositeBegin(self, other);
    const auto [x0, y0] = DrawFieldPicture(self, other, w, h);
    const bool active = Flag(KVL_SELF(active));
    if (active && (Flag(KVL_SELF(cursor)) || bool(KVL_CALL(mouse_check_button, mb_left)))) {
        const int64_t li = CaretRow(rows, p2, int64_t(text.size()));
        // (the part of the caret's row inside the field: a row scrolled out
        // of it shows no caret)
        const double top = std::max(y0, y0 + ty + double(li) * m), bottom = std::min(y0 + h, y0 + ty + double(li + 1) * m);
        if (li >= 0 && top < bottom) {
            const double cx = x0 + width(rows[size_t(li)].text, p2 - rows[size_t(li)].start) - 1;
            KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
            KVL_CALL(draw_line_width, cx, top, cx, bottom, 2);
        }
    }
    DrawFieldHighlight(self, other, x0, y0, w, h, active);
    CompositeEnd(self, other, hosted);
}

}  // namespace tavrin::text

KVL_EVENT(ob_text_multiline, Create, 0) {
    KVL_ENTER_EVENT();
    const double e = KVL_GLOBAL(event_height_max).AsReal();
    KVL_SELF(text) = "";
    KVL_SELF(text_initial) = "Enter text here...";
    KVL_SELF(cursor_position_1) = 0.0;
    KVL_SELF(cursor_position_2) = 0.0;
    KVL_SELF(line) = kvl::Array{""};
    KVL_SELF(line_links) = kvl::Array{};
    KVL_SELF(column_ideal) = 0.0;
    KVL_SELF(resize_auto) = true;
    KVL_SELF(change_h) = false;
    KVL_SELF(text_y) = 0.0;
    KVL_SELF(scroll_to_caret) = false;
    KVL_SELF(maximum_characters) = 1000.0;
    KVL_SELF(w) = 7 * e;
    KVL_SELF(h) = e;
    KVL_SELF(color) = KVL_GLOBAL(primary);
    KVL_SELF(color_accent) = KVL_GLOBAL(accent);
    FieldDefaults(self, other);
}

TAVRIN_TEXT_FIELD_EVENTS(ob_text_multiline, ::tavrin::text::DrawMulti, ::tavrin::text::MultiLeftPress)

// Held: the caret follows the pointer by row (a field that scrolls brings
// the rows past its edge into view as the caret reaches them).
KVL_EVENT(ob_text_multiline, Mouse, 50) {
    KVL_ENTER_EVENT();
    if (!CaretDragged(self, other)) return;
    int64_t column = 0;
    KVL_SELF(cursor_position_2) = double(PointerIndex(self, other, Rows(self, other), column));
    KVL_SELF(column_ideal) = double(column);
    KVL_SELF(scroll_to_caret) = true;
    KVL_SELF(update) = true;
}

KVL_EVENT(ob_text_multiline, Mouse, 60) {
    KVL_ENTER_EVENT();
    Wheel(self, other, 1);
}

KVL_EVENT(ob_text_multiline, Mouse, 61) {
    KVL_ENTER_EVENT();
    Wheel(self, other, -1);
}

KVL_EVENT(ob_text_multiline, KeyPress, 1) {
    KVL_ENTER_EVENT();
    if (DialogOpen(self, other)) return;
    FieldKeys(self, other);
    if (Flag(KVL_SELF(active))) KVL_SELF(scroll_to_caret) = true;
}
