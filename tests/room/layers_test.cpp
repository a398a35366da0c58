// Layers, elements and instances on layers in a live room made by hand: the
// pools and ids, the layer and element order, depth changes and merging,
// removal (at once and queued), effect info built from layer records, room
// copies and UI layers across rooms; every case leaves the room sound by the
// shared checker.
#include <gmock/gmock.h>

#include <cstring>
#include <memory>

#include "runtime/core/hash_map.h"
#include "runtime/core/memory_manager.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_standin.h"
#include "runtime/gamelib/game_functions.h"
#include "tests/support/test_sprites.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_services.h"
#include "runtime/room/room_table.h"
#include "runtime/script/call/code.h"
#include "runtime/script/gc/gc_container.h"
#include "tests/support/game_tables.h"
#include "tests/support/room_invariants.h"

using namespace rooms;
using roomtest::CheckRoom;

namespace {

// Each test builds its room by hand in m_room, without loading one from a file. Layers and
// elements come from the pools of CLayerManager and go back there, while the room keeps the lists
// and the maps from ids to elements, and TearDown() checks that these still agree.
class Layers : public ::testing::Test {
protected:
    void SetUp() override {
        testtables::LoadCompiledApp(nullptr, nullptr);
        rooms::Run_Room = nullptr;
        m_object = testtables::AddObject("ob", -1);
        // Instances created in a room take the next id, so the first one in each test is 100001.
        Room_Set_maxid(100000);
        InstallCollisionServices();
        // The counters are static and would otherwise carry over from an earlier test.
        CInstance::ms_markedCount = 0;
        CInstance::ms_provisionallyDeadCount = 0;
        g_DoneFirstRoomCreation = true;
        // Fills the pools and has to run before a room exists to draw from them.
        CLayerManager::Init();
        m_room = std::make_unique<rooms::CRoom>();
    }
    // The room is checked while it is still alive. A test that replaces m_room inside a loop gets
    // only its last room checked here, unless it calls CheckRoom() itself.
    void TearDown() override {
        EXPECT_EQ(CheckRoom(*m_room), "");
        // The room goes before the queues and pools are cleared, since its layers hand their
        // elements back as it is destroyed.
        m_room.reset();
        while (CLayer* l = g_TransitioningUILayers.PopFront()) CLayerManager::ReturnLayerToPool(l);
        g_LayerElementDeletedList.clear();
        rooms::Run_Room = nullptr;
        CInstance::ms_markedCount = 0;
        FINALIZE_Instance_Class();
        CleanCollisions();
        EndGame_StandIn();
    }

    rooms::CRoom& R() { return *m_room; }
    // Naming only a depth puts the instance on a dynamic layer of that depth, unlike the overload
    // that takes a layer.
    CInstance* Add(float depth) { return R().AddInstance(0, 0, m_object, depth); }
    // Takes the element from the pool and puts it at the front of the layer, so sprites added one
    // after another stand newest first.
    CLayerSpriteElement* Sprite(CLayer* layer, const char* name = nullptr) {
        CLayerSpriteElement* s = CLayerManager::GetNewSpriteElement();
        s->m_pName = name;
        CLayerManager::AddNewElement(&R(), layer, s, true);
        return s;
    }
    std::vector<int32_t> Depths() {
        std::vector<int32_t> out;
        for (CLayer* l = R().m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext) out.push_back(l->m_depth);
        return out;
    }
    std::vector<CLayer*> List() {
        std::vector<CLayer*> out;
        for (CLayer* l = R().m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext) out.push_back(l);
        return out;
    }
    // Lists the elements from the front, the order that the expectations below spell out.
    static std::vector<CLayerElementBase*> Elements(CLayer* layer) {
        std::vector<CLayerElementBase*> out;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext) out.push_back(e);
        return out;
    }
    // Goes through the room's map from instance id to element instead of walking the layers, so a
    // comparison with Elements() also tells whether the map kept step with the lists.
    CLayerElementBase* ElementOf(CInstance* inst) {
        CLayerInstanceElement* e = nullptr;
        R().m_Layers.m_InstanceElementLookup->Find(inst->i_id, e);
        return e;
    }

    int m_object = -1;
    std::unique_ptr<rooms::CRoom> m_room;
};

}  // namespace

// ---------------------------------------------------------------------------
// Pools, ids, maps
// ---------------------------------------------------------------------------

TEST_F(Layers, PoolsGrowByDoublingAndHandOutTheLastReturnedFirst) {
    // Starts with 32 free layers: taking 32 leaves none, and the 33rd request adds 32 and hands
    // out one, which leaves 31.
    ObjectPool<CLayer> pool(32);
    pool.Fill();
    std::vector<CLayer*> taken;
    for (int i = 0; i < 32; ++i) taken.push_back(pool.GetFromPool());
    EXPECT_EQ(pool.FreeCount(), 0);
    taken.push_back(pool.GetFromPool());
    EXPECT_EQ(pool.FreeCount(), 31) << "32 more on the 33rd request";
    EXPECT_EQ(pool.GrowCount(), 64) << "the next growth adds 64";
    pool.Push(taken[3]);
    pool.Push(taken[7]);
    // The pool works as a stack, so the layer returned last comes out first.
    EXPECT_EQ(pool.GetFromPool(), taken[7]);
    // Layer 3 is still in the pool and layer 7 was just handed out again. Skipping both here and
    // returning 7 below puts each layer back exactly once; a double return would let the pool hand
    // out one layer twice.
    for (CLayer* l : taken)
        if (l != taken[7] && l != taken[3]) pool.Push(l);
    pool.Push(taken[7]);
    pool.Drain();
}

TEST_F(Layers, RunTimeLayerIdsPassTheFileWatermark) {
    // The counter is left far below the watermark, so the next id has to come from the watermark:
    // 1000 gives 1001.
    CLayerManager::m_CurrentLayerID = 5;
    CLayerManager::SetLayerIndexWatermark(1000);
    EXPECT_EQ(CLayerManager::AddLayer(&R(), 0, "a")->m_id, 1001);
    EXPECT_EQ(CLayerManager::AddLayer(&R(), 0, "b")->m_id, 1002);
    // Element ids have no such jump in this test; the next one is the present counter, which then
    // goes up by one.
    const int32_t e = CLayerManager::m_CurrentElementID;
    EXPECT_EQ(Sprite(CLayerManager::GetNthLayerInRoom(&R(), 0))->m_id, e);
    EXPECT_EQ(CLayerManager::m_CurrentElementID, e + 1);
}

TEST_F(Layers, RoomMapsDoubleOnTheSixthEntry) {
    CHashMap<int, CLayer*, 3> map;
    // Null values are stored like any other, so the capacity depends only on the number of keys.
    for (int i = 0; i < 5; ++i) map.Insert(i, nullptr);
    EXPECT_EQ(map.GetCapacity(), 8);
    map.Insert(5, nullptr);
    EXPECT_EQ(map.GetCapacity(), 16);
}

