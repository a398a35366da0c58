// STAND-IN until the run commands land.
#include "runtime/run/run_commands.h"

bool Run_Paused = false;
bool Run_Exit = false;
bool Draw_Automatic = true;
int Cursor_Subimage = 0;

void INITIALIZE_Run_Global() {}
void FINALIZE_Run_Global() {}
