// Handle tables, the data-structure lock and the nested-destroy cascade
// (rules H1-H4 of ds_handles.h).
#include "runtime/ds/ds_handles.h"

#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_queues.h"
#include "runtime/script/call/error.h"

// Keeps the live script data structures in one table per kind and destroys maps and lists together
// with the structures their values name. An index comes from FindFree, lookups go through Get, and
// destruction goes through Take, which empties the slot before the delete. The destructor of a map
// or list clears it inside a DsCascade, whose Visit moves marked structures from their slots to
// s_pending for the outermost Finish to delete. Nested clears share s_pending and s_cascadeDepth,
// so both are touched with DsMutex held.
int32_t listnumb = 0, mapnumb = 0, stacknumb = 0, queuenumb = 0, prionumb = 0, gridnumb = 0;
// A table holds a reference to its count, so the counts must be defined with it. constinit makes
// the setup happen at compile time, so initializers of other static objects can already use the
// tables.
constinit DsTable<CDS_List> thelists{listnumb};
constinit DsTable<CDS_Map> themaps{mapnumb};
constinit DsTable<CDS_Stack> thestacks{stacknumb};
constinit DsTable<CDS_Queue> thequeues{queuenumb};
constinit DsTable<CDS_Priority> theprio{prionumb};
constinit DsTable<CDS_Grid> thegrids{gridnumb};

// ---------------------------------------------------------------------------
// Tables (H1)
// ---------------------------------------------------------------------------

template <class T>
int DsTable<T>::FindFree() {
    for (int i = scanFrom; i < used; ++i) {
        if (entries[i] == nullptr) {
            scanFrom = i + 1;  // the caller fills slot i
            return i;
        }
    }
    // No gap was found, so the slot at the used count is handed out and the next scan starts
    // behind it: with used at 5 the caller gets 5, and scanFrom and used both become 6.
    scanFrom = used + 1;
    if (used >= capacity) {
        // 16 entries at a time.
        const int32_t grown = capacity + 16;
        // Growing may move the array, so an entries pointer taken earlier must not be kept across
        // a creation.
        entries = static_cast<T**>(KV_REALLOC(entries, sizeof(T*) * size_t(grown)));
        capacity = grown;  // the new entries are zero (empty slots)
    }
    return used++;
}

template <class T>
int DsTable<T>::Count(int& highest, int& usedOut) const {
    // Empty slots still count towards usedOut: entries {A, null, B} with used 3 give 2 live,
    // highest 2 and usedOut 3.
    int live = 0;
    highest = -1;
    for (int i = 0; i < used; ++i) {
        if (entries[i] == nullptr) continue;
        ++live;
        highest = i;
    }
    usedOut = used;
    return live;
}

template <class T>
void DsTable<T>::Reset() {
    KV_FREE(entries);
    entries = nullptr;
    capacity = 0;
    used = 0;
    scanFrom = 0;
}

// The member bodies above are visible in this source file alone, so other sources link against
// these instantiations. The table handles just pointers to T, so an incomplete type is enough
// here.
template struct DsTable<CDS_List>;
template struct DsTable<CDS_Map>;
template struct DsTable<CDS_Stack>;
template struct DsTable<CDS_Queue>;
template struct DsTable<CDS_Priority>;
template struct DsTable<CDS_Grid>;

// ---------------------------------------------------------------------------
// Lock (H3)
// ---------------------------------------------------------------------------

Mutex* DsMutex() {
    static Mutex* g_DsMutex = new Mutex("DsMutex");  // lives for the process
    return g_DsMutex;
}

// ---------------------------------------------------------------------------
// Slots and lookups
// ---------------------------------------------------------------------------

int FindFreeDsMapIndex() {
    DS_AutoMutex lock;
    return themaps.FindFree();
}

int FindFreeDsListIndex() { return thelists.FindFree(); }

CDS_List* F_DsListGetCDS(int index) {
    CDS_List* list = thelists.Get(index);
    if (list == nullptr) VXError("Data structure with index does not exist.");
    return list;
}

int F_DsListSize_Internal(int index) {
    CDS_List* list = F_DsListGetCDS(index);
    return list != nullptr ? list->Size() : 0;
}

