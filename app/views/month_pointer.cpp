// ob_month's pointer: the click on the grid (user event 11), which opens
// the day pop-up on a cell's overflow label, closes it elsewhere, or makes a
// new all-day event on an empty day; and the drag (user events 13 and 14),
// which makes that event on the pressed day and stretches it over every
// day the pointer reaches.
//  C1. Opening the day pop-up moves each event and assignment item into it
//      and then replans once; the replan runs also when there is no such
//      item, so the day's chores come into the pop-up too.
//  C2. An assignment or chore item outside the 42 days (no row) is never
//      under the pointer.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/code.h"
#include "app/views/month_geometry.h"
#include "app/views/views_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

double Real(const VXRValue& v) { return Num(v, 0); }
#define SELF_NUM(name) Real(KVL_SELF(name).Get())

struct Box {
    double left = 0, top = 0, right = -1, bottom = -1;
    bool Has(double px, double py) const { return left <= px && px <= right && top <= py && py <= bottom; }
};

// An instance's rectangle x .. x + w, y .. y + h (bounds included).
Box BoxOf(CInstance* self, CInstance* other, const VXRValue& id) {
    if (!Live(self, other, id)) return {};
    const double x = VIEWS_NUM(id, x, 0), y = VIEWS_NUM(id, y, 0);
    return {x, y, x + VIEWS_NUM(id, w, 0), y + VIEWS_NUM(id, h, 0)};
}

// The controller's grid (self is the controller).
GridBox Grid(CInstance* self, [[maybe_unused]] CInstance* other) {
    return {Real(KVL_BUILTIN(x).Get()), Real(KVL_BUILTIN(y).Get()), SELF_NUM(w), SELF_NUM(h)};
}

uint64_t MaskAt(const VXRValue& fill, double index) {
    if (!(index >= 0 && index < 42)) return 0;
    const double m = Num(Elem(fill, int(index)), 0);
    return m > 0 && m < 18446744073709551616.0 ? uint64_t(m) : 0;
}

struct Popup {
    VXRValue id = kNoone;
    bool shown = false;
    Box box;
    double y = 0, yStart = 0;
};
Popup ReadPopup(CInstance* self, CInstance* other) {
    Popup p;
    p.id = One(self, other, double(ob_month_day_window));
    if (!Live(self, other, p.id)) return p;
    p.shown = Flag(KVL_FIELD(p.id, visible).Get());
    p.box = BoxOf(self, other, p.id);
    p.y = p.box.top;
    p.yStart = VIEWS_NUM(p.id, y_start, 0);
    return p;
}

// The day pop-up of cell d, opened over it, with the items of its day.
void OpenPopup(CInstance* self, CInstance* other, int d) {
    KVL_SELF(show_more) = double(d);
    const PopupPlace place = PopupOpening(Grid(self, other), d, MaskAt(KVL_SELF(calendar_fill).Get(), d),
                                          VIEWS_GLOBAL_NUM(event_height_min), VIEWS_GLOBAL_NUM(height_mid));
    const VXRValue day = KVL_CALL(date_get_day, SELF_NUM(view_start_date) + d);
    const double width = SELF_NUM(w) / 7 + 10;
    KVL_WITH(double(ob_month_day_window)) {
        KVL_BUILTIN(visible) = true;
        KVL_BUILTIN(x) = place.x;
        KVL_SELF(w) = width;
        KVL_SELF(y_start) = place.yStart;
        KVL_SELF(h) = place.h;
        KVL_BUILTIN(y) = place.y;
        KVL_SELF(title) = day;
        KVL_SELF(color) = KVL_GLOBAL(accent).Get();
    }
    KVL_CALL(instance_destroy, double(ob_month_calendar_event_day_window));
    KVL_WITH(double(ob_month_calendar_event)) KVL_CALL(event_user, 0);
    KVL_WITH(double(ob_month_course_event)) KVL_CALL(event_user, 0);
    // One run of the scheduler for all the items, and also for a day
    // without event or assignment items (its chores come in with it): a run
    // after each item would leave the pop-up the same after hundreds of
    // runs, a click taking seconds on a busy month.
    KVL_CALL_SCRIPT(sc_ai_change, false, false);
}

// A segment or an item row counts for the pointer while it is one of the
// cell's shown rows.
bool RowShown(double row, bool minimised, double shown) { return row + (minimised ? 0 : 1) < shown; }

