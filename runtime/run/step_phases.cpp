// STAND-IN until the step phases land: the names exist, nothing runs.
#include "runtime/run/step_phases.h"

bool g_bResizePending = false;

void DoAStep_Update() {}
void HandleStep(int) {}
void HandleAlarm() {}
void HandleTimeLine() {}
bool HandleInstanceMovement(bool) { return false; }
void Run_ResizeEvent(int, int) { g_bResizePending = true; }
