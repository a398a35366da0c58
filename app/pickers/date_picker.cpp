// ob_date_picker: a one-line field with the chosen date that opens a month
// calendar below it. A click on a day chooses it, the paging boxes and the
// wheel move the calendar by a month within date_min..date_max, the
// optional no-date row chooses no date; a click on the field or outside
// the calendar closes it. The calendar is drawn into its own surface,
// again only when `update` is set or while the pointer is over it.
#include <string>

#include "app/code.h"
#include "app/pickers/date_grid.h"
#include "app/text/text_layout.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin;
using namespace tavrin::widgets;
using namespace tavrin::pickers;

double Real(const VXRValue& v) { return v.AsReal(); }

// Computed afresh at each call, in the instance's own coordinates. The draw_to_surface offset is
// left out, which suits pointer tests; drawing code has to add it.
DateLayout Layout(CInstance* self) {
    return DateLayoutFor(Real(KVL_BUILTIN(x)), Real(KVL_BUILTIN(y)), Real(KVL_SELF(w_min)), Real(KVL_SELF(h_min)),
                         Real(KVL_SELF(h_gap)), Real(KVL_SELF(w)), Real(KVL_SELF(h)), Real(KVL_SELF(header_h)),
                         Real(KVL_GLOBAL(event_height_max)));
}

bool InField(CInstance* self) {
    return InRect(MouseX(self), MouseY(self), Real(KVL_BUILTIN(x)), Real(KVL_BUILTIN(y)), Real(KVL_SELF(w_min)),
                  Real(KVL_SELF(h_min)));
}

bool InRangeSelf(CInstance* self, double day) {
    return InRange(day, Real(KVL_SELF(date_min)), Real(KVL_SELF(date_max)));
}

// Moves view_date only. The limit tests read view_start_date, the first day of the grid last
// painted, so `update` must be set for RedrawCalendar to bring it into line with the new month. A
// refused step leaves both fields untouched.
void Page(CInstance* self, CInstance* other, int months) {
    const double start = Real(KVL_SELF(view_start_date));
    if (months < 0 ? !CanPageBack(start, Real(KVL_SELF(date_min))) : !CanPageForward(start, Real(KVL_SELF(date_max))))
        return;
    KVL_SELF(view_date) = KVL_CALL(date_inc_month, KVL_SELF(view_date), months);
    KVL_SELF(update) = true;
}

void Wheel(CInstance* self, CInstance* other, int months) {
    if (DialogOpen(self, other)) return;
    const DateLayout l = Layout(self);
    if (Real(KVL_SELF(mode)) == 1 && InRect(MouseX(self), MouseY(self), l.left, l.top, l.w, l.h))
        Page(self, other, months);
}

VXRValue TextColour(const VXRValue& fill) {
    return VXRValue(tavrin::text::TextColorFor(Real(fill), bool(KVL_GLOBAL(dark_mode)), Real(KVL_GLOBAL(primary)),
                                Real(KVL_GLOBAL(primary_inverse))));
}

// The draw colour stays changed and the alpha ends at 1 whatever it was before, so callers set
// their own colour again before drawing text or lines.
void FillAlpha(CInstance* self, CInstance* other, const VXRValue& colour, double x1, double y1, double x2, double y2) {
    KVL_CALL(draw_set_colour, colour);
    KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight));
    KVL_CALL(draw_rectangle, x1, y1, x2, y2, false);
    KVL_CALL(draw_set_alpha, 1);
}

