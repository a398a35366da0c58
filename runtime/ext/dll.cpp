/*
 * Keeps a table of native functions and runs them with script values turned into the C types each
 * was bound with. A definition resolves a module name to a path in the program's folder, opens or
 * reuses the module, looks the symbol up and stores its address, for plain functions with a
 * matching thunk. A call takes the entry by index, converts the arguments and goes through that
 * thunk, or passes the values unchanged to a runner-style function. Init functions are called
 * straight from a module handle and leave no entry behind.
 */
#include "runtime/ext/dll.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "runtime/async/async_request.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_native.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

char DLL_LastDiagText[512] = "";
bool ExtDisabled = false;

namespace {

// ---------------------------------------------------------------------------
// The table (N3): slots up to the capacity, the first `s_count` defined.
// ---------------------------------------------------------------------------
std::vector<std::unique_ptr<DLL_RFunction>> s_functions;
int s_count = 0;

// The copy includes the terminator and belongs to the table entry, whose destructor releases it
// with MemoryManager::Free.
char* CopyText(const char* text) {
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(KV_ALLOC_NOCLEAR(n));
    std::memcpy(copy, text, n);
    return copy;
}

// The text is passed as an argument, not as the format, so a "%" in a loader message is harmless.
// Longer texts are cut to 511 characters.
void SetDiag(const char* text) { std::snprintf(DLL_LastDiagText, sizeof DLL_LastDiagText, "%s", text); }

// The program's folder with a trailing "/", read once.
const std::string& ProgramFolder() {
    static const std::string folder = [] {
        char path[4096];
        // readlink writes no terminator, so the string is built from the returned length.
        // "/opt/game/runner" has its last "/" at 9 and gives "/opt/game/". A failed read leaves
        // the folder empty, which DLL_GetFullPath refuses.
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0) return std::string();
        std::string p(path, size_t(n));
        return p.substr(0, p.rfind('/') + 1);
    }();
    return folder;
}

void* ReuseOrLoad(const char* fullPath) {
    for (int i = 0; i < s_count; ++i) {
        // A hit returns the stored handle without another dlopen, so no further reference to the
        // module is taken. Entries whose module was freed hold null and are passed over.
        const DLL_RFunction* f = s_functions[size_t(i)].get();
        if (f && f->module && std::strcmp(f->modulePath, fullPath) == 0) return f->module;
    }
    return DLL_Load(fullPath);
}

void CopyOut(char* out, int size, const char* text) {
    if (out && size > 0) std::snprintf(out, size_t(size), "%s", text);
}

// ---------------------------------------------------------------------------
// Call thunks (N4): one per signature, made by templates.
// ---------------------------------------------------------------------------
template <uint32_t Mask, size_t I>
using Arg = std::conditional_t<((Mask >> I) & 1u) != 0, const char*, double>;

// Both arrays use the argument's own position, so there is no separate count of texts. With Mask 2
// (binary 10), argument 0 comes from numbers[0] and argument 1 from texts[1].
template <uint32_t Mask, size_t I>
inline Arg<Mask, I> Pick(const double* numbers, const char* const* texts) {
    if constexpr (((Mask >> I) & 1u) != 0)
        return texts[I];
    else
        return numbers[I];
}

// The address is cast to the exact parameter list because doubles and pointers may travel in
// different registers; a call through another type would hand the function wrong values.
template <bool TextResult, uint32_t Mask, size_t... I>
inline void Invoke(void* address, const double* numbers, const char* const* texts, RValue* result,
                   std::index_sequence<I...>) {
    if constexpr (TextResult) {
        auto f = reinterpret_cast<const char* (*)(Arg<Mask, I>...)>(address);
        const char* text = f(Pick<Mask, I>(numbers, texts)...);
        // A null text from the function becomes the empty string.
        VXCreateString(result, text ? text : "");
    } else {
        auto f = reinterpret_cast<double (*)(Arg<Mask, I>...)>(address);
        // Only the value is written. The kind must already be VALUE_REAL, which DLL_Call sets
        // before it uses the thunk.
        result->val = f(Pick<Mask, I>(numbers, texts)...);
    }
}

template <bool TextResult, size_t N, uint32_t Mask>
void Thunk(void* address, const double* numbers, const char* const* texts, RValue* result) {
    Invoke<TextResult, Mask>(address, numbers, texts, result, std::make_index_sequence<N>{});
}

