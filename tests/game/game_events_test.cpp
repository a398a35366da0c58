// Event dispatch: inherited handlers and the current-event values, the
// nesting limit, the room-change filter, dispatch to every instance,
// timeline moments; event names; the target iterator's order.
#include <algorithm>
#include <cstdlib>

#include "runtime/game/game_assets.h"
#include "runtime/game/object_iterator.h"
#include "runtime/script/call/error.h"
#include "tests/support/game_data_fixture.h"

using gametest::GameData;
namespace gd = gamedata;
using Calls = std::vector<std::pair<int, int>>;

namespace {

constexpr const char* kGame = R"({
  "code_names": ["kvl_Object_parent_Create_0", "kvl_Object_parent_Step_0", "kvl_Object_parent_Alarm_0",
                 "kvl_Object_parent_CleanUp_0", "kvl_Script_sc_moment", "kvl_Timeline_tl_10"],
  "scripts": ["sc_moment"],
  "objects": [{"name": "parent", "events": [{"event": "Create"}, {"event": "Step"}, {"event": "Alarm"},
                                            {"event": "CleanUp"}]},
              {"name": "child", "parent": "parent"},
              {"name": "grandchild", "parent": "child"},
              {"name": "loner"}],
  "timelines": [{"name": "tl", "moments": [{"step": 10}]}]
})";
enum { PARENT, CHILD, GRANDCHILD, LONER };

class Dispatch : public GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        SetCode({"kvl_Object_parent_Create_0", "kvl_Object_parent_Step_0", "kvl_Object_parent_Alarm_0",
                 "kvl_Object_parent_CleanUp_0", "kvl_Script_sc_moment", "kvl_Timeline_tl_10"});
        ASSERT_TRUE(Load(kGame)) << gd::g_GameData.loadError;
        gd::Script_Prepare();
    }
    std::vector<VXObjectBase*> Walk(int target, VXObjectBase* self = nullptr, bool deactivated = false) {
        std::vector<VXObjectBase*> seen;
        gd::WithObjIterator it(target, self, nullptr, deactivated);
        for (VXObjectBase* o; (o = *it) != nullptr; it.Next()) seen.push_back(o);
        return seen;
    }
};

}  // namespace

TEST_F(Dispatch, InheritedHandlerRunsAsItsOwner) {
    CInstance* inst = Make(GRANDCHILD);
    EXPECT_TRUE(gd::Perform_Event(inst, inst, 0, 0));
    EXPECT_EQ(gametest::g_calls, (Calls{{0, PARENT}})) << "Current_Object names the ancestor that defined it";
    EXPECT_EQ(gd::Current_Object, -1) << "restored afterwards";
    EXPECT_TRUE(gd::Perform_Event(inst, inst, 3, 1)) << "let through even without a handler";
    EXPECT_TRUE(gd::Perform_Event(inst, inst, 3, 1)) << "and so once the dispatch index is made";
    EXPECT_EQ(gametest::g_calls.size(), 1u);
    EXPECT_EQ(gd::Current_Event_Type, -1);
    EXPECT_FALSE(gd::Perform_Event(nullptr, nullptr, 0, 0));
    int owner = 0;
    EXPECT_NE(gd::Find_Event(CHILD, 3, 0, &owner), nullptr);
    EXPECT_EQ(owner, PARENT);
    EXPECT_EQ(gd::Find_Event(LONER, 3, 0, &owner), nullptr);
    EXPECT_EQ(owner, LONER);
}

TEST_F(Dispatch, NestingBeyond32Fails) {
    CInstance* inst = Make(CHILD);
    gametest::g_onCall = [](int, CInstance* self) { gd::Perform_Event_Object(self, self, CHILD, 3, 0, false); };
    EXPECT_THROW(gd::Perform_Event_Object(inst, inst, CHILD, 3, 0, false), VXKVLException);
    EXPECT_EQ(gametest::g_calls.size(), 32u);
    EXPECT_EQ(gd::Current_Object, -1);
    gametest::g_onCall = nullptr;
    gametest::g_calls.clear();
    gd::Perform_Event_Object(inst, inst, CHILD, 3, 0, false);
    EXPECT_EQ(gametest::g_calls.size(), 1u) << "the depth counter came back down";
}

