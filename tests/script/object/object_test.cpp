// Script objects: variable map, slot table, allocation and free lists,
// variable access, typed adders and the value cell pool.
#include "runtime/script/object/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "runtime/core/address_poison.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_generations.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/value_cells.h"
#include "tests/support/loaded_game.h"

namespace {

// ---------------------------------------------------------------------------
// StructVarsMap
// ---------------------------------------------------------------------------

RValue* FakeCell(int n) { return reinterpret_cast<RValue*>(uintptr_t(n + 1) * 16); }

// Every occupied entry is reachable from its home without crossing an empty
// entry, and distances along a run never rise by more than one step at a time
// (the Robin Hood order a lookup relies on).
void ExpectRobinHoodOrder(const StructVarsMap& m) {
    const int cap = m.Capacity();
    const auto* e = m.Entries();
    int count = 0;
    for (int i = 0; i < cap; ++i) {
        // A hash of 0 marks an empty entry, so no stored key may hash to 0.
        if (e[i].m_hash == 0) continue;
        ++count;
        // The capacity is a power of two, so masking with cap - 1 gives the remainder that serves
        // as the home index.
        const int home = int(e[i].m_hash) & (cap - 1);
        // Adding cap before masking handles a run that wraps past the end of the table: index 1
        // with home 6 in 8 entries is (1 - 6 + 8) & 7 = 3 steps from home.
        const int dist = (i - home + cap) & (cap - 1);
        for (int d = 0; d < dist; ++d) EXPECT_NE(e[(home + d) & (cap - 1)].m_hash, 0u) << "gap before " << i;
        const int next = (i + 1) & (cap - 1);
        if (e[next].m_hash != 0) {
            const int nhome = int(e[next].m_hash) & (cap - 1);
            const int ndist = (next - nhome + cap) & (cap - 1);
            // If the neighbour were two or more steps farther from its home than this entry, it
            // should have taken this place on insertion. A lookup that stops at an entry closer to
            // home than its own probe would then miss it.
            EXPECT_LE(ndist, dist + 1);
        }
    }
    EXPECT_EQ(count, m.Count());
}

TEST(StructVarsMap, Insert_GrowsWhenCountExceedsThreshold) {
    StructVarsMap m;
    EXPECT_EQ(m.Capacity(), 8);
    // The cells are made-up addresses that must not be read through. The map may store and compare
    // these pointers, but nothing in it may look inside a cell.
    for (int i = 0; i < 5; ++i) m.Insert(100000 + i, FakeCell(i));
    EXPECT_EQ(m.Capacity(), 8);  // 5 entries, threshold 4: grows on the next insert
    // The check uses the count before the insert. The fifth insert saw 4, which is not above the
    // threshold of 4; this sixth one sees 5 and doubles the table. The entries then get new homes,
    // which the lookups below confirm.
    m.Insert(100005, FakeCell(5));
    EXPECT_EQ(m.Capacity(), 16);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.Find(100000 + i), FakeCell(i));
    ExpectRobinHoodOrder(m);
}

// Inserting a known key replaces its pointer and leaves the count alone, so the caller keeps
// responsibility for the cell that was there before.
TEST(StructVarsMap, Insert_ExistingKeyReplacesCell) {
    StructVarsMap m;
    m.Insert(7, FakeCell(1));
    m.Insert(7, FakeCell(2));
    EXPECT_EQ(m.Count(), 1);
    EXPECT_EQ(m.Find(7), FakeCell(2));
}

TEST(StructVarsMap, Delete_ShiftsClusterBack) {
    // Keys 7, 15, 23 share home 0 in an 8-entry table (hash = key + 1).
    StructVarsMap m;
    m.Insert(7, FakeCell(7));
    m.Insert(15, FakeCell(15));
    m.Insert(23, FakeCell(23));
    m.Insert(0, FakeCell(0));  // home 1, displaced to 3
    // The entries stand at 0 (key 7), 1 (15), 2 (23) and 3 (0). Deleting 15 moves 23 to 1 and key
    // 0 to 2. A hole left at 1 would end a lookup there and hide both keys.
    EXPECT_TRUE(m.DeleteCheckKey(15));
    EXPECT_FALSE(m.DeleteCheckKey(15));
    EXPECT_EQ(m.Find(15), nullptr);
    EXPECT_EQ(m.Find(7), FakeCell(7));
    EXPECT_EQ(m.Find(23), FakeCell(23));
    EXPECT_EQ(m.Find(0), FakeCell(0));
    EXPECT_EQ(m.Count(), 3);
    ExpectRobinHoodOrder(m);
}

TEST(StructVarsMap, RandomOperations_MatchStdMap) {
    // The fixed seed repeats the same sequence on each run, so a reported step can be reached
    // again.
    std::mt19937 rng(1234);
    StructVarsMap m;
    std::map<int, RValue*> oracle;
    for (int step = 0; step < 20000; ++step) {
        const int key = 100000 + int(rng() % 300);
        // Two of the three cases insert, so the map fills up with the 300 possible keys while
        // deletions keep opening gaps.
        switch (rng() % 3) {
        case 0:
        case 1:
            m.Insert(key, FakeCell(step));
            oracle[key] = FakeCell(step);
            break;
        default:
            // The erase inside the check also does the work of keeping std::map in step, so this
            // line cannot be dropped as a mere check.
            EXPECT_EQ(m.DeleteCheckKey(key), oracle.erase(key) == 1);
        }
        // The probe key is drawn separately from the changed one, so damage done to other entries
        // by a shift or a displacement is noticed too.
        const int probe = 100000 + int(rng() % 300);
        auto it = oracle.find(probe);
        ASSERT_EQ(m.Find(probe), it == oracle.end() ? nullptr : it->second) << "step " << step;
    }
    EXPECT_EQ(m.Count(), int(oracle.size()));
    ExpectRobinHoodOrder(m);
}

