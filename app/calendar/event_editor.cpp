// The details editor of one calendar event: its state, its opening for the
// item an opener hands it (six widgets filled from the event), the press
// outside that closes it, the close that removes the widgets and writes the
// calendars, and the deletion of its event. Its placement after opening, its
// layout, connector and drawing, live editing and its own clicks come with
// the editor's panel work.
#include <algorithm>
#include <string>

#include "app/code.h"
#include "app/calendar/event_table.h"
#include "app/records/record_io.h"
#include "app/widgets/popup_state.h"
#include "app/windows/window_shared.h"

namespace {

using tavrin::windows::kNoone;
using tavrin::windows::Num;

constexpr const char* kLayer = "la_12";

bool DayWeek(CInstance* self, [[maybe_unused]] CInstance* other) {
    return KVL_BUILTIN(room).AsReal() == double(assets::room::rm_day_week);
}

// clamp(v, lo, hi): hi wins when the view is smaller than the panel.
double Clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

// The opening place at the pointer, kept inside the view when the view's
// container is there.
void PlaceAtPointer(CInstance* self, CInstance* other) {
    using namespace assets::object;
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    const double w = Num(KVL_SELF(w)), h = Num(KVL_SELF(h));
    const VXRValue view = TAVRIN_SELF_OR(object, kNoone);
    if (!tavrin::IsLiveInstance(self, other, view)) {
        KVL_BUILTIN(x) = mx;
        KVL_BUILTIN(y) = my + 1;
        return;
    }
    const double left = Num(KVL_FIELD(view, x)), right = left + Num(TAVRIN_FIELD_OR(view, w, 0.0));
    double top = Num(KVL_FIELD(view, y)), bottom = top + Num(TAVRIN_FIELD_OR(view, h, 0.0));
    if (DayWeek(self, other)) {
        const VXRValue days = KVL_CALL(instance_find, double(ob_days_top), 0);
        const VXRValue lower = KVL_CALL(instance_find, double(ob_days_bottom), 0);
        if (tavrin::IsLiveInstance(self, other, days)) top = Num(KVL_FIELD(days, y));
        if (tavrin::IsLiveInstance(self, other, lower))
            bottom = Num(KVL_FIELD(lower, y)) + Num(TAVRIN_FIELD_OR(lower, h, 0.0));
    }
    KVL_BUILTIN(x) = Clamp(mx, left, right - w);
    KVL_BUILTIN(y) = Clamp(my + 1, top, bottom - h);
}

// A widget of the editor, at (0, 0) on the widgets' layer; the layout
// places it.
VXRValue Widget(CInstance* self, CInstance* other, int object) {
    return KVL_CALL(instance_create_layer, 0, 0, kLayer, double(object));
}

// A checkbox of the editor: its text, colour, value and width.
VXRValue Checkbox(CInstance* self, CInstance* other, const char* text, const VXRValue& colour, bool value,
                  bool readonly) {
    const VXRValue box = Widget(self, other, assets::object::ob_checkbox);
    KVL_FIELD(box, text) = text;
    KVL_FIELD(box, color_accent) = colour;
    KVL_FIELD(box, value) = value;
    KVL_FIELD(box, w) = Num(KVL_GLOBAL(event_height_max)) + 10 + Num(KVL_CALL(string_width, text));
    KVL_FIELD(box, readonly) = readonly;
    return box;
}

// The six widget ids, none.
void ClearWidgets(CInstance* self, [[maybe_unused]] CInstance* other) {
    KVL_SELF(title_id) = kNoone;
    KVL_SELF(description_id) = kNoone;
    KVL_SELF(start_time_id) = kNoone;
    KVL_SELF(end_time_id) = kNoone;
    KVL_SELF(all_day_id) = kNoone;
    KVL_SELF(calendar_type_id) = kNoone;
}

}  // namespace

