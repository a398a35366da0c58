// The collector: barrier and root sets, incremental marking, dispose
// methods, forced and generational collections, the policy, the free
// thread, the object container and the diagnostics.
#include "tests/support/gc_test_support.h"
#include "tests/support/loaded_game.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/timing.h"
#include "runtime/run/command_line.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/weak_ref.h"
#include "runtime/stdlib/gc_functions.h"

namespace {

using GC = GCWorld;

// Runs unforced steps until marking has stopped part-way with `mustBeMarked`
// marked and `mustNotBeMarked` not; false when the collection ran through.
bool StopMarkingBetween(VXObjectBase* mustBeMarked, VXObjectBase* mustNotBeMarked) {
    g_GC_opt_targetframeexectime = 0;
    g_GCrefchunksize = 1;
    for (int step = 0; step < 100000; ++step) {
        g_GClastnumslotobjects = -1;
        DoGenerationalGC(-1);
        if (g_GCstate != GC_STATE_MARKING) return false;
        const uint32_t epoch = VXObjectBase::ms_currentCounter;
        if (mustBeMarked->m_markCounter == epoch && mustNotBeMarked->m_markCounter != epoch) return true;
        if (mustNotBeMarked->m_markCounter == epoch) return false;
    }
    return false;
}

// A chain of n structs under global."name"; returns the last.
VXObjectBase* Chain(const char* name, int n, int gen = 0) {
    VXObjectBase* head = GCWorld::NewStruct(gen);
    GCWorld::Set(g_pGlobal, name, head);
    VXObjectBase* at = head;
    for (int i = 1; i < n; ++i) {
        VXObjectBase* next = GCWorld::NewStruct(gen);
        GCWorld::Set(at, "next", next);
        at = next;
    }
    return at;
}

// The end of a case of a chain under global."chain": its collection runs
// through with no time limit, keeping the chain's last struct; then the chain
// goes and the settings are back.
void FinishChainCase(VXObjectBase* last) {
    g_GC_opt_targetframeexectime = 1000000000;
    GCWorld::FinishCollection();
    EXPECT_TRUE(GCWorld::IsLive(last));
    GCWorld::Clear(g_pGlobal, "chain");
    DoFullGC();
    GC_RestoreDefaults();
    g_GC_opt_targetframeexectime = 1000000000;
}

// Element i of holder's array variable `name` (made of generation `arrayGen`
// when missing) set to obj, the way compiled code stores it.
RValue* SetElement(VXObjectBase* holder, const char* name, int i, VXObjectBase* obj, int arrayGen = 0) {
    RValue* var = holder->FindOrAllocValue(name);
    const int saved = g_NewObjGCgen;
    g_NewObjGCgen = arrayGen;
    PushContextStack(holder);
    RValue* e = ARRAY_LVAL_RValue(var, i);
    PopContextStack(1);
    g_NewObjGCgen = saved;
    RValue v;
    v.pObj = obj;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    PushContextStack(var->pRefArray->m_pProxy);
    COPY_RValue(e, &v);
    PopContextStack(1);
    return var;
}

}  // namespace

// ---------------------------------------------------------------------------
// Barrier and root sets
// ---------------------------------------------------------------------------

// The root set never reads its keys: made-up addresses stand for objects.
TEST(GCRootSetTest, OneTableOfSixteenGrowingPastSixtyPercentShrinkingWhenSparse) {
    auto key = [](int i) { return reinterpret_cast<VXObjectBase*>(uintptr_t(0x10000000) + uintptr_t(i) * 64); };
    GCRootSet set;
    EXPECT_EQ(set.GetCapacity(), 16);
    for (int i = 0; i < 10; ++i) set.Insert(key(i));
    EXPECT_EQ(set.GetCapacity(), 16) << "10 of 16";
    set.Insert(key(10));
    EXPECT_EQ(set.GetCapacity(), 32) << "grows once over 60% full";

    constexpr int kEntries = 20000;
    for (int i = 11; i < kEntries; ++i) set.Insert(key(i));
    ASSERT_EQ(set.GetCount(), kEntries);
    EXPECT_EQ(set.GetCapacity(), 65536);
    set.Insert(key(7));  // once
    EXPECT_EQ(set.GetCount(), kEntries);
    EXPECT_TRUE(set.Contains(key(7)));

    std::vector<uintptr_t> seen;
    set.ForEach([&](VXObjectBase* obj) { seen.push_back(uintptr_t(obj)); });
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(int(seen.size()), kEntries);
    EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end()) << "each entry once";

    GCRootSet reserved;
    reserved.ReserveAs(set);
    EXPECT_EQ(reserved.GetCapacity(), set.GetCapacity()) << "re-created at the same capacity";
    EXPECT_EQ(reserved.GetCount(), 0);

    // Emptied, it keeps its capacity.
    GCRootSet refill;
    for (int i = 0; i < kEntries; ++i) refill.Insert(key(i));
    refill.Clear();
    EXPECT_EQ(refill.GetCount(), 0);
    EXPECT_EQ(refill.GetCapacity(), 65536);
    EXPECT_FALSE(refill.Contains(key(5)));

    // Sparse (under a sixteenth full): the smallest power of two above
    // count * 5 / 3, never below 16; a set not that sparse keeps its size.
    for (int i = 0; i < kEntries; ++i)
        if (i % 100 != 0) {
            EXPECT_TRUE(set.DeleteCheckKey(key(i)));
        }
    EXPECT_FALSE(set.DeleteCheckKey(key(1)));
    set.ShrinkSparse();
    EXPECT_EQ(set.GetCapacity(), 512) << "200 entries";
    EXPECT_EQ(set.GetCount(), kEntries / 100);
    for (int i = 0; i < kEntries; ++i) EXPECT_EQ(set.Contains(key(i)), i % 100 == 0) << i;
    for (int i = 0; i < kEntries; i += 100)
        if (i >= 4000) set.DeleteCheckKey(key(i));
    set.ShrinkSparse();
    EXPECT_EQ(set.GetCapacity(), 512) << "40 of 512 is not under a sixteenth";
    for (int i = 0; i < 4000; i += 100) set.DeleteCheckKey(key(i));
    set.Insert(key(1));
    set.ShrinkSparse();
    EXPECT_EQ(set.GetCapacity(), 16);
    EXPECT_TRUE(set.Contains(key(1)));
}

TEST_F(GC, Barrier_YoungIntoOldMakesLeafAndContainerRoots) {
    VXObjectBase* old = NewStruct(3);
    Set(g_pGlobal, "old", old);
    VXObjectBase* young = NewStruct(0);
    Set(old, "child", young);

    EXPECT_TRUE(g_GCGens[0].IsRoot(young));
    EXPECT_NE(young->m_flags & OBJECT_FLAG_GC_ROOT, 0u);
    EXPECT_TRUE(g_GCGens[1].IsRoot(old));
    EXPECT_TRUE(g_GCGens[2].IsRoot(old));
    EXPECT_FALSE(g_GCGens[0].IsRoot(old)) << "only the generations strictly between";
    EXPECT_EQ(old->m_flags & (OBJECT_FLAG_GC_ROOT | OBJECT_FLAG_GC_CONTAINER_ROOT), 0x60u);

    // Held only by the old struct, the young one survives young collections
    // in its generation and its root set.
    for (int g : {0, 1}) {
        DoGenerationalGC(g);
        ASSERT_TRUE(IsLive(young));
        EXPECT_EQ(young->m_gen, 0);
        EXPECT_TRUE(g_GCGens[0].IsRoot(young)) << g;
    }
    EXPECT_EQ(Get(old, "child"), young);

    Clear(old, "child");
    DoGenerationalGC(3);
    EXPECT_FALSE(IsLive(young));
    EXPECT_FALSE(g_GCGens[0].IsRoot(young)) << "its root entry went with it";
}

// A holder stored into again is found without a look-up; once its entry
// has left a set (removed, the set emptied, the sets moved up), the next
// store records it again.
TEST_F(GC, Barrier_AHolderStoredIntoAgainIsRecordedAgainOnceItsEntryIsGone) {
    VXObjectBase* old = NewStruct(3);
    Set(g_pGlobal, "old", old);
    auto storeYoung = [&](const char* name) { Set(old, name, NewStruct(0)); };
    storeYoung("a");
    storeYoung("b");
    ASSERT_TRUE(g_GCGens[1].IsRoot(old));
    ASSERT_TRUE(g_GCGens[2].IsRoot(old));
    g_GCGens[1].RemoveRoot(old);
    EXPECT_FALSE(g_GCGens[1].IsRoot(old));
    storeYoung("c");
    EXPECT_TRUE(g_GCGens[1].IsRoot(old)) << "after its removal";
    g_GCGens[2].m_pRootSet->Clear();
    storeYoung("d");
    EXPECT_TRUE(g_GCGens[2].IsRoot(old)) << "after the set was emptied";
    DoGenerationalGC(2);  // the sets move up
    storeYoung("e");
    EXPECT_TRUE(g_GCGens[1].IsRoot(old));
    EXPECT_TRUE(g_GCGens[2].IsRoot(old));
    DoGenerationalGC(3);
    for (const char* name : {"a", "b", "c", "d", "e"}) EXPECT_TRUE(IsLive(Get(old, name))) << name;
}

