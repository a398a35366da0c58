#include "runtime/game/game_objects.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "runtime/core/console.h"
#include "runtime/game/game_standin.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"

namespace gamedata {

int g_ObjectNumber = 0;
int g_DummyObjectIndex = -1;
bool g_AnyManagedObject = false;
int obj_numb_event[15 * 256];
std::vector<int> obj_has_event[15 * 256];
std::unordered_set<uint64_t> g_col_pairs;

namespace {

constexpr char kInternalPrefix[] = "__VXInternalObject__";

// Arrays of T laid out one after another in blocks, freed all at once.
template <class T, uint32_t kBlock>
class BlockStore {
public:
    T* Take(uint32_t n) {
        if (n > kBlock / 4) {  // large: a block to itself
            m_large.push_back(static_cast<T*>(KV_ALLOC_NOCLEAR(sizeof(T) * n)));
            return m_large.back();
        }
        if (m_blocks.empty() || m_used + n > kBlock) {
            m_blocks.push_back(static_cast<T*>(KV_ALLOC_NOCLEAR(sizeof(T) * kBlock)));
            m_used = 0;
        }
        T* e = m_blocks.back() + m_used;
        m_used += n;
        return e;
    }
    void Clear() {
        for (T* b : m_blocks) KV_FREE(b);
        for (T* b : m_large) KV_FREE(b);
        m_blocks.clear();
        m_large.clear();
        m_used = 0;
    }

private:
    std::vector<T*> m_blocks;  // the last one is being filled
    std::vector<T*> m_large;
    uint32_t m_used = 0;
};

// The objects read from OBJT in one block, object i in slot i; objects
// added later are allocated one by one.
class ObjectBlock {
public:
    void Reserve(uint32_t n) {
        Free();
        m_objects = static_cast<CObjectKV*>(KV_ALLOC_NOCLEAR(sizeof(CObjectKV) * std::max<size_t>(n, 1)));
        m_count = n;
    }
    CObjectKV* Make(uint32_t i) { return new (m_objects + i) CObjectKV(int(i)); }
    bool Holds(const CObjectKV* o) const {
        const auto at = uintptr_t(o), first = uintptr_t(m_objects);
        return at >= first && at < first + sizeof(CObjectKV) * m_count;
    }
    void Free() {
        KV_FREE(m_objects);
        m_objects = nullptr;
        m_count = 0;
    }

private:
    CObjectKV* m_objects = nullptr;
    size_t m_count = 0;
};

ObjectBlock g_objectBlock;
// The names of the objects read from OBJT (SetStoredName).
BlockStore<char, 16384> g_nameStore;

void DestroyObject(CObjectKV* o) {
    if (g_objectBlock.Holds(o))
        o->~CObjectKV();
    else
        delete o;
}

// The object table: slot i holds object i or null. Walking it visits the
// objects in index order as (index, object) pairs.
class ObjectTable {
public:
    explicit ObjectTable(std::vector<CObjectKV*>& slots) : m_slots(slots) {}
    CObjectKV* Find(int i) const { return i >= 0 && size_t(i) < m_slots.size() ? m_slots[size_t(i)] : nullptr; }
    void Set(int i, CObjectKV* o) {
        if (size_t(i) >= m_slots.size()) m_slots.resize(size_t(i) + 1, nullptr);
        m_slots[size_t(i)] = o;
    }
    void clear() { m_slots.clear(); }
    size_t Size() const { return m_slots.size(); }
    // Deletes every object, the highest index first.
    void DeleteAll() {
        for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it)
            if (*it) DestroyObject(*it);
        m_slots.clear();
    }

    class iterator {
    public:
        iterator(const std::vector<CObjectKV*>& s, size_t i) : m_s(s), m_i(i) { Skip(); }
        std::pair<int, CObjectKV*> operator*() const { return {int(m_i), m_s[m_i]}; }
        iterator& operator++() {
            ++m_i;
            Skip();
            return *this;
        }
        bool operator!=(const iterator& o) const { return m_i != o.m_i; }

    private:
        void Skip() {
            while (m_i < m_s.size() && !m_s[m_i]) ++m_i;
        }
        const std::vector<CObjectKV*>& m_s;
        size_t m_i;
    };
    iterator begin() const { return iterator(m_slots, 0); }
    iterator end() const { return iterator(m_slots, m_slots.size()); }

private:
    std::vector<CObjectKV*>& m_slots;
};

}  // namespace

std::vector<CObjectKV*> g_ObjectSlots;
std::vector<CObjectKV::SHandler*> g_HandlerIndex;
size_t g_HandlerIndexSize = 0;
uint64_t g_HandlerIndexGeneration = 0;

