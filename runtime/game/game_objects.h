#pragma once
// Objects read from OBJT: parents and children, the event table of own and
// inherited handlers, collision handlers expanded to the descendants of
// their target, the instance lists and the per-event object tables.
//
//  O1. After PatchParents every object's event table holds its own handlers
//      and, for keys it lacks, the nearest ancestor's; collision handlers
//      also answer for every descendant of their target (unless the object
//      has its own for it). Dispatch never walks the parent chain.
//  O2. Parent links never form a cycle: the link that would close one is
//      dropped and logged, as a parent index naming no object is.
//  O3. An inherited entry points at the ancestor's CEvent. The events read
//      from OBJT live in the object table's event store until the table is
//      freed (FINALIZE_Object_Main), so deleting one object leaves no entry
//      of another pointing at freed memory; an event made on its own (a
//      timeline's) is deleted by its owner. The store's events reserve their
//      code blocks in the store's run (code.h K5): a handler's block is made
//      when a block of the run is first asked for (CEvent::Code) or the list
//      of all blocks is walked; compiled handlers run without it.
//  O4. Dispatch reads a per-type index of subtypes below kDispatchSubtypes,
//      made from the event table on first use and dropped whenever the
//      table changes (InsertEvent, ClearParentEvents, Clear).
#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runtime/core/hash_map.h"
#include "runtime/game/game_image.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"

class CInstance;

namespace gamedata {

class CEventStore;

class CEvent {
public:
    CEvent() = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    // Reads an action list {count, offsets}: the first action's code index
    // (byte 32) gives the code block, -1 none. The block is made now, or
    // reserved in `run` when it takes the reservation (code.h K5).
    void LoadFromChunk(const ImageView& image, uint32_t actions, CCodeRun* run = nullptr);
    void Execute(CInstance* self, CInstance* other) {
        // The common case inline: a compiled event handler with the
        // relative-argument switch already off (ExecuteCode has the rest).
        if (m_pHandler && !g_ArgumentRelative) {
            if (Code_Error_Occured.load(std::memory_order_relaxed)) Code_Error_Occured = false;
            m_pHandler(self, other);
            return;
        }
        ExecuteCode(self, other);
    }
    bool Compile() { return true; }
    ~CEvent();

    // The code block, or null; a reserved one is made first (with the rest
    // of its run).
    CCode* Code() {
        if (!m_pCode && m_reservedCode) MakeReservedCode();
        return m_pCode;
    }
    bool HasCode() const { return m_pCode || m_reservedCode; }

    int32_t m_OwnerObjectID = -1;
    bool m_inStore = false;  // made by the object table's event store (O3)
    // The compiled event handler of the code block when it is one, else null.
    PFUNC_KVL_EVENT m_pHandler = nullptr;

private:
    friend class CEventStore;
    void ExecuteCode(CInstance* self, CInstance* other);
    void MakeReservedCode();

    bool m_reservedCode = false;  // the block is reserved in the store's run
    int32_t m_codeIndex = -1;     // the index read, for a reserved block
    // Owned; a block made from the store's run lives in the run's storage.
    CCode* m_pCode = nullptr;
};

constexpr int MAX_EVENT_TYPE = 14;
inline uint64_t EventKey(int type, int subtype) { return uint64_t(uint32_t(type)) << 32 | uint32_t(subtype); }

// One object's handlers by key (EventKey), kept sorted by key in one array:
// a type's entries lie together, and the table with its parent's merged in
// is made in one linear pass. The arrays made while the object table is read
// come from the table's own store, in object order (O3); a table that grows
// later moves to a block of its own.
class CEventTable {
public:
    struct Entry {
        uint64_t k;
        CEvent* v;
    };
    CEventTable() = default;
    CEventTable(const CEventTable&) = delete;
    CEventTable& operator=(const CEventTable&) = delete;
    ~CEventTable() { clear(); }

    int GetCount() const { return int(m_count); }
    Entry* begin() { return m_data; }
    Entry* end() { return m_data + m_count; }
    const Entry* begin() const { return m_data; }
    const Entry* end() const { return m_data + m_count; }
    // The entries of one type (a run of the array).
    std::pair<const Entry*, const Entry*> TypeRange(int type) const;
    int CountOfType(int type) const {
        const auto [first, last] = TypeRange(type);
        return int(last - first);
    }