// The one-probe lookup-or-insert leaves every entry where Find then Insert
// leave it, also through displacements, growth and deletions (keys that
// share homes: 16 apart).
TEST(StructVarsMap, FindOrInsert_LeavesTheMapAsFindThenInsert) {
    std::mt19937 rng(99);
    StructVarsMap ours, theirs;
    int made = 0;
    for (int step = 0; step < 5000; ++step) {
        // This gives 72 possible keys, from 0 to 23 * 16 + 2 = 370. Multiples of 16 share a home
        // while the table has at most 16 entries, which forces long runs.
        const int key = int(rng() % 24) * 16 + int(rng() % 3);
        if (rng() % 4 == 0) {
            EXPECT_EQ(ours.DeleteCheckKey(key), theirs.DeleteCheckKey(key));
            continue;
        }
        RValue* expected = theirs.Find(key);
        // Both maps get the same made-up address for a new key, and made advances just when the
        // callback ran. A callback that runs for a known key, or fails to run for a new one,
        // therefore shows up as a different pointer.
        if (expected == nullptr) theirs.Insert(key, expected = FakeCell(made));
        bool called = false;
        RValue* got = ours.FindOrInsert(key, [&] {
            called = true;
            return FakeCell(made);
        });
        if (called) ++made;
        ASSERT_EQ(got, expected) << "step " << step;
        ASSERT_EQ(ours.Capacity(), theirs.Capacity());
        // Comparing the raw tables is stricter than looking up keys. Positions must agree as well,
        // and so must entries that a deletion has emptied.
        ASSERT_EQ(std::memcmp(ours.Entries(), theirs.Entries(), sizeof(StructVarsMap::Entry) * size_t(ours.Capacity())),
                  0)
            << "step " << step;
    }
    ExpectRobinHoodOrder(ours);
    EXPECT_EQ(ours.FindOrInsert(-1, [] { return FakeCell(0); }), nullptr);
}

// A map made at CapacityFor(n) takes n entries without growing, and is the
// smallest that does (up to the cap).
TEST(StructVarsMap, CapacityFor_TakesTheCountWithoutGrowing) {
    // The counts include neighbours of a growth step: 5 is the last count that fits 8 entries, and
    // 6 is the first that needs 16.
    for (int n : {0, 1, 5, 6, 10, 20, 21, 40, 300}) {
        const int capacity = StructVarsMap::CapacityFor(n);
        StructVarsMap m(capacity);
        for (int i = 0; i < n; ++i) m.Insert(i, FakeCell(i));
        EXPECT_EQ(m.Capacity(), capacity) << n;
        // The map that starts at the default size and grows by itself must arrive at the same
        // capacity. This shows that the presized one was not made larger than needed.
        StructVarsMap grown;
        for (int i = 0; i < n; ++i) grown.Insert(i, FakeCell(i));
        EXPECT_EQ(grown.Capacity(), capacity) << n;
    }
    // The count here is far above what presizing covers, so the answer is the cap and not a table
    // for 100000 entries.
    EXPECT_EQ(StructVarsMap::CapacityFor(100000), StructVarsMap::kMaxPresized);
}

TEST(StructVarsMap, Find_NeverMatchesMinusOne) {
    StructVarsMap m;
    // The hash is the key plus one, so -1 would hash to 0, the mark of an empty entry. It has to
    // be turned away before probing, or an empty entry would look like a match.
    EXPECT_EQ(m.Find(-1), nullptr);
    EXPECT_FALSE(m.DeleteCheckKey(-1));
}

TEST(StructVarsMap, Clear_KeepsEightEntries) {
    StructVarsMap m;
    for (int i = 0; i < 40; ++i) m.Insert(i, FakeCell(i));
    // Clearing gives up the grown table but keeps a small one, so a lookup afterwards still has
    // entries to probe.
    m.Clear();
    EXPECT_EQ(m.Capacity(), 8);
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Find(3), nullptr);
}

// ---------------------------------------------------------------------------
// Slot table
// ---------------------------------------------------------------------------

class SlotTable : public ::testing::Test {
protected:
    void SetUp() override { table.Init(128); }
    void TearDown() override { table.Finalize(); }
    // Takes n slots and answers the last slot number, or -1 for n = 0. Eight items are enough for
    // any n, since the same pointer may stand in several slots.
    int Fill(int n) {
        int last = -1;
        for (int i = 0; i < n; ++i) last = table.allocSlot(&items[i % 8]);
        return last;
    }
    VXSlot<int> table{};
    int items[8] = {};
};

TEST_F(SlotTable, Alloc_HandsOutAscendingFromStartRange) {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(table.allocSlot(&items[0]), i);
    EXPECT_EQ(table.Count(), 10);
    EXPECT_TRUE(table.IsUsed(9));
    EXPECT_FALSE(table.IsUsed(10));
}

TEST_F(SlotTable, Free_ReusesLastFreedFirst) {
    Fill(10);
    table.freeSlot(5);
    table.freeSlot(3);
    EXPECT_FALSE(table.IsUsed(3));
    // Freed slots are kept as a stack. 5 was pushed first and 3 after it, so 3 comes back first,
    // then 5, and then the untouched range that starts at 10.
    EXPECT_EQ(table.allocSlot(&items[1]), 3);
    EXPECT_EQ(table.allocSlot(&items[2]), 5);
    EXPECT_EQ(table.allocSlot(&items[3]), 10);  // then the rest of the start range
    EXPECT_EQ(table.Get(3), &items[1]);
}

TEST_F(SlotTable, Alloc_129thGrowsTo193) {
    Fill(128);
    EXPECT_EQ(table.Capacity(), 128);
    EXPECT_EQ(table.allocSlot(&items[0]), 128);
    // 193 is 128 * 3 / 2 + 1, so the table grows by half and one more.
    EXPECT_EQ(table.Capacity(), 193);
    // Six words of 32 bits end at slot 191 and would leave slot 192 without a bit, so 193 slots
    // need a seventh word.
    EXPECT_EQ(table.m_numBitWords, 7);
    EXPECT_EQ(table.allocSlot(&items[0]), 129);
    EXPECT_FALSE(table.IsUsed(192));
}

TEST_F(SlotTable, FreeEverySlot_RangeStackOutgrowsCapacity) {
    // Every release pushes a pair: 128 releases need 256 numbers on the stack.
    Fill(128);
    for (int s = 0; s < 128; ++s) table.freeSlot(s);
    EXPECT_EQ(table.Count(), 0);
    // Slot 127 was freed last, so the numbers come back counting down. The capacity must not
    // change, because the freed slots cover all 128 requests.
    for (int s = 127; s >= 0; --s) ASSERT_EQ(table.allocSlot(&items[0]), s);
    EXPECT_EQ(table.Capacity(), 128);
}

TEST_F(SlotTable, Free_IgnoresEmptyAndOutOfRange) {
    Fill(3);
    table.freeSlot(1);
    // A second release of the same slot must not push it again, or two objects would later be
    // given slot 1. The two allocations below get 1 and then 3, which proves that it was pushed
    // once.
    table.freeSlot(1);
    table.freeSlot(-1);
    table.freeSlot(500);
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.allocSlot(&items[0]), 1);
    EXPECT_EQ(table.allocSlot(&items[0]), 3);
}

