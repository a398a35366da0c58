// The script map (rules M1-M4 of ds_map.h, D1-D5 of ds_value.h).
#include "runtime/data/ds_map.h"

#include "runtime/core/crc32.h"
#include "runtime/core/memory_manager.h"
#include "runtime/data/ds_handles.h"
#include "runtime/script/string.h"

// The hash only narrows a search, and DS_Compare decides. The kind is masked first so that marks
// on a stored key do not change its hash. Undefined and unset keys all hash to 0 and share one
// chain.
uint32_t DS_KeyHash(const RValue* key) {
    switch (key->kind & KIND_MASK) {
    case VALUE_STRING:
        return CalcCRC_string(RValueText(key));
    case VALUE_REAL:
        return CalcCRC(&key->val, 8);
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
        // Hashes the 64-bit payload itself, not what it may refer to, so changing the contents of
        // an array used as a key leaves its hash alone.
        return CalcCRC(&key->v64, 8);
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        return 0;
    default: {
        // The other kinds are hashed as a real, so an int32 5 gets the same hash as the real 5.0
        // and can find the same entry.
        const double d = REAL_RValue_Ex(key);
        return CalcCRC(&d, 8);
    }
    }
}

// ---------------------------------------------------------------------------
// Table
// ---------------------------------------------------------------------------

DsMapTable::DsMapTable(int buckets) : m_HashMask(buckets - 1) {
    m_pBuckets = static_cast<DsMapBucket*>(KV_ALLOC(sizeof(DsMapBucket) * size_t(buckets)));
}

DsMapTable::~DsMapTable() {
    Clear();
    KV_FREE(m_pBuckets);
}

// Threads all nodes of equal hash into a chain and indexes the chain's head. Each node is appended
// at the tail, so a chain keeps the order of the walk.
void DsMapTable::BuildIndex() {
    m_pIndex = new CHashMap<uint32_t, Node*, 8>();
    for (Node* n = First(); n != nullptr; n = Next(n)) {
        // The chain links are not maintained while there is no index, so they are set here for
        // every node.
        n->m_pNextSame = nullptr;
        Node** head = m_pIndex->Find(uint32_t(n->m_ID));
        if (head == nullptr) {
            n->m_pPrevSame = nullptr;
            m_pIndex->Insert(uint32_t(n->m_ID), n);
            continue;
        }
        Node* last = *head;
        while (last->m_pNextSame != nullptr) last = last->m_pNextSame;
        last->m_pNextSame = n;
        n->m_pPrevSame = last;
    }
}

// Takes ownership of `entry` and does not look for duplicates; callers that need unique keys
// search first. The new node goes to the tail of its bucket.
DsMapTable::Node* DsMapTable::Insert(uint32_t hash, MapStore* entry) {
    Node* node = static_cast<Node*>(KV_ALLOC(sizeof(Node)));
    node->m_ID = int(hash);
    node->m_pObj = entry;
    // The mask picks the low bits of the hash: with 8 buckets it is 7, and hash 0x2D lands in
    // bucket 5.
    DsMapBucket& b = m_pBuckets[hash & uint32_t(m_HashMask)];
    node->m_pPrev = b.m_pLast;
    node->m_pNext = nullptr;
    if (b.m_pLast != nullptr)
        b.m_pLast->m_pNext = node;
    else
        b.m_pFirst = node;
    b.m_pLast = node;
    ++m_Count;
    if (m_pIndex != nullptr) {
        if (Node** head = m_pIndex->Find(hash)) {
            Node* last = *head;
            while (last->m_pNextSame != nullptr) last = last->m_pNextSame;
            last->m_pNextSame = node;
            node->m_pPrevSame = last;
        } else {
            m_pIndex->Insert(hash, node);
        }
    } else if (m_Count > 2 * (m_HashMask + 1)) {
        // With 8 buckets the 17th entry gets here. The new node is already linked into its bucket,
        // so the build picks it up with the others.
        BuildIndex();
    }
    return node;
}

