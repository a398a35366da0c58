// What the row pop-up's widgets do to the side panel's selected row: a new
// colour while the picker is dragged, the "Minimize" display, the row's
// editor, the deletion of an imported calendar (a student's only after a
// question) and a student's new name.
#include <optional>
#include <string>

#include "app/code.h"
#include "app/calendar/panel_shared.h"
#include "app/calendar/row_settings_rows.h"
#include "app/records/record_io.h"

namespace {

using namespace tavrin::pickers::panel;
using namespace assets::object;
using namespace assets::room;
using tavrin::calendar::Flag;
using tavrin::calendar::RowKind;
using tavrin::calendar::SelectedRow;

double Room(CInstance* self) { return KVL_BUILTIN(room).AsReal(); }

// Takes the widget's report `flag`: true once, cleared here.
#define TAKE_REPORT(widget, flag)                                                                       \
    (Live(self, other, (widget)) && Flag(TAVRIN_FIELD_OR((widget), flag, false)) &&                   \
     (KVL_FIELD((widget), flag) = false, true))

// The row recoloured from the picker, its checkbox and the view redrawn.
void Recolour(CInstance* self, CInstance* other, const VXRValue& panel, const SelectedRow& row, const VXRValue& picker) {
    const VXRValue c = KVL_CALL(make_color_hsv, KVL_FIELD(picker, hue), KVL_FIELD(picker, saturation),
                                KVL_FIELD(picker, value));
    KVL_FIELD(*row.record, color) = c;
    const double room = Room(self);
    if (room == double(rm_month)) {
        const VXRValue view = TAVRIN_FIELD_OR(panel, object, kNoone);
        if (Live(self, other, view)) KVL_FIELD(view, update) = true;
    }
    const VXRValue box = Elem(TAVRIN_FIELD_OR(panel, visible_id, VXRValue()), row.index);
    if (Live(self, other, box)) {
        KVL_FIELD(box, color_accent) = c;
        KVL_FIELD(box, update) = true;
    }
    if (room == double(rm_day_week)) {
        KVL_WITH(double(ob_days_top)) KVL_SELF(update) = true;
        KVL_WITH(double(ob_days_bottom)) KVL_SELF(update) = true;
    } else if (room == double(rm_year)) {
        KVL_WITH(double(ob_year)) KVL_SELF(update) = true;
    } else if (room == double(rm_dashboard)) {
        KVL_WITH(double(ob_dashboard)) KVL_CALL(event_user, 0);
    }
}

// The row's events drawn as thin bars, or at their normal height.
void Minimize(CInstance* self, CInstance* other, const SelectedRow& row, const VXRValue& box) {
    const bool bars = Flag(TAVRIN_FIELD_OR(box, value, false));
    KVL_FIELD(*row.record, bars_only) = bars;
    KVL_FIELD(*row.record, event_height) =
        bars ? TAVRIN_FIELD_OR(*row.record, event_height_bar, 0.0) : TAVRIN_FIELD_OR(*row.record, event_height_original, 0.0);
    KVL_CALL_SCRIPT(sc_save_ccs);
    if (Room(self) == double(rm_day_week))
        KVL_CALL_SCRIPT(sc_ob_day_process_drawing);
    else if (Room(self) == double(rm_month))
        KVL_CALL_SCRIPT(sc_ob_month_process_drawing);
}

void AskDeleteStudent(CInstance* self, CInstance* other, const SelectedRow& row) {
    const VXRValue dialog = MakeOn(self, other, "la_11", double(ob_window_question));
    KVL_FIELD(dialog, title) = "Delete Student";
    KVL_FIELD(dialog, text) = "Are you sure you want to delete this student account?";
    KVL_FIELD(dialog, type) = "delete student";
    KVL_FIELD(KVL_FIELD(dialog, button_0), text) = "Yes";
    KVL_FIELD(KVL_FIELD(dialog, button_1), text) = "No";
    KVL_FIELD(dialog, selected_temp) = double(row.index);
}

// Element `i` out of the array `widgets`, the widget it held destroyed.
void DropWidget(CInstance* self, CInstance* other, const VXRValue& widgets, int i) {
    const VXRValue w = Elem(widgets, i);
    if (Live(self, other, w)) KVL_CALL(instance_destroy, w);
    if (i < Length(widgets)) KVL_CALL(array_delete, widgets, i, 1);
}

// An imported calendar taken out of the account: its events, its server
// copy and its local file, its entry of `google_id`, its side-panel row and
// its record; the pop-up closes and both list files are written. The
// calendar's id and the user name name files: a name that is not one plain
// name touches none.
void DeleteImported(CInstance* self, CInstance* other, const VXRValue& panel, const SelectedRow& row) {
    const VXRValue record = *row.record;
    KVL_CALL_SCRIPT(sc_delete_calendar_events, record);
    const std::optional<std::string> id =
        tavrin::IdentityText(self, other, TAVRIN_FIELD_OR(record, unique_id, VXRValue()));
    const std::string file = id ? *id + ".ics" : "";
    const std::optional<std::string> path =
        id ? tavrin::AccountFile(self, other, file) : std::optional<std::string>();
    if (path) {
        tavrin::calendar::AskServerToRemove(self, other, file);
        KVL_CALL_SCRIPT(sc_file_delete, path->c_str());
    } else {
        tavrin::LogLine(self, other, "Kept the calendar file \"" + file + "\": its name or the account's is not a plain name");
    }

    const VXRValue calendars = KVL_GLOBAL(google_id).Get();
    for (int i = 0, n = Length(calendars); i < n; ++i) {
        if (Elem(calendars, i).AsReal() != record.AsReal()) continue;
        KVL_CALL(array_delete, calendars, i, 1);
        break;
    }

    const double room = Room(self);
    if (room == double(rm_day_week)) KVL_CALL_SCRIPT(sc_ob_day_process_drawing);
    if (room == double(rm_day_week) || room == double(rm_month) || room == double(rm_year))
        tavrin::calendar::ReplanView(self, other);

    const VXRValue list = TAVRIN_FIELD_OR(panel, list, VXRValue());
    if (row.index < Length(list)) KVL_CALL(array_delete, list, row.index, 1);
    DropWidget(self, other, TAVRIN_FIELD_OR(panel, visible_id, VXRValue()), row.index);
    DropWidget(self, other, TAVRIN_FIELD_OR(panel, settings_id, VXRValue()), row.index);
    KVL_CALL(instance_destroy, record);
    KVL_CALL(instance_destroy);
    KVL_FIELD(panel, selected) = -1.0;
    KVL_FIELD(panel, update) = true;
    KVL_CALL_SCRIPT(sc_save_icals);
    KVL_CALL_SCRIPT(sc_save_ccs);
}

// The student's display name: the typed one, or for an emptied field the
// name part of the user name (what follows its first "#").
void Rename(CInstance* self, CInstance* other, const VXRValue& panel, const SelectedRow& row, const VXRValue& field) {
    std::string t = Text(KVL_CALL(string, TAVRIN_FIELD_OR(field, text_actual, "")));
    if (t.empty()) {
        t = Text(KVL_CALL(string, TAVRIN_FIELD_OR(*row.record, username, "")));
        const size_t hash = t.find('#');
        if (hash != std::string::npos) t.erase(0, hash + 1);
    }
    if (Length(Elem(TAVRIN_FIELD_OR(panel, list, VXRValue()), row.index)) > 0)
        KVL_FIELD(panel, list)[row.index][0] = t.c_str();
    KVL_FIELD(*row.record, name) = t.c_str();
    KVL_FIELD(panel, update) = true;
    const VXRValue scrollable = KVL_CALL(instance_exists, double(ob_dashboard))
                                    ? TAVRIN_FIELD_OR(double(ob_dashboard), surface_scrollable_id, kNoone)
                                    : VXRValue(kNoone);
    if (Live(self, other, scrollable)) KVL_FIELD(scrollable, update) = true;
    KVL_CALL_SCRIPT(sc_save_ccs);
}

}  // namespace

