#pragma once
// The displays SDL's video reports, as the runtime's device information wants
// them. Main thread only.
#include <string>

namespace kvplatform {

// SDL's video runs on a real display driver (not dummy or offscreen) with at
// least one display.
bool Monitors_Available();

// The display count in decimal, then per display ",(b, h, v, w, h)": bits per
// colour sample, horizontal and vertical dots per inch (0 when unknown),
// width and height in desktop pixels; "0" without displays.
std::string GetMonitorInfo();

}  // namespace kvplatform
