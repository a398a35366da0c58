#pragma once
// What the calendar area's scripts share about the event table
// (`calendar_event` of the events holder: one row of nine values an event)
// and the items that show its rows (include after app/code.h).
//
//  T1. A row's columns, in order: start date, end date, start minute, end
//      minute, title, description, calendar record, recover, save. A start
//      date of -1 marks a deleted event; its row keeps its place.
//  T2. An item's row is its `calendar_event_index`; an item whose index is
//      no row number (not a number, negative) has no row and is never
//      written back.
#include <vector>

#include "runtime/kvl/kvl.h"

namespace tavrin::calendar {

inline constexpr int kColumns = 9;

// Whether two values name the same instance (or are the same number).
bool SameRecord(const VXRValue& a, const VXRValue& b);
// The events holder (noone when there is none).
VXRValue EventsHolder(CInstance* self, CInstance* other);
// The current room is the day/week, month or year view.
bool InCalendarRoom(CInstance* self, CInstance* other);
// T2: self's row number, or -1.
int RowOfItem(CInstance* self, CInstance* other);
// Writes self's nine fields into its row (T1, T2).
void WriteRowOfItem(CInstance* self, CInstance* other);

// The table's renumbering when the rows of one calendar go: the new number
// of each old row, -1 for a row that goes. One pass over the rows.
std::vector<int> RemapWithout(CInstance* self, CInstance* other, const VXRValue& table, const VXRValue& calendar);

}  // namespace tavrin::calendar
