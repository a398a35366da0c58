// The vector shape cache's bookkeeping on a stepped game frame counter:
// budget, age protection, per-frame pruning with its carried amount,
// detaching, matching widths, and the cache built-ins. Entries are made by
// hand (buffers that count as valid without GL); drawing through the cache
// is in vector_cache_gl_test.cpp.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/draw/scene/display_functions.h"
#include "runtime/draw/vector/vector_cache.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/builtin_call_support.h"

namespace {

class VectorCache : public testing::Test {
protected:
    void SetUp() override {
        ClearVectorShapeLRU();
        m_savedVBOs = g_SupportVBOs;
        g_SupportVBOs = true;  // buffers with a name count as valid
        g_VectorShapeLRUSizeLimit = 33554432;
        g_VectorShapeLRUPruneFraction = 0.01f;
        g_VectorShapeLRUPruneAge = 1800;
        Step(0);
    }
    void TearDown() override {
        ClearVectorShapeLRU();
        m_shapes.clear();
        g_SupportVBOs = m_savedVBOs;
        g_VectorShapeLRUSizeLimit = 33554432;
        g_VectorShapeLRUPruneFraction = 0.01f;
        g_VectorShapeLRUPruneAge = 1800;
        g_GlobalGameFrame = 0;
    }

    static void Step(int64_t frame) { g_GlobalGameFrame = frame; }

    // A group of a new shape's table.
    VectorShapeCacheGroup* Group(int16_t red = 256) {
        auto& shape = m_shapes.emplace_back(std::make_unique<Vector_Shape>());
        g_pVectorShapeCacheGroupFree = VectorShapeCacheGroupFree;
        shape->m_pCacheTable = new VectorShapeCacheTable;
        VectorShapeCacheGroupKey key;
        key.mult[0] = red;
        key.hash = VectorShapeCacheHashWord(key);
        auto* group = new VectorShapeCacheGroup(shape.get(), &key);
        shape->m_pCacheTable->Insert(group, group);
        return group;
    }

    // An entry of `size` vertex bytes used at `frame`, in `group` (or
    // detached) and in the global list.
    static VectorShapeCacheEntry* Entry(VectorShapeCacheGroup* group, int size, int64_t frame, float width = 1) {
        auto* e = new VectorShapeCacheEntry;
        e->featherWidth = width;
        e->vb = new VertexBuffer;
        e->vb->m_pBuffer = new uint32_t(0);
        e->size = size;
        e->lastUsed = frame;
        if (group != nullptr) group->AddEntry(e);
        AddVectorShapeToLRU(e);
        return e;
    }

    static int Listed() {
        int n = 0;
        for (VectorShapeCacheEntry* e = g_VectorShapeLRUHead; e != nullptr; e = e->older) ++n;
        EXPECT_EQ(n, g_VectorShapeLRUNumEntries);
        return n;
    }

    std::vector<std::unique_ptr<Vector_Shape>> m_shapes;
    bool m_savedVBOs = false;
};

TEST_F(VectorCache, EvictionTakesTheOldestAndSparesTheLastThreeFrames) {
    VectorShapeCacheGroup* g = Group();
    Step(100);
    for (int64_t f : {90, 96, 97, 98, 99, 100}) Entry(g, 1000 - 72, f);
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 6000);
    EXPECT_EQ(g_VectorShapeLRUMaxSize, 6000);
    g_VectorShapeLRUSizeLimit = 1000;
    // Needs 5000 + 1000 more bytes: only the entries up to frame 97 may go.
    EXPECT_FALSE(FreeSpaceFromVectorShapeLRU(1000, nullptr, true, -1, -1));
    EXPECT_EQ(Listed(), 3);
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 3000);
    EXPECT_EQ(g_VectorShapeLRUTail->lastUsed, 98);
    EXPECT_EQ(g->numEntries, 3);
    // An older newest frame stops earlier.
    g_VectorShapeLRUSizeLimit = 0;
    EXPECT_FALSE(FreeSpaceFromVectorShapeLRU(0, nullptr, true, 50, -1));
    EXPECT_EQ(Listed(), 3);
    // Without respect for age, and at most one entry.
    EXPECT_FALSE(FreeSpaceFromVectorShapeLRU(1000, nullptr, false, -1, 1));
    EXPECT_EQ(Listed(), 2);
    // A negative byte count asks for the whole budget.
    EXPECT_TRUE(FreeSpaceFromVectorShapeLRU(-1, nullptr, false, -1, -1));
    EXPECT_EQ(Listed(), 0);
    EXPECT_EQ(g_VectorShapeLRUHead, nullptr);
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 0);
    // The emptied group left its shape's table.
    EXPECT_EQ(m_shapes[0]->m_pCacheTable->GetCount(), 0);
}

