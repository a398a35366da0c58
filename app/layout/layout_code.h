#pragma once
// The layout area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_LAYOUT_CODE(SCRIPT, FUNCTION, EVENT)    \
    SCRIPT(sc_rm_arrange_objects)                  \
    SCRIPT(sc_rm_general_arrange_objects)          \
    SCRIPT(sc_rm_calendar_days_arrange_objects)    \
    SCRIPT(sc_rm_calendar_month_arrange_objects)   \
    SCRIPT(sc_rm_calendar_year_arrange_objects)    \
    SCRIPT(sc_rm_dashboard_arrange_objects)        \
    SCRIPT(sc_rm_login_arrange_objects)            \
    SCRIPT(sc_print)                               \
    EVENT(ob_data_viewer, Create, 0)               \
    EVENT(ob_data_viewer, Destroy, 0)              \
    EVENT(ob_data_viewer, Step, 0)                 \
    EVENT(ob_data_viewer, Alarm, 0)                \
    EVENT(ob_data_viewer, Other, 10)               \
    EVENT(ob_data_viewer, Other, 11)               \
    EVENT(ob_data_viewer, Other, 21)               \
    EVENT(ob_data_viewer, Draw, 0)                 \
    EVENT(ob_print, Create, 0)                     \
    EVENT(ob_print, Draw, 73)                      \
    EVENT(ob_print, Destroy, 0)