// ---------------------------------------------------------------------------
// Layer order, depth changes, merging
// ---------------------------------------------------------------------------

TEST_F(Layers, InsertionKeepsUILayersFirstAndEqualDepthsInInsertionOrder) {
    struct Case {
        std::vector<int32_t> depths;
        int32_t added;
        int position;  // of the added layer
    };
    // A second layer of depth 100 goes behind the first, to position 2; -5 goes to the front, 500
    // to the end at position 3, and an empty room gives position 0.
    const Case cases[] = {{{0, 100, 200}, 100, 2}, {{0, 100, 200}, -5, 0}, {{0, 100, 200}, 500, 3}, {{}, 7, 0}};
    for (const Case& c : cases) {
        // Each row starts from an empty room; the previous one is destroyed with its layers.
        m_room = std::make_unique<rooms::CRoom>();
        for (int32_t d : c.depths) CLayerManager::AddLayer(&R(), d, nullptr);
        CLayer* added = CLayerManager::AddLayer(&R(), c.added, "new");
        EXPECT_EQ(CLayerManager::GetNthLayerInRoom(&R(), c.position), added) << c.added;
        EXPECT_TRUE(IsLayerListInOrder(&R()));
    }
    // UI layers form a group ahead of the room layers, and depth sorts only inside a group.
    CLayer* ui = CLayerManager::AddLayer(&R(), 1000, "ui", kPassUIGui);
    CLayer* back = CLayerManager::AddLayer(&R(), -100, "back");
    EXPECT_EQ(List().front(), ui) << "a UI layer of depth 1000 sits before a room layer of depth -100";
    EXPECT_EQ(List()[1], back);
    EXPECT_EQ(CLayerManager::GetLayerWithDepth(&R(), 7, false), nullptr) << "the walk stops at the deeper UI layer";
}

// The direction of the move decides where the layer lands among equals, and the pass group limits
// how far it can go.
TEST_F(Layers, ChangingDepthReSortsWithinThePassGroup) {
    struct Case {
        int32_t moved, to;
        std::vector<int32_t> order;  // depths of the original layers after the move ("to" for the moved one)
        int position;
    };
    // Moving from 300 to 100 goes forward and stops in front of the layer already at 100, at
    // position 1. Moving from 0 to 200 goes back and stops behind the one already at 200, at
    // position 2.
    const Case cases[] = {{300, 100, {0, 100, 100, 200}, 1}, {0, 200, {100, 200, 200, 300}, 2}};
    for (const Case& c : cases) {
        m_room = std::make_unique<rooms::CRoom>();
        CLayer* moved = nullptr;
        for (int32_t d : {0, 100, 200, 300}) {
            CLayer* l = CLayerManager::AddLayer(&R(), d, nullptr);
            if (d == c.moved) moved = l;
        }
        // Merging is asked for, but these layers are not dynamic, so four layers remain, two of
        // them with equal depth.
        CLayerManager::ChangeLayerDepth(&R(), moved->m_id, c.to, true);
        EXPECT_EQ(Depths(), c.order);
        EXPECT_EQ(List()[size_t(c.position)], moved) << c.moved << " to " << c.to;
    }
    // Even 100000, far beyond the room layers, leaves it in front of them.
    CLayer* ui = CLayerManager::AddLayer(&R(), 500, "ui", kPassUIView);
    CLayerManager::ChangeLayerDepth(&R(), ui, 100000, false);
    EXPECT_EQ(List().front(), ui) << "a UI layer never goes behind a room layer";
}

// Both layers hold an instance and a sprite, so the merge has to join two kinds of elements and
// keep each kind together.
TEST_F(Layers, MergingDynamicLayersSplicesTheirRuns) {
    CInstance* a = Add(10);
    CLayer* l = CLayerManager::GetLayerFromID(&R(), a->m_nLayerID);
    CLayerSpriteElement* x = Sprite(l);
    CInstance* b = Add(20);
    CLayer* t = CLayerManager::GetLayerFromID(&R(), b->m_nLayerID);
    CLayerSpriteElement* y = Sprite(t);
    // Merging needs both layers to be dynamic; a layer made by name would merely be moved.
    ASSERT_TRUE(l->m_dynamic && t->m_dynamic);
    CLayerManager::ChangeLayerDepth(&R(), l, 20, true);
    // The result is grouped by kind: the instances a and b, then the sprites x and y, with the
    // moved layer's element first in each group.
    EXPECT_EQ(Elements(t), (std::vector<CLayerElementBase*>{ElementOf(a), ElementOf(b), x, y}));
    EXPECT_EQ(R().m_Layers.m_Layers.m_Count, 1) << "the moved layer went back to the pool";
    // The instance stores its layer by id, so the merge has to rewrite it; the old id no longer
    // names a layer.
    EXPECT_EQ(a->m_nLayerID, t->m_id);
    // Without merging the layer is only re-sorted.
    CLayer* m = CLayerManager::AddDynamicLayer(&R(), 5);
    Sprite(m);
    CLayerManager::ChangeLayerDepth(&R(), m, 20, false);
    EXPECT_EQ(List(), (std::vector<CLayer*>{t, m}));
}

// ---------------------------------------------------------------------------
// Elements
// ---------------------------------------------------------------------------

TEST_F(Layers, ElementLookupsAndAddingAtADepth) {
    CLayer* l = CLayerManager::AddLayer(&R(), 0, "Main");
    CLayerSpriteElement* s1 = Sprite(l, "first");
    CLayerSpriteElement* s2 = Sprite(l, "second");
    EXPECT_EQ(Elements(l), (std::vector<CLayerElementBase*>{s2, s1})) << "newest first";
    EXPECT_EQ(CLayerManager::GetFirstElementOfType(l, eLayerElementType_Sprite), s1) << "nearest the end";
    CLayer* found = nullptr;
    // Names are compared without regard to case, and the layer that holds the element comes back
    // through the last argument.
    EXPECT_EQ(CLayerManager::GetElementFromName(&R(), "FIRST", &found), s1);
    EXPECT_EQ(found, l);
    EXPECT_EQ(CLayerManager::GetElementFromID(&R(), s2->m_id), s2);
    EXPECT_EQ(CLayerManager::GetLayerFromName(&R(), "main"), l);

    CLayerTileElement* tile = CLayerManager::GetNewTileElement();
    // With the last argument false, no layer is created for a missing depth and the element stays
    // unattached, which is why the same tile can be passed again below.
    EXPECT_EQ(CLayerManager::AddNewElementAtDepth(&R(), 7, tile, false, false), -1);
    EXPECT_EQ(R().m_Layers.m_Layers.m_Count, 1) << "nothing added";
    EXPECT_GE(CLayerManager::AddNewElementAtDepth(&R(), 7, tile, false, true), 0);
    EXPECT_TRUE(CLayerManager::GetLayerWithDepth(&R(), 7, true) != nullptr);
}

