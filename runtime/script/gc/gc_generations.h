#pragma once
// The collector's generations and the free thread's batch record.
//
//  G1. Five generations, 0 youngest to 4 oldest. Collecting generation g
//      collects every object of generations 0..g; older objects count as
//      live, and what they hold young is found through the root sets.
//  G2. A root set holds objects. A leaf root (flag 0x20) is a young object
//      stored into an older one; it sits in its own generation's set. A
//      container root (flags 0x60) is the older object itself, in the sets of
//      every generation strictly between the two. A collection of generation
//      g queues every object of g's set, arrays included, and rescans them.
//  G3. The slot range [m_minSlot, m_maxSlot] covers every object of the
//      generation (it may cover more); empty when m_maxSlot is -1.
//  G4. Main thread only, like the rest of the collector (gc.h).
//  G5. g_GCSlotGens holds the generation of the object in each used slot
//      (written with the range, UpdateRange), so scans of the slot table
//      learn an object's generation without reading the object. Reading
//      each unmarked object of the range for its generation instead took
//      the sweep of the collector benchmark (paced at 60 Hz, three
//      alternating runs of three repetitions) from about 0.5 ms to 10.8 ms
//      median in generation-0 collections (steps up to 38 ms against 1-2 ms)
//      and from 0.7 ms to 12 ms in generation-2 ones, whose compaction went
//      from 2.9 ms to 9 ms: frames lost.
//  G6. Its attention bits mark the slots whose object the sweep must read
//      before freeing it: root-set members, targets of weak references and
//      the weak references themselves. Every other unmarked object is handed
//      to the free thread unread. A bit may outlive its reason (it only costs
//      a read); a new object's slot starts clear, and compaction moves the
//      bit with the object.
#include <cstdint>

#include "runtime/core/hash_map.h"

struct RValue;
class GCArrayThing;
class VXObjectBase;

constexpr int GC_NUM_GENERATIONS = 5;
constexpr int GC_OLDEST_GENERATION = GC_NUM_GENERATIONS - 1;

// Object -> itself (G2): one table of
// 16 entries at first, growing past 60% full (40% once a probe run passed
// 16), shrunk at the start of a collection when sparse.
class GCRootSet {
public:
    using Table = CHashMap<VXObjectBase*, VXObjectBase*, 4>;

    bool Contains(VXObjectBase* obj) const { return m_table.FindPositionCheckKey(obj) >= 0; }
    // Adds the object (once).
    void Insert(VXObjectBase* obj) { m_table.Insert(obj, obj); }
    bool DeleteCheckKey(VXObjectBase* obj) {
        if (obj == m_lastContainer) m_lastContainer = nullptr;
        return m_table.DeleteCheckKey(obj);
    }
    // The container root last inserted or found (AddContainerRoot), while it
    // is in the set: a holder stored into again and again is found without
    // a look-up. Null when there is none.
    VXObjectBase* LastContainer() const { return m_lastContainer; }
    void SetLastContainer(VXObjectBase* obj) { m_lastContainer = obj; }
    int GetCount() const { return m_table.GetCount(); }
    int GetCapacity() const { return m_table.GetCapacity(); }
    // Rebuilds a set of more than 16 entries of capacity that is less than a
    // sixteenth full at the smallest power of two above count * 5 / 3 (at
    // least 16).
    void ShrinkSparse() {
        if (GetCapacity() > 16 && GetCount() < GetCapacity() / 16) m_table.Shrink();
    }
    // Empties the set, keeping its capacity.
    void Clear() {
        m_lastContainer = nullptr;
        m_table.Clear();
    }
    // Grows to at least the capacity of `other`.
    void ReserveAs(const GCRootSet& other) {
        while (m_table.GetCapacity() < other.m_table.GetCapacity()) m_table.Grow();
    }
    // fn(object) for every entry; fn may not change the set.
    template <typename Fn>
    void ForEach(Fn fn) {
        for (const auto& e : m_table) fn(e.k);
    }

private:
    Table m_table;
    VXObjectBase* m_lastContainer = nullptr;
};

