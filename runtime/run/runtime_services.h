#pragma once
// The one wiring of the runtime's services: every hook through which a lower
// layer reaches a higher one (the structs of hooks below each layer and the
// loose function pointers) is filled here, from the layer that provides it.
// The program's start-up (app/main.cpp, through StartRuntime) and every test
// use this same function, so nothing works in tests that start-up misses.
//
// Hooks of layers not written yet (graphics, the bytecode interpreter, assets,
// extensions, the window, the debugger) stay null: the code that reads them
// documents the fallback. RuntimeServicesMissing names only the hooks that a
// layer of this runtime provides.
#include <string>
#include <vector>

// Fills every service that the runtime's layers provide. Idempotent; call on
// the main thread before any script runs (and again after a test replaced a
// hook with a fake).
void InstallRuntimeServices();

// The services of runtime/gamelib, the layer after run in runtime/LAYERS,
// which run cannot name: the game built-in family's entry (g_BuiltinFamilyHooks.game).
// InstallRuntimeServices calls it. Defined in runtime/gamelib/
// gamelib_services.cpp, which `kelvane` compiles into every program (in a
// static library nothing before run would pull it, and its family with it).
void InstallGameLibServices();

// The names ("g_HandleServices.dsExists", ...) of the services that
// InstallRuntimeServices and the platform layer fill and that are unset now;
// empty when all are.
std::vector<std::string> RuntimeServicesMissing();

// The start-up of the runtime before any game is loaded, which the program
// and the tests share: the main-thread mark, the memory manager, the services
// (InstallRuntimeServices, then installPlatform, the platform layer's own,
// with a console line naming any left unset), the command line (the version
// banner, then its options when one is given) and the modules'
// initialisation (Init). The built-ins are registered later, by phase one
// once the data file's header is read (RegisterBuiltins). Returns false when
// a step failed (it has been reported).
bool StartRuntime(void (*installPlatform)(), const char* commandLine = nullptr);
