// The main window's pieces that need no X server: the size fitting, the
// centring on a display with an origin, the visible parts of displays, the
// title's quote stripping and cuts, the position variables, the notify
// pipe, folder removal; and the headless answers (no window, SDL's dummy
// video: no displays) of what start-up installs.
#include "platform/main_window.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/monitors.h"
#include "platform/platform.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/os_functions.h"
#include "runtime/run/command_line.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/startup.h"
#include "runtime/stdlib/window_functions.h"

namespace kp = kvplatform;

namespace {

// Holds the helpers to fixed answers, with tables of inputs for sizes, titles and numbers, and
// real descriptors and folders for the pipe and the deletion. The environment, the displayed
// names, the pointer position and the headless switch belong to the whole process, so a test first
// sets those it depends on. The last test installs the platform hooks before calling through them,
// asks about displays with SDL's video up and then down, and finally asks the window functions
// with no window made.
TEST(MainWindow, FitContentSizeKeepsProportionsWhenItShrinks) {
    struct Case {
        int w, h, usableW, usableH, wantW, wantH;
    } cases[] = {
        {800, 600, 1920, 1050, 800, 600},    // fits: unchanged
        {2000, 1000, 1000, 900, 1000, 500},  // too wide
        {800, 1200, 1000, 600, 400, 600},    // too tall
        {4000, 4000, 1000, 500, 500, 500},   // both
        {1024, 768, 1024, 768, 1024, 768},   // exactly
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        // One factor serves both sides, the smaller of the two ratios: 2000 x 1000 in 1000 x 900
        // gives 0.5 and 0.9, so both sides are halved to 1000 x 500. A size that fits is not
        // enlarged.
        kp::FitContentSize(c.w, c.h, c.usableW, c.usableH, &w, &h);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h;
    }
}

TEST(MainWindow, CentresOnItsOwnDisplayOfTheDesktop) {
    // The second display of two side by side, and one above the first.
    const SDL_Point right = kp::CenteredOrigin(SDL_Rect{1920, 0, 1280, 1024}, 800, 600);
    EXPECT_EQ(right.x, 1920 + 240);
    EXPECT_EQ(right.y, 212);
    const SDL_Point above = kp::CenteredOrigin(SDL_Rect{0, -900, 1440, 900}, 801, 601);
    // Odd leftovers lose their half before the origin is added: (1440 - 801) / 2 gives 319, and
    // (900 - 601) / 2 gives 149, so y is -751. Halving after adding would round a negative origin
    // the other way, to -750.
    EXPECT_EQ(above.x, 319);
    EXPECT_EQ(above.y, -900 + 149);
}

TEST(MainWindow, VisibleRectsOfTwoDisplaysSideBySide) {
    const std::vector<SDL_Rect> displays = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    auto rects = kp::VisibleRects(displays, 100, 100, 500, 400);
    ASSERT_EQ(rects.size(), 2u);
    // Eight numbers: the visible part's left, top, right and bottom, then the display's own four
    // edges. The arguments are edges as well, so 500 and 400 are not a size.
    EXPECT_EQ(rects[0], (kp::DisplayRect{100, 100, 500, 400, 0, 0, 1920, 1080}));
    // A display the area does not reach keeps its entry, with four zeros for the part, so the
    // index in the result still tells which display it is.
    EXPECT_EQ(rects[1], (kp::DisplayRect{0, 0, 0, 0, 1920, 0, 3200, 1024}));
    // Across the border: both displays see their part.
    rects = kp::VisibleRects(displays, 1800, 50, 2000, 60);
    EXPECT_EQ(rects[0], (kp::DisplayRect{1800, 50, 1920, 60, 0, 0, 1920, 1080}));
    EXPECT_EQ(rects[1], (kp::DisplayRect{1920, 50, 2000, 60, 1920, 0, 3200, 1024}));
    // A NaN bound keeps the display's own edge; touching edges do not overlap.
    const double nan = std::nan("");
    rects = kp::VisibleRects(displays, nan, nan, nan, 10);
    EXPECT_EQ(rects[1], (kp::DisplayRect{1920, 0, 3200, 10, 1920, 0, 3200, 1024}));
    rects = kp::VisibleRects(displays, 1920, 0, 1930, 10);
    // Right edges are exclusive: the first display ends at 1920, where the area begins, so its
    // part is zeroed.
    EXPECT_EQ(rects[0][2], 0);
    EXPECT_TRUE(kp::VisibleRects({}, 0, 0, 1, 1).empty());
}

TEST(MainWindow, TitlesLoseEnclosingQuotesAndAreCutAtCharacters) {
    char out[520];
    const std::pair<std::string, std::string> cases[] = {
        {"\"Tavrin\"", "Tavrin"},
        {"Tavrin", "Tavrin"},
        {"\"Tavrin", "Tavri"},               // the last character goes whatever it is
        {"\"Planner \xC3\xA9", "Planner "},  // ... a whole character
        {"\"", ""},
        {"\"\"", ""},
        {"", ""},
        {"Say \"hi\"", "Say \"hi\""},  // quotes inside stay
    };
    for (const auto& [source, want] : cases) {
        // The leading quote alone decides: it goes, and the last character goes with it. The
        // source of a single quote checks that the same character is not removed twice.
        kp::RemoveBeginingAndEndQuotes(source.c_str(), out, sizeof out);
        EXPECT_EQ(std::string(out), want) << source;
    }
    // 518 ASCII bytes then a two-byte character: 520 bytes do not fit in 519.
    std::string longName(518, 'x');
    longName += "\xC3\xA9tail";
    // The buffer leaves 519 bytes beside the terminating zero. Filling the last one would keep the
    // first half of the two-byte character, so the text ends at 518.
    kp::RemoveBeginingAndEndQuotes(longName.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(518, 'x'));
    kp::PropagateGameName(longName.c_str());
    EXPECT_EQ(kp::DisplayedGameName(), std::string(518, 'x'));
    std::string exact(519, 'y');
    kp::PropagateGameName(exact.c_str());
    EXPECT_EQ(kp::DisplayedGameName(), exact);
    // A small buffer cuts at a character too.
    char small[4];
    kp::RemoveBeginingAndEndQuotes("ab\xE2\x82\xAC", small, sizeof small);
    EXPECT_STREQ(small, "ab");
    kp::PropagateGameName("\"My Plan\"");
    EXPECT_EQ(kp::DisplayedGameName(), "My Plan");
    kp::PropagateGameName(nullptr);
    EXPECT_FALSE(kp::DisplayedGameName().empty()) << "the program's name";
    kp::PropagateCopyright("\"(c) 2026\"");
    EXPECT_EQ(kp::DisplayedCopyright(), "(c) 2026");
    kp::PropagateCopyright(nullptr);
    EXPECT_EQ(kp::DisplayedCopyright(), "");
}

TEST(MainWindow, PositionVariablesAreWholeDecimals) {
    const std::pair<const char*, bool> cases[] = {
        {"120", true},  {"-40", true},   {"+7", true},           {"0", true},
        {"", false},    {"-", false},    {"12px", false},        {" 12", false},
        {"1.5", false}, {"0x10", false}, {"99999999999", false},
    };
    for (auto [text, ok] : cases) {
        // A marker that must survive a refusal, so a caller's own default stays when the text is
        // not a number.
        int value = 12345;
        EXPECT_EQ(kp::ParseWholeDecimal(text, &value), ok) << text;
        if (!ok) {
            EXPECT_EQ(value, 12345) << text;
        }
    }
    int value = 0;
    // The lowest int has no positive counterpart, so digits gathered as a positive int and negated
    // afterwards would overflow here.
    ASSERT_TRUE(kp::ParseWholeDecimal("-2147483648", &value));
    EXPECT_EQ(value, -2147483647 - 1);
    EXPECT_FALSE(kp::ParseWholeDecimal(nullptr, &value));
}

constexpr const char* kPipeVariable = "KELVANE_EXEC_NOTIFY_PIPE";

TEST(MainWindow, NotifyPipeGetsOneByteAndIsClosed) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    setenv(kPipeVariable, std::to_string(fds[1]).c_str(), 1);
    EXPECT_TRUE(kp::NotifyExecPipe());
    // The variable goes with the descriptor, as the number may be given to another file after the
    // close.
    EXPECT_EQ(std::getenv(kPipeVariable), nullptr);
    EXPECT_EQ(fcntl(fds[1], F_GETFD), -1) << "the writing end is closed";
    unsigned char bytes[4] = {};
    EXPECT_EQ(read(fds[0], bytes, sizeof bytes), 1) << "one byte, then end of file";
    EXPECT_EQ(bytes[0], 1);
    // End of file comes when no writing end is left open, in this process either; a leaked one
    // would make this read wait for ever.
    EXPECT_EQ(read(fds[0], bytes, sizeof bytes), 0);
    close(fds[0]);
    EXPECT_FALSE(kp::NotifyExecPipe()) << "the variable is gone";
}