// Mixed signatures of N arguments, by text mask.
template <bool TextResult, size_t N, uint32_t... Masks>
constexpr std::array<DLL_Thunk, sizeof...(Masks)> MixedRow(std::integer_sequence<uint32_t, Masks...>) {
    return {&Thunk<TextResult, N, Masks>...};
}
// One row per argument count, indexed directly by the text mask. N = 2 gives four thunks: 0 for
// two doubles, 1 for text first, 2 for text second, 3 for two texts.
template <bool TextResult, size_t N>
constexpr auto kMixed = MixedRow<TextResult, N>(std::make_integer_sequence<uint32_t, (1u << N)>{});

// All-double signatures of 5..16 arguments.
template <bool TextResult, size_t... N>
constexpr std::array<DLL_Thunk, sizeof...(N)> NumberRow(std::index_sequence<N...>) {
    // Position 0 is the thunk for 5 arguments and position 11 the one for 16, all with mask 0.
    return {&Thunk<TextResult, N + 5, 0>...};
}
template <bool TextResult>
constexpr auto kNumbers = NumberRow<TextResult>(std::make_index_sequence<12>{});

// Does no range check itself: DLL_PickThunk has already limited argCount to 0..16 and sets only
// mask bits below argCount, which keeps each table index in bounds.
template <bool TextResult>
DLL_Thunk PickFor(int argCount, uint32_t mask) {
    switch (argCount) {
    case 0:
        return kMixed<TextResult, 0>[mask];
    case 1:
        return kMixed<TextResult, 1>[mask];
    case 2:
        return kMixed<TextResult, 2>[mask];
    case 3:
        return kMixed<TextResult, 3>[mask];
    case 4:
        return kMixed<TextResult, 4>[mask];
    default:
        // Seven doubles, for example, use position 2 of the number row.
        return mask == 0 ? kNumbers<TextResult>[size_t(argCount - 5)] : nullptr;
    }
}

bool AnyText(int argCount, const bool* argIsText) {
    for (int i = 0; argIsText && i < argCount; ++i)
        if (argIsText[i]) return true;
    return false;
}

// The entry points a "RegisterCallbacks" function receives, in its order.
bool MapAddDouble(int map, const char* key, double value) { return F_DsMapAdd_Internal(map, key, value); }
// These wrappers fix the parameter types, so each has one plain address that can be handed to a
// module.
bool MapAddText(int map, const char* key, const char* text) { return F_DsMapAdd_Internal(map, key, text); }

}  // namespace

// Frees the two texts only. The module stays open, since other entries may share its handle;
// closing goes through FreeWhere.
DLL_RFunction::~DLL_RFunction() {
    MemoryManager::Free(modulePath);
    MemoryManager::Free(functionName);
}

// Bit i of the mask stands for a text at argument i: text, double, text gives 1 + 4 = 5. A null
// argIsText gives mask 0, all doubles.
DLL_Thunk DLL_PickThunk(int argCount, const bool* argIsText, bool resultIsText) {
    if (argCount < 0 || argCount > DLL_MAX_ARGUMENTS) return nullptr;
    uint32_t mask = 0;
    for (int i = 0; argIsText && i < argCount; ++i)
        if (argIsText[i]) mask |= 1u << i;
    if (argCount > 4 && mask != 0) return nullptr;
    return resultIsText ? PickFor<true>(argCount, mask) : PickFor<false>(argCount, mask);
}

// ---------------------------------------------------------------------------
// Modules
// ---------------------------------------------------------------------------

void* DLL_Load(const char* path) {
    // RTLD_LOCAL keeps the module's symbols out of the lookup for modules loaded later, so two
    // modules may export the same name.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        SetDiag(error ? error : "unknown error");
    }
    return handle;
}

int DLL_Unload(void* handle) { return handle ? dlclose(handle) : 0; }

