// The day/week room's layout: the common frame, the header strip with its
// Today, back and forward buttons, the zoom toggles and "Zoom:" label of
// the day view, the "Only show due dates" check box, the all-day strip and
// the school-work area below it, and the task lists inside the blocks.
//  D1. The header is one row when the title and the controls fit, strictly,
//      between the forward button and the view menu; two rows otherwise, the
//      controls then on the second row (the title keeps its last text).
//  D2. The one-day title is measured as short weekday, comma, short month
//      and day; a week's as "Jan 29 - February 4", the end month named only
//      when it differs from the start month.
//  D3. The header strip, the all-day strip and the school-work area share
//      one left edge and width; the area starts a row lower in the day view.
//  D4. The school-work area reaches down to the room's content bottom (above
//      the icon toolbar's band), and keeps one row of height in a window too
//      short for it: its surface cannot be made with no rows, or fewer.
#include <algorithm>
#include <string>

#include "app/code.h"
#include "app/layout/layout_shared.h"
#include "app/menus/icon_bar.h"

namespace {

using namespace tavrin::layout;
using namespace assets::object;
using tavrin::windows::Elem;
using tavrin::windows::Text;

std::string NameAt(CInstance* self, CInstance* other, const VXRValue& table, double index) {
    return Text(KVL_CALL(string, Elem(table, int(index))));
}
std::string Whole(CInstance* self, CInstance* other, double v) { return Text(KVL_CALL(string, v)); }

}  // namespace

// D2.
std::string tavrin::layout::DaysTitle(CInstance* self, CInstance* other, const Ref& days) {
    const double start = LAYOUT_NUM(days, view_start_date), n = LAYOUT_NUM(days, days);
    if (n == 1) {
        const Ref persistent = FirstRef(self, other, ob_persistent);
        const double date = persistent ? LAYOUT_NUM(persistent, view_date) : start;
        return NameAt(self, other, KVL_GLOBAL(weekday_3), KVL_CALL(date_get_weekday, start).AsReal()) + ", " +
               NameAt(self, other, KVL_GLOBAL(month_3), KVL_CALL(date_get_month, date).AsReal() - 1) + " " +
               Whole(self, other, KVL_CALL(date_get_day, date).AsReal());
    }
    const double end = start + n - 1;
    const std::string startMonth = NameAt(self, other, KVL_GLOBAL(month), KVL_CALL(date_get_month, start).AsReal() - 1);
    std::string endMonth = NameAt(self, other, KVL_GLOBAL(month), KVL_CALL(date_get_month, end).AsReal() - 1);
    endMonth = endMonth == startMonth ? "" : endMonth + " ";
    return NameAt(self, other, KVL_GLOBAL(month_3), KVL_CALL(date_get_month, start).AsReal() - 1) + " " +
           Whole(self, other, KVL_CALL(date_get_day, start).AsReal()) + " - " + endMonth +
           Whole(self, other, KVL_CALL(date_get_day, end).AsReal());
}

