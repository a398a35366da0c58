// How the program itself ends on errors, on kvpack data files with bytecode:
// a script error gives the error report naming its event and object, the
// error window and exit status 1; bad game data gives "Failed to load the
// game" and exit status 1; no exception reaches the top (no abort). Also the
// window's title and the save area the program names for the game.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/kvpack_test_support.h"
#include "tests/support/local_http_server.h"
#include "tests/support/xvfb_program.h"

namespace {

// The platform's host without code of its own (tests/support/plain_host_main.cpp):
// Tavrin runs only its own game, so data files of a test's own run here.
const std::string kHost = std::string(KV_BINARY_DIR) + "/tests/kv_plain_host";

// Writes a kvasm listing beside the test's files; returns its path.
std::string WriteListing(const std::string& stem, const std::string& text) {
    const std::string path = apptest::TempPath(stem) + ".kvasm";
    std::ofstream(path) << text;
    return path;
}

// A bytecode game of one room holding one instance of ob_a, whose events
// are `events` (manifest event records) coded in `listing`.
std::string ErrorGame(const std::string& stem, const std::string& listing, const std::string& events) {
    return apptest::WriteDataFile(R"({"header": {"version": 17, "name": "Errors", "display_name": "Errors",
  "width": 64, "height": 48, "speed": 60},
  "bytecode": {"listings": [")" + WriteListing(stem, listing) + R"("]},
  "objects": [{"name": "ob_a", "visible": true, "events": )" + events + R"(}],
  "rooms": [{"name": "rm_a", "width": 64, "height": 48, "speed": 60, "instances": [{"id": 100001, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}]})",
                                  stem);
}

// The program run without an X server (SDL's dummy video: no GL, no error
// window) and without a sound card (SDL's dummy audio: no fallback
// warnings), its standard output and error and its exit status.
apptest::CommandResult RunHeadless(const std::string& game, int frames = 4, const std::string& more = "") {
    const std::string folder = apptest::TempPath("home");
    mkdir(folder.c_str(), 0755);
    return apptest::RunCommand("env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME=" + apptest::ShellQuote(folder + "/data") +
                               " XDG_CONFIG_HOME=" + apptest::ShellQuote(folder + "/config") + " " + kHost + " " + more +
                               " -game " + apptest::ShellQuote(game) + " --kv-virtual-clock --kv-frames " +
                               std::to_string(frames));
}

void ExpectNoAbort(const apptest::CommandResult& r) {
    EXPECT_EQ(r.out.find("terminate called"), std::string::npos) << r.out;
}

TEST(TavrinErrorReport, AScriptErrorNamesItsEventAndObjectAndExitsOne) {
    const std::string game = ErrorGame("create_error", R"(
.entry kvl_Object_ob_a_Create_0
    push.i 5
    push.i 0
    mod.i.i
    popz.i
    exit
)",
                                       R"([{"event": "Create"}])");
    const apptest::CommandResult r = RunHeadless(game);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR in action number 1\r\nof Create Event for object ob_a:\r\nDoMod :: Divide by zero"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("<unknown>"), std::string::npos) << r.out;
    ExpectNoAbort(r);
}

// An extension's start function that is a script which cannot be run is
// reported by its name (a script that runs shows its line and the game goes on).
TEST(TavrinErrorReport, AFailingExtensionStartIsNamed) {
    const std::string listing = WriteListing("ext_start", R"(
.entry kvl_Script_ext_boot
    push.s "ext_boot ran"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    exit
)");
    const std::string game = apptest::WriteDataFile(R"({"header": {"version": 17, "name": "Ext", "speed": 60},
  "bytecode": {"listings": [")" + listing + R"("]},
  "scripts": [{"name": "ext_boot"}],
  "extensions": [{"name": "Boot", "folder": "boot", "version": "1",
    "includes": [{"file": "boot.kvl", "init": "ext_boot", "kind": 2, "functions": []}]}],
  "objects": [{"name": "ob_a"}],
  "rooms": [{"name": "rm_a", "speed": 60, "instances": [{"id": 100001, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}]})",
                                                    "ext_start");
    const apptest::CommandResult r = RunHeadless(game, 2);
    if (r.out.find("ext_boot ran") != std::string::npos) {
        EXPECT_EQ(r.status, 0) << r.out;
    } else {
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("Could not run initialization function ext_boot"), std::string::npos) << r.out;
    }
    ExpectNoAbort(r);
}

