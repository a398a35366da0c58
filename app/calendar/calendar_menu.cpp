// The header's view menu of the calendar rooms, and what a side-panel row
// opens: a course or the chores in their editor, and in the dashboard the
// teacher's own calendar or a student's account in the teacher's place.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/pickers/view_picker_shared.h"
#include "app/records/account_io.h"
#include "app/start/safe_path.h"

namespace {

using namespace tavrin::pickers::panel;
using namespace assets::object;
using assets::room::rm_dashboard;

constexpr const char* kRefreshingText = "Can't open student's calendar while refreshing...";
constexpr const char* kBadNameText = "This student's calendar can't be opened: the user name can't be a folder name";
constexpr const char* kMissingText = "The student's calendar could not be opened";

bool Flag(const VXRValue& v) { return Num(v) > 0.5; }

// The user name of row `i` of `accounts`, "" without one.
std::string AccountUser(const VXRValue& accounts, int i) { return Text(Elem(Elem(accounts, i), 3)); }

// The account of row 0 opened, with its picture.
void OpenRowZero(CInstance* self, CInstance* other) {
    KVL_CALL_SCRIPT(sc_load_account);
    KVL_CALL_SCRIPT(sc_load_image);
}

// The teacher's own account opened again after his records were given up
// for a student who is not among the reloaded accounts: the local accounts
// read again with the teacher's row made row 0, as the way back from a
// student's calendar leaves them.
void ReopenTeacher(CInstance* self, CInstance* other, const std::string& teacher) {
    const int k = tavrin::ReloadAccountsForTeacher(self, other, teacher);
    const VXRValue persistent = Controller(self, other);
    if (Live(self, other, persistent)) KVL_FIELD(persistent, view_room) = double(rm_dashboard);
    if (k >= 0) OpenRowZero(self, other);
    KVL_CALL_SCRIPT(sc_notification_text, kMissingText);
}

// A dashboard row: the teacher's own calendar, or the student's account
// opened in the teacher's place.
void OpenStudentRow(CInstance* self, CInstance* other, const VXRValue& record) {
    const std::string user = Text(TAVRIN_FIELD_OR(record, username, ""));
    const std::string teacher = AccountUser(KVL_GLOBAL(accounts).Get(), 0);
    const VXRValue persistent = Controller(self, other);
    if (user == teacher) {
        if (Num(KVL_GLOBAL(view_room_first).Get()) == double(rm_dashboard))
            KVL_GLOBAL(view_room_first) = double(assets::room::rm_month);
        const VXRValue first = KVL_GLOBAL(view_room_first).Get();
        if (Live(self, other, persistent)) KVL_FIELD(persistent, view_room) = first;
        KVL_CALL(room_goto, first);
        return;
    }
    const VXRValue dashboard = KVL_CALL(instance_find, double(ob_dashboard), 0);
    if (Live(self, other, dashboard) && Flag(TAVRIN_FIELD_OR(dashboard, refresh, false))) {
        KVL_CALL_SCRIPT(sc_notification_text, kRefreshingText);
        return;
    }
    // The user name becomes a folder: anything but one plain name touches
    // no file and gives up nothing of the teacher's.
    const std::string slash = Text(KVL_GLOBAL(slash).Get());
    const std::optional<std::string> marker = tavrin::CheckedPath({user, "noaccess.txt"}, slash);
    if (!marker) {
        KVL_CALL_SCRIPT(sc_notification_text, kBadNameText);
        return;
    }
    KVL_GLOBAL(loaded_teacher_username) = teacher.c_str();
    KVL_CALL_SCRIPT(sc_save_ccs);
    KVL_CALL_SCRIPT(sc_save_view);
    KVL_CALL_SCRIPT(sc_save_account);
    for (const double object : {double(ob_persistent_events), double(ob_calendar), double(ob_course)})
        KVL_WITH(object) KVL_CALL(instance_destroy);
    KVL_GLOBAL(accounts) = kvl::Array{};
    if (!Flag(KVL_CALL_SCRIPT(sc_directory_exists, user.c_str()))) {
        // A marker that could not be written leaves no folder: the student
        // can't be among the accounts.
        const VXRValue file = KVL_CALL_SCRIPT(sc_file_text_open_write, marker->c_str());
        if (Num(file, -1) == -1 || !Flag(KVL_CALL(file_text_close, file))) {
            KVL_CALL_SCRIPT(sc_remove_from_list_of_files, marker->c_str());
            ReopenTeacher(self, other, teacher);
            return;
        }
    }
    KVL_CALL_SCRIPT(sc_load_student_accounts_from_file);
    const VXRValue accounts = KVL_GLOBAL(accounts).Get();
    const int k = tavrin::AccountRowOf(accounts, user);
    if (k < 0) {
        ReopenTeacher(self, other, teacher);
        return;
    }
    if (k > 0) KVL_GLOBAL(accounts) = tavrin::WithAccountRowFirst(accounts, k);
    KVL_GLOBAL(loaded_student_from_teacher) = true;
    OpenRowZero(self, other);
}

// A calendar-room row of `panel`: a course or the chores in their editor.
void OpenEditorRow(CInstance* self, CInstance* other, const VXRValue& panel, int row) {
    const VXRValue list = TAVRIN_FIELD_OR(panel, list, VXRValue());
    const VXRValue entry = Elem(list, row), record = Elem(entry, 2);
    if (!Live(self, other, record)) return;
    const VXRValue persistent = Controller(self, other);
    if (!Live(self, other, persistent)) return;
    const double kind = KVL_FIELD(record, object_index).AsReal();
    if (kind == double(ob_course)) {
        const std::string title = Text(KVL_GLOBAL(terminology_course).Get()) + " Editor: " + Text(Elem(entry, 0));
        VXRValue order = kvl::Array{};
        for (int i = 0, k = 0, n = Length(list); i < n; ++i) {
            const VXRValue r = Elem(Elem(list, i), 2);
            if (Live(self, other, r) && KVL_FIELD(r, object_index).AsReal() == double(ob_course)) order(k++) = r;
        }
        KVL_FIELD(persistent, course_id) = record;
        KVL_FIELD(persistent, window_color) = TAVRIN_FIELD_OR(record, color, 0.0);
        KVL_FIELD(persistent, window_title) = title.c_str();
        KVL_FIELD(persistent, load_course_from_temporary) = false;
        KVL_FIELD(persistent, new_course) = false;
        KVL_FIELD(persistent, course_event_expand) = -1.0;
        KVL_FIELD(persistent, list_of_courses_in_order) = order;
        KVL_CALL_SCRIPT(sc_save_courses);
        KVL_CALL_SCRIPT(sc_goto_room_overlay, double(assets::room::rm_course_editor));
    } else if (kind == double(ob_chores)) {
        KVL_FIELD(persistent, window_color) = TAVRIN_FIELD_OR(record, color, 0.0);
        KVL_FIELD(persistent, window_title) = "Chore Editor";
        KVL_CALL_SCRIPT(sc_save_courses);
        KVL_CALL_SCRIPT(sc_goto_room_overlay, double(assets::room::rm_chore_editor));
    }
}

}  // namespace

