// Time sources driven frame by frame as the frame loop drives them: the
// tree's order, periods in frames and seconds, repetitions, state changes,
// destruction while callbacks run, call_later, and the built-ins' refusals
// and errors.
#include "runtime/run/time/time_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/runtime_services.h"
#include "runtime/run/time/time_source_functions.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/handles.h"
#include "tests/stdlib/string_test_support.h"
#include "tests/support/loaded_game.h"

namespace {

using strtest::ErrorOf;
using V = kvtest::OwnedValue;

// Frame() raises this before anything ticks, so the first frame after a reset is 1. Expected frame
// lists count from there.
int g_frame = 0;
// Microseconds of game time for the current frame. Frame() sets it and the hook installed in SetUp
// reads it, so a test can move game time and real time apart.
int64_t g_gameDelta = 0;
std::vector<std::string> g_log;                    // "frame:name" per callback
std::function<void(const std::string&)> g_onCall;  // runs inside the callback

// The callback of every test source: logs the frame and its first argument.
void F_TestLog(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // A call_later callback gets no arguments here, so its entries read "-". A first argument that
    // is not a string reads the same.
    const std::string name = argc > 0 && KindOf(&args[0]) == VALUE_STRING ? RValueText(&args[0]) : "-";
    g_log.push_back(std::to_string(g_frame) + ":" + name);
    // Runs after the entry is pushed, so a call is in the log even when the hook throws or
    // destroys its own source.
    if (g_onCall) g_onCall(name);
}

// Takes the id from the low 32 bits of the reference. The signed cast makes the -1 of a refused
// creation come back as -1. A wrong kind only records a failure and the test goes on.
int32_t IdOf(const V& handle) {
    EXPECT_EQ(handle.Kind(), uint32_t(VALUE_REF));
    return int32_t(uint32_t(handle.v.v64 & 0xFFFFFFFF));
}

// Builds a reference without asking whether the id exists, so tests can pass unknown ids such as
// 999 as well as the built-in ones.
V Handle(int32_t id) {
    V h;
    VXSetRef(&h.v, VX_REF_TIME_SOURCE, id);
    return h;
}

V Call(const char* name, std::vector<V> args) { return kvtest::CallBuiltin(name, args); }

// Gives each test a newly initialized set of time sources, an empty log and a captured console.
// Create() and Later() make sources whose callback is F_TestLog, Frame() drives them, and the
// tests read the result from g_log, the getters and the console text.
class TimeSources : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kvtest::LoadGame());  // the game's variable tables: script errors throw
        InstallRuntimeServices();
        InitTimeFunctions();
        // Registered with argument count -1 because it is called with one argument from Create()
        // and with none from Later(). Callback() finds it by this name, so it has to be registered
        // before a source is made.
        Function_Add("ts_test_log", F_TestLog, -1, false);
        INITIALIZE_Time_Main();
        // The console is a member of the fixture, so the global pointer is put back in TearDown,
        // before that member is gone.
        m_savedDbg = dbg_csol;
        dbg_csol = &console;
        // The game source's time comes from here and not from the value given to
        // TimeSource_FrameStart.
        g_pTimeSourceGameDelta = [] { return g_gameDelta; };
        g_frame = 0;
        g_gameDelta = 0;
        g_log.clear();
        g_onCall = nullptr;
    }
    void TearDown() override {
        // Hooks capture locals of the test body by reference. Those are gone when TearDown runs,
        // so the hook goes first.
        g_onCall = nullptr;
        dbg_csol = m_savedDbg;
        g_pTimeSourceGameDelta = nullptr;
        FINALIZE_Time_Main();
        strtest::ResetBuiltinTest();
    }

    // Passes the callback as a function index held in a real. The index is looked up on each call
    // because the registry is rebuilt for every test.
    static V Callback() {
        int index = -1;
        Code_Function_Find("ts_test_log", &index);
        return V(double(index));
    }

    // time_source_create(parent, period, units, log, [name], reps, expiry).
    static int32_t Create(int32_t parent, double period, int units, const char* name, int64_t reps = 1,
                          int expiry = eTSE_After) {
        // The repetitions are stored as a 64-bit integer by hand, so this path covers a count that
        // is not a real. Other tests pass plain numbers.
        V r;
        r.v.v64 = reps;
        r.v.kind = VALUE_INT64;
        return IdOf(
            Call("time_source_create", {Handle(parent), period, units, Callback(), V::Array({V(name)}), r, V(expiry)}));
    }
    static int32_t Later(double period, int units, bool loop = false) {
        return IdOf(Call("call_later", {period, units, Callback(), V::Bool(loop)}));
    }
    // Passes the handle alone. With time_source_destroy that means no tree flag, so a source with
    // children is refused.
    static void Do(const char* builtin, int32_t id) { Call(builtin, {Handle(id)}); }
    static V Get(const char* builtin, int32_t id) { return Call(builtin, {Handle(id)}); }

    // One frame: real time to the roots at its start, then the step's phase.
    static void Frame(int64_t realMicros, int64_t gameMicros = 0) {
        // Both values must be set before the calls below: callbacks log the frame number, and the
        // game source reads its delta while it is being driven.
        ++g_frame;
        g_gameDelta = gameMicros;
        TimeSource_FrameStart(realMicros);
        HandleTimeSources();
    }
    static void Frames(int n, int64_t realMicros, int64_t gameMicros = 0) {
        for (int i = 0; i < n; ++i) Frame(realMicros, gameMicros);
    }
    // The frames in which the named source's callback ran.
    static std::vector<int> FiredFrames(const std::string& name) {
        // Compares the whole text after the first colon, so "g1" does not pick up "g1a". An entry
        // "13:slow" gives 13 for "slow".
        std::vector<int> frames;
        for (const std::string& entry : g_log) {
            const size_t colon = entry.find(':');
            if (entry.substr(colon + 1) == name) frames.push_back(std::stoi(entry.substr(0, colon)));
        }
        return frames;
    }

    kvtest::CaptureConsole console;

