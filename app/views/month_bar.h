#pragma once
// A calendar event's bar in the month grid, free of the runtime: where its
// segments lie and which of their parts a point is on (all bounds
// inclusive), the day under the pointer while the bar is dragged, the change
// one move makes to the event's days, and the one-day segment of the bar's
// copy in the day pop-up.
//
//  B1. The segment that holds the event's last day loses `indent` pixels at
//      its right end (a timed event leaves room before the next day); the
//      others keep their full width.
//  B2. Grips win over the body: once a grip of any segment is taken, no
//      later segment takes the body. Both grips of a short segment may be
//      taken; the move then works the start.
//  B3. A dragged first day stays within the first shown day and the last
//      day; a last day is never before the first shown day nor the first
//      day; the day a body is moved to is never before the first shown day
//      (the event keeps its length and may start before the grid).
//  B4. A pointer outside the grid maps to the nearest edge column and row,
//      at most the last of the 42 days.
#include <vector>

#include "app/views/day_event_drag.h"

namespace tavrin::views {

// One element of a bar's `draw_array`.
struct BarSegment {
    double x = -1, y = 0, w = 0;
    bool before = false, after = false;  // the event goes on before / after it
    int slot = 0, first = 0, last = 0;   // its row in the cells, its first and last grid index
};

// Where a bar's segments are counted from: (ox, oy) and the copy's pop-up
// displacement `yOffset` added to every top; the bar's height and indent.
struct BarFrame {
    double ox = 0, oy = 0, yOffset = 0, height = 0, indent = 10;
    // The segment's rectangle at its full width.
    Rect Full(const BarSegment& s) const;
    // B1: the part of it that hovers and clicks.
    Rect Shown(const BarSegment& s) const;
};

// Whether (mx, my) lies on one of the segments (B1).
bool HoversBar(const std::vector<BarSegment>& segments, const BarFrame& f, double mx, double my);

// The grab of a press at (px, py) on the segments whose `counts` entry is
// set; the grips are `grip` pixels wide (B1, B2).
Grab BarGrabAt(const std::vector<BarSegment>& segments, const std::vector<bool>& counts, const BarFrame& f,
               double grip, double px, double py);

// The month grid: its first week row's top-left corner in the room, its
// 7 x 6 cells' extent and its first day.
struct MonthGrid {
    double x = 0, y = 0, w = 0, h = 0, viewStart = 0;
};
// B4: the day under (mx, my).
double DayUnder(const MonthGrid& g, double mx, double my);
// The day a body drag is taken at from a press at (px, py) on a segment.
double PressDay(const MonthGrid& g, double px, double py);

// Applies one move to `day` in `mode` (B3); `from` is the body's day,
// moved with it. Returns whether the event's days changed.
bool ApplyBarMove(EventSpan& e, DragMode mode, double day, double& from, double viewStart);

// The copy in the pop-up of grid day `shown` of the bar's segment `s`
// covering it, in room coordinates; `small` the slot unit less its 2-pixel
// gap, `band` the band above the first slot.
BarSegment PopupCopy(const BarSegment& s, int shown, const MonthGrid& g, double small, double band);

}  // namespace tavrin::views
