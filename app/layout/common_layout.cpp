// The room layout dispatch and the common frame of the calendar rooms and
// the dashboard: the side panel, its menu and add buttons, the account menu,
// the view menu, the content's left edge, the header height, the calendars'
// row heights, open pop-ups and full windows kept in the room after a
// resize, and the window's minimum size.
//  C1. Every pass recomputes everything from the room size and the globals;
//      the resize ratio of the persistent controller is read once and put
//      back to 1 at the end, so a later pass without a resize moves nothing.
//  C2. The side panel is hidden when a resize makes the room narrower than
//      the side-by-side width and shown when one makes it at least that wide;
//      otherwise it stays as the user left it.
//  C3. A pop-up is kept inside the view object's rectangle (the day/week
//      room's event pop-ups inside its two parts); when it is larger than
//      the rectangle its right or bottom edge wins. A view object with no
//      instance moves no pop-up.
#include "app/code.h"
#include "app/layout/layout_shared.h"
#include "app/menus/icon_bar.h"

namespace {

using namespace tavrin::layout;
using namespace assets::object;
namespace room = assets::room;

// The persistent controller's resize ratio, 1 while none is pending.
double Scale(CInstance* self, CInstance* other, bool horizontal) {
    const Ref p = FirstRef(self, other, ob_persistent);
    if (!p) return 1;
    const double s = horizontal ? LAYOUT_NUM(p, scale_x) : LAYOUT_NUM(p, scale_y);
    return s > 0 ? s : 1;
}

struct Rect {
    double x0, y0, x1, y1;  // the ranges of a pop-up's x and y before its size is taken off
};

// C3 for the pop-ups of `object`: scaled, clamped, then user event 3 when
// `replace` (the event pop-up re-places its fields).
void FollowResize(CInstance* self, CInstance* other, int object, double sx, double sy, const Ref& container,
                  bool dayWeek, bool replace) {
    KVL_WITH(double(object)) {
        if (!LAYOUT_REF(active_event)) continue;
        Rect r{};
        if (dayWeek) {
            const Ref top = FirstRef(self, other, ob_days_top), bottom = FirstRef(self, other, ob_days_bottom);
            if (!top || !bottom) continue;
            r = {LAYOUT_NUM(top, x), LAYOUT_NUM(top, y), LAYOUT_NUM(top, x) + LAYOUT_NUM(top, w),
                 LAYOUT_NUM(bottom, y) + LAYOUT_NUM(bottom, h)};
        } else {
            if (!container) continue;
            r = {LAYOUT_NUM(container, x), LAYOUT_NUM(container, y), LAYOUT_NUM(container, x) + LAYOUT_NUM(container, w),
                 LAYOUT_NUM(container, y) + LAYOUT_NUM(container, h)};
        }
        const double w = LAYOUT_SELF(w), h = LAYOUT_SELF(h);
        KVL_BUILTIN(x) = Clamp(KVL_BUILTIN(x).AsReal() * sx, r.x0, r.x1 - w);
        KVL_BUILTIN(y) = Clamp(KVL_BUILTIN(y).AsReal() * sy, r.y0, r.y1 - h);
        if (replace) KVL_CALL(event_user, 3);
    }
}

// The add buttons' texts of a teacher: the long one while it fits with room
// of a row height to spare.
void AddButtonText(CInstance* self, CInstance* other, const Ref& button, const std::string& longText,
                   const std::string& shortText) {
    if (!button) return;
    const double fits = LAYOUT_WIDTH_IN(font_button, longText.c_str()) + LAYOUT_GLOBAL(event_height_max);
    LAYOUT_AT(button, text) = LAYOUT_NUM(button, w) >= fits ? longText.c_str() : shortText.c_str();
}

bool StudentAccount([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    const VXRValue accounts = KVL_GLOBAL(accounts);
    if (tavrin::windows::Length(accounts) < 1) return false;
    const VXRValue row = accounts[0];
    return tavrin::windows::Length(row) > 2 && bool(row[2]);
}

// The side panel and its controls, in their order: menu button, widths,
// x, the content's edge, y and w, add buttons, h, scroll bar.
void PlaceSidePanel(CInstance* self, CInstance* other, double width, bool show, bool narrow, bool dashboard) {
    const double e = LAYOUT_GLOBAL(event_height_max), rh = tavrin::menus::ContentBottom(self, other);
    const bool teacher = !StudentAccount(self, other);
    const std::string word = tavrin::windows::Text(KVL_CALL(string, KVL_GLOBAL(terminology_course)));
    KVL_GLOBAL(x_start) = narrow || !show ? 5.0 : width + 15;
    KVL_WITH(double(ob_calendar_course_selector)) {
        const Ref menu = LAYOUT_REF(menu_id);
        if (menu) {
            LAYOUT_AT(menu, x) = 5.0;
            LAYOUT_AT(menu, y) = std::floor(e + 5);
        }
        KVL_SELF(w_max) = width;
        KVL_SELF(w_min) = width - 20;
        const double x = show ? 5 : -width - 10;
        KVL_BUILTIN(x) = x;
        const double y = e * 3 + 15;
        KVL_BUILTIN(y) = y;
        const Ref bar = LAYOUT_REF(scrollbar_id);
        const double w = bar ? width - 20 : width;
        KVL_SELF(w) = w;
        double bottom = 0;
        if (dashboard) {
            bottom = rh - e * 2 - 5;
            const Ref student = LAYOUT_REF(add_student_id);
            if (student) {
                LAYOUT_AT(student, x) = x;
                LAYOUT_AT(student, y) = bottom;
                LAYOUT_AT(student, w) = width;
            }
        } else {
            bottom = rh - e * 4 - 15;
            double row = bottom;
            const Ref course = LAYOUT_REF(add_course_id), calendar = LAYOUT_REF(add_calendar_id);
            if (course) {
                LAYOUT_AT(course, x) = x;
                LAYOUT_AT(course, y) = row;
                LAYOUT_AT(course, w) = width;
                if (teacher) AddButtonText(self, other, course, "Add " + word + " Template", "Add " + word + "...");
                row += e * 2 + 10;
            }
            if (calendar) {
                LAYOUT_AT(calendar, x) = x;
                LAYOUT_AT(calendar, y) = row;
                LAYOUT_AT(calendar, w) = width;
                if (teacher) AddButtonText(self, other, calendar, "Add Private Calendar", "Add Calendar...");
            }
            if (teacher) KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        }
        const double h = bottom - y - 10;
        KVL_SELF(h) = h;
        if (bar) {
            LAYOUT_AT(bar, x) = x + w;
            LAYOUT_AT(bar, y) = y;
            LAYOUT_AT(bar, h) = h;
        }
    }
}

}  // namespace

void tavrin::layout::EnforceWindowMinimum(CInstance* self, CInstance* other) {
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const double m = KVL_CALL(string_height, "M").AsReal();
    const double minW = std::floor(5 * m), minH = std::floor(3 * m);
    const double wx = KVL_CALL(window_get_x).AsReal(), wy = KVL_CALL(window_get_y).AsReal();
    const double ww = KVL_CALL(window_get_width).AsReal(), wh = KVL_CALL(window_get_height).AsReal();
    KVL_CALL(window_set_min_width, minW);
    KVL_CALL(window_set_min_height, minH);
    if (ww >= minW && wh >= minH) return;
    const double nw = std::max(ww, minW), nh = std::max(wh, minH);
    KVL_CALL(window_set_rectangle, std::floor(wx - (nw - ww) / 2), std::floor(wy - (nh - wh) / 2), nw, nh);
}

void tavrin::layout::PlaceNavigation(CInstance* self, CInstance* other, const Ref& view) {
    const Ref panel = FirstRef(self, other, ob_calendar_course_selector);
    const Ref menu = panel ? LAYOUT_FIELD_REF(panel, menu_id) : Ref{};
    const double menuRight = menu ? LAYOUT_NUM(menu, x) + LAYOUT_NUM(menu, w) : 0;
    const Ref today = LAYOUT_FIELD_REF(view, today_id), back = LAYOUT_FIELD_REF(view, back_id),
              forward = LAYOUT_FIELD_REF(view, forward_id);
    if (!today || !back || !forward) return;
    const double y = std::floor(LAYOUT_GLOBAL(event_height_max) + 5);
    LAYOUT_AT(today, x) = std::max(LAYOUT_GLOBAL(x_start) - 5, menuRight + 5);
    LAYOUT_AT(today, y) = y;
    LAYOUT_AT(back, x) = LAYOUT_NUM(today, x) + LAYOUT_NUM(today, w);
    LAYOUT_AT(back, y) = y;
    LAYOUT_AT(forward, x) = LAYOUT_NUM(back, x) + LAYOUT_NUM(back, w);
    LAYOUT_AT(forward, y) = y;
}

// The current room's layout.
KVL_SCRIPT(sc_rm_arrange_objects) {
    KVL_ENTER_SCRIPT();
    switch (int(KVL_BUILTIN(room).AsReal())) {
        case room::rm_dashboard: KVL_CALL_SCRIPT(sc_rm_dashboard_arrange_objects); break;
        case room::rm_year: KVL_CALL_SCRIPT(sc_rm_calendar_year_arrange_objects); break;
        case room::rm_month: KVL_CALL_SCRIPT(sc_rm_calendar_month_arrange_objects); break;
        case room::rm_day_week: KVL_CALL_SCRIPT(sc_rm_calendar_days_arrange_objects); break;
        case room::rm_login: KVL_CALL_SCRIPT(sc_rm_login_arrange_objects); break;
        default: break;
    }
    return result;
}

// (container) The common frame; `container` is the room's view object.
KVL_SCRIPT(sc_rm_general_arrange_objects) {
    KVL_ENTER_SCRIPT();
    const Ref container = RefOf(self, other, KVL_CALL(instance_find, KVL_ARG(0), 0));
    const double rw = KVL_BUILTIN(room_width).AsReal(), rh = KVL_BUILTIN(room_height).AsReal();
    const double e = LAYOUT_GLOBAL(event_height_max), mid = LAYOUT_GLOBAL(height_mid);
    const double T = LAYOUT_GLOBAL(calendar_course_selector_show_room_width);
    const double sx = Scale(self, other, true), sy = Scale(self, other, false);
    const bool dayWeek = KVL_BUILTIN(room).AsReal() == double(room::rm_day_week);
    const bool dashboard = KVL_BUILTIN(room).AsReal() == double(room::rm_dashboard);

    // C2.
    const double before = rw / sx;
    if (before >= T && rw < T)
        KVL_GLOBAL(calendar_course_selector_show) = false;
    else if (before < T && rw >= T)
        KVL_GLOBAL(calendar_course_selector_show) = true;
    // C3.
    FollowResize(self, other, ob_calendar_event_details, sx, sy, container, dayWeek, true);
    FollowResize(self, other, ob_course_event_details, sx, sy, container, false, false);

    KVL_WITH(double(ob_view_picker)) KVL_CALL_SCRIPT(sc_calendar_menu_setup);

    const bool show = bool(KVL_GLOBAL(calendar_course_selector_show));
    const bool narrow = rw < T;
    const double width = show && narrow ? std::min(mid * 10, rw - 10) : Clamp(rw / 5, mid * 5, mid * 10);
    KVL_GLOBAL(ob_calendar_course_selector_width) = width;
    PlaceSidePanel(self, other, width, show, narrow, dashboard);

    const Ref panel = FirstRef(self, other, ob_calendar_course_selector);
    const double panelX = panel ? LAYOUT_NUM(panel, x) : (show ? 5 : -width - 10);
    KVL_WITH(double(ob_account_selector)) {
        KVL_BUILTIN(x) = panelX - 5;
        KVL_BUILTIN(y) = e + 5;
        KVL_SELF(w) = width + 5;
        KVL_SELF(dropdown_w) = width + 5;
        KVL_CALL(event_user, 2);
    }

    const double bar = LAYOUT_GLOBAL(event_height_min);
    KVL_WITH(double(ob_calendar)) {
        KVL_SELF(event_height_bar) = bar;
        KVL_SELF(event_height_original) = bar * 2 + 2;
        KVL_SELF(event_height) = LAYOUT_SELF(bars_only) > 0.5 ? bar : bar * 2 + 2;
    }

    KVL_WITH(double(ob_window)) {
        const double w = LAYOUT_SELF(w);
        KVL_BUILTIN(x) = Clamp(KVL_BUILTIN(x).AsReal() * sx, 60 - w, rw - 60);
        KVL_BUILTIN(y) = Clamp(KVL_BUILTIN(y).AsReal() * sy, e, rh - e);
        KVL_CALL(event_user, 3);
    }

    EnforceWindowMinimum(self, other);
    KVL_GLOBAL(general_header_height) = e * 2;
    tavrin::menus::PlaceIconBar(self, other);

    const double pickerRoom = LAYOUT_GLOBAL(calendar_view_picker_show_room_width);
    KVL_WITH(double(ob_view_picker)) {
        KVL_BUILTIN(x) = rw < pickerRoom ? rw : rw - LAYOUT_SELF(w) - mid / 2;
        KVL_BUILTIN(y) = e + 5;
    }

    const Ref persistent = FirstRef(self, other, ob_persistent);
    if (persistent) {
        LAYOUT_AT(persistent, scale_x) = 1.0;
        LAYOUT_AT(persistent, scale_y) = 1.0;
    }
    return result;
}