private:
    tagIConsole* m_savedDbg = nullptr;
};

// ---- periods, expiry and repetitions ------------------------------------------

struct PeriodCase {
    // One source run on its own. reps of -1 means forever, fired lists frames counted from 1, and
    // warning is the exact console text that creation prints.
    const char* what;
    int units;
    double period;
    int expiry;
    int64_t reps;
    int64_t frameMicros;
    int frames;
    std::vector<int> fired;
    const char* warning;  // "" for none
};

TEST_F(TimeSources, PeriodsInFramesAndSeconds) {
    const char* tooLowFrames = "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n";
    const char* fractional =
        "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n";
    const char* tooLowSeconds =
        "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n";
    // Nearest, traced for 0.1 s in 80 ms frames: 80 is closer to 100 than 160 is, so frame 1 fires
    // and leaves -20. Frame 2 reaches 60, as far below 100 as the next 140 is above, and waits.
    // Frame 3 fires at 140 and leaves 40, frame 4 at 120 leaves 20, frame 5 at 100 leaves 0, frame
    // 6 fires early again, and frame 8 follows like frame 3.
    const std::vector<PeriodCase> cases = {
        {"0.5 s after, 80 ms frames: 560 ms, then on from 60",
         eTSU_Seconds,
         0.5,
         eTSE_After,
         -1,
         80000,
         13,
         {7, 13},
         ""},
        {"0.1 s after, 80 ms frames", eTSU_Seconds, 0.1, eTSE_After, -1, 80000, 8, {2, 3, 4, 5, 7, 8}, ""},
        {"0.1 s nearest fires early and lengthens the next period",
         eTSU_Seconds,
         0.1,
         eTSE_Nearest,
         -1,
         80000,
         8,
         {1, 3, 4, 5, 6, 8},
         ""},
        {"several periods in one frame: one call, elapsed mod period",
         eTSU_Seconds,
         0.1,
         eTSE_After,
         -1,
         350000,
         3,
         {1, 2, 3},
         ""},
        {"frames: nearest never fires early; two repetitions", eTSU_Frames, 3, eTSE_Nearest, 2, 80000, 10, {3, 6}, ""},
        {"2.7 frames counts 2", eTSU_Frames, 2.7, eTSE_After, -1, 1000, 6, {2, 4, 6}, fractional},
        {"0 frames counts 1", eTSU_Frames, 0, eTSE_After, 3, 1000, 5, {1, 2, 3}, tooLowFrames},
        {"0 s counts 1 microsecond", eTSU_Seconds, 0, eTSE_After, 2, 1, 3, {1, 2}, tooLowSeconds},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Log, console and frame number start over for each case, so the expected frames do not
        // depend on the cases before it.
        g_log.clear();
        console.text.clear();
        g_frame = 0;
        const int32_t id = Create(eTS_Global, c.period, c.units, "s", c.reps, c.expiry);
        // Checked before the start: clipping and conversion are reported when the source is
        // created.
        EXPECT_EQ(console.text, c.warning);
        Do("time_source_start", id);
        Frames(c.frames, c.frameMicros);
        EXPECT_EQ(FiredFrames("s"), c.fired);
        // Every case names its source "s". One left alive would add its calls to the next case's
        // frames.
        Call("time_source_destroy", {Handle(id)});
    }
}

// What is left over after an expiry is carried into the next period: negative after an early one,
// positive after a late one.
TEST_F(TimeSources, ElapsedAfterEarlyAndLateExpiry) {
    const int32_t late = Create(eTS_Global, 0.5, eTSU_Seconds, "late", -1);
    const int32_t early = Create(eTS_Global, 0.1, eTSU_Seconds, "early", -1, eTSE_Nearest);
    Do("time_source_start", late);
    Do("time_source_start", early);
    // These pointers are read after later frames, which holds because neither source is destroyed
    // and both repeat forever.
    auto* lateSource = static_cast<CConfigurableTimeSource*>(TimeSource_Find(late));
    auto* earlySource = static_cast<CConfigurableTimeSource*>(TimeSource_Find(early));
    Frame(80000);
    EXPECT_EQ(earlySource->GetElapsed(), -20000);  // fired 20 ms early
    // Seven frames in all, 7 * 80 = 560 ms. The late source expired in the last of them, so 60 ms
    // count toward the next period and 0.5 - 0.06 = 0.44 s remain.
    Frames(6, 80000);
    EXPECT_EQ(lateSource->GetElapsed(), 60000);  // 560 ms mod 500 ms
    EXPECT_DOUBLE_EQ(Get("time_source_get_time_remaining", late).Num(), 0.44);
    EXPECT_DOUBLE_EQ(Get("time_source_get_period", late).Num(), 0.5);
}