KVL_EVENT(ob_calendar_course_selector_settings, Step, 0) {
    KVL_ENTER_EVENT();
    const VXRValue panel = tavrin::calendar::Panel(self, other);
    const SelectedRow row = tavrin::calendar::Selected(self, other);
    if (!Live(self, other, panel) || !row.record) return;

    const VXRValue picker = PANEL_HANDLE(ob_color_picker_id);
    if (Live(self, other, picker) && Flag(TAVRIN_FIELD_OR(picker, change, false)))
        Recolour(self, other, panel, row, picker);

    const VXRValue box = PANEL_HANDLE(ob_checkbox_id);
    if (TAKE_REPORT(box, change)) Minimize(self, other, row, box);

    // The pop-up stays until the room changes (an editor's window opens over
    // a picture of this frame, pop-up included).
    if (TAKE_REPORT(PANEL_HANDLE(ob_edit_id), pressed)) KVL_CALL_SCRIPT(sc_ccs_goto, double(row.index));

    if (TAKE_REPORT(PANEL_HANDLE(ob_delete_id), pressed)) {
        if (tavrin::calendar::InDashboard(self)) {
            if (row.kind == RowKind::kStudent) AskDeleteStudent(self, other, row);
        } else if (row.kind == RowKind::kImported) {
            DeleteImported(self, other, panel, row);
            return;
        }
    }

    const VXRValue name = PANEL_HANDLE(ob_name_id);
    if (TAKE_REPORT(name, change) && row.kind == RowKind::kStudent) Rename(self, other, panel, row, name);
}
