#pragma once
// The calendar area's code entries: its scripts, constructors and object
// events, each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object,
// Event, subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_CALENDAR_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_update_event)                           \
    SCRIPT(sc_calendar_event_change_calendars)        \
    SCRIPT(sc_delete_calendar_events)                 \
    SCRIPT(sc_delete_calendar)                        \
    SCRIPT(sc_draw_tooltip_details)                   \
    SCRIPT(sc_ob_calendar_add_new)                    \
    SCRIPT(sc_calendar_menu_setup)                    \
    SCRIPT(sc_ccs_goto)                               \
    EVENT(ob_calendar_event_details, Create, 0)       \
    EVENT(ob_calendar_event_details, Other, 12)       \
    EVENT(ob_calendar_event_details, Mouse, 53)       \
    EVENT(ob_calendar_event_details, Other, 10)       \
    EVENT(ob_calendar_event_details, Other, 14)       \
    EVENT(ob_calendar_event_details, Destroy, 0)      \
    EVENT(ob_calendar_event_details, Alarm, 0)        \
    EVENT(ob_calendar_event_details, Other, 13)       \
    EVENT(ob_calendar_event_details, Other, 11)       \
    EVENT(ob_calendar_event_details, Draw, 0)         \
    EVENT(ob_calendar_event_details, Draw, 73)        \
    EVENT(ob_calendar_event_details, Step, 0)         \
    EVENT(ob_calendar_event_details, Other, 21)       \
    EVENT(ob_calendar_event_details, Other, 23)       \
    EVENT(ob_calendar_event_details, Other, 24)       \
    EVENT(ob_calendar_event_details, Other, 25)       \
    EVENT(ob_calendar, Create, 0)                     \
    EVENT(ob_calendar_course_selector, Create, 0)     \
    EVENT(ob_calendar_course_selector, Other, 10)     \
    EVENT(ob_calendar_course_selector, Other, 11)     \
    EVENT(ob_calendar_course_selector, Other, 12)     \
    EVENT(ob_calendar_course_selector, Destroy, 0)    \
    EVENT(ob_calendar_course_selector, Other, 3)      \
    EVENT(ob_calendar_course_selector, Step, 0)       \
    EVENT(ob_calendar_course_selector, Draw, 72)      \
    EVENT(ob_calendar_course_selector, Draw, 73)      \
    EVENT(ob_calendar_course_selector, Mouse, 53)     \
    EVENT(ob_calendar_course_selector, Other, 21)     \
    EVENT(ob_calendar_course_selector, Other, 23)     \
    EVENT(ob_calendar_course_selector, Other, 24)     \
    EVENT(ob_calendar_course_selector, Other, 25)     \
    EVENT(ob_calendar_course_selector_settings, Create, 0) \
    EVENT(ob_calendar_course_selector_settings, Other, 10) \
    EVENT(ob_calendar_course_selector_settings, Step, 0)   \
    EVENT(ob_calendar_course_selector_settings, Mouse, 53) \
    EVENT(ob_calendar_course_selector_settings, Draw, 72)  \
    EVENT(ob_calendar_course_selector_settings, Draw, 73)  \
    EVENT(ob_calendar_course_selector_settings, Destroy, 0)
