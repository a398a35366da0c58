// The script map (rules M1-M4 of ds_map.h, D1-D5 of ds_value.h).
#include "runtime/ds/ds_map.h"

#include <new>

#include "runtime/core/crc32.h"
#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/script/value/string.h"

// Hashes keys and stores map entries as nodes on one doubly linked list sorted by bucket, which
// also sets the iteration order. A small table is searched by walking the list; past kSmallMax
// nodes it gains bucket ends and a bitmap of used buckets, and when crowded a hash index, which
// stay until Clear. CDS_Map narrows a search by hash, decides by DS_Compare, then appends or
// overwrites. Keys that should match need equal hashes: the default case converts to a real first,
// so an int32 5 hashes like the real 5.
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
        return CalcCRC(&key->v64, 8);
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        return 0;
    default: {
        const double d = REAL_RValue_Ex(key);
        return CalcCRC(&d, 8);
    }
    }
}

// ---------------------------------------------------------------------------
// Table
// ---------------------------------------------------------------------------

DsMapTable::DsMapTable(int buckets) : m_HashMask(buckets - 1) {}

DsMapTable::~DsMapTable() { Clear(); }

static_assert(sizeof(DsMapNode) == 64, "a node fills one cache line");
// The nodes directly follow the block header in one allocation, so the header size must keep them
// aligned.
static_assert(sizeof(DsMapNodeBlock) % alignof(DsMapNode) == 0);

// Blocks double in size up to kLargestBlock and are chained, not reallocated, so a node keeps its
// address while the table grows. The memory is left uncleared, because Insert sets up a node's
// fields.
void DsMapTable::AddBlock() {
    int capacity = m_pBlocks == nullptr ? kFirstBlock : m_pBlocks->m_Capacity * 2;
    if (capacity > kLargestBlock) capacity = kLargestBlock;
    auto* block =
        static_cast<DsMapNodeBlock*>(KV_ALLOC_NOCLEAR(sizeof(DsMapNodeBlock) + sizeof(Node) * size_t(capacity)));
    block->m_pNextBlock = m_pBlocks;
    block->m_Capacity = capacity;
    block->m_Used = 0;
    m_pBlocks = block;
}

// Reuses deleted nodes first; the free list is chained through m_pNext. The node comes back
// without a live MapStore, which Insert then constructs. Just the newest block can have unused
// room, since a block is added when the one before it is full.
DsMapTable::Node* DsMapTable::NewNode() {
    if (Node* n = m_pFree) {
        m_pFree = n->m_pNext;
        return n;
    }
    if (m_pBlocks == nullptr || m_pBlocks->m_Used == m_pBlocks->m_Capacity) AddBlock();
    return m_pBlocks->Nodes() + m_pBlocks->m_Used++;
}

void DsMapTable::MakeBuckets() {
    const size_t buckets = size_t(m_HashMask) + 1;
    m_pBuckets = static_cast<DsMapBucket*>(KV_ALLOC(sizeof(DsMapBucket) * buckets));
    // One bit per bucket, rounded up to whole words: 100 buckets take (100 + 63) / 64 = 2 words.
    m_pUsed = static_cast<uint64_t*>(KV_ALLOC(sizeof(uint64_t) * ((buckets + 63) / 64)));
    // The list is already sorted by bucket, so one pass is enough: the first node met in a bucket
    // becomes m_pFirst, and later ones keep moving m_pLast. This relies on both arrays starting as
    // zero.
    for (Node* n = m_pHead; n != nullptr; n = n->m_pNext) {
        const uint32_t b = BucketOf(uint32_t(n->m_ID));
        if (m_pBuckets[b].m_pFirst == nullptr) {
            m_pBuckets[b].m_pFirst = n;
            m_pUsed[b >> 6] |= uint64_t(1) << (b & 63);
        }
        m_pBuckets[b].m_pLast = n;
    }
}

// Maps a hash to its first node and chains further nodes of the same hash through m_pNextSame in
// list order, so a search meets them in the same order with or without the index.
void DsMapTable::BuildIndex() {
    m_pIndex = new CHashMap<uint32_t, Node*, 8>();
    for (Node* n = First(); n != nullptr; n = Next(n)) {
        n->m_pNextSame = nullptr;
        Node** head = m_pIndex->Find(uint32_t(n->m_ID));
        if (head == nullptr) {
            m_pIndex->Insert(uint32_t(n->m_ID), n);
            continue;
        }
        Node* last = *head;
        while (last->m_pNextSame != nullptr) last = last->m_pNextSame;
        last->m_pNextSame = n;
    }
}