// Marking only sets a bit and queues the element, so code that is walking the layer can finish;
// the unlinking happens in ProcessDeletedElements().
TEST_F(Layers, QueuedRemovalWaitsForTheSafePointAndTakesEmptyDynamicLayers) {
    CLayer* d = CLayerManager::AddDynamicLayer(&R(), 3);
    CLayerSpriteElement* s = Sprite(d);
    CLayerManager::MarkElementForRemoval(s);
    EXPECT_EQ(s->m_pLayer, d) << "still on its layer";
    // The mark shares m_type with the element's type, so a comparison with a type must mask this
    // bit out first.
    EXPECT_TRUE(s->m_type & kElementMarkedForRemoval);
    CLayerManager::ProcessDeletedElements(&R());
    // The layer was dynamic and its only element has gone, so the layer was removed with it.
    EXPECT_EQ(R().m_Layers.m_Layers.m_Count, 0);
    EXPECT_TRUE(g_LayerElementDeletedList.empty());
}

TEST_F(Layers, RemovingALayerDestroysItsInstances) {
    // These tests run without the program's start-up: the game library's
    // destroy is connected here as start-up connects it, and taken off after.
    rooms::g_pInstanceDestroy = [](int32_t id) { DoInstanceDestroy(nullptr, nullptr, id, true, false); };
    CLayer* l = CLayerManager::AddLayer(&R(), 0, nullptr);
    CInstance* a = R().AddInstance(0, 0, l, m_object);
    CInstance* b = R().AddInstance(0, 0, l, m_object);
    CLayerManager::RemoveLayer(&R(), l->m_id);
    rooms::g_pInstanceDestroy = nullptr;
    // The flags are combined with a bitwise and, so the test passes only if both instances are
    // marked.
    EXPECT_TRUE((a->m_Instflags & b->m_Instflags) & INSTANCE_FLAG_MARKED);
    // The instances outlive their layer: they are marked and detached, but stay on the active list
    // until RemoveMarked() deletes them.
    EXPECT_EQ(a->m_nLayerID, -1);
    EXPECT_EQ(R().m_Layers.m_Layers.m_Count, 0);
    R().RemoveMarked(false);
    EXPECT_EQ(R().m_Active.m_Count, 0);
}

// ---------------------------------------------------------------------------
// Instances on layers
// ---------------------------------------------------------------------------

TEST_F(Layers, DepthChangesMoveTheLayerOrTheInstance) {
    struct Case {
        float to;
        bool onFileLayer;
        int32_t layerDepth;  // of the instance's layer afterwards
        int layers;          // in the room afterwards
    };
    // The first two rows move the single layer from 100 and keep the count at 1. The third cuts
    // -19.5 down to -19, towards zero. The last leaves the file layer at 0 and adds a layer at 5,
    // which makes 2.
    const Case cases[] = {{110, false, 110, 1}, {130, false, 130, 1}, {-19.5f, false, -19, 1}, {5, true, 5, 2}};
    for (const Case& c : cases) {
        m_room = std::make_unique<rooms::CRoom>();
        CInstance* inst;
        const float from = c.to == -19.5f ? 0 : c.onFileLayer ? 0 : 100;
        if (c.onFileLayer)
            inst = R().AddInstance(0, 0, CLayerManager::AddLayer(&R(), 0, "file"), m_object);
        else
            inst = Add(from);
        // The depth is written first and ChangeInstanceDepth() takes the target from it.
        inst->i_depth = c.to;
        CLayerManager::ChangeInstanceDepth(&R(), inst);
        CLayer* now = CLayerManager::GetLayerFromID(&R(), inst->m_nLayerID);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->m_depth, c.layerDepth) << c.to;
        EXPECT_TRUE(now->m_dynamic);
        EXPECT_EQ(R().m_Layers.m_Layers.m_Count, c.layers) << c.to;
        // Checked in each row, because the next row replaces the room.
        EXPECT_EQ(CheckRoom(R()), "") << c.to;
    }
    // From a UI layer to the dynamic room layer at the new depth.
    CInstance* ui = R().AddInstance(0, 0, CLayerManager::AddLayer(&R(), 0, "ui", kPassUIGui), m_object);
    EXPECT_TRUE(ui->m_Instflags & INSTANCE_FLAG_UI_LAYER_GUI);
    ui->i_depth = 40;
    CLayerManager::ChangeInstanceDepth(&R(), ui);
    EXPECT_FALSE(CLayerManager::GetLayerFromID(&R(), ui->m_nLayerID)->IsGuiLayer());
    // Leaving the UI layer has to clear the flags that entering it set; left behind, they would
    // still count the instance as part of the UI.
    EXPECT_FALSE(ui->m_Instflags & (INSTANCE_FLAG_UI_LAYER | INSTANCE_FLAG_UI_LAYER_GUI));
}

TEST_F(Layers, AddingTwiceOrRemovingFromAnotherLayerChangesNothing) {
    CLayer* a = CLayerManager::AddLayer(&R(), 0, "a");
    CLayer* b = CLayerManager::AddLayer(&R(), 1, "b");
    CInstance* inst = R().AddInstance(0, 0, a, m_object);
    // An instance belongs to one layer at a time. It is already on a, so this call is ignored
    // instead of moving it.
    CLayerManager::AddInstanceToLayer(&R(), b, inst);
    EXPECT_EQ(inst->m_nLayerID, a->m_id);
    EXPECT_EQ(b->m_elements.m_Count, 0);
    // A removal that names the wrong layer is ignored as well; a keeps its element.
    CLayerManager::RemoveInstanceFromLayer(&R(), b, inst);
    EXPECT_EQ(inst->m_nLayerID, a->m_id);
    EXPECT_EQ(a->m_elements.m_Count, 1);
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(&R(), 999999), -1);
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(&R(), inst->i_id), a->m_id);
}

TEST_F(Layers, DeactivatedInstancesGoToTheEndOfTheirLayer) {
    CLayer* l = CLayerManager::AddLayer(&R(), 0, nullptr);
    CInstance* a = R().AddInstance(0, 0, l, m_object);
    CLayerSpriteElement* s = Sprite(l);
    CInstance* b = R().AddInstance(0, 0, l, m_object);
    rooms::Run_Room = m_room.get();
    a->Deactivate();
    // Deactivate() records the wish, and the move from the active to the deactivated list happens
    // here.
    R().UpdateActive();
    EXPECT_EQ(Elements(l), (std::vector<CLayerElementBase*>{ElementOf(b), s, ElementOf(a)}));
    EXPECT_EQ(R().m_Deactive.m_Count, 1);
    EXPECT_EQ(CheckRoom(R()), "");
    a->Activate();
    R().UpdateActive();
    // On waking, a goes to the front and so ends up before b, not back at its old place.
    EXPECT_EQ(Elements(l).front(), ElementOf(a));
    EXPECT_EQ(R().m_Active.m_Count, 2);
}

