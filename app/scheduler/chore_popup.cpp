// The chore pop-up of the month view, ob_chore_event_details: one occurrence
// (a month chore item set in its active_event) with the title bar "Chores"
// and its close box, the expected time, and a task list of the
// occurrence's chores. It is dragged by its title bar, linked to its item by
// a connector once dragged away, and writes the chores file when it closes.
//
//  P1. An item destroyed while the pop-up is open (the month items are
//      rebuilt) closes it as a close would, saving the chores: ticks made
//      in its list are not lost.
#include <algorithm>
#include <string>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/scheduler/chore_tasks.h"
#include "app/widgets/popup_state.h"

namespace {

using assets::object::ob_chore_event_details;
using assets::object::ob_month;

double Num(const VXRValue& v) { return tavrin::IsNumberValue(v) ? v.AsReal() : 0; }
#define POPUP_NUM(name) Num(TAVRIN_SELF_OR(name, 0.0))
#define FIELD_NUM(inst, name) Num(TAVRIN_FIELD_OR(inst, name, 0.0))

bool Inside(double px, double py, double left, double top, double right, double bottom) {
    return px >= left && px <= right && py >= top && py <= bottom;
}

// The shown item, when it still exists.
bool ItemExists(CInstance* self, CInstance* other) {
    const VXRValue item = TAVRIN_SELF_OR(active_event, double(noone));
    return tavrin::IsLiveInstance(self, other, item);
}

// The item's rectangle on the screen (its day window's scroll included).
struct ItemBox {
    double left = 0, top = 0, right = 0, bottom = 0, width = 0, lineH = 0;
};
ItemBox ItemPlace(CInstance* self, CInstance* other) {
    const VXRValue item = KVL_SELF(active_event).Get();
    double mx = 0, my = 0, header = 0, showMore = -1, start = 0;
    KVL_WITH(double(ob_month)) {
        mx = KVL_BUILTIN(x).AsReal();
        my = KVL_BUILTIN(y).AsReal();
        header = POPUP_NUM(header_h);
        showMore = Num(TAVRIN_SELF_OR(show_more, -1.0));
        start = POPUP_NUM(view_start_date);
        break;
    }
    double offset = 0;
    if (showMore != -1 && FIELD_NUM(item, start_date) - start == showMore)
        KVL_WITH(double(assets::object::ob_month_day_window)) {
            offset = KVL_BUILTIN(y).AsReal() - POPUP_NUM(y_start);
            break;
        }
    ItemBox b;
    KVL_WITH(double(assets::object::ob_chores)) {
        b.lineH = POPUP_NUM(event_height);
        break;
    }
    b.top = my - header + FIELD_NUM(item, draw_y) + offset;
    b.bottom = b.top + b.lineH;
    b.left = mx + FIELD_NUM(item, draw_x);
    b.width = FIELD_NUM(item, w);
    b.right = b.left + b.width - FIELD_NUM(item, indent);
    return b;
}

// The month grid's rectangle.
void Grid(CInstance* self, CInstance* other, double* x, double* y, double* w, double* h) {
    *x = *y = *w = *h = 0;
    KVL_WITH(double(ob_month)) {
        *x = KVL_BUILTIN(x).AsReal();
        *y = KVL_BUILTIN(y).AsReal();
        *w = POPUP_NUM(w);
        *h = POPUP_NUM(h);
        break;
    }
}

// The larger of value and low, then the smaller of that and high.
double Clamp(double v, double low, double high) { return std::min(std::max(v, low), high); }

// Closes the pop-up: the item redraws without its highlight, then user
// event 0 closes and saves.
void Close(CInstance* self, CInstance* other) {
    KVL_WITH(TAVRIN_SELF_OR(active_event, double(noone))) KVL_SELF(update) = true;
    KVL_SELF(active_event) = double(noone);
    KVL_CALL(event_user, 0);
}

}  // namespace

