// The runner bridge: arguments quoted so the runtime's tokenizer reads them
// back whole, the command line's byte limit, the refresh counter and the
// vertical-blank wait on a virtual clock, and the path functions.
#include "platform/runner_bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/timing.h"
#include "runtime/io/file_layer.h"
#include "runtime/run/command_line.h"
#include "runtime/run/frame_loop.h"
#include "tests/support/capture_console.h"

namespace {

using kvplatform::AppendWhole;
using kvplatform::QuoteArgument;

class RunnerBridge : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = {dbg_csol, rel_csol};
        dbg_csol = rel_csol = &m_console;
    }
    void TearDown() override {
        FreeCommandLine();
        std::tie(dbg_csol, rel_csol) = m_saved;
    }
    kvtest::CaptureConsole m_console;
    std::tuple<tagIConsole*, tagIConsole*> m_saved;
};

TEST_F(RunnerBridge, QuotedArgumentsReadBackWhole) {
    const std::vector<std::string> args = {"plain",    "/tmp/My Games/game.ios", "", "tab\there", "ünï cödé", "-debug",
                                           "new\nline"};
    std::string line;
    for (const std::string& a : args) ASSERT_TRUE(AppendWhole(line, QuoteArgument(a) + " "));
    ProcessCommandLine(line.c_str());
    EXPECT_EQ(std::vector<std::string>(g_pArgV, g_pArgV + g_nArgC), args) << line;
    EXPECT_EQ(QuoteArgument("plain"), "plain") << "only what needs it is quoted";
}

TEST_F(RunnerBridge, APieceThatWouldPassTheLimitIsLeftOutWhole) {
    std::string line(kvplatform::kCommandLineBytes - 10, 'a');
    EXPECT_TRUE(AppendWhole(line, "123456789")) << "exactly the limit with the terminator";
    EXPECT_EQ(line.size() + 1, kvplatform::kCommandLineBytes);
    EXPECT_FALSE(AppendWhole(line, "x"));
    EXPECT_EQ(line.size() + 1, kvplatform::kCommandLineBytes) << "nothing of it was added";
    EXPECT_NE(m_console.text.find("left out: x"), std::string::npos) << m_console.text;
}

// The counter and the wait on a clock the test moves.
class RefreshCounter : public ::testing::Test {
protected:
    static inline int64_t s_now = 0;
    static int64_t Now() { return s_now; }
    static void Wait(int64_t microseconds) { s_now += microseconds; }

    void SetUp() override {
        m_saved = g_TimingClock;
        g_TimingClock.time = Now;
        g_TimingClock.wait = Wait;
        s_now = 1000;
        g_DisplayRefresh = 60;
        kvplatform::Refresh_Reset();
    }
    void TearDown() override {
        g_TimingClock = m_saved;
        g_DisplayRefresh = 60;
    }
    // The time each wait returns at.
    std::vector<int64_t> Waits(int count, int times, int64_t workEach = 0) {
        std::vector<int64_t> out;
        for (int i = 0; i < times; ++i) {
            s_now += workEach;
            kvplatform::WaitForVBlank(count);
            out.push_back(s_now);
        }
        return out;
    }
    STimingClock m_saved;
};

TEST_F(RefreshCounter, WaitsLastWholeRefreshesFromTheFirstWait) {
    struct Case {
        float refresh;
        int count;
        std::vector<int64_t> ends;
    };
    for (const Case& c : {Case{60, 1, {17666, 34332, 50998}}, Case{60, 2, {34333, 67666, 100999}},
                          Case{120, 2, {17666, 34332, 50998}}, Case{0, 1, {17666, 34332, 50998}}}) {
        s_now = 1000;
        g_DisplayRefresh = c.refresh;
        kvplatform::Refresh_Reset();
        EXPECT_EQ(Waits(c.count, 3), c.ends) << c.refresh << " Hz, " << c.count;
    }
    EXPECT_EQ(kvplatform::RefreshPeriod(0), 16666) << "60 Hz when no rate is known";
}

TEST_F(RefreshCounter, WorkWithinTheRefreshIsAbsorbedALateFrameGoesAtOnce) {
    EXPECT_EQ(Waits(1, 2, 5000), (std::vector<int64_t>{17666, 34332})) << "5 ms of work each";
    // A frame of 20 ms misses its refresh: the wait returns at once (no
    // further refresh lost) and the next counts from the refresh just gone.
    s_now += 20000;
    kvplatform::WaitForVBlank(1);
    EXPECT_EQ(s_now, 34332 + 20000);
    EXPECT_EQ(kvplatform::g_LastVSync, kvplatform::Refresh_Count());
    kvplatform::WaitForVBlank(1);
    EXPECT_EQ(s_now, 34332 + 33333) << "refresh 4, on the phase of the waits before";
}

TEST_F(RefreshCounter, ASwapThatBlockedSetsThePhase) {
    kvplatform::WaitForVBlank(1);  // refresh 1 at 17666
    // A swap that returned at 30000 after blocking 8 ms: the display's
    // refresh (the nearest, 2) is there.
    kvplatform::Refresh_NoteSwap(22000, 30000);
    s_now = 30000;
    EXPECT_EQ(kvplatform::Refresh_Count(), 2);
    kvplatform::WaitForVBlank(1);
    EXPECT_EQ(s_now, 30000) << "refresh 2, the one after the last wait's, is now";
    kvplatform::WaitForVBlank(1);
    EXPECT_EQ(s_now, 30000 + 16666);
    // A swap that did not block changes nothing.
    kvplatform::Refresh_NoteSwap(s_now, s_now + 100);
    kvplatform::WaitForVBlank(1);
    EXPECT_EQ(s_now, 30000 + 2 * 16666);
    // A new rate keeps the count going.
    const int64_t before = kvplatform::Refresh_Count();
    kvplatform::Refresh_SetRate(120);
    s_now += 8333;
    EXPECT_EQ(kvplatform::Refresh_Count(), before + 1);
}

TEST(RunnerBridgePaths, FullPathNamesResolveAndNeverCut) {
    char* saved = g_pWorkingDirectory;
    g_pWorkingDirectory = const_cast<char*>("/x/y");
    char out[64];
    struct Case {
        const char* name;
        const char* path;
    };
    for (const Case& c : {Case{"a/../b.txt", "/x/y/b.txt"}, Case{"./c//d/./e", "/x/y/c/d/e"},
                          Case{"/abs//p/../q", "/abs/q"}, Case{"/../../r", "/r"}, Case{"..", "/x"}, Case{"/", "/"}}) {
        ASSERT_TRUE(kvplatform::GetFullPathName(c.name, out, sizeof out)) << c.name;
        EXPECT_STREQ(out, c.path) << c.name;
    }
    // "/x/y/b.txt" needs 11 bytes: 10 would name "/x/y/b.tx".
    EXPECT_FALSE(kvplatform::GetFullPathName("b.txt", out, 10));
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(kvplatform::GetFullPathName("b.txt", out, 11));
    g_pWorkingDirectory = saved;

    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    char* dir = kvplatform::GetCurrentDir();
    ASSERT_NE(dir, nullptr);
    EXPECT_STREQ(dir, here);
    KV_FREE(dir);
}

}  // namespace
