// ob_month_course_event, one assignment of a shown course on the day of the
// month grid on which the scheduler planned it: its record, hover and the
// raising of the open day pop-up's items; the click that opens the
// assignment's details or, on the due-date icon, clears the due date a step
// later; dragging the due date to the day under the pointer (within the
// course's order, planned again at every new day); and its drawing: the bar
// in the course's colour, the ticked share as an overlay from the left, the
// icon square and a red outline once it is overdue.
//
//  A1. The release always ends the drag, also with a details pop-up open:
//      the moves already wrote and saved the due date, and a drag left live
//      would move this assignment at the next drag of anything else. The
//      open day pop-up closes only when no details pop-up stands over it.
#include <string>

#include "app/code.h"
#include "app/views/day_item_shared.h"
#include "app/views/month_item_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

double MouseX(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_x).Get()); }
double MouseY(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_y).Get()); }

struct ItemCourse {
    VXRValue record;
    double height = 0;
    bool minimised = false;
};

ItemCourse ReadCourse(CInstance* self, CInstance* other) {
    ItemCourse c;
    c.record = TAVRIN_SELF_OR(course, kNoone);
    c.height = VIEWS_NUM(c.record, event_height, 0);
    c.minimised = Live(self, other, c.record) && Flag(TAVRIN_FIELD_OR(c.record, bars_only, false));
    return c;
}

MonthItemPlace Place(CInstance* self, CInstance* other, const MonthFrame& m, const ItemCourse& c) {
    return PlaceOf(self, other, m, c.height, c.minimised);
}

// The ticked share of a progress list (data-structure text): its numbers
// added up over its size, 0 for an empty list.
double Ticked(CInstance* self, CInstance* other, const VXRValue& text) {
    const std::string s = tavrin::IsTextValue(text) ? tavrin::TextOf(text) : std::string();
    const VXRValue flags = s.empty() ? VXRValue(kvl::Array{}) : tavrin::ArrayOfListText(self, other, s);
    const int n = Length(flags);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const VXRValue f = Elem(flags, i);
        if (tavrin::IsNumberValue(f)) sum += f.AsReal();
    }
    return n > 0 ? sum / n : 0;
}

}  // namespace

namespace tavrin::views {

bool AssignmentLook(CInstance* self, CInstance* other, const MonthFrame& m, MonthItemPlace* place,
                    MonthItemLook* look) {
    const ItemCourse c = ::ReadCourse(self, other);
    if (!Live(self, other, c.record)) return false;
    const MonthItemPlace p = ::Place(self, other, m, c);
    if (!(p.inCell || p.inPopup)) return false;
    const VXRValue row = AssignmentRow(self, other);
    MonthItemLook k;
    k.colour = VIEWS_NUM(c.record, color, 0);
    k.height = c.height;
    k.minimised = c.minimised;
    k.done = ::Ticked(self, other, Elem(row, 5));
    k.hasIcon = true;
    k.due = Num(Elem(row, 3), -1);
    k.completed = Num(Elem(row, 6), -1);
    k.overdue = Num(TAVRIN_SELF_OR(start_date, -1.0), -1) < VIEWS_GLOBAL_NUM(today) && k.completed == -1 && k.done != 1;
    const bool self_shown = DetailsShowingSelf(self, other, double(ob_course_event_details));
    const bool hover = Flag(TAVRIN_SELF_OR(mouse_hover, false));
    const bool noEventOrChore = !DetailsShowing(self, other, double(ob_calendar_event_details)) &&
                                !DetailsShowing(self, other, double(ob_chore_event_details));
    k.selectedBar = self_shown || (noEventOrChore && hover);
    k.selectedOverlay =
        self_shown || (noEventOrChore && !DetailsShowing(self, other, double(ob_course_event_details)) && hover);
    k.caption = ClippedCaption(self, other, TAVRIN_SELF_OR(title, ""), Num(TAVRIN_SELF_OR(w, 0.0)) - 22);
    *place = p;
    *look = k;
    return true;
}

}  // namespace tavrin::views

KVL_EVENT(ob_month_course_event, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(start_date) = -1.0;
    KVL_SELF(title) = "";
    KVL_SELF(mouse_hover) = false;
    KVL_SELF(indent) = 10.0;
    KVL_SELF(draw_x) = 0.0;
    KVL_SELF(draw_y) = 0.0;
    KVL_SELF(w) = 0.0;
    KVL_SELF(course) = -1.0;
    KVL_SELF(course_item) = -1.0;
    KVL_SELF(depth_start) = KVL_BUILTIN(depth).Get();
    KVL_SELF(draw_order) = -1.0;
    KVL_SELF(update) = true;
    KVL_SELF(change) = false;
    KVL_SELF(surface) = -1.0;
}

// An item destroyed while dragged (the replan of a move) leaves its row for
// the item the replan makes.
KVL_EVENT(ob_month_course_event, Destroy, 0) {
    KVL_ENTER_EVENT();
    if (Flag(TAVRIN_SELF_OR(change, false)))
        KVL_GLOBAL(course_drag) = kvl::Array{TAVRIN_SELF_OR(course, -1.0), TAVRIN_SELF_OR(course_item, -1.0)};
    FreeSurface(self, other);
}

