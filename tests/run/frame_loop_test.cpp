// The frame on a fake clock: the pacing cases (swap interval or sleep, timing
// methods, long frames, the clock going back, speeds below 1, no known
// refresh rate), pause, delta time, frame counting, the step function, and
// freeing parked script objects within a budget.
#include "runtime/run/frame_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/job_manager.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/timing.h"
#include "runtime/draw/vector/vector_cache.h"
#include "runtime/game/game_scripts.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/io/file_layer.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/runtime_services.h"
#include "runtime/run/step_phases.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/object/object.h"
#include "tests/support/capture_console.h"
#include "tests/support/gl_call_log.h"

namespace {

// The fake clock in microseconds. It moves when a fake wait or a test step adds to it, when a test
// sets it, or by being read while s_tick is set.
int64_t s_now = 0;
bool s_tick = false;  // every reading of the clock moves it by 1
std::vector<int64_t> s_waits;
std::vector<bool> s_presents;
int s_steps = 0;
int64_t s_stepCost = 0;  // microseconds each step takes

// The post-increment returns the value from before the move, so two readings in a row differ by 1
// while s_tick is set.
int64_t FakeTime() { return s_tick ? s_now++ : s_now; }
// Logs the request and moves the clock by exactly that amount, so the loop sees its wait fulfilled
// although no real time passes.
void FakeWait(int64_t us) {
    s_waits.push_back(us);
    s_now += us;
}
void RecordPresent(bool present) { s_presents.push_back(present); }
// Stands in for the game's step. It leaves the default steps alone and adds s_stepCost to the
// clock, which the loop sees as time spent inside the step.
void CountingStep(DefaultSteps&) {
    ++s_steps;
    s_now += s_stepCost;
}

// The loop works on globals, so SetUp puts each one the tests rely on back to a known value: 60
// frames a second on a 60 Hz display, paced by the swap interval without sleeping. Tests that need
// a sleeping frame set the rate to 25, since 60 / 25 = 2.4 is no whole interval and the frame then
// sleeps 1000000 / 25 = 40000 microseconds.
class FrameLoop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        kvtest::CaptureConsole console;
        tagIConsole* saved = dbg_csol;
        dbg_csol = rel_csol = &console;
        ASSERT_TRUE(StartRuntime(nullptr));
        // The capturing console is a local of this function, so the global pointers must let go of
        // it before it is destroyed.
        dbg_csol = rel_csol = saved;
    }
    static void TearDownTestSuite() { FINALIZE_Support_File(); }  // start-up's temporary folder
    void SetUp() override {
        m_savedRel = rel_csol;
        rel_csol = &m_console;
        s_now = 1000000;
        s_tick = false;
        s_waits.clear();
        s_presents.clear();
        s_steps = 0;
        s_stepCost = 0;
        g_TimingClock.time = FakeTime;
        g_TimingClock.wait = FakeWait;
        Run_Running = true;
        Run_Paused = false;
        New_Room = -1;
        Draw_Automatic = true;
        g_FrameTimingMethod = 1;
        g_bRoomSpeedSync = true;
        g_ForceSleepTiming = false;
        g_Sync = 1;
        g_DisplayRefresh = 60.0f;
        g_GameTimer.SetFixedStep(true);
        g_GameTimer.SetFrameRate(60);
        SetStepFunction(CountingStep);
        g_pPresentFrame = RecordPresent;
        // Comes last, so the loop is initialised with the fake clock, the rate and the sync
        // settings already in place.
        MainLoop_Init();
    }
    void TearDown() override {
        SetStepFunction(nullptr);
        g_pPresentFrame = nullptr;
        // A default STimingClock replaces the fake functions, so later tests do not run on the
        // frozen clock.
        g_TimingClock = STimingClock{};
        Run_Running = false;
        Run_Paused = false;
        rel_csol = m_savedRel;
    }
    // One frame; the microseconds it slept.
    int64_t Frame() {
        // Waits from earlier frames, including paused ones run directly through MainLoop_Process,
        // must not count towards this frame. The rest are summed because the result should not
        // depend on how many pieces a wait is split into.
        s_waits.clear();
        MainLoop_Process();
        int64_t slept = 0;
        for (int64_t w : s_waits) slept += w;
        return slept;
    }

    kvtest::CaptureConsole m_console;
    tagIConsole* m_savedRel = nullptr;
};