TEST_F(TimeSources, GameSourceRunsOnGameTimeAndItsPauseReachesDescendants) {
    const int32_t onGame = Create(eTS_Game, 0.1, eTSU_Seconds, "game", -1);
    // Counted in frames, so it fires in each frame its parent chain is running, however little
    // game time passes.
    const int32_t child = Create(onGame, 1, eTSU_Frames, "child", -1);
    Do("time_source_start", onGame);  // the child too
    EXPECT_EQ(Get("time_source_get_state", child).Num(), eTSS_Active);
    // Had the source run on real time, the full second would have passed its 0.1 s period at once.
    Frame(1000000, 50000);  // a second of real time, 50 ms of game time
    EXPECT_TRUE(FiredFrames("game").empty());
    // No real time at all. Game time reaches 50 + 50 = 100 ms, exactly the period, and reaching it
    // is enough to fire.
    Frame(0, 50000);
    EXPECT_EQ(FiredFrames("game"), std::vector<int>{2});

    const int32_t idle = Create(eTS_Game, 1, eTSU_Frames, "idle", -1);  // never started
    // Resuming the game source later wakes this one too, so a pause made on the child itself is
    // not kept apart from one that came from above.
    Do("time_source_pause", child);                                     // paused on its own before the game source
    Do("time_source_pause", eTS_Game);
    EXPECT_EQ(Get("time_source_get_state", idle).Num(), eTSS_Initial);  // only active sources pause
    EXPECT_EQ(Get("time_source_get_state", eTS_Game).Num(), eTSS_Paused);
    EXPECT_EQ(Get("time_source_get_state", onGame).Num(), eTSS_Paused);
    g_log.clear();
    // Time is offered on both clocks, so the silence comes from the pause. None of it is counted
    // either.
    Frames(5, 100000, 100000);
    EXPECT_TRUE(g_log.empty());
    Do("time_source_resume", eTS_Game);  // resumes every paused descendant
    EXPECT_EQ(Get("time_source_get_state", child).Num(), eTSS_Active);
    EXPECT_EQ(Get("time_source_get_state", eTS_Game).Num(), eTSS_Active);
    EXPECT_EQ(Get("time_source_get_state", idle).Num(), eTSS_Initial);
    // Frame 2 + 5 + 1 = 8. The source had nothing left over from frame 2, so these 100 ms fill
    // exactly one period. The parent is logged before its child, and the idle source stays silent.
    Frame(0, 100000);
    EXPECT_EQ(g_log, (std::vector<std::string>{"8:game", "8:child"}));
}