TEST_F(SlotTable, Alloc_SkipsStaleCandidates) {
    // A range entry whose slot was taken meanwhile is skipped.
    Fill(4);
    table.freeSlot(2);
    // A range is a pair of numbers, its first and its last slot. Pushed last, this pair is the
    // first candidate: the allocation finds slot 0 in use, drops the pair and takes slot 2 from
    // the one below.
    table.m_pFreeRanges[table.m_numRangeWords++] = 0;  // stale (0, 0): slot 0 is in use
    table.m_pFreeRanges[table.m_numRangeWords++] = 0;
    EXPECT_EQ(table.allocSlot(&items[0]), 2);
}

// Off the main thread the allocation is reported and goes on.
TEST_F(SlotTable, AllocOffMainThread_TakesItsSlot) {
    int slot = -1;
    std::thread t([this, &slot] { slot = table.allocSlot(&items[0]); });
    // The thread is joined before slot is read, so the two threads do not touch it at the same
    // time.
    t.join();
    EXPECT_GE(slot, 0);
    EXPECT_EQ(table.m_ppSlots[slot], &items[0]);
}

// ---------------------------------------------------------------------------
// Objects
// ---------------------------------------------------------------------------

class ObjectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kvtest::LoadGame());  // the variable tables and the slot names of a game
    }
    // No object another test parked is on the free lists.
    void SetUp() override { VXObjectBase::FreeAll(); }
    void TearDown() override {
        // The slot check skips objects a test has freed itself. It also covers an object that was
        // recycled and so stands in the list twice: the first pass frees it and the second finds
        // no slot. Objects whose memory is really gone must be taken out of live beforehand.
        for (VXObjectBase* o : live)
            if (o->m_slot >= 0) VXObjectBase::Free(o, false);
        live.clear();
        VXObjectBase::FreeAll();
    }
    VXObjectBase* NewStruct(int numVars = 4, int defaultKind = int(VALUE_UNSET), int kind = OBJECT_KIND_STRUCT) {
        // Each object is noted for release in TearDown. A test that gets an object in another way
        // has to add it to live itself.
        VXObjectBase* o = VXObjectBase::Alloc(numVars, defaultKind, kind);
        live.push_back(o);
        return o;
    }
    static int Slot(const char* name) { return Code_Variable_FindAlloc_Slot_From_Name(nullptr, name); }
    std::vector<VXObjectBase*> live;
};

// Does nothing. The recycling test compares its address to see whether the hook is still in place.
void DummyGetOwnProperty(VXObjectBase*, RValue*, const char*) {}

TEST_F(ObjectTest, Constructor_SetsEmptyFields) {
    // Built directly and not through Alloc, so it takes no slot and m_slot stays -1. Both the
    // variable count and the capacity start from the first argument.
    VXObjectBase o(6, 5);
    EXPECT_EQ(o.m_vxvarsMap, nullptr);
    EXPECT_EQ(o.m_pPrototype, nullptr);
    EXPECT_EQ(o.m_slot, -1);
    EXPECT_EQ(o.m_kind, OBJECT_KIND_STRUCT);
    EXPECT_EQ(o.m_flags, 1u);
    EXPECT_EQ(o.m_numVars, 6u);
    EXPECT_EQ(o.m_capacity, 6u);
    EXPECT_EQ(o.m_defaultKind, 5u);
    EXPECT_EQ(o.m_markCounter, 0u);
    EXPECT_EQ(o.m_createCounter, VXObjectBase::ms_currentCounter);
}

TEST_F(ObjectTest, Alloc_TakesSlotAndGeneration) {
    const int savedGen = g_NewObjGCgen;
    // Alloc reads the generation from this global. The old value is put back right after the
    // allocation and before the first ASSERT, so a failing test cannot leave generation 4 set.
    g_NewObjGCgen = 4;
    VXObjectBase* o = NewStruct();
    g_NewObjGCgen = savedGen;
    ASSERT_GE(o->m_slot, 0);
    EXPECT_EQ(g_slotObjects.Get(o->m_slot), o);
    EXPECT_EQ(o->m_gen, 4);
    // The slot range recorded for the generation has to be widened to include the new slot.
    EXPECT_LE(g_GCGens[4].m_minSlot, o->m_slot);
    EXPECT_GE(g_GCGens[4].m_maxSlot, o->m_slot);
    EXPECT_EQ(o->m_flags, 1u);
}

TEST_F(ObjectTest, Free_ReusesSlotsLastFreedFirst) {
    VXObjectBase* a = NewStruct();
    VXObjectBase* b = NewStruct();
    // The numbers are remembered instead of fixed ones being expected, because other objects may
    // already hold slots in this global table.
    const int sa = a->m_slot, sb = b->m_slot;
    VXObjectBase::Free(b, false);
    VXObjectBase::Free(a, false);
    EXPECT_EQ(g_slotObjects.Get(sa), nullptr);
    // The slot of a was released last and is handed out first, then that of b.
    EXPECT_EQ(NewStruct()->m_slot, sa);
    EXPECT_EQ(NewStruct()->m_slot, sb);
}

// One kind of object, and whether Free parks it for reuse or lets it go.
struct KindCase {
    int kind;
    bool recycled;
};

// gtest would otherwise print the case's raw bytes, padding included.
void PrintTo(const KindCase& c, std::ostream* os) { *os << "kind " << c.kind << (c.recycled ? " recycled" : " kept"); }

class ObjectFreeListTest : public ObjectTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ObjectFreeListTest, Free_ParksOnlyRecyclableKinds) {
    const KindCase c = GetParam();
    VXObjectBase* o = NewStruct(4, int(VALUE_UNSET), c.kind);
    // The variable gives the object a map, so the check below can show that parking took the map
    // away.
    o->Add(Slot("fl_x"), 1.0, 7);
    VXObjectBase::Free(o, false);
    // Just the address is compared here. For a kind that is not parked the object is gone after
    // Free and must not be read, which is why its fields are looked at only in the recycled case.
    EXPECT_EQ(VXObjectBase::ms_pFreeList[c.kind] == o, c.recycled);
    if (c.recycled) {
        EXPECT_EQ(o->m_vxvarsMap, nullptr);
        // Another kind's allocation does not take it.
        const int other = c.kind == OBJECT_KIND_STRUCT ? OBJECT_KIND_ACCESSOR : OBJECT_KIND_STRUCT;
        // The lists are kept per kind, so a request for another kind must leave the parked object
        // where it is.
        EXPECT_NE(NewStruct(4, int(VALUE_UNSET), other), o);
        VXObjectBase* again = NewStruct(4, int(VALUE_UNSET), c.kind);
        EXPECT_EQ(again, o);
        EXPECT_EQ(again->m_kind, c.kind);
        EXPECT_EQ(VXObjectBase::ms_pFreeList[c.kind], nullptr);
    }
    // Removes all mentions of o, including those NewStruct added, so that TearDown does not read
    // an object that is gone. A recycled object is in use again and is put back once.
    live.erase(std::remove(live.begin(), live.end(), o), live.end());
    if (c.recycled) live.push_back(o);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ObjectFreeListTest,
                         ::testing::Values(KindCase{OBJECT_KIND_STRUCT, true}, KindCase{OBJECT_KIND_ACCESSOR, true},
                                           KindCase{OBJECT_KIND_PROPERTY, true}, KindCase{OBJECT_KIND_GCPROXY, false},
                                           KindCase{OBJECT_KIND_OBJECT, false}));