// Finds the last node of the nearest used bucket below the given one, or null when there is none,
// by scanning the bitmap downwards a word at a time.
DsMapTable::Node* DsMapTable::LastBefore(uint32_t bucket) const {
    if (bucket == 0) return nullptr;
    const uint32_t below = bucket - 1;
    int w = int(below >> 6);
    // Keeps the bits up to and including below. For bucket 70, below is 69, so w is 1 and the
    // shift is 58, which leaves bits 0 to 5, meaning buckets 64 to 69.
    uint64_t bits = m_pUsed[w] & (~uint64_t(0) >> (63 - (below & 63)));
    while (bits == 0) {
        if (--w < 0) return nullptr;
        bits = m_pUsed[w];
    }
    // The highest set bit is the nearest bucket. If word 0 has bit 10 as its highest, clzll gives
    // 53 and b is 10. The loop above ensures bits is not 0, for which the builtin has no defined
    // result.
    const uint32_t b = uint32_t(w) * 64 + uint32_t(63 - __builtin_clzll(bits));
    return m_pBuckets[b].m_pLast;
}

// A null after puts the node at the head of the list. The caller picks the place and must keep the
// list sorted by bucket.
void DsMapTable::LinkAfter(Node* node, Node* after) {
    node->m_pPrev = after;
    node->m_pNext = after != nullptr ? after->m_pNext : m_pHead;
    if (node->m_pNext != nullptr)
        node->m_pNext->m_pPrev = node;
    else
        m_pTail = node;
    if (after != nullptr)
        after->m_pNext = node;
    else
        m_pHead = node;
}

// Adds a node at the end of its bucket's run without looking for an equal key; that check is up to
// the caller, which also fills in the key and value. Appending at the end keeps nodes of one hash
// in insertion order.
DsMapTable::Node* DsMapTable::Insert(uint32_t hash) {
    Node* node = NewNode();
    node->m_ID = int(hash);
    node->m_pNextSame = nullptr;
    // The node's memory is either raw or left over from a destroyed store, so the store is
    // constructed in place instead of assigned.
    new (&node->m_store) MapStore();
    const uint32_t bucket = BucketOf(hash);
    if (m_pBuckets == nullptr) {
        // The list is sorted by bucket: the place is after the last node
        // whose bucket is not above this one.
        Node* after = m_pTail;
        while (after != nullptr && BucketOf(uint32_t(after->m_ID)) > bucket) after = after->m_pPrev;
        LinkAfter(node, after);
        if (++m_Count > kSmallMax) MakeBuckets();
        return node;
    }
    DsMapBucket& b = m_pBuckets[bucket];
    if (b.m_pLast != nullptr) {
        LinkAfter(node, b.m_pLast);
    } else {
        // The bucket is empty, so the node goes behind the nearest used bucket below it, or to the
        // head when there is none.
        LinkAfter(node, LastBefore(bucket));
        b.m_pFirst = node;
        m_pUsed[bucket >> 6] |= uint64_t(1) << (bucket & 63);
    }
    b.m_pLast = node;
    ++m_Count;
    if (m_pIndex != nullptr) {
        if (Node** head = m_pIndex->Find(hash)) {
            Node* last = *head;
            while (last->m_pNextSame != nullptr) last = last->m_pNextSame;
            last->m_pNextSame = node;
        } else {
            m_pIndex->Insert(hash, node);
        }
    } else if (m_Count > 2 * (m_HashMask + 1)) {
        BuildIndex();
    }
    return node;
}

