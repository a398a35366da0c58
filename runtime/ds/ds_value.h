#pragma once
// What the six script data structures (list, map, grid, stack, queue,
// priority queue) share: how a stored value is copied, compared, released
// and handed out; the nesting marks; the cell arithmetic of grids; the
// collector proxy that keeps arrays and objects held by a structure alive.
//
// Rules (the structure files refer to these by number):
//  D1. Every element, key, value, cell and priority is a whole RValue held by
//      value in the structure's own storage. A store copies with the value
//      copy (COPY_RValue: old contents released first); a removal releases
//      and leaves the slot undefined.
//  D2. Nesting marks: in a list or map a stored value may carry DS_MARK_MAP
//      (bit 31: the number is the index of a nested map) or DS_MARK_LIST
//      (bit 30: a nested list). Readers mask the kind with KIND_MASK. Every
//      value handed out of a structure has the top eight bits of its kind
//      word cleared (DS_CopyOut). Marks are honoured only when a list or map
//      is cleared or destroyed: the marked structure is destroyed with it
//      (the cascade of ds_handles.h).
//  D3. Arrays (2), objects (6) and accessors (11) are collectable. Storing
//      one into a structure without a proxy creates the proxy first
//      (DS_EnsureProxy); stores are bracketed by the write barrier with the
//      proxy as the container (DS_WriteBarrier). Clearing or destroying a
//      structure detaches the proxy; the next collectable store makes a new
//      one.
//  D4. Every search, sort and extreme compares with DS_Compare:
//      VXCompareVal(a, b, theprec, false), never raising. 0 is equal.
//  D5. Counts that come from outside (script arguments, text forms) are
//      checked against DS_MAX_ELEMENTS before storage is allocated, so a bad
//      number is a script error instead of a failed allocation that ends the
//      process.
#include <cstdint>
#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/value.h"

class CGCGeneration;

// ---------------------------------------------------------------------------
// Kinds, tags and marks
// ---------------------------------------------------------------------------

// Structure kinds as the collector proxy and ds_exists number them.
enum eDsType : int {
    DS_TYPE_DETACHED = -1,
    DS_TYPE_MAP = 1,
    DS_TYPE_LIST = 2,
    DS_TYPE_STACK = 3,
    DS_TYPE_QUEUE = 4,
    DS_TYPE_GRID = 5,
    DS_TYPE_PRIORITY = 6,
};

// Typed-reference tags of the handles (high 32 bits of the payload).
inline constexpr uint32_t DS_TAG_LIST = 0x2000001;
inline constexpr uint32_t DS_TAG_MAP = 0x2000002;
inline constexpr uint32_t DS_TAG_GRID = 0x2000004;
inline constexpr uint32_t DS_TAG_QUEUE = 0x2000008;
inline constexpr uint32_t DS_TAG_STACK = 0x2000010;
inline constexpr uint32_t DS_TAG_PRIORITY = 0x2000020;

// Nesting marks (D2).
inline constexpr uint32_t DS_MARK_MAP = 0x80000000u;
inline constexpr uint32_t DS_MARK_LIST = 0x40000000u;
inline constexpr uint32_t DS_MARK_ANY = DS_MARK_MAP | DS_MARK_LIST;
// Bits cleared from every value handed out, and before a mark is set by the
// map's add/replace list and map forms (bits 28-31).
inline constexpr uint32_t DS_HANDOUT_MASK = 0x00FFFFFFu;
inline constexpr uint32_t DS_MARK_SET_CLEAR = 0x0FFFFFFFu;

// Most elements a structure may be asked to hold (D5): 2 GiB of cells.
inline constexpr int32_t DS_MAX_ELEMENTS = int32_t(1) << 27;
inline bool DS_CountFits(int64_t n) { return n >= 0 && n <= DS_MAX_ELEMENTS; }

// A handle value: kind 15, tag in the high half, index in the low half.
inline void DS_SetHandle(RValue* v, uint32_t tag, int32_t index) {
    v->v64 = int64_t((uint64_t(tag) << 32) | uint32_t(index));
    v->flags = 0;
    v->kind = VALUE_REF;
}

// ---------------------------------------------------------------------------
// Stored values (D1, D2, D4)
// ---------------------------------------------------------------------------

inline bool DS_IsCollectable(const RValue* v) {
    const uint32_t k = v->kind & KIND_MASK;
    return k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR;
}

// D4.
inline int DS_Compare(const RValue& a, const RValue& b) { return VXCompareVal(a, b, theprec, false); }

// The store of D1: releases dst, copies src (kind word and marks included).
inline void DS_Assign(RValue* dst, const RValue* src) { COPY_RValue(dst, src); }

// The copy handed out (D2): a copy with the top eight bits of the kind word
// cleared. dst is released first.
inline void DS_CopyOut(RValue* dst, const RValue* stored) {
    COPY_RValue(dst, stored);
    dst->kind &= DS_HANDOUT_MASK;
}

// Writes the real 0 (kind 0, payload 0) into a slot without releasing it.
inline void DS_SetRealZero(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_REAL;
}

