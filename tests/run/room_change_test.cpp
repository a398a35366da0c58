// Room changes, game start, restart and end, run on written data files and
// compared as event logs; the preserve list with its layer names; the change
// queues.
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_objects.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/run/motion/collision_queries.h"
#include "runtime/run/room_change.h"
#include "tests/support/capture_console.h"
#include "tests/support/event_log_fixture.h"
#include "tests/support/test_sprites.h"

using eventlog::Entry;
using eventlog::EventLog;
using eventlog::g_log;
using eventlog::Log;
using rooms::CLayer;
using rooms::CLayerManager;

namespace {

// Event types as the log records them. Two further values stand for code outside object events: -1
// for an instance's creation code and -2, with id 0, for the room's. An instance's pre-create code
// is logged as a second kPreCreate entry.
enum : int { kCreate = 0, kAlarm = 2, kStep = 3, kOther = 7, kPreCreate = 14 };
// Subtypes of kOther.
enum : int { kGameStart = 2, kGameEnd = 3, kRoomStart = 4, kRoomEnd = 5 };

// ob_a logs its create, pre-create, step, game start/end and room start/end;
// ob_p the same and is persistent. rm_a: 100001 (ob_a, with pre-create and
// creation code), 100002 (ob_a), room creation code; rm_b: 100003 (ob_a)
// with creation code, room creation code; rm_c: empty.
const std::vector<std::string> kCodes = {"kvl_Object_ob_a_Create_0",       "kvl_Object_ob_a_PreCreate_0",
                                         "kvl_Object_ob_a_Step_0",         "kvl_Object_ob_a_Other_2",
                                         "kvl_Object_ob_a_Other_3",        "kvl_Object_ob_a_Other_4",
                                         "kvl_Object_ob_a_Other_5",        "kvl_Object_ob_p_Create_0",
                                         "kvl_Object_ob_p_Other_4",        "kvl_Object_ob_p_Other_5",
                                         "kvl_Object_ob_p_Other_3",        "kvl_Object_ob_p_CleanUp_0",
                                         "kvl_Room_rm_a_Create",           "kvl_Room_rm_b_Create",
                                         "kvl_RoomInstance_100001_Create", "kvl_RoomInstance_100001_PreCreate",
                                         "kvl_RoomInstance_100003_Create"};
// The objects' code only, for rooms without creation code.
const std::vector<std::string> kObjectCodes(kCodes.begin(), kCodes.begin() + 12);

// ob_p has no pre-create, step or game-start event, so expected logs leave those out for it even
// where ob_a gets them. Only ob_p has a CleanUp event.
const char* const kObjects = R"(
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}, {"event": "PreCreate"}, {"event": "Step"},
                                          {"event": "Other", "subtype": 2}, {"event": "Other", "subtype": 3},
                                          {"event": "Other", "subtype": 4}, {"event": "Other", "subtype": 5}]},
              {"name": "ob_p", "persistent": 1,
               "events": [{"event": "Create"}, {"event": "Other", "subtype": 4}, {"event": "Other", "subtype": 5},
                          {"event": "Other", "subtype": 3}, {"event": "CleanUp"}]}])";

// Joins two runs of JSON members without enclosing braces, so the argument has to be a "rooms"
// member of the same form.
std::string Game(const std::string& rooms) { return std::string(kObjects) + ", " + rooms; }

