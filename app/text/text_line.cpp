// ob_text_line: the single-line text field (how other objects use it:
// app/text/text_field.h). Its events: create, caret blink, destroy, draw and
// draw end, the global left press and held events (focus, caret, drag
// selection with sideways scroll), the quick second click (word selection),
// the global right press (context menu), any key (editing keys and the
// clipboard) and user event 0 (typing).
#include <algorithm>
#include <cmath>

#include "app/code.h"
#include "app/text/field_glue.h"
#include "app/text/text_fields.h"

namespace {

using namespace tavrin::text;
using namespace tavrin::text::glue;
using namespace tavrin::widgets;

// The text as the field last drew it (text_drawn): what the pointer points
// at, and what the field's pointer handlers measure and select in.
std::u32string Shown(CInstance* self) { return U32(KVL_SELF(text_drawn)); }

// The caret index under the pointer, in the field's font, out of markers.
int64_t PointerIndex(CInstance* self, CInstance* other, const FieldState& f, Measure& m) {
    // The field's left edge and the scroll offset are both taken off, which leaves pixels from the
    // start of the text: a pointer at 130 over a field at 100 with text_x -50 aims at pixel 80.
    const double target = MouseX(self) - KVL_BUILTIN(x).AsReal() - f.textX;
    const int64_t i = CaretAt(Shown(self), target, m);
    return int64_t(KVL_CALL_SCRIPT(sc_skip_smart_text, double(i)).AsReal());
}

}  // namespace

