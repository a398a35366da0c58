#pragma once
// Tavrin's one code list: every script, constructor and object event of the
// program, gathered from the areas' lists (app/<area>/<area>_code.h), and the
// variables and built-ins the code names. app/link.cpp makes the link record
// from them (KVL_APPLICATION); the build writes the link table kvpack binds
// the manifest with from the same TAVRIN_CODE (cmake/kv_game.cmake), so an
// entry is listed here once and nowhere else. The program's start-up fails,
// naming them, when a listed built-in, variable or script does not resolve.
//
// The order is the code index order. The start area comes first: its
// sc_error installs the handler of unhandled errors, and its place at the
// head of the manifest's "global_scripts" runs it before any other script.
// Only macros: the link-table writer includes this header alone.
#include "app/start/start_code.h"
#include "app/records/records_code.h"
#include "app/scheduler/scheduler_code.h"
#include "app/widgets/widgets_code.h"
#include "app/text/text_code.h"
#include "app/windows/windows_code.h"
#include "app/pickers/pickers_code.h"
#include "app/shell/shell_code.h"
#include "app/layout/layout_code.h"
#include "app/views/views_code.h"
#include "app/courses/courses_code.h"
#include "app/generator/generator_code.h"
#include "app/grades/grades_code.h"
#include "app/dashboard/dashboard_code.h"
#include "app/accounts/accounts_code.h"
#include "app/sync/sync_code.h"

// One name a line (`X(name) \`), in alphabetical order, above each list's
// closing comment.
#define TAVRIN_VARIABLES(X) \
    X(accent) \
    X(accent_saturation) \
    X(accent_value) \
    X(accounts) \
    X(add_student_id) \
    X(alpha_highlight) \
    X(angle) \
    X(angle_increment) \
    X(assignment_count_id) \
    X(ban_uploads) \
    X(bars_only) \
    X(bible_book_map) \
    X(bible_list) \
    X(bible_verses) \
    X(blank_ds_list_string) \
    X(blue) \
    X(breaks) \
    X(calendar) \
    X(calendar_course_selector_is_empty) \
    X(calendar_course_selector_show) \
    X(calendar_course_selector_show_room_width) \
    X(calendar_event) \
    X(calendar_event_index) \
    X(calendar_files) \
    X(calendar_types) \
    X(calendar_view_picker_show_room_width) \
    X(calendar_view_picker_show_year_room_width) \
    X(ccs_files) \
    X(chore_content) \
    X(client_id) \
    X(collapse) \
    X(color) \
    X(course_ai_dates) \
    X(course_ai_percents) \
    X(course_ai_percents_time) \
    X(course_assignments_per_day) \
    X(course_content) \
    X(course_description) \
    X(course_drag) \
    X(course_end) \
    X(course_end_time) \
    X(course_file) \
    X(course_id) \
    X(course_name) \
    X(course_start) \
    X(course_start_time) \
    X(course_weekdays) \
    X(dark_mode) \
    X(day_display_type) \
    X(days) \
    X(days_to_get_back_on_track) \
    X(days_to_get_back_on_track_default) \
    X(debug_mode) \
    X(default_button_width) \
    X(default_mark_weight) \
    X(default_tiers) \
    X(default_time_weight) \
    X(description) \
    X(disabled) \
    X(download_account_url) \
    X(earliest_course_date) \
    X(end_date) \
    X(end_time) \
    X(end_times) \
    X(event_height) \
    X(event_height_bar) \
    X(event_height_max) \
    X(event_height_min) \
    X(event_height_original) \
    X(file) \
    X(file_get_object) \
    X(files_outdated_on_server) \
    X(finish_id) \
    X(font_button) \
    X(font_button_bold) \
    X(font_main) \
    X(font_main_bold) \
    X(font_size) \
    X(fonts) \
    X(gamify) \
    X(gap) \
    X(general_header_height) \
    X(get_screenshot) \
    X(google) \
    X(google_id) \
    X(grade_ranges) \
    X(height_mid) \
    X(id) \
    X(image) \
    X(impactful_id) \
    X(indent) \
    X(item_count) \
    X(items_max) \
    X(items_max_click) \
    X(latest_course_date) \
    X(list) \
    X(list_data) \
    X(list_of_files) \
    X(list_of_files_matching_search) \
    X(list_of_files_matching_search_index) \
    X(loaded_assignment_generator) \
    X(loaded_student_from_teacher) \
    X(loaded_teacher_username) \
    X(message_to_get_back_on_track) \
    X(min_time_slot) \
    X(month) \
    X(month_3) \
    X(name) \
    X(neutral_id) \
    X(not_a_browser) \
    X(not_a_virtual_keyboard) \
    X(number) \
    X(ob_calendar_course_selector_width) \
    X(object_index) \
    X(one_blank_entry_ds_list_string) \
    X(one_false_entry_ds_list_string) \
    X(only_due_dates_in_day_view) \
    X(order) \
    X(os_name) \
    X(out_of_window) \
    X(pending_teachers) \
    X(permissions) \
    X(permissions_default) \
    X(primary) \
    X(primary_inverse) \
    X(recover) \
    X(room) \
    X(save) \
    X(save_loading) \
    X(schedule_advanced_data) \
    X(schedule_type) \
    X(school_end_time_default) \
    X(school_start_time_default) \
    X(screenshot) \
    X(screenshot_room) \
    X(share) \
    X(show) \
    X(show_day_selection_time) \
    X(show_update_result) \
    X(show_year_courses) \
    X(skew_course) \
    X(skew_h) \
    X(skew_sensitivity_course) \
    X(skew_sensitivity_week) \
    X(skew_sensitivity_year) \
    X(skew_week) \
    X(skew_year) \
    X(slash) \
    X(sprite) \
    X(start_date) \
    X(start_time) \
    X(start_times) \
    X(student_wizard) \
    X(student_wizard_text) \
    X(sync_first_time) \
    X(sync_id) \
    X(terminology_course) \
    X(text) \
    X(tiers) \
    X(time_free_array) \
    X(time_free_array_skew) \
    X(title) \
    X(today) \
    X(u60_ones) \
    X(u60_zeros) \
    X(uninitiated) \
    X(unique_id) \
    X(update) \
    X(update_server_file) \
    X(upload_array) \
    X(username) \
    X(version) \
    X(version_changes) \
    X(view_date) \
    X(view_room) \
    X(view_room_first) \
    X(website_url) \
    X(weekday) \
    X(weekday_3) \
    X(weekday_letter) \
    X(weekday_off_default) \
    X(x_start) \
    X(year_display_type) \
    /* end of the variables */
