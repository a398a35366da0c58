// The event table's rows and the items that show them (event_table.h).
#include "app/code.h"
#include "app/calendar/event_table.h"
#include "app/records/record_io.h"

namespace tavrin::calendar {

bool SameRecord(const VXRValue& a, const VXRValue& b) {
    return IsIndexValue(a) && IsIndexValue(b) && a.AsReal() == b.AsReal();
}

VXRValue EventsHolder(CInstance* self, CInstance* other) {
    return KVL_CALL(instance_find, double(assets::object::ob_persistent_events), 0);
}

bool InCalendarRoom(CInstance* self, [[maybe_unused]] CInstance* other) {
    const double room = KVL_BUILTIN(room).AsReal();
    return room == double(assets::room::rm_day_week) || room == double(assets::room::rm_month) ||
           room == double(assets::room::rm_year);
}

// Turns the item's stored index into a usable row number; an unset, non-numeric or negative index
// gives -1, which WriteRowOfItem takes as nothing to write.
int RowOfItem(CInstance* self, [[maybe_unused]] CInstance* other) {
    if (KVL_SELF(calendar_event_index).Kind() == VALUE_UNSET) return -1;
    const VXRValue index = KVL_SELF(calendar_event_index);
    // The upper bound keeps the conversion to a 32-bit int in range.
    if (!IsNumberValue(index) || index.AsReal() < 0 || index.AsReal() >= 2147483647.0) return -1;
    return index.AsInt32();
}

void WriteRowOfItem(CInstance* self, CInstance* other) {
    const int row = RowOfItem(self, other);
    const VXRValue holder = EventsHolder(self, other);
    if (row < 0 || !IsLiveInstance(self, other, holder)) return;
    // Gathered before the KVL_WITH below, where KVL_SELF means the holder and no longer the item.
    // The order must match the table's columns, since fields[c] goes to column c.
    const VXRValue fields[kColumns] = {KVL_SELF(start_date), KVL_SELF(end_date),    KVL_SELF(start_time),
                                       KVL_SELF(end_time),   KVL_SELF(title),       KVL_SELF(description),
                                       KVL_SELF(calendar),   KVL_SELF(recover),     KVL_SELF(save)};
    KVL_WITH(holder) {
        for (int c = 0; c < kColumns; ++c) KVL_SELF(calendar_event)[row][c] = fields[c];
    }
}

// Only computes the numbering; the table stays as it is. With calendars A, B, A, B and A going,
// the result is -1, 0, -1, 1.
std::vector<int> RemapWithout([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other,
                              const VXRValue& table, const VXRValue& calendar) {
    const int rows = table.Kind() == VALUE_ARRAY ? table.ArrayLength() : 0;
    std::vector<int> remap(static_cast<size_t>(rows), -1);
    int kept = 0;
    for (int i = 0; i < rows; ++i) {
        const VXRValue& row = table[i];
        // Column 6 is the calendar record. A row too short to have one, or no array at all, is
        // kept and numbered like the others.
        const bool goes = row.Kind() == VALUE_ARRAY && row.ArrayLength() > 6 && SameRecord(row[6], calendar);
        if (!goes) remap[size_t(i)] = kept++;
    }
    return remap;
}

}  // namespace tavrin::calendar