KVL_EVENT(ob_chore_event_details, Create, 0) {
    KVL_ENTER_EVENT();
    const double lineH = Num(KVL_GLOBAL(event_height_max).Get()), mid = Num(KVL_GLOBAL(height_mid).Get());
    KVL_SELF(w) = 23 * lineH;
    KVL_SELF(h_initial) = mid + lineH + 10;
    KVL_SELF(h) = mid + lineH + 10;
    KVL_SELF(active_event) = double(noone);
    KVL_SELF(tasks_id) = double(noone);
    KVL_SELF(tasks_id_offset_x) = 5.0;
    KVL_SELF(tasks_id_offset_y) = mid + lineH + 5;
    tavrin::widgets::ClosedPopupState(self);
}

// Opens the pop-up for the item set in active_event (P1: closes it when the
// item went while open).
KVL_EVENT(ob_chore_event_details, Step, 0) {
    KVL_ENTER_EVENT();
    const bool open = Num(TAVRIN_SELF_OR(open, false)) > 0.5;
    const bool listExists = tavrin::IsLiveInstance(self, other, TAVRIN_SELF_OR(tasks_id, double(noone)));
    if (!ItemExists(self, other)) {
        if (open) {
            KVL_SELF(active_event) = double(noone);
            KVL_CALL(event_user, 0);
        }
        return;
    }
    if (listExists) return;
    const double lineH = Num(KVL_GLOBAL(event_height_max).Get()), mid = Num(KVL_GLOBAL(height_mid).Get());
    KVL_SELF(open) = true;
    KVL_SELF(tasks_id_offset_x) = 5.0;
    KVL_SELF(tasks_id_offset_y) = mid + lineH + 5;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = POPUP_NUM(w);
    const VXRValue tasks = KVL_CALL(instance_create_layer, x + 5, y + mid + lineH + 5, "la_12",
                                    double(assets::object::ob_course_event_details_list_of_tasks));
    KVL_SELF(tasks_id) = tasks;
    const VXRValue item = KVL_SELF(active_event).Get();
    VXRValue table;
    KVL_WITH(double(assets::object::ob_chores)) {
        table = TAVRIN_SELF_OR(chore_content, VXRValue());
        break;
    }
    VXRValue names, flags;
    tavrin::ChoreTaskTexts(self, other, table, TAVRIN_FIELD_OR(item, chore_items, VXRValue()),
                           FIELD_NUM(item, start_date), &names, &flags);
    KVL_WITH(tasks) {
        KVL_SELF(w) = w - 10 - 20;
        KVL_SELF(ds_list_string) = names;
        KVL_SELF(ds_progress_string) = flags;
        KVL_CALL(event_user, 2);
        KVL_CALL(event_user, 1);
    }
    KVL_CALL(event_user, 3);
    KVL_BUILTIN_AT(alarm, 0) = 1.0;
}

// Below the item, within the grid.
KVL_EVENT(ob_chore_event_details, Alarm, 0) {
    KVL_ENTER_EVENT();
    if (!ItemExists(self, other)) return;
    const ItemBox item = ItemPlace(self, other);
    double gx, gy, gw, gh;
    Grid(self, other, &gx, &gy, &gw, &gh);
    const double y = std::max(KVL_BUILTIN(y).AsReal(), item.bottom);
    KVL_BUILTIN(y) = Clamp(y, gy, gy + gh - POPUP_NUM(h));
    KVL_CALL(event_user, 3);
}

// Global left press outside the frame closes.
KVL_EVENT(ob_chore_event_details, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (!ItemExists(self, other)) return;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    if (!Inside(KVL_BUILTIN(mouse_x).AsReal(), KVL_BUILTIN(mouse_y).AsReal(), x, y, x + POPUP_NUM(w), y + POPUP_NUM(h)))
        Close(self, other);
}

