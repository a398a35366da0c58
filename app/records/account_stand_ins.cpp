// Code the account files rely on whose own area comes later.
#include "app/code.h"

// The events of an iCal calendar's .ics file join the event table here; the
// reader of .ics files adds none yet. STAND-IN(sync)
KVL_SCRIPT(sc_ical_load) {
    KVL_ENTER_SCRIPT();
    return result;
}
