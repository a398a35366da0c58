// Script arrays: creation, copy-on-write (A1 of array.h), growth (A5) and the
// variable and element access routines.
#include "runtime/script/value/array.h"

#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/struct_model.h"

bool g_fCopyOnWriteEnabled = true;
int64_t g_CurrentArrayOwner = 0;
VXObjectBase* g_pGetRValueContainer = nullptr;
VXObjectBase* g_pArraySetContainer = nullptr;
uint32_t g_flagBitPattern = 0;
bool g_fIndexOutOfRange = false;
int g_nIndexOutOfRange1 = 0;
int g_nIndexOutOfRange2 = 0;
int g_nMaxIndexRange1 = 0;
int g_nMaxIndexRange2 = 0;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

namespace {

inline bool IsPropertyObject(const RValue* v) {
    return (v->kind & KIND_MASK) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

inline VXObjectBase* ProxyOf(RefDynamicArrayOfRValue* a) { return a->m_pProxy; }

inline VXObjectBase* TopOrGlobal() {
    VXObjectBase* top = GetContextStackTop();
    return top != nullptr ? top : g_pGlobal;
}

inline VXObjectBase* ReadContainerOrGlobal() {
    return g_pGetRValueContainer != nullptr ? g_pGetRValueContainer : g_pGlobal;
}

void ReportOutOfRange(int index, int length) {
    g_fIndexOutOfRange = true;
    g_nIndexOutOfRange1 = index;
    g_nIndexOutOfRange2 = 0;
    g_nMaxIndexRange1 = length;
    g_nMaxIndexRange2 = -1;
}

inline void SetOwnerIfNone(RefDynamicArrayOfRValue* a) {
    if (g_fCopyOnWriteEnabled && a->m_Owner == 0) a->m_Owner = g_CurrentArrayOwner;
}

inline void ResizeItems(RefDynamicArrayOfRValue* a, int32_t capacity) { ARRAY_SetCapacity(a, capacity); }

inline void SetZero(RValue* cell) {
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = VALUE_REAL;
}

// Capacity after a write at index >= capacity (A5).
inline int64_t GrownCapacity(const RefDynamicArrayOfRValue* a, int index) {
    int64_t capacity = (a->m_flags & ARRAY_FLAG_GROW_HALF) != 0 ? int64_t(a->capacity) * 3 / 2 : 0;
    if (capacity < int64_t(index) + 1) capacity = int64_t(index) + 1;
    if (capacity > 0x7FFFFFFF) capacity = 0x7FFFFFFF;
    return capacity;
}

// Growth for a write at index >= length when the item block already holds
// the cells (A6): only length, capacity and the zeroing of new cells (A4).
// False, with nothing changed, when the block must be reallocated.
inline bool GrowWithinBlock(RefDynamicArrayOfRValue* a, int index) {
    if (index < a->capacity) {
        a->length = index + 1;  // cells up to capacity are zero (A4)
        return true;
    }
    if ((a->m_flags & ARRAY_FLAG_ROUNDED_BLOCK) == 0 || a->m_Array == nullptr) return false;
    const int64_t capacity = GrownCapacity(a, index);
    if (capacity > ARRAY_BlockCells(a->capacity)) return false;
    for (int64_t i = a->capacity; i < capacity; ++i) SetZero(&a->m_Array[i]);
    a->capacity = int32_t(capacity);
    a->length = index + 1;
    return true;
}

// Growth for a write at index >= length (A5). index is at most INT32_MAX - 1.
void Grow(RefDynamicArrayOfRValue* a, int index) {
    if (GrowWithinBlock(a, index)) return;
    a->length = index + 1;
    ResizeItems(a, int32_t(GrownCapacity(a, index)));
}

// Makes `var` hold a new empty array owned by the current owner, reported to
// the barrier with `container`. The old contents are released.
RefDynamicArrayOfRValue* MakeNewArray(RValue* var, VXObjectBase* container) {
    FREE_RValue(var);
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    a->m_Owner = g_CurrentArrayOwner;
    var->pRefArray = a;
    var->kind = VALUE_ARRAY;
    DeterminePotentialRoot(container, ProxyOf(a));
    return a;
}

// The copy-on-write rule (A1) before a write through `var`.
RefDynamicArrayOfRValue* MakeWritable(RValue* var) {
    RefDynamicArrayOfRValue* a = var->pRefArray;
    if (!g_fCopyOnWriteEnabled) return a;
    if (a->m_Owner != g_CurrentArrayOwner && a->m_refCount != 1) {
        a = CopyRefArrayAndUnref(a, g_CurrentArrayOwner, 0, ARRAY_COUNT_ALL);
        var->pRefArray = a;
        DeterminePotentialRoot(TopOrGlobal(), ProxyOf(a));
    }
    if (a->m_Owner == 0) a->m_Owner = g_CurrentArrayOwner;
    return a;
}

// Largest index a write may grow to.
constexpr int kMaxIndex = int(VX_MAX_SCRIPT_ARRAY_LENGTH - 1);

}  // namespace

// ---------------------------------------------------------------------------
// Creation and copies
// ---------------------------------------------------------------------------

void ARRAY_SetCapacity(RefDynamicArrayOfRValue* a, int32_t capacity) {
    if (capacity < 0) capacity = 0;
    const int64_t held = (a->m_flags & ARRAY_FLAG_ROUNDED_BLOCK) != 0 ? ARRAY_BlockCells(a->capacity) : a->capacity;
    const int64_t wanted = ARRAY_BlockCells(capacity);
    if (a->m_Array == nullptr || wanted != held) {
        a->m_Array = static_cast<RValue*>(KV_REALLOC(a->m_Array, sizeof(RValue) * size_t(wanted)));
        a->m_flags |= ARRAY_FLAG_ROUNDED_BLOCK;
        if (a->m_Array == nullptr) {  // capacity 0 frees the block
            a->m_flags &= ~ARRAY_FLAG_ROUNDED_BLOCK;
            a->capacity = 0;
            return;
        }
    }
    if (capacity > a->capacity)
        std::memset(static_cast<void*>(a->m_Array + a->capacity), 0, sizeof(RValue) * size_t(capacity - a->capacity));
    a->capacity = capacity;
}

RefDynamicArrayOfRValue* ARRAY_RefAlloc() {
    auto* a = static_cast<RefDynamicArrayOfRValue*>(KV_ALLOC(sizeof(RefDynamicArrayOfRValue)));
    std::memset(static_cast<void*>(a), 0, sizeof(*a));
    a->m_pProxy = CreateArrayProxy(a);
    if (g_fCopyOnWriteEnabled) a->m_refCount = 1;
    return a;
}

RefDynamicArrayOfRValue* CopyRefArray(RefDynamicArrayOfRValue* src, int64_t owner, int start, int count) {
    if (src == nullptr) return nullptr;
    // Only elements that exist are copied.
    if (start < 0) start = 0;
    if (start > src->length) start = src->length;
    if (count == ARRAY_COUNT_ALL || count > src->length - start) count = src->length - start;
    if (count < 0) count = 0;

    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    a->m_Owner = owner;
    if (count >= 1) {
        a->m_Array = static_cast<RValue*>(KV_ALLOC(sizeof(RValue) * size_t(count)));
        a->length = count;
        a->capacity = count;
        PushContextStack(ProxyOf(a));
        for (int i = 0; i < count; ++i) COPY_RValue(&a->m_Array[i], &src->m_Array[start + i]);
        PopContextStack(1);
    }
    return a;
}

RefDynamicArrayOfRValue* CopyRefArrayAndUnref(RefDynamicArrayOfRValue* src, int64_t owner, int start, int count) {
    if (src == nullptr) return nullptr;
    RefDynamicArrayOfRValue* a = CopyRefArray(src, owner, start, count);
    if (g_fCopyOnWriteEnabled) --src->m_refCount;
    return a;
}

// ---------------------------------------------------------------------------
// Writes
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Property objects
// ---------------------------------------------------------------------------

namespace {

enum { kPropertyBound = 0, kPropertyGetter = 1, kPropertySetter = 2 };

void* PropertySlot(VXObjectBase* property, int slot) {
    const RValue* cell = property->InternalReadVXVar(slot);
    return cell != nullptr && (cell->kind & KIND_MASK) == VALUE_PTR ? cell->ptr : nullptr;
}

void SetPropertySlot(VXObjectBase* property, int slot, void* p) {
    RValue* cell = property->InternalGetVXVar(slot);
    cell->ptr = p;
    cell->flags = 0;
    cell->kind = VALUE_PTR;
}

PropertyAccessorFunc AccessorOf(VXObjectBase* property, int slot) {
    return reinterpret_cast<PropertyAccessorFunc>(PropertySlot(property, slot));
}

// The object a property acts on: its bound object, else the accessing self.
VXObjectBase* PropertyTarget(VXObjectBase* property, VXObjectBase* self) {
    auto* bound = static_cast<VXObjectBase*>(PropertySlot(property, kPropertyBound));
    return bound != nullptr ? bound : self;
}

// The getter or setter of a property and the object it acts on; null (after
// the runtime error) when the accessor or the target is missing.
PropertyAccessorFunc ResolveAccessor(VXObjectBase* property, int slot, VXObjectBase* self, const char* missingMessage,
                                     VXObjectBase** target) {
    PropertyAccessorFunc fn = AccessorOf(property, slot);
    if (fn == nullptr) {
        VXError("%s", missingMessage);
        return nullptr;
    }
    *target = PropertyTarget(property, self);
    if (*target == nullptr) {
        VXError("Dynamically bound property called with NULL self");
        return nullptr;
    }
    return fn;
}

// Instances are objects at offset 0 of their own class.
inline CInstance* AsInstance(VXObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }

}  // namespace

VXObjectBase* CreateProperty(VXObjectBase* bound, PropertyAccessorFunc getter, PropertyAccessorFunc setter) {
    VXObjectBase* property = VXObjectBase::Alloc(3, int(VALUE_UNSET), OBJECT_KIND_PROPERTY);
    // A plain object of its own class: the standard prototype and hooks.
    if (g_VXJSStandardBuiltInObjectPrototype == nullptr) Create_StandardBuiltInObjectPrototype();
    property->m_pPrototype = g_VXJSStandardBuiltInObjectPrototype;
    DeterminePotentialRoot(property, g_VXJSStandardBuiltInObjectPrototype);
    property->m_pClass = "Property";
    property->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    property->m_getOwnProperty = JS_DefaultGetOwnProperty;
    property->m_deleteProperty = JS_DeleteProperty;
    property->m_defineOwnProperty = JS_DefineOwnProperty_Internal;
    SetPropertySlot(property, kPropertyBound, bound);
    SetPropertySlot(property, kPropertyGetter, reinterpret_cast<void*>(getter));
    SetPropertySlot(property, kPropertySetter, reinterpret_cast<void*>(setter));
    return property;
}

void RValue_AssignProperty(RValue* value, VXObjectBase* bound, PropertyAccessorFunc getter,
                           PropertyAccessorFunc setter) {
    value->pObj = CreateProperty(bound, getter, setter);
    value->flags = 0;
    value->kind = VALUE_OBJECT;
}

void SET_RValue_Property(RValue* cell, RValue* value, VXObjectBase* self, int index) {
    if (!IsPropertyObject(cell)) {
        if (cell != value) COPY_RValue(cell, value);
        return;
    }
    VXObjectBase* target = nullptr;
    PropertyAccessorFunc setter = ResolveAccessor(cell->pObj, kPropertySetter, self, "Unable to set property", &target);
    if (setter == nullptr) return;
    RValue result = {{0.0}, 0, VALUE_REAL};
    RValue args[2] = {*value, Int64RValue(index)};
    setter(result, AsInstance(target), AsInstance(target), 1, args);
    FREE_RValue(&result);
}

void GET_RValue_Property(RValue* dst, RValue* cell, VXObjectBase* self, int index) {
    if (!IsPropertyObject(cell)) {
        COPY_RValue(dst, cell);
        return;
    }
    VXObjectBase* target = nullptr;
    PropertyAccessorFunc getter = ResolveAccessor(cell->pObj, kPropertyGetter, self, "Unable to get property", &target);
    if (getter == nullptr) return;
    if (target->m_kind == OBJECT_KIND_OBJECT) return;  // built-in prototypes run no getter
    RValue arg = Int64RValue(index);
    getter(*dst, AsInstance(target), AsInstance(target), 1, &arg);
    const uint32_t kind = dst->kind & KIND_MASK;
    if (kind == VALUE_ARRAY && dst->pRefArray != nullptr)
        DeterminePotentialRoot(GetContextStackTop(), dst->pRefArray->m_pProxy);
    else if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && dst->pObj != nullptr)
        DeterminePotentialRoot(GetContextStackTop(), dst->pObj);
}

