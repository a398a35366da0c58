#pragma once
// The table of the miscellaneous family: events, native functions, debug
// output, the GIF writer, alarms, variables, the collector's controls, the
// clipboard, dates, the game speed and extension options.

// Registers the family's built-ins that exist so far, each in its fixed
// place (built-ins are numbered in registration order).
void InitMiscFunctions();