KVL_EVENT(ob_calendar_event_details, Create, 0) {
    KVL_ENTER_EVENT();
    const double min = Num(KVL_GLOBAL(event_height_min));
    KVL_SELF(w) = 30 * min + 50;
    KVL_SELF(h_initial) = 13 * min;
    KVL_SELF(h) = 13 * min;
    KVL_SELF(active_event) = kNoone;
    KVL_SELF(draw_array) = 0.0;
    ClearWidgets(self, other);
    KVL_SELF(all_day_last_time_start) = kNoone;
    KVL_SELF(all_day_last_time_end) = kNoone;
    tavrin::widgets::ClosedPopupState(self);
    KVL_SELF(opened_from) = kNoone;
    KVL_SELF(object) = kNoone;
    KVL_SELF(object_window) = -1.0;
    KVL_SELF(uninitiated) = false;
}

// Opens the editor for active_event at the pointer.
KVL_EVENT(ob_calendar_event_details, Other, 12) {
    KVL_ENTER_EVENT();
    using namespace assets::object;
    const VXRValue item = KVL_SELF(active_event);
    if (!tavrin::IsLiveInstance(self, other, item)) return;
    KVL_SELF(uninitiated) = false;
    KVL_SELF(w) = 30 * Num(KVL_GLOBAL(event_height_min)) + 50;
    PlaceAtPointer(self, other);
    KVL_SELF(open) = true;
    const VXRValue calendar = KVL_FIELD(item, calendar);
    const VXRValue colour = tavrin::IsLiveInstance(self, other, calendar) ? VXRValue(KVL_FIELD(calendar, color))
                                                                          : VXRValue(0.0);
    const bool readonly = Num(TAVRIN_FIELD_OR(item, readonly, false)) > 0.5;
    const double start = Num(KVL_FIELD(item, start_time)), end = Num(KVL_FIELD(item, end_time));
    const double w = Num(KVL_SELF(w));

    const VXRValue title = Widget(self, other, ob_text_line);
    KVL_SELF(title_id) = title;
    KVL_FIELD(title, w) = w - 20;
    KVL_FIELD(title, text_actual) = KVL_FIELD(item, title).Get();
    KVL_FIELD(title, text_initial) = "Add title";
    KVL_FIELD(title, maximum_characters) = 100.0;
    KVL_FIELD(title, color_accent) = colour;
    KVL_FIELD(title, readonly) = readonly;
    KVL_FIELD(title, active) = !readonly;
    for (const bool isStart : {true, false}) {
        const VXRValue picker = Widget(self, other, ob_time_picker);
        if (isStart)
            KVL_SELF(start_time_id) = picker;
        else
            KVL_SELF(end_time_id) = picker;
        tavrin::windows::WritePicker(self, other, picker, isStart ? start : end);
        KVL_FIELD(picker, color_accent) = colour;
        KVL_FIELD(picker, readonly) = readonly;
    }
    KVL_SELF(all_day_id) = Checkbox(self, other, "All day", colour, end - start == 1439, readonly);
    const VXRValue description = Widget(self, other, ob_text_multiline);
    KVL_SELF(description_id) = description;
    KVL_FIELD(description, w) = w - 20;
    KVL_FIELD(description, text) = KVL_FIELD(item, description).Get();
    KVL_FIELD(description, text_initial) = "Add description";
    KVL_FIELD(description, color_accent) = colour;
    KVL_FIELD(description, readonly) = readonly;
    KVL_SELF(calendar_type_id) =
        Checkbox(self, other, "No School", colour,
                 tavrin::calendar::SameRecord(calendar, KVL_GLOBAL(impactful_id).Get()), readonly);
    if (DayWeek(self, other)) {
        for (const VXRValue& widget : {VXRValue(KVL_SELF(title_id)), VXRValue(KVL_SELF(start_time_id)),
                                       VXRValue(KVL_SELF(end_time_id)), VXRValue(KVL_SELF(all_day_id)),
                                       VXRValue(KVL_SELF(description_id)), VXRValue(KVL_SELF(calendar_type_id))})
            KVL_FIELD(widget, draw_rule) = "draw_end";
    }
    KVL_CALL(event_user, 3);
    KVL_BUILTIN_AT(alarm, 0) = 1.0;
}

