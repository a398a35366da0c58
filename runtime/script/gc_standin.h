#pragma once
// Stand-ins for the collector records that object allocation and freeing use
// before the collector exists: the five generations (only the slot range each
// covers), the generation given to new objects, and the free thread's batch
// (GCContext). The collector replaces this file; the names and fields used
// here are the ones it keeps.
#include <cstdint>

struct RValue;
class GCArrayThing;

constexpr int GC_NUM_GENERATIONS = 5;

class CGCGeneration {
public:
    int m_genNumber = 0;
    int m_minSlot = 0x7FFFFFFF;  // lowest slot held by an object of this generation
    int m_maxSlot = -1;          // highest such slot; -1 when empty

    void UpdateRange(int slot) {
        if (slot < m_minSlot) m_minSlot = slot;
        if (slot > m_maxSlot) m_maxSlot = slot;
    }
    void ResetRange() {
        m_minSlot = 0x7FFFFFFF;
        m_maxSlot = -1;
    }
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
    // Values whose release needs the main thread (strings, arrays); the byte
    // says whether the cell then goes back to the pool.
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