bool DLL_GetFullPath(const char* name, char* out, int size) {
    // Cleared first, so that each refusal below leaves an empty text in a usable buffer.
    if (out && size > 0) out[0] = '\0';
    if (!name || !*name || std::strchr(name, '/') || std::strstr(name, "..")) {
        SetDiag("module names may not hold \"/\" or \"..\"");
        return false;
    }
    const std::string path = ProgramFolder() + name;
    // A path as long as the buffer is refused too, because the terminator needs one more byte.
    if (ProgramFolder().empty() || !out || size <= 0 || path.size() >= size_t(size)) {
        SetDiag("module path too long");
        return false;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

void* DLL_GetFunctionAddress(void* handle, const char* name, int* kind) {
    if (!handle || !name) return nullptr;
    // The name is tried exactly as given first, and a hit leaves *kind as the caller set it.
    if (void* address = dlsym(handle, name)) return address;
    char runner[512];
    // Builds the Itanium C++ mangled name of a function with the DLL_RunnerFunction parameters.
    // "foo" becomes "_Z3fooR6RValueP9CInstanceS2_iPS_", where 3 is the length of the name and the
    // S parts refer back to types already named.
    const int n = std::snprintf(runner, sizeof runner, "_Z%zu%sR6RValueP9CInstanceS2_iPS_", std::strlen(name), name);
    // A cut symbol could match a different function, so a name that does not fit counts as not
    // found.
    if (n < 0 || size_t(n) >= sizeof runner) return nullptr;
    void* address = dlsym(handle, runner);
    if (address && kind) *kind = DLL_CALL_RUNNER;
    return address;
}

void* TryLoadModule(const char* name, char* out, int size) {
    char path[DLL_PATH_SIZE];
    if (!DLL_GetFullPath(name, path, sizeof path)) {
        CopyOut(out, size, name ? name : "");
        return nullptr;
    }
    CopyOut(out, size, path);
    return ReuseOrLoad(path);
}

void* CommonLoadModule(const char* name, const char* const* patterns, int patternCount, char* out, int size) {
    void* handle = TryLoadModule(name, out, size);
    if (handle || !name) return handle;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return nullptr;
    // Only the last extension goes: "a.b.dylib" has the stem "a.b", and the pattern "lib%s.so"
    // then gives "liba.b.so".
    const std::string stem(name, size_t(dot - name));
    char diag[sizeof DLL_LastDiagText];
    std::memcpy(diag, DLL_LastDiagText, sizeof diag);  // the name's own failure is the one reported
    for (int i = 0; i < patternCount && !handle; ++i) {
        char formatted[DLL_PATH_SIZE], path[DLL_PATH_SIZE];
        const int n = std::snprintf(formatted, sizeof formatted, patterns[i], stem.c_str());
        // A pattern that does not fit or is refused is skipped, and the next one still gets its
        // turn.
        if (n < 0 || size_t(n) >= sizeof formatted || !DLL_GetFullPath(formatted, path, sizeof path)) continue;
        handle = ReuseOrLoad(path);
    }
    if (!handle) std::memcpy(DLL_LastDiagText, diag, sizeof diag);
    return handle;
}

void* DLL_TryLoadModule(const char* name, char* out, int size) {
    static const char* const kPatterns[] = {"%s.so", "lib%s.so"};
    char path[DLL_PATH_SIZE];
    // The failure line prints the path, so a local buffer stands in when the caller gives none.
    if (!out) {
        out = path;
        size = sizeof path;
    }
    void* handle = CommonLoadModule(name, kPatterns, 2, out, size);
    if (!handle) rel_csol->Output("dlopen(%s) failed with error: \"%s\"\n", out, DLL_LastDiagText);
    return handle;
}

// ---------------------------------------------------------------------------
// Definitions
// ---------------------------------------------------------------------------

bool IsValidExtensionFunction(const char* name, int kind, int argCount, const bool* argIsText) {
    // Checked before the limits because a runner-style function receives argc and the argument
    // array, so its native signature does not depend on the count.
    if (kind == DLL_CALL_RUNNER) return true;
    if (argCount > DLL_MAX_ARGUMENTS) {
        dbg_csol->Output("ERROR :: Extension function %s has too many parameters (limit 16) - has %d\n", name,
                         argCount);
        return false;
    }
    if (argCount > 4 && AnyText(argCount, argIsText)) {
        dbg_csol->Output("ERROR :: Extension function %s has more than 4 parameters and they are not all numbers\n",
                         name);
        return false;
    }
    return true;
}

int GetExtensionFunctionId(const char* modulePath, const char* functionName) {
    for (int i = 0; i < s_count; ++i) {
        const DLL_RFunction* f = s_functions[size_t(i)].get();
        if (f && std::strcmp(f->modulePath, modulePath) == 0 && std::strcmp(f->functionName, functionName) == 0)
            return i;
    }
    return -1;
}

void ExtensionFunctionNotFoundWarning(const char* modulePath, const char* functionName, int, int argCount,
                                      const bool* argIsText) {
    char flags[512] = "";
    size_t used = 0;
    for (int i = 0; i < argCount && i < DLL_MAX_ARGUMENTS && used < sizeof flags; ++i) {
        const int n =
            std::snprintf(flags + used, sizeof flags - used, i ? ", %d" : "%d", argIsText && argIsText[i] ? 1 : 0);
        if (n < 0) break;
        // snprintf returns the length it wanted, which can take `used` past the buffer; the loop
        // condition then stops before the next write. Flags true, false give "1, 0".
        used += size_t(n);
    }
    rel_csol->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", functionName, modulePath,
                     flags);
}

// A new entry is counted only after the symbol is found and the limits are met, so a failed
// definition uses up no index. The part after the lookup runs for new and reused entries alike and
// rewrites the signature and the thunk together, which must stay in step.
int DLL_Define(void* handle, const char* modulePath, const char* functionName, int callConv, int argCount,
               const bool* argIsText, bool resultIsText) {
    if (!handle || !modulePath || !functionName) return -1;
    int index = GetExtensionFunctionId(modulePath, functionName);
    if (index < 0) {
        if (size_t(s_count) >= s_functions.size()) s_functions.resize(size_t(s_count) + 5);
        int kind = callConv;
        // `kind` starts as the requested convention and becomes DLL_CALL_RUNNER if only the
        // runner-style symbol exists, so the limits have to be checked after this lookup.
        void* address = DLL_GetFunctionAddress(handle, functionName, &kind);
        if (!IsValidExtensionFunction(functionName, kind, argCount, argIsText)) return -1;
        if (!address) {
            // A null argIsText also keeps a missing symbol quiet, which lets a caller probe for an
            // optional function.
            if (argIsText) ExtensionFunctionNotFoundWarning(modulePath, functionName, kind, argCount, argIsText);
            return -1;
        }
        auto entry = std::make_unique<DLL_RFunction>();
        entry->module = handle;
        entry->modulePath = CopyText(modulePath);
        entry->functionName = CopyText(functionName);
        entry->callKind = kind;
        entry->address = address;
        index = s_count++;
        s_functions[size_t(index)] = std::move(entry);
    }
    DLL_RFunction* f = s_functions[size_t(index)].get();
    f->argCount = argCount;
    // All 16 flags are rewritten, so a definition with fewer arguments leaves no old flag behind.
    for (int i = 0; i < DLL_MAX_ARGUMENTS; ++i) f->argIsText[i] = i < argCount && argIsText && argIsText[i] ? 1 : 0;
    f->resultIsText = resultIsText ? 1 : 0;
    bool flags[DLL_MAX_ARGUMENTS];
    for (int i = 0; i < DLL_MAX_ARGUMENTS; ++i) flags[i] = f->argIsText[i] != 0;
    f->thunk = f->callKind == DLL_CALL_RUNNER ? nullptr : DLL_PickThunk(argCount, flags, resultIsText);
    // Matches the text anywhere in the name. The function is called during the definition itself
    // and receives four untyped addresses: send an event with a map, create a map, add a number,
    // add a text.
    if (std::strstr(functionName, "RegisterCallbacks")) {
        using Register = void (*)(void*, void*, void*, void*);
        reinterpret_cast<Register>(f->address)(
            reinterpret_cast<void*>(&CreateAsynEventWithDSMap), reinterpret_cast<void*>(&CreateDsMap),
            reinterpret_cast<void*>(&MapAddDouble), reinterpret_cast<void*>(&MapAddText));
    }
    return index;
}

int DLL_Define(const char* moduleName, const char* functionName, int callConv, int argCount, const bool* argIsText,
               bool resultIsText) {
    char path[DLL_PATH_SIZE];
    void* handle = DLL_TryLoadModule(moduleName, path, sizeof path);
    return DLL_Define(handle, path, functionName, callConv, argCount, argIsText, resultIsText);
}

DLL_RFunction* DLL_GetFunc(int index) {
    // Slots past s_count are still null, so testing against the vector's size is enough.
    return index >= 0 && size_t(index) < s_functions.size() ? s_functions[size_t(index)].get() : nullptr;
}

// ---------------------------------------------------------------------------
// Calls
// ---------------------------------------------------------------------------

void DLL_Call(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result) {
    // The result is made a valid real 0 before any check, so each early return below leaves a
    // usable value.
    FREE_RValue(result);
    result->val = 0;
    result->kind = VALUE_REAL;
    const DLL_RFunction* f = DLL_GetFunc(index);
    if (!f || !f->module) return;
    if (f->callKind == DLL_CALL_RUNNER) {
        reinterpret_cast<DLL_RunnerFunction>(f->address)(*result, self, other, argc, args);
        return;
    }
    // A thunk exists only for 0 to 16 arguments, so after this test argc also fits the two local
    // arrays.
    if (argc != f->argCount || !f->thunk) return;
    double numbers[DLL_MAX_ARGUMENTS + 1];
    const char* texts[DLL_MAX_ARGUMENTS + 1];
    for (int i = 0; i < argc; ++i) {
        const RValue& a = args[i];
        const uint32_t kind = a.kind & 0x00FFFFFFu;
        // Both arrays are filled for each argument and the thunk reads just the one its signature
        // names. A string given for a double therefore arrives as 0.0, and a number given for a
        // text as a null pointer.
        numbers[i] = kind == VALUE_REAL ? a.val
                     : (kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF)
                         ? VXGetReal(args, i)
                         : 0.0;
        texts[i] = a.kind == VALUE_PTR                    ? static_cast<const char*>(a.ptr)
                   : kind == VALUE_STRING && a.pRefString ? a.pRefString->m_thing
                                                          : nullptr;
    }
    if (ExtDisabled) return;
    f->thunk(f->address, numbers, texts, result);
}

int DLL_CallInitFunction(const char* file, const char* functionName, const char* argument) {
    char path[DLL_PATH_SIZE];
    void* handle = DLL_TryLoadModule(file, path, sizeof path);
    if (!handle) return -1;
    int kind = 0;
    void* address = DLL_GetFunctionAddress(handle, functionName, &kind);
    if (!address) {
        rel_csol->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", functionName, path,
                         "1");
        return -1;
    }
    if (kind == DLL_CALL_RUNNER) {
        // The runner-style form gets the text as its one string argument.
        RValue result{}, text{};
        // Starting as undefined gives FREE_RValue a well-formed value even if the function never
        // writes its result.
        result.kind = VALUE_UNDEFINED;
        text.kind = VALUE_UNDEFINED;
        VXCreateString(&text, argument ? argument : "");
        reinterpret_cast<DLL_RunnerFunction>(address)(result, nullptr, nullptr, 1, &text);
        FREE_RValue(&text);
        FREE_RValue(&result);
    } else {
        reinterpret_cast<double (*)(const char*)>(address)(argument ? argument : "");
    }
    return 0;
}