    CEvent** Find(uint64_t key);
    // Adds the entry, or replaces the handler of an equal key.
    void Insert(uint64_t key, CEvent* event);
    bool Delete(uint64_t key);
    void clear();
    // Becomes its own entries with every entry of `parent` whose key it
    // lacks.
    void MergeParent(const CEventTable& parent);
    // Becomes `entries` after sorting by key; of equal keys the last one stays.
    void AssignUnsorted(std::vector<Entry>& entries);
    // Keeps the entries `keep` accepts, in order.
    template <class Keep>
    void Filter(Keep keep) {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < m_count; ++i)
            if (keep(m_data[i])) m_data[kept++] = m_data[i];
        m_count = kept;
    }

private:
    // Room for n entries from the store (contents dropped).
    void Reset(uint32_t n);

    Entry* m_data = nullptr;
    uint32_t m_count = 0, m_capacity = 0;
    bool m_ownBlock = false;  // m_data is a block of its own, not the store's
};

enum : uint32_t {
    OBJECT_FLAG_SOLID = 0x1,
    OBJECT_FLAG_VISIBLE = 0x2,
    OBJECT_FLAG_PERSISTENT = 0x4,
    OBJECT_FLAG_COLLISION = 0x8,
    OBJECT_FLAG_0x10 = 0x10,
    OBJECT_FLAG_IN_COLLISION = 0x20,
    OBJECT_FLAG_EXPANDED = 0x40,
    OBJECT_FLAG_MANAGED = 0x80,
};

class CObjectKV {
public:
    explicit CObjectKV(int index);
    ~CObjectKV();
    CObjectKV(const CObjectKV&) = delete;
    CObjectKV& operator=(const CObjectKV&) = delete;

    void Clear();
    void SetName(const char* name);
    // SetName with the copy in the object table's name store.
    void SetStoredName(const char* name);
    // Takes `name` itself as the name (not copied, never freed here): the
    // text must outlive the object.
    void SetNameRef(const char* name);
    void LoadFromChunk(const ImageView& image, uint32_t record, int version);

    CEvent* GetEventDirect(int type, int subtype) const;
    // The dispatch index's entry (O4): the handler of (type, subtype), its
    // owner and compiled function; `event` null when there is none.
    struct SHandler {
        PFUNC_KVL_EVENT fn;
        CEvent* event;
        int32_t owner;
    };
    static bool Indexed(int type, int subtype) {
        return uint32_t(type) <= MAX_EVENT_TYPE && uint32_t(subtype) < kDispatchSubtypes;
    }
    // For (type, subtype) that Indexed accepts.
    const SHandler& IndexedHandler(int type, int subtype) const;
    CEvent* GetEventRecursive(int type, int subtype) const {
        if (Indexed(type, subtype)) return IndexedHandler(type, subtype).event;
        CEvent* const* e = const_cast<CObjectKV*>(this)->m_eventsMap.Find(EventKey(type, subtype));
        return e ? *e : nullptr;
    }
    bool HasEventRecursive(int type, int subtype) const;
    bool IsDecendentOf(int index) const;

    // Links `child` first among the children (its m_pParent is the caller's).
    void AddChild(CObjectKV* child) {
        child->m_pNextSibling = m_pFirstChild;
        m_pFirstChild = child;
    }

    void AddInstance(CInstance* inst);
    void RemoveInstance(CInstance* inst);
    // RemoveInstance of every instance in `gone` (no repeats, any order), in
    // one pass over each list.
    void RemoveInstances(const std::vector<CInstance*>& gone);
    void ClearInstanceInfo();

    // Every (type, subtype) entry goes in through here (keeps m_collisionEntries).
    void InsertEvent(uint64_t key, CEvent* event);
    void CopyParentEvents();
    void ExpandCollisionEvents();
    void AddEventForChildrenRecursively(CEvent* event, CObjectKV* target, int type);
    void ClearParentEvents();
    void SetInCollisionRecursive();

    static constexpr uint32_t kDispatchSubtypes = 32;

