// The collector's generations and the free thread's batch record.
#include "runtime/script/gc/gc_generations.h"

#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/value.h"

// Keeps the bookkeeping that the write barrier, the collection steps and the free thread's batch
// work on. The barrier records roots through AddLeafRoot and AddContainerRoot, which also set the
// object's attention bit in g_GCSlotGens, so that a sweep knows to read that slot. GCContext
// gathers what the main thread must still release or delete after a batch. The growing lists
// double their capacity, and emptying one resets only its count, so later collections reuse the
// storage.
CGCGeneration g_GCGens[GC_NUM_GENERATIONS];
int g_NewObjGCgen = 0;
GCSlotGenTable g_GCSlotGens;

// Doubles from at least 1024 until the slot fits: with size 1024, slot 5000 gives 2048, 4096, then
// 8192. Sizes therefore stay multiples of 32 and fill whole attention words.
void GCSlotGenTable::Grow(int slot) {
    int n = size < 1024 ? 1024 : size;
    while (n <= slot) n *= 2;
    gens = static_cast<uint8_t*>(KV_REALLOC(gens, size_t(n)));
    attention = static_cast<uint32_t*>(KV_REALLOC(attention, sizeof(uint32_t) * size_t(n / 32)));
    // Unknown slots read as the oldest generation until an object takes them.
    std::memset(gens + size, GC_OLDEST_GENERATION, size_t(n - size));
    // Only the new tail is cleared, since bits already set must survive: growing from 1024 to 8192
    // clears words 32 to 255.
    std::memset(attention + size / 32, 0, sizeof(uint32_t) * size_t((n - size) / 32));
    // Set last, because both fills above start at the old size.
    size = n;
}

namespace {

constexpr float kInitialEfficiency = 4096.0f;

// Capacity doubling from 1.
int NextCapacity(int capacity) { return capacity == 0 ? 1 : capacity * 2; }

}  // namespace

// ---------------------------------------------------------------------------
// CGCGeneration
// ---------------------------------------------------------------------------

CGCGeneration::CGCGeneration()
    : m_pRootSet(new GCRootSet()),
      m_pDynamicRoots(nullptr),
      m_numDynamicRoots(0),
      m_maxDynamicRoots(0),
      // The generations are only ever the elements of g_GCGens.
      m_genNumber(int(this - g_GCGens)),
      m_minSlot(0x7FFFFFFF),
      m_maxSlot(-1),
      m_lastFrame(-1),
      m_baselineMarked(0),
      m_baselineFreed(0),
      m_objectsTouched(0),
      m_objectsCollected(0),
      m_efficiency(kInitialEfficiency),
      m_baselineRootAge(0),
      m_rootAge(0),
      m_baselineGen(0),
      m_traversalTime(-1),
      m_prevTraversalTime(-1),
      m_pClassStats(nullptr),
      m_numClassStats(0),
      m_maxClassStats(0) {}

// The generations live until the process ends, when the memory manager may
// already be gone: their storage is left to the process exit.
CGCGeneration::~CGCGeneration() = default;

// Without force, an object of another generation is dropped silently. Duplicates are not looked
// for, so an object added twice is listed twice.
void CGCGeneration::AddDynamicRoot(VXObjectBase* obj, bool force) {
    if (obj == nullptr) return;
    if (!force && obj->m_gen != m_genNumber) return;
    if (m_numDynamicRoots == m_maxDynamicRoots) {
        m_maxDynamicRoots = NextCapacity(m_maxDynamicRoots);
        m_pDynamicRoots =
            static_cast<VXObjectBase**>(KV_REALLOC(m_pDynamicRoots, sizeof(VXObjectBase*) * size_t(m_maxDynamicRoots)));
    }
    m_pDynamicRoots[m_numDynamicRoots++] = obj;
}

void CGCGeneration::AddLeafRoot(VXObjectBase* obj) {
    obj->m_flags |= OBJECT_FLAG_GC_ROOT;
    InsertRoot(obj);
}

// The barrier calls this once for each generation strictly between the two objects: a generation 3
// container that stores a generation 0 object enters the sets of 1 and 2.
void CGCGeneration::AddContainerRoot(VXObjectBase* obj) {
    obj->m_flags |= OBJECT_FLAG_GC_ROOT | OBJECT_FLAG_GC_CONTAINER_ROOT;
    if (m_pRootSet->LastContainer() == obj) {  // in the set
        // Set again even on this short path, so a member of the set has its bit whatever happened
        // to it since insertion.
        g_GCSlotGens.SetAttention(obj->m_slot);
        return;
    }
    InsertRoot(obj);
    m_pRootSet->SetLastContainer(obj);
}