// The instances of rm_a have no id of their own and are numbered 100001 and 100002 in order, which
// their layer relies on; the one in rm_b states its id.
const char* const kThreeRooms = R"(
  "rooms": [{"name": "rm_a", "creation_code": true,
             "instances": [{"object": "ob_a", "creation_code": true, "pre_create_code": true}, {"object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "depth": 10, "instances": [100001, 100002]}]},
            {"name": "rm_b", "creation_code": true,
             "instances": [{"id": 100003, "object": "ob_a", "creation_code": true}],
             "layers": [{"name": "Inst", "type": "instances", "depth": 20, "instances": [100003]}]},
            {"name": "rm_c"}])";

// Tests start a game, request a room through New_Room and run frames with Steps, then compare the
// log. A request is made either directly between frames or, with GoFrom, in the middle of a step.
class RoomChange : public EventLog {
protected:
    // Requests `room` from the step event of instance `id` in frame `frame`.
    void GoFrom(int frame, int id, int room) {
        // The handler captures its arguments by value and stays installed until it is replaced or
        // cleared. The frame test keeps it from asking again in later frames.
        eventlog::g_onEvent = [frame, id, room](const Entry& e, CInstance*) {
            if (e.frame == frame && e.type == kStep && e.id == id) New_Room = room;
        };
    }
    // A missing instance gives -2.
    static int LayerOf(int id) {
        CInstance* inst = CInstance::Find(id);
        return inst ? inst->m_nLayerID : -2;
    }
    // Keeps two cases apart: "-" means no such layer in the running room, an empty string means a
    // layer without a name.
    static std::string LayerNameOf(int id) {
        const CLayer* l = CLayerManager::GetLayerFromID(rooms::Run_Room, LayerOf(id));
        return l ? (l->m_pName ? l->m_pName : "") : "-";
    }
};

}  // namespace

// Creation runs to the end for one instance before the next begins: pre-create event, pre-create
// code, create event, creation code. Game start, room code and room start follow once all
// instances exist, so their code can rely on every instance of the room.
TEST_F(RoomChange, GameStartRunsCreationThenGameStartThenRoomCodeThenRoomStart) {
    Start(kCodes, Game(kThreeRooms));
    EXPECT_EQ(g_log, (Log{{0, kPreCreate, 0, 100001},
                          {0, kPreCreate, 0, 100001},  // its pre-create code
                          {0, kCreate, 0, 100001},
                          {0, -1, -1, 100001},  // its creation code
                          {0, kPreCreate, 0, 100002},
                          {0, kCreate, 0, 100002},
                          {0, kOther, kGameStart, 100001},
                          {0, kOther, kGameStart, 100002},
                          {0, -2, -1, 0},  // the room's creation code
                          {0, kOther, kRoomStart, 100001},
                          {0, kOther, kRoomStart, 100002}}));
    EXPECT_EQ(Current_Room, 0);
    EXPECT_TRUE(g_GameStarted);
    EXPECT_EQ(ActiveIds(), (std::vector<int>{100001, 100002}));
    EXPECT_EQ(rooms::Run_Room->m_creationOrderCount, 0) << "released after the creation loop";
    for (int id : {100001, 100002}) EXPECT_EQ(LayerNameOf(id), "Inst");
}

// The request comes from the last instance to step, so both step entries appear before the change.
// Room end reaches every old instance before the first one of rm_b is created.
TEST_F(RoomChange, GoingToAnotherRoomEndsTheFirstBeforeCreatingTheSecond) {
    Start(kCodes, Game(kThreeRooms));
    GoFrom(1, 100002, 1);
    g_log.clear();
    Steps(1);
    EXPECT_EQ(g_log, (Log{{1, kStep, 0, 100001},
                          {1, kStep, 0, 100002},  // the request; the step's later phases do not run
                          {1, kOther, kRoomEnd, 100001},
                          {1, kOther, kRoomEnd, 100002},
                          {1, kPreCreate, 0, 100003},
                          {1, kCreate, 0, 100003},
                          {1, -1, -1, 100003},
                          {1, -2, -1, 0},
                          {1, kOther, kRoomStart, 100003}}));
    EXPECT_EQ(Current_Room, 1);
    // The request is used up by the change; -1 means that none is pending.
    EXPECT_EQ(New_Room, -1);
    EXPECT_EQ(ActiveIds(), std::vector<int>{100003});
    EXPECT_EQ(CInstance::Find(100001), nullptr) << "the old room's instances are gone";
    EXPECT_EQ(rooms::Run_Room_List[0], nullptr) << "a room that is not persistent is destroyed";
}

TEST_F(RoomChange, PersistentRoomComesBackAsItWasLeftWithRoomStartOnly) {
    std::string rooms = kThreeRooms;
    // 17 is the length of the search text, so exactly that text is replaced. If kThreeRooms were
    // worded differently, find would fail and replace would throw.
    rooms.replace(rooms.find(R"({"name": "rm_a", )"), 17, R"({"name": "rm_a", "persistent": 1, )");
    Start(kCodes, Game(rooms));
    // A position that differs from the room data, to tell a room that was kept from one that was
    // built anew.
    CInstance::Find(100001)->SetPosition(33, 44);
    GoFrom(1, 100001, 1);
    Steps(1);
    ASSERT_NE(rooms::Run_Room_List[0], nullptr) << "kept while away";
    EXPECT_EQ(CInstance::Find(100001), nullptr) << "its instances leave the id map";
    // Leaving must unlink the kept instances from the object lists as well, or they would go on
    // getting events while their room is away.
    EXPECT_TRUE(gamedata::Object_Data(0)->m_Instances == std::vector<CInstance*>{CInstance::Find(100003)})
        << "and the object lists";
    // Replaces the first handler; the request now comes from rm_b's instance, in frame 2.
    GoFrom(2, 100003, 0);
    g_log.clear();
    Steps(1);
    EXPECT_EQ(g_log, (Log{{2, kStep, 0, 100003},
                          {2, kOther, kRoomEnd, 100003},
                          {2, kOther, kRoomStart, 100001},
                          {2, kOther, kRoomStart, 100002}}))
        << "no creation event or code, no room creation code";
    ASSERT_NE(CInstance::Find(100001), nullptr);
    EXPECT_EQ(CInstance::Find(100001)->i_x, 33);
    EXPECT_EQ(CInstance::Find(100001)->i_y, 44);
    EXPECT_EQ(LayerNameOf(100001), "Inst");
    EXPECT_EQ(ActiveIds(), (std::vector<int>{100001, 100002}));
    g_log.clear();
    // Without a handler the last step is a plain one, and its log shows that both instances get
    // their step events again.
    eventlog::g_onEvent = nullptr;
    Steps(1);
    EXPECT_EQ(g_log, (Log{{3, kStep, 0, 100001}, {3, kStep, 0, 100002}})) << "linked back into the object lists";
}

// A persistent instance keeps its state, gets no creation events in the next
// room and joins it at the front; its layer: the room's layer of the same
// name, else a new one of that name at its depth; none from a dynamic layer.
TEST_F(RoomChange, PersistentInstanceFollowsWithItsLayerName) {
    // 100001 is placed on the named layer and 100002 on none, which gives the two cases of
    // carrying a layer over. In rm_b the layer Keep has another id and depth, so a match can only
    // come from its name.
    const char* rooms = R"(
      "rooms": [{"name": "rm_a", "instances": [{"object": "ob_p", "x": 7}, {"object": "ob_p"}],
                 "layers": [{"name": "Keep", "type": "instances", "depth": 30, "instances": [100001]}]},
                {"name": "rm_b", "instances": [{"id": 100005, "object": "ob_a"}],
                 "layers": [{"name": "Keep", "id": 3, "type": "instances", "depth": -5, "instances": [100005]}]},
                {"name": "rm_c"}])";
    Start(kObjectCodes, Game(rooms));
    CInstance::Find(100001)->SetPosition(9, 9);
    EXPECT_NE(LayerNameOf(100002), "Keep") << "placed on a layer made for its depth";
    New_Room = 1;
    g_log.clear();
    Steps(1);
    EXPECT_EQ(g_log, (Log{{1, kOther, kRoomEnd, 100001},
                          {1, kOther, kRoomEnd, 100002},
                          {1, kPreCreate, 0, 100005},
                          {1, kCreate, 0, 100005},
                          {1, kOther, kRoomStart, 100002},
                          {1, kOther, kRoomStart, 100001},
                          {1, kOther, kRoomStart, 100005}}))
        << "no creation events for the carried ones, which lead the list";
    // The carried instances are put at the front one after another, which reverses them: 100001,
    // 100002 arrive as 100002, 100001. The next change reverses them again.
    EXPECT_EQ(ActiveIds(), (std::vector<int>{100002, 100001, 100005}));
    EXPECT_EQ(CInstance::Find(100001)->i_x, 9);
    EXPECT_EQ(LayerOf(100001), 3) << "the room's layer of the same name";

    New_Room = 2;
    Steps(1);
    EXPECT_EQ(ActiveIds(), (std::vector<int>{100001, 100002})) << "each joins at the front";
    const CLayer* made = CLayerManager::GetLayerFromID(rooms::Run_Room, LayerOf(100001));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->m_pName, "Keep") << "made for it";
    // The depth is that of Keep in rm_b, the room just left, not the 30 of rm_a where the instance
    // began.
    EXPECT_EQ(made->m_depth, -5) << "at the depth the instance had";
    EXPECT_FALSE(made->m_dynamic);
    const CLayer* dyn = CLayerManager::GetLayerFromID(rooms::Run_Room, LayerOf(100002));
    ASSERT_NE(dyn, nullptr);
    EXPECT_TRUE(dyn->m_dynamic) << "from a dynamic layer: no name kept, a layer for its depth";
}

