#pragma once
// The widgets' plain calculations: hit tests, the scrollbar's thumb, page,
// wheel and drag formulas, the counter's press zone and step, the checkbox
// row's boxes, the drop-down's rows and the button's face colours. Every
// comparison is the script comparison (app/script_numbers.h), so a test
// decides as the event code it stands for.
//  W1. A rectangle holds a point when x <= px <= x + w and y <= py <= y + h,
//      all four edges included.
//  W2. clamp(v, lo, hi) = min(hi, max(lo, v)): with lo above hi it is hi.
#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

bool InRect(double px, double py, double x, double y, double w, double h);  // W1
double Clamp(double v, double lo, double hi);                                // W2

// The checkbox row: the first box i (0 <= i < count) whose square
// [x + i (h + gap), x + i (h + gap) + h] x [y, y + h] holds the point; -1 none.
int RowBoxAt(double px, double py, double x, double y, double h, double gap, int count);

// ---- Scrollbar -------------------------------------------------------------

// The thumb from the panel's content height `total`, the bar's height `h`
// and the panel's offset `offset`. With content that fits, the thumb is
// hidden and keeps its old size and place.
struct Thumb {
    bool show;
    double barH;
    double barY;
};
Thumb ThumbFor(double total, double h, double offset, double oldBarH, double oldBarY);

// The offset a scroll step writes: floor(clamp(v, h - total, 0)).
double ScrollOffset(double candidate, double h, double total);

// The offset of a thumb drag: pinned to 0 when the thumb fills the track,
// else the wanted thumb top barYStart + (mouseY - yStart) mapped onto the
// content.
double DragOffset(double barYStart, double mouseY, double yStart, double h, double barH, double total);

// The part of the bar under the pointer's y, in the order of the press
// test: the arrows, the track above and below the thumb, the thumb.
enum class BarPart { None, UpArrow, DownArrow, PageUp, PageDown, Thumb };
BarPart BarPartAt(double py, double y, double w, double h, double barY, double barH);

// ---- Scrollable panel -------------------------------------------------------

// The panel's scrollbar after a redraw that measured `total` for a panel of
// height h: removed when the content fits, created when it does not and
// there is none, and set up again when a bar is there afterwards and the
// height differs from the one last announced to a bar of this panel.
struct PanelBarStep {
    bool remove;
    bool create;
    bool setUpAgain;
};
PanelBarStep PanelBar(double total, double h, bool barExists, double announced);

// ---- Counter ---------------------------------------------------------------

// The press zone: the square column of width h at the right end.
bool CounterZone(double px, double py, double x, double y, double w, double h);
// The pointer's half of the column: up when py <= y + h / 2.
bool CounterUp(double py, double y, double h);
// One step, clamped: max with the lower bound first, then min with the upper.
double CounterStep(double number, double increment, bool up, double lo, double hi);

// ---- Drop-down ---------------------------------------------------------------

// The first of `count` rows (each `rowH` high, the first at surface y
// `offset`, below the list's top y) whose band [x, x + w] x [y + t, y + t + r]
// holds the pointer; -1 none. A pointer on the line between two rows marks
// the upper one.
int DropdownRowAt(double px, double py, double x, double y, double w, double offset, double rowH, int count);

// ---- Button ---------------------------------------------------------------

// The face of a text button as merge_color(first, second, amount).
struct FaceMix {
    double first;
    double second;
    double amount;
};
FaceMix ButtonFace(bool hovered, double color, double colorBackground, double primary, double alpha,
                   double alphaHighlight);

// A text colour readable on a fill of `color` (0xBBGGRR): with the luminance
// 0.299 red + 0.587 green + 0.114 blue, `primary` when dark mode is on and the
// fill is light (above 150) or dark mode is off and the fill is dark, else
// `primaryInverse`.

}  // namespace tavrin::widgets
