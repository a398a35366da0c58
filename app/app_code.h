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
    X(account_name_text_id) \
    X(accounts) \
    X(active_event) \
    X(add_calendar_id) \
    X(add_course_id) \
    X(add_student_id) \
    X(alarm) \
    X(all_day_id) \
    X(alpha) \
    X(alpha_highlight) \
    X(angle) \
    X(angle_increment) \
    X(assignments_array) \
    X(assignments_completed_id_array) \
    X(assignments_grade_id_array) \
    X(background) \
    X(ban_uploads) \
    X(bar_h) \
    X(bar_show) \
    X(bar_y) \
    X(bar_y_start) \
    X(bible_book_map) \
    X(bible_list) \
    X(bible_verses) \
    X(blank_ds_list_string) \
    X(blue) \
    X(border_visible) \
    X(boxes) \
    X(breaks) \
    X(button) \
    X(button_0) \
    X(button_1) \
    X(calendar_course_selector_show) \
    X(calendar_course_selector_show_room_width) \
    X(calendar_files) \
    X(calendar_type_id) \
    X(calendar_view_picker_show_room_width) \
    X(calendar_view_picker_show_year_room_width) \
    X(change) \
    X(client_id) \
    X(color) \
    X(color_accent) \
    X(color_background) \
    X(course_drag) \
    X(dark_mode) \
    X(day_display_type) \
    X(days_to_get_back_on_track_default) \
    X(debug_mode) \
    X(default_button_width) \
    X(default_mark_weight) \
    X(default_tiers) \
    X(default_time_weight) \
    X(description) \
    X(disabled) \
    X(download_account_url) \
    X(drag_distance) \
    X(drag_time) \
    X(dragging) \
    X(draw_end) \
    X(draw_rule) \
    X(draw_to_surface) \
    X(draw_to_surface_x) \
    X(draw_to_surface_y) \
    X(draw_y_offset) \
    X(dropdown) \
    X(dropdown_array) \
    X(dropdown_index) \
    X(dropdown_index_hover) \
    X(edit_account_name_id) \
    X(event) \
    X(event_height) \
    X(event_height_bar) \
    X(event_height_max) \
    X(event_height_min) \
    X(event_height_original) \
    X(file_get_object) \
    X(files_outdated_on_server) \
    X(font) \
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
    X(google_id) \
    X(grade_ranges) \
    X(h) \
    X(h_top) \
    X(header_h) \
    X(header_text) \
    X(header_visible) \
    X(height_mid) \
    X(highlight_color) \
    X(hold_delay) \
    X(hold_delay_initial) \
    X(hold_timer) \
    X(hover) \
    X(id) \
    X(image) \
    X(image_index) \
    X(impactful_id) \
    X(increment) \
    X(item) \
    X(item_count) \
    X(items_max) \
    X(items_max_click) \
    X(list) \
    X(list_of_files) \
    X(list_of_files_matching_search) \
    X(list_of_files_matching_search_index) \
    X(list_of_objects) \
    X(loaded_student_from_teacher) \
    X(loaded_teacher_username) \
    X(menu) \
    X(menu_id) \
    X(message_to_get_back_on_track) \
    X(min_time_slot) \
    X(mode) \
    X(month) \
    X(month_3) \
    X(mouse_hover) \
    X(mouse_x) \
    X(mouse_y) \
    X(neutral_id) \
    X(not_a_browser) \
    X(not_a_virtual_keyboard) \
    X(number) \
    X(number_max) \
    X(number_min) \
    X(ob_calendar_course_selector_width) \
    X(ob_checkbox_id) \
    X(ob_color_picker_id) \
    X(ob_delete_id) \
    X(ob_edit_id) \
    X(object) \
    X(object_index) \
    X(objects) \
    X(one_blank_entry_ds_list_string) \
    X(one_false_entry_ds_list_string) \
    X(only_due_dates_id) \
    X(only_due_dates_in_day_view) \
    X(os_name) \
    X(out_of_window) \
    X(outline) \
    X(parent_id) \
    X(pending_teachers) \
    X(percent) \
    X(permissions) \
    X(permissions_default) \
    X(pressed) \
    X(primary) \
    X(primary_inverse) \
    X(readonly) \
    X(room) \
    X(room_height) \
    X(school_end_time_default) \
    X(school_start_time_default) \
    X(screenshot) \
    X(screenshot_room) \
    X(scrollbar_id) \
    X(selected_1) \
    X(selection) \
    X(settings_id) \
    X(show_day_selection_time) \
    X(show_description) \
    X(show_update_result) \
    X(show_year_courses) \
    X(sign_out_id) \
    X(skew_course) \
    X(skew_h) \
    X(skew_sensitivity_course) \
    X(skew_sensitivity_week) \
    X(skew_sensitivity_year) \
    X(skew_week) \
    X(skew_year) \
    X(slash) \
    X(sprite) \
    X(start_pos_x) \
    X(start_pos_y) \
    X(student_wizard) \
    X(student_wizard_text) \
    X(surface) \
    X(surface_total_h) \
    X(surface_total_h_new) \
    X(switch_user_id) \
    X(sync_first_time) \
    X(sync_id) \
    X(terminology_course) \
    X(text) \
    X(time_down) \
    X(today) \
    X(today_array) \
    X(today_could_have_something) \
    X(tooltip_array) \
    X(u60_ones) \
    X(u60_zeros) \
    X(unique_id) \
    X(update) \
    X(update_server_file) \
    X(value) \
    X(version) \
    X(version_changes) \
    X(view_room_first) \
    X(visible_id) \
    X(w) \
    X(w2) \
    X(w_gap) \
    X(website_url) \
    X(weekday) \
    X(weekday_3) \
    X(weekday_letter) \
    X(weekday_off_default) \
    X(x) \
    X(x_start) \
    X(xx2) \
    X(y) \
    X(y_start) \
    X(year_display_type) \
    X(zero_is_not_graded) \
    /* end of the variables */