// 100001 goes from rm_a to rm_b, back, and to rm_b again. rm_a is built anew each time and must
// skip its record of an id that is still alive; rm_b is persistent and must not end up with two
// instances of that id.
TEST_F(RoomChange, PersistentInstanceReplacesTheRoomsOwnCopyOfItsId) {
    const char* rooms = R"(
      "rooms": [{"name": "rm_a", "instances": [{"object": "ob_p"}]},
                {"name": "rm_b", "persistent": 1, "instances": [{"id": 100002, "object": "ob_a"}]}])";
    Start(kObjectCodes, Game(rooms));
    New_Room = 1;
    Steps(1);
    EXPECT_EQ(ActiveIds(), (std::vector<int>{100001, 100002}));
    // The state rm_b is left with. It differs from the (70, 80) set later, so the final check can
    // tell which of the two was kept.
    CInstance::Find(100001)->SetPosition(5, 6);
    New_Room = 0;
    Steps(1);
    ASSERT_EQ(ActiveIds(), std::vector<int>{100001}) << "rm_a's record is not created again";
    // Back in the persistent rm_b, whose list still holds its own 100001.
    CInstance::Find(100001)->SetPosition(70, 80);
    New_Room = 1;
    g_log.clear();
    Steps(1);
    EXPECT_EQ(ActiveIds(), (std::vector<int>{100001, 100002})) << "one instance of that id";
    CInstance* inst = CInstance::Find(100001);
    EXPECT_EQ(inst->i_x, 70) << "the carried state wins";
    // The frame is 3 because each room change took one step. A second instance of the same id
    // would show up as a second room-start entry.
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), Entry{3, kOther, kRoomStart, 100001}), 1);
}

