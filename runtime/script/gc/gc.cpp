// The garbage collector: reference list, collection step, step driver and
// generation policy.
#include "runtime/script/gc/gc.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/core/timing.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_free_thread.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/shared_prototype.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"

// Settings
bool g_fDoGC = true;
bool g_fForceSingleGC = false;
bool g_UseMultithreadedGC = true;
bool g_TargetMultithreadedGC = true;
bool g_UseGCCollectHint = true;
int64_t g_GC_opt_targetframeexectime = 100;
int64_t g_GC_opt_targetframeexectime_dynmargin = 2000;
int g_GCrefchunksize = 32;
float g_GCminrefstotestmul = 3.0f;
float g_GCrefstotestblend = 0.02f;
int g_GCobjectthresh = 200;
int64_t g_GCexecutiontimethresh = 500;
float g_GCgrowththresh = 2.0f;
float g_GCefficiencythresh = 4.0f;
float g_GCefficiencythreshscale = 0.5f;
float g_GCefficiencyupscale = 1.1f;
float g_GCtimescalethresh = 2.0f;
float g_GCinitialcollectionefficiency = 4096.0f;
int g_GCrootagethresh = 30;
bool g_fGCRunnerHeadless = false;

// State
int g_GCstate = GC_STATE_IDLE;
int g_GCcollectinggen = 0;
int g_GCrangestart = 0;
int g_GCrangeend = 0;
int g_GenToCollect = 0;
int g_LastGenCollected = 0;
int g_GCframe = 0;
int g_GenToCollectHint = -1;
int g_MaxGen = GC_NUM_GENERATIONS;
bool g_IgnoreGen = true;
int g_objectstouched = 0;
bool g_fDidGC = false;
int g_GClastnumslotobjects = -1;
float g_GCminrefstotest = 0;
int g_disposeSlotID = -1;

uint32_t* g_pGCMap = nullptr;
uint32_t* g_pGCNewMap = nullptr;
int g_GCMapSize = 0;

GCRefEntry* g_pGCRefs = nullptr;
int g_numGCRefs = 0;
int g_maxGCRefs = 0;
int g_consideringGCRef = 0;

int64_t g_GCfilterElapsedTime = 0;
int64_t g_GCfreeBatchElapsedTime = 0;
int64_t g_GCdisposeElapsedTime = 0;
int64_t g_GCsweepElapsedTime = 0;
int64_t g_GCpromoteRootsElapsedTime = 0;
int64_t g_GCcompactElapsedTime = 0;
int64_t g_GCtotalelapsedtime = 0;
int64_t g_GC_prevframeexectime = 0;
int64_t g_GC_prevframestarttime = 0;
int g_GCnumrootremovals = 0;

SGCFrameTiming g_GCFrameTiming;
CHashMap<VXObjectBase*, VXObjectBase*, 3>* g_staticVXCMap = new CHashMap<VXObjectBase*, VXObjectBase*, 3>();
void (*g_pGCAddRoomRoots)(CGCGeneration* generation) = nullptr;
KV_SEAM_POINTER(g_pGCAddRoomRoots);
void (*g_pGCAddScriptStackRoots)(CGCGeneration* generation) = nullptr;
KV_SEAM_POINTER(g_pGCAddScriptStackRoots);

void GCAddExternalRoots(CGCGeneration* generation) {
    if (g_pGCAddRoomRoots != nullptr) g_pGCAddRoomRoots(generation);
    if (g_pGCAddScriptStackRoots != nullptr) g_pGCAddScriptStackRoots(generation);
}

namespace {

// What GC_RestoreDefaults puts back, listed once.
auto RestorableSettings() {
    return std::tie(g_fDoGC, g_fForceSingleGC, g_UseMultithreadedGC, g_TargetMultithreadedGC, g_UseGCCollectHint,
                    g_GC_opt_targetframeexectime, g_GC_opt_targetframeexectime_dynmargin, g_GCrefchunksize,
                    g_GCminrefstotestmul, g_GCrefstotestblend, g_GCobjectthresh, g_GCexecutiontimethresh,
                    g_GCgrowththresh, g_GCefficiencythresh, g_GCefficiencythreshscale, g_GCefficiencyupscale,
                    g_GCtimescalethresh, g_GCinitialcollectionefficiency, g_GCrootagethresh, g_fGarbageCollection,
                    g_GenToCollect, g_GenToCollectHint, g_GClastnumslotobjects, g_GCminrefstotest);
}

// Their values at start-up: the initialisers above are constants, so they
// are in place before this copy is made.
const auto s_startupSettings = std::apply([](const auto&... v) { return std::make_tuple(v...); }, RestorableSettings());

}  // namespace

void GC_RestoreDefaults() { RestorableSettings() = s_startupSettings; }

