#pragma once
// The one wiring of the runtime's services: every hook through which a lower
// layer reaches a higher one (the structs of hooks below each layer and the
// loose function pointers) is filled here, from the layer that provides it.
// The program's start-up (app/main.cpp, through StartRuntime) and every test
// use this same function, so nothing works in tests that start-up misses.
//
// Hooks that wait for a later subject stay null and are listed, by name, with
// their subject (RuntimeServicesWaiting); the code that reads them documents
// the fallback. RuntimeServicesMissing names every other unset seam.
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
// The debug overlay's hooks into the frame, the input dispatch and the
// console output; defined in runtime/debug/overlay/overlay_services.cpp,
// compiled into every program the same way.
void InstallOverlayServices();
// The rollback games' built-ins (g_BuiltinFamilyHooks.multiplayer) and the
// rollback_* variables' hooks; defined in runtime/rollback/
// rollback_services.cpp, compiled into every program the same way.
void InstallRollbackServices();

// The remote debugger's hooks (runtime/debug/debugger/debugger_services.cpp,
// compiled into every program like the overlay's).
void InstallDebuggerServices();

// The names ("g_HandleServices.dsExists", ...) of the registered seams
// (runtime/core/seams.h: every hook struct's member and loose function
// pointer of every layer) that are unset now and not listed as waiting;
// empty when start-up and the platform layer filled all.
std::vector<std::string> RuntimeServicesMissing();

// A seam left unset on purpose: its name as RuntimeServicesMissing gives it
// and what it waits for (a subject's folder below runtime/) or why it is
// unset.
struct SeamWait {
    const char* seam;
    const char* subject;
};
// The seams waiting for a later subject (printed at start-up under
// -debug).
std::vector<SeamWait> RuntimeServicesWaiting();
// The seams the platform fills while a GL context exists.
std::vector<SeamWait> RuntimeServicesOfTheGLContext();
// The seams unset for want of a provider, with the reason.
std::vector<SeamWait> RuntimeServicesNotWired();
// The overrides and listeners that may stay unset.
std::vector<SeamWait> RuntimeServicesOptional();

// The start-up of the runtime before any game is loaded, which the program
// and the tests share: the main-thread mark, the memory manager, the services
// (InstallRuntimeServices, then installPlatform, the platform layer's own,
// with a console line naming any left unset), the command line (the version
// banner, then its options when one is given) and the modules'
// initialisation (Init). The built-ins are registered later, by phase one
// once the data file's header is read (RegisterBuiltins). Returns false when
// a step failed (it has been reported).
bool StartRuntime(void (*installPlatform)(), const char* commandLine = nullptr);
