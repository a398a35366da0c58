// The calendar-event block's drawing as far as the strip relies on it: each
// drawn part a plain rectangle of its calendar's colour in the strip's
// surface, shifted by the strip's scroll offset, whenever the block or the
// strip is to be repainted. STAND-IN(views)
#include "app/code.h"
#include "app/views/views_shared.h"

KVL_EVENT(ob_day_calendar_event, Draw, 72) {
    KVL_ENTER_EVENT();
    using namespace tavrin::views;
    const VXRValue strip = One(self, other, double(assets::object::ob_days_top));
    if (!Live(self, other, strip)) return;
    const VXRValue parts = TAVRIN_SELF_OR(draw_array, kNoone);
    if (Num(Elem(Elem(parts, 0), 0), -1) == -1) return;
    if (!Flag(TAVRIN_SELF_OR(update, true)) && !Flag(TAVRIN_FIELD_OR(strip, update, false))) return;
    KVL_SELF(update) = false;
    const VXRValue surface = TAVRIN_FIELD_OR(strip, surface, -1.0);
    if (!tavrin::IsIndexValue(surface) || !bool(KVL_CALL(surface_exists, surface))) return;
    const VXRValue calendar = TAVRIN_SELF_OR(calendar, kNoone);
    const double height = VIEWS_NUM(calendar, event_height, 0), indent = Num(TAVRIN_SELF_OR(indent, 0.0));
    const double offset = VIEWS_NUM(strip, draw_y_offset, 0);
    KVL_CALL(surface_set_target, surface);
    KVL_CALL(draw_set_colour, VIEWS_NUM(calendar, color, 0));
    for (int j = 0; j < Length(parts); ++j) {
        const VXRValue p = Elem(parts, j);
        if (Num(Elem(p, 0), -1) == -1) break;
        const double x = Num(Elem(p, 0)), y = Num(Elem(p, 1)) + offset;
        const double w = Num(Elem(p, 2)) - (Flag(Elem(p, 4)) ? 0 : indent);
        if (w > 0) KVL_CALL(draw_rectangle, x, y, x + w, y + height, false);
    }
    KVL_CALL(surface_reset_target);
}
