// The Schedule tab's geometry (schedule_layout.h L1-L4).
#include "app/dashboard/schedule_layout.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "runtime/gamelib/game_functions.h"

namespace tavrin::dashboard {

namespace {

// Turns a day's items and school hours into plain numbers for drawing. PlaceBlocks walks the items
// once and relies on a student's rows standing together, since a change of student between
// neighbouring rows opens a new band with a fresh minute range from ShownRange. That range scales
// the blocks and is stored in them. The functions for gaps, ticks and hatch lines work from their
// arguments alone and need no order of calls.
bool NewStudent(const std::vector<ScheduleItem>& items, size_t r) {
    return r == 0 || items[r].student != items[r - 1].student;
}

// L1: the range of the student whose rows begin at `first`.
std::pair<double, double> ShownRange(const std::vector<ScheduleItem>& items, size_t first, double day, double rs,
                                     double re) {
    for (size_t r = first; r < items.size() && items[r].student == items[first].student; ++r) {
        const ScheduleItem& it = items[r];
        if (it.kind == 0) {
            if (it.hasTimes) {
                rs = std::min(rs, it.start);
                re = std::max(re, it.end);
            }
            continue;
        }
        if (it.kind != 1 && it.kind != 2) continue;
        // A start of 0 is left out, so an all-day event does not stretch the range back to
        // midnight. An event begun on another day shows its last hour: an end at 500 asks for rs
        // 440.
        if (it.startDate == day) {
            if (it.startTime > 0) rs = std::min(rs, it.startTime);
        } else if (it.endDate == day) {
            rs = std::min(rs, std::max(0.0, it.endTime - 60));
        }
        // The mirror case: 1439 widens nothing, and an event running on past this day shows its
        // first hour.
        if (it.endDate == day) {
            if (it.endTime < 1439) re = std::max(re, it.endTime);
        } else if (it.startDate == day) {
            re = std::max(re, std::min(1439.0, it.startTime + 60));
        }
    }
    // Times from the students' files are not trusted to lie in a day.
    rs = std::min(std::max(rs, 0.0), 1440.0);
    re = std::min(std::max(re, 0.0), 1440.0);
    // PlaceBlocks divides by re - rs, so an empty or reversed range must not leave here.
    if (!(re - rs >= 1)) re = rs + 60;
    return {rs, re};
}

}  // namespace

std::vector<Block> PlaceBlocks(const std::vector<ScheduleItem>& items, const std::vector<SchoolHours>& hours,
                               double day, const ScheduleUnits& u, SchoolHours defaults, double* y) {
    std::vector<Block> blocks;
    blocks.reserve(items.size());
    double schoolStart = defaults.start, schoolEnd = defaults.end, rs = 0, re = 60;
    size_t firstOfStudent = 0;
    for (size_t r = 0; r < items.size(); ++r) {
        const ScheduleItem& it = items[r];
        if (NewStudent(items, r)) {
            // The first match wins. Without one, the hours of the student before stay in force.
            for (const SchoolHours& h : hours) {
                if (h.student != it.student) continue;
                schoolStart = h.start;
                schoolEnd = h.end;
                break;
            }
            // Stacking may have pushed blocks several lines down, so the new band starts below the
            // lowest. No such step follows the last student: *y ends at the top of that band.
            for (const Block& b : blocks) *y = std::max(*y, b.bottom);
            if (r != 0) *y += u.mid + u.lineHeight + u.halfLine;
            *y += u.lineHeight + 5;
            std::tie(rs, re) = ShownRange(items, r, day, schoolStart, schoolEnd);
            firstOfStudent = blocks.size();
        }
        double start, end, left, width;
        const double span = re - rs, w = u.width;
        if (it.kind == 0) {
            start = it.hasTimes ? it.start : rs;
            end = it.hasTimes ? it.end : re;
            left = std::floor((start - rs) / span * w);
            width = std::floor(w * (end - start) / span);
        } else {
            // start and end stay uncut for stacking; only the drawn edges are cut to the range. An
            // all-day event stacks as 0..1439 but is drawn from rs to re.
            start = it.startDate == day ? it.startTime : 0;
            end = it.endDate == day ? it.endTime : 1439;
            left = std::floor((std::max(start, rs) - rs) / span * w);
            width = std::floor(w * (std::min(end, re) - std::max(start, rs)) / span);
        }
        width = std::max(0.0, width);  // L2
        // L3 over the student's own blocks only: every earlier student's
        // lie above this band. Blocks stand on lines height + 5 apart, so a
        // block meets only those of its own line; the first line where it
        // meets none is where the restarted scan ends.
        double top = *y;
        for (bool met = true; met;) {
            met = false;
            for (size_t k = firstOfStudent; k < blocks.size() && !met; ++k) {
                const Block& b = blocks[k];
                // Exact comparison works because one student's tops come from the same additions
                // to the same *y.
                if (b.top != top) continue;
                // The half minute lets back-to-back blocks share a line: 540..600 is tested as
                // 540.5..599.5, so a block starting at 600 misses it and one starting at 599 moves
                // down.
                met = Rectangle_In_Rectangle(float(b.start + 0.5), float(b.top), float(b.end - 0.5), float(b.bottom),
                                             float(start), float(top), float(end), float(top + u.lineHeight)) != 0;
            }
            if (met) top += u.lineHeight + 5;
        }
        blocks.push_back(Block{left, top, left + width, top + u.lineHeight, start, end, rs, re, int(r)});
    }
    return blocks;
}

std::vector<std::pair<double, double>> SchoolGaps(double schoolStart, double schoolEnd, const std::vector<double>& breaks,
                                                  double re) {
    const auto inDay = [](double m) { return std::min(std::max(m, 0.0), 1440.0); };
    std::vector<double> list{inDay(schoolStart), inDay(schoolEnd)};
    for (size_t i = 0; i + 1 < breaks.size(); i += 2) {
        const double b1 = inDay(breaks[i]), b2 = inDay(breaks[i + 1]);
        // A break touching the school's start moves that start later, and one reaching re moves
        // the end earlier. Others go in before the last value in the order given; nothing sorts
        // them.
        if (b1 <= list.front())
            list.front() = std::max(b2, list.front());
        else if (b2 >= re)
            list.back() = std::min(b1, list.back());
        else
            list.insert(list.end() - 1, {b1, b2});
    }
    // Adding the day's ends shifts the pairing from school time to time off: 480, 600, 620, 900
    // gives 0..480, 600..620 and 900..1440.
    list.insert(list.begin(), 0);
    list.push_back(1440);
    std::vector<std::pair<double, double>> pairs;
    for (size_t i = 0; i + 1 < list.size(); i += 2) pairs.emplace_back(list[i], list[i + 1]);
    return pairs;
}

std::vector<AxisTick> AxisTicks(double rs, double re, double width, double labelWidth) {
    std::vector<AxisTick> ticks;
    const double span = re - rs;
    if (!(span > 0) || !(labelWidth > 0)) return ticks;
    const double p = width / span;
    const double first = std::ceil(rs / 60) * 60;
    const double h = std::floor(re / 60) - std::ceil(rs / 60);
    const double s = p * h * 60;
    // For 480..960 on width 480 with labels of 100, h is 8 and n is 4, so k is 3 and the ticks
    // fall on 480, 660 and 840.
    const double n = std::min(std::floor(s / labelWidth), h + 1);
    // A range holding a single whole hour has h 0, hence s 0, and gets no tick.
    if (n <= 0) return ticks;
    const double k = n >= h + 1 ? 1 : std::ceil(h / std::max(n - 1, 1.0));
    const int count = int(std::min(n, std::floor(h / k) + 1));
    for (int i = 0; i < count; ++i) {
        const double minute = first + 60 * k * i;
        AxisTick t;
        t.minute = minute;
        t.x = std::min(std::max(p * (minute - rs), 1.0), width - 1);
        t.align = i == 0 ? -1 : (i == count - 1 ? 1 : 0);
        ticks.push_back(t);
    }
    return ticks;
}

std::vector<Line> HatchLines(double x, double sw, double top, double bottom, double width) {
    std::vector<Line> lines;
    // Line j reaches the columns x + j - bottom .. x + j - top: those that
    // meet 0 .. width, on the same 10-pixel steps from the top.
    const double first = top + 10 * std::max(0.0, std::ceil((top - x - top) / 10));
    const double last = std::min(bottom + sw, width + bottom - x + 1);
    for (double j = first; j < last; j += 10) {
        if (j - sw < top)
            lines.push_back({x + j - top, top, x, j});
        else if (j > bottom)
            lines.push_back({x + sw, j - sw, x + j - bottom, bottom});
        else
            lines.push_back({x + sw, j - sw, x, j});
    }
    return lines;
}

}  // namespace tavrin::dashboard