namespace {

ObjectTable g_objects(g_ObjectSlots);

int64_t MicrosecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t).count();
}

void Erase(std::vector<CInstance*>& list, CInstance* inst) {
    auto it = std::find(list.begin(), list.end(), inst);
    if (it != list.end()) list.erase(it);
}

}  // namespace

// The event store (O3): the events of OBJT made in blocks, one allocation a
// block, destroyed newest first (their code blocks then leave the list of
// all blocks from its head). Their code blocks are reserved in the store's
// run and made together on first need.
class CEventStore : public CCodeRun {
public:
    CEvent* Make() {
        if (m_blocks.empty() || m_used == kBlock) {
            m_blocks.push_back(static_cast<CEvent*>(KV_ALLOC_NOCLEAR(sizeof(CEvent) * kBlock)));
            m_used = 0;
        }
        CEvent* e = new (m_blocks.back() + m_used) CEvent;
        ++m_used;
        e->m_inStore = true;
        return e;
    }
    void Clear() {
        for (size_t b = m_blocks.size(); b-- > 0;) {
            for (size_t i = b + 1 == m_blocks.size() ? m_used : kBlock; i-- > 0;) m_blocks[b][i].~CEvent();
            KV_FREE(m_blocks[b]);
        }
        m_blocks.clear();
        m_used = 0;
        Reset();
    }

private:
    void MakeBlocks() override {
        for (size_t b = 0; b < m_blocks.size(); ++b)
            for (size_t i = 0, n = b + 1 == m_blocks.size() ? m_used : kBlock; i < n; ++i) {
                CEvent& e = m_blocks[b][i];
                if (e.m_reservedCode && !e.m_pCode) e.m_pCode = MakeNext(e.m_codeIndex);
            }
    }

    static constexpr size_t kBlock = 256;
    std::vector<CEvent*> m_blocks;
    size_t m_used = 0;  // events made in the last block
};

namespace {

CEventStore g_eventStore;

}  // namespace

// ---- CEvent -----------------------------------------------------------------

CEvent::~CEvent() {
    if (!m_pCode) {
        if (m_reservedCode) g_eventStore.Release();
    } else if (m_reservedCode) {
        m_pCode->~CCode();  // in the run's storage
    } else {
        delete m_pCode;
    }
}

void CEvent::MakeReservedCode() { g_eventStore.MakeAll(); }

void CEvent::LoadFromChunk(const ImageView& im, uint32_t actions, CCodeRun* run) {
    const uint32_t count = im.Count(actions, 4);
    if (count == 0) return;
    const uint32_t action = im.U32(actions + 4);
    const int32_t codeIndex = im.I32(action + 32);
    if (codeIndex == -1) return;
    const SVXCodeEntry* entry = nullptr;
    if (run && run->Reserve(codeIndex, entry)) {
        m_reservedCode = true;
        m_codeIndex = codeIndex;
        if (entry && !CCode::ScriptShaped(entry)) m_pHandler = entry->pEvent;
        return;
    }
    m_pCode = new CCode(codeIndex, false);
    if (m_pCode->m_pFunc && m_pCode->m_offset == 0) m_pHandler = m_pCode->m_pFunc->pEvent;
}

void CEvent::ExecuteCode(CInstance* self, CInstance* other) {
    CCode* code = Code();
    if (!code) return;
    // The relative-argument switch is off while the handler runs.
    struct Relative {
        bool was = Code_Main_GET_Argument_Relative();
        Relative() {
            if (was) Code_Main_SET_Argument_Relative(0);
        }
        ~Relative() {
            if (was) Code_Main_SET_Argument_Relative(1);
        }
    } relative;
    if (code->m_pFunc && code->m_offset == 0 && (code->m_codeKind == 1 || code->m_codeKind == 2)) {
        // A compiled event handler, run as Code_Execute runs it, without the
        // result cell it does not use.
        if (Code_Error_Occured.load(std::memory_order_relaxed)) Code_Error_Occured = false;
        code->m_pFunc->pEvent(self, other);
        return;
    }
    RValue scratch{};
    scratch.kind = VALUE_UNDEFINED;
    struct Free {
        RValue* value;
        ~Free() { FREE_RValue(value); }
    } free{&scratch};
    Code_Execute(self, other, code, &scratch, 1);
}

// ---- CEventTable ---------------------------------------------------------------

namespace {

bool KeyLess(const CEventTable::Entry& a, const CEventTable::Entry& b) { return a.k < b.k; }

// The arrays of the tables read from OBJT; freed with the object table (O3).
using EntryStore = BlockStore<CEventTable::Entry, 4096>;
EntryStore g_entryStore;

}  // namespace

