// Whole runs through the program's entry (HostMain) over data files written
// by kvpack, on the virtual clock, compared as (frame, event type, subtype,
// instance id) logs: the phases of a frame, alarms, asynchronous delivery,
// a room change and back into a persistent room, restart, game end with the
// shutdown's events, time sources, the run's errors, the command line, runs
// repeating byte for byte, and Tavrin's own data file.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "runtime/async/async_map.h"
#include "runtime/async/async_request.h"
#include "runtime/core/file_support.h"
#include "runtime/core/timing.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/os_functions.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/primitives.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_table.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/time/time_source.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/host_run_fixture.h"
#include "tests/support/spawn_output.h"

using hosttest::Entry;
using hosttest::g_log;
using hosttest::Log;

namespace {

enum : int { kCreate = 0, kAlarm = 2, kStep = 3, kOther = 7, kSource = -3 };
enum : int { kStepNormal = 0, kBeginStep = 1, kEndStep = 2 };
enum : int { kGameStart = 2, kGameEnd = 3, kRoomStart = 4, kRoomEnd = 5, kAsyncHttp = 62 };
enum : int { A1 = 100001, P = 100002, A2 = 100003 };

// ob_a logs its create, alarm 0, the three steps, game start and end, room
// start and end and the HTTP event; ob_p (persistent) its create, game end,
// room start and end. rm_a (persistent): A1 (ob_a), P (ob_p); rm_b: A2 (ob_a).
const std::vector<std::string> kCodes = {
    "kvl_Object_ob_a_Create_0", "kvl_Object_ob_a_Alarm_0",  "kvl_Object_ob_a_Step_0",   "kvl_Object_ob_a_Step_1",
    "kvl_Object_ob_a_Step_2",   "kvl_Object_ob_a_Other_2",  "kvl_Object_ob_a_Other_3",  "kvl_Object_ob_a_Other_4",
    "kvl_Object_ob_a_Other_5",  "kvl_Object_ob_a_Other_62", "kvl_Object_ob_p_Create_0", "kvl_Object_ob_p_Other_3",
    "kvl_Object_ob_p_Other_4",  "kvl_Object_ob_p_Other_5"};
const char* const kTour = R"(
  "header": {"speed": 60},
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}, {"event": "Alarm", "subtype": 0},
                                          {"event": "Step", "subtype": 0}, {"event": "Step", "subtype": 1},
                                          {"event": "Step", "subtype": 2}, {"event": "Other", "subtype": 2},
                                          {"event": "Other", "subtype": 3}, {"event": "Other", "subtype": 4},
                                          {"event": "Other", "subtype": 5}, {"event": "Other", "subtype": 62}]},
              {"name": "ob_p", "persistent": 1,
               "events": [{"event": "Create"}, {"event": "Other", "subtype": 3}, {"event": "Other", "subtype": 4},
                          {"event": "Other", "subtype": 5}]}],
  "rooms": [{"name": "rm_a", "speed": 60, "persistent": 1,
             "instances": [{"id": 100001, "object": "ob_a"}, {"id": 100002, "object": "ob_p"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001, 100002]}]},
            {"name": "rm_b", "speed": 60, "instances": [{"id": 100003, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100003]}]}])";

std::thread s_quitter;
SDL_Event s_closeEvent;

// What a handler does when it logs this entry.
using Actions = std::map<std::tuple<int, int, int, int>, void (*)(CInstance* self)>;
Actions s_actions;

void Act(const Entry& e, CInstance* self) {
    auto it = s_actions.find({e.frame, e.type, e.subtype, e.id});
    if (it != s_actions.end()) it->second(self);
}

// Time-source callbacks log themselves as (-3, which, 0).
void F_HostSourceFrames(RValue&, CInstance*, CInstance*, int, RValue*) { hosttest::Append(kSource, 0, 0); }
void F_HostSourceSeconds(RValue&, CInstance*, CInstance*, int, RValue*) { hosttest::Append(kSource, 1, 0); }

using kvtest::BuiltinIndex;

