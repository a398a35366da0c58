#pragma once
// The widgets area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_WIDGETS_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_mouse)                                 \
    SCRIPT(sc_mouse_in_surface)                      \
    EVENT(ob_gestures, Create, 0)                    \
    EVENT(ob_gestures, Mouse, 53)                    \
    EVENT(ob_gestures, Mouse, 50)                    \
    EVENT(ob_gestures, Mouse, 56)                    \
    EVENT(ob_button, Create, 0)                      \
    EVENT(ob_button, Other, 21)                      \
    EVENT(ob_button, Draw, 0)                        \
    EVENT(ob_button, Draw, 73)                       \
    EVENT(ob_button, Destroy, 0)                     \
    EVENT(ob_checkbox, Create, 0)                    \
    EVENT(ob_checkbox, Other, 21)                    \
    EVENT(ob_checkbox, Draw, 0)                      \
    EVENT(ob_checkbox, Draw, 73)                     \
    EVENT(ob_checkbox, Destroy, 0)                   \
    EVENT(ob_checkboxes, Create, 0)                  \
    EVENT(ob_checkboxes, Other, 21)                  \
    EVENT(ob_checkboxes, Draw, 0)                    \
    EVENT(ob_checkboxes, Destroy, 0)                 \
    EVENT(ob_scrollbar, Create, 0)                   \
    EVENT(ob_scrollbar, Other, 10)                   \
    EVENT(ob_scrollbar, Mouse, 53)                   \
    EVENT(ob_scrollbar, Mouse, 50)                   \
    EVENT(ob_scrollbar, Mouse, 56)                   \
    EVENT(ob_scrollbar, Mouse, 60)                   \
    EVENT(ob_scrollbar, Mouse, 61)                   \
    EVENT(ob_scrollbar, Draw, 0)                     \
    EVENT(ob_scrollbar, Draw, 73)                    \
    EVENT(ob_surface_scrollable, Create, 0)          \
    EVENT(ob_surface_scrollable, Alarm, 0)           \
    EVENT(ob_surface_scrollable, Draw, 72)           \
    EVENT(ob_surface_scrollable, Draw, 73)           \
    EVENT(ob_surface_scrollable, Destroy, 0)         \
    EVENT(ob_dropdown, Create, 0)                    \
    EVENT(ob_dropdown, Other, 21)                    \
    EVENT(ob_dropdown, Alarm, 0)                     \
    EVENT(ob_dropdown, Draw, 0)                      \
    EVENT(ob_dropdown, Draw, 73)                     \
    EVENT(ob_dropdown, Destroy, 0)                   \
    EVENT(ob_counter, Create, 0)                     \
    EVENT(ob_counter, Mouse, 53)                     \
    EVENT(ob_counter, Mouse, 50)                     \
    EVENT(ob_counter, Draw, 0)                       \
    EVENT(ob_counter, Destroy, 0)                    \
    EVENT(ob_info, Create, 0)                        \
    EVENT(ob_info, Draw, 0)                          \
    EVENT(ob_info, Draw, 73)                         \
    EVENT(ob_info, Mouse, 10)                        \
    EVENT(ob_info, Mouse, 11)                        \
    EVENT(ob_info, Draw, 74)                         \
    EVENT(ob_info, Destroy, 0)
