// The side panel's row pop-up: a small floating panel for the panel's
// selected row with a colour picker, the "Minimize" box, an Edit button, a
// delete button and, in the dashboard, the student's name. Here: its
// widgets, their places for each kind of row, its surface and when it
// closes. What the widgets do is in row_settings_actions.cpp.
#include <cmath>

#include "app/code.h"
#include "app/calendar/row_settings_rows.h"
#include "app/pickers/view_picker_shared.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin::pickers::panel;
using namespace assets::object;
using tavrin::calendar::Flag;
using tavrin::calendar::RowKind;

constexpr double kLightGrey = 0xC0C0C0;

// The Edit button's text: the dashboard's, a student's or a teacher's.
const char* EditText(CInstance* self, CInstance* other) {
    if (tavrin::calendar::InDashboard(self)) return "View/Edit";
    return tavrin::calendar::StudentAccount(self, other) ? "Edit" : "Share/Edit";
}

VXRValue Child(CInstance* self, CInstance* other, double object) {
    const VXRValue w = MakeOn(self, other, "la_10", object);
    KVL_FIELD(w, draw_to_surface) = KVL_BUILTIN(id).Get();
    return w;
}

void Place([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& w, double x, double y) {
    KVL_FIELD(w, x) = x;
    KVL_FIELD(w, y) = y;
}

}  // namespace

KVL_EVENT(ob_calendar_course_selector_settings, Create, 0) {
    KVL_ENTER_EVENT();
    const double e = E();
    KVL_SELF(w) = 15 * e;
    KVL_SELF(h) = M() + 10;
    KVL_SELF(update) = true;
    KVL_SELF(surface) = -1.0;
    KVL_SELF(alpha) = 1.0;

    const VXRValue picker = Child(self, other, double(ob_color_picker));
    KVL_FIELD(picker, secondary_value) = 128.0;
    KVL_FIELD(picker, h) = 2 * e + 12;
    KVL_SELF(ob_color_picker_id) = picker;

    const VXRValue box = Child(self, other, double(ob_checkbox));
    KVL_FIELD(box, color_accent) = KVL_GLOBAL(accent).Get();
    KVL_SELF(ob_checkbox_id) = box;

    // The Edit button's label in the pop-up's own font: the button font's
    // line is as high as the M-high row, or higher, and would cover the
    // button's outline.
    const VXRValue edit = MakeStandardButton(self, other, EditText(self, other));
    KVL_FIELD(edit, draw_to_surface) = KVL_BUILTIN(id).Get();
    KVL_FIELD(edit, font) = KVL_GLOBAL(font_main).Get();
    KVL_FIELD(edit, w) = KVL_CALL(string_width, EditText(self, other)).AsReal() + e;
    KVL_SELF(ob_edit_id) = edit;

    const VXRValue remove = Child(self, other, double(ob_button));
    KVL_FIELD(remove, image) = true;
    KVL_FIELD(remove, sprite) = double(assets::sprite::sp_delete);
    KVL_FIELD(remove, w) = e;
    KVL_FIELD(remove, h) = e;
    KVL_FIELD(remove, color) = 255.0;
    KVL_SELF(ob_delete_id) = remove;

    const VXRValue name = Child(self, other, double(ob_text_line));
    KVL_FIELD(name, color_accent) = KVL_GLOBAL(accent).Get();
    KVL_SELF(ob_name_id) = name;
}

