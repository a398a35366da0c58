#pragma once
// The grades area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_GRADES_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_grade_letter)                         \
    SCRIPT(sc_grade_array_add_row)                  \
    EVENT(ob_grade_ranges, Create, 0)               \
    EVENT(ob_grade_ranges, Destroy, 0)              \
    EVENT(ob_grade_ranges, Step, 0)                 \
    EVENT(ob_grade_ranges, Other, 10)               \
    EVENT(ob_grade_ranges, Other, 21)               \
    EVENT(ob_grade_ranges, Draw, 0)                 \
    /* the celebrations */                          \
    EVENT(ob_gamify_type_1, Create, 0)              \
    EVENT(ob_gamify_type_1, Step, 0)                \
    EVENT(ob_gamify_type_1, Alarm, 0)               \
    EVENT(ob_gamify_type_1, Draw, 73)               \
    EVENT(ob_gamify_type_1, Destroy, 0)             \
    EVENT(ob_gamify_type_1, CleanUp, 0)             \
    EVENT(ob_gamify_type_2, Create, 0)              \
    EVENT(ob_gamify_type_2, Alarm, 1)               \
    EVENT(ob_gamify_type_2, Alarm, 0)               \
    EVENT(ob_gamify_type_2, Draw, 73)               \
    EVENT(ob_gamify_type_2, Destroy, 0)             \
    EVENT(ob_gamify_type_2, CleanUp, 0)             \
    EVENT(ob_gamify_type_3, Create, 0)              \
    EVENT(ob_gamify_type_3, Alarm, 1)               \
    EVENT(ob_gamify_type_3, Alarm, 0)               \
    EVENT(ob_gamify_type_3, Draw, 73)               \
    EVENT(ob_gamify_type_3, Destroy, 0)             \
    EVENT(ob_gamify_type_3, CleanUp, 0)             \
    EVENT(ob_gamify_type_4, Create, 0)              \
    EVENT(ob_gamify_type_4, Alarm, 1)               \
    EVENT(ob_gamify_type_4, Alarm, 0)               \
    EVENT(ob_gamify_type_4, Draw, 73)               \
    EVENT(ob_gamify_type_4, Destroy, 0)             \
    EVENT(ob_gamify_type_4, CleanUp, 0)             \
    EVENT(ob_gamify_type_5, Create, 0)              \
    EVENT(ob_gamify_type_5, Alarm, 0)               \
    EVENT(ob_gamify_type_5, Draw, 73)               \
    EVENT(ob_gamify_type_5, Destroy, 0)             \
    EVENT(ob_gamify_type_5, CleanUp, 0)             \
    EVENT(ob_gamify_type_6, Create, 0)              \
    EVENT(ob_gamify_type_6, Alarm, 0)               \
    EVENT(ob_gamify_type_6, Draw, 73)               \
    EVENT(ob_gamify_type_6, Destroy, 0)             \
    EVENT(ob_gamify_type_6, CleanUp, 0)