class HostRunLog : public hosttest::HostRun {
protected:
    void SetUp() override {
        HostRun::SetUp();
        s_actions.clear();
        hosttest::g_onEvent = Act;
    }
    std::vector<std::string> Args(const std::string& game, int frames) {
        return {"-game", game, "--kv-virtual-clock", "--kv-frames", std::to_string(frames)};
    }
};

// The tour: an alarm set at creation, a finished request queued in a begin
// step, into rm_b and back into the persistent rm_a, a restart, game end.
const Actions kTourActions = {
    {{0, kCreate, 0, A1}, [](CInstance* self) { self->i_timer[0] = 2; }},
    {{2, kStep, kBeginStep, A1}, [](CInstance*) { CreateAsynEventWithDSMap(AsyncMap_Create(), kAsyncHttp); }},
    {{3, kStep, kStepNormal, A1}, [](CInstance*) { Command_GotoRoom(1); }},
    {{4, kStep, kStepNormal, A2}, [](CInstance*) { Command_GotoRoom(0); }},
    {{5, kStep, kStepNormal, A1}, [](CInstance*) { Command_RestartGame(); }},
    {{6, kStep, kStepNormal, A1}, [](CInstance*) { Command_EndGame(); }},
};

}  // namespace

TEST_F(HostRunLog, TourOfPhasesRoomsRestartAndGameEnd) {
    const std::string game = Write("host_run_tour.ios", kCodes, kTour);
    s_actions = kTourActions;
    ASSERT_EQ(Run(Args(game, 20)), 0) << m_console.text;
    EXPECT_EQ(kvplatform::HostFramesRun(), 6) << "game end stops the run in its frame";
    const Log steps = {{0, kStep, kBeginStep, A1}, {0, kStep, kStepNormal, A1}, {0, kStep, kEndStep, A1}};
    auto frame = [&steps](int n) {
        Log out = steps;
        for (Entry& e : out) e.frame = n;
        return out;
    };
    Log expected = {
        // Start-up enters rm_a: creation, game start, room start.
        {0, kCreate, 0, A1},         {0, kCreate, 0, P},         {0, kOther, kGameStart, A1},
        {0, kOther, kRoomStart, A1}, {0, kOther, kRoomStart, P},
    };
    const Log one = frame(1);
    expected.insert(expected.end(), one.begin(), one.end());
    expected.insert(expected.end(), {
                                        // Alarms come before the step, delivery after it.
                                        {2, kStep, kBeginStep, A1},
                                        {2, kAlarm, 0, A1},
                                        {2, kStep, kStepNormal, A1},
                                        {2, kOther, kAsyncHttp, A1},
                                        {2, kStep, kEndStep, A1},
                                        // Into rm_b: the rest of the step is skipped; P,
                                        // carried over, heads the new room's lists.
                                        {3, kStep, kBeginStep, A1},
                                        {3, kStep, kStepNormal, A1},
                                        {3, kOther, kRoomEnd, A1},
                                        {3, kOther, kRoomEnd, P},
                                        {3, kCreate, 0, A2},
                                        {3, kOther, kRoomStart, P},
                                        {3, kOther, kRoomStart, A2},
                                        // Back into rm_a as it was left: no creation.
                                        {4, kStep, kBeginStep, A2},
                                        {4, kStep, kStepNormal, A2},
                                        {4, kOther, kRoomEnd, P},
                                        {4, kOther, kRoomEnd, A2},
                                        {4, kOther, kRoomStart, P},
                                        {4, kOther, kRoomStart, A1},
                                        // Restart: the game ends and starts again, P made
                                        // anew.
                                        {5, kStep, kBeginStep, A1},
                                        {5, kStep, kStepNormal, A1},
                                        {5, kOther, kRoomEnd, P},
                                        {5, kOther, kRoomEnd, A1},
                                        {5, kOther, kGameEnd, P},
                                        {5, kOther, kGameEnd, A1},
                                        {5, kCreate, 0, A1},
                                        {5, kCreate, 0, P},
                                        {5, kOther, kGameStart, A1},
                                        {5, kOther, kRoomStart, A1},
                                        {5, kOther, kRoomStart, P},
                                        // Game end: the shutdown raises the game's end.
                                        {6, kStep, kBeginStep, A1},
                                        {6, kStep, kStepNormal, A1},
                                        {6, kOther, kRoomEnd, A1},
                                        {6, kOther, kRoomEnd, P},
                                        {6, kOther, kGameEnd, A1},
                                        {6, kOther, kGameEnd, P},
                                    });
    EXPECT_EQ(g_log, expected);

    // The same run again gives the same bytes.
    const std::string first = hosttest::Bytes(g_log);
    ASSERT_EQ(Run(Args(game, 20)), 0);
    EXPECT_EQ(hosttest::Bytes(g_log), first) << m_console.text;
}