TEST_F(Dispatch, NestingThroughPerformEventCountsEveryLevel) {
    CInstance* inst = Make(CHILD);
    gametest::g_onCall = [](int, CInstance* self) {
        if (gametest::g_calls.size() < 10) gd::Perform_Event(self, self, 3, 0);
    };
    EXPECT_TRUE(gd::Perform_Event(inst, inst, 3, 0));
    EXPECT_EQ(gametest::g_calls.size(), 10u);
    EXPECT_EQ(gd::Current_Object, -1) << "restored at every level";
    // Levels entered through Perform_Event count towards the limit of 32; a
    // failure inside it is reported and ends the game.
    gametest::g_onCall = [](int, CInstance* self) {
        if (gametest::g_calls.size() > 32) std::_Exit(42);  // a 33rd level ran
        if (gametest::g_calls.size() < 15)
            gd::Perform_Event(self, self, 3, 0);
        else
            gd::Perform_Event_Object(self, self, CHILD, 3, 0, false);
    };
    gametest::g_calls.clear();
    EXPECT_EXIT(
        {
            // The game's end frees what the game loaded before the exit.
            g_ErrorServices.quit = [] {
                gd::GameData_Free();
                FINALIZE_Instance_Class();
            };
            gd::Perform_Event(inst, inst, 3, 0);
        },
        testing::ExitedWithCode(1), "");
}

// Deleting an object leaves its children's inherited entries usable: the
// events live until the object table is freed.
TEST_F(Dispatch, DeletedParentsHandlersStayValid) {
    CInstance* inst = Make(GRANDCHILD);
    ASSERT_TRUE(gd::Perform_Event(inst, inst, 3, 0));  // the dispatch index is made
    gd::Object_Delete(PARENT);
    gametest::g_calls.clear();
    EXPECT_TRUE(gd::Perform_Event(inst, inst, 3, 0));
    EXPECT_TRUE(gd::Perform_Event(inst, inst, 0, 0));
    EXPECT_EQ(gametest::g_calls, (Calls{{1, PARENT}, {0, PARENT}}));
}

TEST_F(Dispatch, RoomChangeFilter) {
    CInstance* plain = Make(CHILD);
    CInstance* persistent = Make(CHILD, 0x4 | 0x40);
    CInstance* notCreated = Make(CHILD, 0);
    New_Room = 3;
    gd::Perform_Event(plain, plain, 3, 0);
    gd::Perform_Event(plain, plain, 2, 0);
    EXPECT_TRUE(gametest::g_calls.empty());
    gd::Perform_Event(persistent, persistent, 3, 0);
    gd::Perform_Event(persistent, persistent, 2, 0);
    EXPECT_EQ(gametest::g_calls, (Calls{{2, PARENT}})) << "a persistent instance gets the alarm, not the step";
    gametest::g_calls.clear();
    EXPECT_TRUE(gd::Perform_Event_Object(plain, plain, CHILD, 3, 0, true)) << "forced";
    New_Room = -1;
    EXPECT_FALSE(gd::Perform_Event(notCreated, notCreated, 12, 0)) << "clean-up needs a started create event";
    EXPECT_TRUE(gd::Perform_Event(plain, plain, 12, 0));
    EXPECT_EQ(gametest::g_calls, (Calls{{1, PARENT}, {3, PARENT}}));
    m_running.Stop();
    EXPECT_FALSE(gd::Perform_Event(plain, plain, 3, 0)) << "nothing runs without a room";
}

