// With-statement iteration over structs, special targets, objects and
// instance ids, and the handled-instance container.
#include "tests/support/compiled_app_fixture.h"
#include "tests/support/game_tables.h"

using namespace app;

namespace {

// Drives the with-statement iterator through its full sequence: New, then Next until it returns
// false, then Delete. Most tests go through Visit, which records each self and checks that Delete
// restores both pointers, and then compare the result with an Objects list. Tests that inspect or
// alter state in the middle of a loop make the calls themselves. The fixture keeps a started room
// and three objects for all of them.
class With : public CompiledApp {
protected:
    void SetUp() override {
        CompiledApp::SetUp();
        // The second argument is the parent index, with -1 for none, so redBall descends from ball
        // while wall is unrelated.
        ball = testtables::AddObject("obj_ball", -1);
        redBall = testtables::AddObject("obj_red_ball", ball);
        wall = testtables::AddObject("obj_wall", -1);
        running.Start();
    }
    void TearDown() override {
        FINALIZE_Instance_Class();
        running.Stop();
        // Both globals outlive the fixture and hold raw instance pointers; entries left here would
        // be taken as pending changes by the next test.
        g_InstanceChangeArray.clear();
        g_InstanceActivateDeactive.clear();
        CompiledApp::TearDown();
    }
    CInstance* Make(int object) { return testtables::CreateInstance(0, 0, nextId++, object, true); }
    // The targets visited by a with-statement, in order, and how it started.
    std::vector<VXObjectBase*> Visit(const VXRValue& target, int* started = nullptr) {
        std::vector<VXObjectBase*> seen;
        VXObjectBase* self = g_pGlobal;
        VXObjectBase* other = otherObj;
        SWithIterator it;
        int n = VXKVL_NewWithIterator(&it, &self, &other, target);
        if (started) *started = n;
        // New has already made the first target self, so the body runs before the first Next. A
        // result of 0 or -1 skips the loop but still reaches Delete.
        if (n > 0) {
            do {
                seen.push_back(self);
                EXPECT_EQ(other, g_pGlobal) << "other is the previous self";
            } while (VXKVL_WithIteratorNext(&it, &self, &other));
        }
        VXKVL_DeleteWithIterator(&it, &self, &other);
        EXPECT_EQ(self, g_pGlobal);
        EXPECT_EQ(other, otherObj);
        return seen;
    }

