#pragma once
// The update piece of every step: the fixed sequence of phases over the
// running room, with the queued changes applied after each phase and the
// rest of the step skipped once a room change is pending. Main thread only.
//
//  P1. A dispatching phase takes CInstance::ms_CurrentCreateCounter and
//      increments it; instances made after it began (m_CreateCounter
//      greater) and instances marked, deactivated or with a deferred destroy
//      (flags 0x100003) get nothing from it.
//  P2. One event reaches the instances of the objects that handle it (own
//      or inherited handler, obj_has_event), object by object in that list's
//      order, instances in their object's list order.

extern bool g_bResizePending;  // a window resize waits for the next update

void DoAStep_Update();
void HandleStep(int subtype);  // 0 step, 1 begin step, 2 end step
void HandleAlarm();
void HandleTimeLine();
// Moves the instances (or steps the room's physics world, then true).
bool HandleInstanceMovement(bool anyPath);
// The collision phase (collision_events.h).
void HandleCollision();
// Reports a window resize; the size is not used.
void Run_ResizeEvent(int width, int height);
