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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/script/call/call_state.h"
#include "runtime/script/value/value.h"

class VXRValue;

inline constexpr int VX_SCRIPT_INDEX_BASE = 100000;
inline constexpr int VX_EXTENSION_INDEX_BASE = 500000;

// The native shape of a built-in: `args` holds `argc` values; the function
// writes `result` (undefined on entry when called through the call protocol).
using TRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A built-in's second entry for the call protocol: it takes the caller's
// argument pointers (null: undefined) as they are, so a built-in that passes
// its arguments on (script_execute) copies them once, not twice. `argc` is at
// most vxcall::kFrameArgs; it must behave as its TRoutine does on a block of
// the same values.
using TPointerRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue** args);

namespace vxcall {
// Argument blocks up to this many values live in the caller's frame.
inline constexpr int kFrameArgs = 8;
// Room in the caller's frame for a call entry's block of copies and their
// pointers (first: the room's address is theirs, as a script takes them).
struct SRoom {
    RValue* pointers[kFrameArgs];
    RValue block[kFrameArgs];
};
// The argument pointers a call entry gets for a call without any: as many as
// it may read, all null (undefined).
extern RValue* const kNoArgs[kFrameArgs];
}  // namespace vxcall
// A built-in's call entries, in place of a pointer entry: one for each
// argument count from 0 to vxcall::kFrameArgs, so each knows its count. An
// entry gets the pointer entry's arguments (the result released, the record
// the running built-in; `args` never null), in the order a compiled script
// takes them, and room in the caller's frame that stays valid until the call
// returns. The call protocol keeps the call state (call_state.h) around it
// and puts it back however the call ends, so the entry may publish its own
// and leave it, and end in a jump to a script given copies made in `room`.
using TCallRoutine = void (*)(CInstance* self, CInstance* other, RValue& result, RValue* const* args,
                              vxcall::SRoom& room);

// One registered built-in.
struct RFunction {
    const char* f_name;  // constant text, not owned
    TRoutine f_routine;
    int32_t f_argnumb;  // -1: any number
    bool f_callEntries = false;  // f_calls is the member of the union set
    union {
        TPointerRoutine f_pointers = nullptr;  // optional, see TPointerRoutine
        // kFrameArgs + 1 call entries by argument count, see TCallRoutine.
        // The call tests f_pointers for either (read through the union).
        const TCallRoutine* f_calls;
    };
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
// Gives a registered name a new function (and drops its pointer entry); an
// unknown name is ignored.
void Function_Replace(const char* name, TRoutine fn);
// Gives a registered built-in its pointer entry; an unknown name, or a record
// without a routine, is ignored.
void Function_SetPointerRoutine(const char* name, TPointerRoutine fn);
// The same with call entries in place of the pointer entry: `entries` holds
// vxcall::kFrameArgs + 1 of them and outlives the table.
void Function_SetCallRoutines(const char* name, const TCallRoutine* entries);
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
// running one and calls it (a built-in with a pointer entry gets the
// caller's pointers instead of the block). An index that names no built-in raises a runtime
// error instead of calling anything. Inline: compiled code calls built-ins
// with a fixed count, so the copy unrolls at the call site and the built-in
// is the only call made.
inline void VXKVL_CallLegacyFunction(CInstance* self, CInstance* other, RValue& result, int argc, int index,
                                     RValue** args);
// The same on script values (null argument pointers read as undefined).
inline void VXKVL_CallLegacyFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int index,
                                     VXRValue** args);