#define TAVRIN_BUILTINS(X) \
    X(array_create) \
    X(buffer_base64_decode) \
    X(buffer_base64_encode) \
    X(buffer_delete) \
    X(buffer_exists) \
    X(buffer_get_size) \
    X(buffer_load) \
    X(buffer_save) \
    X(date_current_datetime) \
    X(date_get_second_of_year) \
    X(date_inc_day) \
    X(draw_set_font) \
    X(ds_exists) \
    X(ds_list_add) \
    X(ds_list_clear) \
    X(ds_list_create) \
    X(ds_list_destroy) \
    X(ds_list_find_value) \
    X(ds_list_read) \
    X(ds_list_replace) \
    X(ds_list_size) \
    X(ds_list_write) \
    X(ds_map_add) \
    X(ds_map_create) \
    X(ds_map_destroy) \
    X(ds_map_find_value) \
    X(event_user) \
    X(exception_unhandled_handler) \
    X(file_copy) \
    X(file_delete) \
    X(file_exists) \
    X(file_rename) \
    X(file_text_close) \
    X(file_text_eof) \
    X(file_text_open_append) \
    X(file_text_open_read) \
    X(file_text_open_write) \
    X(file_text_read_string) \
    X(file_text_readln) \
    X(file_text_write_string) \
    X(get_open_filename) \
    X(http_post_string) \
    X(http_set_request_crossorigin) \
    X(instance_create_layer) \
    X(instance_destroy) \
    X(instance_exists) \
    X(instance_find) \
    X(is_struct) \
    X(layer_background_blend) \
    X(layer_background_get_id) \
    X(layer_get_id) \
    X(make_color_hsv) \
    X(os_get_info) \
    X(random) \
    X(random_range) \
    X(randomize) \
    X(room_get_name) \
    X(room_goto) \
    X(room_restart) \
    X(show_debug_message) \
    X(show_message) \
    X(sprite_add_ext) \
    X(sprite_delete) \
    X(sprite_exists) \
    X(string) \
    X(string_height) \
    X(variable_global_exists) \
    X(variable_global_get) \
    X(variable_struct_get) \
    X(window_get_height) \
    X(window_get_width) \
    X(window_get_x) \
    X(window_get_y) \
    X(window_set_position) \
    X(window_set_rectangle) \
    /* end of the built-ins */
#define TAVRIN_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_START_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_RECORDS_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_SCHEDULER_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_WIDGETS_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_TEXT_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_WINDOWS_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_PICKERS_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_SHELL_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_LAYOUT_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_VIEWS_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_COURSES_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_GENERATOR_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_GRADES_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_DASHBOARD_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_ACCOUNTS_CODE(SCRIPT, FUNCTION, EVENT) \
    TAVRIN_SYNC_CODE(SCRIPT, FUNCTION, EVENT)
