// The full window's click (user event 11 of ob_window): the close box and
// Cancel leave without saving (the settings window first puts back what
// its step applied at once), OK commits what the room's window holds and
// leaves: the settings, the course and chore editors, a new student asked
// of the server, and new public calendars whose feeds start downloading.
// Leaving is going back to the main room last shown.
#include <cmath>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/records/account_files.h"
#include "app/records/record_io.h"
#include "app/windows/question_bodies.h"
#include "app/windows/window_shared.h"

void tavrin::windows::Statement(CInstance* self, CInstance* other, const char* title, const char* text) {
    const VXRValue dialog =
        KVL_CALL(instance_create_layer, 0, 0, "la_11", double(assets::object::ob_window_statement));
    KVL_WITH(dialog) {
        KVL_SELF(title) = title;
        KVL_SELF(text) = text;
    }
}

namespace {

using namespace tavrin::windows;
using namespace assets::object;

#define SELFID(name) VXRValue(TAVRIN_SELF_OR(name, kNoone))

// The calendar view opened next plans again.
void MarkForReplanning(CInstance* self, CInstance* other) {
    KVL_WITH(double(ob_persistent_events)) KVL_SELF(uninitiated) = true;
}

void Leave(CInstance* self, CInstance* other) {
    KVL_CALL(room_goto, TAVRIN_FIELD_OR(double(ob_persistent), view_room, double(assets::room::rm_month)));
}

bool Pressed(CInstance* self, CInstance* other, const VXRValue& button) {
    return Live(self, other, button) && Num(TAVRIN_FIELD_OR(button, pressed, false)) > 0.5;
}

double ValueOf(CInstance* self, CInstance* other, const VXRValue& id) {
    return Live(self, other, id) ? Num(TAVRIN_FIELD_OR(id, value, false)) : 0;
}

double Minutes(CInstance* self, CInstance* other, const VXRValue& picker) {
    return Live(self, other, picker) ? PickerMinutesOf(picker) : 0;
}

// The settings window closed unsaved: what the step applied at once goes
// back to its value at opening.
void RestoreSettings(CInstance* self, CInstance* other) {
    KVL_GLOBAL(grade_ranges) = TAVRIN_SELF_OR(grade_ranges, KVL_GLOBAL(grade_ranges).Get());
    KVL_GLOBAL(dark_mode) = TAVRIN_SELF_OR(dark_mode, KVL_GLOBAL(dark_mode).Get());
    KVL_GLOBAL(accent) = TAVRIN_SELF_OR(accent_at_opening, KVL_GLOBAL(accent).Get());
    KVL_GLOBAL(school_start_time_default) =
        TAVRIN_SELF_OR(school_start_at_opening, KVL_GLOBAL(school_start_time_default).Get());
    KVL_GLOBAL(school_end_time_default) =
        TAVRIN_SELF_OR(school_end_at_opening, KVL_GLOBAL(school_end_time_default).Get());
    const VXRValue color = TAVRIN_SELF_OR(window_color_at_opening, kNoone);
    if (Num(color, kNoone) != kNoone) KVL_FIELD(double(ob_persistent), window_color) = color;
    KVL_CALL_SCRIPT(sc_dark_mode);
}

// A curve editor's path as the points [x, y] in path order.
VXRValue CurveOf(CInstance* self, CInstance* other, const VXRValue& editor) {
    VXRValue curve = 0.0;
    if (!Live(self, other, editor)) return curve;
    const VXRValue path = KVL_FIELD(editor, path);
    const int n = int(Num(KVL_CALL(path_get_number, path)));
    for (int i = 0; i < n; ++i)
        curve(i) = kvl::Array{KVL_CALL(path_get_point_x, path, i), KVL_CALL(path_get_point_y, path, i)};
    return curve;
}

void CommitSettings(CInstance* self, CInstance* other) {
    // Every page's controls are read, the pages not shown as well.
    KVL_CALL(instance_activate_all);
    const VXRValue picker = SELFID(accent_color_id);
    if (Live(self, other, picker))
        KVL_GLOBAL(accent) = KVL_CALL(make_color_hsv, KVL_FIELD(picker, hue), KVL_FIELD(picker, saturation),
                                      KVL_FIELD(picker, value));
    const VXRValue font = SELFID(font_size_id);
    if (Live(self, other, font)) KVL_GLOBAL(font_size) = KVL_FIELD(font, number).Get();
    KVL_CALL_SCRIPT(sc_fonts_set);
    KVL_GLOBAL(gamify) = ValueOf(self, other, SELFID(gamify_id)) > 0.5;
    KVL_GLOBAL(dark_mode) = ValueOf(self, other, SELFID(dark_mode_id)) > 0.5;
    KVL_GLOBAL(terminology_course) = TAVRIN_SELF_OR(terminology_course, KVL_GLOBAL(terminology_course).Get());
    const VXRValue days = SELFID(weekday_id);
    if (Live(self, other, days)) {
        const VXRValue boxes = KVL_FIELD(days, boxes);
        for (int i = 0; i < 7; ++i) KVL_GLOBAL(weekday_off_default)[i] = !(Num(Elem(Elem(boxes, i), 0)) > 0.5);
    }
    KVL_GLOBAL(school_start_time_default) = Minutes(self, other, SELFID(school_start_time_id));
    KVL_GLOBAL(school_end_time_default) = Minutes(self, other, SELFID(school_end_time_id));
    const VXRValue slot = SELFID(min_time_slot_id);
    if (Live(self, other, slot)) KVL_GLOBAL(min_time_slot) = KVL_FIELD(slot, number).Get();
    std::vector<BreakRow> rows;
    for (int i = 0; i < 3; ++i) {
        const VXRValue duration = Elem(SELFID(break_duration_id), i);
        rows.push_back({ValueOf(self, other, Elem(SELFID(break_enabled_id), i)) > 0.5,
                        Minutes(self, other, Elem(SELFID(break_start_time_id), i)),
                        Live(self, other, duration) ? Num(KVL_FIELD(duration, number).Get()) : 0});
    }
    KVL_GLOBAL(breaks) = kvl::Array{};
    int k = 0;
    for (const double v : StoredBreaks(rows)) KVL_GLOBAL(breaks)[k++] = v;
    KVL_GLOBAL(skew_year) = CurveOf(self, other, SELFID(skew_path_year_id));
    KVL_GLOBAL(skew_course) = CurveOf(self, other, SELFID(skew_path_course_id));
    KVL_GLOBAL(skew_week) = CurveOf(self, other, SELFID(skew_path_week_id));
    const VXRValue panel = TAVRIN_FIELD_OR(double(ob_persistent), temp_list_of_ccs_ordered, 0.0);
    const VXRValue share = SELFID(share_calendar_ids);
    for (int i = 0, n = Length(panel); i < n; ++i) {
        const VXRValue record = Elem(panel[i], 2);
        if (Live(self, other, record) && Live(self, other, Elem(share, i)))
            KVL_FIELD(record, share) = ValueOf(self, other, Elem(share, i)) > 0.5;
    }
    const VXRValue permissions = SELFID(permissions_id);
    KVL_GLOBAL(permissions) = kvl::Array{};
    for (int i = 0, n = Length(permissions); i < n; ++i)
        KVL_GLOBAL(permissions)[i] = ValueOf(self, other, permissions[i]) > 0.5;
    KVL_CALL_SCRIPT(sc_save_preferences);
    MarkForReplanning(self, other);
}

// Every course editor commits its working list.
void CommitEditors(CInstance* self, CInstance* other) {
    KVL_WITH(double(ob_course_editor)) KVL_CALL(event_user, 0);
}

// The course window: the generator's state written (or its text written
// back as it was), then the editor commits.
void CommitCourse(CInstance* self, CInstance* other) {
    const VXRValue picker = KVL_CALL(instance_find, double(ob_view_picker), 0);
    if (Live(self, other, picker) && Num(TAVRIN_FIELD_OR(picker, selection, 0.0)) == 1) {
        KVL_CALL_SCRIPT(sc_save_assignment_generator, true);
    } else {
        const double persistent = double(ob_persistent);
        const VXRValue course = TAVRIN_FIELD_OR(persistent, course_id, kNoone);
        const std::string id =
            Live(self, other, course) ? Text(KVL_CALL(string, TAVRIN_FIELD_OR(course, unique_id, ""))) : "";
        const std::optional<std::string> path =
            IsSafeFileStem(id) ? tavrin::AccountFile(self, other, id + ".ag") : std::nullopt;
        if (path) {
            // The file's own text when nothing was loaded: a damaged file is
            // kept aside first (and the course goes on without a state), one
            // that is there unread is not written.
            std::optional<std::string> text =
                Text(KVL_CALL(string, TAVRIN_FIELD_OR(persistent, loaded_assignment_generator, "")));
            if (text->empty()) text = tavrin::ReadForRewrite(self, other, *path, tavrin::GeneratorStateDecodes);
            if (text) {
                tavrin::WriteWholeFile(self, other, *path, *text);
                tavrin::QueueUpload(self, other, id + ".ag");
            }
        }
    }
    if (!KVL_CALL(instance_exists, double(ob_course_editor)))
        KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_course_editor));
    CommitEditors(self, other);
}

