#include "runtime/core/hash_map.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
// A key whose hash the test chooses: every key with the same `home` collides.
struct WeakKey {
    int id;
    uint32_t home;
};
// Found by argument-dependent lookup, as an owner's own key type would be.
uint32_t CHashMapCalculateHash(WeakKey k) { return k.home; }
bool CHashMapCompareKeys(WeakKey a, WeakKey b) { return a.id == b.id; }

int g_deleteCalls;
int g_lastDeletedKey, g_lastDeletedValue;
void CountDelete(int* key, int* value) {
    ++g_deleteCalls;
    g_lastDeletedKey = *key;
    g_lastDeletedValue = *value;
}

template <class M>
std::vector<int> Capacities(M& map, int inserts) {
    std::vector<int> caps;
    for (int i = 0; i < inserts; ++i) {
        map.Insert(i, i);
        caps.push_back(map.GetCapacity());
    }
    return caps;
}
}  // namespace

TEST(CHashMap, Insert_Grows) {
    CHashMap<int, int, 0> one;
    EXPECT_EQ(one.GetCapacity(), 1);
    // 1 slot holds one element; then doubles whenever count > int(0.6 * capacity).
    EXPECT_EQ(Capacities(one, 7), (std::vector<int>{1, 2, 4, 8, 8, 16, 16}));

    CHashMap<int, int, 3> eight;
    std::vector<int> caps = Capacities(eight, 6);
    EXPECT_EQ(caps[4], 8);   // five elements fit
    EXPECT_EQ(caps[5], 16);  // the sixth grows (5 > int(4.8))
    for (int i = 0; i < 6; ++i) EXPECT_EQ(*eight.Find(i), i);
    EXPECT_EQ(eight.GetCount(), 6);
}

// Reserve rebuilds once to the capacity the inserts would have grown to;
// AssignFrom leaves an exact copy that then changes on its own.
TEST(CHashMap, ReserveAndAssignFrom) {
    CHashMap<int, int, 3> grown, reserved;
    for (int i = 0; i < 40; ++i) grown.Insert(i, i);
    reserved.Insert(-1, -1);
    reserved.Reserve(41);
    EXPECT_EQ(reserved.GetCapacity(), 128);  // 41 > int(0.6 * 64)
    reserved.Reserve(3);
    EXPECT_EQ(reserved.GetCapacity(), 128);  // never shrinks
    EXPECT_EQ(*reserved.Find(-1), -1);

    CHashMap<int, int, 3> copy;
    copy.Insert(500, 5);
    copy.AssignFrom(grown);
    EXPECT_EQ(copy.GetCount(), 40);
    EXPECT_EQ(copy.GetCapacity(), grown.GetCapacity());
    EXPECT_EQ(copy.Find(500), nullptr);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(*copy.Find(i), i);
    copy.Insert(3, 33);
    copy.Delete(4);
    EXPECT_EQ(*grown.Find(3), 3);
    EXPECT_EQ(*grown.Find(4), 4);
    EXPECT_EQ(*copy.Find(3), 33);
    EXPECT_EQ(copy.Find(4), nullptr);
}