// Uses the quickest structure the table has at this size: the index, the bucket's run, or the
// whole list. A match means equal hashes, not equal keys.
DsMapTable::Node* DsMapTable::FirstWithHash(uint32_t hash) const {
    if (m_pIndex != nullptr) {
        Node* const* head = m_pIndex->Find(hash);
        return head != nullptr ? *head : nullptr;
    }
    if (m_pBuckets == nullptr) {
        for (Node* n = m_pHead; n != nullptr; n = n->m_pNext)
            if (uint32_t(n->m_ID) == hash) return n;
        return nullptr;
    }
    const DsMapBucket& b = m_pBuckets[BucketOf(hash)];
    // An empty bucket has no m_pLast to end the walk below, so it must be answered here.
    if (b.m_pFirst == nullptr) return nullptr;
    for (Node* n = b.m_pFirst;; n = n->m_pNext) {
        if (uint32_t(n->m_ID) == hash) return n;
        if (n == b.m_pLast) return nullptr;
    }
}

DsMapTable::Node* DsMapTable::NextWithHash(const Node* node) const {
    if (m_pIndex != nullptr) return node->m_pNextSame;
    // Nodes of one hash share a bucket, and a bucket's nodes are adjacent on
    // the list: the walk may stop at the first node of another bucket.
    const uint32_t bucket = BucketOf(uint32_t(node->m_ID));
    for (Node* n = node->m_pNext; n != nullptr && BucketOf(uint32_t(n->m_ID)) == bucket; n = n->m_pNext)
        if (n->m_ID == node->m_ID) return n;
    return nullptr;
}

// Takes the node out of its bucket, the list and the index, then releases its key and value and
// recycles it. Buckets and index remain even if the table becomes small again.
void DsMapTable::DeleteNode(Node* node) {
    if (m_pBuckets != nullptr) {
        const uint32_t bucket = BucketOf(uint32_t(node->m_ID));
        DsMapBucket& b = m_pBuckets[bucket];
        if (b.m_pFirst == node && b.m_pLast == node) {
            b.m_pFirst = b.m_pLast = nullptr;
            m_pUsed[bucket >> 6] &= ~(uint64_t(1) << (bucket & 63));
        } else if (b.m_pFirst == node) {
            // Nodes of a bucket are adjacent and this one is not the last, so its successor
            // belongs to the same bucket.
            b.m_pFirst = node->m_pNext;
        } else if (b.m_pLast == node) {
            b.m_pLast = node->m_pPrev;
        }
    }
    if (node->m_pPrev != nullptr)
        node->m_pPrev->m_pNext = node->m_pNext;
    else
        m_pHead = node->m_pNext;
    if (node->m_pNext != nullptr)
        node->m_pNext->m_pPrev = node->m_pPrev;
    else
        m_pTail = node->m_pPrev;
    if (m_pIndex != nullptr) {
        // Nodes of one hash are few (equal CRCs, or duplicates a copy made).
        Node** head = m_pIndex->Find(uint32_t(node->m_ID));
        if (*head == node) {
            if (node->m_pNextSame != nullptr)
                *head = node->m_pNextSame;
            else
                m_pIndex->Delete(uint32_t(node->m_ID));
        } else {
            Node* before = *head;
            while (before->m_pNextSame != node) before = before->m_pNextSame;
            before->m_pNextSame = node->m_pNextSame;
        }
    }
    --m_Count;
    // By now no lookup can reach the node, so releasing its values cannot lead back to it through
    // the table.
    node->m_store.~MapStore();
    // m_pNext now serves the free list, so this must come after the steps that read the node's
    // neighbours.
    node->m_pNext = m_pFree;
    m_pFree = node;
}

void DsMapTable::Clear() {
    // The table is emptied first, so nothing released below can reach a
    // node that is gone through it.
    Node* end = m_pTail;
    // The blocks hold the nodes, so they are kept aside and freed after the last store is
    // destroyed. Nodes on the free list need no destructor call, since DeleteNode already made it.
    DsMapNodeBlock* blocks = m_pBlocks;
    m_pHead = m_pTail = m_pFree = nullptr;
    m_pBlocks = nullptr;
    m_Count = 0;
    KV_FREE(m_pBuckets);
    KV_FREE(m_pUsed);
    m_pBuckets = nullptr;
    m_pUsed = nullptr;
    delete m_pIndex;
    m_pIndex = nullptr;
    // Buckets from the last to the first, each from its head: a bucket is a
    // run of adjacent nodes on the list.
    while (end != nullptr) {
        // With nodes in buckets 2, 2 and 5, the node of bucket 5 is released first, then the two
        // of bucket 2 in list order.
        const uint32_t bucket = BucketOf(uint32_t(end->m_ID));
        Node* start = end;
        while (start->m_pPrev != nullptr && BucketOf(uint32_t(start->m_pPrev->m_ID)) == bucket) start = start->m_pPrev;
        Node* before = start->m_pPrev;
        for (Node* n = start;; n = n->m_pNext) {
            n->m_store.~MapStore();
            if (n == end) break;
        }
        end = before;
    }
    while (blocks != nullptr) {
        DsMapNodeBlock* next = blocks->m_pNextBlock;
        KV_FREE(blocks);
        blocks = next;
    }
}

