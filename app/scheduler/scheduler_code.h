#pragma once
// The scheduler area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_SCHEDULER_CODE(SCRIPT, FUNCTION, EVENT) SCRIPT(sc_ai_change)