// One source is taken through its states in order, with the frame number running on across the
// steps. The later expected frames depend on every Frame call before them.
TEST_F(TimeSources, RepetitionsStartStopAndReset) {
    const int32_t id = Create(eTS_Global, 1, eTSU_Frames, "r", 3);
    Frames(2, 1000);  // state 0 does not advance
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(Get("time_source_get_state", id).Num(), eTSS_Initial);
    Do("time_source_stop", id);  // nothing in state 0
    EXPECT_EQ(Get("time_source_get_state", id).Num(), eTSS_Initial);

    Do("time_source_start", id);
    // Two frames more than the repetitions need. Frames 6 and 7 must add nothing, since the third
    // call in frame 5 stops the source.
    Frames(5, 1000);
    EXPECT_EQ(FiredFrames("r"), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(Get("time_source_get_state", id).Num(), eTSS_Stopped);
    EXPECT_EQ(Get("time_source_get_reps_remaining", id).Num(), 0);
    EXPECT_EQ(Get("time_source_get_reps_completed", id).Num(), 3);
    EXPECT_EQ(Get("time_source_get_time_remaining", id).Num(), 0);

    // Start restores the repetitions of a finished source; completed counts on.
    Do("time_source_start", id);
    Frame(1000);
    // The restart put the remaining count back to 3 and frame 8 used one. Completed went from 3 to
    // 4, so only a reset clears it.
    EXPECT_EQ(Get("time_source_get_reps_completed", id).Num(), 4);
    EXPECT_EQ(Get("time_source_get_reps_remaining", id).Num(), 2);

    // Stop keeps the remaining repetitions and restarts the period from 0.
    const int32_t slow = Create(eTS_Global, 3, eTSU_Frames, "slow", 3);
    Do("time_source_start", slow);
    // Two of the three frames are used up before the stop. If they were kept, the restarted source
    // would fire in frame 11. From 0 it takes frames 11, 12 and 13.
    Frames(2, 1000);
    Do("time_source_stop", slow);
    EXPECT_EQ(Get("time_source_get_state", slow).Num(), eTSS_Stopped);
    EXPECT_EQ(Get("time_source_get_reps_remaining", slow).Num(), 3);
    EXPECT_EQ(Get("time_source_get_time_remaining", slow).Num(), 3);
    Do("time_source_start", slow);
    g_log.clear();
    Frames(3, 1000);
    EXPECT_EQ(FiredFrames("slow"), std::vector<int>{13});

    // This source ran out again in frames 9 and 10, so it is reset from the stopped state with no
    // repetitions left.
    Do("time_source_reset", id);
    EXPECT_EQ(Get("time_source_get_state", id).Num(), eTSS_Initial);
    EXPECT_EQ(Get("time_source_get_reps_completed", id).Num(), 0);
    EXPECT_EQ(Get("time_source_get_reps_remaining", id).Num(), 3);

    // Forever: remaining stays -1 and reads as undefined.
    const int32_t forever = Create(eTS_Global, 1, eTSU_Frames, "f", -1);
    Do("time_source_start", forever);
    Frames(4, 1000);
    EXPECT_EQ(Get("time_source_get_reps_remaining", forever).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Get("time_source_get_state", forever).Num(), eTSS_Active);
}

// The source is changed in place: the id and the child stay, while state, settings and callback
// arguments are replaced.
TEST_F(TimeSources, ReconfigureStartsAgainFromItsNewSettings) {
    const int32_t parent = Create(eTS_Global, 1, eTSU_Frames, "p", -1);
    const int32_t child = Create(parent, 1, eTSU_Frames, "c", -1);
    Do("time_source_start", parent);
    Frames(2, 1000);
    // Repetitions and expiry are left out, and the single repetition read below is the default.
    // The source ran forever before, so the old count is not kept.
    Call("time_source_reconfigure", {Handle(parent), 0.25, V(eTSU_Seconds), Callback(), V::Array({V("q")})});
    EXPECT_EQ(Get("time_source_get_state", child).Num(), eTSS_Initial);  // the whole subtree
    EXPECT_EQ(Get("time_source_get_units", parent).Num(), eTSU_Seconds);
    EXPECT_EQ(Get("time_source_get_reps_remaining", parent).Num(), 1);
    // The id still leads to the source, so handles that scripts hold go on working.
    EXPECT_EQ(TimeSource_Find(parent)->GetId(), parent);
    Do("time_source_start", parent);
    g_log.clear();
    // Frames 3 to 5 give 100, 200 and 300 ms, so 0.25 s is first reached in frame 5. The child
    // kept its own one-frame period and fires in all three.
    Frames(3, 100000);
    EXPECT_EQ(FiredFrames("q"), std::vector<int>{5});
    EXPECT_EQ(FiredFrames("c"), (std::vector<int>{3, 4, 5}));
}

// ---- the tree -------------------------------------------------------------------

TEST_F(TimeSources, EverySourceTickedThenCheckedInTreeOrder) {
    const int32_t g1 = Create(eTS_Global, 1, eTSU_Frames, "g1", -1);
    const int32_t g1a = Create(g1, 1, eTSU_Frames, "g1a", -1);
    // Made before g2 but expected after it in the log: the order comes from the place in the tree,
    // not from the time of creation.
    const int32_t game1 = Create(eTS_Game, 1, eTSU_Frames, "game1", -1);
    const int32_t g2 = Create(eTS_Global, 1, eTSU_Frames, "g2", -1);
    // g1a is not started here. Starting g1 starts its subtree.
    for (int32_t id : {g1, g2, game1}) Do("time_source_start", id);
    g_onCall = [](const std::string& name) {
        if (name == "g1") Call("call_later", {V(1), V(eTSU_Frames), Callback()});
    };
    Frame(1000);
    // The global source's children (each before its subtree), the call_later
    // parent's, then the game source's. A call_later made in a check runs in
    // the next frame's check.
    EXPECT_EQ(g_log, (std::vector<std::string>{"1:g1", "1:g1a", "1:g2", "1:game1"}));
    // Cleared so that g1 adds no second call_later in the next frame. The single "-" below is the
    // one made in frame 1.
    g_onCall = nullptr;
    g_log.clear();
    Frame(1000);
    EXPECT_EQ(g_log, (std::vector<std::string>{"2:g1", "2:g1a", "2:g2", "2:-", "2:game1"}));

    EXPECT_EQ(Get("time_source_get_parent", g1a).Num(), g1);
    // Directly under a built-in source the parent reads as the plain number 0, not as a reference.
    EXPECT_EQ(Get("time_source_get_parent", g1).Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(Get("time_source_get_parent", g1).Num(), 0);
    const V children = Get("time_source_get_children", eTS_Global);
    // These two stop the test when they fail, because the lines below read the array's elements
    // directly.
    ASSERT_EQ(children.Kind(), uint32_t(VALUE_ARRAY));
    // Only direct children are listed, so g1a is missing although it lies below g1.
    ASSERT_EQ(children.v.pRefArray->length, 2);
    EXPECT_EQ(children.v.pRefArray->m_Array[0].val, g1);
    EXPECT_EQ(children.v.pRefArray->m_Array[1].val, g2);
    // The four are g1, g1a, g2 and game1. The built-in sources are not counted.
    EXPECT_EQ(CountTimeSources(), 4);  // the call_later one has run and gone
}

// The list of children changes while it is being walked. No source may be called after its
// destruction, and none that is still alive may be skipped.
TEST_F(TimeSources, DestroyWhileCallbacksRun) {
    // a destroys itself and c (not reached yet); b still runs; c never does.
    const int32_t a = Create(eTS_Global, 1, eTSU_Frames, "a", -1);
    const int32_t b = Create(eTS_Global, 1, eTSU_Frames, "b", -1);
    const int32_t c = Create(eTS_Global, 1, eTSU_Frames, "c", -1);
    for (int32_t id : {a, b, c}) Do("time_source_start", id);
    bool existedInside = true;
    g_onCall = [&](const std::string& name) {
        if (name != "a") return;
        Call("time_source_destroy", {Handle(a)});
        // Asked while a's callback is still running, when a itself cannot be deleted yet but must
        // already look gone to scripts.
        existedInside = Call("time_source_exists", {Handle(a)}).Num() != 0;
        Call("time_source_destroy", {Handle(c)});
    };
    Frame(1000);
    EXPECT_FALSE(existedInside);  // the id stops resolving at once
    EXPECT_EQ(g_log, (std::vector<std::string>{"1:a", "1:b"}));
    // By the end of the frame a and c have really left the tree, and b alone remains.
    EXPECT_EQ(g_pGlobalTimeSource->GetNumChildren(), 1);
    g_onCall = nullptr;
    g_log.clear();
    Frame(1000);
    EXPECT_EQ(g_log, (std::vector<std::string>{"2:b"}));
}

// A source is locked while its callback runs. The lock must also be released when the callback
// throws, or a later destroy would be put off with no callback left to complete it.
TEST_F(TimeSources, AScriptExceptionFromACallbackPassesAndLeavesTheSourceUnlocked) {
    const int32_t id = Create(eTS_Global, 1, eTSU_Frames, "boom", -1);
    Do("time_source_start", id);
    g_onCall = [](const std::string&) { VXError("boom"); };
    EXPECT_EQ(ErrorOf([] { Frame(1000); }), "boom");
    g_onCall = nullptr;
    EXPECT_FALSE(static_cast<CConfigurableTimeSource*>(TimeSource_Find(id))->IsLocked());
    Call("time_source_destroy", {Handle(id)});  // deleted at once, not deferred
    // Shows the effect of the released lock: the child is gone right after the call, with no frame
    // in between.
    EXPECT_EQ(g_pGlobalTimeSource->GetNumChildren(), 0);
}

// The tree is destroyed from q's callback while its parent p and the game source are still being
// walked. All ids stop resolving, but deletion has to wait until the walk has left them.
TEST_F(TimeSources, DestroyTreeWhileACallbackInsideRunsDefersTheDeletion) {
    const int32_t p = Create(eTS_Game, 1, eTSU_Frames, "p", -1);
    const int32_t q = Create(p, 1, eTSU_Frames, "q", -1);
    const int32_t r = Create(p, 1, eTSU_Frames, "r", -1);
    const int32_t s = Create(eTS_Game, 1, eTSU_Frames, "s", -1);
    Do("time_source_start", eTS_Game);
    // q and r start through p, so only the tops of the two branches are named.
    for (int32_t id : {p, s}) Do("time_source_start", id);
    g_onCall = [&](const std::string& name) {
        // The flag asks for the whole tree. On a built-in source it removes the descendants and
        // keeps the source itself.
        if (name == "q") Call("time_source_destroy", {Handle(eTS_Game), V::Bool(true)});
    };
    Frame(1000);
    EXPECT_EQ(g_log, (std::vector<std::string>{"1:p", "1:q"}));  // r and s were marked before their turn
    for (int32_t id : {p, q, r, s}) EXPECT_EQ(Call("time_source_exists", {Handle(id)}).Num(), 0) << id;
    EXPECT_EQ(g_pGameTimeSource->GetNumChildren(), 0);
    EXPECT_EQ(Call("time_source_exists", {Handle(eTS_Game)}).Num(), 1);
}

// Without the tree flag a source with children is refused and stays. With it, everything below
// goes too.
TEST_F(TimeSources, DestroyRulesAndTrees) {
    const int32_t parent = Create(eTS_Global, 1, eTSU_Frames, "p");
    const int32_t child = Create(parent, 1, eTSU_Frames, "c");
    const int32_t grandchild = Create(child, 1, eTSU_Frames, "g");
    Call("time_source_destroy", {Handle(parent)});
    EXPECT_EQ(console.text, "Error: Cannot destroy the time source (index " + std::to_string(parent) +
                                ") until its children have been destroyed\n");
    EXPECT_TRUE(TimeSource_Exists(parent));
    Call("time_source_destroy", {Handle(parent), V::Bool(true)});
    for (int32_t id : {parent, child, grandchild}) EXPECT_FALSE(TimeSource_Exists(id));

    Create(eTS_Global, 1, eTSU_Frames, "x");
    Create(eTS_Game, 1, eTSU_Frames, "y");
    // Only the global tree is emptied. The source under the game source survives, which leaves a
    // count of 1.
    Call("time_source_destroy", {Handle(eTS_Global), V::Bool(true)});
    EXPECT_EQ(g_pGlobalTimeSource->GetNumChildren(), 0);
    EXPECT_EQ(g_pGameTimeSource->GetNumChildren(), 1);
    EXPECT_TRUE(TimeSource_Exists(eTS_Global));
    EXPECT_EQ(TimeSource_Find(eTS_Global)->GetId(), 0);
    EXPECT_EQ(CountTimeSources(), 1);
}

// ---- call_later -------------------------------------------------------------------

TEST_F(TimeSources, CallLaterRunsOnceOrLoopsAndDeletesItself) {
    const int32_t once = Later(2, eTSU_Frames);
    const int32_t loop = Later(0.1, eTSU_Seconds, true);
    EXPECT_GE(once, 3);
    EXPECT_EQ(CountTimeSources(), 2);
    // At 60 ms a frame the loop reaches 120 ms in frame 2 and keeps 20, then 80, then 140 in frame
    // 4 and keeps 40. The single call needs two frames.
    Frames(4, 60000);
    EXPECT_EQ(FiredFrames("-").size(), 1u + 2u);  // once in frame 2; the loop in frames 2 and 4
    EXPECT_EQ(g_pSDTimeSourceParent->GetNumChildren(), 1);
    // Searched for under the call_later parent, where these sources live. A finished one is
    // removed there without a call_cancel.
    EXPECT_EQ(g_pSDTimeSourceParent->FindSourceWithId(once), nullptr);

    // Not in the id map: the script source functions do not see it.
    EXPECT_EQ(Call("time_source_exists", {Handle(loop)}).Num(), 0);
    console.text.clear();
    Call("time_source_destroy", {Handle(loop)});
    EXPECT_EQ(console.text,
              "Error: Index " + std::to_string(loop) + " does not correspond to an existing time source\n");

    // call_cancel inside its own callback: deleted when the callback returns.
    g_onCall = [&](const std::string&) { Call("call_cancel", {Handle(loop)}); };
    g_log.clear();
    // The 40 ms kept from frame 4 plus 60 make 100, so the loop fires in the first of these frames
    // and cancels itself. The other two must add nothing.
    Frames(3, 60000);
    EXPECT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_pSDTimeSourceParent->GetNumChildren(), 0);
}

// Five of six neighbours remove themselves in one pass, with the looping one among them. A walk
// that lost its place on a removal would skip a call.
TEST_F(TimeSources, ManyCallLatersEndingInOneFrame) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 6; ++i) ids.push_back(Later(1, eTSU_Frames, i == 3));
    Frame(1000);
    EXPECT_EQ(g_log.size(), 6u);
    ASSERT_EQ(g_pSDTimeSourceParent->GetNumChildren(), 1);
    EXPECT_EQ(g_pSDTimeSourceParent->GetChildren()[0]->GetId(), ids[3]);
    Frame(1000);
    // The second frame adds one entry, 6 + 1, from the loop alone.
    EXPECT_EQ(g_log.size(), 7u);
}