void SET_RValue_Array(RValue* var, RValue* value, VXObjectBase* self, int index) {
    RefDynamicArrayOfRValue* a = var->pRefArray;
    if ((a->m_flags & ARRAY_FLAG_IMMUTABLE) != 0) {
        VXError("Unable to write to immutable array");
        return;
    }
    if (index > kMaxIndex) {
        ReportOutOfRange(index, a->length);
        return;
    }
    if (index >= a->length) {
        RValue* const oldItems = a->m_Array;
        const int32_t oldCapacity = a->capacity;
        const uintptr_t at = reinterpret_cast<uintptr_t>(value);
        const uintptr_t lo = reinterpret_cast<uintptr_t>(oldItems);
        const bool inside = oldItems != nullptr && at >= lo && at < lo + sizeof(RValue) * size_t(oldCapacity);
        Grow(a, index);
        if (inside && a->m_Array != oldItems) value = a->m_Array + (at - lo) / sizeof(RValue);
    }
    if (index < 0) {
        ReportOutOfRange(index, a->length);
        return;
    }
    RValue* cell = &a->m_Array[index];
    // Only arrays and objects reach the write barrier, which needs the
    // container; other plain stores skip the context stack.
    if (!IsPropertyObject(cell) && ((1u << (value->kind & 0x1F)) & ((1u << VALUE_ARRAY) | (1u << VALUE_OBJECT))) == 0) {
        if (cell != value) COPY_RValue(cell, value);
        return;
    }
    PushContextStack(ProxyOf(a));
    SET_RValue_Property(cell, value, self, index);
    PopContextStack(1);
}

