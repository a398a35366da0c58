// The run commands: creation with its events and initial struct, destroy
// and change with and without events, the commands at a point, room
// requests with their refusals, game end and restart, the screenshot's file
// name, and the run's globals with the hooks start-up fills.
#include <gtest/gtest.h>

#include <functional>

#include "runtime/game/variable_access.h"
#include "runtime/io/file_layer.h"
#include "runtime/room/layers.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/error.h"
#include "runtime/script/object/method.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/debug_output_functions.h"
#include "tests/support/capture_console.h"
#include "tests/support/run_room_fixture.h"
#include "tests/support/save_and_game_folders.h"

using runtest::Entry;
using runtest::g_log;
using runtest::Log;

namespace {

// Position in this list is the code index, and the names stand in the same order as "code_names"
// in the game data. The game end script sits at index 0, which the game end test relies on, so add
// new names after it.
const std::vector<std::string> kCode = {
    "kvl_GlobalScript_gs_end",   "kvl_Object_ob_a_PreCreate_0", "kvl_Object_ob_a_Create_0",
    "kvl_Object_ob_a_Destroy_0", "kvl_Object_ob_a_CleanUp_0",   "kvl_Object_ob_b_PreCreate_0",
    "kvl_Object_ob_b_Create_0",  "kvl_Object_ob_b_Destroy_0",   "kvl_Object_ob_b_CleanUp_0"};
// ob_a and ob_b carry the same four events so that either can stand on both sides of a change.
// ob_quiet has no events and leaves no log entries of its own. Only rm_mid holds instances, and it
// has a room on each side, so next and previous both succeed from it.
constexpr const char* kGame = R"({
  "code_names": ["kvl_GlobalScript_gs_end", "kvl_Object_ob_a_PreCreate_0", "kvl_Object_ob_a_Create_0",
                 "kvl_Object_ob_a_Destroy_0", "kvl_Object_ob_a_CleanUp_0", "kvl_Object_ob_b_PreCreate_0",
                 "kvl_Object_ob_b_Create_0", "kvl_Object_ob_b_Destroy_0", "kvl_Object_ob_b_CleanUp_0"],
  "game_end_scripts": ["gs_end"],
  "objects": [{"name": "ob_a", "sprite": {"raw": 0},
               "events": [{"event": "PreCreate"}, {"event": "Create"}, {"event": "Destroy"}, {"event": "CleanUp"}]},
              {"name": "ob_b", "sprite": {"raw": 0},
               "events": [{"event": "PreCreate"}, {"event": "Create"}, {"event": "Destroy"}, {"event": "CleanUp"}]},
              {"name": "ob_quiet"}],
  "rooms": [{"name": "rm_first"},
            {"name": "rm_mid", "layers": [{"name": "Instances", "id": 5, "type": "instances", "depth": 100}],
             "instances": [{"object": "ob_a", "x": 10, "y": 10}, {"object": "ob_b", "x": 15, "y": 15},
                           {"object": "ob_a", "x": 200, "y": 200}]},
            {"name": "rm_last"}],
  "room_order": ["rm_first", "rm_mid", "rm_last"]
})";
// These follow the order of "objects" in the game data, because the commands take the index.
// Reordering one without the other makes the tests act on the wrong object.
enum { OB_A, OB_B, OB_QUIET };
// Indexes into the rooms of the game data, whose "room_order" is the same sequence, so next and
// previous are plus and minus one here.
enum { RM_FIRST, RM_MID, RM_LAST };
// Ids the three instances of rm_mid get in the order they are listed. Inserting an instance before
// another in the game data shifts the ids after it.
enum { A1 = 100001, B1 = 100002, A2 = 100003 };

// The message of the runtime error `f` raises ("" when none).
std::string ErrorOf(const std::function<void()>& f) {
    // Only the runtime's own exception is turned into text; another kind passes through and fails
    // the test. Commands that go on past errors raise nothing while g_fSuppressErrors is set, so
    // it has to be false for a message to come back.
    try {
        f();
    } catch (const VXKVLException& e) {
        return e.Message();
    }
    return "";
}