// Covers a looping call and one whose period has not run out. Sources made by scripts outlive the
// end of the game.
TEST_F(TimeSources, GameEndDeletesEveryCallLater) {
    Later(1, eTSU_Frames, true);
    Later(5, eTSU_Seconds);
    const int32_t script = Create(eTS_Global, 1, eTSU_Frames, "s");
    TimeSource_EndGame();
    EXPECT_EQ(g_pSDTimeSourceParent->GetNumChildren(), 0);
    EXPECT_TRUE(TimeSource_Exists(script));
}

// call_cancel only accepts call_later sources. The id of a script source counts as unknown to it
// and the source is left alone.
TEST_F(TimeSources, CallCancelRefusals) {
    const int32_t script = Create(eTS_Global, 1, eTSU_Frames, "s");
    Call("call_cancel", {Handle(script)});
    // The parent itself gets the built-in message here, while time_source_destroy reports the same
    // id as not existing.
    Call("call_cancel", {Handle(eTS_CallLaterParent)});
    EXPECT_EQ(console.text, "Error: Index " + std::to_string(script) +
                                " does not correspond to an existing time source\n"
                                "Error: Cannot destroy a built-in time source\n");
    EXPECT_TRUE(TimeSource_Exists(script));
}

// ---- the built-ins' refusals, errors and values -------------------------------------