// On the view picker: the view entries ("Year" too in a wide window), the
// strip's height, spacing and width; the side panel takes the entries over.
KVL_SCRIPT(sc_calendar_menu_setup) {
    KVL_ENTER_SCRIPT();
    const bool year = KVL_BUILTIN(room_width).AsReal() >= Num(KVL_GLOBAL(calendar_view_picker_show_year_room_width).Get());
    KVL_SELF(menu) = year ? kvl::Array{"Day", "Week", "Month", "Year"} : kvl::Array{"Day", "Week", "Month"};
    KVL_SELF(h) = 2 * E();
    KVL_SELF(gap) = M();
    double w = M() * Length(KVL_SELF(menu).Get()) - M() / 2;
    for (const double label : LabelWidths(self, other, KVL_SELF(menu))) w += label;
    KVL_SELF(w) = w;
    KVL_WITH(double(ob_calendar_course_selector)) KVL_CALL(event_user, 2);
    return result;
}

// (row) Opens what side-panel row `row` stands for.
KVL_SCRIPT(sc_ccs_goto) {
    KVL_ENTER_SCRIPT();
    const VXRValue row = KVL_ARG(0);
    KVL_CALL_SCRIPT(sc_show_debug_message, ("Index: " + Text(KVL_CALL(string, row))).c_str());
    const int i = int(Num(row, -1));
    if (KVL_BUILTIN(room).AsReal() == double(rm_dashboard)) {
        const VXRValue panel = KVL_CALL(instance_find, double(ob_calendar_course_selector), 0);
        if (!Live(self, other, panel)) return result;
        const VXRValue record = Elem(Elem(TAVRIN_FIELD_OR(panel, list, VXRValue()), i), 2);
        if (Live(self, other, record)) OpenStudentRow(self, other, record);
        return result;
    }
    std::vector<VXRValue> panels;
    KVL_WITH(double(ob_calendar_course_selector)) panels.push_back(KVL_BUILTIN(id).Get());
    for (const VXRValue& panel : panels) OpenEditorRow(self, other, panel, i);
    return result;
}