TEST_F(VectorCache, TheGroupToKeepStaysInItsTableWhenEmptied) {
    VectorShapeCacheGroup* keep = Group(1);
    VectorShapeCacheGroup* other = Group(2);
    Entry(keep, 100, 0);
    Entry(other, 100, 0);
    Step(10);
    g_VectorShapeLRUSizeLimit = 0;
    EXPECT_TRUE(FreeSpaceFromVectorShapeLRU(0, keep, true, -1, -1));
    EXPECT_EQ(m_shapes[0]->m_pCacheTable->GetCount(), 1);
    EXPECT_EQ(keep->numEntries, 0);
    EXPECT_EQ(m_shapes[1]->m_pCacheTable->GetCount(), 0);
}

TEST_F(VectorCache, PruningFreesAboutOneAmountPerFrameAndCarriesTheOvershoot) {
    // 335544 bytes a frame with the default budget and fraction; entries of
    // 200072 bytes idle since frame 0; prune age 10.
    g_VectorShapeLRUPruneAge = 10;
    VectorShapeCacheGroup* g = Group();
    for (int i = 0; i < 10; ++i) Entry(g, 200000, 0);
    // Before the age is reached nothing goes.
    Step(9);
    PruneVectorShapeLRUCache();
    EXPECT_EQ(Listed(), 10);
    // Carried: 335544 - 2 x 200072 = -64600; then 270944 needs two entries,
    // 206344 two, 141744 one.
    const int expected[] = {8, 6, 4, 3};
    for (int frame = 0; frame < 4; ++frame) {
        Step(10 + frame);
        PruneVectorShapeLRUCache();
        EXPECT_EQ(Listed(), expected[frame]) << "frame " << 10 + frame;
    }
    EXPECT_EQ(g_VectorShapeLRUPruneAmountError, 141744 - 200072);
}

TEST_F(VectorCache, PruningSparesEntriesUsedWithinTheAge) {
    g_VectorShapeLRUPruneAge = 10;
    VectorShapeCacheGroup* g = Group();
    Entry(g, 1000, 0);
    Entry(g, 1000, 5);
    Step(12);  // cut at frame 2: only the first entry is old enough
    PruneVectorShapeLRUCache();
    PruneVectorShapeLRUCache();
    EXPECT_EQ(Listed(), 1);
    EXPECT_EQ(g_VectorShapeLRUHead->lastUsed, 5);
}

TEST_F(VectorCache, ACacheAboveItsBudgetIsTrimmedBeforeThePruneAge) {
    VectorShapeCacheGroup* g = Group();
    for (int64_t f = 0; f < 5; ++f) Entry(g, 928, f);
    Step(5);
    g_VectorShapeLRUSizeLimit = 1500;
    PruneVectorShapeLRUCache();
    // Frames 0 to 2 may go; 3, 4 and 5 are the protected three.
    EXPECT_EQ(Listed(), 2);
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 2000);
    EXPECT_EQ(g_VectorShapeLRUMaxSize, 2000);
    Step(7);
    PruneVectorShapeLRUCache();
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 1000);
}