namespace {

// The name map's change count when "@@Dispose@@" was last looked for in vain.
uint64_t s_disposeMissedAt = ~uint64_t(0);

inline uint32_t Epoch() { return VXObjectBase::ms_currentCounter; }

// A budgeted step mostly marks young objects scattered over the heap, and
// the allocation between steps has pushed them out of the caches. Each
// object leads to its variable map, the map to its entries, the entries to
// their cells, and the cells to the objects they hold (read for their
// generation and mark; an array value through its array to its proxy); an
// array proxy leads to its array record, the record to its items and the
// items to their objects. The queued entries ahead of the one being marked
// are fetched a stage at a time, the farther ones the shallower, so that
// each fetch has had time to arrive when the next stage reads it.
//
// An object's marking reads two of its cache lines: the first (table
// pointer, map, prototype) and the one holding the collector's fields
// (flags, mark, generation, slot, kind); both are fetched.
//
// Every helper that only fetches is forced inline: GCC takes a function
// whose only effect is a prefetch for a pure one and drops its calls.
#define KV_GC_FETCH [[gnu::always_inline]] inline

KV_GC_FETCH void FetchObjectLines(const VXObjectBase* o) {
    __builtin_prefetch(o);
    __builtin_prefetch(&o->m_markCounter);
}

KV_GC_FETCH VXObjectBase* QueuedObject(int k) {
    if (k >= g_numGCRefs || g_pGCRefs[k].isValue) return nullptr;
    return static_cast<VXObjectBase*>(g_pGCRefs[k].p);
}

KV_GC_FETCH const RefDynamicArrayOfRValue* ProxyArray(const VXObjectBase* o) {
    return o->m_kind == OBJECT_KIND_ARRAY ? static_cast<const GCArrayThing*>(o)->m_pArray : nullptr;
}

// The items of a proxy's array fetched ahead (the first ones: a long array
// is scanned in order, which the hardware follows by itself).
constexpr int kFetchedItems = 8;

template <typename Fn>
KV_GC_FETCH void ForEachQueuedCell(int k, Fn fn) {
    if (VXObjectBase* o = QueuedObject(k))
        if (const StructVarsMap* map = o->m_vxvarsMap) map->ForEach([&](int, RValue* cell) { fn(cell); });
}

KV_GC_FETCH void FetchHeld(const RValue* cell) {
    const uint32_t kind = cell->kind & KIND_MASK;
    if (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) {
        if (cell->pObj != nullptr) FetchObjectLines(cell->pObj);
    } else if (kind == VALUE_ARRAY) {
        __builtin_prefetch(cell->ptr);
    }
}

// The stages, each for the entry `k` ahead; kFetchDistance[s] is how far
// ahead stage s runs.
constexpr int kFetchStages = 6;
constexpr int kFetchDistance[kFetchStages] = {48, 40, 32, 24, 16, 8};

template <int Stage>
KV_GC_FETCH void FetchStage(int k) {
    VXObjectBase* o = QueuedObject(k);
    if (o == nullptr) return;
    if constexpr (Stage == 0) {
        FetchObjectLines(o);
    } else if constexpr (Stage == 1) {
        if (o->m_vxvarsMap != nullptr) __builtin_prefetch(o->m_vxvarsMap);
        if (o->m_kind == OBJECT_KIND_ARRAY) __builtin_prefetch(&static_cast<const GCArrayThing*>(o)->m_pArray);
    } else if constexpr (Stage == 2) {
        if (const StructVarsMap* map = o->m_vxvarsMap) {
            __builtin_prefetch(map->Entries());
            __builtin_prefetch(reinterpret_cast<const char*>(map->Entries()) + 64);
        }
        if (const RefDynamicArrayOfRValue* a = ProxyArray(o)) __builtin_prefetch(a);
    } else if constexpr (Stage == 3) {
        ForEachQueuedCell(k, [](const RValue* cell) { __builtin_prefetch(cell); });
        if (const RefDynamicArrayOfRValue* a = ProxyArray(o))
            if (a->m_Array != nullptr) {
                __builtin_prefetch(a->m_Array);
                __builtin_prefetch(reinterpret_cast<const char*>(a->m_Array) + 64);
            }
    } else if constexpr (Stage == 4) {
        ForEachQueuedCell(k, [](const RValue* cell) { FetchHeld(cell); });
        if (const RefDynamicArrayOfRValue* a = ProxyArray(o))
            for (int32_t i = 0; i < a->length && i < kFetchedItems; ++i) FetchHeld(&a->m_Array[i]);
    } else {
        ForEachQueuedCell(k, [](const RValue* cell) {
            if ((cell->kind & KIND_MASK) == VALUE_ARRAY && cell->pRefArray != nullptr &&
                cell->pRefArray->m_pProxy != nullptr)
                FetchObjectLines(static_cast<const VXObjectBase*>(cell->pRefArray->m_pProxy));
        });
    }
}

// Before entry i is marked: each stage for the entry its distance ahead.
KV_GC_FETCH void FetchQueuedAhead(int i) {
    FetchStage<0>(i + kFetchDistance[0]);
    FetchStage<1>(i + kFetchDistance[1]);
    FetchStage<2>(i + kFetchDistance[2]);
    FetchStage<3>(i + kFetchDistance[3]);
    FetchStage<4>(i + kFetchDistance[4]);
    FetchStage<5>(i + kFetchDistance[5]);
}

template <int Stage>
KV_GC_FETCH void FetchStageOverWindow(int i) {
    for (int k = i; k < i + kFetchDistance[Stage] && k < g_numGCRefs; ++k) FetchStage<Stage>(k);
}

// Where a step starts marking at entry i, nothing ahead of it has been
// fetched: the stages are run over the whole window once, each over the
// entries nearer than its distance, so that the entries ahead are as far
// along as FetchQueuedAhead keeps them. Each stage's loads are issued
// together, so the window costs a few memory latencies, not one per entry
// and stage.
KV_GC_FETCH void FetchQueuedWindow(int i) {
    FetchStageOverWindow<0>(i);
    FetchStageOverWindow<1>(i);
    FetchStageOverWindow<2>(i);
    FetchStageOverWindow<3>(i);
    FetchStageOverWindow<4>(i);
    FetchStageOverWindow<5>(i);
}

// Advances the mark epoch; 0 is never an epoch (objects start unmarked at 0).
void AdvanceEpoch() {
    if (++VXObjectBase::ms_currentCounter == 0) VXObjectBase::ms_currentCounter = 1;
}

// Resizes the mark map to the slot capacity; new words are cleared, and the
// whole map when `clearAll`.
void SizeMarkMap(bool clearAll) {
    const int words = (g_slotObjects.Capacity() + 31) / 32;
    if (words != g_GCMapSize) {
        for (uint32_t** map : {&g_pGCMap, &g_pGCNewMap}) {
            *map = static_cast<uint32_t*>(KV_REALLOC(*map, sizeof(uint32_t) * size_t(words)));
            if (words > g_GCMapSize) std::memset(*map + g_GCMapSize, 0, sizeof(uint32_t) * size_t(words - g_GCMapSize));
        }
        g_GCMapSize = words;
    }
    if (clearAll && g_pGCMap != nullptr) {
        std::memset(g_pGCMap, 0, sizeof(uint32_t) * size_t(g_GCMapSize));
        std::memset(g_pGCNewMap, 0, sizeof(uint32_t) * size_t(g_GCMapSize));
    }
}

void RemoveFromRootSets(VXObjectBase* obj) {
    const int gen = std::min(obj->m_gen, GC_OLDEST_GENERATION);
    if ((obj->m_flags & OBJECT_FLAG_GC_CONTAINER_ROOT) != 0) {
        for (int g = 0; g <= gen; ++g) g_GCGens[g].RemoveRoot(obj);
    } else if (gen >= 0) {
        g_GCGens[gen].RemoveRoot(obj);
    }
    obj->m_flags &= ~(OBJECT_FLAG_GC_ROOT | OBJECT_FLAG_GC_CONTAINER_ROOT);
    ++g_GCnumrootremovals;
}

// The line of an object's collector fields (flags to kind), all that the
// walks over the root sets read.
KV_GC_FETCH void FetchCollectorFields(const VXObjectBase* o) {
    __builtin_prefetch(&o->m_flags);
    __builtin_prefetch(&o->m_kind);  // the same line unless the object lies unaligned
}

// The roots of the collection in progress not yet queued (C9 of gc.h): the
// objects of the root sets and the global container's young lists when the
// collection started, taken from the sets without reading an object; each
// is read (its kind, generation, mark) when its turn comes, within a step's
// budget. `fromOwnSet` tells the entries of generation g's own set, queued
// whatever their generation; the others only when of generations 0..g.
struct PendingRoot {
    VXObjectBase* obj;
    bool fromOwnSet;
};
std::vector<PendingRoot> g_pendingRoots;
size_t g_nextPendingRoot = 0;
int g_collectionRootAge = 0;

bool PendingRootsLeft() { return g_nextPendingRoot < g_pendingRoots.size(); }

void ForgetPendingRoots() {
    g_pendingRoots.clear();
    g_nextPendingRoot = 0;
}

// Takes the roots of a collection of generations 0..g: the set of
// generation g.
void TakeRoots(int g) {
    ForgetPendingRoots();
    g_collectionRootAge = 0;
    g_GCGens[g].m_pRootSet->ForEach([](VXObjectBase* obj) { g_pendingRoots.push_back(PendingRoot{obj, true}); });
    // The global container's objects of generations 0..g, which it keeps
    // as roots itself (K4 of gc_container.h).
    if (g_pGCObjectContainer != nullptr && g < GC_OLDEST_GENERATION)
        g_pGCObjectContainer->QueueYoungMembers(g, [](VXObjectBase* obj) {
            g_pendingRoots.push_back(PendingRoot{obj, false});
        });
}

// Queues the pending roots that are neither queued nor marked, reading the
// clock every 32 of them once `minimum` roots were looked at; false when the
// deadline (< 0: none) came first. `examined` counts the roots looked at.
// The roots are scattered over the heap: the collector fields of those some
// way ahead are fetched meanwhile.
bool QueuePendingRoots(int g, int64_t deadline, int minimum, int& examined) {
    const uint32_t epoch = Epoch();
    constexpr size_t kAhead = 32;
    const size_t n = g_pendingRoots.size();
    // Entries of objects freed meanwhile are null (GCForgetObject).
    auto fetch = [](const VXObjectBase* o) {
        if (o != nullptr) FetchCollectorFields(o);
    };
    for (size_t i = g_nextPendingRoot; i < n && i < g_nextPendingRoot + kAhead; ++i) fetch(g_pendingRoots[i].obj);
    while (g_nextPendingRoot < n) {
        const size_t i = g_nextPendingRoot++;
        if (i + kAhead < n) fetch(g_pendingRoots[i + kAhead].obj);
        const PendingRoot root = g_pendingRoots[i];
        VXObjectBase* obj = root.obj;
        ++examined;
        if (obj != nullptr && (root.fromOwnSet || obj->m_gen <= g) && (obj->m_flags & OBJECT_FLAG_GC_QUEUED) == 0 &&
            obj->m_markCounter != epoch) {
            AddGCRefObj(obj, true);
            if (obj->m_gen == g) g_collectionRootAge = std::max(g_collectionRootAge, int(epoch - obj->m_createCounter));
        }
        if (deadline >= 0 && (i & 31) == 31 && examined >= minimum && g_nextPendingRoot < n &&
            Timing_Time() >= deadline)
            return false;
    }
    ForgetPendingRoots();
    return true;
}

// The time the step may take (microseconds).
int64_t StepBudget(int64_t stepStart) {
    int64_t budget = g_GC_opt_targetframeexectime;
    if (budget >= 0) return budget;
    budget = -budget;
    const SGCFrameTiming& t = g_GCFrameTiming;
    const double fps = t.fps.load(std::memory_order_relaxed);
    if (t.valid && fps > 0) {
        int64_t available = t.frameStart + int64_t(1000000.0 / fps) - stepStart;
        if (t.preFlipTime >= 0) {
            const int64_t previousStepEnd = t.frameStart + g_GC_prevframestarttime + g_GC_prevframeexectime;
            available -= std::max<int64_t>(0, t.preFlipTime - previousStepEnd);
        }
        budget = std::max(budget, available - g_GC_opt_targetframeexectime_dynmargin);
    }
    return budget;
}

// Bit i set when the object in slot base + i is of generation <= limit (G5
// of gc_generations.h); slots the table does not cover count as oldest.
inline uint32_t YoungMask(int base, int limit) {
    const uint8_t* gens = g_GCSlotGens.gens;
    if (base + 32 > g_GCSlotGens.size) {
        uint32_t mask = 0;
        for (int i = 0; i < 32 && base + i < g_GCSlotGens.size; ++i) mask |= uint32_t(gens[base + i] <= limit) << i;
        return mask;
    }
#if defined(__SSE2__)
    const __m128i lim = _mm_set1_epi8(char(limit));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gens + base));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gens + base + 16));
    // a <= lim (unsigned) exactly when min(a, lim) == a.
    const uint32_t lo = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, lim), a)));
    const uint32_t hi = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, lim), b)));
    return lo | (hi << 16);