// When each frame's begin step ran (virtual microseconds).
std::vector<int64_t> s_frameStarts;

TEST_F(HostRunLog, ALateFrameIsFollowedAtOnce) {
    // The second frame's step takes 20 ms, past its refresh: the frame
    // after it starts when it ends, not at the refresh after that.
    const std::string game = Write("host_run_late.ios", kCodes, kTour);
    s_frameStarts.clear();
    const auto note = [](CInstance*) { s_frameStarts.push_back(Timing_Time()); };
    s_actions = {{{1, kStep, kBeginStep, A1}, note},
                 {{2, kStep, kBeginStep, A1},
                  [](CInstance*) {
                      s_frameStarts.push_back(Timing_Time());
                      g_TimingClock.wait(20000);
                  }},
                 {{3, kStep, kBeginStep, A1}, note},
                 {{4, kStep, kBeginStep, A1}, note}};
    ASSERT_EQ(Run(Args(game, 5)), 0) << m_console.text;
    ASSERT_EQ(s_frameStarts.size(), 4u) << m_console.text;
    EXPECT_LT(s_frameStarts[2] - s_frameStarts[1], 20000 + 1000) << "no refresh waited for after the late frame";
    EXPECT_GT(s_frameStarts[3] - s_frameStarts[2], 0);
    EXPECT_LE(s_frameStarts[3] - s_frameStarts[2], 16667) << "the frame after waits for the next refresh only";
}

TEST_F(HostRunLog, TimeSourcesFireOnExactFrames) {
    const std::string game = Write("host_run_sources.ios", kCodes, kTour);
    // Made while start-up creates A1: every third frame, and once after 50 ms.
    s_actions = {{{0, kCreate, 0, A1}, [](CInstance*) {
                      using V = kvtest::OwnedValue;
                      std::vector<V> frames{V(3), V(int(eTSU_Frames)),
                                            V(BuiltinIndex("host_source_frames", F_HostSourceFrames)), V::Bool(true)};
                      kvtest::CallBuiltin("call_later", frames);
                      std::vector<V> seconds{V(0.05), V(int(eTSU_Seconds)),
                                             V(BuiltinIndex("host_source_seconds", F_HostSourceSeconds))};
                      kvtest::CallBuiltin("call_later", seconds);
                  }}};
    ASSERT_EQ(Run(Args(game, 10)), 0);
    Log fired, steps;
    for (const Entry& e : g_log) {
        if (e.type == kSource) fired.push_back(e);
        if (e.type == kStep && e.subtype == kStepNormal) steps.push_back(e);
    }
    // A frame lasts 16666 microseconds: three fall short of 50 ms, so the
    // fifth frame's start passes it.
    EXPECT_EQ(fired, (Log{{3, kSource, 0, 0}, {5, kSource, 1, 0}, {6, kSource, 0, 0}, {9, kSource, 0, 0}}));
    ASSERT_EQ(steps.size(), 10u);
    // The time-source phase comes between the begin step and the step.
    const auto at = [](int frame) {
        Log out;
        for (const Entry& e : g_log)
            if (e.frame == frame) out.push_back(e);
        return out;
    };
    EXPECT_EQ(
        at(3),
        (Log{{3, kStep, kBeginStep, A1}, {3, kSource, 0, 0}, {3, kStep, kStepNormal, A1}, {3, kStep, kEndStep, A1}}));
}

