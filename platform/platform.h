#pragma once
// The Linux platform layer's services to the runtime.

namespace kvplatform {

// Installs every service this layer provides to the runtime's layers (the
// list is InstallPlatformServices itself): the HTTP client, gamepads and
// controllers, system information, clipboard, panels, window, game view and
// video. The program's start-up passes it to StartRuntime.
void InstallPlatformServices();

}  // namespace kvplatform