TEST(CHashMap, Insert_ExistingKeyReplacesAndCallsBackOnce) {
    CHashMap<int, int> map;
    map.SetDeleteCallback(CountDelete);
    g_deleteCalls = 0;
    map.Insert(7, 70);
    map.Insert(8, 80);
    EXPECT_EQ(g_deleteCalls, 0);
    map.Insert(7, 71);
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_EQ(g_deleteCalls, 1);
    EXPECT_EQ(g_lastDeletedKey, 7);
    EXPECT_EQ(g_lastDeletedValue, 70);
    EXPECT_EQ(*map.Find(7), 71);

    EXPECT_TRUE(map.DeleteCheckKey(8));
    EXPECT_EQ(g_deleteCalls, 2);
    EXPECT_EQ(g_lastDeletedValue, 80);
    EXPECT_FALSE(map.DeleteCheckKey(8));  // missing: nothing happens
    EXPECT_EQ(g_deleteCalls, 2);
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(CHashMap, Delete_MiddleOfProbeRunKeepsOthersFindable) {
    // Six keys share one home slot, two more sit just after it: one long run.
    for (int victim = 0; victim < 8; ++victim) {
        CHashMap<WeakKey, int, 4> map;
        std::vector<WeakKey> keys;
        for (int i = 0; i < 6; ++i) keys.push_back({i, 3});
        keys.push_back({6, 4});
        keys.push_back({7, 5});
        for (auto k : keys) map.Insert(k, k.id * 10);
        ASSERT_EQ(map.GetCount(), 8);

        EXPECT_TRUE(map.Delete(keys[victim]));
        EXPECT_EQ(map.GetCount(), 7);
        for (auto k : keys) {
            if (k.id == victim)
                EXPECT_EQ(map.Find(k), nullptr);
            else {
                ASSERT_NE(map.Find(k), nullptr) << "victim " << victim << " key " << k.id;
                EXPECT_EQ(*map.Find(k), k.id * 10);
            }
        }
        EXPECT_FALSE(map.Delete(WeakKey{99, 3}));  // absent key of the same hash
        EXPECT_EQ(map.GetCount(), 7);
    }
}

TEST(CHashMap, RandomOperations_MatchReferenceMap) {
    // Small key space so that inserts replace, deletes hit, and runs wrap.
    std::mt19937 rng(1234);
    CHashMap<int, int, 0> map;
    std::unordered_map<int, int> ref;
    for (int step = 0; step < 20000; ++step) {
        int key = int(rng() % 300) - 150;
        int op = int(rng() % 3);
        if (op < 2) {
            map.Insert(key, step);
            ref[key] = step;
        } else {
            EXPECT_EQ(map.DeleteCheckKey(key), ref.erase(key) == 1);
        }
        ASSERT_EQ(map.GetCount(), int(ref.size()));
    }
    for (int key = -150; key < 150; ++key) {
        auto it = ref.find(key);
        int* v = map.Find(key);
        if (it == ref.end())
            EXPECT_EQ(v, nullptr);
        else {
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(*v, it->second);
        }
    }
    int visited = 0;
    for (auto& e : map) {
        ++visited;
        EXPECT_EQ(ref.at(e.k), e.v);
    }
    EXPECT_EQ(visited, map.GetCount());
    EXPECT_LE(map.GetCount(), int(0.6f * float(map.GetCapacity())) + 1);
}

TEST(CHashMap, ZeroAndNullKeysAndZeroHashes) {
    EXPECT_EQ(CHashMapCalculateHash(0), 1u);
    EXPECT_EQ(CHashMapCalculateHash(static_cast<void*>(nullptr)), 1u);
    EXPECT_EQ(CHashMapCalculateHash(static_cast<VXObjectBase*>(nullptr)), 1u);
    // Keys whose 31-bit hash is 0 (full hash 0 and 0x80000000) must still be stored.
    const int zeroHash = -244002641, topBitHash = 1903481007;
    ASSERT_EQ(CHashMapCalculateHash(zeroHash), 0u);
    ASSERT_EQ(CHashMapCalculateHash(topBitHash), 0x80000000u);

    CHashMap<int, int> map;
    map.Insert(0, 1);
    map.Insert(zeroHash, 2);
    map.Insert(topBitHash, 3);
    map.Insert(5, 4);
    EXPECT_EQ(map.GetCount(), 4);
    EXPECT_EQ(*map.Find(0), 1);
    EXPECT_EQ(*map.Find(zeroHash), 2);
    EXPECT_EQ(*map.Find(topBitHash), 3);
    EXPECT_EQ(*map.Find(5), 4);
    EXPECT_TRUE(map.Delete(zeroHash));
    EXPECT_EQ(*map.Find(topBitHash), 3);

    CHashMap<void*, int> ptrs;
    ptrs.Insert(nullptr, 9);
    EXPECT_EQ(*ptrs.Find(nullptr), 9);
}

TEST(CHashMap, SameHashDifferentKeys_AreKeptApart) {
    // k and k ^ 0x80000000 differ only in the hash bit the map drops.
    const int a = 5, b = 5 ^ INT_MIN;
    ASSERT_EQ(CHashMapCalculateHash(a) & 0x7FFFFFFF, CHashMapCalculateHash(b) & 0x7FFFFFFF);
    CHashMap<int, int> map;
    map.Insert(a, 1);
    EXPECT_EQ(map.Find(b), nullptr);
    EXPECT_EQ(map.FindPosition(b), -1);
    EXPECT_FALSE(map.Delete(b));  // must not remove a
    EXPECT_EQ(*map.Find(a), 1);
    map.Insert(b, 2);
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_EQ(*map.Find(a), 1);
    EXPECT_EQ(*map.Find(b), 2);
    EXPECT_NE(map.FindPositionCheckKey(a), map.FindPositionCheckKey(b));
}

TEST(CHashMap, StringKeys_ComparedByContent) {
    // MurmurHash3 x86_32, seed 0, published vectors.
    EXPECT_EQ(CHashMapCalculateHash(""), 0u);
    EXPECT_EQ(CHashMapCalculateHash("test"), 0xBA6BD213u);
    EXPECT_EQ(CHashMapCalculateHash("The quick brown fox jumps over the lazy dog"), 0x2E4FF723u);

    CHashMap<const char*, int> map;
    std::string k1 = "x", k2 = "x";  // equal texts at different addresses
    map.Insert(k1.c_str(), 1);
    ASSERT_NE(map.Find(k2.c_str()), nullptr);
    EXPECT_EQ(*map.Find(k2.c_str()), 1);
    map.Insert(k2.c_str(), 2);
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.Find(nullptr), nullptr);
    map.Insert(nullptr, 3);
    map.Insert("", 4);
    EXPECT_EQ(*map.Find(nullptr), 3);
    EXPECT_EQ(*map.Find(""), 4);

    // Two distinct names with the same 31-bit hash, found by search.
    std::unordered_map<uint32_t, std::string> seen;
    std::string first, second;
    for (int i = 0; i < 400000 && first.empty(); ++i) {
        std::string name = "name" + std::to_string(i);
        uint32_t h = CHashMapCalculateHash(name.c_str()) & 0x7FFFFFFF;
        auto [it, added] = seen.emplace(h, name);
        if (!added) {
            first = it->second;
            second = name;
        }
    }
    ASSERT_FALSE(first.empty());
    CHashMap<const char*, int> names;
    names.Insert(first.c_str(), 10);
    EXPECT_EQ(names.Find(second.c_str()), nullptr);
    EXPECT_FALSE(names.Delete(second.c_str()));
    names.Insert(second.c_str(), 20);
    EXPECT_EQ(*names.Find(first.c_str()), 10);
    EXPECT_EQ(*names.Find(second.c_str()), 20);
}

