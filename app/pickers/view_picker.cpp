// ob_view_picker, one row of switch entries with two roles chosen by its
// room: in the course editor room the side panel's tabs "Edit",
// "Generate", "Import" and "Copy to Others", elsewhere the calendar's view
// menu. Here: its creation, the press on an entry (a tab switch or a view
// change), leaving a calendar view (the view state saved and the moved
// event items written back into the event table), the removal of the
// course editor of a closed Edit tab, and the drawing of the row. The tabs
// are built in view_picker_tabs.cpp, their controls read in
// view_picker_step.cpp.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/pickers/view_picker_rules.h"
#include "app/pickers/view_picker_shared.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin::pickers;
using namespace tavrin::pickers::panel;
using namespace assets::object;
using assets::room::rm_day_week;
using assets::room::rm_month;
using assets::room::rm_year;

std::optional<ViewRoom> ShownView(CInstance* self) {
    const double r = KVL_BUILTIN(room).AsReal();
    if (r == double(rm_day_week)) return ViewRoom::kDayWeek;
    if (r == double(rm_month)) return ViewRoom::kMonth;
    if (r == double(rm_year)) return ViewRoom::kYear;
    return std::nullopt;
}

double RoomOf(ViewRoom v) {
    switch (v) {
        case ViewRoom::kDayWeek: return double(rm_day_week);
        case ViewRoom::kMonth: return double(rm_month);
        case ViewRoom::kYear: return double(rm_year);
    }
    return double(rm_month);
}

// The day count of the day/week view as the strip shows it: the view's
// own while it exists, else the controller's.
double ShownDays(CInstance* self, CInstance* other) {
    const double persistent = Num(CONTROLLER_OR(days, 7.0), 7);
    const VXRValue view = KVL_CALL(instance_find, double(ob_days), 0);
    return Live(self, other, view) ? Num(TAVRIN_FIELD_OR(view, days, persistent), persistent) : persistent;
}

void SwitchTab(CInstance* self, CInstance* other, int tab) {
    if (Num(KVL_SELF(selection).Get()) == tab) return;
    KVL_SELF(selection_was) = KVL_SELF(selection).Get();
    KVL_SELF(selection) = double(tab);
    KVL_CALL(event_user, 1);
}

void ChangeView(CInstance* self, CInstance* other, const ViewTarget& target) {
    const VXRValue persistent = Controller(self, other);
    if (!Live(self, other, persistent)) return;
    KVL_FIELD(persistent, view_room) = RoomOf(target.room);
    if (target.room == ViewRoom::kDayWeek) {
        KVL_FIELD(persistent, days) = target.days;
        // The day view reads its own count; the two stay equal.
        KVL_WITH(double(ob_days)) KVL_SELF(days) = target.days;
    }
    KVL_CALL(event_user, 0);
    KVL_CALL(room_goto, KVL_FIELD(persistent, view_room));
}

// The nine fields of an event item, in the order of an event row, into
// its row of the holder's table.
void WriteBackItem(CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& holder) {
    const VXRValue index = TAVRIN_SELF_OR(calendar_event_index, -1.0);
    const int row = IsIndexValue(index) ? int(index.AsReal()) : -1;
    // A row the table does not hold is not made up.
    const VXRValue table = TAVRIN_FIELD_OR(holder, calendar_event, kvl::Array{});
    if (row < 0 || row >= Length(table) || index.AsReal() != row || Elem(table, row).Kind() != VALUE_ARRAY) return;
    KVL_FIELD(holder, calendar_event)[row][0] = KVL_SELF(start_date).Get();
    KVL_FIELD(holder, calendar_event)[row][1] = KVL_SELF(end_date).Get();
    KVL_FIELD(holder, calendar_event)[row][2] = KVL_SELF(start_time).Get();
    KVL_FIELD(holder, calendar_event)[row][3] = KVL_SELF(end_time).Get();
    KVL_FIELD(holder, calendar_event)[row][4] = KVL_SELF(title).Get();
    KVL_FIELD(holder, calendar_event)[row][5] = KVL_SELF(description).Get();
    KVL_FIELD(holder, calendar_event)[row][6] = KVL_SELF(calendar).Get();
    KVL_FIELD(holder, calendar_event)[row][7] = KVL_SELF(recover).Get();
    KVL_FIELD(holder, calendar_event)[row][8] = KVL_SELF(save).Get();
}

}  // namespace

KVL_EVENT(ob_view_picker, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(selection) = 0.0;
    KVL_SELF(selection_was) = -1.0;
    KVL_SELF(h_visual) = 7.0;
    KVL_SELF(expand_all_import_preview) = false;
#define PANEL_NO_CONTROL(name) KVL_SELF(name) = kNoone;
    PANEL_NO_CONTROL(course_editor_id)
    PANEL_NO_CONTROL(course_name_id)
    PANEL_NO_CONTROL(course_description_id)
    PANEL_NO_CONTROL(course_start_id)
    PANEL_NO_CONTROL(course_end_id)
    PANEL_NO_CONTROL(course_shift_button_id)
    PANEL_NO_CONTROL(course_delete_button_id)
    PANEL_NO_CONTROL(course_weekdays_id)
    PANEL_NO_CONTROL(back_on_track_id)
    PANEL_NO_CONTROL(publish_button_id)
    PANEL_NO_CONTROL(add_item_button_id)
    PANEL_NO_CONTROL(expand_all_button_id)
    PANEL_NO_CONTROL(collapse_all_button_id)
    PANEL_NO_CONTROL(assignment_generator_id)
    PANEL_NO_CONTROL(assignment_preview_id)
    PANEL_NO_CONTROL(assignment_count_id)
    PANEL_NO_CONTROL(assignment_type_info_id)
    PANEL_NO_CONTROL(assignment_generate_id)
    PANEL_NO_CONTROL(import_button_id)
    PANEL_NO_CONTROL(delete_button_id)
#undef PANEL_NO_CONTROL
    if (!tavrin::widgets::InCourseEditor(self)) {
        KVL_CALL_SCRIPT(sc_calendar_menu_setup);
        return;
    }
    if (Num(CONTROLLER_OR(new_course, false)) > 0.5) KVL_SELF(selection) = 2.0;
    KVL_SELF(menu) = kvl::Array{"Edit", "Generate", "Import", "Copy to Others"};
    KVL_SELF(h) = M();
    KVL_SELF(gap) = E();
    KVL_SELF(w) = E() * 3;
    const double tiers = Num(KVL_GLOBAL(default_tiers).Get(), 1);
    KVL_SELF(assignment_generator_width) = KVL_CALL(string_width, "Type 8 name:").AsReal() + (tiers - 1) * E() + 300;
    KVL_SELF(assignment_preview_width) = 15 * E() + (tiers - 1) * E();
    KVL_CALL(event_user, 1);
    double w = Num(KVL_SELF(w).Get());
    for (const double label : LabelWidths(self, other, KVL_SELF(menu))) w += label;
    KVL_SELF(w) = w;
}

