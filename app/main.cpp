// Tavrin's entry point. Until the data file loader and the frame loop exist
// it runs the runtime's start-up: the main-thread mark, the memory manager,
// the version banner, the runtime's and the platform's services and the
// registration of every built-in.
#include "platform/platform.h"
#include "runtime/run/runtime_services.h"

int main(int, char**)
{
    return StartRuntime(kvplatform::InstallPlatformServices) ? 0 : 1;
}
