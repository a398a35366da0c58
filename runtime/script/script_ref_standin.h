#pragma once
// STAND-IN for the method value (CScriptRef) until its own header lands: the
// fields the object model, the calls and the deep copy read, in their order,
// with everything inline. Replaced by the real header; nothing else here.
#include "runtime/script/code.h"
#include "runtime/script/object.h"
#include "runtime/script/registry.h"

class CScript;

using PFUNC_HAS_INSTANCE = int (*)(VXObjectBase* constructor, RValue* value);

class CScriptRef : public VXObjectBase {
public:
    CScriptRef(int numVars, int defaultKind) : VXObjectBase(numVars, defaultKind) {
        m_kind = OBJECT_KIND_SCRIPTREF;
        m_callValue.v64 = 0;
        m_callValue.flags = 0;
        m_callValue.kind = VALUE_UNSET;
        m_boundSelf = m_callValue;
        RegisterNew();
    }
    ~CScriptRef() override {
        FREE_RValue(&m_callValue);
        FREE_RValue(&m_boundSelf);
    }

    CScript* m_pScript = nullptr;
    TRoutine m_pNativeFunc = nullptr;
    PFUNC_KVL_SCRIPT m_pCompiledFunc = nullptr;
    RValue m_callValue;
    RValue m_boundSelf;
    VXObjectBase* m_pStatic = nullptr;
    PFUNC_HAS_INSTANCE m_hasInstance = nullptr;
    TRoutine m_construct = nullptr;
    const char* m_pName = nullptr;
    int32_t m_extensionIndex = -1;
};

inline void VXSetScriptRef(RValue* value) {
    value->pObj = new CScriptRef(g_nInstanceVariables, int(VALUE_UNSET));
    value->flags = 0;
    value->kind = VALUE_OBJECT;
}
