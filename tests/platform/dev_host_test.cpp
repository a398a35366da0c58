// Development hosts: which hosts count as this machine, the host texts, and
// whole runs without a data file: a package fetched from a local server and
// run, a host that is not this machine or not set never asked, a package
// without a data file.
#include "platform/dev_host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/user_defaults.h"
#include "runtime/core/file_support.h"
#include "tests/support/host_run_fixture.h"
#include "tests/support/spawn_output.h"

namespace {

using hosttest::g_log;
using kvplatform::DevHost_IsLoopback;
using kvplatform::DevHost_Parse;
using kvplatform::SDevHost;

// Every check streams the host text, so a failure inside the loop names the entry that broke.
TEST(DevHostText, LoopbackHostsOnly) {
    for (const char* host : {"localhost", "127.0.0.1", "127.255.0.9", "::1", "0:0:0:0:0:0:0:1"})
        EXPECT_TRUE(DevHost_IsLoopback(host)) << host;
    for (const char* host : {"192.168.1.2", "128.0.0.1", "::2", "localhost.example.com", "127.0.0.1.nip.io", "",
                             "0.0.0.0", "::ffff:10.0.0.1"})
        EXPECT_FALSE(DevHost_IsLoopback(host)) << host;
}

TEST(DevHostText, HostAndPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        const char* port;
    };
    // A text without a port takes 51268. Brackets tell an IPv6 host from its port: "[::1]:9"
    // splits into "::1" and "9", while the bare "::1" is all host. Accepted ports lie in 1 to
    // 65535, so 0 and 65536 both fail, as do trailing letters, an empty host, an unclosed bracket
    // and text straight after the closing one.
    for (const Case& c :
         {Case{"127.0.0.1", true, "127.0.0.1", "51268"}, Case{"localhost:8080", true, "localhost", "8080"},
          Case{"[::1]:9", true, "::1", "9"}, Case{"::1", true, "::1", "51268"}, Case{"[::1]", true, "::1", "51268"},
          Case{"h:0", false, "", ""}, Case{"h:65536", false, "", ""}, Case{"h:8x", false, "", ""},
          Case{":80", false, "", ""}, Case{"[::1", false, "", ""}, Case{"[::1]x", false, "", ""}}) {
        // Made anew for each case, so a host or port left by the case before cannot satisfy the
        // checks.
        SDevHost out;
        ASSERT_EQ(DevHost_Parse(c.text, &out), c.ok) << c.text;
        // For refused texts only the result is checked; the empty host and port in their rows are
        // never compared.
        if (!c.ok) continue;
        EXPECT_EQ(out.host, c.host) << c.text;
        EXPECT_EQ(out.port, c.port) << c.text;
    }
}

