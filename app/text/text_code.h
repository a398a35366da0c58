#pragma once
// The text area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_TEXT_CODE(SCRIPT, FUNCTION, EVENT) \
    EVENT(ob_globals, Other, 10)                  \
    SCRIPT(sc_assignment_generator_filter_text)   \
    SCRIPT(sc_sequential)                         \
    SCRIPT(sc_bible_list_fill)                    \
    SCRIPT(sc_bible_ref)                          \
    SCRIPT(sc_text_multiline)                     \
    SCRIPT(sc_draw_text_strikethrough)            \
    SCRIPT(sc_draw_text_links)                    \
    SCRIPT(sc_text_clip)                          \
    SCRIPT(sc_text_color)                         \
    SCRIPT(kv_callback_on_type)                   \
    SCRIPT(kvcallback_on_type)                    \
    SCRIPT(kvcallback_on_clipboard)               \
    SCRIPT(sc_convert_to_smart_text)              \
    SCRIPT(sc_skip_smart_text)                    \
    SCRIPT(sc_smart_text_check_for_duplicates)    \
    EVENT(ob_smart_text, Create, 0)               \
    EVENT(ob_smart_text, Alarm, 0)                \
    EVENT(ob_smart_text, Step, 0)                 \
    EVENT(ob_smart_text, Other, 21)               \
    EVENT(ob_smart_text, Other, 10)               \
    EVENT(ob_smart_text, Draw, 0)                 \
    EVENT(ob_smart_text, Destroy, 0)              \
    EVENT(ob_text_line, Create, 0)                \
    EVENT(ob_text_line, Alarm, 0)                 \
    EVENT(ob_text_line, Destroy, 0)               \
    EVENT(ob_text_line, Draw, 0)                  \
    EVENT(ob_text_line, Draw, 73)                 \
    EVENT(ob_text_line, Mouse, 53)                \
    EVENT(ob_text_line, Mouse, 50)                \
    EVENT(ob_text_line, Mouse, 54)                \
    EVENT(ob_text_line, Other, 22)                \
    EVENT(ob_text_line, KeyPress, 1)              \
    EVENT(ob_text_line, Other, 10)                \
    EVENT(ob_text_multiline, Create, 0)           \
    EVENT(ob_text_multiline, Alarm, 0)            \
    EVENT(ob_text_multiline, Destroy, 0)          \
    EVENT(ob_text_multiline, Draw, 0)             \
    EVENT(ob_text_multiline, Draw, 73)            \
    EVENT(ob_text_multiline, Mouse, 53)           \
    EVENT(ob_text_multiline, Mouse, 50)           \
    EVENT(ob_text_multiline, Mouse, 54)           \
    EVENT(ob_text_multiline, Mouse, 60)           \
    EVENT(ob_text_multiline, Mouse, 61)           \
    EVENT(ob_text_multiline, Other, 22)           \
    EVENT(ob_text_multiline, KeyPress, 1)         \
    EVENT(ob_text_multiline, Other, 10)           \
    EVENT(ob_text_list, Create, 0)                \
    EVENT(ob_text_list, Mouse, 53)                \
    EVENT(ob_text_list, Draw, 0)                  \
    EVENT(ob_text_list, Destroy, 0)
