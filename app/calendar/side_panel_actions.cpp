// The side panel every frame and at every press of the left button: the
// menu button that shows or hides it, the rows' settings buttons and
// visibility checkboxes, the add buttons and the view entries at its top.
#include <optional>
#include <string>

#include "app/code.h"
#include "app/menus/icon_bar.h"
#include "app/calendar/panel_shared.h"
#include "app/pickers/view_picker_rules.h"
#include "app/pickers/view_picker_shared.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin::pickers::panel;
using namespace assets::object;
using namespace assets::room;
using tavrin::pickers::ViewPress;
using tavrin::pickers::ViewRoom;

bool Flag(const VXRValue& v) { return Num(v) > 0.5; }
double Room(CInstance* self) { return KVL_BUILTIN(room).AsReal(); }

// A button or checkbox of the panel, when it exists.
std::optional<VXRValue> Widget(CInstance* self, CInstance* other, const VXRValue& id) {
    // The index test comes first, so a value that is no instance index never reaches Live. Callers
    // can pass kNoone or an absent array element and get nothing back.
    if (!tavrin::IsIndexValue(id) || !Live(self, other, id)) return std::nullopt;
    return id;
}
// Takes the widget's flag `pressed` (true once per click).
bool TakePressed(CInstance* self, CInstance* other, const VXRValue& id) {
    const std::optional<VXRValue> w = Widget(self, other, id);
    if (!w || !Flag(TAVRIN_FIELD_OR(*w, pressed, false))) return false;
    // Clearing the flag is what makes one click count once. Without it the next Step would see the
    // same press again and, for the menu button, toggle the panel back.
    KVL_FIELD(*w, pressed) = false;
    return true;
}

bool StudentAccount() {
    return Flag(Elem(Elem(KVL_GLOBAL(accounts).Get(), 0), 2));
}
// Entries are positions in `permissions`; this file asks only for entry 9, the right to show and
// hide rows.
bool Permitted(int entry) {
    return Flag(Elem(KVL_GLOBAL(permissions).Get(), entry));
}

// The views redrawn after row `record` was shown or hidden.
void RefreshViews(CInstance* self, CInstance* other, const VXRValue& record) {
    // Courses take a shorter path than other rows: their change always goes through sc_ai_change,
    // and only the day and week view is also marked for redrawing here.
    const bool course = KVL_FIELD(record, object_index).AsReal() == double(ob_course);
    const double room = Room(self);
    if (course) {
        KVL_CALL_SCRIPT(sc_ai_change, false, false);
        if (room != double(rm_day_week)) return;
        KVL_WITH(double(ob_days_top)) KVL_SELF(update) = true;
        KVL_WITH(double(ob_days_bottom)) {
            KVL_SELF(update) = true;
            // Sets alarm 0 of the lower day area to fire in two steps, in addition to the redraw
            // asked for now.
            KVL_BUILTIN_AT(alarm, 0) = 2.0;
        }
        return;
    }
    tavrin::calendar::ReplanView(self, other);
}

}  // namespace

// Stands outside the unnamed namespace because the row pop-up calls it too, after deleting an
// imported calendar. It acts on the current room alone and does nothing in a room that is none of
// the four below.
void tavrin::calendar::ReplanView(CInstance* self, CInstance* other) {
    const double room = Room(self);
    if (room == double(rm_day_week)) {
        KVL_WITH(double(ob_days_top)) KVL_SELF(update) = true;
        KVL_WITH(double(ob_days_bottom)) KVL_SELF(update) = true;
        // Sent after both areas are marked for redrawing and before sc_ai_change.
        KVL_WITH(double(ob_days_top)) KVL_CALL(event_user, 0);
        KVL_CALL_SCRIPT(sc_ai_change, false, false);
    } else if (room == double(rm_month)) {
        KVL_WITH(double(ob_month)) {
            // Resets the month's `show_more` before its user event 0 runs below, so that event
            // already finds -1.
            KVL_SELF(show_more) = -1.0;
            // The inner KVL_WITH switches to the open day windows for this one call; the next line
            // is again about the month itself.
            KVL_WITH(double(ob_month_day_window)) KVL_CALL(event_user, 0);
            KVL_SELF(update) = true;
            KVL_CALL(event_user, 0);
        }
        KVL_CALL_SCRIPT(sc_ai_change, false, false);
    } else if (room == double(rm_year)) {
        KVL_WITH(double(ob_year)) KVL_SELF(update) = true;
        KVL_CALL_SCRIPT(sc_ai_change, false, false);
    } else if (room == double(rm_dashboard)) {
        // The dashboard only gets its own user event 0; sc_ai_change is left to the calendar
        // views.
        KVL_WITH(double(ob_dashboard)) KVL_CALL(event_user, 0);
    }
}