TEST_F(HostRunLog, AnAbortingErrorEndsTheRunInItsFrameAndAFollowOnGameStillStarts) {
    // An error shown without a script exception, aborting: the input is
    // cleared and the game quits at the frame's room check.
    const std::string game = Write("host_run_abort.ios", kCodes, kTour);
    s_actions = {{{2, kStep, kBeginStep, A1}, [](CInstance*) { Error_Show("host test: fatal", true); }}};
    ASSERT_EQ(Run({"-game", game, "-exit", game, "--kv-virtual-clock", "--kv-frames", "4"}), 0) << m_console.text;
    EXPECT_NE(m_console.text.find("ERROR!!! :: host test: fatal"), std::string::npos);
    Log first;
    for (const Entry& e : g_log)
        if (e.frame == 2) first.push_back(e);
    EXPECT_EQ(first, (Log{{2, kStep, kBeginStep, A1},
                          {2, kOther, kRoomEnd, A1},
                          {2, kOther, kRoomEnd, P},
                          {2, kOther, kGameEnd, A1},
                          {2, kOther, kGameEnd, P},
                          // The follow-on game enters its first room.
                          {2, kCreate, 0, A1},
                          {2, kCreate, 0, P},
                          {2, kOther, kGameStart, A1},
                          {2, kOther, kRoomStart, A1},
                          {2, kOther, kRoomStart, P}}))
        << "nothing more of the step runs; the shutdown ends the game";
    EXPECT_EQ(kvplatform::HostFramesRun(), 6) << "then runs its own four frames";
}

TEST_F(HostRunLog, AFollowOnGameAfterTheFrameLimitEntersARoomOfItsOwn) {
    // The first game is stopped as if its window closed: the shutdown ends
    // its room and the game, then the follow-on game creates its room.
    const std::string game = Write("host_run_closed.ios", kCodes, kTour);
    ASSERT_EQ(Run({"-game", game, "-exit", game, "--kv-virtual-clock", "--kv-frames", "2"}), 0) << m_console.text;
    EXPECT_EQ(kvplatform::HostFramesRun(), 4);
    Log second;
    for (const Entry& e : g_log)
        if (e.frame == 2 && e.type != kStep) second.push_back(e);
    EXPECT_EQ(second, (Log{{2, kOther, kRoomEnd, A1},
                           {2, kOther, kRoomEnd, P},
                           {2, kOther, kGameEnd, A1},
                           {2, kOther, kGameEnd, P},
                           {2, kCreate, 0, A1},
                           {2, kCreate, 0, P},
                           {2, kOther, kGameStart, A1},
                           {2, kOther, kRoomStart, A1},
                           {2, kOther, kRoomStart, P}}));
}

TEST_F(HostRunLog, AnAnswerStillQueuedWhenAGameEndsIsNotRaisedInTheFollowOnGame) {
    // The first game's end queues a finished answer; the shutdown clears the
    // request list, so the next game's instances never see it (its map went
    // with the first game's data structures).
    const std::string game = Write("host_run_queued.ios", kCodes, kTour);
    s_actions = {
        {{2, kOther, kGameEnd, A1}, [](CInstance*) { CreateAsynEventWithDSMap(AsyncMap_Create(), kAsyncHttp); }}};
    ASSERT_EQ(Run({"-game", game, "-exit", game, "--kv-virtual-clock", "--kv-frames", "2"}), 0) << m_console.text;
    ASSERT_NE(std::find(g_log.begin(), g_log.end(), Entry{2, kOther, kGameStart, A1}), g_log.end());
    for (const Entry& e : g_log) EXPECT_FALSE(e.type == kOther && e.subtype == kAsyncHttp) << "frame " << e.frame;
    EXPECT_FALSE(HTTP_AnyRecordListed());
}

TEST_F(HostRunLog, APauseRaisedAsAGameEndsIsNotReportedInTheFollowOnGame) {
    // The first game's window loses the focus while the game ends: the
    // shutdown drops the pause, so the next game's first frame is no pause.
    const std::string game = Write("host_run_paused.ios", kCodes, kTour);
    s_actions = {{{2, kOther, kGameEnd, A1}, [](CInstance*) { RaiseOSPauseEvent(); }}};
    static std::vector<std::pair<int, double>> paused;  // (frame, os_is_paused) of A1's steps
    paused.clear();
    hosttest::g_onEvent = [](const Entry& e, CInstance* self) {
        Act(e, self);
        if (e.type == kStep && e.subtype == kStepNormal && e.id == A1) {
            std::vector<kvtest::OwnedValue> none;
            paused.emplace_back(e.frame, kvtest::CallBuiltin("os_is_paused", none).Num());
        }
    };
    ASSERT_EQ(Run({"-game", game, "-exit", game, "--kv-virtual-clock", "--kv-frames", "2"}), 0) << m_console.text;
    ASSERT_FALSE(paused.empty());
    for (const auto& [frame, value] : paused) EXPECT_EQ(value, 0) << "frame " << frame;
}

