#pragma once
// CDS_Map: the script map (ds_map), a chained hash table from keys to values,
// both script values. Value rules D1-D5 of ds_value.h.
//
//  M1. The bucket of a key is DS_KeyHash(key) AND the mask (bucket count -
//      1). The bucket count is fixed at creation (256 by default) and never
//      changes. A count that is not a power of two keeps mask = count - 1,
//      so only the buckets whose index has no bits outside the mask are used.
//  M2. Two keys are one key when their hashes are equal and they compare
//      equal (D4). So 3, 3.0, int64 3 and a reference with index 3 are one
//      key; "3" is another; reals differing in any bit are different keys.
//  M3. Iteration order (first/next/previous/last, text form, JSON, copies,
//      keys/values to array): bucket 0 to the mask, within a bucket in
//      insertion order (new entries go to the tail).
//  M4. Clear (and the destructor) takes the data-structure lock itself; the
//      map built-ins hold it around every other operation.
#include <cstdint>

#include "runtime/core/hash_map.h"
#include "runtime/ds/ds_value.h"

// One entry: the key, then the value. Owned by its node; destroying it
// releases both.
struct MapStore {
    RValue m_key;
    RValue m_value;

    MapStore() {
        SetUndefined(&m_key);
        SetUndefined(&m_value);
    }
    ~MapStore() {
        FREE_RValue(&m_key);
        FREE_RValue(&m_value);
    }
    MapStore(const MapStore&) = delete;
    MapStore& operator=(const MapStore&) = delete;
};

// One entry's node (64 bytes): the links of the table's single list
// (iteration order, M3), the next node of the same hash (kept while the
// table is indexed), the key's full hash, then the entry itself.
struct DsMapNode {
    DsMapNode* m_pPrev;      // previous in iteration order
    DsMapNode* m_pNext;      // next in iteration order; the next free node while unused
    DsMapNode* m_pNextSame;  // next node with the same hash (insertion order)
    int m_ID;                // the key's full hash
    MapStore m_store;        // the entry

    MapStore* Store() { return &m_store; }
};

// A block of nodes carved out in order; a table's blocks are freed together.
struct DsMapNodeBlock {
    DsMapNodeBlock* m_pNextBlock;
    int32_t m_Capacity;
    int32_t m_Used;
    DsMapNode* Nodes() { return reinterpret_cast<DsMapNode*>(this + 1); }
};

// First and last node of one bucket; both null when it is empty.
struct DsMapBucket {
    DsMapNode* m_pFirst;
    DsMapNode* m_pLast;
};

// The map's chained table: `count` buckets, mask = count - 1 exactly (M1),
// entries appended at the tail of their bucket. (Hash<T> rounds its bucket
// count up to a power of two, which would change the iteration order of
// maps made with other counts.)
//
// All nodes sit on one list kept in iteration order (bucket by bucket, each
// bucket in insertion order), so first/next/last and clearing never look at
// empty buckets. A small table has no bucket array: a lookup walks the list
// and an insert finds its place from the tail. Past kSmallMax entries the
// bucket array (each bucket's first and last node on the list) and a bitmap
// of the used buckets are made; they stay until the table is cleared. The
// bucket count never grows, so once the entries outnumber twice the buckets
// an index from the full hash to its nodes answers lookups in place of the
// chain walk. Every form yields the same nodes in the same order.
//
// Nodes come from blocks of 4, 8, 16 ... 256 owned by the table, so a map
// makes a few allocations rather than one per entry and its nodes lie
// together. A deleted node is kept for the next insert; the blocks are
// freed when the table is cleared.
class DsMapTable {
public:
    using Node = DsMapNode;

    explicit DsMapTable(int buckets);  // buckets >= 1
    ~DsMapTable();                     // Clear
    DsMapTable(const DsMapTable&) = delete;
    DsMapTable& operator=(const DsMapTable&) = delete;

    int GetCount() const { return m_Count; }
    int BucketCount() const { return m_HashMask + 1; }
    // Appends a node with an empty entry to its bucket and returns it.
    Node* Insert(uint32_t hash);
    // The nodes whose hash is `hash`, in bucket order: the first, then each
    // next one after `n`. Null when there are no more.
    Node* FirstWithHash(uint32_t hash) const;
    Node* NextWithHash(const Node* n) const;
    // Iteration order (M3).
    Node* First() const { return m_pHead; }
    Node* Next(const Node* n) const { return n->m_pNext; }
    Node* Last() const { return m_pTail; }
    // Unlinks the node and destroys its entry; the node waits for reuse.
    void DeleteNode(Node* n);
    // Destroys every node and entry, buckets from the last to the first,
    // each bucket from its head; the table is small again.
    void Clear();

    // Entries a table holds before it makes its bucket array.
    static constexpr int kSmallMax = 16;

private:
    uint32_t BucketOf(uint32_t hash) const { return hash & uint32_t(m_HashMask); }
    void MakeBuckets();
    void BuildIndex();
    // The last node of the nearest used bucket below `bucket`, or null.
    Node* LastBefore(uint32_t bucket) const;
    void LinkAfter(Node* node, Node* after);
    Node* NewNode();
    void AddBlock();

