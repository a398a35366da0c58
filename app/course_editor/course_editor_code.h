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
    EVENT(ob_ce_list_of_tasks, Draw, 0)