namespace {

// Every write SET_RValue's fast path leaves: properties, copy-on-write, the
// barrier, reallocation, errors.
__attribute__((noinline)) void SetRValueGeneral(RValue* var, RValue* value, VXObjectBase* self, int index);

}  // namespace

void SET_RValue(RValue* var, RValue* value, VXObjectBase* self, int index) {
    // Fast path: a value that is neither an array nor an object (no barrier,
    // no context stack) into an array the current owner may write as it is
    // (A1), at a cell its item block already holds. It changes nothing before
    // it returns unless it completes the write; all else takes the full path.
    if (KindOf(var) == VALUE_ARRAY && index >= 0 &&
        ((1u << (value->kind & 0x1F)) & ((1u << VALUE_ARRAY) | (1u << VALUE_OBJECT))) == 0) {
        RefDynamicArrayOfRValue* a = var->pRefArray;
        if (a != nullptr && (a->m_Owner == g_CurrentArrayOwner || !g_fCopyOnWriteEnabled) &&
            (a->m_flags & ARRAY_FLAG_IMMUTABLE) == 0) {
            if (index < a->length) {
                RValue* cell = &a->m_Array[index];
                if (!IsPropertyObject(cell)) {
                    COPY_RValue(cell, value);
                    return;
                }
            } else if (index <= kMaxIndex && GrowWithinBlock(a, index)) {
                COPY_RValue(&a->m_Array[index], value);  // a new cell: zero, never a property
                return;
            }
        }
    }
    SetRValueGeneral(var, value, self, index);
}

