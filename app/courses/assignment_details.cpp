// ob_course_event_details, the month view's assignment details pop-up: one
// planned assignment (a month assignment item set in its active_event) with
// its name, description, expected time, mark weight and task checklist,
// and an edit button that opens the course editor at it. It opens at the
// pointer, below its item and inside the month grid, is joined to the item
// by a connector, and closes on a press outside it, on its close box, at
// day rollover or when a tick leaves its assignment off the month.
//
//  A1. The completion date, time and grade fields are made with the other
//      widgets and deactivated at once while the checklist's done_all is
//      false (nothing sets it): they neither show nor count as existing,
//      and columns 6, 7 and 9 of the row stay as they are.
//  A2. The edit button is greyed out only for a student on their own
//      account without the course-editing permission (permissions[1]), as
//      every other student gate is; a teacher can always edit.
//  A3. An item destroyed while the pop-up is open and not replaced by a
//      tick closes it as a close would: its widgets do not stay behind.
#include <algorithm>
#include <string>

#include "app/code.h"
#include "app/pickers/time_picker.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/views/views_shared.h"
#include "app/widgets/item_popup.h"
#include "app/widgets/popup_state.h"
#include "app/windows/window_rules.h"

namespace {

using namespace tavrin::views;
using namespace tavrin::widgets;
using namespace assets::object;

#define POPUP_NUM(name) Num(TAVRIN_SELF_OR(name, 0.0))
double E([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return Num(KVL_GLOBAL(event_height_max).Get());
}
double Mid([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return Num(KVL_GLOBAL(height_mid).Get());
}

VXRValue Item(CInstance* self, [[maybe_unused]] CInstance* other) { return TAVRIN_SELF_OR(active_event, kNoone); }
VXRValue CourseOf(CInstance* self, CInstance* other) { return TAVRIN_FIELD_OR(Item(self, other), course, kNoone); }
// The shown assignment's row of its course.
VXRValue RowOf(CInstance* self, CInstance* other) {
    const VXRValue course = CourseOf(self, other);
    if (!Live(self, other, course)) return VXRValue();
    return Elem(TAVRIN_FIELD_OR(course, course_content, kNoone),
                int(Num(TAVRIN_FIELD_OR(Item(self, other), course_item, -1.0), -1)));
}

ItemBox ItemPlace(CInstance* self, CInstance* other) {
    const VXRValue course = CourseOf(self, other);
    return MonthItemBox(self, other, Live(self, other, course) ? Num(TAVRIN_FIELD_OR(course, event_height, 0.0)) : 0);
}

// The widgets' ids all noone.
void NoWidgets(CInstance* self) {
    KVL_SELF(tasks_id) = kNoone;
    KVL_SELF(completed_date_id) = kNoone;
    KVL_SELF(completed_time_id) = kNoone;
    KVL_SELF(grade_id) = kNoone;
    KVL_SELF(edit_id) = kNoone;
}

// A completion field counts as existing (it is not while deactivated).
bool FieldExists(CInstance* self, CInstance* other, const VXRValue& id) { return Live(self, other, id); }

// A widget made at the pop-up's corner plus its offsets.
VXRValue MakeAt(CInstance* self, CInstance* other, double object, double dx, double dy) {
    return KVL_CALL(instance_create_layer, KVL_BUILTIN(x).AsReal() + dx, KVL_BUILTIN(y).AsReal() + dy, "la_12", object);
}

// Builds the pop-up's widgets for its item, which just opened it.
void Build(CInstance* self, CInstance* other) {
    const double e = E(self, other), w = POPUP_NUM(w);
    const VXRValue course = CourseOf(self, other), row = RowOf(self, other);
    const VXRValue colour = TAVRIN_FIELD_OR(course, color, 0.0);
    KVL_SELF(open) = true;
    const std::string description = "Description: " + tavrin::windows::Text(KVL_CALL(string, Elem(row, 1)));
    KVL_SELF(description) = description.c_str();
    KVL_CALL_SCRIPT(sc_text_multiline, description.c_str(), w - 10, true);
    const double descriptionH = Length(TAVRIN_SELF_OR(line, kNoone)) * e;
    KVL_SELF(description_h) = descriptionH;
    double r = 4 * e + descriptionH + 10;

    KVL_SELF(tasks_id_offset_x) = 5.0;
    KVL_SELF(tasks_id_offset_y) = r;
    const VXRValue tasks = MakeAt(self, other, double(ob_course_event_details_list_of_tasks), 5, r);
    KVL_SELF(tasks_id) = tasks;
    const VXRValue texts = Elem(row, 10), flags = Elem(row, 5);
    KVL_WITH(tasks) {
        KVL_SELF(w) = w - 10 - 20;
        KVL_SELF(ds_list_string) = texts;
        KVL_SELF(ds_progress_string) = flags;
        KVL_CALL(event_user, 2);
        KVL_CALL(event_user, 1);
    }
    r += Num(TAVRIN_FIELD_OR(tasks, h, 0.0));

    const double dateX = w / 2 - Num(KVL_CALL(string_width, "MMM 00, 0000")) - 5;
    KVL_SELF(completed_date_id_offset_x) = dateX;
    KVL_SELF(completed_date_id_offset_y) = r;
    const VXRValue date = MakeAt(self, other, double(ob_date_picker), dateX, r);
    KVL_SELF(completed_date_id) = date;
    const VXRValue done = Elem(row, 6);
    KVL_WITH(date) {
        if (Num(done, -1) != -1) KVL_SELF(date) = done;
        KVL_SELF(date_min) = TAVRIN_FIELD_OR(course, course_start, 0.0);
        KVL_SELF(date_max) = TAVRIN_FIELD_OR(course, course_end, 0.0);
        KVL_SELF(color_accent) = colour;
    }
    KVL_SELF(completed_time_id_offset_x) = w / 2 + 5;
    KVL_SELF(completed_time_id_offset_y) = r;
    const VXRValue time = MakeAt(self, other, double(ob_time_picker), w / 2 + 5, r);
    KVL_SELF(completed_time_id) = time;
    tavrin::pickers::LoadTime(time, Num(Elem(row, 7)));
    KVL_FIELD(time, color_accent) = colour;
    r += e;
    const double gradeX = 10 + Num(KVL_CALL(string_width, "Grade: "));
    KVL_SELF(grade_id_offset_x) = gradeX;
    KVL_SELF(grade_id_offset_y) = r;
    const VXRValue grade = MakeAt(self, other, double(ob_counter), gradeX, r);
    KVL_SELF(grade_id) = grade;
    const VXRValue mark = Elem(row, 9);
    KVL_WITH(grade) {
        KVL_SELF(number) = mark;
        KVL_SELF(number_min) = 0.0;
        KVL_SELF(number_max) = 100.0;
        KVL_SELF(color_accent) = colour;
        KVL_SELF(percent) = true;
    }

    const VXRValue edit = KVL_CALL(instance_create_layer, 0, 0, "la_12", double(ob_button));
    KVL_SELF(edit_id) = edit;
    const bool greyed = tavrin::views::StudentOnOwn(self, other) && !tavrin::views::Permission(self, other, 1);  // A2
    KVL_WITH(edit) {
        KVL_SELF(w) = e;
        KVL_SELF(h) = e;
        KVL_SELF(image) = true;
        KVL_SELF(sprite) = double(assets::sprite::sp_edit);
        KVL_SELF(color) = colour;
        KVL_SELF(disabled) = greyed;
    }
    if (!Flag(TAVRIN_FIELD_OR(tasks, done_all, false)))  // A1
        for (const VXRValue& field : {date, time, grade}) KVL_CALL(instance_deactivate_object, field);
    KVL_CALL(event_user, 3);
    KVL_BUILTIN_AT(alarm, 0) = 1.0;
}

// The edit button's press: the course editor opened at the assignment, over
// a picture of the month, with the side panel's courses in its order.
void OpenEditor(CInstance* self, CInstance* other) {
    const VXRValue edit = TAVRIN_SELF_OR(edit_id, kNoone);
    if (!Live(self, other, edit) || !Flag(TAVRIN_FIELD_OR(edit, pressed, false))) return;
    KVL_FIELD(edit, pressed) = false;
    if (Flag(TAVRIN_FIELD_OR(edit, disabled, false))) return;
    const VXRValue item = Item(self, other), course = CourseOf(self, other);
    const VXRValue row = TAVRIN_FIELD_OR(item, course_item, -1.0);
    KVL_WITH(double(ob_persistent)) {
        KVL_SELF(course_id) = course;
        KVL_SELF(window_color) = TAVRIN_FIELD_OR(course, color, 0.0);
        KVL_SELF(window_title) = TAVRIN_FIELD_OR(course, course_name, "");
        KVL_SELF(load_course_from_temporary) = false;
        KVL_SELF(new_course) = false;
        KVL_SELF(course_event_expand) = row;
        KVL_SELF(list_of_courses_in_order) = kvl::Array{};
    }
    VXRValue rows;
    KVL_WITH(double(ob_calendar_course_selector)) {
        rows = TAVRIN_SELF_OR(list, kNoone);
        break;
    }
    for (int i = 0, n = Length(rows); i < n; ++i) {
        const VXRValue record = Elem(Elem(rows, i), 2);
        if (!Live(self, other, record) || Num(TAVRIN_FIELD_OR(record, object_index, -1.0), -1) != double(ob_course))
            continue;
        KVL_WITH(double(ob_persistent)) KVL_CALL(array_push, KVL_SELF(list_of_courses_in_order), record);
    }
    KVL_CALL_SCRIPT(sc_save_courses);
    KVL_CALL_SCRIPT(sc_goto_room_overlay, double(assets::room::rm_course_editor));
}

}  // namespace

KVL_EVENT(ob_course_event_details, Create, 0) {
    KVL_ENTER_EVENT();
    const double e = E(self, other), hInitial = Mid(self, other) + 3 * e + 5;
    KVL_SELF(w) = 23 * e;
    KVL_SELF(h_initial) = hInitial;
    KVL_SELF(h) = hInitial;
    KVL_SELF(active_event) = kNoone;
    NoWidgets(self);
    KVL_SELF(description) = "";
    KVL_SELF(line) = kvl::Array{};
    KVL_SELF(line_links) = kvl::Array{};
    KVL_SELF(description_h) = 0.0;
    KVL_SELF(offset_after_date) = 0.0;
    KVL_SELF(object) = kNoone;
    KVL_SELF(object_window) = -1.0;
    ClosedPopupState(self);
}

// The height reserve, the build of a just-opened pop-up and the edit button.
KVL_EVENT(ob_course_event_details, Step, 0) {
    KVL_ENTER_EVENT();
    if (!PopupItemExists(self, other)) {
        KVL_SELF(offset_after_date) = 0.0;
        if (Flag(TAVRIN_SELF_OR(open, false))) {  // A3
            KVL_SELF(active_event) = kNoone;
            KVL_CALL(event_user, 0);
        }
        return;
    }
    // While the completion date field is deactivated no height is reserved.
    const VXRValue date = TAVRIN_SELF_OR(completed_date_id, kNoone);
    double reserve = 0;
    if (FieldExists(self, other, date)) {
        const VXRValue time = TAVRIN_SELF_OR(completed_time_id, kNoone);
        reserve = E(self, other);
        if (Num(TAVRIN_FIELD_OR(date, mode, 0.0)) == 1)
            reserve += Num(TAVRIN_FIELD_OR(date, h_gap, 0.0)) + Num(TAVRIN_FIELD_OR(date, h, 0.0));
        else if (FieldExists(self, other, time) && Num(TAVRIN_FIELD_OR(time, mode, 0.0)) > 0)
            reserve += Num(TAVRIN_FIELD_OR(time, h_gap, 0.0)) + Num(TAVRIN_FIELD_OR(time, h, 0.0));
    }
    if (reserve != POPUP_NUM(offset_after_date)) {
        KVL_SELF(offset_after_date) = reserve;
        KVL_CALL(event_user, 3);
        KVL_CALL(event_user, 1);
    }
    // Only an assignment item of a course record is shown.
    if (!Live(self, other, TAVRIN_SELF_OR(tasks_id, kNoone)) && RowOf(self, other).Kind() == VALUE_ARRAY)
        Build(self, other);
    OpenEditor(self, other);
}

// A step after the build: no higher than the item's bottom, inside the grid.
KVL_EVENT(ob_course_event_details, Alarm, 0) {
    KVL_ENTER_EVENT();
    if (!PopupItemExists(self, other)) return;
    const ItemBox item = ItemPlace(self, other);
    const GridBox g = MonthGrid(self, other);
    KVL_BUILTIN(y) = ClampTo(std::max(KVL_BUILTIN(y).AsReal(), item.bottom), g.y, g.y + g.h - POPUP_NUM(h));
    KVL_CALL(event_user, 3);
}

// A global left press outside the pop-up closes it.
KVL_EVENT(ob_course_event_details, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (!PopupItemExists(self, other)) return;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    if (!Within(KVL_BUILTIN(mouse_x).AsReal(), KVL_BUILTIN(mouse_y).AsReal(), x, y, x + POPUP_NUM(w), y + POPUP_NUM(h)))
        ClosePopup(self, other);
}

// A click on the close box closes it.
KVL_EVENT(ob_course_event_details, Other, 21) {
    KVL_ENTER_EVENT();
    if (PopupItemExists(self, other) && Flag(TAVRIN_SELF_OR(open, false)) && PointerOnCloseBox(self, other))
        ClosePopup(self, other);
}

KVL_EVENT(ob_course_event_details, Other, 23) {
    KVL_ENTER_EVENT();
    if (PopupItemExists(self, other)) StartTitleDrag(self, other);
}

KVL_EVENT(ob_course_event_details, Other, 24) {
    KVL_ENTER_EVENT();
    if (!Flag(TAVRIN_SELF_OR(dragging, false))) return;
    KVL_SELF(h) = POPUP_NUM(h_initial) + POPUP_NUM(offset_after_date);
    FollowTitleDrag(self, other);
    KVL_CALL(event_user, 3);
    KVL_CALL(event_user, 1);
}

KVL_EVENT(ob_course_event_details, Other, 25) {
    KVL_ENTER_EVENT();
    KVL_SELF(dragging) = false;
}

// Teardown: the widgets destroyed (a deactivated field activated first),
// the closed state, and the courses saved.
KVL_EVENT(ob_course_event_details, Other, 10) {
    KVL_ENTER_EVENT();
    KVL_WITH(double(ob_persistent)) KVL_SELF(ban_create_new_event) = true;
    KVL_WITH(TAVRIN_SELF_OR(tasks_id, kNoone)) KVL_CALL(instance_destroy);
    for (const VXRValue& field : {TAVRIN_SELF_OR(completed_date_id, kNoone), TAVRIN_SELF_OR(completed_time_id, kNoone),
                                  TAVRIN_SELF_OR(grade_id, kNoone)}) {
        if (!tavrin::IsIndexValue(field) || field.AsReal() < 0) continue;
        if (!FieldExists(self, other, field)) KVL_CALL(instance_activate_object, field);
        KVL_WITH(field) KVL_CALL(instance_destroy);
    }
    KVL_WITH(TAVRIN_SELF_OR(edit_id, kNoone)) KVL_CALL(instance_destroy);
    NoWidgets(self);
    KVL_SELF(h) = POPUP_NUM(h_initial);
    KVL_SELF(draw_connector) = false;
    KVL_SELF(open) = false;
    KVL_CALL_SCRIPT(sc_save_courses);
}

// The connector to the item.
KVL_EVENT(ob_course_event_details, Other, 11) {
    KVL_ENTER_EVENT();
    if (PopupItemExists(self, other)) JoinToItem(self, other, ItemPlace(self, other));
}

// Layout: the height with the description and the checklist, inside the
// grid, and the widgets moved along.
KVL_EVENT(ob_course_event_details, Other, 13) {
    KVL_ENTER_EVENT();
    const double e = E(self, other);
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, kNoone);
    const bool list = Live(self, other, tasks);
    const VXRValue date = TAVRIN_SELF_OR(completed_date_id, kNoone);
    const bool dated = FieldExists(self, other, date);
    const double reserve = POPUP_NUM(offset_after_date);
    double h =
        POPUP_NUM(h_initial) + reserve + (list ? Num(TAVRIN_FIELD_OR(tasks, h, 0.0)) : 0) + POPUP_NUM(description_h);
    if (dated) h += e + (reserve > e ? e : 0);
    KVL_SELF(h) = h;
    const GridBox g = MonthGrid(self, other);
    KVL_BUILTIN(x) = ClampTo(KVL_BUILTIN(x).AsReal(), g.x, g.x + g.w - POPUP_NUM(w));
    KVL_BUILTIN(y) = ClampTo(KVL_BUILTIN(y).AsReal(), g.y, g.y + g.h - h);
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    if (list) PlaceChecklist(self, other, tasks, x + POPUP_NUM(tasks_id_offset_x), y + POPUP_NUM(tasks_id_offset_y));
    const auto place = [&](const VXRValue& field, double dx, double dy) {
        if (!FieldExists(self, other, field)) return;
        KVL_FIELD(field, x) = x + dx;
        KVL_FIELD(field, y) = y + dy;
    };
    place(date, POPUP_NUM(completed_date_id_offset_x), POPUP_NUM(completed_date_id_offset_y));
    place(TAVRIN_SELF_OR(completed_time_id, kNoone), POPUP_NUM(completed_time_id_offset_x),
          POPUP_NUM(completed_time_id_offset_y));
    place(TAVRIN_SELF_OR(grade_id, kNoone), POPUP_NUM(grade_id_offset_x),
          POPUP_NUM(grade_id_offset_y) + (reserve > e ? reserve : 0));
    place(TAVRIN_SELF_OR(edit_id, kNoone), POPUP_NUM(w) - e - 5, Mid(self, other) + 5);
}