// The calendar into the own surface, in calendar coordinates.
void RedrawCalendar(CInstance* self, CInstance* other, const DateLayout& l) {
    const double unit = Real(KVL_GLOBAL(event_height_max));
    const VXRValue accent = KVL_SELF(color_accent), inverse = KVL_GLOBAL(primary_inverse);
    const double viewDate = Real(KVL_SELF(view_date));
    const double start = GridStart(viewDate);
    // The click handler adds a cell index to this stored day and Page tests its limits against it,
    // so it has to be the day the painted grid begins with.
    KVL_SELF(view_start_date) = start;
    const double px = MouseX(self), py = MouseY(self);
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear_alpha, KVL_SELF(color), 1);
    if (KVL_SELF(mouse_hover)) {
        // The pointer is in the instance's coordinates, while the fill is in the surface's, which
        // start at 0, 0. Cell 17 has column 17 % 7 = 3 and row 17 / 7 = 2 by integer division.
        // Days outside the range get no tint.
        const int i = DateHoverCell(l, px, py);
        if (i >= 0 && InRangeSelf(self, start + i)) {
            const double cx = l.cw * (i % 7), cy = l.headerH + l.ch * (i / 7);
            FillAlpha(self, other, accent, cx, cy, cx + l.cw, cy + l.ch);
        }
    }
    const VXRValue view = VXRValue(viewDate);
    const int viewMonth = int(Real(KVL_CALL(date_get_month, view)));
    KVL_CALL(draw_set_colour, inverse);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main_bold));
    KVL_CALL(draw_set_valign, fa_middle);
    const VXRValue title = KVL_GLOBAL(month)[viewMonth - 1];
    const VXRValue year = KVL_CALL(string, KVL_CALL(date_get_year, view));
    KVL_CALL(draw_text, 5, std::floor((l.headerH - unit) / 2),
             (std::string(RValueText(&title)) + " " + RValueText(&year)).c_str());
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    // Each entry holds a box's left edge in the surface and its sprite. Both boxes are squares of
    // side l.a against the right edge; the pointer test adds l.left and l.top, the drawing
    // doesn't.
    const double boxes[2][2] = {{l.w - 2 * l.a, double(assets::sprite::sp_arrow_back)},
                                {l.w - l.a, double(assets::sprite::sp_arrow_forward)}};
    for (const auto& box : boxes) {
        if (InRect(px, py, l.left + box[0], l.top, l.a, l.a))
            FillAlpha(self, other, accent, box[0], 0, box[0] + l.a, l.a);
        KVL_CALL(draw_sprite_stretched_ext, box[1], 0, box[0], 0, l.a, l.a, accent, 1);
    }
    KVL_CALL(draw_set_colour, inverse);
    // This centring outlasts the method: Draw writes the field's text after it and needs it
    // centred.
    KVL_CALL(draw_set_halign, fa_center);
    for (int i = 0; i < 7; ++i)
        KVL_CALL(draw_text, l.w * (i + 0.5) / 7, l.headerH - unit, KVL_GLOBAL(weekday_letter)[i]);
    KVL_CALL(draw_set_valign, fa_middle);
    const double date = Real(KVL_SELF(date));
    const bool noDate = bool(KVL_SELF(allow_no_date_value));
    for (int i = 0; i < 42; ++i) {
        const double d = start + i, cx = l.cw * (i % 7), cy = l.headerH + l.ch * (i / 7);
        const VXRValue day = KVL_CALL(string, KVL_CALL(date_get_day, d));
        const double tx = std::nearbyint(cx + l.w / 14), ty = cy + l.ch / 2;
        // The chosen day is tested first, so it is painted even outside the range; another day out
        // of range leaves its cell empty. While no date is chosen, the stored date is painted like
        // an ordinary day. A date beyond the 42 cells marks none.
        if (i == date - start && !noDate) {
            KVL_CALL(draw_set_colour, accent);
            KVL_CALL(draw_rectangle, cx, cy, cx + l.cw, cy + l.ch, false);
            KVL_CALL(draw_set_colour, TextColour(accent));
            KVL_CALL(draw_text, tx, ty, day);
        } else if (InRangeSelf(self, d)) {
            const bool shown = Real(KVL_CALL(date_get_month, d)) == viewMonth;
            KVL_CALL(draw_set_colour, shown ? Real(inverse) : double(0xC0C0C0));
            KVL_CALL(draw_text, tx, ty, day);
        }
    }
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(surface_reset_target);
    KVL_SELF(update) = false;
}

}  // namespace

KVL_EVENT(ob_date_picker, Create, 0) {
    KVL_ENTER_EVENT();
    const double unit = Real(KVL_GLOBAL(event_height_max));
    KVL_SELF(date) = KVL_GLOBAL(today);
    KVL_SELF(date_min) = -1.0;
    KVL_SELF(date_max) = -1.0;
    KVL_SELF(allow_no_date) = false;
    KVL_SELF(allow_no_date_text) = "";
    KVL_SELF(allow_no_date_value) = false;
    KVL_SELF(color) = KVL_GLOBAL(primary);
    KVL_SELF(color_accent) = KVL_GLOBAL(accent);
    KVL_SELF(change) = false;
    KVL_SELF(mode) = 0.0;
    KVL_SELF(dropdown_changed_to_down) = false;
    KVL_SELF(dropdown_changed_to_up) = false;
    KVL_SELF(view_date) = 0.0;
    // The sample has the shape of the text Draw writes, such as Mar 15, 2024, and string_width
    // measures it in the font set at that moment.
    KVL_SELF(w_min) = KVL_CALL(string_width, "MMM 00, 0000");
    KVL_SELF(h_min) = unit;
    // With w_min 120 and a unit of 20, w is 210, h is 190 and header_h is 50, which leaves 140 for
    // the six rows of days.
    KVL_SELF(w) = std::floor(Real(KVL_SELF(w_min)) * 1.75);
    KVL_SELF(h) = Real(KVL_SELF(w)) - unit;
    KVL_SELF(h_gap) = 10.0;
    KVL_SELF(header_h) = unit * 2.5;
    KVL_SELF(view_start_date) = 0.0;
    KVL_SELF(mouse_hover) = false;
    ProtocolDefaults(self, false);
}

