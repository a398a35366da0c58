#pragma once
// The courses area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_COURSES_CODE(SCRIPT, FUNCTION, EVENT) \
    EVENT(ob_course, Create, 0)                      \
    EVENT(ob_course, Destroy, 0)                     \
    EVENT(ob_course_preview, Create, 0)              \
    EVENT(ob_course_preview, Destroy, 0)             \
    EVENT(ob_course_preview, Step, 0)                \
    EVENT(ob_course_preview, Other, 10)              \
    EVENT(ob_course_preview, Other, 21)              \
    EVENT(ob_course_preview, Other, 22)              \
    EVENT(ob_course_preview, Draw, 72)               \
    EVENT(ob_course_preview, Draw, 73)               \
    SCRIPT(sc_button_import_course)                  \
    SCRIPT(sc_delete_course)                         \
    SCRIPT(sc_zip_course)
