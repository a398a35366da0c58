#pragma once
// Native modules (.so) and the external-function table: modules are opened,
// their functions bound to small integer indices, and a bound function is
// called with script values converted to its exact native signature.
//
//  N1. Modules load only from the program's folder (the folder of
//      /proc/self/exe): a name holding "/" or ".." is refused, dlopen always
//      gets an absolute path (never the system library search), and a path
//      that does not fit its buffer is refused, never cut.
//  N2. dlopen binds immediately: a module missing a symbol fails to load
//      with the "dlopen(%s) failed" line instead of ending the process at
//      its first call.
//  N3. Entries are never removed; an index stays valid for the whole run.
//      Freeing a module only clears the handle of the entries that use it.
//  N4. Plain functions take 0..4 arguments of mixed kind (double or text)
//      or 5..16 doubles and return a double or a text; each such signature
//      has its own call thunk, picked once when the function is defined.
//      A function exported only in the runner-style form (the built-in
//      shape, call kind 2) takes any number of arguments.
// Main thread only; the table has no lock.
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/script/value/value.h"

// Calls `address` with numbers[i] / texts[i] by the signature it was made
// for, leaving the result in `result` (already the real 0).
using DLL_Thunk = void (*)(void* address, const double* numbers, const char* const* texts, RValue* result);
// The runner-style form of an exported function.
using DLL_RunnerFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

inline constexpr int DLL_MAX_ARGUMENTS = 16;
inline constexpr int DLL_PATH_SIZE = 1024;
inline constexpr int DLL_CALL_RUNNER = 2;  // call kind of the runner-style form

struct DLL_RFunction {
    char* modulePath = nullptr;    // owned: the module's full path
    void* module = nullptr;        // dlopen handle, null once freed
    char* functionName = nullptr;  // owned: the symbol as requested
    void* address = nullptr;
    int32_t callKind = 0;  // 0/1 plain (same call on this platform), 2 runner-style
    int32_t argCount = 0;
    int32_t argIsText[DLL_MAX_ARGUMENTS] = {};
    int32_t resultIsText = 0;
    DLL_Thunk thunk = nullptr;  // plain functions: the thunk of the signature above
    ~DLL_RFunction();
};

// The loader's last error text (kept by DLL_Load).
extern char DLL_LastDiagText[512];
// "-ext": plain functions are not called (runner-style ones still are).
extern bool ExtDisabled;

// dlopen with immediate binding (N2); null and DLL_LastDiagText on failure.
void* DLL_Load(const char* path);
// The loader's close result; 0 for a null handle.
int DLL_Unload(void* handle);
// The absolute path of `name` in the program's folder (N1). False, with
// DLL_LastDiagText saying why, for a refused name or a path longer than
// size - 1; `out` is then the empty text.
bool DLL_GetFullPath(const char* name, char* out, int size);
// The plain symbol, else the runner-style symbol of `name` (then *kind
// becomes 2); null when neither exists.
void* DLL_GetFunctionAddress(void* handle, const char* name, int* kind);
// The handle of `name`: reused from a table entry with the same full path,
// else opened. `out` (when given) receives the full path (at most size - 1
// bytes, always terminated; the name itself when refused).
void* TryLoadModule(const char* name, char* out, int size);
// TryLoadModule, then for a name with "." each pattern formatted with the
// part before the last "." (e.g. "lib%s.so"); the first that loads wins.
// `out` keeps the full path of the name as passed.
void* CommonLoadModule(const char* name, const char* const* patterns, int patternCount, char* out, int size);
// CommonLoadModule with "%s.so" and "lib%s.so" (a package's "x.dylib" finds
// x.so or libx.so); on failure "dlopen(%s) failed with error: \"%s\"\n" on
// the release console and null.
void* DLL_TryLoadModule(const char* name, char* out, int size);

// Binds `functionName` of a loaded module; the table index, or -1. An entry
// with the same module path and name is reused (its argument description
// replaced). `argIsText` may be null (no text arguments).
int DLL_Define(void* handle, const char* modulePath, const char* functionName, int callConv, int argCount,
               const bool* argIsText, bool resultIsText);
// DLL_TryLoadModule of `moduleName`, then the form above.
int DLL_Define(const char* moduleName, const char* functionName, int callConv, int argCount, const bool* argIsText,
               bool resultIsText);
// The entry, or null (outside the table or not defined).
DLL_RFunction* DLL_GetFunc(int index);
// Calls entry `index`; result is the real 0 unless the call ran and
// returned something (see N4). Never raises an error.
void DLL_Call(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result);

// Loads `file` (with the patterns of DLL_TryLoadModule) and calls
// `functionName` with the text `argument`; 0, or -1 after a console line.
int DLL_CallInitFunction(const char* file, const char* functionName, const char* argument);
// `files`: names separated by "|". The first that exists in the program's
// folder is handed to DLL_CallInitFunction (whatever its result); none:
// "Failed to initialized extension, tried files: %s.\n" (debug console).
void DLL_CallInitFunctionMulti(const char* files, const char* functionName, const char* argument);

// Closes the module of `moduleName` once; its entries stay defined and
// their calls do nothing.
void DLL_Free(const char* moduleName);
void DLL_Free_All();
// Program end: every module closed and the table freed.
void FINALIZATION_Support_DLL();

// The argument limits of DLL_Define (kind 2 is always valid).
bool IsValidExtensionFunction(const char* name, int kind, int argCount, const bool* argIsText);
// The entry with exactly this module path and function name, or -1.
int GetExtensionFunctionId(const char* modulePath, const char* functionName);
// "Could not find function \"%s\" in \"%s\" with argument types [%s].\n"
// with the flags joined by ", " (release console).
void ExtensionFunctionNotFoundWarning(const char* modulePath, const char* functionName, int kind, int argCount,
                                      const bool* argIsText);

// The thunk of a plain signature; null outside N4's set.
DLL_Thunk DLL_PickThunk(int argCount, const bool* argIsText, bool resultIsText);