KVL_EVENT(ob_date_picker, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
}

KVL_EVENT(ob_date_picker, Mouse, 60) {
    KVL_ENTER_EVENT();
    Wheel(self, other, -1);
}

KVL_EVENT(ob_date_picker, Mouse, 61) {
    KVL_ENTER_EVENT();
    Wheel(self, other, 1);
}

// Click (from the pointer dispatcher).
KVL_EVENT(ob_date_picker, Other, 21) {
    KVL_ENTER_EVENT();
    if (!MouseInOwner(self, other)) return;
    const double px = MouseX(self), py = MouseY(self);
    if (Real(KVL_SELF(mode)) == 1) {
        const DateLayout l = Layout(self);
        switch (DatePartAt(l, px, py, bool(KVL_SELF(allow_no_date)))) {
        case DatePart::Grid: {
            // The cell counts from the first day painted: cell 17 in a grid starting at day 45000
            // is day 45017. The calendar stays open after the choice, and `update` repaints the
            // marked day.
            const double chosen = Real(KVL_SELF(view_start_date)) + DateCellAt(l, px, py);
            if (InRangeSelf(self, chosen)) KVL_SELF(date) = chosen;
            KVL_SELF(allow_no_date_value) = false;
            KVL_SELF(change) = true;
            KVL_SELF(update) = true;
            break;
        }
        case DatePart::PreviousBox:
            Page(self, other, -1);
            break;
        case DatePart::NextBox:
            Page(self, other, 1);
            break;
        case DatePart::NoDateRow:
            // `date` keeps its old value beside this flag, so readers have to look at the flag
            // first; a click on the grid clears it.
            KVL_SELF(allow_no_date_value) = true;
            KVL_SELF(change) = true;
            KVL_SELF(update) = true;
            break;
        case DatePart::Calendar:
            break;
        case DatePart::None:
            // A click on the field is left to the toggle below. Closing here as well would set
            // `mode` to 0, and the toggle would turn it back to 1 and open the calendar again.
            if (!InField(self)) {
                KVL_SELF(mode) = 0.0;
                KVL_SELF(dropdown_changed_to_up) = true;
            }
            break;
        }
    }
    if (InField(self)) {
        KVL_SELF(mode) = 1 - Real(KVL_SELF(mode));
        if (Real(KVL_SELF(mode)) == 1)
            KVL_SELF(dropdown_changed_to_down) = true;
        else
            KVL_SELF(dropdown_changed_to_up) = true;
        // Each opening starts at the chosen date's month, whatever month was paged to before.
        KVL_SELF(view_date) = KVL_SELF(date);
        KVL_SELF(update) = true;
    }
}

