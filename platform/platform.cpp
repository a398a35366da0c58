// The Linux platform layer: the one place that installs its services.
#include "platform/platform.h"

#include "platform/clipboard.h"
#include "platform/gl_view.h"
#include "platform/http_client.h"
#include "platform/main_window.h"
#include "platform/panels.h"
#include "platform/runner_bridge.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_input.h"
#include "platform/sdl_gamepad.h"
#include "platform/system_controllers.h"
#include "platform/system_info.h"
#include "platform/video_playback.h"
#include "platform/window_services.h"
#include "runtime/core/file_support.h"

namespace kvplatform {

void InstallPlatformServices() {
    // The save area and cache are the program's own folders.
    sysSetIdentifier(g_pBundleID);
    InstallHttpClient(HttpClientDefaults());
    InstallSdlGamepad();
    InstallSdlAudio();
    InstallSystemControllers();
    InstallSystemInfo();
    InstallVideoPlayback();
    InstallGLViewServices();
    InstallMainWindow();
    InstallWindowRegionServices();
    InstallPanels();
    InstallClipboard();
    InstallTouchServices();
}

}  // namespace kvplatform
