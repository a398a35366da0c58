// A Tavrin process killed outright while it saves its settings files over
// and over leaves each file as an earlier save or a later one wrote it,
// never cut: every one still decodes whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "app/records/data_file.h"
#include "app/records/record_files.h"
#include "tests/support/tavrin_harness.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The child: saves the three files until it is killed; tells the parent its
// save area first.
[[noreturn]] void SaveForever(int pipeOut) {
    apptest::TavrinHarness h;
    if (!h.Start()) _exit(2);
    h.CallBuiltin("variable_global_set",
                  {"accounts", kvtest::OwnedValue::Array({kvtest::OwnedValue::Array({"", "", 1, "alice", "pw"})})});
    // Long enough texts that a write takes a while.
    h.CallBuiltin("variable_global_set", {"version_changes", std::string(20000, 'v')});
    const std::string save = h.SaveArea() + "\n";
    if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(3);
    close(pipeOut);
    for (int i = 0;; ++i) {
        h.CallBuiltin("variable_global_set", {"terminology_course", std::string(5000 + i % 3000, 'a' + i % 26)});
        h.CallScript("sc_save_preferences");
        h.CallScript("sc_save_view");
        h.CallScript("sc_save_state");
    }
}

TEST(TavrinRecordsKill, SavesLeaveEveryFileWhole) {
    std::mt19937 rng(3);
    for (int round = 0; round < 4; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            SaveForever(fds[1]);
        }
        close(fds[1]);
        std::string save;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') save += c;
        close(fds[0]);
        ASSERT_FALSE(save.empty());
        // Let it save for a while, then kill it mid-write.
        usleep(useconds_t(300000 + rng() % 400000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string prefs = ReadFile(save + "alice/preferences.info");
        ASSERT_FALSE(prefs.empty()) << round;
        EXPECT_TRUE(tavrin::ReadPreferences(prefs).terminology.has_value()) << round;
        EXPECT_TRUE(tavrin::FileReader(ReadFile(save + "alice/view.info")).List("view")) << round;
        EXPECT_TRUE(tavrin::ReadState(ReadFile(save + "state.info")).version) << round;
        // The save area's parent is the harness's scratch folder.
        (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
    }
}

}  // namespace