void CEventTable::clear() {
    if (m_ownBlock) KV_FREE(m_data);
    m_data = nullptr;
    m_count = m_capacity = 0;
    m_ownBlock = false;
}

void CEventTable::Reset(uint32_t n) {
    clear();
    if (n == 0) return;
    m_data = g_entryStore.Take(n);
    m_capacity = n;
}

std::pair<const CEventTable::Entry*, const CEventTable::Entry*> CEventTable::TypeRange(int type) const {
    const Entry lo{EventKey(type, 0), nullptr}, hi{EventKey(type + 1, 0), nullptr};
    return {std::lower_bound(begin(), end(), lo, KeyLess), std::lower_bound(begin(), end(), hi, KeyLess)};
}

CEvent** CEventTable::Find(uint64_t key) {
    Entry* e = std::lower_bound(begin(), end(), Entry{key, nullptr}, KeyLess);
    return e != end() && e->k == key ? &e->v : nullptr;
}

void CEventTable::Insert(uint64_t key, CEvent* event) {
    Entry* at = std::lower_bound(begin(), end(), Entry{key, nullptr}, KeyLess);
    if (at != end() && at->k == key) {
        at->v = event;
        return;
    }
    const uint32_t pos = uint32_t(at - m_data);
    if (m_count == m_capacity) {
        const uint32_t capacity = std::max<uint32_t>(8, m_capacity * 2);
        auto* grown = static_cast<Entry*>(KV_ALLOC_NOCLEAR(sizeof(Entry) * capacity));
        if (m_count) std::memcpy(static_cast<void*>(grown), m_data, sizeof(Entry) * m_count);
        const uint32_t count = m_count;
        clear();
        m_data = grown;
        m_count = count;
        m_capacity = capacity;
        m_ownBlock = true;
    }
    std::memmove(static_cast<void*>(m_data + pos + 1), m_data + pos, sizeof(Entry) * (m_count - pos));
    m_data[pos] = Entry{key, event};
    ++m_count;
}

bool CEventTable::Delete(uint64_t key) {
    Entry* at = Find(key) ? std::lower_bound(begin(), end(), Entry{key, nullptr}, KeyLess) : nullptr;
    if (!at) return false;
    std::memmove(static_cast<void*>(at), at + 1, sizeof(Entry) * size_t(end() - at - 1));
    --m_count;
    return true;
}

void CEventTable::MergeParent(const CEventTable& parent) {
    Entry* const own = m_data;
    const uint32_t ownCount = m_count;
    const bool ownBlock = m_ownBlock;
    m_data = g_entryStore.Take(parent.m_count + ownCount);
    m_capacity = parent.m_count + ownCount;
    m_ownBlock = false;
    const Entry *p = parent.begin(), *pend = parent.end();
    Entry* out = m_data;
    for (const Entry* e = own; e != own + ownCount; ++e) {
        for (; p != pend && p->k < e->k; ++p) *out++ = *p;
        if (p != pend && p->k == e->k) ++p;
        *out++ = *e;
    }
    for (; p != pend; ++p) *out++ = *p;
    m_count = uint32_t(out - m_data);
    if (ownBlock) KV_FREE(own);
}

void CEventTable::AssignUnsorted(std::vector<Entry>& entries) {
    if (!std::is_sorted(entries.begin(), entries.end(), KeyLess))
        std::stable_sort(entries.begin(), entries.end(), KeyLess);
    Reset(uint32_t(entries.size()));
    for (const Entry& e : entries) {
        if (m_count && m_data[m_count - 1].k == e.k)
            m_data[m_count - 1].v = e.v;
        else
            m_data[m_count++] = e;
    }
}

// ---- CObjectKV ----------------------------------------------------------------

CObjectKV::CObjectKV(int index) : m_ID(index) {}

CObjectKV::~CObjectKV() { Clear(); }

void CObjectKV::Clear() {
    if (m_eventsMap.GetCount()) {
        // Own handlers the store does not hold (O3), each once: collision
        // expansion files one handler under several keys.
        std::vector<CEvent*> own;
        for (auto& e : m_eventsMap)
            if (e.v && e.v->m_OwnerObjectID == m_ID && !e.v->m_inStore) own.push_back(e.v);
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        for (CEvent* e : own) delete e;
        m_eventsMap.clear();
    }
    DropDispatch();
    m_collisionEntries = 0;
    m_parentEventsCopied = false;
    m_mayLackCode = false;
    m_pFirstChild = nullptr;
    if (!m_nameInStore) std::free(m_pName);
    m_pName = nullptr;
    m_nameInStore = false;
    m_pParent = nullptr;
    m_Flags = OBJECT_FLAG_0x10 | OBJECT_FLAG_VISIBLE;
    m_SpriteIndex = -1;
    m_Depth = 0;
    m_ParentIndex = -1;
    m_MaskIndex = -1;
}

