// Compiled into every program by `kelvane` (runtime/CMakeLists.txt), not into
// kv_gamelib: run's InstallRuntimeServices calls this, and a static library
// linked before run would never supply it. Referring to InitGameFunctions
// here is also what brings the game built-ins (and their compiled-code
// twins) into each program.
#include "runtime/gamelib/game_functions.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/runtime_services.h"

void InstallGameLibServices() { g_BuiltinFamilyHooks.game = InitGameFunctions; }
