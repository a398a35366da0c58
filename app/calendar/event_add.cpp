// A new calendar event where the user clicked into a view, or an imported
// event's editable copy: the item, its row at the end of the event table,
// and the details editor's hand-over.
#include <string>

#include "app/code.h"
#include "app/calendar/event_table.h"
#include "app/records/record_io.h"
#include "app/windows/window_shared.h"

namespace {

using tavrin::windows::Length;
using tavrin::windows::Num;

// Appends the item to the view's event list (item, provisional sort key);
// the view's layout pass that follows rebuilds the list with its own keys.
void Register(CInstance* self, CInstance* other, const VXRValue& view, const VXRValue& item, double key) {
    if (!tavrin::IsLiveInstance(self, other, view)) return;
    KVL_WITH(view) {
        const VXRValue grid = TAVRIN_SELF_OR(event_list, -1.0);
        if (!tavrin::IsIndexValue(grid) || grid.AsReal() < 0 || !KVL_CALL(ds_exists, grid, ds_type_grid)) continue;
        const double counter = Num(TAVRIN_SELF_OR(event_counter, 0.0));
        if (Num(KVL_CALL(ds_grid_height, grid)) < counter + 1) KVL_CALL(ds_grid_resize, grid, 2, counter + 1);
        KVL_CALL(ds_grid_set, grid, 0, counter, item);
        KVL_CALL(ds_grid_set, grid, 1, counter, key);
        KVL_SELF(event_counter) = counter + 1;
    }
}

}  // namespace

// In the scope of a calendar record: (day) a new all-day event on that day,
// opened in the details editor as not yet edited; or (start date, end date,
// start minute, end minute, title, description) an event of exactly these
// values, made the editor's event without opening it again.
KVL_SCRIPT(sc_ob_calendar_add_new) {
    KVL_ENTER_SCRIPT();
    using namespace assets::object;
    const bool dayWeek = KVL_BUILTIN(room).AsReal() == double(assets::room::rm_day_week);
    const bool copy = argc == 6;
    const VXRValue record = KVL_BUILTIN(id);
    const VXRValue item = KVL_CALL(instance_create_layer, 0, 0, "la_10",
                                   double(dayWeek ? ob_day_calendar_event : ob_month_calendar_event));
    const VXRValue day = KVL_ARG(0);
    const VXRValue end = copy ? VXRValue(KVL_ARG(1)) : day;
    KVL_WITH(item) {
        KVL_SELF(start_date) = day;
        KVL_SELF(end_date) = end;
        KVL_SELF(start_time) = copy ? VXRValue(KVL_ARG(2)) : VXRValue(0.0);
        KVL_SELF(end_time) = copy ? VXRValue(KVL_ARG(3)) : VXRValue(1439.0);
        KVL_SELF(title) = copy ? VXRValue(KVL_ARG(4)) : VXRValue("");
        KVL_SELF(description) = copy ? VXRValue(KVL_ARG(5)) : VXRValue("");
        KVL_SELF(calendar) = record;
        KVL_SELF(recover) = false;
    }
    const double start = Num(day), last = Num(end);
    Register(self, other, KVL_CALL(instance_find, double(dayWeek ? ob_days : ob_month), 0), item,
             start + 0.9 / (last - start + 1));
    KVL_CALL_SCRIPT(sc_show_debug_message, "Add New 1");
    const VXRValue holder = tavrin::calendar::EventsHolder(self, other);
    if (tavrin::IsLiveInstance(self, other, holder)) {
        const int index = Length(KVL_FIELD(holder, calendar_event).Get());
        KVL_FIELD(item, calendar_event_index) = double(index);
        KVL_CALL_SCRIPT(sc_show_debug_message, ("Add New" + std::to_string(index)).c_str());
        KVL_WITH(item) tavrin::calendar::WriteRowOfItem(self, other);
    }
    const VXRValue editor = KVL_CALL(instance_find, double(ob_calendar_event_details), 0);
    if (!tavrin::IsLiveInstance(self, other, editor)) return result;
    KVL_FIELD(editor, active_event) = item;
    if (!copy) {
        KVL_WITH(editor) KVL_CALL(event_user, 2);
        KVL_FIELD(editor, uninitiated) = true;
        KVL_FIELD(editor, new_event_row) = Num(TAVRIN_FIELD_OR(item, calendar_event_index, -1.0), -1);
    }
    return result;
}
