#pragma once
// The sync area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_SYNC_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_upload)                             \
    SCRIPT(sc_upload_array)                       \
    SCRIPT(sc_update_sync_time)                   \
    SCRIPT(sc_file_is_newer)                      \
    SCRIPT(sc_download)                           \
    SCRIPT(sc_download_dashboard)                 \
    SCRIPT(sc_done_downloading)                   \
    SCRIPT(sc_return_to_teacher)                  \
    SCRIPT(sc_ical_save_to_cloud)                 \
    SCRIPT(sc_publish_course_button_update)       \
    SCRIPT(sc_courses_are_identical)              \
    SCRIPT(sc_push_course_to_student)             \
    SCRIPT(sc_draw_course_sharewithstudents)      \
    SCRIPT(sc_ical_load)                          \
    EVENT(ob_student, Create, 0)                  \
    EVENT(ob_persistent, Other, 62)               \
    EVENT(ob_persistent_events, Other, 62)
