// Method built-ins and the method prototype.
#include "runtime/stdlib/method_functions.h"

#include <vector>

#include "runtime/core/hash_map.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/vxrvalue.h"

void AddGlobalObject(VXObjectBase* obj);

namespace {

constexpr int kScriptRefTag = 0x1000005;
constexpr int kInstanceRefTag = 0x4000001;
constexpr int kNoTargetId = -16;  // `method` context that may find nothing
constexpr int kGlobalId = -5;
CHashMap<int, VXObjectBase*>* g_pMethodCache = nullptr;  // M1

inline uint32_t Kind(const RValue* v) { return v->kind & KIND_MASK; }

CScriptRef* AsMethod(const RValue* v) {
    if (Kind(v) != VALUE_OBJECT || v->pObj == nullptr || v->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    return static_cast<CScriptRef*>(v->pObj);
}

// A script run by the interpreter: its code block has no compiled function.
bool IsInterpreted(CScript* script) {
    CCode* code = script->GetCode();
    return code != nullptr && code->CompiledScript() == nullptr;
}

CHashMap<int, VXObjectBase*>& Cache() {
    if (g_pMethodCache == nullptr) g_pMethodCache = new CHashMap<int, VXObjectBase*>();
    return *g_pMethodCache;
}

// The first target of a context id; -5 is the global object.
VXObjectBase* FirstTarget(int id, CInstance* self, CInstance* other) {
    if (id == kGlobalId) return g_pGlobal;
    return VXKVL_GetObject(self, other, id);
}

// Binds a new method, or caches it when unbound (M1).
void BindOrCache(CScriptRef* method, VXObjectBase* bound, int n) {
    if (bound != nullptr) {
        method->SetBoundSelf(bound);
        return;
    }
    Cache().Insert(n, method);
    AddGlobalObject(method);
}

// A new method of a script in `result`, bound when `bound` is given.
CScriptRef* BuildScriptMethod(RValue& result, CScript* script, VXObjectBase* bound) {
    FREE_RValue(&result);
    VXSetScriptRef(&result);
    auto* method = static_cast<CScriptRef*>(result.pObj);
    method->m_pClass = "method";
    VXObjectBase* staticStruct = Script_GetOrCreateStatic(script);
    method->m_pName = script->m_pName;
    method->m_pStatic = staticStruct;
    DeterminePotentialRoot(method, staticStruct);
    if ((uint32_t(script->m_index) & 0x80000000u) != 0) method->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    if (bound != nullptr) method->SetBoundSelf(bound);
    if (IsInterpreted(script))
        method->m_pScript = script;
    else
        method->m_pCompiledFunc = Script_CompiledFunction(script);
    return method;
}

// F_Method on a function index read from the argument (step 3). With
// `cached` false an unbound method is made new and left out of the cache.
void MethodFromIndex(RValue& result, int n, VXObjectBase* bound, bool cached = true) {
    const auto keep = [&](CScriptRef* method) {
        if (cached || bound != nullptr) BindOrCache(method, bound, n);
    };
    if (bound == nullptr && cached) {
        VXObjectBase* found = nullptr;
        if (Cache().Find(n, found) && found != nullptr) {
            VXSetObject(&result, found);
            return;
        }
    }
    if (n != -1 && (n & 0xFFFFFF) < the_numb) {
        const RFunction& f = the_functions[n & 0xFFFFFF];
        CScriptRef* method = JS_SetupFunction(f.f_routine, f.f_argnumb, false);
        VXSetObject(&result, method);
        keep(method);
        return;
    }
    if ((n & 0x1000000) != 0) return;  // undefined
    const int m = n & 0xFFFFFF;
    CScript* script = m < VX_SCRIPT_INDEX_BASE ? Script_FindCompileIndex(m) : Script_Data(m - VX_SCRIPT_INDEX_BASE);
    if (script != nullptr) {
        CScriptRef* method = BuildScriptMethod(result, script, bound);
        if (bound == nullptr && cached) BindOrCache(method, nullptr, n);
        return;
    }
    if (m > VX_EXTENSION_INDEX_BASE) {
        const int id = m - VX_EXTENSION_INDEX_BASE;
        CScriptRef* method = JS_SetupFunction(nullptr, Function_GetArguments(m), false);
        method->m_extensionIndex = id;
        method->m_pName = Extension_Function_GetName(id);
        VXSetObject(&result, method);
        keep(method);
        return;
    }
    VXSetObject(&result, nullptr);  // names nothing
}

// The argument accessors' maker of unbound methods from indices.
void MakeUnboundMethod(RValue* result, int functionIndex) {
    RValue args[2];
    SetUndefined(&args[0]);
    args[1].val = double(functionIndex);
    args[1].flags = 0;
    args[1].kind = VALUE_REAL;
    F_Method(*result, nullptr, nullptr, 2, args);
}

// Elements [first, first + count) of a selection, walked forwards or
// backwards, as positions in an array of `length` (see F_MethodCall).
struct Selection {
    int first = 0;
    int count = 0;
    int step = 1;
};

Selection Select(int length, int offset, int count) {
    Selection s;
    if (length <= 0) return s;
    if (offset < 0) offset += length;
    if (offset > length) offset = length;
    if (count >= 0) {
        if (offset < 0) offset = 0;
        s.first = offset;
        s.count = count < length - offset ? count : length - offset;
        return s;
    }
    // Backwards: the start must name an element.
    if (offset < 0) offset = 0;
    if (offset > length - 1) offset = length - 1;
    s.first = offset;
    s.step = -1;
    s.count = int64_t(offset) + count >= 0 ? -count : offset + 1;
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// The method values of a game
// ---------------------------------------------------------------------------

void ResetMethodValues() {
    ResetMethodPrototype();
    delete g_pMethodCache;  // made again on the next use
    g_pMethodCache = nullptr;
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------

void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc < 2) {
        VXError("method :: takes 2 arguments");
        return;
    }
    // 1. The context.
    VXObjectBase* bound = nullptr;
    const uint32_t contextKind = Kind(&args[0]);
    if (contextKind == VALUE_OBJECT) {
        bound = args[0].pObj;
    } else if (contextKind != VALUE_UNDEFINED) {
        const int id = VXGetInt32(args, 0);
        bound = FirstTarget(id, self, other);
        if (bound == nullptr && id != kNoTargetId) {
            VXError("Unable to find instance for id %d", id);
            return;
        }
    }
    // 2. A method value as the function (M2).
    if (Kind(&args[1]) == VALUE_OBJECT) {
        CScriptRef* given = AsMethod(&args[1]);
        if (given == nullptr) return;
        CScript* script = given->m_pScript;
        if (script == nullptr && given->m_pCompiledFunc != nullptr) script = Script_FindCallVXC(given->m_pCompiledFunc);
        if (script == nullptr) {
            VXSetObject(&result, given);
            return;
        }
        BuildScriptMethod(result, script, bound);
        return;
    }
    // 3. A function index.
    MethodFromIndex(result, VXGetInt32(args, 1), bound);
}

void NewMethodFromIndex(RValue& result, int index, VXObjectBase* bound) {
    MethodFromIndex(result, index, bound, false);
}

int MethodGetIndex(const RValue* value) {
    const CScriptRef* method = AsMethod(value);
    if (method == nullptr) return -1;
    if (method->m_pScript != nullptr || method->m_pCompiledFunc != nullptr) {
        for (int k = Script_Count() - 1; k >= 0; --k) {
            CScript* script = Script_Data(k);
            if (script == nullptr) continue;
            const bool match = IsInterpreted(script) ? script == method->m_pScript
                                                     : method->m_pCompiledFunc != nullptr &&
                                                           Script_CompiledFunction(script) == method->m_pCompiledFunc;
            if (match) return VX_SCRIPT_INDEX_BASE + k;
        }
        return -1;
    }
    if (method->m_pNativeFunc == nullptr) return -1;
    for (int i = the_numb - 1; i >= 0; --i)
        if (the_functions[i].f_routine == method->m_pNativeFunc) return i;
    return -1;
}

void F_MethodGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1 || !JS_IsCallable(&args[0])) return;
    VXSetRef(&result, kScriptRefTag, MethodGetIndex(&args[0]));
}

