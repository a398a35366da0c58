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
    X(debug_mode) \
    X(room) \
    /* end of the variables */
#define TAVRIN_BUILTINS(X) \
    X(date_current_datetime) \
    X(ds_map_find_value) \
    X(exception_unhandled_handler) \
    X(file_delete) \
    X(file_exists) \
    X(file_text_close) \
    X(file_text_eof) \
    X(file_text_open_append) \
    X(file_text_open_read) \
    X(file_text_open_write) \
    X(file_text_readln) \
    X(file_text_write_string) \
    X(http_post_string) \
    X(is_struct) \
    X(os_get_info) \
    X(room_get_name) \
    X(show_debug_message) \
    X(show_message) \
    X(string) \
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
