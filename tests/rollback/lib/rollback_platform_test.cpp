// The rollback library's platform functions, its log (off, on standard
// output, in "log-<pid>.log") and the end of a failed check. The log reads
// its settings once per process, so each case logs in a fresh child
// process of its own.
#include "runtime/rollback/lib/rollback_platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "runtime/rollback/lib/bitvector.h"
#include "runtime/rollback/lib/network/udp_proto.h"
#include "runtime/rollback/lib/network/udp_relay_proto.h"
#include "runtime/rollback/lib/sync.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RollbackLog : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The child runs this again: it takes the parent's folder.
        if (const char* inherited = std::getenv("RB_LOG_TEST_FOLDER")) {
            m_folder = inherited;
            return;
        }
        char folder[] = "/tmp/rb_log_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        setenv("RB_LOG_TEST_FOLDER", folder, 1);
    }
    void TearDown() override {
        unsetenv("RB_LOG_TEST_FOLDER");
        std::filesystem::remove_all(m_folder);
    }

    // In a fresh child: the settings given, standard output to "stdout" in
    // the folder, the working directory the folder, two lines logged, the
    // child's pid written to "pid".
    void LogInChild(const char* log, const char* logFile) {
        const std::string folder = m_folder.string();
        EXPECT_EXIT(
            {
                log ? setenv("ggpo_log", log, 1) : unsetenv("ggpo_log");
                logFile ? setenv("ggpo_log_file", logFile, 1) : unsetenv("ggpo_log_file");
                if (chdir(folder.c_str()) != 0) std::_Exit(3);
                if (!std::freopen("stdout", "w", stdout)) std::_Exit(4);
                std::FILE* pid = std::fopen("pid", "w");
                std::fprintf(pid, "%d", RollbackPlatform::GetProcessID());
                std::fclose(pid);
                Log("first line %d\n", 1);
                Log("second line\n");
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
    std::string Stdout() const { return ReadFile(m_folder / "stdout"); }
    std::filesystem::path LogFile() const { return m_folder / ("log-" + ReadFile(m_folder / "pid") + ".log"); }

    std::filesystem::path m_folder;
};

const std::regex kTwoLines("[0-9]+\\.[0-9]{3} : first line 1\n[0-9]+\\.[0-9]{3} : second line\n");

TEST_F(RollbackLog, OffUnlessAsked) {
    LogInChild(nullptr, "true");
    EXPECT_EQ(Stdout(), "");
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
    LogInChild("1", nullptr);  // only "true" counts
    EXPECT_EQ(Stdout(), "");
}

TEST_F(RollbackLog, OnStandardOutputWithTheElapsedTime) {
    LogInChild("TRUE", nullptr);
    EXPECT_TRUE(std::regex_match(Stdout(), kTwoLines)) << Stdout();
    EXPECT_TRUE(std::regex_search(Stdout(), std::regex("^0\\.0[0-9]{2} : first")));
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(RollbackLog, InTheProcessFileWhenAsked) {
    LogInChild("true", "True");
    EXPECT_EQ(Stdout(), "");
    ASSERT_TRUE(std::filesystem::exists(LogFile()));
    EXPECT_TRUE(std::regex_match(ReadFile(LogFile()), kTwoLines)) << ReadFile(LogFile());
}

// Event lines: an endpoint logs only a Synchronized event, the relay protocol
// every event by its name, each after the prefix it is given.
TEST_F(RollbackLog, EndpointEventsLogOnlySynchronized) {
    const std::string folder = m_folder.string();
    EXPECT_EXIT(
        {
            setenv("ggpo_log", "true", 1);
            if (chdir(folder.c_str()) != 0) std::_Exit(3);
            if (!std::freopen("stdout", "w", stdout)) std::_Exit(4);
            UdpProtocol::Event event;
            for (auto type :
                 {UdpProtocol::Event::Connected, UdpProtocol::Event::Synchronizing, UdpProtocol::Event::Synchronized,
                  UdpProtocol::Event::Input, UdpProtocol::Event::Disconnected, UdpProtocol::Event::Interrupted,
                  UdpProtocol::Event::Resumed}) {
                event.type = type;
                UdpProtocol::LogEvent("peer 2", event);
            }
            // A relay event names its type, whatever it is.
            UdpRelayProtocol::Event relay;
            relay.type = UdpRelayProtocol::Event::kGameState;
            UdpRelayProtocol::LogEvent("relay-event", relay);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::regex_match(Stdout(), std::regex("[0-9]+\\.[0-9]{3} : peer 2 \\(event: Synchronized\\)\\.\n"
                                                      "[0-9]+\\.[0-9]{3} : relay-event \\(event: kGameState\\)\\.\n")))
        << Stdout();
}

TEST_F(RollbackLog, StandardOutputWhenTheFileCannotBeOpened) {
    // A folder where the log file would go.
    std::filesystem::create_directory(m_folder / "x");
    const std::string folder = m_folder.string();
    EXPECT_EXIT(
        {
            setenv("ggpo_log", "true", 1);
            setenv("ggpo_log_file", "true", 1);
            if (chdir(folder.c_str()) != 0) std::_Exit(3);
            if (!std::freopen("stdout", "w", stdout)) std::_Exit(4);
            std::filesystem::create_directory("log-" + std::to_string(getpid()) + ".log");
            Log("first line %d\n", 1);
            Log("second line\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::regex_match(Stdout(), kTwoLines)) << Stdout();
}

TEST(RollbackPlatform, SettingsClockAndFolders) {
    setenv("rb_test_int", "42", 1);
    setenv("rb_test_bool", "tRuE", 1);
    EXPECT_EQ(RollbackPlatform::GetConfigInt("rb_test_int"), 42);
    EXPECT_EQ(RollbackPlatform::GetConfigInt("rb_test_unset"), 0);
    EXPECT_TRUE(RollbackPlatform::GetConfigBool("rb_test_bool"));
    setenv("rb_test_bool", "1", 1);
    EXPECT_FALSE(RollbackPlatform::GetConfigBool("rb_test_bool"));
    EXPECT_FALSE(RollbackPlatform::GetConfigBool("rb_test_unset"));
    EXPECT_EQ(RollbackPlatform::GetProcessID(), int(getpid()));

    char folder[] = "/tmp/rb_dir_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string made = std::string(folder) + "/made";
    EXPECT_TRUE(RollbackPlatform::CreateDirectory(made.c_str()));
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0755u & ~mask);
    EXPECT_FALSE(RollbackPlatform::CreateDirectory(made.c_str()));
    std::filesystem::remove_all(folder);
}

TEST(RollbackPlatformDeathTest, ClockStartsAtZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        std::exit(RollbackPlatform::GetCurrentTimeMS() == 0 && RollbackPlatform::GetCurrentTimeMS() < 1000 ? 0 : 1),
        testing::ExitedWithCode(0), "");
}

// A clock the program gives continues the time counted so far; virtual
// time then moves the library's milliseconds and nothing else does.
int64_t s_virtualMS = 50000;
TEST(RollbackPlatformDeathTest, GivenClockContinuesTheTimeBase) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        const uint32_t start = RollbackPlatform::GetCurrentTimeMS();
        RollbackPlatform::SetClock([] { return s_virtualMS; });
        const uint32_t kept = RollbackPlatform::GetCurrentTimeMS();
        s_virtualMS += 1500;
        const uint32_t later = RollbackPlatform::GetCurrentTimeMS();
        return start == 0 && kept < 1000 && later == kept + 1500 ? 0 : 1;
    };
    EXPECT_EXIT(std::exit(run()), testing::ExitedWithCode(0), "");
}

// A failed check ends the process with a non-zero status and says which
// check, where, and in which process.
TEST(RollbackPlatformDeathTest, FailedCheckEndsTheProcessNonZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(RB_ASSERT(1 + 1 == 3),
                 "Assertion: 1 \\+ 1 == 3 @ .*rollback_platform_test\\.cpp:[0-9]+ \\(pid:[0-9]+\\)");
    Sync sync(nullptr);
    EXPECT_DEATH(sync.LoadFrame(5), "Assertion: state->frame == frame @ .*sync\\.cpp:[0-9]+ \\(pid:[0-9]+\\)");
}

// A check's report carries the check's own expression: a value wider than
// the bits given to it, and loading a frame whose slot holds no state.
TEST(RollbackPlatformDeathTest, ChecksReportTheirOwnExpressions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsigned char bytes[4] = {};
    BitVectorWriter writer(bytes, 32);
    EXPECT_DEATH(writer.Write(5, 2), "Assertion: val < \\(1 << number_of_bits\\) @ .*bitvector\\.h:[0-9]+");
    Sync sync(nullptr);
    EXPECT_DEATH(sync.LoadFrame(0), "Assertion: state->state && state->state_size @ .*sync\\.cpp:[0-9]+");
}

}  // namespace
