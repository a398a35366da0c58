// The built-in function registry and the call protocol's built-in call.
#include "runtime/script/call/registry.h"

#include "runtime/core/hash_map.h"
#include "runtime/core/memory_manager.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/vxrvalue.h"

#include <alloca.h>
#include <cstring>
#include <type_traits>
#include <vector>
#include "runtime/core/seams.h"

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

RFunction* the_functions = nullptr;
// Also the index the next registration gets, and the bound that calls and lookups test an index
// against.
int the_numb = 0;
RFunction* g_pFunction = nullptr;
SVXFunctionServices g_FunctionServices;
KV_SEAM(g_FunctionServices, scriptFind, extensionFunctionGetId, extensionFunctionArgCount);

namespace {

constexpr int kGrowRecords = 500;
// Argument blocks up to this many values live on the stack.
constexpr int kStackArgs = 256;

// Records allocated, in steps of 500; the first the_numb of them are in use.
int s_capacity = 0;
// Name to built-in index. Keys are the records' constant names, compared by
// text.
CHashMap<const char*, int, 3>* the_functions_lookup = nullptr;

// The map is made by the first registration. FindBuiltin does not make it, so a lookup before
// that, or after FINALIZE_Code_Function, answers -1.
CHashMap<const char*, int, 3>& Lookup() {
    if (!the_functions_lookup) the_functions_lookup = new CHashMap<const char*, int, 3>;
    return *the_functions_lookup;
}

int FindBuiltin(const char* name) {
    if (!the_functions_lookup) return -1;
    int index = -1;
    return the_functions_lookup->Find(name, index) ? index : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void Function_Add(const char* name, TRoutine fn, int argc, bool) {
    // Growing may move the table, so a record's address must not be held across a registration; an
    // index stays good. With 500 records in place, the next call makes room for 1000 and the new
    // record gets index 500. The first growth starts from a null table.
    if (the_numb >= s_capacity) {
        int capacity = s_capacity + kGrowRecords;
        the_functions = static_cast<RFunction*>(KV_REALLOC(the_functions, sizeof(RFunction) * size_t(capacity)));
        // Reallocation leaves the added tail unset, so just that part is cleared.
        std::memset(static_cast<void*>(the_functions + s_capacity), 0,
                    sizeof(RFunction) * size_t(capacity - s_capacity));
        s_capacity = capacity;
    }
    int index = the_numb++;
    the_functions[index] = RFunction{name, fn, argc, false, {}};
    // Asked before the insert, since afterwards the name would be found every time. The older
    // record of a repeated name stays in the table and can still be called by its index.
    bool twice = FindBuiltin(name) >= 0;
    Lookup().Insert(name, index);
    if (twice) VXError("Function_Add being called twice for the same function name %s", name);
}

void Function_Replace(const char* name, TRoutine fn) {
    // The record is rewritten in place, so indices already linked into compiled code reach the new
    // function. The name and argument count carry over. The second entry is dropped because it has
    // to behave as the routine it came with.
    int index = FindBuiltin(name);
    if (index >= 0)
        the_functions[index] = RFunction{the_functions[index].f_name, fn, the_functions[index].f_argnumb, false, {}};
}

void Function_SetPointerRoutine(const char* name, TPointerRoutine fn) {
    int index = FindBuiltin(name);
    // Only beside a routine: the call tests a pointer entry before the
    // routine, so a record without one must not have it.
    if (index >= 0 && the_functions[index].f_routine) {
        // The flag says which union member is set, so both change together: a table of call
        // entries read as a pointer entry would be jumped into as if it were code.
        the_functions[index].f_callEntries = false;
        the_functions[index].f_pointers = fn;
    }
}

void Function_SetCallRoutines(const char* name, const TCallRoutine* entries) {
    int index = FindBuiltin(name);
    if (index < 0 || !the_functions[index].f_routine) return;  // as for a pointer entry
    // Null entries take the second entry away, and calls go back to the plain routine.
    the_functions[index].f_callEntries = entries != nullptr;
    if (entries)
        the_functions[index].f_calls = entries;
    else
        the_functions[index].f_pointers = nullptr;
}

int Function_GetArguments(int index) {
    // Ranges are tested from the top down, as an extension index also lies above the script base:
    // 500003 asks for extension function 3, 100007 is a script and gives -1.
    if (index >= VX_EXTENSION_INDEX_BASE)
        return g_FunctionServices.extensionFunctionArgCount
                   ? g_FunctionServices.extensionFunctionArgCount(index - VX_EXTENSION_INDEX_BASE)
                   : -100;
    if (index >= VX_SCRIPT_INDEX_BASE) return -1;
    if (index < 0 || index >= the_numb) return -100;
    return the_functions[index].f_argnumb;
}

bool Code_Function_Find(const char* name, int* index) {
    *index = -1;
    if (!name || !*name) return false;
    // A missing hook or a negative answer falls through to the next kind. If the script hook
    // answers 7, the result is 100007 and neither extension functions nor built-ins are asked.
    if (g_FunctionServices.scriptFind) {
        int script = g_FunctionServices.scriptFind(name);
        if (script >= 0) {
            *index = script + VX_SCRIPT_INDEX_BASE;
            return true;
        }
    }
    if (g_FunctionServices.extensionFunctionGetId) {
        int id = g_FunctionServices.extensionFunctionGetId(name);
        if (id >= 0) {
            *index = id + VX_EXTENSION_INDEX_BASE;
            return true;
        }
    }
    int builtin = FindBuiltin(name);
    if (builtin < 0) return false;
    *index = builtin;
    return true;
}

void Code_Function_GET_the_function(int index, const char** name, void** fn, int* argc) {
    if (index < 0 || index >= the_numb) return;
    const RFunction& f = the_functions[index];
    *name = f.f_name;
    *fn = reinterpret_cast<void*>(f.f_routine);
    *argc = f.f_argnumb;
}

void FINALIZE_Code_Function() {
    // The names are constant text the records do not own, so just the table is freed.
    KV_FREE(the_functions);
    the_functions = nullptr;
    the_numb = 0;
    s_capacity = 0;
    // The map goes with the table, or its indices would point at records that no longer exist. A
    // later registration starts again at index 0.
    delete the_functions_lookup;
    the_functions_lookup = nullptr;
}

const char* GetFunctionName(const RFunction* f) { return f ? f->f_name : "Unknown Function"; }

void VXEnsureSelfInstance(CInstance* self) {
    // The name in the message comes from the running built-in, so it is right just while the call
    // protocol has g_pFunction set; with none running it reads "Unknown Function".
    if (!VXIsInstance(self)) VXError("%s() must be called in an instance context", GetFunctionName(g_pFunction));
}

// ---------------------------------------------------------------------------
// Calling
// ---------------------------------------------------------------------------

RValue* const vxcall::kNoArgs[vxcall::kFrameArgs] = {};

// The index check failed: released as for a call, then the error.
void vxcall::InvalidBuiltin(RValue& result, int index) {
    // Done before the error because VXError may return when errors are suppressed, and the caller
    // then reads undefined and not the old value.
    FREE_RValue(&result);
    VXError("attempting to call invalid built-in function with index %d", index);
}

// More arguments than the frame block holds: on the stack up to kStackArgs,
// beyond that on the heap.
void vxcall::CallWide(CInstance* self, CInstance* other, RValue& result, int argc, int index, RValue** args) {
    // Declared outside the branch so that a heap block lives until Run has returned; it stays
    // empty when the stack is used.
    std::vector<RValue> heap;
    RValue* block = nullptr;
    if (argc <= kStackArgs) {
        // This memory lasts until the function returns, not just to the end of the branch. It
        // starts unset, and CopyArguments fills each of the argc cells before Run reads them. So
        // 256 arguments still fit here, while 257 go to the heap.
        block = static_cast<RValue*>(alloca(sizeof(RValue) * size_t(argc)));
    } else {
        heap.resize(size_t(argc));
        block = heap.data();
    }
    CopyArguments(block, argc, args);
    Run(self, other, result, argc, index, block);
}

// A VXRValue is an RValue with operations only (the call's casts rely on it).
static_assert(sizeof(VXRValue) == sizeof(RValue) && std::is_base_of_v<RValue, VXRValue>);