// Each test starts in rm_mid, with its instances marked created, no room request pending and the
// destroy bookkeeping at zero. Tests therefore compare whole logs and exact counts instead of
// differences.
class Commands : public runtest::RunRoom {
protected:
    void SetUp() override {
        RunRoom::SetUp();
        CSprite& box = testsprites::Add();  // 10 x 10 from the position
        // The box edges are inclusive: right = 9 on an instance at x = 10 covers pixels 10 to 19,
        // ten in all.
        box.m_bbox.right = box.m_bbox.bottom = 9;
        box.m_width = box.m_height = 10;
        ASSERT_TRUE(LoadGame(kGame, kCode)) << gamedata::g_GameData.loadError;
        EnterRoom(RM_MID);
        // As the room's start leaves them: created.
        for (CInstance* i = m_live->m_Active.m_pFirst; i; i = i->m_pNextActive)
            i->m_Instflags |= INSTANCE_FLAG_CREATE_STARTED;
        // -1 means no room change is pending. A leftover request would make creation skip its
        // events, as the layer test shows.
        New_Room = -1;
        // The marked count and dirty flags are globals that outlive a test, so they are cleared
        // for the exact values checked later.
        CInstance::ms_markedCount = 0;
        g_ActiveListDirty = g_DeactiveListDirty = false;
    }
    void TearDown() override {
        // The room request test ends with errors suppressed. Left set, the flag would keep later
        // tests from seeing the messages they expect.
        g_fSuppressErrors = false;
        g_DebuggerRestartingGame = false;
        RunRoom::TearDown();
    }
    // Right after a create this is the new instance's id. If a Create event made another instance,
    // it is the inner one's.
    static int NewestId() { return rooms::Room_Get_maxid(); }
};

// What each handler saw of its instance: the event type, whether it was
// marked created, and its variable "hp" (-1 when unset).
std::vector<std::array<int, 3>> g_seen;
// Runs inside each event, so it records the state at that moment, which can't be recovered after
// the command returns. An "hp" that is not a real counts as unset.
void SeeCreation(CInstance* self) {
    RValue* hp = self->FindValue("hp");
    g_seen.push_back({gamedata::Current_Event_Type, (self->m_Instflags & INSTANCE_FLAG_CREATE_STARTED) ? 1 : 0,
                      hp && KindOf(hp) == VALUE_REAL ? int(hp->val) : -1});
}

// Does nothing and is not called in this file: only its address matters, as the mark by which a
// copied method is recognised.
VXRValue& Greet(CInstance*, CInstance*, VXRValue& result, int, VXRValue**) { return result; }

}  // namespace

TEST_F(Commands, CreateRunsPreCreateThenCreateOnAnInstanceAlreadyInTheRoom) {
    g_seen.clear();
    runtest::g_onEvent = SeeCreation;
    CInstance* inst = Command_Create(OB_A, 30, 40);
    ASSERT_NE(inst, nullptr);
    const int id = NewestId();
    EXPECT_EQ(inst->i_id, id);
    // An entry starts with the event type and ends with the instance id. Type 14 is PreCreate, 0
    // Create, 1 Destroy and 12 CleanUp.
    EXPECT_EQ(g_log, (Log{{14, 0, id}, {0, 0, id}}));
    EXPECT_EQ(g_seen, (std::vector<std::array<int, 3>>{{14, 0, -1}, {0, 1, -1}})) << "created between the two";
    EXPECT_EQ(m_live->m_Active.m_pLast, inst);
    EXPECT_EQ(inst->i_x, 30);
    EXPECT_EQ(inst->i_y, 40);
    EXPECT_TRUE(inst->m_Instflags & INSTANCE_FLAG_ON_LAYER);
}

TEST_F(Commands, CreationInsideACreateEventRunsItsEventsAtOnce) {
    runtest::g_onEvent = [](CInstance* self) {
        // The object check ends the recursion: ob_b's own Create event passes through this hook
        // too and must not create again.
        if (gamedata::Current_Event_Type == 0 && self->i_objectindex == OB_A) Command_Create(OB_B, 0, 0);
    };
    Command_Create(OB_A, 0, 0);
    // Ids are handed out in sequence, so the outer instance, made first, is one below the inner.
    const int b = NewestId(), a = b - 1;
    EXPECT_EQ(g_log, (Log{{14, 0, a}, {0, 0, a}, {14, 0, b}, {0, 0, b}}));
}

