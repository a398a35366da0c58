// A calendar event's bar in the month grid (month_bar.h).
#include "app/views/month_bar.h"

#include <algorithm>
#include <cmath>

namespace tavrin::views {

Rect BarFrame::Full(const BarSegment& s) const {
    const double left = ox + s.x, top = oy + s.y + yOffset;
    return {left, top, left + s.w, top + height};
}

Rect BarFrame::Shown(const BarSegment& s) const {
    Rect r = Full(s);
    if (!s.after) r.right -= indent;
    return r;
}

bool HoversBar(const std::vector<BarSegment>& segments, const BarFrame& f, double mx, double my) {
    for (const BarSegment& s : segments)
        if (f.Shown(s).Holds(mx, my)) return true;
    return false;
}

Grab BarGrabAt(const std::vector<BarSegment>& segments, const std::vector<bool>& counts, const BarFrame& f,
               double grip, double px, double py) {
    Grab g;
    for (size_t i = 0; i < segments.size(); ++i) {
        // A segment with no entry in `counts` is treated like one whose entry is false, so a
        // shorter list is harmless.
        if (i >= counts.size() || !counts[i]) continue;
        const BarSegment& s = segments[i];
        const Rect body = f.Shown(s);
        const double indented = f.Full(s).right - f.indent;
        if (!s.before && Rect{body.left, body.top, body.left + grip, body.bottom}.Holds(px, py)) g.start = true;
        if (!s.after && Rect{indented - grip, body.top, indented, body.bottom}.Holds(px, py)) g.end = true;
        // The flags build up over all segments: a grip found earlier blocks the body here, but a
        // `middle` set by an earlier segment stays set if a later one yields a grip.
        if (!g.start && !g.end && body.Holds(px, py)) g.middle = true;
    }
    return g;
}

double DayUnder(const MonthGrid& g, double mx, double my) {
    // The clamp keeps a point past the right edge in its own week: with x 0 and w 700, mx 750
    // gives column 7, held at 6 instead of spilling into the next row.
    const double column = std::clamp(std::floor((mx - g.x) / (g.w / 7)), 0.0, 6.0);
    const double row = std::clamp(std::floor((my - g.y) / (g.h / 6)), 0.0, 5.0);
    // (A grid of no size maps every point to its first day.)
    const double index = std::isfinite(column) && std::isfinite(row) ? std::min(row * 7 + column, 41.0) : 0;
    return g.viewStart + index;
}

double PressDay(const MonthGrid& g, double px, double py) {
    const double column = std::min(std::floor((px - g.x) / (g.w / 7)), 6.0);
    const double row = std::floor((py - g.y) / (g.h / 6));
    const double index = std::min(column + row * 7, 41.0);
    return g.viewStart + (std::isfinite(index) ? index : 0);
}

bool ApplyBarMove(EventSpan& e, DragMode mode, double day, double& from, double viewStart) {
    switch (mode) {
    case DragMode::kNone:
        return false;
    case DragMode::kStart: {
        // The last day is applied after the first shown day and so wins: for days 10 to 12, a drag
        // to 15 gives 12, a one-day event.
        const double d = std::min(std::max(day, viewStart), e.endDate);
        if (d == e.startDate) return false;
        e.startDate = d;
        return true;
    }
    case DragMode::kMiddle: {
        const double d = std::max(day, viewStart), diff = d - from;
        if (diff == 0) return false;
        e.startDate += diff;
        e.endDate += diff;
        // Moving `from` along makes each call shift only by the new step: from 10 to 12 moves days
        // 9-14 to 11-16, and a repeat with day 12 changes nothing.
        from = d;
        return true;
    }
    case DragMode::kEnd: {
        const double d = std::max(std::max(day, viewStart), e.startDate);
        if (d == e.endDate) return false;
        e.endDate = d;
        return true;
    }
    }
    return false;
}

BarSegment PopupCopy(const BarSegment& s, int shown, const MonthGrid& g, double small, double band) {
    BarSegment c = s;
    c.x = std::ceil(g.x + (g.w / 7) * std::fmod(double(shown), 7.0)) + 1;
    // Integer division picks the week row: day 16 lies in row 2, column 2.
    c.y = g.y + (g.h / 6) * double(shown / 7) + s.slot * (small + 2) + band;
    c.w = g.w / 7;
    // A side is cut when the segment runs past the shown day: for days 14 to 18, the copy of 14
    // keeps the segment's own `before` but gets `after` set.
    c.before = s.before || s.first < shown;
    c.after = s.after || s.last > shown;
    return c;
}

}  // namespace tavrin::views
