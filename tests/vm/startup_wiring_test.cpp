// Bytecode games run by the program's own entry on data files kvpack writes:
// what the program's start-up and loader set, seen from the game's code.
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "runtime/core/image_store.h"
#include "tests/support/host_run_fixture.h"
#include "tests/support/vm_programs.h"

namespace {

class StartupWiring : public hosttest::HostRun {
public:
    // Writes a one-object game whose create event is `create` (a listing
    // body), with a script fib(n) (script 0: number 100000); its path.
    std::string WriteCreate(const std::string& name, const std::string& create,
                            const std::string& header = R"("version": 17)") {
        const std::string listing = ::testing::TempDir() + name + ".kvasm";
        std::ofstream(listing) << ".entry kvl_Object_ob_a_Create_0\n" << create << "\n.entry kvl_Script_fib args=1\n"
                               << vmtest::kFibBody;
        return Write(name + ".win", {}, R"(
  "header": {)" + header + R"(},
  "bytecode": {"listings": [")" + listing + R"("]},
  "scripts": [{"name": "fib"}],
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}]}],
  "rooms": [{"name": "rm_a", "instances": [{"id": 100001, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}])");
    }
    // The program on that game for one frame; its exit status.
    int RunCreate(const std::string& name, const std::string& create, const std::string& header = R"("version": 17)") {
        const std::string game = WriteCreate(name, create, header);
        return Run({"-game", game, "--kv-virtual-clock", "--kv-frames", "1"});
    }
    // The same in a death test's child (a script error ends the process),
    // whose consoles write to its standard error, with one more option.
    static void RunInChild(const std::string& game, const char* option = "-game") {
        g_pOutputFunc = [](const char* text, size_t length, bool lineEnd) {
            std::fwrite(text, 1, length, stderr);
            if (lineEnd) std::fputc('\n', stderr);
        };
        std::vector<const char*> argv = {"tavrin", "-game", game.c_str(), "--kv-virtual-clock", "--kv-frames", "1"};
        if (std::string(option) != "-game") argv.push_back(option);
        kvplatform::HostMain(int(argv.size()), argv.data(), nullptr);
        std::fputs("ran on\n", stderr);
        std::exit(0);
    }
    bool Printed(const std::string& text) const { return m_console.text.find(text) != std::string::npos; }
};

using StartupWiringDeathTest = StartupWiring;