// The array is lent, not copied. Entries below the count may be null, and the pointer goes stale
// when the table grows or is reset.
CDS_Stack** GetTheStacks(int& count) {
    count = thestacks.used;
    return thestacks.entries;
}
CDS_Queue** GetTheQueues(int& count) {
    count = thequeues.used;
    return thequeues.entries;
}
CDS_Priority** GetThePriorityQueues(int& count) {
    count = theprio.used;
    return theprio.entries;
}
CDS_Grid** GetTheGrids(int& count) {
    count = thegrids.used;
    return thegrids.entries;
}

int CountDsStackEntries(int& highest, int& used) { return thestacks.Count(highest, used); }
int CountDsQueueEntries(int& highest, int& used) { return thequeues.Count(highest, used); }
int CountDsListEntries(int& highest, int& used) { return thelists.Count(highest, used); }
int CountDsMapEntries(int& highest, int& used) {
    DS_AutoMutex lock;
    return themaps.Count(highest, used);
}
int CountDsPrioEntries(int& highest, int& used) { return theprio.Count(highest, used); }
int CountDsGridEntries(int& highest, int& used) { return thegrids.Count(highest, used); }

bool DS_DestroyMap(int index) {
    DS_AutoMutex lock;
    // The slot is emptied before the delete, so a mark that leads back to this index during the
    // cascade finds nothing. The destructor's clear takes DsMutex again, which works because the
    // lock is recursive.
    CDS_Map* map = themaps.Take(index);
    if (map == nullptr) return false;
    delete map;
    return true;
}

bool DS_DestroyList(int index) {
    DS_AutoMutex lock;
    CDS_List* list = thelists.Take(index);
    if (list == nullptr) return false;
    delete list;
    return true;
}

// ---------------------------------------------------------------------------
// Cascade (H4)
// ---------------------------------------------------------------------------

namespace {

// Structures taken out of their slots, waiting to be destroyed by the
// outermost clear. Guarded by DsMutex, like every clear.
struct PendingDestroy {
    // One of the two pointers is set per entry and the other is null.
    CDS_Map* map;
    CDS_List* list;
};
std::vector<PendingDestroy> s_pending;
int s_cascadeDepth = 0;

}  // namespace

DsCascade::DsCascade() {
    // The lock comes before the counter, since the counter and the queue are shared by clears on
    // different threads.
    DsMutex()->Lock();
    ++s_cascadeDepth;
}

DsCascade::~DsCascade() {
    if (!m_finished) {
        // Unwinding: leave what is queued for the next outermost clear.
        --s_cascadeDepth;
        DsMutex()->Unlock();
    }
}

void DsCascade::Visit(const RValue* value) {
    const uint32_t marks = value->kind & DS_MARK_ANY;
    if (marks == 0) return;
    int32_t index = -1;
    if (!DS_MarkedIndex(value, &index)) return;
    if ((marks & DS_MARK_MAP) != 0) {  // the map mark wins when both are set
        CDS_Map* map = themaps.Get(index);
        // A map cleared in place still sits in its slot, so the flag is tested before Take.
        // Without the test, a mark leading back to it would delete the map in the middle of its
        // own clear.
        if (map == nullptr || map->m_clearing) return;
        themaps.Take(index);
        s_pending.push_back({map, nullptr});
    } else {
        CDS_List* list = thelists.Get(index);
        if (list == nullptr || list->m_clearing) return;
        thelists.Take(index);
        s_pending.push_back({nullptr, list});
    }
}

void DsCascade::Finish() {
    m_finished = true;
    // The depth stays at 1 during the loop, so clears started by these deletes run at depth 2 and
    // just add to the queue. If a map marks list 4 and list 4 marks map 7, deleting list 4 queues
    // map 7, and the next round deletes it.
    if (s_cascadeDepth == 1) {
        // Each destructor clears its structure, which may queue more.
        while (!s_pending.empty()) {
            // Copied and popped before the deletes, because they may push to the vector and move
            // its storage.
            PendingDestroy next = s_pending.back();
            s_pending.pop_back();
            delete next.map;
            delete next.list;
        }
    }
    --s_cascadeDepth;
    DsMutex()->Unlock();
}