// The first room places an initialiser and a persistent controller (in that
// creation order); entered again, the room places and creates its
// initialiser anew, while the controller that still lives is the one carried
// in: the same instance with its state, no second one and no creation event.
TEST_F(RoomChange, FirstRoomEnteredAgainPlacesOnlyWhatNoLivingPersistentInstanceHolds) {
    // Both instances share a layer, and creation_order names the initialiser first. rm_first is
    // not persistent, so entering it again goes through its records once more.
    const char* rooms = R"(
      "rooms": [{"name": "rm_first", "instances": [{"object": "ob_a"}, {"object": "ob_p"}],
                 "creation_order": [100001, 100002],
                 "layers": [{"name": "la_9", "type": "instances", "depth": 300, "instances": [100001, 100002]}]},
                {"name": "rm_b", "instances": [{"id": 100003, "object": "ob_a"}]}])";
    Start(kObjectCodes, Game(rooms));
    EXPECT_EQ(Frame(0).front(), (Entry{0, kPreCreate, 0, 100001})) << "the initialiser first";
    // The pointer may be used after the changes only because the instance is persistent and is
    // carried along, not freed.
    CInstance* controller = CInstance::Find(100002);
    ASSERT_NE(controller, nullptr);
    controller->SetPosition(15, 25);
    New_Room = 1;
    Steps(1);
    New_Room = 0;
    g_log.clear();
    Steps(1);
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), Entry{2, kCreate, 0, 100001}), g_log.end())
        << "the placed initialiser is created again";
    // Counts pre-create as well as create entries, so that neither half of creation can slip
    // through.
    EXPECT_EQ(
        std::count_if(g_log.begin(), g_log.end(),
                      [](const Entry& e) { return e.id == 100002 && (e.type == kCreate || e.type == kPreCreate); }),
        0)
        << "the living controller is not created again";
    // Sorted, as the order in the list is not the point here.
    std::vector<int> ids = ActiveIds();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{100001, 100002}));
    EXPECT_EQ(CInstance::Find(100002), controller) << "the carried instance itself, not a copy";
    EXPECT_EQ(controller->i_x, 15);
    EXPECT_EQ(LayerNameOf(100002), "la_9");
    // Object 1 is ob_p. A duplicate could be hidden from the id map but would still be counted in
    // this list.
    EXPECT_EQ(gamedata::Object_Data(1)->m_Instances.size(), 1u) << "one controller in its object's list";
}

