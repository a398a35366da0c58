// The host over data files written by kvpack: exit statuses, -headless, the
// frames on the virtual clock (paced by sleeping or by the swap interval),
// time sources firing at exact frames, runs repeating exactly, a follow-on
// game (-exit), and the launch-parameter and window environment variables.
#include "platform/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/gui_space.h"
#include "runtime/core/timing.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/game_startup.h"
#include "runtime/game/instance.h"
#include "runtime/room/room_table.h"
#include "runtime/run/command_line.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/room_change.h"
#include "runtime/run/startup.h"
#include "runtime/run/time/time_source.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/loaded_game.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

// What one frame's step saw: its number in the run, the clock, the delta
// time, the data file running.
struct FrameRecord {
    int frame;
    int64_t time;
    int64_t delta;
    std::string game;
    bool operator==(const FrameRecord&) const = default;
};
std::vector<FrameRecord> s_frames;
// Time-source callbacks: (frame of the run, which).
std::vector<std::pair<int, int>> s_fired;
// Run in the first step of a run.
void (*s_atFirstStep)() = nullptr;

void F_HostLogFrames(RValue&, CInstance*, CInstance*, int, RValue*) { s_fired.emplace_back(int(s_frames.size()), 0); }
void F_HostLogSeconds(RValue&, CInstance*, CInstance*, int, RValue*) { s_fired.emplace_back(int(s_frames.size()), 1); }

using kvtest::BuiltinIndex;

// The step of these runs: the default pieces, with the time-source phase of
// the update in place of the whole update (rooms come with their own tests).
void RecordingStep(DefaultSteps& steps) {
    s_frames.push_back({int(s_frames.size()) + 1, Timing_Time(), g_KVL_DeltaTime, gamedata::g_Runner.gameName});
    if (s_frames.size() == 1 && s_atFirstStep) s_atFirstStep();
    steps.Begin();
    steps.CheckLoadGame();
    steps.HandleIO();
    HandleTimeSources();
    steps.Draw();
    steps.End();
}

class Host : public ::testing::Test {
protected:
    void SetUp() override {
        // No display's window: the runs are the same with or without an X server.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("XDG_CONFIG_HOME", (::testing::TempDir() + "host_no_settings").c_str(), 1);
        m_saved = {dbg_csol, rel_csol, init_csol};
        s_frames.clear();
        s_fired.clear();
        s_atFirstStep = nullptr;
        SetStepFunction(RecordingStep);
        Speed(60);
        g_DisplayRefresh = 60;
    }
    void TearDown() override {
        SetStepFunction(nullptr);
        std::tie(dbg_csol, rel_csol, init_csol) = m_saved;
        g_DisplayRefresh = 60;
        unsetenv("KELVANE_INITIAL_LAUNCH_PARAMETERS");
    }

    // The game timer at the game's speed (as game start sets it).
    static void Speed(double fps) {
        g_GameTimer.SetFixedStep(true);
        g_GameTimer.SetFrameRate(fps);
    }
    // A data file of one object and one room at `speed`, with header fields.
    static std::string Game(const std::string& name, int speed = 60, const std::string& header = "") {
        const std::string manifest = R"({"header": {"speed": )" + std::to_string(speed) + header +
                                     R"(}, "objects": ["ob_a"], "rooms": [{"name": "rm_first", "speed": )" +
                                     std::to_string(speed) + "}]}";
        return kvtest::WriteGameFile(name, manifest);
    }
    // HostMain over the arguments with its output kept in m_console.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "tavrin");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        m_console.text.clear();
        dbg_csol = rel_csol = init_csol = &m_console;
        const int status = kvplatform::HostMain(int(argv.size()), argv.data());
        std::tie(dbg_csol, rel_csol, init_csol) = m_saved;
        return status;
    }

    kvtest::CaptureConsole m_console;
    std::tuple<tagIConsole*, tagIConsole*, tagIConsole*> m_saved;
};

TEST_F(Host, StatusOneWhenStartUpFails) {
    EXPECT_EQ(Run({"-game", ::testing::TempDir() + "host_missing.ios", "--kv-frames", "3"}), 1);
    EXPECT_NE(m_console.text.find("Unable to find game!!: "), std::string::npos);
    const std::string bad = ::testing::TempDir() + "host_bad.ios";
    const char bytes[] = "FORM\x10\0\0\0GEN8\xff\xff\xff\x7f";
    FILE* f = std::fopen(bad.c_str(), "wb");
    std::fwrite(bytes, 1, sizeof bytes - 1, f);
    std::fclose(f);
    EXPECT_EQ(Run({"-game", bad, "--kv-frames", "3"}), 1);
    EXPECT_EQ(kvplatform::HostFramesRun(), 0);
    EXPECT_TRUE(s_frames.empty());
}

