#pragma once
// Extension packages as scripts see them: extension_exists,
// extension_get_version, extension_get_options, extension_get_option_count,
// extension_get_option_names, extension_get_option_value. Packages are the
// data file's (g_GameData.extensions); a package index outside the table
// answers with empty results. Main thread.
#include "runtime/script/value/value.h"

// Index of the package named `name` (exact), -1 when there is none.
int Extension_FindName(const char* name);

// Queries by package index; an index naming no package gives undefined.
// Option values are stored as base64 and given by their kind: 0 a truth
// value, true exactly for "True"; 1 a number read in single precision; 2
// the text; any other kind undefined.
void Extension_GetVersion(int package, RValue* out);
void Extension_Option_GetCount(int package, RValue* out);  // a real
void Extension_Option_GetValue(int package, const char* name, RValue* out);
// A new struct with one member per option, in option order.
void Extension_Option_GetOptions(int package, RValue* out);
// A new array of the option names, in option order.
void Extension_Option_GetNames(int package, RValue* out);

void F_ExtensionExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetVersion(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetOptions(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetOptionCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetOptionNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetOptionValue(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Entry points for native extension modules (reached through the runner
// interface). A package or option that does not exist
// gives undefined, "" and 0.
extern "C" {
void extOptGetRValue(RValue& result, const char* package, const char* option);
// The option's value as text, valid until the next call.
const char* extOptGetString(const char* package, const char* option);
double extOptGetReal(const char* package, const char* option);
void extGetVersionRValue(RValue& result, const char* package);
const char* extGetVersion(const char* package);  // valid while the game data is
}

// extension_exists .. extension_get_option_value.
void InitExtensionFunctions();