// ---------------------------------------------------------------------------
// Map
// ---------------------------------------------------------------------------

namespace {

// A count below 1 selects the default, and one above the maximum is cut to it.
int BoundedBuckets(int buckets) {
    if (buckets < 1) return DS_MAP_DEFAULT_BUCKETS;
    return buckets > DS_MAP_MAX_BUCKETS ? DS_MAP_MAX_BUCKETS : buckets;
}

}  // namespace

CDS_Map::CDS_Map(int buckets) : m_table(BoundedBuckets(buckets)) {}

CDS_Map::~CDS_Map() {
    Clear();
    // Clear returns before its own detach when m_clearing is set.
    DS_DetachProxy(m_pProxy);
}

// The hash is passed in so that callers can reuse it for AppendEntry. Different keys may share a
// hash, so DS_Compare has the final word.
DsMapTable::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
    for (DsMapTable::Node* n = m_table.FirstWithHash(hash); n != nullptr; n = m_table.NextWithHash(n))
        if (DS_Compare(n->Store()->m_key, *key) == 0) return n;
    return nullptr;
}

MapStore* CDS_Map::Find(const RValue* key) const {
    DsMapTable::Node* n = FindNode(key, DS_KeyHash(key));
    return n != nullptr ? n->Store() : nullptr;
}

VXObjectBase* CDS_Map::StoreContainer(const RValue* key, const RValue* value) {
    if ((key != nullptr && DS_IsCollectable(key)) || (value != nullptr && DS_IsCollectable(value))) return Proxy();
    return nullptr;  // neither needs the barrier
}

// Adds the pair without checking for an equal key, and hash must be the DS_KeyHash of key or later
// lookups miss the entry. The copies do not release a previous value, which is right just because
// the store is new.
void CDS_Map::AppendEntry(const RValue* key, const RValue* value, uint32_t hash) {
    VXObjectBase* container = StoreContainer(key, value);
    MapStore* store = m_table.Insert(hash)->Store();
    if (container != nullptr) {
        DS_WriteBarrier barrier(container);
        COPY_RValue_nodest(&store->m_key, key);
        COPY_RValue_nodest(&store->m_value, value);
    } else {
        COPY_RValue_nodest(&store->m_key, key);
        COPY_RValue_nodest(&store->m_value, value);
    }
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    const uint32_t hash = DS_KeyHash(key);
    if (FindNode(key, hash) != nullptr) return false;
    AppendEntry(key, value, hash);
    return true;
}

// A non-null text becomes the value and number is then ignored. The temporary key and value are
// freed whether or not the pair was added, as the map holds its own copies.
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
    FREE_RValue(&k);
    FREE_RValue(&v);
    return added;
}

// Set alone applies this test; Add and Replace accept kinds it rejects, such as VALUE_VEC3 or
// VALUE_UNSET. Mark bits are masked off first, so they do not affect the answer.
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

bool CDS_Map::Set(const RValue* key, const RValue* value, RValue* previous) {
    if (!IsLegalSetKey(key)) return false;
    const uint32_t hash = DS_KeyHash(key);
    DsMapTable::Node* node = FindNode(key, hash);
    if (node == nullptr) {
        // For a new key, previous receives the value being stored, as there is no older one.
        if (previous != nullptr) DS_Assign(previous, value);
        AppendEntry(key, value, hash);
        return true;
    }
    VXObjectBase* container = StoreContainer(key, value);
    // Even when the new value needs no barrier, the one being overwritten may be collectable, so
    // an existing proxy is used.
    DS_WriteBarrier barrier(container != nullptr ? container : m_pProxy);
    // The old value must be copied out before the next line replaces it.
    if (previous != nullptr) DS_Assign(previous, &node->Store()->m_value);
    DS_Assign(&node->Store()->m_value, value);
    return true;
}

