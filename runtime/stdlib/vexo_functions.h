#pragma once
// The platform family's table: operating-system, device, URL, hash, video
// and GUI built-ins, the names of other platforms' functions bound to stubs,
// and finally the script runtime's internal built-ins.

// Registers the family's built-ins that exist so far, each in its fixed
// place (built-ins are numbered in registration order).
void InitVexoFunctions();
