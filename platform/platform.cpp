// Linux platform layer: filled in as the window, input and HTTP client land.
#include "platform/platform.h"

#include "platform/clipboard.h"
#include "platform/gl_view.h"
#include "platform/http_client.h"
#include "platform/main_window.h"
#include "platform/panels.h"
#include "platform/sdl_gamepad.h"
#include "platform/system_controllers.h"
#include "platform/system_info.h"

namespace kvplatform {

void InstallPlatformServices() {
    InstallHttpClient({});
    InstallSdlGamepad();
    InstallSystemControllers();
    InstallSystemInfo();
    InstallGLViewServices();
    InstallMainWindow();
    InstallPanels();
    InstallClipboard();
}

}  // namespace kvplatform