// Stable bottom-up merge sort of `count` trivially copyable items (values
// as raw bytes, row numbers ...): before(b, a) says b must come first. Every
// index stays inside its run whatever `before` answers, so a comparison that
// is not a strict weak order (NaN, mixed kinds, precision) cannot lead
// outside the array; items that never come "before" each other keep their
// order.
template <class T, class Before>
void DS_StableMergeSort(T* items, int32_t count, Before before) {
    if (count < 2) return;
    T* scratch = static_cast<T*>(KV_ALLOC_NOCLEAR(sizeof(T) * size_t(count)));
    T* from = items;
    T* to = scratch;
    for (int64_t width = 1; width < count; width *= 2) {
        for (int64_t lo = 0; lo < count; lo += 2 * width) {
            const int64_t mid = lo + width < count ? lo + width : count;
            const int64_t hi = lo + 2 * width < count ? lo + 2 * width : count;
            int64_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) to[k++] = before(from[j], from[i]) ? from[j++] : from[i++];
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        T* t = from;
        from = to;
        to = t;
    }
    if (from != items) std::memcpy(static_cast<void*>(items), from, sizeof(T) * size_t(count));
    KV_FREE(scratch);
}

// The integer a marked value names, read without raising (reals, integers,
// bools and references by value; strings when they parse as an integer);
// false when it names nothing.
bool DS_MarkedIndex(const RValue* v, int32_t* index);

// Grid cell arithmetic: 1 set, 2 add, 3 multiply; other codes do nothing.
// Add joins two strings (at most 1023 bytes kept); a string target, an
// object on either side or a string operand make add a set; otherwise both
// sides are taken as doubles. Multiply leaves a string on either side alone.
// Numeric conversions raise what REAL_RValue_Ex raises.
void DoOperation(int op, RValue* target, const RValue* operand);

// ---------------------------------------------------------------------------
// Collector proxy (D3)
// ---------------------------------------------------------------------------

// The script object (kind 7) through which the collector sees what a
// structure holds. The structure owns the right to detach it; the collector
// owns its memory.
class DS_GCProxy : public VXObjectBase {
public:
    // Takes a slot, sets kind 7 and adds itself to the global roots.
    DS_GCProxy(int type, void* structure);

    // Type -1, structure forgotten, removed from the global roots; the
    // collector frees it once nothing reaches it.
    void Detach();

    // Base marking; when newly marked, a reference to every live value of
    // the structure (addRef service), read under DsMutex.
    bool Mark4GC(uint32_t* marks, int pass) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* batch) override;

    int32_t m_type;  // eDsType, DS_TYPE_DETACHED once detached
    void* m_pDS;     // the structure (not owned)
};

// Creates the proxy when there is none (D3); returns it.
DS_GCProxy* DS_EnsureProxy(DS_GCProxy*& proxy, int type, void* structure);
// Detaches and forgets the proxy, if any.
void DS_DetachProxy(DS_GCProxy*& proxy);

// Brackets stores into a structure (D3): pushes the container (may be null)
// on the write-context stack, pops it when the scope ends.
class DS_WriteBarrier {
public:
    explicit DS_WriteBarrier(VXObjectBase* container) { PushContextStack(container); }
    ~DS_WriteBarrier() { PopContextStack(1); }
    DS_WriteBarrier(const DS_WriteBarrier&) = delete;
    DS_WriteBarrier& operator=(const DS_WriteBarrier&) = delete;
};

// Gives the non-generational collector the structures' children
// (g_pGCMarkDataStructureChildren, under DsMutex). Start-up calls it
// (InstallRuntimeServices); calling it again is harmless.
void DS_InstallCollectorServices();

// The three collector visits every structure class offers, over the values
// its ForEachValue visits (live values only).
#define DS_COLLECTOR_VISITS(proxyExpr)                                   \
    void MarkOnlyChildren4GC(uint32_t* marks, int pass) {                \
        ForEachValue([&](RValue* v) {                                    \
            if (DS_IsCollectable(v)) RVALUE_GC_THISONLY(v, marks, pass); \
        });                                                              \
    }                                                                    \
    void Mark4GC(uint32_t*, int) {                                       \
        ForEachValue([&](RValue* v) {                                    \
            if (DS_IsCollectable(v)) AddGCRefRValue(v, proxyExpr);       \
        });                                                              \
    }                                                                    \
    void Add4GC(CGCGeneration* generation) {                             \
        ForEachValue([&](RValue* v) {                                    \
            if (DS_IsCollectable(v)) RVALUE_GC_ADDROOT(v, generation);   \
        });                                                              \
    }

// ---------------------------------------------------------------------------
// Whole-runtime operations
// ---------------------------------------------------------------------------

// Destroys every structure of every table (maps first, then lists, stacks,
// queues, grids, priority queues) and sets the async_load map index to -1.
// Called once when the game ends.
void FreeAllDataStructures();
// Index of the map that asynchronous events hand to scripts (async_load);
// -1 when none. Kept here so that FreeAllDataStructures can clear it; the
// asynchronous-event delivery (runtime/async) sets and reads it.
extern int32_t g_HTTP_AsyncLoad;
