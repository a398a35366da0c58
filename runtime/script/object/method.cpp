// Method values and the static structs of scripts and constructors.
#include "runtime/script/object/method.h"

#include "runtime/core/hash_map.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/struct_model.h"

// Weak defaults of the layers above (see method.h). The real definitions
// replace these at link time.
__attribute__((weak)) CScript* Script_FindCompileIndex(int) { return nullptr; }
__attribute__((weak)) const char* Extension_Function_GetName(int) { return nullptr; }

namespace {

// Static structs by script number (index - 100000); null results cached too.
CHashMap<int, VXObjectBase*>* g_pHashStaticObjs = nullptr;

// Overwrites the cell without releasing what it held, so it fits only a new cell or one whose
// payload is not owned.
inline void SetUnset(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
}

// Accepts null, so the callers can pass optional fields such as m_pStatic unchecked.
inline void MarkChild(VXObjectBase* obj, uint32_t* bits, int count) {
    if (obj != nullptr) obj->MarkThisOnly4GC(bits, count);
}

}  // namespace

// ---------------------------------------------------------------------------
// CScriptRef
// ---------------------------------------------------------------------------

CScriptRef::CScriptRef(int numVars, int defaultKind)
    : VXObjectBase(numVars, defaultKind),
      m_pScript(nullptr),
      m_pNativeFunc(nullptr),
      m_pCompiledFunc(nullptr),
      m_pStatic(nullptr),
      m_hasInstance(nullptr),
      m_construct(nullptr),
      m_pName(nullptr),
      m_extensionIndex(-1) {
    // The base constructor leaves OBJECT_KIND_STRUCT here. Mark4GC and the static Free test this
    // kind before they treat an object as a CScriptRef.
    m_kind = OBJECT_KIND_SCRIPTREF;
    // Both cells need a valid kind before RegisterNew puts the method in the slot table, because
    // marking reads their kinds.
    SetUnset(&m_callValue);
    SetUnset(&m_boundSelf);
    RegisterNew();
    // The prototype is made on first need; making it makes its own "toString"
    // method, which then finds it already stored.
    m_pPrototype = GetMethodPrototype();
}

// Releases the call value but only blanks the bound self, which the collector frees. The base
// destructor runs next and gives back variables and slot if they are still held.
CScriptRef::~CScriptRef() {
    FREE_RValue(&m_callValue);
    SetUnset(&m_boundSelf);
}

void CScriptRef::SetBoundSelf(VXObjectBase* self) {
    if (self == nullptr) {
        SetUnset(&m_boundSelf);
        return;
    }
    // An earlier binding is simply overwritten, since the method holds no count on it.
    m_boundSelf.pObj = self;
    m_boundSelf.flags = 0;
    m_boundSelf.kind = VALUE_OBJECT;
    DeterminePotentialRoot(this, self);
}

// PreFree must come first: FreeVars aborts while weak references are attached. The keepMap
// argument is ignored because a method is deleted, not recycled, so its map has no later use.
void CScriptRef::Free(bool) {
    PreFree();
    FreeVars(this, false, nullptr);
    delete this;
}

void CScriptRef::ThreadFree(bool, GCContext* batch) {
    // m_callValue is released by the destructor; the runtime never puts a
    // string or array there, so nothing here needs the main thread.
    FreeVars(this, false, batch);
    delete this;
}

// The base class covers the prototype and the variables. The three references added here live in
// plain fields, so a new object field in CScriptRef needs a line here and in Mark4GC.
void CScriptRef::MarkOnlyChildren4GC(uint32_t* bits, int count) {
    VXObjectBase::MarkOnlyChildren4GC(bits, count);
    if (IsBound()) MarkChild(m_boundSelf.pObj, bits, count);
    const uint32_t callKind = m_callValue.kind & KIND_MASK;
    if ((callKind == VALUE_OBJECT || callKind == VALUE_ACCESSOR)) MarkChild(m_callValue.pObj, bits, count);
    MarkChild(m_pStatic, bits, count);
}

void VXSetScriptRef(RValue* value) {
    value->pObj = new CScriptRef(g_nInstanceVariables, int(VALUE_UNSET));
    value->flags = 0;
    value->kind = VALUE_OBJECT;
}

void VXSetScriptRef(RValue* value, PFUNC_KVL_SCRIPT compiledFunc, VXObjectBase* self) {
    VXSetScriptRef(value);
    auto* method = static_cast<CScriptRef*>(value->pObj);
    if (self != nullptr) method->SetBoundSelf(self);
    method->m_pCompiledFunc = compiledFunc;
    CScript* script = compiledFunc != nullptr ? Script_FindCallVXC(compiledFunc) : nullptr;
    // A null function, or one that belongs to no script, still gives a usable bound method, but
    // without constructor mark and static struct.
    if (script == nullptr) return;
    // Bit 31 is the mark: an index word of 0x80000005 makes a constructor, 0x00000005 a plain
    // method.
    if ((uint32_t(script->m_index) & 0x80000000u) != 0) method->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    method->m_pStatic = Script_GetOrCreateStatic(script);
    // m_pStatic was stored directly, so the write barrier has to be told separately.
    DeterminePotentialRoot(method, method->m_pStatic);
}

