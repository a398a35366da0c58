#pragma once
// The per-kind handle tables behind the ds_* built-ins, the data-structure
// lock and the nested-destroy cascade.
//
//  H1. One table per kind: a capacity, an array of structure pointers (null
//      = empty slot) and a used count one past the highest slot ever handed
//      out (it never decreases). A new structure takes the lowest empty slot
//      below the used count, else the slot at the used count, the array
//      first growing by 16 entries when full. So a
//      handle saved from a destroyed structure names the next one created
//      in that slot.
//  H2. The tables own their structures; handles are plain values (typed
//      references, tag DS_TAG_*), neither counted nor collected.
//  H3. The lock "DsMutex" (recursive) guards the map table and every map
//      operation, list creation and clearing, ds_exists and the cascade.
//      The other tables are used on the main thread only. Where the
//      request-list lock "HttpMutex" is also needed it is taken first.
//  H4. Cascade (D2 of ds_value.h): clearing a list or map destroys each
//      structure a marked value names when its slot is live and it is not
//      itself being cleared. The slot is emptied before the structure is
//      queued, so a structure is destroyed at most once however many marks
//      (or a cycle of marks) lead to it; queued structures are destroyed by
//      the outermost clear one after another (no recursion, so deep chains
//      cannot exhaust the stack).
#include <cstdint>

#include "runtime/core/threads.h"
#include "runtime/ds/ds_value.h"

class CDS_List;
class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;
class CDS_Grid;

template <class T>
struct DsTable {
    // The table keeps its kind's used count, a variable of its own beside it.
    constexpr explicit DsTable(int32_t& usedCount) : used(usedCount) {}
    DsTable(const DsTable&) = delete;
    DsTable& operator=(const DsTable&) = delete;

    int32_t capacity = 0;   // entries allocated
    T** entries = nullptr;  // owned array; null = empty slot
    int32_t& used;          // one past the highest slot handed out (H1)
    int32_t scanFrom = 0;   // every slot below it is taken (speeds up FindFree)

    // The structure in slot i, or null (out of range or empty).
    T* Get(int i) const { return (i >= 0 && i < used) ? entries[i] : nullptr; }
    bool Live(int i) const { return Get(i) != nullptr; }
    // The lowest free slot (H1), reserved by nothing: the caller stores its
    // structure there before anyone else looks (the next search starts
    // after it).
    int FindFree();
    // Stores a new structure in the lowest free slot and returns its index.
    int Add(T* structure) {
        int i = FindFree();
        entries[i] = structure;
        return i;
    }
    // Empties slot i and hands its structure to the caller (null when empty).
    T* Take(int i) {
        T* s = Get(i);
        if (s != nullptr) {
            entries[i] = nullptr;
            if (i < scanFrom) scanFrom = i;
        }
        return s;
    }
    // Live structures; highest live index (-1 none) and the used count.
    int Count(int& highest, int& usedOut) const;
    // For VXGetRef: the slot array as it expects it.
    void** Slots() const { return reinterpret_cast<void**>(entries); }
    // Frees the array (every slot must be empty); back to the start state.
    void Reset();
};

// The tables and their used counts (`thelists.used` is `listnumb`, ...).
extern int32_t listnumb, mapnumb, stacknumb, queuenumb, prionumb, gridnumb;
extern DsTable<CDS_List> thelists;
extern DsTable<CDS_Map> themaps;
extern DsTable<CDS_Stack> thestacks;
extern DsTable<CDS_Queue> thequeues;
extern DsTable<CDS_Priority> theprio;
extern DsTable<CDS_Grid> thegrids;

// ---------------------------------------------------------------------------
// Lock (H3)
// ---------------------------------------------------------------------------

// "DsMutex", created on first use (thread-safe).
Mutex* DsMutex();

// Holds DsMutex for a scope.
class DS_AutoMutex {
public:
    DS_AutoMutex() : m_pMutex(DsMutex()) { m_pMutex->Lock(); }
    ~DS_AutoMutex() { m_pMutex->Unlock(); }
    DS_AutoMutex(const DS_AutoMutex&) = delete;
    DS_AutoMutex& operator=(const DS_AutoMutex&) = delete;

private:
    Mutex* m_pMutex;
};

// ---------------------------------------------------------------------------
// Slots and lookups
// ---------------------------------------------------------------------------

// Under the lock, the lowest free map slot (H1). The caller stores its map
// there while it still holds the lock, or right after.
int FindFreeDsMapIndex();
// The same for lists, without the lock (callers hold it).
int FindFreeDsListIndex();

// The list of an index; outside the used count or an empty slot raises
// "Data structure with index does not exist." and gives null.
CDS_List* F_DsListGetCDS(int index);
// The list's element count; the same error and 0.
int F_DsListSize_Internal(int index);

// The kind's entry array, with its used count through `count`.
CDS_Stack** GetTheStacks(int& count);
CDS_Queue** GetTheQueues(int& count);
CDS_Priority** GetThePriorityQueues(int& count);
CDS_Grid** GetTheGrids(int& count);

// Live structures of a kind; highest live index (-1 none) and used count.
int CountDsStackEntries(int& highest, int& used);
int CountDsQueueEntries(int& highest, int& used);
int CountDsListEntries(int& highest, int& used);
int CountDsMapEntries(int& highest, int& used);
int CountDsPrioEntries(int& highest, int& used);
int CountDsGridEntries(int& highest, int& used);

// Destroys the map or list in a slot (cascade included) and empties the
// slot; false when the slot was empty or out of range. Take the lock.
bool DS_DestroyMap(int index);
bool DS_DestroyList(int index);

// ---------------------------------------------------------------------------
// Cascade (H4): used by CDS_List::Clear and CDS_Map::Clear
// ---------------------------------------------------------------------------

// Brackets one clear: the outermost one destroys what was queued when it
// ends (call Finish; the destructor only covers an exception).
class DsCascade {
public:
    DsCascade();
    ~DsCascade();
    DsCascade(const DsCascade&) = delete;
    DsCascade& operator=(const DsCascade&) = delete;
    // Queues the structure a marked value names (no-op for unmarked values).
    void Visit(const RValue* value);
    // Destroys everything queued, when this is the outermost clear.
    void Finish();

private:
    bool m_finished = false;
};

// Grid services the tables need before the grid built-ins exist: destroying
// every grid at the end of the game. Defined with the grid built-ins.
void FreeAllDsGrids();
// Deletes one grid (the table holds only pointers to the incomplete type).
void DeleteDsGrid(CDS_Grid* grid);

// Whether structure `index` of a kind (DS_TYPE_MAP 1, list 2, stack 3,
// queue 4, grid 5, priority 6) is live.
bool DS_Exists(int index, int kind);

// The runs of the DS family (whose order is in runtime/run/builtin_registry_init.cpp):
// ds_set_precision, ds_exists, the stacks, queues and lists ...
void InitDsFunctions();
// ... the priority queues (after the maps) ...
void InitDsPriorityFunctions();
// ... and the grids, last (ds_grid_functions.cpp).
void InitDsGridFunctions();

// Direct-call forms used by compiled code.
class VXRValue;
// result becomes the handle of a new stack.
void VXKVL_ds_stack_create(VXRValue& result);
// args[0] is the stack handle; args[1..argc-1] are pushed in order.
void VXKVL_ds_stack_push(int argc, VXRValue** args);
// Under the lock: true when the key was absent and the pair was added; an
// index outside the used count or an empty slot raises "Data structure with
// index %d, does not exist" and gives false.
bool VXKVL_ds_map_add(int index, const VXRValue& key, const VXRValue& value);