void CObjectKV::SetName(const char* name) {
    if (!m_nameInStore) std::free(m_pName);
    m_nameInStore = false;
    m_pName = name && *name ? strdup(name) : nullptr;
}

void CObjectKV::SetNameRef(const char* name) {
    if (!m_nameInStore) std::free(m_pName);
    m_nameInStore = true;  // not the object's to free
    m_pName = const_cast<char*>(name);
}

void CObjectKV::SetStoredName(const char* name) {
    if (!m_nameInStore) std::free(m_pName);
    m_nameInStore = true;
    m_pName = nullptr;
    if (!name || !*name) return;
    const size_t length = std::strlen(name) + 1;
    m_pName = g_nameStore.Take(uint32_t(length));
    std::memcpy(m_pName, name, length);
}

void CObjectKV::LoadFromChunk(const ImageView& im, uint32_t r, int version) {
    Clear();
    m_SpriteIndex = im.I32(r + 4);
    auto flag = [&](uint32_t at, uint32_t bit) { m_Flags = im.I32(r + at) ? (m_Flags | bit) : (m_Flags & ~bit); };
    flag(8, OBJECT_FLAG_VISIBLE);
    flag(12, OBJECT_FLAG_MANAGED);
    flag(16, OBJECT_FLAG_SOLID);
    m_Depth = im.I32(r + 20);
    flag(24, OBJECT_FLAG_PERSISTENT);
    m_ParentIndex = im.I32(r + 28);
    m_MaskIndex = im.I32(r + 32);
    if (m_Flags & OBJECT_FLAG_MANAGED) g_AnyManagedObject = true;
    uint32_t at = r + 36;
    if (version >= 6) {
        m_physicsObject = im.I32(r + 36) != 0;
        m_physicsSensor = im.I32(r + 40) != 0;
        m_physicsShape = im.U32(r + 44);
        m_physicsDensity = im.F32(r + 48);
        m_physicsRestitution = im.F32(r + 52);
        m_physicsGroup = im.U32(r + 56);
        m_physicsLinearDamping = im.F32(r + 60);
        m_physicsAngularDamping = im.F32(r + 64);
        m_physicsShapePointCount = im.U32(r + 68);
        at = r + 72;
        if (version >= 9) {
            m_physicsFriction = im.F32(r + 72);
            m_physicsAwake = im.I32(r + 76) != 0;
            m_physicsKinematic = im.I32(r + 80) != 0;
            at = r + 84;
        } else {
            m_physicsFriction = 0.2f;
            m_physicsAwake = true;
            m_physicsKinematic = false;
        }
        im.Need(at, uint64_t(m_physicsShapePointCount) * 8);
        m_physicsShapePoints.resize(size_t(m_physicsShapePointCount) * 2);
        for (uint32_t i = 0; i < 2 * m_physicsShapePointCount; ++i) m_physicsShapePoints[i] = im.F32(at + 4 * i);
        at += 8 * m_physicsShapePointCount;
    }
    const uint32_t types = im.Count(at, 4);
    static std::vector<CEventTable::Entry> own;  // reused: one object at a time
    own.clear();
    for (uint32_t t = 0; t < types; ++t) {
        const uint32_t list = im.U32(at + 4 + 4 * t);
        const uint32_t n = im.Count(list, 4);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t record = im.Slot(list, i, 8);
            if (!record) continue;
            CEvent* e = g_eventStore.Make();  // the store keeps it even if reading it fails
            e->m_OwnerObjectID = m_ID;
            const int32_t subtype = im.I32(record);
            e->LoadFromChunk(im, record + 4, &g_eventStore);
            if (!e->HasCode()) m_mayLackCode = true;
            own.push_back({EventKey(int(t), subtype), e});
        }
    }
    // A repeated key: the later record wins (the earlier stays in the store).
    m_eventsMap.AssignUnsorted(own);
    m_collisionEntries += m_eventsMap.CountOfType(4);
}

CEvent* CObjectKV::GetEventDirect(int type, int subtype) const {
    CEvent* e = GetEventRecursive(type, subtype);
    return e && e->m_OwnerObjectID == m_ID ? e : nullptr;
}

bool CObjectKV::HasEventRecursive(int type, int subtype) const {
    if (type < 0 || type > MAX_EVENT_TYPE) {
        dbg_csol->Output("((etype < 0) || (etype > MAX_EVENT_TYPE)) == false\n");
        std::abort();
    }
    return GetEventRecursive(type, subtype) != nullptr;
}

