// STAND-IN(sequence) (see sequence_object_standins.h).
#include "runtime/gamelib/sequence_object_standins.h"

#include "runtime/script/value/value.h"

// Kind and class name are set before RegisterNew, so the object is complete in both when
// registered.
CSequenceObjectProxy::CSequenceObjectProxy(int kind, const char* className) : VXObjectBase(0, int(VALUE_UNSET)) {
    m_kind = kind;
    m_pClass = className;
    RegisterNew();
}

CSequenceObjectProxy* MakeSequenceInstanceObject(int32_t instanceId) {
    auto* proxy = new CSequenceObjectProxy(OBJECT_KIND_SEQUENCE_INSTANCE, "CSequenceInstance");
    proxy->m_id = instanceId;
    return proxy;
}

CSequenceObjectProxy* SequenceObjectOf(const RValue& value, int kind) {
    // The null test precedes the read of m_kind, and the cast relies on m_kind alone to tell a
    // proxy from other objects.
    if ((value.kind & KIND_MASK) != VALUE_OBJECT || value.pObj == nullptr || value.pObj->m_kind != kind) return nullptr;
    return static_cast<CSequenceObjectProxy*>(value.pObj);
}
