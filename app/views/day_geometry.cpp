// The day/week view's arithmetic (day_geometry.h).
#include "app/views/day_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrin::views {

int ShownDays(double days) { return days == 1 ? 1 : 7; }

double FirstShownDay(double day, int weekday, int days) {
    // (weekday + 6) % 7 counts the days since Monday: 0 for Monday, 2 for Wednesday, 6 for Sunday.
    const double monday = day - double((weekday + 6) % 7);
    // For seven days, day - 6 is never after that Monday, so the Monday wins; for one day the
    // second term is the day itself.
    return std::floor(std::max(monday, day - ShownDays(days) + 1));
}

bool WholeDayAxis(bool zoom24, double schoolStart, double schoolEnd) {
    // Written as a negated comparison so that a NaN length also falls back to the whole day.
    return zoom24 || !(schoolEnd - schoolStart > 0);
}

std::string NumberText(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char text[64];
    if (v == std::floor(v))
        std::snprintf(text, sizeof text, "%.0f", v);
    else
        std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string EventSortKey(double startDate, double endDate, double order, std::string_view title) {
    // Among events with the same start and order, the longer gets the smaller number: one day adds
    // 0.90, three days add 0.30. Two decimals cannot part long lengths (14 and 15 days both add
    // 0.06), and the title then decides.
    const double number = startDate + 0.9 / (endDate - startDate + 1) + order * 100;
    std::string key = NumberText(number);
    key.append(title);
    return key;
}

namespace {

// Rows outside 0..63 read as free here and are dropped by SetBit, since shifting a 64-bit mask
// that far is undefined.
bool Bit(uint64_t mask, double row) { return row >= 0 && row < 64 && ((mask >> int(row)) & 1u); }
void SetBit(uint64_t& mask, double row) {
    if (row >= 0 && row < 64) mask |= uint64_t(1) << int(row);
}

}  // namespace

// The masks in `fill` are both read and updated, so passing them on from block to block makes each
// later block avoid the rows of the earlier ones. The order of calls therefore decides who gets
// the upper rows.
std::vector<EventPart> LayoutWeek(double startDate, double endDate, bool thin, const RowGeometry& g,
                                  std::vector<uint64_t>& fill) {
    std::vector<EventPart> parts;
    const int D = ShownDays(g.days);
    const double V = g.viewStart, W = g.width, last = std::floor(endDate), first = std::floor(startDate);
    if (fill.size() < size_t(D)) fill.resize(size_t(D), 0);
    double offset = 0, newRow = -1;
    // An event begun before the view is cut to the first column. With V 100 and days 98 to 102,
    // the part covers columns 0 to 2 and has `left` set.
    double date = std::floor(std::max(startDate, V));
    while (date <= last && date < V + D) {
        const long index = std::lround(date - V);
        if (index < 0 || index >= D) break;
        const long column = ((index % D) + D) % D;
        const double length = std::min(last - date + 1, double(D - column));
        const double row = double(index / D);
        if (row != newRow) {
            offset = 0;
            newRow = row;
            // Looks for the first row free on every day of the run, plus the row below unless
            // thin. With rows 0 and 1 taken on one of the days, a full block lands on row 2. If
            // nothing is free, offset ends at itemsMax and the block is still laid out there.
            for (int r = 0; r < g.itemsMax; ++r) {
                bool obstacle = false;
                for (long k = 0; k < long(length) && !obstacle; ++k) {
                    const uint64_t m = fill[size_t(index + k)];
                    obstacle = Bit(m, r) || (!thin && Bit(m, r + 1));
                }
                if (!obstacle) break;
                offset += 1;
            }
        }
        for (long d = index; d < index + long(length); ++d) {
            SetBit(fill[size_t(d)], offset);
            if (!thin) SetBit(fill[size_t(d)], offset + 1);
        }
        EventPart p;
        // The +1 here and the -2 on the width leave a gap of 1 on either side. With W 700, a
        // three-day run from column 0 gets x 1 and width 298.
        p.x = std::ceil(W / D * double(column)) + 1;
        p.y = offset * (g.heightMin + 2) + g.heightMax;
        p.w = std::floor(W / D * length) - 2;
        p.left = date > first;
        p.right = date + length - 1 < last;
        p.row = offset;
        p.first = double(index);
        p.last = double(index) + length - 1;
        parts.push_back(p);
        date += length;
    }
    return parts;
}

// A date outside a multi-day event would come back as a full day, so callers check the dates
// first.
void MinutesOn(const DayEvent& e, double date, double* t0, double* t1) {
    if (e.startDate == e.endDate) {
        *t0 = e.startTime, *t1 = e.endTime;
    } else if (date == e.startDate) {
        *t0 = e.startTime, *t1 = 1439;
    } else if (date == e.endDate) {
        *t0 = 0, *t1 = e.endTime;
    } else {
        *t0 = 0, *t1 = 1439;
    }
}

std::vector<EventPart> LayoutSingle(const DayEvent& e, const std::vector<const DayEvent*>& earlier,
                                    const RowGeometry& g) {
    std::vector<EventPart> parts;
    const double V = g.viewStart, W = g.width, M = g.minuteW, S = g.schoolStart, E = g.schoolEnd;
    const double first = std::floor(e.startDate), end = std::floor(e.endDate);
    // Capping at V leaves at most one part, for the shown day; an event that does not cover it
    // returns an empty list.
    const double last = std::min(end, V);
    // The rows taken by overlapping earlier blocks, one flag a row (rows are
    // whole numbers from 0).
    std::vector<bool> taken;
    // Negative or fractional rows cannot index the flags and are ignored.
    auto take = [&](double r) {
        if (r < 0 || r != std::floor(r)) return;
        if (size_t(r) >= taken.size()) taken.resize(size_t(r) + 1, false);
        taken[size_t(r)] = true;
    };
    auto isTaken = [&](double r) { return size_t(r) < taken.size() && taken[size_t(r)]; };
    for (double date = std::floor(std::max(e.startDate, V)); date <= last; date += 1) {
        double t0, t1;
        MinutesOn(e, date, &t0, &t1);
        taken.assign(taken.size(), false);
        for (const DayEvent* k : earlier) {
            if (!k->placed || !(k->startDate <= date && date <= k->endDate)) continue;
            double u0, u1;
            MinutesOn(*k, date, &u0, &u1);
            // Both ends are inclusive, so an event ending at 600 and one starting at 600 count as
            // overlapping and get different rows.
            if (t0 <= u1 && t1 >= u0) {
                take(k->row);
                if (!k->barsOnly) take(k->row + 1);
            }
        }
        // Rows past the end of `taken` read as free, so the search always ends. After a full block
        // on row 0, a new block gets row 2; after a bars-only one, row 1.
        double offset = 0;
        while (isTaken(offset) || (!e.barsOnly && isTaken(offset + 1))) offset += 1;

        EventPart p;
        const bool firstDay = date <= first;
        if (g.wholeDay) {
            p.x = firstDay ? std::floor(M * e.startTime) : 0;
            if (firstDay)
                p.w = e.startDate == e.endDate ? std::floor(std::min(M * (e.endTime - e.startTime), W - p.x))
                                               : std::floor(W - p.x);
            else
                p.w = date < end ? std::floor(W - p.x) : std::floor(std::min(M * e.endTime, W - p.x));
            p.left = date > first;
            p.right = date < end;
        } else {
            // c is the part of the event before school, as a negative width. With M 2, S 480 and
            // minutes 450 to 540, x is held at 0 and c is -60, so the width is 180 - 60 = 120: the
            // 60 minutes inside school.
            double c = 0;
            p.x = 0;
            if (firstDay) {
                p.x = std::floor(std::max(M * (e.startTime - S), 0.0));
                c = std::min(std::floor(M * (e.startTime - S)), 0.0);
            }
            if (firstDay)
                p.w = e.startDate == e.endDate
                          ? std::floor(std::min(M * (e.endTime - e.startTime) + c, W - p.x))
                          : std::floor(W - p.x);
            else
                p.w = date < end ? std::floor(W - p.x) : std::floor(std::min(M * (e.endTime - S), W - p.x));
            p.left = date > first || e.startTime < S;
            p.right = date < end || e.endTime > E;
        }
        p.y = std::floor(offset * (g.heightMin + 2)) + g.heightMax;
        p.row = offset;
        p.first = p.last = date - V;
        parts.push_back(p);
    }
    return parts;
}

// The wordings run from longest to shortest, which ChooseTitle depends on because it takes the
// first that fits.
std::vector<std::string> TitleWordings(const TitleNames& n, bool week) {
    const std::string ds = std::to_string(n.day_s), de = std::to_string(n.day_e);
    if (week) {
        // The end month is named only when it differs, as in "June 28 - July 4", and stays in its
        // long form even beside a short start month.
        const std::string endMonth = n.month_e == n.month_s ? "" : n.month_e + " ";
        const std::string range = " " + ds + " - " + endMonth + de;
        const std::string year = ", " + std::to_string(n.year_e);
        return {n.month_s + range + year, n.month3_s + range + year, n.month3_s + range};
    }
    return {n.weekday_s + ", " + n.month_s + " " + ds + ", " + std::to_string(n.year_s),
            n.weekday_s + ", " + n.month_s + " " + ds, n.weekday_s + ", " + n.month3_s + " " + ds,
            n.weekday3_s + ", " + n.month3_s + " " + ds};
}

std::string ChooseTitle(const std::vector<std::string>& wordings, double free,
                        const std::function<double(const std::string&)>& width) {
    // A wording needs 15 to spare beyond its measured width; the last one is returned even when it
    // does not fit.
    for (const std::string& w : wordings)
        if (free >= width(w) + 15) return w;
    return wordings.empty() ? std::string() : wordings.back();
}

std::string HourText(int hour) {
    if (hour == 0 || hour == 24) return "12AM";
    if (hour == 12) return "12PM";
    if (hour > 12) return std::to_string(hour - 12) + "PM";
    return std::to_string(hour) + "AM";
}

std::vector<HourLabel> HourLabels(double x, double w, double h0, double h1, double labelW) {
    std::vector<HourLabel> labels;
    const double span = h1 - h0;
    if (!(span > 0)) return labels;
    const double hourW = w / span;
    int step = 1;
    // Labels need 4 between them. With labelW 30 and hours 20 wide, 34 fits two hours and the step
    // is 2; with labelW 40, 44 does not and it becomes 3.
    if (labelW + 4 > hourW) {
        step = 2;
        if (labelW + 4 > w / (span / 2)) step = 3;
    }
    const int from = int(std::ceil(h0)), to = int(std::floor(h1));
    // An end label lies wholly inside the strip and its centred neighbour reaches half a width
    // toward it, hence 1.5 widths plus the gap. With labelW 40 and hours 60 wide from 8 to 16, 64
    // is too much, so 9 and 15 are left out.
    const bool crowded = labelW * 1.5 + 4 > hourW;
    for (int hr = from; hr <= to; hr += step) {
        if (crowded && (hr == from + step || hr == to - step)) continue;
        HourLabel l;
        l.hour = hr;
        l.text = HourText(hr);
        // Only an hour exactly on an end is aligned to it; with h0 at 8.5 the first label is 9,
        // centred.
        l.align = double(hr) == h0 ? 0 : double(hr) == h1 ? 2 : 1;
        l.px = x + hourW * (hr - h0);
        labels.push_back(l);
    }
    return labels;
}

std::vector<double> NonSchoolIntervals(double schoolStart, double schoolEnd, const std::vector<double>& breaks) {
    std::vector<double> list = {schoolStart, schoolEnd};
    // Breaks are taken in the order given and not sorted, so they must come in ascending. An
    // unpaired last value is ignored.
    for (size_t i = 0; i + 1 < breaks.size(); i += 2) {
        const double s = breaks[i], e = breaks[i + 1];
        // A break touching either end of school moves that end inward; others go in before the
        // closing value. School 480 to 900 with a break 600 to 615 yields 0, 480, 600, 615, 900,
        // 1440.
        if (s <= list.front())
            list.front() = std::max(e, list.front());
        else if (e >= schoolEnd)
            list.back() = std::min(s, list.back());
        else
            list.insert(list.end() - 1, {s, e});
    }
    list.insert(list.begin(), 0);
    list.push_back(1440);
    return list;
}

std::vector<Line> HatchLines(double x0, double bw, double hh) {
    std::vector<Line> lines;
    if (!(bw > 0) || !(hh > 0)) return lines;
    // k is the sum of y and the distance from x0, constant along a line. For bw 20 and hh 50, k 10
    // joins the top and left edges, k 30 the right and left, k 60 the right and bottom.
    for (double k = 0; k < hh + bw; k += 10) {
        if (k < bw)
            lines.push_back({x0 + k, 0, x0, k});
        else if (k <= hh)
            lines.push_back({x0 + bw, k - bw, x0, k});
        else
            lines.push_back({x0 + bw, k - bw, x0 + k - hh, hh});
    }
    return lines;
}

}  // namespace tavrin::views
