#pragma once
// Script arrays: growable vectors of values shared by reference between
// variables and copied when a holder that does not own them writes
// (copy-on-write).
//
//  A1. An array is written in place only when its owner token equals
//      g_CurrentArrayOwner or its reference count is 1; otherwise the writer's
//      variable first gets a copy owned by g_CurrentArrayOwner.
//  A2. The reference count only decides A1 and is counted only while
//      g_fCopyOnWriteEnabled is set; reaching zero frees nothing.
//  A3. The array record and its items live as long as its collector proxy
//      (GCArrayThing, object kind 5); the collector frees them together.
//  A4. Cells beyond what was written are zero bytes (the real 0).
//  A5. Growth is exact (to the written index) unless ARRAY_FLAG_GROW_HALF is
//      set, then capacity * 3 / 2 but at least the index + 1.
//  A6. The item block may hold more cells than `capacity` (so that growing
//      one element at a time is not quadratic): with ARRAY_FLAG_ROUNDED_BLOCK
//      it holds ARRAY_BlockCells(capacity) cells. Change the capacity only
//      through ARRAY_SetCapacity, which keeps this true; a block allocated
//      elsewhere must be exactly `capacity` cells with the flag clear.
#include <cstdint>

#include "runtime/script/value/value.h"

enum : uint32_t {
    ARRAY_FLAG_IMMUTABLE = 1,      // writes are refused
    ARRAY_FLAG_GROW_HALF = 2,      // growth by half (set by array pushes)
    ARRAY_FLAG_ROUNDED_BLOCK = 4,  // item block sized by ARRAY_BlockCells (A6)
};

// Cells a rounded item block holds for `capacity`: the next power of two up
// to 32 cells (512 bytes: the allocator's pools round to powers of two
// anyway), then rounded up to a multiple of half the largest power of two not
// above it (at most 50% spare, two reallocations per doubling).
inline int64_t ARRAY_BlockCells(int32_t capacity) {
    if (capacity <= 0) return 0;
    if (capacity <= 32) return int64_t(1) << (32 - __builtin_clz(uint32_t(capacity) * 2 - 1) - 1);
    const int64_t half = int64_t(1) << (31 - __builtin_clz(uint32_t(capacity)) - 1);
    return (int64_t(capacity) + half - 1) & ~(half - 1);  // half is a power of two
}

struct RefDynamicArrayOfRValue {
    GCArrayThing* m_pProxy;  // collector proxy, points back here
    RValue* m_Array;         // item block, null when capacity is 0
    int64_t m_Owner;         // owner token (opaque), 0 when not yet owned
    int32_t m_refCount;      // copy-on-write count (A2)
    uint32_t m_flags;        // ARRAY_FLAG_*
    uint32_t m_reserved;     // 0 at creation
    int32_t length;          // number of elements
    int32_t capacity;        // cells in the item block
};

// Index meaning "the variable itself, no element".
// Longest array a script may make (2 GiB of cells): writes and built-ins
// that would grow past it raise a runtime error instead of exhausting memory.
inline constexpr int64_t VX_MAX_SCRIPT_ARRAY_LENGTH = int64_t(1) << 27;

constexpr int ARRAY_INDEX_NO_INDEX = static_cast<int>(0x80000000u);
// Count meaning "to the end" for CopyRefArrayAndUnref.
constexpr int ARRAY_COUNT_ALL = 0x7FFFFFFF;

extern bool g_fCopyOnWriteEnabled;
extern int64_t g_CurrentArrayOwner;
extern VXObjectBase* g_pGetRValueContainer;  // object whose variable is read
extern VXObjectBase* g_pArraySetContainer;   // proxy of the last array handed out for writing
extern uint32_t g_flagBitPattern;            // pointer stamp for element pointers
// Live-wallpaper check of a pointer value's stamp: whether it carries the
// current stamp; the stamp moves on after every check, matched or not.
inline bool PointerStampMatches(const RValue* v) {
    const bool stamped = v->flags == (g_flagBitPattern & ~RVALUE_FLAG_OWNED);
    g_flagBitPattern = g_flagBitPattern * 1664525u + 1013904223u;
    return stamped;
}
// Out-of-range report of the last failed access; the caller builds the message.
extern bool g_fIndexOutOfRange;
extern int g_nIndexOutOfRange1;
extern int g_nIndexOutOfRange2;
extern int g_nMaxIndexRange1;
extern int g_nMaxIndexRange2;

