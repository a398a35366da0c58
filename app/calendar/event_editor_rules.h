#pragma once
// The details editor's plain rules, apart from the running program: the
// keeping of a panel inside its view, the line from the edited item to the
// panel, the times an event gets when "All day" is unticked with nothing to
// go back to, and who may not change an event of a calendar.
//
//  R1. Clamp(v, lo, hi) = min(hi, max(lo, v)): a view smaller than the
//      panel puts the panel's right or bottom edge on the view's.
//  R2. The connector joins the item's first line and the panel on the side
//      where they part, tested in the order below, top and bottom first;
//      a panel over the item both ways gets none.
//  R3. "All day" unticked with no times saved: on today's date the present
//      time moved up to the next half hour (at most 23:59), else 10:00; the
//      end an hour later, not before 16:00 nor after 23:59.
//  R4. A student (unless a teacher is viewing her calendar) may not change
//      the events of the no-school calendar without flag 5, nor those of
//      the notes calendar and of iCal calendars without flag 6.
#include <optional>
#include <string>

namespace tavrin::calendar::editor {

double Clamp(double v, double lo, double hi);  // R1

// Inclusive of its edges.
bool Inside(double px, double py, double left, double top, double right, double bottom);

// The panel's rectangle and the item's first line (top, height, left,
// visible right, centre x).
struct PanelBox {
    double x = 0, y = 0, w = 0, h = 0;
};
struct ItemLine {
    double top = 0, height = 0, left = 0, right = 0, mid = 0;
};
struct Connector {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // item end, panel end
};
std::optional<Connector> ConnectorFor(const PanelBox& panel, const ItemLine& item);  // R2

struct Times {
    double start = 0, end = 0;
};
Times UntickedDefaults(bool onToday, double hour, double minute);  // R3

struct Account {
    bool student = false, viewedByTeacher = false;
    bool noSchoolFlag = false, notesFlag = false;  // permissions 5 and 6
};
bool LacksRight(const Account& account, const std::string& uniqueId, bool google);  // R4

}  // namespace tavrin::calendar::editor