void CGCGeneration::InsertRoot(VXObjectBase* obj) {
    g_GCSlotGens.SetAttention(obj->m_slot);
    m_pRootSet->Insert(obj);
}

// Takes the object out of this generation's set only. Its root flags and attention bit stay, and a
// container root may still be in other generations' sets.
void CGCGeneration::RemoveRoot(VXObjectBase* obj) { m_pRootSet->DeleteCheckKey(obj); }

bool CGCGeneration::IsRoot(VXObjectBase* obj) const { return m_pRootSet->Contains(obj); }

void CGCGeneration::Reset() {
    GCRootSet* old = m_pRootSet;
    m_pRootSet = new GCRootSet();
    // Taking over the old capacity spares the new set from growing step by step as it refills.
    m_pRootSet->ReserveAs(*old);
    delete old;
    ResetRange();
    m_lastFrame = -1;
    m_baselineMarked = m_baselineFreed = 0;
    m_objectsTouched = m_objectsCollected = 0;
    m_baselineRootAge = m_rootAge = 0;
    m_baselineGen = 0;
    m_efficiency = kInitialEfficiency;
    m_numDynamicRoots = 0;
}

void CGCGeneration::ResetClassStats() {
    for (int i = 0; i < m_numClassStats; ++i) KV_FREE(m_pClassStats[i].name);
    m_numClassStats = 0;
}

// Names are compared by text, so equal strings at different addresses share an entry: "a", null,
// "a" returns 1, 1, 2.
int CGCGeneration::AddClassStat(const char* name) {
    for (int i = 0; i < m_numClassStats; ++i) {
        const char* have = m_pClassStats[i].name;
        if ((have == nullptr && name == nullptr) ||
            (have != nullptr && name != nullptr && std::strcmp(have, name) == 0))
            return ++m_pClassStats[i].count;
    }
    if (m_numClassStats == m_maxClassStats) {
        m_maxClassStats = NextCapacity(m_maxClassStats);
        m_pClassStats = static_cast<ClassStat*>(KV_REALLOC(m_pClassStats, sizeof(ClassStat) * size_t(m_maxClassStats)));
    }
    char* copy = nullptr;
    if (name != nullptr) {
        const size_t n = std::strlen(name) + 1;
        copy = static_cast<char*>(KV_ALLOC(n));
        std::memcpy(copy, name, n);
    }
    m_pClassStats[m_numClassStats++] = ClassStat{copy, 1};
    return 1;
}

// ---------------------------------------------------------------------------
// GCContext
// ---------------------------------------------------------------------------

void GCContext::AddRValToDecRef(RValue* value, bool returnCell) {
    // The two arrays are parallel and share one capacity, so they must grow together.
    if (m_numDecRef == m_decRefCapacity) {
        m_decRefCapacity = NextCapacity(m_decRefCapacity);
        m_ppDecRef = static_cast<RValue**>(KV_REALLOC(m_ppDecRef, sizeof(RValue*) * size_t(m_decRefCapacity)));
        m_pReturnCell = static_cast<uint8_t*>(KV_REALLOC(m_pReturnCell, size_t(m_decRefCapacity)));
    }
    m_ppDecRef[m_numDecRef] = value;
    m_pReturnCell[m_numDecRef] = returnCell ? 1 : 0;
    ++m_numDecRef;
}

void GCContext::AddArrayToFree(GCArrayThing* proxy) {
    if (m_numArrays == m_arrayCapacity) {
        m_arrayCapacity = NextCapacity(m_arrayCapacity);
        m_ppArrays =
            static_cast<GCArrayThing**>(KV_REALLOC(m_ppArrays, sizeof(GCArrayThing*) * size_t(m_arrayCapacity)));
    }
    m_ppArrays[m_numArrays++] = proxy;
}

void GCContext::ReleaseStorage() {
    KV_FREE(m_ppDecRef);
    KV_FREE(m_pReturnCell);
    KV_FREE(m_ppArrays);
    m_ppDecRef = nullptr;
    m_pReturnCell = nullptr;
    m_ppArrays = nullptr;
    // Zero capacities make the next add allocate afresh, starting from 1.
    m_decRefCapacity = m_numDecRef = m_arrayCapacity = m_numArrays = 0;
}

bool GCNeedsMainThreadRelease(const RValue* value) {
    const uint32_t kind = value->kind & KIND_MASK;
    if (kind == VALUE_STRING || kind == VALUE_ARRAY) return true;
    // An unowned or null pointer has nothing to release, so it need not wait.
    return kind == VALUE_PTR && (value->flags & RVALUE_FLAG_OWNED) != 0 && value->ptr != nullptr;
}
