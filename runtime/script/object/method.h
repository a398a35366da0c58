#pragma once
// Method values (CScriptRef) and the static structs of scripts and
// constructors.
//
//  F1. A method names exactly one function: a script run by the interpreter
//      (m_pScript), a compiled script function (m_pCompiledFunc), a native
//      built-in (m_pNativeFunc) or an extension function
//      (m_extensionIndex >= 0, native function null).
//  F2. m_boundSelf is unset for an unbound method, else an object value
//      (kind 6) of the struct or instance that runs as self.
//  F3. OBJECT_FLAG_CONSTRUCTOR (4) in m_flags marks a constructor; `new`
//      refuses methods without it.
//  F4. A method keeps its bound self, call value and static struct alive
//      (marking); it never owns them otherwise. Objects are collected, so the
//      method releases only a string or array held in m_callValue.
//  F5. Every new method takes the shared method prototype
//      (GetMethodPrototype, class "[[Method]]").
//  F6. A static struct belongs to its script (and to the script's code block)
//      for the whole run; it is a global object, never collected.
//  F7. Main thread only: every store of an object goes through the write
//      barrier.
#include <cstdint>

#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"

class CScript;
class CCode;
class VXRValue;

// The compiled script shape (the same alias as the code-block header).
using PFUNC_KVL_SCRIPT = VXRValue& (*)(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
// [[HasInstance]] of `instanceof`: 1 yes, 0 no, 2 the constructor has no
// prototype object.
using PFUNC_HAS_INSTANCE = int (*)(VXObjectBase* constructor, RValue* value);

class CScriptRef : public VXObjectBase {
public:
    // The empty method: every function field null, extension index -1, bound
    // self and call value unset, no class name, the method prototype (F5).
    // Takes a slot and the generation for new objects.
    CScriptRef(int numVars, int defaultKind);
    ~CScriptRef() override;

    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* batch) override;
    void MarkOnlyChildren4GC(uint32_t* bits, int count) override;

    bool IsBound() const { return (m_boundSelf.kind & KIND_MASK) == VALUE_OBJECT && m_boundSelf.pObj != nullptr; }
    bool IsConstructor() const { return (m_flags & OBJECT_FLAG_CONSTRUCTOR) != 0; }
    // Binds self (F2), recorded by the write barrier; null unbinds.
    void SetBoundSelf(VXObjectBase* self);

    // Fields, in this order.
    CScript* m_pScript;                // script run by the interpreter, or null
    TRoutine m_pNativeFunc;            // native built-in, or null
    PFUNC_KVL_SCRIPT m_pCompiledFunc;  // compiled script function, or null
    RValue m_callValue;                // kept alive and copied by clones; unset
    RValue m_boundSelf;                // F2
    VXObjectBase* m_pStatic;           // static struct of the function, or null
    PFUNC_HAS_INSTANCE m_hasInstance;
    TRoutine m_construct;      // [[Construct]] of `new`, or null
    const char* m_pName;       // script or extension function name; not owned
    int32_t m_extensionIndex;  // -1 when none
};

// The shared prototype of method values: a struct of class "[[Method]]" and
// object kind 29 holding "toString" (attributes 6), made on the first call
// and kept as a global object.
VXObjectBase* GetMethodPrototype();
// Forgets the shared prototype: the end of a game frees it with every other
// object, and the next game makes its own.
void ResetMethodPrototype();

// Makes the value an object value of a new empty method (hint
// g_nInstanceVariables). The old payload is not released.
void VXSetScriptRef(RValue* value);
// The same, for a compiled script function, bound to `self` when given. When
// the function is a script's, the method gets its constructor mark (bit 31 of
// the script's index word) and its static struct (made when missing, named
// after the script).
void VXSetScriptRef(RValue* value, PFUNC_KVL_SCRIPT compiledFunc, VXObjectBase* self);

// ---------------------------------------------------------------------------
// Static structs
// ---------------------------------------------------------------------------

// The static struct of function `index` (scripts 100000 and up; null below).
// The script's struct, else the code block's of that number, made when
// missing; lookups are cached by index, a miss (null) included.
VXObjectBase* VXKVL_GetStaticObject(int index);
// The static struct of a struct: its prototype.
VXObjectBase* VXKVL_GetStaticObject(CInstance* self);
// Constructor entry: sets self's prototype to the static struct. Raises
// "calling a constructor directly - constructors should only be called using
// new\n" unless a `new` (or VXKVL_PrepareInheritanceCall) announced the call;
// the prototype is set in both cases (when the error returns).
void VXKVL_SetStaticObject(CInstance* self, VXObjectBase* staticStruct);
// Announces one more constructor entry on behalf of `new` (the parent
// constructor called from a constructor).
void VXKVL_PrepareInheritanceCall();
// Names a struct after its constructor: only the first call per struct
// takes effect (OBJECT_FLAG_CLASS_FROM_CTOR).
void VXKVL_SetObjectConstructorName(CInstance* self, const char* name);
// Forgets the cached lookups of VXKVL_GetStaticObject (end of game, tests).
void VXKVL_ResetStaticObjectCache();

// The static struct of a script, made (Code_CreateStatic, class name the
// script's name) and stored in the script and in its code block when
// missing; a code block's existing struct is given to the script.
VXObjectBase* Script_GetOrCreateStatic(CScript* script);
// The compiled function of a script without a code block of bytecode.
PFUNC_KVL_SCRIPT Script_CompiledFunction(CScript* script);

// Services of neighbouring layers above. Weak defaults: these have
// default definitions that find nothing, replaced when the layer lands.
// The script whose bytecode block carries code index `codeIndex`, or null
// (compiled scripts have none).
CScript* Script_FindCompileIndex(int codeIndex);
// Name of extension function `id`, or null.
const char* Extension_Function_GetName(int id);
