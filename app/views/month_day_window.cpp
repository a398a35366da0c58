// ob_month_day_window, the month view's pop-up list of one day: a framed
// panel one day column wide over the day's cell, with a title bar holding
// the day of the month and a close cross. The day's items show themselves
// in it; the panel slides up and down by its title bar and closes on its
// cross or on a click outside it (but not on the open details of one of its
// own items). The month room holds one instance, hidden until a click on a
// cell's overflow label opens it.
//  W1. A hidden pop-up takes no drag: only an open panel's title bar
//      slides it.
//  W2. Its width follows the grid's column wherever it is read (drawing,
//      click, drag start), so a click handled before the first drawing
//      after opening sees the opened panel.
#include <cmath>

#include "app/code.h"
#include "app/views/month_geometry.h"
#include "app/views/views_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

double Real(const VXRValue& v) { return Num(v, 0); }
#define SELF_NUM(name) Real(KVL_SELF(name).Get())

// One day column and 5 pixels on each side, from the grid as it is now.
void KeepWidth(CInstance* self, CInstance* other) {
    const VXRValue month = One(self, other, double(ob_month));
    KVL_SELF(w) = VIEWS_NUM(month, w, 0) / 7 + 10;
}

struct Panel {
    double x, y, w, h, bar;
};
Panel Read(CInstance* self, [[maybe_unused]] CInstance* other) {
    return {Real(KVL_BUILTIN(x).Get()), Real(KVL_BUILTIN(y).Get()), SELF_NUM(w), SELF_NUM(h),
            VIEWS_GLOBAL_NUM(height_mid)};
}

bool In(double px, double py, double left, double top, double right, double bottom) {
    return left <= px && px <= right && top <= py && py <= bottom;
}
bool OnClose(const Panel& p, double px, double py) {
    return In(px, py, p.x + p.w - p.bar, p.y, p.x + p.w, p.y + p.bar);
}
bool OnStrip(const Panel& p, double px, double py) { return In(px, py, p.x, p.y, p.x + p.w - p.bar, p.y + p.bar); }

GridBox GridOf(CInstance* self, CInstance* other, const VXRValue& month) {
    return {VIEWS_NUM(month, x, 0), VIEWS_NUM(month, y, 0), VIEWS_NUM(month, w, 0), VIEWS_NUM(month, h, 0)};
}

bool PointerOver(CInstance* self, CInstance* other, const VXRValue& id) {
    bool over = false;
    KVL_WITH(id) over = Flag(KVL_CALL_SCRIPT(sc_mouse));
    return over;
}

void Hide(CInstance* self, CInstance* other) {
    const VXRValue month = One(self, other, double(ob_month));
    if (Live(self, other, month)) KVL_FIELD(month, show_more) = -1.0;
    KVL_CALL(event_user, 0);
}

// A click outside the panel closes it, unless it lands on an open details
// pop-up of one of this day's items opened from the panel.
bool CloseOnClick(CInstance* self, CInstance* other) {
    const VXRValue month = One(self, other, double(ob_month));
    const double day = VIEWS_NUM(month, view_start_date, 0) + VIEWS_NUM(month, show_more, -1);
    bool close = false;
    {
        const VXRValue details = One(self, other, double(ob_calendar_event_details));
        const VXRValue item = DetailsItem(self, other, double(ob_calendar_event_details));
        if (Live(self, other, item)) {
            close = !PointerOver(self, other, details);
            const VXRValue from = TAVRIN_FIELD_OR(details, opened_from, kNoone);
            if (!close && Live(self, other, from))
                close = Num(KVL_FIELD(from, object_index).Get(), -1) == double(ob_month_calendar_event);
        }
    }
    for (double object : {double(ob_course_event_details), double(ob_chore_event_details)}) {
        const VXRValue item = DetailsItem(self, other, object);
        if (close || !Live(self, other, item)) continue;
        close = !PointerOver(self, other, One(self, other, object));
        if (!close) close = VIEWS_NUM(item, start_date, -1) != day;
    }
    return close || !AnyDetailsOpen(self, other);
}

}  // namespace

KVL_EVENT(ob_month_day_window, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_BUILTIN(depth) = Real(KVL_BUILTIN(depth).Get()) - 1;
    const VXRValue month = One(self, other, double(ob_month));
    KeepWidth(self, other);
    KVL_SELF(h) = VIEWS_NUM(month, h, 0) / 6;
    KVL_SELF(color) = KVL_GLOBAL(primary_inverse).Get();
    const VXRValue persistent = One(self, other, double(ob_persistent));
    KVL_SELF(title) =
        Live(self, other, persistent) ? VXRValue(TAVRIN_FIELD_OR(persistent, window_title, "")) : VXRValue("");
    KVL_SELF(dragging) = false;
    KVL_SELF(y_offset) = 0.0;
    KVL_SELF(y_start) = 0.0;
    KVL_BUILTIN(visible) = false;
}

