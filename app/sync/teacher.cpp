// A teacher and his students' accounts: the way back from a student's
// calendar to the teacher's own account, and the course editor's publish
// button, and two course files compared.
#include <string>

#include "app/code.h"
#include "app/pickers/view_picker_shared.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/start/safe_path.h"
#include "app/sync/course_compare.h"

namespace {

using namespace assets;
using tavrin::TextOf;

}  // namespace

// The teacher leaves the student's account he has open: the student's
// files are saved and closed, the day view's course items go, the local
// accounts are read again with the teacher's row first, and one step later
// (alarm 11) his account opens in the dashboard.
KVL_SCRIPT(sc_return_to_teacher) {
    KVL_ENTER_SCRIPT();
    const std::string teacher = TextOf(KVL_CALL(string, KVL_GLOBAL(loaded_teacher_username)));
    const VXRValue persistent = KVL_CALL(instance_find, double(object::ob_persistent), 0);
    const bool controller = tavrin::IsLiveInstance(self, other, persistent);
    if (controller) KVL_FIELD(persistent, list_of_tasks_to_get_back_on_track_first_time) = true;
    KVL_CALL_SCRIPT(sc_close_account_now);
    if (controller) KVL_FIELD(persistent, view_room) = double(room::rm_dashboard);
    for (const int items : {object::ob_day_course_event, object::ob_day_course_event_partial})
        KVL_WITH(double(items)) KVL_CALL(instance_destroy);
    KVL_CALL(room_goto, double(room::rm_dashboard));
    tavrin::ReloadAccountsForTeacher(self, other, teacher);
    if (controller) KVL_WITH(persistent) KVL_BUILTIN_AT(alarm, 11) = 1.0;
    return result;
}

// The publish button's text and width, in the course editor's "Edit" tab.
KVL_SCRIPT(sc_publish_course_button_update) {
    KVL_ENTER_SCRIPT();
    using namespace tavrin::pickers;
    using namespace tavrin::pickers::panel;
    const VXRValue panel = KVL_CALL(instance_find, double(object::ob_view_picker), 0);
    if (!Live(self, other, panel) || Num(TAVRIN_FIELD_OR(panel, selection, -1.0)) != 0) return result;
    const VXRValue button = TAVRIN_FIELD_OR(panel, publish_button_id, kNoone);
    if (!Live(self, other, button)) return result;
    const bool published = Num(CONTROLLER_OR(is_in_library, false)) > 0.5;
    const std::string text = (published ? "Update published " : "Publish ") + CourseWordLower(self, other);
    KVL_FIELD(button, text) = text.c_str();
    KVL_FIELD(button, w) = ButtonTextWidth(self, other, text.c_str()) + E();
    ArrangeWindows(self, other);
    return result;
}

// (path a, path b) of the save area: "" when the two course files hold the
// same course, else the categories that differ (course_compare.h).
KVL_SCRIPT(sc_courses_are_identical) {
    KVL_ENTER_SCRIPT();
    const std::string slash = TextOf(KVL_CALL(string, KVL_GLOBAL(slash)));
    std::string texts[2];
    for (int i = 0; i < 2; ++i) {
        const std::string path = TextOf(KVL_CALL(string, KVL_ARG(i)));
        if (!tavrin::IsSafePath(path, slash) || !bool(KVL_CALL_SCRIPT(sc_file_exists, path.c_str())))
            KVL_RETURN("Differences are unknown:");
        texts[i] = tavrin::ReadFirstLine(self, other, path);
    }
    KVL_RETURN(tavrin::sync::CourseDifferences(texts[0], texts[1]).c_str());
}
