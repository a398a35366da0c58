#pragma once
// Hash<T>: table of chained buckets keyed by a 32-bit id, for id tables
// (objects, vertex formats, surfaces, physics parts) and the data-structure
// map. The id is its own hash: the bucket of id k is k & mask. One node
// allocation per element, so node addresses stay stable while others come
// and go; a deleted node is freed at once. No lock; owners guard their tables.
//
// Several nodes may share an id: Insert never looks for an existing one.
// Owners whose ids are hashes of real keys (the data-structure map hashes its
// keys with CRC-32) must compare their keys too: walk every node with the id
// through FindNode/FindNextNode, or pass a key test to Find.
//
// Iteration (First/Next) runs bucket by bucket from the first, and within a
// bucket in insertion order.
//
// A table made with HashGrowth::Doubling doubles its buckets when an insert
// takes the count past twice the bucket count, relinking the nodes bucket by
// bucket (nodes of one id keep their insertion order, node addresses stay).
// Growth reorders a walk: no First/Next walk may be running over such a
// table while something inserts into it. A table made without it keeps its
// bucket count for life.
#include <cstdint>

#include "runtime/core/memory_manager.h"

// What happens to a node's value when the node goes.
enum eDeleteType : int {
    eDeleteType_None = 0,             // left alone (also any value not listed)
    eDeleteType_Delete = 1,           // destroyed and freed with delete
    eDeleteType_Free = 2,             // memory freed with MemoryManager::Free, not destroyed
    eDeleteType_DestructAndFree = 3,  // destructor run, then MemoryManager::Free
};

template <class T>
struct HashNode {
    HashNode* m_pPrev;
    HashNode* m_pNext;
    int m_ID;
    T* m_pObj;
};

template <class T>
struct HashBucket {
    HashNode<T>* m_pFirst;
    HashNode<T>* m_pLast;
};

// Reports a broken table invariant through the debug console.
void Hash_ReportAssert(const char* what, const char* file, int line);

// Whether a table's bucket count follows its node count.
enum class HashGrowth { Fixed, Doubling };