TEST_F(GC, Barrier_OldIntoYoungRecordsNothing) {
    VXObjectBase* young = NewStruct(0);
    Set(g_pGlobal, "y", young);
    const int roots = GCGetHookStats().rootsRecorded;
    Set(young, "g", g_pGlobal);
    EXPECT_EQ(GCGetHookStats().rootsRecorded, roots);
}

TEST_F(GC, YoungHeldByOld_SurvivesEveryYoungCollectionAndPromotion) {
    VXObjectBase* old = NewStruct(4);
    Set(g_pGlobal, "old", old);
    VXObjectBase* young = NewStruct(0);
    young->Add("tag", 42.0, 0);
    Set(old, "child", young);
    for (int g : {0, 1, 0, 2, 0, 1, 3, 0, 2}) {
        DoGenerationalGC(g);
        ASSERT_TRUE(IsLive(young)) << "after a collection of generation " << g;
    }
    EXPECT_EQ(young->FindValue("tag")->val, 42.0);
}

TEST_F(GC, UnreachableCycleIsFreedAndReachableGraphIsNot) {
    VXObjectBase* a = NewStruct();
    VXObjectBase* b = NewStruct();
    Set(a, "b", b);
    Set(b, "a", a);
    VXObjectBase* kept = NewStruct();
    Set(g_pGlobal, "kept", kept);
    Set(kept, "self", kept);
    DoGenerationalGC(0);
    EXPECT_FALSE(IsLive(a));
    EXPECT_FALSE(IsLive(b));
    EXPECT_TRUE(IsLive(kept));
}

TEST_F(GC, YoungInOldArray_TheArrayIsRescannedByTheCollectionsBetween) {
    VXObjectBase* holder = NewStruct(3);
    Set(g_pGlobal, "holder", holder);
    VXObjectBase* young = NewStruct(0);
    RValue* var = SetElement(holder, "items", 500, young, 3);
    VXObjectBase* array = var->pRefArray->m_pProxy;
    ASSERT_EQ(array->m_gen, 3);
    EXPECT_TRUE(g_GCGens[0].IsRoot(young));
    EXPECT_TRUE(g_GCGens[1].IsRoot(array));
    EXPECT_TRUE(g_GCGens[2].IsRoot(array));

    for (int g : {0, 1, 0}) {
        DoGenerationalGC(g);
        ASSERT_TRUE(IsLive(young)) << "after a collection of generation " << g;
    }
    DoGenerationalGC(1);
    EXPECT_EQ(array->m_markCounter, VXObjectBase::ms_currentCounter) << "the array was rescanned";
    // Dropped without the barrier seeing it: the next collection whose root
    // set holds the array frees it (the leaf stands only for collections of
    // its own generation).
    var->pRefArray->m_Array[500].val = 1.0;
    var->pRefArray->m_Array[500].kind = VALUE_REAL;
    DoGenerationalGC(0);
    EXPECT_TRUE(IsLive(young));
    DoGenerationalGC(1);
    EXPECT_FALSE(IsLive(young));
    EXPECT_TRUE(IsLive(array));
    for (const auto& G : g_GCGens) EXPECT_FALSE(G.IsRoot(young));
}

TEST_F(GC, DenseRange_PromotesWithoutMovingOldObjects) {
    // Old structs with young ones between them; the young garbage leaves
    // holes that a slide would close by moving every old struct.
    VXObjectBase* oldAt = NewStruct(3);
    Set(g_pGlobal, "old", oldAt);
    VXObjectBase* youngAt = NewStruct(0);
    Set(g_pGlobal, "young", youngAt);
    std::vector<std::pair<VXObjectBase*, int>> olds;
    std::vector<VXObjectBase*> youngs{youngAt};
    for (int i = 0; i < 20000; ++i) {
        VXObjectBase* o = NewStruct(3);
        Set(oldAt, "next", o);
        oldAt = o;
        olds.emplace_back(o, o->m_slot);
        NewStruct(0);  // garbage
        if (i % 10 == 0) {
            VXObjectBase* y = NewStruct(0);
            Set(youngAt, "next", y);
            youngAt = y;
            youngs.push_back(y);
        }
    }
    DoGenerationalGC(2);
    for (const auto& [o, slot] : olds) ASSERT_EQ(o->m_slot, slot) << "old objects stay where they are";
    for (VXObjectBase* y : youngs) {
        ASSERT_TRUE(IsLive(y));
        ASSERT_EQ(y->m_gen, 1) << "promoted";
        ASSERT_GE(y->m_slot, g_GCGens[1].m_minSlot);
        ASSERT_LE(y->m_slot, g_GCGens[1].m_maxSlot);
    }
    for (int slot = 0; slot < g_slotObjects.Capacity(); ++slot) {
        if (VXObjectBase* obj = g_slotObjects.Get(slot)) {
            ASSERT_EQ(obj->m_slot, slot);
            ASSERT_EQ(g_GCSlotGens.gens[slot], uint8_t(obj->m_gen)) << "the slot's generation byte";
        }
    }
}

TEST_F(GC, LeafRootMovedByCompaction_LeavesTheRootSetsWhenSwept) {
    // The sweep reads only objects whose slot is flagged for it; the flag
    // must move with a root that compaction slides down.
    VXObjectBase* holder = NewStruct(3);
    Set(g_pGlobal, "holder", holder);
    for (int i = 0; i < 2000; ++i) NewStruct(0);  // garbage below it: holes to slide over
    VXObjectBase* young = NewStruct(0);
    RValue* var = SetElement(holder, "items", 0, young, 3);
    const int before = young->m_slot;
    DoGenerationalGC(0);
    ASSERT_TRUE(IsLive(young));
    ASSERT_LT(young->m_slot, before) << "compaction moved it";
    EXPECT_EQ(young->m_gen, 0);
    EXPECT_TRUE(g_GCGens[0].IsRoot(young));

    var->pRefArray->m_Array[0].val = 1.0;  // dropped without the barrier
    var->pRefArray->m_Array[0].kind = VALUE_REAL;
    DoGenerationalGC(3);
    EXPECT_FALSE(IsLive(young));
    for (const auto& G : g_GCGens) EXPECT_FALSE(G.IsRoot(young)) << "no root-set entry outlives its object";
}

// ---------------------------------------------------------------------------
// Incremental marking
// ---------------------------------------------------------------------------

TEST_F(GC, StandardPrototypeMadeAfterLoad_SurvivesItsStructs) {
    // Made on first use by a struct, then only the runtime's pointer holds it.
    VXObjectBase* saved = g_VXJSStandardBuiltInObjectPrototype;
    g_VXJSStandardBuiltInObjectPrototype = nullptr;
    RValue s;
    SetUndefined(&s);
    JS_StandardBuiltInObjectConstructor(s, nullptr, nullptr, 0, nullptr);
    VXObjectBase* made = g_VXJSStandardBuiltInObjectPrototype;
    ASSERT_NE(made, nullptr);
    FREE_RValue(&s);
    DoFullGC();
    EXPECT_TRUE(IsLive(made));
    RemoveGlobalObject(made);
    g_VXJSStandardBuiltInObjectPrototype = saved;
}

TEST_F(GC, ObjectCreatedDuringMarking_SurvivesThatCollection) {
    Chain("chain", 3000);
    VXObjectBase* first = Get(g_pGlobal, "chain");
    VXObjectBase* last = first;
    while (Get(last, "next") != nullptr) last = Get(last, "next");
    ASSERT_TRUE(StopMarkingBetween(first, last));

    VXObjectBase* orphan = NewStruct();
    g_GC_opt_targetframeexectime = 1000000000;
    FinishCollection();
    EXPECT_TRUE(IsLive(orphan)) << "made during the collection";
    FinishCollection();
    EXPECT_FALSE(IsLive(orphan)) << "the next collection frees it";
}