// Close: hidden, the copies of event bars gone, the grid redrawn.
KVL_EVENT(ob_month_day_window, Other, 10) {
    KVL_ENTER_EVENT();
    if (Flag(KVL_BUILTIN(visible).Get())) KVL_WITH(double(ob_persistent)) KVL_SELF(ban_create_new_event) = true;
    KVL_BUILTIN(visible) = false;
    KVL_CALL(instance_destroy, double(ob_month_calendar_event_day_window));
    const VXRValue month = One(self, other, double(ob_month));
    if (Live(self, other, month)) KVL_FIELD(month, update) = true;
}

KVL_EVENT(ob_month_day_window, Other, 21) {
    KVL_ENTER_EVENT();
    KeepWidth(self, other);
    const Panel p = Read(self, other);
    const double mx = Real(KVL_BUILTIN(mouse_x).Get()), my = Real(KVL_BUILTIN(mouse_y).Get());
    if (OnClose(p, mx, my)) {
        Hide(self, other);
        return;
    }
    if (Flag(KVL_CALL_SCRIPT(sc_mouse))) return;
    if (CloseOnClick(self, other)) Hide(self, other);
}

KVL_EVENT(ob_month_day_window, Other, 23) {
    KVL_ENTER_EVENT();
    if (!Flag(KVL_BUILTIN(visible).Get())) return;  // W1
    KeepWidth(self, other);
    const VXRValue gestures = One(self, other, double(ob_gestures));
    const double px = VIEWS_NUM(gestures, start_pos_x, -1), py = VIEWS_NUM(gestures, start_pos_y, -1);
    const Panel p = Read(self, other);
    if (!OnStrip(p, px, py)) return;
    KVL_SELF(dragging) = true;
    KVL_SELF(y_offset) = py - p.y;
}

KVL_EVENT(ob_month_day_window, Other, 24) {
    KVL_ENTER_EVENT();
    if (!Flag(KVL_SELF(dragging).Get())) return;
    const VXRValue month = One(self, other, double(ob_month));
    if (!Live(self, other, month)) return;
    const GridBox grid = GridOf(self, other, month);
    KVL_BUILTIN(y) = PopupDragY(grid, Real(KVL_BUILTIN(mouse_y).Get()), SELF_NUM(y_offset), SELF_NUM(y_start),
                                SELF_NUM(h), VIEWS_GLOBAL_NUM(height_mid));
}

KVL_EVENT(ob_month_day_window, Other, 25) {
    KVL_ENTER_EVENT();
    KVL_SELF(dragging) = false;
}

KVL_EVENT(ob_month_day_window, Draw, 0) {
    KVL_ENTER_EVENT();
    KeepWidth(self, other);
    const Panel p = Read(self, other);
    const VXRValue colour = KVL_SELF(color).Get();
    const VXRValue ink = KVL_CALL_SCRIPT(sc_text_color, colour);
    KVL_CALL(draw_set_alpha, 1);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, p.x, p.y, p.x + p.w, p.y + p.h, false);
    KVL_CALL(draw_set_colour, colour);
    KVL_CALL(draw_rectangle, p.x, p.y, p.x + p.w, p.y + p.h, true);
    KVL_CALL(draw_rectangle, p.x, p.y, p.x + p.w, p.y + p.bar, false);
    KVL_CALL(draw_set_colour, ink);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_text, p.x + 5, p.y + p.bar / 2, KVL_SELF(title));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_valign, fa_top);
    if (OnClose(p, Real(KVL_BUILTIN(mouse_x).Get()), Real(KVL_BUILTIN(mouse_y).Get()))) {
        KVL_CALL(draw_set_colour, 200.0);
        KVL_CALL(draw_rectangle, p.x + p.w - p.bar, p.y, p.x + p.w, p.y + p.bar, false);
    }
    const double m = p.bar / 4, l = p.x + p.w - p.bar;
    KVL_CALL(draw_set_colour, ink);
    KVL_CALL(draw_line_width, l + m, p.y + m, p.x + p.w - m, p.y + p.bar - m, 2);
    KVL_CALL(draw_line_width, p.x + p.w - m, p.y + m, l + m, p.y + p.bar - m, 2);
}
