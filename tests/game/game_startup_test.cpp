// Start-up load: the data file from -game or beside the program, options.ini
// beside it, and exit status 1 for a missing, malformed or unknown-chunk
// file; the program itself over its built game.ios.
#include <fstream>

#include "platform/host.h"
#include "runtime/game/game_bytecode.h"
#include "runtime/game/game_startup.h"
#include "runtime/gfx/render_states.h"
#include "runtime/io/ini_file.h"
#include "runtime/run/input/input_state.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/save_and_game_folders.h"
#include "tests/support/test_manifest.h"

using gametest::GameData;
namespace gd = gamedata;

namespace {

// Runs a command through the shell with its output discarded. The text is not quoted, so paths in
// it must not contain spaces. Anything but a normal exit gives -1, which can't be mistaken for the
// 0 or 1 the tests expect.
int Status(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program's start-up and shutdown over a data file (the first room
// entered, no frame run).
int StartUp(const std::string& file) {
    const char* argv[] = {"tavrin", "-headless", "-game", file.c_str()};
    return kvplatform::HostMain(4, argv);
}

}  // namespace

TEST_F(GameData, StartUpLoadsAndPreparesOrExitsWithOne) {
    Write(R"({"objects": ["ob_a"]})");
    const std::string good = SaveImage("start_good.ios");
    EXPECT_EQ(StartUp(good), 0);
    // The runner's record can still be read after HostMain has returned, which the step checks
    // below also depend on.
    EXPECT_EQ(gd::g_Runner.firstGameName, good);
    EXPECT_EQ(StartUp(::testing::TempDir() + "missing.ios"), 1);

    kvpack::Game unknown = kvtest::ReadTestManifest(R"({"objects": ["ob_a"]})", ".");
    // Two chunks of a name the loader does not know, one empty and one with four bytes of data,
    // are added to an otherwise valid game.
    unknown.rawChunks = {{"QQQQ", {}}, {"QQQQ", {0, 0, 0, 0}}};
    Write(unknown);
    EXPECT_EQ(StartUp(SaveImage("start_unknown.ios")), 1);

    Write(R"({"objects": ["ob_a"]})");
    // The cut is made after the image is built, so the lengths stored inside it still count the
    // two missing bytes.
    m_image.resize(m_image.size() - 2);
    EXPECT_EQ(StartUp(SaveImage("start_short.ios")), 1);
}

TEST_F(GameData, StartUpStepsRunInOrder) {
    Write(R"({"objects": ["ob_a"]})");
    ASSERT_EQ(StartUp(SaveImage("start_steps.ios")), 0);
    EXPECT_EQ(gd::g_Runner.steps,
              (std::vector<std::string>{"RunnerLoadGame", "GetResolution", "InitGraphics", "RunnerLoadWad",
                                        "PrepareGame", "Audio_Init", "GamepadInitM", "Game_Prepare", "Script_Prepare",
                                        "TimeLine_Prepare", "Object_Prepare", "Room_Prepare", "Sequence_Prepare",
                                        "SaveStates", "FINALIZE_Runner_Form"}));
    EXPECT_EQ(StartUp(::testing::TempDir() + "start_missing.ios"), 1);
    // A failed load skips straight to the clean-up step. The list holds two names, not the earlier
    // fifteen plus two, so each start-up begins it anew.
    EXPECT_EQ(gd::g_Runner.steps, (std::vector<std::string>{"RunnerLoadGame", "FINALIZE_Runner_Form"}));
}

// Preparing the game saves the render states as they stand: one entry more
// on the state stack, which a missing data file leaves alone.
TEST_F(GameData, PreparingTheGameSavesTheRenderStates) {
    Write(R"({"objects": ["ob_a"]})");
    const std::string file = SaveImage("start_states.ios");
    // Depth is compared with its value before the start-up, because earlier tests in the same
    // process may have left entries on the stack.
    const int depth = g_States.StackDepth();
    ASSERT_EQ(StartUp(file), 0);
    EXPECT_EQ(g_States.StackDepth(), depth + 1);
    EXPECT_EQ(StartUp(::testing::TempDir() + "start_states_missing.ios"), 1);
    EXPECT_EQ(g_States.StackDepth(), depth + 1);
    // Takes off the entry saved by the successful start-up, so that later tests find the stack as
    // it was.
    g_States.RestoreStates(false);
}

// A data file the bundle (its folder) does not hold is read from the save area.
TEST_F(GameData, DataFileNotInTheBundleIsReadFromTheSaveArea) {
    kvtest::SaveAndGameFolders folders;
    ASSERT_TRUE(folders.CreateFolders("kv_startup_test"));
    Write(R"({"objects": ["ob_saved"]})");
    {
        // The inner block closes the stream, so all bytes are on disk before the load reads them.
        std::ofstream out(folders.save + "saved.ios", std::ios::binary);
        out.write(reinterpret_cast<const char*>(m_image.data()), std::streamsize(m_image.size()));
    }
    // The path asked for lies in the game folder, where no such file exists yet. gameName then
    // reports the path really read, not the one asked for.
    ASSERT_TRUE(gd::RunnerLoadGame(folders.game + "saved.ios"));
    EXPECT_FALSE(gd::g_Runner.inBundle);
    EXPECT_EQ(gd::g_Runner.gameName, folders.save + "saved.ios");
    EXPECT_EQ(gd::g_Runner.length, m_image.size());
    gd::FINALIZE_Runner_Form();

    // In the bundle it is read from there.
    {
        std::ofstream out(folders.game + "saved.ios", std::ios::binary);
        out.write(reinterpret_cast<const char*>(m_image.data()), std::streamsize(m_image.size()));
    }
    // Both folders now hold the same file and the request is unchanged, so this shows that the
    // game folder is tried first.
    ASSERT_TRUE(gd::RunnerLoadGame(folders.game + "saved.ios"));
    EXPECT_TRUE(gd::g_Runner.inBundle);
    EXPECT_EQ(gd::g_Runner.gameName, folders.game + "saved.ios");
    gd::FINALIZE_Runner_Form();
    folders.RemoveFolders();
}

TEST_F(GameData, OptionsIniBesideTheDataFile) {
    const std::string dir = ::testing::TempDir() + "ini_game/";
    ASSERT_EQ(Status("mkdir -p " + dir), 0);
    struct Case {
        const char* value;
        bool portrait;
    };
    // Numbers and words are both accepted: "2" counts as true like "True", and a word that is
    // neither, such as "abc", counts as false.
    for (const Case& c : {Case{"2", true}, Case{"False", false}, Case{"abc", false}, Case{"True", true}}) {
        // The stream is a temporary, closed at the end of the statement, so options.ini is
        // complete before the load below.
        std::ofstream(dir + "options.ini") << "[Mac]\nDisplayName=Tavrin\nMajorVersion=4\nOrientPortrait=" << c.value
                                           << "\nDebug=0\n[Other]\nPreGraphicsInitFile=libpre.so\n";
        Write(R"({})");
        // The image has to go into the folder that was just given its options.ini, since the ini
        // is looked up beside the data file.
        ASSERT_TRUE(gd::RunnerLoadGame(SaveImage("ini_game/game.ios")));
        EXPECT_EQ(gd::g_Runner.orientPortrait, c.portrait) << c.value;
        EXPECT_EQ(gd::g_Runner.displayName, "Tavrin");
        EXPECT_EQ(gd::g_Runner.majorVersion, 4);
        EXPECT_FALSE(gd::g_Runner.debugMode);
        gd::FINALIZE_Runner_Form();
    }
    // A name without a folder reads no options.ini.
    EXPECT_FALSE(gd::RunnerLoadGame("no-such-file"));
    // The load fails as well, yet FINALIZE_Runner_Form is still called to end it, as after a
    // successful one.
    EXPECT_EQ(gd::g_Runner.ini, nullptr);
    gd::FINALIZE_Runner_Form();
}

TEST(GameIni, OverwriteKeyCopiesOnlyWhatTheSourceHolds) {
    IniFile target, source;
    target.SetText("[Mac]\nDisplayName=Old\nCopyright=Kept\n");
    source.SetText("[Mac]\nDisplayName=New\n");
    gd::OverwriteGameINIKey(&target, &source, "Mac", "DisplayName");
    gd::OverwriteGameINIKey(&target, &source, "Mac", "Copyright");
    // Neither text has this section. The copy must not create an empty one in the target, which
    // the GetSection check below confirms.
    gd::OverwriteGameINIKey(&target, &source, "Other", "Missing");
    EXPECT_STREQ(target.ReadString("Mac", "DisplayName", ""), "New");
    EXPECT_STREQ(target.ReadString("Mac", "Copyright", ""), "Kept") << "a key the source lacks stays";
    EXPECT_EQ(target.GetSection("Other"), nullptr);
    gd::OverwriteGameINI(&target, &source);  // does nothing
    EXPECT_STREQ(target.ReadString("Mac", "Copyright", ""), "Kept");
}

// The input options of options.ini through the program's start-up.
TEST_F(GameData, OptionsIniInputOptions) {
    const std::string dir = ::testing::TempDir() + "ini_input_game/";
    ASSERT_EQ(Status("mkdir -p " + dir), 0);
    // The option is kept as a number, so 3 stays 3 and is not reduced to 1. Running 0 after 1
    // shows that a zero in the file is really written.
    for (const int value : {1, 0, 3}) {
        std::ofstream(dir + "options.ini") << "[IPAD_OPTIONS]\nCLICK_ON_TAP=" << value << "\n";
        Write(R"({"rooms": [{"name": "rm"}]})");
        ASSERT_EQ(StartUp(SaveImage("ini_input_game/game.ios")), 0);
        EXPECT_EQ(g_ClickOnTap, value);
    }
    // Opening the file again empties it, so CLICK_ON_TAP is gone. The last run left 3, so the 0
    // expected below can't be a leftover.
    std::ofstream(dir + "options.ini") << "[Mac]\nDebug=0\n";
    ASSERT_EQ(StartUp(SaveImage("ini_input_game/game.ios")), 0);
    EXPECT_EQ(g_ClickOnTap, 0) << "the default";
}

// Runs the built executable as a separate process, so the exit status is the one a shell would
// see, unlike StartUp, which calls HostMain inside the test.
TEST(Program, LoadsItsBuiltGameAndRefusesBadFiles) {
    const std::string tavrin = KV_BINARY_DIR "/app/tavrin";
    EXPECT_EQ(Status(tavrin + " -headless"), 0) << "game.ios beside the program";
    EXPECT_EQ(Status(tavrin + " -headless -game " KV_BINARY_DIR "/app/game.ios"), 0);
    EXPECT_EQ(Status(tavrin + " -headless -game /nonexistent/game.ios"), 1);
    const std::string bad = ::testing::TempDir() + "program_bad.ios";
    // The length after GEN8 is little-endian 0x7fffffff, or 2147483647, in a file of 16 bytes. The
    // array's size is used because strlen would stop at the first zero, after 5 bytes; the 1 taken
    // off is the literal's closing null.
    const char bytes[] = "FORM\x10\0\0\0GEN8\xff\xff\xff\x7f";  // a header chunk longer than the file
    std::ofstream(bad, std::ios::binary).write(bytes, sizeof bytes - 1);
    EXPECT_EQ(Status(tavrin + " -headless -game " + bad), 1);
}

TEST_F(GameData, DebugFileBesideTheDataFileIsRead) {
    const std::string dir = ::testing::TempDir() + "debug_game/";
    ASSERT_EQ(Status("mkdir -p " + dir), 0);
    std::ofstream(dir + "m.json") << R"({"debug": {"indices": [0], "records": [[9, 0, 0, 0]], "instance_names": ["i0"],
                                                "script_texts": ["show(1);"]}})";
    // The packing tool builds the game here instead of the fixture, so the debug data it puts
    // beside game.ios is what the load finds.
    ASSERT_EQ(Status(KV_BINARY_DIR "/tools/kvpack/kvpack " + dir + "m.json " + dir + "game.ios"), 0);
    ASSERT_TRUE(gd::RunnerLoadGame(dir + "game.ios"));
    // Index 0 leads to the record [9, 0, 0, 0], whose first number is checked next. A null must
    // stop the test here, because that check reads through the pointer.
    ASSERT_NE(gd::GetDebugInfo(0), nullptr);
    EXPECT_EQ(gd::GetDebugInfo(0)[0], 9);
    EXPECT_STREQ(gd::GetDebugScriptText(0), "show(1);");
    gd::FINALIZE_Runner_Form();
    // The debug data goes with the game: the same lookup gives null once the runner is finalized.
    EXPECT_EQ(gd::GetDebugInfo(0), nullptr);
}