TEST_F(GC, ObjectStoredIntoScannedContainer_IsMarked) {
    VXObjectBase* scanned = NewStruct();
    Set(g_pGlobal, "scanned", scanned);
    VXObjectBase* last = Chain("chain", 3000);
    VXObjectBase* moving = NewStruct();
    moving->Add("tag", 7.0, 0);
    Set(last, "moving", moving);
    ASSERT_TRUE(StopMarkingBetween(scanned, last));

    // Moved from the unscanned end of the chain into the scanned struct.
    Set(scanned, "moved", moving);
    Clear(last, "moving");
    g_GC_opt_targetframeexectime = 1000000000;
    FinishCollection();
    ASSERT_TRUE(IsLive(moving));
    EXPECT_EQ(Get(scanned, "moved"), moving);
    EXPECT_EQ(moving->FindValue("tag")->val, 7.0);
}

TEST_F(GC, YoungStoredIntoOldDuringMarking_IsMarked) {
    VXObjectBase* old = NewStruct(4);
    Set(g_pGlobal, "old", old);
    VXObjectBase* last = Chain("chain", 3000);
    VXObjectBase* moving = NewStruct();
    Set(last, "moving", moving);
    VXObjectBase* first = Get(g_pGlobal, "chain");
    ASSERT_TRUE(StopMarkingBetween(first, last));
    Set(old, "moved", moving);  // old was never scanned: a new root
    Clear(last, "moving");
    g_GC_opt_targetframeexectime = 1000000000;
    FinishCollection();
    EXPECT_TRUE(IsLive(moving));
}

TEST_F(GC, BudgetRunsOut_MarkingResumesAtTheSavedCursor) {
    VXObjectBase* last = Chain("chain", 3000);
    VXObjectBase* first = Get(g_pGlobal, "chain");
    ASSERT_TRUE(StopMarkingBetween(first, last));
    const int cursor = g_consideringGCRef;
    const uint32_t epoch = VXObjectBase::ms_currentCounter;
    EXPECT_GT(cursor, 0);
    DoGenerationalGC(-1);
    EXPECT_EQ(VXObjectBase::ms_currentCounter, epoch) << "the same collection goes on";
    g_GC_opt_targetframeexectime = 1000000000;
    FinishCollection();
    EXPECT_TRUE(IsLive(last));
    EXPECT_EQ(last->m_markCounter, epoch);
}

// A collection takes its roots when it starts and queues them over its
// steps: a root freed outside a sweep before its turn leaves that list,
// whether it is still in a root set or has left them; the others and what
// they hold survive, the garbage goes, and the whole collection ends within
// a bounded number of steps of no budget.
TEST_F(GC, RootsQueuedOverSteps_OneFreedBeforeItsTurnIsForgotten) {
    VXObjectBase* holder = NewStruct(GC_OLDEST_GENERATION);
    Set(g_pGlobal, "holder", holder);
    constexpr int kRoots = 2000;
    std::vector<VXObjectBase*> roots;
    for (int i = 0; i < kRoots; ++i) {
        VXObjectBase* root = NewStruct();
        Set(root, "child", NewStruct());
        SetElement(holder, "items", i, root, GC_OLDEST_GENERATION);
        roots.push_back(root);
    }
    std::vector<VXObjectBase*> garbage;
    for (int i = 0; i < 2000; ++i) garbage.push_back(NewStruct());
    ASSERT_TRUE(g_GCGens[0].IsRoot(roots.back()));

    g_GC_opt_targetframeexectime = 0;
    g_GenToCollect = 0;
    g_GClastnumslotobjects = -1;  // no minimum of work (which counts the roots queued)
    DoGenerationalGC(-1);
    ASSERT_EQ(g_GCstate, GC_STATE_MARKING);
    EXPECT_LT(g_numGCRefs, kRoots / 4) << "a step of no budget queues a few roots, not all";

    // The child of a root not yet queued moves into the old holder: the
    // barrier keeps it, though the root no longer leads to it.
    const uint32_t epoch = VXObjectBase::ms_currentCounter;
    const auto found = std::find_if(roots.begin(), roots.end() - 2, [&](VXObjectBase* r) {
        return r->m_markCounter != epoch && (r->m_flags & OBJECT_FLAG_GC_QUEUED) == 0;
    });
    ASSERT_NE(found, roots.end() - 2);
    VXObjectBase* waiting = *found;
    VXObjectBase* moved = Get(waiting, "child");
    SetElement(holder, "items", kRoots, moved, GC_OLDEST_GENERATION);
    Clear(waiting, "child");

    // Freed outside a sweep (the holder first lets go of them): one still in
    // the young root set, one taken out of it before.
    std::vector<VXObjectBase*> freed;
    for (const bool leftTheSets : {false, true}) {
        const int i = leftTheSets ? kRoots - 2 : kRoots - 1;
        VXObjectBase* root = roots[size_t(i)];
        RValue* element = &holder->FindValue("items")->pRefArray->m_Array[i];
        PushContextStack(holder->FindValue("items")->pRefArray->m_pProxy);
        COPY_RValue(element, &g_undefinedRV);
        PopContextStack(1);
        if (leftTheSets) RemoveGCRoot(root);
        VXObjectBase* child = Get(root, "child");
        Clear(root, "child");
        delete child;
        delete root;
        freed.push_back(root);
        roots.pop_back();
    }
    const int steps = FinishCollection(20 * kRoots);
    ASSERT_EQ(g_GCstate, GC_STATE_IDLE) << "after " << steps << " steps";
    for (int i = 0; i < g_numGCRefs; ++i)
        for (VXObjectBase* root : freed)
            ASSERT_FALSE(!g_pGCRefs[i].isValue && g_pGCRefs[i].p == root) << "a freed root was queued";
    for (VXObjectBase* root : roots) {
        ASSERT_TRUE(IsLive(root));
        if (root != waiting) {
            ASSERT_TRUE(IsLive(Get(root, "child")));
        }
    }
    EXPECT_TRUE(IsLive(moved)) << "stored through the barrier while the roots were queued";
    for (VXObjectBase* o : garbage) ASSERT_FALSE(IsLive(o));
    Clear(g_pGlobal, "holder");
}

// Garbage of structs holding arrays, one of them the target of a weak
// reference, collected by steps of no budget with the free thread on: the
// step in which marking ends sweeps the whole range and ends the
// collection, so the script never runs with part of the garbage left.
TEST_F(GC, SweepRunsWholeInTheStepWhereMarkingEnds) {
    ASSERT_TRUE(GCThreadRunning());
    std::vector<VXObjectBase*> garbage;
    for (int i = 0; i < 3000; ++i) {
        VXObjectBase* holder = NewStruct();
        RValue array;
        array.pRefArray = ARRAY_RefAlloc();
        array.flags = 0;
        array.kind = VALUE_ARRAY;
        ARRAY_LVAL_RValue(&array, 0)->val = double(i);
        holder->Add("items", array, 0);
        FREE_RValue(&array);
        garbage.push_back(holder);
    }
    auto* weak = new CWeakRef();
    weak->SetReference(garbage.front());
    garbage.front()->AddWeakReference(weak);
    Set(g_pGlobal, "weak", weak);
    VXObjectBase* last = Chain("chain", 3000);

    g_GC_opt_targetframeexectime = 0;
    g_GenToCollect = 0;
    DoGenerationalGC(-1);
    ASSERT_EQ(g_GCstate, GC_STATE_MARKING) << "a step of no budget leaves marking to later steps";
    int steps = 0;
    while (g_GCstate == GC_STATE_MARKING && steps++ < 100000) {
        ASSERT_TRUE(IsLive(garbage.back()));
        DoGenerationalGC(-1);
    }
    EXPECT_EQ(g_GCstate, GC_STATE_IDLE);
    EXPECT_TRUE(g_fDidGC) << "the collection ended in the step that left marking";
    for (VXObjectBase* o : garbage) ASSERT_FALSE(IsLive(o));
    EXPECT_EQ(weak->GetReference(), nullptr);
    EXPECT_TRUE(IsLive(weak));
    EXPECT_TRUE(IsLive(last));
    GCFinishFreeThreadBatch();
    Clear(g_pGlobal, "weak");
}