TEST_F(VectorCache, ShrinkingBelowRecentEntriesDetachesThem) {
    VectorShapeCacheGroup* g = Group();
    Step(50);
    VectorShapeCacheEntry* old = Entry(g, 928, 10);
    VectorShapeCacheEntry* recent1 = Entry(g, 928, 49);
    VectorShapeCacheEntry* recent2 = Entry(g, 928, 50);
    (void)old;
    SetVectorShapeLRUSize(1000);
    EXPECT_EQ(g_VectorShapeLRUSizeLimit, 1000);
    EXPECT_EQ(g_VectorShapeLRUMaxSize, 0);  // reset by the change
    // The old entry is evicted; the recent ones exceed the budget by 1000:
    // the older of them is detached, still counted.
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 2000);
    EXPECT_EQ(recent1->group, nullptr);
    EXPECT_EQ(recent2->group, g);
    EXPECT_EQ(g->numEntries, 1);
    EXPECT_EQ(g->FindMatchingEntry(1, 1.25f, false), recent2);
    // Later frames evict it.
    Step(53);
    PruneVectorShapeLRUCache();
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 1000);
    EXPECT_EQ(g_VectorShapeLRUTail, recent2);
}

TEST_F(VectorCache, BudgetChanges) {
    struct Case {
        int start, set, limit;
        bool maxReset;
    } cases[] = {
        {1000, 2000, 2000, true},   // larger: taken
        {1000, 1000, 1000, false},  // equal: nothing
        {1000, 500, 500, true},     // smaller, use fits
        {1000, -5, 0, true},        // below 1: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        g_VectorShapeLRUSizeLimit = c.start;
        g_VectorShapeLRUMaxSize = 77;
        SetVectorShapeLRUSize(c.set);
        EXPECT_EQ(g_VectorShapeLRUSizeLimit, c.limit);
        EXPECT_EQ(g_VectorShapeLRUMaxSize, c.maxReset ? 0 : 77);
    }
}

TEST_F(VectorCache, ALimitOfZeroDrainsTheCacheOverTheNextFrames) {
    VectorShapeCacheGroup* g = Group();
    Step(100);
    Entry(g, 928, 100);
    Entry(g, 928, 99);
    SetVectorShapeLRUSize(0);
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 2000);
    EXPECT_EQ(m_shapes[0]->m_pCacheTable->GetCount(), 0);  // both detached, the group dropped
    (void)g;
    for (int64_t f = 101; f <= 103; ++f) {
        Step(f);
        PruneVectorShapeLRUCache();
    }
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 0);
    EXPECT_EQ(GetVectorShapeLRUOldestEntryAge(), -1);
}

TEST_F(VectorCache, OldestEntryAge) {
    EXPECT_EQ(GetVectorShapeLRUOldestEntryAge(), -1);
    VectorShapeCacheGroup* g = Group();
    VectorShapeCacheEntry* a = Entry(g, 16, 3);
    Entry(g, 16, 8);
    Step(10);
    EXPECT_EQ(GetVectorShapeLRUOldestEntryAge(), 7);
    a->lastUsed = 10;
    MoveVectorShapeToFrontOfLRU(a);
    EXPECT_EQ(GetVectorShapeLRUOldestEntryAge(), 2);
}

TEST_F(VectorCache, MatchingWidthsAndGroupLists) {
    VectorShapeCacheGroup* g = Group();
    VectorShapeCacheEntry* one = Entry(g, 16, 0, 1.0f);
    VectorShapeCacheEntry* none = Entry(g, 16, 0, 0.0f);
    struct Case {
        float width;
        VectorShapeCacheEntry* found;
    } cases[] = {{1.0f, one}, {1.2f, one}, {1.25f, one}, {0.8f, one}, {1.3f, nullptr}, {0.79f, nullptr}, {0, none}};
    for (const Case& c : cases) EXPECT_EQ(g->FindMatchingEntry(c.width, 1.25f, false), c.found) << c.width;
    // Found entries move to the front when asked.
    EXPECT_EQ(g->first, none);
    g->FindMatchingEntry(1.1f, 1.25f, true);
    EXPECT_EQ(g->first, one);
    // A buffer that is no longer valid is passed over.
    delete one->vb->m_pBuffer;
    one->vb->m_pBuffer = nullptr;
    EXPECT_EQ(g->FindMatchingEntry(1.0f, 1.25f, false), nullptr);

    VectorShapeCacheGroup* other = Group();
    EXPECT_FALSE(other->RemoveEntry(one));
    EXPECT_FALSE(Vector_Shape_RemoveCacheEntry(m_shapes[1].get(), one, true));
    EXPECT_TRUE(Vector_Shape_RemoveCacheEntry(m_shapes[0].get(), one, true));
    EXPECT_EQ(g->numEntries, 1);
    EXPECT_TRUE(Vector_Shape_RemoveCacheEntry(m_shapes[0].get(), none, true));
    EXPECT_EQ(m_shapes[0]->m_pCacheTable->GetCount(), 0);  // emptied and dropped
    EXPECT_EQ(Listed(), 2);                                // both still listed
}