namespace {

void SetRValueGeneral(RValue* var, RValue* value, VXObjectBase* self, int index) {
    const uint32_t kind = KindOf(var);
    if (index == ARRAY_INDEX_NO_INDEX && kind != VALUE_ARRAY) {
        SET_RValue_Property(var, value, self, index);
        return;
    }
    if (kind == VALUE_OBJECT && IsPropertyObject(var)) {
        SET_RValue_Property(var, value, self, index);
        return;
    }
    if (kind == VALUE_ARRAY && index == ARRAY_INDEX_NO_INDEX) {
        COPY_RValue(var, value);
        return;
    }
    if (kind == VALUE_ARRAY && var->pRefArray != nullptr) {
        MakeWritable(var);
        SET_RValue_Array(var, value, self, index);
        return;
    }
    // The variable becomes a new array. A value that is the variable itself
    // is kept alive across the release.
    RValue keep;
    keep.kind = VALUE_UNDEFINED;
    if (value == var) {
        COPY_RValue_nodest(&keep, value);
        value = &keep;
    }
    MakeNewArray(var, GetContextStackTop());
    SET_RValue_Array(var, value, self, index);
    if (value == &keep) FREE_RValue(&keep);
}

}  // namespace

RValue* ARRAY_LVAL_RValue__Slow(RValue* var, int index) {
    RefDynamicArrayOfRValue* a;
    if (KindOf(var) != VALUE_ARRAY || var->pRefArray == nullptr)
        a = MakeNewArray(var, TopOrGlobal());
    else
        a = MakeWritable(var);
    if ((a->m_flags & ARRAY_FLAG_IMMUTABLE) != 0) {
        VXError("Unable to write to immutable array");
        return nullptr;
    }
    if (index < 0 || index > kMaxIndex) return nullptr;
    if (index >= a->length) Grow(a, index);
    return &a->m_Array[index];
}

