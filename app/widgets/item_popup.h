#pragma once
// What the month view's details pop-ups share (include after app/code.h):
// the rectangle of the item a pop-up shows, the month grid it stays in, the
// connector line between the two, the close paths, the drag by the title
// bar and the panel's frame.
//  I1. An item listed in the open pop-up list of one day (ob_month's
//      show_more is its day) is shifted by that list's scroll, y - y_start
//      of ob_month_day_window.
//  I2. The connector is tested below, above, right and left, in that
//      order; a pop-up overlapping its item on both axes draws none.
//  I3. A pop-up is closed by making its item redraw, setting active_event
//      to noone and raising its user event 0 (its teardown).
#include "runtime/kvl/kvl.h"

namespace tavrin::widgets {

struct ItemBox {
    double left = 0, top = 0, right = 0, bottom = 0, width = 0, lineH = 0;
};
struct GridBox {
    double x = 0, y = 0, w = 0, h = 0;
};

// min(max(v, low), high): high wins when low exceeds it.
inline double ClampTo(double v, double low, double high) {
    const double up = v < low ? low : v;
    return up > high ? high : up;
}
inline bool Within(double px, double py, double left, double top, double right, double bottom) {
    return px >= left && px <= right && py >= top && py <= bottom;
}

// The running pop-up's item (active_event) exists.
bool PopupItemExists(CInstance* self, CInstance* other);
// I1: the rectangle in the room of the running pop-up's item, `lineH` high.
ItemBox MonthItemBox(CInstance* self, CInstance* other, double lineH);
// The month grid's rectangle (ob_month's x, y, w, h).
GridBox MonthGrid(CInstance* self, CInstance* other);
// I2: draw_connector and its four ends from the pop-up's x, y, w, h.
void JoinToItem(CInstance* self, CInstance* other, const ItemBox& item);
// I3.
void ClosePopup(CInstance* self, CInstance* other);
// The pointer lies in the close box, the title bar's right square.
bool PointerOnCloseBox(CInstance* self, CInstance* other);
// Drag start: dragging set, with the grip's offsets, when the press that
// began the drag lies on the title bar without the close box.
void StartTitleDrag(CInstance* self, CInstance* other);
// Drag move: while dragging, x and y follow the pointer; true then.
bool FollowTitleDrag(CInstance* self, CInstance* other);
// The pop-up's checklist `tasks` moved to (x, y), its scroll bar to its
// right edge, and its rows laid out (its user event 0).
void PlaceChecklist(CInstance* self, CInstance* other, const VXRValue& tasks, double x, double y);
// The panel x, y, w x h: background, outline and title bar in `colour`,
// the connector, the close box (red under the pointer), the title clipped
// before it and the close glyph. Leaves font_main, top aligned, and the
// title's text colour set.
void DrawPopupFrame(CInstance* self, CInstance* other, const VXRValue& colour, const VXRValue& title, double h);

}  // namespace tavrin::widgets
