// The side panel's rows and widgets: built with the room (calendars,
// chores, courses and imported calendars, or the dashboard's students),
// rebuilt in the dashboard, its view entries, and what it leaves behind.
#include <string>
#include <vector>

#include "app/code.h"
#include "app/calendar/panel_shared.h"
#include "app/pickers/view_picker_shared.h"
#include "app/records/record_io.h"
#include "app/start/safe_path.h"

namespace {

using namespace tavrin::pickers::panel;
using namespace assets::object;
using assets::room::rm_dashboard;

// Names both the local file under the user's folder and the server copy, so BuildDashboard passes
// the same constant to CheckedPath and to AskServerToRemove.
constexpr const char* kTeacherEvents = "teacher_calendar.events";

// Numbers above 0.5 count as true: 1.0 is true, while 0.0 and 0.5 itself are false.
bool Flag(const VXRValue& v) { return Num(v) > 0.5; }
bool InDashboard(CInstance* self) { return KVL_BUILTIN(room).AsReal() == double(rm_dashboard); }
// Row 0 of `accounts` is the open account. This file reads column 2 as the student flag, column 3
// as the user name and column 4 as the password.
VXRValue Account([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) { return Elem(KVL_GLOBAL(accounts).Get(), 0); }
bool StudentAccount(CInstance* self, CInstance* other) { return Flag(Elem(Account(self, other), 2)); }
bool ViewingStudent([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return Flag(KVL_GLOBAL(loaded_student_from_teacher).Get());
}

// Must run with the panel as self. The record has to stay in column 2, because the widget refresh,
// the Destroy event and Selected() all read it from there. The array is written back at the end so
// that a list which did not exist yet is stored as well.
void AppendRow(CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& name, const VXRValue& record) {
    VXRValue list = TAVRIN_SELF_OR(list, kvl::Array{});
    list(Length(list)) = kvl::Array{name, "", record, 0.0};
    KVL_SELF(list) = list;
}

// The ids of every instance of `object`, in record order.
std::vector<VXRValue> All(CInstance* self, CInstance* other, double object) {
    // Inside KVL_WITH the built-ins belong to the visited instance. Collecting the ids first lets
    // callers loop over the records with self still the panel, which AppendRow needs.
    std::vector<VXRValue> ids;
    KVL_WITH(object) ids.push_back(KVL_BUILTIN(id).Get());
    return ids;
}

// The caller adds the text or image and stores the handle on the panel, since the Step event finds
// its buttons through those fields.
VXRValue PanelButton(CInstance* self, CInstance* other, double x, double y) {
    const VXRValue b = MakeOn(self, other, "la_10", double(ob_button), x, y);
    KVL_FIELD(b, color) = KVL_GLOBAL(accent).Get();
    KVL_FIELD(b, draw_end) = true;
    return b;
}

// One checkbox and one settings button per row.
void MakeRowWidgets(CInstance* self, CInstance* other) {
    // Both arrays run parallel to `list`: entry i of each belongs to row i. The list must
    // therefore be complete before this runs, and a row removed later has to leave all three
    // arrays together, as DeleteImported does.
    VXRValue boxes = kvl::Array{}, settings = kvl::Array{};
    for (int i = 0, n = Length(TAVRIN_SELF_OR(list, kvl::Array{})); i < n; ++i) {
        boxes(i) = MakeOn(self, other, "la_10", double(ob_checkbox));
        settings(i) = MakeOn(self, other, "la_10", double(ob_button));
    }
    KVL_SELF(visible_id) = boxes;
    KVL_SELF(settings_id) = settings;
    // User event 0 is the Other 10 handler below. It reads both arrays from the panel, so they
    // have to be stored before this call.
    KVL_CALL(event_user, 0);
}

// The rows of a calendar room and its two add buttons.
void BuildCalendarRows(CInstance* self, CInstance* other) {
    struct Fixed {
        const char* name;
        VXRValue record;
        double hue;
    };
    const VXRValue chores = KVL_CALL(instance_find, double(ob_chores), 0);
    // The position here is both the row index and the record's `order`: 0 for "No School Events",
    // 1 for "Notes" and 2 for "Chores".
    const Fixed fixed[] = {{"No School Events", KVL_GLOBAL(impactful_id).Get(), 35},
                           {"Notes", KVL_GLOBAL(neutral_id).Get(), 105},
                           {"Chores", chores, 60}};
    for (int i = 0; i < 3; ++i) {
        // The row is added before the record is checked, so a missing record still leaves a
        // labelled row and the three fixed rows keep indices 0 to 2.
        AppendRow(self, other, fixed[i].name, fixed[i].record);
        if (!Live(self, other, fixed[i].record)) continue;
        // The three records share saturation 185 and value 185 and differ only in hue. This is set
        // before sc_load_ccs runs further down.
        KVL_FIELD(fixed[i].record, color) = KVL_CALL(make_color_hsv, fixed[i].hue, 185, 185);
        KVL_FIELD(fixed[i].record, name) = fixed[i].name;
        KVL_FIELD(fixed[i].record, order) = double(i);
    }
    for (const VXRValue& course : All(self, other, double(ob_course)))
        AppendRow(self, other, TAVRIN_FIELD_OR(course, course_name, ""), course);
    for (const VXRValue& calendar : All(self, other, double(ob_calendar)))
        if (Flag(TAVRIN_FIELD_OR(calendar, google, false)))
            AppendRow(self, other, TAVRIN_FIELD_OR(calendar, name, ""), calendar);

    // Teacher here means any open account whose student flag is not set.
    const bool teacher = !StudentAccount(self, other);
    const bool viewing = ViewingStudent(self, other);
    const VXRValue permissions = KVL_GLOBAL(permissions).Get();
    const std::string word = Text(KVL_GLOBAL(terminology_course).Get());
    const VXRValue course = PanelButton(self, other, 0, 0);
    // With the word "Course" a teacher's button reads "Add Course Template" and a student's "Add
    // Course".
    KVL_FIELD(course, text) = ("Add " + word + (teacher ? " Template" : "")).c_str();
    // Disabled only when all three hold: a student account, not opened by a teacher, and entry 0
    // of the permissions unset. A student with entry 0 set to 1 gets a working button.
    KVL_FIELD(course, disabled) = !teacher && !viewing && !Flag(Elem(permissions, 0));
    KVL_SELF(add_course_id) = course;
    const VXRValue calendar = PanelButton(self, other, 0, 0);
    KVL_FIELD(calendar, text) = teacher ? "Add Private Calendar" : "Add Calendar";
    // Entry 7 is also what MayDelete asks for before an imported calendar can be deleted, so one
    // permission covers adding and deleting.
    KVL_FIELD(calendar, disabled) = !teacher && !viewing && !Flag(Elem(permissions, 7));
    KVL_SELF(add_calendar_id) = calendar;

    // Belongs between the rows and the widgets: MakeRowWidgets takes its count from `list` and
    // copies each record's `show` and `color` as they are at that moment.
    KVL_CALL_SCRIPT(sc_load_ccs);
    MakeRowWidgets(self, other);
}

// The dashboard's own calendar of the teacher, when his record is new, and
// the "Add Student" button.
void BuildDashboard(CInstance* self, CInstance* other) {
    // Adds at most the teacher's own row and makes no row widgets. The full list of students, with
    // checkboxes and settings buttons, is built by the Other 11 event.
    const VXRValue account = Account(self, other);
    const std::string user = Text(KVL_CALL(string, Elem(account, 3)));
    bool found = false;
    // The match is on the user name, not on the display name, which Rename can change.
    for (const VXRValue& s : All(self, other, double(ob_student)))
        found = found || Text(TAVRIN_FIELD_OR(s, username, "")) == user;
    if (!found) {
        const VXRValue mine = MakeOn(self, other, "la_9", double(ob_student));
        KVL_FIELD(mine, color) = KVL_GLOBAL(accent).Get();
        KVL_FIELD(mine, name) = "My Calendar";
        KVL_FIELD(mine, username) = Elem(account, 3);
        KVL_FIELD(mine, password) = Elem(account, 4);
        // Marks this student record as the teacher's own, since it shares its object type with the
        // real students.
        KVL_FIELD(mine, teacher) = true;
        AppendRow(self, other, "My Calendar", mine);
        const std::string slash = Text(KVL_GLOBAL(slash).Get());
        // The user name becomes a folder name here. When CheckedPath returns nothing, neither the
        // local file nor the server copy is touched.
        const std::optional<std::string> path = tavrin::CheckedPath({user, kTeacherEvents}, slash);
        // Reached only when the record was just made. The server is asked only if the local file
        // exists, so a later visit that finds the record skips all of this.
        if (path && Flag(KVL_CALL_SCRIPT(sc_file_exists, path->c_str()))) {
            KVL_CALL_SCRIPT(sc_file_delete, path->c_str());
            tavrin::calendar::AskServerToRemove(self, other, kTeacherEvents);
        }
    }
    const VXRValue add = PanelButton(self, other, 0, 0);
    KVL_FIELD(add, text) = "Add Student";
    KVL_FIELD(add, disabled) = StudentAccount(self, other);
    KVL_SELF(add_student_id) = add;
}

}  // namespace

// Every field gets a default before the rows are built, because the builders and the refresh event
// they trigger already read `list` and `item_height`. The button handles start as kNoone, so a
// button that this room does not have simply never reports a press.
KVL_EVENT(ob_calendar_course_selector, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_BUILTIN(x) = 10.0;
    KVL_BUILTIN(y) = 10.0;
    KVL_SELF(w) = 10.0;
    KVL_SELF(h) = 10.0;
    // Needed before the builders run: the Other 10 event derives the size of the row widgets from
    // it.
    KVL_SELF(item_height) = 2 * E();
    KVL_SELF(section_gap) = 10.0;
    const bool teacher = !StudentAccount(self, other);
    // True while a teacher views a student's calendar, and for a teacher in any room but the
    // dashboard. A student in his own calendar gets false.
    KVL_SELF(return_to_dashboard) = ViewingStudent(self, other) || (teacher && !InDashboard(self));
    KVL_SELF(views) = kvl::Array{};
    KVL_SELF(list) = kvl::Array{};
    KVL_SELF(add_course_id) = kNoone;
    KVL_SELF(add_calendar_id) = kNoone;
    KVL_SELF(add_student_id) = kNoone;
    KVL_SELF(visible_id) = kvl::Array{};
    KVL_SELF(settings_id) = kvl::Array{};
    KVL_SELF(mouse_released) = true;
    // Stands for no selected row. RowWidgets stores a row index here, and DeleteImported puts -1
    // back.
    KVL_SELF(selected) = -1.0;
    KVL_SELF(dragging) = false;
    KVL_SELF(y_offset) = 0.0;
    // No surface yet. The Destroy event tests with surface_exists before freeing, so this value
    // passes through it harmlessly.
    KVL_SELF(surface) = -1.0;
    KVL_SELF(surface_total_h) = 0.0;
    KVL_SELF(scrollbar_id) = kNoone;
    KVL_SELF(draw_y_offset) = 0.0;
    KVL_SELF(update) = true;
    KVL_SELF(hover) = false;
    KVL_SELF(object) = kNoone;
    if (InDashboard(self))
        BuildDashboard(self, other);
    else
        BuildCalendarRows(self, other);
    const VXRValue menu = PanelButton(self, other, 20.0, 10.0);
    KVL_FIELD(menu, w) = 2 * E();
    KVL_FIELD(menu, h) = 2 * E();
    KVL_FIELD(menu, image) = true;
    KVL_FIELD(menu, sprite) = double(assets::sprite::sp_menu);
    KVL_SELF(menu_id) = menu;
}

// Each row's checkbox and settings button set from the row's record.
KVL_EVENT(ob_calendar_course_selector, Other, 10) {
    // Runs as user event 0 and only copies values from the records to the widgets, so it can be
    // repeated whenever a record's colour or visibility has changed.
    KVL_ENTER_EVENT();
    const VXRValue list = TAVRIN_SELF_OR(list, kvl::Array{});
    const VXRValue boxes = TAVRIN_SELF_OR(visible_id, kvl::Array{});
    const VXRValue settings = TAVRIN_SELF_OR(settings_id, kvl::Array{});
    // Leaves 10 units of the row height free: an item height of 40 gives widgets of 30 by 30.
    const double side = Num(TAVRIN_SELF_OR(item_height, 0.0)) - 10;
    const VXRValue primary = KVL_GLOBAL(primary), accent = KVL_GLOBAL(accent);
    const double alpha = Num(KVL_GLOBAL(alpha_highlight).Get());
    const VXRValue panel = KVL_BUILTIN(id).Get();
    for (int i = 0, n = Length(list); i < n; ++i) {
        // The list sets the count, and a row without a live checkbox or button is passed over, so
        // the arrays may be shorter than the list.
        const VXRValue record = Elem(Elem(list, i), 2);
        const VXRValue box = Elem(boxes, i), button = Elem(settings, i);
        if (Live(self, other, box)) {
            KVL_FIELD(box, draw_to_surface) = panel;
            KVL_FIELD(box, w) = side;
            KVL_FIELD(box, h) = side;
            // A row whose record is gone, or whose record has no `show` field yet, appears ticked.
            KVL_FIELD(box, value) = Live(self, other, record) ? TAVRIN_FIELD_OR(record, show, true) : VXRValue(true);
            KVL_FIELD(box, color_background) = KVL_CALL(merge_color, primary, accent, alpha);
            KVL_FIELD(box, color_accent) = Live(self, other, record) ? TAVRIN_FIELD_OR(record, color, 0.0) : VXRValue(0.0);
            KVL_FIELD(box, update) = true;
        }
        if (Live(self, other, button)) {
            KVL_FIELD(button, draw_to_surface) = panel;
            KVL_FIELD(button, w) = side;
            KVL_FIELD(button, h) = side;
            KVL_FIELD(button, image) = true;
            KVL_FIELD(button, sprite) = double(assets::sprite::sp_settings);
            KVL_FIELD(button, color) = accent;
            // Three times the highlight share makes the button stand out more than the checkbox:
            // with an alpha of 0.1 the accent is mixed in at 0.1 there and at 0.3 here.
            KVL_FIELD(button, color_background) = KVL_CALL(merge_color, primary, accent, 3 * alpha);
            KVL_FIELD(button, highlight_color) = primary;
        }
    }
}

// The dashboard's rows built again from the student records.
KVL_EVENT(ob_calendar_course_selector, Other, 11) {
    KVL_ENTER_EVENT();
    // The rows of calendar rooms include fixed entries, courses and calendars, which a rebuild
    // from students alone would wipe out.
    if (!InDashboard(self)) return;
    KVL_SELF(list) = kvl::Array{};
    for (const VXRValue& s : All(self, other, double(ob_student))) AppendRow(self, other, TAVRIN_FIELD_OR(s, name, ""), s);
    // Comes after the new rows and before the new widgets, in the same order as in
    // BuildCalendarRows.
    KVL_CALL_SCRIPT(sc_load_ccs);
    KVL_SELF(update) = true;
    // These are still the old widgets. They must be destroyed before MakeRowWidgets overwrites the
    // two arrays, or nothing would hold their ids any more and they would stay in the room.
    const VXRValue boxes = TAVRIN_SELF_OR(visible_id, kvl::Array{});
    const VXRValue settings = TAVRIN_SELF_OR(settings_id, kvl::Array{});
    for (int i = 0, n = Length(boxes); i < n; ++i)
        for (const VXRValue& w : {Elem(boxes, i), Elem(settings, i)})
            if (Live(self, other, w)) KVL_CALL(instance_destroy, w);
    MakeRowWidgets(self, other);
}

// The view entries: the picker's, on a window too narrow for the picker.
KVL_EVENT(ob_calendar_course_selector, Other, 12) {
    KVL_ENTER_EVENT();
    // Starts empty and replaces the old entries as a whole, so on a wide window, or without a
    // picker, the panel ends up with no view entries.
    VXRValue views = kvl::Array{};
    const VXRValue picker = KVL_CALL(instance_find, double(ob_view_picker), 0);
    if (KVL_BUILTIN(room_width).AsReal() < Num(KVL_GLOBAL(calendar_view_picker_show_room_width).Get()) &&
        Live(self, other, picker)) {
        const VXRValue menu = TAVRIN_FIELD_OR(picker, menu, kvl::Array{});
        // Keeps the picker's order. The press handler finds an entry by its index times the item
        // height.
        for (int i = 0, n = Length(menu); i < n; ++i) views(i) = Elem(menu, i);
    }
    KVL_SELF(views) = views;
}

// Leaving the dashboard: each student's place and course files, for the
// course editor's list of students; the surface freed.
KVL_EVENT(ob_calendar_course_selector, Destroy, 0) {
    KVL_ENTER_EVENT();
    if (InDashboard(self)) {
        const VXRValue list = TAVRIN_SELF_OR(list, kvl::Array{});
        const std::string slash = Text(KVL_GLOBAL(slash).Get());
        for (int i = 0, n = Length(list); i < n; ++i) {
            const VXRValue record = Elem(Elem(list, i), 2);
            if (!Live(self, other, record)) break;
            // The row position at the time of leaving becomes the student's `order`.
            KVL_FIELD(record, order) = double(i);
            VXRValue courses = kvl::Array{};
            const std::string user = Text(TAVRIN_FIELD_OR(record, username, ""));
            // The user name is used as a directory name, so it has to pass as a single path part
            // before the disk is asked about it.
            if (tavrin::IsSafePathPart(user) && Flag(KVL_CALL_SCRIPT(sc_directory_exists, user.c_str()))) {
                const VXRValue files = KVL_CALL_SCRIPT(sc_load_ccs_files, user.c_str());
                for (int j = 0, k = 0, m = Length(files); j < m; ++j) {
                    const std::string file = Text(Elem(files, j));
                    // Cuts everything up to the last separator: with "/" as the separator,
                    // "ann/ab12.course" becomes "ab12.course". A name without a separator is kept
                    // whole.
                    const std::string name = file.substr(file.rfind(slash) == std::string::npos
                                                             ? 0
                                                             : file.rfind(slash) + slash.size());
                    // `k` advances only for accepted files, so `courses` has no gaps even when
                    // other files lie between them.
                    if (name.size() >= 7 && name.ends_with(".course")) courses(k++) = name.c_str();
                }
            }
            // Also stored when nothing was found, so an old list never outlives the files it
            // named.
            KVL_FIELD(record, courses) = courses;
        }
    }
    // Runs in every room, not just the dashboard. Surfaces are not released along with the
    // instance that made them, so this one is freed by hand.
    if (KVL_CALL(surface_exists, TAVRIN_SELF_OR(surface, -1.0))) KVL_CALL(surface_free, KVL_SELF(surface));
}

// The game's end: the rows' order, colours and visibility kept.
KVL_EVENT(ob_calendar_course_selector, Other, 3) {
    KVL_ENTER_EVENT();
    KVL_CALL_SCRIPT(sc_save_ccs);
}