DsMapTable::Node* DsMapTable::FirstWithHash(uint32_t hash) const {
    if (m_pIndex != nullptr) {
        Node* const* head = m_pIndex->Find(hash);
        return head != nullptr ? *head : nullptr;
    }
    // A bucket mixes different hashes that share their low bits, hence the test of the full hash.
    for (Node* n = m_pBuckets[hash & uint32_t(m_HashMask)].m_pFirst; n != nullptr; n = n->m_pNext)
        if (uint32_t(n->m_ID) == hash) return n;
    return nullptr;
}

DsMapTable::Node* DsMapTable::NextWithHash(const Node* node) const {
    // Follows links stored in the node itself, so the node must still be in the table.
    if (m_pIndex != nullptr) return node->m_pNextSame;
    for (Node* n = node->m_pNext; n != nullptr; n = n->m_pNext)
        if (n->m_ID == node->m_ID) return n;
    return nullptr;
}

DsMapTable::Node* DsMapTable::Last() const {
    // Last in bucket order, not the newest entry: the tail of the highest bucket that is not
    // empty.
    for (int b = m_HashMask; b >= 0; --b)
        if (m_pBuckets[b].m_pLast != nullptr) return m_pBuckets[b].m_pLast;
    return nullptr;
}

// Unlinks the node from its bucket and, when there is an index, from its chain, then frees the
// entry and the node. Take any following node before calling this.
void DsMapTable::DeleteNode(Node* node) {
    DsMapBucket& b = m_pBuckets[uint32_t(node->m_ID) & uint32_t(m_HashMask)];
    if (node->m_pPrev != nullptr)
        node->m_pPrev->m_pNext = node->m_pNext;
    else
        b.m_pFirst = node->m_pNext;
    if (node->m_pNext != nullptr)
        node->m_pNext->m_pPrev = node->m_pPrev;
    else
        b.m_pLast = node->m_pPrev;
    if (m_pIndex != nullptr) {
        if (node->m_pNextSame != nullptr) node->m_pNextSame->m_pPrevSame = node->m_pPrevSame;
        // A node without a predecessor is the chain's head. The index must then lead to its
        // successor, or lose the hash when none is left; otherwise FirstWithHash would hand out a
        // freed node.
        if (node->m_pPrevSame != nullptr)
            node->m_pPrevSame->m_pNextSame = node->m_pNextSame;
        else if (node->m_pNextSame != nullptr)
            m_pIndex->Insert(uint32_t(node->m_ID), node->m_pNextSame);
        else
            m_pIndex->Delete(uint32_t(node->m_ID));
    }
    delete node->m_pObj;
    KV_FREE(node);
    --m_Count;
}

void DsMapTable::Clear() {
    for (int i = m_HashMask; i >= 0; --i) {
        Node* n = m_pBuckets[i].m_pFirst;
        // The bucket is emptied before its entries are deleted, so a walk over the buckets during
        // a release does not meet freed nodes.
        m_pBuckets[i].m_pFirst = m_pBuckets[i].m_pLast = nullptr;
        while (n != nullptr) {
            Node* next = n->m_pNext;
            delete n->m_pObj;
            KV_FREE(n);
            --m_Count;
            n = next;
        }
    }
    m_Count = 0;
    // The index holds pointers to the freed nodes, so it goes too. Lookups scan buckets again
    // until the table outgrows its limit once more.
    delete m_pIndex;
    m_pIndex = nullptr;
}

// ---------------------------------------------------------------------------
// Map
// ---------------------------------------------------------------------------

CDS_Map::CDS_Map(int buckets) {
    // Zero or a negative count asks for the default size; too large a count is cut to the maximum.
    if (buckets < 1) buckets = DS_MAP_DEFAULT_BUCKETS;
    if (buckets > DS_MAP_MAX_BUCKETS) buckets = DS_MAP_MAX_BUCKETS;
    m_pTable = new DsMapTable(buckets);
}

