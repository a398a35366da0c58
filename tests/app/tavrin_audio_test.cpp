// `tavrin` with sound: started headless, its audio on SDL's disk driver (no
// sound card), it logs the audio start-up, mixes into the driver's file and
// quits cleanly; with -noaudio it opens no output at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/spawn_output.h"
#include "tests/support/tavrin_harness.h"

namespace {

// One run's result: status stays -1 unless the child was both spawned and reaped, so a failed
// start can't be taken for exit code 0, and output holds the text read from its pipe, which the
// expectations print when they fail.
struct Outcome {
    int status = -1;
    std::string output;
};

Outcome Tavrin(bool noAudio) {
    const std::string program = std::string(KV_BINARY_DIR) + "/app/tavrin";
    const std::string game = apptest::TavrinGameFile();
    // timeout ends the program after 60 seconds and kills it 5 seconds later if it is still there,
    // so a hang becomes a nonzero status instead of a stuck test.
    const char* with[] = {
        "timeout",     "-k", "5",    "60", program.c_str(), "-headless", "-game", game.c_str(), "--kv-virtual-clock",
        "--kv-frames", "60", nullptr};
    const char* without[] = {"timeout",     "-k",       "5",     "60",         program.c_str(),
                             "-headless",   "-noaudio", "-game", game.c_str(), "--kv-virtual-clock",
                             "--kv-frames", "60",       nullptr};
    Outcome r;
    pid_t pid = 0;
    FILE* out = kvtest::SpawnWithOutput(noAudio ? without : with, &pid);
    if (out == nullptr) return r;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) r.output += line;
    std::fclose(out);
    int status = 0;
    // Death by a signal is folded into the same number: exit code 3 stays 3, signal 11 becomes
    // 139.
    if (waitpid(pid, &status, 0) == pid) r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

class TavrinAudio : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
        // A file left by an earlier run would be counted by DiskBytes and spoil both tests.
        std::remove(disk.c_str());
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        std::remove(disk.c_str());
    }
    // -1 means no file at all, 0 a file that was opened but got no samples.
    long DiskBytes() const {
        struct stat st {};
        return stat(disk.c_str(), &st) == 0 ? long(st.st_size) : -1;
    }
    // One file a test: the cases may run at the same time.
    const std::string disk = std::string(KV_BINARY_DIR) + "/tests/tavrin_audio_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
};

TEST_F(TavrinAudio, RunsAndQuitsWithSoundOnTheDiskDriver) {
    const Outcome r = Tavrin(false);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Audio_Init()\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Prevented call into an uninitialised vxal"), std::string::npos) << r.output;
    EXPECT_GT(DiskBytes(), 0) << "the mixer wrote blocks to the driver";
}

TEST_F(TavrinAudio, RunsAndQuitsWithNoAudio) {
    const Outcome r = Tavrin(true);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("vxal"), std::string::npos) << r.output;
    EXPECT_EQ(DiskBytes(), -1) << "no output device was opened";
}

}  // namespace