#else
    uint32_t mask = 0;
    for (int i = 0; i < 32; ++i) mask |= uint32_t(gens[base + i] <= limit) << i;
    return mask;
#endif
}

// Calls fn(slot) for every used slot in [start, end] whose object is of
// generation <= limit, in slot order, without reading the other objects.
template <typename Fn>
void ForEachYoungSlot(int start, int end, int limit, Fn fn) {
    const VXSlot<VXObjectBase>& table = g_slotObjects;
    for (int slot = start; slot <= end;) {
        const int w = slot >> 5;
        const int wordEnd = std::min((w + 1) << 5, end + 1);
        uint32_t bits = table.m_pUsedBits[w] >> (slot & 31);
        if (wordEnd - slot < 32) bits &= (1u << (wordEnd - slot)) - 1u;
        if (bits != 0) bits &= YoungMask(slot, limit);
        while (bits != 0) {
            const int bit = __builtin_ctz(bits);
            bits &= bits - 1;
            fn(slot + bit);
        }
        slot = wordEnd;
    }
}

// The sweep's candidates among the 32 slots from `base` (a multiple of 32)
// that lie in [from, end): used, unmarked and of generations 0..g, found by
// the bit maps and G5 without reading an object.
inline uint32_t UnmarkedBits(int base, int from, int end, int g) {
    uint32_t bits = g_slotObjects.m_pUsedBits[base >> 5] & ~(g_pGCMap[base >> 5] | g_pGCNewMap[base >> 5]);
    if (from > base) bits &= ~0u << (from - base);
    if (end - base < 32) bits &= (1u << (end - base)) - 1u;
    if (bits != 0 && g < GC_OLDEST_GENERATION) bits &= YoungMask(base, g);
    return bits;
}