// A script error raised while an answer is delivered (an image that
// sprite_add fetched over HTTP and cannot read) gives the report and exit
// status 1. The frames run unpaced, so the run is given enough of them for
// the answer to arrive on a loaded machine: it ends at the error.
TEST(TavrinErrorReport, AnErrorInAsynchronousDeliveryExitsOne) {
    const std::string folder = apptest::TempPath("served");
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/bad.jpg", std::ios::binary) << std::string("\xFF\xD8\xFF\xD9", 4);
    kvtest::LocalHttpServer server;
    ASSERT_TRUE(server.Start({"python3", "-c",
                              "import functools, http.server, sys\n"
                              "h = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
                              "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), h)\n"
                              "print(s.server_address[1], flush=True)\n"
                              "s.serve_forever()\n",
                              folder}));
    const std::string listing = WriteListing("async_error", R"(
.entry kvl_Object_ob_a_Create_0
    push.i 0
    conv.i.v
    push.i 0
    conv.i.v
    push.i 0
    conv.i.v
    push.i 0
    conv.i.v
    push.i 1
    conv.i.v
    push.s ")" + server.Url("http", "127.0.0.1", "/bad.jpg") + R"("
    conv.s.v
    call.i sprite_add 6
    popz.v
    exit
)");
    const std::string game = apptest::WriteDataFile(R"({"header": {"version": 17, "name": "Async", "speed": 60},
  "bytecode": {"listings": [")" + listing + R"("]},
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}]}],
  "rooms": [{"name": "rm_a", "speed": 60, "instances": [{"id": 100001, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}]})",
                                                    "async_error");
    const std::string home = apptest::TempPath("home");
    mkdir(home.c_str(), 0755);
    const apptest::CommandResult r =
        apptest::RunCommand("env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME=" + apptest::ShellQuote(home + "/data") +
                            " XDG_CONFIG_HOME=" + apptest::ShellQuote(home + "/config") + " " + kHost + " -game " +
                            apptest::ShellQuote(game) + " --kv-frames 200000");
    server.Stop();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR in action number 1"), std::string::npos) << r.out;
    ExpectNoAbort(r);
}

// Bad game data, each failing the load: a string table entry past the file's
// end, and files shorter than the container's header.
struct BadData {
    const char* name;
    size_t keep;  // bytes of the written file kept; 0: all, the string table spoilt
};
void PrintTo(const BadData& c, std::ostream* out) { *out << c.name; }

class TavrinBadGameData : public ::testing::TestWithParam<BadData> {};

