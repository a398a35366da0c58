// The program itself in an X server of its own: the splash it shows, how a
// run ends (SIGTERM, the window closed) and a start without its data file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dev_panels.h"
#include "tests/support/python_oracle.h"
#include "tests/support/spawn_output.h"
#include "tests/support/tavrin_xvfb.h"
#include "tests/support/x_close_window.h"
#include "tests/support/xvfb_program.h"

using apptest::CloseWindow;
using apptest::FindWindow;
using apptest::WindowInfo;
using apptest::XvfbProgram;

namespace {

const std::string kBin = KV_BINARY_DIR;
const std::string kTavrin = kBin + "/app/tavrin";
// The platform's host without code of its own (tests/support/plain_host_main.cpp):
// Tavrin runs only its own game, so data files of a test's own run here.
const std::string kHost = kBin + "/tests/kv_plain_host";

// A data file of one empty room of w x h.
std::string WriteRoomGame(int w, int h) {
    const std::string size = "\"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h);
    return apptest::WriteDataFile(R"({"header": {"name": "Square", "display_name": "Square", )" + size +
                                      R"(, "speed": 60}, "code_names": [], "rooms": [{"name": "rm", )" + size +
                                      R"(, "speed": 60, "layers": [{"name": "Instances", "type": "instances"}]}]})",
                                  "game");
}

// Compares a root screenshot with the frame the splash placement gives: the
// splash centred in the window with its proportions kept, whole pixels,
// black elsewhere (window bars and the root alike). GL may round the
// picture's place a pixel either way and filters the scaling a little
// differently from Pillow: the best of the places one pixel off is taken,
// pixels within 2 of the picture's edges are left out, and small
// differences allowed. Prints "<share of pixels off by more than 40> <mean
// difference> <lit pixels expected>".
const char* const kSplashFrame = R"(
import sys
from PIL import Image, ImageChops, ImageDraw
shot = Image.open(sys.argv[1]).convert('RGB')
splash = Image.open(sys.argv[2]).convert('RGB')
x, y, w, h = map(int, sys.argv[3:7])
sw, sh = splash.size
if sw * h > w * sh:
    y0 = int((h - int(w / (sw / sh))) * 0.5)
    l, t, r, b = 0, y0, w, h - y0
elif sw * h < w * sh:
    x0 = int((w - int(h * (sw / sh))) * 0.5)
    l, t, r, b = x0, 0, w - x0, h
else:
    l, t, r, b = 0, 0, w, h
picture = splash.resize((r - l, b - t), Image.BILINEAR)
total = shot.size[0] * shot.size[1]
best = None
for dx in (-1, 0, 1):
    for dy in (-1, 0, 1):
        expected = Image.new('RGB', shot.size)
        expected.paste(picture, (x + l + dx, y + t + dy))
        red, green, blue = ImageChops.difference(shot, expected).split()
        diff = ImageChops.lighter(ImageChops.lighter(red, green), blue)
        ImageDraw.Draw(diff).rectangle([x + l - 2, y + t - 2, x + r + 1, y + b + 1], outline=0, width=4)
        hist = diff.histogram()
        found = (sum(hist[41:]) / total, sum(i * n for i, n in enumerate(hist)) / total)
        best = found if best is None or found < best else best
lit = sum(expected.convert('L').histogram()[16:])
print(best[0], best[1], lit)
)";

struct FrameMatch {
    double off = 1, mean = 255;
    long lit = 0;
    bool Good() const { return off < 0.002 && mean < 2.0 && lit > 0; }
};

FrameMatch CompareSplash(const std::string& shot, const std::string& splash, const WindowInfo& w) {
    FrameMatch m;
    const std::string out = kvtest::Python(
        kSplashFrame, "",
        {shot, splash, std::to_string(w.x), std::to_string(w.y), std::to_string(w.width), std::to_string(w.height)});
    std::istringstream(out) >> m.off >> m.mean >> m.lit;
    return m;
}

// The first frame, held: the splash over Tavrin's own window and over a
// square one (bars beside or above and below, whatever the picture's shape).
struct SplashCase {
    const char* name;
    int side;  // 0: Tavrin's own game; else a square room of this side
};
void PrintTo(const SplashCase& c, std::ostream* out) { *out << c.name; }

class TavrinSplash : public ::testing::TestWithParam<SplashCase> {};