// A click on the close box closes.
KVL_EVENT(ob_chore_event_details, Other, 21) {
    KVL_ENTER_EVENT();
    if (!ItemExists(self, other) || !(Num(TAVRIN_SELF_OR(open, false)) > 0.5)) return;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = POPUP_NUM(w);
    const double mid = Num(KVL_GLOBAL(height_mid).Get());
    if (Inside(KVL_BUILTIN(mouse_x).AsReal(), KVL_BUILTIN(mouse_y).AsReal(), x + w - mid, y, x + w, y + mid))
        Close(self, other);
}

// Drag start on the title bar without the close box.
KVL_EVENT(ob_chore_event_details, Other, 23) {
    KVL_ENTER_EVENT();
    if (!ItemExists(self, other)) return;
    double sx = -1, sy = -1;
    KVL_WITH(double(assets::object::ob_gestures)) {
        sx = POPUP_NUM(start_pos_x);
        sy = POPUP_NUM(start_pos_y);
        break;
    }
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = POPUP_NUM(w);
    const double mid = Num(KVL_GLOBAL(height_mid).Get());
    if (!Inside(sx, sy, x, y, x + w - mid, y + mid)) return;
    KVL_SELF(dragging) = true;
    KVL_SELF(x_offset) = sx - x;
    KVL_SELF(y_offset) = sy - y;
}

// Drag move: follows the pointer within the grid, with its connector.
KVL_EVENT(ob_chore_event_details, Other, 24) {
    KVL_ENTER_EVENT();
    if (!(Num(TAVRIN_SELF_OR(dragging, false)) > 0.5)) return;
    KVL_BUILTIN(x) = KVL_BUILTIN(mouse_x).AsReal() - POPUP_NUM(x_offset);
    KVL_BUILTIN(y) = KVL_BUILTIN(mouse_y).AsReal() - POPUP_NUM(y_offset);
    KVL_CALL(event_user, 3);
    KVL_CALL(event_user, 1);
}

KVL_EVENT(ob_chore_event_details, Other, 25) {
    KVL_ENTER_EVENT();
    KVL_SELF(dragging) = false;
}

// Close and save.
KVL_EVENT(ob_chore_event_details, Other, 10) {
    KVL_ENTER_EVENT();
    KVL_WITH(double(assets::object::ob_persistent)) KVL_SELF(ban_create_new_event) = true;
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, double(noone));
    if (tavrin::IsLiveInstance(self, other, tasks)) KVL_CALL(instance_destroy, tasks);
    KVL_SELF(tasks_id) = double(noone);
    KVL_SELF(h) = POPUP_NUM(h_initial);
    KVL_SELF(draw_connector) = false;
    KVL_SELF(open) = false;
    KVL_CALL_SCRIPT(sc_save_chores);
}

// The connector between the item and the pop-up, on the side they part.
KVL_EVENT(ob_chore_event_details, Other, 11) {
    KVL_ENTER_EVENT();
    if (!ItemExists(self, other)) return;
    const ItemBox item = ItemPlace(self, other);
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = POPUP_NUM(w), h = POPUP_NUM(h);
    double x1, y1, x2, y2;
    if (y > item.bottom) {
        x1 = item.left + item.width / 2, y1 = item.bottom, x2 = x + w / 2, y2 = y;
    } else if (y + h < item.top) {
        x1 = item.left + item.width / 2, y1 = item.top, x2 = x + w / 2, y2 = y + h;
    } else if (x > item.right) {
        x1 = item.right, y1 = item.top + item.lineH / 2, x2 = x, y2 = y + h / 2;
    } else if (x + w < item.left) {
        x1 = item.left, y1 = item.top + item.lineH / 2, x2 = x + w, y2 = y + h / 2;
    } else {
        KVL_SELF(draw_connector) = false;
        return;
    }
    KVL_SELF(draw_connector_x1) = x1;
    KVL_SELF(draw_connector_y1) = y1;
    KVL_SELF(draw_connector_x2) = x2;
    KVL_SELF(draw_connector_y2) = y2;
    KVL_SELF(draw_connector) = true;
}