TEST_F(ObjectTest, Recycled_KeepsHooksAndCapacityOnly) {
    VXObjectBase* proto = NewStruct();
    // The hint of 10 is above the 3 asked for later. The reused object then shows 3 variables but
    // still a capacity of 10, since the capacity keeps the largest hint seen.
    VXObjectBase* o = NewStruct(10);
    o->m_getOwnProperty = DummyGetOwnProperty;
    o->m_pPrototype = proto;
    o->m_pClass = "struct";
    o->m_flags |= OBJECT_FLAG_GC_ROOT;
    VXObjectBase::Free(o, false);
    // The flags are reset when the object is freed and not when it is reused, so a parked object
    // is no longer marked as a root.
    EXPECT_EQ(o->m_flags, 1u);
    VXObjectBase* again = NewStruct(3, 5);
    ASSERT_EQ(again, o);
    EXPECT_EQ(again->m_getOwnProperty, DummyGetOwnProperty);
    EXPECT_EQ(again->m_capacity, 10u);
    EXPECT_EQ(again->m_numVars, 3u);
    EXPECT_EQ(again->m_defaultKind, 5u);
    EXPECT_EQ(again->m_pPrototype, nullptr);
    EXPECT_EQ(again->m_pClass, nullptr);
    EXPECT_EQ(again->m_pNextFree, nullptr);
    EXPECT_EQ(again->m_pPrevLink, nullptr);
    EXPECT_GE(again->m_slot, 0);
    // A larger hint raises the high-water mark.
    VXObjectBase::Free(again, false);
    // 12 is above the remembered 10, so the capacity rises to it.
    EXPECT_EQ(NewStruct(12)->m_capacity, 12u);
}

TEST_F(ObjectTest, FreeList_LinksBothWays) {
    VXObjectBase* a = NewStruct();
    VXObjectBase* b = NewStruct();
    VXObjectBase::Free(a, false);
    VXObjectBase::Free(b, false);
    // Index 0 is the list of the struct kind. b was freed last and stands at the head, with a
    // behind it.
    EXPECT_EQ(VXObjectBase::ms_pFreeList[0], b);
    EXPECT_EQ(b->m_pNextFree, a);
    EXPECT_EQ(a->m_pPrevLink, b);
    EXPECT_EQ(NewStruct(), b);
    // Taking the head must clear the back link of the next object, or a would go on pointing at an
    // object that is in use again.
    EXPECT_EQ(a->m_pPrevLink, nullptr);
}

TEST_F(ObjectTest, Free_ReturnsCellsAndDropsStringReferences) {
    VXObjectBase* o = NewStruct();
    RValue s;
    SetUndefined(&s);
    VXCreateString(&s, "kept");
    RefString* holder = s.pRefString;
    o->Add(Slot("fr_s"), s, 7);
    o->Add(Slot("fr_n"), 2.0, 7);
    // One reference belongs to the local value and one to the cell in the object.
    EXPECT_EQ(holder->refCount(), 2);
    const int before = GetRValueFreeSize();
    VXObjectBase::Free(o, false);
    EXPECT_EQ(holder->refCount(), 1);
    // Two variables were stored, and their two cells of 16 bytes each make the 32.
    EXPECT_EQ(GetRValueFreeSize(), before + 32);
    FREE_RValue(&s);
}

TEST_F(ObjectTest, FreeVars_IntoBatchDefersStrings) {
    VXObjectBase* o = NewStruct();
    RValue s;
    SetUndefined(&s);
    VXCreateString(&s, "batched");
    RefString* holder = s.pRefString;
    o->Add(Slot("fb_s"), s, 7);
    o->Add(Slot("fb_n"), 2.0, 7);
    GCContext batch;
    VXObjectBase::FreeVars(o, true, &batch);
    EXPECT_EQ(holder->refCount(), 2);  // released later, on the main thread
    // The string cell is set aside because its reference must still be dropped. The number has
    // nothing to release, so its cell goes straight to the batch's free cells.
    ASSERT_EQ(batch.m_numDecRef, 1);
    // The mark says that the cell itself is to be given back too, once its string has been
    // released.
    EXPECT_EQ(batch.m_pReturnCell[0], 1);
    EXPECT_EQ(batch.m_numFreeCells, 1);
    ASSERT_NE(o->m_vxvarsMap, nullptr);  // kept, empty
    EXPECT_EQ(o->m_vxvarsMap->Count(), 0);
    RValue* deferred = batch.m_ppDecRef[0];
    // The order matters: the string reference is dropped first, because returning the cell writes
    // the free-list link over its first bytes, where the string pointer is stored.
    FREE_RValue(deferred);
    FreeRValue(deferred, nullptr);
    // Moves the batch's free cells into the main pool. Until this call no allocation could find
    // them.
    SpliceRValueBatch(&batch);
    batch.ReleaseStorage();
    EXPECT_EQ(holder->refCount(), 1);
    FREE_RValue(&s);
}

TEST_F(ObjectTest, FreeAll_EmptiesEveryList) {
    VXObjectBase::Free(NewStruct(), false);
    VXObjectBase::Free(NewStruct(4, int(VALUE_UNSET), OBJECT_KIND_PROPERTY), false);
    VXObjectBase::FreeAll();
    for (VXObjectBase* head : VXObjectBase::ms_pFreeList) EXPECT_EQ(head, nullptr);
    // FreeAll has destroyed the parked objects, so TearDown must not look at their slots.
    live.clear();
}

// ---------------------------------------------------------------------------
// Variable access
// ---------------------------------------------------------------------------

