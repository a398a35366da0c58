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
#include "app/widgets/item_popup.h"
#include "app/widgets/popup_state.h"

namespace {

using assets::object::ob_chore_event_details;
using namespace tavrin::widgets;

double Num(const VXRValue& v) { return tavrin::IsNumberValue(v) ? v.AsReal() : 0; }
#define POPUP_NUM(name) Num(TAVRIN_SELF_OR(name, 0.0))
#define FIELD_NUM(inst, name) Num(TAVRIN_FIELD_OR(inst, name, 0.0))

// The item's height: that of the chores record's items.
ItemBox ItemPlace(CInstance* self, CInstance* other) {
    double lineH = 0;
    KVL_WITH(double(assets::object::ob_chores)) {
        lineH = POPUP_NUM(event_height);
        break;
    }
    return MonthItemBox(self, other, lineH);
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
    if (!PopupItemExists(self, other)) {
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
    if (!PopupItemExists(self, other)) return;
    const ItemBox item = ItemPlace(self, other);
    const GridBox g = MonthGrid(self, other);
    const double y = std::max(KVL_BUILTIN(y).AsReal(), item.bottom);
    KVL_BUILTIN(y) = ClampTo(y, g.y, g.y + g.h - POPUP_NUM(h));
    KVL_CALL(event_user, 3);
}

// Global left press outside the frame closes.
KVL_EVENT(ob_chore_event_details, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (!PopupItemExists(self, other)) return;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    if (!Within(KVL_BUILTIN(mouse_x).AsReal(), KVL_BUILTIN(mouse_y).AsReal(), x, y, x + POPUP_NUM(w), y + POPUP_NUM(h)))
        ClosePopup(self, other);
}

// A click on the close box closes.
KVL_EVENT(ob_chore_event_details, Other, 21) {
    KVL_ENTER_EVENT();
    if (!PopupItemExists(self, other) || !(Num(TAVRIN_SELF_OR(open, false)) > 0.5)) return;
    if (PointerOnCloseBox(self, other)) ClosePopup(self, other);
}

// Drag start on the title bar without the close box.
KVL_EVENT(ob_chore_event_details, Other, 23) {
    KVL_ENTER_EVENT();
    if (PopupItemExists(self, other)) StartTitleDrag(self, other);
}

// Drag move: follows the pointer within the grid, with its connector.
KVL_EVENT(ob_chore_event_details, Other, 24) {
    KVL_ENTER_EVENT();
    if (!FollowTitleDrag(self, other)) return;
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
    if (!PopupItemExists(self, other)) return;
    JoinToItem(self, other, ItemPlace(self, other));
}

// Layout: height with the list, within the grid, the list (and its bar)
// moved along.
KVL_EVENT(ob_chore_event_details, Other, 13) {
    KVL_ENTER_EVENT();
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, double(noone));
    const bool list = tavrin::IsLiveInstance(self, other, tasks);
    const double h = POPUP_NUM(h_initial) + (list ? FIELD_NUM(tasks, h) : 0);
    KVL_SELF(h) = h;
    const GridBox g = MonthGrid(self, other);
    KVL_BUILTIN(x) = ClampTo(KVL_BUILTIN(x).AsReal(), g.x, g.x + g.w - POPUP_NUM(w));
    KVL_BUILTIN(y) = ClampTo(KVL_BUILTIN(y).AsReal(), g.y, g.y + g.h - h);
    if (!list) return;
    PlaceChecklist(self, other, tasks, KVL_BUILTIN(x).AsReal() + POPUP_NUM(tasks_id_offset_x),
                   KVL_BUILTIN(y).AsReal() + POPUP_NUM(tasks_id_offset_y));
}

KVL_EVENT(ob_chore_event_details, Draw, 0) {
    KVL_ENTER_EVENT();
    if (!PopupItemExists(self, other)) return;
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, double(noone));
    const double h = POPUP_NUM(h_initial) + (tavrin::IsLiveInstance(self, other, tasks) ? FIELD_NUM(tasks, h) : 0);
    KVL_SELF(h) = h;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double lineH = Num(KVL_GLOBAL(event_height_max).Get());
    VXRValue color = 0.0;
    KVL_WITH(double(assets::object::ob_chores)) {
        color = TAVRIN_SELF_OR(color, 0.0);
        break;
    }
    DrawPopupFrame(self, other, color, "Chores", h);
    KVL_CALL(draw_set_colour, color);
    KVL_CALL(draw_text, x + 5, y + lineH + 10, "Expected time:");
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse).Get());
    const double duration = FIELD_NUM(KVL_SELF(active_event).Get(), duration);
    KVL_CALL(draw_text, x + 5 + KVL_CALL(string_width, "Expected time: ").AsReal(), y + lineH + 10,
             KVL_CALL_SCRIPT(sc_time_duration_to_text, duration));
}
