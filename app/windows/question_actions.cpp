// The question dialog's answer (its user event 0): the action of the
// question when its first button was clicked, then the dialog goes. The
// import, generate and delete questions hand over to their areas' scripts;
// the publish, shift and remove-published questions of the course editor,
// the update download and the student deletion are done here. Server posts
// go only to the configured host, with the key from the settings; bodies
// holding a password are never logged.
#include <string>
#include <string_view>

#include "app/accounts/account_scripts.h"
#include "app/code.h"
#include "app/settings/settings.h"
#include "app/start/server_requests.h"
#include "app/widgets/widget_protocol.h"
#include "app/windows/dialog_geometry.h"
#include "app/windows/question_bodies.h"
#include "app/windows/window_shared.h"
#include "runtime/script/value/string.h"

namespace {

using namespace assets::object;
using tavrin::widgets::FieldOr;

constexpr double kNoone = -4;

std::string Text(const VXRValue& v) {
    const char* text = RValueText(&v);
    return text ? std::string(text) : std::string();
}

bool Live(CInstance* self, CInstance* other, const VXRValue& v) {
    return v.AsReal() != kNoone && bool(KVL_CALL(instance_exists, v));
}

// The days of the shift field.
double ShiftOf(CInstance* self, CInstance* other, const VXRValue& field) {
    return tavrin::windows::ShiftDays(Text(KVL_CALL(string, KVL_FIELD(field, text_actual))));
}

// Every dated item, the first and the last date of the edited course move
// by the field's days; the items are built again.
void ShiftDates(CInstance* self, CInstance* other, double days) {
    const double picker = ob_view_picker;
    KVL_WITH(double(ob_course_editor)) {
        const VXRValue list = KVL_SELF(list);
        const VXRValue widgets = FieldOr(KVL_SELF(list_of_objects), VXRValue(kvl::Array{}));
        for (int i = 0, n = list.Kind() == VALUE_ARRAY ? list.ArrayLength() : 0; i < n; ++i) {
            const double due = KVL_SELF(list)[i][3].Get().AsReal();
            if (due == -1) continue;
            KVL_SELF(list)[i][3] = due + days;
            if (widgets.Kind() == VALUE_ARRAY && i < widgets.ArrayLength())
                KVL_FIELD(KVL_SELF(list_of_objects)[i][4].Get(), date) = due + days;
        }
        KVL_SELF(course_start) = KVL_SELF(course_start).AsReal() + days;
        KVL_SELF(course_end) = KVL_SELF(course_end).AsReal() + days;
        KVL_FIELD(KVL_FIELD(picker, course_start_id), date) = KVL_SELF(course_start);
        KVL_FIELD(KVL_FIELD(picker, course_end_id), date) = KVL_SELF(course_end);
        KVL_CALL(event_user, 3);
    }
}

// The text of a file of the open account's folder, line after line; ""
// when it cannot be read.
std::string ReadCourseFile(CInstance* self, CInstance* other, const std::string& path) {
    std::string content;
    const VXRValue file = KVL_CALL(file_text_open_read, path.c_str());
    if (file.AsReal() < 0) return content;
    while (!bool(KVL_CALL(file_text_eof, file))) content += Text(KVL_CALL(file_text_readln, file));
    KVL_CALL(file_text_close, file);
    return content;
}

// The edited course goes to the library, saved first. Offline nothing is
// saved or sent, and the user is told that publishing needs the server.
void Publish(CInstance* self, CInstance* other) {
    if (!tavrin::CurrentSettings().Online()) {
        const std::string word = Text(KVL_CALL(string_lower, KVL_CALL(string, KVL_GLOBAL(terminology_course))));
        tavrin::windows::Statement(self, other, ("Publish " + word).c_str(),
                                   tavrin::NoServerText("Publishing to the " + word + " library").c_str());
        return;
    }
    KVL_WITH(double(ob_course_editor)) KVL_CALL(event_user, 0);
    const VXRValue account = KVL_GLOBAL(accounts)[0];
    const std::string owner = Text(KVL_CALL(string, account[3]));
    const std::string uploader = bool(KVL_GLOBAL(loaded_student_from_teacher))
                                     ? Text(KVL_CALL(string, KVL_GLOBAL(loaded_teacher_username)))
                                     : owner;
    const double persistent = ob_persistent;
    const std::string id = Text(KVL_CALL(string, KVL_FIELD(KVL_FIELD(persistent, course_id), unique_id)));
    const std::string folder = owner + Text(KVL_CALL(string, KVL_GLOBAL(slash)));
    const std::string content = ReadCourseFile(self, other, folder + id + ".course");
    std::string generator = Text(KVL_CALL(string, KVL_FIELD(persistent, loaded_assignment_generator)));
    if (generator.empty()) {
        const std::string agPath = folder + id + ".ag";
        if (bool(KVL_CALL_SCRIPT_INDEX(sc_file_exists, agPath.c_str()))) {
            const VXRValue file = KVL_CALL(file_text_open_read, agPath.c_str());
            if (file.AsReal() >= 0) {
                generator = Text(KVL_CALL(file_text_read_string, file));
                KVL_CALL(file_text_close, file);
            }
        }
    }
    const double editor = ob_course_editor;
    const std::string name = Text(KVL_CALL(string, KVL_FIELD(editor, course_name)));
    const std::string description = Text(KVL_CALL(string, KVL_FIELD(editor, course_description)));
    tavrin::windows::PostToServer(self, other, tavrin::windows::kLibraryEndpoint,
         tavrin::windows::UploadCourseBody({id, name, description, uploader, content, generator}));
}

// The selected published course leaves the library and the table.
void RemovePublished(CInstance* self, CInstance* other) {
    const double viewer = ob_data_viewer;
    if (!KVL_CALL(instance_exists, viewer)) return;
    const VXRValue fileName = KVL_FIELD(viewer, selection_id_text);
    const VXRValue grid = KVL_FIELD(viewer, ds_grid_library);
    const double width = KVL_CALL(ds_grid_width, grid).AsReal(), height = KVL_CALL(ds_grid_height, grid).AsReal();
    const double row = KVL_CALL(ds_grid_value_y, grid, 3, 0, 3, height - 1, fileName).AsReal();
    if (row >= 0) {
        if (row + 1 <= height - 1)
            KVL_CALL(ds_grid_set_grid_region, grid, grid, 0, row + 1, width - 1, height - 1, 0, row);
        KVL_CALL(ds_grid_resize, grid, width, height - 1);
        KVL_FIELD(KVL_FIELD(viewer, search_id), change) = true;
    }
    KVL_WITH(double(ob_course_preview)) {
        KVL_SELF(library_download) = "";
        KVL_SELF(list) = 0.0;
        KVL_SELF(dropdown) = 0.0;
        KVL_SELF(update) = true;
    }
    KVL_FIELD(KVL_FIELD(double(ob_view_picker), delete_button_id), disabled) = true;
    const std::string file = Text(KVL_CALL(string, fileName));
    tavrin::windows::PostToServer(self, other, tavrin::windows::kLibraryEndpoint, tavrin::windows::DeleteCourseBody(file));
    const double persistent = ob_persistent;
    if (file == Text(KVL_CALL(string, KVL_FIELD(KVL_FIELD(persistent, course_id), unique_id))) + ".course")
        KVL_FIELD(persistent, is_in_library) = false;
}

// The student of the stored side-panel row is removed on the server and
// here; the list is saved and the room built again.
void DeleteStudent(CInstance* self, CInstance* other) {
    const int row = KVL_SELF(selected_temp).AsInt32();
    const double panel = ob_calendar_course_selector;
    const VXRValue list = KVL_FIELD(panel, list);
    if (row < 0 || row >= list.ArrayLength()) return;
    const VXRValue student = KVL_FIELD(panel, list)[row][2].Get();
    const VXRValue account = KVL_GLOBAL(accounts)[0];
    tavrin::windows::PostToServer(self, other, tavrin::windows::kStudentsEndpoint,
         tavrin::windows::RemoveStudentBody(Text(KVL_CALL(string, account[3])), Text(KVL_CALL(string, account[4])),
                                            Text(KVL_CALL(string, KVL_FIELD(student, username))),
                                            Text(KVL_CALL(string, KVL_FIELD(student, password)))));
    if (KVL_CALL(instance_exists, student)) KVL_CALL(instance_destroy, student);
    KVL_CALL(array_delete, list, row, 1);
    KVL_CALL_SCRIPT_INDEX(sc_save_ccs);
    KVL_CALL(room_restart);
}

}  // namespace