bool Minimised(CInstance* self, CInstance* other, const VXRValue& owner) {
    return Live(self, other, owner) && Flag(TAVRIN_FIELD_OR(owner, bars_only, false));
}

// The pointer on a shown part of a calendar-event item or one of its
// copies in the day pop-up.
bool OverEvent(CInstance* self, CInstance* other, const GridBox& g, double header, double shown, const Popup& popup,
               double mx, double my) {
    bool hit = false;
    KVL_WITH(double(ob_month_calendar_event)) {
        const bool copy = Real(KVL_BUILTIN(object_index).Get()) == double(ob_month_calendar_event_day_window);
        double ox = g.x, oy = g.y - header;
        if (copy) {
            ox = oy = 0;
            KVL_SELF(day_window_y_offset) = popup.y - popup.yStart;
        }
        const VXRValue calendar = TAVRIN_SELF_OR(calendar, kNoone);
        const bool minimised = Minimised(self, other, calendar);
        const double height = VIEWS_NUM(calendar, event_height, 0);
        const double indent = Num(TAVRIN_SELF_OR(indent, 0.0), 0);
        const double shift = Num(TAVRIN_SELF_OR(day_window_y_offset, 0.0), 0);
        const VXRValue parts = TAVRIN_SELF_OR(draw_array, kNoone);
        for (int j = 0; j < Length(parts) && !hit; ++j) {
            const VXRValue p = Elem(parts, j);
            if (Length(p) < 6 || Num(Elem(p, 0), -1) == -1) continue;
            if (!copy && !RowShown(Num(Elem(p, 5), 0), minimised, shown)) continue;
            Box b;
            b.left = ox + Num(Elem(p, 0), 0);
            b.right = b.left + Num(Elem(p, 2), 0) - (Flag(Elem(p, 4)) ? 0 : indent);
            b.top = oy + Num(Elem(p, 1), 0) + shift;
            b.bottom = b.top + height;
            hit = b.Has(mx, my);
        }
        if (hit) break;
    }
    return hit;
}

// The pointer on a shown assignment (owner its course) or chore item (owner
// the chores record).
bool OverDayItem(CInstance* self, CInstance* other, double object, const GridBox& g, double header, double shown,
                 double start, double open, const Popup& popup, double mx, double my) {
    const VXRValue chores = One(self, other, double(ob_chores));
    const bool isChore = object == double(ob_month_chore_event);
    bool hit = false;
    KVL_WITH(object) {
        const double row = Num(TAVRIN_SELF_OR(draw_order, -1.0), -1);
        if (row < 0) continue;  // C2
        const VXRValue owner = isChore ? chores : VXRValue(TAVRIN_SELF_OR(course, kNoone));
        if (!RowShown(row, Minimised(self, other, owner), shown)) continue;
        const bool inPopup = open != -1 && Num(TAVRIN_SELF_OR(start_date, -1.0), -1) - start == open;
        Box b;
        b.left = g.x + Num(TAVRIN_SELF_OR(draw_x, 0.0), 0);
        b.right = b.left + Num(TAVRIN_SELF_OR(w, 0.0), 0) - Num(TAVRIN_SELF_OR(indent, 0.0), 0);
        b.top = g.y - header + Num(TAVRIN_SELF_OR(draw_y, 0.0), 0) + (inPopup ? popup.y - popup.yStart : 0);
        b.bottom = b.top + VIEWS_NUM(owner, event_height, 0);
        hit = b.Has(mx, my);
        if (hit) break;
    }
    return hit;
}

