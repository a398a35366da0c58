// The collector proxy of a script array.
#include "runtime/script/array_proxy.h"

#include "runtime/core/memory_manager.h"
#include "runtime/script/gc_standin.h"

GCArrayThing::GCArrayThing(RefDynamicArrayOfRValue* array)
    : VXObjectBase(0, int(VALUE_UNSET)), m_pArray(array) {
    m_kind = OBJECT_KIND_ARRAY;
    RegisterNew();
}

GCArrayThing::~GCArrayThing() {
    if (RefDynamicArrayOfRValue* a = m_pArray) {
        for (int32_t i = 0; i < a->length; ++i) FREE_RValue(&a->m_Array[i]);
        KV_FREE(a->m_Array);
        KV_FREE(a);
        m_pArray = nullptr;
    }
}

void GCArrayThing::ThreadFree(bool keepMap, GCContext* batch) {
    FreeVars(this, keepMap, batch);
    if (RefDynamicArrayOfRValue* a = m_pArray) {
        for (int32_t i = 0; i < a->length; ++i) {
            RValue* e = &a->m_Array[i];
            const uint32_t kind = e->kind & KIND_MASK;
            if (batch != nullptr && (kind == VALUE_STRING || kind == VALUE_ARRAY)) {
                // The cell lives in the item block: it is not returned.
                batch->AddRValToDecRef(e, false);
            } else {
                FREE_RValue(e);
            }
        }
        a->length = 0;
    }
    if (batch == nullptr)
        delete this;
    else
        batch->AddArrayToFree(this);
}

// ---------------------------------------------------------------------------
// Factory used by the array code
// ---------------------------------------------------------------------------

GCArrayThing* CreateArrayProxy(RefDynamicArrayOfRValue* array) { return new GCArrayThing(array); }

void DestroyArrayProxy(GCArrayThing* proxy) { delete proxy; }

VXObjectBase* ArrayProxyObject(GCArrayThing* proxy) { return proxy; }

RefDynamicArrayOfRValue* ArrayFromProxy(GCArrayThing* proxy) {
    return proxy != nullptr ? proxy->m_pArray : nullptr;
}

namespace {

template <typename Fn> void ForEachLiveProxy(Fn fn) {
    const int capacity = g_slotObjects.Capacity();
    for (int slot = 0; slot < capacity; ++slot) {
        VXObjectBase* obj = g_slotObjects.Get(slot);
        if (obj != nullptr && obj->m_kind == OBJECT_KIND_ARRAY) fn(static_cast<GCArrayThing*>(obj));
    }
}

}  // namespace

void FreeAllArraysStandIn() {
    // Every array dies together: elements that are arrays need no count
    // change (their target may already be gone); everything else is released
    // first, then the storage is freed.
    ForEachLiveProxy([](GCArrayThing* p) {
        RefDynamicArrayOfRValue* a = p->m_pArray;
        if (a == nullptr) return;
        for (int32_t i = 0; i < a->length; ++i) {
            RValue* e = &a->m_Array[i];
            if ((e->kind & 0x1F) != VALUE_ARRAY) FREE_RValue(e);
            SetUndefined(e);
        }
    });
    ForEachLiveProxy([](GCArrayThing* p) { delete p; });
}

int LiveArrayCountStandIn() {
    int n = 0;
    ForEachLiveProxy([&n](GCArrayThing*) { ++n; });
    return n;
}
