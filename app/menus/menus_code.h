#pragma once
// The menus area's code entries: its scripts, constructors and object
// events, each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object,
// Event, subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_MENUS_CODE(SCRIPT, FUNCTION, EVENT) \
    EVENT(ob_checkboxgrid, Create, 0)              \
    EVENT(ob_checkboxgrid, Other, 10)              \
    EVENT(ob_checkboxgrid, Other, 11)              \
    EVENT(ob_checkboxgrid, Mouse, 53)              \
    EVENT(ob_checkboxgrid, Draw, 0)                \
    EVENT(ob_checkboxgrid, Destroy, 0)             \
    EVENT(ob_context_menu, Create, 0)              \
    EVENT(ob_context_menu, Other, 10)              \
    EVENT(ob_context_menu, Mouse, 53)              \
    EVENT(ob_context_menu, Mouse, 54)              \
    EVENT(ob_context_menu, Mouse, 55)              \
    EVENT(ob_context_menu, Step, 0)                \
    EVENT(ob_context_menu, Alarm, 0)               \
    EVENT(ob_context_menu, Draw, 74)               \
    EVENT(ob_context_menu, Destroy, 0)             \
    EVENT(ob_slider_normal, Create, 0)             \
    EVENT(ob_slider_normal, Mouse, 53)             \
    EVENT(ob_slider_normal, Mouse, 50)             \
    EVENT(ob_slider_normal, Mouse, 56)             \
    EVENT(ob_slider_normal, Draw, 0)               \
    EVENT(ob_slider_big, Create, 0)                \
    EVENT(ob_slider_big, Mouse, 53)                \
    EVENT(ob_slider_big, Mouse, 50)                \
    EVENT(ob_slider_big, Mouse, 56)                \
    EVENT(ob_slider_big, Draw, 0)                  \
    EVENT(ob_radial, Create, 0)                    \
    EVENT(ob_radial, Other, 21)                    \
    EVENT(ob_radial, Draw, 0)                      \
    EVENT(ob_delete, Create, 0)                    \
    EVENT(ob_delete, Other, 21)                    \
    EVENT(ob_delete, Draw, 0)                      \
    EVENT(ob_video, Create, 0)                     \
    EVENT(ob_video, Draw, 0)                       \
    EVENT(ob_video, Destroy, 0)                    \
    EVENT(ob_toolbar_icons, Create, 0)             \
    EVENT(ob_toolbar_icons, Keyboard, 17)          \
    EVENT(ob_toolbar_icons, Mouse, 53)             \
    EVENT(ob_toolbar_icons, Other, 10)             \
    EVENT(ob_toolbar_icons, Draw, 0)               \
    EVENT(ob_toolbar_text, Create, 0)              \
    EVENT(ob_toolbar_text, Mouse, 53)              \
    EVENT(ob_toolbar_text, Alarm, 0)               \
    EVENT(ob_toolbar_text, Other, 10)              \
    EVENT(ob_toolbar_text, Draw, 73)
