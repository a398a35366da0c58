#include "runtime/core/hash.h"

#include <gtest/gtest.h>

#include <new>
#include <utility>
#include <vector>

namespace {
int g_destroyed;
struct Tracked {
    int id;
    explicit Tracked(int i) : id(i) {}
    ~Tracked() { ++g_destroyed; }
};

std::vector<int> IdsInOrder(const Hash<Tracked>& h) {
    std::vector<int> ids;
    for (HashNode<Tracked>* n = h.First(); n; n = h.Next(n)) ids.push_back(n->m_pObj->id);
    return ids;
}

// 4 buckets: ids 1, 5, 9 share bucket 1.
class HashTable : public ::testing::Test {
protected:
    HashTable() : h(4) {
        g_destroyed = 0;
        for (int id : {5, 2, 1, 8, 9}) nodes.push_back(h.Insert(id, new Tracked(id)));
    }
    Hash<Tracked> h;
    std::vector<HashNode<Tracked>*> nodes;  // in insertion order: 5, 2, 1, 8, 9
};
}  // namespace

TEST_F(HashTable, Find_PresentAndAbsent) {
    EXPECT_EQ(h.GetCount(), 5);
    EXPECT_EQ(h.Find(9)->id, 9);
    EXPECT_EQ(h.Find(13), nullptr);  // same bucket as 1, 5, 9
    EXPECT_EQ(h.Find(3), nullptr);   // empty bucket
    EXPECT_EQ(h.Find(-7), nullptr);
}

TEST_F(HashTable, Iteration_BucketByBucketInInsertionOrder) {
    EXPECT_EQ(IdsInOrder(h), (std::vector<int>{8, 5, 1, 9, 2}));
}

TEST_F(HashTable, DeleteNode_RelinksFirstMiddleLast) {
    h.DeleteNode(nodes[2], eDeleteType_Delete);  // 1: middle of bucket 1
    EXPECT_EQ(IdsInOrder(h), (std::vector<int>{8, 5, 9, 2}));
    h.DeleteNode(nodes[0], eDeleteType_Delete);  // 5: first
    h.DeleteNode(nodes[4], eDeleteType_Delete);  // 9: last, bucket now empty
    EXPECT_EQ(IdsInOrder(h), (std::vector<int>{8, 2}));
    EXPECT_EQ(g_destroyed, 3);
    EXPECT_EQ(h.GetCount(), 2);
    h.Insert(13, new Tracked(13));  // the emptied bucket takes new nodes again
    EXPECT_EQ(IdsInOrder(h), (std::vector<int>{8, 13, 2}));
}

// A deleted node goes back to the memory manager at once (whatever the
// delete type does with its value).
TEST_F(HashTable, DeleteNode_FreesTheNode) {
    const auto held = [] { return MemoryManager::m_InUse.load() - bucketFreeSize(); };
    Tracked kept(7);
    HashNode<Tracked>* node = h.Insert(7, &kept);
    const int64_t before = held();
    h.DeleteNode(node, eDeleteType_None);
    EXPECT_LT(held(), before);
    EXPECT_EQ(h.Find(7), nullptr);
    EXPECT_EQ(h.GetCount(), 5);
    EXPECT_EQ(g_destroyed, 0);
}

TEST_F(HashTable, SameIdTwice_FindFirstThenNext) {
    Tracked* second = new Tracked(105);
    h.Insert(5, second);
    EXPECT_EQ(h.GetCount(), 6);
    EXPECT_EQ(h.Find(5)->id, 5);  // insertion order
    HashNode<Tracked>* n = h.FindNode(5);
    ASSERT_NE(n, nullptr);
    HashNode<Tracked>* next = Hash<Tracked>::FindNextNode(n);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->m_pObj, second);
    EXPECT_EQ(Hash<Tracked>::FindNextNode(next), nullptr);
    // An owner whose ids are hashes picks its entry by key.
    EXPECT_EQ(h.Find(5, [](Tracked* t) { return t->id == 105; }), second);
    EXPECT_EQ(h.Find(5, [](Tracked* t) { return t->id == 6; }), nullptr);
}

