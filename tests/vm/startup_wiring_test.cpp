// Bytecode games run by the program's own entry on data files kvpack writes:
// what the program's start-up and loader set, seen from the game's code.
#include <fstream>

#include "tests/support/host_run_fixture.h"

namespace {

class StartupWiring : public hosttest::HostRun {
public:
    // Runs a one-object game whose create event is `create` (a listing body)
    // headless for one frame; the program's exit status.
    int RunCreate(const std::string& name, const std::string& create, const std::string& header = R"("version": 17)") {
        const std::string listing = ::testing::TempDir() + name + ".kvasm";
        std::ofstream(listing) << ".entry kvl_Object_ob_a_Create_0\n" << create;
        const std::string game = Write(name + ".win", {}, R"(
  "header": {)" + header + R"(},
  "bytecode": {"listings": [")" + listing + R"("]},
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}]}],
  "rooms": [{"name": "rm_a", "instances": [{"id": 100001, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}])");
        return Run({"-game", game, "-exit", game, "--kv-virtual-clock", "--kv-frames", "1"});
    }
    bool Printed(const std::string& text) const { return m_console.text.find(text) != std::string::npos; }
};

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

}  // namespace