TEST_F(Host, HeadlessEndsOnceTheFirstRoomIsEntered) {
    const std::string game = Game("host_headless.ios");
    EXPECT_EQ(Run({"-headless", "-game", game}), 0);
    EXPECT_EQ(kvplatform::HostFramesRun(), 0);
    EXPECT_FALSE(Run_Running);
    const std::vector<std::string>& steps = gamedata::g_Runner.steps;
    EXPECT_NE(std::find(steps.begin(), steps.end(), "PrepareGame"), steps.end());
    EXPECT_NE(m_console.text.find("Run_Start\n"), std::string::npos);
    EXPECT_NE(m_console.text.find("Entering main loop.\n"), std::string::npos);
    // Nothing of the command line outlives the run.
    EXPECT_FALSE(g_fHeadless);
    EXPECT_TRUE(g_fDoGC);
    EXPECT_EQ(g_pGameName, nullptr);
}

TEST_F(Host, TheGameEndsWhileItsAudioStillRuns) {
    // The game's end (its room and game end events, every sound stopped)
    // comes before audio quits, so nothing of it finds the audio gone.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string game = Game("host_audio_end.ios");
    const int status = Run({"-game", game, "--kv-virtual-clock", "--kv-frames", "2"});
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(status, 0);
    EXPECT_NE(m_console.text.find("Audio_Init()\n"), std::string::npos);
    EXPECT_EQ(m_console.text.find("Prevented call into an uninitialised vxal"), std::string::npos) << m_console.text;
}

TEST_F(Host, FramesOnTheVirtualClockLastExactlyTheirPeriod) {
    struct Case {
        int speed;
        float refresh;  // 0: the display reports no rate
        int64_t period;
    };
    for (const Case& c :
         {Case{60, 60, 16666}, Case{30, 60, 33333}, Case{60, 120, 16666}, Case{25, 60, 40000}, Case{60, 0, 16666}}) {
        s_frames.clear();
        Speed(c.speed);
        g_DisplayRefresh = c.refresh;
        const std::string game = Game("host_paced.ios", c.speed);
        ASSERT_EQ(Run({"-game", game, "--kv-virtual-clock", "--kv-frames", "6"}), 0);
        ASSERT_EQ(s_frames.size(), 6u);
        EXPECT_EQ(kvplatform::HostFramesRun(), 6);
        for (size_t i = 1; i < s_frames.size(); ++i) {
            EXPECT_EQ(s_frames[i].time - s_frames[i - 1].time, c.period) << c.speed << " on " << c.refresh;
            EXPECT_EQ(s_frames[i].delta, c.period) << c.speed << " on " << c.refresh;
        }
    }
    EXPECT_EQ(kvplatform::VBlanksDuration(1, 0), 16666) << "60 Hz when no rate is known";
    EXPECT_EQ(kvplatform::VBlanksDuration(2, 60), 33333);
}

TEST_F(Host, TimeSourcesFireAtExactFramesAndRunsRepeat) {
    const std::string game = Game("host_timers.ios");
    s_atFirstStep = [] {
        using V = kvtest::OwnedValue;
        std::vector<V> frames{V(3), V(int(eTSU_Frames)), V(BuiltinIndex("host_log_frames", F_HostLogFrames)),
                              V::Bool(true)};
        kvtest::CallBuiltin("call_later", frames);
        std::vector<V> seconds{V(0.05), V(int(eTSU_Seconds)), V(BuiltinIndex("host_log_seconds", F_HostLogSeconds))};
        kvtest::CallBuiltin("call_later", seconds);
    };
    ASSERT_EQ(Run({"-game", game, "--kv-virtual-clock", "--kv-frames", "12"}), 0);
    // Every third frame from the one that made it. The real time reaches
    // the sources at the start of each later frame: 3 x 16666 microseconds
    // fall short of 50 ms, the fourth frame's time passes them.
    EXPECT_EQ(s_fired, (std::vector<std::pair<int, int>>{{3, 0}, {5, 1}, {6, 0}, {9, 0}, {12, 0}}));
    const std::vector<FrameRecord> frames = s_frames;
    const auto fired = s_fired;
    s_frames.clear();
    s_fired.clear();
    ASSERT_EQ(Run({"-game", game, "--kv-virtual-clock", "--kv-frames", "12"}), 0);
    EXPECT_EQ(s_frames, frames);
    EXPECT_EQ(s_fired, fired);
}

