#pragma once
// The month grid's arithmetic, free of the runtime: the month a page step
// lands on, the cell under a point, and the forms of the texts that shrink
// with the window (title, weekday names, overflow labels).
//
//  M1. A page step keeps the day of the month, clamped to the length of the
//      month it lands in: 31 January + 1 month is 28 February (29 in a leap
//      year), never a day of March.
//  M2. The grid is 7 columns of w / 7 and 6 rows of h / 6 (unrounded); a
//      point on the right or bottom edge belongs to the last column or row.
//  M3. An overflow label takes the first form whose measured width fits the
//      cell's room: "+n more", "+n", the bare count.
//  M4. Slots: a cell's item rows are bits of its mask, bit s for row s. An
//      item takes the first row from the top free on every day it covers
//      (a two-row item: that row and the next), or `itemsMax` when none is.
//  M5. An event is cut into one segment per week row it touches within the
//      42 days; one outside them, or ending before it starts, has none.
//  M6. The layout order: every item has a leading number (a chore's or an
//      assignment's key, an event's key rounded to the two decimals its
//      text key shows); items order by it, then numbers before events, then
//      events by title, byte by byte. Within the shown days an event's
//      text key orders the same way, and this order stays consistent
//      where a text compared with a number could not.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrin::views {

struct YearMonthDay {
    int year, month, day;
};

bool LeapYear(int year);
int DaysInMonth(int year, int month);
// M1: the date `months` months from year-month-day.
YearMonthDay StepMonths(YearMonthDay from, int months);

// M2: the cell index (0 .. 41) under (px, py) in the grid at (x, y) of
// w x h, or -1 outside it.
int CellAt(double x, double y, double w, double h, double px, double py);

// M3: the form of this frame's labels (0 long, 1 short, 2 bare) for the room
// and the widths of "+00 more" and "+00".
int OverflowForm(double room, double longW, double shortW);
std::string OverflowLabel(int form, int hidden);

// The first of `wordings` whose width fits `room`, or "" when none does.
std::string FirstThatFits(const std::vector<std::string>& wordings, double room,
                          const std::function<double(const std::string&)>& width);

// M4: the slot for an item over `days` cells of `masks`.
int FreeSlot(const std::vector<uint64_t>& masks, int first, int days, bool twoRows, int itemsMax);
// Marks the item's rows in the cells first .. first + days - 1.
void TakeSlot(std::vector<uint64_t>& masks, int first, int days, bool twoRows, int slot);

// M5: one week segment of an event, in grid indexes.
struct WeekSegment {
    int first, last;
    bool fromBefore, goesOn;
};
// `viewStart` a whole day number; start and end date values of the event.
std::vector<WeekSegment> WeekSegments(double viewStart, double start, double end);

// M6.
struct LayoutKey {
    double lead = 0;
    bool event = false;
    std::string title;
};
bool LayoutBefore(const LayoutKey& a, const LayoutKey& b);
// An event's leading number, from its days, its calendar's order and its
// start minute.
double EventLead(double start, double end, double order, double startTime);

// The day pop-up's height for the shown day's mask.
double PopupHeight(uint64_t mask, double small, double rowHeight);

}  // namespace tavrin::views
