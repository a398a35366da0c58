// Dragging a month event bar across days: the start grip, the end grip or
// the body, taken where the press began (on a bar in the grid, or on its
// copy in the day pop-up, which the bar then handles), applied day by day
// to the event table with the month laid out again (the schedule replanned
// first for any calendar but the notes), and saved at the release.
#include <cmath>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/month_event_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

VXRValue Month(CInstance* self, CInstance* other) { return One(self, other, double(ob_month)); }

bool Dragging([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return Flag(TAVRIN_SELF_OR(change_start, false)) || Flag(TAVRIN_SELF_OR(change_middle, false)) ||
           Flag(TAVRIN_SELF_OR(change_end, false));
}

// The first copy in the pop-up that shows the running bar's row.
VXRValue CopyOfRow(CInstance* self, CInstance* other) {
    const double index = Num(TAVRIN_SELF_OR(calendar_event_index, -1.0), -1);
    const int n = int(Num(KVL_CALL(instance_number, kMonthBarCopy), 0));
    for (int k = 0; k < n; ++k) {
        const VXRValue id = KVL_CALL(instance_find, kMonthBarCopy, k);
        if (VIEWS_NUM(id, calendar_event_index, -2) == index) return id;
    }
    return kNoone;
}

}  // namespace

// User event 13: the drag start takes a grip or the body of a segment under
// the press (grips first); read-only events and open details take nothing.
KVL_EVENT(ob_month_calendar_event, Other, 23) {
    KVL_ENTER_EVENT();
    if (AnyDetailsOpen(self, other)) return;
    const std::vector<BarSegment> segments = BarSegments(self, other);
    if (segments.empty() || Flag(TAVRIN_SELF_OR(readonly, false))) return;
    KVL_SELF(change_start) = false;
    KVL_SELF(change_end) = false;
    KVL_SELF(change_middle) = false;
    const bool copy = IsBarCopy(self, other);
    const VXRValue link = TAVRIN_SELF_OR(link_id, kNoone);
    const VXRValue gestures = One(self, other, double(ob_gestures));
    const double px = VIEWS_NUM(gestures, start_pos_x, 0), py = VIEWS_NUM(gestures, start_pos_y, 0);
    // A drag pressed on the pop-up is the pop-up's even when the pointer
    // has left it by the time the drag starts: a copy and its bar must not
    // both take it (each would move the event).
    const bool inPopup = OverDayPopup(self, other) || DayPopupHolds(self, other, px, py);
    if (inPopup && !Live(self, other, link)) return;
    VXRValue target = KVL_BUILTIN(id).Get();
    if (inPopup) {
        if (copy) return;
        target = CopyOfRow(self, other);
        if (!Live(self, other, target)) return;
    }
    const VXRValue month = Month(self, other);
    const double shown = VIEWS_NUM(month, show_more, -1);
    std::vector<bool> counts;
    for (const BarSegment& s : segments)
        counts.push_back(SlotShown(self, other, s) || (shown != -1 && s.first <= shown && shown <= s.last));
    const Grab g = BarGrabAt(segments, counts, BarFrameOf(self, other, target), VIEWS_GLOBAL_NUM(event_height_max),
                             px, py);
    if (!g.Any()) return;
    KVL_SELF(change_start) = g.start;
    KVL_SELF(change_end) = g.end;
    KVL_SELF(change_middle) = g.middle;
    if (g.middle) {
        const MonthGrid grid = GridOf(self, other);
        KVL_SELF(change_from) = inPopup ? grid.viewStart + shown : PressDay(grid, px, py);
    }
    if (Live(self, other, month)) KVL_FIELD(month, dragging) = copy ? link : VXRValue(KVL_BUILTIN(id).Get());
}

// User event 14: one move of the drag to the day under the pointer (the
// pop-up's day over the open pop-up), written to the event table and laid
// out; a move that changes no day does nothing more.
KVL_EVENT(ob_month_calendar_event, Other, 24) {
    KVL_ENTER_EVENT();
    const DragMode mode = ModeOf({Flag(TAVRIN_SELF_OR(change_start, false)), Flag(TAVRIN_SELF_OR(change_middle, false)),
                                  Flag(TAVRIN_SELF_OR(change_end, false))});
    if (mode == DragMode::kNone) return;
    const MonthGrid grid = GridOf(self, other);
    const double shown = VIEWS_NUM(Month(self, other), show_more, -1);
    const bool fromPopup = OverDayPopup(self, other) && shown != -1;
    const double day = fromPopup ? grid.viewStart + shown
                                 : DayUnder(grid, Num(KVL_BUILTIN(mouse_x).Get()), Num(KVL_BUILTIN(mouse_y).Get()));
    if (mode == DragMode::kStart && !fromPopup) {
        const std::string line = Text(KVL_CALL(string, TAVRIN_SELF_OR(start_date, -1.0))) + " " +
                                 Text(KVL_CALL(string, KVL_CALL(random, 1)));
        KVL_CALL_SCRIPT(sc_show_debug_message, line.c_str());
    }
    EventSpan e{Num(TAVRIN_SELF_OR(start_date, -1.0)), Num(TAVRIN_SELF_OR(end_date, -1.0)), 0, 0};
    double from = Num(TAVRIN_SELF_OR(change_from, 0.0));
    if (!ApplyBarMove(e, mode, day, from, grid.viewStart)) return;
    KVL_SELF(start_date) = e.startDate;
    KVL_SELF(end_date) = e.endDate;
    KVL_SELF(change_from) = from;
    const VXRValue link = TAVRIN_SELF_OR(link_id, kNoone);
    if (IsBarCopy(self, other) && Live(self, other, link)) {
        if (mode != DragMode::kEnd) KVL_FIELD(link, start_date) = e.startDate;
        if (mode != DragMode::kStart) KVL_FIELD(link, end_date) = e.endDate;
    }
    KVL_CALL_SCRIPT(sc_update_event);
    if (Num(TAVRIN_SELF_OR(calendar, kNoone)) == Num(KVL_GLOBAL(neutral_id).Get()))
        KVL_CALL_SCRIPT(sc_ob_month_process_drawing);
    else
        KVL_CALL_SCRIPT(sc_ai_change, true, true);
}

// User event 15: the release saves the calendars and always ends the drag,
// so a later drag elsewhere cannot move this event; an open day pop-up
// closes unless a details pop-up stands over it.
KVL_EVENT(ob_month_calendar_event, Other, 25) {
    KVL_ENTER_EVENT();
    if (!Dragging(self, other)) return;
    KVL_CALL_SCRIPT(sc_save_calendars);
    const VXRValue month = Month(self, other);
    if (Live(self, other, month)) KVL_FIELD(month, dragging) = -1.0;
    KVL_SELF(change_start) = false;
    KVL_SELF(change_middle) = false;
    KVL_SELF(change_end) = false;
    KVL_SELF(update) = true;
    if (AnyDetailsOpen(self, other) || !DayPopupOpen(self, other)) return;
    if (Live(self, other, month)) KVL_FIELD(month, show_more) = -1.0;
    KVL_WITH(double(ob_month_day_window)) KVL_CALL(event_user, 0);
}