TEST_F(GC, ObjectsMadeDuringMarking_SurviveInSlotsOfObjectsFreedMeanwhile) {
    // Objects deleted outside a sweep while marking goes on leave slots in
    // the collection's range; objects made next take them.
    std::vector<VXObjectBase*> garbage;
    for (int i = 0; i < 5000; ++i) garbage.push_back(NewStruct());
    VXObjectBase* last = Chain("chain", 3000);
    g_GenToCollect = 0;
    ASSERT_TRUE(StopMarkingBetween(Get(g_pGlobal, "chain"), last));
    std::vector<int> holes;
    for (VXObjectBase*& o : garbage) {
        if (holes.size() < 20 && IsLive(o) && o->m_slot % 7 == 0) {
            holes.push_back(o->m_slot);
            delete o;
            o = nullptr;
        }
    }
    ASSERT_FALSE(holes.empty());

    std::vector<VXObjectBase*> fresh;
    for (size_t i = 0; i < holes.size(); ++i) fresh.push_back(NewStruct());
    for (VXObjectBase* o : fresh)
        ASSERT_NE(std::find(holes.begin(), holes.end(), o->m_slot), holes.end()) << "made in a hole";
    g_GC_opt_targetframeexectime = 1000000000;
    FinishCollection();
    for (VXObjectBase* o : fresh) ASSERT_TRUE(IsLive(o)) << "made during the collection";
    for (VXObjectBase* o : garbage) ASSERT_TRUE(o == nullptr || !IsLive(o));
    DoGenerationalGC(0);
    for (VXObjectBase* o : fresh) ASSERT_FALSE(IsLive(o)) << "the next collection frees them";
}

// A step whose budget is spent marks its minimum first: 3 entries per object
// made since the last step, smoothed by 0.02 (5000 objects: 300 entries);
// without a minimum, however many objects were made, it stops at the first
// look at the clock.
TEST_F(GC, StepOutOfBudget_MarksItsMinimumFirst) {
    struct Case {
        float perObject;
        int made;
        int atLeast, below;
    };
    for (const Case c : {Case{3.0f, 5000, 299, 300 + 32}, Case{0.0f, 40000, 1, 4}}) {  // 299: the float's rounding
        SCOPED_TRACE(c.perObject);
        VXObjectBase* last = Chain("chain", 3000);
        ASSERT_TRUE(StopMarkingBetween(Get(g_pGlobal, "chain"), last));  // no budget, minimum 0
        ASSERT_EQ(g_GClastnumslotobjects, g_slotObjects.Count());
        g_GCminrefstotestmul = c.perObject;
        g_GCminrefstotest = 0;
        for (int i = 0; i < c.made; ++i) NewStruct();
        const int cursor = g_consideringGCRef;
        DoGenerationalGC(-1);
        ASSERT_EQ(g_GCstate, GC_STATE_MARKING);
        EXPECT_GE(g_consideringGCRef - cursor, c.atLeast);
        EXPECT_LT(g_consideringGCRef - cursor, c.below);
        FinishChainCase(last);
    }
}

// A negative budget is at least its size, and as long as the frame has left
// (less the margin, and less what came between the last step and its
// pre-flip) once the frame loop's timing is there. On a clock that moves a
// microsecond at each reading, a 1 microsecond budget stops marking at once.
namespace {
// The free thread reads the clock: it is stopped (its batch finished) while
// a test runs on a clock of its own, and started again once the clock is
// back.
void StopTheFreeThreadForTheClock() {
    GCFinishFreeThreadBatch();
    EndGCThread();
}
void RestoreTheClock(const STimingClock& saved) {
    g_TimingClock = saved;
    StartGCThread();
}
std::atomic<int64_t> s_tickingNow{1000000};
int64_t TickingNow() { return s_tickingNow.fetch_add(1); }
void TickingWait(int64_t microseconds) { s_tickingNow += microseconds; }
}  // namespace

TEST_F(GC, DynamicBudget_TheFramesTimeLeft) {
    struct Case {
        const char* name;
        bool timing;
        int64_t preFlipIn;  // microseconds after the frame's start, -1 unknown
        bool marksAll;
    };
    const Case cases[] = {
        {"no frame timing: its size", false, -1, false},
        {"a frame of a second", true, -1, true},
        {"all but 1 ms of it before the pre-flip", true, 999000, false},
    };
    const STimingClock savedClock = g_TimingClock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VXObjectBase* last = Chain("chain", 3000);
        ASSERT_TRUE(StopMarkingBetween(Get(g_pGlobal, "chain"), last));
        StopTheFreeThreadForTheClock();
        g_TimingClock.time = TickingNow;
        g_TimingClock.wait = TickingWait;
        const int64_t now = Timing_Time();
        g_GCFrameTiming.fps = 1;
        g_GCFrameTiming.frameStart = now;
        g_GCFrameTiming.preFlipTime = c.preFlipIn < 0 ? -1 : now + c.preFlipIn;
        g_GCFrameTiming.valid = c.timing;
        g_GC_prevframestarttime = g_GC_prevframeexectime = 0;
        g_GC_opt_targetframeexectime = -1;
        g_GClastnumslotobjects = -1;  // no minimum
        g_GCrefchunksize = 1;
        const int cursor = g_consideringGCRef;
        DoGenerationalGC(-1);
        const bool marked = last->m_markCounter == VXObjectBase::ms_currentCounter;
        RestoreTheClock(savedClock);
        g_GCFrameTiming.valid = false;
        g_GCFrameTiming.preFlipTime = -1;
        g_GCFrameTiming.fps = 0;
        EXPECT_EQ(marked, c.marksAll);
        if (!c.marksAll) {
            EXPECT_LT(g_consideringGCRef - cursor, 8);
        }
        FinishChainCase(last);
    }
}

// A clock that stands still, moved by a step's dynamic roots (read after the
// step took its start and budget) to a point of the test's choosing.
namespace {
std::atomic<int64_t> s_standingOffset{0};
int64_t s_offsetAtRoots = 0;
int64_t StandingNow() { return 5000000 + s_standingOffset.load(); }
void MoveTheClockAtTheRoots(CGCGeneration*) { s_standingOffset = s_offsetAtRoots; }
}  // namespace

// A step of a 1000 us budget reads the clock after every 32nd entry and stops
// once the whole budget is past; marking done with time left (though more
// than half of it was used), the collection ends in the same step.
TEST_F(GC, MarkingStep_ChecksTheClockEveryThirtyTwoEntriesAgainstTheWholeBudget) {
    struct Case {
        const char* name;
        int64_t clockAtRoots;  // microseconds after the step's start
        bool stopsAtTheFirstChunk;
    };
    const Case cases[] = {
        {"past the deadline: stops after 32 entries", 1001, true},
        {"nine tenths of the budget used: marks to the end and sweeps", 900, false},
    };
    const STimingClock savedClock = g_TimingClock;
    void (*savedRoots)(CGCGeneration*) = g_pGCAddRoomRoots;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VXObjectBase* last = Chain("chain", 200);
        g_GenToCollect = 0;
        g_GClastnumslotobjects = -1;  // no minimum
        g_GC_opt_targetframeexectime = 1000;
        s_standingOffset = 0;
        s_offsetAtRoots = c.clockAtRoots;
        StopTheFreeThreadForTheClock();
        g_TimingClock.time = StandingNow;
        g_pGCAddRoomRoots = MoveTheClockAtTheRoots;
        DoGenerationalGC(-1);
        g_pGCAddRoomRoots = savedRoots;
        RestoreTheClock(savedClock);
        if (c.stopsAtTheFirstChunk) {
            EXPECT_EQ(g_GCstate, GC_STATE_MARKING);
            EXPECT_EQ(g_consideringGCRef, 32);
        } else {
            EXPECT_EQ(g_GCstate, GC_STATE_IDLE);
            EXPECT_TRUE(g_fDidGC);
            EXPECT_EQ(last->m_markCounter, VXObjectBase::ms_currentCounter);
        }
        FinishChainCase(last);
    }
}

// Marking done, the rest of the collection, estimated from the previous
// one, does not fit the step: each step that marked something ends there
// (here each brings a new dynamic root), and the first one with nothing to
// mark sweeps.
TEST_F(GC, MarkingDone_TheRestNotFitting_StepsThatMarkSomethingEndBeforeTheSweep) {
    VXObjectBase* last = Chain("chain", 200);
    static std::vector<VXObjectBase*> s_held;
    static size_t s_nextHeld;
    s_held.clear();
    s_nextHeld = 0;
    for (int i = 0; i < 4; ++i) s_held.push_back(NewStruct());  // made before the collection
    const STimingClock savedClock = g_TimingClock;
    void (*savedRoots)(CGCGeneration*) = g_pGCAddRoomRoots;
    StopTheFreeThreadForTheClock();
    g_TimingClock.time = TickingNow;
    g_GenToCollect = 0;
    g_GClastnumslotobjects = -1;
    g_GC_opt_targetframeexectime = 0;
    DoGenerationalGC(-1);
    ASSERT_EQ(g_GCstate, GC_STATE_MARKING);
    CGCGeneration& G = g_GCGens[g_GCcollectinggen];
    ASSERT_GT(G.m_traversalTime, 0);
    G.m_prevTraversalTime = 10000000;  // 10 s
    g_GC_opt_targetframeexectime = 100000;
    g_pGCAddRoomRoots = [](CGCGeneration* gen) {
        if (s_nextHeld < s_held.size()) gen->AddDynamicRoot(s_held[s_nextHeld++], true);
    };
    for (size_t step = 0; step < s_held.size(); ++step) {
        DoGenerationalGC(-1);
        EXPECT_EQ(g_GCstate, GC_STATE_MARKING) << "step " << step;
        EXPECT_EQ(g_consideringGCRef, g_numGCRefs) << "step " << step;
    }
    DoGenerationalGC(-1);
    g_pGCAddRoomRoots = savedRoots;
    RestoreTheClock(savedClock);
    EXPECT_EQ(g_GCstate, GC_STATE_IDLE);
    EXPECT_TRUE(g_fDidGC);
    for (VXObjectBase* held : s_held) EXPECT_TRUE(IsLive(held)) << "marked as dynamic roots of this collection";
    s_held.clear();
    FinishChainCase(last);
}

