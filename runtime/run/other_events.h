#pragma once
// Events that no script asks for: the animation of every active instance at
// the start of the update, and the position events (outside the room, its
// boundary, outside a view, a view's boundary) later in the step. Main
// thread only.
//
//  E1. Outside-room fires once each time an instance leaves the room: flag
//      0x2000 latches it until the instance is back inside. The boundary
//      and view events fire in every step their condition holds.
//  E2. An instance has a shape when its sprite or its mask exists; shape
//      tests use its bounding box, the others its position.
//  E3. A view is tested through its camera's four corners (rotated views
//      included) and their integer bounding rectangle; a visible view
//      without a camera has the bounds 0 and no corners.
class CInstance;

void Instance_Animate(CInstance* inst);
void HandleOther();

// Moves a sequence-driven sprite's head to `position` (wrapping it by the
// sequence's playback), shows the frame there and raises animation end when
// the sequence finished.
void SetNewSequencePosition(CInstance* inst, float position, bool fromScript);
// The head position that shows `imageIndex` (the index itself for a sprite
// without a frame sequence).
float ConvertImageIndexToSequencePos(CInstance* inst, float imageIndex);
