// The pickers' plain calculations (picker_geometry.h).
#include "app/pickers/picker_geometry.h"

#include <algorithm>
#include <cmath>

#include "app/script_numbers.h"
#include "app/widgets/widget_geometry.h"

namespace tavrin::pickers {

namespace {
// With x 0, w 210 and d 10, a pointer at 60 gives (60 - 5) / 200 = 0.275. The result isn't
// clamped, and callers rule out w equal to d first.
double Track(double px, double x, double w, double d) { return ((px - x) - d / 2) / (w - d); }
}  // namespace

double HueFromPointer(double px, double x, double w, double d, double hue) {
    // The negated test also catches a NaN width or knob size.
    if (!(w > d)) return hue;
    return widgets::Clamp(Track(px, x, w, d) * 255, 0, 255);
}

double ValueFromPointer(double px, double x, double w, double d, double vmin, double value) {
    if (!(w > d) || !(vmin < 255)) return value;
    return widgets::Clamp(vmin + Track(px, x, w, d) * (255 - vmin), vmin, 255);
}

double HueKnobX(double hue, double w, double d) { return std::floor(hue / 255 * (w - d) + d / 2); }

double ValueKnobX(double value, double vmin, double w, double d) {
    if (!(vmin < 255)) return std::floor(w - d / 2);
    return std::floor((value - vmin) / (255 - vmin) * (w - d) + d / 2);
}

Cell MonthDayCell(int i, double x, double y, double w, double h) {
    const double cw = w / 7, ch = h / 5;
    // i / 7 is integer division and has to stay so: index 30 gives column 2, row 4.
    return {x + cw * (i % 7), y + ch * (i / 7), cw, ch};
}

int MonthDayAt(double px, double py, double x, double y, double w, double h) {
    for (int i = 0; i <= 30; ++i) {
        const Cell c = MonthDayCell(i, x, y, w, h);
        if (widgets::InRect(px, py, c.left, c.top, c.width, c.height)) return i;
    }
    return -1;
}

int DayPosition(const std::vector<double>& days, int i) {
    // NaN marks an element that is no number, and is ruled out before NumberEquals sees it.
    for (size_t j = 0; j < days.size(); ++j)
        if (!std::isnan(days[j]) && NumberEquals(days[j], i)) return int(j);
    return -1;
}

}  // namespace tavrin::pickers