// The clean-up event's filter, with and without a handler: each call gives
// the same answer and runs the same handlers before the object's dispatch
// index is made and after.
TEST_F(Dispatch, CleanUpAnswersAlikeBeforeAndAfterTheIndex) {
    struct Case {
        int object;
        uint32_t flags;
        int newRoom;
        bool error;
        bool answer;
        bool runs;
    } const cases[] = {
        {CHILD, 0x4, -1, false, true, true},   // inherited clean-up
        {CHILD, 0x4, 3, false, true, true},    // a pending room change does not hold it
        {CHILD, 0, -1, false, false, false},   // create not started
        {CHILD, 0x4, -1, true, false, false},  // a script error is pending
        {LONER, 0x4, -1, false, true, false},  // let through, nothing to run
        {LONER, 0x4, 3, false, true, false},
        {LONER, 0, -1, false, false, false},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            CInstance* inst = Make(c.object, c.flags);
            New_Room = c.newRoom;
            gd::g_RuntimeErrorOccurred = c.error;
            gametest::g_calls.clear();
            EXPECT_EQ(gd::Perform_Event(inst, inst, 12, 0), c.answer) << c.object << " " << c.flags << " " << round;
            EXPECT_EQ(gametest::g_calls, (c.runs ? Calls{{3, PARENT}} : Calls{})) << c.object << " " << round;
            gd::g_RuntimeErrorOccurred = false;
            New_Room = -1;
        }
    }
}

// An object without a create or room-start handler: let through, nothing
// run, alike before and after its index is made; the others' handlers run.
TEST_F(Dispatch, AnObjectWithoutTheHandlerIsLetThroughAndRunsNothing) {
    CInstance* loner = Make(LONER);
    gametest::g_calls.clear();
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(gd::Perform_Event_Object(loner, loner, LONER, 0, 0, false)) << round;
        EXPECT_TRUE(gd::Perform_Event_Object(loner, loner, LONER, 7, 4, false)) << round;
        gd::Perform_Event_All(7, 4);
        gd::Perform_Event_All(0, 0);
    }
    EXPECT_TRUE(gametest::g_calls.empty());
    Make(CHILD);
    gd::Perform_Event_All(0, 0);
    EXPECT_EQ(gametest::g_calls, (Calls{{0, PARENT}})) << "the child's inherited create alone";
}

TEST_F(Dispatch, AllInstancesInRoomOrder) {
    Make(LONER);
    CInstance* a = Make(GRANDCHILD);
    Make(CHILD, 0x4 | 0x1);  // marked for removal: skipped
    CInstance* b = Make(PARENT);
    gametest::g_onCall = [](int, CInstance* self) { gametest::g_calls.back().second = self->i_id; };
    gd::Perform_Event_All(3, 0);
    EXPECT_EQ(gametest::g_calls, (Calls{{1, a->i_id}, {1, b->i_id}}));
}

TEST_F(Dispatch, TimelineMoments) {
    CInstance* inst = Make(LONER);
    gd::CTimeLine* tl = gd::TimeLine_Data(0);
    ASSERT_NE(tl, nullptr);
    gd::Perform_Event_TimeLine(inst, inst, 0, 0);
    EXPECT_EQ(gametest::g_calls, (Calls{{5, 0}})) << "the moment's code, Current_Object the timeline";
    tl->AddMomentScript(20, 0);
    gametest::g_calls.clear();
    gd::Perform_Event_TimeLine(inst, inst, 0, 1);
    EXPECT_EQ(gametest::g_calls, (Calls{{4, 0}})) << "script index 0 runs as id 100000";
    EXPECT_EQ(gd::Current_Event_Type, -1);
}

