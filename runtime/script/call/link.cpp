// The compiled-code link record and the resolution of its names.
#include "runtime/script/call/link.h"

#include <chrono>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"

// Builds the link record and turns the names in its tables into numbers that compiled code can use
// directly. Control runs in three steps: LLVM_Create makes and fills the record,
// LLVM_ResolveVariables sets up the name tables and gives the first records their slots, and
// LLVM_ResolveAfterLoad completes variables, built-ins and scripts. The last step relies on slots
// handed out by the second, and both write into the shared tables of name_tables.cpp. Names that
// fail to resolve are gathered in an SLinkReport for the caller.
SLLVMVars* g_pLLVMVars = nullptr;
void (*g_pSetLLVMVar)(int, void*) = nullptr;
KV_SEAM_POINTER(g_pSetLLVMVar);
SVXInternalBuiltins g_KVLInternal;

namespace {

using Clock = std::chrono::steady_clock;

int Millis(Clock::time_point from, Clock::time_point to) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// Uses KV_ALLOC because the name tables take ownership and release their texts with KV_FREE. The
// text must not be null.
char* CopyText(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(KV_ALLOC(n));
    std::memcpy(copy, text, n);
    return copy;
}

// L1/L2: a built-in record gets its index or -1, never a stale number.
bool ResolveBuiltin(SVXBuiltinRecord* rec) {
    // Starting at -1 means a find that writes nothing still leaves a miss in the record.
    int index = -1;
    Code_Function_Find(rec->pName, &index);
    rec->index = index;
    return index >= 0;
}

}  // namespace

// A record left from an earlier run is freed first, so g_pLLVMVars holds one record at a time.
SLLVMVars* LLVM_Create(TInitLLVM init) {
    LLVM_Free();
    auto* vars = static_cast<SLLVMVars*>(KV_ALLOC(sizeof(SLLVMVars)));
    // Fields that init leaves alone then read as null or 0, which the resolve steps take as an
    // empty table.
    std::memset(static_cast<void*>(vars), 0, sizeof(SLLVMVars));
    if (init) init(vars);
    g_pLLVMVars = vars;
    g_pKVLFuncs = vars->pKVLFuncs;
    g_nKVLFuncs = vars->pKVLFuncs ? vars->nKVLCode : 0;
    g_fVXC = g_nKVLFuncs > 0;
    return vars;
}

// Frees the record but not the tables it points at. A second call does nothing.
void LLVM_Free() {
    if (!g_pLLVMVars) return;
    KV_FREE(g_pLLVMVars);
    g_pLLVMVars = nullptr;
    g_pKVLFuncs = nullptr;
    g_nKVLFuncs = 0;
    g_fVXC = false;
}

void LLVM_ResolveVariables(SLLVMVars* vars) {
    if (!vars) return;
    const int globals = vars->nGlobalVariables > 0 ? vars->nGlobalVariables : 0;
    const int instances = vars->nInstanceVariables > 0 ? vars->nInstanceVariables : 0;
    // Runs even without a variable list, since later look-ups need the tables.
    Code_Variable_Init(globals, instances, 0);
    if (!vars->ppVars) return;
    for (int i = 0; i < globals && vars->ppVars[i]; ++i) {
        SVXVariableRecord* rec = vars->ppVars[i];
        // The look-up comes before the name is added to the global names; the other way round it
        // would return the list position instead of a slot. With a fresh table, a first "score"
        // gets 100000, while a second record of that name gets its position 0, which
        // LLVM_ResolveAfterLoad turns back into 100000 by name.
        rec->id = Code_Variable_Find_Set(rec->pName, 0, 0);
        g_VarNamesGlobal.AddPointer(CopyText(rec->pName));
    }
}