TEST_P(TavrinBadGameData, FailsTheLoadWithStatusOne) {
    const std::string game = ErrorGame("bad_data", R"(
.entry kvl_Object_ob_a_Create_0
    push.s "text"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    exit
)",
                                       R"([{"event": "Create"}])");
    std::vector<uint8_t> image;
    {
        std::ifstream in(game, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(image.size(), 64u);
    if (GetParam().keep == 0) {
        const uint32_t strings = kvtest::ChunkAt(image, "STRG");
        ASSERT_NE(strings, 0u);
        const uint32_t past = uint32_t(image.size()) + 4096;
        std::memcpy(&image[strings + 4], &past, 4);  // the first entry's offset
    } else {
        image.resize(GetParam().keep == size_t(-1) ? 0 : GetParam().keep);
    }
    std::ofstream(game, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(image.data()),
                                                                  std::streamsize(image.size()));
    const apptest::CommandResult r = RunHeadless(game);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Failed to load the game"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("text\n"), std::string::npos) << "the game did not run: " << r.out;
    ExpectNoAbort(r);
}

INSTANTIATE_TEST_SUITE_P(Files, TavrinBadGameData,
                         ::testing::Values(BadData{"StringPastTheEnd", 0}, BadData{"FourBytes", 4},
                                           BadData{"Empty", size_t(-1)}, BadData{"ContainerHeaderOnly", 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// The save area is the program's own folder under XDG_DATA_HOME.
TEST(TavrinSaveArea, IsTheProgramsFolder) {
    const std::string game = ErrorGame("save_area", R"(
.entry kvl_Object_ob_a_Create_0
    push.s "save area "
    pushbltn game_save_id
    conv.v.s
    add.s.s
    conv.s.v
    call.i show_debug_message 1
    popz.v
    exit
)",
                                       R"([{"event": "Create"}])");
    const apptest::CommandResult r = RunHeadless(game);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("save area " + apptest::TempPath("home") + "/data/tavrin/"), std::string::npos) << r.out;
}

// A follow-on game in the same process (-exit) makes the objects of the
// first again: none of the first game's objects is reused (the sanitizer
// build ends the program on one).
TEST(TavrinFollowOnGame, MakesItsOwnScriptObjects) {
    const std::string listing = WriteListing("follow_on", R"(
.entry kvl_Object_ob_a_Create_0
    push.i 0
    conv.i.v
    call.i sprite_get_nineslice 1
    call.i show_debug_message 1
    popz.v
    exit
)");
    const std::string game = apptest::WriteDataFile(R"({"header": {"version": 17, "name": "Again", "speed": 60},
  "bytecode": {"listings": [")" + listing + R"("]},
  "sprites": [{"name": "spr", "generate": {"width": 8, "height": 8}}],
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}]}],
  "rooms": [{"name": "rm_a", "speed": 60, "instances": [{"id": 100001, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}]})",
                                                    "follow_on");
    const apptest::CommandResult r = RunHeadless(game, 2, "-exit " + apptest::ShellQuote(game));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("heap-use-after-free"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Processing command line"), r.out.rfind("Processing command line"))
        << "the follow-on game ran\n"
        << r.out;
}

// What the program shows of its options: the data file's "@@DrawColour"
// and "@@SleepMargin", and the debug flag of -debug or options.ini, which
// opens the debug overlay and also tells of missing optional files.
struct DebugCase {
    const char* name;
    bool option, ini;
};
void PrintTo(const DebugCase& c, std::ostream* out) { *out << c.name; }

class TavrinOptions : public ::testing::TestWithParam<DebugCase> {};

