#pragma once
// The link between the compiled application code and the runtime.
//
// The application's link unit defines InitLLVM(SLLVMVars*) (the facade's
// KVL_APPLICATION makes it from the application's lists), which fills the
// record below with its tables: the variables it reads and writes by slot,
// the built-ins it calls by index and its compiled code entries. The loader
// allocates the record, calls InitLLVM and resolves every name of those
// tables (LLVM_ResolveVariables before the data file's chunks are read,
// LLVM_ResolveAfterLoad after).
//
//  L1. After the link a variable record's id is a slot (100000 and up) or a
//      built-in variable index; a built-in record's index is a built-in
//      index, or -1 when its name is not registered; a script record's id is
//      100000 + the script number, or -1 when no script has the entry's name.
//  L2. The link never leaves a stale number in a record: every name that
//      does not resolve is listed in the report and printed, and calls
//      through such a record raise a script error naming it (kvl.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/script/call/code.h"

struct SVXStackTrace;

// 56 bytes, laid out as the generated code expects.
struct SLLVMVars {
    const uint8_t* pWad;  // embedded data file, or null (read from the bundle)
    uint32_t nWadFileLength;
    int32_t nGlobalVariables;      // the generated code puts instance + global counts
    int32_t nInstanceVariables;    // in both fields
    int32_t nKVLCode;              // number of compiled code entries
    SVXVariableRecord** ppVars;    // null-terminated
    SVXBuiltinRecord** ppFuncs;    // null-terminated
    SVXCodeEntry* pKVLFuncs;       // nKVLCode entries
    SVXStackTrace** ppStackTrace;  // &SVXStackTrace::s_pStart
};
static_assert(sizeof(SLLVMVars) == 56);
static_assert(offsetof(SLLVMVars, nWadFileLength) == 8 && offsetof(SLLVMVars, nGlobalVariables) == 12 &&
              offsetof(SLLVMVars, nInstanceVariables) == 16 && offsetof(SLLVMVars, nKVLCode) == 20 &&
              offsetof(SLLVMVars, ppVars) == 24 && offsetof(SLLVMVars, ppFuncs) == 32 &&
              offsetof(SLLVMVars, pKVLFuncs) == 40 && offsetof(SLLVMVars, ppStackTrace) == 48);

// The generated function's shape (the program passes its InitLLVM).
using TInitLLVM = void (*)(SLLVMVars*);

// The record of this run, null before the game loads and after it ends.
extern SLLVMVars* g_pLLVMVars;
// Told of runtime settings the compiled code keeps (what 0: the global
// object's address; what 1: the comparison epsilon's address). Null unless
// something sets it.
extern void (*g_pSetLLVMVar)(int what, void* value);

// Allocates the record, fills it with `init`, keeps it in g_pLLVMVars and
// takes the compiled entries (g_pKVLFuncs, g_nKVLFuncs, g_fVXC) from it.
SLLVMVars* LLVM_Create(TInitLLVM init);
// Frees the record (end of the game).
void LLVM_Free();

// What the link could not resolve.
struct SLinkReport {
    std::vector<std::string> unresolvedBuiltins;
    std::vector<std::string> unresolvedScripts;
    std::vector<std::string> unresolvedVariables;
    bool Complete() const {
        return unresolvedBuiltins.empty() && unresolvedScripts.empty() && unresolvedVariables.empty();
    }
    // "built-in f, script kvl_GlobalScript_s, variable v": every name the link missed.
    std::string Names() const;
};

// Before the chunks are read, when no global object exists yet: sizes the
// variable tables from the record and gives each global record its slot.
void LLVM_ResolveVariables(SLLVMVars* vars);
// After the chunks are read: instance-variable names, built-in indices and
// script ids (L1, L2); prints the timing line and one line per unresolved name.
SLinkReport LLVM_ResolveAfterLoad(SLLVMVars* vars);

// Built-ins the runtime's own compiled-code helpers call (kvl.h), resolved
// by LLVM_ResolveAfterLoad like the application's records.
struct SVXInternalBuiltins {
    SVXBuiltinRecord newObject{"@@NewKVLObject@@", -1};
    SVXBuiltinRecord newArray{"@@NewKVLArray@@", -1};
};
extern SVXInternalBuiltins g_KVLInternal;