template <class T>
class Hash {
public:
    // `buckets` is rounded up to a power of two (at least 1).
    explicit Hash(int buckets, HashGrowth growth = HashGrowth::Fixed) : m_Grows(growth == HashGrowth::Doubling) {
        int n = 1;
        while (n < buckets && n < (1 << 30)) n *= 2;
        m_pBuckets = static_cast<HashBucket<T>*>(KV_ALLOC(sizeof(HashBucket<T>) * size_t(n)));
        m_HashMask = n - 1;
    }
    // Removes every node, deleting the values (eDeleteType_Delete).
    ~Hash() {
        Clear(eDeleteType_Delete);
        MemoryManager::Free(m_pBuckets);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    int GetCount() const { return m_Count; }
    int GetBucketCount() const { return m_HashMask + 1; }

    // Appends a node at the tail of its bucket and returns it.
    HashNode<T>* Insert(int key, T* value) {
        auto* node = static_cast<HashNode<T>*>(KV_ALLOC(sizeof(HashNode<T>)));
        node->m_ID = key;
        node->m_pObj = value;
        Append(m_pBuckets[key & m_HashMask], node);
        ++m_Count;
        if (m_Grows && m_Count > 2 * (m_HashMask + 1) && m_HashMask < (1 << 29)) Grow();
        return node;
    }

    // First node with this id (in insertion order), or null.
    HashNode<T>* FindNode(int key) const {
        for (HashNode<T>* n = m_pBuckets[key & m_HashMask].m_pFirst; n; n = n->m_pNext)
            if (n->m_ID == key) return n;
        return nullptr;
    }
    // Next node after `node` with the same id, or null.
    static HashNode<T>* FindNextNode(const HashNode<T>* node) {
        for (HashNode<T>* n = node->m_pNext; n; n = n->m_pNext)
            if (n->m_ID == node->m_ID) return n;
        return nullptr;
    }
    // Value of the first node with this id, or null.
    T* Find(int key) const {
        HashNode<T>* n = FindNode(key);
        return n ? n->m_pObj : nullptr;
    }
    // Value of the first node with this id whose value passes `matches`, or null.
    template <class Pred>
    T* Find(int key, Pred&& matches) const {
        for (HashNode<T>* n = FindNode(key); n; n = FindNextNode(n))
            if (matches(n->m_pObj)) return n->m_pObj;
        return nullptr;
    }

    HashNode<T>* First() const { return FirstFrom(0); }
    HashNode<T>* Next(const HashNode<T>* node) const {
        return node->m_pNext ? node->m_pNext : FirstFrom((node->m_ID & m_HashMask) + 1);
    }

    // Unlinks and frees the node, treating its value as `deleteType` says.
    void DeleteNode(HashNode<T>* node, int deleteType) {
        HashBucket<T>& b = m_pBuckets[node->m_ID & m_HashMask];
        if (node->m_pPrev)
            node->m_pPrev->m_pNext = node->m_pNext;
        else
            b.m_pFirst = node->m_pNext;
        if (node->m_pNext)
            node->m_pNext->m_pPrev = node->m_pPrev;
        else
            b.m_pLast = node->m_pPrev;
        DisposeValue(node->m_pObj, deleteType);
        MemoryManager::Free(node);
        --m_Count;
    }

    // Empties every bucket, last to first, treating every value as
    // `deleteType` says.
    void Clear(int deleteType) {
        for (int i = m_HashMask; i >= 0; --i) {
            HashNode<T>* n = m_pBuckets[i].m_pFirst;
            m_pBuckets[i].m_pFirst = m_pBuckets[i].m_pLast = nullptr;
            while (n) {
                HashNode<T>* next = n->m_pNext;
                DisposeValue(n->m_pObj, deleteType);
                MemoryManager::Free(n);
                --m_Count;
                n = next;
            }
        }
        if (m_Count != 0) {
            Hash_ReportAssert("m_Count == 0", __FILE__, __LINE__);
            m_Count = 0;
        }
    }

private:
    static void Append(HashBucket<T>& b, HashNode<T>* node) {
        node->m_pPrev = b.m_pLast;
        node->m_pNext = nullptr;
        if (b.m_pLast)
            b.m_pLast->m_pNext = node;
        else
            b.m_pFirst = node;
        b.m_pLast = node;
    }

    // Doubles the buckets; bucket i splits into i and i + the old count, each
    // keeping the order its nodes had.
    void Grow() {
        const int oldCount = m_HashMask + 1, newMask = 2 * oldCount - 1;
        auto* buckets = static_cast<HashBucket<T>*>(KV_ALLOC(sizeof(HashBucket<T>) * size_t(newMask + 1)));
        for (int i = 0; i < oldCount; ++i) {
            for (HashNode<T>* n = m_pBuckets[i].m_pFirst; n;) {
                HashNode<T>* next = n->m_pNext;
                Append(buckets[n->m_ID & newMask], n);
                n = next;
            }
        }
        MemoryManager::Free(m_pBuckets);
        m_pBuckets = buckets;
        m_HashMask = newMask;
    }

    HashNode<T>* FirstFrom(int bucket) const {
        for (int i = bucket; i <= m_HashMask; ++i)
            if (m_pBuckets[i].m_pFirst) return m_pBuckets[i].m_pFirst;
        return nullptr;
    }

    static void DisposeValue(T* value, int deleteType) {
        if (!value) return;
        switch (deleteType) {
        case eDeleteType_Delete:
            delete value;
            break;
        case eDeleteType_Free:
            MemoryManager::Free(value);
            break;
        case eDeleteType_DestructAndFree:
            value->~T();
            MemoryManager::Free(value);
            break;
        default:
            break;
        }
    }

    HashBucket<T>* m_pBuckets = nullptr;  // owned, zeroed
    int m_HashMask = 0;                   // bucket count - 1
    int m_Count = 0;                      // nodes in the table
    bool m_Grows = false;                 // HashGrowth::Doubling
};
