// The instance record: defaults, the object link and its flags, object
// changes, activation, alarms, the id map, copying and destruction.
#include <cstdint>
#include <cstring>

#include "runtime/gfx/transforms.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "tests/support/instance_fixture.h"
#include "tests/support/loaded_game.h"

using insttest::Instances;
namespace gd = gamedata;

TEST_F(Instances, NewInstanceDefaults) {
    const int sprite = AddSprite(0, 0, 15, 15);
    const int ball = AddObject("ball", gd::OBJECT_FLAG_VISIBLE | gd::OBJECT_FLAG_PERSISTENT, sprite, -1, 7);
    // With false as the last argument the instance enters neither the id map nor its object's
    // list, as the checks at the end confirm, so the test has to delete it itself.
    CInstance* inst = CInstance::Alloc(10, 20, 100500, ball, false);
    EXPECT_EQ(inst->m_kind, OBJECT_KIND_INSTANCE);
    EXPECT_EQ(static_cast<VXObjectBase*>(inst), AsObject(inst)) << "the script object part is at offset 0";
    ASSERT_NE(inst->m_pPrototype, nullptr);
    EXPECT_STREQ(inst->m_pPrototype->m_pClass, "[[Instance]]");
    CInstance* second = CInstance::Alloc(0, 0, 100501, ball, false);
    EXPECT_EQ(second->m_pPrototype, inst->m_pPrototype) << "one shared prototype";
    delete second;
    // Compared as a whole, so a flag too many fails as well. Visible and persistent come from the
    // object's flags, while the other two are set on a new instance without the object asking for
    // them.
    EXPECT_EQ(inst->m_Instflags, INSTANCE_FLAG_DRAWN_BY_SEQUENCE | INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_PERSISTENT |
                                     INSTANCE_FLAG_BBOX_DIRTY);
    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) EXPECT_EQ(inst->i_timer[i], -1);
    EXPECT_EQ(inst->i_gravitydir, 270);
    EXPECT_EQ(inst->i_imageblend, 0xFFFFFFu);
    EXPECT_EQ(inst->i_imagealpha, 1);
    EXPECT_EQ(inst->i_imagescalex, 1);
    EXPECT_EQ(inst->i_imagespeed, 1);
    EXPECT_EQ(inst->i_sequenceDir, 1);
    // The start and previous positions begin as copies of the creation position.
    EXPECT_EQ(inst->i_xstart, 10);
    EXPECT_EQ(inst->i_yprevious, 20);
    EXPECT_EQ(inst->i_spriteindex, sprite);
    EXPECT_EQ(inst->i_maskindex, -1);
    EXPECT_EQ(inst->i_depth, 7);
    EXPECT_EQ(inst->i_destroyFrame, -1);
    EXPECT_EQ(inst->m_nLayerID, -1);
    EXPECT_EQ(inst->m_nMouseOver, 2);
    EXPECT_EQ(inst->i_lastImageNumber, -1);
    EXPECT_EQ(inst->m_collisionPassStamp, -1);
    EXPECT_EQ(inst->pPath, nullptr);
    EXPECT_EQ(inst->m_pPhysicsObject, nullptr);
    // A detached link points at itself and not at null, so code that walks or unlinks must compare
    // with the link's own address.
    EXPECT_EQ(inst->m_handled.m_pNext, &inst->m_handled) << "links start detached";
    EXPECT_EQ(inst->m_collisionTestLink.m_pList, nullptr);
    EXPECT_EQ(CInstance::Find(100500), nullptr) << "construction alone does not enter the id map";
    EXPECT_TRUE(gd::Object_Data(ball)->m_Instances.empty());
    delete inst;
}