// Layout: height with the list, within the grid, the list (and its bar)
// moved along.
KVL_EVENT(ob_chore_event_details, Other, 13) {
    KVL_ENTER_EVENT();
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, double(noone));
    const bool list = tavrin::IsLiveInstance(self, other, tasks);
    const double h = POPUP_NUM(h_initial) + (list ? FIELD_NUM(tasks, h) : 0);
    KVL_SELF(h) = h;
    double gx, gy, gw, gh;
    Grid(self, other, &gx, &gy, &gw, &gh);
    KVL_BUILTIN(x) = Clamp(KVL_BUILTIN(x).AsReal(), gx, gx + gw - POPUP_NUM(w));
    KVL_BUILTIN(y) = Clamp(KVL_BUILTIN(y).AsReal(), gy, gy + gh - h);
    if (!list) return;
    const double x = KVL_BUILTIN(x).AsReal() + POPUP_NUM(tasks_id_offset_x);
    const double y = KVL_BUILTIN(y).AsReal() + POPUP_NUM(tasks_id_offset_y);
    KVL_WITH(tasks) {
        KVL_BUILTIN(x) = x;
        KVL_BUILTIN(y) = y;
        const double right = x + POPUP_NUM(w);
        KVL_WITH(TAVRIN_SELF_OR(scrollbar_id, double(noone))) {
            KVL_BUILTIN(x) = right;
            KVL_BUILTIN(y) = y;
        }
        KVL_CALL(event_user, 0);
    }
}

KVL_EVENT(ob_chore_event_details, Draw, 0) {
    KVL_ENTER_EVENT();
    if (!ItemExists(self, other)) return;
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, double(noone));
    const double h = POPUP_NUM(h_initial) + (tavrin::IsLiveInstance(self, other, tasks) ? FIELD_NUM(tasks, h) : 0);
    KVL_SELF(h) = h;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = POPUP_NUM(w);
    const double mid = Num(KVL_GLOBAL(height_mid).Get()), lineH = Num(KVL_GLOBAL(event_height_max).Get());
    VXRValue color = 0.0;
    KVL_WITH(double(assets::object::ob_chores)) {
        color = TAVRIN_SELF_OR(color, 0.0);
        break;
    }
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary).Get());
    KVL_CALL(draw_rectangle, x, y, x + w, y + h, false);
    KVL_CALL(draw_set_colour, color);
    KVL_CALL(draw_rectangle, x, y, x + w, y + h, true);
    KVL_CALL(draw_rectangle, x, y, x + w, y + mid, false);
    if (Num(TAVRIN_SELF_OR(draw_connector, false)) > 0.5)
        KVL_CALL(draw_line_width, POPUP_NUM(draw_connector_x1), POPUP_NUM(draw_connector_y1),
                 POPUP_NUM(draw_connector_x2), POPUP_NUM(draw_connector_y2), 3);
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    if (Inside(mx, my, x + w - mid, y, x + w, y + mid)) {
        KVL_CALL(draw_set_colour, 200);
        KVL_CALL(draw_rectangle, x + w - mid, y, x + w, y + mid, false);
    }
    const VXRValue textColor = KVL_CALL_SCRIPT(sc_text_color, color);
    KVL_CALL(draw_set_colour, textColor);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button).Get());
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_text, x + 5, y + mid / 2, KVL_CALL_SCRIPT(sc_text_clip, "Chores", w - mid - 10));
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main).Get());
    const double m = mid / 4;
    KVL_CALL(draw_line_width, x + w - mid + m, y + m, x + w - m, y + mid - m, 2);
    KVL_CALL(draw_line_width, x + w - m, y + m, x + w - mid + m, y + mid - m, 2);
    KVL_CALL(draw_set_colour, color);
    KVL_CALL(draw_text, x + 5, y + lineH + 10, "Expected time:");
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse).Get());
    const double duration = FIELD_NUM(KVL_SELF(active_event).Get(), duration);
    KVL_CALL(draw_text, x + 5 + KVL_CALL(string_width, "Expected time: ").AsReal(), y + lineH + 10,
             KVL_CALL_SCRIPT(sc_time_duration_to_text, duration));
}
