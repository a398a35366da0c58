#pragma once
// The start area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_START_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_error)                             \
    SCRIPT(sc_error_unhandled)                   \
    SCRIPT(sc_error_soft)                        \
    SCRIPT(sc_show_message)                      \
    SCRIPT(sc_show_debug_message)                \
    SCRIPT(sc_corrupt)                           \
    SCRIPT(sc_send_crash_report)                 \
    SCRIPT(sc_get_list_of_files)                 \
    SCRIPT(sc_add_to_list_of_files)              \
    SCRIPT(sc_remove_from_list_of_files)         \
    SCRIPT(sc_file_text_open_write)              \
    SCRIPT(sc_file_exists)                       \
    SCRIPT(sc_file_delete)                       \
    SCRIPT(sc_file_copy)                         \
    SCRIPT(sc_file_rename)                       \
    SCRIPT(sc_directory_exists)                  \
    SCRIPT(sc_directory_destroy)                 \
    SCRIPT(sc_file_find_first)                   \
    SCRIPT(sc_file_find_next)                    \
    SCRIPT(sc_dark_mode)                         \
    SCRIPT(sc_fonts_set)                         \
    SCRIPT(sc_color_selected)                    \
    SCRIPT(sc_color_selected_darker)             \
    SCRIPT(sc_array_length)                      \
    SCRIPT(sc_bit_count)                         \
    SCRIPT(sc_show_bits)                         \
    SCRIPT(_f1)                                  \
    SCRIPT(_f2)                                  \
    SCRIPT(sc_array_functions)                   \
    EVENT(ob_globals, Create, 0)                 \
    EVENT(ob_persistent, Create, 0)              \
    EVENT(ob_persistent, Destroy, 0)             \
    EVENT(ob_persistent, Alarm, 0)               \
    EVENT(ob_persistent, Alarm, 1)               \
    EVENT(ob_persistent, Alarm, 2)               \
    EVENT(ob_persistent, Alarm, 3)               \
    EVENT(ob_persistent, Alarm, 6)               \
    EVENT(ob_persistent, Alarm, 9)               \
    EVENT(ob_persistent, Alarm, 10)              \
    EVENT(ob_persistent, Alarm, 11)              \
    EVENT(ob_persistent, Step, 0)                \
    EVENT(ob_persistent, Step, 2)                \
    EVENT(ob_persistent, Other, 2)               \
    EVENT(ob_persistent, Other, 3)               \
    EVENT(ob_persistent, Other, 4)               \
    EVENT(ob_persistent, Other, 5)               \
    EVENT(ob_persistent, Other, 21)              \
    EVENT(ob_persistent, Other, 25)              \
    EVENT(ob_persistent, Draw, 76)               \
    EVENT(ob_persistent, Draw, 73)               \
    EVENT(ob_persistent, Draw, 75)               \
    EVENT(ob_persistent, KeyPress, 122)          \
    TAVRIN_START_CALLED_ELSEWHERE(SCRIPT)

// Scripts of other areas that the controller calls, each written in its
// own area and listed here once.
#define TAVRIN_START_CALLED_ELSEWHERE(SCRIPT) \
    SCRIPT(sc_push_grade_to_student)             \
    SCRIPT(sc_goto_room_overlay)                 \
    SCRIPT(sc_ob_day_process_drawing)            \
    SCRIPT(sc_ob_month_process_drawing)