    // Members are initialised in declaration order: room binds to running, and otherObj takes
    // room's address, so these must stay in this sequence.
    testtables::RunningRoom running;
    rooms::CRoom& room = running.room;
    int ball = -1, redBall = -1, wall = -1;
    int nextId = 100001;
    VXObjectBase* otherObj = reinterpret_cast<VXObjectBase*>(&room);  // any distinct pointer
};

std::vector<VXObjectBase*> Objects(std::initializer_list<CInstance*> list) {
    std::vector<VXObjectBase*> out;
    for (CInstance* i : list) out.push_back(AsObject(i));
    return out;
}

TEST_F(With, SpecialTargets) {
    // 99 is neither -1 nor 0, so the checks below also prove that Visit wrote the result.
    int started = 99;
    EXPECT_TRUE(Visit(VXRValue(), &started).empty());
    EXPECT_EQ(started, -1) << "undefined";
    // These yield -1, like undefined, while the values in the next loop yield 0: a valid statement
    // with nothing to visit.
    for (int noTarget : {-4, -5, -7, -9}) {
        EXPECT_TRUE(Visit(VXRValue(noTarget), &started).empty());
        EXPECT_EQ(started, -1) << noTarget;
    }
    for (int nothing : {-8, -10, -100}) {
        EXPECT_TRUE(Visit(VXRValue(double(nothing)), &started).empty());
        EXPECT_EQ(started, 0) << nothing;
    }
    // self (-1 and -6): once, self unchanged.
    EXPECT_EQ(Visit(VXRValue(-1.0)), std::vector<VXObjectBase*>{g_pGlobal});
    EXPECT_EQ(Visit(VXRValue(-6)), std::vector<VXObjectBase*>{g_pGlobal});
}

TEST_F(With, OtherSwapsSelfAndOtherAndRestoresBoth) {
    VXObjectBase* self = g_pGlobal;
    VXObjectBase* other = otherObj;
    SWithIterator it;
    ASSERT_EQ(VXKVL_NewWithIterator(&it, &self, &other, VXRValue(-2)), 1);
    EXPECT_EQ(self, otherObj);
    EXPECT_EQ(other, g_pGlobal);
    EXPECT_FALSE(VXKVL_WithIteratorNext(&it, &self, &other));
    VXKVL_DeleteWithIterator(&it, &self, &other);
    EXPECT_EQ(self, g_pGlobal);
    EXPECT_EQ(other, otherObj);
}

TEST_F(With, StructRunsOnceWithTheStructAsSelf) {
    RValue s;
    SetUndefined(&s);
    JS_StandardBuiltInObjectConstructor(s, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(Visit(VXRValue(s.pObj)), std::vector<VXObjectBase*>{s.pObj});
}

TEST_F(With, ObjectVisitsInstancesLastCreatedFirst) {
    CInstance* a = Make(ball);
    CInstance* b = Make(redBall);  // a descendant's instance counts
    CInstance* c = Make(ball);
    Make(wall);
    // Created as a, b, c and visited in reverse; the wall instance is left out.
    EXPECT_EQ(Visit(VXRValue(ball)), Objects({c, b, a}));
    // Descent counts one way only: a redBall target does not pick up plain ball instances.
    EXPECT_EQ(Visit(VXRValue(redBall)), Objects({b}));
    EXPECT_EQ(CountInstances(), 0) << "the container is empty between statements";
}

TEST_F(With, ObjectSkipsInactiveInstancesAndMissingObjects) {
    int started = 99;
    EXPECT_TRUE(Visit(VXRValue(ball), &started).empty());
    EXPECT_EQ(started, 0) << "no instance";
    CInstance* a = Make(ball);
    a->SetDeactivated(true);
    EXPECT_TRUE(Visit(VXRValue(ball), &started).empty());
    EXPECT_EQ(started, 0);
    CInstance* b = Make(ball);
    // The mark is set before New gathers its targets, so the instance is left out. Marking it once
    // the loop has started does not remove it, as SnapshotDuringTheLoop shows.
    b->m_Instflags |= VX_INSTANCE_FLAG_MARKED;
    CInstance* c = Make(ball);
    c->m_Instflags |= VX_INSTANCE_FLAG_NO_ITERATE;
    EXPECT_TRUE(Visit(VXRValue(ball)).empty());
    EXPECT_TRUE(Visit(VXRValue(4321), &started).empty());
    EXPECT_EQ(started, 0) << "no such object";
}

TEST_F(With, ObjectTakesPendingChangesOnceEach) {
    CInstance* a = Make(ball);
    CInstance* b = Make(wall);
    b->ChangeObjectIndex(redBall);  // changing into a descendant
    EXPECT_EQ(g_InstanceChangeArray, std::vector<CInstance*>{b});
    CInstance* d = Make(ball);
    g_InstanceActivateDeactive = {a};  // already found: keeps the place of its last append
    // The scan of ball gives a, d; the changed b is appended, and a, appended again, moves to the
    // end: d, b, a. Visiting runs from the end, hence a, b, d.
    EXPECT_EQ(Visit(VXRValue(ball)), Objects({a, b, d}));
}

TEST_F(With, AllVisitsTheRoomFromItsLastInstance) {
    CInstance* a = Make(ball);
    CInstance* b = Make(wall);
    CInstance* c = Make(redBall);
    b->SetDeactivated(true);
    EXPECT_EQ(Visit(VXRValue(-3)), Objects({c, a}));
    // TearDown stops the room again, so Stop has to tolerate a second call.
    running.Stop();
    int started = 99;
    EXPECT_TRUE(Visit(VXRValue(-3), &started).empty());
    EXPECT_EQ(started, -1) << "no room";
}

TEST_F(With, InstanceIdTarget) {
    CInstance* a = Make(ball);
    EXPECT_EQ(Visit(VXRValue(double(a->i_id))), Objects({a}));
    int started = 99;
    EXPECT_TRUE(Visit(VXRValue(999999), &started).empty());
    EXPECT_EQ(started, 0) << "no instance with that id";
    a->SetDeactivated(true);
    EXPECT_TRUE(Visit(VXRValue(double(a->i_id))).empty());
    EXPECT_EQ(Visit(VXRValue(std::to_string(a->i_id + 0).c_str())).size(), 0u);
}

TEST_F(With, InvalidKindRaises) {
    VXRValue array;
    // Writing an element turns the undefined value into an array. Undefined merely yields -1, but
    // this kind raises an error.
    array(0) = 1.0;
    RaisedError e = ErrorOf([&] { Visit(array); });
    EXPECT_EQ(e.message, "invalid with reference");
}

// The body of an earlier visit destroys (marks) a later instance: the
// snapshot still visits it; an instance created in the body is not visited.
TEST_F(With, SnapshotDuringTheLoop) {
    CInstance* a = Make(ball);
    CInstance* b = Make(ball);
    std::vector<VXObjectBase*> seen;
    VXObjectBase* self = g_pGlobal;
    VXObjectBase* other = g_pGlobal;
    SWithIterator it;
    ASSERT_EQ(VXKVL_NewWithIterator(&it, &self, &other, VXRValue(ball)), 2);
    do {
        seen.push_back(self);
        // True only in the first pass, since b is newest and comes first; a is marked while it is
        // still waiting for its turn.
        if (self == AsObject(b)) {
            a->m_Instflags |= VX_INSTANCE_FLAG_MARKED;  // instance_destroy
            Make(ball);
        }
    } while (VXKVL_WithIteratorNext(&it, &self, &other));
    VXKVL_DeleteWithIterator(&it, &self, &other);
    EXPECT_EQ(seen, Objects({b, a}));
}

// The facade: the loop body sees each instance as self; break and a script
// exception restore self and other.
TEST_F(With, FacadeLoopCountsAndRestores) {
    Make(ball);
    Make(redBall);
    Make(ball);
    EXPECT_EQ(Run(kvl_GlobalScript_sc_count_balls, {VXRValue(ball)}).AsInt32(), 3);
    // The total of 3 could hide one instance visited twice and another missed, so each instance's
    // own counter must be exactly 1.
    for (CInstance* i = room.m_Active.m_pFirst; i; i = i->m_pNextActive)
        EXPECT_EQ(::kvl::Var(i, kvlv_visits).AsReal(), 1.0);

    // KVL_WITH is not passed these two variables but works on them by name, so they must be in
    // scope as self and other.
    CInstance* self = AsCInstance(g_pGlobal);
    CInstance* other = nullptr;
    KVL_ENTER_EVENT();  // the facade's statements run inside a compiled frame
    int visits = 0;
    KVL_WITH(ball) {
        ++visits;
        EXPECT_EQ(AsObject(self)->m_kind, OBJECT_KIND_INSTANCE);
        EXPECT_EQ(other, AsCInstance(g_pGlobal));
        // Leaves during the first of three instances, with no explicit Delete call here; the macro
        // itself must restore both pointers.
        break;
    }
    EXPECT_EQ(visits, 1);
    EXPECT_EQ(self, AsCInstance(g_pGlobal));
    EXPECT_EQ(other, nullptr);

    try {
        // The throw leaves the loop by unwinding, and the same restoration must happen on that
        // path.
        KVL_WITH(ball) { KVL_THROW(1.0); }
    } catch (const VXKVLException&) {}
    EXPECT_EQ(self, AsCInstance(g_pGlobal));
    EXPECT_EQ(other, nullptr);
}

TEST_F(With, HandledContainerAppendsOnceAndIterates) {
    CInstance* a = Make(ball);
    CInstance* b = Make(ball);
    ClearHandledContainer();
    // InstanceHandled both asks and appends: it returns false because a was absent, yet a is in
    // the container afterwards.
    EXPECT_FALSE(InstanceHandled(a));
    HandleInstance(b);
    EXPECT_TRUE(InstanceHandled(a));  // moved to the end
    EXPECT_EQ(CountInstances(), 2);
    VXObjectBase* out[4] = {};
    VXObjectBase* self = nullptr;
    // The container holds b, a at this point. The last entry goes to self and the rest follow a
    // null in slot 0, so out is {null, b} and end is out + 2. Walking back from end gives b, then
    // the null.
    VXObjectBase** end = IterateInstances(out, &self);
    EXPECT_EQ(end - out, 2);
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(out[1], AsObject(b));
    EXPECT_EQ(self, AsObject(a)) << "the last one is left as self";
    EXPECT_EQ(CountInstances(), 0);
    // Draining also resets each node to link to itself with no list, so the instance can be
    // appended again by a later statement.
    EXPECT_EQ(a->m_handled.m_pList, nullptr);
    EXPECT_EQ(a->m_handled.m_pNext, &a->m_handled);
}

TEST_F(With, CheckInstancesStopsOnAMismatch) {
    ClearHandledContainer();
    // The container was just cleared, so a count of 0 matches and the call returns.
    CheckInstances(0);
    // The mismatch ends the process, so EXPECT_DEATH runs it in a child process; the empty pattern
    // accepts any error output.
    EXPECT_DEATH(CheckInstances(3), "");
}

}  // namespace