// A left press anywhere: outside the panel it closes the editor.
KVL_EVENT(ob_calendar_event_details, Mouse, 53) {
    KVL_ENTER_EVENT();
    const VXRValue item = KVL_SELF(active_event);
    if (!tavrin::IsLiveInstance(self, other, item)) return;
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    if (x <= mx && mx <= x + Num(KVL_SELF(w)) && y <= my && my <= y + Num(KVL_SELF(h))) return;
    KVL_FIELD(item, update) = true;
    KVL_CALL(event_user, 0);
    KVL_SELF(active_event) = kNoone;
}

// Closes the editor: a new event never edited goes, the widgets go, and the
// calendars are written.
KVL_EVENT(ob_calendar_event_details, Other, 10) {
    KVL_ENTER_EVENT();
    using namespace assets::object;
    const VXRValue controller = KVL_CALL(instance_find, double(ob_persistent), 0);
    if (tavrin::IsLiveInstance(self, other, controller)) KVL_FIELD(controller, ban_create_new_event) = true;
    KVL_SELF(draw_array) = 0.0;
    if (Num(KVL_SELF(uninitiated)) > 0.5) {
        KVL_SELF(uninitiated) = false;
        KVL_CALL(event_user, 4);
    }
    for (const VXRValue& widget : {VXRValue(KVL_SELF(title_id)), VXRValue(KVL_SELF(description_id)),
                                   VXRValue(KVL_SELF(start_time_id)), VXRValue(KVL_SELF(end_time_id)),
                                   VXRValue(KVL_SELF(all_day_id)), VXRValue(KVL_SELF(calendar_type_id))})
        if (tavrin::IsLiveInstance(self, other, widget)) KVL_CALL(instance_destroy, widget);
    ClearWidgets(self, other);
    KVL_SELF(h) = KVL_SELF(h_initial).Get();
    KVL_SELF(draw_connector) = false;
    KVL_SELF(open) = false;
    const VXRValue view = TAVRIN_SELF_OR(object, kNoone);
    if (tavrin::IsLiveInstance(self, other, view)) KVL_FIELD(view, update) = true;
    KVL_SELF(all_day_last_time_start) = kNoone;
    KVL_SELF(all_day_last_time_end) = kNoone;
    KVL_SELF(x_offset) = 0.0;
    KVL_SELF(y_offset) = 0.0;
    KVL_CALL_SCRIPT(sc_save_calendars);
}

// Deletes the edited event: its row is marked deleted (it keeps its place),
// the item goes, and the view redraws (a note) or replans.
KVL_EVENT(ob_calendar_event_details, Other, 14) {
    KVL_ENTER_EVENT();
    using namespace assets::object;
    const VXRValue item = KVL_SELF(active_event);
    if (!tavrin::IsLiveInstance(self, other, item)) return;
    const VXRValue view = KVL_CALL(instance_find, double(DayWeek(self, other) ? ob_days : ob_month), 0);
    if (tavrin::IsLiveInstance(self, other, view)) {
        KVL_FIELD(view, only_redraw) =
            tavrin::calendar::SameRecord(KVL_FIELD(item, calendar).Get(), KVL_GLOBAL(neutral_id).Get());
        KVL_WITH(view) KVL_BUILTIN_AT(alarm, 10) = 1.0;
    }
    int row = -1;
    KVL_WITH(item) row = tavrin::calendar::RowOfItem(self, other);
    const VXRValue holder = tavrin::calendar::EventsHolder(self, other);
    if (row >= 0 && tavrin::IsLiveInstance(self, other, holder)) {
        KVL_WITH(holder) {
            const VXRValue& table = KVL_SELF(calendar_event).Get();
            if (row < tavrin::windows::Length(table)) KVL_SELF(calendar_event)[row][0] = -1.0;
        }
    }
    KVL_CALL(instance_destroy, item);
    KVL_SELF(active_event) = kNoone;
}
