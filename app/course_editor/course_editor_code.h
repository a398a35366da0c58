#pragma once
// The course editor area's code entries: its scripts, constructors and object
// events, each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object,
// Event, subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_COURSE_EDITOR_CODE(SCRIPT, FUNCTION, EVENT) \
    EVENT(ob_ce_list_of_tasks, Create, 0)                  \
    EVENT(ob_ce_list_of_tasks, Destroy, 0)                 \
    EVENT(ob_ce_list_of_tasks, Other, 10)                  \
    EVENT(ob_ce_list_of_tasks, Other, 11)                  \
    EVENT(ob_ce_list_of_tasks, Other, 12)                  \
    EVENT(ob_ce_list_of_tasks, Mouse, 53)                  \
    EVENT(ob_ce_list_of_tasks, Draw, 0)                    \
    EVENT(ob_course_editor, Create, 0)                     \
    EVENT(ob_course_editor, Destroy, 0)                    \
    EVENT(ob_course_editor, Alarm, 0)                      \
    EVENT(ob_course_editor, Alarm, 1)                      \
    EVENT(ob_course_editor, KeyPress, 9)                   \
    EVENT(ob_course_editor, Step, 0)                       \
    EVENT(ob_course_editor, Draw, 72)                      \
    EVENT(ob_course_editor, Draw, 73)                      \
    EVENT(ob_course_editor, Other, 10)                     \
    EVENT(ob_course_editor, Other, 11)                     \
    EVENT(ob_course_editor, Other, 12)                     \
    EVENT(ob_course_editor, Other, 13)                     \
    EVENT(ob_course_editor, Other, 14)                     \
    EVENT(ob_course_editor, Other, 15)                     \
    EVENT(ob_course_editor, Other, 16)                     \
    EVENT(ob_course_editor, Other, 21)                     \
    EVENT(ob_course_editor, Other, 22)                     \
    EVENT(ob_course_editor, Other, 23)                     \
    EVENT(ob_course_editor, Other, 24)                     \
    EVENT(ob_course_editor, Other, 25)                     \
    SCRIPT(sc_course_editor_activate)                      \
    SCRIPT(sc_get_manual_end_date_text_for_ce)             \
    SCRIPT(sc_course_editor_deactivate)
