// The program against servers that misbehave, run as the user runs it
// (app/tavrin on game.ios, its own start-up): an https server that redirects
// every request to plain http gets none of them followed, so nothing reaches
// the plain sink; and a -headless run that ends while its TLS requests still
// wait for a server that never answers ends cleanly, every time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "runtime/script/call/error.h"
#include "tests/support/https_test_server.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/xvfb_program.h"

namespace {

constexpr const char* kKey = "server-test-key-0123456789";

// A home of the test's own with the settings naming `host` (trusted through
// `caFile`) and a report left by a crash, which the start sends at once.
std::string MakeHome(const std::string& stem, const std::string& host, const std::string& caFile) {
    const std::string home = apptest::TempPath(stem);
    (void)std::system(("rm -rf " + apptest::ShellQuote(home)).c_str());
    for (const char* folder : {"", "/save", "/config", "/config/tavrin"}) mkdir((home + folder).c_str(), 0700);
    const std::string settings = home + "/config/tavrin/settings.ini";
    std::ofstream(settings) << "[server]\nhost = " << host << "\naccess_key = \"" << kKey << "\"\nca_file = " << caFile
                            << "\n";
    chmod(settings.c_str(), 0600);
    std::ofstream(home + "/save/crash_current.txt", std::ios::binary) << "Fatal error\r\nsecret report\r\n";
    return home;
}

// The program on that home with `arguments`; killed after 60 s (status 124).
// OpenSSL's own state stays allocated until the process ends: no leak check.
apptest::CommandResult RunProgram(const std::string& home, const std::string& arguments) {
    return apptest::RunCommand("env ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=dummy KELVANE_SAVE_DIR=" +
                               apptest::ShellQuote(home + "/save/") +
                               " XDG_CONFIG_HOME=" + apptest::ShellQuote(home + "/config") + " timeout 60 " +
                               std::string(KV_BINARY_DIR) + "/app/tavrin -game " +
                               apptest::ShellQuote(std::string(KV_BINARY_DIR) + "/app/game.ios") + " " + arguments);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ProgramServerRedirects, NothingSentOverHttpsIsRepeatedInClear) {
    kvtest::ThrowawayCa ca;
    if (!ca.Make()) GTEST_SKIP() << "openssl could not make the test certificates";
    const std::string sinkRecord = ca.dir + "sink.jsonl";
    kvtest::TestHttpServer sink;
    ASSERT_TRUE(sink.Start({"--record", sinkRecord}));
    for (const int status : {302, 307, 308}) {
        SCOPED_TRACE(status);
        const std::string record = ca.dir + "moved" + std::to_string(status) + ".jsonl";
        kvtest::TestHttpServer mover;
        ASSERT_TRUE(mover.Start({"--cert", ca.dir + "server.pem", "--key", ca.dir + "server.key", "--record", record,
                                 "--move-to", "http://127.0.0.1:" + std::to_string(sink.port), "--move-status",
                                 std::to_string(status)}));
        const std::string home =
            MakeHome("moved" + std::to_string(status), "127.0.0.1:" + std::to_string(mover.port), ca.CaFile());
        const apptest::CommandResult r = RunProgram(home, "--kv-frames 120");
        mover.Stop();
        EXPECT_EQ(r.status, 0) << r.out;
        // The update check and the report went to the https server ...
        const std::string moved = ReadAll(record);
        EXPECT_NE(moved.find(R"("path": "/php/update.php?")"), std::string::npos) << moved << r.out;
        EXPECT_NE(moved.find("secret report"), std::string::npos) << moved;
    }
    sink.Stop();
    EXPECT_EQ(ReadAll(sinkRecord), "");
    ca.Remove();
}

// The requests recorded so far (lines of the record file).
size_t RecordedCount(const kvtest::RecordingHttpsServer& server) {
    const std::string text = ReadAll(server.RecordFile());
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// Waits until the server has recorded more than `before` requests, woken by
// each write to its folder (at most 60 s); true when it has.
bool AwaitRecorded(const kvtest::RecordingHttpsServer& server, size_t before) {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0) return false;
    inotify_add_watch(watch, server.ca.dir.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE);
    bool seen = RecordedCount(server) > before;
    while (!seen) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 60000) <= 0) break;
        char events[4096];
        (void)read(watch, events, sizeof events);
        seen = RecordedCount(server) > before;
    }
    close(watch);
    return seen;
}

// The game start sends the update check, then reads the crash report: with
// the test holding a write lease on the report, each run waits at that read
// (the lease's break) until the stalling server holds its update check, so
// it ends with that request under way.
TEST(ProgramHeadlessExit, EndsCleanlyWhileItsRequestsWaitForTheServer) {
    kvtest::RecordingHttpsServer silent;
    if (!silent.ca.Make()) GTEST_SKIP() << "openssl could not make the test certificates";
    ASSERT_TRUE(silent.server.Start({"--cert", silent.ca.dir + "server.pem", "--key", silent.ca.dir + "server.key",
                                     "--record", silent.RecordFile(), "--stall"}));
    const std::string home = MakeHome("silent", silent.Host(), silent.ca.CaFile());
    const std::string report = home + "/save/crash_current.txt";
    // The lease's break is told by a signal that would end the test.
    const sighandler_t oldHandler = std::signal(SIGIO, SIG_IGN);
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(run);
        std::ofstream(report, std::ios::binary | std::ios::trunc) << "Fatal error\r\nsecret report\r\n";
        const int held = open(report.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        if (fcntl(held, F_SETLEASE, F_WRLCK) != 0) {
            close(held);
            std::signal(SIGIO, oldHandler);
            GTEST_SKIP() << "the file system takes no lease";
        }
        const size_t before = RecordedCount(silent);
        apptest::CommandResult r;
        std::thread program([&] { r = RunProgram(home, "-headless"); });
        EXPECT_TRUE(AwaitRecorded(silent, before));
        fcntl(held, F_SETLEASE, F_UNLCK);  // the read goes on
        close(held);
        program.join();
        EXPECT_EQ(r.status, 0) << r.out;
    }
    std::signal(SIGIO, oldHandler);
    EXPECT_NE(silent.Recorded().find("/php/update.php?"), std::string::npos);
    silent.Stop();
}

// An error no script caught ends the program through exit() from the error
// handler, past the game's shutdown: the requests still waiting end first.
TEST(ProgramHeadlessExit, AnUncaughtErrorEndsCleanlyWhileRequestsWait) {
    // A forked child, so the server stays this process's alone (a re-run
    // test body would start one more that holds the child's pipe).
    GTEST_FLAG_SET(death_test_style, "fast");
    kvtest::RecordingHttpsServer silent;
    if (!silent.ca.Make()) GTEST_SKIP() << "openssl could not make the test certificates";
    ASSERT_TRUE(silent.server.Start({"--cert", silent.ca.dir + "server.pem", "--key", silent.ca.dir + "server.key",
                                     "--record", silent.RecordFile(), "--stall"}));
    const std::string settings = silent.Settings();
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EXIT(
            {
                apptest::TavrinHarness tavrin;
                apptest::HarnessOptions options;
                options.settings = settings;
                if (!tavrin.Start(options)) std::_Exit(7);
                CInstance* global = AsCInstance(g_pGlobal);
                VXKVLException error(global, global, "probe", "probe", "gml_Script_sc_probe", 1, nullptr, 0);
                VXCatchKVLException(error);
            },
            ::testing::ExitedWithCode(1), "");
    }
    EXPECT_NE(silent.Recorded().find("/php/"), std::string::npos);
    silent.Stop();
}

}  // namespace
