/*
 * Turns a press on an event's block into a grab, and pointer moves into new dates or minutes.
 * GrabAt marks what the press touched, ModeOf reduces that to one mode, and ApplyMove changes the
 * span in that mode. The caller holds the span and the body's anchor between moves. A one-day
 * strip changes minutes, a wider one whole days.
 */
#include "app/views/day_event_drag.h"

#include <algorithm>
#include <cmath>

namespace tavrin::views {

namespace {

// When lo is above hi, hi wins: an end grip on an event starting at 1430 with a shortest length of
// 15 gets 1439, not 1445.
double Clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

// Cut toward zero to a multiple of the snap (both taken as whole numbers).
double Snap(double q, double snap) {
    const double s = std::trunc(snap);
    // A snap below 1 truncates to 0 and would divide by zero, so q then passes through unsnapped.
    if (s == 0 || !std::isfinite(q)) return std::isfinite(q) ? q : 0;
    return std::trunc(std::trunc(q) / s) * s;
}

// D2.
void Carry(double& time, double& date) {
    if (!std::isfinite(time)) return;
    // floor handles both directions: 1475 becomes 35 a day later, and -30 becomes 1410 a day
    // earlier.
    const double k = std::floor(time / 1440);
    time -= k * 1440;
    date += k;
}

}  // namespace

bool HoversBlock(const std::vector<BlockPart>& parts, const StripFrame& s, double height, double indent, double mx,
                 double my) {
    if (!s.Bounds().Holds(mx, my)) return false;
    bool hover = false;
    for (const BlockPart& p : parts) {
        Rect r = s.Part(p, height);
        if (!p.after) r.right -= indent;
        hover = hover || r.Holds(mx, my);
    }
    return hover;
}

Grab GrabAt(const std::vector<BlockPart>& parts, const StripFrame& s, double height, double px, double py) {
    Grab g;
    for (const BlockPart& p : parts) {
        const Rect r = s.Part(p, height);
        // On a part narrower than 20 both grips can hold the same point; ModeOf then settles for
        // the start.
        if (!p.before && Rect{r.left, r.top, r.left + 10, r.bottom}.Holds(px, py)) g.start = true;
        if (!p.after && Rect{r.right - 10, r.top, r.right, r.bottom}.Holds(px, py)) g.end = true;
        if (!g.start && !g.end && r.Holds(px, py)) g.middle = true;
    }
    return g;
}

double GripMinute(double x, const DragAxis& a) {
    // With stripX 100, minuteW 2 and snap 15, x 175 gives 37, then 30. A school start of 480 is
    // added after the snap, giving 510.
    const double q = Snap(std::trunc((x - a.stripX) / a.minuteW), a.snap);
    return a.school ? q + a.schoolStart : q;
}

double BodyAnchor(double x, const DragAxis& a) { return Snap(std::floor((x - a.stripX) / a.minuteW), a.snap); }

double BodyMinute(double x, const DragAxis& a) { return Clamp(BodyAnchor(x, a), 0, 1439); }

double GripDay(double x, const DragAxis& a) {
    return a.viewStart + Clamp(std::floor((x - a.stripX) / a.dayW), 0, a.days - 1);
}

double BodyDay(double x, const DragAxis& a) { return a.viewStart + std::floor((x - a.stripX) / a.dayW); }

DragMode ModeOf(const Grab& g) {
    if (g.start) return DragMode::kStart;
    if (g.middle) return DragMode::kMiddle;
    if (g.end) return DragMode::kEnd;
    return DragMode::kNone;
}

bool ApplyMove(EventSpan& e, DragMode mode, double x, double& from, const DragAxis& a) {
    const bool oneDay = a.days == 1;
    switch (mode) {
    case DragMode::kNone:
        return false;
    case DragMode::kStart: {
        if (oneDay) {
            double m = GripMinute(x, a);
            // D1.
            m = e.startDate == e.endDate ? Clamp(m, 0, std::max(0.0, e.endTime - a.shortest))
                                         : Clamp(m, 0, 1439 - a.shortest);
            if (m == e.startTime) return false;
            e.startTime = m;
        } else {
            const double d = std::min(GripDay(x, a), e.endDate);
            if (d == e.startDate) return false;
            e.startDate = d;
        }
        return true;
    }
    case DragMode::kMiddle: {
        if (oneDay) {
            // Only the difference from the anchor counts, so the missing school offset cancels
            // out. An anchor of 600 and a minute of 645 shift both ends by 45.
            const double m = BodyMinute(x, a), diff = m - from;
            if (diff == 0) return false;
            e.startTime += diff;
            e.endTime += diff;
            // Each end carries by itself, so an event can come to span midnight and keep its
            // length.
            Carry(e.startTime, e.startDate);
            Carry(e.endTime, e.endDate);
            from = m;
        } else {
            const double d = BodyDay(x, a), diff = d - from;
            if (diff == 0) return false;
            e.startDate += diff;
            e.endDate += diff;
            from = d;
        }
        return true;
    }
    case DragMode::kEnd: {
        if (oneDay) {
            double m = GripMinute(x, a);
            m = e.endDate == e.startDate ? Clamp(m, e.startTime + a.shortest, 1439) : Clamp(m, 0, 1439);
            if (m == e.endTime) return false;
            e.endTime = m;
        } else {
            const double d = std::max(GripDay(x, a), e.startDate);
            if (d == e.endDate) return false;
            e.endDate = d;
        }
        return true;
    }
    }
    return false;
}

}  // namespace tavrin::views