void Click(CInstance* self, CInstance* other) {
    // During a drag start the press position, not the moved pointer.
    double mx = Real(KVL_BUILTIN(mouse_x).Get()), my = Real(KVL_BUILTIN(mouse_y).Get());
    const VXRValue gestures = One(self, other, double(ob_gestures));
    if (VIEWS_NUM(gestures, event, -1) == 2) {
        mx = VIEWS_NUM(gestures, start_pos_x, 0);
        my = VIEWS_NUM(gestures, start_pos_y, 0);
    }
    const GridBox g = Grid(self, other);
    const Box grid{g.x, g.y, g.x + g.w, g.y + g.h};
    const double start = SELF_NUM(view_start_date), shown = SELF_NUM(items_max_shown);

    Popup popup = ReadPopup(self, other);
    bool shielded = popup.shown && popup.box.Has(mx, my);
    if (popup.shown)
        for (double object :
             {double(ob_calendar_event_details), double(ob_course_event_details), double(ob_chore_event_details)}) {
            const VXRValue details = One(self, other, object);
            if (!shielded && Live(self, other, DetailsItem(self, other, object)))
                shielded = BoxOf(self, other, details).Has(mx, my);
        }
    if (!shielded && grid.Has(mx, my)) {
        KVL_SELF(show_more) = -1.0;
        const int d = CellAt(g.x, g.y, g.w, g.h, mx, my);
        const bool hidden = Num(Elem(KVL_SELF(calendar_fill).Get(), d), 0) >= std::pow(2.0, shown);
        if (hidden && OnOverflowLabel(g, d, VIEWS_GLOBAL_NUM(event_height_max), mx, my) &&
            !AnyDetailsOpen(self, other)) {
            OpenPopup(self, other, d);
            return;
        }
        KVL_WITH(popup.id) KVL_CALL(event_user, 0);
    }

    const VXRValue target = NewEventCalendar(self, other);
    if (!Live(self, other, target)) return;
    if (AnyDetailsOpen(self, other) || !grid.Has(mx, my)) return;
    double date = start + CellAt(g.x, g.y, g.w, g.h, mx, my);
    const double open = SELF_NUM(show_more);
    popup = ReadPopup(self, other);
    if (popup.shown && popup.box.Has(mx, my)) {
        if (my <= popup.y + VIEWS_GLOBAL_NUM(height_mid)) return;
        date = start + open;
    }
    const uint64_t mask = MaskAt(KVL_SELF(calendar_fill).Get(), date - start);
    const int full = int(VIEWS_GLOBAL_NUM(items_max_click));
    if (full >= 0 && full < 64 && (mask >> full & 1)) return;
    const double header = SELF_NUM(header_h);
    if (OverEvent(self, other, g, header, shown, popup, mx, my)) return;
    for (double object : {double(ob_month_course_event), double(ob_month_chore_event)})
        if (OverDayItem(self, other, object, g, header, shown, start, open, popup, mx, my)) return;
    KVL_WITH(target) KVL_CALL_SCRIPT(sc_ob_calendar_add_new, date);
    KVL_SELF(mouse_still_down) = true;
    if (Num(target) == Num(KVL_GLOBAL(neutral_id).Get()))
        KVL_CALL_SCRIPT(sc_ob_month_process_drawing);
    else
        KVL_CALL_SCRIPT(sc_ai_change, true, true);
}

// The stretched event's new extent for the pointer.
void Stretch(CInstance* self, CInstance* other) {
    if (!Flag(KVL_SELF(mouse_still_down).Get()) || SELF_NUM(original_date) == -1) return;
    const GridBox g = Grid(self, other);
    const double mx = Real(KVL_BUILTIN(mouse_x).Get()), my = Real(KVL_BUILTIN(mouse_y).Get());
    const double start = SELF_NUM(view_start_date);
    double d = start + CellFromAbove(g.x, g.y, g.w, g.h, mx, my);
    const Popup popup = ReadPopup(self, other);
    if (popup.shown && popup.box.Has(mx, my)) {
        if (my <= popup.y + VIEWS_GLOBAL_NUM(height_mid)) return;
        d = start + SELF_NUM(show_more);
    }
    const VXRValue item = DetailsItem(self, other, double(ob_calendar_event_details));
    if (!Live(self, other, item)) return;
    const double anchor = SELF_NUM(original_date);
    const double notes = Num(KVL_GLOBAL(neutral_id).Get());
    KVL_WITH(item) {
        KVL_SELF(start_date) = std::min(d, anchor);
        KVL_SELF(end_date) = std::max(d, anchor);
        if (Num(TAVRIN_SELF_OR(calendar, kNoone)) == notes)
            KVL_CALL_SCRIPT(sc_ob_month_process_drawing);
        else
            KVL_CALL_SCRIPT(sc_ai_change, true, true);
    }
}

}  // namespace

KVL_EVENT(ob_month, Other, 21) {
    KVL_ENTER_EVENT();
    Click(self, other);
}

KVL_EVENT(ob_month, Other, 23) {
    KVL_ENTER_EVENT();
    KVL_CALL(event_user, 11);
    const VXRValue item = DetailsItem(self, other, double(ob_calendar_event_details));
    KVL_SELF(original_date) = Live(self, other, item) ? VXRValue(KVL_FIELD(item, start_date).Get()) : VXRValue(-1.0);
}

KVL_EVENT(ob_month, Other, 24) {
    KVL_ENTER_EVENT();
    Stretch(self, other);
}