TEST_F(Commands, CreateRefusals) {
    // Counted first to show that a refused creation leaves no half-made instance in the active
    // list.
    const int before = m_live->m_Active.m_Count;
    EXPECT_EQ(ErrorOf([] { Command_Create(42, 0, 0); }), "Creating instance for non-existing object: 42");
    EXPECT_EQ(ErrorOf([] { Command_Create_Depth(-1, 0, 0, 0); }), "Creating instance for non-existing object: -1");
    EXPECT_EQ(ErrorOf([] { Command_Create_Layer(OB_A, 0, 0, 77); }),
              "instance_create_layer :: specified layer (77) does not exist");
    EXPECT_EQ(ErrorOf([] { Command_Create_Layer(OB_A, 0, 0, "nowhere"); }),
              "instance_create_layer :: specified layer \"nowhere\" does not exist");
    EXPECT_EQ(m_live->m_Active.m_Count, before);
    // Without a running room the result is null and no error is raised, unlike the bad object and
    // layer cases above.
    rooms::Run_Room = nullptr;
    EXPECT_EQ(Command_Create(OB_A, 0, 0), nullptr) << "no running room";
    EXPECT_EQ(Command_Create_Depth(OB_A, 0, 0, 0), nullptr);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Commands, InitialStructIsOnTheInstanceForItsCreateEventAndItsMethodsBecomeTheInstances) {
    RValue init;
    VXSetInstance(&init);
    VXObjectBase* source = init.pObj;
    // The value 5 should be missing at PreCreate and present at Create, which places the copying
    // of the struct between the two events.
    source->Add("hp", 5.0, 7);
    RValue greet;
    // The method starts out bound to the struct, so finding it bound to the instance later proves
    // a rebinding.
    VXSetScriptRef(&greet, Greet, source);
    source->Add("greet", greet, 7);
    RValue owner;
    VXSetInstance(&owner);  // stands for the owning sequence instance

    g_seen.clear();
    runtest::g_onEvent = SeeCreation;
    CInstance* inst = Command_Create_Depth(OB_B, 1, 2, -35, owner.pObj, source);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(g_seen, (std::vector<std::array<int, 3>>{{14, 0, -1}, {0, 1, 5}}));
    EXPECT_EQ(inst->i_depth, -35);
    EXPECT_EQ(inst->m_pSequenceOwner, owner.pObj);
    // Comparing with the whole mask demands that all three bits are set; a plain truth test would
    // pass with just one.
    EXPECT_EQ(inst->m_Instflags & 0x830000u, 0x830000u);

    RValue* mine = inst->FindValue("greet");
    ASSERT_TRUE(mine && KindOf(mine) == VALUE_OBJECT);
    auto* copy = static_cast<CScriptRef*>(mine->pObj);
    EXPECT_NE(copy, greet.pObj) << "the instance has its own copy";
    EXPECT_EQ(copy->m_boundSelf.pObj, inst);
    EXPECT_EQ(copy->m_pCompiledFunc, Greet);
    EXPECT_EQ(static_cast<CScriptRef*>(greet.pObj)->m_boundSelf.pObj, inst) << "the struct's method too";
    // The values are released only now because the checks above still compare against their raw
    // object pointers.
    FREE_RValue(&greet);
    FREE_RValue(&owner);
    FREE_RValue(&init);
}

TEST_F(Commands, CreateOnALayerByNameOrIdAndWhileARoomChangeIsPending) {
    // The layer is called "Instances" in the game data, so this also shows that the name lookup
    // ignores case. The depth of 100 comes from the layer.
    CInstance* byName = Command_Create_Layer(OB_A, 0, 0, "INSTANCES");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->m_nLayerID, 5);
    EXPECT_EQ(byName->i_depth, 100);
    EXPECT_EQ(g_log, (Log{{14, 0, byName->i_id}, {0, 0, byName->i_id}}));

    RValue init;
    VXSetInstance(&init);
    init.pObj->Add("hp", 9.0, 7);
    g_log.clear();
    // A pending room change is what holds back the events here; the layer id and struct are
    // otherwise valid.
    New_Room = RM_LAST;
    CInstance* held = Command_Create_Layer(OB_A, 0, 0, 5, nullptr, init.pObj);
    ASSERT_NE(held, nullptr) << "made all the same";
    EXPECT_EQ(held->m_nLayerID, 5);
    EXPECT_TRUE(g_log.empty()) << "no event runs";
    EXPECT_FALSE(held->m_Instflags & INSTANCE_FLAG_CREATE_STARTED) << "so no clean-up event either";
    EXPECT_EQ(held->FindValue("hp"), nullptr) << "the struct is not copied";
    FREE_RValue(&init);
}