TEST_F(GC, YoungCollection_LeavesProxiesYoung_TheyTakeValuesWithoutTheBarrier) {
    // A second object container stands for a data structure's proxy: the
    // structure stores into it without the barrier.
    auto* proxy = new GCObjectContainer();
    AddGlobalObject(proxy);
    DoGenerationalGC(0);
    ASSERT_TRUE(IsLive(proxy));
    EXPECT_EQ(proxy->m_gen, 0);
    VXObjectBase* held = NewStruct();
    proxy->m_pObjects->Insert(held, held);
    DoGenerationalGC(0);
    EXPECT_TRUE(IsLive(held));
    RemoveGlobalObject(proxy);
}

// The container's map shrinks once fewer than a quarter of its entries are
// used, and never below 8 entries.
TEST_F(GC, ContainerShrinksUnderAQuarterFullNeverBelowEight) {
    auto* container = new GCObjectContainer();
    AddGlobalObject(container);
    std::vector<VXObjectBase*> held;
    for (int i = 0; i < 200; ++i) {
        held.push_back(NewStruct());
        container->AddObject(held.back());
    }
    const int full = container->Capacity();
    ASSERT_GE(full, 256);
    // Down to just over a quarter: the map keeps its size.
    while (container->Count() > full / 4) {
        container->RemoveObject(held.back());
        held.pop_back();
    }
    EXPECT_EQ(container->Capacity(), full);
    container->RemoveObject(held.back());
    held.pop_back();
    EXPECT_LT(container->Capacity(), full);
    while (!held.empty()) {
        container->RemoveObject(held.back());
        held.pop_back();
    }
    EXPECT_EQ(container->Capacity(), 8);
    RemoveGlobalObject(container);
}

// ---------------------------------------------------------------------------
// Dispose methods
// ---------------------------------------------------------------------------

namespace {

int g_disposeCalls = 0;
bool g_disposeResurrects = false;

void DisposeProbe(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    ++g_disposeCalls;
    SetUndefined(&result);
    if (g_disposeResurrects) GCWorld::Set(g_pGlobal, "resurrected", AsObject(self));
}

VXObjectBase* StructWithDispose() {
    VXObjectBase* obj = GCWorld::NewStruct();
    RValue method;
    SetUndefined(&method);
    VXSetScriptRef(&method);
    static_cast<CScriptRef*>(method.pObj)->m_pNativeFunc = DisposeProbe;
    obj->Add("@@Dispose@@", method, 0);
    return obj;
}

}  // namespace

TEST_F(GC, Dispose_CalledOnceThenFreedByALaterCollection) {
    g_disposeCalls = 0;
    g_disposeResurrects = false;
    VXObjectBase* obj = StructWithDispose();
    const int frame = g_GCframe;
    DoGenerationalGC(0);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_TRUE(IsLive(obj)) << "the collection was abandoned";
    EXPECT_EQ(g_GCstate, GC_STATE_IDLE);
    EXPECT_EQ(g_GCframe, frame + 1);
    DoGenerationalGC(0);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_FALSE(IsLive(obj));
}

TEST_F(GC, Dispose_ResurrectedObjectSurvivesAndIsDisposedAgainLater) {
    g_disposeCalls = 0;
    g_disposeResurrects = true;
    VXObjectBase* obj = StructWithDispose();
    DoGenerationalGC(0);
    g_disposeResurrects = false;
    ASSERT_EQ(g_disposeCalls, 1);
    for (int i = 0; i < 3; ++i) DoGenerationalGC(0);
    ASSERT_TRUE(IsLive(obj)) << "reachable again";
    EXPECT_EQ(obj->m_flags & OBJECT_FLAG_DISPOSED, 0u) << "marking cleared the dispose bit";

    Clear(g_pGlobal, "resurrected");
    DoGenerationalGC(1);
    EXPECT_EQ(g_disposeCalls, 2);
    DoGenerationalGC(1);
    EXPECT_FALSE(IsLive(obj));
}

TEST_F(GC, Dispose_AMethodNamedAfterCollectionsThatFoundNoneIsCalled) {
    // A fresh name map without the method's name: the steps look for it in
    // vain, then a struct's method gives it a slot.
    ASSERT_TRUE(kvtest::LoadGame());
    g_disposeSlotID = -1;
    g_disposeCalls = 0;
    g_disposeResurrects = false;
    for (int i = 0; i < 3; ++i) DoGenerationalGC(0);
    ASSERT_LT(g_disposeSlotID, 0);
    VXObjectBase* obj = StructWithDispose();
    DoGenerationalGC(0);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(g_disposeSlotID, Code_Variable_Find_Slot_From_Local_Name("@@Dispose@@"));
    DoGenerationalGC(0);
    EXPECT_FALSE(IsLive(obj));
}

// ---------------------------------------------------------------------------
// Forced collections, promotion, policy
// ---------------------------------------------------------------------------

TEST_F(GC, GcCollect_NextStepIsCompleteGenerationThree_AbandoningTheCollectionInProgress) {
    VXObjectBase* last = Chain("chain", 3000);
    ASSERT_TRUE(StopMarkingBetween(Get(g_pGlobal, "chain"), last));
    const uint32_t epoch = VXObjectBase::ms_currentCounter;
    VXObjectBase* garbage = NewStruct(3);
    RValue unused;
    F_GCCollect(unused, nullptr, nullptr, 0, nullptr);
    g_GC_opt_targetframeexectime = 0;  // a complete collection ignores the budget
    DoGenerationalGC(-1);
    EXPECT_EQ(g_GCstate, GC_STATE_IDLE);
    EXPECT_EQ(g_LastGenCollected, 3);
    EXPECT_GT(VXObjectBase::ms_currentCounter, epoch) << "a new collection was started";
    EXPECT_FALSE(IsLive(garbage));
    EXPECT_TRUE(IsLive(last));
    EXPECT_FALSE(g_fForceSingleGC);
}

// Collections of generations 0 and 1, complete or in steps, leave every
// survivor in its generation: a young leaf root of an older struct, a chain,
// an array and the struct in it.
TEST_F(GC, YoungCollections_MoveNoSurvivorUp) {
    VXObjectBase* mid = NewStruct(1);
    Set(g_pGlobal, "mid", mid);
    VXObjectBase* leaf = NewStruct(0);
    Set(mid, "leaf", leaf);
    VXObjectBase* last = Chain("chain", 100);
    SetElement(last, "items", 3, NewStruct(0));
    for (int i = 0; i < 500; ++i) NewStruct();  // garbage
    for (const bool inSteps : {false, true}) {
        for (int g : {0, 1}) {
            SCOPED_TRACE(std::string(inSteps ? "in steps, " : "complete, ") + "generation " + std::to_string(g));
            std::vector<std::pair<VXObjectBase*, int>> before;
            for (VXObjectBase* obj : LiveSet()) before.emplace_back(obj, obj->m_gen);
            if (inSteps) {
                g_GenToCollect = g;
                g_GenToCollectHint = -1;
                g_GC_opt_targetframeexectime = 0;
                FinishCollection();
                g_GC_opt_targetframeexectime = 1000000000;
                ASSERT_EQ(g_LastGenCollected, g);
            } else {
                DoGenerationalGC(g);
            }
            for (const auto& [obj, gen] : before) {
                if (IsLive(obj)) {
                    ASSERT_EQ(obj->m_gen, gen);
                }
            }
            EXPECT_EQ(leaf->m_gen, 0);
            EXPECT_TRUE(g_GCGens[0].IsRoot(leaf));
        }
    }
    EXPECT_EQ(Get(mid, "leaf"), leaf);
    Clear(g_pGlobal, "mid");
}

