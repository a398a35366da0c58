#pragma once
// What each kind of object holds, walked without the collector's own
// marking: the independent census of the collector tests and the reference
// walk of the collector benchmark.
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/object/weak_ref.h"

// Calls push(obj) for every object `o` holds (null ones included): its
// prototype, the objects of its variables, the weak references pointing at
// it, and by kind array elements, what a method value holds, or the objects
// of the global object container.
template <typename Push>
void ForEachHeldObject(VXObjectBase* o, Push&& push) {
    auto pushValue = [&](const RValue* v) {
        const uint32_t kind = v->kind & KIND_MASK;
        if (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) push(v->pObj);
        if (kind == VALUE_ARRAY && v->pRefArray != nullptr) push(ArrayProxyObject(v->pRefArray->m_pProxy));
    };
    push(o->m_pPrototype);
    if (o->m_vxvarsMap != nullptr) o->m_vxvarsMap->ForEach([&](int, RValue* cell) { pushValue(cell); });
    for (uint32_t i = 0; i < o->m_numWeakRefs; ++i) push(o->m_pWeakRefs[i]);
    if (o->m_kind == OBJECT_KIND_ARRAY) {
        RefDynamicArrayOfRValue* a = static_cast<GCArrayThing*>(o)->m_pArray;
        for (int32_t i = 0; i < a->length; ++i) pushValue(&a->m_Array[i]);
    } else if (o->m_kind == OBJECT_KIND_SCRIPTREF) {
        auto* m = static_cast<CScriptRef*>(o);
        pushValue(&m->m_callValue);
        pushValue(&m->m_boundSelf);
        push(m->m_pStatic);
    } else if (o == g_pGCObjectContainer) {
        for (auto& e : *g_pGCObjectContainer->m_pObjects) push(e.k);
    }
}