TEST_F(VectorCache, FreeingAShapesCacheDetachesItsEntries) {
    VectorShapeCacheGroup* g = Group();
    VectorShapeCacheEntry* a = Entry(g, 100, 0);
    VectorShapeCacheEntry* b = Entry(g, 100, 0);
    m_shapes[0]->FreeCache();
    EXPECT_EQ(m_shapes[0]->m_pCacheTable, nullptr);
    EXPECT_EQ(a->group, nullptr);
    EXPECT_EQ(b->group, nullptr);
    EXPECT_EQ(Listed(), 2);
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 344);
}

TEST_F(VectorCache, KeysOfTheTwoLayoutsNeverMatch) {
    VectorShapeCacheGroupKey a, b;
    for (int c = 0; c < 4; ++c) a.mult[c] = b.mult[c] = int16_t(100 + c), a.add[c] = b.add[c] = int16_t(-c);
    b.texCoords = 1;
    a.hash = VectorShapeCacheHashWord(a), b.hash = VectorShapeCacheHashWord(b);
    EXPECT_NE(CHashMapCalculateHash(&a), CHashMapCalculateHash(&b));
    EXPECT_FALSE(CHashMapCompareKeys(&a, &b));
    b.texCoords = 0;
    b.hash = VectorShapeCacheHashWord(b);
    EXPECT_EQ(CHashMapCalculateHash(&a), CHashMapCalculateHash(&b));
    EXPECT_TRUE(CHashMapCompareKeys(&a, &b));
    b.add[3] = 5;
    EXPECT_FALSE(CHashMapCompareKeys(&a, &b));
}

TEST_F(VectorCache, BuiltinsSetAndReadTheCache) {
    using kvtest::OwnedValue;
    RValue result;
    const auto call = [&](void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), OwnedValue arg) {
        SetUndefined(&result);
        f(result, nullptr, nullptr, 1, &arg.v);
        return result;
    };
    call(F_VectorSpriteCachePruneFraction, -1.0);
    EXPECT_EQ(g_VectorShapeLRUPruneFraction, 0.0f);
    call(F_VectorSpriteCachePruneFraction, 2.0);
    EXPECT_EQ(call(F_VectorSpriteCacheGetPruneFraction, 0).val, 1.0);
    call(F_VectorSpriteCachePruneAge, -7);
    EXPECT_EQ(call(F_VectorSpriteCacheGetPruneAge, 0).v32, -7);
    VectorShapeCacheGroup* g = Group();
    Step(20);
    Entry(g, 928, 1);
    Entry(g, 928, 20);
    EXPECT_EQ(call(F_VectorSpriteCacheGetUsed, 0).v32, 2000);
    EXPECT_EQ(call(F_VectorSpriteCacheGetOldestEntryAge, 0).v64, 19);
    call(F_VectorSpriteCacheLimit, 1500);
    EXPECT_EQ(call(F_VectorSpriteCacheGetLimit, 0).v32, 1500);
    EXPECT_EQ(call(F_VectorSpriteCacheGetUsed, 0).v32, 1000);  // the old entry evicted
    EXPECT_EQ(call(F_VectorSpriteCacheGetMaxUsed, 0).v32, 0);
}

}  // namespace
