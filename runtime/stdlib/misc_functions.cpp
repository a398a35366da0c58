// The miscellaneous family's table. Its full order: the flex-panel built-ins
// (InitYogaFunctions), then event_inherited, event_perform,
// event_perform_async, event_user, event_perform_object, external_define,
// external_call, external_free (the three left out in Steam Workshop builds),
// window_handle, window_device, window_post_message, show_debug_message,
// show_debug_message_ext, show_debug_overlay, is_debug_overlay_open,
// show_debug_log, debug_event, debug_get_callstack, gif_add_surface,
// gif_save, gif_save_buffer, gif_open, alarm_set, alarm_get, the variable
// built-ins, gc_collect .. gc_get_target_frame_time, clipboard_has_text,
// clipboard_set_text, clipboard_get_text, the date built-ins,
// game_set_speed, game_get_speed, extension_exists, extension_get_version,
// extension_get_options, extension_get_option_count,
// extension_get_option_names and extension_get_option_value.
//
// Rows whose handlers are not written yet are absent, so until then the
// rows after them sit at lower numbers. Still to come: the flex panels,
// events, native functions, window, debug output and overlay, GIF, alarms,
// clipboard, game speed and extension rows.
#include "runtime/stdlib/misc_functions.h"

#include "runtime/stdlib/date_functions.h"
#include "runtime/stdlib/gc_functions.h"
#include "runtime/stdlib/variable_functions.h"

void InitMiscFunctions()
{
    InitVariableFunctions();  // variable_global_exists .. static_set
    InitGCFunctions();        // gc_collect .. gc_get_target_frame_time
    InitDateFunctions();      // date_current_datetime .. date_get_timezone
}