TEST_F(FrameLoop, PacingBySwapIntervalOrBySleeping) {
    struct Case {
        const char* name;
        double speed;
        float refresh;
        int method;
        bool speedSync, forceSleep;
        uint8_t sync;
        int interval;  // g_SyncInterval after the frame (7: unchanged)
        bool swap;
        int64_t slept;
    };
    // With a ratio of refresh to speed of 60 / 30 = 2 the interval is 2, but a g_Sync of 3 is
    // larger and wins. 60 / 59 is about 1.017, near enough to 1. Ratios of 2.4 and 6 are not paced
    // by the swap, so the frame sleeps its period, 1000000 divided by the speed; at 60 that is
    // 16666 with the fraction dropped.
    const Case cases[] = {
        {"60 on 60 Hz", 60, 60, 1, true, false, 1, 1, true, 0},
        {"30 on 60 Hz", 30, 60, 1, true, false, 1, 2, true, 0},
        {"30 on 60 Hz, sync 3", 30, 60, 1, true, false, 3, 3, true, 0},
        {"59 on 60 Hz (within a tenth)", 59, 60, 3, true, false, 1, 1, true, 0},
        {"25 on 60 Hz", 25, 60, 1, true, false, 1, 1, false, 40000},
        {"10 on 60 Hz (ratio 6)", 10, 60, 1, true, false, 1, 1, false, 100000},
        {"forced sleep", 60, 60, 1, true, true, 1, 7, false, 16666},
        {"method 2", 25, 60, 2, true, false, 1, 7, false, 0},
        {"room-speed sync off", 25, 60, 1, false, false, 1, 7, false, 0},
        // No known refresh rate: the swap interval cannot pace (n would be 0),
        // so a game with vertical sync off still sleeps its period.
        {"no refresh rate, sync off", 60, 0, 1, true, false, 0, 0, false, 16666},
        {"speed below 1 runs as 1", 0.5, 60, 1, true, false, 1, 1, false, 1000000},
    };
    for (const Case& c : cases) {
        g_GameTimer.SetFrameRate(c.speed);
        g_DisplayRefresh = c.refresh;
        g_FrameTimingMethod = c.method;
        g_bRoomSpeedSync = c.speedSync;
        g_ForceSleepTiming = c.forceSleep;
        g_Sync = c.sync;
        // No case produces 7 as an interval, so finding it afterwards shows that the frame left
        // the interval alone.
        g_SyncInterval = 7;
        // Must follow the settings above, and gives each case a fresh start instead of the timing
        // left by the case before.
        MainLoop_Init();
        EXPECT_EQ(Frame(), c.slept) << c.name;
        EXPECT_EQ(g_SyncInterval, c.interval) << c.name;
        EXPECT_EQ(g_bSwapIntervalPacing, c.swap) << c.name;
        // The speed of 0.5 would break this if it were cut to a whole number without a lower
        // limit.
        EXPECT_GE(g_RoomSpeed, 1) << c.name;
        EXPECT_EQ(s_steps, 1) << c.name;
        s_steps = 0;
    }
}

// The step pieces a step function calls on their own mark themselves in the
// performance graph.
TEST_F(FrameLoop, StepPiecesAreMarked) {
    struct Case {
        void (*piece)();
        const char* name;
        uint32_t colour;
    };
    const Case cases[] = {{DoAStep_Begin, "Garbage Collector", 0xffff0000u},
                          {DoAStep_IO, "IO&Vexo", 0xff00ff00u},
                          {DoAStep_Update, "Update", 0xff0000ffu}};
    for (const Case& c : cases) {
        GraphicsPerf::BeginFrame();
        // The count before the call is also the index of the next block, so ms_blocks[before] is
        // the first one the piece adds. The ASSERT keeps the reads below from looking at a block
        // that was not written.
        const int before = GraphicsPerf::ms_blockCount;
        c.piece();
        ASSERT_GT(GraphicsPerf::ms_blockCount, before) << c.name;
        EXPECT_STREQ(GraphicsPerf::ms_blocks[before].name, c.name);
        EXPECT_EQ(GraphicsPerf::ms_blocks[before].colour, c.colour) << c.name;
        GraphicsPerf::EndFrame();
    }
}

