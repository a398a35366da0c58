/*
 * Connects the extension packages of the game data to the native function table. When an include
 * is prepared, its functions are bound and their table indices stored in the call list under the
 * function's id; later calls go from id to index to DLL_Call. Start and end functions run through
 * one shared routine that tries a script first and a package function second. The other modules
 * reach this code through the service pointers set by InstallExtensionServices, which therefore
 * has to run before they use them.
 */
#include "runtime/ext/extension_main.h"

#include <cstring>
#include <string>

#include "runtime/ext/dll.h"
#include "runtime/ext/runner_table.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object_model_services.h"

namespace {

using gamedata::CExtensionFile;
using gamedata::CExtensionFunction;
using gamedata::CExtensionPackage;
using gamedata::g_GameData;

// The mangled symbol of VXExtensionInitialise(const VXRunnerInterface*, unsigned long), so a plain
// lookup by this text finds the C++ function.
constexpr const char kRunnerEntry[] = "_Z21VXExtensionInitialisePK17VXRunnerInterfacem";

// The function with that id of each present package in table order, while
// `visit` asks for more.
template <class F>
void ForEachPackageFunctionWithId(int id, F&& visit) {
    // `visit` returns true to go on to the next package and false to stop.
    for (const auto& p : g_GameData.extensions)
        if (const CExtensionFunction* f = p ? p->FunctionFindId(id) : nullptr; f && !visit(*f)) return;
}

// Loads the include's module, binds its functions into the call list and
// hands the module the runner interface when it takes it.
void PrepareInclude(const CExtensionPackage&, const CExtensionFile& file, gamedata::SExtensionCalls& calls) {
    char path[DLL_PATH_SIZE];
    // The handle is not tested here: with null, DLL_Define returns -1 for each function, and calls
    // through such an index do nothing but give 0.
    void* handle = DLL_TryLoadModule(file.fileName.c_str(), path, sizeof path);
    for (const CExtensionFunction& f : file.functions) {
        bool flags[DLL_MAX_ARGUMENTS + 1] = {};
        for (int j = 0; j < DLL_MAX_ARGUMENTS; ++j) flags[j] = f.argTypes[j] == 1;
        // The convention passed is 0 or 1, never 2, so a function becomes runner-style only
        // through the symbol lookup.
        const int index =
            DLL_Define(handle, path, f.externalName.c_str(), f.kind != 12, f.argCount, flags, f.returnType == 1);
        if (f.id >= 0 && size_t(f.id) < calls.callList.size()) calls.callList[size_t(f.id)] = index;
    }
    // The null argument flags keep this probe silent for modules without the entry;
    // DLL_GetFunc(-1) then gives null.
    const int entry = DLL_Define(handle, path, kRunnerEntry, 0, 0, nullptr, false);
    if (const DLL_RFunction* f = DLL_GetFunc(entry)) {
        // The table lives only for this block, so a module must copy what it wants to use later.
        // The size tells it how much there is.
        VXRunnerInterface table{};
        FillRunnerInterface(table);
        reinterpret_cast<void (*)(const VXRunnerInterface*, size_t)>(f->address)(&table, sizeof table);
    }
}

void PreGraphicsInit(const char* files, const char* argument) {
    DLL_CallInitFunctionMulti(files, "PreGraphicsInitialisation", argument);
}

// A detached instance of the dummy object for the length of one start or
// end function.
struct TemporaryInstance {
    CInstance* inst = CInstance::Alloc(0, 0, 0, gamedata::g_DummyObjectIndex, false);
    ~TemporaryInstance() {
        // With g_fGarbageCollection on, the instance is not deleted here.
        if (!g_fGarbageCollection) delete inst;
    }
};

// Start (initialise) or end functions of every include, in package order.
bool RunIncludeFunctions(bool start) {
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    // Frees the shared result on every way out, including the early returns on an error.
    struct Release {
        RValue* v;
        ~Release() { FREE_RValue(v); }
    } release{&result};
    const auto& calls = g_GameData.extensionCalls;
    for (const auto& p : g_GameData.extensions) {
        if (!p) continue;
        for (const CExtensionFile& file : p->includes) {
            const std::string& name = start ? file.initFunction : file.finalFunction;
            if (name.empty()) continue;
            // Made anew for each include, and its destructor also runs on `continue` and `return`.
            TemporaryInstance temporary;
            // A script of this name takes precedence over a package function.
            const int script = gamedata::Script_FindCodeName(("kvl_Script_" + name).c_str());
            if (script >= 0) {
                RValue args[16] = {};
                // Script_Perform is given an index that includes the base, so a bare script number
                // has it added.
                const int id = script < VX_SCRIPT_INDEX_BASE ? script + VX_SCRIPT_INDEX_BASE : script;
                // The first failure ends the whole run, and the remaining includes are not
                // reached.
                if (!gamedata::Script_Perform(id, temporary.inst, temporary.inst, 0, &result, args)) {
                    VXError("%s", Code_Error_String.c_str());  // the current code error text
                    return false;
                }
                continue;
            }
            const CExtensionFunction* f = p->FunctionFindName(name.c_str());
            if (!f) {
                char message[1024];
                std::snprintf(
                    message, sizeof message,
                    start ? "Could not locate initialization function %s" : "Could not locate finalization function %s",
                    name.c_str());
                VXError("%s", message);
                return false;
            }
            // Functions of a kind other than 0 are passed over without an error. DLL_Call resets
            // the result first, so one value can serve all includes.
            if (f->id >= 0 && size_t(f->id) < calls.callKind.size() && calls.callKind[size_t(f->id)] == 0)
                DLL_Call(temporary.inst, temporary.inst, calls.callList[size_t(f->id)], 0, nullptr, &result);
        }
    }
    return true;
}

void CallExtensionHook(CInstance* self, CInstance* other, int id, RValue* result, int argc, RValue* args) {
    Extension_Call_DLL_Function(self, other, id, argc, args, result);
}

}  // namespace