// ---------------------------------------------------------------------------
// The live room's instances
// ---------------------------------------------------------------------------

TEST_F(Layers, NewInstancesTakeTheNextIds) {
    for (int i = 0; i < 3; ++i) {
        CInstance* inst = R().AddInstance(0, 0, m_object);
        EXPECT_EQ(inst->i_id, 100001 + i);
        EXPECT_FALSE(inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) << "entered the collision upkeep";
    }
    EXPECT_EQ(Room_Get_maxid(), 100003);
    // Without a layer no instance is created; the null is cast to pick the overload that takes a
    // layer.
    EXPECT_EQ(R().AddInstance(0, 0, static_cast<CLayer*>(nullptr), m_object), nullptr);
}

// Tree 1 serves as the witness: these instances only ever use tree 0, so tree 1 exists afterwards
// only if the trees were dropped and rebuilt as a set.
TEST_F(Layers, ManyRemovalsRebuildTheCollisionTrees) {
    gamedata::Object_Data(m_object)->m_Flags |= gamedata::OBJECT_FLAG_COLLISION;  // tracked
    // The two sides of the limit: 250 removals leave the trees one entry at a time, while with 251
    // it is cheaper to rebuild once.
    for (int n : {250, 251}) {
        DeleteCollisionTrees();
        // Destroying only marks the instance here; it stays on the active list until
        // RemoveMarked().
        for (int i = 0; i < n; ++i) Command_Destroy(R().AddInstance(0, 0, m_object));
        EXPECT_EQ(g_collision_trees[1], nullptr);
        R().RemoveMarked(false);
        EXPECT_EQ(R().m_Active.m_Count, 0);
        EXPECT_EQ(GetCollisionTreeForDomain(0)->Size(), 0) << n;
        EXPECT_EQ(g_collision_trees[1] != nullptr, n == 251) << "dropped and rebuilt: " << n;
        EXPECT_EQ(CInstance::ms_markedCount, 0);
    }
}

// A destruction in a rollback game can still be undone until its frame is confirmed, so the
// instance is kept in the meantime.
TEST_F(Layers, PendingRollbackRemovalsWaitForTheConfirmedFrame) {
    CInstance* inst = R().AddInstance(0, 0, m_object);
    inst->m_Instflags |= INSTANCE_FLAG_ROLLBACK_DESTROY;
    inst->i_destroyFrame = 10;
    // Set by hand to agree with the one pending instance; the removal below has to bring it back
    // to 0.
    CInstance::ms_provisionallyDeadCount = 1;
    g_RollbackConfirmedFrame = 10;
    R().RemoveMarked(false);
    // The confirmed frame must be past the destroy frame: 10 against 10 still waits, 11 against 10
    // removes.
    EXPECT_EQ(R().m_Active.m_Count, 1) << "still pending";
    g_RollbackConfirmedFrame = 11;
    R().RemoveMarked(false);
    EXPECT_EQ(R().m_Active.m_Count, 0);
    EXPECT_EQ(CInstance::ms_provisionallyDeadCount, 0);
    g_RollbackConfirmedFrame = 0;
}

TEST_F(Layers, ClearingSparesUIInstancesAndEmptiesTheChangeQueues) {
    CInstance* ui = R().AddInstance(0, 0, CLayerManager::AddLayer(&R(), 0, "ui", kPassUIView), m_object);
    CInstance* plain = R().AddInstance(0, 0, m_object);
    // The same instance stands in the queue twice, so the clearing has to drop all its entries and
    // not just the first, or a pointer to a deleted instance would remain.
    g_InstanceChangeDepth = {plain, ui, plain};
    g_InstanceChangeArray = {plain};
    R().ClearInstances(true);
    EXPECT_EQ(R().m_Active.m_Count, 1);
    EXPECT_EQ(R().m_Active.m_pFirst, ui);
    EXPECT_EQ(g_InstanceChangeDepth, std::vector<CInstance*>{ui});
    EXPECT_TRUE(g_InstanceChangeArray.empty());
    // The queue is global and still names an instance that goes with the room.
    g_InstanceChangeDepth.clear();
}

// Cleaning a room's layers detaches every instance, returns the instance
// elements to their pool in list order and leaves empty maps, alike when the
// room layers hold only instances (the maps then go whole) and when another
// element is among them (each element leaves the maps one by one).
TEST_F(Layers, CleaningLayersDetachesInstancesAndReturnsTheElementsInOrder) {
    std::vector<CLayerElementBase*> returned[2];
    for (bool withSprite : {false, true}) {
        m_room = std::make_unique<rooms::CRoom>();
        CLayer* near = CLayerManager::AddLayer(&R(), 10, "near");
        CLayer* far = CLayerManager::AddLayer(&R(), 20, "far");
        std::vector<CInstance*> insts;
        // The mixed order shows that the elements go back layer by layer and not in the order the
        // instances were created.
        for (CLayer* layer : {far, near, far, near, near}) insts.push_back(R().AddInstance(0, 0, layer, m_object));
        // One element is still waiting for removal when the layers are cleaned, so the cleaning
        // has to take it off the queue as well; otherwise the queue would point at an element that
        // is already in the pool.
        CLayerManager::MarkElementForRemoval(ElementOf(insts[1]));
        if (withSprite) Sprite(far);
        // Written down before the cleaning, from the near layer to the far one and from front to
        // back in each. The removal bit is masked out so the marked element is included.
        std::vector<CLayerElementBase*> expected;
        for (CLayer* layer : {near, far})
            for (CLayerElementBase* e : Elements(layer))
                if ((e->m_type & ~kElementMarkedForRemoval) == eLayerElementType_Instance) expected.push_back(e);
        CLayerManager::CleanRoomLayers(&R());
        for (CInstance* inst : insts) {
            EXPECT_EQ(inst->m_nLayerID, -1) << withSprite;
            EXPECT_EQ(inst->m_Instflags & (INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_UI_LAYER), 0u) << withSprite;
        }
        EXPECT_EQ(R().m_Layers.m_Layers.m_Count, 0) << withSprite;
        EXPECT_EQ(R().m_Layers.m_ElementLookup->GetCount(), 0) << withSprite;
        EXPECT_EQ(R().m_Layers.m_InstanceElementLookup->GetCount(), 0) << withSprite;
        EXPECT_TRUE(g_LayerElementDeletedList.empty()) << withSprite;
        const std::vector<CLayerInstanceElement*>& pool = CLayerManager::m_InstanceElementPool.m_free;
        ASSERT_GE(pool.size(), expected.size());
        // The pool hands out from its end, so the elements just returned are the last entries, in
        // the order they came back.
        returned[withSprite].assign(pool.end() - std::ptrdiff_t(expected.size()), pool.end());
        EXPECT_EQ(returned[withSprite], expected) << withSprite;
        for (CLayerElementBase* e : returned[withSprite]) {
            // The removal bit has to be gone, or the next user of the element would receive one
            // already marked.
            EXPECT_EQ(e->m_type, eLayerElementType_Instance) << withSprite;
            EXPECT_EQ(static_cast<CLayerInstanceElement*>(e)->m_pInstance, nullptr) << withSprite;
        }
        // The instances are no longer on a layer and are deleted here, before the next pass
        // replaces the room.
        R().ClearInstances(false);
    }
}