// ---- Add Student --------------------------------------------------------------

void CommitAddStudent(CInstance* self, CInstance* other) {
    const VXRValue email = SELFID(email_id);
    const std::string typed = Live(self, other, email) ? Text(KVL_CALL(string, KVL_FIELD(email, text_actual))) : "";
    const VXRValue account = Elem(KVL_GLOBAL(accounts), 0);
    const std::string teacher = Text(KVL_CALL(string, Elem(account, 3)));
    const std::string name =
        StudentName(typed, bool(KVL_CALL_SCRIPT(sc_valid_email, typed.c_str())), teacher);
    if (name.empty()) {
        Statement(self, other, "Add Student",
                  typed.empty() ? "Please provide an email address or username" : "The email or username is invalid");
        return;
    }
    const std::string lower = Text(KVL_CALL(string_lower, name.c_str()));
    const VXRValue welcome = SELFID(welcome_id);
    const std::string message = Live(self, other, welcome) ? Text(KVL_CALL(string, KVL_FIELD(welcome, text))) : "";
    const bool noEmail = ValueOf(self, other, SELFID(email_to_student_suppress_id)) > 0.5;
    if (PostToServer(self, other, kStudentsEndpoint,
                     CreateStudentBody(lower, teacher, Text(KVL_CALL(string, Elem(account, 4))), message, noEmail)) < 0)
        Statement(self, other, "Add Student", tavrin::NoServerText("Adding a student").c_str());
}

