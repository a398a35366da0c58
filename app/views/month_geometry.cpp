// The month grid's arithmetic (month_geometry.h).
#include "app/views/month_geometry.h"

#include <algorithm>
#include <cmath>

namespace tavrin::views {

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An out-of-range month gets 31 days instead of reading outside the table.
    if (month < 1 || month > 12) return 31;
    return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

YearMonthDay StepMonths(YearMonthDay from, int months) {
    // Months are counted in one running number, so a step may cross any number of years. 31
    // January 2024 + 1 gives 24288 + 1 = 24289, hence year 2024, month 2, and the day clamps to
    // 29.
    const int index = from.year * 12 + (from.month - 1) + months;
    // Integer division truncates toward zero, so a negative index is rounded down by hand: -1
    // gives year -1, month 12, where plain division would give year 0, month 0.
    const int year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    const int month = index - year * 12 + 1;
    return {year, month, std::clamp(from.day, 1, DaysInMonth(year, month))};
}

int CellAt(double x, double y, double w, double h, double px, double py) {
    // Written as !(w > 0) so that a NaN size is refused along with zero and negative ones.
    if (!(w > 0) || !(h > 0) || px < x || px > x + w || py < y || py > y + h) return -1;
    const int column = std::min(6, int(std::floor((px - x) / (w / 7))));
    const int row = int(std::floor((py - y) / (h / 6)));
    // On the bottom edge the row comes out as 6, so column 2 gives 44 and is held to 41.
    return std::min(column + row * 7, 41);
}

double CellFromAbove(double x, double y, double w, double h, double px, double py) {
    const double column = std::min(std::floor((px - x) / (w / 7)), 6.0);
    return std::min(column + std::floor((py - y) / (h / 6)) * 7, 41.0);
}

int OverflowForm(double room, double longW, double shortW) {
    if (longW <= room) return 0;
    if (shortW <= room) return 1;
    return 2;
}

std::string OverflowLabel(int form, int hidden) {
    const std::string n = std::to_string(hidden);
    if (form == 0) return "+" + n + " more";
    if (form == 1) return "+" + n;
    return n;
}

std::string FirstThatFits(const std::vector<std::string>& wordings, double room,
                          const std::function<double(const std::string&)>& width) {
    for (const std::string& w : wordings)
        if (width(w) <= room) return w;
    return "";
}

namespace {
bool Blocked(uint64_t mask, int t, bool twoRows) {
    const uint64_t bits = (uint64_t(1) << t) | (twoRows ? uint64_t(1) << (t + 1) : 0);
    return (mask & bits) != 0;
}
}  // namespace

int FreeSlot(const std::vector<uint64_t>& masks, int first, int days, bool twoRows, int itemsMax) {
    // The cap keeps a two-row item's second bit at 62 or below, inside the 64-bit mask. The caller
    // must keep first .. first + days - 1 inside `masks`.
    const int top = std::min(itemsMax, 62);
    for (int t = 0; t < top; ++t) {
        bool free = true;
        for (int j = 0; j < days && free; ++j) free = !Blocked(masks[size_t(first + j)], t, twoRows);
        if (free) return t;
    }
    // This fallback row is not tested for being free: with itemsMax 3 and rows 0 to 2 taken the
    // answer is 3, and several items may share it.
    return std::max(0, top);
}

void TakeSlot(std::vector<uint64_t>& masks, int first, int days, bool twoRows, int slot) {
    if (slot < 0 || slot > 62) return;
    const uint64_t bits = (uint64_t(1) << slot) | (twoRows ? uint64_t(1) << (slot + 1) : 0);
    for (int j = 0; j < days; ++j) masks[size_t(first + j)] |= bits;
}

std::vector<WeekSegment> WeekSegments(double viewStart, double start, double end) {
    std::vector<WeekSegment> out;
    const double first = std::floor(start), last = std::floor(end);
    if (!std::isfinite(first) || !std::isfinite(last) || !std::isfinite(viewStart)) return out;
    // Each pass ends at the week's edge or the event's last day, whichever is nearer. With
    // viewStart 100, an event from 105 to 108 gives cells 5-6 (goesOn) and then 7-8 (fromBefore).
    for (double d = std::floor(std::max(start, viewStart)); d <= last && d < viewStart + 42;) {
        const int index = int(d - viewStart);
        const int length = int(std::min(last - d + 1, double(7 - index % 7)));
        out.push_back({index, index + length - 1, d > first, d + length - 1 < last});
        d += length;
    }
    return out;
}

bool LayoutBefore(const LayoutKey& a, const LayoutKey& b) {
    if (a.lead != b.lead) return a.lead < b.lead;
    if (a.event != b.event) return !a.event;
    return a.event && a.title < b.title;
}

double EventLead(double start, double end, double order, double startTime) {
    // Among events alike in the rest, the longer one leads: one day adds 0.9, three days add 0.3.
    // A step of `order` weighs as much as 100 days.
    const double k = start + 0.9 / (end - start + 1) + order * 100 + startTime / 100;
    return std::round(k * 100) / 100;
}

int MaskRows(uint64_t mask) {
    int rows = 0;
    while (rows < 64 && (mask >> rows) != 0) ++rows;
    return rows;
}

double PopupHeight(uint64_t mask, double small, double rowHeight) {
    return MaskRows(mask) * (small + 2) + rowHeight + 30;
}

bool OnOverflowLabel(const GridBox& grid, int cell, double row, double px, double py) {
    if (cell < 0 || cell > 41) return false;
    const double cx = grid.x + (cell % 7) * (grid.w / 7) + grid.w / 14, top = grid.y + (cell / 7) * (grid.h / 6);
    return cx - 3 * row <= px && px <= cx + 3 * row && top <= py && py <= top + row;
}

double ClampUpper(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

PopupPlace PopupOpening(const GridBox& grid, int cell, uint64_t mask, double small, double heightMid) {
    PopupPlace p;
    p.x = grid.x + (cell % 7) * (grid.w / 7) - 5;
    p.y = grid.y + (cell / 7) * (grid.h / 6) - heightMid + 7;
    // Kept before the clamp below, because PopupDragY recovers the cell's top from it as yStart +
    // heightMid - 7.
    p.yStart = p.y;
    p.h = MaskRows(mask) * (small + 2) + heightMid + 17;
    p.y = ClampUpper(p.y, grid.y, grid.y + grid.h - p.h);
    return p;
}

double PopupDragY(const GridBox& grid, double mouseY, double yOffset, double yStart, double h, double heightMid) {
    const double row = grid.h / 6, top = yStart + heightMid - 7;
    // When the pop-up is shorter than the cell its bounds are ordinary; when it is taller, the
    // lower bound lies above the cell's top, leaving h - row pixels of travel.
    const double y = ClampUpper(mouseY - yOffset, top + row - h, top);
    return ClampUpper(y, grid.y, grid.y + grid.h - h);
}

}  // namespace tavrin::views
