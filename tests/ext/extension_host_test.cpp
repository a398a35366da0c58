// A whole run through the program's entry over a data file with an
// extension package: options.ini's PreGraphicsInitFile, the module's start
// function at game start, a call by id from compiled code, the end function
// after the game-end events; and the same run under -ext.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/core/console.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/string.h"
#include "tests/support/host_run_fixture.h"

namespace {

const std::vector<std::string> kCodes = {"kvl_Object_ob_a_Create_0", "kvl_Object_ob_a_Other_3"};
const char* const kGame = R"(
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}, {"event": "Other", "subtype": 3}]}],
  "rooms": [{"name": "rm_a", "instances": [{"id": 100001, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}],
  "extensions": [{"name": "KvTest", "folder": "kv", "version": "1",
    "includes": [{"file": "kvexttest.dylib", "init": "kvx_start", "final": "kvx_end", "kind": 1, "functions": [
      {"name": "echo2", "external": "kvx_2_td_t", "id": 1, "args": [1, 2], "return": 1},
      {"name": "kvx_start", "id": 2, "args": []}, {"name": "kvx_end", "id": 3, "args": []}]}]}])";

class ExtensionHost : public hosttest::HostRun {
protected:
    // The test's own folder below the temporary folder: the tests of this
    // file run at once in separate processes.
    static std::string Folder() {
        return std::string("ext_host_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    // The game in a folder of its own, with its options.ini.
    std::string WriteGame(const std::vector<std::string>& codes = kCodes, const char* body = kGame) {
        mkdir((::testing::TempDir() + Folder()).c_str(), 0755);
        std::ofstream(::testing::TempDir() + Folder() + "/options.ini")
            << "[Linux]\nPreGraphicsInitFile=kvx_none.so|libkvexttest.so\nPreGraphicsInitArg=pre-arg\n";
        return Write(Folder() + "/game.ios", codes, body);
    }
    // Each logged event, and the call of echo2 at the instance's creation,
    // go to the console among the module's lines.
    void SetUp() override {
        HostRun::SetUp();
        hosttest::g_onEvent = [](const hosttest::Entry& e, CInstance* self) {
            rel_csol->Output("event %d %d\n", e.type, e.subtype);
            if (e.type != 0) return;
            VXRValue text("a"), number(1.0), result;
            VXRValue* args[] = {&text, &number};
            VXKVL_CallExtensionFunction(self, self, result, 2, VX_EXTENSION_INDEX_BASE + 1, args);
            rel_csol->Output("call %s\n", RValueText(&result) ? RValueText(&result) : "(a number)");
        };
    }
    // The lines of interest, in order.
    std::string Lines() {
        std::string out;
        size_t at = 0;
        while (at < m_console.text.size()) {
            const size_t end = m_console.text.find('\n', at);
            const std::string line = m_console.text.substr(at, end - at);
            for (const char* prefix : {"kvexttest", "event", "call"})
                if (line.rfind(prefix, 0) == 0) out += line + "\n";
            at = end == std::string::npos ? m_console.text.size() : end + 1;
        }
        return out;
    }
};

TEST_F(ExtensionHost, StartAtGameStartCallsByIdEndAfterTheGameEnds) {
    const std::string game = WriteGame();
    ASSERT_EQ(Run({"-game", game, "--kv-virtual-clock", "--kv-frames", "2"}), 0) << m_console.text;
    EXPECT_EQ(Lines(),
              "kvexttest start 1 (pre-arg)\n"
              "event 0 0\n"
              "call ta,d1\n"
              "event 7 3\n"
              "kvexttest end 2\n")
        << m_console.text;
}

TEST_F(ExtensionHost, MinusExtCallsNoPlainFunction) {
    const std::string game = WriteGame();
    ASSERT_EQ(Run({"-ext", "-game", game, "--kv-virtual-clock", "--kv-frames", "2"}), 0) << m_console.text;
    EXPECT_EQ(Lines(), "event 0 0\ncall (a number)\nevent 7 3\n") << m_console.text;
}

}  // namespace

// The whole program (the platform's plain host, beside which the module is
// built) over a game without code of its own: the module resolves the
// helpers the program exports.
TEST_F(ExtensionHost, TheProgramLoadsTheModuleBesideIt) {
    const std::string body = std::string(R"("rooms": [{"name": "rm_a"}],)") + std::strstr(kGame, "\"extensions\"");
    const std::string game = WriteGame({}, body.c_str());
    const std::string out = ::testing::TempDir() + Folder() + "/out.txt";
    const std::string command = std::string(KV_BINARY_DIR) + "/tests/kv_plain_host -game '" + game +
                                "' --kv-virtual-clock --kv-frames 2 > '" + out + "' 2>&1";
    const int raw = std::system(command.c_str());
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << text.str();
    const size_t start = text.str().find("kvexttest start 1 (pre-arg)\n");
    EXPECT_NE(start, std::string::npos) << text.str();
    EXPECT_NE(text.str().find("kvexttest end 2\n", start), std::string::npos) << text.str();
}