TEST_F(HostRunLog, AnAsyncBufferGroupOpenAsAGameEndsIsClosedForTheFollowOnGame) {
    // The first game ends inside buffer_async_group_begin; the next game's
    // zip_save is not refused as being inside that group.
    const std::string game = Write("host_run_group.ios", kCodes, kTour);
    static bool secondGame = false;
    static std::vector<std::string> errors;  // zip_save's error in the second game's first step
    secondGame = false;
    errors.clear();
    hosttest::g_onEvent = [](const Entry& e, CInstance*) {
        if (e.id != A1) return;
        if (e.type == kOther && e.subtype == kGameEnd && !secondGame) {
            std::vector<kvtest::OwnedValue> group{kvtest::OwnedValue("g")};
            kvtest::CallBuiltin("buffer_async_group_begin", group);
            secondGame = true;
            return;
        }
        if (!secondGame || e.type != kStep || e.subtype != kStepNormal || !errors.empty()) return;
        std::vector<kvtest::OwnedValue> none;
        std::vector<kvtest::OwnedValue> save{kvtest::CallBuiltin("zip_create", none), kvtest::OwnedValue("out.zip")};
        errors.push_back(kvtest::ErrorOf([&] { kvtest::CallBuiltin("zip_save", save); }));
    };
    ASSERT_EQ(Run({"-game", game, "-exit", game, "--kv-virtual-clock", "--kv-frames", "2"}), 0) << m_console.text;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "");
}

TEST_F(HostRunLog, AFollowOnGameStartsAfterGameEnd) {
    const std::string game = Write("host_run_follow.ios", kCodes, kTour);
    s_actions = kTourActions;
    ASSERT_EQ(Run({"-game", game, "-exit", game, "--kv-virtual-clock", "--kv-frames", "8"}), 0) << m_console.text;
    // The first game ends in frame 6; no room request carries over.
    EXPECT_EQ(kvplatform::HostFramesRun(), 14);
    const auto start = std::find(g_log.begin(), g_log.end(), Entry{6, kCreate, 0, A1});
    ASSERT_NE(start, g_log.end());
    EXPECT_EQ(g_log.back(), (Entry{14, kOther, kGameEnd, P})) << "the frame limit ends the second game";
}

using HostRunDeathTest = HostRunLog;

TEST_F(HostRunDeathTest, GoingToARoomThatDoesNotExistStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string game = Write("host_run_noroom.ios", kCodes, kTour);
    s_actions = {{{2, kStep, kStepNormal, A1}, [](CInstance*) { Command_GotoRoom(99); }}};
    // The child's consoles also write to its standard error.
    const auto run = [&game] {
        g_pOutputFunc = [](const char* text, size_t length, bool lineEnd) {
            std::fwrite(text, 1, length, stderr);
            if (lineEnd) std::fputc('\n', stderr);
        };
        const std::vector<const char*> argv = {"tavrin",      "-game", game.c_str(), "--kv-virtual-clock",
                                               "--kv-frames", "10"};
        kvplatform::HostMain(int(argv.size()), argv.data(), hosttest::LinkLogging);
        std::fputs("ran on\n", stderr);
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "Unexisting room number: 99");
}