    static constexpr int kFirstBlock = 4;
    static constexpr int kLargestBlock = 256;

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    DsMapBucket* m_pBuckets = nullptr;    // owned; null while small
    uint64_t* m_pUsed = nullptr;          // owned; bit b set when bucket b has nodes
    DsMapNodeBlock* m_pBlocks = nullptr;  // owned; the newest first
    Node* m_pFree = nullptr;              // deleted nodes, linked by m_pNext
    int32_t m_HashMask;
    int32_t m_Count = 0;
    // Full hash -> first node of that hash; null until the table is big.
    CHashMap<uint32_t, Node*, 8>* m_pIndex = nullptr;
};

// CRC-32 of a key by its kind (M1): a string's text, a real's 8 bytes, the
// payload of arrays, pointers, vectors, objects and accessors, 0 for
// undefined and unset, the 8 bytes of the double of any other kind (its
// conversion may raise "REAL argument incorrect type %s").
uint32_t DS_KeyHash(const RValue* key);

// Buckets of a map made without a count, and the most a script may ask for.
inline constexpr int DS_MAP_DEFAULT_BUCKETS = 256;
inline constexpr int DS_MAP_MAX_BUCKETS = 1 << 20;

class CDS_Map {
public:
    CDS_Map() : CDS_Map(DS_MAP_DEFAULT_BUCKETS) {}
    // `buckets` below 1 gives the default 256; above DS_MAP_MAX_BUCKETS it is
    // clamped (a script's count must not decide a fatal allocation).
    explicit CDS_Map(int buckets);
    // Clear (nested structures destroyed, D2), then the proxy is detached.
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // The entry of a key, or null (M2).
    MapStore* Find(const RValue* key) const;
    // Adds copies of key and value when the key is absent (true); a present
    // key changes nothing (false). Any key kind is accepted.
    bool Add(const RValue* key, const RValue* value);
    // A string key with the text as a string value when given, else the
    // number as a real.
    bool Add(const char* key, double number, const char* text);
    // Whether `Set` accepts the key's kind: real, string, array, pointer,
    // undefined, object, int32, int64, bool or reference.
    static bool IsLegalSetKey(const RValue* key);
    // Present key: `previous` (when given) receives the old value, then the
    // value is assigned. Absent key: `previous` receives the new value and
    // the entry is added. False, changing nothing, for an illegal key kind.
    bool Set(const RValue* key, const RValue* value, RValue* previous);
    // Present key: old value released, new one assigned (marks with it),
    // true. Absent: added, false.
    bool Replace(const RValue* key, const RValue* value);
    // Removes the entry (key and value released; what a marked value names
    // is not destroyed). An absent key does nothing.
    void Delete(const RValue* key);
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    bool Empty() const { return m_table.GetCount() == 0; }
    int Size() const { return m_table.GetCount(); }

    // Keys in iteration order (M3), or null. The stored key is returned:
    // callers copy it out with DS_CopyOut.
    RValue* FindFirst() const;
    RValue* FindLast() const;
    // The key after the first entry whose key compares equal and has the
    // same hash; null when absent or last.
    RValue* FindNext(const RValue* key) const;
    // The key before the first entry whose key compares equal (no hash
    // test); null when absent or first.
    RValue* FindPrevious(const RValue* key) const;

    // Under the lock, in iteration order: the structure a marked value names
    // is destroyed (D2), key and value released; buckets kept; proxy
    // detached.
    void Clear();
    // Releases the own entries (nothing destroyed, proxy kept), then appends
    // copies of the source's entries (marks included) in its iteration
    // order, without a duplicate test.
    void Assign(const CDS_Map* source);
    // Appends an entry at the tail of its bucket without a duplicate test
    // (copies of key and value). For Assign and the older text form.
    void AppendEntry(const RValue* key, const RValue* value, uint32_t hash);

    // Text form (version 403), as for CDS_List.
    void WriteToString(const char*& out);
    bool ReadFromString(const char* text, bool legacy);

    // Every entry in iteration order (M3); f(MapStore*).
    template <class F>
    void ForEachEntry(F&& f) const {
        for (DsMapTable::Node* n = m_table.First(); n != nullptr; n = m_table.Next(n)) f(n->Store());
    }
    // Every key and value for the collector.
    template <class F>
    void ForEachValue(F&& f) {
        ForEachEntry([&](MapStore* s) {
            f(&s->m_key);
            f(&s->m_value);
        });
    }
    DS_COLLECTOR_VISITS(m_pProxy)

    int BucketCount() const { return m_table.BucketCount(); }
    DS_GCProxy* Proxy() { return DS_EnsureProxy(m_pProxy, DS_TYPE_MAP, this); }

    DsMapTable m_table;
    DS_GCProxy* m_pProxy = nullptr;
    bool m_clearing = false;  // inside Clear (the cascade leaves it alone)

private:
    DsMapTable::Node* FindNode(const RValue* key, uint32_t hash) const;
    // The write barrier container for storing key and value (either may be
    // null): the proxy, made when one of them is collectable; null otherwise.
    VXObjectBase* StoreContainer(const RValue* key, const RValue* value);
    void ReleaseAll(bool honourMarks);
};
