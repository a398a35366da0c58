#pragma once
// Events that no script asks for: the animation of every active instance at
// the start of the update, and the position events (outside the room, its
// boundary, outside a view, a view's boundary) later in the step.
class CInstance;

void Instance_Animate(CInstance* inst);
void HandleOther();
