// ob_month_chore_event, one chore occurrence in its day cell of the month
// view: a one-row bar in the chores colour captioned "Chores" (or the name
// of its only chore), the share of its chores the open account has done as
// an overlay from the left, outlined in red once its day has passed undone.
// A click opens the chore pop-up on it; it is never dragged.
#include <string>

#include "app/code.h"
#include "app/scheduler/chore_tasks.h"
#include "app/views/month_item_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

struct Chores {
    VXRValue record;
    double height = 0;
    bool minimised = false;
};

Chores ReadChores(CInstance* self, CInstance* other) {
    Chores c;
    c.record = One(self, other, double(ob_chores));
    c.height = VIEWS_NUM(c.record, event_height, 0);
    c.minimised = Live(self, other, c.record) && Flag(TAVRIN_FIELD_OR(c.record, bars_only, false));
    return c;
}

}  // namespace

KVL_EVENT(ob_month_chore_event, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(start_date) = -1.0;
    KVL_SELF(chore_items) = kvl::Array{};
    KVL_SELF(start_time) = -1.0;
    KVL_SELF(duration) = 0.0;
    KVL_SELF(draw_x) = 0.0;
    KVL_SELF(draw_y) = 0.0;
    KVL_SELF(w) = 0.0;
    KVL_SELF(indent) = 10.0;
    KVL_SELF(draw_order) = -1.0;
    KVL_SELF(depth_start) = KVL_BUILTIN(depth).Get();
    KVL_SELF(mouse_hover) = false;
    KVL_SELF(update) = true;
    KVL_SELF(surface) = -1.0;
}

KVL_EVENT(ob_month_chore_event, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
}

KVL_EVENT(ob_month_chore_event, Step, 0) {
    KVL_ENTER_EVENT();
    const Chores c = ReadChores(self, other);
    HoverStep(self, other, PlaceOf(self, other, ReadMonth(self, other), c.height, c.minimised).rect);
}

KVL_EVENT(ob_month_chore_event, Other, 10) {
    KVL_ENTER_EVENT();
    PopupDepth(self, other);
}

// A click on the shown bar opens the chore pop-up at the pointer; clicks
// over the open day pop-up belong to its day's items.
KVL_EVENT(ob_month_chore_event, Other, 21) {
    KVL_ENTER_EVENT();
    const MonthFrame m = ReadMonth(self, other);
    const Chores c = ReadChores(self, other);
    const MonthItemPlace p = PlaceOf(self, other, m, c.height, c.minimised);
    if (!ClickReaches(self, other, p)) return;
    if (!p.rect.Holds(Num(KVL_BUILTIN(mouse_x).Get()), Num(KVL_BUILTIN(mouse_y).Get()))) return;
    OpenDetails(self, other, m, double(ob_chore_event_details));
}

KVL_EVENT(ob_month_chore_event, Draw, 72) {
    KVL_ENTER_EVENT();
    if (!WantsPaint(self, other)) return;
    const MonthFrame m = ReadMonth(self, other);
    const Chores c = ReadChores(self, other);
    const MonthItemPlace p = PlaceOf(self, other, m, c.height, c.minimised);
    if (!(p.inCell || p.inPopup)) return;
    const VXRValue items = TAVRIN_SELF_OR(chore_items, kvl::Array{});
    const VXRValue table = TAVRIN_FIELD_OR(c.record, chore_content, kvl::Array{});
    const double date = Num(TAVRIN_SELF_OR(start_date, -1.0), -1);
    MonthItemLook k;
    k.colour = VIEWS_NUM(c.record, color, 0);
    k.height = c.height;
    k.minimised = c.minimised;
    k.done = tavrin::ChoreDoneShare(self, other, table, items, date);
    k.overdue = date < VIEWS_GLOBAL_NUM(today) && k.done != 1;
    const bool pointed = !DetailsShowing(self, other, double(ob_calendar_event_details)) &&
                         !DetailsShowing(self, other, double(ob_chore_event_details)) &&
                         Flag(TAVRIN_SELF_OR(mouse_hover, false));
    k.selectedBar = k.selectedOverlay = DetailsShowingSelf(self, other, double(ob_chore_event_details)) || pointed;
    const std::string caption =
        Length(items) == 1 ? Text(Elem(Elem(table, int(Num(Elem(items, 0), -1))), 0)) : std::string("Chores");
    k.caption = Text(KVL_CALL_SCRIPT(sc_text_clip, caption.c_str(), Num(TAVRIN_SELF_OR(w, 0.0)) - 22));
    PaintMonthItem(self, other, m, p, k);
}

KVL_EVENT(ob_month_chore_event, Draw, 0) {
    KVL_ENTER_EVENT();
    RepaintOverPopup(self, other);
}
