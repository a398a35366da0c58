// The side panel's pointer, from the room's pointer dispatcher: a click on
// the "Return to dashboard" entry leaves for the dashboard, a click on a row
// opens what it stands for, and dragging a row moves it through the list,
// the views following at every exchange and the order written at the end.
#include <cmath>

#include "app/code.h"
#include "app/calendar/side_panel_geometry.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin::pickers::panel;
using namespace assets::object;
using namespace assets::room;
using tavrin::calendar::PanelGeometry;

bool Flag(const VXRValue& v) { return Num(v) > 0.5; }
double Room(CInstance* self) { return KVL_BUILTIN(room).AsReal(); }

// The pointer on the widget's column (`extent` its width or height, edges
// in) and inside the row's inner band.
bool OnWidget(CInstance* self, CInstance* other, const VXRValue& widget, double extent, double mx) {
    if (!Live(self, other, widget)) return false;
    const double left = KVL_FIELD(widget, x).AsReal();
    return mx >= left && mx <= left + extent;
}

// Back to the dashboard: a teacher leaves the calendar views with the view
// saved; a teacher viewing a student gets his own account back.
void ReturnToDashboard(CInstance* self, CInstance* other) {
    const bool student = Flag(Elem(Elem(KVL_GLOBAL(accounts).Get(), 0), 2));
    if (student) {
        KVL_CALL_SCRIPT(sc_return_to_teacher);
        return;
    }
    KVL_WITH(double(ob_view_picker)) {
        const VXRValue persistent = Controller(self, other);
        if (!Live(self, other, persistent)) continue;
        KVL_FIELD(persistent, view_room) = double(rm_dashboard);
        KVL_CALL(event_user, 0);
        KVL_CALL_SCRIPT(sc_save_ccs);
        KVL_CALL(room_goto, KVL_FIELD(persistent, view_room));
    }
}

// The views and the scheduler after two rows changed places.
void RefreshAfterExchange(CInstance* self, CInstance* other) {
    const double room = Room(self);
    if (room != double(rm_dashboard)) KVL_CALL_SCRIPT(sc_ai_change, false, true);
    KVL_CALL(event_user, 0);
    if (room == double(rm_day_week)) {
        KVL_WITH(double(ob_days)) {
            KVL_CALL(event_user, 0);
            KVL_CALL_SCRIPT(sc_ai_change, false, true);
        }
    } else if (room == double(rm_month)) {
        KVL_CALL_SCRIPT(sc_ob_month_process_drawing);
    } else if (room == double(rm_dashboard)) {
        KVL_WITH(double(ob_dashboard)) KVL_CALL(event_user, 0);
    }
}

}  // namespace

// A click: the return entry, or the row under the pointer unless the click
// was on its checkbox or settings button.
KVL_EVENT(ob_calendar_course_selector, Other, 21) {
    KVL_ENTER_EVENT();
    if (!tavrin::widgets::MouseOverSelf(self)) return;
    const PanelGeometry g = tavrin::calendar::ReadGeometry(self, other);
    const double mx = tavrin::widgets::MouseX(self), my = tavrin::widgets::MouseY(self);
    const double rows = g.y + g.o + g.Header();
    if (g.back && g.Across(mx) && my >= rows - g.g - g.ih && my < rows - g.g) {
        ReturnToDashboard(self, other);
        return;
    }
    const int i = g.RowAt(mx, my);
    if (i < 0) return;
    const double top = g.y + g.RowTop(i);
    const VXRValue box = Elem(TAVRIN_SELF_OR(visible_id, kvl::Array{}), i);
    const VXRValue button = Elem(TAVRIN_SELF_OR(settings_id, kvl::Array{}), i);
    const bool inBand = my >= top + 5 && my < top + g.ih - 5;
    const bool onWidget =
        OnWidget(self, other, box, Live(self, other, box) ? Num(TAVRIN_FIELD_OR(box, h, 0.0)) : 0, mx) ||
        OnWidget(self, other, button, Live(self, other, button) ? Num(TAVRIN_FIELD_OR(button, w, 0.0)) : 0, mx);
    if (onWidget && inBand) return;
    if (Flag(TAVRIN_SELF_OR(mouse_released, true))) KVL_CALL_SCRIPT(sc_ccs_goto, double(i));
}

// Drag start: the row under the press point is grabbed.
KVL_EVENT(ob_calendar_course_selector, Other, 23) {
    KVL_ENTER_EVENT();
    if (!tavrin::calendar::MayReorder(self, other)) return;
    const VXRValue popup = KVL_CALL(instance_find, double(ob_calendar_course_selector_settings), 0);
    if (tavrin::widgets::PointerOver(self, other, popup)) return;
    const VXRValue gestures = KVL_CALL(instance_find, double(ob_gestures), 0);
    if (!Live(self, other, gestures)) return;
    const double sx = Num(TAVRIN_FIELD_OR(gestures, start_pos_x, -1.0));
    const double sy = Num(TAVRIN_FIELD_OR(gestures, start_pos_y, -1.0));
    const PanelGeometry g = tavrin::calendar::ReadGeometry(self, other);
    if (!(g.Across(sx) && sy >= g.y && sy <= g.y + g.h) || g.ih <= 0) return;
    const double row = std::floor((sy - g.y - g.o - g.Header()) / g.ih);
    if (row < 0 || row >= g.n) {
        KVL_SELF(selected) = -1.0;
        return;
    }
    KVL_SELF(selected) = row;
    KVL_SELF(dragging) = true;
    KVL_SELF(y_offset) = g.y + g.RowTop(int(row)) - sy;
}

// Drag move: the grabbed row changes places with the row whose slot holds
// its middle.
KVL_EVENT(ob_calendar_course_selector, Other, 24) {
    KVL_ENTER_EVENT();
    if (!Flag(TAVRIN_SELF_OR(dragging, false))) return;
    const PanelGeometry g = tavrin::calendar::ReadGeometry(self, other);
    if (g.n == 0 || g.ih <= 0) return;
    const double my = tavrin::widgets::MouseY(self);
    const double slot =
        std::floor((Num(TAVRIN_SELF_OR(y_offset, 0.0)) + my + g.ih / 2 - g.y - g.o - g.Header()) / g.ih);
    const int p = int(std::min(double(g.n - 1), std::max(0.0, slot)));
    const int s = int(Num(TAVRIN_SELF_OR(selected, -1.0), -1));
    if (p == s || s < 0 || s >= g.n) return;
    VXRValue list = KVL_SELF(list).Get();
    const VXRValue moving = Elem(list, s), there = Elem(list, p);
    list(p) = moving;
    list(s) = there;
    KVL_SELF(list) = list;
    for (const int at : {p, s}) {
        const VXRValue record = Elem(Elem(list, at), 2);
        if (Live(self, other, record)) KVL_FIELD(record, order) = double(at);
    }
    KVL_SELF(selected) = double(p);
    RefreshAfterExchange(self, other);
}

// Drag end: the new order written.
KVL_EVENT(ob_calendar_course_selector, Other, 25) {
    KVL_ENTER_EVENT();
    if (!Flag(TAVRIN_SELF_OR(dragging, false))) return;
    KVL_SELF(dragging) = false;
    KVL_SELF(selected) = -1.0;
    KVL_SELF(update) = true;
    KVL_CALL_SCRIPT(sc_save_ccs);
}