// Collections move objects to other slots; the prototype stays the one made.
TEST_F(Instances, OnePrototypeAcrossCollections) {
    const int ball = AddObject("ball");
    CInstance* first = Make(ball);
    // Counted after the first instance was made, so the prototype is already included. A second
    // prototype would raise the count by two at the end instead of one.
    const int globals = g_pGCObjectContainer->Count();
    for (int i = 0; i < 3; ++i) DoFullGC();
    CInstance* later = Make(ball);
    EXPECT_EQ(later->m_pPrototype, first->m_pPrototype);
    EXPECT_EQ(g_pGCObjectContainer->Count(), globals + 1) << "the new instance, no new prototype";
}

// The prototype is reused while it stays among the global objects, also
// after other objects left them; once it left them itself, a new one is made.
TEST_F(Instances, APrototypeThatLeftTheGlobalObjectsIsMadeAgain) {
    const int ball = AddObject("ball");
    VXObjectBase* prototype = Make(ball)->m_pPrototype;
    // Removing some unrelated global object comes first, to show that the kept prototype is not
    // given up just because the set of global objects changed.
    RemoveGlobalObject(Make(ball));
    EXPECT_EQ(Make(ball)->m_pPrototype, prototype) << "another object left";
    RemoveGlobalObject(prototype);
    VXObjectBase* made = Make(ball)->m_pPrototype;
    EXPECT_NE(made, prototype);
    EXPECT_TRUE(g_pGCObjectContainer->Contains(made));
    // The replacement is kept in turn: later instances share it instead of each making their own.
    EXPECT_EQ(Make(ball)->m_pPrototype, made);
}

TEST_F(Instances, ObjectIndexMinusOneIsStoredAsZeroWithoutAnObject) {
    // The first object gets index 0 and is solid, so an instance wrongly attached to it would show
    // the solid flag. An i_objectindex of 0 therefore does not prove that there is an object;
    // m_pObject has to be checked.
    AddObject("zero", gd::OBJECT_FLAG_SOLID);
    CInstance* inst = Make(-1);
    EXPECT_EQ(inst->i_objectindex, 0);
    EXPECT_EQ(inst->m_pObject, nullptr);
    EXPECT_EQ(inst->m_Instflags & (INSTANCE_FLAG_SOLID | INSTANCE_FLAG_VISIBLE), 0u) << "no flags from object 0";
    CInstance* missing = Make(55);
    EXPECT_EQ(missing->i_objectindex, 55);
    EXPECT_EQ(missing->m_pObject, nullptr);
}

TEST_F(Instances, SolidityDecidesTheCollisionTree) {
    const int wall = AddObject("wall", gd::OBJECT_FLAG_SOLID | gd::OBJECT_FLAG_MANAGED);
    const int cloud = AddObject("cloud", 0);
    const int hitter = AddObject("hitter", gd::OBJECT_FLAG_COLLISION);
    CInstance* w = Make(wall);
    EXPECT_TRUE(w->m_Instflags & INSTANCE_FLAG_SOLID);
    EXPECT_TRUE(w->m_Instflags & INSTANCE_FLAG_MANAGED);
    EXPECT_EQ(g_CollisionStandIn.remove, 0);
    EXPECT_GE(g_CollisionStandIn.markDirty, 2) << "solid, then the final refresh";

    CInstance* c = Make(cloud);
    EXPECT_EQ(g_CollisionStandIn.remove, 1) << "not solid, no collision events: out of the tree";
    EXPECT_FALSE(c->m_Instflags & INSTANCE_FLAG_VISIBLE);
    Make(hitter);
    EXPECT_EQ(g_CollisionStandIn.remove, 1) << "collision events keep it in";
    g_fast_collision_add_all_objects = true;
    Make(cloud);
    EXPECT_EQ(g_CollisionStandIn.remove, 1) << "every object kept in the tree";

    // The flag is set by hand so that its clearing can be seen. The switch goes off before the
    // object change, since with it on the instance would stay in the tree as a cloud.
    w->m_Instflags |= INSTANCE_FLAG_IN_COLLISION_TREE;
    g_fast_collision_add_all_objects = false;
    w->SetObjectIndex(cloud, true);
    EXPECT_FALSE(w->m_Instflags & (INSTANCE_FLAG_SOLID | INSTANCE_FLAG_IN_COLLISION_TREE | INSTANCE_FLAG_MANAGED));
    EXPECT_EQ(gd::Object_Data(wall)->m_Instances.size(), 0u);
    // The two clouds made above and the former wall, which left its old object's list at once.
    // ChangeObjectIndex, by contrast, puts that off until the relink.
    EXPECT_EQ(gd::Object_Data(cloud)->m_Instances.size(), 3u);
}

