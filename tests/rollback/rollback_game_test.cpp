// Rollback games run through the program's own entry (HostMain) over data
// files kvpack writes, on the virtual clock: a controller object's create
// event configures and creates the game through the rollback_* built-ins,
// the managed player object's events read their inputs and move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/game/builtin_game_state.h"
#include "runtime/game/instance.h"
#include "runtime/rollback/rollback_checks.h"
#include "runtime/rollback/rollback_image.h"
#include "runtime/rollback/rollback_input.h"
#include "runtime/rollback/rollback_runtime.h"
#include "runtime/rollback/rollback_state.h"
#include "runtime/room/live_room.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/conversion.h"
#include "runtime/sequence/anim_curve.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/host_run_fixture.h"
#include "tests/support/python_oracle.h"

namespace {

using V = kvtest::OwnedValue;

// The names match the events declared in kGame one for one: object name, event name, subtype.
// "kvl_Object_ob_p_Other_77" belongs to the entry of ob_p with event "Other" and subtype 77. A
// change to one list needs the same change in the other.
const std::vector<std::string> kCodes = {
    "kvl_Object_ob_ctl_Create_0", "kvl_Object_ob_p_Create_0", "kvl_Object_ob_p_Step_0",
    "kvl_Object_ob_p_Draw_0",     "kvl_Object_ob_p_Other_77", "kvl_Object_ob_p_Other_78",
    "kvl_Object_ob_ctl_Other_77", "kvl_Object_ob_ctl_Step_0", "kvl_Object_ob_ctl_Other_78"};
// The position in "objects" is the object index the tests use: ob_ctl is 0, ob_b is 1, ob_p is 2.
// No ob_p instance is placed in a room, so the ones the tests meet come from the rollback game.
// rm_b has no controller, so s_configure does not run again after a change to it, but it keeps a
// layer named "Instances" as rm_a does.
const char* const kGame = R"(
  "objects": [{"name": "ob_ctl", "events": [{"event": "Create"}, {"event": "Step"}, {"event": "Other", "subtype": 77},
                                        {"event": "Other", "subtype": 78}]},
              {"name": "ob_b", "managed": 1},
              {"name": "ob_p", "managed": 1,
               "events": [{"event": "Create"}, {"event": "Step"}, {"event": "Draw"},
                          {"event": "Other", "subtype": 77}, {"event": "Other", "subtype": 78}]}],
  "rooms": [{"name": "rm_a", "speed": 60, "instances": [{"id": 100001, "object": "ob_ctl"}],
             "layers": [{"name": "Instances", "type": "instances", "instances": [100001]}]},
            {"name": "rm_b", "speed": 60, "layers": [{"name": "Instances", "type": "instances", "instances": []}]}])";
// Positions in the object list of kGame. The controller's index, 0, is written out in OnEvent, so
// reordering the objects means changing both places.
constexpr int kBulletObject = 1, kPlayerObject = 2;

// Event types as they arrive in hosttest::Entry::type. kOther is split further by the entry's
// subtype.
enum { kCreate = 0, kStep = 3, kOther = 7, kDraw = 8 };

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps line endings
// as they are on disk.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

V Call(const char* name, std::vector<V> args = {}) { return kvtest::CallBuiltin(name, args); }

// Returns -999 for a null object, an absent member and a member that is neither a real nor a bool,
// so callers can chain it on the result of a call without checks. An int32, int64, string or
// reference member also reads as -999. A bool reads as 0 or 1, which is how player_local becomes
// an int in OnEvent.
double Member(VXObjectBase* object, const char* name) {
    RValue* cell = object ? object->FindValue(name) : nullptr;
    return cell && (KindOf(cell) == VALUE_REAL || KindOf(cell) == VALUE_BOOL) ? cell->val : -999;
}

// Walks the active list of the running room and keeps its order, so two calls can be compared
// element by element to see whether the same instances are still there. The result is empty when
// no room runs, and instances already gone are left out.
std::vector<CInstance*> Players() {
    std::vector<CInstance*> out;
    if (rooms::CRoom* room = rooms::Run_Room)
        for (CInstance* i = room->m_Active.m_pFirst; i; i = i->m_pNextActive)
            if (i->i_objectindex == kPlayerObject && !i->IsGone()) out.push_back(i);
    return out;
}

// What the events saw.
struct SSeen {
    // Written in the player's Create event. A second creation of the same player_id overwrites the
    // entry, so the map shows the latest player_local, while createEvents counts the creations.
    std::map<int, int> localOf;  // player_id -> player_local
    // firstStart stays -1 if no start event reaches the controller, and -999 means the event's
    // parameter had no readable first_start. With several start events the last one counts.
    int startEvents = 0, firstStart = -1, createEvents = 0;
    std::vector<int64_t> eventIds;  // rollback events the controller saw
    std::map<int, double> accOf;    // player_id -> acc at the last step
    // Holds one entry per step event, not per frame: two players stepping once in frame 7 add 7
    // twice, and steps repeated by the sync test add more.
    std::vector<int> stepFrames;    // host frames in which a step event ran
    // The placeholder text makes a test fail when its step never ran, since the expected message
    // is not found in it.
    std::string stepSeedError = "(not run)", drawSeedError = "(not run)";
    // imageJson is also the mark that the image was already taken: a non-empty text stops the step
    // from taking it again. imageError gets the reader's output if the reader ends with a non-zero
    // status.
    std::string imageJson, imageError;
};
// Static, because OnEvent is a plain function and the step lambdas capture nothing. It outlives a
// test, so SetUp has to reset it.
SSeen s_seen;

// Per test: what the controller does at creation, each player step, draw.
std::function<void()> s_configure;
// Called with the player instance after the frame is noted and before its acc is read, so accOf
// holds what this step produced.
std::function<void(CInstance*)> s_step;
std::function<void(CInstance*)> s_draw;
// The controller exists from the start of rm_a, so this is the place for work that must happen
// while no player instance exists yet.
std::function<void()> s_ctlStep;

// Dispatches on the object index first: the controller's events end in the first block, a player's
// in the second, and ob_b and a null self are ignored. A test steers it by setting s_configure,
// s_step, s_draw or s_ctlStep before RunFrames, and an empty one is skipped.
void OnEvent(const hosttest::Entry& e, CInstance* self) {
    if (self && self->i_objectindex == 0) {
        if (e.type == kCreate && s_configure) s_configure();
        if (e.type == kStep && s_ctlStep) s_ctlStep();
        if (e.type == kOther && e.subtype == 78 && g_BuiltinPlatformHooks.rollbackEventId)
            s_seen.eventIds.push_back(g_BuiltinPlatformHooks.rollbackEventId());
        // Member accepts a null parameter object, so a start event without a parameter gives -999
        // here and not a crash.
        if (e.type == kOther && e.subtype == 77) {
            ++s_seen.startEvents;
            RValue param;
            SetUndefined(&param);
            if (g_BuiltinPlatformHooks.rollbackEventParam)
                s_seen.firstStart = int(Member(g_BuiltinPlatformHooks.rollbackEventParam(), "first_start"));
        }
        return;
    }
    if (!self || self->i_objectindex != kPlayerObject) return;
    // player_id and player_local are read already in the Create event, so the runtime has to set
    // both on the instance before that event runs.
    const int player = int(Member(self, "player_id"));
    if (e.type == kCreate) {
        ++s_seen.createEvents;
        s_seen.localOf[player] = int(Member(self, "player_local"));
    } else if (e.type == kStep) {
        // Noted before the step function is called, so a step that raises an error or returns
        // early still counts as having run.
        s_seen.stepFrames.push_back(e.frame);
        if (s_step) s_step(self);
        // If the step function never adds acc, this stores -999, the value Member gives for an
        // absent variable.
        s_seen.accOf[player] = Member(self, "acc");
    } else if (e.type == kDraw) {
        if (s_draw) s_draw(self);
    }
}

