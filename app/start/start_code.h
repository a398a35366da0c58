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
    SCRIPT(sc_send_crash_report)
