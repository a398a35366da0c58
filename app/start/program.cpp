#include "app/start/program.h"

#include <csignal>

#include "app/link.h"
#include "app/settings/settings.h"
#include "platform/host.h"

namespace tavrin {

void PrepareProgram() {
    std::signal(SIGPIPE, SIG_IGN);
    LoadSettings();
}

TInitLLVM Application() { return InitLink; }

int ProgramMain(int argc, const char* const* argv) {
    PrepareProgram();
    return kvplatform::HostMain(argc, argv, Application());
}

}  // namespace tavrin