TEST_F(ObjectTest, InternalGetVXVar_CreatesCellOfDefaultKind) {
    VXObjectBase* plain = NewStruct();
    // The default kind belongs to the object. A variable it creates on access starts as
    // VALUE_UNDEFINED here, but as VALUE_UNSET in the plain one.
    VXObjectBase* args = NewStruct(4, int(VALUE_UNDEFINED));
    EXPECT_EQ(plain->InternalReadVXVar(100000), nullptr);
    EXPECT_EQ(plain->m_vxvarsMap, nullptr);  // reading never creates
    RValue* c = plain->InternalGetVXVar(100000);
    ASSERT_NE(plain->m_vxvarsMap, nullptr);
    EXPECT_EQ(plain->m_vxvarsMap->Capacity(), 8);
    EXPECT_EQ(c->kind, VALUE_UNSET);
    EXPECT_EQ(c->v64, 0);
    // The first call made the cell. Later calls, whether they may create or just read, must find
    // the same one.
    EXPECT_EQ(plain->InternalGetVXVar(100000), c);
    EXPECT_EQ(plain->InternalReadVXVar(100000), c);
    EXPECT_EQ(args->InternalGetVXVar(3)->kind, VALUE_UNDEFINED);
    // -1 stands for no variable, so not even the creating access makes a cell for it.
    EXPECT_EQ(plain->InternalGetVXVar(-1), nullptr);
}

TEST_F(ObjectTest, InternalGetVXVarRef_ReadsPrototypeWithoutCreating) {
    VXObjectBase* grand = NewStruct();
    VXObjectBase* proto = NewStruct();
    VXObjectBase* o = NewStruct();
    o->m_pPrototype = proto;
    proto->m_pPrototype = grand;
    const int a = Slot("ref_a"), b = Slot("ref_b");
    RValue* grandA = grand->Add(a, 1.0, 7);
    // The walk stops at the first cell that exists, whatever its kind. This unset cell therefore
    // hides the 1.0 stored one level up.
    RValue* protoA = proto->InternalGetVXVar(a);  // unset, but found first
    RValue* grandB = grand->Add(b, 2.0, 7);
    EXPECT_EQ(o->InternalGetVXVarRef(a), protoA);
    EXPECT_NE(o->InternalGetVXVarRef(a), grandA);
    EXPECT_EQ(o->InternalGetVXVarRef(b), grandB);
    // Neither read gave the object a map, so values found on a prototype are not copied down.
    EXPECT_EQ(o->m_vxvarsMap, nullptr);
    // This variant creates an own cell even though a prototype has the variable. From then on the
    // own cell is found first and hides the inherited one.
    RValue* own = o->InternalGetVXVarRefL(b);
    EXPECT_NE(own, grandB);
    EXPECT_EQ(o->InternalReadVXVar(b), own);
    EXPECT_EQ(o->InternalGetVXVarRef(b), own);
    // Found nowhere: made in the object's own map.
    RValue* made = o->InternalGetVXVarRef(Slot("ref_c"));
    EXPECT_EQ(o->InternalReadVXVar(Slot("ref_c")), made);
}

VXObjectBase* g_getterSelf = nullptr;
// Writes the whole result by itself and records its self, which shows for which object the
// property was read.
void AnswerGetter(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    g_getterSelf = reinterpret_cast<VXObjectBase*>(self);
    result.val = 42.0;
    result.flags = 0;
    result.kind = VALUE_REAL;
}

TEST_F(ObjectTest, SetProperty_ReadersSeeGetterResult) {
    VXObjectBase* proto = NewStruct();
    VXObjectBase* o = NewStruct();
    o->m_pPrototype = proto;
    const int slot = Slot("sp_answer");
    // The property is set on the prototype and read through o below, so the getter's self tells
    // which of the two it is run for.
    proto->SetProperty("sp_answer", true, AnswerGetter, nullptr, 1u);
    RValue* cell = proto->InternalReadVXVar(slot);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->kind, VALUE_OBJECT);
    EXPECT_EQ(cell->pObj->m_kind, OBJECT_KIND_PROPERTY);
    EXPECT_EQ(cell->flags, 1u);
    // SetProperty made this object without the fixture knowing, so it is added to live for
    // release.
    live.push_back(cell->pObj);

    RValue* read = o->InternalGetVXVarRef(slot);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, cell);  // a temporary with the getter's value
    EXPECT_EQ(read->kind, VALUE_REAL);
    EXPECT_EQ(read->val, 42.0);
    EXPECT_EQ(g_getterSelf, o);  // unbound: runs with the reading object
    EXPECT_EQ(o->m_vxvarsMap, nullptr);
}

TEST_F(ObjectTest, HasValue_FindValue_FindOrAllocValue) {
    // The three lookups treat an unset cell differently. HasValue needs a cell that has been set,
    // FindValue also answers an unset one, and FindOrAllocValue makes the cell when there is none.
    VXObjectBase* o = NewStruct();
    EXPECT_FALSE(o->HasValue("hv_x"));  // no map
    RValue* cell = o->FindOrAllocValue("hv_x");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->kind, VALUE_UNSET);
    EXPECT_FALSE(o->HasValue("hv_x"));  // exists, unset
    EXPECT_EQ(o->FindValue("hv_x"), cell);
    cell->kind = VALUE_REAL;
    cell->val = 3;
    EXPECT_TRUE(o->HasValue("hv_x"));
    // A name that has no slot yet is simply not found by either of the two reading lookups.
    EXPECT_FALSE(o->HasValue("hv_never_named"));
    EXPECT_EQ(o->FindValue("hv_never_named"), nullptr);
    EXPECT_EQ(o->FindOrAllocValue("hv_x"), cell);
}

