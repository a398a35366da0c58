// The date picker's plain calculations (date_grid.h).
#include "app/pickers/date_grid.h"

#include <algorithm>
#include <cmath>

#include "app/script_numbers.h"
#include "app/start/day.h"
#include "app/widgets/widget_geometry.h"
#include "runtime/stdlib/date_time.h"

namespace tavrin::pickers {

double GridStart(double viewDate) {
    const double year = DateField(viewDate, EDateField::Year), month = DateField(viewDate, EDateField::Month);
    // Both tests are negated so that a NaN field also takes the fallback, the floored view date
    // itself; the year bound keeps the cast to int below in range.
    if (!(month >= 1 && month <= 12) || !(std::fabs(year) < 2147483647.0)) return std::floor(viewDate);
    const double first = DayOfDate(int(year), int(month), 1);
    if (std::isnan(first)) return std::floor(viewDate);
    // A 1st on a Wednesday (3) starts the grid three days earlier; a 1st on a Sunday starts it on
    // the 1st.
    return first - DateField(first, EDateField::Weekday);
}

// The factor 100 keeps keys in date order across a year's end: December 2023 gives 202312, January
// 2024 gives 202401.
double MonthKey(double day) { return DateField(day, EDateField::Year) * 100 + DateField(day, EDateField::Month); }

bool InRange(double day, double min, double max) {
    return (min == -1 || NumberAtLeast(day, min)) && (max == -1 || NumberAtMost(day, max));
}

bool CanPageBack(double gridStart, double min) {
    // Depending on the weekday of the 1st, gridStart + 7 is the 2nd to the 8th of the shown month.
    return min == -1 || NumberGreater(MonthKey(gridStart + 7), MonthKey(min));
}

bool CanPageForward(double gridStart, double max) {
    return max == -1 || NumberLess(MonthKey(gridStart + 7), MonthKey(max));
}

DateLayout DateLayoutFor(double x, double y, double wMin, double hMin, double gap, double w, double h, double headerH,
                         double unit) {
    return {x - (w - wMin) / 2, y + hMin + gap, w, h, headerH, headerH - unit, w / 7, (h - headerH) / 6};
}

DatePart DatePartAt(const DateLayout& l, double px, double py, bool noDateRow) {
    using widgets::InRect;
    // The grid goes first and the whole calendar last, because the calendar's rectangle contains
    // the grid and both boxes.
    if (InRect(px, py, l.left, l.top + l.headerH, l.w, l.h - l.headerH)) return DatePart::Grid;
    if (InRect(px, py, l.left + l.w - 2 * l.a, l.top, l.a, l.a)) return DatePart::PreviousBox;
    if (InRect(px, py, l.left + l.w - l.a, l.top, l.a, l.a)) return DatePart::NextBox;
    if (noDateRow && InRect(px, py, l.left, l.top + l.h, l.w, l.ch)) return DatePart::NoDateRow;
    if (InRect(px, py, l.left, l.top, l.w, l.h)) return DatePart::Calendar;
    return DatePart::None;
}

int DateCellAt(const DateLayout& l, double px, double py) {
    // Without the cap, a point on the right edge would give column 7, the first cell of the next
    // row.
    const double column = std::min(std::floor((px - l.left) / l.cw), 6.0);
    const double row = std::floor((py - l.top - l.headerH) / l.ch);
    // On the bottom edge row is 6, so column 2 gives 44, cut to 41.
    return int(std::min(column + 7 * row, 41.0));
}

int DateHoverCell(const DateLayout& l, double px, double py) {
    for (int i = 0; i < 42; ++i)
        if (widgets::InRect(px, py, l.left + l.cw * (i % 7), l.top + l.headerH + l.ch * (i / 7), l.cw, l.ch)) return i;
    return -1;
}

}  // namespace tavrin::pickers
