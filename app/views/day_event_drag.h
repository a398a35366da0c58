#pragma once
// A calendar event's block in the day/week strip, free of the runtime: the
// hit tests of its drawn parts (all bounds inclusive) and the arithmetic of
// dragging it: the minute or day under the pointer and the change one
// pointer move makes to the event's dates and times.
//
//  D1. A start grip that has no room left (an event on one day ending less
//      than the shortest length after midnight) keeps the start at 0..
//      max(0, end - shortest), never after the end.
//  D2. Times pushed over midnight carry whole days into the dates.
#include <vector>

namespace tavrin::views {

struct Rect {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool Holds(double x, double y) const { return left <= x && x <= right && top <= y && y <= bottom; }
};

// One drawn part as the block reads it.
struct BlockPart {
    double x = -1, y = 0, w = 0;
    bool before = false, after = false;  // the event goes on before / after it
};

// The strip's placement of the parts.
struct StripFrame {
    double x = 0, y = 0, w = 0, h = 0, offset = 0;
    Rect Bounds() const { return {x, y, x + w, y + h}; }
    // A part's rectangle, its right edge at the full width.
    Rect Part(const BlockPart& p, double height) const {
        const double left = x + p.x, top = y + p.y + offset;
        return {left, top, left + p.w, top + height};
    }
};

// Whether (mx, my) is over one of the parts and inside the strip; the
// indent comes off the right end of a part that ends the event.
bool HoversBlock(const std::vector<BlockPart>& parts, const StripFrame& s, double height, double indent, double mx,
                 double my);

// The grab of a press at (px, py).
struct Grab {
    bool start = false, middle = false, end = false;
    bool Any() const { return start || middle || end; }
};
Grab GrabAt(const std::vector<BlockPart>& parts, const StripFrame& s, double height, double px, double py);

struct DragAxis {
    int days = 7;
    double stripX = 0;
    double minuteW = 1, dayW = 1;
    double snap = 15, shortest = 15;
    double viewStart = 0;
    bool school = false;  // the one-day strip starts at the school day
    double schoolStart = 0;
};

// The snapped minute of a grip (cut toward zero, school offset added).
double GripMinute(double x, const DragAxis& a);
// The snapped minute the body works with (floored, cut to the snap, 0..1439).
double BodyMinute(double x, const DragAxis& a);
// Where a press takes the body in the one-day strip (the body minute
// before it is bounded to the day).
double BodyAnchor(double x, const DragAxis& a);
// The day under the pointer; a grip's stays within the shown days.
double GripDay(double x, const DragAxis& a);
double BodyDay(double x, const DragAxis& a);

struct EventSpan {
    double startDate = 0, endDate = 0, startTime = 0, endTime = 0;
};

enum class DragMode { kNone, kStart, kMiddle, kEnd };
// The mode a move applies: start, then body, then end.
DragMode ModeOf(const Grab& g);

// Applies one move of the pointer at x. `from` is the body's anchor
// (minute or day), moved with it. Returns whether the span changed.
bool ApplyMove(EventSpan& e, DragMode mode, double x, double& from, const DragAxis& a);

}  // namespace tavrin::views
