// The call protocol of compiled code (method values, scripts, extension
// functions, the string conversion) and the service hooks it fills.
#include "runtime/script/call/call.h"

#include <alloca.h>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"

bool g_strictMethodOther = true;

namespace {

// Type tag of a script reference (a function index as a typed reference).
constexpr uint32_t kScriptRefTag = 0x1000005;

bool IsNumberKind(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// A number or a script reference: a function index (P1).
bool IsFunctionIndex(const RValue* v) {
    // A reference keeps its type tag in the upper 32 bits: v64 = 0x0100000500000007 passes because
    // its upper half equals kScriptRefTag.
    const uint32_t kind = KindOf(v);
    return IsNumberKind(kind) || (kind == VALUE_REF && uint32_t(uint64_t(v->v64) >> 32) == kScriptRefTag);
}

// The m_kind test has to come before the cast, since plain structs travel as VALUE_OBJECT too.
// Null means "not a method", which RValue_IsCallable uses as its answer.
CScriptRef* AsMethod(const RValue* v) {
    if (v->kind != VALUE_OBJECT || !v->pObj || v->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    return static_cast<CScriptRef*>(v->pObj);
}

// Copies of the arguments holding their own references, released when the
// call is over (also when a script exception passes).
class ArgumentCopies {
public:
    // The block may be raw alloca memory, so each cell becomes undefined before it is written. A
    // null args array or a null entry in it arrives at the callee as undefined. The block itself
    // stays the caller's and must outlive this object.
    ArgumentCopies(int argc, VXRValue** args, RValue* block) : m_count(argc), m_values(block) {
        for (int i = 0; i < argc; ++i) {
            SetUndefined(&m_values[i]);
            COPY_RValue_nodest(&m_values[i], args && args[i] ? args[i] : &g_undefinedRV);
        }
    }
    ~ArgumentCopies() {
        for (int i = 0; i < m_count; ++i) FREE_RValue(&m_values[i]);
    }
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;
    RValue* Values() { return m_values; }

private:
    int m_count;
    RValue* m_values;
};

// Argument blocks up to this many values live on the caller's stack.
constexpr int kStackArgs = 64;

// Cached registry index of the built-in, or -1 while it is not known.
int s_stringIndex = -1;

}  // namespace

// ---------------------------------------------------------------------------
// The string conversion
// ---------------------------------------------------------------------------

void VXKVL_string(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args) {
    // The cached index is checked against the table on each call, so a table that was emptied or
    // filled in another order leads to a new lookup instead of a call to whatever now sits at that
    // index.
    if (s_stringIndex < 0 || s_stringIndex >= the_numb ||
        std::strcmp(the_functions[s_stringIndex].f_name, "string") != 0) {
        s_stringIndex = -1;
        int index = -1;
        // A script or extension function named "string" does not replace the built-in here.
        if (Code_Function_Find("string", &index) && index >= 0 && index < the_numb) s_stringIndex = index;
    }
    if (s_stringIndex < 0) {
        VXError("string() is not available: no built-in function of that name is registered");
        return;
    }
    VXKVL_CallLegacyFunction(self, other, result, argc, s_stringIndex, args);
}

// ---------------------------------------------------------------------------
// Callability
// ---------------------------------------------------------------------------

bool RValue_IsCallable(const RValue* value) {
    if (value->kind == VALUE_OBJECT) return AsMethod(value) != nullptr;
    return IsFunctionIndex(value) && Function_IndexExists(INT32_RValue(value));
}

// The ranges are tested with extension functions ahead of scripts, because their numbers also lie
// above the script base. So 100003 exists if script 3 does, and 500002 if the extension hook
// reports anything but -100 for id 2.
bool Function_IndexExists(int n) {
    if (n < 0) return false;
    if (n < the_numb) return true;
    if (n > VX_EXTENSION_INDEX_BASE)
        return g_FunctionServices.extensionFunctionArgCount &&
               g_FunctionServices.extensionFunctionArgCount(n - VX_EXTENSION_INDEX_BASE) != -100;
    if (n >= VX_SCRIPT_INDEX_BASE) return Script_Data(n - VX_SCRIPT_INDEX_BASE) != nullptr;
    return false;
}

// ---------------------------------------------------------------------------
// Method values
// ---------------------------------------------------------------------------

void VXKVL_CallMethod(CInstance* self, CInstance* other, VXRValue& result, int argc, const VXRValue& method,
                      VXRValue** args) {
    const RValue* callee = &method;
    // Holds the method made from a callable number; the guard below releases it on every way out,
    // a script exception included. For a value that already is a method it stays undefined.
    RValue temporary;
    SetUndefined(&temporary);
    struct ReleaseTemporary {
        RValue* v;
        ~ReleaseTemporary() { FREE_RValue(v); }
    } releaseTemporary{&temporary};

    // Kept for the binding step below: a method made from a number runs with the caller's own self
    // and other, whatever bound self it carries.
    const bool isIndex = IsFunctionIndex(&method);
    if (isIndex) {
        const int index = INT32_RValue(&method);
        // Without the makeMethod hook no number can be called, so that case raises the same error
        // as a number that names nothing.
        if (!RValue_IsCallable(&method) || !g_ArgumentServices.makeMethod) {
            VXError("attempting to call invalid function with script index %d", index);
            return;
        }
        g_ArgumentServices.makeMethod(&temporary, index);
        callee = &temporary;
    }

    CScriptRef* m = AsMethod(callee);
    if (!m) {
        VXError("argument is not a method, unable to call");
        return;
    }
    // Released only after the callee has proved to be a method, so the error paths above leave the
    // caller's result as it was.
    FREE_RValue(&result);

    // A bound method runs with its object as self; other is the caller's
    // self under the strict option, else the caller's other.
    if (!isIndex && KindOf(&m->m_boundSelf) == VALUE_OBJECT && m->m_boundSelf.pObj) {
        // Saved before self is overwritten. If A, with other B, calls a method bound to S, the
        // method sees self S and other A under the strict option, or self S and other B without
        // it.
        CInstance* callerSelf = self;
        self = AsCInstance(m->m_boundSelf.pObj);
        if (g_strictMethodOther) other = callerSelf;
    }

    // Compiled functions take the pointer array as it is. The two paths below need the values side
    // by side in one block, which is why only they pay for copies.
    if (m->m_pCompiledFunc) {
        m->m_pCompiledFunc(self, other, result, argc, args);
        return;
    }
    // A negative count would turn into a huge size_t in the sizes below.
    if (argc < 0) argc = 0;
    // Up to 64 arguments use stack memory and the vector stays empty; from 65 on the vector holds
    // them. The alloca call has to stand in this function, since its memory is gone when the
    // calling function returns.
    std::vector<RValue> heap(argc > kStackArgs ? size_t(argc) : 0);
    RValue* block =
        argc <= kStackArgs ? static_cast<RValue*>(alloca(sizeof(RValue) * size_t(argc ? argc : 1))) : heap.data();
    // Declared after heap, so it is destroyed first and releases the values while their cells
    // still exist.
    ArgumentCopies copies(argc, args, block);
    // Zero or more selects an extension function; a negative index means the method runs as a
    // script.
    if (m->m_extensionIndex >= 0) {
        if (g_ObjectModelServices.callExtension)
            g_ObjectModelServices.callExtension(self, other, m->m_extensionIndex, &result, argc, copies.Values());
        return;
    }
    Call_ScriptRef_Direct(AsObject(self), AsObject(other), &result, m, argc, copies.Values());
}

// ---------------------------------------------------------------------------
// Scripts and extension functions by index
// ---------------------------------------------------------------------------

void VXKVL_CallScriptFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int index,
                              VXRValue** args) {
    // Both forms reach the same script: 100007 and 7 each look up script 7.
    if (index >= VX_SCRIPT_INDEX_BASE) index -= VX_SCRIPT_INDEX_BASE;
    CScript* script = Script_Data(index);
    if (!script) return;
    FREE_RValue(&result);
    result = 0.0;
    // A script without a code block or without a compiled function runs nothing, and the caller
    // gets the 0 set above.
    PFUNC_KVL_SCRIPT fn = script->m_pCode ? script->m_pCode->CompiledScript() : nullptr;
    if (fn) fn(self, other, result, argc, args);
}

void VXKVL_CallExtensionFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int index,
                                 VXRValue** args) {
    if (argc < 0) argc = 0;
    std::vector<RValue> heap(argc > kStackArgs ? size_t(argc) : 0);
    RValue* block =
        argc <= kStackArgs ? static_cast<RValue*>(alloca(sizeof(RValue) * size_t(argc ? argc : 1))) : heap.data();
    ArgumentCopies copies(argc, args, block);
    // The hook takes the bare id, so 500002 is passed as 2. With no hook installed nothing runs
    // and result keeps the value it came with.
    if (g_ObjectModelServices.callExtension)
        g_ObjectModelServices.callExtension(self, other, index - VX_EXTENSION_INDEX_BASE, &result, argc,
                                            copies.Values());
}

