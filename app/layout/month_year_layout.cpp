// The month and year rooms' layouts: the common frame, the view's
// rectangle under the header, the navigation buttons, and in the year room
// the heat-map controls in one header row or two.
//  M1. The month grid fills the room below its header strip; its height and
//      the item rows that fit one day cell (six week rows, a date line of a
//      row height, item rows of the small height + 2) are never negative, so
//      a window shorter than the header gives an empty grid.
//  Y1. The year header is one row when the year number and the heat-map
//      controls fit, strictly, between the forward button and the view menu;
//      in two rows the legend is measured in the bold button font.
//  Y2. Four month squares and three gaps fill the width; three squares, two
//      gaps and a title band of two rows a square fill the height.
#include <algorithm>
#include <string>

#include "app/code.h"
#include "app/layout/layout_shared.h"
#include "app/menus/icon_bar.h"

namespace {

using namespace tavrin::layout;
using namespace assets::object;

void PlaceYear(CInstance* self, CInstance* other, const Ref& picker) {
    const double e = LAYOUT_GLOBAL(event_height_max), gap = LAYOUT_GLOBAL(gap);
    const double rw = KVL_BUILTIN(room_width).AsReal(), rh = tavrin::menus::ContentBottom(self, other);
    const double x = LAYOUT_GLOBAL(x_start) - 5, w = rw - x;
    KVL_SELF(header_h) = 0.0;
    KVL_BUILTIN(x) = x;
    KVL_SELF(w) = w;
    KVL_SELF(square_w) = w / 4 - gap * 3 / 4;
    PlaceNavigation(self, other, Ref{AsObject(self)});

    const Ref today = LAYOUT_REF(today_id), forward = LAYOUT_REF(forward_id);
    const Ref events = LAYOUT_REF(toggle_event_count_id), skew = LAYOUT_REF(toggle_skew_id);
    const Ref courses = LAYOUT_REF(show_courses_id);
    const double legend = LAYOUT_WIDTH_IN(font_button, "Heat Map:");
    const double controls = legend + 5 + LAYOUT_NUM(events, w) + LAYOUT_NUM(skew, w) + 15 + LAYOUT_NUM(courses, w);
    const Ref persistent = FirstRef(self, other, ob_persistent);
    const double date = persistent ? LAYOUT_NUM(persistent, view_date) : 0;
    const double year = LAYOUT_WIDTH_IN(font_button_bold, KVL_CALL(string, KVL_CALL(date_get_year, date)));
    const double afterForward = LAYOUT_NUM(forward, x) + LAYOUT_NUM(forward, w);
    const double free = LAYOUT_NUM(picker, x) - (afterForward + 5 + year);
    const double pickerH = LAYOUT_NUM(picker, h);
    double eventsX = 0, eventsY = 0;
    if (free > controls) {
        KVL_GLOBAL(general_header_height) = pickerH;
        eventsX = afterForward + year + legend + 5 + 10;
        eventsY = LAYOUT_NUM(today, y);
    } else {
        KVL_GLOBAL(general_header_height) = pickerH * 2 + 5;
        eventsX = x + 5 + KVL_CALL(string_width, "Heat Map:").AsReal() + 5;
        eventsY = LAYOUT_NUM(today, y) + pickerH + 5;
    }
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    if (events) {
        LAYOUT_AT(events, x) = eventsX;
        LAYOUT_AT(events, y) = eventsY;
    }
    if (skew) {
        LAYOUT_AT(skew, x) = LAYOUT_NUM(events, x) + LAYOUT_NUM(events, w);
        LAYOUT_AT(skew, y) = LAYOUT_NUM(events, y);
    }
    if (courses) {
        LAYOUT_AT(courses, x) = LAYOUT_NUM(skew, x) + LAYOUT_NUM(skew, w) + 15;
        LAYOUT_AT(courses, y) = std::floor(LAYOUT_NUM(skew, y) + (LAYOUT_NUM(skew, h) - LAYOUT_NUM(courses, h)) / 2);
    }
    const double y = std::floor(LAYOUT_NUM(picker, y) + LAYOUT_GLOBAL(general_header_height) + 5);
    KVL_BUILTIN(y) = y;
    const double h = rh - y;
    KVL_SELF(h) = h;
    KVL_SELF(square_h) = h / 3 - gap * 2 / 3 - e * 2;
}

}  // namespace

KVL_SCRIPT(sc_rm_calendar_month_arrange_objects) {
    KVL_ENTER_SCRIPT();
    KVL_CALL_SCRIPT(sc_rm_general_arrange_objects, double(ob_month));
    const Ref picker = FirstRef(self, other, ob_view_picker);
    const double e = LAYOUT_GLOBAL(event_height_max), small = LAYOUT_GLOBAL(event_height_min);
    const double rw = KVL_BUILTIN(room_width).AsReal(), rh = tavrin::menus::ContentBottom(self, other);
    const double margin = picker ? LAYOUT_NUM(picker, h_visual) : 0;
    KVL_WITH(double(ob_month)) {
        const double header = e * 3;
        KVL_SELF(header_h) = header;
        const double x = LAYOUT_GLOBAL(x_start) - 5, y = e + header + 5 + margin;
        KVL_BUILTIN(x) = x;
        KVL_BUILTIN(y) = y;
        KVL_SELF(w) = rw - x;
        const double h = std::max(0.0, rh - y);
        KVL_SELF(h) = h;
        KVL_SELF(items_max_shown) = std::max(0.0, std::floor((h / 6 - e) / (small + 2)));
        PlaceNavigation(self, other, Ref{AsObject(self)});
    }
    KVL_CALL_SCRIPT(sc_ob_month_process_drawing);
    return result;
}

KVL_SCRIPT(sc_rm_calendar_year_arrange_objects) {
    KVL_ENTER_SCRIPT();
    KVL_CALL_SCRIPT(sc_rm_general_arrange_objects, double(ob_year));
    const Ref picker = FirstRef(self, other, ob_view_picker);
    if (picker) KVL_WITH(double(ob_year)) PlaceYear(self, other, picker);
    KVL_CALL_SCRIPT(sc_ob_year_process_drawing);
    return result;
}