TEST(MainWindow, NotifyPipeLeavesAnythingButAnOpenPipeAlone) {
    const std::filesystem::path file =
        std::filesystem::path(testing::TempDir()) / ("kv_notify_pipe_test_" + std::to_string(getpid()));
    const int fileFd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    // Above the three standard descriptors, so the file is refused for being a file and not for
    // its low number.
    ASSERT_GE(fileFd, 3);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string cases[] = {
        "2",  // standard error
        "0",  // standard input
        "abc",
        std::to_string(fds[1]) + "x",  // not a whole number
        std::to_string(fileFd),        // a file
        std::to_string(fds[0]),        // the reading end
        "1000",                        // not open
        "-5",
    };
    for (const std::string& text : cases) {
        setenv(kPipeVariable, text.c_str(), 1);
        EXPECT_FALSE(kp::NotifyExecPipe()) << text;
        EXPECT_EQ(std::getenv(kPipeVariable), nullptr) << text;
    }
    struct stat info {};
    ASSERT_EQ(fstat(fileFd, &info), 0) << "the file stays open";
    EXPECT_EQ(info.st_size, 0) << "and unwritten";
    // Zero is the flag word of an open descriptor without close-on-exec; a closed one would give
    // -1.
    EXPECT_EQ(fcntl(fds[0], F_GETFD), 0) << "the reading end stays open";
    close(fileFd);
    std::filesystem::remove(file);
    // A pipe whose reader has gone: no SIGPIPE ends the process.
    close(fds[0]);
    setenv(kPipeVariable, std::to_string(fds[1]).c_str(), 1);
    EXPECT_FALSE(kp::NotifyExecPipe());
    EXPECT_EQ(fcntl(fds[1], F_GETFD), -1);
    sigset_t pending;
    sigpending(&pending);
    // A signal that was blocked during the write and left pending would strike once unblocked.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE left pending";
}