bool Extension_Initialize() { return RunIncludeFunctions(true); }
bool Extension_Finalize() { return RunIncludeFunctions(false); }

// True means that the id names a function of kind 0, not that native code ran: a freed module or a
// wrong argument count still gives true with a result of 0. On false the result is untouched.
bool Extension_Call_DLL_Function(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result) {
    const auto& calls = g_GameData.extensionCalls;
    if (id < 0 || size_t(id) >= calls.callKind.size() || calls.callKind[size_t(id)] != 0) return false;
    DLL_Call(self, other, calls.callList[size_t(id)], argc, args, result);
    return true;
}

bool Ext_Call(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result) {
    // An index below the base turns into a negative id, which is refused there.
    return Extension_Call_DLL_Function(self, other, index - VX_EXTENSION_INDEX_BASE, argc, args, result);
}

int Extension_Function_GetKind(int id) {
    const auto& kinds = g_GameData.extensionCalls.callKind;
    return id >= 0 && size_t(id) < kinds.size() ? kinds[size_t(id)] : -1;
}

int Extension_Function_GetId(const char* name) {
    if (!name) return -1;
    // A match with a negative id does not end the search; a later package may hold the same name
    // with a usable one.
    for (const auto& p : g_GameData.extensions)
        if (p)
            if (const CExtensionFunction* f = p->FunctionFindName(name); f && f->id >= 0) return f->id;
    return -1;
}

// -100 means that no package has the id. A negative count keeps the search going: -1 in one
// package and 2 in the next gives 2, while -1 alone is returned as it is.
int Extension_Function_GetArguments(int id) {
    int count = -100;
    ForEachPackageFunctionWithId(id, [&](const CExtensionFunction& f) {
        count = f.argCount;
        return count < 0;
    });
    return count;
}

// The returned pointer refers to the package's own string, so it must not be freed or kept beyond
// the package. An empty name counts as none and the search goes on.
const char* Extension_Function_GetName(int id) {
    const char* name = nullptr;
    ForEachPackageFunctionWithId(id, [&](const CExtensionFunction& f) {
        name = f.name.empty() ? nullptr : f.name.c_str();
        return name == nullptr;
    });
    return name;
}

void InstallExtensionServices() {
    gamedata::g_ExtensionServices.prepareInclude = PrepareInclude;
    gamedata::g_ExtensionServices.preGraphicsInit = PreGraphicsInit;
    g_FunctionServices.extensionFunctionGetId = Extension_Function_GetId;
    g_FunctionServices.extensionFunctionArgCount = Extension_Function_GetArguments;
    g_ObjectModelServices.callExtension = CallExtensionHook;
}