TEST_F(Layers, StoredRecordsAddedByScriptTruncateAndRunNoCode) {
    // The room needs a storage of its own before records can be added to it.
    R().CreateWADStorage();
    const int32_t id = R().AddInstanceToStorage(10.9f, -3.7f, m_object);
    EXPECT_EQ(id, 100001);
    ASSERT_EQ(R().StoredCount(), 1u);
    const SStoredInstance& r = *R().Stored(0);
    // Conversion to whole numbers cuts towards zero: 10.9 becomes 10 and -3.7 becomes -3, not -4.
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, -3);
    EXPECT_EQ(r.colour, 0xFFFFFFFFu);
    EXPECT_EQ(r.creationCode, -1) << "not code entry 0";
    EXPECT_EQ(r.preCreateCode, -1);
    R().AddInstanceToStorage(1, 2, m_object);
    EXPECT_EQ(R().StoredCount(), 2u);
    // A room filled from it creates the instances without code.
    rooms::CRoom live;
    // Filling a live room from the stored records creates real instances, and a code index of -1
    // must turn into a null code pointer.
    live.Assign(m_room.get(), false, true);
    ASSERT_EQ(live.m_Active.m_Count, 2);
    EXPECT_EQ(live.m_Active.m_pFirst->m_pCreationCode, nullptr);
    EXPECT_EQ(live.m_Active.m_pFirst->m_pPreCreationCode, nullptr);
    EXPECT_EQ(CheckRoom(live), "");
}

TEST_F(Layers, LayerUpdateScrollsAndAnimates) {
    CSprite& sprite = testsprites::Add();
    sprite.m_numFrames = 4;
    const int four = sprite.m_index;
    CLayer* l = CLayerManager::AddLayer(&R(), 0, nullptr);
    l->m_hspeed = 2;
    CLayerBackgroundElement* bg = CLayerManager::GetNewBackgroundElement();
    bg->m_pBackground = new CBackKV2();
    bg->m_pBackground->index = four;
    bg->m_pBackground->imageSpeed = 15;
    bg->m_pBackground->imageIndex = 3.75f;
    CLayerManager::AddNewElement(&R(), l, bg, true);
    // A fixed step at 60 frames per second makes each update advance by 1/60 of a second, whatever
    // the real time spent.
    g_GameTimer.SetFixedStep(true);
    g_GameTimer.SetFrameRate(60);
    R().UpdateLayers();
    EXPECT_FLOAT_EQ(bg->m_pBackground->imageIndex, 0.0f) << "3.75 + 15/60 wraps to 0";
    EXPECT_FLOAT_EQ(l->m_xoffset, 2.0f);
    // A deactivated instance element at the front stops the layer's animation.
    CInstance* inst = R().AddInstance(0, 0, l, m_object);
    // Only the flag is set. Going through Deactivate() would move the element to the end of the
    // layer, and the case needs it at the front.
    inst->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    R().UpdateLayers();
    EXPECT_FLOAT_EQ(bg->m_pBackground->imageIndex, 0.0f);
    // Scrolling is not affected: the offset goes from 2 to 4 while the animation stands still.
    EXPECT_FLOAT_EQ(l->m_xoffset, 4.0f);
    // The instance is still on the active list, so the flag is taken back before TearDown() checks
    // the room.
    inst->m_Instflags &= ~INSTANCE_FLAG_DEACTIVATED;
    testsprites::Clear();
}

// The update skips a layer of instances only; a sprite keeps animating
// among instances wherever it is moved or merged, and its layer counts no
// other element once it is gone.
TEST_F(Layers, LayerUpdateFollowsElementsAmongInstances) {
    g_GameTimer.SetFixedStep(true);
    g_GameTimer.SetFrameRate(60);
    CLayer* a = CLayerManager::AddLayer(&R(), 10, nullptr);
    CLayer* b = CLayerManager::AddLayer(&R(), 20, nullptr);
    // Marked dynamic by hand, so that the depth change further down can merge them.
    a->m_dynamic = b->m_dynamic = true;
    R().AddInstance(0, 0, a, m_object);
    R().AddInstance(0, 0, b, m_object);
    CSprite& tenFrames = testsprites::Add();  // one frame per game frame
    // With ten frames the three updates below count 1, 2 and 3 without wrapping, so each value
    // shows whether that update reached the sprite.
    tenFrames.m_numFrames = 10;
    CLayerSpriteElement* s = Sprite(a);
    s->m_spriteIndex = tenFrames.m_index;
    s->m_imageSpeed = 1;
    s->m_imageIndex = 0;
    R().UpdateLayers();
    EXPECT_FLOAT_EQ(s->m_imageIndex, 1.0f);
    // Moving must carry the tally of non-instance elements over to b; if b still counted as
    // holding only instances, the next update would pass over the sprite.
    CLayerManager::MoveElement(&R(), s, b);
    R().UpdateLayers();
    EXPECT_FLOAT_EQ(s->m_imageIndex, 2.0f) << "moved among b's instances";
    CLayerManager::ChangeLayerDepth(&R(), b, 10, true);
    // Read back from the sprite, since one of the two layers has returned to the pool and the test
    // need not know which.
    CLayer* merged = s->m_pLayer;
    ASSERT_NE(merged, nullptr);
    R().UpdateLayers();
    EXPECT_FLOAT_EQ(s->m_imageIndex, 3.0f) << "merged";
    CLayerManager::MarkElementForRemoval(s);
    CLayerManager::ProcessDeletedElements(&R());
    // The tally covers the elements that are not instances and m_Count covers all, so the two
    // instances remain in the second and the first is back to 0.
    EXPECT_EQ(merged->m_elements.m_Tally, 0);
    EXPECT_EQ(merged->m_elements.m_Count, 2);
    testsprites::Clear();
}