// Each step: acc += random(10) + the right key of its input.
void RandomWalk(CInstance* self) {
    const double player = Member(self, "player_id");
    V input = Call("rollback_get_input", {V(player)});
    const double right = Member(input.v.pObj, "right");
    // On the first step acc does not exist yet and Member gives -999, which counts as 0 here. With
    // random giving 3.5 and the key up, acc becomes 3.5, and the next step adds to that.
    const double acc = Member(self, "acc") == -999 ? 0 : Member(self, "acc");
    // If the input struct had no "right", Member would put -999 into the sum at each step and acc
    // would turn negative, which the check for acc above 0 in the 600-frame test would show.
    self->Add("acc", acc + Call("random", {V(10)}).Real() + right, 7);
    // Moves a built-in field as well, so that the compared states differ from frame to frame in
    // more than the variable map.
    self->i_x += 1;
}

// Each test sets its hooks, calls RunFrames, and then checks what the hooks left in s_seen, in
// statics of its own or in the console text. Checks on recorded values belong after RunFrames,
// because the events run inside it.
class RollbackGame : public hosttest::HostRun {
protected:
    void SetUp() override {
        HostRun::SetUp();
        s_seen = {};
        // The player object is defined before the game is created. rollback_create_game with a
        // count alone starts the local sync test, and tests that want another mode replace this
        // function.
        s_configure = [] {
            Call("rollback_define_player", {V(kPlayerObject)});
            Call("rollback_create_game", {V(2)});
        };
        s_step = RandomWalk;
        s_draw = nullptr;
        hosttest::g_onEvent = OnEvent;
        m_game = Write("rollback_game.ios", kCodes, kGame);
    }
    // Clears s_ctlStep too, which SetUp does not set. Without this a controller step of one test
    // would run in the next one.
    void TearDown() override {
        s_configure = nullptr;
        s_step = nullptr;
        s_draw = nullptr;
        s_ctlStep = nullptr;
        HostRun::TearDown();
    }
    // Runs the whole program for a fixed number of host frames and returns its exit status, 0 on
    // success. A test that acts in frame N has to ask for enough frames to reach it, as those
    // acting in frame 4 do with 6.
    int RunFrames(int frames) {
        return Run({"-game", m_game, "--kv-virtual-clock", "--kv-frames", std::to_string(frames)});
    }
    std::string m_game;
};

TEST_F(RollbackGame, SyncTestOfTwoPlayersCreatesBothWithOnlyPlayerZeroLocal) {
    ASSERT_EQ(RunFrames(6), 0) << m_console.text;
    EXPECT_NE(m_console.text.find("Starting in local synctest mode, all events will fire twice.\n"), std::string::npos);
    EXPECT_NE(m_console.text.find("Creating 2 player objects in room.\n"), std::string::npos) << m_console.text;
    // Creation is not doubled: exactly one Create event for each player, although the log
    // announces that events fire twice.
    EXPECT_EQ(s_seen.createEvents, 2);
    EXPECT_EQ(s_seen.localOf, (std::map<int, int>{{0, 1}, {1, 0}}));
    // A lower bound, because in a sync test an event may be seen more than once.
    EXPECT_GE(s_seen.startEvents, 1);
    EXPECT_EQ(s_seen.firstStart, 1);
}

TEST_F(RollbackGame, DeterministicSyncTestWritesNothingToStderrIn600Frames) {
    // The capture is ended before the first ASSERT. A failing ASSERT leaves the test at once and
    // would otherwise leave stderr captured for the tests after it.
    testing::internal::CaptureStderr();
    const int status = RunFrames(600);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << m_console.text;
    // Only the sound library's complaints about a machine without sound.
    std::string ours;
    std::istringstream lines(err);
    // rfind with position 0 matches at the start of the line alone, so a line that merely contains
    // the prefix further on is kept and fails the test.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ALSA lib ", 0) != 0) ours += line + "\n";
    EXPECT_EQ(ours, "");
    EXPECT_EQ(m_console.text.find("Diff"), std::string::npos) << m_console.text.substr(0, 4000);
    // Shows that the players really stepped and added random numbers; a run in which nothing
    // happened would also have an empty stderr.
    EXPECT_GT(s_seen.accOf[0], 0);
}

// A source of numbers the state does not hold: the re-simulated frame
// differs, and the sync test reports it with both dumps and the diff.
TEST_F(RollbackGame, UnsavedSourceIsReportedAtTheFirstDifferingFrame) {
    // Lives outside the instances, so loading a state does not wind it back. A step that stored 1
    // stores a later number, say 3, when it is run again, and the two checksums differ.
    static int counter = 0;
    // The static keeps its value between runs of the test in one process, for instance with
    // gtest's repeat option.
    counter = 0;
    s_step = [](CInstance* self) { self->Add("acc", double(++counter), 7); };
    testing::internal::CaptureStderr();
    const int status = RunFrames(20);
    const std::string err = testing::internal::GetCapturedStderr();
    // A mismatch is reported but does not end the program: the exit status stays 0, so the other
    // tests have to look for the report in the text.
    ASSERT_EQ(status, 0) << m_console.text;
    EXPECT_NE(err.find("Checksum for frame"), std::string::npos) << err;
    EXPECT_NE(m_console.text.find("** state summary **"), std::string::npos);
    EXPECT_NE(m_console.text.find("============= Diff =============\n"), std::string::npos);
    EXPECT_NE(m_console.text.find("diff in varMap.acc: "), std::string::npos) << m_console.text.substr(0, 6000);
}

// (Draw events need a window: this host runs none, so the draw side of the
// seed and of the random state is not seen here.)
TEST_F(RollbackGame, SeedIsReadOnlyInSteps) {
    s_step = [](CInstance* self) {
        // The walk comes first to show that drawing random numbers is allowed in the same step in
        // which setting the seed is refused.
        RandomWalk(self);
        // ErrorOf turns the raised error into text, so the step goes on and the run can still end
        // with status 0.
        s_seen.stepSeedError = kvtest::ErrorOf([] { Call("random_set_seed", {V(5)}); });
    };
    ASSERT_EQ(RunFrames(4), 0) << m_console.text;
    EXPECT_NE(s_seen.stepSeedError.find("The random number seed is set to be read-only"), std::string::npos)
        << s_seen.stepSeedError;
}

// After leaving, the next frame neither updates nor draws; the frame after
// it runs the default step again (the player objects step without a game).
TEST_F(RollbackGame, LeavingSkipsOneFrameThenTheDefaultStepRuns) {
    s_step = [](CInstance* self) {
        // Inputs exist only while the game runs.
        if (Rollback::multiplayerVars.game_running) RandomWalk(self);
        // Just one player asks to leave. Host frame 5 is then the last frame of the game, frame 6
        // the skipped one and frame 7 the first with the default step.
        if (hosttest::Frame() == 5 && Member(self, "player_id") == 0) Call("rollback_leave_game");
    };
    ASSERT_EQ(RunFrames(9), 0) << m_console.text;
    EXPECT_NE(m_console.text.find("Resetting the game state\n"), std::string::npos);
    // Counts step events in one host frame, over both players.
    auto ran = [&](int frame) { return std::count(s_seen.stepFrames.begin(), s_seen.stepFrames.end(), frame); };
    // No exact number here: the sync test still runs in this frame and repeats steps. In frame 7
    // there is no game any more, so the count has to be exactly two.
    EXPECT_GT(ran(5), 0);
    EXPECT_EQ(ran(6), 0) << "the frame after leaving runs nothing";
    EXPECT_EQ(ran(7), 2) << "the default step: each player steps once";
}

