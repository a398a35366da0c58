#pragma once
// Extension packages at run time: their native includes loaded and bound
// while the data file is read, start and end functions at game start and
// end, calls by function id (scripts reach id as index 500000 + id), and the
// queries on the package table (gamedata::g_GameData.extensions).
//
//  X1. The call tables (g_GameData.extensionCalls) are indexed only inside
//      their range; an id outside it calls nothing.
//  X2. The table a module receives through VXExtensionInitialise is filled
//      afresh for each module and lives only during that call.
// Main thread only.
#include "runtime/script/value/value.h"

// Runs each include's start function: a script "kvl_Script_<name>" when the
// game has one, else the package's native function of that name. False
// after the first failure (the runtime error has been raised).
bool Extension_Initialize();
// The same with the end functions.
bool Extension_Finalize();

// False for an id outside the call tables or whose include is not a native
// one (kind 5 includes are recorded, never called); else DLL_Call and true.
// Never raises an error. The bytecode interpreter's and the call protocol's
// calls of an extension function come here.
bool Extension_Call_DLL_Function(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);
// Extension_Call_DLL_Function of index - 500000.
bool Ext_Call(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result);
// The id's call kind: 0 native, 5 recorded only, -1 none (also out of range).
int Extension_Function_GetKind(int id);

// The first id >= 0 of a function named `name` (name or external name), in
// package order; -1 when none.
int Extension_Function_GetId(const char* name);
// The argument count of function `id`, going on while the count found is
// negative; -100 when no package has the id.
int Extension_Function_GetArguments(int id);
// The name of function `id` (going on while it is empty), or null.
const char* Extension_Function_GetName(int id);

// Installs the layer's services: binding of native includes while the data
// file is read, options.ini's PreGraphicsInitFile, the name lookup's and the
// call protocol's extension hooks.
void InstallExtensionServices();