TEST_P(TavrinSplash, HeldFirstFrameIsTheSplashCentredOnBlack) {
    const std::string splash = kBin + "/app/splash.png";
    ASSERT_EQ(access(splash.c_str(), R_OK), 0) << splash;
    std::vector<std::string> argv = {GetParam().side > 0 ? kHost : kTavrin, "-runTest", "--kv-hold", "0"};
    if (GetParam().side > 0) {
        argv.push_back("-game");
        argv.push_back(WriteRoomGame(GetParam().side, GetParam().side));
    }
    XvfbProgram program;
    ASSERT_TRUE(program.Start(argv)) << program.Output();
    ASSERT_TRUE(program.WaitForLine("kv-hold frame 0")) << program.Output();
    EXPECT_EQ(program.CountLines("kv-hold frame 0"), 1);
    const std::optional<WindowInfo> window = FindWindow(program);
    ASSERT_TRUE(window) << program.Output();
    // The presented frame reaches the screen in its own time: compare again
    // until it matches or the limit passes.
    const std::string shot = apptest::TempPath("splash") + ".png";
    FrameMatch match;
    const auto deadline = apptest::Clock::now() + apptest::Seconds(30);
    while (!match.Good() && apptest::Clock::now() < deadline) {
        const apptest::CommandResult taken = program.X("import -window root " + apptest::ShellQuote(shot));
        ASSERT_EQ(taken.status, 0) << taken.out;
        match = CompareSplash(shot, splash, *window);
    }
    EXPECT_TRUE(match.Good()) << "share off " << match.off << ", mean difference " << match.mean << ", lit "
                              << match.lit << "; window " << window->width << "x" << window->height << " at "
                              << window->x << "," << window->y << "; screenshot kept at " << shot;
    if (match.Good()) std::remove(shot.c_str());
    // Held, it still ends cleanly.
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitExit(), std::optional<int>(0)) << program.Output();
}