TEST(CHashMap, LongProbe_RebuildsAtLowLoad) {
    CHashMap<WeakKey, int, 6> map;  // 64 slots: grow above 38, or above 25 after a probe > 16
    for (int i = 0; i < 26; ++i) map.Insert(WeakKey{i, 9}, i);
    EXPECT_GT(map.GetLongestProbe(), 16);
    EXPECT_EQ(map.GetCapacity(), 64);
    map.Insert(WeakKey{26, 9}, 26);
    EXPECT_EQ(map.GetCapacity(), 128);
    for (int i = 0; i < 27; ++i) EXPECT_EQ(*map.Find(WeakKey{i, 9}), i);
}

TEST(CHashMap, Shrink_KeepsElementsAndMinimum) {
    CHashMap<int, int, 4> map;
    for (int i = 0; i < 100; ++i) map.Insert(i, -i);
    ASSERT_EQ(map.GetCapacity(), 256);
    for (int i = 10; i < 100; ++i) map.Delete(i);
    map.Shrink();  // smallest power of two above 10 * 5 / 3 = 16
    EXPECT_EQ(map.GetCapacity(), 32);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(*map.Find(i), -i);
    for (int i = 0; i < 10; ++i) map.Delete(i);
    map.Shrink();
    EXPECT_EQ(map.GetCapacity(), 16);  // never below 2^N
    EXPECT_EQ(map.GetCount(), 0);
}
