// The time picker's plain calculations (time_dial.h).
#include "app/pickers/time_dial.h"

#include <cmath>
#include <numbers>

#include "app/script_numbers.h"
#include "app/widgets/widget_geometry.h"

namespace tavrin::pickers {

ClockTime TimeOfMinutes(double t) {
    // Without this case 1440 would come out as 12:00 pm.
    if (t == 1440) return {12, 0, false, true};
    const double hours = std::floor(t / 60);
    // Hour 0 becomes 12 and hour 13 becomes 1; the second fmod brings a negative remainder back
    // into range.
    return {std::fmod(std::fmod(hours + 11, 12) + 12, 12) + 1, t - hours * 60, hours >= 12, false};
}

double MinutesOfTime(double hour, double minute, bool pm, bool endOfDay) {
    if (endOfDay) return 1440;
    // An hour of 12 counts as 0, so 12:30 pm is 0 + 30 + 720 = 750.
    return std::fmod(hour, 12) * 60 + minute + (pm ? 720 : 0);
}

double Direction(double cx, double cy, double px, double py) {
    double d = std::atan2(cy - py, px - cx) * 180 / std::numbers::pi;
    if (d < 0) d += 360;
    // A tiny negative angle plus 360 can round to 360 itself.
    return d >= 360 ? 0 : d;
}

// The result can be 360, as for 355 in steps of 30; HourOfSnap and MinuteOfSnap map it like 0.
double Snap(double direction, double step) { return std::nearbyint(direction / step) * step; }

// Straight up, 90, gives 11 + 1 = 12, and right, 0, gives 2 + 1 = 3.
double HourOfSnap(double s) { return std::fmod(12 - s / 30 + 2, 12) + 1; }

double MinuteOfSnap(double s) { return std::fmod(60 - s / 6 + 15, 60); }

std::string DialLabel(int k, bool minutes) {
    if (!minutes) return std::to_string((k + 11) % 12 + 1);
    const int m = 5 * k;
    return (m < 10 ? "0" : "") + std::to_string(m);
}

DialLayout DialLayoutFor(double x, double y, double wMin, double hMin, double gap, double w, double h) {
    const double x0 = x - (w - wMin) / 2, y0 = y + hMin + gap;
    // The face, of radius w / 2, touches the bottom of the box, which leaves a strip of h - w
    // above it.
    return {x0, y0, w, h, x0 + w / 2, y0 + h - w / 2};
}

bool WithinRadius(double px, double py, double cx, double cy, double radius) {
    return NumberAtMost(std::hypot(px - cx, py - cy), radius);
}

bool InDialBox(const DialLayout& l, double px, double py) { return widgets::InRect(px, py, l.x0, l.y0, l.w, l.h); }

bool OnFace(const DialLayout& l, double px, double py) { return WithinRadius(px, py, l.cx, l.cy, l.w / 2); }

bool InAmBox(const DialLayout& l, double px, double py) { return widgets::InRect(px, py, l.cx - 35, l.y0, 30, 20); }

bool InPmBox(const DialLayout& l, double px, double py) { return widgets::InRect(px, py, l.cx + 5, l.y0, 30, 20); }

}  // namespace tavrin::pickers
