#pragma once
// The menus' and seldom-used widgets' plain calculations: the context menu's
// right-hand texts, panel boxes, hit tests and hover request, the code
// insertion into a text at its caret, the sliders' snap, the checkbox grid's
// master-row rule and geometry, the icon toolbar's slots and the text
// toolbar's title cells. Comparisons are the script comparison
// (app/script_numbers.h), so each decides as the event code it stands for.
//  M1. A menu is [name, entry 1, ..., entry n - 1]; menu 0 is the root. An
//      entry equal to the name of a menu from 1 on opens that menu.
//  M2. A panel box [x, y, w, h] holds a point when x <= px <= x + w and
//      y <= py < y + h: the bottom edge is outside.
//  M3. Texts are measured by the caller's function (the draw font's
//      string_width); offsets into texts count characters (code points).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrin::menus {

using Menu = std::vector<std::string>;
using Box = std::array<double, 4>;
using MeasureFn = std::function<double(const std::string&)>;

// ---- Context menu ------------------------------------------------------------

// Per menu and element (element 0 included): "Ctrl+X", "Ctrl+C", "Ctrl+V",
// "Ctrl+A" beside the four clipboard entries, ">" beside an entry that opens
// a sub-menu (M1), else "".
std::vector<std::vector<std::string>> RightTexts(const std::vector<Menu>& menus);

// The panel of every menu: as wide as its widest entry (its text, plus five
// blanks and its right-hand text when that is not empty, plus eh), eh per
// entry high; the root at (x, y), each sub-menu at the right edge of the
// first menu holding its entry, level with that entry; a menu no entry
// leads to stays at (x, y).
std::vector<Box> PanelBoxes(const std::vector<Menu>& menus, const std::vector<std::vector<std::string>>& right,
                            double x, double y, double eh, const MeasureFn& width);

bool InPanel(const Box& box, double px, double py);  // M2
// The row (1 .. n - 1) of the pointer in a panel of a menu of n elements.
int PanelRow(const Box& box, double py, double eh, int count);

// The first level of `path` whose panel holds the point; -1 none.
int LevelAt(const std::vector<int>& path, const std::vector<Box>& boxes, double px, double py);

// The hover request after one step with the pointer at (px, py): every
// open level whose panel holds the pointer cuts the request to the
// committed path up to it and asks for the sub-menu of the entry under the
// pointer (the last menu of that name); a pointer outside every panel
// leaves the request as it was.
std::vector<int> HoverRequest(const std::vector<Menu>& menus, const std::vector<Box>& boxes,
                              const std::vector<int>& path, std::vector<int> request, double px, double py, double eh);

// The code a code label inserts; "" for any other text.
std::string CodeForLabel(const std::string& label);

// A text with its selection (offsets c1, c2) replaced by `marker`, the caret
// right after it.
struct Inserted {
    std::string text;
    int64_t caret;
};
Inserted InsertAtCaret(const std::string& text, int64_t c1, int64_t c2, const std::string& marker);

// ---- Sliders -------------------------------------------------------------------

// The value for the pointer at px over a track from x, w long: the fraction
// clamped into [0, 1], snapped down to a multiple of `increment`.
double SliderValue(double px, double x, double w, double increment, double lo, double hi);

// ---- Checkbox grid -------------------------------------------------------------

// A press on a master-row box with `ticked` of the other `rows` rows ticked
// clears the column when ticked / rows >= 0.5 (in doubles: with no other
// rows 0 / 0 is no number and the column fills).
bool MasterClears(int ticked, int rows);
// The master-row mark: 0 nothing, 1 the tick, 2 the dash.
int MasterMark(int ticked, int rows);

// ---- Icon toolbar ----------------------------------------------------------------

// The left edge of a slot at signed position m: from the left end x for
// m > 0, from the right end x + w for m <= 0.
double SlotLeft(double m, double x, double w, double h);
// A slot of side h at `left` from y: left <= px < left + h, y <= py <= y + h.
bool InSlot(double px, double py, double left, double y, double h);

// ---- Text toolbar ----------------------------------------------------------------

// The title cells from x: cell i starts where cell i - 1 ends and spans the
// title's width + 20.
std::vector<double> TitleCells(const std::vector<double>& widths, double x);

}  // namespace tavrin::menus
