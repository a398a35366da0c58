// Code the side panel relies on whose own area comes later.
#include "app/code.h"

// A teacher leaves the student's account he has open and gets his own
// back, in the dashboard. STAND-IN(sync)
KVL_SCRIPT(sc_return_to_teacher) {
    KVL_ENTER_SCRIPT();
    KVL_CALL(show_debug_message, "stand-in called: sc_return_to_teacher");
    return result;
}
