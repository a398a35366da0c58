// The collector proxy of a script array.
#include "runtime/script/gc/array_proxy.h"

#include "runtime/core/memory_manager.h"
#include "runtime/script/gc/gc.h"

// Ties script arrays to the collector: a proxy is a collected object that owns one array, its item
// block and its elements' references. Marking reports the elements, and ThreadFree releases a dead
// array either at once or through a batch that takes over the last step. The destructor frees
// whatever storage is left. Walks over all arrays scan the shared slot table for objects of the
// array kind, and the small accessors at the end give other code the array's count, owner and
// items.
GCArrayThing::GCArrayThing(RefDynamicArrayOfRValue* array) : VXObjectBase(0, int(VALUE_UNSET)), m_pArray(array) {
    m_kind = OBJECT_KIND_ARRAY;
    RegisterNew();
}

GCArrayThing::~GCArrayThing() {
    // After ThreadFree the length is 0, so the loop does nothing and just the two blocks are
    // freed. The item block goes first, as its address is stored in the array's header.
    if (RefDynamicArrayOfRValue* a = m_pArray) {
        // Plain values hold nothing: their cells, freed next, are not rewritten.
        for (int32_t i = 0; i < a->length; ++i)
            if (KIND_IS_MANAGED_OR_PTR(a->m_Array[i].kind)) FREE_RValue(&a->m_Array[i]);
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
            // With a batch, values that must be released on the main thread are handed over; the
            // rest are released here.
            if (batch != nullptr && GCNeedsMainThreadRelease(e)) {
                // The cell lives in the item block: it is not returned.
                batch->AddRValToDecRef(e, false);
            } else {
                FREE_RValue(e);
            }
        }
        // The destructor runs later over the same array; a zero length keeps it from releasing the
        // elements a second time.
        a->length = 0;
    }
    // Without a batch the proxy is gone after this, so nothing may touch its members.
    if (batch == nullptr)
        delete this;
    else
        batch->AddArrayToFree(this);
}

bool GCArrayThing::Mark4GC(uint32_t* bits, int count) {
    // A false from the base is passed on and the elements are not reported.
    if (!VXObjectBase::Mark4GC(bits, count)) return false;
    if (RefDynamicArrayOfRValue* a = m_pArray)
        for (int32_t i = 0; i < a->length; ++i) AddGCRefRValue(&a->m_Array[i], this);
    return true;
}

// Goes one level down: objects held by the elements are marked themselves, without a descent into
// their contents from here. Elements that refer to no object are skipped.
void GCArrayThing::MarkOnlyChildren4GC(uint32_t* bits, int count) {
    VXObjectBase::MarkOnlyChildren4GC(bits, count);
    if (RefDynamicArrayOfRValue* a = m_pArray)
        for (int32_t i = 0; i < a->length; ++i)
            if (VXObjectBase* obj = GCObjectOfValue(&a->m_Array[i])) obj->MarkThisOnly4GC(bits, count);
}

// ---------------------------------------------------------------------------
// Factory used by the array code
// ---------------------------------------------------------------------------

GCArrayThing* CreateArrayProxy(RefDynamicArrayOfRValue* array) { return new GCArrayThing(array); }

void DestroyArrayProxy(GCArrayThing* proxy) { delete proxy; }

VXObjectBase* ArrayProxyObject(GCArrayThing* proxy) { return proxy; }

RefDynamicArrayOfRValue* ArrayFromProxy(GCArrayThing* proxy) { return proxy != nullptr ? proxy->m_pArray : nullptr; }

namespace {

template <typename Fn>
void ForEachLiveProxy(Fn fn) {
    // The callback may delete the object it is given, since its slot is not read again.
    const int capacity = g_slotObjects.Capacity();
    for (int slot = 0; slot < capacity; ++slot) {
        VXObjectBase* obj = g_slotObjects.Get(slot);
        if (obj != nullptr && obj->m_kind == OBJECT_KIND_ARRAY) fn(static_cast<GCArrayThing*>(obj));
    }
}

}  // namespace

void FreeAllArrays() {
    // Every array dies together: elements that are arrays need no count
    // change (their target may already be gone); everything else is released
    // first, then the storage is freed.
    ForEachLiveProxy([](GCArrayThing* p) {
        // First of two passes, with every proxy still alive. If array A holds array B, A's cell is
        // made undefined without touching B's count, so deleting A later never reaches B.
        RefDynamicArrayOfRValue* a = p->m_pArray;
        if (a == nullptr) return;
        for (int32_t i = 0; i < a->length; ++i) {
            RValue* e = &a->m_Array[i];
            // Compares just the low five bits, so higher bits set in the kind do not hide an
            // array.
            if ((e->kind & 0x1F) != VALUE_ARRAY) FREE_RValue(e);
            SetUndefined(e);
        }
    });
    ForEachLiveProxy([](GCArrayThing* p) { delete p; });
}

// Walks the whole slot table on each call; no running count is kept.
int LiveArrayCount() {
    int n = 0;
    ForEachLiveProxy([&n](GCArrayThing*) { ++n; });
    return n;
}

// ---------------------------------------------------------------------------
// Array accessors for other subsystems
// ---------------------------------------------------------------------------

int Array_GetRef(RefDynamicArrayOfRValue* array) { return array->m_refCount; }

// With copy-on-write off the count stays as it is and is just returned.
int Array_IncRef(RefDynamicArrayOfRValue* array) {
    return g_fCopyOnWriteEnabled ? ++array->m_refCount : array->m_refCount;
}

// Reaching zero frees nothing here; the caller has to act on the returned count.
int Array_DecRef(RefDynamicArrayOfRValue* array) {
    return g_fCopyOnWriteEnabled ? --array->m_refCount : array->m_refCount;
}

// The first owner stays: an array with owner 0 takes the current one, say 42, and a later call
// under 77 leaves 42.
void Array_SetOwner(RefDynamicArrayOfRValue* array) {
    if (g_fCopyOnWriteEnabled && array->m_Owner == 0) array->m_Owner = g_CurrentArrayOwner;
}

int64_t Array_GetOwner(RefDynamicArrayOfRValue* array) { return array->m_Owner; }

int Array_GetLength(RefDynamicArrayOfRValue* array) { return array->length; }

// The index is not checked: the caller keeps 0 <= i < length. The pointer leads into the item
// block and is good just as long as that block stays in place.
RValue* Array_GetEntry(RefDynamicArrayOfRValue* array, int i) { return &array->m_Array[i]; }
