// Stand-ins for scripts of areas not built yet that the persistent
// controller calls. Each does nothing (sc_ai_change and sc_upload_array do
// the part the controller relies on) and goes when its area's own script
// comes; the comment on each names what replaces it.
#include "app/code.h"

// The scheduler's replan; its first act is kept: the day check in 10 steps.
KVL_SCRIPT(sc_ai_change) {
    KVL_ENTER_SCRIPT();
    KVL_WITH(double(assets::object::ob_persistent)) KVL_BUILTIN_AT(alarm, 6) = 10.0;
    return result;
}
// The sync area's upload of the queue; here the queue is emptied unsent.
KVL_SCRIPT(sc_upload_array) {
    KVL_ENTER_SCRIPT();
    KVL_WITH(double(assets::object::ob_persistent)) KVL_SELF(upload_array) = kvl::Array{};
    return result;
}

// Does nothing until its area's script replaces it.
#define TAVRIN_NOTHING_YET(name) \
    KVL_SCRIPT(name) {           \
        KVL_ENTER_SCRIPT();      \
        return result;           \
    }
TAVRIN_NOTHING_YET(sc_upload)                             // the sync area's upload queueing
TAVRIN_NOTHING_YET(sc_download_dashboard)                 // the sync area's dashboard download
TAVRIN_NOTHING_YET(sc_load_account)                       // the accounts area's account opening
TAVRIN_NOTHING_YET(sc_load_image)                         // the records area's profile picture loader
TAVRIN_NOTHING_YET(sc_load_state)                         // the records area's installation state loader
TAVRIN_NOTHING_YET(sc_save_state)                         // the records area's installation state writer
TAVRIN_NOTHING_YET(sc_save_calendars)                     // the records area's calendar events writer
TAVRIN_NOTHING_YET(sc_save_courses)                       // the records area's course files writer
TAVRIN_NOTHING_YET(sc_save_ccs)                           // the records area's side-panel list writer
TAVRIN_NOTHING_YET(sc_save_view)                          // the records area's view file writer
TAVRIN_NOTHING_YET(sc_goto_room_overlay)                  // the windows area's overlay room request
TAVRIN_NOTHING_YET(sc_window_set_cursor)                  // the windows area's cursor setter
TAVRIN_NOTHING_YET(sc_mouse)                              // the widgets area's pointer test
TAVRIN_NOTHING_YET(sc_mouse_in_surface)                   // the widgets area's pointer-in-surface test
TAVRIN_NOTHING_YET(sc_rm_arrange_objects)                 // the layout area's room layout
TAVRIN_NOTHING_YET(sc_rm_calendar_days_arrange_objects)   // the layout area's day/week layout
TAVRIN_NOTHING_YET(sc_rm_calendar_month_arrange_objects)  // the layout area's month layout
TAVRIN_NOTHING_YET(sc_rm_calendar_year_arrange_objects)   // the layout area's year layout
TAVRIN_NOTHING_YET(sc_rm_dashboard_arrange_objects)       // the layout area's dashboard layout
TAVRIN_NOTHING_YET(sc_rm_login_arrange_objects)           // the layout area's login layout
TAVRIN_NOTHING_YET(sc_ob_day_process_drawing)             // the day view's item layout
TAVRIN_NOTHING_YET(sc_ob_month_process_drawing)           // the month view's item layout
#undef TAVRIN_NOTHING_YET