TEST_F(HostRunLog, SdlQuitOrAWindowsCloseEndsTheRun) {
    const std::string game = Write("host_run_quit.ios", kCodes, kTour);
    for (const bool windowClose : {false, true}) {
        s_closeEvent = {};
        if (windowClose) {
            s_closeEvent.type = SDL_WINDOWEVENT;
            s_closeEvent.window.event = SDL_WINDOWEVENT_CLOSE;
        } else {
            s_closeEvent.type = SDL_QUIT;
        }
        s_actions = {{{3, kStep, kEndStep, A1},
                      [](CInstance*) { EXPECT_EQ(SDL_PushEvent(&s_closeEvent), 1) << SDL_GetError(); }}};
        // A quit also ends a chain of games; a closed window only its game.
        std::vector<std::string> args = Args(game, 10);
        args.insert(args.end(), {"-exit", game});
        ASSERT_EQ(Run(args), 0);
        EXPECT_EQ(kvplatform::HostFramesRun(), windowClose ? 13 : 3) << windowClose;
        // The shutdown ends the game once, right after the frame.
        const auto end = std::find(g_log.begin(), g_log.end(), Entry{3, kStep, kEndStep, A1});
        ASSERT_GE(std::distance(end, g_log.end()), 5);
        EXPECT_EQ(Log(end + 1, end + 5), (Log{{3, kOther, kRoomEnd, A1},
                                              {3, kOther, kRoomEnd, P},
                                              {3, kOther, kGameEnd, A1},
                                              {3, kOther, kGameEnd, P}}));
        if (!windowClose) {
            EXPECT_EQ(end + 5, g_log.end());
        }
    }
}

TEST_F(HostRunLog, CommandLineWithoutAGameEndsWithStatusOne) {
    Write("host_run_unused.ios", kCodes, kTour);
    struct Case {
        std::vector<std::string> args;
        const char* why;
        std::string line;  // the command line the runtime is given
    };
    // Without blanks in the path, so the quotes are the line's own.
    const std::string missing = ::testing::TempDir() + "host_run_absent.ios";
    ASSERT_EQ(missing.find(' '), std::string::npos);
    const std::string exe = GetExeName();
    const std::string beside = exe.substr(0, exe.find_last_of('/') + 1) + "game.ios";
    ASSERT_FALSE(std::filesystem::exists(beside));
    for (const Case& c :
         {Case{{"-game"}, "-game without its file", "-game "},
          Case{{"-game", missing}, "a file that does not exist", "-game \"" + missing + "\" "},
          Case{{"-headless", "-game", missing}, "headless too", "-headless -game \"" + missing + "\" "},
          Case{{"-noaudio"}, "no -game: the data file beside the program", "-noaudio -game \"" + beside + "\" "}}) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--kv-virtual-clock", "--kv-frames", "3"});
        EXPECT_EQ(Run(args), 1) << c.why;
        EXPECT_EQ(kvplatform::HostFramesRun(), 0) << c.why;
        EXPECT_TRUE(g_log.empty()) << c.why;
        EXPECT_NE(m_console.text.find("CommandLine: " + c.line + "\n"), std::string::npos) << c.why << m_console.text;
    }
}

TEST_F(HostRunLog, HeadlessEndsInTheFirstRoomBeforeAnyFrame) {
    const std::string game = Write("host_run_headless.ios", kCodes, kTour);
    ASSERT_EQ(Run({"-headless", "-game", game}), 0);
    EXPECT_EQ(kvplatform::HostFramesRun(), 0);
    EXPECT_EQ(g_log, (Log{{0, kCreate, 0, A1},
                          {0, kCreate, 0, P},
                          {0, kOther, kGameStart, A1},
                          {0, kOther, kRoomStart, A1},
                          {0, kOther, kRoomStart, P}}))
        << "the run is still marked running: the shutdown raises no game end";
}

// A -headless run ends in its first room without the game's end: a layer
// script set there leaves the layer manager no instance freed with the
// game's objects, in this run or in a second one in the same process.
TEST_F(HostRunLog, ALayerScriptOfAHeadlessRunLeavesNoInstanceBehind) {
    const std::string game = Write("host_run_headless_layer.ios", kCodes, kTour);
    s_actions = {{{0, kCreate, 0, A1}, [](CInstance*) {
                      std::vector<kvtest::OwnedValue> args = {kvtest::OwnedValue("Inst"), kvtest::OwnedValue(0.0)};
                      kvtest::CallBuiltin("layer_script_begin", args);
                      EXPECT_NE(rooms::CLayerManager::m_pScriptInstance, nullptr);
                  }}};
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(Run({"-headless", "-game", game}), 0) << m_console.text;
        EXPECT_EQ(rooms::CLayerManager::m_pScriptInstance, nullptr) << "run " << run;
    }
}

