#pragma once
// What the school-work area's blocks share (include after app/code.h): the
// area's, a block's and its corner square's rectangles in the room, the
// ticked share of a task checklist, and the painting of a block's own
// surface: kept at its size, repainted when it or the area changed or
// while the pointer rests on it, then stamped into the area's surface.
#include "app/views/day_event_drag.h"
#include "app/views/views_shared.h"

namespace tavrin::views {

VXRValue Area(CInstance* self, CInstance* other);
Rect AreaRect(CInstance* self, CInstance* other, const VXRValue& area);
// The running block's rectangle, `height` high from its top.
Rect BlockRect(CInstance* self, CInstance* other, const VXRValue& area, double height);
// Its top-right square, `height_mid` a side.
Rect CornerRect(CInstance* self, CInstance* other, const VXRValue& area);
// The calendar event details pop-up shows an event.
bool DetailsOpen(CInstance* self, CInstance* other);
// The share of the ticks of a progress list (data-structure text); no
// number without entries.
double Progress(CInstance* self, CInstance* other, const VXRValue& text);
// That of the running block's checklist.
double ChecklistProgress(CInstance* self, CInstance* other);
// The running assignment item's row of its course, or nothing.
VXRValue AssignmentRow(CInstance* self, CInstance* other);
// Writes the row's due date (column 3).
void SetAssignmentDue(CInstance* self, CInstance* other, double date);
// The running assignment item's due date cleared and the schedule planned
// again (which destroys the item).
void ClearDueAndReplan(CInstance* self, CInstance* other);
// A click in the corner square arms alarm 0.
void ArmCornerClick(CInstance* self, CInstance* other);

// One repaint of the running block in colour `colour`.
struct WorkPaint {
    VXRValue area;
    bool over = false;      // the pointer on the block inside the area
    bool complete = false;  // the share to reach is reached (or no tasks)
    double header = 0, background = 0;
    double w = 0, h = 0, mid = 0;
    bool copy = false;  // stamped as a copy of its pixels (CopyStamp)
    bool waiting = false;  // its first picture waits for a later frame
};
// The surface kept and, when the block is to repaint, made the target
// with the background cleared, the header band (at `bandAlpha`) and an
// overdue outline painted; `progress` is measured against `goal`. False
// when nothing is to be painted this frame (`waiting` when its first picture
// waits for its turn, FirstPaintFits).
bool BeginWorkPaint(CInstance* self, CInstance* other, double colour, double progress, double goal, double bandAlpha,
                    WorkPaint& p);
// The header line: `time` in bold, then `label`, on the band's middle in
// the text colour of `colour`.
void HeaderLine(CInstance* self, CInstance* other, const WorkPaint& p, double colour, const std::string& time,
                const std::string& label);
// The checklist placed at (5, `top`) of the block and rebuilt for its width.
void PlaceTasks(CInstance* self, CInstance* other, const WorkPaint& p, double top);
// The hover cleared when the pointer has left, and the target reset.
void EndWorkPaint(CInstance* self, CInstance* other, const WorkPaint& p);
// The block's surface stamped into the area's at (x, y).
void Stamp(CInstance* self, CInstance* other, const VXRValue& area);
// The block's surface copied into the area's at (x, y) when it `repainted`
// or its pixels there may have changed since (StampWanted).
void CopyStamp(CInstance* self, CInstance* other, const VXRValue& area, bool repainted);

}  // namespace tavrin::views