TEST_F(FrameLoop, LongFrameSleepsNothingAndTheClockGoingBackNoMoreThanAPeriod) {
    g_GameTimer.SetFrameRate(25);
    // The wait is measured from the end of the previous wait, and the step runs after it. Frame 1
    // sleeps 40000 and its step then uses 50000, so frame 2 is already late and sleeps 0.
    s_stepCost = 50000;  // longer than the 40 ms period
    EXPECT_EQ(Frame(), 40000);
    EXPECT_EQ(Frame(), 0);
    // The new cost applies to the step of the third frame, whose wait still sees the 50000 of the
    // second. The fourth frame sees 10000 used and sleeps the remaining 30000.
    s_stepCost = 10000;
    EXPECT_EQ(Frame(), 0) << "the last frame still overran";
    EXPECT_EQ(Frame(), 30000);
    s_stepCost = 0;
    // The elapsed time is now negative. Subtracting it from the period would give a sleep of about
    // five seconds, so the expected wait is one plain period, and the frame after it is back to
    // normal.
    s_now -= 5000000;  // the clock steps back
    EXPECT_EQ(Frame(), 40000);
    EXPECT_EQ(Frame(), 40000);
}

TEST_F(FrameLoop, DeltaTimeSpansTheFrameAndAPause) {
    g_GameTimer.SetFrameRate(25);
    Frame();
    EXPECT_EQ(g_KVL_DeltaTime, 40000);
    EXPECT_EQ(g_KVLDeltaTimeHistory, 40000);
    // The delta is taken after the step. This frame waits 40000 and steps 5000, giving 45000; the
    // next waits just 35000 because the step's 5000 already counts, and 35000 + 5000 gives 40000
    // again.
    s_stepCost = 5000;
    Frame();
    EXPECT_EQ(g_KVL_DeltaTime, 45000) << "the step runs after the wait";
    Frame();
    EXPECT_EQ(g_KVL_DeltaTime, 40000) << "the step's time is part of the next period";
    const int64_t lastUpdate = s_now;

    const int64_t frames = g_GlobalGameFrame.load();
    const int64_t updates = g_KVL_DeltaTimeFrame;
    Run_Paused = true;
    s_presents.clear();
    const int steps = s_steps;
    // Paused frames still wait and still return the room speed, 25, but run no step and present
    // nothing. The global frame counter goes on while the count of delta updates stands still.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(MainLoop_Process(), 25);
    EXPECT_EQ(s_steps, steps) << "no step while paused";
    EXPECT_TRUE(s_presents.empty());
    EXPECT_EQ(g_GlobalGameFrame.load(), frames + 3);
    EXPECT_EQ(g_KVL_DeltaTimeFrame, updates);
    Run_Paused = false;
    s_stepCost = 0;
    Frame();
    EXPECT_EQ(g_KVL_DeltaTime, s_now - lastUpdate) << "the first delta after a pause spans it";
    // Four waits lie between the two updates, three paused and one running. The first is shortened
    // by the 5000 of the last step: 35000 + 3 * 40000 = 155000.
    EXPECT_EQ(g_KVL_DeltaTime, 4 * 40000 - 5000);
}

TEST_F(FrameLoop, FramesCountedPerSecond) {
    g_GameTimer.SetFrameRate(25);
    // Fifty frames of 40 ms are two seconds on the fake clock, so a full second's count of 25 has
    // been published and g_newfps stands at 1.
    for (int i = 0; i < 50; ++i) Frame();
    EXPECT_EQ(Fps, 25);
    EXPECT_EQ(g_newfps, 1);
}

// Each frame hands the game timer's rate to the collector, whose free thread
// sleeps a share of that frame between its looks.
TEST_F(FrameLoop, TheCollectorTakesTheGameTimersRate) {
    // Cleared so that the 25 found below must have been written by the frame.
    g_GCFrameTiming.fps = 0;
    g_GameTimer.SetFrameRate(25);
    Frame();
    EXPECT_EQ(g_GCFrameTiming.fps.load(), 25.0);
    g_GameTimer.SetFrameRate(50);
    Frame();
    EXPECT_EQ(g_GCFrameTiming.fps.load(), 50.0);
}