void F_MethodGetObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1 || !JS_IsCallable(&args[0])) return;
    const CScriptRef* method = AsMethod(&args[0]);
    if (!method->IsBound()) return;
    VXObjectBase* bound = method->m_boundSelf.pObj;
    if (bound->m_kind == OBJECT_KIND_INSTANCE)
        VXSetRef(&result, kInstanceRefTag,
                 int(g_ConversionServices.instanceId ? g_ConversionServices.instanceId(bound) : 0));
    else
        VXSetObject(&result, bound);
}

// method_call(method, [array, [offset, [count]]]): a negative offset counts
// from the end and the offset is capped at the length; a count of 0 or more
// takes that many elements forwards, a negative count -count elements
// backwards (fewer at the start). A start outside the array is clamped to it.
// The callee gets copies of the elements: it may change the array while it
// runs.
void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc < 1) {
        VXError("method_call : wrong number of arguments");
        return;
    }
    Selection selection;
    const RValue* items = nullptr;
    if (argc >= 2) {
        if (Kind(&args[1]) != VALUE_ARRAY) {
            VXError("method_call : argument 1 must be an array");
            return;
        }
        const RefDynamicArrayOfRValue* array = args[1].pRefArray;
        const int length = array != nullptr ? array->length : 0;
        const int offset = argc >= 3 ? VXGetInt32(args, 2) : 0;
        const int count = argc >= 4 ? VXGetInt32(args, 3) : length;
        selection = Select(length, offset, count);
        items = array != nullptr ? array->m_Array : nullptr;
    }
    std::vector<VXRValue> copies(size_t(selection.count));
    std::vector<VXRValue*> pointers(size_t(selection.count));
    for (int i = 0; i < selection.count; ++i) {
        COPY_RValue(&copies[size_t(i)], &items[selection.first + i * selection.step]);
        pointers[size_t(i)] = &copies[size_t(i)];
    }
    VXRValue out;
    VXKVL_CallMethod(self, other, out, selection.count, static_cast<const VXRValue&>(args[0]),
                     pointers.empty() ? nullptr : pointers.data());
    COPY_RValue(&result, &out);
}

const VXRValue& VXKVL_method(CInstance*, const VXRValue& a, const VXRValue&) { return a; }

int MethodCacheCount() { return g_pMethodCache != nullptr ? g_pMethodCache->GetCount() : 0; }

void InitMethodFunctions() {
    Function_Add("method", F_Method, 2, false);
    Function_Add("method_get_index", F_MethodGetIndex, 1, false);
    Function_Add("method_get_self", F_MethodGetObject, 1, false);
    Function_Add("method_call", F_MethodCall, -1, false);
}

void InstallMethodServices() { g_ArgumentServices.makeMethod = MakeUnboundMethod; }
