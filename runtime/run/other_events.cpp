// STAND-IN until the position and animation events land.
#include "runtime/run/other_events.h"

void Instance_Animate(CInstance*) {}
void HandleOther() {}