// -200 requests a restart. Being persistent does not carry an instance over it; being on a UI
// layer does, even for the non-persistent instance added here.
TEST_F(RoomChange, RestartKeepsUILayerInstancesAndDropsPersistentOnes) {
    const char* rooms = R"("rooms": [{"name": "rm_a", "instances": [{"object": "ob_p"}, {"object": "ob_a"}]}])";
    Start(kObjectCodes, Game(rooms));
    CLayer* ui = CLayerManager::AddLayer(rooms::Run_Room, 0, "ui", rooms::kPassUIView);
    CInstance* kept = rooms::Run_Room->AddInstance(0, 0, ui, 0);
    const int keptId = kept->i_id;
    kept->m_Instflags |= INSTANCE_FLAG_CREATE_STARTED;
    // Moves the persistent instance off its placed x of 0, so that finding 0 afterwards proves it
    // was made again.
    CInstance::Find(100001)->SetPosition(12, 0);
    New_Room = -200;
    g_log.clear();
    Steps(1);
    // The old run is closed in full, room end and then game end, before anything is created for
    // the new one.
    EXPECT_EQ(Frame(1).front(), (Entry{1, kOther, kRoomEnd, 100001})) << "the run ends";
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), Entry{1, kOther, kGameEnd, 100002}), g_log.end());
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), Entry{1, kCreate, 0, 100001}), g_log.end())
        << "the persistent instance is made anew from the room";
    EXPECT_EQ(CInstance::Find(100001)->i_x, 0);
    EXPECT_EQ(ActiveIds(), (std::vector<int>{keptId, 100001, 100002})) << "the UI-layer instance is carried";
    EXPECT_EQ(CInstance::Find(keptId), kept);
    EXPECT_EQ(LayerNameOf(keptId), "ui");
    // The carried instance is not created again, but it does take part in the new run's game
    // start.
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), Entry{1, kOther, kGameStart, keptId}), g_log.end());
}

// -100 requests the end of the game. Three steps are asked for and only one runs, as the run stops
// after the frame with the request. The closing events are not part of that frame; Run_EndGame
// raises them.
TEST_F(RoomChange, GameEndRunsRoomEndThenGameEndThenCleanUpOfPersistentInstances) {
    const char* rooms = R"("rooms": [{"name": "rm_a", "instances": [{"object": "ob_a"}, {"object": "ob_p"}]}])";
    Start(kObjectCodes, Game(rooms));
    New_Room = -100;
    Steps(3);
    EXPECT_FALSE(Run_Running);
    EXPECT_EQ(eventlog::g_frame, 1) << "the run stops after the frame";
    g_log.clear();
    Run_EndGame();  // shutdown
    // The last entry, type 12, is the clean-up event, which of the two objects only ob_p handles.
    // The frame is still 1, as shutdown does not advance it.
    EXPECT_EQ(g_log, (Log{{1, kOther, kRoomEnd, 100001},
                          {1, kOther, kRoomEnd, 100002},
                          {1, kOther, kGameEnd, 100001},
                          {1, kOther, kGameEnd, 100002},
                          {1, 12, 0, 100002}}));
    EXPECT_EQ(rooms::Run_Room, nullptr);
    EXPECT_TRUE(rooms::Run_Room_List.empty());
}