// The collector proxy of an array (array_proxy.h): the factory makes it,
// DestroyArrayProxy releases every element and frees the items, the record
// and the proxy (what the collector does when the proxy is unreachable).
GCArrayThing* CreateArrayProxy(RefDynamicArrayOfRValue* array);
void DestroyArrayProxy(GCArrayThing* proxy);
VXObjectBase* ArrayProxyObject(GCArrayThing* proxy);
RefDynamicArrayOfRValue* ArrayFromProxy(GCArrayThing* proxy);
// Frees every array still alive at once, whoever holds it (tests, and the
// shutdown after the last collection); LiveArrayCount counts them.
void FreeAllArrays();
int LiveArrayCount();

// Sets the capacity: new cells are zero (A4), cells beyond a smaller
// capacity must already be released by the caller. Keeps A6.
void ARRAY_SetCapacity(RefDynamicArrayOfRValue* array, int32_t capacity);

// A new empty array with its proxy (count 1, no owner with copy-on-write on).
RefDynamicArrayOfRValue* ARRAY_RefAlloc();
// New array owned by `owner` with copies of `count` elements from `start`
// (ARRAY_COUNT_ALL: the whole length); drops one reference of src.
RefDynamicArrayOfRValue* CopyRefArrayAndUnref(RefDynamicArrayOfRValue* src, int64_t owner, int start, int count);

// The same copy without dropping the source's reference.
RefDynamicArrayOfRValue* CopyRefArray(RefDynamicArrayOfRValue* src, int64_t owner, int start, int count);

bool GET_RValue(RValue* dst, RValue* var, VXObjectBase* self, int index, bool forWrite = false, bool grow = true);
void SET_RValue(RValue* var, RValue* value, VXObjectBase* self, int index);
void SET_RValue_Array(RValue* var, RValue* value, VXObjectBase* self, int index);
void SET_RValue_Property(RValue* cell, RValue* value, VXObjectBase* self, int index);
void GET_RValue_Property(RValue* dst, RValue* cell, VXObjectBase* self, int index);

// Property objects (object kind 4, class "Property"): variable slot 0 holds
// the bound object (null: the accessing self), 1 the getter, 2 the setter, each
// a pointer value. The accessors have the built-in function shape.
using PropertyAccessorFunc = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
VXObjectBase* CreateProperty(VXObjectBase* bound, PropertyAccessorFunc getter, PropertyAccessorFunc setter);
// Makes `value` an object value holding a new property object (the old
// contents are not released).
void RValue_AssignProperty(RValue* value, VXObjectBase* bound, PropertyAccessorFunc getter,
                           PropertyAccessorFunc setter);

RValue* ARRAY_LVAL_RValue__Slow(RValue* var, int index);
RValue* ARRAY_RVAL_RValue__Slow(const RValue* var, int index);

// Element `index` for writing (makes, copies and grows the array as needed);
// null for a negative index, in which case nothing may be written. Inline:
// an array the current owner may write (A1) and an index within capacity.
inline RValue* ARRAY_LVAL_RValue(RValue* var, int index) {
    if ((var->kind & KIND_MASK) == VALUE_ARRAY) {
        RefDynamicArrayOfRValue* a = var->pRefArray;
        if (a != nullptr && (a->m_Owner == g_CurrentArrayOwner || !g_fCopyOnWriteEnabled) &&
            (a->m_flags & ARRAY_FLAG_IMMUTABLE) == 0 && uint32_t(index) < uint32_t(a->capacity)) {
            if (index >= a->length) a->length = index + 1;  // cells up to capacity are zero (A4)
            return &a->m_Array[index];
        }
    }
    return ARRAY_LVAL_RValue__Slow(var, index);
}

// Element `index` for reading, or null.
inline RValue* ARRAY_RVAL_RValue(const RValue* var, int index) {
    if ((var->kind & KIND_MASK) == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* a = var->pRefArray;
        if (a != nullptr && uint32_t(index) < uint32_t(a->length)) return &a->m_Array[index];
    }
    return ARRAY_RVAL_RValue__Slow(var, index);
}