// Members made at run time keep their names (the data file's layout decides
// how slots are named).
TEST_F(StartupWiring, MemberNamesMadeAtRunTime) {
    ASSERT_EQ(RunCreate("wiring_names", R"(
    push.s "{\"alpha\":1}"
    conv.s.v
    call.i json_parse 1
    dup.v 0
    call.i json_stringify 1
    call.i show_debug_message 1
    popz.v
    call.i variable_struct_get_names 1
    call.i string 1
    call.i show_debug_message 1
    popz.v
    exit
)"), 0) << m_console.text;
    EXPECT_TRUE(Printed("{\"alpha\":1")) << m_console.text;
    EXPECT_TRUE(Printed("[ \"alpha\" ]")) << m_console.text;
}

// Scripts of the data file's bytecode run by number (script_execute and
// every other caller of Script_Perform).
TEST_F(StartupWiring, BytecodeScriptRunByNumber) {
    ASSERT_EQ(RunCreate("wiring_execute", R"(
    push.i 11
    conv.i.v
    push.i 100000
    conv.i.v
    call.i script_execute 2
    call.i show_debug_message 1
    popz.v
    exit
)"), 0) << m_console.text;
    EXPECT_TRUE(Printed("\n89\n")) << m_console.text;
}

// The header's Steam Workshop flag (0x1000 of the info flags) leaves out the
// external_* built-ins: code naming one does not load. Each game of the
// process registers its own table.
TEST_F(StartupWiring, HeaderFlagDecidesABuiltinFamily) {
    const std::string create = R"(
    b done
    push.i 0
    conv.i.v
    call.i external_free 1
    popz.v
done:
    push.s "loaded"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    exit
)";
    const std::string workshop = WriteCreate("wiring_workshop", create, R"("version": 17, "info_flags": 5216)");
    EXPECT_EQ(Run({"-game", workshop, "--kv-virtual-clock", "--kv-frames", "1"}), 1) << m_console.text;
    EXPECT_TRUE(Printed("Unable to find function external_free")) << m_console.text;
    EXPECT_FALSE(Printed("loaded")) << m_console.text;

    // Without the flag the game loads; the follow-on game with it does not.
    const std::string plain = WriteCreate("wiring_plain", create);
    EXPECT_EQ(Run({"-game", plain, "-exit", workshop, "--kv-virtual-clock", "--kv-frames", "1"}), 1) << m_console.text;
    const size_t loaded = m_console.text.find("loaded");
    ASSERT_NE(loaded, std::string::npos) << m_console.text;
    EXPECT_NE(m_console.text.find("Unable to find function external_free", loaded), std::string::npos) << m_console.text;
}

// The debug mode of the command line chooses the grids' checked or unchecked
// accessors once the built-ins are registered: only -debug reports a read
// outside a grid.
TEST_F(StartupWiring, DebugModeChoosesTheGridAccessors) {
    const std::string game = WriteCreate("wiring_grid", R"(
    push.i 2
    conv.i.v
    push.i 2
    conv.i.v
    call.i ds_grid_create 2
    popz.v
    push.i 5
    conv.i.v
    push.i 5
    conv.i.v
    push.i 0
    conv.i.v
    call.i ds_grid_get 3
    popz.v
    push.s "read done"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    exit
)");
    const char* outside = "index out of bounds reading [5,5]";
    ASSERT_EQ(Run({"-game", game, "--kv-virtual-clock", "--kv-frames", "1"}), 0) << m_console.text;
    EXPECT_TRUE(Printed("read done")) << m_console.text;
    EXPECT_FALSE(Printed(outside)) << m_console.text;
    // -debug before -game: the debug mode of a run without a named game yet.
    ASSERT_EQ(Run({"-debug", "-game", game, "--kv-virtual-clock", "--kv-frames", "1"}), 0) << m_console.text;
    EXPECT_TRUE(Printed("read done")) << m_console.text;
    EXPECT_TRUE(Printed(outside)) << m_console.text;
}

// A follow-on game (-exit) in another folder works in its own folder, not in
// the first game's.
TEST_F(StartupWiring, FollowOnGameTakesItsOwnFolder) {
    const std::string create = R"(
    exit
)";
    const std::string first = WriteCreate("wiring_first", create);
    ASSERT_EQ(mkdir((::testing::TempDir() + "wiring_next").c_str(), 0755) == 0 || errno == EEXIST, true);
    const std::string next = WriteCreate("wiring_next/game", create);
    ASSERT_EQ(Run({"-game", first, "-exit", next, "--kv-virtual-clock", "--kv-frames", "1"}), 0) << m_console.text;
    const std::string folder = next.substr(0, next.rfind('/') + 1);
    EXPECT_TRUE(Printed("####!!!!$$$$$$ pwd - " + folder + "\n")) << m_console.text;
}

// Start-up mounts the built-in image store: its entries are there once the
// program has started.
TEST_F(StartupWiring, BuiltInImageStoreMounted) {
    ASSERT_EQ(RunCreate("wiring_store", "    exit\n"), 0) << m_console.text;
    EXPECT_NE(RomDisk::Load(kRomDiskCursor), nullptr);
    EXPECT_GT(RomDisk::Size(kRomDiskCursor), 0);
    EXPECT_TRUE(RomDisk::MemoryInRomDisk(RomDisk::Load(0)));
}

// A method-form call of a number above 500000 that names no extension
// function is refused, not taken as one.
TEST_F(StartupWiringDeathTest, MethodCallOfAMissingExtensionFunction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string game = WriteCreate("wiring_callv", R"(
    push.i 0
    conv.i.v
    push.i 500001
    conv.i.v
    call.v 0
    popz.v
    exit
)");
    EXPECT_EXIT(RunInChild(game), ::testing::ExitedWithCode(1),
                "attempting to call invalid function with script index 500001");
}

// -noerrors: an error is only recorded and the code goes on.
TEST_F(StartupWiringDeathTest, NoErrorsRecordsAndGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string game = WriteCreate("wiring_noerrors", R"(
    push.s "{"
    conv.s.v
    call.i json_parse 1
    popz.v
    push.s "went on"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    exit
)");
    EXPECT_EXIT(RunInChild(game, "-noerrors"), ::testing::ExitedWithCode(0), "went on.*ran on");
    EXPECT_EXIT(RunInChild(game), ::testing::ExitedWithCode(1), "JSON parse error");
}

}  // namespace