// "a.so|b.so" gives "a.so" with `at` moving to 5, then "b.so" with `at` at the end. Empty names,
// as in "a.so||b.so", are skipped.
void DLL_CallInitFunctionMulti(const char* files, const char* functionName, const char* argument) {
    const std::string list = files ? files : "";
    size_t at = 0;
    while (at < list.size()) {
        const size_t bar = list.find('|', at);
        const std::string name = list.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        at = bar == std::string::npos ? list.size() : bar + 1;
        char path[DLL_PATH_SIZE];
        // The file is looked for under exactly this name; the "%s.so" patterns play no part in the
        // choice.
        if (name.empty() || !DLL_GetFullPath(name.c_str(), path, sizeof path) || access(path, F_OK) != 0) continue;
        DLL_CallInitFunction(name.c_str(), functionName, argument);
        return;
    }
    dbg_csol->Output("Failed to initialized extension, tried files: %s.\n", list.c_str());
}

// ---------------------------------------------------------------------------
// Freeing
// ---------------------------------------------------------------------------

namespace {

// Closes the module of the first loaded entry with that path and clears the
// handle of every entry with that path or that module.
void FreeWhere(const char* path) {
    void* closed = nullptr;
    for (int i = 0; i < s_count && !closed; ++i) {
        const DLL_RFunction* f = s_functions[size_t(i)].get();
        if (f && f->module && std::strcmp(f->modulePath, path) == 0) closed = f->module;
    }
    if (!closed) return;
    // Called once however many entries share the handle, since they were all bound through the
    // same one.
    DLL_Unload(closed);
    // Entries that reached the same module under another name lose it too:
    // their code may be gone.
    for (int i = 0; i < s_count; ++i) {
        DLL_RFunction* f = s_functions[size_t(i)].get();
        if (f && (f->module == closed || (f->module && std::strcmp(f->modulePath, path) == 0))) f->module = nullptr;
    }
}

}  // namespace

void DLL_Free(const char* moduleName) {
    char path[DLL_PATH_SIZE];
    if (DLL_GetFullPath(moduleName, path, sizeof path)) FreeWhere(path);
}

// FreeWhere clears the handle in all entries that share a module, so later turns of this loop pass
// over them and do not close it again.
void DLL_Free_All() {
    for (int i = 0; i < s_count; ++i)
        if (const DLL_RFunction* f = s_functions[size_t(i)].get(); f && f->module) {
            const std::string path = f->modulePath;
            FreeWhere(path.c_str());
        }
}

void FINALIZATION_Support_DLL() {
    // The handles live in the entries, so the modules are closed before the table is cleared.
    DLL_Free_All();
    s_functions.clear();
    s_count = 0;
}