TEST_F(ObjectTest, AssignVars_CopiesIntoNewCells) {
    VXObjectBase* src = NewStruct();
    VXObjectBase* inner = NewStruct();
    src->Add("as_n", 4.0, 7);
    src->Add("as_s", "text", 1);
    src->Add("as_o", inner, 7);
    inner->Add("as_inner_n", 2.0, 7);
    // Leaves an unset cell in the source. Copying must pass over it, so the destination has no
    // such variable afterwards.
    src->FindOrAllocValue("as_unset");
    // A method bound to the source.
    RValue method{};
    VXSetScriptRef(&method);
    auto* bound = static_cast<CScriptRef*>(method.pObj);
    // The method came from VXSetScriptRef and not from NewStruct, so it has to be registered for
    // release here.
    live.push_back(bound);
    bound->m_boundSelf.kind = VALUE_OBJECT;
    bound->m_boundSelf.flags = 0;
    bound->m_boundSelf.pObj = src;
    src->Add("as_m", bound, 7);
    VXObjectBase* dst = NewStruct();
    dst->Add("as_n", 9.0, 7);
    // With true the destination may already have variables, and as_n goes from 9 to 4. With false
    // it must not have a map yet, as the fresh object below and the next test show.
    dst->AssignVars(src, true);
    RValue* n = dst->FindValue("as_n");
    ASSERT_NE(n, nullptr);
    EXPECT_NE(n, src->FindValue("as_n"));
    EXPECT_EQ(n->val, 4.0);
    EXPECT_STREQ(RValueText(dst->FindValue("as_s")), "text");
    EXPECT_EQ(dst->FindValue("as_s")->flags, 1u);
    // The text itself is shared: both cells hold the same RefString, each with its own reference.
    EXPECT_EQ(dst->FindValue("as_s")->pRefString, src->FindValue("as_s")->pRefString);
    // One level deep: a struct member is a copy of its own.
    VXObjectBase* innerCopy = dst->FindValue("as_o")->pObj;
    EXPECT_NE(innerCopy, inner);
    ASSERT_NE(innerCopy->FindValue("as_inner_n"), nullptr);
    EXPECT_EQ(innerCopy->FindValue("as_inner_n")->val, 2.0);
    EXPECT_EQ(dst->FindValue("as_unset"), nullptr);
    // The copied method is bound to the destination, the source's still to the source.
    auto* copied = static_cast<CScriptRef*>(dst->FindValue("as_m")->pObj);
    EXPECT_NE(copied, bound);
    EXPECT_EQ(copied->m_boundSelf.pObj, dst);
    EXPECT_EQ(bound->m_boundSelf.pObj, src);

    VXObjectBase* fresh = NewStruct();
    fresh->AssignVars(src, false);
    EXPECT_EQ(fresh->FindValue("as_n")->val, 4.0);
    EXPECT_EQ(static_cast<CScriptRef*>(fresh->FindValue("as_m")->pObj)->m_boundSelf.pObj, fresh);
    // The four are as_n, as_s, as_o and as_m. The unset variable was left out.
    EXPECT_EQ(fresh->m_vxvarsMap->Count(), 4);
}

TEST_F(ObjectTest, AssignVarsWithoutInstanceOntoMap_Stops) {
    VXObjectBase* src = NewStruct();
    VXObjectBase* dst = NewStruct();
    src->Add("av_a", 1.0, 7);
    dst->Add("av_b", 1.0, 7);
    // The failed assertion ends the process. EXPECT_DEATH runs the call in a child process, so the
    // objects here stay usable and TearDown can free them.
    EXPECT_DEATH(dst->AssignVars(src, false), "m_vxvarsMap == NULL");
}

TEST_F(ObjectTest, LocalsAndSetInstance) {
    // With no locals there is nothing to hold, so the answer is null and a caller has to expect
    // that.
    EXPECT_EQ(VXAllocLocalStackNew(0), nullptr);
    VXObjectBase* locals = VXAllocLocalStackNew(3);
    live.push_back(locals);
    EXPECT_STREQ(locals->m_pClass, "Locals");
    EXPECT_EQ(locals->m_pPrevLink, nullptr);
    EXPECT_EQ(locals->m_numVars, 3u);
    RValue v;
    VXSetInstance(&v);
    live.push_back(v.pObj);
    EXPECT_EQ(v.kind, VALUE_OBJECT);
    EXPECT_EQ(v.pObj->m_kind, OBJECT_KIND_STRUCT);
    EXPECT_EQ(v.pObj->m_defaultKind, VALUE_UNSET);
    EXPECT_GE(v.pObj->m_slot, 0);
}

// ---------------------------------------------------------------------------
// Typed adders
// ---------------------------------------------------------------------------

struct AdderCase {
    const char* label;
    // The entries are lambdas without captures, which convert to a plain function pointer, so the
    // overloads can be run from one table.
    RValue* (*add)(VXObjectBase* o, int slot);
    uint32_t kind;
    int64_t bits;  // expected payload bits
};

// Copying the bytes reads the bit pattern of a double without breaking the aliasing rules, as a
// pointer cast would.
int64_t Bits(double d) {
    int64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

// The payload is not always stored in the type that was passed. A bool is kept as the real 1.0 and
// an int as a real, so -3 is expected as the bits of -3.0, while a 64-bit integer keeps its own
// bits.
const AdderCase kAdders[] = {
    {"bool", [](VXObjectBase* o, int s) { return o->Add(s, true, 5u); }, VALUE_BOOL, Bits(1.0)},
    {"int", [](VXObjectBase* o, int s) { return o->Add(s, -3, 5u); }, VALUE_REAL, Bits(-3.0)},
    {"double", [](VXObjectBase* o, int s) { return o->Add(s, 2.5, 5u); }, VALUE_REAL, Bits(2.5)},
    {"int64", [](VXObjectBase* o, int s) { return o->Add(s, 1LL << 40, 5u); }, VALUE_INT64, 1LL << 40},
    {"ptr", [](VXObjectBase* o, int s) { return o->Add(s, (void*)0x1230, 5u); }, VALUE_PTR, 0x1230},
    {"null", [](VXObjectBase* o, int s) { return o->AddNull(s, 5u); }, VALUE_NULL, 0},
    {"ref", [](VXObjectBase* o, int s) { return o->AddRef(s, (0x2000002LL << 32) | 3, 5u); }, VALUE_REF,
     (0x2000002LL << 32) | 3},
};

TEST_F(ObjectTest, Add_WritesKindPayloadAndAttributes) {
    for (const AdderCase& c : kAdders) {
        SCOPED_TRACE(c.label);
        VXObjectBase* o = NewStruct();
        const int slot = Slot("ad_x");
        o->Add(slot, "old", 0u);  // an old string is released, not leaked
        RValue* cell = c.add(o, slot);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell, o->InternalReadVXVar(slot));
        EXPECT_EQ(cell->kind, c.kind);
        // All payload members share the same eight bytes, so one comparison as an integer serves
        // each kind in the table.
        EXPECT_EQ(cell->v64, c.bits);
        EXPECT_EQ(cell->flags, 5u);
    }
}