TEST_F(TimeSources, BuiltInSourcesRefuseWhatTheirKindDoesNot) {
    struct Case {
        const char* builtin;
        int32_t id;
        const char* message;
    };
    const Case cases[] = {
        {"time_source_pause", eTS_Global, "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_start", eTS_Global, "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_stop", eTS_Game, "Error: Cannot stop a built-in time source\n"},
        {"time_source_reset", eTS_Global, "Error: Cannot reset a built-in time source\n"},
        {"time_source_destroy", eTS_Game, "Error: Cannot destroy a built-in time source\n"},
        {"time_source_destroy", eTS_CallLaterParent, "Error: Index 2 does not correspond to an existing time source\n"},
        {"time_source_start", 999, "Error: Index 999 does not correspond to an existing time source\n"},
    };
    for (const Case& c : cases) {
        console.text.clear();
        Do(c.builtin, c.id);
        EXPECT_EQ(console.text, c.message) << c.builtin << " " << c.id;
    }
    console.text.clear();
    // Reconfiguring includes a reset, so a built-in source refuses it with the reset message.
    Call("time_source_reconfigure", {Handle(eTS_Game), 1, V(eTSU_Frames), Callback()});
    EXPECT_EQ(console.text, "Error: Cannot reset a built-in time source\n");

    // Values the built-in sources do not have read as undefined, silently.
    console.text.clear();
    for (const char* getter :
         {"time_source_get_period", "time_source_get_reps_completed", "time_source_get_reps_remaining",
          "time_source_get_units", "time_source_get_time_remaining", "time_source_get_parent"})
        EXPECT_EQ(Get(getter, eTS_Game).Kind(), uint32_t(VALUE_UNDEFINED)) << getter;
    // The global source has no state to read, while the game source can be paused and reads as
    // active.
    EXPECT_EQ(Get("time_source_get_state", eTS_Global).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Get("time_source_get_state", eTS_Game).Num(), eTSS_Active);
    EXPECT_EQ(console.text, "");
    // An unknown id: the message, and no array.
    EXPECT_EQ(Get("time_source_get_children", 77).Kind(), uint32_t(VALUE_UNDEFINED));
}