TEST_F(Commands, DestroyRunsItsEventsOnceAndMarksTheInstance) {
    CInstance* a = Inst(A1);
    // The hook destroys the instance from within its own Destroy and CleanUp events. Without a
    // guard against re-entry this would recurse or log the events twice.
    runtest::g_onEvent = [](CInstance* self) { Command_Destroy(self); };  // destroying itself again
    Command_Destroy(a);
    Command_Destroy(a);
    EXPECT_EQ(g_log, (Log{{1, 0, A1}, {12, 0, A1}}));
    EXPECT_TRUE(a->m_Instflags & INSTANCE_FLAG_MARKED);
    EXPECT_EQ(CInstance::ms_markedCount, 1);
    EXPECT_TRUE(g_ActiveListDirty);
    EXPECT_FALSE(g_DeactiveListDirty);
    EXPECT_TRUE(m_live->m_Active.Contains(a)) << "freed after the step";

    runtest::g_onEvent = nullptr;
    CInstance* b = Inst(B1);
    // A deactivated instance dirties the other list's flag, so the clean-up after the step knows
    // which list to go through.
    b->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    rooms::Command_Destroy(b);  // the room layer's rollback removal reaches the same command
    EXPECT_TRUE(g_DeactiveListDirty);
    EXPECT_EQ(CInstance::ms_markedCount, 2);

    RValue notInstance;
    VXSetInstance(&notInstance);
    // The pointer is to a plain struct, so the command has to check the object's kind before it
    // touches any instance field.
    EXPECT_EQ(ErrorOf([&] { Command_Destroy(reinterpret_cast<CInstance*>(notInstance.pObj)); }), "not an instance");
    FREE_RValue(&notInstance);
}

TEST_F(Commands, ChangeWithAndWithoutEvents) {
    CInstance* a = Inst(A1);
    // Without events only the object is swapped. The same change with events then does nothing,
    // since the target is the current object.
    Command_Change(a, OB_B, false);
    EXPECT_EQ(a->i_objectindex, OB_B);
    EXPECT_TRUE(g_log.empty());
    Command_Change(a, OB_B, true);
    EXPECT_TRUE(g_log.empty()) << "already that object";

    CInstance* a2 = Inst(A2);
    Command_Change(a2, OB_B, true);
    // Old object's Destroy and CleanUp come first, then the new object's PreCreate and Create, all
    // on the same instance, whose id stays.
    EXPECT_EQ(g_log, (Log{{1, 0, A2}, {12, 0, A2}, {14, 0, A2}, {0, 0, A2}}));
    EXPECT_EQ(a2->i_objectindex, OB_B);

    g_log.clear();
    // Destroy logs its own events, so the log is cleared again to leave only what the change adds.
    Command_Destroy(Inst(B1));
    g_log.clear();
    Command_Change(Inst(B1), OB_A, true);
    EXPECT_EQ(g_log, (Log{{14, 0, B1}, {0, 0, B1}})) << "destroy started: only the new object's creation";

    EXPECT_EQ(ErrorOf([&] { Command_Change(a, 99, true); }), "Asking to change into non-existing object: 99");
    EXPECT_EQ(ErrorOf([] { Command_Change(nullptr, OB_A, false); }), "not an instance");
    EXPECT_EQ(ErrorOf([] { Command_ChangeAt(0, 0, 98, false); }), "Asking to change into non-existing object: 98");
}

TEST_F(Commands, CommandsAtAPointTakeEveryInstanceCoveringIt) {
    // A1 covers 10-20, B1 15-25, A2 200-210.
    Command_ChangeAt(17, 17, OB_QUIET, true);
    // The point 17,17 lies in both boxes, 10 to 19 and 15 to 24. Each instance logs its old
    // object's two events and nothing after, because ob_quiet has none.
    EXPECT_EQ(g_log, (Log{{1, 0, A1}, {12, 0, A1}, {1, 0, B1}, {12, 0, B1}}));
    EXPECT_EQ(Inst(A1)->i_objectindex, OB_QUIET);
    EXPECT_EQ(Inst(B1)->i_objectindex, OB_QUIET);
    g_log.clear();
    Command_DestroyAt(205, 205);
    // The instance is still in the room but already marked, so the second call adds neither events
    // nor to the count.
    Command_DestroyAt(205, 205);
    EXPECT_EQ(g_log, (Log{{1, 0, A2}, {12, 0, A2}}));
    EXPECT_EQ(CInstance::ms_markedCount, 1);
    Command_DestroyAt(500, 500);
    EXPECT_EQ(CInstance::ms_markedCount, 1);
}

