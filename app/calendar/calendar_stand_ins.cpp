// Code the calendar area relies on whose own area comes later.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/start/safe_path.h"
#include "app/windows/window_shared.h"

namespace {

// The event items' defaults that a new event relies on: it is saved with
// the calendars, editable, and shows no row yet.
void ItemDefaults(CInstance* self, [[maybe_unused]] CInstance* other) {
    KVL_SELF(save) = true;
    KVL_SELF(readonly) = false;
    KVL_SELF(recover) = false;
    KVL_SELF(calendar_event_index) = -1.0;
}

}  // namespace

// The month view's event item. STAND-IN(views)
KVL_EVENT(ob_month_calendar_event, Create, 0) {
    KVL_ENTER_EVENT();
    ItemDefaults(self, other);
}

