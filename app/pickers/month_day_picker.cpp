// ob_month_day_picker: the days 1..31 of a month in seven columns and five
// rows, day 1 always in the first cell. A click toggles the day under the
// pointer in `days` (day indexes 0..30 in the order they were chosen) and
// sets `change`, which the owner clears. The grid has no surface of its
// own: it draws straight into the owner's surface every frame.
#include <string>
#include <vector>

#include "app/code.h"
#include "app/pickers/picker_geometry.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin;
using namespace tavrin::widgets;
using namespace tavrin::pickers;

double Real(const VXRValue& v) { return v.AsReal(); }

// The chosen days as numbers (NaN for an element that is no number, which
// matches no day); nothing when `days` is no array.
std::vector<double> Days(CInstance* self) {
    std::vector<double> out;
    const VXRValue days = KVL_SELF(days);
    if (days.Kind() != VALUE_ARRAY) return out;
    const int n = days.ArrayLength();
    for (int j = 0; j < n; ++j) {
        const VXRValue e = days[j];
        out.push_back(IsNumberValue(e) ? e.AsReal() : std::nan(""));
    }
    return out;
}

}  // namespace

KVL_EVENT(ob_month_day_picker, Create, 0) {
    KVL_ENTER_EVENT();
    const double w = std::floor(Real(KVL_CALL(string_width, "MMM 00, 0000")) * 1.75);
    KVL_SELF(w) = w;
    KVL_SELF(h) = std::floor((w - Real(KVL_GLOBAL(event_height_max)) * 3.5) / 6 * 5);
    KVL_SELF(days) = kvl::Array{};
    KVL_SELF(draw_to_surface) = double(noone);
    KVL_SELF(draw_to_surface_x) = 0.0;
    KVL_SELF(draw_to_surface_y) = 0.0;
    KVL_SELF(change) = false;
}

// Click (from the pointer dispatcher): the day under the pointer toggles.
KVL_EVENT(ob_month_day_picker, Other, 21) {
    KVL_ENTER_EVENT();
    if (!MouseOverSelf(self) || !MouseInOwner(self, other)) return;
    const int i = MonthDayAt(MouseX(self), MouseY(self), Real(KVL_BUILTIN(x)), Real(KVL_BUILTIN(y)), Real(KVL_SELF(w)),
                             Real(KVL_SELF(h)));
    if (i < 0) return;
    if (KVL_SELF(days).Kind() != VALUE_ARRAY) KVL_SELF(days) = kvl::Array{};
    const int at = DayPosition(Days(self), i);
    if (at >= 0)
        KVL_CALL(array_delete, KVL_SELF(days), at, 1);
    else
        KVL_CALL(array_push, KVL_SELF(days), i);
    KVL_SELF(change) = true;
}

KVL_EVENT(ob_month_day_picker, Draw, 0) {
    KVL_ENTER_EVENT();
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_middle);
    const bool owner = CompositeBegin(self, other);
    const double ox = Real(KVL_SELF(draw_to_surface_x)), oy = Real(KVL_SELF(draw_to_surface_y));
    const double x = Real(KVL_BUILTIN(x)), y = Real(KVL_BUILTIN(y)), w = Real(KVL_SELF(w)), h = Real(KVL_SELF(h));
    const VXRValue primary = KVL_GLOBAL(primary), inverse = KVL_GLOBAL(primary_inverse), accent = KVL_GLOBAL(accent);
    KVL_CALL(draw_set_colour, primary);
    KVL_CALL(draw_rectangle, x + ox, y + oy, x + w + ox, y + h + oy, false);
    const int hovered = MonthDayAt(MouseX(self), MouseY(self), x, y, w, h);
    if (hovered >= 0) {
        const Cell c = MonthDayCell(hovered, x, y, w, h);
        KVL_CALL(draw_set_colour, KVL_CALL(merge_color, primary, accent, KVL_GLOBAL(alpha_highlight)));
        KVL_CALL(draw_rectangle, c.left + ox, c.top + oy, c.left + c.width + ox, c.top + c.height + oy, false);
    }
    KVL_CALL(draw_set_colour, inverse);
    const std::vector<double> days = Days(self);
    for (int i = 0; i <= 30; ++i) {
        const Cell c = MonthDayCell(i, x, y, w, h);
        const double tx = std::nearbyint(c.left + w / 14) + ox, ty = c.top + h / 10 + oy;
        const std::string text = std::to_string(i + 1);
        if (DayPosition(days, i) >= 0) {
            KVL_CALL(draw_set_colour, accent);
            KVL_CALL(draw_rectangle, c.left + ox, c.top + oy, c.left + c.width + ox, c.top + c.height + oy, false);
            KVL_CALL(draw_set_colour, primary);
            KVL_CALL(draw_text, tx, ty, text.c_str());
            KVL_CALL(draw_set_colour, inverse);
        } else {
            KVL_CALL(draw_text, tx, ty, text.c_str());
        }
    }
    KVL_CALL(draw_rectangle, x + ox, y + oy, x + w + ox, y + h + oy, true);
    CompositeEnd(self, other, owner);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);
}