// G5: one byte per slot of the object table; G6: one attention bit per slot.
struct GCSlotGenTable {
    uint8_t* gens = nullptr;
    uint32_t* attention = nullptr;  // size / 32 words
    int size = 0;                   // slots covered, a multiple of 32
    void Set(int slot, int gen) {
        if (slot >= size) Grow(slot);
        gens[slot] = uint8_t(gen);
    }
    void SetAttention(int slot) {
        if (slot < 0) return;
        if (slot >= size) Grow(slot);
        attention[slot >> 5] |= 1u << (slot & 31);
    }
    void ClearAttention(int slot) {
        if (slot >= 0 && slot < size) attention[slot >> 5] &= ~(1u << (slot & 31));
    }
    bool Attention(int slot) const {
        return slot >= 0 && slot < size && ((attention[slot >> 5] >> (slot & 31)) & 1u) != 0;
    }
    // The attention bits of the 32 slots from `base` (a multiple of 32).
    uint32_t AttentionWord(int base) const { return base < size ? attention[base >> 5] : 0; }
    void Grow(int slot);
};
extern GCSlotGenTable g_GCSlotGens;

class CGCGeneration {
public:
    CGCGeneration();
    ~CGCGeneration();
    CGCGeneration(const CGCGeneration&) = delete;
    CGCGeneration& operator=(const CGCGeneration&) = delete;

    // Appends a non-null object of this generation (any object when force).
    void AddDynamicRoot(VXObjectBase* obj, bool force);
    void ResetDynamicRoots() { m_numDynamicRoots = 0; }
    void AddLeafRoot(VXObjectBase* obj);
    void AddContainerRoot(VXObjectBase* obj);
    void InsertRoot(VXObjectBase* obj);
    void RemoveRoot(VXObjectBase* obj);
    bool IsRoot(VXObjectBase* obj) const;
    // Empties the root set and the dynamic roots, and resets range, counters
    // and efficiency.
    void Reset();

    // The generation now holds an object at the slot (G3, G5).
    void UpdateRange(int slot) {
        if (slot < m_minSlot) m_minSlot = slot;
        if (slot > m_maxSlot) m_maxSlot = slot;
        g_GCSlotGens.Set(slot, m_genNumber);
    }
    void ResetRange() {
        m_minSlot = 0x7FFFFFFF;
        m_maxSlot = -1;
    }

    void ResetClassStats();
    // Counts one more object of the class (a null name is its own class);
    // returns the new count.
    int AddClassStat(const char* name);

    // Fields, in this order.
    GCRootSet* m_pRootSet;
    VXObjectBase** m_pDynamicRoots;
    int32_t m_numDynamicRoots;
    int32_t m_maxDynamicRoots;  // doubles from 1
    int32_t m_genNumber;
    int32_t m_minSlot;  // G3
    int32_t m_maxSlot;
    int32_t m_lastFrame;  // collector frame of the last collection, -1 never
    int32_t m_baselineMarked;
    int32_t m_baselineFreed;
    int32_t m_objectsTouched;    // marked in the last collection
    int32_t m_objectsCollected;  // freed in the last collection
    float m_efficiency;
    int32_t m_baselineRootAge;
    int32_t m_rootAge;
    int32_t m_baselineGen;
    int64_t m_traversalTime;  // microseconds, -1 at construction
    int64_t m_prevTraversalTime;
    struct ClassStat {
        char* name;  // owned copy, null for unnamed objects
        int32_t count;
    };
    ClassStat* m_pClassStats;
    int32_t m_numClassStats;
    int32_t m_maxClassStats;
};

extern CGCGeneration g_GCGens[GC_NUM_GENERATIONS];
// Generation of new objects: 4 while the game data loads, 0 afterwards.
extern int g_NewObjGCgen;
inline int GetNewObjGCGen() { return g_NewObjGCgen; }

// The free thread's batch. Cells freed into it form a list (linked through
// their first 8 bytes) that the main thread splices back into its own pool.
struct GCContext {
    RValue* m_pFreeCellsHead = nullptr;
    RValue* m_pFreeCellsTail = nullptr;  // the first cell pushed
    int64_t m_numFreeCells = 0;
    // Values whose release needs the main thread (strings, arrays, owned
    // pointers); the byte says whether the cell then goes back to the pool.
    RValue** m_ppDecRef = nullptr;
    uint8_t* m_pReturnCell = nullptr;
    int32_t m_decRefCapacity = 0;
    int32_t m_numDecRef = 0;
    // Array proxies to delete at the start of the next batch.
    GCArrayThing** m_ppArrays = nullptr;
    int32_t m_arrayCapacity = 0;
    int32_t m_numArrays = 0;

    void AddRValToDecRef(RValue* value, bool returnCell);
    void AddArrayToFree(GCArrayThing* proxy);
    // Frees the lists' storage (not the cells or proxies they name).
    void ReleaseStorage();
};

// Whether a value's release must wait for the main thread when it is freed
// into a batch: strings and arrays (their counts are the main thread's) and
// owned pointers (their pointee's destructor may touch main-thread state).
bool GCNeedsMainThreadRelease(const RValue* value);
