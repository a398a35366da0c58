#pragma once
// The pickers' plain calculations: the colour picker's track mapping and
// knob places, and the day-of-month grid's cells and toggling. Comparisons
// are the script comparisons (app/script_numbers.h), so each test decides
// as the event code it stands for.
//  C1. A track position t = ((px - x) - d/2) / (w - d) maps onto the hue as
//      clamp(t * 255, 0, 255) and onto the value as
//      clamp(vmin + t * (255 - vmin), vmin, 255). With w <= d, or with
//      vmin >= 255 for the value, the mapping has no width: the old number
//      is kept instead of storing a division by zero.
//  C2. A knob sits at floor(n / 255 * (w - d) + d/2) for the hue and at
//      floor((value - vmin) / (255 - vmin) * (w - d) + d/2) for the value;
//      with no value span (vmin >= 255) the value knob sits at the track's
//      right end.
//  M1. The month-day grid has seven columns of w/7 and five rows of h/5;
//      day index i (0..30) lies in column i mod 7, row i div 7. A point
//      belongs to the first cell (lowest index) whose rectangle holds it,
//      edges included; -1 for none (the four empty cells of row five).
//  M2. Toggling day i removes its first occurrence, or appends it when
//      there is none: DayPosition gives that occurrence, -1 for none (an
//      element that is no number never matches).
#include <vector>

namespace tavrin::pickers {

double HueFromPointer(double px, double x, double w, double d, double hue);                   // C1
double ValueFromPointer(double px, double x, double w, double d, double vmin, double value);  // C1
double HueKnobX(double hue, double w, double d);                                              // C2
double ValueKnobX(double value, double vmin, double w, double d);                             // C2

struct Cell {
    double left, top, width, height;
};
Cell MonthDayCell(int i, double x, double y, double w, double h);              // M1
int MonthDayAt(double px, double py, double x, double y, double w, double h);  // M1
int DayPosition(const std::vector<double>& days, int i);                       // M2

}  // namespace tavrin::pickers