// A step after the icon's click: the due date cleared and the course planned
// again (which destroys this item).
KVL_EVENT(ob_month_course_event, Alarm, 0) {
    KVL_ENTER_EVENT();
    ClearDueAndReplan(self, other);
}

KVL_EVENT(ob_month_course_event, Step, 0) {
    KVL_ENTER_EVENT();
    HoverStep(self, other, Place(self, other, ReadMonth(self, other), ReadCourse(self, other)).rect);
}

KVL_EVENT(ob_month_course_event, Other, 10) {
    KVL_ENTER_EVENT();
    PopupDepth(self, other);
}

KVL_EVENT(ob_month_course_event, Other, 21) {
    KVL_ENTER_EVENT();
    const MonthFrame m = ReadMonth(self, other);
    const ItemCourse c = ReadCourse(self, other);
    const MonthItemPlace p = Place(self, other, m, c);
    if (!ClickReaches(self, other, p)) return;
    const double mx = MouseX(self, other), my = MouseY(self, other);
    if (!c.minimised && p.icon.Holds(mx, my) && Num(Elem(AssignmentRow(self, other), 3), -1) != -1) {
        KVL_BUILTIN_AT(alarm, 0) = 1.0;
        return;
    }
    if (p.rect.Holds(mx, my)) OpenDetails(self, other, m, double(ob_course_event_details));
}

// Drag start: a press on the item, by a teacher or a student allowed to
// change due dates.
KVL_EVENT(ob_month_course_event, Other, 23) {
    KVL_ENTER_EVENT();
    if (StudentOnOwn(self, other) && !Permission(self, other, 2)) return;
    if (AnyDetailsShowing(self, other)) return;
    KVL_SELF(change) = false;
    const MonthFrame m = ReadMonth(self, other);
    const VXRValue gestures = One(self, other, double(ob_gestures));
    const double px = VIEWS_NUM(gestures, start_pos_x, -1), py = VIEWS_NUM(gestures, start_pos_y, -1);
    if (!Place(self, other, m, ReadCourse(self, other)).rect.Holds(px, py)) return;
    KVL_SELF(change) = true;
    KVL_FIELD(m.month, dragging) = KVL_BUILTIN(id).Get();
}

// Drag move: the day under the pointer (the open day pop-up's day over it)
// becomes the due date; a new day is written and planned at once.
KVL_EVENT(ob_month_course_event, Other, 24) {
    KVL_ENTER_EVENT();
    if (!Flag(TAVRIN_SELF_OR(change, false))) return;
    const MonthFrame m = ReadMonth(self, other);
    double day = 0;
    if (m.showMore >= 0 && PointerOnDayPopup(self, other)) {
        day = m.start + m.showMore;
    } else {
        day = GridDayAt(MouseX(self, other), MouseY(self, other), m.x, m.y, m.w, m.h, m.start);
        day = Num(
            KVL_CALL_SCRIPT(sc_due_date_clamp, day, TAVRIN_SELF_OR(course, kNoone), TAVRIN_SELF_OR(course_item, -1.0)));
    }
    if (day == Num(TAVRIN_SELF_OR(start_date, -1.0), -1)) return;
    KVL_SELF(start_date) = day;
    SetAssignmentDue(self, other, day);
    KVL_CALL_SCRIPT(sc_ai_change, true, true);
}

// Drag end (A1): the drag ends and an open day pop-up closes.
KVL_EVENT(ob_month_course_event, Other, 25) {
    KVL_ENTER_EVENT();
    if (!Flag(TAVRIN_SELF_OR(change, false))) return;
    const MonthFrame m = ReadMonth(self, other);
    if (Live(self, other, m.month)) KVL_FIELD(m.month, dragging) = -1.0;
    KVL_SELF(change) = false;
    if (AnyDetailsShowing(self, other)) return;
    const VXRValue popup = One(self, other, double(ob_month_day_window));
    if (!Live(self, other, popup) || !Flag(KVL_FIELD(popup, visible).Get())) return;
    if (Live(self, other, m.month)) KVL_FIELD(m.month, show_more) = -1.0;
    KVL_WITH(popup) KVL_CALL(event_user, 0);
}

KVL_EVENT(ob_month_course_event, Draw, 72) {
    KVL_ENTER_EVENT();
    if (TakePaintedInGrid(self, other)) return;
    if (!WantsPaint(self, other)) return;
    const MonthFrame m = ReadMonth(self, other);
    MonthItemPlace p;
    MonthItemLook k;
    if (!AssignmentLook(self, other, m, &p, &k)) return;
    PaintMonthItem(self, other, m, p, k);
}

KVL_EVENT(ob_month_course_event, Draw, 0) {
    KVL_ENTER_EVENT();
    RepaintOverPopup(self, other);
}
