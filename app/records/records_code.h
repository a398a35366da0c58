#pragma once
// The records area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_RECORDS_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_time_now_utc)            \
    SCRIPT(sync_stamp_compare)         \
    SCRIPT(sc_encipher)                \
    SCRIPT(sc_decipher)                \
    SCRIPT(sc_safe_for_server)         \
    SCRIPT(sc_safe_for_server_reverse) \
    SCRIPT(sc_date_to_text)            \
    SCRIPT(sc_time_to_text)            \
    SCRIPT(sc_time_duration_to_text)   \
    SCRIPT(sc_timezone_text_to_value)  \
    SCRIPT(sc_save_preferences)        \
    SCRIPT(sc_load_preferences)        \
    SCRIPT(sc_save_view)               \
    SCRIPT(sc_load_view)               \
    SCRIPT(sc_save_state)              \
    SCRIPT(sc_load_state)              \
    SCRIPT(sc_save_icals)              \
    SCRIPT(sc_load_icals)              \
    SCRIPT(sc_save_image)              \
    SCRIPT(sc_load_image)              \
    SCRIPT(sc_file_to_string)          \
    SCRIPT(sc_string_to_file)          \
    SCRIPT(sc_sprite_add_ext)          \
    SCRIPT(sc_get_open_filename)       \
    SCRIPT(kv_on_file_loaded_buffer)   \
    SCRIPT(kv_on_file_loaded)          \
    SCRIPT(sc_save_courses)            \
    SCRIPT(sc_load_courses)            \
    SCRIPT(sc_save_course_for_dashboard) \
    SCRIPT(sc_load_course_for_dashboard) \
    SCRIPT(sc_save_assignment_generator) \
    SCRIPT(sc_load_assignment_generator) \
    SCRIPT(sc_save_calendars)          \
    SCRIPT(sc_load_calendars)          \
    SCRIPT(sc_save_chores)             \
    SCRIPT(sc_load_chores)             \
    SCRIPT(sc_load_ccs_files)          \
    SCRIPT(sc_load_ccs)                \
    SCRIPT(sc_save_ccs)                \
    SCRIPT(sc_load_ss_folders)         \
    EVENT(ob_persistent_events, Create, 0)