// The collector's step at the end of a frame takes its time from the frame:
// the frame starts as its wait ends, and the pre-flip is expected as far into
// it as the last frame's was (unknown before any frame was presented).
TEST_F(FrameLoop, TheCollectorsStepIsTimedFromTheFramesStart) {
    // These are globals that earlier frames may have filled; clearing them makes the first frame
    // here behave as if nothing had been presented yet.
    g_GCFrameTiming.valid = false;
    g_GCFrameTiming.preFlipTime = -1;
    g_preFlipTime = 0;
    const int64_t savedBudget = g_GC_opt_targetframeexectime;
    g_GC_opt_targetframeexectime = -100;  // the dynamic budget
    // The collector is called 3000 into the frame and the step ends at 5000, which lets the two
    // offsets be told apart in the checks. A lambda without captures is needed because the hook is
    // a plain function pointer.
    SetStepFunction([](DefaultSteps&) {
        s_now += 3000;
        DoGenerationalGC(-1);
        s_now += 2000;
    });
    Frame();
    EXPECT_TRUE(g_GCFrameTiming.valid);
    EXPECT_EQ(g_GCFrameTiming.frameStart, g_lasttime);
    EXPECT_EQ(g_GCFrameTiming.preFlipTime, -1) << "no frame was presented before this one";
    EXPECT_EQ(g_GC_prevframestarttime, 3000) << "the step started 3 ms into the frame";
    const int64_t firstStart = g_lasttime;
    // At 60 on 60 Hz nothing sleeps, so this frame starts where the first step ended, at 1005000,
    // and its pre-flip is expected 5000 later, at 1010000.
    Frame();
    EXPECT_GT(g_lasttime, firstStart);
    EXPECT_EQ(g_GCFrameTiming.frameStart, g_lasttime);
    EXPECT_EQ(g_GCFrameTiming.preFlipTime, g_lasttime + 5000) << "the last scene ended 5 ms into its frame";
    EXPECT_EQ(g_GC_prevframestarttime, 3000);
    g_GC_opt_targetframeexectime = savedBudget;
}

TEST_F(FrameLoop, PresentationAndStepFunction) {
    Frame();
    EXPECT_EQ(s_presents, std::vector<bool>{true});
    Draw_Automatic = false;
    Frame();
    EXPECT_EQ(s_presents.back(), false);
    Draw_Automatic = true;
    // A room change asked for in the step is not presented.
    SetStepFunction([](DefaultSteps& steps) {
        EXPECT_EQ(&steps, &GetDefaultSteps());
        New_Room = 3;
    });
    // The present hook runs after the step and before the loop acts on New_Room, so resetting it
    // here cancels the room change once the loop has decided not to present.
    g_pPresentFrame = [](bool present) {
        s_presents.push_back(present);
        New_Room = -1;  // nothing to change to in this test
    };
    Frame();
    EXPECT_EQ(s_presents.back(), false);

    // Run_Step runs only while paused; SingleStep always.
    SetStepFunction(CountingStep);
    g_pPresentFrame = RecordPresent;
    s_steps = 0;
    Run_Step();
    EXPECT_EQ(s_steps, 0);
    Run_Pause();
    Run_Step();
    EXPECT_EQ(s_steps, 1);
    EXPECT_FALSE(SingleStep());
    EXPECT_EQ(s_steps, 2);
}

TEST_F(FrameLoop, MainThreadJobsRunInTheWait) {
    JobManager jobs;
    jobs.Init(1);
    JobManager* const saved = g_pJobMan;
    g_pJobMan = &jobs;
    // Static because the job is a lambda without captures. It is set to 0 separately, since a
    // static keeps its value when the test is repeated in one process.
    static int ran = 0;
    ran = 0;
    jobs.AddNewJob([](int64_t) { ++ran; }, nullptr, 0, -1, nullptr, 0, true);
    g_GameTimer.SetFrameRate(25);
    // The job uses no fake time, so the frame still sleeps its whole period.
    EXPECT_EQ(Frame(), 40000);
    EXPECT_EQ(ran, 1);
    // The job manager is a local of this test, so the global pointer must be put back before it is
    // destroyed.
    g_pJobMan = saved;
}