// A scratch save area and settings folder, a game written as a package
// "GameAssetsMac.zip" and a local web server serving it.
class DevHostRun : public hosttest::HostRun {
protected:
    void SetUp() override {
        HostRun::SetUp();
        // mkdtemp overwrites the six X's in place, so it needs this writable string, which
        // afterwards holds the folder's real name.
        std::string tmpl = ::testing::TempDir() + "kvdevhostXXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl;
        setenv("KELVANE_SAVE_DIR", (m_root + "/save/").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
        // Python's zipfile does not create missing folders, so this one must exist before Package
        // writes into it.
        ForceDirectories((m_root + "/served").c_str());
        sysSetIdentifier(nullptr);
    }
    void TearDown() override {
        // Tests that never call Serve leave the pid at 0, and kill with pid 0 would signal the
        // test's own process group.
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            // Reaps the child, so the server is gone before the folder it serves is deleted.
            waitpid(m_server, nullptr, 0);
        }
        unsetenv("KELVANE_SAVE_DIR");
        unsetenv("XDG_CONFIG_HOME");
        sysSetIdentifier(nullptr);
        iDeleteDirectory(m_root.c_str());
        HostRun::TearDown();
    }
    // The package of a game (or, with dataFile false, one without game.ios).
    void Package(bool dataFile) {
        const std::string game = Write("devhost_game.ios", {"kvl_Object_ob_a_Step_2"}, R"(
            "header": {"speed": 60},
            "objects": [{"name": "ob_a", "events": [{"event": "Step", "subtype": 2}]}],
            "rooms": [{"name": "rm", "speed": 60, "instances": [{"id": 100001, "object": "ob_a"}],
                       "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}])");
        // The script goes to the shell inside double quotes, so the Python may use single quotes
        // only.
        const std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n" +
                                   std::string(dataFile ? "z.write(sys.argv[2], 'assets/game.ios')\n"
                                                        : "z.writestr('assets/readme.txt', 'none')\n") +
                                   "z.close()\n";
        // The script reads the zip's path as argv[1] and the game's as argv[2]; without a data
        // file the second is passed but not read.
        const std::string command =
            "python3 -c \"" + script + "\" '" + m_root + "/served/GameAssetsMac.zip' '" + game + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Serves the folder "served" on 127.0.0.1; its port.
    std::string Serve() {
        const std::string served = m_root + "/served";
        // Port 0 lets the system pick a free one. The socket is already listening when the port is
        // printed, so a client that has read it can connect. The flush is needed because output to
        // a pipe is buffered and serve_forever does not return.
        const char* script =
            "import functools, http.server, sys\n"
            "class Quiet(http.server.SimpleHTTPRequestHandler):\n"
            "    def log_message(self, *args): pass\n"
            "h = functools.partial(Quiet, directory=sys.argv[1])\n"
            "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), h)\n"
            "print(s.server_address[1], flush=True)\n"
            "s.serve_forever()\n";
        const char* argv[] = {"python3", "-c", script, served.c_str(), nullptr};
        FILE* in = kvtest::SpawnWithOutput(argv, &m_server);
        EXPECT_NE(in, nullptr);
        // Zeroed, so a failed read yields an empty port rather than garbage.
        char line[32] = {};
        if (in) {
            EXPECT_NE(std::fgets(line, sizeof line, in), nullptr);
            std::fclose(in);
        }
        std::string port = line;
        while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
        return port;
    }
    // The file given to -game is never created, so a game can only come from what `extra` or the
    // stored settings name.
    int RunWithout(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"-game", m_root + "/absent.ios", "--kv-virtual-clock", "--kv-frames", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Run(args);
    }
    std::string m_root;
    pid_t m_server = 0;
};

TEST_F(DevHostRun, APackageFromALocalHostRuns) {
    Package(true);
    const std::string port = Serve();
    ASSERT_EQ(RunWithout({"--kv-dev-host", "127.0.0.1:" + port}), 0) << m_console.text;
    EXPECT_EQ(kvplatform::HostFramesRun(), 2);
    // One instance with one end step event over two frames makes two entries.
    EXPECT_EQ(g_log.size(), 2u) << "the package's game ran its end steps";
    EXPECT_NE(m_console.text.find("Downloaded: Expanding..."), std::string::npos);

    // The same host from the settings file.
    ASSERT_TRUE(kvplatform::UserDefaults_Set("host_ip_address_preference", "localhost"));
    ASSERT_TRUE(kvplatform::UserDefaults_Set("host_port_preference", port));
    // Without the file expanded by the first run, the second has to fetch the package again.
    std::remove((m_root + "/save/game/assets/game.ios").c_str());
    ASSERT_EQ(RunWithout({}), 0) << m_console.text;
    EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(DevHostRun, AZipNamedByGameIsExpandedAndRun) {
    Package(true);
    ASSERT_EQ(Run({"-game", m_root + "/served/GameAssetsMac.zip", "--kv-virtual-clock", "--kv-frames", "2"}), 0)
        << m_console.text;
    EXPECT_EQ(g_log.size(), 2u);
    // The launch's report, then the package's folders.
    for (const std::string& line :
         {"Data path = <" + m_root + "/save>\n", std::string("requested file - GameAssetsMac.zip\n"),
          "game dir name - " + m_root + "/save/game\n", "assets dir name - " + m_root + "/save/game/assets\n"})
        EXPECT_NE(m_console.text.find(line), std::string::npos) << line;
    // Either report passes, as it depends on the network of the machine running the test.
    EXPECT_TRUE(m_console.text.find("Reachable = have internet\n") != std::string::npos ||
                m_console.text.find("Reachable = no internet\n") != std::string::npos);
    FILE* expanded = std::fopen((m_root + "/save/game/assets/game.ios").c_str(), "rb");
    EXPECT_NE(expanded, nullptr) << "expanded into the save area";
    if (expanded) std::fclose(expanded);
}

TEST_F(DevHostRun, NoHostOrAHostElsewhereIsNeverAsked) {
    Package(true);
    // A good package is being served throughout, so the refusals below cannot come from a lack of
    // one.
    const std::string port = Serve();
    // Not set: the missing data file ends start-up.
    EXPECT_EQ(RunWithout({}), 1);
    EXPECT_NE(m_console.text.find("Unable to find game!!"), std::string::npos);
    // Set, but not this machine's (nothing listens there either).
    ASSERT_TRUE(kvplatform::UserDefaults_Set("host_ip_address_preference", "192.0.2.1"));
    ASSERT_TRUE(kvplatform::UserDefaults_Set("host_port_preference", port));
    EXPECT_EQ(RunWithout({}), 1);
    EXPECT_NE(m_console.text.find("is not on this machine"), std::string::npos);
    EXPECT_EQ(RunWithout({"--kv-dev-host", "10.0.0.1:" + port}), 1);
    EXPECT_EQ(kvplatform::HostFramesRun(), 0);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(DevHostRun, APackageWithoutADataFileIsFetchedAgain) {
    Package(false);
    const std::string port = Serve();
    // Fetched and refused until the program is asked to quit.
    const std::string game = m_root + "/absent.ios";
    // Run blocks while it retries, so the quit has to come from another thread; SDL_PushEvent may
    // be called from any thread. The delay leaves time for at least one fetch to be refused.
    std::thread stop([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    // No frame limit is given, since no frame ever runs here to count towards it.
    const int status = Run({"-game", game, "--kv-dev-host", "127.0.0.1:" + port});
    // Joined before the checks, because destroying a thread that is still joinable ends the
    // process.
    stop.join();
    EXPECT_EQ(status, 0) << "ended by the quit";
    EXPECT_NE(m_console.text.find("Not an iOS package, will retry..."), std::string::npos);
    EXPECT_EQ(kvplatform::HostFramesRun(), 0);
}

}  // namespace
