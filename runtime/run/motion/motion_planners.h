#pragma once
// The step motion planners: a linear planner that steps straight at a goal
// and stops at an obstacle, and a potential-field planner that turns away
// from obstacles within a limit per step; each also computes a whole path
// without moving the instance. Main thread only.
//
//  P1. The free test at (x, y) for `object`: -3 with checkAll, self there
//      meets no instance (Command_IsEmpty); -3 without, no solid instance
//      (Command_IsFree); any other object, self there does not meet it
//      (Command_IsMeeting).
//  P2. A step size or factor that is NaN is refused as one of 0 or less is,
//      so a path computation always ends.
//  P3. Both path functions leave the instance's position and direction as
//      they found them.
#include <cstdint>

class CInstance;
namespace gamedata {
class CPath;
}

// The potential-field settings (process-wide; each number at least 1).
namespace Motion_Potential {
extern float Pot_Maxrot;  // degrees a step may turn, 30 at start
extern float Pot_Step;    // degrees between tried directions, 10 at start
extern float Pot_Ahead;   // look-ahead in steps, 3 at start
extern bool Pot_OnSpot;   // turn on the spot when stuck, true at start
}  // namespace Motion_Potential

bool TestFree(CInstance* inst, float x, float y, int32_t object, bool checkAll);
// Degrees from (x1, y1) to (x2, y2), counter-clockwise, y down, in [0, 360].
float ComputeDir(float x1, float y1, float x2, float y2);
// The angle between two directions, 0 to 180.
float DiffDir(float dir1, float dir2);

// True when the goal lay within this step (reached, or blocked there).
bool Motion_Linear_Step(CInstance* inst, float xgoal, float ygoal, float stepSize, int32_t object, bool checkAll);
bool Motion_Linear_Path(CInstance* inst, gamedata::CPath* path, float xgoal, float ygoal, float stepSize,
                        int32_t object, bool checkAll);
void Motion_Potential_Settings(float maxrot, float rotstep, float ahead, bool onSpot);
bool TryDir(float direction, CInstance* inst, float stepSize, int32_t object, bool checkAll);
bool Motion_Potential_Step(CInstance* inst, float xgoal, float ygoal, float stepSize, int32_t object, bool checkAll);
bool Motion_Potential_Path(CInstance* inst, gamedata::CPath* path, float xgoal, float ygoal, float stepSize,
                           float factor, int32_t object, bool checkAll);
// Back to the start state (30, 10, 3, true).
void Motion_Potential_Reset();