TEST_F(Instances, ChangeObjectKeepsTheFirstPreviousObjectUntilRelinked) {
    const int spriteA = AddSprite(0, 0, 3, 3, 0, 0, 0, 4);
    const int spriteB = AddSprite(0, 0, 3, 3, 0, 0, 0, 2);
    const int a = AddObject("a", gd::OBJECT_FLAG_VISIBLE, spriteA, -1, 5);
    const int b = AddObject("b", gd::OBJECT_FLAG_SOLID, spriteB, spriteA, 9);
    const int c = AddObject("c", gd::OBJECT_FLAG_PERSISTENT);
    CInstance* inst = Make(a);
    inst->i_imageindex = 3;
    // Two changes before a relink: the instance still stands in the list of a, so a is the object
    // that must be remembered. Remembering b would make the relink search the wrong list and leave
    // the instance behind in the first one.
    inst->ChangeObjectIndex(b);
    inst->ChangeObjectIndex(c);
    EXPECT_EQ(inst->m_pPrevObject, gd::Object_Data(a)) << "the first object, not the second";
    EXPECT_EQ(g_InstanceChangeArray, std::vector<CInstance*>{inst}) << "listed once";
    EXPECT_TRUE(inst->m_Instflags & INSTANCE_FLAG_OBJECT_CHANGED);
    EXPECT_TRUE(inst->m_Instflags & INSTANCE_FLAG_PERSISTENT);
    EXPECT_FALSE(inst->m_Instflags & (INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_SOLID));
    EXPECT_EQ(inst->i_depth, 5) << "depth stays";
    EXPECT_EQ(gd::Object_Data(a)->m_Instances.size(), 1u) << "the lists change at the relink";
    // Takes the instance out of the remembered object's list, adds it to that of the current one
    // and forgets the previous object, so the next change starts afresh.
    inst->RelinkObjectTypes();
    EXPECT_TRUE(gd::Object_Data(a)->m_Instances.empty());
    EXPECT_EQ(gd::Object_Data(c)->m_Instances, std::vector<CInstance*>{inst});
    EXPECT_EQ(inst->m_pPrevObject, nullptr);

    // Object c has no sprite, so the frame is set again to see what the change to b does with it.
    // Frame 3 would be valid in the four frames of spriteA but not in the two of spriteB.
    inst->i_imageindex = 3;
    inst->ChangeObjectIndex(b);
    EXPECT_EQ(inst->i_spriteindex, spriteB);
    EXPECT_EQ(inst->i_imageindex, 0) << "frame 3 is past the new sprite's 2 frames";
    EXPECT_EQ(inst->i_maskindex, spriteA);
    // An index without an object is stored all the same, and only the pointer becomes null.
    inst->ChangeObjectIndex(77);
    EXPECT_EQ(inst->m_pObject, nullptr);
    EXPECT_EQ(inst->i_objectindex, 77);
}