namespace {

// The settings button and the checkbox of the topmost row that reports one.
void RowWidgets(CInstance* self, CInstance* other) {
    // The three arrays share one index: settings button i and checkbox i belong to row i of the
    // list.
    const VXRValue list = TAVRIN_SELF_OR(list, kvl::Array{});
    const VXRValue settings = TAVRIN_SELF_OR(settings_id, kvl::Array{});
    const VXRValue boxes = TAVRIN_SELF_OR(visible_id, kvl::Array{});
    for (int i = 0, n = Length(settings); i < n; ++i) {
        if (!TakePressed(self, other, Elem(settings, i))) continue;
        // Has to be set before the pop-up is created or refreshed, because the pop-up's code
        // learns its row from this field through Selected().
        KVL_SELF(selected) = double(i);
        // An open pop-up is reused, so pressing another row's settings button moves it to that row
        // instead of adding a second one.
        VXRValue popup = KVL_CALL(instance_find, double(ob_calendar_course_selector_settings), 0);
        // The pop-up stands just above the panel's own layer: made later on that
        // layer it would be drawn first, under the panel's band and surface.
        if (!Live(self, other, popup))
            popup = KVL_CALL(instance_create_depth, KVL_BUILTIN(mouse_x).AsReal(), KVL_BUILTIN(mouse_y).AsReal(),
                             KVL_CALL(layer_get_depth, "la_10").AsReal() - 1,
                             double(ob_calendar_course_selector_settings));
        // The new and the reused pop-up get the same event, so both are set up for the row just
        // selected.
        KVL_WITH(popup) KVL_CALL(event_user, 0);
        // One settings press is handled per step. A report from a lower row keeps its flag and is
        // taken in a later step.
        break;
    }
    // A teacher may always change visibility, a student only with permission 9 or while a teacher
    // has his calendar open.
    const bool may = !StudentAccount() || Permitted(9) ||
                     Flag(KVL_GLOBAL(loaded_student_from_teacher).Get());
    for (int i = 0, n = Length(boxes); i < n; ++i) {
        const std::optional<VXRValue> box = Widget(self, other, Elem(boxes, i));
        if (!box || !Flag(TAVRIN_FIELD_OR(*box, change, false))) continue;
        KVL_FIELD(*box, change) = false;
        if (!may) {
            // No lasting effect: the tick goes back at once.
            KVL_FIELD(*box, value) = !Flag(TAVRIN_FIELD_OR(*box, value, false));
            // Goes on to the next row instead of stopping, so every refused tick is put back
            // within the same step.
            continue;
        }
        const VXRValue record = Elem(Elem(list, i), 2);
        if (Live(self, other, record)) {
            // The record takes the checkbox's value before saving and refreshing, since both are
            // meant to work with the new state.
            KVL_FIELD(record, show) = Flag(TAVRIN_FIELD_OR(*box, value, false));
            KVL_CALL_SCRIPT(sc_save_ccs);
            RefreshViews(self, other, record);
        }
        break;
    }
}

// The course records among the rows, in row order.
VXRValue CoursesInOrder(CInstance* self, CInstance* other) {
    // For rows "Notes", "Chores", course A, course B the result is [A, B]: other kinds of record
    // and dead ones are left out without leaving gaps.
    const VXRValue list = TAVRIN_SELF_OR(list, kvl::Array{});
    VXRValue order = kvl::Array{};
    for (int i = 0, k = 0, n = Length(list); i < n; ++i) {
        const VXRValue r = Elem(Elem(list, i), 2);
        if (Live(self, other, r) && KVL_FIELD(r, object_index).AsReal() == double(ob_course)) order(k++) = r;
    }
    return order;
}

// The overlay window `room` opened under `title` in the accent colour.
void OpenWindow(CInstance* self, CInstance* other, const VXRValue& persistent, const char* title, double room) {
    // Colour and title go to the persistent controller before the room is opened, so they are
    // already in place when the overlay appears.
    KVL_FIELD(persistent, window_color) = KVL_GLOBAL(accent).Get();
    KVL_FIELD(persistent, window_title) = title;
    // What is saved depends on the window: sc_save_ccs before adding a student, sc_save_courses
    // before any other. Either way it happens before the room changes.
    if (room == double(rm_add_student))
        KVL_CALL_SCRIPT(sc_save_ccs);
    else
        KVL_CALL_SCRIPT(sc_save_courses);
    KVL_CALL_SCRIPT(sc_goto_room_overlay, room);
}

void AddButtons(CInstance* self, CInstance* other) {
    const VXRValue persistent = Controller(self, other);
    // Without the controller no press is taken, so the buttons keep their flags until it exists.
    if (!Live(self, other, persistent)) return;
    if (Room(self) == double(rm_dashboard)) {
        if (TakePressed(self, other, TAVRIN_SELF_OR(add_student_id, kNoone)))
            OpenWindow(self, other, persistent, "Add Student", double(rm_add_student));
        // In the dashboard only "Add Student" is served; the course and calendar buttons belong to
        // the calendar rooms.
        return;
    }
    if (TakePressed(self, other, TAVRIN_SELF_OR(add_course_id, kNoone))) {
        const VXRValue course = MakeOn(self, other, "la_9", double(ob_course));
        // The record is made here, before the editor opens, and this field is how the editor is
        // told which course it works on.
        KVL_FIELD(persistent, course_id) = course;
        // The text of the date can be the same for two courses made shortly after each other; the
        // random number up to 1000000 is added to tell them apart.
        const std::string id = Text(KVL_CALL(string, KVL_CALL(date_current_datetime))) +
                               Text(KVL_CALL(string, KVL_CALL(random, 1000000)));
        KVL_FIELD(course, unique_id) = id.c_str();
        const std::string word = Text(KVL_GLOBAL(terminology_course).Get());
        // The word "Course" gives the title "Course Editor: (New course)".
        const std::string title = word + " Editor: (New " + Text(KVL_CALL(string_lower, word.c_str())) + ")";
        KVL_FIELD(persistent, window_color) = TAVRIN_FIELD_OR(course, color, 0.0);
        KVL_FIELD(persistent, window_title) = title.c_str();
        KVL_FIELD(persistent, load_course_from_temporary) = false;
        KVL_FIELD(persistent, new_course) = true;
        // Holds the courses that have a row. The one just created has none yet, so it is not in
        // this list.
        KVL_FIELD(persistent, list_of_courses_in_order) = CoursesInOrder(self, other);
        KVL_CALL_SCRIPT(sc_save_courses);
        KVL_CALL_SCRIPT(sc_goto_room_overlay, double(rm_course_editor));
    }
    if (TakePressed(self, other, TAVRIN_SELF_OR(add_calendar_id, kNoone)))
        OpenWindow(self, other, persistent, "Add Calendars", double(rm_add_calendars));
}

// A calendar row is labelled with its record's name as it is now: an added
// iCal calendar has its name only once its feed has been read.
void FollowCalendarNames(CInstance* self, CInstance* other) {
    const VXRValue list = TAVRIN_SELF_OR(list, kvl::Array{});
    for (int i = 0, n = Length(list); i < n; ++i) {
        const VXRValue row = Elem(list, i), record = Elem(row, 2);
        // Only calendar records are followed. Course and student rows keep the label they were
        // given when the row was built or renamed.
        if (!Live(self, other, record) || KVL_FIELD(record, object_index).AsReal() != double(ob_calendar)) continue;
        const VXRValue name = TAVRIN_FIELD_OR(record, name, "");
        // This runs every step, so an unchanged name must stop here; otherwise the panel would be
        // marked for redrawing on each frame.
        if (Text(name) == Text(Elem(row, 0))) continue;
        KVL_SELF(list)[i][0] = name;
        KVL_SELF(update) = true;
    }
}

// Gives nothing in rooms without a calendar view, such as the dashboard, and ViewPress receives
// that as no current view.
std::optional<ViewRoom> Shown(CInstance* self) {
    const double r = Room(self);
    if (r == double(rm_day_week)) return ViewRoom::kDayWeek;
    if (r == double(rm_month)) return ViewRoom::kMonth;
    if (r == double(rm_year)) return ViewRoom::kYear;
    return std::nullopt;
}

}  // namespace