TEST_F(Commands, SetSprite) {
    Command_SetSprite(Inst(A1), 0);
    EXPECT_EQ(Inst(A1)->i_spriteindex, 0);
    // The fixture adds a single sprite, index 0, so 3 is out of range.
    EXPECT_EQ(ErrorOf([&] { Command_SetSprite(Inst(A1), 3); }), "Setting instance to non-existing sprite: 3");
}

TEST_F(Commands, RoomRequests) {
    Command_NextRoom();
    EXPECT_EQ(New_Room, RM_LAST);
    // Previous counts from the current room, rm_mid, not from the pending request for rm_last;
    // otherwise it would land on rm_mid.
    Command_PreviousRoom();
    EXPECT_EQ(New_Room, RM_FIRST) << "the last request wins";
    Command_CurrentRoom();
    EXPECT_EQ(New_Room, RM_MID);
    g_BuiltinOwnerHooks.gotoRoom(RM_LAST, 0);  // assigning the room variable
    EXPECT_EQ(New_Room, RM_LAST);
    EXPECT_EQ(Transition_Kind, 0);

    EXPECT_EQ(ErrorOf([] { Command_GotoRoom(7); }), "Unexisting room number: 7");
    g_fSuppressErrors = true;  // execution goes on past runtime errors
    New_Room = -1;
    Command_GotoRoom(7);
    EXPECT_EQ(New_Room, -400) << "a room that does not exist quits";

    struct Case {
        int current;
        void (*command)();
        const char* message;
    };
    const Case cases[] = {{RM_LAST, Command_NextRoom, "Moving to next room after the last room."},
                          {RM_FIRST, Command_PreviousRoom, "Moving to previous room before the first room."}};
    // Each command runs twice: with errors suppressed, to see the quit request, then with errors
    // raised, to see the message. The flag is set again at the end for the next case.
    for (const Case& c : cases) {
        Current_Room = c.current;
        New_Room = -1;
        c.command();
        EXPECT_EQ(New_Room, -400) << c.message;
        g_fSuppressErrors = false;
        EXPECT_EQ(ErrorOf(c.command), c.message);
        g_fSuppressErrors = true;
    }
}

// At namespace scope because the tag hook is a plain function pointer, and a lambda that captures
// can't be converted to one.
std::vector<std::string> g_restartTags;

// A restart is tagged for the debugger, except in a debug build.
TEST_F(Commands, RestartIsTaggedOutsideADebugBuild) {
    void (*const saved)(int, const char*) = g_pDebugAddTag;
    g_pDebugAddTag = [](int kind, const char* text) { g_restartTags.push_back(std::to_string(kind) + ":" + text); };
    g_restartTags.clear();
    Command_RestartGame();
    EXPECT_EQ(New_Room, -200);
    // The second restart happens in a debug build and must add no tag, so the list still holds one
    // entry from two calls.
    g_DebugBuild = 1;
    Command_RestartGame();
    g_DebugBuild = 0;
    g_pDebugAddTag = saved;
    EXPECT_EQ(g_restartTags, std::vector<std::string>{"2:Game restarted"});
}

TEST_F(Commands, NoRoomRequestReplacesTheEndOfTheGame) {
    // Both values end the game: -100 is what game end requests and -400 what a failed room request
    // leaves.
    for (int ending : {-100, -400}) {
        New_Room = ending;
        kvtest::CaptureConsole console;
        tagIConsole* saved = dbg_csol;
        dbg_csol = &console;
        Command_GotoRoom(RM_FIRST);
        Command_NextRoom();
        Command_CurrentRoom();
        // Restored before the checks, since the capturing console is local to the loop body and
        // the global must not outlive it.
        dbg_csol = saved;
        EXPECT_EQ(New_Room, ending);
        EXPECT_EQ(console.text,
                  "Unable to change room when exiting the game\n"
                  "Unable to change room when exiting the game\n"
                  "Unable to change room when exiting the game\n");
    }
}