TEST_F(RollbackGame, BuiltinErrors) {
    static std::vector<std::string> errors;
    errors.clear();
    // The errors are caught one by one, so each later call still runs and the vector keeps the
    // order of the calls. None of them creates a game, and so no player is ever made.
    s_configure = [] {
        // One above the upper limit; the four-player test covers the limit itself.
        errors.push_back(kvtest::ErrorOf([] { Call("rollback_create_game", {V(5)}); }));
        errors.push_back(kvtest::ErrorOf([] { Call("rollback_define_input", {V("not a struct")}); }));
        errors.push_back(kvtest::ErrorOf([] { Call("rollback_get_input"); }));
        errors.push_back(kvtest::ErrorOf([] { Call("rollback_get_player_prefs"); }));
        // The count is valid here, so what is refused is the combination of two players with false
        // as the second argument. One player with false is accepted, as the single-player test
        // shows.
        errors.push_back(kvtest::ErrorOf([] { Call("rollback_create_game", {V(2), V::Bool(false)}); }));
    };
    s_step = nullptr;
    ASSERT_EQ(RunFrames(2), 0) << m_console.text;
    // Needed before the indexing below: if the controller's Create event did not run, the vector
    // is empty.
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_NE(errors[0].find("rollback_create_game, number of players set to 5 but must be in the range 1 to 4."),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[1].find("rollback_define_input must be called before"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("Do not read player input before the game has started."), std::string::npos);
    EXPECT_NE(errors[3].find("rollback_use_player_prefs must be called before rollback_get_player_prefs."),
              std::string::npos);
    EXPECT_NE(errors[4].find("Multiplayer rollback is only supported in the tessaro target."), std::string::npos);
}

// ---- State images against the independent reader -----------------------------------------

TEST_F(RollbackGame, StateImageReadsAndRoundTripsInTheIndependentReader) {
    // Runs in the step of player 0 in frame 4: it fills the instance with one value of many kinds,
    // saves the state and hands the image to a reader written in Python. The text that comes back
    // is checked after the run.
    s_step = [](CInstance* self) {
        if (hosttest::Frame() != 4 || Member(self, "player_id") != 0 || !s_seen.imageJson.empty()) return;
        std::vector<CInstance*> players = Players();
        // Leaves the lambda alone, not the test. imageJson then stays empty and the checks after
        // the run fail as well.
        ASSERT_EQ(players.size(), 2u);
        CInstance* other = players[0] == self ? players[1] : players[0];
        self->Add("name", "hello", 7);
        // One array under two names. The image must write its contents once and mark the second
        // use as "seen", so that a load gives one shared array again and not two copies.
        V shared = V::Array({V(1), V("two")});
        self->Add("a1", shared.v, 7);
        self->Add("a2", shared.v, 7);
        RValue s;
        SetUndefined(&s);
        VXSetInstance(&s);
        JS_GenericObjectConstructor(s, nullptr, nullptr, 0, nullptr);
        // A struct holding itself: a writer that did not note what it has already written would
        // never end here. It is expected to come out as a "seen" marker.
        s.pObj->Add("me", s.pObj, 7);
        // The struct points back at the instance that holds it. The image must not write the
        // instance a second time, and names it as instance -1 with its object index.
        s.pObj->Add("owner", static_cast<VXObjectBase*>(self), 7);
        self->Add("st", s, 7);
        // Drops this function's own hold; the member "st" keeps the struct alive for the save
        // below.
        FREE_RValue(&s);
        // The lower 32 bits of a reference hold the instance id. The id goes through uint32_t so
        // that a negative one would not spread its sign bits into the upper half.
        self->AddRef("friend", (int64_t(0x4000001) << 32) | uint32_t(other->i_id), 7);
        // No instance has the id 99999, and such a reference is expected to be written as
        // undefined, not as a dangling id.
        self->AddRef("lost", (int64_t(0x4000001) << 32) | 99999u, 7);
        self->AddNull("nothing", 7);
        // 2 to the power of 40, 1099511627776, does not fit in 32 bits, so a writer that cut the
        // value down would show.
        self->Add("big", (long long)(int64_t(1) << 40), 7);
        RValue small;
        // Clears the whole payload first, because v32 sets just four of its eight bytes and the
        // rest would be left undefined.
        small.v64 = 0;
        small.v32 = -7;
        small.flags = 0;
        small.kind = VALUE_INT32;
        self->Add("small", small, 7);
        // 0.25 and 2 have exact float forms, so the reader prints them without rounding digits and
        // the text can be compared literally.
        auto* point = new sequences::CCurvePoint();
        point->m_x = 0.25f;
        point->m_value = 2;
        self->Add("point", static_cast<VXObjectBase*>(point), 7);
        int random = -1;
        Code_Function_Find("random", &random);
        // The undefined first argument makes a method bound to nothing, which the reader shows as
        // "bound": null.
        V method = Call("method", {V(), V(random)});
        self->Add("fn", method.v, 7);
        std::vector<int32_t> ids;
        int bytes = 0, count = 0;
        std::string error;
        const std::vector<uint8_t> image = Rollback::SaveState(ids, bytes, count, &error);
        std::string hex;
        // Two digits a byte, the high half first, so 0x1f becomes "1f".
        for (uint8_t b : image) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
        // The reader also gets the size of the input state as an argument, so it follows a change
        // of that size without being edited.
        const kvtest::PythonResult r = kvtest::RunPython(ReadFile(std::string(KV_TEST_DIR) + "/state_image.py"), hex,
                                                         {std::to_string(Rollback::GetInputState().GetSize())});
        s_seen.imageJson = r.out;
        s_seen.imageError = r.status == 0 ? "" : r.out;
        // The id list has one entry more than the number of instances counted below, so its size
        // must not be taken for the instance count.
        EXPECT_EQ(ids.size(), 3u);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(error, "");
    };
    ASSERT_EQ(RunFrames(6), 0) << m_console.text;
    ASSERT_EQ(s_seen.imageError, "");
    const std::string& j = s_seen.imageJson;
    EXPECT_NE(j.find(R"("name": {"string": "hello"})"), std::string::npos) << j;
    EXPECT_NE(j.find(R"("a2": {"array": ["seen", )"), std::string::npos) << j;
    EXPECT_NE(j.find(R"("me": {"marker": ["seen", )"), std::string::npos) << j;
    EXPECT_NE(j.find(R"("owner": {"instance": -1, "object_index": 2})"), std::string::npos) << j;
    EXPECT_NE(j.find(R"("friend": {"ref": )"), std::string::npos) << j;
    EXPECT_NE(j.find(R"("lost": {"undefined": null})"), std::string::npos) << j;
    EXPECT_NE(j.find(R"("nothing": {"null": null})"), std::string::npos) << j;
    EXPECT_NE(j.find(R"("big": {"int64": 1099511627776})"), std::string::npos) << j;
    EXPECT_NE(j.find(R"("small": {"int32": -7})"), std::string::npos) << j;
    EXPECT_NE(j.find(R"("player_local": {"bool": 1.0})"), std::string::npos) << j;
    EXPECT_NE(j.find(R"("object_kind": 13, "point": [0.25, 2.0, 0.0, 0.0, 0.0, 0.0])"), std::string::npos) << j;
    EXPECT_NE(j.find(R"("bound": null, "function": )"), std::string::npos) << j;
}

// ---- More of a game's life ----------------------------------------------------------------

TEST_F(RollbackGame, SinglePlayerGameHasOneLocalPlayer) {
    // One player and false as the second argument select single player mode: no sync test, and the
    // one player is local.
    s_configure = [] {
        Call("rollback_define_player", {V(kPlayerObject)});
        Call("rollback_create_game", {V(1), V::Bool(false)});
    };
    ASSERT_EQ(RunFrames(4), 0) << m_console.text;
    EXPECT_NE(m_console.text.find("Starting in single player mode.\n"), std::string::npos);
    EXPECT_EQ(s_seen.localOf, (std::map<int, int>{{0, 1}}));
}

// Variable entries are ordered by slot, compared with sign; a record read
// for an instance that no longer exists needs a room to come back in.
TEST_F(RollbackGame, EntriesOrderBySlotAndRecordsComeBackOnlyInARoom) {
    // A placeholder shared by both sides of each comparison: as the values are the same, the slots
    // alone decide the result.
    RValue cell;
    SetUndefined(&cell);
    // The pair -1 and 0 shows the signed comparison: taken as unsigned, -1 would be the largest
    // number and come last. Equal slots must give false both ways, as sorting needs a strict
    // order.
    const struct {
        int32_t a, b;
        bool before;
    } cases[] = {{1, 2, true}, {2, 1, false}, {-1, 0, true}, {0, -1, false}, {3, 3, false}};
    for (const auto& c : cases)
        EXPECT_EQ(Rollback::HashMapComparator({c.a, &cell}, {c.b, &cell}), c.before) << c.a << " " << c.b;
    // This test never calls RunFrames, so no room runs. The failure has to show twice, as a null
    // instance and on the reader, so that whoever reads on can tell that the record was not used.
    const uint8_t record[8] = {};
    Rollback::ByteReader in(record, sizeof record);
    Rollback::InstanceDeserializingContext reader(in, {});
    EXPECT_EQ(Rollback::ResurrectManagedInstance(in, reader), nullptr);
    EXPECT_TRUE(in.Failed());
}

// A label's first non-zero value wins (a NaN counts as non-zero); entries
// order by code.
TEST_F(RollbackGame, ALabelsFirstNonZeroValueWinsAndEntriesOrderByCode) {
    VXObjectBase* input = Rollback::AllocateGenericObject();
    std::unordered_map<std::string, float> seen;
    // One label may have several keys, and the member ends with the first value that is not 0.
    // "jump" goes 0, 1, and stays 1 when another key gives 0; "fire" keeps NaN although 1 follows.
    const struct {
        const char* key;
        float value;
        double after;  // the member afterwards
    } steps[] = {{"jump", 0, 0}, {"jump", 1, 1}, {"jump", 0, 1}, {"fire", NAN, NAN}, {"fire", 1, NAN}};
    for (const auto& step : steps) {
        Rollback::SetIfZeroOrUnset(input, seen, step.key, step.value);
        const double member = input->FindValue(step.key)->val;
        // NaN is not equal to itself, so an ordinary comparison would fail even when the value is
        // right.
        if (std::isnan(step.after))
            EXPECT_TRUE(std::isnan(member)) << step.key;
        else
            EXPECT_EQ(member, step.after) << step.key << " " << step.value;
    }
    // Names and codes are set against each other: "a" with 38 does not come before "b" with 32, so
    // the name has no part in the order. Equal codes give false.
    EXPECT_TRUE(Rollback::compareInput({"a", 32}, {"b", 38}));
    EXPECT_FALSE(Rollback::compareInput({"a", 38}, {"b", 32}));
    EXPECT_FALSE(Rollback::compareInput({"a", 32}, {"b", 32}));
}

// The runner has no message, status or statistics display: those calls show
// nothing, in the console or anywhere else.
TEST_F(RollbackGame, RunnerMessagesStatusAndStatisticsShowNothing) {
    const std::string before = m_console.text;
    Rollback::show_message_in_runner("Starting in single player mode.");
    Rollback::report_status(Rollback::status_resumed);
    Rollback::Multiplayer_UpdateStats();
    EXPECT_EQ(m_console.text, before);
}

// The built-ins sit at their place: in order, right before the wallpaper's.
TEST_F(RollbackGame, BuiltinsAreRegisteredInOrderBeforeTheWallpaperRows) {
    static std::vector<int> indices;
    indices.clear();
    s_configure = [] {
        // The order of this list is the thing tested. A built-in added between these has to be
        // added here at the same place.
        for (const char* name : {"rollback_use_manual_start",
                                 "rollback_use_late_join",
                                 "rollback_chat",
                                 "rollback_use_player_prefs",
                                 "rollback_set_player_prefs",
                                 "rollback_get_player_prefs",
                                 "rollback_define_player",
                                 "rollback_define_input",
                                 "rollback_define_mock_input",
                                 "rollback_define_input_frame_delay",
                                 "rollback_define_extra_network_latency",
                                 "rollback_create_game",
                                 "rollback_join_game",
                                 "rollback_start_game",
                                 "rollback_leave_game",
                                 "rollback_get_input",
                                 "rollback_get_info",
                                 "rollback_use_random_input",
                                 "rollback_display_events",
                                 "rollback_sync_on_frame",
                                 "wallpaper_set_config"}) {
            int index = -1;
            Code_Function_Find(name, &index);
            indices.push_back(index);
        }
    };
    ASSERT_EQ(RunFrames(1), 0) << m_console.text;
    ASSERT_EQ(indices.size(), 21u);
    // Compares with the first index, so the check does not depend on how many built-ins are
    // registered before these.
    for (size_t i = 1; i < indices.size(); ++i) EXPECT_EQ(indices[i], indices[0] + int(i)) << i;
}

// A key held is polled into the record (the default definition: "space" is
// bit 0 of byte 0) and read back by rollback_get_input.
TEST_F(RollbackGame, HeldKeyReachesTheInputStructThroughTheRecord) {
    static std::vector<double> space;
    space.clear();
    s_step = [](CInstance* self) {
        // Player 0 is the local one, so the machine's keyboard reaches its input; player 1 would
        // not show the key.
        if (Member(self, "player_id") != 0) return;
        // Pressed from within a step, so the key can appear only in an input record polled later.
        // It is never released and must stay held to the end.
        if (hosttest::Frame() == 3) Call("keyboard_key_press", {V(32)});
        V input = Call("rollback_get_input", {V(0.0)});
        // Packs two flags into one number: 0 is up, 1 is held, 11 is held and pressed in this very
        // frame. The expected course is 0, then 11, then 1.
        space.push_back(Member(input.v.pObj, "space") + 10 * Member(input.v.pObj, "space_pressed"));
    };
    ASSERT_EQ(RunFrames(6), 0) << m_console.text;
    ASSERT_FALSE(space.empty());
    EXPECT_EQ(space.front(), 0);
    EXPECT_NE(std::find(space.begin(), space.end(), 11.0), space.end()) << "pressed, then held";
    EXPECT_EQ(space.back(), 1);
}

TEST_F(RollbackGame, CustomDefinitionWithAnArrayLabel) {
    static double jump = -1;
    s_configure = [] {
        RValue def;
        SetUndefined(&def);
        VXSetInstance(&def);
        JS_GenericObjectConstructor(def, nullptr, nullptr, 0, nullptr);
        // Two key codes under one label. Each takes a bit of its own, which is why the log speaks
        // of 2 bits, and either one sets "jump".
        V codes = V::Array({V(32), V(38)});
        def.pObj->Add("jump", codes.v, 7);
        std::vector<V> args{V(def)};
        // The list made above keeps the struct, so the local hold can go before the call.
        FREE_RValue(&def);
        kvtest::CallBuiltin("rollback_define_input", args);
        Call("rollback_define_player", {V(kPlayerObject)});
        Call("rollback_create_game", {V(1), V::Bool(false)});
    };
    s_step = [](CInstance*) {
        // The second code of the array is pressed, which shows that the definition does not stop
        // at the first.
        if (hosttest::Frame() == 3) Call("keyboard_key_press", {V(38)});
        V input = Call("rollback_get_input", {V(0.0)});
        // Adds ten times the record size to the key's state: 1 + 10 * 1 = 11. A key not held would
        // give 10, and a record of two bytes 21.
        if (hosttest::Frame() == 5) jump = Member(input.v.pObj, "jump") + 10 * Rollback::GetInputSize();
    };
    ASSERT_EQ(RunFrames(6), 0) << m_console.text;
    EXPECT_NE(m_console.text.find("Pushing 'jump' with keycode '38' to input definition, size 2 bits.\n"),
              std::string::npos);
    EXPECT_EQ(jump, 11) << "held, in a record of one byte";
}

// Managed instances made and destroyed while the sync test re-simulates
// every frame: re-created, destroyed on load and revived, the checksums
// agree throughout.
TEST_F(RollbackGame, CreatingAndDestroyingManagedInstancesStaysInSync) {
    // Holds the id between steps, outside the saved state; -1 means that no bullet was made yet. A
    // plain static reaches the lambda without a capture.
    static double bullet = -1;
    bullet = -1;
    s_step = [](CInstance* self) {
        RandomWalk(self);
        // The walk above runs for both players, but one player alone makes and destroys bullets,
        // so no frame asks for two.
        if (Member(self, "player_id") != 0) return;
        const int frame = hosttest::Frame();
        if (frame == 5 || frame == 9) {
            V made = Call("instance_create_layer", {V(10), V(20), V("Instances"), V(kBulletObject)});
            // A reference carries the id in its lower 32 bits. The casts drop the upper half and
            // bring back the sign: 0x04000001000186A1 gives 0x186A1, which is 100001.
            bullet = made.Kind() == VALUE_REF ? double(int32_t(uint32_t(uint64_t(made.v.v64)))) : made.Real();
        }
        if ((frame == 7 || frame == 12) && bullet >= 0) Call("instance_destroy", {V(bullet)});
    };
    testing::internal::CaptureStderr();
    const int status = RunFrames(30);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << m_console.text;
    // Checks for the two kinds of report, not for an empty stderr, so unrelated output such as
    // sound library messages does no harm.
    EXPECT_EQ(err.find("Checksum"), std::string::npos) << err;
    EXPECT_EQ(err.find("does not match"), std::string::npos) << err;
}

// A room change waits for the session to agree on the frame; the players
// are made anew there and the start event says it is no first start.
TEST_F(RollbackGame, RoomChangeIsSynchronisedOnAFrame) {
    static std::vector<int> firstStarts;
    firstStarts.clear();
    s_step = [](CInstance* self) {
        RandomWalk(self);
        // Player 0 alone asks, so there is one request. rm_b is next after rm_a in the room list.
        if (hosttest::Frame() == 6 && Member(self, "player_id") == 0) Call("room_goto_next");
    };
    ASSERT_EQ(RunFrames(10), 0) << m_console.text;
    EXPECT_NE(m_console.text.find("Success sync_on_frame: "), std::string::npos) << m_console.text.substr(0, 5000);
    // No bound but an exact count: two creations in rm_a and two in rm_b, none added by the change
    // itself or by re-simulation.
    EXPECT_EQ(s_seen.createEvents, 4) << "two players in each room";
}

// Before the game runs (a manual start never comes) the room steps under
// the guard: managed instances cannot be made.
TEST_F(RollbackGame, ManagedInstancesCannotBeMadeBeforeTheGameRuns) {
    static std::string error;
    // Stays in place if the controller never reaches frame 2, and the search for the message then
    // fails.
    error = "(not run)";
    s_configure = [] {
        // Given before the game is created, so the game waits for a start that this test never
        // asks for.
        Call("rollback_use_manual_start");
        Call("rollback_define_player", {V(kPlayerObject)});
        Call("rollback_create_game", {V(2)});
    };
    // The attempt has to come from the controller, as there are no player instances before the
    // start.
    s_ctlStep = [] {
        if (hosttest::Frame() != 2) return;
        error = kvtest::ErrorOf([] { Call("instance_create_layer", {V(0), V(0), V("Instances"), V(kBulletObject)}); });
    };
    ASSERT_EQ(RunFrames(3), 0) << m_console.text;
    EXPECT_TRUE(s_seen.localOf.empty()) << "not started: no players";
    EXPECT_NE(error.find("Unable to create managed object during draw or destroy event and before the rollback "
                         "start event. Managed object can't be changed before the game has started"),
              std::string::npos)
        << error;
}

TEST_F(RollbackGame, DeadReferencesAreWarnedAboutByTheirVariable) {
    static std::string console;
    s_step = [](CInstance* self) {
        if (hosttest::Frame() != 3 || Member(self, "player_id") != 0) return;
        RValue s;
        SetUndefined(&s);
        VXSetInstance(&s);
        JS_GenericObjectConstructor(s, nullptr, nullptr, 0, nullptr);
        // The dead reference sits in a struct held by "holder". The warning has to name the member
        // itself, "target", and not the variable through which the struct was reached.
        s.pObj->AddRef("target", (int64_t(0x4000001) << 32) | 123456u, 7);
        self->Add("holder", s, 7);
        FREE_RValue(&s);
        // A reference to a living instance, here the player itself, as the counterpart: it must
        // give no warning.
        self->AddRef("mate", (int64_t(0x4000001) << 32) | uint32_t(self->i_id), 7);
        // The check gets the living players as its list of instances, and ids are looked up
        // against what exists at this moment.
        Rollback::DeadRefsCheckContext check(Players());
        check.CheckInstance(self);
        // One variable at a time: an unset one is not looked at, whatever
        // its payload; a set one is.
        const int slot = Code_Variable_FindAlloc_Slot_From_Name(self, "stray");
        RValue stray;
        stray.kind = VALUE_UNSET;
        stray.v64 = (int64_t(0x4000001) << 32) | 123457u;
        check.CheckVariable(self, slot, &stray);
        RValue dead;
        dead.kind = VALUE_REF;
        // The same payload as the unset variable above. The kind alone differs, so it alone
        // decides whether the warning appears.
        dead.v64 = stray.v64;
        check.CheckVariable(self, Code_Variable_FindAlloc_Slot_From_Name(self, "dead"), &dead);
    };
    ASSERT_EQ(RunFrames(4), 0) << m_console.text;
    EXPECT_NE(m_console.text.find("Warning! Object referenced in variable 'target' does not exist"), std::string::npos);
    EXPECT_NE(m_console.text.find("Warning! Object referenced in variable 'dead' does not exist"), std::string::npos);
    EXPECT_EQ(m_console.text.find("variable 'stray'"), std::string::npos);
    EXPECT_EQ(m_console.text.find("variable 'mate'"), std::string::npos);
    EXPECT_EQ(m_console.text.find("variable 'holder'"), std::string::npos);
}

// Preferences go through the session (the value's byte form and back): the
// game starts when asked, and each player instance holds them.
TEST_F(RollbackGame, PlayerPreferencesReachThePlayerInstances) {
    static std::vector<std::string> colours;
    colours.clear();
    // The preferences are given before the game is created. They travel through the session, so
    // what the players hold later is a value read from bytes, not this struct.
    s_configure = [] {
        RValue prefs;
        SetUndefined(&prefs);
        VXSetInstance(&prefs);
        JS_GenericObjectConstructor(prefs, nullptr, nullptr, 0, nullptr);
        prefs.pObj->Add("colour", "red", 7);
        std::vector<V> args{V(prefs)};
        FREE_RValue(&prefs);
        kvtest::CallBuiltin("rollback_use_player_prefs", args);
        Call("rollback_define_player", {V(kPlayerObject)});
        Call("rollback_create_game", {V(2)});
    };
    s_ctlStep = [] {
        // With preferences in use this test starts the game itself, from the controller, because
        // the players do not exist before the start.
        if (hosttest::Frame() == 2) Call("rollback_start_game");
    };
    s_step = [](CInstance* self) {
        RValue* prefs = self->FindValue("player_prefs");
        // Returning the void result of push_back records the failure and ends the step in one
        // statement. The text "(none)" then breaks the count at the end.
        if (!prefs || KindOf(prefs) != VALUE_OBJECT || !prefs->pObj) return colours.push_back("(none)");
        RValue* colour = prefs->pObj->FindValue("colour");
        colours.push_back(colour && KindOf(colour) == VALUE_STRING ? RValueText(colour) : "(no colour)");
    };
    ASSERT_EQ(RunFrames(5), 0) << m_console.text;
    EXPECT_NE(m_console.text.find("Preferences set for player 1.\n"), std::string::npos) << m_console.text;
    EXPECT_EQ(s_seen.eventIds, (std::vector<int64_t>{1014, 1014})) << "one rollback event a player's preferences";
    ASSERT_FALSE(colours.empty());
    // The first step already sees the colour, so the preferences must be on the instance before it
    // steps. The count below extends this to all steps of both players.
    EXPECT_EQ(colours.front(), "red");
    EXPECT_EQ(std::count(colours.begin(), colours.end(), "red"), std::ptrdiff_t(colours.size()));
}

TEST_F(RollbackGame, FourPlayerSyncTest) {
    // Four is the highest number of players allowed. The ids run from 0 to 3 and player 0 alone is
    // local.
    s_configure = [] {
        Call("rollback_define_player", {V(kPlayerObject)});
        Call("rollback_create_game", {V(4)});
    };
    ASSERT_EQ(RunFrames(4), 0) << m_console.text;
    EXPECT_EQ(s_seen.localOf, (std::map<int, int>{{0, 1}, {1, 0}, {2, 0}, {3, 0}}));
}

// 64 one-bit inputs make 8 bytes a player: four players exceed the 30 bytes
// of one frame, refused before any session exists.
TEST_F(RollbackGame, InputsBeyondTheFrameRecordAreRefusedBeforeASessionExists) {
    static std::string error;
    s_configure = [] {
        RValue def;
        SetUndefined(&def);
        VXSetInstance(&def);
        JS_GenericObjectConstructor(def, nullptr, nullptr, 0, nullptr);
        // 64 different labels with 64 different codes, 100 to 163, so that no two share a bit: 64
        // bits are 8 bytes, and 4 * 8 = 32 is more than 30.
        for (int i = 0; i < 64; ++i) def.pObj->Add(("k" + std::to_string(i)).c_str(), double(100 + i), 7);
        std::vector<V> args{V(def)};
        FREE_RValue(&def);
        kvtest::CallBuiltin("rollback_define_input", args);
        error = kvtest::ErrorOf([] { Call("rollback_create_game", {V(4)}); });
    };
    ASSERT_EQ(RunFrames(2), 0) << m_console.text;
    EXPECT_NE(error.find("exceed the 30 bytes of one frame"), std::string::npos) << error;
    // The refusal has to come before the game announces its mode; an error raised halfway through
    // the creation would leave this line in the console.
    EXPECT_EQ(m_console.text.find("Starting in local synctest mode"), std::string::npos);
}

// A load with the id list of the save: an instance destroyed (in the
// rollback game, so kept until its frame is confirmed) after the save comes
// back with its id; one made after the save goes, with its clean-up but
// without its destroy event; the players stay who they were.
TEST_F(RollbackGame, LoadKeepsRevivesAndDestroysManagedInstances) {
    struct SLifecycle {
        bool done = false;
        int revivedId = -1, madeId = -1;
        uint32_t revivedFlags = 0, madeFlags = 0;
        bool playersKept = false;
        std::string error;
    };
    static SLifecycle seen;
    seen = {};
    // Does a save and a load by hand in the middle of one step: make a, save, destroy a, make b,
    // load. After the load a must live again with its saved x, and b must be marked as destroyed.
    s_step = [](CInstance* self) {
        if (seen.done || hosttest::Frame() != 4 || Member(self, "player_id") != 0) return;
        // Set before the work begins, so a repeated run of this frame does not start it again.
        seen.done = true;
        auto idOf = [](const V& v) {
            return v.Kind() == VALUE_REF ? int(int32_t(uint32_t(uint64_t(v.v.v64)))) : int(v.Real());
        };
        const int a = idOf(Call("instance_create_layer", {V(1), V(2), V("Instances"), V(kBulletObject)}));
        CInstance* bullet = CInstance::Find(a);
        // Leaving here keeps revivedId at -1, so the test fails after the run and not through a
        // null pointer.
        if (!bullet) return;
        // 11 is the saved position and 99 is written after the destroy. Finding 11 after the load
        // proves that the fields were read from the image and not just left as they were.
        bullet->i_x = 11;
        std::vector<int32_t> ids;
        int bytes = 0, count = 0;
        const std::vector<uint8_t> image = Rollback::SaveState(ids, bytes, count, &seen.error);
        const std::vector<CInstance*> playersBefore = Players();
        Call("instance_destroy", {V(a)});
        // The pointer is still valid after the destroy, because the game keeps a destroyed managed
        // instance until its frame is confirmed.
        bullet->i_x = 99;
        // Made after the save, so its id is not in the list handed to LoadState, and that is how
        // the load can tell it has to go.
        const int b = idOf(Call("instance_create_layer", {V(3), V(4), V("Instances"), V(kBulletObject)}));
        if (!Rollback::LoadState(image.data(), image.size(), ids.data(), int(ids.size()), &seen.error)) return;
        CInstance* revived = CInstance::Find(a);
        CInstance* made = CInstance::Find(b);
        seen.revivedId = revived ? revived->i_id : -1;
        seen.revivedFlags = revived ? revived->m_Instflags : 0;
        seen.madeId = made ? made->i_id : -1;
        seen.madeFlags = made ? made->m_Instflags : 0;
        // Compares pointers, not ids: the load must read into the living player instances and keep
        // their order, since the step now running still uses self.
        seen.playersKept = Players() == playersBefore && revived && revived->i_x == 11;
    };
    ASSERT_EQ(RunFrames(6), 0) << m_console.text;
    ASSERT_TRUE(seen.done);
    EXPECT_EQ(seen.error, "");
    EXPECT_NE(seen.revivedId, -1);
    EXPECT_EQ(seen.revivedFlags & INSTANCE_FLAG_ROLLBACK_DESTROY, 0u) << "revived";
    // Compared with the whole mask, so each bit of the flag has to be set. An instance that could
    // no longer be found leaves 0 here and fails too.
    EXPECT_EQ(seen.madeFlags & INSTANCE_FLAG_MARKED, INSTANCE_FLAG_MARKED) << "made after the save: destroyed";
    EXPECT_TRUE(seen.playersKept) << "kept instances read over, same ids, saved x";
}

// A managed instance's variable holding an animation curve reads back as a
// curve of its own after each load, without adding to the curve table.
TEST_F(RollbackGame, LoadedCurvesAreOwnedByTheirValues) {
    struct SCurves {
        bool done = false;
        int tableBefore = -1, tableAfter = -1;
        bool curveEachTime = true;
        std::string error;
    };
    static SCurves seen;
    seen = {};
    // Loads the same image five times in one step. If a load entered its curve in the table, the
    // count would grow with each round.
    s_step = [](CInstance* self) {
        if (seen.done || hosttest::Frame() != 4 || Member(self, "player_id") != 0) return;
        seen.done = true;
        V curve = Call("animcurve_create");
        self->Add("curve", curve.v, 7);
        std::vector<int32_t> ids;
        int bytes = 0, count = 0;
        const std::vector<uint8_t> image = Rollback::SaveState(ids, bytes, count, &seen.error);
        // Taken after the curve was made and saved, so whatever animcurve_create itself adds is in
        // both counts.
        seen.tableBefore = sequences::g_AnimCurveManager.Count();
        for (int i = 0; i < 5; ++i) {
            // A failed load leaves tableAfter at -1, so the comparison of the two counts fails as
            // well as the error check.
            if (!Rollback::LoadState(image.data(), image.size(), ids.data(), int(ids.size()), &seen.error)) return;
            RValue* cell = self->FindValue("curve");
            // The flag joins all rounds: once a load gives something other than a curve it stays
            // false, even if a later round is right.
            seen.curveEachTime = seen.curveEachTime && cell && KindOf(cell) == VALUE_OBJECT && cell->pObj &&
                                 cell->pObj->m_kind == OBJECT_KIND_ANIMCURVE;
        }
        seen.tableAfter = sequences::g_AnimCurveManager.Count();
    };
    ASSERT_EQ(RunFrames(6), 0) << m_console.text;
    ASSERT_TRUE(seen.done);
    EXPECT_EQ(seen.error, "");
    EXPECT_TRUE(seen.curveEachTime);
    EXPECT_EQ(seen.tableAfter, seen.tableBefore);
}

// A value of a kind an image cannot hold raises the runtime error on every
// writer of an instance: the managed instance's own variable and one held by
// a struct of it, not a state saved with the variable dropped.
TEST_F(RollbackGame, AValueAnImageCannotHoldRaisesItsErrorOnTheInstancePath) {
    struct SUnstorable {
        bool done = false;
        std::vector<std::string> messages;
        std::string error;
    };
    static SUnstorable seen;
    seen = {};
    s_step = [](CInstance* self) {
        if (seen.done || hosttest::Frame() != 4 || Member(self, "player_id") != 0) return;
        seen.done = true;
        // Initialised to zero, so the value has no payload and its kind alone can be the reason
        // for the refusal.
        RValue iterator{};
        iterator.kind = VALUE_ITERATOR;
        RValue holder;
        SetUndefined(&holder);
        VXSetInstance(&holder);
        JS_GenericObjectConstructor(holder, nullptr, nullptr, 0, nullptr);
        holder.pObj->Add("inner", iterator, 7);
        // Path 0 puts the value directly into the instance, path 1 into a struct that the instance
        // holds. The second Add replaces the first under the same name, so each save meets one bad
        // value.
        for (int path = 0; path < 2; ++path) {
            if (path == 0)
                self->Add("bad", iterator, 7);
            else
                self->Add("bad", holder, 7);
            std::vector<int32_t> ids;
            int bytes = 0, count = 0;
            try {
                Rollback::SaveState(ids, bytes, count, &seen.error);
                // Reached only if SaveState did not throw. The text lacks the expected beginning,
                // so a silent save fails the test.
                seen.messages.push_back("(saved)");
            } catch (const VXKVLException& e) {
                seen.messages.push_back(e.Message());
            }
        }
        FREE_RValue(&holder);
        RValue undefined;
        SetUndefined(&undefined);
        self->Add("bad", undefined, 7);  // the frames after save again
    };
    ASSERT_EQ(RunFrames(6), 0) << m_console.text;
    ASSERT_TRUE(seen.done);
    ASSERT_EQ(seen.messages.size(), 2u);
    // Compares the beginning of the message and leaves its end open. The size check above makes
    // sure that both paths were tried.
    for (const std::string& m : seen.messages) EXPECT_EQ(m.rfind("Can't serialize RValue with kind=14 (", 0), 0u) << m;
}

// The difference dump of two state images: identical images print only the
// frame of the dump, an x moved prints that instance's fields alone, and a
// variable changed prints its label; an instance held as an object value is
// the live one on both sides (nothing to tell apart there).
TEST_F(RollbackGame, DiffDumpPrintsWhereTwoImagesDiffer) {
    struct SDumps {
        bool done = false;
        std::string same, moved, tagged;
        size_t baseSize = 0, tagAt = 0;
    };
    static SDumps seen;
    seen = {};
    s_step = [](CInstance* self) {
        if (seen.done || hosttest::Frame() != 4 || Member(self, "player_id") != 0) return;
        seen.done = true;
        const std::vector<CInstance*> players = Players();
        if (players.size() != 2) return;
        CInstance *holder = players[0], *held = players[1];
        // Held as an object, not as a reference. This gives the dump a path from instance 0 to
        // instance 1, which the check for "Instance 0" below needs.
        holder->Add("peer", static_cast<VXObjectBase*>(held), 7);
        // Added before the first save, so the variable exists in all the images and its value
        // alone differs later.
        held->Add("tag", 1.0, 7);
        auto save = [] {
            std::vector<int32_t> ids;
            int bytes = 0, count = 0;
            std::string error;
            return Rollback::SaveState(ids, bytes, count, &error);
        };
        auto dump = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
            kvtest::CaptureConsole out;
            // Sends the global console to a buffer for the length of the dump. It is put back
            // right after, so the rest of the run writes to the test's console again.
            tagIConsole* saved = dbg_csol;
            dbg_csol = &out;
            Rollback::DumpDiff().Show(a.data(), int(a.size()), b.data(), int(b.size()));
            dbg_csol = saved;
            return out.text;
        };
        const std::vector<uint8_t> base = save();
        held->i_x += 3;
        const std::vector<uint8_t> moved = save();
        // Undoes the move, so that the third image differs from the first by the tag alone and its
        // dump can be compared as a whole text.
        held->i_x -= 3;
        held->Add("tag", 2.0, 7);
        const std::vector<uint8_t> tagged = save();
        seen.baseSize = base.size();
        // Finds the first differing byte without the help of the dump, as a check on the position
        // the dump prints. For two equal images the position is the size of the image.
        while (seen.tagAt < base.size() && seen.tagAt < tagged.size() && base[seen.tagAt] == tagged[seen.tagAt])
            ++seen.tagAt;
        seen.same = dump(base, base);
        seen.moved = dump(base, moved);
        seen.tagged = dump(base, tagged);
        RValue undefined;
        SetUndefined(&undefined);
        holder->Add("peer", undefined, 7);
    };
    ASSERT_EQ(RunFrames(6), 0) << m_console.text;
    ASSERT_TRUE(seen.done);
    const std::string open = "============= Diff =============\n", close = "=========== End Diff ===========\n";
    EXPECT_EQ(seen.same, open + "Diff at byte position " + std::to_string(seen.baseSize) + "\n" + close);
    EXPECT_NE(seen.moved.find("Instance 1 (ob_p) diff in i_x: "), std::string::npos) << seen.moved;
    // Instance 0 holds the moved one in "peer" but did not change itself, so the dump must not
    // name it.
    EXPECT_EQ(seen.moved.find("Instance 0"), std::string::npos) << seen.moved;
    // The value of the first image comes before that of the second: 1.000000, then 2.000000.
    EXPECT_EQ(seen.tagged, open + "Diff at byte position " + std::to_string(seen.tagAt) + "\n" +
                               "Instance 1 (ob_p) diff in varMap.tag: 1.000000 2.000000\n" + close);
}

