// The delegate's state machine with fake start-up, frame, shutdown and game
// view on a clock the test moves: the splash waits, -runTest, a game view
// that is missing, start-up failures, the end asked for in each phase,
// single steps and which frames are presented.
#include "platform/app_delegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/runner_bridge.h"
#include "runtime/core/timing.h"
#include "runtime/run/command_line.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"

namespace {

using namespace kvplatform;

int64_t s_now = 0;
std::vector<std::string> s_calls;
bool s_view = true;
bool s_phaseOneOk = true, s_phaseTwoOk = true;
int s_framesLeft = 0;               // frames until the game ends itself
std::vector<bool> s_pausedInFrame;  // Run_Paused during each frame

int64_t Now() { return s_now; }
void Wait(int64_t microseconds) { s_now += microseconds; }

std::string At(const char* what) { return std::string(what) + "@" + std::to_string(s_now / 1000); }

const SDelegateHooks kFakes = {
    [] {
        s_calls.push_back(At("one"));
        return s_phaseOneOk;
    },
    [] {
        s_calls.push_back(At("two"));
        Run_Running = s_phaseTwoOk;
        return s_phaseTwoOk;
    },
    [] {
        s_calls.push_back(At("frame"));
        s_pausedInFrame.push_back(Run_Paused);
        Runner_PresentFrame(true);
        if (--s_framesLeft == 0) Run_Running = false;
        return true;
    },
    [] { s_calls.push_back(At("end")); },
    [] { s_calls.push_back("view"); },
    [] { return s_view; },
    [](bool splash) { s_calls.push_back(splash ? "splash" : "begin"); },
    // A frame flipped and flushed, one only flushed (a splash frame), or
    // neither.
    [](float, float, bool flip, bool flush) {
        s_calls.push_back(!flush ? "skip" : flip ? "present" : "show");
    },
    [](int* w, int* h) { *w = 640, *h = 480; },
};

class Delegate : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_TimingClock;
        g_TimingClock.time = Now;
        g_TimingClock.wait = Wait;
        Reset();
    }
    // A new game at time 0 with the fakes as they start.
    static void Reset() {
        s_now = 0;
        s_calls.clear();
        s_pausedInFrame.clear();
        s_view = true;
        s_phaseOneOk = s_phaseTwoOk = true;
        s_framesLeft = 1000;
        g_RunTest = false;
        g_fExitAfterFirstRoomCreationCode = false;
        Run_Paused = false;
        Delegate_SetHooks(&kFakes);
        Delegate_Start(kStateStartupOne);
    }
    void TearDown() override {
        Delegate_SetHooks(nullptr);
        g_TimingClock = m_saved;
        g_RunTest = false;
        Run_Running = false;
        Run_Paused = false;
    }
    // Ticks as the host does: each at the delegate's next tick time.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            const int64_t next = Delegate_NextTickTime();
            if (next > s_now) s_now = next;
            Delegate_Tick();
        }
    }
    // Ticks until the state is `state` (at most 100); the ticks taken.
    int TicksUntil(int state) {
        int n = 0;
        while (Delegate_State() != state && n < 100) {
            Ticks(1);
            ++n;
        }
        return n;
    }
    STimingClock m_saved;
};

TEST_F(Delegate, SplashWaitsThenBothPhasesThenFrames) {
    EXPECT_EQ(TicksUntil(kStateRunning), 5);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"one@0", "view", "splash", "show",  // state 6 at 0.2 s
                                                 "splash", "show",                   // state 7 at 0.4 s
                                                 "begin", "show",                    // state 8 at 3.4 s: a plain frame
                                                 "begin", "show", "two@3400"}));
    EXPECT_EQ(Delegate_SplashFrames(), 2);
    s_calls.clear();
    Ticks(2);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"begin", "frame@3400", "present", "begin", "frame@3400", "present"}));
}

TEST_F(Delegate, AnExposedWindowGetsItsSplashAgain) {
    Delegate_Exposed();
    Ticks(2);
    s_calls.clear();
    Delegate_Exposed();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"splash", "show"}));
    EXPECT_EQ(Delegate_State(), kStateSplashShown) << "the state stays";
    TicksUntil(kStateRunning);
    s_calls.clear();
    Delegate_Exposed();
    EXPECT_TRUE(s_calls.empty()) << "the game draws its own frames";
}