TEST_F(FrameLoop, TheWaitTrimsTheVectorShapeCache) {
    ClearVectorShapeLRU();
    auto* entry = new VectorShapeCacheEntry;
    entry->size = 1000;
    // Dated ten frames back, so the entry counts as old and not as one the current frame is using.
    entry->lastUsed = g_GlobalGameFrame - 10;
    AddVectorShapeToLRU(entry);
    // With a limit of 0 any cached size is too much, so the wait of the next frame has to evict
    // the entry. The limit is a global and is put back to 32 MiB below.
    g_VectorShapeLRUSizeLimit = 0;
    Frame();
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 0);
    EXPECT_EQ(g_VectorShapeLRUTail, nullptr);
    g_VectorShapeLRUSizeLimit = 33554432;
    ClearVectorShapeLRU();
}

TEST_F(FrameLoop, ParkedObjectsAreFreedWithinTheBudget) {
    // Empties the free lists first, so that the 20 objects parked below are the whole list and the
    // counts are exact.
    VXObjectBase::FreeAll();
    std::vector<VXObjectBase*> objects;
    for (int i = 0; i < 20; ++i) objects.push_back(VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT));
    for (VXObjectBase* o : objects) VXObjectBase::Free(o, false);
    // Counts by walking the m_pNextFree links from the list's head.
    auto parked = [] {
        int n = 0;
        for (VXObjectBase* o = VXObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT]; o; o = o->m_pNextFree) ++n;
        return n;
    };
    ASSERT_EQ(parked(), 20);
    // The clock moves at every reading: after 8 objects the budget is spent.
    s_tick = true;
    // Even a budget of 0 frees one batch of 8 before the time is looked at, so calls make
    // progress: 20 - 8 = 12 remain.
    EXPECT_EQ(CleanUpStructs(0), 0);
    EXPECT_EQ(parked(), 12);
    // The head moved when the first 8 went, and the new head must not keep a back link to a freed
    // object.
    EXPECT_EQ(VXObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT]->m_pPrevLink, nullptr);
    // The return value is the unspent budget. The clock costs 1 per reading, so freeing the last
    // 12 with a few readings leaves between 991 and 1000.
    const int64_t left = CleanUpStructs(1000);
    EXPECT_EQ(parked(), 0);
    EXPECT_GT(left, 990);
    EXPECT_LE(left, 1000);
}

TEST_F(FrameLoop, TheDeviceSceneBracketsTheStepWhoseStatesAreForced) {
    // Gives the GL entry points functions that do nothing, so the graphics path can run without a
    // context.
    kvtest::GL_FillNoOp();
    g_GraphicsInitialised = true;
    // Starts at -1, a value that would remain if the step did not run, and so differs from a
    // closed scene (0) and an open one (1).
    static int s_sceneOpen = -1;
    static uint32_t s_samplersSent = 0;
    SetStepFunction([](DefaultSteps& steps) {
        s_sceneOpen = begin_end;
        // The counter is read on both sides of Begin, so sampler states sent elsewhere in the
        // frame are left out of the 80.
        const uint32_t before = g_SamplerValues.settingsCounter;
        steps.Begin();
        s_samplersSent = g_SamplerValues.settingsCounter - before;
    });
    const int scenes = g_SceneBegin;
    Frame();
    EXPECT_EQ(s_sceneOpen, 1);
    EXPECT_EQ(s_samplersSent, 80u) << "every state sent as the step begins";
    EXPECT_EQ(begin_end, 0);
    EXPECT_EQ(g_SceneBegin, scenes + 1);
    EXPECT_TRUE(g_fFlip);
    EXPECT_EQ(s_presents, std::vector<bool>{true});
    // Graphics are marked as not initialised before the entry points go, so nothing that checks
    // the flag calls through a cleared pointer.
    g_GraphicsInitialised = false;
    GL_ClearEntryPoints();
}

}  // namespace
