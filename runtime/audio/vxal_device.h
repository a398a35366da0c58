#pragma once
// The name of the library's output device.

// The device layer's name of the current context's device; null when there is
// no context or no device.
const char* Audio_GetDeviceName();