    char* m_pName = nullptr;  // a copy: owned, or in the object table's name store (m_nameInStore)
    CObjectKV* m_pParent = nullptr;
    // The children (linked by PatchParents): the first, then each child's
    // next sibling.
    CObjectKV* m_pFirstChild = nullptr;
    CObjectKV* m_pNextSibling = nullptr;
    CEventTable m_eventsMap;
    std::vector<float> m_physicsShapePoints;  // x, y pairs
    bool m_physicsObject = false, m_physicsSensor = false, m_physicsAwake = true, m_physicsKinematic = false;
    uint32_t m_physicsShape = 0, m_physicsGroup = 0;
    float m_physicsDensity = 0, m_physicsRestitution = 0, m_physicsLinearDamping = 0, m_physicsAngularDamping = 0,
          m_physicsFriction = 0.2f;
    uint32_t m_physicsShapePointCount = 0;
    std::vector<CInstance*> m_Instances;           // in the order added
    std::vector<CInstance*> m_InstancesRecursive;  // own and descendants', in the order added
    uint32_t m_Flags = OBJECT_FLAG_0x10 | OBJECT_FLAG_VISIBLE;
    int m_collisionEntries = 0;  // type-4 keys in m_eventsMap
    bool m_parentEventsCopied = false;
    // Set when an entry without a code block may be in the table (the
    // per-event lists then look at each event; otherwise they need not).
    bool m_mayLackCode = false;
    bool m_nameInStore = false;
    int32_t m_SpriteIndex = -1, m_Depth = 0, m_ParentIndex = -1, m_MaskIndex = -1, m_ID;
    // The most variables an instance of the object held when it was taken
    // out of the room or deleted: a new instance's variable map is made that
    // large, so its create event does not grow it step by step.
    int32_t m_instanceVars = 0;

private:
    template <class F>
    void ForEachChild(F f) const {
        for (CObjectKV* c = m_pFirstChild; c; c = c->m_pNextSibling) f(c);
    }
    const SHandler* BuildDispatch(int type) const;
    void DropDispatch();
};

// O4: the dispatch index, entry object index * 16 + type: the handler of
// each subtype below kDispatchSubtypes, null until made.
extern std::vector<CObjectKV::SHandler*> g_HandlerIndex;
extern size_t g_HandlerIndexSize;  // g_HandlerIndex.size(), read by dispatch
// Moves on whenever an index is made or dropped: a dispatch pass may keep
// the handler it read while this stands still.
extern uint64_t g_HandlerIndexGeneration;
// The index of (object, type) when it is made, else null.
inline const CObjectKV::SHandler* IndexedHandlers(int object, int type) {
    const size_t at = size_t(uint32_t(object)) * 16 + size_t(type);
    return at < g_HandlerIndexSize ? g_HandlerIndex.data()[at] : nullptr;
}
inline const CObjectKV::SHandler& CObjectKV::IndexedHandler(int type, int subtype) const {
    const SHandler* index = IndexedHandlers(m_ID, type);
    if (!index) index = BuildDispatch(type);
    return index[subtype];
}

extern int g_ObjectNumber;
extern int g_DummyObjectIndex;
extern bool g_AnyManagedObject;
// Per-event tables (Create_Object_Lists), indexed by type * 256 + subtype.
extern int obj_numb_event[15 * 256];
extern std::vector<int> obj_has_event[15 * 256];
extern std::unordered_set<uint64_t> g_col_pairs;

void Object_Init();
bool Object_Load(const ImageView& image, uint32_t payload, uint32_t length, int version);
bool Object_Prepare();
int Object_Add();
void CreateDummyObject();
// Slot i holds object i or null (the object table; read inline by dispatch).
extern std::vector<CObjectKV*> g_ObjectSlots;
inline CObjectKV* Object_Data(int index) {
    return index >= 0 && size_t(index) < g_ObjectSlots.size() ? g_ObjectSlots[size_t(index)] : nullptr;
}
bool Object_Exists(int index);
const char* Object_Name(int index);
int Object_Find(const char* name);
void Object_List(std::vector<int>& out);
void Object_Delete(int index);
void Object_ClearAllInstanceInfo();
void PatchParents();
// Rebuilds the per-event tables; pair mode (the collision pair set) when a
// managed object exists, an object uses physics or `categoryMask` bit 57 is set.
void Create_Object_Lists(uint64_t categoryMask);
void CreateList(int type, int highestSubtype);
void CreateColPairs(uint64_t categoryMask);
void FINALIZE_Object_Lists();
void FINALIZE_Object_Main();

}  // namespace gamedata
