#pragma once
// What the month view's assignment and chore items share (include after
// app/code.h): the controller's grid as an item reads it, the item's
// rectangle on the screen (shifted with the open day pop-up), the details
// pop-ups, and the painting of a one-row bar with its done part as an
// overlay from the left.
//
//  I1. An item is in the day pop-up when the pop-up is open on its day; it
//      is shown when its slot lies among the cell's shown slots (one slot
//      more for a two-row item) or it is in the day pop-up. Only shown
//      items paint or take a click.
//  I2. The overlay covers (w - indent) x the done share. One narrower than
//      a pixel is not drawn: no surface that small can be made.
#include <string>

#include "app/views/day_event_drag.h"
#include "app/views/views_shared.h"

namespace tavrin::views {

// The controller's numbers an item needs, read afresh in each event.
struct MonthFrame {
    VXRValue month;
    double x = 0, y = 0, w = 0, h = 0, header = 0;
    double start = 0, showMore = -1, itemsShown = 0;
};
MonthFrame ReadMonth(CInstance* self, CInstance* other);

// The running item's place: in the day pop-up or not (I1), the pop-up's
// offset, and its rectangle in the room, `height` high, bounds included.
struct MonthItemPlace {
    bool inPopup = false, inCell = false;
    double offset = 0;
    Rect rect;
    // The icon square at the rectangle's right end, `height` a side.
    Rect icon;
};
MonthItemPlace PlaceOf(CInstance* self, CInstance* other, const MonthFrame& m, double height, bool minimised);

// The details pop-up of `object` shows an item; shows this one.
bool DetailsShowing(CInstance* self, CInstance* other, double object);
bool DetailsShowingSelf(CInstance* self, CInstance* other, double object);
// Any of the calendar event, assignment and chore details pop-ups shows one.
bool AnyDetailsShowing(CInstance* self, CInstance* other);

// The day pop-up is open and the pointer on it (bounds included).
bool PointerOnDayPopup(CInstance* self, CInstance* other);
// A click reaches the running item placed at `p`: no details pop-up shows
// anything, the click is not on the open day pop-up of another day, and
// the item is shown (I1).
bool ClickReaches(CInstance* self, CInstance* other, const MonthItemPlace& p);
// The grid day under the pointer: its column and row clamped into the grid
// (rows counted from y, below the header).
double GridDayAt(double px, double py, double x, double y, double w, double h, double viewStart);

// Step event: the hover kept up to date, a change asking for a repaint.
void HoverStep(CInstance* self, CInstance* other, const Rect& rect);
// User event 0: the items of the open pop-up raised above it.
void PopupDepth(CInstance* self, CInstance* other);
// Draw event: an item of the open pop-up painted again over it.
void RepaintOverPopup(CInstance* self, CInstance* other);
// The details pop-up of `object` opened on the running item at the pointer,
// kept inside the grid.
void OpenDetails(CInstance* self, CInstance* other, const MonthFrame& m, double object);

// How an item looks in this repaint.
struct MonthItemLook {
    double colour = 0, height = 0;
    bool minimised = false;
    std::string caption;
    double done = 0;  // the share done, 0 .. 1
    bool overdue = false;
    bool selectedBar = false, selectedOverlay = false;
    // The assignment's due and completed dates; an icon square is drawn
    // when either is set.
    bool hasIcon = false;
    double due = -1, completed = -1;
};
// Draw begin: whether a repaint is asked for (its own or the grid's
// update); the item's own update is kept only while it is hovered. Then,
// for a shown item only, the bar into the grid's surface, or onto the
// screen over the day pop-up.
bool WantsPaint(CInstance* self, CInstance* other);
void PaintMonthItem(CInstance* self, CInstance* other, const MonthFrame& m, const MonthItemPlace& p,
                    const MonthItemLook& look);
// The running item's caption, `title` clipped to `width` in the current
// font (I4).
std::string ClippedCaption(CInstance* self, CInstance* other, const VXRValue& title, double width);

// The running assignment item's place and look for a paint; false when it
// is not shown (I1) or has no course.
bool AssignmentLook(CInstance* self, CInstance* other, const MonthFrame& m, MonthItemPlace* place,
                    MonthItemLook* look);
// The grid's repaint of its assignment items, run by the month controller
// right after it drew the grid: every item that asks for a paint and is not
// in the day pop-up, in one pass over the grid's surface, their overlays
// first in one atlas of the controller's (I3). Each item so painted is
// marked; TakePaintedInGrid, in its own draw begin, takes the mark and
// tells it to paint nothing more.
void PaintAssignmentsIntoGrid(CInstance* self, CInstance* other);
bool TakePaintedInGrid(CInstance* self, CInstance* other);

}  // namespace tavrin::views