TEST_F(HashTable, Destructor_DeletesValues) {
    {
        Hash<Tracked> local(128);
        local.Insert(1, new Tracked(1));
        local.Insert(129, new Tracked(2));
    }
    EXPECT_EQ(g_destroyed, 2);
}

TEST_F(HashTable, Clear_EachDeleteType) {
    g_destroyed = 0;
    Hash<Tracked> h(8);
    // Type 2 frees raw memory without destroying; type 3 destroys and frees.
    void* raw2 = KV_ALLOC(sizeof(Tracked));
    void* raw3 = KV_ALLOC(sizeof(Tracked));
    h.Insert(1, new (raw2) Tracked(1));
    h.Clear(eDeleteType_Free);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(h.GetCount(), 0);

    h.Insert(2, new (raw3) Tracked(2));
    h.Clear(eDeleteType_DestructAndFree);
    EXPECT_EQ(g_destroyed, 1);

    Tracked kept(3);
    h.Insert(3, &kept);
    h.Insert(4, nullptr);
    h.Clear(eDeleteType_None);  // values left alone
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(h.First(), nullptr);
    EXPECT_EQ(h.GetCount(), 0);
}

TEST_F(HashTable, BucketCountRoundsUpToPowerOfTwo) {
    Hash<Tracked> h(100);
    EXPECT_EQ(h.GetBucketCount(), 128);
    Tracked t(0);
    h.Insert(1000, &t);
    EXPECT_EQ(h.Find(1000), &t);
    h.Clear(eDeleteType_None);
}

// A growing table doubles its buckets once it holds more than two nodes a
// bucket; nodes keep their addresses and nodes of one id their order, every
// node is found and a walk meets each once. A table made without growth
// keeps its buckets.
TEST(HashGrowth, DoublesPastTwoNodesABucketKeepingEachIdsOrder) {
    Hash<Tracked> grows(2, HashGrowth::Doubling), fixed(2);
    std::vector<Tracked> values;
    values.reserve(105);                                       // the nodes point into it
    std::vector<std::pair<int, HashNode<Tracked>*>> inserted;  // id, node
    const auto insert = [&](int id) {
        values.emplace_back(int(values.size()));
        inserted.emplace_back(id, grows.Insert(id, &values.back()));
        fixed.Insert(id, &values.back());
    };
    insert(7);
    for (int id = -3; id < 100; ++id) insert(id);  // 7 again, and ids that share a low-bit bucket
    insert(7);
    ASSERT_EQ(grows.GetCount(), 105);
    EXPECT_EQ(grows.GetBucketCount(), 64);  // doubled at 5, 9, 17, 33 and 65 nodes
    EXPECT_EQ(fixed.GetBucketCount(), 2);

    std::vector<int> sevens;
    for (HashNode<Tracked>* n = grows.FindNode(7); n; n = Hash<Tracked>::FindNextNode(n))
        sevens.push_back(n->m_pObj->id);
    EXPECT_EQ(sevens, (std::vector<int>{0, 11, 104}));
    for (const auto& [id, node] : inserted) {
        EXPECT_EQ(grows.FindNode(id)->m_ID, id);
        if (id != 7) {
            EXPECT_EQ(grows.FindNode(id), node) << id;  // the same node, where it was made
        }
    }
    EXPECT_EQ(grows.Find(100), nullptr);
    std::vector<int> seen(values.size(), 0);
    for (HashNode<Tracked>* n = grows.First(); n; n = grows.Next(n)) ++seen[size_t(n->m_pObj->id)];
    EXPECT_EQ(seen, std::vector<int>(values.size(), 1));

    grows.DeleteNode(grows.FindNextNode(grows.FindNode(7)), eDeleteType_None);  // the middle 7
    sevens.clear();
    for (HashNode<Tracked>* n = grows.FindNode(7); n; n = Hash<Tracked>::FindNextNode(n))
        sevens.push_back(n->m_pObj->id);
    EXPECT_EQ(sevens, (std::vector<int>{0, 104}));
    grows.Clear(eDeleteType_None);
    fixed.Clear(eDeleteType_None);
}