TEST_F(ObjectTest, Add_NotExtensibleChangesNothing) {
    VXObjectBase* o = NewStruct();
    o->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    // A refused Add must give up before it looks up the name. Otherwise each refusal would leave a
    // new name in the global table, and the count at the end would have risen by more than one.
    const int countBefore = g_VarNamesInstance.count;
    for (const AdderCase& c : kAdders) EXPECT_EQ(c.add(o, Slot("ne_x")), nullptr) << c.label;
    EXPECT_EQ(o->Add("ne_never_seen_name", 1.0, 7), nullptr);
    EXPECT_EQ(o->Add("ne_never_seen_name", "s", 7), nullptr);
    EXPECT_EQ(o->Add("ne_never_seen_name", g_undefinedRV, 7), nullptr);
    EXPECT_EQ(o->m_vxvarsMap, nullptr);
    EXPECT_EQ(g_VarNamesInstance.count, countBefore + 1);  // only "ne_x", named by the test
}

TEST_F(ObjectTest, Add_ByNameAllocatesSlot) {
    VXObjectBase* o = NewStruct();
    RValue* cell = o->Add("an_fresh_name", 7, 1u);
    // This lookup does not create names, so a valid slot proves that Add registered it.
    const int slot = Code_Variable_Find_Slot_From_Name(nullptr, "an_fresh_name");
    ASSERT_GE(slot, VX_FIRST_VARIABLE_SLOT);
    EXPECT_EQ(o->InternalReadVXVar(slot), cell);
}

TEST_F(ObjectTest, Add_StringCopiesText) {
    VXObjectBase* o = NewStruct();
    char text[] = "abc";
    RValue* cell = o->Add("as_text", text, 3u);
    // Changing the buffer afterwards shows that the cell does not point into the caller's memory.
    text[0] = 'x';
    EXPECT_EQ(cell->kind, VALUE_STRING);
    EXPECT_STREQ(RValueText(cell), "abc");
    EXPECT_EQ(cell->flags, 3u);
}

TEST_F(ObjectTest, Add_ObjectReportsStoreToBarrier) {
    VXObjectBase* o = NewStruct();
    VXObjectBase* child = NewStruct();
    GCHookStats& stats = GCGetHookStats();
    // The statistics are global and add up over the tests, so the difference is checked and not
    // the total.
    const int calls = stats.barrierCalls;
    RValue* cell = o->Add("ao_child", child, 7u);
    EXPECT_EQ(cell->kind, VALUE_OBJECT);
    EXPECT_EQ(cell->pObj, child);
    // The collector has to hear about each object stored in another one, with the container and
    // the stored object in their proper roles.
    EXPECT_EQ(stats.barrierCalls, calls + 1);
    EXPECT_EQ(stats.lastContainer, o);
    EXPECT_EQ(stats.lastStored, child);
}

TEST_F(ObjectTest, AddValue_CopiesWithReferenceAndContext) {
    VXObjectBase* o = NewStruct();
    VXObjectBase* child = NewStruct();
    GCHookStats& stats = GCGetHookStats();

    RValue s;
    SetUndefined(&s);
    VXCreateString(&s, "shared");
    o->Add("av_s", s, 2u);
    EXPECT_EQ(s.pRefString->refCount(), 2);
    EXPECT_EQ(o->FindValue("av_s")->flags, 2u);

    RValue obj{};
    obj.pObj = child;
    obj.kind = VALUE_OBJECT;
    o->Add("av_o", obj, 7u);
    EXPECT_EQ(stats.lastContainer, o);  // the copy knew its container
    EXPECT_EQ(stats.lastStored, child);
    // The context that named the container during the copy must be taken off again, or a later
    // store would be credited to this object.
    EXPECT_EQ(GetContextStackTop(), nullptr);

    // Undefined over an object reference hints the collector; a real does not.
    const int hints = stats.hintCalls;
    o->Add("av_o", g_undefinedRV, 7u);
    EXPECT_EQ(stats.hintCalls, hints + 1);
    EXPECT_EQ(stats.lastHint, child);
    // The flags of the value are not taken over by the cell; what counts is that the old object
    // reference has been replaced by undefined.
    EXPECT_EQ(o->FindValue("av_o")->kind, VALUE_UNDEFINED);
    o->Add("av_o", obj, 7u);
    o->Add("av_o", 1.0, 7u);
    EXPECT_EQ(stats.hintCalls, hints + 1);

    // Overwriting the string drops the reference it held.
    o->Add("av_s", 1.0, 7u);
    EXPECT_EQ(s.pRefString->refCount(), 1);
    FREE_RValue(&s);
}

// ---------------------------------------------------------------------------
// Value cells
// ---------------------------------------------------------------------------

TEST(ValueCells, FreeRValue_GrowsFreeSizeBy16AndIsReusedFirst) {
    RValue* a = GetRValue();
    RValue* b = GetRValue();
    // The pool is shared with the other tests, so the sizes are read here and compared as
    // differences.
    const int size = GetRValueFreeSize();
    const int mainCount = GetRValueMainFreeCount();
    FreeRValue(a, nullptr);
    EXPECT_EQ(GetRValueFreeSize(), size + 16);
    FreeRValue(b, nullptr);
    EXPECT_EQ(GetRValueFreeSize(), size + 32);
    EXPECT_EQ(GetRValueMainFreeCount(), mainCount + 2);
    // b was freed last and comes back first, then a. The test returns both at the end, which
    // leaves the pool as it was.
    EXPECT_EQ(GetRValue(), b);
    EXPECT_EQ(GetRValue(), a);
    FreeRValue(a, nullptr);
    FreeRValue(b, nullptr);
}

#if defined(KV_ADDRESS_SANITIZER)
// A free cell's flags and kind are unreadable to the address sanitizer, its
// link is not; a cell handed out again reads whole. From the main free list,
// from a batch, and from the bucket itself.
TEST(ValueCells, FreeCellsArePoisonedPastTheirLink) {
    // The first bytes of a free cell must stay readable, because the free list keeps its link
    // there. The flags and the kind after it are closed to access.
    const auto poisoned = [](RValue* cell) {
        return !__asan_address_is_poisoned(cell) && __asan_address_is_poisoned(&cell->flags) &&
               __asan_address_is_poisoned(&cell->kind);
    };
    RValue* cell = GetRValue();
    FreeRValue(cell, nullptr);
    EXPECT_TRUE(poisoned(cell));
    EXPECT_EQ(GetRValue(), cell);
    // __asan_region_is_poisoned answers null when no byte of the range is poisoned, so the whole
    // cell is open again.
    EXPECT_EQ(__asan_region_is_poisoned(cell, sizeof(RValue)), nullptr);
    GCContext batch;
    FreeRValue(cell, &batch);
    EXPECT_TRUE(poisoned(cell));
    // The splice puts the batch's cell at the front of the main list, so the next request gets
    // exactly this one.
    SpliceRValueBatch(&batch);
    EXPECT_EQ(GetRValue(), cell);
    EXPECT_EQ(__asan_region_is_poisoned(cell, sizeof(RValue)), nullptr);
    RValue* fromBucket = static_cast<RValue*>(GetRValueBucket().Alloc());
    ASSERT_TRUE(GetRValueBucket().Free(fromBucket));
    EXPECT_TRUE(poisoned(fromBucket));
    EXPECT_EQ(GetRValueBucket().Alloc(), fromBucket);
    EXPECT_EQ(__asan_region_is_poisoned(fromBucket, sizeof(RValue)), nullptr);
    GetRValueBucket().Free(fromBucket);
    FreeRValue(cell, nullptr);
}
#endif