// ---------------------------------------------------------------------------
// Static structs
// ---------------------------------------------------------------------------

VXObjectBase* Script_GetOrCreateStatic(CScript* script) {
    if (script == nullptr) return nullptr;
    CCode* code = script->GetCode();
    if (script->m_pStatic == nullptr) {
        // An existing struct of the code block is adopted rather than replaced, so statics already
        // stored in it stay reachable through the script.
        if (code != nullptr && code->m_pStatic != nullptr) {
            script->m_pStatic = code->m_pStatic;
        } else {
            VXObjectBase* s = Code_CreateStatic();
            s->m_pClass = script->m_pName;
            script->m_pStatic = s;
        }
    }
    // One struct per script: its code block shares it.
    if (code != nullptr) code->m_pStatic = script->m_pStatic;
    return script->m_pStatic;
}

PFUNC_KVL_SCRIPT Script_CompiledFunction(CScript* script) {
    CCode* code = script != nullptr ? script->GetCode() : nullptr;
    return code != nullptr ? code->CompiledScript() : nullptr;
}

// Index 100007 is looked up under key 7, while 99999 lies below the base and gives null without
// touching the cache.
VXObjectBase* VXKVL_GetStaticObject(int index) {
    if (index < VX_SCRIPT_INDEX_BASE) return nullptr;
    if (g_pHashStaticObjs == nullptr) g_pHashStaticObjs = new CHashMap<int, VXObjectBase*>();
    const int key = index - VX_SCRIPT_INDEX_BASE;
    VXObjectBase* found = nullptr;
    // Find succeeds for a cached null too, so a failed search is not repeated until
    // VXKVL_ResetStaticObjectCache.
    if (g_pHashStaticObjs->Find(key, found)) return found;
    if (CScript* script = Script_Data(key)) {
        found = Script_GetOrCreateStatic(script);
    } else {
        Code_MakeReserved();
        // Linear search through the linked code blocks, where the first matching index wins; the
        // cache keeps this to one walk per key.
        for (CCode* code = g_pFirstCode; code != nullptr; code = code->m_pNextCode) {
            if (code->m_codeIndex == key) {
                found = code->GetStatic();
                break;
            }
        }
    }
    g_pHashStaticObjs->Insert(key, found);
    return found;
}

VXObjectBase* VXKVL_GetStaticObject(CInstance* self) {
    VXObjectBase* obj = AsObject(self);
    return obj != nullptr ? obj->m_pPrototype : nullptr;
}

void VXKVL_SetStaticObject(CInstance* self, VXObjectBase* staticStruct) {
    // Each entry uses up one announcement. With the counter at 1, before is 1, the counter drops
    // to 0 and no error is raised; with it at 0, the error is raised.
    const int before = g_VXCConstructorCalledFromNew--;
    if (before <= 0) VXError("calling a constructor directly - constructors should only be called using new\n");
    if (VXObjectBase* obj = AsObject(self)) obj->m_pPrototype = staticStruct;
}

void VXKVL_PrepareInheritanceCall() { ++g_VXCConstructorCalledFromNew; }

void VXKVL_SetObjectConstructorName(CInstance* self, const char* name) {
    VXObjectBase* obj = AsObject(self);
    if (obj == nullptr || (obj->m_flags & OBJECT_FLAG_CLASS_FROM_CTOR) != 0) return;
    // Only the pointer is stored, so the name must outlive the struct.
    obj->m_pClass = name;
    obj->m_flags |= OBJECT_FLAG_CLASS_FROM_CTOR;
}

// Drops the lookup table only; the static structs stay with their scripts and code blocks.
void VXKVL_ResetStaticObjectCache() {
    delete g_pHashStaticObjs;
    g_pHashStaticObjs = nullptr;
}

// ---------------------------------------------------------------------------
// The method prototype
// ---------------------------------------------------------------------------

namespace {

constexpr uint32_t kToStringAttrs = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
VXObjectBase* g_pMethodPrototype = nullptr;

}  // namespace

VXObjectBase* GetMethodPrototype() {
    if (g_pMethodPrototype != nullptr) return g_pMethodPrototype;
    VXObjectBase* proto = JS_NewPrototypeObject("[[Method]]", nullptr);
    // Made a global object at once, since the static pointer below is not something marking looks
    // at.
    AddGlobalObject(proto);
    // Stored before its "toString" method is made: that method's constructor
    // asks for the prototype.
    g_pMethodPrototype = proto;
    proto->Add("toString", static_cast<VXObjectBase*>(JS_SetupFunction(F_KVL_Method_toString, 0, false)),
               kToStringAttrs);
    return proto;
}

// Clears the pointer without freeing the object. If it were kept past the end of a game, the next
// new method would take a freed prototype.
void ResetMethodPrototype() { g_pMethodPrototype = nullptr; }