KVL_EVENT(ob_window_question, Other, 10) {
    KVL_ENTER_EVENT();
    const VXRValue first = KVL_SELF(button_0);
    const bool yes = Live(self, other, first) && bool(KVL_FIELD(first, pressed));
    const std::string type = Text(KVL_SELF(type));
    if (type == "import_course") {
        if (yes) KVL_CALL_SCRIPT_INDEX(sc_button_import_course);
    } else if (type == "generate_assignments") {
        if (yes) KVL_CALL_SCRIPT_INDEX(sc_button_generate_assignmnets);
    } else if (KVL_BUILTIN(room).AsReal() == double(assets::room::rm_course_editor)) {
        const double picker = ob_view_picker;
        const double selection =
            KVL_CALL(instance_exists, picker) ? FieldOr(KVL_FIELD(picker, selection), -1).AsReal() : -1;
        if (selection == 0) {
            const VXRValue publish = FieldOr(KVL_FIELD(picker, publish_button_id), kNoone);
            const VXRValue field = FieldOr(KVL_SELF(shift_amount_id), kNoone);
            if (Live(self, other, publish) && bool(KVL_FIELD(publish, pressed))) {
                KVL_FIELD(publish, pressed) = false;
                if (yes) Publish(self, other);
            } else if (type == "shift_course") {
                const std::string text =
                    Live(self, other, field) ? Text(KVL_CALL(string, KVL_FIELD(field, text_actual))) : "";
                if (yes && !text.empty() && text != "-") ShiftDates(self, other, ShiftOf(self, other, field));
            } else if (type == "delete_course") {
                if (yes) KVL_CALL_SCRIPT_INDEX(sc_delete_course);
            }
        } else if (selection == 2) {
            if (yes) RemovePublished(self, other);
        }
    } else if (type == "update") {
        // Only a plain https address is handed to the browser: anything
        // else opens nothing and the program goes on.
        if (yes) {
            const VXRValue address = KVL_CALL(string, KVL_GLOBAL(update_server_file));
            if (tavrin::IsOfferableUpdateAddress(Text(address)))
                KVL_CALL(url_open_ext, address, "_blank");
            else
                KVL_CALL(show_debug_message, "Tavrin update: the address is not a plain https address; not opened");
        }
    } else if (type == "delete student") {
        if (yes) DeleteStudent(self, other);
    } else if (type == "forget_account") {
        if (yes) tavrin::accounts::ForgetOpenAccount(self, other);
    }
    KVL_CALL(instance_destroy);
}
