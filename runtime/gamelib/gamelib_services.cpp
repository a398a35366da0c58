// Compiled into every program by `kelvane` (runtime/CMakeLists.txt), not into
// kv_gamelib: run's InstallRuntimeServices calls this, and a static library
// linked before run would never supply it. Referring to InitGameFunctions
// here is also what brings the game built-ins (and their compiled-code
// twins) into each program.
#include "runtime/gamelib/game_functions.h"
#include "runtime/gamelib/resource_functions.h"
#include "runtime/room/room_services.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/handles.h"

void InstallGameLibServices() {
    g_BuiltinFamilyHooks.game = InitGameFunctions;
    g_BuiltinFamilyHooks.resource = InitResourceFunctions;
    // script <- gamelib: asset names and lookups for constants, handles,
    // JSON and the text of references.
    g_NameServices.resourceGetTypeIndex = [](const char* name, int* type) {
        eAssetType found = kAssetUnknown;
        const int index = ResourceGetTypeIndex(name, found);
        if (index >= 0 && type) *type = int(found);
        return index;
    };
    g_HandleServices.resourceTypeIndex = [](const char* name) {
        eAssetType found = kAssetUnknown;
        return ResourceGetTypeIndex(name, found);
    };
    g_ConversionServices.resourceName = [](int type, int index) { return ResourceGetName(index, type); };
    // room <- gamelib: a layer's instances are destroyed by the game
    // library's rule (no self or other, destroy events run).
    rooms::g_pInstanceDestroy = [](int32_t id) { DoInstanceDestroy(nullptr, nullptr, id, true, false); };
}