// ---- Add Calendars ------------------------------------------------------------

bool CalendarPresent(CInstance* self, CInstance* other, const std::string& id) {
    bool found = false;
    KVL_WITH(double(ob_calendar)) {
        if (Text(KVL_CALL(string, TAVRIN_SELF_OR(unique_id, ""))) == id) found = true;
    }
    return found;
}

// A new iCal calendar record whose feed starts downloading into the save
// area; its slot in the download list is its index among the iCal records.
void AddCalendar(CInstance* self, CInstance* other, const std::string& id, const std::string& feed) {
    const std::optional<std::string> file = tavrin::AccountFile(self, other, id + "_new.ics");
    if (!file) return;
    const int n = int(Num(KVL_CALL_SCRIPT(sc_array_length, KVL_GLOBAL(google_id))));
    const VXRValue record = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_calendar));
    KVL_GLOBAL(google_id)[n] = record;
    const VXRValue color = KVL_CALL(make_color_hsv, KVL_CALL(random_range, 0, 255), 185, 185);
    KVL_WITH(record) {
        KVL_SELF(unique_id) = id.c_str();
        KVL_SELF(google) = true;
        KVL_SELF(color) = color;
    }
    const VXRValue request = KVL_CALL(http_get_file, feed.c_str(), file->c_str());
    KVL_WITH(double(ob_persistent_events)) KVL_SELF(file)[n] = request;
}