// What the game's first instance saw of the drawing state when it was made:
// the draw colour, texture interpolation and the window's cursor.
struct SeenDrawState {
    uint32_t colour;
    bool interpolate;
    int cursor;
};
std::vector<SeenDrawState> s_seenDrawState;
void SeeDrawState(CInstance*) {
    s_seenDrawState.push_back({Draw_Color & 0xFFFFFFu, GR_D3D_Get_Texture_Interpolation(), GR_Window_Get_Cursor()});
}

// The options' draw colour, interpolation (bit 1) and hidden cursor (bit 4
// clear) hold when the game starts, and the colour and interpolation come
// back at a restart after the game changed both.
TEST_F(HostRunLog, TheOptionsDrawStateHoldsAtTheStartAndComesBackAtARestart) {
    const std::string game =
        Write("host_run_draw_options.ios", kCodes,
              std::string(kTour) + R"(, "options": {"bits": [1], "constants": {"@@DrawColour": "0xFF0000"}})");
    s_seenDrawState.clear();
    s_actions = {
        {{0, kCreate, 0, A1}, SeeDrawState},
        {{1, kStep, kStepNormal, A1},
         [](CInstance*) {
             VXKVL_draw_set_colour(0x00FF00);
             GR_D3D_Set_Texture_Interpolation(false);
             Command_RestartGame();
         }},
        {{1, kCreate, 0, A1}, SeeDrawState},
        {{2, kStep, kStepNormal, A1}, [](CInstance*) { Command_EndGame(); }},
    };
    ASSERT_EQ(Run(Args(game, 5)), 0) << m_console.text;
    ASSERT_EQ(s_seenDrawState.size(), 2u) << m_console.text;
    EXPECT_EQ(s_seenDrawState[0].colour, 0xFF0000u);
    EXPECT_TRUE(s_seenDrawState[0].interpolate);
    EXPECT_EQ(s_seenDrawState[0].cursor, -1) << "the cursor option is off";
    EXPECT_EQ(s_seenDrawState[1].colour, 0xFF0000u) << "the restart comes back to the option's colour";
    EXPECT_TRUE(s_seenDrawState[1].interpolate) << "the restart comes back to the states kept at the start";
}

TEST_F(HostRunLog, AHoldStopsTheFramesUntilTheProgramIsAskedToQuit) {
    const std::string game = Write("host_run_hold.ios", kCodes, kTour);
    // Once frame 3 has run, a quit comes a little later from outside.
    s_actions = {{{3, kStep, kEndStep, A1}, [](CInstance*) {
                      s_quitter = std::thread([] {
                          std::this_thread::sleep_for(std::chrono::milliseconds(300));
                          SDL_Event quit{};
                          quit.type = SDL_QUIT;
                          SDL_PushEvent(&quit);
                      });
                  }}};
    // On either clock the hold waits for the outside.
    for (const char* clock : {"--kv-frames", "--kv-virtual-clock"}) {
        std::vector<std::string> args = {"-game", game, "--kv-hold", "3", clock};
        if (args.back() == "--kv-frames") args.push_back("100");
        ASSERT_EQ(Run(args), 0);
        s_quitter.join();
        EXPECT_EQ(kvplatform::HostFramesRun(), 3) << clock;
        EXPECT_EQ(g_log.back(), (Entry{3, kOther, kGameEnd, P})) << "nothing ran while held; then the shutdown";
    }
}

TEST_F(HostRunLog, ArgumentsKeepTheirBlanksAndTheLineItsLimit) {
    const std::string game = Write("host run blank name.ios", kCodes, kTour);
    // The over-long argument is left out, and so is everything after it.
    ASSERT_EQ(Run({"-game", game, "--kv-virtual-clock", "--kv-frames", "1", std::string(9000, 'x'), "-game", "/none"}),
              0)
        << m_console.text;
    EXPECT_EQ(kvplatform::HostFramesRun(), 1);
    EXPECT_NE(m_console.text.find("Warning: the command line is limited to 8192 bytes; left out: xxx"),
              std::string::npos);
    EXPECT_NE(m_console.text.find("CommandLine: -game \"" + game + "\" "), std::string::npos);
}