TEST(MainWindow, DeletesFoldersWithTheirContentsButNotWhatLinksName) {
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) / ("kv_delete_dir_test_" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "victim/sub");
    std::filesystem::create_directories(root / "kept");
    std::ofstream(root / "victim/sub/a.txt") << "a";
    std::ofstream(root / "kept/b.txt") << "b";
    // The link lies inside the folder to delete and points to its neighbour; a removal that
    // followed it would take b.txt along.
    std::filesystem::create_directory_symlink(root / "kept", root / "victim/link");
    kp::iDeleteDirectory((root / "victim").c_str());
    EXPECT_FALSE(std::filesystem::exists(root / "victim"));
    EXPECT_TRUE(std::filesystem::exists(root / "kept/b.txt"));
    // Nothing is expected but a return, both for a path that does not exist and for null.
    kp::iDeleteDirectory((root / "missing").c_str());
    kp::iDeleteDirectory(nullptr);
    std::filesystem::remove_all(root);
}

TEST(MainWindow, HeadlessAnswersOfTheInstalledHooks) {
    kp::InstallPlatformServices();
    ASSERT_NE(g_pCreateDesktopWindow, nullptr);
    ASSERT_NE(g_WindowServices.windowHandle, nullptr);
    ASSERT_NE(g_OsServices.hasFocus, nullptr);
    ASSERT_NE(g_BuiltinPlatformHooks.displayWidth, nullptr);
    ASSERT_NE(g_BuiltinPlatformHooks.displayHeight, nullptr);
    ASSERT_NE(g_InputStepServices.windowSize, nullptr);
    ASSERT_NE(g_InputStepServices.windowMouseSet, nullptr);

    // SDL's dummy video, as -headless runs: no displays, no window.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_EQ(kp::GetMonitorInfo(), "0");
    EXPECT_EQ(g_BuiltinPlatformHooks.displayWidth(), 0);
    EXPECT_EQ(g_BuiltinPlatformHooks.displayHeight(), 0);
    EXPECT_TRUE(kp::Display_Get_Visible_Rects(0, 0, 10, 10).empty());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(kp::GetMonitorInfo(), "0") << "no video at all";

    EXPECT_EQ(g_WindowServices.windowHandle(), nullptr);
    EXPECT_FALSE(g_OsServices.hasFocus());
    int w = -1, h = -1;
    g_InputStepServices.windowSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    g_MouseX = 5;
    g_InputStepServices.windowMouseSet(50, 50);
    EXPECT_EQ(g_MouseX, 5) << "no window: the pointer stays";
    EXPECT_EQ(kp::GetWindowX(), 0);
    EXPECT_EQ(kp::GetWindowY(), 0);
    EXPECT_FALSE(kp::MainWindow_IsFullScreen());

    // Phase one's window without a window: the sizes are kept, the notify
    // pipe still answered.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    setenv(kPipeVariable, std::to_string(fds[1]).c_str(), 1);
    // Held for the one call and put back at once, as the switch is global and would follow into
    // other tests.
    g_fHeadless = true;
    g_pCreateDesktopWindow(640, 360);
    g_fHeadless = false;
    EXPECT_EQ(kp::MainWindow_Sdl(), nullptr);
    EXPECT_EQ(kp::g_WindowWidth, 640);
    EXPECT_EQ(kp::wind_regionheight, 360);
    unsigned char byte = 0;
    EXPECT_EQ(read(fds[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1);
    close(fds[0]);
}

}  // namespace
