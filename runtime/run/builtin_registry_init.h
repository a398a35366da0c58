#pragma once
// Registration of every built-in, family by family, at start-up.
//
// Built-ins are numbered from 0 in registration order and compiled code
// calls them by number, so the order of the families (InitKVLFunctions) and
// of the runs and rows inside each family (the Init*Family functions, each
// written out in builtin_registry_init.cpp) fixes every built-in's index.
// Each run (Init*Functions) is declared in its engine's header and registers
// its rows in order; a family lists its runs and any single rows.

// Registers every family, in order, printing each group's label ("Game..",
// "Math..", ...) on the start-up console (init_csol) before the group and
// "Fini\n" at the end. Main thread, before any script. A name registered
// twice raises the registry's runtime error.
void InitKVLFunctions();

// The built-in table of a game: empties the table, then registers every
// family (InitKVLFunctions) and the camera built-ins after them. Start-up
// calls it in phase one once the data file's header is read, for each game
// of the process: flags of the header decide families (the Steam Workshop
// flag leaves out external_define, external_call and external_free).
void RegisterBuiltins();

// The families of layers that run cannot name (runtime/gamelib), each at its
// place in InitKVLFunctions. Start-up fills them (InstallRuntimeServices,
// through InstallGameLibServices) before InitKVLFunctions runs; a null entry
// leaves its family out, which renumbers every built-in after it.
struct BuiltinFamilyHooks {
    void (*game)();      // "Game..": move_random .. rectangle_in_circle
    void (*resource)();  // "Resource..": sprite_exists .. asset_clear_tags
    // "Multiplayer..": rollback_use_manual_start .. rollback_sync_on_frame
    // (runtime/rollback, through InstallRollbackServices).
    void (*multiplayer)();
};
extern BuiltinFamilyHooks g_BuiltinFamilyHooks;

// The families that exist so far, for InitKVLFunctions and for tests that
// want one family alone.
void InitMathFunctions();
void InitFileFamily();
void InitMiscFunctions();
void InitDataStructuresFunctions();
void InitBuffersFamily();
void InitVexoFunctions();