SLinkReport LLVM_ResolveAfterLoad(SLLVMVars* vars) {
    SLinkReport report;
    if (!vars) return report;
    const Clock::time_point start = Clock::now();

    // Instance-variable names: position p names slot 100000 + p.
    const int instances = vars->nInstanceVariables > 0 ? vars->nInstanceVariables : 0;
    if (instances > VarNumb) {
        VarNames = static_cast<const char**>(KV_REALLOC(VarNames, sizeof(char*) * size_t(instances)));
        // KV_REALLOC leaves the new cells unset, and the code below tests them for null.
        for (int i = VarNumb; i < instances; ++i) VarNames[i] = nullptr;
        VarNumb = instances;
    }
    int varCount = 0;
    for (SVXVariableRecord** p = vars->ppVars; p && *p; ++p, ++varCount) {
        SVXVariableRecord* rec = *p;
        // Ids below the first slot are built-in indices, list positions from repeated names or
        // records without a slot yet, so they are looked up again by name.
        if (rec->id < VX_FIRST_VARIABLE_SLOT) {
            rec->id = Code_Variable_Find(rec->pName);
            if (rec->id < 0) report.unresolvedVariables.emplace_back(rec->pName ? rec->pName : "");
            continue;
        }
        // The record keeps the slot its id names (position id - 100000); the
        // members every struct inherits have slots of their own, so the two
        // never meet. A record of such a member is that member.
        if (const int reserved = Code_Variable_ReservedSlot(rec->pName); reserved >= 0) {
            rec->id = reserved;
            continue;
        }
        const int position = rec->id - VX_FIRST_VARIABLE_SLOT;
        // Slots can lie past the declared count. Id 100007 is position 7: with VarNumb 5, cells 5
        // to 7 are nulled and VarNumb becomes 8.
        if (position >= VarNumb) {
            VarNames = static_cast<const char**>(KV_REALLOC(VarNames, sizeof(char*) * size_t(position + 1)));
            for (int i = VarNumb; i <= position; ++i) VarNames[i] = nullptr;
            VarNumb = position + 1;
        }
        // The first record to name a position wins; later ones leave the text alone.
        if (!VarNames[position]) VarNames[position] = CopyText(rec->pName);
        while (g_VarNamesInstance.count <= position) g_VarNamesInstance.AddPointer(nullptr);
        // A second copy is needed because each table frees its own texts at shutdown. The loop
        // above raises count first, since SetPointer does not.
        if (!g_VarNamesInstance.pArray[position]) g_VarNamesInstance.SetPointer(position, CopyText(rec->pName));
        InsertToInstanceVarLookup(rec->pName, rec->id);
    }
    const Clock::time_point varsDone = Clock::now();

    int funcCount = 0;
    for (SVXBuiltinRecord** p = vars->ppFuncs; p && *p; ++p, ++funcCount)
        if (!ResolveBuiltin(*p)) report.unresolvedBuiltins.emplace_back((*p)->pName ? (*p)->pName : "");
    // The results are dropped: a miss here leaves index -1 but is not listed in the report.
    ResolveBuiltin(&g_KVLInternal.newObject);
    ResolveBuiltin(&g_KVLInternal.newArray);
    const Clock::time_point funcsDone = Clock::now();

    for (int i = 0; i < vars->nKVLCode && vars->pKVLFuncs; ++i) {
        SVXCodeEntry& entry = vars->pKVLFuncs[i];
        if (!entry.pScriptRecord) continue;
        int index = -1;
        Code_Function_Find(entry.pName, &index);
        // A name can also belong to a built-in or an extension function; an index outside the
        // script range counts as a miss.
        if (index >= VX_SCRIPT_INDEX_BASE && index < VX_EXTENSION_INDEX_BASE) {
            entry.pScriptRecord->id = index;
        } else {
            // The generated id (100000 + the entry's position) would name
            // some other script: never keep it (L2).
            entry.pScriptRecord->id = -1;
            report.unresolvedScripts.emplace_back(entry.pName ? entry.pName : "");
        }
    }
    const Clock::time_point end = Clock::now();

    // The times are the total, then variables, built-ins and scripts. Each is cut to whole
    // milliseconds, so three steps of 1.6 ms print as 4 (1) (1) (1).
    dbg_csol->Output("VXC lookup took %d (%d) (%d) (%d) ms with %d userfuncs %d patched funcs %d vars\n",
                     Millis(start, end), Millis(start, varsDone), Millis(varsDone, funcsDone), Millis(funcsDone, end),
                     vars->nKVLCode, funcCount, varCount);
    return report;
}

std::string SLinkReport::Names() const {
    std::string names;
    auto add = [&](const char* kind, const std::vector<std::string>& list) {
        for (const std::string& name : list) names += (names.empty() ? "" : ", ") + std::string(kind) + " " + name;
    };
    add("built-in", unresolvedBuiltins);
    add("script", unresolvedScripts);
    add("variable", unresolvedVariables);
    return names;
}