TEST_F(Delegate, RunTestOrNoGameViewPassesEverySplashWaitAtOnce) {
    for (const bool runTest : {true, false}) {
        Reset();
        g_RunTest = runTest;
        s_view = runTest;
        // Phase two four ticks after phase one.
        Ticks(1);
        EXPECT_EQ(TicksUntil(kStateRunning), 4);
        EXPECT_EQ(s_now, 0) << "no time waited; -runTest " << runTest;
        EXPECT_EQ(s_calls.back(), "two@0");
        EXPECT_EQ(Delegate_SplashFrames(), 2) << "counted with or without a view";
        EXPECT_EQ(std::count(s_calls.begin(), s_calls.end(), "splash"), runTest ? 2 : 0);
    }
}

TEST_F(Delegate, FramesArePresentedOnlyWhenDrawn) {
    g_RunTest = true;
    TicksUntil(kStateRunning);
    s_calls.clear();
    // A frame that draws nothing (a room change pending) presents nothing.
    const SDelegateHooks quiet = {kFakes.startupOne,
                                  kFakes.startupTwo,
                                  [] {
                                      s_calls.push_back("frame");
                                      Runner_PresentFrame(false);
                                      return true;
                                  },
                                  kFakes.end,
                                  kFakes.openView,
                                  kFakes.hasView,
                                  kFakes.beginRender,
                                  kFakes.endRender,
                                  kFakes.viewSize};
    Delegate_SetHooks(&quiet);
    Ticks(1);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"begin", "frame", "skip"}));
}

TEST_F(Delegate, StartUpFailuresEndWithStatusOne) {
    struct Case {
        bool one, two;
        std::vector<std::string> calls;
    };
    for (const Case& c :
         {Case{false, true, {"one@0", "end@0"}}, Case{true, false, {"one@0", "view", "two@0", "end@0"}}}) {
        Reset();
        g_RunTest = true;
        s_view = false;
        s_phaseOneOk = c.one;
        s_phaseTwoOk = c.two;
        TicksUntil(kStateEnded);
        EXPECT_EQ(s_calls, c.calls);
        EXPECT_EQ(Delegate_ExitStatus(), 1);
    }
}

TEST_F(Delegate, TheGameEndingOrAnEndAskedForShutsDownOnce) {
    g_RunTest = true;
    s_view = false;
    s_framesLeft = 3;
    EXPECT_EQ(TicksUntil(kStateEnded), 8);
    EXPECT_EQ(Delegate_ExitStatus(), 0);
    Ticks(3);
    Delegate_RequestEnd();
    EXPECT_EQ(Delegate_State(), kStateEnded) << "an end asked for after the end changes nothing";
    EXPECT_EQ(std::count(s_calls.begin(), s_calls.end(), "frame@0"), 3);
    EXPECT_EQ(s_calls.back(), "end@0");

    // Asked for during the splash, then again: one shutdown, no phase two.
    Reset();
    Ticks(2);
    Delegate_RequestEnd();
    Delegate_RequestEnd();
    Ticks(3);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"one@0", "view", "splash", "show", "end@200"}));

    // Headless: the first room entered ends the run before any frame.
    Reset();
    g_RunTest = true;
    g_fExitAfterFirstRoomCreationCode = true;
    TicksUntil(kStateEnded);
    EXPECT_EQ(std::count(s_calls.begin(), s_calls.end(), "frame@0"), 0);
    EXPECT_EQ(Delegate_ExitStatus(), 0);
}

TEST_F(Delegate, ASingleStepRunsOneUnpausedFrame) {
    g_RunTest = true;
    TicksUntil(kStateRunning);
    Run_Paused = true;
    Ticks(1);
    Delegate_SingleStep();
    Ticks(2);
    EXPECT_EQ(s_pausedInFrame, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(Run_Paused) << "paused again after the step";
}

// Without a game view there are no download panels to ask for a host in.
TEST_F(Delegate, WithoutAViewOrADevelopmentHostStartUpFails) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string before = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", (::testing::TempDir() + "delegate_no_settings").c_str(), 1);
    Delegate_Start(kStateLookForHost);
    Ticks(2);
    if (saved)
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Delegate_State(), kStateEnded);
    EXPECT_EQ(Delegate_ExitStatus(), 1);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"end@0"}));
}

}  // namespace