namespace tavrin::text {

// The press event is global, so a press outside the field gets here too, with `now` false;
// SetFocus must therefore run before the branches, which both ask for `now`.
void LineLeftPress(CInstance* self, CInstance* other) {
    if (OverSmartTextPanel(self, other)) return;
    if (MenuOpen(self, other) || Flag(KVL_SELF(disabled))) return;
    // While a dialog is open only a field for which OnQuestion holds goes on; that same test lets
    // it through when it is readonly.
    if (!((!DialogOpen(self, other) && !Flag(KVL_SELF(readonly))) || OnQuestion(self, other))) return;
    // FontMeasure is given no font, so the field's own is made current before anything is
    // measured, and font_main is put back at the end because the draw font is shared by everything
    // that draws.
    KVL_CALL(draw_set_font, KVL_SELF(font));
    const bool now = MouseOverSelf(self) && (Flag(KVL_SELF(overrule_mouse_in_surface)) || MouseInOwner(self, other));
    const bool was = SetFocus(self, now);
    // Selecting all happens only on the press that brings the focus; a press on a field that had
    // it already falls to the next branch and places the caret.
    if (now && Flag(KVL_SELF(select_all_on_active)) && !was) {
        KVL_BUILTIN(keyboard_string) = "";
        KVL_SELF(cursor_position_1) = 0.0;
        KVL_SELF(cursor_position_2) = double(Shown(self).size());
    } else if (now) {
        // The runtime goes on gathering typed characters in keyboard_string, so it is emptied to
        // keep earlier typing out of this field.
        KVL_BUILTIN(keyboard_string) = "";
        FontMeasure m;
        const FieldState f = Read(self, other);
        const double i = double(PointerIndex(self, other, f, m));
        // With the key held only the caret's end moves and the anchor stays: anchor 3 and a press
        // at 8 select 3 to 8. Without it both ends meet, which is an empty selection.
        if (KVL_CALL(keyboard_check, 16)) {
            KVL_SELF(cursor_position_2) = i;
        } else {
            KVL_SELF(cursor_position_1) = i;
            KVL_SELF(cursor_position_2) = i;
        }
        KVL_SELF(update) = true;
    }
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
}

// Works in two stages: background, selection and text are rendered into the field's surface only
// when `update` is set, while the caret and the highlight are drawn over that picture on each
// draw. A blinking caret thus needs no new rendering.
void DrawLine(CInstance* self, CInstance* other) {
    if (Flag(KVL_SELF(disabled))) return;
    const double w = Number(KVL_SELF(w)), h = Number(KVL_SELF(h));
    DropResizedSurface(self, other, w, h);
    EnsureSurface(self, other, w, h);
    KVL_CALL(draw_set_font, KVL_SELF(font));
    FontMeasure m;
    const bool dark = Flag(KVL_GLOBAL(dark_mode));
    // The caret's prefix in the text drawn by the last redraw.
    auto caretWidth = [&]() {
        const std::u32string drawn = U32(KVL_SELF(text_drawn));
        // The positions may already belong to a newer text than the one last drawn, so the caret
        // is clamped to keep the prefix within it.
        const int64_t p2 = std::clamp<int64_t>(int64_t(Number(KVL_SELF(cursor_position_2))), 0, int64_t(drawn.size()));
        return double(m.Width(std::u32string_view(drawn).substr(0, size_t(p2))));
    };
    double textX = Number(KVL_SELF(text_x));
    const double cw = caretWidth();
    // A caret past the right edge pulls the text left until it stands on that edge: with w 200,
    // text_x 0 and the caret at 230, text_x becomes -30. This has to come before `update` is
    // tested, so that the new offset is rendered in the same draw.
    if (textX + cw > w) {
        textX = w - cw;
        KVL_SELF(text_x) = textX;
        KVL_SELF(update) = true;
    }
    if (Flag(KVL_SELF(update))) {
        KVL_CALL(draw_set_halign, fa_left);
        KVL_CALL(draw_set_valign, fa_top);
        const FieldState f = Read(self, other);
        const std::u32string drawn = f.Drawn();
        KVL_SELF(text_drawn) = Value(drawn);
        // Until the target is reset, coordinates count from the surface's own corner, so the
        // field's x and y are left out.
        KVL_CALL(surface_set_target, KVL_SELF(surface));
        KVL_CALL(draw_clear_alpha, KVL_SELF(color), 1);
        const int64_t n = int64_t(drawn.size());
        // The two ends are clamped but not sorted: after a selection made leftwards `a` is the
        // right edge. The rectangle goes down before the text, which would otherwise be covered.
        const int64_t a = std::clamp<int64_t>(f.p1, 0, n), b = std::clamp<int64_t>(f.p2, 0, n);
        if (f.p1 != f.p2) {
            KVL_CALL(draw_set_colour, dark ? 0x404040 : 0xC0C0C0);
            const std::u32string_view v(drawn);
            KVL_CALL(draw_rectangle, textX + m.Width(v.substr(0, size_t(a))), 0,
                     textX + m.Width(v.substr(0, size_t(b))), h, false);
        }
        if (!drawn.empty()) {
            KVL_CALL(draw_set_colour, KVL_SELF(color_text));
            const double top = f.Password() ? std::floor(KVL_GLOBAL(event_height_max).AsReal() / 4) : 0.0;
            KVL_CALL(draw_text, textX, top, Value(drawn));
        } else {
            const bool inverse = KVL_SELF(color_text).AsReal() == KVL_GLOBAL(primary_inverse).AsReal();
            // The hint takes the grey on the side of the text colour: light grey for
            // primary_inverse in dark mode or another colour in light mode, dark grey in the two
            // other cases.
            KVL_CALL(draw_set_colour, dark == inverse ? 0xC0C0C0 : 0x404040);
            KVL_CALL(draw_text, textX, 0, KVL_SELF(text_initial));
        }
        KVL_CALL(surface_reset_target);
        KVL_SELF(update) = false;
    }
    const bool hosted = CompositeBegin(self, other);
    const auto [x0, y0] = DrawFieldPicture(self, other, w, h);
    const bool active = Flag(KVL_SELF(active));
    if (active && (Flag(KVL_SELF(cursor)) || bool(KVL_CALL(mouse_check_button, mb_left)))) {
        // The width is measured again because the redraw may have replaced text_drawn since `cw`
        // was taken. One pixel less keeps the two-pixel line inside the field when the caret
        // stands on the right edge.
        const double cx = x0 + textX + caretWidth() - 1;
        KVL_CALL(draw_set_colour, KVL_SELF(color_text));
        KVL_CALL(draw_line_width, cx, y0, cx, y0 + h, 2);
    }
    if (!DialogOpen(self, other) || OnQuestion(self, other)) DrawFieldHighlight(self, other, x0, y0, w, h, active);
    CompositeEnd(self, other, hosted);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
}

}  // namespace tavrin::text

