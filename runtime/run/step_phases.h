#pragma once
// The update piece of every step: the fixed sequence of phases over the
// running room, with the queued changes applied after each phase and the
// rest of the step skipped once a room change is pending. Main thread only.

extern bool g_bResizePending;  // a window resize waits for the next update

void DoAStep_Update();
void HandleStep(int subtype);  // 0 step, 1 begin step, 2 end step
void HandleAlarm();
void HandleTimeLine();
// Moves the instances (or steps the room's physics world, then true).
bool HandleInstanceMovement(bool anyPath);
// Reports a window resize; the size is not used.
void Run_ResizeEvent(int width, int height);
