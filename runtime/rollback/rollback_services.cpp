// Compiled into every program by `kelvane` (runtime/CMakeLists.txt), not into
// kv_rollback: run's InstallRuntimeServices calls this, and nothing linked
// before run would pull it out of a static library.
#include "runtime/core/timing.h"
#include "runtime/rollback/lib/rollback_platform.h"
#include "runtime/rollback/rollback_runtime.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/room_change.h"
#include "runtime/run/runtime_services.h"

void InstallRollbackServices() {
    // The rollback_* built-ins at their place in the built-in table, and the
    // read-only rollback_* variables over the runtime's rollback state.
    g_BuiltinFamilyHooks.multiplayer = Rollback::InitMultiplayerFunctions;
    Rollback::InitMultiplayerVariables();
    // The session and the rollback state end with the game.
    g_pRollbackEndGame = Rollback::EndOfGame;
    // rollback_lib <- core: the library's time-outs run on the runtime's
    // clock (the virtual one of --kv-virtual-clock too).
    RollbackPlatform::SetClock([] { return Timing_Time() / 1000; });
}
