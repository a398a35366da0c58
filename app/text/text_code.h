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
    SCRIPT(sc_text_color)