// ---------------------------------------------------------------------------
// Building from layer records, copies, UI layers across rooms
// ---------------------------------------------------------------------------

TEST_F(Layers, EffectPropertiesBecomeParameters) {
    static const char kA[] = "a", kB[] = "b", kC[] = "c", kD[] = "d";
    struct Case {
        std::vector<SFileEffectProperty> props;
        std::vector<std::pair<std::string, std::vector<float>>> params;  // reals only
        std::vector<std::string> texts;                                  // names of text parameters
    };
    // A type 1 value gives four numbers from 0 to 1, one for each pair of hex digits: #FF0000FF
    // becomes 1, 0, 0, 1. Repeating a name collects the values under one parameter, so "1" and "2"
    // become a = {1, 2}. Of the type 2 values, "noise.png" adds no parameter here, while "hello"
    // becomes a text.
    const Case cases[] = {
        {{{1, kA, "#FF0000FF"}, {0, kB, "0.5"}, {2, kC, "noise.png"}}, {{"a", {1, 0, 0, 1}}, {"b", {0.5f}}}, {}},
        {{{0, kA, "1"}, {0, kA, "2"}}, {{"a", {1, 2}}}, {}},
        {{{1, kA, "FF0000FF"}}, {{"a", {0, 0, 0, 0}}}, {}},  // no "#": zeros
        {{{7, kA, "1"}, {0, kB, "3"}}, {{"b", {3}}}, {}},    // unknown type skipped
        {{{2, kD, "hello"}}, {}, {"d"}},
    };
    for (const Case& c : cases) {
        SRoomLayers part;
        SFileLayer l;
        l.type = eLayerPlain;
        l.effectType = "fx";
        l.properties = c.props;
        part.layers.push_back(l);
        m_room = std::make_unique<rooms::CRoom>();
        CLayerManager::BuildRoomLayers(&R(), &part);
        const CLayerEffectInfo* fx = R().m_Layers.m_Layers.m_pFirst->m_pEffectInfo;
        ASSERT_NE(fx, nullptr);
        EXPECT_TRUE(fx->m_bSingleLayerOnly);
        // The total has to match exactly, so a property that should be skipped cannot slip in as
        // an extra parameter.
        ASSERT_EQ(size_t(fx->m_numParams), c.params.size() + c.texts.size());
        for (size_t i = 0; i < c.params.size(); ++i) {
            const CLayerEffectInfo::SParam& p = fx->m_pParams[i];
            EXPECT_EQ(p.m_pName, c.params[i].first);
            EXPECT_EQ(p.m_type, 1);
            // The parameter type says how to read the untyped values: type 1 is an array of
            // floats, type 4 an array of text pointers.
            const auto* v = static_cast<const float*>(p.m_pValues);
            EXPECT_EQ(std::vector<float>(v, v + p.m_count), c.params[i].second) << c.params[i].first;
        }
        for (size_t i = 0; i < c.texts.size(); ++i) {
            const CLayerEffectInfo::SParam& p = fx->m_pParams[c.params.size() + i];
            EXPECT_EQ(p.m_type, 4);
            EXPECT_STREQ(static_cast<char**>(p.m_pValues)[0], "hello");
            // A deep copy owns new texts with equal contents.
            CLayerEffectInfo copy(*fx);
            // Sharing the pointer would leave both objects owning the same text.
            EXPECT_NE(static_cast<char**>(copy.m_pParams[i].m_pValues)[0], static_cast<char**>(p.m_pValues)[0]);
            EXPECT_STREQ(static_cast<char**>(copy.m_pParams[i].m_pValues)[0], "hello");
        }
    }
    CLayerEffectInfo empty;
    empty.m_pParams = new CLayerEffectInfo::SParam[0];
    CLayerEffectInfo copy(empty);
    EXPECT_NE(copy.m_pParams, nullptr) << "no parameters: an empty array, not null";
}

// Each record is added at the front of its layer, which turns the file's order round in the list
// while the element ids still rise in file order.
TEST_F(Layers, LayerRecordsBuildElementsInReverseAndRaiseTheWatermark) {
    SRoomLayers part;
    SFileLayer inst;
    inst.id = 5000;
    inst.type = eLayerInstances;
    inst.instances = {100001, 100002, 100003};
    SFileLayer assets;
    assets.id = 12;
    assets.type = eLayerAssets;
    assets.tiles.push_back(SFileTile{});
    assets.texts.push_back(SFileText{});
    SFileLayer map;
    map.id = 13;
    map.type = eLayerTileMap;
    map.tileSet = -1;
    part.layers = {inst, assets, map};
    // Lowered first, so the 5000 expected at the end can only come from the records; it is the
    // largest of the ids 5000, 12 and 13.
    CLayerManager::SetLayerIndexWatermark(0);
    CLayerManager::BuildRoomLayers(&R(), &part);
    CLayer* l = CLayerManager::GetLayerFromID(&R(), 5000);
    std::vector<int32_t> ids;
    for (CLayerElementBase* e : Elements(l)) ids.push_back(static_cast<CLayerInstanceElement*>(e)->m_instanceID);
    EXPECT_EQ(ids, (std::vector<int32_t>{100003, 100002, 100001}));
    EXPECT_LT(Elements(l).back()->m_id, Elements(l).front()->m_id) << "100001 has the smallest element id";
    std::vector<CLayerElementBase*> a = Elements(CLayerManager::GetLayerFromID(&R(), 12));
    ASSERT_EQ(a.size(), 2u);
    // The tile is built first and the text after it, so the text stands in front.
    EXPECT_EQ(a.front()->m_type, eLayerElementType_Text);
    EXPECT_EQ(a.back()->m_type, eLayerElementType_Tile);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&R(), 13)->m_elements.m_Count, 0) << "negative tile set: no map";
    EXPECT_EQ(CLayerManager::m_LayerIDWatermark, 5000);
    EXPECT_GT(CLayerManager::AddLayer(&R(), 0, nullptr)->m_id, 5000);
}