TEST_F(GC, GenerationTwoCollection_PromotesGenerationZeroSurvivorsAndCompacts) {
    Chain("chain", 500);
    for (int i = 0; i < 500; ++i) NewStruct();  // garbage between them
    Chain("chain2", 200);
    DoGenerationalGC(2);
    int inGen0 = 0, inGen1 = 0;
    for (VXObjectBase* obj : LiveSet()) {
        inGen0 += obj->m_gen == 0;
        inGen1 += obj->m_gen == 1;
    }
    EXPECT_EQ(inGen0, 0);
    EXPECT_GE(inGen1, 700);
    // Compaction: generation 1 sits in a dense range.
    EXPECT_LE(g_GCGens[1].m_maxSlot - g_GCGens[1].m_minSlot + 1, inGen1 + m_baseline);
    // Every slot still names its object.
    for (int slot = 0; slot < g_slotObjects.Capacity(); ++slot) {
        if (VXObjectBase* obj = g_slotObjects.Get(slot)) {
            ASSERT_EQ(obj->m_slot, slot);
        }
    }
    // The promoted objects are still linked.
    int n = 0;
    for (VXObjectBase* at = Get(g_pGlobal, "chain"); at != nullptr; at = Get(at, "next")) ++n;
    EXPECT_EQ(n, 500);
}

TEST_F(GC, Policy_SurvivorGrowthEscalates) {
    struct Case {
        int gen;
        int expectedNext;
    };
    for (const Case c : {Case{0, 1}, Case{3, 3}}) {
        DoFullGC();
        ResetStatistics();
        Chain("small", 250, c.gen == 0 ? 0 : 1);
        DoGenerationalGC(c.gen);
        Chain("large", 900, c.gen == 0 ? 0 : 1);
        DoGenerationalGC(c.gen);  // the next frame: the baseline stays
        EXPECT_EQ(g_GenToCollect, c.expectedNext) << "collecting generation " << c.gen;
        Clear(g_pGlobal, "small");
        Clear(g_pGlobal, "large");
    }
}

TEST_F(GC, Policy_SmallCollectionsStayYoung) {
    // Only the object count decides here: a preempted traversal of a loaded
    // machine may pass the time threshold (the fixture restores it).
    g_GCexecutiontimethresh = int64_t(1) << 40;
    Chain("small", 20);
    DoGenerationalGC(0);
    EXPECT_EQ(g_GenToCollect, 0);
}

TEST_F(GC, CollectHint_RaisesTheNextGeneration) {
    VXObjectBase* s = NewStruct(2);
    Set(g_pGlobal, "s", s);
    Clear(g_pGlobal, "s");  // undefined over a reference hints generation 2
    EXPECT_EQ(g_GenToCollectHint, 2);
    FinishCollection();
    EXPECT_EQ(g_LastGenCollected, 3);
    EXPECT_EQ(g_GenToCollectHint, -1);
}

TEST_F(GC, RestoreDefaults_PutsBackTheStartUpSettingsAndRequests) {
    g_fDoGC = false;
    g_TargetMultithreadedGC = false;
    g_GCrefchunksize = 1;
    g_GCminrefstotestmul = 0.05f;
    g_GenToCollectHint = 2;
    g_fForceSingleGC = true;
    GC_RestoreDefaults();
    EXPECT_TRUE(g_fDoGC);
    EXPECT_TRUE(g_TargetMultithreadedGC);
    EXPECT_EQ(g_GCrefchunksize, 32);
    EXPECT_EQ(g_GCminrefstotestmul, 3.0f);
    EXPECT_EQ(g_GC_opt_targetframeexectime, 100) << "the fixture's unlimited budget is not a default";
    EXPECT_EQ(g_GenToCollectHint, -1);
    EXPECT_FALSE(g_fForceSingleGC);
}

// A runner started with -headless makes no full collection; once the option
// is gone, the next one frees the garbage.
TEST_F(GC, FullCollection_NothingOnAHeadlessRunner) {
    VXObjectBase* garbage = NewStruct();
    ProcessCommandLine("-headless");
    DoFullGC();
    const bool keptHeadless = IsLive(garbage);
    FreeCommandLine();
    GC_RestoreDefaults();
    EXPECT_TRUE(keptHeadless);
    DoFullGC();
    EXPECT_FALSE(IsLive(garbage));
}

TEST_F(GC, DisabledCollectionDoesNothingUnlessForced) {
    NewStruct();
    g_fDoGC = false;
    const int frame = g_GCframe;
    DoGenerationalGC(-1);
    EXPECT_EQ(g_GCframe, frame);
}

// ---------------------------------------------------------------------------
// Free thread
// ---------------------------------------------------------------------------

TEST_F(GC, FreeThread_ReleasesOnTheMainThreadOneSweepLater) {
    ASSERT_TRUE(GCThreadRunning());
    VXObjectBase* holder = NewStruct();
    RValue text;
    SetUndefined(&text);
    VXCreateString(&text, "kept by a dead struct");
    RefString* string = text.pRefString;
    holder->Add("text", text, 0);
    EXPECT_EQ(string->refCount(), 2);
    // A weak reference to it, kept alive from the global object.
    auto* weak = new CWeakRef();
    weak->SetReference(holder);
    holder->AddWeakReference(weak);
    Set(g_pGlobal, "weak", weak);
    // An unreachable array.
    RValue array;
    array.pRefArray = ARRAY_RefAlloc();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    ARRAY_LVAL_RValue(&array, 3)->val = 1.0;
    GCArrayThing* proxy = array.pRefArray->m_pProxy;
    FREE_RValue(&array);

    FinishCollection();
    EXPECT_EQ(weak->GetReference(), nullptr) << "weak references are cleared at the sweep";
    WaitForGCThread();
    EXPECT_EQ(holder->m_slot, -1);
    EXPECT_EQ(string->refCount(), 2) << "strings are released on the main thread, at the next sweep";
    EXPECT_EQ(g_GCContext.m_numArrays, 1) << "the array's storage waits for the next batch";
    EXPECT_EQ(g_GCContext.m_ppArrays[0], proxy);
    bool parked = false;
    for (VXObjectBase* o = VXObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT]; o != nullptr; o = o->m_pNextFree)
        parked |= o == holder;
    EXPECT_FALSE(parked) << "the struct is on the free thread's list until the next sweep";

    NewStruct();  // something to collect
    FinishCollection();
    EXPECT_EQ(string->refCount(), 1);
    for (VXObjectBase* o = VXObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT]; o != nullptr; o = o->m_pNextFree)
        parked |= o == holder;
    EXPECT_TRUE(parked);
    FREE_RValue(&text);
}

