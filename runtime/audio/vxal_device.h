#pragma once
// The name of the library's output device.

// The name of the current context's device as the device itself gives it;
// the empty text when there is no context or no device.
const char* Audio_GetDeviceName();