// Calls fn(object) for every candidate of the sweep in [start, end), in slot
// order. The table is read afresh for each word: fn may run script.
template <typename Fn>
void ForEachUnmarkedObject(int start, int end, int g, Fn fn) {
    for (int base = start & ~31; base < end; base += 32) {
        uint32_t bits = UnmarkedBits(base, std::max(base, start), end, g);
        while (bits != 0) {
            const int bit = __builtin_ctz(bits);
            bits &= bits - 1;
            if (VXObjectBase* obj = g_slotObjects.m_ppSlots[base + bit]) fn(obj);
        }
    }
}

// The first free slot in [start, end], or -1.
int FirstFreeSlot(int start, int end) {
    const VXSlot<VXObjectBase>& table = g_slotObjects;
    for (int slot = start; slot <= end;) {
        const int w = slot >> 5;
        const uint32_t freeBits = ~table.m_pUsedBits[w] >> (slot & 31);
        if (freeBits != 0) {
            const int found = slot + __builtin_ctz(freeBits);
            return found <= end ? found : -1;
        }
        slot = (w + 1) << 5;
    }
    return -1;
}

// Used slots in [start, end].
int UsedSlots(int start, int end) {
    const VXSlot<VXObjectBase>& table = g_slotObjects;
    int n = 0;
    for (int slot = start; slot <= end;) {
        const int w = slot >> 5;
        const int wordEnd = std::min((w + 1) << 5, end + 1);
        uint32_t bits = table.m_pUsedBits[w] >> (slot & 31);
        if (wordEnd - slot < 32) bits &= (1u << (wordEnd - slot)) - 1u;
        n += __builtin_popcount(bits);
        slot = wordEnd;
    }
    return n;
}

// A slide of the range moves at most this many objects; past it the range
// is left in place (it is dense with objects that would all move). Sliding
// every used slot of the range whatever the count, and for young
// collections whenever the range is sparse, took the compaction of the
// collector benchmark (paced at 60 Hz, two alternating runs of three
// repetitions each) from a median of 18-19 ms to 57-72 ms in generation-3
// collections (slowest step 29-34 ms to 77-120 ms), and added 1.2-3.5 ms
// (up to 12 ms) to young ones: frames lost.
constexpr int kMaxCompactMoves = 4096;

// Compaction and promotion (step 14 of the collection) of generations 0..L,
// L = g - 2 from generation 2 up (whose objects move up one generation),
// else g. The range of those generations slides down over its free slots
// when that moves at most kMaxCompactMoves objects; otherwise only their
// objects are read (found through G5), promoted and their ranges rebuilt.
// Nothing is done for g < 2 when the range does not slide.
void CompactAndPromote(int g, int firstCandidateSlot) {
    const int L = g >= 2 ? g - 2 : g;
    const bool promote = g >= 2;
    int start = 0x7FFFFFFF, end = -1;
    for (int k = 0; k <= L; ++k) {
        start = std::min(start, g_GCGens[k].m_minSlot);
        end = std::max(end, g_GCGens[k].m_maxSlot);
    }
    if (firstCandidateSlot >= 0 && firstCandidateSlot < start) start = firstCandidateSlot;
    VXSlot<VXObjectBase>& table = g_slotObjects;
    end = std::min(end, table.m_capacity - 1);
    if (start > end) {
        // Nothing of generations 0..L: an empty range stays empty.
        for (int k = 0; k <= L; ++k) g_GCGens[k].ResetRange();
        return;
    }
    const int firstFree = FirstFreeSlot(start, end);
    const bool slide = firstFree >= 0 && UsedSlots(firstFree, end) <= kMaxCompactMoves;
    if (!slide && !promote) return;
    for (int k = 0; k <= L; ++k) g_GCGens[k].ResetRange();
    auto place = [](VXObjectBase* obj) {
        g_GCGens[std::min(obj->m_gen, GC_OLDEST_GENERATION)].UpdateRange(obj->m_slot);
    };
    if (!slide) {
        ForEachYoungSlot(start, end, L, [&](int slot) {
            VXObjectBase* obj = table.m_ppSlots[slot];
            ++obj->m_gen;
            place(obj);
        });
        return;
    }
    // Objects below the first free slot stay; only those of 0..L are read.
    if (firstFree > start)
        ForEachYoungSlot(start, firstFree - 1, L, [&](int slot) {
            VXObjectBase* obj = table.m_ppSlots[slot];
            if (promote) ++obj->m_gen;
            place(obj);
        });
    int lastPlaced = firstFree - 1;
    for (int slot = firstFree; slot <= end; ++slot) {
        const uint32_t word = table.m_pUsedBits[slot >> 5] >> (slot & 31);
        if (word == 0) {
            slot |= 31;  // the rest of this word is empty
            continue;
        }
        if ((word & 1u) == 0) continue;
        VXObjectBase* obj = table.m_ppSlots[slot];
        if (promote && obj->m_gen <= L) ++obj->m_gen;
        const int target = lastPlaced + 1;  // every slot between is free
        if (target < slot) {
            table.m_ppSlots[target] = obj;
            table.m_ppSlots[slot] = nullptr;
            table.m_pUsedBits[target >> 5] |= 1u << (target & 31);
            table.m_pUsedBits[slot >> 5] &= ~(1u << (slot & 31));
            if (g_GCSlotGens.Attention(slot)) {
                g_GCSlotGens.ClearAttention(slot);
                g_GCSlotGens.SetAttention(target);
            }
            obj->m_slot = target;
        }
        lastPlaced = obj->m_slot;
        place(obj);
    }
    // One free range from the last object placed to the end of the table;
    // free slots below the scan are found by the table's own search.
    table.m_numRangeWords = 0;
    table.m_pFreeRanges[0] = uint32_t(std::max(0, lastPlaced));
    table.m_pFreeRanges[1] = uint32_t(table.m_capacity - 1);
    table.m_numRangeWords = 2;
    table.m_searchStart = std::max(0, lastPlaced);
}