// The room-change filter holds while the creation loop runs on: only
// persistent instances still get their creation events and code; the room's
// game-start and room-start events are not raised; the change follows.
TEST_F(RoomChange, RoomChangeInTheFirstCreateEventIsAppliedRightAfter) {
    // Three instances for the three cases: the one that makes the request, one not yet created,
    // and a persistent one later in the loop.
    const char* rooms = R"(
      "rooms": [{"name": "rm_a", "creation_code": true,
                 "instances": [{"object": "ob_a", "creation_code": true}, {"object": "ob_a"}, {"object": "ob_p"}]},
                {"name": "rm_b", "creation_code": true, "instances": [{"id": 100005, "object": "ob_a"}]}])";
    std::vector<std::string> codes = kCodes;
    // Entries 0 to 14 remain: the twelve for the objects, both rooms' creation code and that of
    // 100001.
    codes.erase(codes.begin() + 15, codes.end());  // no pre-create code, no code for 100003
    // Installed before Start, because the create event it waits for is raised while the game
    // starts.
    eventlog::g_onEvent = [](const Entry& e, CInstance*) {
        if (e.type == kCreate && e.id == 100001) New_Room = 1;
    };
    Start(codes, Game(rooms));
    // After the request 100001 loses its creation code and 100002 its whole creation, yet both
    // still get room end, as they are in the room. 100003 is persistent and gets its create event,
    // is carried over and leads the room-start events of rm_b. All of it happens in frame 0.
    EXPECT_EQ(g_log, (Log{{0, kPreCreate, 0, 100001},
                          {0, kCreate, 0, 100001},
                          {0, kCreate, 0, 100003},  // persistent
                          {0, -2, -1, 0},
                          {0, kOther, kRoomEnd, 100001},
                          {0, kOther, kRoomEnd, 100002},
                          {0, kOther, kRoomEnd, 100003},
                          {0, kPreCreate, 0, 100005},
                          {0, kCreate, 0, 100005},
                          {0, -2, -1, 0},
                          {0, kOther, kRoomStart, 100003},
                          {0, kOther, kRoomStart, 100005}}));
    EXPECT_EQ(Current_Room, 1);
}

// The request is already pending when StartGame runs, so no room is entered and no event is
// raised.
TEST_F(RoomChange, EndRequestedBeforeTheFirstRoomEndsTheRun) {
    ASSERT_TRUE(LoadGame(kCodes, Game(kThreeRooms)));
    Run_Running = true;
    New_Room = -100;
    kvtest::CaptureConsole console;
    // The capture console is local to the test, so the global pointer is put back before it goes
    // out of scope.
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    StartGame(false);
    dbg_csol = saved;
    EXPECT_FALSE(Run_Running);
    EXPECT_NE(console.text.find("Game ended before loading first room\n"), std::string::npos);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(rooms::Run_Room, nullptr);
}