// Copying adds at the front too, so a template that stands as 3, 2, 1 comes out as 1, 2, 3.
TEST_F(Layers, CopiesReverseTemplateOrderAndMakeTheScriptInstanceWhenNeeded) {
    CLayer* t = CLayerManager::AddLayer(&R(), 0, "t");
    for (int32_t id : {1, 2, 3}) {
        CLayerInstanceElement* e = CLayerManager::GetNewInstanceElement();
        e->m_instanceID = id;
        CLayerManager::AddNewElement(&R(), t, e, false);
    }
    // Has no background record to copy, so the live layer must come out without an element for it.
    CLayerManager::AddNewElement(&R(), t, CLayerManager::GetNewBackgroundElement(), false);  // no record
    // Released first, so that a later non-null pointer proves the copy made a new one.
    CLayerManager::ReleaseScriptInstance();
    rooms::CRoom live;
    CLayerManager::DuplicateRoomLayers(&live, m_room.get());
    EXPECT_EQ(CLayerManager::m_pScriptInstance, nullptr) << "both scripts -1";
    CLayer* c = live.m_Layers.m_Layers.m_pFirst;
    std::vector<int32_t> ids;
    for (CLayerElementBase* e : Elements(c)) ids.push_back(static_cast<CLayerInstanceElement*>(e)->m_instanceID);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3})) << "template 3, 2, 1; no background without a record";
    EXPECT_EQ(CheckRoom(live), "");
    // Script index 0 is a real script and only -1 means none, so a test for non-zero would miss
    // this case.
    t->SetEndScript(RealRValue(0));
    CLayerManager::DuplicateRoomLayers(&live, m_room.get());
    ASSERT_NE(CLayerManager::m_pScriptInstance, nullptr) << "end script 0";
    EXPECT_TRUE(g_pGCObjectContainer->Contains(CLayerManager::m_pScriptInstance)) << "kept from the collector";
    CLayerManager::ReleaseScriptInstance();
}

// A layer is not an object the collector knows. When its effect is a script object, the proxy
// stands in for the layer so that the collector can reach the effect.
TEST_F(Layers, EffectsOfScriptObjectsGetACollectorProxy) {
    CLayer* l = CLayerManager::AddLayer(&R(), 0, nullptr);
    // A number refers to nothing the collector manages, so no proxy is needed.
    l->SetEffect(RealRValue(3));
    EXPECT_EQ(l->m_pGCProxy, nullptr);
    RValue fx;
    fx.kind = VALUE_OBJECT;
    fx.flags = 0;
    fx.pObj = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    l->SetEffect(fx);
    ASSERT_NE(l->m_pGCProxy, nullptr);
    EXPECT_TRUE(g_pGCObjectContainer->Contains(l->m_pGCProxy)) << "a collector root";
    // Kept separately, because the layer goes back to the pool below and must not be read
    // afterwards.
    Layer_GCProxy* proxy = l->m_pGCProxy;
    CLayerManager::RemoveLayer(&R(), l->m_id);
    EXPECT_EQ(proxy->m_pLayer, nullptr) << "detached with its layer";
    // No longer a root, so the collector is free to take the proxy and the effect.
    EXPECT_FALSE(g_pGCObjectContainer->Contains(proxy));
}

TEST_F(Layers, UILayersCrossRoomsInReverse) {
    CLayer* u1 = CLayerManager::AddLayer(&R(), 10, "u1", kPassUIView);
    CLayer* u2 = CLayerManager::AddLayer(&R(), 10, "u2", kPassUIView);
    CInstance* inst = R().AddInstance(0, 0, u1, m_object);
    CLayerManager::AddLayer(&R(), 0, "room");
    // Lifts the UI layers out of the room and holds them aside; only the layer named "room" stays.
    CLayerManager::TransitionUILayers(&R());
    EXPECT_EQ(R().m_Layers.m_Layers.m_Count, 1);
    rooms::CRoom next;
    CLayerManager::AddLayer(&next, -50, "deep");
    CLayerManager::RestoreUILayers(&next);
    // u1 and u2 share a depth and stood in that order, so after the crossing u2 is first. Both
    // still stand before "deep", although its depth of -50 is smaller.
    EXPECT_EQ(next.m_Layers.m_Layers.m_pFirst, u2) << "equal depths come back reversed";
    EXPECT_EQ(next.m_Layers.m_Layers.m_pFirst->m_pNext, u1);
    CLayer* found = nullptr;
    // ElementOf() still reads the first room's map, while GetElementFromID() searches the next
    // room, so both have to lead to the same element.
    EXPECT_EQ(CLayerManager::GetElementFromID(&next, ElementOf(inst)->m_id, &found), ElementOf(inst));
    EXPECT_EQ(found, u1);
    // The instance stays with the first room's list; take the layer back.
    CLayerManager::TransitionUILayers(&next);
    CLayerManager::RestoreUILayers(&R());
}

TEST_F(Layers, NewInstancesInheritTheCollisionMarkOfAnAncestor) {
    struct Case {
        uint32_t parentFlags, childFlags, expected;
    };
    // Either bit on the parent gives the child 0x20, a parent without them gives nothing, and a
    // child that already has 0x08 is left as it is.
    const Case cases[] = {{0x08, 0, 0x20}, {0x20, 0, 0x20}, {0, 0, 0}, {0x08, 0x08, 0x08}};
    for (const Case& c : cases) {
        const int parent = testtables::AddObject("parent", -1);
        const int child = testtables::AddObject("child", parent);
        gamedata::Object_Data(parent)->m_Flags = c.parentFlags;
        gamedata::Object_Data(child)->m_Flags = c.childFlags;
        gamedata::Object_Data(child)->m_ParentIndex = parent;
        // The mark is written to the child object while its instance is being created, so the
        // flags are read only after this call.
        R().AddInstance(0, 0, child);
        EXPECT_EQ(gamedata::Object_Data(child)->m_Flags & 0x28, c.expected) << c.parentFlags;
    }
}

TEST_F(Layers, PreservedAndDeadInstancesLeaveTheRoomUnharmed) {
    CInstance* kept = R().AddInstance(0, 0, m_object);
    CObjectKV* object = kept->m_pObject;
    // The instance leaves the lists, the layer and the id map but is not deleted, so that it can
    // enter a room again.
    R().RemovePersistentInstance(kept, true);
    EXPECT_EQ(R().m_Active.m_Count, 0);
    EXPECT_EQ(kept->m_pObject, object) << "its object is kept";
    EXPECT_EQ(kept->m_nLayerID, -1);
    EXPECT_EQ(CInstance::Find(kept->i_id), nullptr);
    R().AddInstance(kept);
    EXPECT_EQ(R().m_Active.m_Count, 1);
    EXPECT_EQ(CheckRoom(R()), "");
    // Takes it off the active list only. Its layer element and its entry in the id map would still
    // point at it, so both are removed before the test deletes the instance.
    R().RemoveDeadInstance(kept);
    EXPECT_EQ(R().m_Active.m_Count, 0);
    CLayerManager::RemoveInstance(&R(), kept);
    kept->RemoveFromIDMap();
    delete kept;
}