// Root promotion (step 13): the sets move up with their objects.
void PromoteRoots(int g) {
    GCRootSet* merged = g_GCGens[g - 2].m_pRootSet;
    merged->ForEach([&](VXObjectBase* obj) { g_GCGens[g - 1].InsertRoot(obj); });
    for (int k = g - 2; k >= 1; --k) g_GCGens[k].m_pRootSet = g_GCGens[k - 1].m_pRootSet;
    merged->Clear();  // the young set's tables, reused
    g_GCGens[0].m_pRootSet = merged;
}

// The sweep walks the slot table down a word of the maps at a time, and
// every page of its tables is a miss of the address translation as well as
// of the caches, which the hardware's own fetching does not cross: the
// slot pointers, generations and maps of the word kSweepAhead slots below
// are fetched a word at a time, some pages ahead.
constexpr int kSweepAhead = 2048;

KV_GC_FETCH void FetchSweepAhead(int base, int start) {
    if (base < start) return;
    const VXObjectBase* const* slots = g_slotObjects.m_ppSlots + base;
    for (int line = 0; line < 32; line += 8) __builtin_prefetch(slots + line);
    if ((base & 63) == 0 && base < g_GCSlotGens.size) __builtin_prefetch(g_GCSlotGens.gens + base);
    if ((base & 511) == 0) {
        const int w = base >> 5;
        __builtin_prefetch(g_slotObjects.m_pUsedBits + w);
        __builtin_prefetch(g_pGCMap + w);
        __builtin_prefetch(g_pGCNewMap + w);
        if (base < g_GCSlotGens.size) __builtin_prefetch(g_GCSlotGens.attention + w);
    }
}

// Frees the candidates `dead` among the 32 slots from `base`: those with
// their attention bit are read (root sets, weak references), the others are
// handed to the free thread unread (G6).
void SweepWord(int base, uint32_t dead) {
    VXSlot<VXObjectBase>& table = g_slotObjects;
    uint32_t attention = dead & g_GCSlotGens.AttentionWord(base);
    if (attention != 0) {
        g_GCSlotGens.attention[base >> 5] &= ~dead;
        while (attention != 0) {
            const int bit = __builtin_ctz(attention);
            attention &= attention - 1;
            VXObjectBase* obj = table.m_ppSlots[base + bit];
            if ((obj->m_flags & OBJECT_FLAG_GC_ROOT) != 0) RemoveFromRootSets(obj);
            GCForgetCollectorState(obj);
        }
    }
    for (uint32_t bits = dead; bits != 0; bits &= bits - 1)
        AddObjectToGCFreeList(table.m_ppSlots[base + __builtin_ctz(bits)]);
    table.FreeSlotsOfWord(base, dead);
}

void UpdateStatistics(CGCGeneration& G, int g, int frame, int freed) {
    if (G.m_lastFrame == -1) {
        G.m_baselineMarked = g_objectstouched;
        G.m_baselineFreed = freed;
        G.m_baselineGen = g;
    } else if (G.m_lastFrame != frame - 1) {
        G.m_baselineGen = g;
        for (int k = g + 1; k < GC_NUM_GENERATIONS; ++k) {
            if (g_GCGens[k].m_lastFrame <= G.m_lastFrame) continue;
            G.m_baselineMarked = g_objectstouched;
            G.m_efficiency =
                g_objectstouched > 0 ? float(freed) / float(g_objectstouched) : g_GCinitialcollectionefficiency;
            G.m_baselineRootAge = G.m_rootAge;
            G.m_baselineGen = k;
        }
    }
    G.m_rootAge = g_collectionRootAge;
    G.m_lastFrame = frame;
    G.m_objectsTouched = g_objectstouched;
}

// Abandons a collection in progress (a forced collection starts afresh).
void AbandonCollection() {
    ResetGCRefs();
    g_GCstate = GC_STATE_IDLE;
    g_MaxGen = GC_NUM_GENERATIONS;
    g_GCrangestart = g_GCrangeend = 0;
}

int ChooseGeneration() {
    int g = g_GenToCollect;
    if (g_UseGCCollectHint && g_GenToCollectHint >= 0) g = std::max(g, std::min(g_GenToCollectHint, 2) + 1);
    g = std::clamp(g, 0, GC_OLDEST_GENERATION);
    g_GenToCollectHint = -1;
    g_fForceSingleGC = false;
    for (int k = 0; k < g; ++k) g_GCGens[k].m_pRootSet->ShrinkSparse();
    return g;
}

// Time rule of the policy (g = 1 or 2).
int TimeRule(int g) {
    if (g != 1 && g != 2) return 0;
    const int64_t younger = g_GCGens[g - 1].m_traversalTime;
    if (younger > 0 && double(g_GCGens[g].m_traversalTime) / double(younger) > g_GCtimescalethresh) return g + 1;
    return 0;
}

int NextGeneration(int g) {
    CGCGeneration& G = g_GCGens[g];
    const int marked = G.m_objectsTouched;
    const int freed = G.m_objectsCollected;
    if (marked <= g_GCobjectthresh && G.m_traversalTime <= g_GCexecutiontimethresh) return 0;
    const int baseline = G.m_baselineMarked - G.m_baselineFreed;
    const float growth = baseline > 0 ? float(marked - freed) / float(baseline) : 0.0f;
    if (g > 2) {
        if (growth > g_GCgrowththresh) {
            g_GCGens[3].m_baselineMarked = g_GCGens[3].m_objectsTouched;
            return 3;
        }
        return 0;
    }
    if (growth > g_GCgrowththresh) return g + 1;
    if (marked < 1) return TimeRule(g);
    const float e = G.m_efficiency;
    if (e == 0) return g + 1;
    if (e < 0) return TimeRule(g);
    const float r = float(freed) / float(marked);
    G.m_efficiency = e * g_GCefficiencyupscale;
    if (r < g_GCefficiencythresh && r / e < g_GCefficiencythreshscale) return g + 1;
    return g == 0 ? 0 : TimeRule(g);
}