TEST_P(TavrinOptions, AreApplied) {
    const std::string folder = apptest::TempPath("options");
    mkdir(folder.c_str(), 0755);
    const std::string listing = WriteListing("options", R"(
.entry kvl_Object_ob_a_Create_0
    push.s "overlay "
    call.i is_debug_overlay_open 0
    call.i string 1
    conv.v.s
    add.s.s
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.s "colour "
    call.i draw_get_colour 0
    call.i string 1
    conv.v.s
    add.s.s
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.s "margin "
    call.i display_get_sleep_margin 0
    call.i string 1
    conv.v.s
    add.s.s
    conv.s.v
    call.i show_debug_message 1
    popz.v
    exit
)");
    const std::string game = folder + "/game.ios";
    const std::string written = apptest::WriteDataFile(R"({"header": {"version": 17, "name": "Options", "speed": 60},
  "options": {"constants": {"@@DrawColour": "0x123456", "@@SleepMargin": "7"}},
  "bytecode": {"listings": [")" + listing + R"("]},
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}]}],
  "rooms": [{"name": "rm_a", "speed": 60, "instances": [{"id": 100001, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}]})",
                                                       "options");
    std::rename(written.c_str(), game.c_str());
    std::remove((folder + "/options.ini").c_str());
    if (GetParam().ini) std::ofstream(folder + "/options.ini") << "[Mac]\nDebug=1\n";
    const apptest::CommandResult r = RunHeadless(game, 2, GetParam().option ? "-debug" : "");
    EXPECT_EQ(r.status, 0) << r.out;
    const bool debug = GetParam().option || GetParam().ini;
    EXPECT_NE(r.out.find(std::string("overlay ") + (debug ? "1" : "0") + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("colour " + std::to_string(0x123456) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("margin 7\n"), std::string::npos) << r.out;
    // The built-ins (which look for the gamepad database) are registered
    // once the game's options.ini has been read: its debug flag shows the
    // missing file too.
    EXPECT_EQ(r.out.find("gamecontrollerdb.txt No such file") != std::string::npos, debug)
        << "a missing optional file is told only with -debug\n"
        << r.out;
}

INSTANTIATE_TEST_SUITE_P(Flags, TavrinOptions,
                         ::testing::Values(DebugCase{"Plain", false, false}, DebugCase{"DebugOption", true, false},
                                           DebugCase{"OptionsIniDebug", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Under an X server: an error at the end of a frame (a surface target left
// set) shows the error window, titled as the game, over the game's window;
// once it is closed the program ends with status 1.
TEST(TavrinErrorWindow, AnErrorAtTheFramesEndShowsTheWindowThenExitsOne) {
    const std::string game = ErrorGame("surface_error", R"(
.entry kvl_Object_ob_a_Draw_0
    push.i 16
    conv.i.v
    push.i 16
    conv.i.v
    call.i surface_create 2
    call.i surface_set_target 1
    popz.v
    exit
)",
                                       R"([{"event": "Draw", "subtype": 0}])");
    apptest::XvfbProgram program;
    ASSERT_TRUE(program.Start({kHost, "-game", game})) << program.Output();
    ASSERT_TRUE(program.WaitForLine("Unbalanced surface stack")) << program.Output();
    // The window is modal: the program waits for it.
    EXPECT_EQ(program.WaitExit(apptest::Seconds(2)), std::nullopt) << program.Output();
    std::vector<std::string> ids;
    const auto deadline = apptest::Clock::now() + apptest::kStepLimit;
    while (ids.size() < 2 && apptest::Clock::now() < deadline) {
        const apptest::CommandResult found =
            program.X("xwininfo -root -tree | grep '\"Errors\"' | awk '{print $1}'");
        std::istringstream in(found.out);
        ids.clear();
        for (std::string id; in >> id;) ids.push_back(id);
        if (ids.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_GE(ids.size(), 2u) << "the game's window and the error window, both titled as the game\n"
                              << program.Output();
    for (const std::string& id : ids) program.X("xdotool key --window " + id + " Return");
    EXPECT_EQ(program.WaitExit(), std::optional<int>(1)) << program.Output();
    EXPECT_NE(program.Output().find("Kelvane: "), std::string::npos) << "the window was shown and closed\n"
                                                                     << program.Output();
    EXPECT_NE(program.Output().find("ERROR in action number 1\r\nof <Unknown Event> for object "), std::string::npos)
        << "raised outside every event\n"
        << program.Output();
    EXPECT_EQ(program.Output().find("Shader compilation"), std::string::npos) << program.Output();
}

// The window's title: options.ini's DisplayName (quotes dropped), else the
// data file's display name.
class TavrinTitle : public ::testing::TestWithParam<bool> {};

TEST_P(TavrinTitle, IsTheDisplayName) {
    const std::string folder = apptest::TempPath("title");
    mkdir(folder.c_str(), 0755);
    const std::string game = folder + "/game.ios";
    {
        const std::string written = ErrorGame("title", ".entry kvl_Object_ob_a_Create_0\nexit\n", "[{\"event\": \"Create\"}]");
        std::ifstream in(written, std::ios::binary);
        std::ofstream(game, std::ios::binary) << in.rdbuf();
    }
    std::remove((folder + "/options.ini").c_str());
    if (GetParam()) std::ofstream(folder + "/options.ini") << "[Mac]\nDisplayName=\"Shown Name\"\nCopyright=Us\n";
    apptest::XvfbProgram program;
    ASSERT_TRUE(program.Start({kHost, "-game", game, "--kv-hold", "2"})) << program.Output();
    ASSERT_TRUE(program.WaitForLine("kv-hold frame 2")) << program.Output();
    const std::optional<apptest::WindowInfo> window = apptest::FindWindow(program);
    ASSERT_TRUE(window) << program.Output();
    const apptest::CommandResult name = program.X("xdotool getwindowname " + window->id);
    EXPECT_EQ(name.out, std::string(GetParam() ? "Shown Name" : "Errors") + "\n") << program.Output();
    EXPECT_EQ(program.CountLines("Extensions: "), 1) << "the GL extension list, once";
    EXPECT_EQ(program.CountLines("OpenGL: version string"), 1) << program.Output();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitExit(), std::optional<int>(0)) << program.Output();
}

INSTANTIATE_TEST_SUITE_P(Sources, TavrinTitle, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "OptionsIni" : "DataFile"); });

}  // namespace
