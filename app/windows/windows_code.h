#pragma once
// The windows area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_WINDOWS_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_notification_text)                     \
    SCRIPT(sc_window_set_caption)                    \
    SCRIPT(sc_window_set_cursor)                     \
    SCRIPT(sc_phone_size)                            \
    SCRIPT(sc_valid_email)                           \
    EVENT(ob_window_statement, Create, 0)            \
    EVENT(ob_window_statement, Alarm, 0)             \
    EVENT(ob_window_statement, Step, 0)              \
    EVENT(ob_window_statement, Other, 10)            \
    EVENT(ob_window_statement, Other, 21)            \
    EVENT(ob_window_statement, Other, 23)            \
    EVENT(ob_window_statement, Other, 24)            \
    EVENT(ob_window_statement, Other, 25)            \
    EVENT(ob_window_statement, KeyPress, 13)         \
    EVENT(ob_window_statement, Draw, 72)             \
    EVENT(ob_window_statement, Draw, 73)             \
    EVENT(ob_window_statement, Destroy, 0)           \
    EVENT(ob_window_question, Create, 0)             \
    EVENT(ob_window_question, Other, 10)             \
    EVENT(ob_window_question, Other, 11)             \
    EVENT(ob_window_question, Other, 21)             \
    EVENT(ob_window_question, Other, 23)             \
    EVENT(ob_window_question, Other, 24)             \
    EVENT(ob_window_question, Other, 25)             \
    EVENT(ob_window_question, Draw, 72)              \
    EVENT(ob_window_question, Draw, 73)              \
    EVENT(ob_window_question, Destroy, 0)            \
    EVENT(ob_find_replace, Create, 0)                \
    EVENT(ob_find_replace, Draw, 0)                  \
    EVENT(ob_window, Create, 0)                      \
    EVENT(ob_window, Destroy, 0)                     \
    EVENT(ob_window, Step, 0)                        \
    EVENT(ob_window, Other, 10)                      \
    EVENT(ob_window, Other, 11)                      \
    EVENT(ob_window, Other, 12)                      \
    EVENT(ob_window, Other, 13)                      \
    EVENT(ob_window, Other, 21)                      \
    EVENT(ob_window, Other, 23)                      \
    EVENT(ob_window, Other, 24)                      \
    EVENT(ob_window, Other, 25)                      \
    EVENT(ob_window, Draw, 0)
