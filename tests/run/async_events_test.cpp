// The asynchronous phase: queued method calls first, then every finished
// record raises its event on the handling instances with async_load set,
// in list order; records not finished wait for a later phase.
#include <gtest/gtest.h>

#include "runtime/async/async_map.h"
#include "runtime/async/async_request.h"
#include "runtime/run/async_events.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/object/method.h"
#include "tests/support/async_event_support.h"
#include "tests/support/run_room_fixture.h"

using runtest::Entry;
using runtest::g_log;
using runtest::Log;

namespace {

// Drives the asynchronous phase through HandleAsyncEvents in a room with one ob_b and two ob_a.
// The tests queue finished records with CreateAsynEventWithDSMap, or method calls with
// AddAsyncMethod, then run the phase by hand. Events that reach an instance land in g_log, while
// the fixture's g_onEvent hook notes async_load in g_seenLoad and the queued method describes its
// argument in g_methodArgs. Most checks compare a whole sequence, so the order counts as much as
// the contents.
const std::vector<std::string> kCode = {"kvl_Object_ob_a_Other_62", "kvl_Object_ob_a_Other_63",
                                        "kvl_Object_ob_b_Other_62", "kvl_Object_ob_b_Other_65"};
constexpr const char* kGame = R"({
  "code_names": ["kvl_Object_ob_a_Other_62", "kvl_Object_ob_a_Other_63", "kvl_Object_ob_b_Other_62",
                 "kvl_Object_ob_b_Other_65"],
  "objects": [{"name": "ob_a", "events": [{"event": "Other", "subtype": 62}, {"event": "Other", "subtype": 63}]},
              {"name": "ob_b", "events": [{"event": "Other", "subtype": 62}, {"event": "Other", "subtype": 65}]}],
  "rooms": [{"name": "rm", "instances": [{"object": "ob_b", "x": 1, "y": 1}, {"object": "ob_a", "x": 2, "y": 2},
                                         {"object": "ob_a", "x": 3, "y": 3}]}],
  "room_order": ["rm"]
})";
// Ids follow the order of the room's instance list, so ob_b holds the lowest id although ob_a
// comes first among the objects. That lets a log of A1, A2, B1 tell object order from id order.
enum { B1 = 100001, A1 = 100002, A2 = 100003 };

// async_load as each handler saw it.
std::vector<int> g_seenLoad;

// The queued method's argument, described, and async_load during its call.
std::vector<std::string> g_methodArgs;
// Appends one line per call, such as "argc 1 struct k array load -1", and hands back the result
// cell unwritten. The null check comes before KindOf because the pointer stays null when argc is
// 0.
VXRValue& RecordArgument(CInstance*, CInstance*, VXRValue& result, int argc, VXRValue** args) {
    std::string text = "argc " + std::to_string(argc) + " ";
    const RValue* a = argc > 0 ? args[0] : nullptr;
    if (!a) {
        text += "none";
    } else if (KindOf(a) == VALUE_UNDEFINED) {
        text += "undefined";
    } else if (KindOf(a) == VALUE_OBJECT) {
        RValue* k = a->pObj->FindValue("k");
        text += "struct k " + std::string(k && KindOf(k) == VALUE_ARRAY ? "array" : "?");
    } else {
        text += "kind " + std::to_string(KindOf(a));
    }
    text += " load " + std::to_string(g_HTTP_AsyncLoad);
    g_methodArgs.push_back(text);
    return result;
}

class AsyncPhase : public runtest::RunRoom {
protected:
    void SetUp() override {
        RunRoom::SetUp();
        ASSERT_TRUE(LoadGame(kGame, kCode)) << gamedata::g_GameData.loadError;
        EnterRoom(0);
        g_seenLoad.clear();
        g_methodArgs.clear();
        // A test that sets its own g_onEvent replaces this hook, and g_seenLoad then stays empty.
        runtest::g_onEvent = [](CInstance*) { g_seenLoad.push_back(g_HTTP_AsyncLoad); };
    }
    void TearDown() override {
        HandleAsyncEvents();  // leaves nothing queued
        RunRoom::TearDown();
    }
    // The caller owns the returned value and releases it with FREE_RValue once it is queued.
    static RValue Method() {
        RValue m;
        VXSetScriptRef(&m, RecordArgument, nullptr);
        return m;
    }
};

}  // namespace

TEST_F(AsyncPhase, StartUpInstallsTheEventHook) {
    EXPECT_EQ(g_pAsyncEventHook, AsyncEvents_RaiseHook);
    for (const std::string& name : RuntimeServicesMissing()) EXPECT_NE(name, "g_pAsyncEventHook");
}

TEST_F(AsyncPhase, TwoFinishedRecordsAreDeliveredInOneStepInListOrder) {
    const int first = AsyncMap_Create(), second = AsyncMap_Create();
    CreateAsynEventWithDSMap(first, 62);
    CreateAsynEventWithDSMap(second, 63);
    HandleAsyncEvents();
    EXPECT_EQ(g_log, (Log{{7, 62, A1}, {7, 62, A2}, {7, 62, B1}, {7, 63, A1}, {7, 63, A2}}))
        << "objects in the per-event list's order, instances in their object's order";
    // Three instances handle 62 and two handle 63, so the first map's id shows three times and the
    // second's twice.
    EXPECT_EQ(g_seenLoad, (std::vector<int>{first, first, first, second, second}));
    // The maps live only as long as their delivery, so a handler cannot keep an id for a later
    // step.
    EXPECT_FALSE(AsyncMap_Exists(first));
    EXPECT_FALSE(AsyncMap_Exists(second));
    EXPECT_EQ(g_HTTP_AsyncLoad, -1);
    EXPECT_EQ(asynctest::ListLength(), 0);
}

