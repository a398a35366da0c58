// STAND-IN(sequence) (see sequence_object_standins.h).
#include "runtime/gamelib/sequence_object_standins.h"

#include <algorithm>

#include "runtime/gamelib/resource_functions.h"
#include "runtime/room/layer_standins.h"
#include "runtime/script/value/value.h"

CSequenceObjectProxy::CSequenceObjectProxy(int kind, const char* className) : VXObjectBase(0, int(VALUE_UNSET)) {
    m_kind = kind;
    m_pClass = className;
    RegisterNew();
}

CSequenceObjectProxy* MakeSequenceObject(CSequence* sequence) {
    auto* proxy = new CSequenceObjectProxy(OBJECT_KIND_SEQUENCE, "CSequence");
    proxy->m_id = sequence->m_id;
    proxy->m_pTarget = sequence;
    return proxy;
}

CSequenceObjectProxy* MakeSequenceInstanceObject(int32_t instanceId) {
    auto* proxy = new CSequenceObjectProxy(OBJECT_KIND_SEQUENCE_INSTANCE, "CSequenceInstance");
    proxy->m_id = instanceId;
    return proxy;
}

CSequenceObjectProxy* SequenceObjectOf(const RValue& value, int kind) {
    if ((value.kind & KIND_MASK) != VALUE_OBJECT || value.pObj == nullptr || value.pObj->m_kind != kind) return nullptr;
    return static_cast<CSequenceObjectProxy*>(value.pObj);
}

// Rule 1: the slot of the id still holding the very object the proxy was
// made for (the pointer is compared, never followed).
CSequence* SequenceOfObject(const CSequenceObjectProxy* proxy) {
    CSequence* s = proxy ? rooms::CSequenceManager::GetSequenceFromID(proxy->m_id) : nullptr;
    return s != nullptr && s == proxy->m_pTarget ? s : nullptr;
}