// A method read from an image is a method of its own: reading a bound one
// with a member of its own neither binds nor fills the unbound method that
// `method`(undefined, index) gives everyone, and two readings of the same
// bytes give two methods; a method bound to anything but an object is no
// method an image can hold.
TEST_F(RollbackGame, ReadMethodsAreTheirOwn) {
    struct SMethods {
        bool done = false;
        std::string error;
        bool distinct = false, sharedUnbound = false, sharedTagged = false, readBound = false, readTagged = false;
        bool textRefused = false;
        std::string textError;
    };
    static SMethods seen;
    seen = {};
    s_step = [](CInstance* self) {
        if (seen.done || hosttest::Frame() != 4 || Member(self, "player_id") != 0) return;
        seen.done = true;
        int random = -1;
        Code_Function_Find("random", &random);
        // The unbound method is fetched before anything is read, so that it exists while the bound
        // one is read and could be changed by it.
        V target = Call("method", {V(), V(random)});
        RValue s;
        SetUndefined(&s);
        VXSetInstance(&s);
        JS_GenericObjectConstructor(s, nullptr, nullptr, 0, nullptr);
        V bound = Call("method", {V(s), V(random)});
        FREE_RValue(&s);
        // A mark on the bound method. It must come back on the two methods read, and must not
        // appear on the unbound one.
        bound.v.pObj->Add("tag", 7.0, 7);
        const std::vector<uint8_t> bytes = Rollback::SerializeValue(&bound.v, &seen.error);
        RValue first, second;
        // The same bytes are read twice to show that the reader makes a new method each time. If a
        // reading fails, the flags stay false and the checks after the run fail.
        if (!Rollback::DeserializeValue(bytes.data(), bytes.size(), &first, &seen.error) ||
            !Rollback::DeserializeValue(bytes.data(), bytes.size(), &second, &seen.error))
            return;
        seen.distinct = first.pObj != second.pObj && first.pObj != target.v.pObj;
        seen.readBound = static_cast<CScriptRef*>(first.pObj)->IsBound();
        seen.readTagged = Member(first.pObj, "tag") == 7;
        FREE_RValue(&first);
        FREE_RValue(&second);
        // Asks for the unbound method again after both readings: a binding or a tag left on it
        // would show here.
        V again = Call("method", {V(), V(random)});
        seen.sharedUnbound = !static_cast<CScriptRef*>(again.v.pObj)->IsBound();
        seen.sharedTagged = Member(again.v.pObj, "tag") != -999;
        // A method bound to a text (no writer makes one) is refused.
        std::vector<uint8_t> text;
        // Writes the lowest byte first, so 1 becomes 01 00 00 00. The shift is done on an unsigned
        // value, which keeps it well defined for negative numbers.
        const auto s32 = [&](int32_t v) {
            for (int b = 0; b < 4; ++b) text.push_back(uint8_t(uint32_t(v) >> (8 * b)));
        };
        s32(VALUE_OBJECT), s32(0), s32(OBJECT_KIND_SCRIPTREF), text.push_back(0), s32(0), s32(random), s32(1);
        // The bound value is the text "x" with its closing zero byte. It is well formed as a
        // value, so the refusal is about its kind and not about a broken stream.
        s32(VALUE_STRING), text.push_back('x'), text.push_back(0), s32(0);
        RValue refused;
        seen.textRefused = !Rollback::DeserializeValue(text.data(), text.size(), &refused, &seen.textError);
    };
    ASSERT_EQ(RunFrames(6), 0) << m_console.text;
    ASSERT_TRUE(seen.done);
    EXPECT_EQ(seen.error, "");
    EXPECT_TRUE(seen.distinct);
    EXPECT_TRUE(seen.readBound);
    EXPECT_TRUE(seen.readTagged);
    EXPECT_TRUE(seen.sharedUnbound);
    EXPECT_FALSE(seen.sharedTagged);
    EXPECT_TRUE(seen.textRefused);
    EXPECT_NE(seen.textError.find("no object"), std::string::npos) << seen.textError;
}

