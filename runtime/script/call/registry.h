#pragma once
// The built-in function registry.
//
// Every built-in is a native function registered under its script name with
// a fixed argument count (-1: any number). Callables share one index space:
//   built-ins            0 .. the_numb - 1, in registration order
//   scripts              100000 + the script's index
//   extension functions  500000 + the extension function's id
// A name resolves as script first, then extension function, then built-in,
// so a script named like a built-in hides it from callers that resolve by
// name. Registration runs on the main thread at start; afterwards the table
// is only read (no lock). g_pFunction is main-thread state.
#include <cstdint>

#include "runtime/script/value/value.h"

class VXRValue;

inline constexpr int VX_SCRIPT_INDEX_BASE = 100000;
inline constexpr int VX_EXTENSION_INDEX_BASE = 500000;

// The native shape of a built-in: `args` holds `argc` values; the function
// writes `result` (undefined on entry when called through the call protocol).
using TRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// One registered built-in.
struct RFunction {
    const char* f_name;  // constant text, not owned
    TRoutine f_routine;
    int32_t f_argnumb;  // -1: any number
};

extern RFunction* the_functions;  // in registration order
extern int the_numb;
// The record of the built-in now running, or null; the argument accessors
// name it in their messages.
extern RFunction* g_pFunction;

// Appends a record (the table grows by 500 records when full) and points the
// name at it. A name registered before raises "Function_Add being called
// twice for the same function name %s" after the new record is in place.
// The fourth argument is not used.
void Function_Add(const char* name, TRoutine fn, int argc, bool unused);
// Gives a registered name a new function; an unknown name is ignored.
void Function_Replace(const char* name, TRoutine fn);
// Argument count of a callable index: extension functions their count,
// scripts -1, a built-in its count, anything else -100.
int Function_GetArguments(int index);
// Resolves a name (script, extension function, built-in) to its index; false
// and -1 for a null, empty or unknown name.
bool Code_Function_Find(const char* name, int* index);
// The record's fields of a built-in index; outputs unchanged otherwise.
void Code_Function_GET_the_function(int index, const char** name, void** fn, int* argc);
// Frees the table (count and capacity back to 0).
void FINALIZE_Code_Function();

// The record's name, "Unknown Function" for null.
const char* GetFunctionName(const RFunction* f);

// Raises "%s() must be called in an instance context" unless self is an
// instance.
void VXEnsureSelfInstance(CInstance* self);

// The call protocol's built-in call: copies the arguments bitwise into a
// block on the stack, resets result to undefined, makes the built-in the
// running one and calls it. An index that names no built-in raises a runtime
// error instead of calling anything.
void VXKVL_CallLegacyFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int index,
                              VXRValue** args);
// The same on plain values (null argument pointers read as undefined).
void VXKVL_CallLegacyFunction(CInstance* self, CInstance* other, RValue& result, int argc, int index, RValue** args);

// Services of the script and extension layers used by name resolution.
// Stand-in seam until those layers exist: null hooks mean "none".
struct SVXFunctionServices {
    int (*scriptFind)(const char* name) = nullptr;              // script index or -1
    int (*extensionFunctionGetId)(const char* name) = nullptr;  // id or -1
    int (*extensionFunctionArgCount)(int id) = nullptr;         // -100 when unknown
};
extern SVXFunctionServices g_FunctionServices;
