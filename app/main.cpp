// Tavrin's entry point. Until the data file loader and the frame loop exist
// it runs the start-up steps that do: the main-thread mark, the memory
// manager, the version banner and the registration of every built-in.
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/version.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_hooks.h"

int main(int, char**)
{
    SetMainThread();
    MemoryManager::Init();
    PrintVersionBanner();
    // Start-up makes its console a copy of the debug console before the
    // built-ins are registered, so their group labels are shown.
    init_csol = dbg_csol;
    InitKVLFunctions();
    // A failed registration (a name given twice) has been reported already.
    return Display_Error_Occurred ? 1 : 0;
}
