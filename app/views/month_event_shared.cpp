// What the month view's event bar files share (month_event_shared.h).
#include "app/code.h"
#include "app/views/month_event_shared.h"

#include <vector>

namespace tavrin::views {

std::vector<BarSegment> BarSegments([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    std::vector<BarSegment> out;
    const VXRValue parts = TAVRIN_SELF_OR(draw_array, kNoone);
    for (int j = 0, n = Length(parts); j < n; ++j) {
        const VXRValue p = Elem(parts, j);
        const double x = Num(Elem(p, 0), -1);
        if (j == 0 && x == -1) break;
        // A first entry that starts with -1 marks an instance with no layout, so the list stays
        // empty. Later entries are taken as they are.
        out.push_back({x, Num(Elem(p, 1)), Num(Elem(p, 2)), Flag(Elem(p, 3)), Flag(Elem(p, 4)), int(Num(Elem(p, 5))),
                       int(Num(Elem(p, 6))), int(Num(Elem(p, 7)))});
    }
    return out;
}

bool IsBarCopy(CInstance* self, [[maybe_unused]] CInstance* other) {
    return Num(KVL_BUILTIN(object_index).Get(), -1) == kMonthBarCopy;
}

BarFrame BarFrameOf(CInstance* self, CInstance* other, const VXRValue& target) {
    BarFrame f;
    // A copy keeps the frame's default origin because its segments are already room positions. A
    // bar's vertical positions include the header, so header_h comes off the month's y.
    if (!IsBarCopy(self, other)) {
        const VXRValue month = One(self, other, double(assets::object::ob_month));
        if (Live(self, other, month)) {
            f.ox = Num(TAVRIN_FIELD_OR(month, x, 0.0));
            f.oy = Num(TAVRIN_FIELD_OR(month, y, 0.0)) - Num(TAVRIN_FIELD_OR(month, header_h, 0.0));
        }
    }
    // A bar dragged through the pop-up passes its copy as `target`: it then takes the copy's
    // displacement but keeps its own calendar height and indent.
    f.yOffset = target.AsReal() == KVL_BUILTIN(id).Get().AsReal() ? Num(TAVRIN_SELF_OR(day_window_y_offset, 0.0))
                                                                 : VIEWS_NUM(target, day_window_y_offset, 0);
    f.height = VIEWS_NUM(TAVRIN_SELF_OR(calendar, kNoone), event_height, 0);
    f.indent = Num(TAVRIN_SELF_OR(indent, 10.0), 10);
    return f;
}

MonthGrid GridOf(CInstance* self, CInstance* other) {
    const VXRValue month = One(self, other, double(assets::object::ob_month));
    return {VIEWS_NUM(month, x, 0), VIEWS_NUM(month, y, 0), VIEWS_NUM(month, w, 0), VIEWS_NUM(month, h, 0),
            VIEWS_NUM(month, view_start_date, 0)};
}

bool DayPopupOpen(CInstance* self, CInstance* other) {
    const VXRValue popup = One(self, other, double(assets::object::ob_month_day_window));
    return Live(self, other, popup) && Flag(KVL_FIELD(popup, visible).Get());
}

bool DayPopupHolds(CInstance* self, CInstance* other, double px, double py) {
    // A hidden pop-up can still have a position and size, so without this test it would claim
    // presses meant for the grid beneath it.
    if (!DayPopupOpen(self, other)) return false;
    const VXRValue popup = One(self, other, double(assets::object::ob_month_day_window));
    const double x = VIEWS_NUM(popup, x, 0), y = VIEWS_NUM(popup, y, 0);
    return Rect{x, y, x + VIEWS_NUM(popup, w, 0), y + VIEWS_NUM(popup, h, 0)}.Holds(px, py);
}

bool OverDayPopup(CInstance* self, CInstance* other) {
    return DayPopupHolds(self, other, Num(KVL_BUILTIN(mouse_x).Get()), Num(KVL_BUILTIN(mouse_y).Get()));
}

bool SlotShown(CInstance* self, CInstance* other, const BarSegment& s) {
    const bool minimised = Flag(VIEWS_NUM(TAVRIN_SELF_OR(calendar, kNoone), bars_only, 0));
    const VXRValue month = One(self, other, double(assets::object::ob_month));
    // Outside bars-only mode an item needs the row after its slot too. With items_max_shown 4,
    // slot 3 shows in bars-only mode (3 < 4) but not otherwise (4 < 4 fails), while slot 2 shows
    // in both.
    return s.slot + (minimised ? 0 : 1) < VIEWS_NUM(month, items_max_shown, 0);
}

}  // namespace tavrin::views