TEST_F(Instances, ActivationFlagsAndThePendingSet) {
    const int a = AddObject("a");
    CInstance* inst = Make(a);
    inst->Deactivate();
    EXPECT_TRUE(inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED);
    EXPECT_EQ(g_InstanceActivateDeactive, std::vector<CInstance*>{inst});
    EXPECT_TRUE(g_ActiveListDirty && g_DeactiveListDirty);
    // Both marks are cleared so that the second Deactivate can show it leaves them alone.
    g_ActiveListDirty = g_DeactiveListDirty = false;
    inst->Deactivate();
    EXPECT_FALSE(g_ActiveListDirty) << "no change, no rebuild";
    EXPECT_EQ(g_InstanceActivateDeactive.size(), 1u) << "a set";

    g_InstanceActivateDeactive.clear();
    // Gives the instance the state of one that already sits in the deactivated list, with nothing
    // pending. Activate then has to enter it in the set again so that it can move back.
    inst->m_Instflags |= INSTANCE_FLAG_IN_DEACTIVATED_LIST;
    const int refreshes = g_CollisionStandIn.markDirty;
    inst->Activate();
    EXPECT_FALSE(inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED);
    EXPECT_EQ(g_InstanceActivateDeactive, std::vector<CInstance*>{inst});
    EXPECT_EQ(g_CollisionStandIn.markDirty, refreshes + 1);

    g_InstanceActivateDeactive.clear();
    inst->SetDeactivated(true);
    EXPECT_TRUE(g_InstanceActivateDeactive.empty()) << "SetDeactivated touches no set";
    // The refresh count rises by one over both calls, to two in all: switching on refreshes the
    // collision data, switching off does not.
    inst->SetDeactivated(false);
    EXPECT_EQ(g_CollisionStandIn.markDirty, refreshes + 2);
}

TEST_F(Instances, AlarmsOutsideTheRange) {
    CInstance* inst = Make(AddObject("a"));
    // There are twelve alarms, so 11 is the last valid index. Writes to 12 and -1 are ignored and
    // reads there give -1, the value of an alarm that is off. The loop at the end checks that no
    // ignored write landed in another slot.
    inst->SetTimer(11, 30);
    inst->SetTimer(12, 5);
    inst->SetTimer(-1, 5);
    EXPECT_EQ(inst->GetTimer(11), 30);
    EXPECT_EQ(inst->GetTimer(12), -1);
    EXPECT_EQ(inst->GetTimer(-1), -1);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(inst->GetTimer(i), -1);
}

TEST_F(Instances, IdMapFindSetIdAndDestruction) {
    const int a = AddObject("a");
    CInstance* first = Make(a);
    CInstance* second = Make(a);
    EXPECT_EQ(CInstance::Find(first->i_id), first);
    EXPECT_EQ(CInstance::Find(-5), nullptr);
    EXPECT_EQ(CInstance::ms_ID2Instance.GetCount(), 2);

    const int oldId = first->i_id;
    // With updateMap the entry moves from the old id to the new one, so the count stays 2. Old and
    // new share a bucket, where a mistake in taking the entry out of the chain would show.
    first->SetID(oldId + 512, true);  // the same bucket
    EXPECT_EQ(CInstance::Find(oldId), nullptr);
    EXPECT_EQ(CInstance::Find(oldId + 512), first);
    EXPECT_EQ(CInstance::ms_ID2Instance.GetCount(), 2);
    first->SetID(7, false);
    EXPECT_EQ(CInstance::Find(oldId + 512), first) << "without updateMap only the field changes";
    // The map still lists the instance under this id, so the field is put back before anything
    // looks it up or removes it by the field.
    first->SetID(oldId + 512, false);

    // Deleting takes the instance out of the id map, the room's active list and its object's list,
    // and the checks below cover all three.
    delete second;
    EXPECT_EQ(CInstance::ms_ID2Instance.GetCount(), 1) << "a deleted instance leaves no node behind";
    EXPECT_EQ(m_room.m_Active.m_pFirst, first);
    EXPECT_EQ(m_room.m_Active.m_pLast, first);
    EXPECT_EQ(gd::Object_Data(a)->m_Instances, std::vector<CInstance*>{first});
    // Clears out the remaining instances, so first must not be used from here on. The checks read
    // only the map and the room.
    FINALIZE_Instance_Class();
    EXPECT_EQ(CInstance::ms_ID2Instance.GetCount(), 0);
    EXPECT_EQ(m_room.m_Active.m_pFirst, nullptr);
}

