// The details editor of one calendar event: its state, its opening for the
// item an opener hands it (six widgets filled from the event), the press
// outside that closes it, the close that removes the widgets and writes the
// calendars, and the deletion of its event. Its place, layout, connector and
// drawing are event_editor_place.cpp, its live editing event_editor_step.cpp
// and its clicks and drag event_editor_commands.cpp.
#include <string>

#include "app/code.h"
#include "app/calendar/event_editor_shared.h"
#include "app/widgets/popup_state.h"

namespace {

using namespace tavrin::calendar::editor;

constexpr const char* kLayer = "la_12";

// The opening place at the pointer, kept inside the view when the view's
// container is there.
void PlaceAtPointer(CInstance* self, CInstance* other) {
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    const Bounds b = ViewBounds(self, other);
    if (!b.known) {
        KVL_BUILTIN(x) = mx;
        KVL_BUILTIN(y) = my + 1;
        return;
    }
    KVL_BUILTIN(x) = Clamp(mx, b.left, b.right - Num(KVL_SELF(w)));
    KVL_BUILTIN(y) = Clamp(my + 1, b.top, b.bottom - Num(KVL_SELF(h)));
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
    // The title takes only what is typed from now on: keys pressed while no
    // field had the focus (a read-only event's title shown) are dropped.
    if (!readonly) KVL_BUILTIN(keyboard_string) = "";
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
    if (DayWeek(self)) {
        for (const VXRValue& widget : Widgets(self)) KVL_FIELD(widget, draw_rule) = "draw_end";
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
    // The second press of a double-click whose first click made the event
    // (the panel opens a pixel below the pointer): the pointer dispatcher,
    // which took the press first, still waits for its quick second click.
    if (Num(KVL_SELF(uninitiated)) > 0.5 &&
        Num(TAVRIN_FIELD_OR(double(assets::object::ob_gestures), event, -1.0)) == 0)
        return;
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
    for (const VXRValue& widget : Widgets(self))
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

// The editor goes with its room (another view, an overlay window, the
// game's end; the controller's room end destroys it before its items) while
// open on a new event never edited: the event goes as the close would take
// it, and the calendars are written without it.
KVL_EVENT(ob_calendar_event_details, Destroy, 0) {
    KVL_ENTER_EVENT();
    if (!Flag(TAVRIN_SELF_OR(open, false)) || !Flag(TAVRIN_SELF_OR(uninitiated, false))) return;
    KVL_SELF(uninitiated) = false;
    const VXRValue item = TAVRIN_SELF_OR(active_event, kNoone);
    if (tavrin::IsLiveInstance(self, other, item)) {
        KVL_CALL(event_user, 4);
    } else {
        // The item went first with the room: its row, kept when it was
        // made, is marked deleted here.
        const double row = Num(TAVRIN_SELF_OR(new_event_row, -1.0));
        const VXRValue holder = tavrin::calendar::EventsHolder(self, other);
        if (row >= 0 && tavrin::IsLiveInstance(self, other, holder)) {
            KVL_WITH(holder) {
                const VXRValue& table = KVL_SELF(calendar_event).Get();
                if (row < tavrin::windows::Length(table)) KVL_SELF(calendar_event)[int(row)][0] = -1.0;
            }
        }
    }
    KVL_CALL_SCRIPT(sc_save_calendars);
}

// Deletes the edited event: its row is marked deleted (it keeps its place),
// the item goes, and the view redraws (a note) or replans.
KVL_EVENT(ob_calendar_event_details, Other, 14) {
    KVL_ENTER_EVENT();
    using namespace assets::object;
    const VXRValue item = KVL_SELF(active_event);
    if (!tavrin::IsLiveInstance(self, other, item)) return;
    const VXRValue view = KVL_CALL(instance_find, double(DayWeek(self) ? ob_days : ob_month), 0);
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
