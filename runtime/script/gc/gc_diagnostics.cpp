// The non-generational collector and the collector's diagnostics.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_free_thread.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"

// Collects garbage with bit maps over the slot table instead of generations, and answers debugging
// questions about who refers to a value and in which order slots were visited.
// IncrementalMarkAndSweep alternates StartMarking and Sweep, which free objects nothing refers to,
// then runs MarkAndSweep, which traces from the roots and so also catches unreachable cycles. The
// two collectors' passes share one bit map, the epoch in ms_currentCounter and the slot watermark,
// and they run only while g_GCstate is idle. Swept objects go through FreeNow and are released
// together after the slot loop. The diagnostics at the end only read script variables or keep
// their own rows of slot numbers.
void (*g_pGCMarkDataStructureChildren)(uint32_t* bits, int count) = nullptr;
KV_SEAM_POINTER(g_pGCMarkDataStructureChildren);
// Slots one MarkAndSweep covers: 256 until StartMarking sets it to the slot capacity, which widens
// the range to the whole table.
int g_GCRangeNum = 256;
uint32_t* g_DBGmap = nullptr;

namespace {

// ---------------------------------------------------------------------------
// Non-generational collector state
// ---------------------------------------------------------------------------

constexpr int kPassesPerCall = 11;

uint32_t* g_ngBits = nullptr;
int g_ngWords = 0;
bool g_ngMarked = false;  // a marking is done and waits for its sweep
int g_ngWatermark = 0;    // slot capacity when the marking finished
int g_ngSweepPos = 0;
int g_ngRangeStart = 0;  // start of the complete pass's range

// Starting a new epoch makes earlier m_markCounter stamps stale at once, without visiting the
// objects. On wrap-around the counter skips 0 and continues at 1.
void AdvanceEpoch() {
    if (++VXObjectBase::ms_currentCounter == 0) VXObjectBase::ms_currentCounter = 1;
}

// One bit per slot, rounded up to whole words: 100 slots need (100 + 31) / 32 = 4 words, or 128
// bits. The map is cleared even when its size is unchanged, so earlier marks never carry over. The
// reallocation may move it, leaving copies of the old pointer stale.
void SizeBits(uint32_t*& bits, int& words) {
    const int need = (g_slotObjects.Capacity() + 31) / 32;
    if (need != words) {
        bits = static_cast<uint32_t*>(KV_REALLOC(bits, sizeof(uint32_t) * size_t(need)));
        words = need;
    }
    std::memset(bits, 0, sizeof(uint32_t) * size_t(words));
}

// The room layer's and the interpreter's roots, through the first
// generation's dynamic-root list.
template <typename F>
void ForEachRoomRoot(F&& f) {
    // This overwrites the first generation's dynamic-root list, so it must not run during a
    // generational collection. The generation number is changed only around GCAddExternalRoots and
    // put back before f sees a root.
    CGCGeneration& scratch = g_GCGens[0];
    scratch.ResetDynamicRoots();
    // Asked as the oldest generation, so that every root is listed.
    const int number = scratch.m_genNumber;
    scratch.m_genNumber = GC_OLDEST_GENERATION;
    GCAddExternalRoots(&scratch);
    scratch.m_genNumber = number;
    for (int i = 0; i < scratch.m_numDynamicRoots; ++i) f(scratch.m_pDynamicRoots[i]);
    scratch.ResetDynamicRoots();
}

void StartMarking() {
    AdvanceEpoch();
    SizeBits(g_ngBits, g_ngWords);
    const int count = g_slotObjects.Capacity();
    if (g_pGlobal != nullptr) g_pGlobal->MarkThisOnly4GC(g_ngBits, count);
    if (g_GameServices.forEachActiveInstance)
        g_GameServices.forEachActiveInstance(
            [](VXObjectBase* inst, void* bitCount) { inst->MarkThisOnly4GC(g_ngBits, *static_cast<int*>(bitCount)); },
            const_cast<int*>(&count));
    ForEachRoomRoot([count](VXObjectBase* obj) { obj->MarkThisOnly4GC(g_ngBits, count); });
    if (g_pGCMarkDataStructureChildren != nullptr) g_pGCMarkDataStructureChildren(g_ngBits, count);
    // Anything another object refers to counts as marked, live or not.
    for (int slot = 0; slot < count; ++slot)
        if (VXObjectBase* obj = g_slotObjects.Get(slot)) obj->MarkOnlyChildren4GC(g_ngBits, count);
    g_ngWatermark = count;
    g_GCRangeNum = count;
    g_ngSweepPos = 0;
    g_ngMarked = true;
}

// Freed together at the end of the sweep (GCFreeHandedOverNow).
void FreeNow(VXObjectBase* obj) {
    // The flags must be tested before GCHandOver, which resets them; afterwards nothing would show
    // that the object still has to be forgotten by the root set, container or queue.
    if ((obj->m_flags & (OBJECT_FLAG_GC_ROOT | OBJECT_FLAG_GC_CONTAINER_ROOT | OBJECT_FLAG_GC_QUEUED)) != 0)
        GCForgetObject(obj);
    GCHandOver(obj);
}

[[noreturn]] void SlotMismatch() {
    std::fprintf(stderr, "Assertion failed: ((n * 32) + currbit) == pEntry->m_slot\n");
    std::abort();
}

void Sweep() {
    // The previous batch has to be finished first, because this sweep fills the same hand-over
    // list.
    GCFinishFreeThreadBatch();
    const uint32_t epoch = VXObjectBase::ms_currentCounter;
    // Slots at or past the watermark came after the marking and have no bit in the map, so they
    // are left alone.
    const int end = std::min(g_ngWatermark, g_slotObjects.Capacity());
    for (int slot = g_ngSweepPos; slot < end; ++slot) {
        VXObjectBase* obj = g_slotObjects.Get(slot);
        if (obj == nullptr || IsBitSet(g_ngBits, slot) || obj->m_markCounter == epoch) continue;
        // GCHandOver releases the slot stored in the object, not the loop's index, so a mismatch
        // would free another object's slot.
        if (obj->m_slot != slot) SlotMismatch();
        FreeNow(obj);
    }
    GCFreeHandedOverNow();
    g_ngSweepPos = end;
    g_ngMarked = false;
}

// ---------------------------------------------------------------------------
// Diagnostics state
// ---------------------------------------------------------------------------

std::vector<std::vector<int>> g_slotTraversal;
// Row that AddToSlotTraversalMap appends to; a negative row turns recording off.
int g_slotTraversalRow = 0;

// Compares identity, not content: two separate strings with the same text do not match, and
// numbers never do.
bool SamePayload(const RValue* a, const RValue* b) {
    const uint32_t kind = a->kind & KIND_MASK;
    if (kind != (b->kind & KIND_MASK)) return false;
    switch (kind) {
    case VALUE_STRING:
        return a->pRefString == b->pRefString;
    case VALUE_ARRAY:
        return a->pRefArray == b->pRefArray;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        return a->pObj == b->pObj;
    case VALUE_REF:
        return a->v64 == b->v64;
    default:
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Non-generational collector
// ---------------------------------------------------------------------------

void IncrementalMarkAndSweep() {
    // It shares the epoch with the generational collector: never mid-collection.
    if (g_GCstate != GC_STATE_IDLE) return;
    // The pass count is odd, so a call that begins with a marking also ends with one, and the next
    // call begins with its sweep.
    for (int pass = 0; pass < kPassesPerCall; ++pass) {
        if (!g_ngMarked)
            StartMarking();
        else
            Sweep();
    }
    // The copy must be taken here, since MarkAndSweep clears g_ngBits before marking again.
    g_DBGmap = static_cast<uint32_t*>(KV_REALLOC(g_DBGmap, sizeof(uint32_t) * size_t(g_ngWords)));
    std::memcpy(g_DBGmap, g_ngBits, sizeof(uint32_t) * size_t(g_ngWords));
    MarkAndSweep(g_ngBits, g_ngWords * 32);
}

void MarkAndSweep(uint32_t* bits, int count) {
    if (g_GCstate != GC_STATE_IDLE) return;
    AdvanceEpoch();
    SizeBits(g_ngBits, g_ngWords);
    // The caller's pointer was passed by value and is stale if SizeBits moved the map; marking
    // then continues in the collector's own map with its full bit count.
    if (bits != g_ngBits || count > g_ngWords * 32) {
        bits = g_ngBits;
        count = g_ngWords * 32;
    }
    GCFinishFreeThreadBatch();
    ResetGCRefs();
    ForEachRoomRoot([](VXObjectBase* obj) { AddGCRefObj(obj, true); });
    AddGCRefObj(g_pGlobal, true);
    const int savedMaxGen = g_MaxGen;
    g_MaxGen = GC_NUM_GENERATIONS;
    // Marking an object can queue further ones, so the end of the queue is read again each time
    // round, and the entry is copied in case the array moves.
    while (g_consideringGCRef < g_numGCRefs) {
        const GCRefEntry entry = g_pGCRefs[g_consideringGCRef++];
        if (entry.isValue) continue;
        auto* obj = static_cast<VXObjectBase*>(entry.p);
        obj->m_flags &= ~OBJECT_FLAG_GC_QUEUED;
        obj->Mark4GC(bits, count);
    }
    ResetGCRefs();
    g_MaxGen = savedMaxGen;
    const uint32_t epoch = VXObjectBase::ms_currentCounter;
    const int watermark = g_ngWatermark > 0 ? g_ngWatermark : g_slotObjects.Capacity();
    // With a range of 256 and a watermark of 600, successive calls sweep 0-255, 256-511 and
    // 512-599, then start again at 0. The bound by count keeps the bit test inside the map.
    const int end = std::min({g_ngRangeStart + g_GCRangeNum, watermark, g_slotObjects.Capacity(), count});
    for (int slot = g_ngRangeStart; slot < end; ++slot) {
        VXObjectBase* obj = g_slotObjects.Get(slot);
        if (obj == nullptr || IsBitSet(bits, slot) || obj->m_markCounter == epoch) continue;
        FreeNow(obj);
    }
    GCFreeHandedOverNow();
    g_ngRangeStart = end >= watermark ? 0 : end;
}

// ---------------------------------------------------------------------------
// Diagnostics
// ---------------------------------------------------------------------------

bool FindReferencedVariable(const RValue* value) {
    // Counts matches over the whole slot table; the first one also prints the heading, later ones
    // a comma.
    int found = 0;
    auto report = [&](const char* name, int index) {
        if (found == 0) {
            if ((value->kind & KIND_MASK) == VALUE_STRING && value->pRefString != nullptr)
                dbg_csol->Output("\n\"%s\" (refcount %d) Variable found as:\n", value->pRefString->get(),
                                 value->pRefString->refCount());
            else
                dbg_csol->Output("\nVariable found as:\n");
        } else {
            dbg_csol->Output(",");
        }
        if (index < 0)
            dbg_csol->Output("%s", name);
        else
            dbg_csol->Output("%s[%d]", name, index);
        ++found;
    };
    const int capacity = g_slotObjects.Capacity();
    for (int slot = 0; slot < capacity; ++slot) {
        VXObjectBase* obj = g_slotObjects.Get(slot);
        if (obj == nullptr || obj->m_vxvarsMap == nullptr) continue;
        obj->m_vxvarsMap->ForEach([&](int varSlot, RValue* cell) {
            const char* name = Code_Variable_Find_Name(0, varSlot);
            if (SamePayload(cell, value)) report(name, -1);
            // Array elements are searched one level deep: a match at element 2 prints as name[2],
            // while arrays nested inside are only compared by identity.
            if ((cell->kind & KIND_MASK) == VALUE_ARRAY && cell->pRefArray != nullptr) {
                const RefDynamicArrayOfRValue* a = cell->pRefArray;
                for (int32_t i = 0; i < a->length; ++i)
                    if (SamePayload(&a->m_Array[i], value)) report(name, i);
            }
        });
    }
    dbg_csol->Output("\nNum found: %d\n", found);
    return found > 0;
}

// The temporary cell borrows the string without adding a reference, so the search does not raise
// the printed refcount.
bool FindRefString(RefString* string) {
    RValue v;
    v.pRefString = string;
    v.flags = 0;
    v.kind = VALUE_STRING;
    return FindReferencedVariable(&v);
}

bool FindRefObj(VXObjectBase* obj) {
    RValue v;
    v.pObj = obj;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return FindReferencedVariable(&v);
}

void AddToSlotTraversalMap(int slot) {
    if (g_slotTraversalRow < 0) return;
    // Rows are created on demand: recording into row 3 of an empty map creates rows 0 to 3.
    if (size_t(g_slotTraversalRow) >= g_slotTraversal.size()) g_slotTraversal.resize(size_t(g_slotTraversalRow) + 1);
    g_slotTraversal[size_t(g_slotTraversalRow)].push_back(slot);
}

void ResetSlotTraversalMap() {
    g_slotTraversal.clear();
    g_slotTraversalRow = 0;
}

// Selecting an existing row empties it, so a new recording does not append to the old one.
void SetCurrSlotTraversalMap(int row) {
    g_slotTraversalRow = row;
    if (row >= 0 && size_t(row) < g_slotTraversal.size()) g_slotTraversal[size_t(row)].clear();
}

// Returns the index of the first difference, or -1 for equal rows: {4, 7, 9} against {4, 8} gives
// 1, and {4, 7} against {4, 7, 9} gives 2, the shorter length. A row that does not exist counts as
// empty.
int GetFirstSlotTraversalDivergence(int row1, int row2) {
    static const std::vector<int> kEmpty;
    auto rowOf = [](int row) -> const std::vector<int>& {
        return row >= 0 && size_t(row) < g_slotTraversal.size() ? g_slotTraversal[size_t(row)] : kEmpty;
    };
    const std::vector<int>& a = rowOf(row1);
    const std::vector<int>& b = rowOf(row2);
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return int(i);
    return a.size() == b.size() ? -1 : int(n);
}

// Both sweeps skip an object with the current stamp even if its bit is clear; the protection ends
// when the epoch next advances.
void MarkObjectAsCurrent(VXObjectBase* obj) {
    if (obj != nullptr) obj->m_markCounter = VXObjectBase::ms_currentCounter;
}

void VXKVL_Check() {}