// ---------------------------------------------------------------------------
// Method text
// ---------------------------------------------------------------------------

void F_KVL_Method_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    // The method to describe arrives as self. A null self, an object of another kind and a method
    // without a name all give the bare word "function".
    VXObjectBase* obj = AsObject(self);
    const char* name = nullptr;
    if (obj && obj->m_kind == OBJECT_KIND_SCRIPTREF) name = static_cast<CScriptRef*>(obj)->m_pName;
    if (!name) {
        VXCreateString(&result, "function");
        return;
    }
    std::string text = std::string("function ") + name;
    VXCreateString(&result, text.c_str());
}

// ---------------------------------------------------------------------------
// Service hooks
// ---------------------------------------------------------------------------

const char* Script_CompiledName(int index) {
    CScript* s = Script_Data(index);
    return s ? s->m_pName : nullptr;
}

VXObjectBase* Script_CodeStatic(int index) {
    CScript* s = Script_Data(index >= VX_SCRIPT_INDEX_BASE ? index - VX_SCRIPT_INDEX_BASE : index);
    if (!s) return nullptr;
    // The script's own static struct wins over the one of its code block. Nothing is created here,
    // unlike in CCode::GetStatic, so the answer is null while neither is set.
    if (s->m_pStatic) return s->m_pStatic;
    return s->m_pCode ? s->m_pCode->m_pStatic : nullptr;
}