// Each bad setting is one step away from a valid call, so the expected text names the one check
// that failed. These are thrown script errors, unlike the refusals above, which only print and
// return.
TEST_F(TimeSources, ArgumentAndSettingErrors) {
    const V cb = Callback();
    const V arr = V::Array({V(1)});
    struct Case {
        const char* what;
        const char* builtin;
        std::vector<V> args;
        const char* error;
    };
    // Texts in place of numbers show that the counts are refused before any
    // argument is read.
    const std::vector<Case> cases = {
        {"call_later, none", "call_later", {}, "call_later: 3-4 arguments are required"},
        {"call_later, two", "call_later", {V("x"), V("y")}, "call_later: 3-4 arguments are required"},
        {"time_source_destroy, none", "time_source_destroy", {}, "time_source_destroy: 1-2 arguments are required"},
        {"time_source_create, three",
         "time_source_create",
         {Handle(0), V("x"), V("y")},
         "time_source_create: 4-7 arguments are required"},
        {"time_source_create, eight",
         "time_source_create",
         {Handle(0), 1, 1, cb, arr, 1, 1, 1},
         "time_source_create: 4-7 arguments are required"},
        {"time_source_reconfigure, three",
         "time_source_reconfigure",
         {Handle(0), 1, 1},
         "time_source_reconfigure: 4-7 arguments are required"},
        {"units", "time_source_create", {Handle(0), 1, 2, cb}, "Illegal time source unit type: 2"},
        {"callback",
         "time_source_create",
         {Handle(0), 1, 1, V("no")},
         "Time source callback must be a method or function"},
        {"callback of call_later", "call_later", {1, 1, V()}, "Time source callback must be a method or function"},
        {"arguments",
         "time_source_create",
         {Handle(0), 1, 1, cb, V(3)},
         "Time source callback arguments must be an array"},
        {"repetitions 0",
         "time_source_create",
         {Handle(0), 1, 1, cb, arr, 0},
         "Illegal time source repetition value: 0"},
        {"repetitions -2",
         "time_source_create",
         {Handle(0), 1, 1, cb, arr, -2},
         "Illegal time source repetition value: -2"},
        {"expiry", "time_source_create", {Handle(0), 1, 1, cb, arr, 1, 2}, "Illegal time source expiry type: 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<V> args = c.args;
        EXPECT_EQ(ErrorOf([&] { Call(c.builtin, args); }), c.error);
    }
    // Settings are checked before the source joins the tree, so a failed creation leaves nothing
    // behind.
    EXPECT_EQ(g_pGlobalTimeSource->GetNumChildren(), 0);  // nothing was appended

    // With errors suppressed the count error returns: the real -1.
    g_fSuppressErrors = true;
    EXPECT_EQ(Call("time_source_create", {Handle(0)}).Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(Call("time_source_create", {Handle(0)}).Num(), -1);
    g_fSuppressErrors = false;
}

// Ids are not reused when the counter runs out: creation fails instead of wrapping round to ids
// that may be taken.
TEST_F(TimeSources, IdCounterAtItsLimitRefusesNewSources) {
    CTimeSource::idCtr = std::numeric_limits<int32_t>::max();
    const V created = Call("time_source_create", {Handle(eTS_Global), 1, V(eTSU_Frames), Callback()});
    // Here the -1 comes inside a reference, as IdOf checks. After a suppressed count error it is a
    // plain real.
    EXPECT_EQ(IdOf(created), -1);
    EXPECT_EQ(IdOf(Call("call_later", {1, V(eTSU_Frames), Callback()})), -1);
    EXPECT_EQ(console.text, "Error: Failed to create the time source\nError: Failed to create the time source\n");
    EXPECT_EQ(g_pGlobalTimeSource->GetNumChildren(), 0);
    EXPECT_EQ(g_pSDTimeSourceParent->GetNumChildren(), 0);
    // One below the limit still works, and is the last.
    CTimeSource::idCtr = std::numeric_limits<int32_t>::max() - 1;
    EXPECT_EQ(IdOf(Call("call_later", {1, V(eTSU_Frames), Callback()})), std::numeric_limits<int32_t>::max() - 1);
    EXPECT_EQ(IdOf(Call("call_later", {1, V(eTSU_Frames), Callback()})), -1);
}

TEST_F(TimeSources, HandlesTempoAndExistence) {
    const int32_t id = Create(eTS_Global, 2, eTSU_Frames, "s");
    EXPECT_EQ(id, 3);  // script sources take ids from 3 up
    // A plain number is taken as the id; other types are refused except by
    // time_source_exists, which answers false.
    EXPECT_EQ(Get("time_source_get_period", id).Num(), 2);
    EXPECT_EQ(Call("time_source_get_period", {V(double(id))}).Num(), 2);
    V otherRef;
    // Carries the id of an existing time source under another reference type, so a check that
    // looked at the number alone would wrongly accept it.
    VXSetRef(&otherRef.v, 0x2000002, id);  // a ds_map reference
    EXPECT_EQ(ErrorOf([] { Call("time_source_get_period", {V()}); }),
              "time_source_get_period argument 1 incorrect type (undefined) expecting a time_source");
    // Only that an error is raised matters here, so the text is left open.
    EXPECT_NE(ErrorOf([&] { Call("time_source_get_period", {otherRef}); }), "");
    EXPECT_EQ(Call("time_source_exists", {otherRef}).Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(Call("time_source_exists", {otherRef}).Num(), 0);
    EXPECT_EQ(Call("time_source_exists", {V()}).Num(), 0);
    EXPECT_EQ(Call("time_source_exists", {Handle(eTS_Game)}).Num(), 1);
    // The generic handle check asks the same.
    EXPECT_TRUE(ValidateHandle(VX_REF_TIME_SOURCE, id));
    EXPECT_FALSE(ValidateHandle(VX_REF_TIME_SOURCE, id + 1));

    const double inf = std::numeric_limits<double>::infinity();
    // Both directions divide 60 by the argument: 60 / 0.5 = 120 and 60 / 120 = 0.5, which are
    // exact in a double. Zero and negative input both give positive infinity.
    EXPECT_EQ(Call("time_seconds_to_bpm", {0.5}).Num(), 120);
    EXPECT_EQ(Call("time_bpm_to_seconds", {120}).Num(), 0.5);
    for (double x : {0.0, -1.0}) {
        EXPECT_EQ(Call("time_seconds_to_bpm", {x}).Num(), inf);
        EXPECT_EQ(Call("time_bpm_to_seconds", {x}).Num(), inf);
    }
}

// The source must keep the arguments as they were at creation, whatever the script does with its
// array later.
TEST_F(TimeSources, ArgumentsAreAPrivateCopy) {
    std::vector<std::string> seen;
    g_onCall = [&](const std::string& name) { seen.push_back(name); };
    V args = V::Array({V("before")});
    const V handle = Call("time_source_create", {Handle(eTS_Global), 1, V(eTSU_Frames), Callback(), args});
    V after("after");
    // Writes "after" over element 0 of the caller's array before the first call. A shared array
    // would make the callback see "after".
    SET_RValue_Array(&args.v, &after.v, nullptr, 0);
    Do("time_source_start", IdOf(handle));
    Frame(1000);
    EXPECT_EQ(seen, std::vector<std::string>{"before"});
}

TEST_F(TimeSources, RegisteredInTheirFamilyInOrder) {
    // SetUp registered the time functions on their own. The registry is emptied and filled again
    // by the full initialization, so that the indices show the real order.
    strtest::ResetBuiltinTest();
    ASSERT_TRUE(kvtest::LoadGame());
    InitKVLFunctions();
    // The order matters: each name must hold the index directly after the one before it.
    const char* order[] = {"time_source_create",
                           "time_source_destroy",
                           "time_source_start",
                           "time_source_stop",
                           "time_source_pause",
                           "time_source_resume",
                           "time_source_reset",
                           "time_source_reconfigure",
                           "time_source_get_period",
                           "time_source_get_reps_completed",
                           "time_source_get_reps_remaining",
                           "time_source_get_units",
                           "time_source_get_time_remaining",
                           "time_source_get_state",
                           "time_source_get_parent",
                           "time_source_get_children",
                           "time_source_exists",
                           "time_seconds_to_bpm",
                           "time_bpm_to_seconds",
                           "call_later",
                           "call_cancel"};
    int previous = -1;
    for (const char* name : order) {
        int index = -1;
        ASSERT_TRUE(Code_Function_Find(name, &index)) << name;
        // The first name has no predecessor, so it only sets the starting index.
        if (previous >= 0) {
            EXPECT_EQ(index, previous + 1) << name;
        }
        previous = index;
    }
    int misc = -1, ds = -1, first = -1;
    Code_Function_Find("date_get_timezone", &misc);
    Code_Function_Find("ds_set_precision", &ds);
    Code_Function_Find("time_source_create", &first);
    EXPECT_LT(misc, first);
    // previous now holds the index of call_cancel, the last of the family. Together with the line
    // above, this places the whole block between the date functions and the ds functions.
    EXPECT_GT(ds, previous);
    // A count of -1 lets any number of arguments through the registry, and the built-in then
    // refuses wrong counts with its own text. time_source_start has a fixed count of 1.
    EXPECT_EQ(the_functions[first].f_argnumb, -1);
    int start = -1;
    Code_Function_Find("time_source_start", &start);
    EXPECT_EQ(the_functions[start].f_argnumb, 1);
}

}  // namespace
