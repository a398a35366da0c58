#pragma once
// The row layout of one calendar-event block (include after app/code.h):
// what it reads of the block and of the room.
#include <unordered_map>

#include "app/views/day_geometry.h"
#include "runtime/kvl/kvl.h"

namespace tavrin::views {

// The geometry of the room's strip and controller.
RowGeometry ViewGeometry(CInstance* self, CInstance* other);
// What the layout reads of a calendar record, by record.
struct CalendarFacts {
    double order = 0;
    bool barsOnly = false, thin = false;
};
using CalendarCache = std::unordered_map<double, CalendarFacts>;
// The facts of calendar record `calendar`, read once per cache.
const CalendarFacts& CalendarOf(CInstance* self, CInstance* other, const VXRValue& calendar, CalendarCache& calendars);
// The calling block's dates and minutes, and its calendar's facts.
DayEvent EventOf(CInstance* self, CInstance* other, CalendarCache& calendars, CalendarFacts* facts = nullptr);

}  // namespace tavrin::views
