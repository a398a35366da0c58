// The calendar record and the event table's rows: the record's defaults, an
// event item written back into its row, and events moved to another
// calendar.
#include "app/code.h"
#include "app/calendar/event_table.h"
#include "app/windows/window_shared.h"

// Every field of a calendar record at its default; the creator then names it.
KVL_EVENT(ob_calendar, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(order) = -1.0;
    KVL_SELF(color) = 0.0;
    KVL_SELF(bars_only) = false;
    KVL_SELF(event_height_bar) = KVL_GLOBAL(event_height_min).Get();
    KVL_SELF(event_height_original) = tavrin::windows::Num(KVL_SELF(event_height_bar).Get()) * 2 + 2;
    KVL_SELF(event_height) = KVL_SELF(event_height_original).Get();
    KVL_SELF(name) = "";
    KVL_SELF(unique_id) = "";
    KVL_SELF(google) = false;
    KVL_SELF(show) = true;
    KVL_SELF(share) = true;
}

// Writes self, an event item, into its row of the event table: all nine
// columns, whichever changed.
KVL_SCRIPT(sc_update_event) {
    KVL_ENTER_SCRIPT();
    tavrin::calendar::WriteRowOfItem(self, other);
    return result;
}

// Gives each instance `target` designates the calendar record argument 1 and
// rewrites its row; in the calendar rooms the schedule is planned again.
KVL_SCRIPT(sc_calendar_event_change_calendars) {
    KVL_ENTER_SCRIPT();
    const VXRValue calendar = KVL_ARG(1);
    KVL_WITH(KVL_ARG(0)) {
        KVL_SELF(calendar) = calendar;
        KVL_CALL_SCRIPT(sc_update_event);
    }
    if (tavrin::calendar::InCalendarRoom(self, other)) KVL_CALL_SCRIPT(sc_ai_change, true, true);
    return result;
}