CDS_Map::~CDS_Map() {
    // Must come before the table is deleted, because clearing walks the stored values for the
    // cascade.
    Clear();
    delete m_pTable;
    m_pTable = nullptr;
    DS_DetachProxy(m_pProxy);
}

// Different keys can share a hash, so each candidate is compared in full and the first equal one
// wins.
DsMapTable::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
    for (DsMapTable::Node* n = m_pTable->FirstWithHash(hash); n != nullptr; n = m_pTable->NextWithHash(n))
        if (DS_Compare(n->m_pObj->m_key, *key) == 0) return n;
    return nullptr;
}

MapStore* CDS_Map::Find(const RValue* key) const {
    DsMapTable::Node* n = FindNode(key, DS_KeyHash(key));
    return n != nullptr ? n->m_pObj : nullptr;
}

// Asks for the proxy only when something collectable is about to be stored. A null argument means
// that this part is not being written.
VXObjectBase* CDS_Map::StoreContainer(const RValue* key, const RValue* value) {
    if ((key != nullptr && DS_IsCollectable(key)) || (value != nullptr && DS_IsCollectable(value)))
        return Proxy();
    return nullptr;  // neither needs the barrier
}

// The caller must have made sure that the key is absent, and `hash` must be the DS_KeyHash of
// `key`, or later lookups will miss the entry.
void CDS_Map::AppendEntry(const RValue* key, const RValue* value, uint32_t hash) {
    VXObjectBase* container = StoreContainer(key, value);
    MapStore* store = new MapStore();
    if (container != nullptr) {
        // The barrier has to span both copies, so it shares their block.
        DS_WriteBarrier barrier(container);
        COPY_RValue_nodest(&store->m_key, key);
        COPY_RValue_nodest(&store->m_value, value);
    } else {
        COPY_RValue_nodest(&store->m_key, key);
        COPY_RValue_nodest(&store->m_value, value);
    }
    m_pTable->Insert(int(hash), store);
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    const uint32_t hash = DS_KeyHash(key);
    if (FindNode(key, hash) != nullptr) return false;
    AppendEntry(key, value, hash);
    return true;
}

bool CDS_Map::Add(const char* key, double number, const char* text) {
    RValue k, v;
    SetUndefined(&k);
    SetUndefined(&v);
    VXCreateString(&k, key);
    if (text != nullptr) {
        VXCreateString(&v, text);
    } else {
        v.val = number;
        v.kind = VALUE_REAL;
    }
    const bool added = Add(&k, &v);
    // The map holds its own copies, so both temporaries are released whether or not the pair was
    // added.
    FREE_RValue(&k);
    FREE_RValue(&v);
    return added;
}

bool CDS_Map::IsLegalSetKey(const RValue* key) {
    switch (key->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        return true;
    default:
        return false;
    }
}

// False only for a key of an illegal kind. `previous` receives the old value, or the new one when
// the key was absent: setting a key to 10 in an empty map gives 10, and setting it to 7 next gives
// 10 again.
bool CDS_Map::Set(const RValue* key, const RValue* value, RValue* previous) {
    if (!IsLegalSetKey(key)) return false;
    const uint32_t hash = DS_KeyHash(key);
    DsMapTable::Node* node = FindNode(key, hash);
    if (node == nullptr) {
        if (previous != nullptr) DS_Assign(previous, value);
        AppendEntry(key, value, hash);
        return true;
    }
    VXObjectBase* container = StoreContainer(key, value);
    // When nothing collectable comes in, the barrier uses the proxy the map already has, if any,
    // and does not ask for a new one.
    DS_WriteBarrier barrier(container != nullptr ? container : m_pProxy);
    // The old value has to be copied out before the next line overwrites it.
    if (previous != nullptr) DS_Assign(previous, &node->m_pObj->m_value);
    DS_Assign(&node->m_pObj->m_value, value);
    return true;
}

