// A bytecode game: kvpack embeds the listings (code entries, variable and
// function chains, string table, debug lines), the program's own entry loads
// it without compiled code and plays it headless.
#include <fstream>

#include "tests/support/host_run_fixture.h"
#include "tests/support/vm_programs.h"

namespace {

class BytecodeGame : public hosttest::HostRun {
public:
    std::string Listing(const std::string& name, const std::string& text) {
        const std::string path = ::testing::TempDir() + name;
        std::ofstream(path) << text;
        return path;
    }
};

// The create event computes fib(10) through a script, keeps it in a global,
// shows it, and counts the steps in the instance (a message at the third).
const std::string kGame = R"(
.source "global.answer = fib(10);\nshow_debug_message(\"fib \" + string(global.answer));"
.entry kvl_Object_ob_a_Create_0
.pos 0
    push.i 10
    conv.i.v
    call.i fib 1
    pop.v.v global.answer
.pos 25
    push.s "fib "
    pushglb answer
    conv.v.s
    add.s.s
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.i 0
    conv.i.v
    pop.v.v self.steps
    exit
.entry kvl_Object_ob_a_Step_0
    push.v self.steps
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v self.steps
    push.v self.steps
    push.i 3
    conv.i.v
    set.v.v eq
    bf done
    push.s "3 steps"
    conv.s.v
    call.i show_debug_message 1
    popz.v
done:
    exit
.entry kvl_Script_fib args=1
)" + vmtest::kFibBody;

TEST_F(BytecodeGame, PlaysHeadless) {
    const std::string listing = Listing("bytecode_game.kvasm", kGame);
    const std::string game = Write("bytecode_game.win", {}, R"(
  "header": {"version": 17, "speed": 60},
  "bytecode": {"listings": [")" + listing + R"("]},
  "scripts": [{"name": "fib"}],
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}, {"event": "Step", "subtype": 0}]}],
  "rooms": [{"name": "rm_a", "speed": 60, "instances": [{"id": 100001, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}])");
    ASSERT_EQ(Run({"-game", game, "-exit", game, "--kv-virtual-clock", "--kv-frames", "10"}), 0) << m_console.text;
    EXPECT_NE(m_console.text.find("fib 55"), std::string::npos) << m_console.text;
    EXPECT_NE(m_console.text.find("3 steps"), std::string::npos) << m_console.text;
}

TEST_F(BytecodeGame, RefusedCodeFailsTheLoadWithItsPlace) {
    // A pop below the frame in the create event.
    const std::string listing = Listing("bytecode_bad.kvasm", ".entry kvl_Object_ob_a_Create_0\npopz.v\n");
    const std::string game = Write("bytecode_bad.win", {}, R"(
  "header": {"version": 17},
  "bytecode": {"listings": [")" + listing + R"("]},
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}]}],
  "rooms": [{"name": "rm_a", "instances": [{"id": 100001, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}])");
    EXPECT_EQ(Run({"-game", game, "-exit", game, "--kv-virtual-clock", "--kv-frames", "2"}), 1);
    EXPECT_NE(m_console.text.find("refused at offset 0: pop below the frame"), std::string::npos) << m_console.text;
}

TEST_F(BytecodeGame, StoreWithoutTheVariableWordItsTargetNeedsFailsTheLoad) {
    // pushi 0, conv.i.v, then pop.v.v with no variable word to the locals
    // (-7), the stack top (-9) or a member (-10).
    const struct {
        const char* store;
        const char* refusal;
    } cases[] = {
        {"0x0555fff9", "refused at offset 8: store to a local without its variable word"},
        {"0x0555fff7", "refused at offset 8: store to a stack-top or member target without its variable word"},
        {"0x0555fff6", "refused at offset 8: store to a stack-top or member target without its variable word"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store);
        m_console.text.clear();
        const std::string listing = Listing("bytecode_store.kvasm", std::string(R"(.entry kvl_Object_ob_a_Create_0 locals=2
.word 0x04000000
.word 0x07520000
.word )") + c.store + R"(
    exit
)");
        const std::string game = Write("bytecode_store.win", {}, R"(
  "header": {"version": 17, "speed": 60},
  "bytecode": {"listings": [")" + listing + R"("]},
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}]}],
  "rooms": [{"name": "rm_a", "instances": [{"id": 100001, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}])");
        EXPECT_EQ(Run({"-game", game, "-exit", game, "--kv-virtual-clock", "--kv-frames", "2"}), 1);
        EXPECT_NE(m_console.text.find(c.refusal), std::string::npos) << m_console.text;
    }
}

}  // namespace