KVL_EVENT(ob_date_picker, Draw, 0) {
    KVL_ENTER_EVENT();
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_top);
    const bool owner = CompositeBegin(self, other);
    const double dx = Real(KVL_SELF(draw_to_surface_x)), dy = Real(KVL_SELF(draw_to_surface_y));
    const double x = Real(KVL_BUILTIN(x)), y = Real(KVL_BUILTIN(y));
    const double wMin = Real(KVL_SELF(w_min)), hMin = Real(KVL_SELF(h_min)), w = Real(KVL_SELF(w)),
                 h = Real(KVL_SELF(h));
    const DateLayout l = Layout(self);
    const bool open = Real(KVL_SELF(mode)) == 1, noDateRow = bool(KVL_SELF(allow_no_date));
    const double px = MouseX(self), py = MouseY(self);
    const VXRValue accent = KVL_SELF(color_accent), inverse = KVL_GLOBAL(primary_inverse);
    if (open) {
        // A surface can be lost while the program runs, and a new one has no defined content, so
        // it has to be painted before it is shown below.
        if (!KVL_CALL(surface_exists, KVL_SELF(surface))) {
            KVL_SELF(surface) = KVL_CALL(surface_create, w, h);
            KVL_SELF(update) = true;
        }
        const bool over = InRect(px, py, l.left, l.top, w, h + (noDateRow ? l.ch : 0));
        // `mouse_hover` lags one frame behind the pointer: on the first frame outside it is still
        // true, so one more redraw paints the calendar without the tint, and then it is cleared.
        // Clearing it earlier would leave the last tinted cell on the surface.
        if (over) KVL_SELF(mouse_hover) = true;
        if (KVL_SELF(mouse_hover) || KVL_SELF(update)) {
            RedrawCalendar(self, other, l);
            if (!over) KVL_SELF(mouse_hover) = false;
        }
    }
    const bool noDate = bool(KVL_SELF(allow_no_date_value));
    KVL_CALL(draw_set_colour, inverse);
    if (noDate) {
        KVL_CALL(draw_text, std::floor(x + dx + wMin / 2), std::floor(y + dy), KVL_SELF(allow_no_date_text));
    } else {
        const VXRValue date = KVL_SELF(date);
        const VXRValue month = KVL_GLOBAL(month_3)[int(Real(KVL_CALL(date_get_month, date))) - 1];
        const VXRValue day = KVL_CALL(string, KVL_CALL(date_get_day, date));
        const VXRValue year = KVL_CALL(string, KVL_CALL(date_get_year, date));
        const std::string text = std::string(RValueText(&month)) + " " + RValueText(&day) + ", " + RValueText(&year);
        KVL_CALL(draw_text, std::floor(x + dx + wMin / 2), std::floor(y + dy), text.c_str());
    }
    KVL_CALL(draw_set_colour, accent);
    KVL_CALL(draw_line_width, x + dx, y + dy + hMin, x + dx + wMin, y + dy + hMin, 2);
    // The calendar is centred under the field: w 210 and w_min 120 put its left edge 45 to the
    // left of the field's. It has to match the layout plus the offset, because clicks are tested
    // against the layout.
    const double PX = x + dx - (w - wMin) / 2, PY = y + dy + hMin + Real(KVL_SELF(h_gap));
    if (open) {
        KVL_CALL(draw_surface, KVL_SELF(surface), PX, PY);
        KVL_CALL(draw_set_colour, accent);
        KVL_CALL(draw_rectangle, PX, PY, PX + w, PY + h, true);
    }
    // This row is drawn straight to the target, not into the calendar's surface, so its tint needs
    // no redraw. A chosen row's solid fill comes after the tint and covers it.
    if (noDateRow && Real(KVL_SELF(mode)) > 0) {
        if (InRect(px, py, l.left, l.top + h, w, l.ch))
            FillAlpha(self, other, accent, PX, PY + h, PX + w, PY + h + l.ch);
        KVL_CALL(draw_set_colour, accent);
        if (noDate) KVL_CALL(draw_rectangle, PX, PY + h, PX + w, PY + h + l.ch, false);
        KVL_CALL(draw_rectangle, PX, PY + h, PX + w, PY + h + l.ch, true);
        KVL_CALL(draw_set_colour, noDate ? TextColour(accent) : inverse);
        KVL_CALL(draw_set_valign, fa_middle);
        KVL_CALL(draw_text, PX + w / 2, PY + h + l.ch / 2, KVL_SELF(allow_no_date_text));
        KVL_CALL(draw_set_valign, fa_top);
    }
    if (Real(KVL_SELF(mode)) > 0 || (InField(self) && MouseInOwner(self, other))) {
        FillAlpha(self, other, accent, x + dx, y + dy, x + dx + wMin, y + dy + hMin);
        // Inside the loop KVL_SELF means the editor, so this sets the editor's `update`, not the
        // picker's. It makes the editor's Draw 72 event clear its surface, where the translucent
        // tint would otherwise be laid over its own earlier copies.
        if (KVL_CALL(instance_exists, KVL_SELF(draw_to_surface)) &&
            KVL_CALL(instance_exists, double(assets::object::ob_course_editor))) {
            KVL_WITH(double(assets::object::ob_course_editor)) { KVL_SELF(update) = true; }
        }
    }
    KVL_CALL(draw_set_halign, fa_left);
    CompositeEnd(self, other, owner);
}