TEST(ValueCells, Batch_CollectsThenSplices) {
    RValue* a = GetRValue();
    RValue* b = GetRValue();
    const int mainCount = GetRValueMainFreeCount();
    GCContext batch;
    FreeRValue(a, &batch);
    FreeRValue(b, &batch);
    EXPECT_EQ(batch.m_numFreeCells, 2);
    EXPECT_EQ(batch.m_pFreeCellsTail, a);  // the first pushed
    EXPECT_EQ(batch.m_pFreeCellsHead, b);
    // Cells collected in a batch do not count as free for the main pool until they are spliced in.
    EXPECT_EQ(GetRValueMainFreeCount(), mainCount);
    SpliceRValueBatch(&batch);
    EXPECT_EQ(GetRValueMainFreeCount(), mainCount + 2);
    EXPECT_EQ(batch.m_pFreeCellsHead, nullptr);
    // The splice keeps the batch's order, so its head b is handed out first and its tail a second.
    EXPECT_EQ(GetRValue(), b);
    EXPECT_EQ(GetRValue(), a);
    FreeRValue(a, nullptr);
    FreeRValue(b, nullptr);
}

TEST(ValueCells, Bucket_PagesAndOwnership) {
    RValueBucket bucket;
    EXPECT_EQ(bucket.GetSize(), 16);
    auto* first = static_cast<uint8_t*>(bucket.Alloc());
    auto* second = static_cast<uint8_t*>(bucket.Alloc());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(second, first - 16);                            // a new page hands out its last cell first
    for (int i = 8; i < 16; ++i) EXPECT_EQ(second[i], 0x78);  // bytes 0-7 held the free link
    EXPECT_EQ(bucket.NumPages(), 1);
    EXPECT_EQ(bucket.NumFree(), RValueBucket::kCellsPerPage - 2);
    EXPECT_EQ(bucket.NumUsed(), 2);

    RValue foreign{};
    // The value lies on the stack and in none of the bucket's pages, so Free refuses it. The count
    // falls from 2 to 1 below through the next call alone.
    EXPECT_FALSE(bucket.Free(&foreign));
    EXPECT_TRUE(bucket.Free(first));
    EXPECT_EQ(bucket.NumUsed(), 1);
    bucket.Check();

    std::vector<void*> cells;
    // One cell of the first page is still in use, so that page can supply all but one of these
    // requests, and the last request opens the second page.
    for (int i = 0; i < RValueBucket::kCellsPerPage; ++i) cells.push_back(bucket.Alloc());
    EXPECT_EQ(bucket.NumPages(), 2);
    for (void* c : cells) EXPECT_TRUE(bucket.Free(c));
    EXPECT_TRUE(bucket.Free(second));
    EXPECT_EQ(bucket.NumUsed(), 0);
    // Pages stay with the bucket even when all their cells are free, so both still count.
    EXPECT_EQ(bucket.NumFree(), 2 * RValueBucket::kCellsPerPage);
    bucket.Check();
}

// A page's cells are handed out from its last down, each filled when first
// given: cells given back come first, the rest of the page after them, and a
// new page only once both are used up.
TEST(ValueCells, Bucket_GivenBackCellsBeforeThePagesUntouchedOnes) {
    RValueBucket bucket;
    auto* top = static_cast<uint8_t*>(bucket.Alloc());
    auto* next = static_cast<uint8_t*>(bucket.Alloc());
    auto* third = static_cast<uint8_t*>(bucket.Alloc());
    EXPECT_EQ(next, top - 16);
    EXPECT_EQ(third, top - 32);
    // next is freed before top, so top is on top of the free list and comes back first.
    ASSERT_TRUE(bucket.Free(next));
    ASSERT_TRUE(bucket.Free(top));
    EXPECT_EQ(bucket.Alloc(), top);
    EXPECT_EQ(bucket.Alloc(), next);
    auto* fourth = static_cast<uint8_t*>(bucket.Alloc());
    // With the two returned cells used up, the bucket goes on in the page where it had stopped,
    // one cell below third.
    EXPECT_EQ(fourth, top - 48);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(fourth[i], 0x78) << i;
    EXPECT_EQ(bucket.NumFree(), RValueBucket::kCellsPerPage - 4);
    bucket.Check();

    std::vector<uint8_t*> cells;
    // Four cells are in use, so the loop starts at 4 and takes exactly the rest of the page.
    for (int i = 4; i < RValueBucket::kCellsPerPage; ++i) cells.push_back(static_cast<uint8_t*>(bucket.Alloc()));
    EXPECT_EQ(cells.back(), top - size_t(RValueBucket::kCellsPerPage - 1) * 16);  // the page's first cell
    EXPECT_EQ(bucket.NumPages(), 1);
    EXPECT_EQ(bucket.NumFree(), 0);
    ASSERT_TRUE(bucket.Free(third));
    // A returned cell is enough to serve a request, even with the page used up, so no new page is
    // needed yet.
    EXPECT_EQ(bucket.Alloc(), third);
    // Now there is neither a returned cell nor an untouched one, and this request opens the second
    // page.
    bucket.Alloc();
    EXPECT_EQ(bucket.NumPages(), 2);
}

TEST(ValueCellsDeathTest, Check_StopsOnForeignCell) {
    // The damage is done in the child process of the death test, so no other bucket is touched.
    // After Free the list starts at cell. Its link is then bent to the foreign bytes, whose own
    // link is null, so Check meets the foreign cell on its second step and stops with the message.
    EXPECT_DEATH(
        {
            RValueBucket bucket;
            void* cell = bucket.Alloc();
            alignas(16) static uint8_t foreign[16];
            // Corrupt the free list: link a cell that is in no page.
            *static_cast<void**>(cell) = nullptr;
            bucket.Free(cell);
            *static_cast<void**>(cell) = foreign;
            *reinterpret_cast<void**>(foreign) = nullptr;
            bucket.Check();
        },
        "outside every page");
}

}  // namespace