// Returns true when the key existed and false when the pair was added instead, so false does not
// mean failure.
bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    const uint32_t hash = DS_KeyHash(key);
    DsMapTable::Node* node = FindNode(key, hash);
    if (node == nullptr) {
        AppendEntry(key, value, hash);
        return false;
    }
    // The stored key stays as it is, so just the value matters for the barrier.
    VXObjectBase* container = StoreContainer(nullptr, value);
    DS_WriteBarrier barrier(container != nullptr ? container : m_pProxy);
    DS_Assign(&node->Store()->m_value, value);
    return true;
}

// Releases the entry without a cascade: a structure that its marked value names stays alive in its
// table.
void CDS_Map::Delete(const RValue* key) {
    DsMapTable::Node* node = FindNode(key, DS_KeyHash(key));
    if (node != nullptr) m_table.DeleteNode(node);
}

// ---------------------------------------------------------------------------
// Iteration (M3)
// ---------------------------------------------------------------------------

RValue* CDS_Map::FindFirst() const {
    DsMapTable::Node* n = m_table.First();
    return n != nullptr ? &n->Store()->m_key : nullptr;
}

RValue* CDS_Map::FindLast() const {
    DsMapTable::Node* n = m_table.Last();
    return n != nullptr ? &n->Store()->m_key : nullptr;
}

namespace {

// A stored key with its marks cleared, for the neighbour searches.
inline RValue Unmarked(const RValue& k) {
    RValue u = k;
    u.kind &= KIND_MASK;
    return u;
}

}  // namespace

// Walks the list from its head. With stored keys a, b, c, the key b gives c, while c or an unknown
// key gives null.
RValue* CDS_Map::FindNext(const RValue* key) const {
    const uint32_t hash = DS_KeyHash(key);
    bool previousMatched = false;
    for (DsMapTable::Node* n = m_table.First(); n != nullptr; n = m_table.Next(n)) {
        if (previousMatched) return &n->Store()->m_key;
        const RValue stored = Unmarked(n->Store()->m_key);
        // First match only: the entry after it answers.
        if (uint32_t(n->m_ID) == hash && DS_Compare(stored, *key) == 0) previousMatched = true;
    }
    return nullptr;
}

// Matches by DS_Compare alone, without the hash. Null means either that the key is the first one
// or that it is absent.
RValue* CDS_Map::FindPrevious(const RValue* key) const {
    RValue* previous = nullptr;
    for (DsMapTable::Node* n = m_table.First(); n != nullptr; n = m_table.Next(n)) {
        const RValue stored = Unmarked(n->Store()->m_key);
        if (DS_Compare(stored, *key) == 0) return previous;
        previous = &n->Store()->m_key;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Clear and copy
// ---------------------------------------------------------------------------

void CDS_Map::ReleaseAll(bool honourMarks) {
    if (!honourMarks) {
        m_table.Clear();
        return;
    }
    DsCascade cascade;
    m_clearing = true;
    // Marks are read from the values, not the keys, and this must happen before the table is
    // emptied, as the marks go with the entries.
    ForEachEntry([&](MapStore* s) { cascade.Visit(&s->m_value); });
    m_table.Clear();
    // The nested structures are deleted after this map is empty and while m_clearing is still set,
    // so a cycle of marks cannot clear it a second time.
    cascade.Finish();
    m_clearing = false;
}

void CDS_Map::Clear() {
    if (m_clearing) return;  // a cascade came back here
    ReleaseAll(true);
    DS_DetachProxy(m_pProxy);
}

void CDS_Map::Assign(const CDS_Map* source) {
    // A null source leaves the map untouched, unlike CDS_List::Assign, which clears the list.
    if (source == this || source == nullptr) return;
    // The old entries go without a cascade, so structures they mark stay alive.
    ReleaseAll(false);
    if (source->m_pProxy != nullptr) Proxy();
    // The stored hash is the lookup hash of the key (no conversion again).
    for (DsMapTable::Node* n = source->m_table.First(); n != nullptr; n = source->m_table.Next(n))
        AppendEntry(&n->Store()->m_key, &n->Store()->m_value, uint32_t(n->m_ID));
}