bool CObjectKV::IsDecendentOf(int index) const {
    // O2 keeps the chain finite; the bound guards a table changed by hand.
    int steps = 0;
    for (const CObjectKV* p = m_pParent; p && steps <= g_ObjectNumber; p = p->m_pParent, ++steps)
        if (p->m_ID == index) return true;
    return false;
}

void CObjectKV::AddInstance(CInstance* inst) {
    m_Instances.push_back(inst);
    for (CObjectKV* o = this; o; o = o->m_pParent) o->m_InstancesRecursive.push_back(inst);
}

void CObjectKV::RemoveInstance(CInstance* inst) {
    Erase(m_Instances, inst);
    for (CObjectKV* o = this; o; o = o->m_pParent) Erase(o->m_InstancesRecursive, inst);
}

void CObjectKV::RemoveInstances(const std::vector<CInstance*>& gone) {
    // The members in an open-addressed table (at most half full), each with
    // the pass that took it: the first occurrence of each in a list is
    // taken, as Erase takes it. Made for the first list that needs it.
    struct Member {
        CInstance* inst;
        uint32_t takenIn;
    };
    std::vector<Member> table;
    size_t mask = 0;
    auto home = [&mask](const CInstance* inst) {
        return size_t((uint64_t(uintptr_t(inst) >> 4) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    };
    bool nullGone = false;  // null marks a free entry: kept apart
    uint32_t nullTakenIn = 0;
    auto fillTable = [&] {
        size_t capacity = 16;
        while (capacity < 2 * gone.size()) capacity *= 2;
        table.assign(capacity, Member{nullptr, 0});
        mask = capacity - 1;
        for (CInstance* inst : gone) {
            if (inst == nullptr) {
                nullGone = true;
                continue;
            }
            size_t at = home(inst);
            while (table[at].inst != nullptr && table[at].inst != inst) at = (at + 1) & mask;
            table[at].inst = inst;
        }
    };
    uint32_t pass = 0;
    auto eraseFirsts = [&](std::vector<CInstance*>& list) {
        // A list that is `gone` itself, member for member (every instance
        // of the object leaving together, as a room's clear takes them),
        // keeps nothing.
        if (list.size() == gone.size() && std::equal(list.begin(), list.end(), gone.begin())) {
            list.clear();
            return;
        }
        if (table.empty()) fillTable();
        ++pass;
        size_t kept = 0;
        for (CInstance* inst : list) {
            if (inst == nullptr) {
                if (nullGone && nullTakenIn != pass) {
                    nullTakenIn = pass;
                    continue;
                }
                list[kept++] = inst;
                continue;
            }
            size_t at = home(inst);
            while (table[at].inst != nullptr && table[at].inst != inst) at = (at + 1) & mask;
            if (table[at].inst == inst && table[at].takenIn != pass) {
                table[at].takenIn = pass;
                continue;
            }
            list[kept++] = inst;
        }
        list.resize(kept);
    };
    eraseFirsts(m_Instances);
    for (CObjectKV* o = this; o; o = o->m_pParent) eraseFirsts(o->m_InstancesRecursive);
}

void CObjectKV::ClearInstanceInfo() {
    m_Instances.clear();
    m_InstancesRecursive.clear();
}

void CObjectKV::InsertEvent(uint64_t key, CEvent* event) {
    if ((key >> 32) == 4 && !m_eventsMap.Find(key)) ++m_collisionEntries;
    m_eventsMap.Insert(key, event);
    if (!event || !event->HasCode()) m_mayLackCode = true;
    if ((key >> 32) <= uint32_t(MAX_EVENT_TYPE) && IndexedHandlers(m_ID, int(key >> 32))) DropDispatch();
}

const CObjectKV::SHandler* CObjectKV::BuildDispatch(int type) const {
    auto* index = static_cast<SHandler*>(KV_ALLOC(sizeof(SHandler) * kDispatchSubtypes));
    std::fill(index, index + kDispatchSubtypes, SHandler{nullptr, nullptr, -1});
    const auto [first, last] = m_eventsMap.TypeRange(type);
    for (const auto* e = first; e != last; ++e)
        if (uint32_t(e->k) < kDispatchSubtypes && e->v)
            index[uint32_t(e->k)] = SHandler{e->v->m_pHandler, e->v, e->v->m_OwnerObjectID};
    const size_t at = size_t(uint32_t(m_ID)) * 16 + size_t(type);
    if (at >= g_HandlerIndex.size()) g_HandlerIndex.resize((at / 16 + 1) * 16, nullptr);
    g_HandlerIndexSize = g_HandlerIndex.size();
    g_HandlerIndex[at] = index;
    ++g_HandlerIndexGeneration;
    return index;
}

void CObjectKV::DropDispatch() {
    const size_t first = size_t(uint32_t(m_ID)) * 16;
    for (size_t at = first; at < first + 16 && at < g_HandlerIndex.size(); ++at) {
        if (g_HandlerIndex[at]) MemoryManager::Free(g_HandlerIndex[at]);
        g_HandlerIndex[at] = nullptr;
    }
    ++g_HandlerIndexGeneration;
}

namespace {

// The object and its ancestors not yet marked done by `done`, the topmost
// first (O2: the chain ends), in `chain`.
template <class Done>
const std::vector<CObjectKV*>& PendingChain(CObjectKV* o, Done done, std::vector<CObjectKV*>& chain) {
    chain.clear();
    for (CObjectKV* a = o; a && !done(a); a = a->m_pParent) chain.push_back(a);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

}  // namespace

void CObjectKV::CopyParentEvents() {
    // Parents first: a parent's table then holds the nearest ancestor's
    // handler for every key, so copying the parent's table is the same as
    // walking every ancestor.
    static std::vector<CObjectKV*> chain;  // reused (main thread only)
    for (CObjectKV* o : PendingChain(
             this, [](CObjectKV* a) { return a->m_parentEventsCopied; }, chain)) {
        o->m_parentEventsCopied = true;
        CObjectKV* parent = o->m_pParent;
        if (!parent || parent->m_eventsMap.GetCount() == 0) continue;
        // The object's own entries with each parent entry it lacks.
        o->m_eventsMap.MergeParent(parent->m_eventsMap);
        o->m_mayLackCode = o->m_mayLackCode || parent->m_mayLackCode;
        o->DropDispatch();
        o->m_collisionEntries = o->m_eventsMap.CountOfType(4);
    }
}

void CObjectKV::AddEventForChildrenRecursively(CEvent* event, CObjectKV* target, int type) {
    // Depth first over the target's descendants (a tree: O2), without
    // recursion, so deep families cannot exhaust the stack.
    std::vector<CObjectKV*> pending{target};
    while (!pending.empty()) {
        CObjectKV* t = pending.back();
        pending.pop_back();
        t->ForEachChild([&](CObjectKV* c) {
            const uint64_t key = EventKey(type, c->m_ID);
            if (m_eventsMap.Find(key)) return;  // own handler for it: its subtree keeps it
            InsertEvent(key, event);
            pending.push_back(c);
        });
    }
}

void CObjectKV::ExpandCollisionEvents() {
    // Parents first, as for inherited handlers.
    static std::vector<CObjectKV*> chain;  // reused (main thread only)
    for (CObjectKV* o : PendingChain(
             this, [](CObjectKV* a) { return (a->m_Flags & OBJECT_FLAG_EXPANDED) != 0; }, chain)) {
        o->m_Flags |= OBJECT_FLAG_EXPANDED;
        CObjectKV* parent = o->m_pParent;
        if (o->m_collisionEntries == 0 && (!parent || parent->m_collisionEntries == 0)) continue;
        std::vector<std::pair<CEvent*, CObjectKV*>> work;
        for (auto& e : o->m_eventsMap) {
            if ((e.k >> 32) != 4) continue;
            CObjectKV* target = Object_Data(int(uint32_t(e.k)));
            if (target && target->m_pFirstChild) work.emplace_back(e.v, target);
        }
        for (auto [event, target] : work) o->AddEventForChildrenRecursively(event, target, 4);
        if (parent && parent->m_collisionEntries) {
            for (auto& e : parent->m_eventsMap)
                if ((e.k >> 32) == 4 && Object_Exists(int(uint32_t(e.k))) && !o->m_eventsMap.Find(e.k))
                    o->InsertEvent(e.k, e.v);
        }
    }
}

void CObjectKV::ClearParentEvents() {
    m_eventsMap.Filter([&](const CEventTable::Entry& e) {
        const bool own = e.v->m_OwnerObjectID == m_ID;
        if (!own && (e.k >> 32) == 4) --m_collisionEntries;
        return own;
    });
    m_parentEventsCopied = false;
    DropDispatch();
}

void CObjectKV::SetInCollisionRecursive() {
    if (m_Flags & (OBJECT_FLAG_COLLISION | OBJECT_FLAG_IN_COLLISION)) return;
    m_Flags |= OBJECT_FLAG_IN_COLLISION;
    ForEachChild([](CObjectKV* c) { c->SetInCollisionRecursive(); });
}

// ---- The object table -----------------------------------------------------------

void Object_Init() {
    FINALIZE_Object_Lists();
    FINALIZE_Object_Main();
}

bool Object_Load(const ImageView& im, uint32_t p, uint32_t, int version) {
    const uint32_t n = im.Count(p, 4);
    if (g_objects.Size()) {
        // A second object chunk replaces the table: inherited entries point
        // at the events of the objects they came from.
        dbg_csol->Output("Object_Load: objects loaded again; the earlier ones are dropped\n");
        FINALIZE_Object_Lists();
        FINALIZE_Object_Main();
    }
    g_ObjectNumber = int(n);
    g_objectBlock.Reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = im.Slot(p, i, 36);
        if (!r) continue;
        CObjectKV* o = g_objectBlock.Make(i);
        g_objects.Set(int(i), o);  // owned by the table from here, even if loading fails
        o->LoadFromChunk(im, r, version);
        o->SetStoredName(im.Text(r));
    }
    PatchParents();
    CreateDummyObject();
    return true;
}

bool Object_Prepare() { return true; }

int Object_Add() {
    const int index = g_ObjectNumber++;
    auto* o = new CObjectKV(index);
    o->SetName((kInternalPrefix + std::to_string(index)).c_str());
    g_objects.Set(index, o);
    return index;
}

void CreateDummyObject() { g_DummyObjectIndex = Object_Add(); }

bool Object_Exists(int index) { return Object_Data(index) != nullptr; }

const char* Object_Name(int index) {
    CObjectKV* o = Object_Data(index);
    return o && o->m_pName ? o->m_pName : "<undefined>";
}

int Object_Find(const char* name) {
    if (!name) return -1;
    for (auto [index, o] : g_objects)
        if (o->m_pName && std::strcmp(o->m_pName, name) == 0) return index;
    return -1;
}

void Object_List(std::vector<int>& out) {
    for (auto [index, o] : g_objects)
        if (!o->m_pName || std::strncmp(o->m_pName, kInternalPrefix, sizeof kInternalPrefix - 1) != 0)
            out.push_back(index);
}

void Object_Delete(int index) {
    CObjectKV* o = g_objects.Find(index);
    if (!o) return;
    g_objects.Set(index, nullptr);
    for (auto [i, other] : g_objects)
        if (other->m_pParent == o) other->m_pParent = nullptr;
    // Out of its parent's children, the one place it is linked.
    if (CObjectKV* parent = o->m_pParent) {
        CObjectKV** link = &parent->m_pFirstChild;
        while (*link && *link != o) link = &(*link)->m_pNextSibling;
        if (*link) *link = o->m_pNextSibling;
    }
    DestroyObject(o);
}

void Object_ClearAllInstanceInfo() {
    for (auto [index, o] : g_objects) o->ClearInstanceInfo();
}

void PatchParents() {
    // Parent links (O2): every link first, then one walk up from each object
    // that drops the link closing a cycle (linear in the number of objects)
    // and links the children.
    for (auto [index, o] : g_objects) {
        o->m_pParent = nullptr;
        o->m_pFirstChild = o->m_pNextSibling = nullptr;
        const int p = o->m_ParentIndex;
        if (p < 0 || p > 99999) continue;
        o->m_pParent = Object_Data(p);
        if (!o->m_pParent)
            dbg_csol->Output("Object %s: parent index %d names no object; no parent\n", Object_Name(index), p);
    }
    enum : uint8_t { kUnseen, kOnWalk, kDone };
    std::vector<uint8_t> state(std::max(g_objects.Size(), size_t(std::max(g_ObjectNumber, 0))), kUnseen);
    auto stateOf = [&](CObjectKV* o) -> uint8_t& { return state[size_t(o->m_ID)]; };
    std::vector<CObjectKV*> walk;
    for (auto [index, o] : g_objects) {
        walk.clear();
        CObjectKV* a = o;
        for (; a && stateOf(a) == kUnseen; a = a->m_pParent) {
            stateOf(a) = kOnWalk;
            walk.push_back(a);
        }
        if (a && stateOf(a) == kOnWalk) {
            CObjectKV* last = walk.back();  // its link leads back into this walk
            dbg_csol->Output("Object %s: parent %s would close a parent cycle; link dropped\n", Object_Name(last->m_ID),
                             Object_Name(a->m_ID));
            last->m_pParent = nullptr;
        }
        // The walk's links are final now: each joins its parent's children.
        for (CObjectKV* w : walk) {
            stateOf(w) = kDone;
            if (w->m_pParent) w->m_pParent->AddChild(w);
        }
    }
    const auto start = std::chrono::steady_clock::now();
    // One walk: an object's collision expansion needs only its own and its
    // ancestors' tables complete (CopyParentEvents does the ancestors first).
    for (auto [index, o] : g_objects) {
        o->CopyParentEvents();
        o->ExpandCollisionEvents();
    }
    dbg_csol->Output("Collision Event time(microsecs)=%ld\n", long(MicrosecondsSince(start)));
}

namespace {

// Highest subtype with a per-event list, by type; -1: the type has none.
constexpr int kHighestListed[MAX_EVENT_TYPE + 1] = {0, 0, 12, 16, -1, 128, 128, 128, 77, 128, 128, -1, -1, 128, 0};

void ClearLists(int type) {
    for (int s = 0; s < 256; ++s) {
        obj_numb_event[type * 256 + s] = 0;
        obj_has_event[type * 256 + s].clear();
    }
}

// Appends every object that has a handler with code (alarms count without)
// for (type, subtype <= highest[type]) to that list, in index order. One walk
// over each object's table, not one probe per object and subtype.
void FillLists(const int (&highest)[MAX_EVENT_TYPE + 1]) {
    for (auto [index, o] : g_objects) {
        if (index >= g_ObjectNumber) continue;
        const bool mayLackCode = o->m_mayLackCode;
        for (auto& e : o->m_eventsMap) {
            const uint32_t type = uint32_t(e.k >> 32), subtype = uint32_t(e.k);
            if (type > MAX_EVENT_TYPE || int64_t(subtype) > highest[type]) continue;
            if (mayLackCode && !e.v->HasCode() && type != 2) continue;
            obj_has_event[type * 256 + subtype].push_back(index);
            ++obj_numb_event[type * 256 + subtype];
        }
    }
}

}  // namespace

void CreateList(int type, int highestSubtype) {
    if (type < 0 || type > MAX_EVENT_TYPE) return;
    ClearLists(type);
    int highest[MAX_EVENT_TYPE + 1];
    std::fill(std::begin(highest), std::end(highest), -1);
    highest[type] = std::min(highestSubtype, 255);
    FillLists(highest);
}

void CreateColPairs(uint64_t categoryMask) {
    const auto start = std::chrono::steady_clock::now();
    bool physics = false;
    for (auto [index, o] : g_objects) physics = physics || o->m_physicsObject;
    const bool pairMode = g_AnyManagedObject || physics || (categoryMask >> 57 & 1);
    g_col_pairs.clear();
    int counted = 0;
    for (auto [i, o] : g_objects) {
        if (o->m_collisionEntries == 0) continue;
        for (auto& e : o->m_eventsMap) {
            if ((e.k >> 32) != 4) continue;
            ++counted;
            o->m_Flags |= OBJECT_FLAG_COLLISION;
            const int t = int(uint32_t(e.k));
            CObjectKV* target = Object_Data(t);
            if (!target) continue;
            target->m_Flags |= OBJECT_FLAG_COLLISION;
            if (pairMode) g_col_pairs.insert(uint64_t(uint32_t(std::max(i, t))) << 32 | uint32_t(std::min(i, t)));
        }
    }
    const int64_t us = MicrosecondsSince(start);
    dbg_csol->Output(
        "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d "
        "final size %d\n",
        double(us) / 1e6, (long long)us, g_ObjectNumber, 0, pairMode ? counted : 0, 0, int(g_col_pairs.size()));
}

void Create_Object_Lists(uint64_t categoryMask) {
    for (int type = 0; type <= MAX_EVENT_TYPE; ++type)
        if (kHighestListed[type] >= 0 || type == 4) ClearLists(type);  // type 4: collision counts cleared
    FillLists(kHighestListed);
    CreateColPairs(categoryMask);
}

void FINALIZE_Object_Lists() {
    for (int i = 0; i < 15 * 256; ++i) {
        obj_numb_event[i] = 0;
        obj_has_event[i].clear();
        obj_has_event[i].shrink_to_fit();
    }
    g_col_pairs.clear();
}

void FINALIZE_Object_Main() {
    // Inherited entries point at ancestors' events: drop them all first.
    for (auto [index, o] : g_objects) o->ClearParentEvents();
    // Newest first: a code block leaves the list of all blocks from its head
    // (code.h K1), so the blocks made last go first.
    g_objects.DeleteAll();
    g_objectBlock.Free();
    g_nameStore.Clear();
    g_eventStore.Clear();
    g_entryStore.Clear();
    std::vector<CObjectKV::SHandler*>().swap(g_HandlerIndex);
    g_HandlerIndexSize = 0;
    ++g_HandlerIndexGeneration;
    g_ObjectNumber = 0;
    g_DummyObjectIndex = -1;
    g_AnyManagedObject = false;
}

}  // namespace gamedata
