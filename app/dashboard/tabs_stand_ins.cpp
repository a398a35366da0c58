// The data builders of the Progress and Grades tabs, in the form they have
// until those tabs are built: the tabs show an empty panel.
#include "app/code.h"
#include "app/dashboard/dashboard_shared.h"

// STAND-IN(dashboard): the Progress tab's rows.
KVL_SCRIPT(sc_dashboard_progress_data) {
    KVL_ENTER_SCRIPT();
    return result;
}

// STAND-IN(dashboard): the Grades tab's rows.
KVL_SCRIPT(sc_dashboard_grades_data) {
    KVL_ENTER_SCRIPT();
    return result;
}
