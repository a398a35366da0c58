#pragma once
// The generator area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_GENERATOR_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_button_generate_assignmnets)             \
    EVENT(ob_assignment_generator, Create, 0)          \
    EVENT(ob_assignment_generator, Step, 2)            \
    EVENT(ob_assignment_generator, Other, 10)          \
    EVENT(ob_assignment_generator, Other, 11)          \
    EVENT(ob_assignment_generator, Other, 12)          \
    EVENT(ob_assignment_generator, Alarm, 0)           \
    EVENT(ob_assignment_generator, Draw, 72)           \
    EVENT(ob_assignment_generator, Draw, 73)           \
    EVENT(ob_assignment_generator, Destroy, 0)         \
    EVENT(ob_assignment_generator_preview, Create, 0)  \
    EVENT(ob_assignment_generator_preview, Step, 0)    \
    EVENT(ob_assignment_generator_preview, Other, 10)  \
    EVENT(ob_assignment_generator_preview, Draw, 0)    \
    EVENT(ob_assignment_generator_preview, Destroy, 0)