// Steps 11-16 of a collection: hands the candidates over, last first, then
// ends the collection.
void SweepAndFinish(CGCGeneration& G, int g, int frame, bool complete, int64_t stepStart) {
    // 11. Sweep, the whole range in this step, a word of the maps at a time
    // from the end of the range down (the slot freed last is reused first:
    // the lowest).
    int64_t phase = Timing_Time();
    const int start = g_GCrangestart;
    int freed = 0, survivors = 0, firstCandidate = -1;
    for (int to = std::min(g_GCrangeend, g_slotObjects.m_capacity); to > start;) {
        const int base = (to - 1) & ~31;
        const int from = std::max(base, start);
        FetchSweepAhead(base - kSweepAhead, start);
        uint32_t inRange = ~0u << (from - base);
        if (to - base < 32) inRange &= (1u << (to - base)) - 1u;
        survivors += __builtin_popcount(g_slotObjects.m_pUsedBits[base >> 5] & g_pGCMap[base >> 5] & inRange);
        if (const uint32_t dead = UnmarkedBits(base, from, to, g)) {
            firstCandidate = base + __builtin_ctz(dead);
            SweepWord(base, dead);
            freed += __builtin_popcount(dead);
        }
        to = from;
    }
    G.m_objectsCollected += freed;
    int64_t now = Timing_Time();
    g_GCsweepElapsedTime = now - phase;
    phase = now;

    // 12. Hand the batch over, or free it here. Freeing one object at a time
    // could release an array value after its own proxy was deleted in the
    // same sweep; the batch order (arrays deleted last) cannot.
    // On the free thread the batch goes out at the end of the step, after
    // compaction: freeing its objects beside the compaction of a large
    // collection doubled that (25-30 ms against 11-13 ms with 1.5M live
    // objects and 600k swept, collector benchmark paced at 60 Hz).
    const bool handToFreeThread = g_UseMultithreadedGC && GCThreadRunning() && !complete;
    if (!handToFreeThread) GCFreeHandedOverNow();

    // 13. Root promotion.
    if (g >= 2) PromoteRoots(g);
    now = Timing_Time();
    g_GCpromoteRootsElapsedTime = now - phase;
    phase = now;

    // 14. Compaction (and promotion from generation 2 up).
    const int rangeLength = g_GCrangeend - g_GCrangestart;
    if (g >= 2 || (rangeLength > 0 && survivors > 0 && double(rangeLength) / double(survivors) > 2.0))
        CompactAndPromote(g, firstCandidate);
    now = Timing_Time();
    g_GCcompactElapsedTime = now - phase;

    if (handToFreeThread) KickOffGCThread();

    // 15. Statistics.
    UpdateStatistics(G, g, frame, G.m_objectsCollected);

    // 16. End.
    g_GC_prevframeexectime = g_GCtotalelapsedtime = now - stepStart;
    G.m_traversalTime += g_GCtotalelapsedtime;
    g_GCrangestart = g_GCrangeend = 0;
    g_GCstate = GC_STATE_IDLE;
    g_fDidGC = true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reference list
// ---------------------------------------------------------------------------

void GrowGCRefs() {
    g_maxGCRefs = g_maxGCRefs == 0 ? 1 : g_maxGCRefs * 2;
    g_pGCRefs = static_cast<GCRefEntry*>(KV_REALLOC(g_pGCRefs, sizeof(GCRefEntry) * size_t(g_maxGCRefs)));
}

void AddGCRefObj(VXObjectBase* obj, bool ignoreGen, VXObjectBase*, bool) {
    if (obj == nullptr) return;
    if (!ignoreGen && obj->m_gen > g_MaxGen) return;
    if ((obj->m_flags & OBJECT_FLAG_GC_QUEUED) != 0 || obj->m_markCounter == Epoch()) return;
    obj->m_flags |= OBJECT_FLAG_GC_QUEUED;
    if (g_numGCRefs == g_maxGCRefs) GrowGCRefs();
    g_pGCRefs[g_numGCRefs++] = GCRefEntry{obj, 0, uint8_t(ignoreGen ? 1 : 0)};
}

VXObjectBase* GCObjectOfValue(const RValue* value) {
    switch (value->kind & KIND_MASK) {
    case VALUE_ARRAY:
        return value->pRefArray != nullptr ? ArrayProxyObject(value->pRefArray->m_pProxy) : nullptr;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        return value->pObj;
    default:
        return nullptr;
    }
}

void AddGCRefRValue(RValue* value, VXObjectBase* container) {
    if (VXObjectBase* obj = GCObjectOfValue(value)) AddGCRefObj(obj, false, container);
}

void RVALUE_GC(RValue* value, uint32_t*, int) { AddGCRefRValue(value, nullptr); }

void RVALUE_GC_ADDROOT(RValue* value, CGCGeneration* generation) {
    const uint32_t kind = value->kind & KIND_MASK;
    if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && generation != nullptr)
        generation->AddDynamicRoot(value->pObj, false);
}

void RVALUE_GC_THISONLY(RValue* value, uint32_t* bits, int count) {
    const uint32_t kind = value->kind & KIND_MASK;
    if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->pObj != nullptr)
        value->pObj->MarkThisOnly4GC(bits, count);
}

void ResetGCRefs() {
    ForgetPendingRoots();
    for (int i = g_consideringGCRef; i < g_numGCRefs; ++i) {
        if (!g_pGCRefs[i].isValue) static_cast<VXObjectBase*>(g_pGCRefs[i].p)->m_flags &= ~OBJECT_FLAG_GC_QUEUED;
    }
    g_numGCRefs = 0;
    g_consideringGCRef = 0;
}

void RemoveGCRoot(VXObjectBase* obj) {
    if (obj == nullptr) return;
    const int gen = std::min(obj->m_gen, GC_OLDEST_GENERATION);
    for (int g = 0; g <= gen; ++g) g_GCGens[g].RemoveRoot(obj);
    obj->m_flags &= ~(OBJECT_FLAG_GC_ROOT | OBJECT_FLAG_GC_CONTAINER_ROOT);
}