TEST_F(Instances, AssignCopiesStateButNotThePathStart) {
    const int sprite = AddSprite(0, 0, 7, 7);
    const int a = AddObject("a", gd::OBJECT_FLAG_VISIBLE, sprite);
    const int b = AddObject("b");
    CInstance* source = Make(a, 3, 4);
    source->i_hspeed = 2;
    source->i_imageangle = 45;
    source->i_timer[3] = 9;
    source->m_nLayerID = 12;
    source->i_frameWrapTotal = 1.5f;
    // The first path setter makes the path block, which a new instance does not have; before this
    // call pPath is null.
    source->SetPathIndex(0);
    source->pPath->i_pathposition = 0.25f;
    source->pPath->i_pathxstart = 30;
    source->pPath->i_pathystart = 40;
    source->pPath->i_timelinespeed = 2;
    source->Add("score", 5.0, 0);
    // Object a is not solid, so the equal flags below show that they were copied from the source
    // and not worked out again from the object.
    source->m_Instflags |= INSTANCE_FLAG_SOLID;
    source->i_destroyFrame = 8;

    CInstance* copy = Make(b);
    // The copy also takes over the id and the object: it leaves the list of b and joins the source
    // in that of a, which then holds two.
    copy->Assign(source, true);
    EXPECT_EQ(copy->i_id, source->i_id);
    EXPECT_EQ(copy->i_x, 3);
    EXPECT_EQ(copy->i_hspeed, 2);
    EXPECT_EQ(copy->i_imageangle, 45);
    EXPECT_EQ(copy->i_frameWrapTotal, 1.5f);
    EXPECT_EQ(copy->i_timer[3], 9);
    EXPECT_EQ(copy->m_nLayerID, 12);
    EXPECT_EQ(copy->m_Instflags, source->m_Instflags);
    EXPECT_EQ(copy->m_pObject, gd::Object_Data(a));
    EXPECT_EQ(gd::Object_Data(a)->m_Instances.size(), 2u);
    EXPECT_TRUE(gd::Object_Data(b)->m_Instances.empty());
    ASSERT_NE(copy->pPath, nullptr);
    EXPECT_EQ(copy->pPath->i_pathposition, 0.25f);
    EXPECT_EQ(copy->pPath->i_timelinespeed, 2);
    // A 0 here beside the source's 30 also shows that the copy has a block of its own and does not
    // share the source's.
    EXPECT_EQ(copy->pPath->i_pathxstart, 0) << "the path start is not copied";
    EXPECT_EQ(copy->pPath->i_pathystart, 0);
    ASSERT_NE(copy->FindValue("score"), nullptr);
    EXPECT_EQ(copy->FindValue("score")->val, 5.0);
    EXPECT_EQ(copy->i_destroyFrame, -1) << "the destroy frame is not copied";
    copy->SetID(copy->i_id + 1, false);  // both in the map under one id otherwise
}

TEST_F(Instances, SpriteChangesAndFrameSequences) {
    CSprite& seq = testsprites::Add();
    seq.m_numFrames = 3;
    // Each pair is a keyframe's start frame and its length, and each keyframe is one image of the
    // sprite.
    testsprites::FrameKeys(seq, {{10, 2}, {20, 4}, {30, 1}});
    const int sequenced = seq.m_index;
    const int plain = AddSprite(0, 0, 1, 1, 0, 0, 0, 5);
    CInstance* inst = Make(AddObject("a", 0, plain));
    // Values unlike the defaults, so that both the early return for the same sprite and the reset
    // for another one can be seen.
    inst->i_imageindex = 4.5f;
    inst->i_frameWrapTotal = 2;
    inst->i_lastImageNumber = 8;
    inst->SetSpriteIndex(plain);
    EXPECT_EQ(inst->i_frameWrapTotal, 2) << "the same sprite: nothing";
    inst->SetSpriteIndex(sequenced);
    EXPECT_EQ(inst->i_imageindex, 0);
    EXPECT_EQ(inst->i_sequencePos, 10) << "keyframe 0's frame";
    EXPECT_EQ(inst->i_frameWrapTotal, 0);
    EXPECT_EQ(inst->i_lastImageNumber, -1);
    EXPECT_EQ(inst->GetImageNumber(), 3);

    // The whole part picks the keyframe and the fraction runs through its length: 1.5 is 20 + 0.5
    // * 4 = 22. Below, -0.5 wraps by the three keyframes to 2.5, which is 30 + 0.5 * 1 = 30.5.
    inst->SetImageIndexExt(1.5f);
    EXPECT_EQ(inst->i_imageindex, 1.5f);
    EXPECT_EQ(inst->i_sequencePos, 22) << "keyframe 1 plus half its length";
    inst->SetImageIndexExt(-0.5f);
    EXPECT_EQ(inst->i_sequencePos, 30.5f) << "wrapped into the keyframes";
    inst->SetSpriteIndex(-1);
    EXPECT_EQ(inst->GetImageNumber(), 0);

    const int before = g_CollisionStandIn.markDirty;
    // Only the first call changes the mask, so the collision data is refreshed once.
    inst->Set_MaskIndex(plain);
    inst->Set_MaskIndex(plain);
    EXPECT_EQ(g_CollisionStandIn.markDirty, before + 1);
    EXPECT_TRUE(inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY);
}