TEST_F(AsyncPhase, OnlyTheDeliveredSubtypesAndLiveInstancesGetEvents) {
    Inst(A1)->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    Inst(B1)->m_Instflags |= INSTANCE_FLAG_MARKED;
    CreateAsynEventWithDSMap(AsyncMap_Create(), 62);
    CreateAsynEventWithDSMap(AsyncMap_Create(), 65);  // not an asynchronous subtype
    HandleAsyncEvents();
    // Of the three instances that handle 62, A1 is deactivated and B1 is marked, which leaves A2.
    EXPECT_EQ(g_log, (Log{{7, 62, A2}}));
    EXPECT_EQ(asynctest::ListLength(), 0) << "the other record is still consumed";
    Inst(A1)->m_Instflags &= ~INSTANCE_FLAG_DEACTIVATED;
    Inst(B1)->m_Instflags &= ~INSTANCE_FLAG_MARKED;
}

TEST_F(AsyncPhase, DeliveredWhileARoomChangeIsPending) {
    New_Room = 0;
    CreateAsynEventWithDSMap(AsyncMap_Create(), 63);
    HandleAsyncEvents();
    EXPECT_EQ(g_log, (Log{{7, 63, A1}, {7, 63, A2}})) << "non-persistent instances in a non-persistent room too";
}

TEST_F(AsyncPhase, ARequestStartedByAHandlerWaitsForALaterStep) {
    // The id test makes one request out of three handler calls. Its record joins the list while
    // the phase is still running.
    runtest::g_onEvent = [](CInstance* self) {
        if (self->i_id == A2)
            new HTTP_REQ_CONTEXT("http://x/", 0, PB_DSMap, PB_DSMapCleanup,
                                 new SAsyncEventPayload{AsyncMap_Create(), 63, -1});
    };
    CreateAsynEventWithDSMap(AsyncMap_Create(), 62);
    HandleAsyncEvents();
    EXPECT_EQ(g_log, (Log{{7, 62, A1}, {7, 62, A2}, {7, 62, B1}}));
    ASSERT_EQ(asynctest::ListLength(), 1);
    g_log.clear();
    HandleAsyncEvents();
    EXPECT_TRUE(g_log.empty()) << "still working";
    {
        // The list is touched under its lock. The length of 1 asserted above means the head exists
        // and is the request the handler made.
        HTTP_AutoMutex lock;
        g_pHttpHead->m_state = HTTP_STATE_COMPLETE;
    }
    // The hook looks at the id and not at the subtype, so left in place it would start another
    // request when A2 handles 63.
    runtest::g_onEvent = nullptr;
    HandleAsyncEvents();
    EXPECT_EQ(g_log, (Log{{7, 63, A1}, {7, 63, A2}}));
}

TEST_F(AsyncPhase, AnInstanceCreatedDuringDeliveryWaitsForTheNextEvent) {
    // The test on the event number keeps A1's later 63 from adding a second instance.
    runtest::g_onEvent = [](CInstance* self) {
        // An ob_a, after A2 in its list.
        if (self->i_id == A1 && gamedata::Current_Event_Number == 62) rooms::Run_Room->AddInstance(5, 5, 0);
    };
    CreateAsynEventWithDSMap(AsyncMap_Create(), 62);
    CreateAsynEventWithDSMap(AsyncMap_Create(), 63);
    HandleAsyncEvents();
    const int made = rooms::Room_Get_maxid();
    EXPECT_EQ(g_log, (Log{{7, 62, A1}, {7, 62, A2}, {7, 62, B1}, {7, 63, A1}, {7, 63, A2}, {7, 63, made}}));
}

TEST_F(AsyncPhase, QueuedMethodsRunFirstWithTheirParsedArgument) {
    RValue m = Method();
    // Missing text and text that does not parse both reach the method as one undefined argument,
    // so argc is 1 in all three calls.
    AddAsyncMethod(m, nullptr);
    AddAsyncMethod(m, R"({"k": [1, 2]})");
    AddAsyncMethod(m, "not json");
    FREE_RValue(&m);
    EXPECT_EQ(AsyncMethodsQueued(), 3);
    DoFullGC();  // the queue keeps its method and arguments alive
    CreateAsynEventWithDSMap(AsyncMap_Create(), 63);
    // Events write to the same list as the methods, which makes their relative order visible.
    runtest::g_onEvent = [](CInstance*) { g_methodArgs.push_back("event"); };
    HandleAsyncEvents();
    EXPECT_EQ(g_methodArgs, (std::vector<std::string>{"argc 1 undefined load -1", "argc 1 struct k array load -1",
                                                      "argc 1 undefined load -1", "event", "event"}))
        << "async_load is -1 outside the delivery of a record";
    EXPECT_EQ(AsyncMethodsQueued(), 0);
    g_methodArgs.clear();
    HandleAsyncEvents();
    EXPECT_TRUE(g_methodArgs.empty()) << "each call runs once";
}

TEST_F(AsyncPhase, CallsQueuedForAGameThatEndedAreForgotten) {
    RValue m = Method();
    AddAsyncMethod(m, nullptr);
    FREE_RValue(&m);
    VXObjectBase* game = g_pGlobal;
    RValue other;
    VXSetInstance(&other);
    g_pGlobal = other.pObj;  // as after the next game's load
    EXPECT_EQ(AsyncMethodsQueued(), 0);
    HandleAsyncEvents();
    EXPECT_TRUE(g_methodArgs.empty());
    // The game's own global object goes back before the substitute is released, so g_pGlobal does
    // not point at a freed object during TearDown.
    g_pGlobal = game;
    FREE_RValue(&other);
}
