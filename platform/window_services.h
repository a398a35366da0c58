#pragma once
// Fills the window module's platform entry points (g_WindowPlatform) from
// the main window; at start-up.
namespace kvplatform {
void InstallWindowRegionServices();
}  // namespace kvplatform
