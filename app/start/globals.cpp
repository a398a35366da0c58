// The global settings initialiser: the create event of ob_globals gives every
// setting and table of the planner its default, in a fixed order, and then
// removes its own instance. It runs in the first room and again whenever an
// account is opened; the application-wide globals (accounts, the file index,
// dark mode, side-panel visibility, upload bookkeeping, teacher view and
// student wizard) are set only when they do not exist yet, so a later run
// keeps them, and the one chores record is created only when none exists.
#include "app/code.h"
#include "app/settings/settings.h"
#include "app/start/bit_sets.h"
#include "app/start/day.h"
#include "app/start/fonts.h"
#include "app/start/palette.h"

namespace {

// Whether the global `name` has been set by an earlier run.
bool GlobalExists(CInstance* self, CInstance* other, const char* name) {
    return bool(::kvl::CallBuiltin(self, other, kvlf_variable_global_exists, name));
}

// A script array of texts.
VXRValue TextArray(std::initializer_list<const char*> texts) {
    VXRValue array = kvl::Array{};
    int i = 0;
    for (const char* t : texts) array(i++) = VXRValue(t);
    return array;
}

}  // namespace

KVL_EVENT(ob_globals, Create, 0) {
    KVL_ENTER_EVENT();
    const tavrin::Settings& settings = tavrin::CurrentSettings();

    // Platform and build.
    KVL_GLOBAL(slash) = "/";
    KVL_GLOBAL(not_a_browser) = 1.0;
    KVL_GLOBAL(not_a_virtual_keyboard) = true;
    KVL_CALL(http_set_request_crossorigin, "use-credentials");
    KVL_GLOBAL(file_get_object) = double(noone);
    KVL_GLOBAL(view_room_first) = double(assets::room::rm_month);
    KVL_CALL(randomize);
    KVL_GLOBAL(u60_zeros) = VXRValue(int64_t(tavrin::kU60Zeros));
    KVL_GLOBAL(u60_ones) = VXRValue(int64_t(tavrin::kU60Ones));

    // The texts of an empty list, of one empty task and of one unticked task.
    {
        const VXRValue list = KVL_CALL(ds_list_create);
        KVL_GLOBAL(blank_ds_list_string) = KVL_CALL(ds_list_write, list);
        KVL_CALL(ds_list_add, list, "");
        KVL_GLOBAL(one_blank_entry_ds_list_string) = KVL_CALL(ds_list_write, list);
        KVL_CALL(ds_list_replace, list, 0, false);
        KVL_GLOBAL(one_false_entry_ds_list_string) = KVL_CALL(ds_list_write, list);
        KVL_CALL(ds_list_destroy, list);
    }

    KVL_GLOBAL(os_name) = "macosx";
    KVL_GLOBAL(client_id) = VXRValue(settings.clientId.c_str());

    // Updates, sync and uploads.
    KVL_GLOBAL(pending_teachers) = 0.0;
    KVL_GLOBAL(version) = 202661.0;
    KVL_GLOBAL(version_changes) =
        "Bug fixes, added Bible reading to sequential text in the generate tab of the course editor, added chores.";
    KVL_GLOBAL(update_server_file) = "";
    KVL_GLOBAL(ban_uploads) = false;
    KVL_GLOBAL(download_account_url) = "";
    KVL_GLOBAL(message_to_get_back_on_track) =
        "The following assignments are past their due date and have not been marked as completed yet. If you have "
        "finished them please check them off now.";
    if (!GlobalExists(self, other, "files_outdated_on_server"))
        KVL_GLOBAL(files_outdated_on_server) = KVL_CALL(ds_list_create);
    if (!GlobalExists(self, other, "loaded_student_from_teacher")) {
        KVL_GLOBAL(loaded_student_from_teacher) = false;
        KVL_GLOBAL(loaded_teacher_username) = "";
    }

    // The file index, loaded from its file on the first run only; a later
    // run keeps it as it is.
    if (!GlobalExists(self, other, "list_of_files")) {
        KVL_GLOBAL(list_of_files) = kvl::Array{};
        KVL_CALL_SCRIPT(sc_get_list_of_files);
    }
    KVL_GLOBAL(list_of_files_matching_search) = kvl::Array{};
    KVL_GLOBAL(list_of_files_matching_search_index) = 0.0;
    KVL_GLOBAL(show_update_result) = false;

    // Fonts and layout.
    KVL_GLOBAL(font_size) = double(tavrin::kFontSizeDefault);
    KVL_GLOBAL(font_main) = -1.0;
    KVL_GLOBAL(font_main_bold) = -1.0;
    KVL_GLOBAL(font_button) = -1.0;
    KVL_GLOBAL(font_button_bold) = -1.0;
    {
        VXRValue fonts = kvl::Array{};
        for (int r = 0; r < tavrin::kFontRows; ++r) {
            const tavrin::FontRow& row = tavrin::kFontTable[size_t(r)];
            fonts(r) = kvl::Array{double(row.main), double(row.mainBold), double(row.button), double(row.buttonBold)};
        }
        KVL_GLOBAL(fonts) = fonts;
    }
    KVL_CALL_SCRIPT(sc_fonts_set);
    if (!GlobalExists(self, other, "calendar_course_selector_show")) KVL_GLOBAL(calendar_course_selector_show) = true;
    KVL_GLOBAL(x_start) = 5.0;
    KVL_GLOBAL(gap) = 10.0;
    KVL_GLOBAL(items_max) = 24.0;
    KVL_GLOBAL(items_max_click) = 32.0;
    KVL_GLOBAL(get_screenshot) = false;
    KVL_GLOBAL(screenshot) = -1.0;
    KVL_GLOBAL(screenshot_room) = -1.0;

    // The two built-in calendar records of this run; their own create event
    // gives every other field its default.
    KVL_GLOBAL(impactful_id) = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_calendar));
    KVL_FIELD(KVL_GLOBAL(impactful_id), unique_id) = "impactful";
    KVL_GLOBAL(neutral_id) = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_calendar));
    KVL_FIELD(KVL_GLOBAL(neutral_id), unique_id) = "neutral";
    KVL_GLOBAL(google_id) = 0.0;
    KVL_GLOBAL(course_drag) = kvl::Array{};

    // Dates: today's day number from one reading of the clock, the half
    // second of the date value dropped, so that every zone gets its own date.
    KVL_GLOBAL(show_day_selection_time) = 90.0;
    KVL_GLOBAL(today) = tavrin::Today();

    // Palette before the mode is applied.
    KVL_GLOBAL(primary) = 16777215.0;
    KVL_GLOBAL(primary_inverse) = 0.0;
    KVL_GLOBAL(accent_saturation) = 150.0;
    KVL_GLOBAL(accent_value) = 95.0;
    KVL_GLOBAL(accent) = double(tavrin::InitialAccent());
    KVL_GLOBAL(blue) = 16711680.0;
    if (!GlobalExists(self, other, "dark_mode")) KVL_GLOBAL(dark_mode) = false;
    KVL_CALL_SCRIPT(sc_dark_mode);

    if (!KVL_CALL(instance_exists, double(assets::object::ob_chores)))
        KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_chores));

    // Scheduling defaults.
    KVL_GLOBAL(min_time_slot) = 15.0;
    KVL_GLOBAL(breaks) = kvl::Array{};
    KVL_GLOBAL(permissions_default) = kvl::Array{false, false, false, false, false, false, false, false, false, false};
    // A copy of the defaults, not the same array.
    KVL_GLOBAL(permissions) = kvl::Array{false, false, false, false, false, false, false, false, false, false};
    KVL_GLOBAL(skew_year) = 0.0;
    KVL_GLOBAL(skew_course) = 0.0;
    KVL_GLOBAL(skew_week) = 0.0;
    KVL_GLOBAL(skew_h) = KVL_GLOBAL(height_mid) * 4.0;
    KVL_GLOBAL(skew_sensitivity_year) = 0.5;
    KVL_GLOBAL(skew_sensitivity_course) = 0.5;
    KVL_GLOBAL(skew_sensitivity_week) = 0.5;

    // Courses, grading and views.
    KVL_GLOBAL(terminology_course) = "Course";
    KVL_GLOBAL(school_start_time_default) = 540.0;
    KVL_GLOBAL(school_end_time_default) = 960.0;
    KVL_GLOBAL(days_to_get_back_on_track_default) = 0.0;
    KVL_GLOBAL(out_of_window) = false;
    KVL_GLOBAL(year_display_type) = "events";
    KVL_GLOBAL(show_year_courses) = true;
    KVL_GLOBAL(day_display_type) = "school";
    KVL_GLOBAL(default_time_weight) = 30.0;
    KVL_GLOBAL(default_mark_weight) = 1.0;
    KVL_GLOBAL(default_tiers) = 1.0;
    KVL_GLOBAL(gamify) = true;
    KVL_GLOBAL(grade_ranges) = kvl::Array{
        kvl::Array{90, 100, "A+"}, kvl::Array{85, 89, "A"}, kvl::Array{80, 84, "A-"}, kvl::Array{77, 79, "B+"},
        kvl::Array{73, 76, "B"},   kvl::Array{70, 72, "B-"}, kvl::Array{67, 69, "C+"}, kvl::Array{63, 66, "C"},
        kvl::Array{60, 62, "C-"},  kvl::Array{55, 59, "D+"}, kvl::Array{50, 54, "D"},  kvl::Array{0, 49, "F"}};
    KVL_GLOBAL(only_due_dates_in_day_view) = false;

    // Name tables, index 0 of every weekday table Sunday.
    KVL_GLOBAL(month) = TextArray({"January", "February", "March", "April", "May", "June", "July", "August",
                                   "September", "October", "November", "December"});
    KVL_GLOBAL(month_3) =
        TextArray({"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"});
    KVL_GLOBAL(weekday) = TextArray({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
    KVL_GLOBAL(weekday_3) = TextArray({"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"});
    KVL_GLOBAL(weekday_letter) = TextArray({"S", "M", "T", "W", "T", "F", "S"});
    KVL_GLOBAL(weekday_off_default) = kvl::Array{true, false, false, false, false, false, true};

    if (!GlobalExists(self, other, "calendar_files"))
        KVL_GLOBAL(calendar_files) = KVL_CALL(ds_list_create);
    else
        KVL_CALL(ds_list_clear, KVL_GLOBAL(calendar_files));

    KVL_GLOBAL(website_url) = VXRValue(settings.websiteUrl.c_str());
    {
        const VXRValue second = KVL_CALL(date_get_second_of_year, KVL_CALL(date_current_datetime));
        KVL_GLOBAL(sync_id) = KVL_CALL(string, KVL_CALL(random, 1000) * second);
    }
    KVL_GLOBAL(sync_first_time) = "true";
    if (!GlobalExists(self, other, "student_wizard")) {
        KVL_GLOBAL(student_wizard) = false;
        KVL_GLOBAL(student_wizard_text) = "";
    }
    KVL_GLOBAL(angle) = 0.0;
    KVL_GLOBAL(angle_increment) = 4.0;
    // The accounts table: read from the save area's account folders once a
    // run; kept across account openings.
    if (!GlobalExists(self, other, "accounts")) {
        KVL_GLOBAL(accounts) = kvl::Array{};
        KVL_CALL_SCRIPT(sc_load_accounts_from_file);
    }

    KVL_CALL(event_user, 0);
    KVL_CALL(instance_destroy);
}
