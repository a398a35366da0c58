// Loading and ending the game as the collector sees it: the global object is
// an old root with its object container, the free thread runs while the game
// does, and ending the game frees every script object and stops the thread.
#include <gtest/gtest.h>

#include "runtime/game/game_standin.h"
#include "runtime/script/call/link.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_free_thread.h"
#include "runtime/script/object/object.h"
#include "tests/support/game_tables.h"

namespace {

// An object counts as live when the slot table still maps its slot back to this very pointer. A
// slot that was emptied or given to another object fails the comparison, and a negative slot is
// never looked up.
bool IsLive(VXObjectBase* obj) { return obj->m_slot >= 0 && g_slotObjects.Get(obj->m_slot) == obj; }

// Nothing refers to the new struct, so a test that wants it to outlast DoFullGC must first hang it
// on the global object or register it with AddGlobalObject.
VXObjectBase* NewStruct() { return VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT); }

class GameLoad : public testing::Test {
protected:
    void SetUp() override {
        GC_RestoreDefaults();
        // Counted before the load, so the global object and its container are part of what ending
        // the game must give back.
        m_before = g_slotObjects.Count();
        testtables::LoadCompiledApp(nullptr, nullptr);
    }
    void TearDown() override {
        // A test may already have ended its game, which leaves g_pGlobal null; a game it loaded
        // afterwards is ended here.
        if (g_pGlobal != nullptr) EndGame_StandIn();
        EXPECT_EQ(g_slotObjects.Count(), m_before) << "ending the game freed every script object";
        EXPECT_FALSE(GCThreadRunning());
    }
    int m_before = 0;
};

}  // namespace

TEST_F(GameLoad, GlobalObjectIsAnOldRootWithItsContainer) {
    ASSERT_NE(g_pGlobal, nullptr);
    EXPECT_EQ(g_pGlobal->m_gen, GC_OLDEST_GENERATION);
    EXPECT_TRUE(g_GCGens[GC_OLDEST_GENERATION].IsRoot(g_pGlobal));
    ASSERT_NE(g_pGCObjectContainer, nullptr);
    RValue* cell = g_pGlobal->FindValue("@@ObjectContainer@@");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->pObj, g_pGCObjectContainer);
    EXPECT_TRUE(GCThreadRunning());
    EXPECT_EQ(GetNewObjGCGen(), 0) << "objects made after loading are young";
    EXPECT_EQ(NewStruct()->m_gen, 0);
}

TEST_F(GameLoad, FullCollectionKeepsWhatTheGameReaches) {
    VXObjectBase* kept = NewStruct();
    VXObjectBase* held = NewStruct();
    VXObjectBase* dropped = NewStruct();
    // One struct for each case: this one is reached through a field of the global object, the next
    // through AddGlobalObject, and the third by nothing.
    g_pGlobal->Add("gl_kept", kept, 0);
    AddGlobalObject(held);
    const int object = testtables::AddObject("obj_player", -1);
    auto* inst = testtables::CreateInstance(0, 0, 100001, object, true);
    // Read before the collection, because the struct may be gone afterwards; the later check then
    // compares pointers only and never looks inside it.
    const int droppedSlot = dropped->m_slot;

    DoFullGC();

    EXPECT_TRUE(IsLive(kept));
    EXPECT_TRUE(IsLive(held));
    EXPECT_TRUE(IsLive(inst)) << "an instance lives until the game deletes it";
    EXPECT_NE(g_slotObjects.Get(droppedSlot), dropped);

    RemoveGlobalObject(held);
    delete inst;
    EXPECT_FALSE(g_pGCObjectContainer->Contains(inst));
    DoFullGC();
    EXPECT_FALSE(IsLive(held));
}

TEST_F(GameLoad, EndingTheGameFreesEverythingAndAGameCanLoadAgain) {
    VXObjectBase* a = NewStruct();
    VXObjectBase* b = NewStruct();
    g_pGlobal->Add("gl_a", a, 0);
    a->Add("b", b, 0);
    b->Add("a", a, 0);  // a cycle
    const int object = testtables::AddObject("obj_wall", -1);
    testtables::CreateInstance(0, 0, 100002, object, true);

    // The cycle and the instance are still in place here, so the count returns to its starting
    // value only if ending the game frees objects that still refer to each other.
    EndGame_StandIn();
    EXPECT_EQ(g_pGlobal, nullptr);
    EXPECT_EQ(g_pGCObjectContainer, nullptr);
    EXPECT_FALSE(GCThreadRunning());
    EXPECT_EQ(g_slotObjects.Count(), m_before);

    testtables::LoadCompiledApp(nullptr, nullptr);
    ASSERT_NE(g_pGCObjectContainer, nullptr);
    EXPECT_TRUE(GCThreadRunning());
    EXPECT_TRUE(g_GCGens[GC_OLDEST_GENERATION].IsRoot(g_pGlobal));
    VXObjectBase* kept = NewStruct();
    g_pGlobal->Add("gl_again", kept, 0);
    DoFullGC();
    EXPECT_TRUE(IsLive(kept));
}