TEST_F(Commands, GameEndScriptsRunOnlyTheFirstTime) {
    g_DebuggerRestartingGame = true;
    Command_EndGame();
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(New_Room, -1) << "the debugger's restart holds it";
    g_DebuggerRestartingGame = false;

    Command_EndGame();
    // The script runs without an instance, so the entry has -1 in place of the event type and of
    // the id.
    EXPECT_EQ(g_log, (Log{{-1, 0, -1}})) << "the script at code index 0";
    EXPECT_EQ(New_Room, -100);
    EXPECT_FALSE(g_InEndGame);
    Command_GotoRoom(RM_FIRST);
    EXPECT_EQ(New_Room, -100) << "room_goto after game_end";
    // Clearing the request by hand makes game end act afresh, so the single log entry shows that
    // the scripts are remembered as run, apart from New_Room.
    New_Room = -1;
    Command_EndGame();
    EXPECT_EQ(g_log.size(), 1u) << "not again";
    EXPECT_EQ(New_Room, -100);

    // Restart does replace a pending end of the game, unlike the ordinary room requests.
    Command_RestartGame();
    EXPECT_EQ(New_Room, -200);
}

TEST_F(Commands, ScreenShotNamesStayInTheSaveArea) {
    kvtest::SaveAndGameFolders folders;
    ASSERT_TRUE(folders.CreateFolders("runcmds.test"));
    SetWorkingDirectory(folders.game.c_str());
    char path[VX_PATH_BYTES];
    ASSERT_TRUE(ScreenShot_Path("shots/one.png", path, sizeof path));
    EXPECT_EQ(std::string(path), folders.save + "shots/one.png");
    for (const char* escape : {"../../../../../../tmp/escape.png", "/tmp/escape.png", "shots/../../../escape.png"}) {
        EXPECT_FALSE(ScreenShot_Path(escape, path, sizeof path)) << escape;
        // The buffer held the valid path from the call above, so an empty string shows that a
        // refusal clears it and leaves no stale path behind.
        EXPECT_STREQ(path, "");
        EXPECT_FALSE(Command_ScreenShot(escape));
    }
    EXPECT_FALSE(Command_ScreenShot("shots/one.png")) << "no screen to grab yet: nothing written";
    EXPECT_FALSE(LoadSave::SaveFileExists("shots/one.png"));
    EXPECT_EQ(ErrorOf([] { Command_ScreenShot(""); }), "Trying to save screen to empty image file name.");
    EXPECT_EQ(ErrorOf([] { Command_ScreenShot(nullptr); }), "Trying to save screen to empty image file name.");
    // The working directory is reset before the folder it names is removed.
    SetWorkingDirectory(nullptr);
    folders.RemoveFolders();
}

TEST_F(Commands, StartUpFillsTheHooks) {
    // The list names services still unfilled, so the two hooks this module provides must not
    // appear in it.
    for (const std::string& name : RuntimeServicesMissing()) {
        EXPECT_NE(name, "g_BuiltinOwnerHooks.gotoRoom");
        EXPECT_NE(name, "rooms::g_pCommandDestroy");
    }
}

// Without a game: the run's globals at start-up and after shutdown.
TEST(RunGlobals, StartUpValuesAndShutdown) {
    // Every global gets a value other than its default first, so the checks below can't pass on
    // what was already there.
    Score = 12;
    Lives = 3;
    Health = 1;
    Cursor_Sprite = 4;
    Draw_Automatic = false;
    g_ApplicationSurface = 2;
    g_NewApplicationSize = true;
    INITIALIZE_Run_Global();
    EXPECT_EQ(Score, 0);
    EXPECT_EQ(Lives, -1);
    EXPECT_EQ(Health, 100.0);
    EXPECT_TRUE(Score_ShowCaption);
    EXPECT_EQ(KindOf(&Score_Caption), uint32_t(VALUE_UNDEFINED));
    ASSERT_EQ(KindOf(&Health_Caption), uint32_t(VALUE_STRING));
    EXPECT_STREQ(RValueText(&Health_Caption), "Health: ");
    EXPECT_EQ(Cursor_Sprite, -1);
    EXPECT_TRUE(Draw_Automatic);
    // Compared as unsigned because the constant does not fit in a signed 32-bit int.
    EXPECT_EQ(uint32_t(g_ApplicationSurface), 0xFEEEDEADu);
    EXPECT_FALSE(g_NewApplicationSize);
    EXPECT_EQ(g_MouseTimer, -1);

    // This caption starts undefined, so it needs a string for the shutdown check to show anything
    // being released.
    VXCreateString(&Score_Caption, "Score: ");
    Game_Id = 7;
    FINALIZE_Run_Global();
    EXPECT_EQ(KindOf(&Score_Caption), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(KindOf(&Health_Caption), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Game_Id, 0);
    EXPECT_EQ(g_pWorkingDirectory, nullptr);
}