TEST_F(Dispatch, EventNames) {
    EXPECT_STREQ(gd::Get_Event_Name(4, GRANDCHILD), " Step Eventgrandchild");
    EXPECT_STREQ(gd::Get_Event_Name(7, 62), "Async Event: HTTP");
    EXPECT_STREQ(gd::Get_Event_Name(7, 12), "Other Event: User Defined 2");
    EXPECT_STREQ(gd::Get_Event_Name(7, 90), "Async Event: <unknown>");
    EXPECT_STREQ(gd::Get_Event_Name(12, 0), "<Unknown Event>");
    EXPECT_STREQ(gd::Get_Event_Name(3, 2), " Step Event2");
    EXPECT_STREQ(gd::Get_Event_Name(9, 13), "Key Press Event for <Enter> Key");
    EXPECT_STREQ(gd::Get_Event_Name(6, 24), "Mouse Event for Joystick 1 Button 4");
    EXPECT_STREQ(gd::KeyToStr(65), "A-key");
    EXPECT_STREQ(gd::KeyToStr(97), "Keypad-1");
    EXPECT_STREQ(gd::KeyToStr(112), "F1");
    EXPECT_STREQ(gd::KeyToStr(108), "<unknown>");
    EXPECT_STREQ(gd::MouseToStr(62), "<unknown>");
    EXPECT_STREQ(gd::OtherToStr(58), "Animation Update");
    EXPECT_STREQ(gd::WebToStr(64), "<unknown>");
    EXPECT_STREQ(gd::StepToStr(2), "End");
}

TEST_F(Dispatch, TargetIteratorOrder) {
    CInstance* p = Make(PARENT);
    CInstance* g = Make(GRANDCHILD);
    CInstance* c = Make(CHILD);
    CInstance* changing = Make(LONER);
    changing->i_objectindex = CHILD;  // changed into child this step, not yet relinked
    g_InstanceChangeArray = {changing};
    CInstance* waking = Make(LONER);
    waking->i_objectindex = GRANDCHILD;
    waking->m_Instflags |= 0x80000;
    CInstance* staying = Make(LONER);
    staying->i_objectindex = GRANDCHILD;  // in the set but not about to be activated
    g_InstanceActivateDeactive = {staying, waking};
    CInstance* asleep = Make(LONER, 0x2);
    asleep->i_objectindex = CHILD;
    m_room.m_Active.Unlink(asleep);
    m_room.m_Deactive.Append(asleep);

    using Seen = std::vector<VXObjectBase*>;
    EXPECT_EQ(Walk(PARENT), (Seen{p, g, c, changing, waking}));
    EXPECT_EQ(Walk(PARENT, nullptr, true), (Seen{p, g, c, changing, waking, asleep}));
    EXPECT_EQ(Walk(GRANDCHILD), (Seen{g, waking}));
    EXPECT_EQ(Walk(-4), Seen{});
    EXPECT_EQ(Walk(77), Seen{});
    EXPECT_EQ(Walk(-1, c), Seen{c});
    EXPECT_EQ(Walk(-1, nullptr), Seen{});
    EXPECT_EQ(Walk(-5), Seen{g_pGlobal});
    EXPECT_EQ(Walk(c->i_id), Seen{c});
    EXPECT_EQ(Walk(-3).size(), 6u) << "every instance of the room's active list";
    m_running.Stop();
    EXPECT_EQ(Walk(-3), Seen{});
}

namespace {

// What a handler of a listed pass saw: its code, its place in the pass's
// members, the current event values, and the values after a nested dispatch
// when it made one.
using Seen = std::vector<std::vector<int>>;
Seen g_seen;
int g_scenario = 0;
std::vector<CInstance*> g_members;
gd::CEvent* g_alarm = nullptr;  // the parent's alarm handler

void RecordAndAct(int code, CInstance* self) {
    const int at = int(std::find(g_members.begin(), g_members.end(), self) - g_members.begin());
    g_seen.push_back({code, at, gd::Current_Object, gd::Current_Event_Type, gd::Current_Event_Number});
    if (at != 0 || code == 0) return;  // the first member's step or alarm acts
    if (g_scenario == 1) New_Room = 3;  // the rest of the pass meets a pending room change
    if (g_scenario == 2) {
        gd::Perform_Event(self, self, 0, 0);  // nested: the create handler
        g_seen.push_back({-1, gd::Current_Object, gd::Current_Event_Type, gd::Current_Event_Number});
    }
    if (g_scenario == 3) g_members[1]->ChangeObjectIndex(PARENT);
    if (g_scenario == 4) g_members[2]->ChangeObjectIndex(LONER);
    if (g_scenario == 5) gd::Object_Data(CHILD)->InsertEvent(uint64_t(3) << 32, g_alarm);  // the step is now this
}

}  // namespace

