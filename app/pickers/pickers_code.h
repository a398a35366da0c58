#pragma once
// The pickers area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_PICKERS_CODE(SCRIPT, FUNCTION, EVENT) \
    EVENT(ob_color_picker, Create, 0)                \
    EVENT(ob_color_picker, Step, 0)                  \
    EVENT(ob_color_picker, Mouse, 53)                \
    EVENT(ob_color_picker, Mouse, 50)                \
    EVENT(ob_color_picker, Mouse, 56)                \
    EVENT(ob_color_picker, Draw, 0)                  \
    EVENT(ob_color_picker, Destroy, 0)               \
    EVENT(ob_month_day_picker, Create, 0)            \
    EVENT(ob_month_day_picker, Other, 21)            \
    EVENT(ob_month_day_picker, Draw, 0)              \
    EVENT(ob_date_picker, Create, 0)                 \
    EVENT(ob_date_picker, Destroy, 0)                \
    EVENT(ob_date_picker, Mouse, 60)                 \
    EVENT(ob_date_picker, Mouse, 61)                 \
    EVENT(ob_date_picker, Other, 21)                 \
    EVENT(ob_date_picker, Draw, 0)                   \
    EVENT(ob_time_picker, Create, 0)                 \
    EVENT(ob_time_picker, Destroy, 0)                \
    EVENT(ob_time_picker, Mouse, 53)                 \
    EVENT(ob_time_picker, Other, 21)                 \
    EVENT(ob_time_picker, Other, 23)                 \
    EVENT(ob_time_picker, Other, 24)                 \
    EVENT(ob_time_picker, Other, 25)                 \
    EVENT(ob_time_picker, Draw, 0)                   \
    EVENT(ob_time_picker, Draw, 73)                  \
    EVENT(ob_view_picker, Create, 0)                 \
    EVENT(ob_view_picker, Mouse, 53)                 \
    EVENT(ob_view_picker, Step, 0)                   \
    EVENT(ob_view_picker, Alarm, 0)                  \
    EVENT(ob_view_picker, Other, 10)                 \
    EVENT(ob_view_picker, Other, 11)                 \
    EVENT(ob_view_picker, Other, 12)                 \
    EVENT(ob_view_picker, Draw, 73)