INSTANTIATE_TEST_SUITE_P(Games, TavrinSplash, ::testing::Values(SplashCase{"Tavrin", 0}, SplashCase{"Square", 500}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run held while frames run ends with status 0, shutting the runtime
// down, when it gets SIGTERM or its window is closed.
enum class Ending { Sigterm, WindowClosed };
void PrintTo(Ending e, std::ostream* out) { *out << (e == Ending::Sigterm ? "SIGTERM" : "window closed"); }

class TavrinEnd : public ::testing::TestWithParam<Ending> {};

TEST_P(TavrinEnd, HeldRunEndsCleanly) {
    XvfbProgram program;
    ASSERT_TRUE(program.Start({kTavrin, "-runTest", "--kv-hold", "3"})) << program.Output();
    ASSERT_TRUE(program.WaitForLine("kv-hold frame 3")) << program.Output();
    if (GetParam() == Ending::Sigterm) {
        ASSERT_TRUE(program.Signal(SIGTERM));
    } else {
        const std::optional<WindowInfo> window = FindWindow(program);
        ASSERT_TRUE(window) << program.Output();
        ASSERT_TRUE(CloseWindow(program, *window));
    }
    EXPECT_EQ(program.WaitExit(), std::optional<int>(0)) << program.Output();
    EXPECT_EQ(program.CountLines("kv-hold frame 3"), 1) << program.Output();
}

INSTANTIATE_TEST_SUITE_P(Endings, TavrinEnd, ::testing::Values(Ending::Sigterm, Ending::WindowClosed),
                         [](const auto& info) {
                             return std::string(info.param == Ending::Sigterm ? "Sigterm" : "WindowClosed");
                         });

// Without its data file the program looks for a development host: the
// defaults are stored, the download panel and the host settings panel are
// drawn in its window, the download is tried again and again, and the
// panel's Exit ends the run: the file named by -game is missing, or no -game
// and none beside the program (a link to it in a folder of its own).
class TavrinWithoutGame : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override {
        if (!m_folder.empty()) {
            std::remove((m_folder + "/tavrin").c_str());
            rmdir(m_folder.c_str());
        }
        if (!m_root.empty()) (void)std::system(("rm -rf '" + m_root + "'").c_str());
    }
    std::string m_folder;  // of the link, when made
    std::string m_root;    // the save area and settings folder
};

// The RGB of window pixel (x, y) of a root screenshot, "RRGGBB".
std::string WindowPixel(const std::string& shot, const WindowInfo& w, int x, int y) {
    const std::string out = kvtest::Python(
        "import sys\nfrom PIL import Image\n"
        "p = Image.open(sys.argv[1]).convert('RGB').getpixel((int(sys.argv[2]), int(sys.argv[3])))\n"
        "print('%02X%02X%02X' % p)\n",
        "", {shot, std::to_string(w.x + x), std::to_string(w.y + y)});
    return out.substr(0, out.find('\n'));
}

// The settings file the program wrote under `config` ("" none).
std::string SettingsText(const std::string& config) {
    return kvtest::Python("import glob, sys\nfor p in glob.glob(sys.argv[1] + '/*/settings'):\n"
                          "    sys.stdout.write(open(p).read())\n",
                          "", {config});
}

// Waits until window pixel (x, y) reads `rgb`; the last screenshot's value.
std::string AwaitPixel(XvfbProgram& program, const WindowInfo& w, int x, int y, const std::string& rgb,
                       const std::string& shot) {
    std::string seen;
    for (const auto until = apptest::Clock::now() + apptest::Seconds(30); apptest::Clock::now() < until;) {
        if (program.X("import -window root " + apptest::ShellQuote(shot)).status != 0) continue;
        seen = WindowPixel(shot, w, x, y);
        if (seen == rgb) break;
    }
    return seen;
}

bool ClickAt(XvfbProgram& program, const WindowInfo& w, const kvplatform::MessageRect& r) {
    return program
               .X("xdotool mousemove --window " + w.id + " " + std::to_string(r.x + r.width / 2) + " " +
                  std::to_string(r.y + r.height / 2) + " click 1")
               .status == 0;
}

TEST_P(TavrinWithoutGame, ShowsTheDownloadPanelsAndItsExitEndsTheRun) {
    char tmpl[] = "/tmp/kvnogameXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    std::vector<std::string> argv = {kTavrin, "-game", apptest::TempPath("missing") + ".ios"};
    if (!GetParam()) {
        // Beside the build's own program (one file system, so a hard link).
        const std::string folder = kBin + "/app_without_game_" + std::to_string(getpid());
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
        m_folder = folder;
        ASSERT_EQ(link(kTavrin.c_str(), (folder + "/tavrin").c_str()), 0) << folder;
        argv = {folder + "/tavrin"};
    }
    setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    setenv("KELVANE_SAVE_DIR", (m_root + "/save/").c_str(), 1);
    XvfbProgram program;
    const bool started = program.Start(argv);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("KELVANE_SAVE_DIR");
    ASSERT_TRUE(started) << program.Output();
    // Nothing listens on the default port: tried, and tried again.
    ASSERT_TRUE(program.WaitForLine("Download Error : ")) << program.Output();
    ASSERT_TRUE(program.WaitForLine("Download Error : ")) << program.Output();
    const std::string settings = SettingsText(m_root + "/config");
    EXPECT_NE(settings.find("host_ip_address_preference=127.0.0.1\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("host_port_preference=51268"), std::string::npos) << settings;

    const std::optional<WindowInfo> window = FindWindow(program);
    ASSERT_TRUE(window) << program.Output();
    const kvplatform::DevPanelsLayout l = kvplatform::DevPanels_Layout(window->width, window->height);
    const std::string shot = apptest::TempPath("no_game_panels") + ".png";
    // The download panel over the dark background, the settings panel below
    // it with its host field and OK button.
    EXPECT_EQ(AwaitPixel(program, *window, l.ok.x + 3, l.ok.y + 3, "F0F0F0", shot), "F0F0F0") << shot;
    EXPECT_EQ(WindowPixel(shot, *window, 3, 3), "303030");
    EXPECT_EQ(WindowPixel(shot, *window, l.download.x + 5, l.download.y + 5), "D8D8D8");
    EXPECT_EQ(WindowPixel(shot, *window, l.host.x + l.host.width - 5, l.host.y + 5), "FFFFFF");
    EXPECT_EQ(WindowPixel(shot, *window, l.exit.x + 3, l.exit.y + 3), "F0F0F0");
    // (xdotool's own status may tell of the window gone under it)
    ClickAt(program, *window, l.exit);
    EXPECT_EQ(program.WaitExit(), std::optional<int>(0)) << program.Output();
    std::remove(shot.c_str());
}

// The host settings typed into the panel: a host on another machine is
// refused and the panel says why; this machine's host serving a package is
// fetched and the package's game runs.
TEST(TavrinWithoutGameHost, TheHostTypedIsCheckedAndItsPackageRuns) {
    apptest::TavrinXvfb tavrin;
    apptest::TavrinXvfbOptions options;
    options.arguments = {"-game", apptest::TempPath("absent") + ".ios"};
    ASSERT_TRUE(tavrin.Start(options)) << tavrin.Output();
    ASSERT_TRUE(tavrin.WaitForLine("Download Error : ")) << tavrin.Output();
    const std::optional<WindowInfo> window = tavrin.Window();
    ASSERT_TRUE(window) << tavrin.Output();
    const kvplatform::DevPanelsLayout l = kvplatform::DevPanels_Layout(window->width, window->height);
    const std::string shot = apptest::TempPath("host_typed") + ".png";
    ASSERT_EQ(AwaitPixel(tavrin, *window, l.ok.x + 3, l.ok.y + 3, "F0F0F0", shot), "F0F0F0") << shot;

    // The host field holds the stored 127.0.0.1.
    const auto replace = [&](const kvplatform::MessageRect& field, const std::string& text) {
        ASSERT_TRUE(ClickAt(tavrin, *window, field));
        ASSERT_EQ(tavrin.X("xdotool key --window " + window->id + " --repeat 12 BackSpace").status, 0);
        ASSERT_EQ(tavrin.X("xdotool type --window " + window->id + " " + apptest::ShellQuote(text)).status, 0);
    };
    ASSERT_NO_FATAL_FAILURE(replace(l.host, "192.0.2.1"));
    ASSERT_TRUE(ClickAt(tavrin, *window, l.ok));
    ASSERT_TRUE(tavrin.WaitForLine("Warning: the development host 192.0.2.1 is not on this machine")) << tavrin.Output();
    // The settings panel shown again.
    ASSERT_EQ(AwaitPixel(tavrin, *window, l.settings.x + 3, l.settings.y + 3, "D8D8D8", shot), "D8D8D8") << shot;

    // A package of the program's own game on this machine.
    const std::string served = tavrin.Root() + "/served";
    ASSERT_EQ(mkdir(served.c_str(), 0700), 0);
    ASSERT_EQ(kvtest::Python("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1] + '/GameAssetsMac.zip', 'w')\n"
                             "z.write(sys.argv[2], 'assets/game.ios')\nz.close()\nprint('ok')\n",
                             "", {served, kBin + "/app/game.ios"}),
              "ok");
    const char* serve[] = {"python3", "-c",
                           "import functools, http.server, sys\n"
                           "class Quiet(http.server.SimpleHTTPRequestHandler):\n"
                           "    def log_message(self, *args): pass\n"
                           "h = functools.partial(Quiet, directory=sys.argv[1])\n"
                           "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), h)\n"
                           "print(s.server_address[1], flush=True)\ns.serve_forever()\n",
                           served.c_str(), nullptr};
    pid_t server = 0;
    FILE* out = kvtest::SpawnWithOutput(serve, &server);
    ASSERT_NE(out, nullptr);
    char line[32] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    std::fclose(out);
    struct Reap {
        pid_t pid;
        ~Reap() {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } reap{server};
    ASSERT_TRUE(read);
    const std::string port = std::to_string(std::atoi(line));
    ASSERT_NO_FATAL_FAILURE(replace(l.host, "127.0.0.1"));
    ASSERT_NO_FATAL_FAILURE(replace(l.port, port));
    ASSERT_TRUE(ClickAt(tavrin, *window, l.ok));
    ASSERT_TRUE(tavrin.WaitForLine("Downloaded: Expanding...")) << tavrin.Output();
    ASSERT_TRUE(tavrin.WaitForLine("Entering main loop.")) << tavrin.Output();
    EXPECT_NE(tavrin.Output().find("127.0.0.1 port " + port), std::string::npos) << tavrin.Output();
    std::remove(shot.c_str());
}

INSTANTIATE_TEST_SUITE_P(Starts, TavrinWithoutGame, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "NamedFileMissing" : "NoneBeside"); });

}  // namespace