TEST_F(RoomChange, GameStartEndsWithTheMemorySummary) {
    // The block pools on, with a free block: the summary has a figure even
    // where the heap itself reports none (the sanitizers' heap).
    MemoryManager::Init();
    MemoryManager::Free(MemoryManager::Alloc(16, __FILE__, __LINE__, false));
    ASSERT_TRUE(LoadGame(kCodes, Game(kThreeRooms)));
    Run_Running = true;
    New_Room = -1;
    kvtest::CaptureConsole console;
    tagIConsole* saved = rel_csol;
    rel_csol = &console;
    StartGame(false);
    // The summary as the memory manager gives it now: the same lines.
    const size_t summary = console.text.size();
    MemoryManager::DumpMemory(nullptr, nullptr, false);
    rel_csol = saved;
    const std::string expected = console.text.substr(summary);
    ASSERT_FALSE(expected.empty());
    const size_t room = console.text.find("About to startroom\n");
    ASSERT_NE(room, std::string::npos);
    // Only the label before the first " = " is compared, as the figure after it may differ between
    // the two calls.
    const std::string first = expected.substr(0, expected.find(" = "));
    // The search covers the text from the start of the room up to the end of StartGame's output,
    // so the reference summary cannot match itself.
    EXPECT_NE(console.text.substr(room, summary - room).find(first + " = "), std::string::npos) << console.text;
}

// Changes to depth and activation wait in global queues until UpdateActiveLists applies and
// empties them. The queues hold plain pointers, so freeing an instance has to take it out of each
// one.
TEST_F(RoomChange, QueuesApplyInOrderAndForgetFreedOrDestroyedInstances) {
    Start(kCodes, Game(kThreeRooms));
    rooms::CRoom* room = rooms::Run_Room;
    CInstance* a = CInstance::Find(100001);
    CInstance* b = CInstance::Find(100002);
    const int layerBefore = b->m_nLayerID;
    // Depth changes: a destroyed instance is not moved, a freed one forgotten.
    a->i_depth = 500;
    b->i_depth = 500;
    // Both are queued for the same new depth, so the only difference between them is that b is
    // marked next.
    g_InstanceChangeDepth = {a, b};
    // Marks b as destroyed by hand: the flag and the global count of marked instances have to
    // change together.
    b->m_Instflags |= INSTANCE_FLAG_MARKED;
    ++CInstance::ms_markedCount;
    UpdateActiveLists();
    EXPECT_TRUE(g_InstanceChangeDepth.empty());
    EXPECT_NE(a->m_nLayerID, layerBefore) << "moved to a layer for its new depth";
    EXPECT_EQ(b->m_nLayerID, layerBefore) << "destroyed: left where it was";
    // Removes b from the room, which leaves a as the only active instance for the next part.
    room->RemoveMarked(false);
    // Activation changes go through the room's lists.
    a->Deactivate();
    // Deactivate only queues the instance; the move to the room's inactive list comes with the
    // update.
    EXPECT_EQ(g_InstanceActivateDeactive, std::vector<CInstance*>{a});
    UpdateActiveLists();
    EXPECT_TRUE(g_InstanceActivateDeactive.empty());
    EXPECT_EQ(room->m_Deactive.m_pFirst, a);
    EXPECT_TRUE(ActiveIds().empty());
    // An instance freed while queued leaves every queue and the room.
    g_InstanceChangeDepth = {a};
    g_InstanceChangeArray = {a};
    // The activation is queued but not applied, so when a is deleted it is in all three queues and
    // still in the inactive list. Its destructor has to unlink it from each.
    a->Activate();
    delete a;
    EXPECT_TRUE(g_InstanceChangeDepth.empty());
    EXPECT_TRUE(g_InstanceChangeArray.empty());
    EXPECT_TRUE(g_InstanceActivateDeactive.empty());
    EXPECT_EQ(room->m_Deactive.m_Count, 0);
    EXPECT_EQ(room->m_Deactive.m_pFirst, nullptr);
}

// Negative requests that neither change the room nor end the run are dropped: the call returns
// false and resets New_Room to -1. -400 does end the run, and the call returns true.
TEST_F(RoomChange, RequestsThatChangeNoRoom) {
    Start(kCodes, Game(kThreeRooms));
    rooms::CRoom* room = rooms::Run_Room;
    for (int request : {-1, -300, -7}) {
        New_Room = request;
        g_log.clear();
        EXPECT_FALSE(DoAStep_CheckRoomChange()) << request;
        EXPECT_EQ(New_Room, -1) << request;
        EXPECT_EQ(rooms::Run_Room, room) << request;
        EXPECT_TRUE(g_log.empty()) << request;
        EXPECT_TRUE(Run_Running) << request;
    }
    New_Room = -400;
    EXPECT_TRUE(DoAStep_CheckRoomChange());
    EXPECT_FALSE(Run_Running);
}