void CommitAddCalendars(CInstance* self, CInstance* other) {
    const tavrin::Settings& settings = tavrin::CurrentSettings();
    KVL_WITH(double(ob_persistent_events)) KVL_SELF(file) = 0.0;
    const VXRValue field = SELFID(google_ical_id);
    if (Live(self, other, field)) {
        const std::string t = RepairedAddress(Text(KVL_CALL(string, KVL_FIELD(field, text_actual))));
        KVL_FIELD(field, text_actual) = t.c_str();
        const std::optional<std::string> id =
            settings.Online() ? GoogleCalendarId(t, settings.publicFeedHost) : std::nullopt;
        if (id && !CalendarPresent(self, other, *id)) AddCalendar(self, other, *id, t);
    }
    const VXRValue viewer = KVL_CALL(instance_find, double(ob_data_viewer), 0);
    const VXRValue grid = Live(self, other, viewer) ? TAVRIN_FIELD_OR(viewer, ds_grid_library, -1.0) : VXRValue(-1.0);
    if (settings.Online() && Num(grid, -1) != -1) {
        const VXRValue picked = TAVRIN_FIELD_OR(viewer, selection_id_text, "");
        const int rows = int(Num(KVL_CALL(ds_grid_height, grid)));
        for (int i = 0; i < rows; ++i) {
            const VXRValue cell = KVL_CALL(ds_grid_get, grid, 2, i);
            if (!bool(KVL_CALL(is_string, cell)) || Text(cell) != Text(KVL_CALL(string, picked))) continue;
            const std::string g = Text(cell);
            const std::optional<std::string> id = ListedCalendarId(g, Text(KVL_CALL(string, KVL_GLOBAL(slash))));
            if (id && !CalendarPresent(self, other, *id))
                AddCalendar(self, other, *id, tavrin::ServerAddress(settings, "/php//calendars/") + g);
            break;
        }
    }
    KVL_CALL_SCRIPT(sc_save_icals);
    MarkForReplanning(self, other);
}

}  // namespace

KVL_EVENT(ob_window, Other, 21) {
    KVL_ENTER_EVENT();
    const int room = int(KVL_BUILTIN(room).AsReal());
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = Num(KVL_SELF(w).Get());
    const double bar = Num(KVL_SELF(header_h).Get());
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    const auto cancel = [&] {
        if (room == kRoomCourseEditor && Num(TAVRIN_FIELD_OR(double(ob_persistent), new_course, false)) > 0.5)
            KVL_CALL_SCRIPT(sc_delete_course);
        if (room == kRoomSettings) RestoreSettings(self, other);
        Leave(self, other);
    };
    if (x + w - bar <= mx && mx <= x + w && y <= my && my <= y + bar) {
        cancel();
        return;
    }
    if (room == kRoomAbout) return;
    const VXRValue first = SELFID(button_0), second = SELFID(button_1);
    if (Pressed(self, other, first)) {
        KVL_FIELD(first, pressed) = false;
        switch (room) {
            case kRoomAddCalendars:
                CommitAddCalendars(self, other);
                Leave(self, other);
                break;
            case kRoomAddStudent: CommitAddStudent(self, other); break;
            case kRoomAccount:
                Leave(self, other);
                break;
            case kRoomChoreEditor:
                CommitEditors(self, other);
                Leave(self, other);
                break;
            case kRoomCourseEditor:
                CommitCourse(self, other);
                Leave(self, other);
                break;
            case kRoomSettings:
                CommitSettings(self, other);
                Leave(self, other);
                break;
            default: break;  // the catch-up list and the print preview
        }
    } else if (Pressed(self, other, second) && room != kRoomPrint) {
        cancel();
    }
}

// The address rule of a typed e-mail address.
KVL_SCRIPT(sc_valid_email) {
    KVL_ENTER_SCRIPT();
    result = ValidEmail(Text(KVL_CALL(string, KVL_ARG(0))));
    return result;
}