KVL_EVENT(ob_calendar_course_selector, Step, 0) {
    KVL_ENTER_EVENT();
    // Records that the left button is up; nothing in this event sets it back to false.
    if (!Flag(KVL_CALL(mouse_check_button, mb_left))) KVL_SELF(mouse_released) = true;
    // Read before the menu press is handled, so the toggle below is the opposite of what was
    // visible at the start of the step.
    const bool shown = Flag(KVL_GLOBAL(calendar_course_selector_show).Get());
    const VXRValue menuButton = TAVRIN_SELF_OR(menu_id, kNoone);
    if (TakePressed(self, other, menuButton)) {
        KVL_GLOBAL(calendar_course_selector_show) = !shown;
        // Called after the flag has changed, so the layout is worked out for the panel's new
        // state.
        KVL_CALL_SCRIPT(sc_rm_arrange_objects);
    }
    if (const std::optional<VXRValue> b = Widget(self, other, menuButton)) {
        const VXRValue primary = KVL_GLOBAL(primary);
        // The global is read again instead of using `shown`, so the button takes its highlight in
        // the same step as the toggle.
        KVL_FIELD(*b, color_background) =
            Flag(KVL_GLOBAL(calendar_course_selector_show).Get())
                ? KVL_CALL(merge_color, primary, KVL_GLOBAL(accent), KVL_GLOBAL(alpha_highlight))
                : primary;
    }
    // Settings buttons and checkboxes are served only while sc_mouse reports true. The add buttons
    // and the calendar names below are handled in every step.
    if (Flag(KVL_CALL_SCRIPT(sc_mouse))) {
        KVL_SELF(hover) = true;
        RowWidgets(self, other);
    }
    AddButtons(self, other);
    FollowCalendarNames(self, other);
}

