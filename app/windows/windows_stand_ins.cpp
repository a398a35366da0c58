// Scripts of later areas that the question dialog's answers hand over to,
// each in the form it has until its area's own replaces it: each writes
// one line naming itself, so that a run shows it was reached.
#include "app/code.h"

#define TAVRIN_LOGGED_NOTHING_YET(name)                          \
    KVL_SCRIPT(name) {                                           \
        KVL_ENTER_SCRIPT();                                      \
        KVL_CALL(show_debug_message, "stand-in called: " #name); \
        return result;                                           \
    }
TAVRIN_LOGGED_NOTHING_YET(sc_button_generate_assignmnets)  // STAND-IN(generator): replaces the items
#undef TAVRIN_LOGGED_NOTHING_YET