TEST_F(Instances, PathPositionsAreClamped) {
    CInstance* inst = Make(AddObject("a"));
    // Positions are held in 0 to 1. The instance has no path block yet, so the setter makes one,
    // with -1 as the index for no path.
    inst->SetPathPosition(1.5f);
    EXPECT_EQ(inst->pPath->i_pathposition, 1);
    EXPECT_EQ(inst->pPath->i_pathindex, -1) << "a new block";
    inst->SetPathPositionPrevious(-2);
    EXPECT_EQ(inst->pPath->i_pathpositionprevious, 0);
    inst->SetPathIndex(3);
    EXPECT_EQ(inst->pPath->i_pathindex, 3);
}

// A struct held only as an instance's sequence owner survives collections.
TEST_F(Instances, SequenceOwnerIsKeptAlive) {
    CInstance* inst = Make(AddObject("a"));
    VXObjectBase* owner = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    inst->m_pSequenceOwner = owner;
    // The owner was stored straight into the field, so the collector is told of the new reference
    // here.
    DeterminePotentialRoot(inst, owner);
    for (int i = 0; i < 3; ++i) DoFullGC();
    bool live = false;  // collections may move objects to other slots
    // Looks for the address only and never reads through owner, which would be invalid if the
    // struct had been collected.
    for (int s = 0; s < g_slotObjects.Capacity(); ++s) live = live || g_slotObjects.Get(s) == owner;
    EXPECT_TRUE(live);
    inst->m_pSequenceOwner = nullptr;
}

#if KV_MEMORY_OVERRIDE
// The record store hands out the blocks freed last first, also while older
// free blocks wait on the thread's own list, and every block zeroed.
TEST(InstanceBlocks, TheBlocksFreedLastComeBackFirst) {
    constexpr std::size_t kSize = sizeof(CInstance);
    const auto alignment = std::align_val_t(alignof(CInstance));
    // Calls the class's operator new without running a constructor, so the bytes are seen as the
    // store hands them out. Filling the block with 0x5A afterwards means a reused block passes the
    // zero check only if it was cleared. ADD_FAILURE is used because the ASSERT macros cannot
    // stand in a function that returns a value.
    auto take = [&] {
        void* block = CInstance::operator new(kSize, alignment);
        for (std::size_t i = 0; i < kSize; ++i)
            if (static_cast<unsigned char*>(block)[i] != 0) ADD_FAILURE() << "byte " << i << " not zeroed";
        std::memset(block, 0x5A, kSize);
        return block;
    };
    // Size and alignment must match those given to operator new.
    auto give = [&](void* block) { CInstance::operator delete(block, kSize, alignment); };
    void* a = take();
    void* b = take();
    void* c = take();
    void* d = take();
    // Blocks are compared by address: a pointer given back is not used again.
    const auto address = [](const void* block) { return reinterpret_cast<std::uintptr_t>(block); };
    const std::uintptr_t first = address(a), second = address(b), third = address(c), fourth = address(d);
    give(a);
    give(b);
    give(c);
    c = take();
    EXPECT_EQ(address(c), third);  // the three taken over; b and a wait on the thread's list
    // d is freed after b and a, so it has to come back before them, although they have been
    // waiting longer.
    give(d);
    d = take();
    EXPECT_EQ(address(d), fourth);  // before the older b and a
    b = take();
    EXPECT_EQ(address(b), second);
    a = take();
    EXPECT_EQ(address(a), first);
    for (void* block : {a, b, c, d}) give(block);
}
#endif