// The value is stored either way; the result only tells whether the key was there before.
bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    const uint32_t hash = DS_KeyHash(key);
    DsMapTable::Node* node = FindNode(key, hash);
    if (node == nullptr) {
        AppendEntry(key, value, hash);
        return false;
    }
    // The stored key stays as it is, so only the value can call for a container.
    VXObjectBase* container = StoreContainer(nullptr, value);
    DS_WriteBarrier barrier(container != nullptr ? container : m_pProxy);
    DS_Assign(&node->m_pObj->m_value, value);
    return true;
}

void CDS_Map::Delete(const RValue* key) {
    DsMapTable::Node* node = FindNode(key, DS_KeyHash(key));
    if (node != nullptr) m_pTable->DeleteNode(node);
}

// ---------------------------------------------------------------------------
// Iteration (M3)
// ---------------------------------------------------------------------------

RValue* CDS_Map::FindFirst() const {
    DsMapTable::Node* n = m_pTable->First();
    return n != nullptr ? &n->m_pObj->m_key : nullptr;
}

RValue* CDS_Map::FindLast() const {
    DsMapTable::Node* n = m_pTable->Last();
    return n != nullptr ? &n->m_pObj->m_key : nullptr;
}

namespace {

// A stored key with its marks cleared, for the neighbour searches.
inline RValue Unmarked(const RValue& k) {
    // Only the copy loses its marks; the entry in the map keeps them for a later cascade.
    RValue u = k;
    u.kind &= KIND_MASK;
    return u;
}

}  // namespace

RValue* CDS_Map::FindNext(const RValue* key) const {
    const uint32_t hash = DS_KeyHash(key);
    // Carries the match into the next step of the walk. With keys A, B, C in table order, A gives
    // B, while C or an unknown key gives null.
    bool previousMatched = false;
    for (DsMapTable::Node* n = m_pTable->First(); n != nullptr; n = m_pTable->Next(n)) {
        if (previousMatched) return &n->m_pObj->m_key;
        const RValue stored = Unmarked(n->m_pObj->m_key);
        // First match only: the entry after it answers.
        if (uint32_t(n->m_ID) == hash && DS_Compare(stored, *key) == 0) previousMatched = true;
    }
    return nullptr;
}

RValue* CDS_Map::FindPrevious(const RValue* key) const {
    // Trails the walk by one entry, so a match on the first entry gives null, as does a key that
    // is not found.
    RValue* previous = nullptr;
    for (DsMapTable::Node* n = m_pTable->First(); n != nullptr; n = m_pTable->Next(n)) {
        const RValue stored = Unmarked(n->m_pObj->m_key);
        if (DS_Compare(stored, *key) == 0) return previous;
        previous = &n->m_pObj->m_key;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Clear and copy
// ---------------------------------------------------------------------------

void CDS_Map::ReleaseAll(bool honourMarks) {
    // Without marks the entries are simply dropped, and no cascade is run for the values they
    // held.
    if (!honourMarks) {
        m_pTable->Clear();
        return;
    }
    // The order matters: the cascade must see the values while they are still stored, and it
    // finishes once the table is empty. m_clearing stays set until then, so a cascade that leads
    // back to this map returns at once from Clear.
    DsCascade cascade;
    m_clearing = true;
    ForEachEntry([&](MapStore* s) { cascade.Visit(&s->m_value); });
    m_pTable->Clear();
    cascade.Finish();
    m_clearing = false;
}

void CDS_Map::Clear() {
    if (m_clearing) return;  // a cascade came back here
    ReleaseAll(true);
    DS_DetachProxy(m_pProxy);
}

void CDS_Map::Assign(const CDS_Map* source) {
    // Assigning a map to itself would otherwise empty it before anything was copied.
    if (source == this || source == nullptr) return;
    ReleaseAll(false);
    // If the source has a proxy, this map gets one before the first entry is copied.
    if (source->m_pProxy != nullptr) Proxy();
    // The stored hash is the lookup hash of the key (no conversion again).
    for (DsMapTable::Node* n = source->m_pTable->First(); n != nullptr; n = source->m_pTable->Next(n))
        AppendEntry(&n->m_pObj->m_key, &n->m_pObj->m_value, uint32_t(n->m_ID));
}
