// The clipboard built-ins against the desktop's clipboard: a virtual X
// server of the test's own, SDL's X11 video, and xclip on the other side in
// both directions (xclip's requests are answered while SDL's events pump).
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/stdlib/window_functions.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/xvfb_display.h"

namespace {

struct ChildRun {
    int status = -1;
    std::string out;
};

// Runs argv with `input` on its standard input, pumping SDL's events until it
// ends (10 s at most).
ChildRun RunPumping(std::vector<const char*> argv, const std::string& input) {
    ChildRun run;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (failed == 0 && !input.empty()) {
        EXPECT_EQ(write(in[1], input.data(), input.size()), ssize_t(input.size()));
    }
    close(in[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool ended = failed != 0;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        SDL_PumpEvents();
        char buf[256];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) run.out.append(buf, size_t(n));
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            SDL_Delay(5);
        }
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) run.out.append(buf, size_t(n));
    close(out[0]);
    return run;
}

TEST(ClipboardXclip, RoundTripsWithTheDesktop) {
    kvtest::XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const SVXWindowServices saved = g_WindowServices;
    kvplatform::InstallPlatformServices();

    using kvtest::OwnedValue;
    const std::string ours = "Grüße from the planner ✓";
    OwnedValue text(ours), result;
    F_ClipboardSetText(result.v, nullptr, nullptr, 1, &text.v);
    const ChildRun read = RunPumping({"xclip", "-o", "-selection", "clipboard"}, "");
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.out, ours);

    // xclip takes the clipboard (and serves it from its background child).
    const std::string theirs = "from xclip: naïve café";
    EXPECT_EQ(RunPumping({"xclip", "-i", "-selection", "clipboard"}, theirs).status, 0);
    // Its background child takes the selection a moment later.
    for (int i = 0; i < 100 && RunPumping({"xclip", "-o", "-selection", "clipboard"}, "").out != theirs; ++i)
        SDL_Delay(20);
    OwnedValue has, got;
    F_ClipboardHasText(has.v, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(has.Num(), 1);
    F_ClipboardGetText(got.v, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(got.Text(), theirs);

    g_WindowServices = saved;
    SDL_Quit();
    display.Stop();  // its clients, xclip's server child among them, end with it
}

}  // namespace