// An instance's variable map is made as large as the most variables an
// instance of its object held when it left the object's list; it starts
// empty, and the first instances of an object make none until they need it.
TEST_F(Instances, VariableMapSizedByTheObjectsEarlierInstances) {
    const int ball = AddObject("ball");
    CInstance* first = CInstance::Alloc(0, 0, 100700, ball, true);
    EXPECT_EQ(first->m_vxvarsMap, nullptr);
    // InternalGetVXVar makes a missing variable, and the map with it on first use. Twenty
    // variables do not fit in 16 places, so the capacity grows to 32.
    for (int slot = 0; slot < 20; ++slot) first->InternalGetVXVar(slot)->val = slot;
    EXPECT_EQ(first->m_vxvarsMap->Capacity(), 32);
    // Leaving the object's list is the moment when the number of variables is noted in the object,
    // so the deletion has to come before the next instance is made.
    delete first;
    EXPECT_EQ(gd::Object_Data(ball)->m_instanceVars, 20);
    CInstance* next = CInstance::Alloc(0, 0, 100701, ball, true);
    ASSERT_NE(next->m_vxvarsMap, nullptr);
    EXPECT_EQ(next->m_vxvarsMap->Capacity(), 32);
    EXPECT_EQ(next->m_vxvarsMap->Count(), 0);
    // Reading does not create: a missing variable gives null, so this check leaves the count at 0.
    EXPECT_EQ(next->InternalReadVXVar(3), nullptr) << "nothing of the earlier instance's";
    // Doubled values tell the two instances apart: slot 7 must read 14, where a leftover of the
    // first would read 7.
    for (int slot = 0; slot < 20; ++slot) next->InternalGetVXVar(slot)->val = 2 * slot;
    EXPECT_EQ(next->m_vxvarsMap->Capacity(), 32) << "twenty fit without growing";
    EXPECT_EQ(next->InternalReadVXVar(7)->val, 14);
    delete next;
    CInstance* other = CInstance::Alloc(0, 0, 100702, AddObject("wall"), true);
    EXPECT_EQ(other->m_vxvarsMap, nullptr) << "another object's instances are not counted";
    delete other;
}

TEST_F(Instances, DepthOfAnObjectIsTheInstanceDepthOrTheDrawingDepth) {
    const int ball = AddObject("ball", gd::OBJECT_FLAG_VISIBLE, -1, -1, 7);
    CInstance* inst = CInstance::Alloc(0, 0, 100600, ball, false);
    // The drawing depth is global, so it is saved and put back. The checks are EXPECTs, which go
    // on after a failure and so always reach the line that restores it.
    const float oldDepth = GR_Depth;
    GR_Depth = -250.0f;
    EXPECT_EQ(GetInstanceDepth(inst), 7.0f);
    // Differs from the object's 7, so the next check shows that the depth is read from the
    // instance itself.
    inst->i_depth = 12.5f;
    EXPECT_EQ(GetInstanceDepth(inst), 12.5f);
    VXObjectBase* plain = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    EXPECT_EQ(GetInstanceDepth(plain), -250.0f) << "a struct draws at the current depth";
    EXPECT_EQ(GetInstanceDepth(nullptr), -250.0f);
    GR_Depth = oldDepth;
    VXObjectBase::Free(plain, false);
    delete inst;
}