TEST_F(Host, FollowOnGameAfterExit) {
    const std::string first = Game("host_first.ios"), second = Game("host_second.ios");
    EXPECT_EQ(Run({"-game", first, "-exit", second, "--kv-virtual-clock", "--kv-frames", "2"}), 0);
    std::vector<std::string> games;
    for (const FrameRecord& r : s_frames) games.push_back(r.game);
    EXPECT_EQ(games, (std::vector<std::string>{first, first, second, second}));
    EXPECT_EQ(kvplatform::HostFramesRun(), 4);
    // The process's arguments first, as given, then the runner's banner,
    // once a run, before its command line.
    const std::string given =
        "Command Line = tavrin -game " + first + " -exit " + second + " --kv-virtual-clock --kv-frames 2\n";
    const std::string banner = "*     Vexo Games Linux Runner V0.1    *";
    const size_t at = m_console.text.find(banner);
    EXPECT_EQ(m_console.text.find("Command Line = "), m_console.text.find(given));
    EXPECT_LT(m_console.text.find(given), at);
    EXPECT_EQ(m_console.text.find("Command Line = ", m_console.text.find(given) + 1), std::string::npos);
    EXPECT_LT(at, m_console.text.find("CommandLine: "));
    EXPECT_EQ(m_console.text.find(banner, at + 1), std::string::npos);
    // A follow-on game that cannot be read ends with status 1.
    EXPECT_EQ(Run({"-game", first, "-exit", ::testing::TempDir() + "host_nothing.ios", "--kv-frames", "1"}), 1);
}

TEST_F(Host, TheGameEndsWithNoTableOfItsOwnLeft) {
    const std::string game = kvtest::WriteGameFile(
        "host_tables.ios",
        R"({"objects": ["ob_a"], "rooms": [{"name": "rm_first", "instances": [{"object": "ob_a"}, {"object": "ob_a", "x": 8}]}]})");
    ASSERT_EQ(Run({"-game", game, "--kv-virtual-clock", "--kv-frames", "2"}), 0);
    EXPECT_EQ(the_numb, 0) << "built-in functions";
    EXPECT_EQ(builtin_numb, 0) << "built-in variables";
    EXPECT_EQ(CInstance::ms_ID2Instance.GetCount(), 0) << "instances";
    EXPECT_EQ(rooms::Room_Number(), 0) << "rooms";
}

TEST_F(Host, LaunchParametersAndWindowEnvironment) {
    const std::string first = Game("host_env_a.ios", 60, R"(, "width": 640)"),
                      second = Game("host_env_b.ios", 60, R"(, "info_flags": 1)");
    setenv("KELVANE_INITIAL_LAUNCH_PARAMETERS", ("-game " + second).c_str(), 1);
    setenv("KELVANE_INITIAL_WINDOW_WIDTH", "1024", 1);
    setenv("KELVANE_INITIAL_WINDOW_HEIGHT", "700", 1);
    setenv("KELVANE_INITIAL_WINDOW_FS", "0", 1);
    ASSERT_EQ(Run({"-game", first, "--kv-frames", "1"}), 0);
    ASSERT_EQ(s_frames.size(), 1u);
    EXPECT_EQ(s_frames[0].game, second) << "the launch parameters come after the arguments";
    EXPECT_NE(m_console.text.find("Found environment launch params:-game " + second), std::string::npos);
    EXPECT_EQ(g_InitialScreenSizeX, 1024);
    EXPECT_EQ(g_InitialScreenSizeY, 700);
    EXPECT_EQ(g_GuiSpace.displayWidth, 1024) << "the display is the initial window";
    EXPECT_EQ(g_GuiSpace.displayHeight, 700);
    EXPECT_EQ(g_InitialScreenFlags & 1u, 0u) << "full screen 0 clears the data file's bit";
    for (const char* name : {"KELVANE_INITIAL_LAUNCH_PARAMETERS", "KELVANE_INITIAL_WINDOW_WIDTH",
                             "KELVANE_INITIAL_WINDOW_HEIGHT", "KELVANE_INITIAL_WINDOW_FS"})
        EXPECT_EQ(std::getenv(name), nullptr) << name;

    // A width without a height changes nothing but is removed; full screen
    // without borderless warns and is still asked for.
    setenv("KELVANE_INITIAL_WINDOW_WIDTH", "1024", 1);
    setenv("KELVANE_INITIAL_WINDOW_FS", "1", 1);
    ASSERT_EQ(Run({"-game", first, "--kv-frames", "1"}), 0);
    EXPECT_EQ(g_InitialScreenSizeX, 640) << "the data file's width";
    EXPECT_EQ(std::getenv("KELVANE_INITIAL_WINDOW_WIDTH"), nullptr);
    EXPECT_EQ(g_InitialScreenFlags & 1u, 1u);
    EXPECT_NE(m_console.text.find("WARNING: Attempting to restore non-borderless fullscreen"), std::string::npos);
    // Borderless full screen: no warning.
    setenv("KELVANE_INITIAL_WINDOW_FS_BORDERLESS", "1", 1);
    setenv("KELVANE_INITIAL_WINDOW_FS", "1", 1);
    ASSERT_EQ(Run({"-game", first, "--kv-frames", "1"}), 0);
    EXPECT_TRUE(GR_Window_Get_Borderless_Fullscreen()) << "the window's own setting";
    EXPECT_EQ(g_InitialScreenFlags & 1u, 1u);
    EXPECT_EQ(m_console.text.find("WARNING"), std::string::npos);
    EXPECT_EQ(std::getenv("KELVANE_INITIAL_WINDOW_FS_BORDERLESS"), nullptr);
}

}  // namespace