bool With_AnyTarget(int id, VXObjectBase* self, VXObjectBase* other, bool (*visit)(VXObjectBase*, void*),
                    void* context) {
    if (!g_GameServices.withBegin) return false;
    SWithIterator it;
    VXRValue target(id);
    // withBegin and withNext store the current target in self and other, which are this function's
    // own copies of the pointers. Zero or less means there is no target, and withEnd is then not
    // called.
    if (g_GameServices.withBegin(&it, &self, &other, target) <= 0) return false;
    bool found = false;
    do {
        if (self && visit(self, context)) {
            found = true;
            break;
        }
    } while (g_GameServices.withNext(&it, &self, &other));
    // Reached after the early break as well, so an iteration that had targets is closed whether or
    // not visit stopped it.
    g_GameServices.withEnd(&it, &self, &other);
    return found;
}

void VXCallUnhandledExceptionHandler(const RValue& handler, const RValue& thrown, RValue* result) {
    g_fThrownExceptionUnwinding = false;
    VXRValue argument(thrown);
    VXRValue* args[1] = {&argument};
    VXRValue out;
    CInstance* global = AsCInstance(g_pGlobal);
    // The handler writes to a local, so *result changes only once the call has returned normally.
    VXKVL_CallMethod(global, global, out, 1, static_cast<const VXRValue&>(handler), args);
    COPY_RValue(result, &out);
}
