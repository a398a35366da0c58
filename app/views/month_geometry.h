#pragma once
// The month grid's arithmetic, free of the runtime: the month a page step
// lands on, the cell under a point, and the forms of the texts that shrink
// with the window (title, weekday names, overflow labels).
//
//  M1. A page step keeps the day of the month, clamped to the length of the
//      month it lands in: 31 January + 1 month is 28 February (29 in a leap
//      year), never a day of March.
//  M2. The grid is 7 columns of w / 7 and 6 rows of h / 6 (unrounded); a
//      point on the right edge belongs to the last column, and the index
//      column + row x 7 is held to 41, so a point on the bottom edge is
//      the last cell whatever its column (as in the drag and the year
//      view).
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
//  M7. Clamps take the upper bound when the bounds cross:
//      min(max(v, lo), hi).
//  M8. The day pop-up opens over its cell: 5 pixels left of the column,
//      its title bar reaching 7 pixels into the cell's top, tall enough for
//      every row down to the lowest taken one, then pushed up into the grid
//      (a pop-up taller than the grid keeps its bottom on the grid's). Its
//      title bar slides it only vertically, between its bottom on the
//      cell's bottom and its top on the cell's top, and inside the grid.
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

// The cell index under (px, py) for a drag: bounded from above only (a
// point left of or above the grid gives a negative or earlier index).
double CellFromAbove(double x, double y, double w, double h, double px, double py);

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

// The rows a cell's mask lists: floor(log2(mask)) + 1, 0 for none.
int MaskRows(uint64_t mask);
// The day pop-up's height for the shown day's mask.
double PopupHeight(uint64_t mask, double small, double rowHeight);

// M7.
double ClampUpper(double v, double lo, double hi);

// M8: the grid's rectangle, as the pop-up's placing reads it.
struct GridBox {
    double x, y, w, h;
};
// The overflow label's spot of cell `cell` (0 .. 41): 3 rows either side
// of the cell's centre, one row high from its top (bounds included).
bool OnOverflowLabel(const GridBox& grid, int cell, double row, double px, double py);

struct PopupPlace {
    double x, y, yStart, h;
};
// Opened over cell `cell` (0 .. 41) whose mask is `mask`.
PopupPlace PopupOpening(const GridBox& grid, int cell, uint64_t mask, double small, double heightMid);
// The pop-up's y for the pointer at `mouseY` while its title bar is held
// `yOffset` below its top.
double PopupDragY(const GridBox& grid, double mouseY, double yOffset, double yStart, double h, double heightMid);

}  // namespace tavrin::views
