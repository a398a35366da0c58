#pragma once
// The date picker's plain calculations: its month grid on day numbers
// (app/start/day.h), the paging limits and the places of its parts.
//  G1. The grid shows six weeks from the Sunday on or before the 1st of the
//      shown month: GridStart = day number of the 1st minus its weekday
//      (0 = Sunday). Day GridStart + 7 always lies in the shown month.
//  G2. The month key of a day is year * 100 + month of its local date.
//  G3. A day is in range when (min = -1 or d >= min) and (max = -1 or
//      d <= max). Paging back is refused when min is set and the shown
//      month's key is not above min's; forward when max is set and it is
//      not below max's.
//  G4. Places in room pixels, both edges inside: the calendar (left L, top
//      T, w x h) is centred under the field (x, y, wMin x hMin) with a gap;
//      its title row holds the paging boxes of side a = headerH - E at its
//      right end; 42 cells of w/7 x (h - headerH)/6 below the header; the
//      no-date row (one cell high) below the calendar.
//  G5. A click in the grid gives cell min(column, 6) + 7 * row, capped at
//      41, with column and row the floors of the offsets over the cell
//      size: a click on the right or bottom edge stays in the grid.
//  G6. The text colour on a fill: with L = 0.299 r + 0.587 g + 0.114 b,
//      `primary` when dark mode is on and L > 150 or off and L <= 150,
//      else `inverse`.

namespace tavrin::pickers {

double GridStart(double viewDate);                  // G1
double MonthKey(double day);                        // G2
bool InRange(double day, double min, double max);   // G3
bool CanPageBack(double gridStart, double min);     // G3
bool CanPageForward(double gridStart, double max);  // G3

struct DateLayout {
    double left, top, w, h, headerH, a, cw, ch;
};
DateLayout DateLayoutFor(double x, double y, double wMin, double hMin, double gap, double w, double h, double headerH,
                         double unit);  // G4

enum class DatePart { None, Grid, PreviousBox, NextBox, NoDateRow, Calendar };
// The part the point lies in, in the order the click tests them: the grid,
// the two paging boxes, the no-date row (when shown), the rest of the
// calendar; None outside it all.
DatePart DatePartAt(const DateLayout& l, double px, double py, bool noDateRow);
int DateCellAt(const DateLayout& l, double px, double py);  // G5, for a point in the grid
// The first of the 42 cells whose rectangle holds the point, -1 for none.
int DateHoverCell(const DateLayout& l, double px, double py);

}  // namespace tavrin::pickers
