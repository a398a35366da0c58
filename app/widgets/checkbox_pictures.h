#pragma once
// Check boxes painted by the surface they sit on (include after app/code.h):
// an owner that repaints its surface draws its boxes' pictures into it in
// the same pass, and a box whose picture and place there are unchanged
// since draws nothing of its own, so a still frame changes no target for
// it. A box that shows the pointer's highlight, or is not wholly opaque,
// draws itself as before. Kept for the frame budget: with every box drawing
// itself into its checklist at every draw, a repainted school-work week
// (bench kv_bench_tavrin_day_items, BM_SchoolWorkRepaintFrame) takes 22 ms
// against 15 ms, past a 60 Hz frame.

namespace tavrin::widgets {

// Draws each check box of `boxes` (instance ids) into the current target
// at its place less (ox, oy), the owner's place; `owner` is the running
// instance whose surface that is.
void PaintBoxesOnOwner(CInstance* self, CInstance* other, const VXRValue& boxes, double ox, double oy);
// A box drew itself into the running owner's surface since the owner last
// asked (its pixels there changed outside the owner's own repaint).
bool BoxesDrewOnOwner(CInstance* self, CInstance* other);
// Owner `owner` holds its picture back this frame (a checklist waiting for its
// turn to paint): its boxes that it paints itself draw nothing into it
// meanwhile, since the owner clears and paints them when it paints and shows
// nothing of its surface before. False lets them draw again.
void HoldBoxesOnOwner(double owner, bool held);

// The height check box `box` takes: its box side (its label stays on one
// line, cut off at the box's right edge).
double CheckboxRowHeight(CInstance* self, CInstance* other, const VXRValue& box);

}  // namespace tavrin::widgets
