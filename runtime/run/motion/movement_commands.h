#pragma once
// The run commands behind the classic movement built-ins: snapping to a
// grid, wrapping around the room, heading for a point, stepping until
// contact or until free, and bouncing. Each works on self's motion
// variables through the instance's setters, so every move marks the box
// and queues the instance for the collision tree. Main thread only.
//
//  M1. "Solid" variants (all = false) ask Command_IsFree, "all" variants
//      Command_IsEmpty over every instance.
//  M2. Directions are degrees counter-clockwise with y growing downwards: a
//      unit step in direction d is (cos d, -sin d).
//  M3. A self that is not an instance raises "current self is not an
//      instance" and nothing moves.
//  M4. Distances and counts from scripts become integers by rounding to
//      the nearest (ties to even) within the 32-bit range; NaN counts as 0.
#include <cstdint>

class CInstance;

// M4.
int32_t ScriptRoundToInt32(double value);

void Command_Snap(CInstance* self, float hsnap, float vsnap);
void Command_Wrap(CInstance* self, bool horizontal, bool vertical);
void Command_MoveTowards(CInstance* self, float x, float y, float speed);
// Steps of one pixel in `direction` while the next position is free, at
// most maxdist of them (1000 when maxdist <= 0); nothing when self is not
// free where it stands.
void Command_MoveContact(CInstance* self, float direction, float maxdist, bool all);
// Steps of one pixel until self is free, at most maxdist (1000 when
// maxdist <= 0); nothing when already free.
void Command_MoveOutside(CInstance* self, float direction, float maxdist, bool all);
// Reverses or turns self's motion against what it meets; `precise` searches
// the free directions ten degrees at a time.
void Command_Bounce(CInstance* self, bool precise, bool all);

// The free tests of M1.
bool Contact_TestFree(CInstance* self, float x, float y, bool all);
bool Bounce_Test(CInstance* self, float x, float y, bool all);