namespace {
// Waits (at most 5 s) for the free thread to finish its batch.
bool FreeThreadFinishes() {
    const auto start = std::chrono::steady_clock::now();
    while (!IsGCThreadDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return IsGCThreadDone();
}
}  // namespace

// A step that reaches the sweep while the free thread still has its batch
// (here: the thread is stopped) ends without sweeping, step after step; the
// first one after the batch is done completes it and sweeps. The objects to
// free then hold that sweep's objects alone.
TEST_F(GC, FreeThread_TheSweepWaitsForTheBatch) {
    ASSERT_TRUE(GCThreadRunning());
    GCFinishFreeThreadBatch();
    EndGCThread();
    GCHandOver(NewStruct());
    KickOffGCThread();
    ASSERT_FALSE(IsGCThreadDone());
    VXObjectBase* dead = NewStruct();
    g_GenToCollect = 0;
    for (int step = 0; step < 5; ++step) {
        DoGenerationalGC(-1);
        ASSERT_EQ(g_GCstate, GC_STATE_MARKING) << "step " << step;
        ASSERT_FALSE(g_fDidGC);
        ASSERT_TRUE(IsLive(dead)) << "the sweep waits";
    }
    EXPECT_EQ(g_consideringGCRef, g_numGCRefs) << "marking is done";
    StartGCThread();
    ASSERT_TRUE(FreeThreadFinishes());
    DoGenerationalGC(-1);
    EXPECT_EQ(g_GCstate, GC_STATE_IDLE);
    EXPECT_TRUE(g_fDidGC);
    EXPECT_FALSE(IsLive(dead));
    ASSERT_EQ(g_ObjectsToGCSizeSnapshot, 1) << "the batch handed over is this sweep's";
    EXPECT_EQ(g_pObjectsToGC[0], dead);
    GCFinishFreeThreadBatch();
    EXPECT_EQ(g_ObjectsToGCSize, 0);
}

// The objects to free grow to the largest sweep and keep their storage: a
// later sweep, smaller or as large, neither moves nor regrows the array.
TEST_F(GC, FreeThread_TheObjectsToFreeKeepTheirCapacityAcrossSweeps) {
    ASSERT_TRUE(GCThreadRunning());
    auto sweep = [](int dead) {
        for (int i = 0; i < dead; ++i) NewStruct();
        g_GenToCollect = 0;
        FinishCollection();
        EXPECT_TRUE(g_fDidGC);
        EXPECT_EQ(g_ObjectsToGCSizeSnapshot, dead);
    };
    sweep(5000);
    VXObjectBase** const array = g_pObjectsToGC;
    const int capacity = g_ObjectsToGCCapacity;
    EXPECT_GE(capacity, 5000);
    for (const int dead : {10, 5000, 0, 3000}) {
        SCOPED_TRACE(dead);
        ASSERT_TRUE(FreeThreadFinishes());
        if (dead == 0) {
            FinishCollection();
            EXPECT_EQ(g_ObjectsToGCSize, 0) << "nothing swept, nothing handed over";
        } else {
            sweep(dead);
        }
        EXPECT_EQ(g_pObjectsToGC, array);
        EXPECT_EQ(g_ObjectsToGCCapacity, capacity);
    }
}

// A batch of many objects is freed whole, and the free thread frees it while
// a budgeted collection step runs on (here its dynamic roots wait for the
// batch); that step's sweep completes it.
TEST_F(GC, FreeThread_FreesALongBatchWhileABudgetedStepRuns) {
    ASSERT_TRUE(GCThreadRunning());
    GCFinishFreeThreadBatch();
    std::vector<VXObjectBase*> dead;
    for (int i = 0; i < 3 * 4096 + 7; ++i) dead.push_back(NewStruct());
    for (VXObjectBase* obj : dead) GCHandOver(obj);
    EXPECT_EQ(g_ObjectsToGCSize, int(dead.size()));
    KickOffGCThread();
    static bool s_doneInStep;
    s_doneInStep = false;
    void (*saved)(CGCGeneration*) = g_pGCAddRoomRoots;
    g_pGCAddRoomRoots = [](CGCGeneration*) { s_doneInStep = FreeThreadFinishes(); };
    g_GC_opt_targetframeexectime = 100000;
    g_GenToCollect = 0;
    DoGenerationalGC(-1);
    g_pGCAddRoomRoots = saved;
    EXPECT_TRUE(s_doneInStep) << "the step does not hold the free thread back";
    EXPECT_TRUE(g_fDidGC);
    std::set<VXObjectBase*> parked;
    for (VXObjectBase* o = VXObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT]; o != nullptr; o = o->m_pNextFree)
        parked.insert(o);
    EXPECT_TRUE(std::all_of(dead.begin(), dead.end(), [&](VXObjectBase* o) { return parked.count(o) == 1; }))
        << "every object of the batch was freed, and the sweep completed the batch";
}

// Nothing wakes the free thread: idle, it looks again every frame (a share
// of the frame time apart), and a batch waits for its next look.
TEST_F(GC, FreeThread_LooksAgainEveryFrameAndFindsABatchThere) {
    ASSERT_TRUE(GCThreadRunning());
    GCFinishFreeThreadBatch();
    g_GCFrameTiming.fps = 60;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const uint32_t looks = g_GCThreadLooks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_GT(g_GCThreadLooks.load(), looks + 1) << "an idle free thread looks again each frame";
    VXObjectBase* dead = NewStruct();
    GCHandOver(dead);
    KickOffGCThread();
    const auto start = std::chrono::steady_clock::now();
    while (!IsGCThreadDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(IsGCThreadDone()) << "its next look found the batch";
    ResetObjectGCList();
    g_GCFrameTiming.fps = 0;
}

// Under a virtual clock (runs that repeat exactly) the free thread sleeps on
// the real clock: its waits never move the game's time on.
namespace {
std::atomic<int64_t> s_virtualNow{0};
std::atomic<int> s_virtualWaits{0};
int64_t VirtualNow() { return s_virtualNow.load(); }
void VirtualWait(int64_t microseconds) {
    s_virtualNow += microseconds;
    ++s_virtualWaits;
}
}  // namespace

TEST_F(GC, FreeThread_UnderAVirtualClockSleepsOnTheRealOne) {
    ASSERT_TRUE(GCThreadRunning());
    GCFinishFreeThreadBatch();
    EndGCThread();  // the clock is set before the thread starts
    const STimingClock saved = g_TimingClock;
    g_TimingClock.time = VirtualNow;
    g_TimingClock.wait = VirtualWait;
    StartGCThread();
    const uint32_t looks = g_GCThreadLooks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    GCHandOver(NewStruct());
    KickOffGCThread();
    const auto start = std::chrono::steady_clock::now();
    while (!IsGCThreadDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EndGCThread();
    const uint32_t looked = g_GCThreadLooks.load() - looks;
    g_TimingClock = saved;
    StartGCThread();
    EXPECT_TRUE(IsGCThreadDone());
    ResetObjectGCList();
    EXPECT_GT(looked, 2u);
    EXPECT_LT(looked, 2000u) << "it slept between its looks";
    EXPECT_EQ(s_virtualWaits.load(), 0);
    EXPECT_EQ(s_virtualNow.load(), 0);
}

// The collector's unit makes its map of 8 entries at start-up, empty.
TEST_F(GC, StartUp_TheStaticMapIsThereEmptyWithEightEntries) {
    ASSERT_NE(g_staticVXCMap, nullptr);
    EXPECT_EQ(g_staticVXCMap->GetCapacity(), 8);
    EXPECT_EQ(g_staticVXCMap->GetCount(), 0);
}

TEST_F(GC, SingleThreadedMode_FreesAtTheSweep) {
    g_TargetMultithreadedGC = false;
    DoGenerationalGC(0);  // applies the target at its sweep
    EXPECT_FALSE(g_UseMultithreadedGC);
    VXObjectBase* obj = NewStruct();
    FinishCollection();
    EXPECT_FALSE(IsLive(obj));
    EXPECT_EQ(g_ObjectsToGCSize, 0);
}

// ---------------------------------------------------------------------------
// Object container
// ---------------------------------------------------------------------------

TEST_F(GC, GlobalObjects_SurviveUntilRemoved) {
    VXObjectBase* kept = NewStruct();
    AddGlobalObject(kept);
    for (int g = 0; g < GC_NUM_GENERATIONS; ++g) DoGenerationalGC(g);
    ASSERT_TRUE(IsLive(kept));
    RemoveGlobalObject(kept);
    DoFullGC();
    EXPECT_FALSE(IsLive(kept));
}

// The global container keeps its young objects as roots itself; a second
// container of the same generation, held by the global object, records its
// objects through the barrier. Their objects (each holding a child) live
// alike through every sequence of collections, and once removed the global
// container's goes at the first collection that reaches its generation.
TEST_F(GC, GlobalObjects_YoungOnesLiveAsBarrierRecordedOnesUntilRemoved) {
    auto* other = static_cast<GCObjectContainer*>(nullptr);
    {
        const int saved = g_NewObjGCgen;
        g_NewObjGCgen = GC_OLDEST_GENERATION;
        other = new GCObjectContainer();
        g_NewObjGCgen = saved;
    }
    Set(g_pGlobal, "other", other);
    struct Case {
        int gen;
        std::vector<int> collections;
    };
    const Case cases[] = {{0, {}},           {0, {0}},          {0, {0, 0, 1}},   {0, {1, 2, 3}},
                          {0, {2, 3, 4, 4}}, {1, {0, 1}},       {2, {0, 2, 3}},   {3, {3, 4, 0}},
                          {0, {0, 3, 2, 4}}, {1, {2, 2, 3, 3}}, {0, {4, 0, 1, 2}}};
    const int youngBefore = g_pGCObjectContainer->YoungMembers();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "generation " << c.gen << ", " << c.collections.size() << " collections");
        VXObjectBase* held = NewStruct(c.gen);
        VXObjectBase* recorded = NewStruct(c.gen);
        Set(held, "child", NewStruct(c.gen));
        Set(recorded, "child", NewStruct(c.gen));
        AddGlobalObject(held);
        other->AddObject(recorded);
        EXPECT_EQ(g_pGCObjectContainer->YoungMembers(), youngBefore + 1);
        for (int g : c.collections) {
            DoGenerationalGC(g);
            ASSERT_TRUE(IsLive(held) && IsLive(Get(held, "child"))) << "after a collection of " << g;
            ASSERT_TRUE(IsLive(recorded) && IsLive(Get(recorded, "child")));
            EXPECT_EQ(held->m_gen, recorded->m_gen);
            EXPECT_EQ(Get(held, "child")->m_gen, Get(recorded, "child")->m_gen);
        }
        EXPECT_TRUE(g_pGCObjectContainer->Contains(held));
        const int gen = held->m_gen;
        RemoveGlobalObject(held);
        other->RemoveObject(recorded);
        EXPECT_EQ(g_pGCObjectContainer->YoungMembers(), youngBefore);
        DoGenerationalGC(gen);
        EXPECT_FALSE(IsLive(held));
        DoFullGC();
        EXPECT_FALSE(IsLive(recorded));
    }
    Clear(g_pGlobal, "other");
}

