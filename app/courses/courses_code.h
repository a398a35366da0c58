#pragma once
// The courses area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_COURSES_CODE(SCRIPT, FUNCTION, EVENT)         \
    EVENT(ob_course_event_details_list_of_tasks, Create, 0)  \
    EVENT(ob_course_event_details_list_of_tasks, Destroy, 0) \
    EVENT(ob_course_event_details_list_of_tasks, Other, 10)  \
    EVENT(ob_course_event_details_list_of_tasks, Other, 11)  \
    EVENT(ob_course_event_details_list_of_tasks, Other, 12)  \
    EVENT(ob_course_event_details_list_of_tasks, Other, 21)  \
    EVENT(ob_course_event_details_list_of_tasks, Draw, 72)   \
    EVENT(ob_course_event_details_list_of_tasks, Draw, 0)    \
    EVENT(ob_course_event_details, Create, 0)                \
    EVENT(ob_course_event_details, Step, 0)                  \
    EVENT(ob_course_event_details, Alarm, 0)                 \
    EVENT(ob_course_event_details, Mouse, 53)                \
    EVENT(ob_course_event_details, Other, 10)                \
    EVENT(ob_course_event_details, Other, 11)                \
    EVENT(ob_course_event_details, Other, 13)                \
    EVENT(ob_course_event_details, Other, 21)                \
    EVENT(ob_course_event_details, Other, 23)                \
    EVENT(ob_course_event_details, Other, 24)                \
    EVENT(ob_course_event_details, Other, 25)                \
    EVENT(ob_course_event_details, Draw, 0)                  \
    EVENT(ob_course, Create, 0)                              \
    EVENT(ob_course, Destroy, 0)                             \
    EVENT(ob_course_preview, Create, 0)                      \
    EVENT(ob_course_preview, Destroy, 0)                     \
    EVENT(ob_course_preview, Step, 0)                        \
    EVENT(ob_course_preview, Other, 10)                      \
    EVENT(ob_course_preview, Other, 21)                      \
    EVENT(ob_course_preview, Other, 22)                      \
    EVENT(ob_course_preview, Draw, 72)                       \
    EVENT(ob_course_preview, Draw, 73)                       \
    SCRIPT(sc_button_import_course)                          \
    SCRIPT(sc_delete_course)                                 \
    SCRIPT(sc_zip_course)
