#pragma once
// The dashboard area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_DASHBOARD_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_change_dashboard_view)                   \
    SCRIPT(sc_draw_dashboard_nothing)                  \
    SCRIPT(sc_dashboard_known_colors)                  \
    SCRIPT(sc_dashboard_today_data)                    \
    SCRIPT(sc_draw_dashboard_today)                    \
    SCRIPT(sc_dashboard_progress_data)                 \
    SCRIPT(sc_dashboard_grades_data)                   \
    SCRIPT(sc_draw_dashboard_progress)                 \
    SCRIPT(sc_draw_dashboard_progress_end)             \
    SCRIPT(sc_draw_dashboard_grades)                   \
    SCRIPT(sc_draw_dashboard_grades_end)               \
    SCRIPT(sc_draw_progress_circle)                    \
    SCRIPT(sc_dashboard_assignments_data)              \
    SCRIPT(sc_dashboard_assignments_button_titles)     \
    SCRIPT(sc_draw_dashboard_assignments)              \
    EVENT(ob_dashboard, Create, 0)                     \
    EVENT(ob_dashboard, Alarm, 0)                      \
    EVENT(ob_dashboard, Step, 0)                       \
    EVENT(ob_dashboard, Other, 10)                     \
    EVENT(ob_dashboard, Draw, 0)                       \
    EVENT(ob_dashboard, Draw, 73)
