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
    EVENT(ob_globals, Create, 0)