void GCForgetObject(VXObjectBase* obj) {
    // The free thread only deletes swept objects, which the sweep forgot.
    if (!IsMainThread()) return;
    // A root the collection in progress took and has not queued yet (C9).
    // Its flags may have gone meanwhile (the root left the sets), so the
    // list is searched whatever they say; it is empty after the first
    // steps of a collection.
    for (size_t i = g_nextPendingRoot; i < g_pendingRoots.size(); ++i)
        if (g_pendingRoots[i].obj == obj) g_pendingRoots[i].obj = nullptr;
    if ((obj->m_flags & (OBJECT_FLAG_GC_ROOT | OBJECT_FLAG_GC_CONTAINER_ROOT)) != 0) {
        // Root-set entries may have moved up with the sets: search them all.
        for (auto& G : g_GCGens) G.RemoveRoot(obj);
        obj->m_flags &= ~(OBJECT_FLAG_GC_ROOT | OBJECT_FLAG_GC_CONTAINER_ROOT);
    }
    if ((obj->m_flags & OBJECT_FLAG_GC_HELD_YOUNG) != 0 && g_pGCObjectContainer != nullptr)
        g_pGCObjectContainer->ForgetYoungMember(obj);
    if ((obj->m_flags & OBJECT_FLAG_GC_QUEUED) != 0) {
        for (int i = g_consideringGCRef; i < g_numGCRefs; ++i) {
            if (!g_pGCRefs[i].isValue && g_pGCRefs[i].p == obj) {
                // Keeps the list's order; the entry becomes a value entry of
                // undefined, which marks nothing.
                g_pGCRefs[i].p = &g_undefinedRV;
                g_pGCRefs[i].isValue = 1;
            }
        }
        obj->m_flags &= ~OBJECT_FLAG_GC_QUEUED;
    }
    for (auto& G : g_GCGens) {
        for (int i = 0; i < G.m_numDynamicRoots; ++i)
            if (G.m_pDynamicRoots[i] == obj) G.m_pDynamicRoots[i] = G.m_pDynamicRoots[--G.m_numDynamicRoots];
    }
}

// ---------------------------------------------------------------------------
// One collection step
// ---------------------------------------------------------------------------