KVL_EVENT(ob_text_line, Create, 0) {
    KVL_ENTER_EVENT();
    const double e = KVL_GLOBAL(event_height_max).AsReal();
    KVL_SELF(text_actual) = "";
    KVL_SELF(text_drawn) = "";
    KVL_SELF(text_initial) = "Enter text here...";
    KVL_SELF(text_x) = 0.0;
    KVL_SELF(cursor_position_1) = 0.0;
    KVL_SELF(cursor_position_2) = 0.0;
    KVL_SELF(maximum_characters) = 200.0;
    KVL_SELF(type) = "all";
    KVL_SELF(type_specific) = "";
    KVL_SELF(digits_max) = 100.0;
    KVL_SELF(font) = KVL_GLOBAL(font_main);
    // The colours are copied at creation, so a later change of the globals does not reach the
    // field by itself.
    KVL_SELF(color) = KVL_GLOBAL(primary);
    KVL_SELF(color_text) = KVL_GLOBAL(primary_inverse);
    KVL_SELF(color_accent) = KVL_GLOBAL(accent);
    KVL_SELF(w) = 7 * e;
    KVL_SELF(h) = e;
    KVL_SELF(readonly) = false;
    KVL_SELF(disabled) = false;
    KVL_SELF(draw_rule) = "";
    KVL_SELF(overrule_mouse_in_surface) = false;
    KVL_SELF(select_all_on_active) = false;
    FieldDefaults(self, other);
}

TAVRIN_TEXT_FIELD_EVENTS(ob_text_line, ::tavrin::text::DrawLine, ::tavrin::text::LineLeftPress)

// Held: the caret follows the pointer; past an edge the text scrolls.
KVL_EVENT(ob_text_line, Mouse, 50) {
    KVL_ENTER_EVENT();
    if (!CaretDragged(self, other)) return;
    KVL_CALL(draw_set_font, KVL_SELF(font));
    FontMeasure m;
    FieldState f = Read(self, other);
    const double fps = KVL_BUILTIN(fps).AsReal();
    // Scales the scroll to the real frame rate: at a set speed of 60 and 30 frames reached, a step
    // is 2 pixels. An fps of 0 is divided as 1.
    const double step = KVL_CALL(game_get_speed, 0).AsReal() / (fps > 0 ? fps : 1);
    const double mx = MouseX(self), x = KVL_BUILTIN(x).AsReal(), w = Number(KVL_SELF(w));
    // Scrolling stops where the end of the text meets the right edge: w 200 and a text 260 wide
    // stop at -60. A text that fits stays at 0.
    if (mx > x + w)
        f.textX = std::max(f.textX - step, std::min(w - double(m.Width(std::u32string_view(Shown(self)))), 0.0));
    else if (mx < x)
        f.textX = std::min(f.textX + step, 0.0);
    KVL_SELF(text_x) = f.textX;
    // The index is taken with the offset just moved, so the selection keeps growing while the
    // pointer rests outside the field.
    KVL_SELF(cursor_position_2) = double(PointerIndex(self, other, f, m));
    KVL_SELF(update) = true;
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
}

KVL_EVENT(ob_text_line, KeyPress, 1) {
    KVL_ENTER_EVENT();
    if (Flag(KVL_SELF(disabled))) return;
    if (DialogOpen(self, other) && !OnQuestion(self, other)) return;
    FieldKeys(self, other);
}