// A room's instances start on their layers and in the collision trees with
// the boxes their sprite, scale and angle give, and the queries find them
// there; going to another room and back makes them again the same way.
TEST_F(RoomChange, StartingInstancesAreOnTheirLayersAndInTheTreesWithTheirBoxes) {
    // No code names are given, as only placement is checked. The instances cover a plain, a scaled
    // and a turned box, plus one that is not solid. They lie far apart, so a query at one position
    // cannot meet another.
    ASSERT_TRUE(LoadGame({}, R"("objects": [{"name": "ob_s", "solid": 1}, {"name": "ob_n"}],
        "rooms": [{"name": "rm_s", "instances": [{"object": "ob_s", "x": 10, "y": 20},
                                                  {"object": "ob_s", "x": 100, "y": 50, "scale": [2, 3]},
                                                  {"object": "ob_s", "x": 200, "y": 80, "angle": 30},
                                                  {"object": "ob_n", "x": 300, "y": 90}],
                   "layers": [{"name": "Inst", "type": "instances", "depth": 30,
                               "instances": [100001, 100002, 100003, 100004]}]},
                  {"name": "rm_e"}])"))
        << gamedata::g_GameData.loadError;
    CSprite& sprite = testsprites::Add();
    sprite.m_bbox = {2, 1, 13, 11};
    sprite.m_xOrigin = 4;
    sprite.m_yOrigin = 3;
    sprite.m_width = sprite.m_height = 16;
    // The sprite is assigned after loading but before StartGame, so the instances already have it
    // when they are created.
    for (int object : {0, 1}) gamedata::Object_Data(object)->m_SpriteIndex = sprite.m_index;
    Run_Running = true;
    StartGame(false);
    // The first pass checks the instances as the game start made them, the second after a trip
    // through the empty rm_e. rm_s is not persistent, so they are new instances with the same ids.
    for (int pass = 0; pass < 2; ++pass) {
        for (int id = 100001; id <= 100004; ++id) {
            CInstance* inst = CInstance::Find(id);
            ASSERT_NE(inst, nullptr) << id;
            EXPECT_EQ(LayerNameOf(id), "Inst") << id;
            EXPECT_EQ(inst->i_depth, 30) << id;
            EXPECT_NE(inst->m_Instflags & INSTANCE_FLAG_ON_LAYER, 0u) << id;
            const bool tracked = id != 100004;  // neither solid nor tested against
            EXPECT_EQ((inst->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE) != 0, tracked) << id;
            EXPECT_EQ(inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY, 0u) << id;
            // The stored box is copied first, because Compute_BoundingBox overwrites it. Equal
            // values show that the box was already right and not merely flagged as up to date.
            const SInstanceBBox box = inst->i_bbox;
            inst->Compute_BoundingBox(false);
            EXPECT_EQ(box.left, inst->i_bbox.left) << id;
            EXPECT_EQ(box.top, inst->i_bbox.top) << id;
            EXPECT_EQ(box.right, inst->i_bbox.right) << id;
            EXPECT_EQ(box.bottom, inst->i_bbox.bottom) << id;
            EXPECT_LT(box.left, box.right) << id;
            if (tracked) {
                // Asking at the instance's own position works because the origin (4, 3) lies
                // inside the sprite's box of 2 to 13 by 1 to 11, and scaling or turning about the
                // origin keeps it there.
                EXPECT_EQ(Command_InstancePosition(inst->i_x, inst->i_y, 0, kQueryAll, nullptr), inst) << id;
            }
        }
        New_Room = 1;
        // Applies the change directly, without running a frame, so nothing but the room change can
        // affect the instances.
        DoAStep_CheckRoomChange();
        New_Room = 0;
        DoAStep_CheckRoomChange();
    }
    // The sprites are global and would otherwise stay for later tests.
    testsprites::Clear();
}