// A value read on its own from bytes (as a player's preferences arrive): a
// pointer keeps its payload, a struct marked "none" is a new struct of its
// own, the owner marker without an owner is the null object, and a fault
// is reported in the words it is raised with.
TEST_F(RollbackGame, ValuesReadOnTheirOwnFromBytes) {
    struct SRead {
        bool done = false;
        std::vector<std::string> results;
    };
    static SRead seen;
    seen = {};
    s_step = [](CInstance* self) {
        if (seen.done || hosttest::Frame() != 4 || Member(self, "player_id") != 0) return;
        seen.done = true;
        // Builds the byte form of a value by hand, so the reader is tested on input that no writer
        // made. Each method returns the object itself, which allows the chains below.
        struct Bytes {
            std::vector<uint8_t> b;
            Bytes& s32(int32_t v) {
                for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
                return *this;
            }
            Bytes& u8(uint8_t v) {
                b.push_back(v);
                return *this;
            }
            Bytes& text(const char* t) {
                // The added 1 takes the closing zero byte along.
                b.insert(b.end(), t, t + std::strlen(t) + 1);
                return *this;
            }
            Bytes& f64(double v) {
                uint8_t raw[8];
                std::memcpy(raw, &v, 8);
                b.insert(b.end(), raw, raw + 8);
                return *this;
            }
        };
        // The part that the object cases share: the value's kind, a zero word and the object kind.
        // The byte that follows differs from case to case.
        auto object = [](int kind) { return Bytes().s32(VALUE_OBJECT).s32(0).s32(kind); };
        // The order has to match the list of expected results below, as the two are compared by
        // position. In the first case the low word comes first: 0x55667788, then 0x11223344, gives
        // 1122334455667788.
        const std::vector<uint8_t> cases[] = {
            Bytes().s32(VALUE_PTR).s32(0x55667788).s32(0x11223344).b,
            object(OBJECT_KIND_STRUCT).u8(3).s32(1).text("a").s32(VALUE_REAL).f64(2).b,
            object(OBJECT_KIND_STRUCT).u8(2).b,
            Bytes().s32(4).b,
            object(OBJECT_KIND_STRUCT).u8(9).b,
            object(OBJECT_KIND_STRUCT).u8(1).s32(7).b,
            object(OBJECT_KIND_SCRIPTREF).u8(3).b,
        };
        for (const std::vector<uint8_t>& bytes : cases) {
            RValue v;
            std::string error;
            if (!Rollback::DeserializeValue(bytes.data(), bytes.size(), &v, &error)) {
                seen.results.push_back("error: " + error);
                // A refused value is neither described nor released; the error text is its whole
                // result.
                continue;
            }
            char text[64];
            // The null object is tested before the general object case, because that one reads the
            // kind through the pointer.
            if (KindOf(&v) == VALUE_PTR)
                std::snprintf(text, sizeof text, "pointer %llx", static_cast<unsigned long long>(v.v64));
            else if (KindOf(&v) == VALUE_OBJECT && !v.pObj)
                std::snprintf(text, sizeof text, "null object");
            else if (KindOf(&v) == VALUE_OBJECT)
                std::snprintf(text, sizeof text, "object kind %d a=%g", v.pObj->m_kind, Member(v.pObj, "a"));
            else
                std::snprintf(text, sizeof text, "kind %u", KindOf(&v));
            seen.results.push_back(text);
            // Each value that was read successfully belongs to this loop and is released before
            // the next one.
            FREE_RValue(&v);
        }
    };
    ASSERT_EQ(RunFrames(6), 0) << m_console.text;
    ASSERT_TRUE(seen.done);
    const std::vector<std::string> want = {
        "pointer 1122334455667788",
        "object kind 0 a=2",
        "null object",
        "error: Invalid RValue in deserialisation.",
        "error: Invalid ReferenceKind 9 (malformed input?).",
        "error: RefID 7 has no object (malformed input?).",
        "error: No idea how to create OBJECT_KIND=3.",
    };
    EXPECT_EQ(seen.results, want);
}

}  // namespace
