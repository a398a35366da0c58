#pragma once
// The Linux platform layer's services to the runtime.

namespace kvplatform {

// Installs what this layer provides to the runtime's layers: the HTTP client
// (default settings) behind the HTTP built-ins and its delivery on the main
// thread, the gamepad back end over SDL's joysticks with SDL's game
// controllers for its fall-back, the system information and URL opener
// behind the operating-system built-ins, os_version and the secure maps'
// device identifier, and the clipboard. The program's start-up passes it to
// StartRuntime.
void InstallPlatformServices();

}  // namespace kvplatform
