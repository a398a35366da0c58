#pragma once
// The full window in the course editor and chore editor rooms: the
// arrangement of the side panel's open tab (course settings, generator,
// library import, sharing) and of the chore list, and the texts drawn
// beside them. The side panel makes and owns the controls; these only
// place them and label them.
#include "runtime/kvl/kvl.h"

namespace tavrin::windows {

struct WindowRect {
    double x, y, w, h;
};

// Every scrollable list at (x, y), w x h, its scroll bar (when it has one)
// at its right edge, flagged for a redraw.
void PlaceScrollables(CInstance* self, CInstance* other, double x, double y, double w, double h);
// The window's arrangement (user event 3) in the course editor room.
void ArrangeCourseEditor(CInstance* self, CInstance* other, const WindowRect& w);
// ... and in the chore editor room.
void ArrangeChoreEditor(CInstance* self, CInstance* other, const WindowRect& w);
// The open tab's texts, drawn after the frame (none without a side panel).
void DrawCourseEditor(CInstance* self, CInstance* other, const WindowRect& w);

}  // namespace tavrin::windows
