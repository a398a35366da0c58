#pragma once
// The scheduler area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_SCHEDULER_CODE(SCRIPT, FUNCTION, EVENT)      \
    SCRIPT(sc_ai_change)                                    \
    SCRIPT(sc_ai_get_courses_max_range)                     \
    SCRIPT(sc_ai_time_left_in_schedule)                     \
    SCRIPT(sc_ai_set_chores)                                \
    SCRIPT(sc_ai_free_time)                                 \
    SCRIPT(sc_ai_set_times)                                 \
    SCRIPT(sc_ai_set_course_dates_automatic)                \
    SCRIPT(sc_ai_set_course_dates_manual)                   \
    SCRIPT(sc_ai_get_back_on_track)                         \
    SCRIPT(sc_ai_add_course_events)                         \
    SCRIPT(sc_ai_add_chores)                                \
    SCRIPT(sc_path_setup)                                   \
    EVENT(ob_chores, Create, 0)                             \
    EVENT(ob_chore_event_details, Create, 0)                \
    EVENT(ob_chore_event_details, Step, 0)                  \
    EVENT(ob_chore_event_details, Alarm, 0)                 \
    EVENT(ob_chore_event_details, Mouse, 53)                \
    EVENT(ob_chore_event_details, Other, 21)                \
    EVENT(ob_chore_event_details, Other, 23)                \
    EVENT(ob_chore_event_details, Other, 24)                \
    EVENT(ob_chore_event_details, Other, 25)                \
    EVENT(ob_chore_event_details, Other, 10)                \
    EVENT(ob_chore_event_details, Other, 11)                \
    EVENT(ob_chore_event_details, Other, 13)                \
    EVENT(ob_chore_event_details, Draw, 0)                  \
    SCRIPT(sc_draw_back_on_track)                           \
    EVENT(ob_get_back_on_track_course_event, Create, 0)     \
    EVENT(ob_get_back_on_track_course_event, Other, 10)     \
    EVENT(ob_get_back_on_track_course_event, Draw, 72)      \
    EVENT(ob_get_back_on_track_course_event, Destroy, 0)    \
    EVENT(ob_path, Create, 0)                               \
    EVENT(ob_path, Other, 10)                               \
    EVENT(ob_path, Other, 22)                               \
    EVENT(ob_path, Mouse, 53)                               \
    EVENT(ob_path, Mouse, 50)                               \
    EVENT(ob_path, Mouse, 56)                               \
    EVENT(ob_path, Draw, 0)                                 \
    EVENT(ob_path, Destroy, 0)