TEST_F(HostRunLog, StartUpReportsTheMemoryManagersTotal) {
    const std::string game = Write("host_run_memory.ios", kCodes, kTour);
    ASSERT_EQ(Run({"-game", game, "--kv-virtual-clock", "--kv-frames", "1"}), 0) << m_console.text;
    const size_t at = m_console.text.find("MemoryManager allocated: ");
    ASSERT_NE(at, std::string::npos) << m_console.text;
    const char* number = m_console.text.c_str() + at + std::strlen("MemoryManager allocated: ");
    char* end = nullptr;
    EXPECT_GE(std::strtol(number, &end, 10), 0);
    EXPECT_NE(end, number);
    EXPECT_EQ(*end, '\n');
}

// Tavrin's own data file, as the program runs it.
class TavrinGame : public hosttest::HostRun {
protected:
    static std::string GamePath() { return std::string(KV_BINARY_DIR) + "/app/game.ios"; }
};

TEST_F(TavrinGame, HeadlessEntersRmStartAndEnds) {
    ASSERT_EQ(Run({"-headless", "-game", GamePath()}), 0) << m_console.text;
    EXPECT_EQ(kvplatform::HostFramesRun(), 0);
    EXPECT_NE(m_console.text.find("About to startroom\n"), std::string::npos);
    EXPECT_EQ(m_console.text.find("ERROR"), std::string::npos) << m_console.text;
    EXPECT_EQ(m_console.text.find("not installed"), std::string::npos) << m_console.text;
}

namespace {

// What each frame's step found: the frame, the room running, its name.
std::vector<std::tuple<int, int, std::string>> s_rooms;

// The default step, noting the running room first.
void NotingStep(DefaultSteps& steps) {
    const char* name = rooms::Run_Room ? rooms::Room_Name(Current_Room) : nullptr;
    s_rooms.emplace_back(hosttest::Frame(), Current_Room, name ? name : "(none)");
    steps.Begin();
    steps.CheckLoadGame();
    steps.HandleIO();
    steps.Update();
    steps.Draw();
    steps.End();
}

}  // namespace

TEST_F(TavrinGame, WithAFrameLimitRunsThatManyFramesInRmLogin) {
    s_rooms.clear();
    SetStepFunction(NotingStep);
    const int status = Run({"-game", GamePath(), "--kv-virtual-clock", "--kv-frames", "3"});
    SetStepFunction(nullptr);
    ASSERT_EQ(status, 0) << m_console.text;
    EXPECT_EQ(kvplatform::HostFramesRun(), 3);
    EXPECT_EQ(s_rooms, (std::vector<std::tuple<int, int, std::string>>{
                           {1, 12, "rm_login"}, {2, 12, "rm_login"}, {3, 12, "rm_login"}}));
}

TEST_F(TavrinGame, TheProgramExitsWithZeroHeadlessAndOneWithoutAGame) {
    const std::string program = std::string(KV_BINARY_DIR) + "/app/tavrin";
    const std::string out = ::testing::TempDir() + "host_run_tavrin.txt";
    struct Case {
        std::string args;
        int status;
    };
    for (const Case& c : {Case{"-headless", 0}, Case{"--kv-virtual-clock --kv-frames 2", 0},
                          Case{"-game '" + ::testing::TempDir() + "host_run_nothing.ios'", 1}}) {
        const int raw = std::system((program + " " + c.args + " > '" + out + "' 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.args;
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.args;
    }
    std::remove(out.c_str());
}

TEST_F(TavrinGame, TheProgramHeldAtItsSplashEndsWithZeroOnSigterm) {
    const std::string program = std::string(KV_BINARY_DIR) + "/app/tavrin";
    const char* argv[] = {program.c_str(), "-runTest", "--kv-hold", "0", nullptr};
    pid_t pid = 0;
    FILE* in = kvtest::SpawnWithOutput(argv, &pid);
    ASSERT_NE(in, nullptr);
    int holds = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, in)) {
        if (std::string(line) != "kv-hold frame 0\n") continue;
        ++holds;
        kill(pid, SIGTERM);
    }
    std::fclose(in);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(holds, 1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
