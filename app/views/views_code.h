#pragma once
// The views area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_VIEWS_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_ob_day_event_process)                \
    SCRIPT(sc_ob_day_event_process_single)         \
    SCRIPT(days_bottom_key_compare)                \
    EVENT(ob_days, Create, 0)                      \
    EVENT(ob_days, Step, 0)                        \
    EVENT(ob_days, Alarm, 10)                      \
    EVENT(ob_days, Other, 10)                      \
    EVENT(ob_days, Draw, 0)                        \
    EVENT(ob_days, Mouse, 60)                      \
    EVENT(ob_days, Mouse, 61)                      \
    EVENT(ob_days, Destroy, 0)                     \
    EVENT(ob_days_top, Create, 0)                  \
    EVENT(ob_days_top, Destroy, 0)                 \
    EVENT(ob_days_top, Alarm, 9)                   \
    EVENT(ob_days_top, Other, 10)                  \
    EVENT(ob_days_top, Other, 21)                  \
    EVENT(ob_days_top, Other, 23)                  \
    EVENT(ob_days_top, Other, 24)                  \
    EVENT(ob_days_top, Mouse, 56)                  \
    EVENT(ob_days_top, Draw, 72)                   \
    EVENT(ob_days_top, Draw, 0)                    \
    EVENT(ob_days_top, Draw, 73)                   \
    EVENT(ob_days_bottom, Create, 0)               \
    EVENT(ob_days_bottom, Destroy, 0)              \
    EVENT(ob_days_bottom, Alarm, 0)                \
    EVENT(ob_days_bottom, Draw, 72)                \
    EVENT(ob_days_bottom, Draw, 73)                \
    /* the day/week items */                       \
    SCRIPT(sc_due_date_clamp)                      \
    EVENT(ob_day_calendar_event, Create, 0)        \
    EVENT(ob_day_calendar_event, Destroy, 0)       \
    EVENT(ob_day_calendar_event, Step, 0)          \
    EVENT(ob_day_calendar_event, Other, 21)        \
    EVENT(ob_day_calendar_event, Other, 23)        \
    EVENT(ob_day_calendar_event, Other, 24)        \
    EVENT(ob_day_calendar_event, Other, 25)        \
    EVENT(ob_day_calendar_event, Draw, 72)         \
    EVENT(ob_day_course_event, Create, 0)          \
    EVENT(ob_day_course_event, Destroy, 0)         \
    EVENT(ob_day_course_event, Alarm, 0)           \
    EVENT(ob_day_course_event, Other, 21)          \
    EVENT(ob_day_course_event, Other, 23)          \
    EVENT(ob_day_course_event, Other, 24)          \
    EVENT(ob_day_course_event, Other, 25)          \
    EVENT(ob_day_course_event, Draw, 72)           \
    EVENT(ob_day_course_event_partial, Create, 0)  \
    EVENT(ob_day_course_event_partial, Destroy, 0) \
    EVENT(ob_day_course_event_partial, Draw, 72)   \
    EVENT(ob_day_chore_event, Create, 0)           \
    EVENT(ob_day_chore_event, Destroy, 0)          \
    EVENT(ob_day_chore_event, Alarm, 0)            \
    EVENT(ob_day_chore_event, Other, 21)           \
    EVENT(ob_day_chore_event, Draw, 72)            \
    /* the year room */                            \
    SCRIPT(sc_ob_year_process_drawing)             \
    EVENT(ob_year, Create, 0)                      \
    EVENT(ob_year, Step, 0)                        \
    EVENT(ob_year, Alarm, 9)                       \
    EVENT(ob_year, Mouse, 60)                      \
    EVENT(ob_year, Mouse, 61)                      \
    EVENT(ob_year, Other, 21)                      \
    EVENT(ob_year, Draw, 0)                        \
    EVENT(ob_year, Destroy, 0)

// The month room: its controller, layout pass and items.
#define TAVRIN_VIEWS_MONTH_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_ob_month_event_process) \
    SCRIPT(sc_ob_month_course_process_drawing) \
    SCRIPT(sc_ob_month_chore_process_drawing) \
    /* the month's assignment and chore items */ \
    EVENT(ob_month_course_event, Create, 0) \
    EVENT(ob_month_course_event, Destroy, 0) \
    EVENT(ob_month_course_event, Alarm, 0) \
    EVENT(ob_month_course_event, Step, 0) \
    EVENT(ob_month_course_event, Other, 10) \
    EVENT(ob_month_course_event, Other, 21) \
    EVENT(ob_month_course_event, Other, 23) \
    EVENT(ob_month_course_event, Other, 24) \
    EVENT(ob_month_course_event, Other, 25) \
    EVENT(ob_month_course_event, Draw, 72) \
    EVENT(ob_month_course_event, Draw, 0) \
    EVENT(ob_month_chore_event, Create, 0) \
    EVENT(ob_month_chore_event, Destroy, 0) \
    EVENT(ob_month_chore_event, Step, 0) \
    EVENT(ob_month_chore_event, Other, 10) \
    EVENT(ob_month_chore_event, Other, 21) \
    EVENT(ob_month_chore_event, Draw, 72) \
    EVENT(ob_month_chore_event, Draw, 0) \
    EVENT(ob_month, Create, 0) \
    EVENT(ob_month, Destroy, 0) \
    EVENT(ob_month, Alarm, 9) \
    EVENT(ob_month, Alarm, 10) \
    EVENT(ob_month, Step, 0) \
    EVENT(ob_month, Mouse, 60) \
    EVENT(ob_month, Mouse, 61) \
    EVENT(ob_month, Mouse, 53) \
    EVENT(ob_month, Mouse, 56) \
    EVENT(ob_month, Other, 10) \
    EVENT(ob_month, Draw, 72) \
    EVENT(ob_month, Draw, 0) \
    EVENT(ob_month, Other, 21) \
    EVENT(ob_month, Other, 23) \
    EVENT(ob_month, Other, 24) \
    EVENT(ob_month_day_window, Create, 0) \
    EVENT(ob_month_day_window, Other, 10) \
    EVENT(ob_month_day_window, Other, 21) \
    EVENT(ob_month_day_window, Other, 23) \
    EVENT(ob_month_day_window, Other, 24) \
    EVENT(ob_month_day_window, Other, 25) \
    EVENT(ob_month_day_window, Draw, 0) \
    EVENT(ob_month_calendar_event, Create, 0) \
    EVENT(ob_month_calendar_event, Destroy, 0) \
    EVENT(ob_month_calendar_event, Step, 0) \
    EVENT(ob_month_calendar_event, Other, 10) \
    EVENT(ob_month_calendar_event, Other, 21) \
    EVENT(ob_month_calendar_event, Other, 23) \
    EVENT(ob_month_calendar_event, Other, 24) \
    EVENT(ob_month_calendar_event, Other, 25) \
    EVENT(ob_month_calendar_event, Draw, 72) \
    EVENT(ob_month_calendar_event, Draw, 0) \
    EVENT(ob_month_calendar_event_day_window, Step, 2)