// An object put into the global container while a collection is marking
// was not on its lists when the collection started: it is queued then.
TEST_F(GC, GlobalObjects_AYoungOneAddedWhileMarkingSurvivesThatCollection) {
    VXObjectBase* last = Chain("chain", 200);
    VXObjectBase* first = Get(g_pGlobal, "chain");
    VXObjectBase* late = NewStruct();
    Set(late, "child", NewStruct());
    ASSERT_TRUE(StopMarkingBetween(first, last));
    AddGlobalObject(late);
    FinishCollection();
    EXPECT_TRUE(IsLive(late));
    EXPECT_TRUE(IsLive(Get(late, "child")));
    EXPECT_EQ(late->m_gen, 0) << "a young collection moves nothing up";
    RemoveGlobalObject(late);
}

// Engine code that frees a young global object itself (not through a
// sweep) takes it off the container's lists: no collection reads it again.
TEST_F(GC, GlobalObjects_AYoungOneFreedOutsideASweepLeavesTheLists) {
    auto* proxy = new GCObjectContainer();  // a kind that is deleted when freed
    AddGlobalObject(proxy);
    const int young = g_pGCObjectContainer->YoungMembers();
    VXObjectBase::Free(proxy, false);
    EXPECT_EQ(g_pGCObjectContainer->YoungMembers(), young - 1);
    DoGenerationalGC(0);
    DoGenerationalGC(1);
    g_pGCObjectContainer->RemoveObject(proxy);  // its entry, found by address alone
}

TEST_F(GC, GlobalObjects_BeforeTheContainerExists_NothingHappens) {
    GCObjectContainer* container = g_pGCObjectContainer;
    g_pGCObjectContainer = nullptr;
    VXObjectBase* obj = NewStruct();
    AddGlobalObject(obj);
    g_pGCObjectContainer = container;
    EXPECT_FALSE(container->Contains(obj));
}

TEST_F(GC, GlobalObjects_ContainerShrinksButNotBelowEight) {
    GCObjectContainer* container = g_pGCObjectContainer;
    const int before = container->Count();
    std::vector<VXObjectBase*> objs;
    for (int i = 0; i < 200; ++i) {
        objs.push_back(NewStruct());
        AddGlobalObject(objs.back());
    }
    const int grown = container->m_pObjects->GetCapacity();
    for (VXObjectBase* o : objs) RemoveGlobalObject(o);
    EXPECT_LT(container->m_pObjects->GetCapacity(), grown);
    EXPECT_GE(container->m_pObjects->GetCapacity(), 8);
    EXPECT_EQ(container->Count(), before);
}

TEST_F(GC, RemoveGlobalObject_InstanceLosesItsPhysicsBodyFirst) {
    static VXObjectBase* destroyed = nullptr;
    g_pGCDestroyInstancePhysics = [](VXObjectBase* inst) { destroyed = inst; };
    VXObjectBase* inst = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_INSTANCE);
    AddGlobalObject(inst);
    RemoveGlobalObject(inst);
    EXPECT_EQ(destroyed, inst);
    VXObjectBase* plain = NewStruct();
    RemoveGlobalObject(plain);
    EXPECT_EQ(destroyed, inst) << "only instances";
    g_pGCDestroyInstancePhysics = nullptr;
}

// ---------------------------------------------------------------------------
// Built-ins, accessors and diagnostics
// ---------------------------------------------------------------------------

TEST_F(GC, Builtins_SwitchesAndStats) {
    RValue result;
    SetUndefined(&result);
    RValue arg;
    arg.val = 0;
    arg.flags = 0;
    arg.kind = VALUE_REAL;
    F_GCEnable(result, nullptr, nullptr, 1, &arg);
    F_GCIsEnabled(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.val, 0.0);
    arg.val = 1;
    F_GCEnable(result, nullptr, nullptr, 1, &arg);
    F_GCIsEnabled(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.val, 1.0);

    arg.val = -250;
    F_GCTargetFrameTime(result, nullptr, nullptr, 1, &arg);
    F_GCGetTargetFrameTime(result, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(result.kind, uint32_t(VALUE_INT64));
    EXPECT_EQ(result.v64, -250);

    g_fDidGC = false;  // before any collection
    F_GCGetStats(result, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(result.kind, uint32_t(VALUE_OBJECT));
    VXObjectBase* stats = result.pObj;
    EXPECT_EQ(stats->FindValue("objects_touched")->v32, 0);
    EXPECT_EQ(stats->FindValue("objects_collected")->v32, 0);
    EXPECT_EQ(stats->FindValue("traversal_time")->v64, 0);
    EXPECT_EQ(stats->FindValue("num_generations")->v32, 5);
    RValue* perGen = stats->FindValue("num_objects_in_generation");
    ASSERT_EQ(perGen->kind, uint32_t(VALUE_ARRAY));
    ASSERT_EQ(perGen->pRefArray->length, 5);
    double total = 0;
    for (int g = 0; g < 5; ++g) total += perGen->pRefArray->m_Array[g].val;
    EXPECT_EQ(int(total), LiveCount() - 1) << "counted before the array was made";

    Set(g_pGlobal, "stats", stats);
    DoGenerationalGC(0);
    F_GCGetStats(result, nullptr, nullptr, 0, nullptr);
    EXPECT_GT(result.pObj->FindValue("objects_touched")->v32, 0);
    EXPECT_EQ(result.pObj->FindValue("generation_collected")->v32, 0);
}

TEST_F(GC, ArrayAccessors_CountsMoveOnlyWithCopyOnWrite) {
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    const int count = Array_GetRef(a);
    const bool saved = g_fCopyOnWriteEnabled;
    g_fCopyOnWriteEnabled = false;
    EXPECT_EQ(Array_IncRef(a), count);
    EXPECT_EQ(Array_DecRef(a), count);
    g_fCopyOnWriteEnabled = true;
    EXPECT_EQ(Array_IncRef(a), count + 1);
    EXPECT_EQ(Array_DecRef(a), count);
    g_fCopyOnWriteEnabled = saved;
}

TEST_F(GC, FindRefObj_ListsEveryVariableHoldingIt) {
    static std::string captured;
    captured.clear();
    auto* savedOutput = g_pOutputFunc;
    g_pOutputFunc = [](const char* text, size_t length, bool lineEnd) {
        captured.append(text, length).append(lineEnd, '\n');
    };
    VXObjectBase* target = NewStruct();
    VXObjectBase* a = NewStruct();
    VXObjectBase* b = NewStruct();
    Set(a, "first_holder", target);
    Set(b, "second_holder", target);
    EXPECT_TRUE(FindRefObj(target));
    g_pOutputFunc = savedOutput;
    const bool order1 = captured == "\nVariable found as:\nfirst_holder,second_holder\nNum found: 2\n";
    const bool order2 = captured == "\nVariable found as:\nsecond_holder,first_holder\nNum found: 2\n";
    EXPECT_TRUE(order1 || order2) << captured;
}

TEST_F(GC, SlotTraversalMap_FirstDivergence) {
    ResetSlotTraversalMap();
    SetCurrSlotTraversalMap(0);
    for (int s : {1, 2, 3}) AddToSlotTraversalMap(s);
    SetCurrSlotTraversalMap(1);
    for (int s : {1, 2, 3}) AddToSlotTraversalMap(s);
    EXPECT_EQ(GetFirstSlotTraversalDivergence(0, 1), -1);
    SetCurrSlotTraversalMap(2);
    for (int s : {1, 5}) AddToSlotTraversalMap(s);
    EXPECT_EQ(GetFirstSlotTraversalDivergence(0, 2), 1);
    ResetSlotTraversalMap();
}

TEST_F(GC, NonGenerationalCollector_FreesUnreferencedObjectsOnly) {
    VXObjectBase* kept = NewStruct();
    Set(g_pGlobal, "kept", kept);
    VXObjectBase* loose = NewStruct();
    IncrementalMarkAndSweep();
    EXPECT_TRUE(IsLive(kept));
    EXPECT_FALSE(IsLive(loose));
    EXPECT_NE(g_DBGmap, nullptr);
}