// A press of the left button anywhere: the entry under the pointer acts.
KVL_EVENT(ob_view_picker, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (tavrin::widgets::DialogOpen(self, other)) return;
    const VXRValue menu = TAVRIN_SELF_OR(menu, kvl::Array{});
    const int i = EntryAt(LabelWidths(self, other, menu), Num(TAVRIN_SELF_OR(gap, 0.0)), KVL_BUILTIN(x).AsReal(),
                          KVL_BUILTIN(y).AsReal(), Num(TAVRIN_SELF_OR(h, 0.0)), tavrin::widgets::MouseX(self),
                          tavrin::widgets::MouseY(self));
    if (i < 0) return;
    if (tavrin::widgets::InCourseEditor(self)) {
        const std::string label = Text(Elem(menu, i));
        static constexpr const char* kTabs[] = {"Edit", "Generate", "Import", "Copy to Others"};
        for (int tab = 0; tab < 4; ++tab)
            if (label == kTabs[tab]) SwitchTab(self, other, tab);
        return;
    }
    // The controller's day count decides (the strip shows the view's, kept equal).
    const std::optional<ViewTarget> target =
        ViewPress(Text(Elem(menu, i)), ShownView(self), Num(CONTROLLER_OR(days, 7.0), 7));
    if (target) ChangeView(self, other, *target);
}

// Leaving the view: its state saved, and every day/week block and month bar
// (not the day window's) written back into its row of the event table.
KVL_EVENT(ob_view_picker, Other, 10) {
    KVL_ENTER_EVENT();
    KVL_CALL_SCRIPT(sc_save_view);
    const VXRValue holder = KVL_CALL(instance_find, double(ob_persistent_events), 0);
    if (!Live(self, other, holder)) return;
    KVL_WITH(double(ob_day_calendar_event)) WriteBackItem(self, other, holder);
    KVL_WITH(double(ob_month_calendar_event)) {
        if (KVL_BUILTIN(object_index).AsReal() != double(ob_month_calendar_event_day_window))
            WriteBackItem(self, other, holder);
    }
}

// The course editor of a closed Edit tab goes, one step after its edits
// were handed over: every course editor there is.
KVL_EVENT(ob_view_picker, Alarm, 0) {
    KVL_ENTER_EVENT();
    std::vector<VXRValue> editors;
    KVL_WITH(double(ob_course_editor)) editors.push_back(KVL_BUILTIN(id).Get());
    for (const VXRValue& editor : editors)
        if (Live(self, other, editor)) KVL_CALL(instance_destroy, editor);
}

// The row: the current tab or view filled in the accent colour, the entry
// under the pointer lightly, every label centred in its entry.
KVL_EVENT(ob_view_picker, Draw, 73) {
    KVL_ENTER_EVENT();
    const VXRValue accent = KVL_GLOBAL(accent);
    KVL_CALL(draw_set_colour, accent);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    const VXRValue menu = TAVRIN_SELF_OR(menu, kvl::Array{});
    const bool courseRoom = tavrin::widgets::InCourseEditor(self);
    const std::optional<ViewRoom> shown = ShownView(self);
    const double days = courseRoom ? 0 : ShownDays(self, other);
    const double gap = Num(TAVRIN_SELF_OR(gap, 0.0)), y = KVL_BUILTIN(y).AsReal(), h = Num(TAVRIN_SELF_OR(h, 0.0));
    const double selection = Num(TAVRIN_SELF_OR(selection, 0.0));
    const double mx = tavrin::widgets::MouseX(self), my = tavrin::widgets::MouseY(self);
    double x = KVL_BUILTIN(x).AsReal();
    for (int i = 0, n = Length(menu); i < n; ++i) {
        const VXRValue label = Elem(menu, i);
        const double right = x + KVL_CALL(string_width, label).AsReal() + gap;
        const bool current = courseRoom ? i == selection : ViewCurrent(Text(label), shown, days);
        if (current) {
            KVL_CALL(draw_set_colour, accent);
            KVL_CALL(draw_rectangle, x, y, right, y + h, false);
            KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, accent));
        } else {
            if (x <= mx && mx <= right && y <= my && my <= y + h) {
                KVL_CALL(draw_set_colour, accent);
                KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight));
                KVL_CALL(draw_rectangle, x, y, right, y + h, false);
                KVL_CALL(draw_set_alpha, 1);
            }
            KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
        }
        KVL_CALL(draw_text, std::floor(x + gap / 2), std::floor(y + h / 2), label);
        x = right;
    }
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
}
