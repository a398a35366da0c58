// Tavrin's entry point. Until the frame loop exists it runs the start-up
// steps that do: the main-thread mark, the memory manager, the version
// banner, the registration of every built-in, and loading and preparing the
// game data (game.ios beside the program, or -game <file>).
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/version.h"
#include "runtime/game/game_startup.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_hooks.h"

int main(int argc, char** argv)
{
    SetMainThread();
    MemoryManager::Init();
    PrintVersionBanner();
    // Start-up makes its console a copy of the debug console before the
    // built-ins are registered, so their group labels are shown.
    init_csol = dbg_csol;
    InitKVLFunctions();
    // A failed registration (a name given twice) has been reported already.
    if (Display_Error_Occurred) return 1;
    return gamedata::Game_StartUp(argc, argv);
}