// A listed pass runs what one dispatch per member does: the same handlers
// with the same current event, filtered alike after a room change or an
// object change made by an earlier member, the new handler after an earlier
// member changed the object's events, nested dispatches giving back the
// pass's values; the event values and the nesting level come back after it.
TEST_F(Dispatch, ListedPassRunsWhatOneDispatchPerMemberRuns) {
    struct Case {
        int scenario, type, subtype;
    } const cases[] = {{0, 3, 0}, {0, 2, 0}, {1, 3, 0}, {1, 2, 0}, {2, 3, 0}, {3, 3, 0}, {4, 3, 0}, {0, 3, 1}, {5, 3, 0}};
    gametest::g_onCall = RecordAndAct;
    g_alarm = gd::Find_Event(PARENT, 2, 0, nullptr);
    for (const Case& c : cases) {
        Seen runs[2];
        for (int way = 0; way < 2; ++way) {
            const std::vector<CInstance*>& list = gd::Object_Data(CHILD)->m_Instances;
            const size_t before = list.size();
            Make(CHILD);
            Make(CHILD);
            Make(CHILD, 0x4 | 0x40);  // persistent: its alarm runs through a room change
            Make(CHILD);
            Make(CHILD, 0x4 | 0x1);  // marked: skipped
            Make(CHILD, 0x4 | 0x2);  // deactivated: skipped
            const int64_t pass = CInstance::ms_CurrentCreateCounter++;
            Make(CHILD)->m_CreateCounter = pass + 1;  // made after the pass began
            g_members.assign(list.begin() + std::ptrdiff_t(before), list.end());
            g_scenario = c.scenario;
            g_seen.clear();
            gd::Current_Object = 7;
            gd::Current_Event_Type = 8;
            gd::Current_Event_Number = 9;
            if (c.scenario == 5) gd::Object_Data(CHILD)->IndexedHandler(c.type, c.subtype);  // made before the pass
            if (way == 0) {
                gd::Perform_Event_ListedPass(CHILD, g_members, pass, c.type, c.subtype);
            } else {
                for (CInstance* inst : g_members)
                    if (!(inst->m_Instflags & 0x100003) && inst->m_CreateCounter <= pass)
                        gd::Perform_Event_Listed(inst, CHILD, c.type, c.subtype);
            }
            g_seen.push_back({gd::Current_Object, gd::Current_Event_Type, gd::Current_Event_Number});
            runs[way] = g_seen;
            New_Room = -1;
            gd::Object_Data(CHILD)->InsertEvent(uint64_t(3) << 32, gd::Find_Event(PARENT, 3, 0, nullptr));
            for (CInstance* inst : g_members) inst->m_Instflags |= 0x1;  // out of the later passes
        }
        EXPECT_EQ(runs[0], runs[1]) << c.scenario << " " << c.type << " " << c.subtype;
        EXPECT_EQ(runs[0].back(), (std::vector<int>{7, 8, 9})) << c.scenario;
        EXPECT_EQ(runs[0].size() > 1, c.subtype == 0) << "handlers ran, and none without one";
    }
    // The level came back down: 32 levels still nest before the limit.
    gametest::g_onCall = [](int, CInstance* self) { gd::Perform_Event_Object(self, self, CHILD, 3, 0, false); };
    gametest::g_calls.clear();
    CInstance* inst = Make(CHILD);
    EXPECT_THROW(gd::Perform_Event_Object(inst, inst, CHILD, 3, 0, false), VXKVLException);
    EXPECT_EQ(gametest::g_calls.size(), 32u);
}