// A press anywhere: beside the panel on a narrow window it closes the panel;
// on a view entry it opens that view.
KVL_EVENT(ob_calendar_course_selector, Mouse, 53) {
    KVL_ENTER_EVENT();
    const double mx = tavrin::widgets::MouseX(self), my = tavrin::widgets::MouseY(self);
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double width = Num(KVL_GLOBAL(ob_calendar_course_selector_width).Get());
    // The band reaches 5 units past the panel on both sides: with x = 10 and a width of 200 it
    // runs from 5 to 215. A press above E() or below the content's bottom counts as outside.
    const bool inBand = mx >= x - 5 && mx <= x + width + 5 && my >= E() && my <= tavrin::menus::ContentBottom(self, other);
    if (!inBand && Flag(KVL_GLOBAL(calendar_course_selector_show).Get()) &&
        KVL_BUILTIN(room_width).AsReal() < Num(KVL_GLOBAL(calendar_course_selector_show_room_width).Get())) {
        if (const std::optional<VXRValue> b = Widget(self, other, TAVRIN_SELF_OR(menu_id, kNoone)))
            KVL_FIELD(*b, pressed) = true;
    }
    const VXRValue views = TAVRIN_SELF_OR(views, kvl::Array{});
    const VXRValue picker = KVL_CALL(instance_find, double(ob_view_picker), 0);
    const VXRValue persistent = Controller(self, other);
    if (!Live(self, other, picker) || !Live(self, other, persistent)) return;
    const double w = Num(TAVRIN_SELF_OR(w, 0.0)), ih = Num(TAVRIN_SELF_OR(item_height, 0.0));
    // Follows the drawn offset, so the entries are hit where they currently appear after
    // scrolling.
    const double top = y + Num(TAVRIN_SELF_OR(draw_y_offset, 0.0));
    for (int i = 0, n = Length(views); i < n; ++i) {
        // With a top of 100 and an item height of 40, entry 2 starts at 180 and ends at 220.
        const double t = top + i * ih;
        if (mx < x || mx > x + w || my < t || my > t + ih) continue;
        const std::optional<tavrin::pickers::ViewTarget> target =
            ViewPress(Text(Elem(views, i)), Shown(self), Num(TAVRIN_FIELD_OR(persistent, days, 7.0), 7));
        if (!target) continue;
        const bool days = target->room == ViewRoom::kDayWeek;
        KVL_FIELD(persistent, view_room) =
            days ? double(rm_day_week) : target->room == ViewRoom::kYear ? double(rm_year) : double(rm_month);
        // Month and year leave the stored days alone, so the last day or week setting is still
        // there on returning to that view.
        if (days) KVL_FIELD(persistent, days) = target->days;
        // The picker is notified once the controller holds the new view and days, and before the
        // room change is requested.
        KVL_WITH(picker) KVL_CALL(event_user, 0);
        KVL_CALL(room_goto, KVL_FIELD(persistent, view_room));
    }
}