#define TAVRIN_BUILTINS(X) \
    X(array_create) \
    X(asset_get_index) \
    X(date_current_datetime) \
    X(date_get_second_of_year) \
    X(draw_circle) \
    X(draw_clear) \
    X(draw_clear_alpha) \
    X(draw_line) \
    X(draw_line_width) \
    X(draw_rectangle) \
    X(draw_set_alpha) \
    X(draw_set_colour) \
    X(draw_set_font) \
    X(draw_set_halign) \
    X(draw_set_valign) \
    X(draw_sprite_ext) \
    X(draw_sprite_stretched_ext) \
    X(draw_surface) \
    X(draw_text) \
    X(draw_text_ext) \
    X(draw_triangle) \
    X(ds_exists) \
    X(ds_list_add) \
    X(ds_list_clear) \
    X(ds_list_create) \
    X(ds_list_destroy) \
    X(ds_list_replace) \
    X(ds_list_write) \
    X(ds_map_add) \
    X(ds_map_create) \
    X(ds_map_destroy) \
    X(ds_map_find_value) \
    X(event_perform) \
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
    X(file_text_readln) \
    X(file_text_write_string) \
    X(get_timer) \
    X(http_post_string) \
    X(http_set_request_crossorigin) \
    X(instance_create_layer) \
    X(instance_destroy) \
    X(instance_exists) \
    X(is_struct) \
    X(layer_background_blend) \
    X(layer_background_get_id) \
    X(layer_get_id) \
    X(merge_color) \
    X(os_get_info) \
    X(random) \
    X(randomize) \
    X(room_get_name) \
    X(room_restart) \
    X(script_execute) \
    X(script_exists) \
    X(show_debug_message) \
    X(show_message) \
    X(sprite_get_width) \
    X(string) \
    X(string_height) \
    X(string_height_ext) \
    X(surface_create) \
    X(surface_exists) \
    X(surface_free) \
    X(surface_get_height) \
    X(surface_get_width) \
    X(surface_reset_target) \
    X(surface_resize) \
    X(surface_set_target) \
    X(variable_global_exists) \
    X(variable_global_get) \
    X(variable_struct_get) \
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
