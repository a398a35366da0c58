#pragma once
// The Schedule tab's geometry, apart from any drawing: each student's shown
// hours, the blocks' rectangles stacked first-fit, the hatched spans of a
// school day and the hour axis's ticks.
//
//  L1. Minutes run 0..1439 (1440 the day's end); x and y are the panel's
//      surface pixels. A student's shown range starts as the school hours
//      and is widened by the student's items, then kept within 0..1440; a
//      range shorter than a minute (none at all, or reversed) is shown as
//      rs .. rs + 60.
//  L2. A block's width is never below 0 (a course item that ends before it
//      begins is drawn as a block of no width at its start).
//  L3. Stacking: a block goes down by one line (height + 5) while it meets
//      an earlier block, both edges counted, the earlier one narrowed by
//      half a minute at each end; every move starts the scan again.
//  L4. The hour axis holds N = min(floor(S / label width), H + 1) labels at
//      most. When all whole hours fit, one tick a whole hour; otherwise a
//      tick on every k-th whole hour from the first, k = ceil(H / max(N - 1,
//      1)), at most N ticks; each label names its tick's hour.
#include <utility>
#include <vector>

namespace tavrin::dashboard {

struct ScheduleItem {
    int student = 0;
    int kind = 0;  // 0 course item, 1 calendar event, 2 iCal event
    // kind 0: the planned minutes, when the row has them.
    bool hasTimes = false;
    double start = 0, end = 0;
    // kinds 1 and 2.
    double startDate = 0, endDate = 0, startTime = 0, endTime = 0;
};

struct SchoolHours {
    int student = 0;
    double start = 0, end = 0;
};

struct Block {
    double left = 0, top = 0, right = 0, bottom = 0;
    double start = 0, end = 0;  // minutes, as stacked
    double rs = 0, re = 0;      // the student's shown range
    int row = 0;
};

struct ScheduleUnits {
    double lineHeight = 0;  // event_height_max
    double halfLine = 0;    // event_height_min
    double mid = 0;         // height_mid
    double width = 0;       // the panel's w
};

// The placement pass: one block per item, in order. `y` is the running y,
// advanced to each new student's band; `defaults` the school hours before
// the first student with hours of its own.
std::vector<Block> PlaceBlocks(const std::vector<ScheduleItem>& items, const std::vector<SchoolHours>& hours,
                               double day, const ScheduleUnits& u, SchoolHours defaults, double* y);

// The minute pairs to hatch on a school day (school start, school end and
// the breaks as a flat list of start, end ..., each kept within 0..1440),
// the shown range ending at re.
std::vector<std::pair<double, double>> SchoolGaps(double schoolStart, double schoolEnd, const std::vector<double>& breaks,
                                                  double re);

struct AxisTick {
    double x = 0;
    double minute = 0;
    int align = 0;  // -1 left, 0 centre, 1 right
};
// L4: the ticks of the shown range rs..re on a band `width` wide, with each
// label taking `labelWidth`.
std::vector<AxisTick> AxisTicks(double rs, double re, double width, double labelWidth);

struct Line {
    double x1, y1, x2, y2;
};
// The hatch lines of one segment with left x `x` and width `sw` over the band
// from `top` to `bottom`: 45-degree lines 10 pixels apart, those that reach
// the band's columns 0 .. width.
std::vector<Line> HatchLines(double x, double sw, double top, double bottom, double width);

}  // namespace tavrin::dashboard
