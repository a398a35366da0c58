// The widgets' plain calculations (widget_geometry.h).
#include "app/widgets/widget_geometry.h"

#include <cstdint>

#include "app/script_numbers.h"

namespace tavrin::widgets {

bool InRect(double px, double py, double x, double y, double w, double h) {
    return NumberAtLeast(px, x) && NumberAtMost(px, x + w) && NumberAtLeast(py, y) && NumberAtMost(py, y + h);
}

double Clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

// With h 20 and gap 5 the boxes start at x and x + 25, so a pointer at x + 22 lies in the gap and
// gives -1.
int RowBoxAt(double px, double py, double x, double y, double h, double gap, int count) {
    for (int i = 0; i < count; ++i) {
        const double left = x + i * (h + gap);
        if (NumberAtLeast(px, left) && NumberAtMost(px, x + h + i * (h + gap)) && NumberAtLeast(py, y) &&
            NumberAtMost(py, y + h))
            return i;
    }
    return -1;
}

Thumb ThumbFor(double total, double h, double offset, double oldBarH, double oldBarY) {
    // Past this return total exceeds h, so the division by total - h below cannot be by zero.
    if (NumberAtMost(total, h)) return {false, oldBarH, oldBarY};
    // A bar of height 240 over content of 1000 gets 240 / 1000 * 200 = 48. Below h = 65 the upper
    // bound drops under 25 and wins, so h = 60 gives 20.
    const double barH = Clamp(h / total * (h - 40), 25, h - 40);
    // Offsets run from 0 down to h - total, hence the minus sign. Continuing the example, offset
    // -380 is half of 760 and puts the thumb at half of 152, which is 76.
    const double barY = Clamp(-offset / (total - h) * (h - barH - 40), 0, h - barH - 20);
    return {true, barH, barY};
}

// When the content is shorter than h the lower bound is positive, and Clamp then returns the upper
// bound, 0.
double ScrollOffset(double candidate, double h, double total) { return std::floor(Clamp(candidate, h - total, 0)); }

double DragOffset(double barYStart, double mouseY, double yStart, double h, double barH, double total) {
    // This is the case where the divisor below would be zero; ThumbFor produces it for bars of
    // height 65 or less.
    if (NumberEquals(h, barH + 40)) return 0;
    const double t = barYStart + (mouseY - yStart);
    // Inverts ThumbFor's mapping: t = 76 with h 240, barH 48 and total 1000 gives -(76 / 152) *
    // 760 = -380.
    return ScrollOffset(-(t / (h - barH - 40)) * (total - h), h, total);
}

// Only y is tested, and w doubles as the arrows' height. Neighbouring ranges share their edges, so
// the earlier test takes a shared line: the thumb's top edge counts as PageUp.
BarPart BarPartAt(double py, double y, double w, double h, double barY, double barH) {
    auto within = [py](double lo, double hi) { return NumberAtLeast(py, lo) && NumberAtMost(py, hi); };
    if (within(y, y + w)) return BarPart::UpArrow;
    if (within(y + h - w, y + h)) return BarPart::DownArrow;
    if (within(y + 20, y + barY + 20)) return BarPart::PageUp;
    if (within(y + barY + barH + 20, y + h - 20)) return BarPart::PageDown;
    if (within(y + barY + 20, y + barY + barH + 20)) return BarPart::Thumb;
    return BarPart::None;
}

PanelBarStep PanelBar(double total, double h, bool barExists, double announced) {
    if (NumberAtMost(total, h)) return {true, false, false};
    // The comparison is exact, so any change in height sets the bar up again. A first overflow
    // with nothing announced yet returns both create and setUpAgain.
    return {false, !barExists, total != announced};
}

bool CounterZone(double px, double py, double x, double y, double w, double h) {
    return InRect(px, py, x + w - h, y, h, h);
}

// Any py above the widget also counts as up, so the answer has meaning only where CounterZone
// holds.
bool CounterUp(double py, double y, double h) { return NumberAtMost(py, y + h / 2); }

double CounterStep(double number, double increment, bool up, double lo, double hi) {
    const double n = up ? number + increment : number - increment;
    return std::min(std::max(n, lo), hi);
}

int DropdownRowAt(double px, double py, double x, double y, double w, double offset, double rowH, int count) {
    // A scrolled list has a negative offset: at -30 with rows of 20, a pointer 5 below y falls in
    // row 1, which spans -10 to 10.
    double t = offset;
    for (int i = 0; i < count; ++i, t += rowH)
        if (InRect(px, py, x, y + t, w, rowH)) return i;
    return -1;
}

FaceMix ButtonFace(bool hovered, double color, double colorBackground, double primary, double alpha,
                   double alphaHighlight) {
    // A background of -1 means none is set, and the button's own colour takes its place. It
    // affects only the hovered face.
    const double b = colorBackground == -1 ? color : colorBackground;
    if (!hovered) return {primary, color, alpha};
    // With alpha 0.8 and alphaHighlight 0.1 this amount is 0.6, against 0.3 for other colours.
    if (NumberEquals(color, primary)) return {b, primary, alpha - 2 * alphaHighlight};
    return {b, primary, 3 * alphaHighlight};
}

}  // namespace tavrin::widgets