void MarkAndSweepGen(int gen, int frame, bool complete) {
    const int64_t stepStart = Timing_Time();
    if (!g_fGarbageCollection) {
        g_fDidGC = true;
        return;
    }
    const int64_t frameStart = g_GCFrameTiming.valid ? g_GCFrameTiming.frameStart : stepStart;
    int g = gen;
    // 1-2. Start or continue.
    if (g_GCstate == GC_STATE_IDLE) {
        SizeMarkMap(true);
        if (g > GC_OLDEST_GENERATION) {
            g_GC_prevframestarttime = stepStart - frameStart;
            g_GC_prevframeexectime = 0;
            return;
        }
        AdvanceEpoch();
        g_GCcollectinggen = g;
        CGCGeneration& G = g_GCGens[g];
        G.m_prevTraversalTime = G.m_traversalTime;
        G.m_traversalTime = 0;
        G.m_objectsCollected = 0;
        int lo = 0x7FFFFFFF, hi = -1;
        for (int k = 0; k <= g; ++k) {
            lo = std::min(lo, g_GCGens[k].m_minSlot);
            hi = std::max(hi, g_GCGens[k].m_maxSlot);
        }
        g_GCrangestart = hi >= 0 ? lo : 0;
        g_GCrangeend = hi >= 0 ? hi + 1 : 0;
        ResetGCRefs();
        g_GCstate = GC_STATE_MARKING;
        g_objectstouched = 0;
        g_MaxGen = g;
        TakeRoots(g);
    } else {
        g = g_GCcollectinggen;
        SizeMarkMap(false);
    }
    CGCGeneration& G = g_GCGens[g];
    const uint32_t epoch = Epoch();

    // 3. Budget.
    const int64_t budget = StepBudget(stepStart);
    const int64_t deadline = stepStart + budget;
    g_GC_prevframestarttime = stepStart - frameStart;

    // 4. Dynamic roots.
    G.ResetDynamicRoots();
    GCAddExternalRoots(&G);
    for (int i = 0; i < G.m_numDynamicRoots; ++i) {
        VXObjectBase* obj = G.m_pDynamicRoots[i];
        if ((obj->m_flags & OBJECT_FLAG_GC_QUEUED) == 0 && obj->m_markCounter != epoch) AddGCRefObj(obj, true);
    }

    // 5. Minimum work: the entries this step marks before it may stop, which
    // follows the allocation rate (g_GCminrefstotestmul per new object,
    // smoothed), so that a collection keeps up with the objects made.
    const int used = g_slotObjects.Count();
    int minimum = 0;
    if (g_GClastnumslotobjects >= 0) {
        g_GCminrefstotest =
            (1.0f - g_GCrefstotestblend) * g_GCminrefstotest +
            float(std::max(0, used - g_GClastnumslotobjects)) * g_GCminrefstotestmul * g_GCrefstotestblend;
        minimum = int(g_GCminrefstotest);
    }
    g_GClastnumslotobjects = used;

    // 6. The roots not yet queued (C9), then marking, breadth first over
    // the growing list. Once the step has done its minimum (roots looked at
    // and entries processed), the clock is read after every
    // g_GCrefchunksize-th entry; a step always processes at least one
    // entry. Complete collections fetch ahead too: their marking is one long
    // run of scattered objects.
    const int capacity = g_slotObjects.Capacity();
    const int chunk = std::max(1, g_GCrefchunksize);
    int processed = 0, rootsExamined = 0;
    if (PendingRootsLeft() && !QueuePendingRoots(g, complete ? -1 : deadline, minimum, rootsExamined)) {
        const int64_t now = Timing_Time();
        G.m_traversalTime += now - stepStart;
        g_GC_prevframeexectime = now - stepStart;
        return;
    }
    FetchQueuedWindow(g_consideringGCRef);
    while (g_consideringGCRef < g_numGCRefs) {
        FetchQueuedAhead(g_consideringGCRef);
        const GCRefEntry entry = g_pGCRefs[g_consideringGCRef++];
        ++processed;
        if (entry.isValue) {
            RVALUE_GC(static_cast<RValue*>(entry.p), g_pGCMap, capacity);
        } else {
            auto* obj = static_cast<VXObjectBase*>(entry.p);
            obj->m_flags &= ~OBJECT_FLAG_GC_QUEUED;
            if (entry.ignoreGen) g_IgnoreGen = true;
            obj->Mark4GC(g_pGCMap, capacity);
            g_IgnoreGen = false;
        }
        if (!complete && rootsExamined + processed >= minimum && processed % chunk == 0) {
            const int64_t now = Timing_Time();
            if (now > deadline) {
                G.m_traversalTime += now - stepStart;
                g_GC_prevframeexectime = now - stepStart;
                return;
            }
        }
    }

    // 7. Marking is complete. The end of the collection waits for a step of
    // its own when the rest of it, estimated from the previous collection of
    // this generation, does not fit this one.
    if (!complete && processed > 0 && G.m_traversalTime > 0) {
        const int64_t now = Timing_Time();
        const int64_t total = G.m_traversalTime + (now - stepStart);
        if (deadline < now - total + G.m_prevTraversalTime) {
            G.m_traversalTime = total;
            return;
        }
    }

    // 8. The sweep waits for the free thread's batch (T5 of
    // gc_free_thread.h): a step ends here while the thread is still at it;
    // once it is done, its batch is completed before the sweep.
    if (g_UseMultithreadedGC) {
        if (!complete && !IsGCThreadDone()) {
            g_GC_prevframeexectime = Timing_Time() - stepStart;
            return;
        }
    }
    int64_t phase = Timing_Time();
    if (g_UseMultithreadedGC) GCFinishFreeThreadBatch();
    g_UseMultithreadedGC = g_TargetMultithreadedGC;
    g_MaxGen = GC_NUM_GENERATIONS;
    g_GCfreeBatchElapsedTime = Timing_Time() - phase;

    // 9. The candidates are found by the sweep itself (C7).
    g_GCfilterElapsedTime = 0;
    phase = Timing_Time();

    // 10. Dispose methods (C4).
    // A name found missing is looked for again only once the names changed.
    if (g_disposeSlotID < 0 && Code_Variable_TablesReady() && Code_Variable_LocalNameChanges() != s_disposeMissedAt) {
        g_disposeSlotID = Code_Variable_Find_Slot_From_Local_Name("@@Dispose@@");
        if (g_disposeSlotID < 0) s_disposeMissedAt = Code_Variable_LocalNameChanges();
    }
    if (g_disposeSlotID >= 0) {
        bool anyCalled = false;
        // Objects made by a dispose method carry no mark bit: the epoch
        // check keeps them.
        ForEachUnmarkedObject(g_GCrangestart, g_GCrangeend, g, [&](VXObjectBase* obj) {
            if (obj->m_gen > g || obj->m_createCounter == epoch || (obj->m_flags & OBJECT_FLAG_DISPOSED) != 0) return;
            RValue* method = obj->GetDispose();
            if (method == nullptr || method->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return;
            if (!anyCalled) {
                // From here the sweep is abandoned, even when a method throws.
                anyCalled = true;
                g_GCstate = GC_STATE_DISPOSED;
                g_GCrangestart = g_GCrangeend = 0;
            }
            obj->m_flags |= OBJECT_FLAG_DISPOSED;
            RValue call = *method;  // the cell may move while the method runs
            RValue result;
            SetUndefined(&result);
            Call_RValue(obj, &result, &call, 0, nullptr);
            FREE_RValue(&result);
        });
        if (anyCalled) {
            g_GCdisposeElapsedTime = Timing_Time() - phase;
            g_GC_prevframeexectime = Timing_Time() - stepStart;
            return;
        }
    }
    g_GCdisposeElapsedTime = Timing_Time() - phase;

    // 11-16. The sweep and the end of the collection, in this step.
    SweepAndFinish(G, g, frame, complete, stepStart);
}

// ---------------------------------------------------------------------------
// Driver
// ---------------------------------------------------------------------------

void DoGenerationalGC(int gen) {
    g_fDidGC = false;
    if (!g_fGarbageCollection) return;
    const bool forced = gen >= 0 || g_fForceSingleGC;
    if (!forced && !g_fDoGC) return;
    int g;
    bool complete = false;
    if (forced) {
        if (g_GCstate != GC_STATE_IDLE) AbandonCollection();
        complete = true;
        if (gen >= 0) g_GenToCollect = gen;
        g = ChooseGeneration();
    } else if (g_GCstate == GC_STATE_MARKING) {
        g = g_GCcollectinggen;
    } else {
        g = ChooseGeneration();
    }
    try {
        MarkAndSweepGen(g, g_GCframe, complete);
    } catch (...) {
        // A dispose method threw: the collection stays abandoned.
        if (g_GCstate == GC_STATE_DISPOSED) {
            ++g_GCframe;
            g_GCstate = GC_STATE_IDLE;
            g_LastGenCollected = g;
        }
        throw;
    }
    if (g_GCstate == GC_STATE_DISPOSED) {
        ++g_GCframe;
        g_GCstate = GC_STATE_IDLE;
        g_LastGenCollected = g;
        return;
    }
    if (g_GCstate == GC_STATE_MARKING || !g_fDidGC) return;
    g_LastGenCollected = g;
    g_GenToCollect = NextGeneration(g);
    ++g_GCframe;
}

void DoFullGC() {
    if (!g_fGarbageCollection || g_fGCRunnerHeadless) return;
    const bool wasOn = g_fDoGC;
    g_fDoGC = true;
    DoGenerationalGC(GC_OLDEST_GENERATION);
    GCFinishFreeThreadBatch();
    g_fDoGC = wasOn;
}

void ResetGC() {
    if (!g_fGarbageCollection) return;
    AbandonCollection();
    GCFinishFreeThreadBatch();
    g_GenToCollect = 0;
    g_GCframe = 0;
    for (auto& G : g_GCGens) G.Reset();
}

void FreeAllObjects() {
    if (!g_fGarbageCollection) return;
    GCFinishFreeThreadBatch();
    if (g_pGlobal != nullptr) RemoveGCRoot(g_pGlobal);
    g_pGlobal = nullptr;
    g_pGCObjectContainer = nullptr;
    JS_ResetStandardPrototypes();
    JS_ForgetSharedPrototypes();
    JS_Standard_Builtin_Function_Prototype = nullptr;
    // Values kept outside the collector's sight name freed objects now.
    for (RValue* kept : {&g_unhandledException, &g_exceptionVar}) {
        if ((kept->kind & KIND_MASK) == VALUE_OBJECT)
            SetUndefined(kept);  // freed with the others
        else
            FREE_RValue(kept);
    }
}

// ---------------------------------------------------------------------------
// Loading the game data
// ---------------------------------------------------------------------------

void GC_LoadGameBegin() { g_NewObjGCgen = GC_OLDEST_GENERATION; }

void GC_SetupGlobalObject(VXObjectBase* global) {
    if (global == nullptr) return;
    if (g_pGCObjectContainer == nullptr) {
        g_pGCObjectContainer = new GCObjectContainer();
        global->Add("@@ObjectContainer@@", g_pGCObjectContainer, 0);
    }
    if (!g_fGarbageCollection) return;
    g_GCGens[GC_OLDEST_GENERATION].AddContainerRoot(global);
    StartGCThread();
}

void GC_LoadGameEnd() { g_NewObjGCgen = 0; }