// The call's parts that stay out of line.
namespace vxcall {
// Releases the result and raises the invalid-index error (returns when
// errors are suppressed).
[[gnu::cold]] void InvalidBuiltin(RValue& result, int index);
// The call with more than kFrameArgs arguments.
void CallWide(CInstance* self, CInstance* other, RValue& result, int argc, int index, RValue** args);

// Makes g_pFunction the running built-in for the lifetime of the guard, also
// when a script exception passes.
class RunningBuiltin {
public:
    explicit RunningBuiltin(RFunction* f) : m_saved(g_pFunction) { g_pFunction = f; }
    ~RunningBuiltin() { g_pFunction = m_saved; }
    RunningBuiltin(const RunningBuiltin&) = delete;
    RunningBuiltin& operator=(const RunningBuiltin&) = delete;

private:
    RFunction* m_saved;
};

// One argument (null: undefined), copied bitwise. Compiled code usually
// writes an argument just before the call, and one 16-byte read over
// narrower writes cannot be served from the store buffer: it waits for them
// to reach the cache. So the payload and the flags and kind words are read
// in halves, joined in a register and stored once (a call's stores are what
// its time goes on).
[[gnu::always_inline]] inline void CopyArgument(RValue* dst, const RValue* src) {
    if (!src) src = &g_undefinedRV;
#if defined(__SSE2__)
    __m128d cell = _mm_load_sd(&src->val);
    asm("" : "+x"(cell));  // two reads: the compiler would join them
    cell = _mm_loadh_pd(cell, reinterpret_cast<const double*>(&src->flags));
    _mm_storeu_pd(reinterpret_cast<double*>(dst), cell);
#else
    dst->v64 = src->v64;
    dst->flags = src->flags;
    dst->kind = src->kind;
#endif
}
[[gnu::always_inline]] inline void CopyArguments(RValue* block, int argc, RValue* const* args) {
    for (int i = 0; i < argc; ++i) CopyArgument(&block[i], args ? args[i] : nullptr);
}

// FREE_RValue for a call's result, the usual case in fewer steps: a result
// holding nothing to release is made undefined with one store.
[[gnu::always_inline]] inline void ReleaseResult(RValue& result) {
    if (KIND_IS_MANAGED_OR_PTR(result.kind)) [[unlikely]]
        return FREE_RValue(&result);
#if defined(__SSE2__)
    static_assert(offsetof(RValue, kind) == 12 && offsetof(RValue, flags) == 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&result), _mm_set_epi32(int(VALUE_UNDEFINED), 0, 0, 0));
#else
    SetUndefined(&result);
#endif
}

// The call of a call entry (TCallRoutine) with the protocol's part around it.
[[gnu::always_inline]] inline void CallEntry(CInstance* self, CInstance* other, RValue& result, int argc, RFunction& f,
                                             RValue** args) {
    ReleaseResult(result);
    RunningBuiltin running(&f);
    VXCallStateKeep keep;
    SRoom room;
    // Compiled code passes an array of its own: the test is made at compile
    // time there.
    f.f_calls[argc](self, other, result, args ? args : kNoArgs, room);
}

// Releases the result and runs built-in `index` (checked) on the block.
[[gnu::always_inline]] inline void Run(CInstance* self, CInstance* other, RValue& result, int argc, int index,
                                       RValue* block) {
    FREE_RValue(&result);  // an owned pointee too (V5)
    RFunction& f = the_functions[index];
    RunningBuiltin running(&f);
    f.f_routine(result, self, other, argc, block);
}
}  // namespace vxcall

inline void VXKVL_CallLegacyFunction(CInstance* self, CInstance* other, RValue& result, int argc, int index,
                                     RValue** args) {
    // The index comes from the link step; a stale or broken one must not
    // jump anywhere.
    if (unsigned(index) >= unsigned(the_numb)) [[unlikely]]
        return vxcall::InvalidBuiltin(result, index);
    RFunction& f = the_functions[index];
    if (argc < 0) argc = 0;
    // A pointer entry comes with its routine (replacing the routine drops
    // it), so the routine's test below is not needed on its way.
    if (const TPointerRoutine pointers = f.f_pointers; pointers && argc <= vxcall::kFrameArgs) [[unlikely]] {
        if (f.f_callEntries) return vxcall::CallEntry(self, other, result, argc, f, args);
        FREE_RValue(&result);
        vxcall::RunningBuiltin running(&f);
        return pointers(result, self, other, argc, args);
    }
    if (!f.f_routine) [[unlikely]]
        return vxcall::InvalidBuiltin(result, index);
    if (argc > vxcall::kFrameArgs) [[unlikely]]
        return vxcall::CallWide(self, other, result, argc, index, args);
    // Bitwise copies: the block borrows the callers' references.
    RValue block[vxcall::kFrameArgs];
    vxcall::CopyArguments(block, argc, args);
    vxcall::Run(self, other, result, argc, index, block);
}

inline void VXKVL_CallLegacyFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int index,
                                     VXRValue** args) {
    // A VXRValue is an RValue with operations only (registry.cpp checks the
    // size): the pointer array reads as one of RValue pointers.
    VXKVL_CallLegacyFunction(self, other, reinterpret_cast<RValue&>(result), argc, index,
                             reinterpret_cast<RValue**>(args));
}

// Services of the script and extension layers used by name resolution.
// Installed at start-up: null hooks mean "none".
struct SVXFunctionServices {
    int (*scriptFind)(const char* name) = nullptr;              // script index or -1
    int (*extensionFunctionGetId)(const char* name) = nullptr;  // id or -1
    int (*extensionFunctionArgCount)(int id) = nullptr;         // -100 when unknown
};
extern SVXFunctionServices g_FunctionServices;