// The widgets placed and shown for the side panel's selected row; the
// pop-up keeps its corner and grows or shrinks to its rows.
KVL_EVENT(ob_calendar_course_selector_settings, Other, 10) {
    KVL_ENTER_EVENT();
    const tavrin::calendar::SelectedRow row = tavrin::calendar::Selected(self, other);
    if (!row.record) return;
    const VXRValue record = *row.record;
    const double e = E(), m = M();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = Num(KVL_SELF(w).Get());
    const bool dashboard = tavrin::calendar::InDashboard(self);
    const bool mayEdit = tavrin::calendar::MayEdit(self, other, row.kind);

    const VXRValue picker = PANEL_HANDLE(ob_color_picker_id);
    const VXRValue box = PANEL_HANDLE(ob_checkbox_id);
    const VXRValue edit = PANEL_HANDLE(ob_edit_id);
    const VXRValue remove = PANEL_HANDLE(ob_delete_id);
    const VXRValue name = PANEL_HANDLE(ob_name_id);
    if (!Live(self, other, picker) || !Live(self, other, box) || !Live(self, other, edit) ||
        !Live(self, other, remove) || !Live(self, other, name))
        return;

    const VXRValue colour = TAVRIN_FIELD_OR(record, color, 0.0);
    Place(self, other, picker, std::floor(x + 5), std::floor(y + 5));
    KVL_FIELD(picker, w) = w - 10;
    KVL_FIELD(picker, hue) = KVL_CALL(color_get_hue, colour);
    KVL_FIELD(picker, saturation) = 100.0;
    KVL_FIELD(picker, value) = KVL_CALL(color_get_value, colour);
    KVL_FIELD(picker, update) = true;
    const double pickerY = Num(KVL_FIELD(picker, y).Get()), pickerH = Num(KVL_FIELD(picker, h).Get());

    // The box, E high, centred in a row of M below the picker.
    const double boxY = std::floor(pickerY + pickerH + 5 + (m - e) / 2);
    Place(self, other, box, std::floor(x + 5), boxY);
    if (dashboard) {
        KVL_FIELD(box, disabled) = true;
    } else {
        KVL_FIELD(box, text) = "Minimize";
        KVL_FIELD(box, value) = TAVRIN_FIELD_OR(record, bars_only, false);
        KVL_FIELD(box, w) = KVL_CALL(string_width, "Minimize").AsReal() + 2 * Num(KVL_FIELD(box, h).Get());
        KVL_FIELD(box, update) = true;
    }

    // The Edit button fills the box's row, flush right.
    const double editY = std::floor(boxY - (m - e) / 2) + (dashboard ? e + 10 : 0);
    Place(self, other, edit, std::floor(x + w - Num(KVL_FIELD(edit, w).Get()) - 5), editY);
    KVL_FIELD(edit, disabled) = !mayEdit;

    if (dashboard) {
        KVL_FIELD(name, x) = KVL_FIELD(box, x).Get();
        KVL_FIELD(name, y) = boxY;
        KVL_FIELD(name, w) = w - e - 15;
        KVL_FIELD(name, disabled) = row.kind != RowKind::kStudent;
        const std::string shown = Text(row.name);
        KVL_FIELD(name, text_actual) = shown == Text(TAVRIN_FIELD_OR(record, username, "")) ? "" : shown.c_str();
        KVL_FIELD(name, text_initial) = "Student name";
        KVL_FIELD(name, update) = true;
    }

    Place(self, other, remove, std::floor(x + w - e - 5), boxY);
    KVL_FIELD(remove, disabled) = !tavrin::calendar::MayDelete(self, other, row.kind);

    const double height = mayEdit ? pickerH + m + 15 : pickerH + 2 * e + 5;
    KVL_SELF(h) = height + (dashboard ? e + 10 : 0);
    // Widgets hidden now must not stay painted on the surface.
    KVL_SELF(update) = true;
}

// The surface brought to the pop-up's size and, when asked, painted: the
// background and a light grey outline; the widgets draw over it.
KVL_EVENT(ob_calendar_course_selector_settings, Draw, 72) {
    KVL_ENTER_EVENT();
    using namespace tavrin::widgets;
    const double w = Num(KVL_SELF(w).Get()), h = Num(KVL_SELF(h).Get());
    if (!EnsureSurface(self, other, w + 1, h + 1)) KeepSurfaceSize(self, other, w, h);
    if (!Flag(KVL_SELF(update).Get())) return;
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, 0, 0, w, h, false);
    KVL_CALL(draw_set_colour, kLightGrey);
    KVL_CALL(draw_rectangle, 1, 1, w - 2, h - 2, true);
    KVL_CALL(surface_reset_target);
    KVL_SELF(update) = false;
}

KVL_EVENT(ob_calendar_course_selector_settings, Draw, 73) {
    KVL_ENTER_EVENT();
    if (!KVL_CALL(surface_exists, KVL_SELF(surface))) return;
    KVL_CALL(draw_set_alpha, KVL_SELF(alpha));
    KVL_CALL(draw_surface, KVL_SELF(surface), KVL_BUILTIN(x), KVL_BUILTIN(y));
    KVL_CALL(draw_set_alpha, 1);
}

// A press outside the pop-up closes it and clears the panel's selection,
// unless a dialog is open; a press inside is the widgets'.
KVL_EVENT(ob_calendar_course_selector_settings, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (tavrin::widgets::DialogOpen(self, other) || tavrin::widgets::MouseOverSelf(self)) return;
    const VXRValue panel = tavrin::calendar::Panel(self, other);
    if (Live(self, other, panel)) KVL_FIELD(panel, selected) = -1.0;
    KVL_CALL(instance_destroy);
}

// The surface and the widgets go; the press that closed the pop-up must not
// also open the panel's row under the pointer.
KVL_EVENT(ob_calendar_course_selector_settings, Destroy, 0) {
    KVL_ENTER_EVENT();
    tavrin::widgets::FreeSurface(self, other);
    for (const VXRValue& w : {PANEL_HANDLE(ob_color_picker_id), PANEL_HANDLE(ob_checkbox_id), PANEL_HANDLE(ob_edit_id),
                              PANEL_HANDLE(ob_delete_id), PANEL_HANDLE(ob_name_id)})
        if (Live(self, other, w)) KVL_CALL(instance_destroy, w);
    const VXRValue panel = tavrin::calendar::Panel(self, other);
    if (Live(self, other, panel)) KVL_FIELD(panel, mouse_released) = false;
}