namespace {

// The header of the controller (self): its strip, the navigation, then the
// zoom toggles and the check box in one or two rows (D1).
void PlaceHeader(CInstance* self, CInstance* other, const Ref& picker) {
    const double e = LAYOUT_GLOBAL(event_height_max), mid = LAYOUT_GLOBAL(height_mid);
    const double rw = KVL_BUILTIN(room_width).AsReal();
    const double pickerX = LAYOUT_NUM(picker, x), pickerH = LAYOUT_NUM(picker, h);
    const double x = LAYOUT_GLOBAL(x_start) - 5;
    KVL_BUILTIN(x) = x;
    KVL_SELF(w) = rw - x - 20;
    KVL_SELF(h) = mid + e * 3 + LAYOUT_NUM(picker, h_visual);
    const Ref me{AsObject(self)};
    PlaceNavigation(self, other, me);

    const Ref today = LAYOUT_REF(today_id), forward = LAYOUT_REF(forward_id);
    const Ref school = LAYOUT_REF(toggle_school_id), hours = LAYOUT_REF(toggle_24_id);
    const Ref due = LAYOUT_REF(only_due_dates_id);
    const bool day = LAYOUT_SELF(days) == 1;
    const double zoom = LAYOUT_WIDTH_IN(font_button, "Zoom:");
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const std::string title = DaysTitle(self, other, me);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
    const double controls =
        day ? zoom + 5 + LAYOUT_NUM(school, w) + LAYOUT_NUM(hours, w) + 15 + LAYOUT_NUM(due, w) : LAYOUT_NUM(due, w);
    const double titleW = KVL_CALL(string_width, title.c_str()).AsReal();
    const double afterForward = LAYOUT_NUM(forward, x) + LAYOUT_NUM(forward, w);
    const bool oneRow = pickerX - (afterForward + 5 + titleW) > controls + 5;
    const double todayY = LAYOUT_NUM(today, y), todayH = LAYOUT_NUM(today, h);

    // The title the controller chooses for the room now left, measured in
    // the bold button font.
    const auto titleRoom = [&]() {
        KVL_CALL(event_user, 0);
        KVL_GLOBAL(general_header_height) = pickerH;
        return LAYOUT_WIDTH_IN(font_button_bold, KVL_SELF(days_title).Get()) + 10;
    };
    if (day) {
        if (school) {
            if (oneRow) {
                LAYOUT_AT(school, x) = afterForward + zoom + 5;
                LAYOUT_AT(school, y) = todayY;
                const double grow = titleRoom();
                LAYOUT_AT(school, x) = LAYOUT_NUM(school, x) + grow;
            } else {
                KVL_GLOBAL(general_header_height) = pickerH * 2 + 5;
                LAYOUT_AT(school, x) = x + zoom + 10;
                LAYOUT_AT(school, y) = todayY + pickerH + 5;
            }
        }
        if (hours) {
            LAYOUT_AT(hours, x) = LAYOUT_NUM(school, x) + LAYOUT_NUM(school, w);
            LAYOUT_AT(hours, y) = LAYOUT_NUM(school, y);
        }
        if (due) {
            LAYOUT_AT(due, x) = LAYOUT_NUM(hours, x) + LAYOUT_NUM(hours, w) + 15;
            LAYOUT_AT(due, y) = std::floor(LAYOUT_NUM(school, y) + (LAYOUT_NUM(school, h) - LAYOUT_NUM(due, h)) / 2);
        }
    } else if (due) {
        const double centred = (todayH - LAYOUT_NUM(due, h)) / 2;
        if (oneRow) {
            LAYOUT_AT(due, x) = afterForward;
            LAYOUT_AT(due, y) = std::floor(todayY + centred);
            const double grow = titleRoom();
            LAYOUT_AT(due, x) = LAYOUT_NUM(due, x) + grow;
        } else {
            KVL_GLOBAL(general_header_height) = pickerH * 2 + 5;
            LAYOUT_AT(due, x) = x + 5;
            LAYOUT_AT(due, y) = std::floor(todayY + centred + pickerH + 5);
        }
    }
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_BUILTIN(y) = LAYOUT_GLOBAL(general_header_height) - e;
}

// A part of the view (the all-day strip or the school-work area) under the
// header strip, with its day columns and scroll bar.
void PlacePart(CInstance* self, CInstance* other, const Ref& part, const Ref& days, double y, bool fill) {
    const double x = LAYOUT_NUM(days, x), w = LAYOUT_NUM(days, w);
    LAYOUT_AT(part, x) = x;
    LAYOUT_AT(part, y) = y;
    LAYOUT_AT(part, w) = w;
    const double n = LAYOUT_NUM(part, days);
    LAYOUT_AT(part, day_w) = n != 0 ? w / n : w;
    if (fill) LAYOUT_AT(part, h) = std::max(1.0, tavrin::menus::ContentBottom(self, other) - y);
    const Ref bar = LAYOUT_FIELD_REF(part, scrollbar_id);
    if (!bar) return;
    LAYOUT_AT(bar, x) = x + w;
    LAYOUT_AT(bar, y) = y;
    if (fill) LAYOUT_AT(bar, h) = LAYOUT_NUM(part, h);
}

// Each block of `object` as wide as its day column less 10, its task list
// 10 narrower again and rebuilt for that width.
void FitBlocks(CInstance* self, CInstance* other, int object, double dayW) {
    KVL_WITH(double(object)) {
        KVL_SELF(w) = dayW - 10;
        const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, kNoone);
        if (!Live(self, other, tasks)) continue;
        LAYOUT_AT(tasks, w) = dayW - 20;
        KVL_WITH(tasks) {
            KVL_CALL(event_user, 2);
            KVL_CALL(event_user, 1);
            KVL_SELF(update) = true;
        }
    }
}

}  // namespace

KVL_SCRIPT(sc_rm_calendar_days_arrange_objects) {
    KVL_ENTER_SCRIPT();
    KVL_CALL_SCRIPT(sc_rm_general_arrange_objects, double(ob_days));
    const VXRValue view = First(self, other, ob_days);
    const Ref days = RefOf(self, other, view), picker = FirstRef(self, other, ob_view_picker);
    if (days && picker) {
        KVL_WITH(view) PlaceHeader(self, other, picker);
        const Ref top = FirstRef(self, other, ob_days_top), bottom = FirstRef(self, other, ob_days_bottom);
        if (top) PlacePart(self, other, top, days, LAYOUT_NUM(days, y) + LAYOUT_NUM(days, h), false);
        if (bottom) {
            const double below = top ? LAYOUT_NUM(top, y) + LAYOUT_NUM(top, h) : LAYOUT_NUM(days, y) + LAYOUT_NUM(days, h);
            const double extra = LAYOUT_NUM(days, days) == 1 ? LAYOUT_GLOBAL(event_height_max) : 0;
            PlacePart(self, other, bottom, days, below + 1 + extra, true);
            const double dayW = LAYOUT_NUM(bottom, day_w);
            FitBlocks(self, other, ob_day_course_event, dayW);
            FitBlocks(self, other, ob_day_chore_event, dayW);
        }
    }
    KVL_CALL_SCRIPT(sc_ob_day_process_drawing);
    return result;
}
