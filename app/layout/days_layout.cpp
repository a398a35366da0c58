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
#include <string>

#include "app/code.h"
#include "app/layout/layout_shared.h"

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
std::string tavrin::layout::DaysTitle(CInstance* self, CInstance* other, const VXRValue& days) {
    const double start = LAYOUT_NUM(days, view_start_date), n = LAYOUT_NUM(days, days);
    if (n == 1) {
        const VXRValue persistent = First(self, other, ob_persistent);
        const VXRValue date = Live(self, other, persistent) ? TAVRIN_FIELD_OR(persistent, view_date, start) : VXRValue(start);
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
void PlaceHeader(CInstance* self, CInstance* other, const VXRValue& picker) {
    const double e = LAYOUT_GLOBAL(event_height_max), mid = LAYOUT_GLOBAL(height_mid);
    const double rw = KVL_BUILTIN(room_width).AsReal();
    const double pickerX = LAYOUT_NUM(picker, x), pickerH = LAYOUT_NUM(picker, h);
    const double x = LAYOUT_GLOBAL(x_start) - 5;
    KVL_BUILTIN(x) = x;
    KVL_SELF(w) = rw - x - 20;
    KVL_SELF(h) = mid + e * 3 + LAYOUT_NUM(picker, h_visual);
    const VXRValue me = KVL_BUILTIN(id).Get();
    PlaceNavigation(self, other, me);

    const VXRValue today = LAYOUT_HANDLE(today_id), forward = LAYOUT_HANDLE(forward_id);
    const VXRValue school = LAYOUT_HANDLE(toggle_school_id), hours = LAYOUT_HANDLE(toggle_24_id);
    const VXRValue due = LAYOUT_HANDLE(only_due_dates_id);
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
        if (Live(self, other, school)) {
            if (oneRow) {
                KVL_FIELD(school, x) = afterForward + zoom + 5;
                KVL_FIELD(school, y) = todayY;
                const double grow = titleRoom();
                KVL_FIELD(school, x) = LAYOUT_NUM(school, x) + grow;
            } else {
                KVL_GLOBAL(general_header_height) = pickerH * 2 + 5;
                KVL_FIELD(school, x) = x + zoom + 10;
                KVL_FIELD(school, y) = todayY + pickerH + 5;
            }
        }
        if (Live(self, other, hours)) {
            KVL_FIELD(hours, x) = LAYOUT_NUM(school, x) + LAYOUT_NUM(school, w);
            KVL_FIELD(hours, y) = LAYOUT_NUM(school, y);
        }
        if (Live(self, other, due)) {
            KVL_FIELD(due, x) = LAYOUT_NUM(hours, x) + LAYOUT_NUM(hours, w) + 15;
            KVL_FIELD(due, y) = std::floor(LAYOUT_NUM(school, y) + (LAYOUT_NUM(school, h) - LAYOUT_NUM(due, h)) / 2);
        }
    } else if (Live(self, other, due)) {
        const double centred = (todayH - LAYOUT_NUM(due, h)) / 2;
        if (oneRow) {
            KVL_FIELD(due, x) = afterForward;
            KVL_FIELD(due, y) = std::floor(todayY + centred);
            const double grow = titleRoom();
            KVL_FIELD(due, x) = LAYOUT_NUM(due, x) + grow;
        } else {
            KVL_GLOBAL(general_header_height) = pickerH * 2 + 5;
            KVL_FIELD(due, x) = x + 5;
            KVL_FIELD(due, y) = std::floor(todayY + centred + pickerH + 5);
        }
    }
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_BUILTIN(y) = LAYOUT_GLOBAL(general_header_height) - e;
}

// A part of the view (the all-day strip or the school-work area) under the
// header strip, with its day columns and scroll bar.
void PlacePart(CInstance* self, CInstance* other, const VXRValue& part, const VXRValue& days, double y, bool fill) {
    const double x = LAYOUT_NUM(days, x), w = LAYOUT_NUM(days, w);
    KVL_FIELD(part, x) = x;
    KVL_FIELD(part, y) = y;
    KVL_FIELD(part, w) = w;
    const double n = LAYOUT_NUM(part, days);
    KVL_FIELD(part, day_w) = n != 0 ? w / n : w;
    if (fill) KVL_FIELD(part, h) = KVL_BUILTIN(room_height).AsReal() - y;
    const VXRValue bar = LAYOUT_FIELD_HANDLE(part, scrollbar_id);
    if (!Live(self, other, bar)) return;
    KVL_FIELD(bar, x) = x + w;
    KVL_FIELD(bar, y) = y;
    if (fill) KVL_FIELD(bar, h) = LAYOUT_NUM(part, h);
}

// Each block of `object` as wide as its day column less 10, its task list
// 10 narrower again and rebuilt for that width.
void FitBlocks(CInstance* self, CInstance* other, int object, double dayW) {
    KVL_WITH(double(object)) {
        KVL_SELF(w) = dayW - 10;
        const VXRValue tasks = LAYOUT_HANDLE(tasks_id);
        if (!Live(self, other, tasks)) continue;
        KVL_FIELD(tasks, w) = dayW - 20;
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
    const VXRValue days = First(self, other, ob_days), picker = First(self, other, ob_view_picker);
    if (Live(self, other, days) && Live(self, other, picker)) {
        KVL_WITH(days) PlaceHeader(self, other, picker);
        const VXRValue top = First(self, other, ob_days_top), bottom = First(self, other, ob_days_bottom);
        if (Live(self, other, top)) PlacePart(self, other, top, days, LAYOUT_NUM(days, y) + LAYOUT_NUM(days, h), false);
        if (Live(self, other, bottom)) {
            const double below = Live(self, other, top) ? LAYOUT_NUM(top, y) + LAYOUT_NUM(top, h)
                                                        : LAYOUT_NUM(days, y) + LAYOUT_NUM(days, h);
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
