#include "app/start/program.h"

#include <csignal>

#include "app/link.h"
#include "app/settings/settings.h"
#include "platform/gl_view.h"
#include "platform/host.h"

namespace tavrin {

void PrepareProgram() {
    std::signal(SIGPIPE, SIG_IGN);
    // The planner's frames paint and composite many small surfaces (blocks,
    // buttons, check boxes): on the software rasteriser four threads draw
    // a page sooner, and with less of the main thread, than one a core.
    kvplatform::GLView_CapSoftwareRasteriserThreads(4);
    LoadSettings();
}

TInitLLVM Application() { return InitLink; }

int ProgramMain(int argc, const char* const* argv) {
    PrepareProgram();
    return kvplatform::HostMain(argc, argv, Application());
}

}  // namespace tavrin