// ---------------------------------------------------------------------------
// Reads
// ---------------------------------------------------------------------------

bool GET_RValue(RValue* dst, RValue* var, VXObjectBase* self, int index, bool forWrite, bool grow) {
    const uint32_t kind = KindOf(var);
    if (index == ARRAY_INDEX_NO_INDEX) {
        if (kind == VALUE_OBJECT && IsPropertyObject(var)) {
            GET_RValue_Property(dst, var, self, index);
        } else {
            if (kind == VALUE_ARRAY && var->pRefArray != nullptr) SetOwnerIfNone(var->pRefArray);
            COPY_RValue(dst, var);
        }
        return true;
    }
    if (kind != VALUE_ARRAY) {
        if (!forWrite) {
            if (kind == VALUE_OBJECT && IsPropertyObject(var)) {
                GET_RValue_Property(dst, var, self, index);
            } else {
                VXError("trying to index a variable which is not an array");
                COPY_RValue(dst, var);
            }
            return true;
        }
        MakeNewArray(var, ReadContainerOrGlobal());
    }

    RefDynamicArrayOfRValue* a = var->pRefArray;
    if (a != nullptr) SetOwnerIfNone(a);
    if (index >= 0 && a != nullptr && forWrite && grow) {
        // Copy before growing, so a shared array never changes under its
        // other holders.
        if (g_fCopyOnWriteEnabled && a->m_Owner != g_CurrentArrayOwner) {
            a = CopyRefArrayAndUnref(a, g_CurrentArrayOwner, 0, ARRAY_COUNT_ALL);
            var->pRefArray = a;
            DeterminePotentialRoot(ReadContainerOrGlobal(), ProxyOf(a));
        }
        if (index >= a->length && index <= kMaxIndex) {
            a->length = index + 1;
            if (a->capacity < a->length) ResizeItems(a, a->length);
        }
    }

    if (a != nullptr && index >= 0 && index < a->length && a->m_Array != nullptr) {
        RValue* element = &a->m_Array[index];
        if (!forWrite) {
            GET_RValue_Property(dst, element, self, index);
            g_pArraySetContainer = nullptr;
            return true;
        }
        if (KindOf(element) != VALUE_ARRAY) MakeNewArray(element, ProxyOf(a));
        FREE_RValue(dst);
        dst->ptr = element;
        dst->kind = VALUE_PTR;
        // The stamp never carries the owned-pointer flag: this pointer owns nothing.
        dst->flags = g_flagBitPattern & ~RVALUE_FLAG_OWNED;
        g_pArraySetContainer = ProxyOf(a);
        return true;
    }

    ReportOutOfRange(index, a != nullptr ? a->length : 0);
    FREE_RValue(dst);
    dst->val = 0.0;
    dst->kind = VALUE_REAL;
    return false;
}

RValue* ARRAY_RVAL_RValue__Slow(const RValue* var, int index) {
    if (KindOf(var) == VALUE_UNSET) {
        VXError("ARRAY argument is unset");
        return nullptr;
    }
    if (KindOf(var) != VALUE_ARRAY || var->pRefArray == nullptr) return nullptr;
    const RefDynamicArrayOfRValue* a = var->pRefArray;
    if (index < 0 || index >= a->length) return nullptr;
    return &a->m_Array[index];
}