TEST_F(Layers, TheTargetRoomOfLayerFunctions) {
    rooms::Run_Room = m_room.get();
    // -1 stands for the room that is running.
    CLayerManager::m_nTargetRoom = -1;
    EXPECT_EQ(GetTargetRoomObj(), m_room.get());
    rooms::CRoom persistent;
    persistent.m_persistent = true;
    // Slot 0 is null, so index 1 picks the persistent room.
    Run_Room_List = {nullptr, &persistent};
    CLayerManager::m_nTargetRoom = 1;
    EXPECT_EQ(GetTargetRoomObj(), &persistent);
    // Only a persistent room is used as a live target; the same index now falls through to the
    // current room.
    persistent.m_persistent = false;
    EXPECT_EQ(GetTargetRoomObj(), m_room.get()) << "no template either: the current room";
    // The list points at a local room, so it is emptied before that room is destroyed.
    Run_Room_List.clear();
    CLayerManager::m_nTargetRoom = -1;
}

TEST_F(Layers, AnInstanceDestroyedInTheStepItWasDeactivatedLeavesTheActiveList) {
    CInstance* a = R().AddInstance(0, 0, m_object);
    CInstance* b = R().AddInstance(0, 0, m_object);
    a->Deactivate();  // still on the active list until the lists are updated
    // Now both deactivated and marked, while still on the active list; the removal has to take it
    // off the list it is really on and not the one its flag suggests.
    Command_Destroy(a);
    R().RemoveMarked(false);
    EXPECT_EQ(R().m_Active.m_Count, 1);
    EXPECT_EQ(R().m_Active.m_pFirst, b);
    EXPECT_EQ(CheckRoom(R()), "");
    // This global queue may still name the instance that was just removed.
    g_InstanceActivateDeactive.clear();
}

TEST_F(Layers, OldTileMapsFillSlabsOf32AndCopyTheirBlock) {
    // One more than a slab holds, so the second slab has to be opened for a single tile.
    const int32_t n = 33;
    // The block starts with the count, padded to 8 bytes, then one 8-byte pointer for each tile,
    // then the 48-byte records: for 33 tiles the records begin at 8 + 264 = 272.
    const size_t head = 8 + 8 * size_t(n);
    auto* block = static_cast<uint8_t*>(KV_ALLOC(head + 48 * size_t(n)));
    std::memcpy(block, &n, 4);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* rec = block + head + 48 * size_t(i);
        SFileTile t{i, -i, 2, 0, 0, 16, 16, 7, 8, 1, 2, 0x80FF0000u};
        std::memcpy(rec, &t, 48);
        // The pointer table refers to records inside the same block, so a copy needs pointers of
        // its own.
        reinterpret_cast<uint8_t**>(block + 8)[i] = rec;
    }
    CLayer* l = CLayerManager::AddLayer(&R(), 0, nullptr);
    CLayerOldTilemapElement* e = CLayerManager::GetNewOldTilemapElement();
    e->m_pTiles = block;
    CLayerManager::AddNewElement(&R(), l, e, true);
    EXPECT_EQ(e->m_numTiles, 33);
    ASSERT_EQ(e->m_slabs.m_Count, 2);
    EXPECT_EQ(e->m_slabs.m_pFirst->m_used, 32);
    EXPECT_EQ(e->m_slabs.m_pLast->m_used, 1);
    // The 33rd tile, made with i = 32, hence x 32 and y -32.
    const STileRuntime& last = e->m_slabs.m_pLast->tiles[0];
    EXPECT_EQ(last.x, 32.0f);
    EXPECT_EQ(last.y, -32.0f);
    EXPECT_EQ(last.spare32, 8);
    // The colour 0x80FF0000 is split: the low 24 bits become the blend, and the top byte, 128,
    // becomes the alpha, 128 / 255 or about 0.502.
    EXPECT_EQ(last.blend, 0xFF0000u);
    EXPECT_NEAR(last.alpha, 128.0 / 255.0, 1e-6);
    EXPECT_EQ(last.visible, 1);
    // A live copy gets its own block and slabs.
    rooms::CRoom live;
    CLayerManager::DuplicateRoomLayers(&live, m_room.get());
    auto* c = static_cast<CLayerOldTilemapElement*>(live.m_Layers.m_Layers.m_pFirst->m_elements.m_pFirst);
    ASSERT_EQ(c->m_type, eLayerElementType_OldTilemap);
    EXPECT_NE(c->m_pTiles, block);
    // Compared from the records on; the pointer tables in front of them have to differ.
    EXPECT_EQ(std::memcmp(c->m_pTiles + head, block + head, 48 * size_t(n)), 0);
    EXPECT_EQ(c->m_slabs.m_Count, 2);
    EXPECT_TRUE(c->m_bRuntimeDataInitialised);
    EXPECT_EQ(CheckRoom(live), "");
    // Frees the run-time slabs only; the element itself stays on its layer.
    CLayerManager::CleanRoomLayerRuntimeData(&R());
    EXPECT_EQ(e->m_slabs.m_Count, 0) << "slabs back to the pool";
}

TEST_F(Layers, ManagedInstancesAreClearedAndPersistentOnesCleanedUp) {
    CInstance* managed = R().AddInstance(0, 0, m_object);
    // Given both flags to show that being persistent does not protect a managed instance from the
    // clearing.
    managed->m_Instflags |= INSTANCE_FLAG_MANAGED | INSTANCE_FLAG_PERSISTENT;
    CInstance* plain = R().AddInstance(0, 0, m_object);
    R().ClearManagedInstances();
    EXPECT_EQ(R().m_Active.m_Count, 1);
    EXPECT_EQ(R().m_Active.m_pFirst, plain);
    R().CleanPersistent();  // no handlers: nothing runs
    EXPECT_EQ(R().m_Active.m_Count, 1);
}

TEST_F(Layers, LinkingAnElementMovesTheInstanceOffItsOldLayer) {
    CLayer* a = CLayerManager::AddLayer(&R(), 0, "a");
    CLayer* b = CLayerManager::AddLayer(&R(), 5, "b");
    CInstance* inst = R().AddInstance(0, 0, a, m_object);
    CLayerElementBase* old = ElementOf(inst);
    // Noted now, because the old element goes back to the pool and must not be read later.
    const int32_t oldId = old->m_id;
    CLayerInstanceElement* e = CLayerManager::GetNewInstanceElement();
    // Only the id is filled in; adding the element looks the instance up, sets m_pInstance and
    // takes the instance off its former layer.
    e->m_instanceID = inst->i_id;
    CLayerManager::AddNewElement(&R(), b, e, true);
    EXPECT_EQ(inst->m_nLayerID, b->m_id);
    EXPECT_EQ(e->m_pInstance, inst);
    // Leaving the old element in place would give the instance two elements, one of them on a
    // layer it no longer names.
    EXPECT_EQ(a->m_elements.m_Count, 0);
    EXPECT_EQ(CLayerManager::GetElementFromID(&R(), oldId), nullptr) << "gone from the element map";
}
