// Errors of variable reads and stores in compiled code, run by the program's
// own entry on a kvpack-written data file: the message names the variable
// and the line is the statement's.
#include "runtime/kvl/kvl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host.h"
#include "runtime/core/console.h"
#include "tests/support/loaded_game.h"

namespace {

// The statement the create event runs (a death test's child sets it).
int g_errorCase = 0;

#define FE_VARIABLES(X) X(never_set) X(id) X(x) X(points)
#define FE_BUILTINS(X) X(string) X(show_debug_message)
#define FE_CODE(SCRIPT, FUNCTION, EVENT) EVENT(ob_a, Create, 0)
KVL_APPLICATION(FE_VARIABLES, FE_BUILTINS, FE_CODE);

KVL_EVENT(ob_a, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_CALL(show_debug_message, "start");  // 1
    KVL_SELF(points) = 1.0;                  // 2
    if (g_errorCase == 0) {
        KVL_SELF(points) = KVL_SELF(never_set);  // 4
    } else if (g_errorCase == 1) {
        KVL_BUILTIN(id) = 7.0;  // 6
    } else {
        KVL_OTHER(x) = 40.0;  // a writable built-in named through other: the instance moves
        KVL_OTHER(x) += 2.0;
        KVL_CALL(show_debug_message, KVL_CALL(string, KVL_BUILTIN(x)) + " " + KVL_CALL(string, KVL_OTHER(x)));
    }
    KVL_CALL(show_debug_message, "ran on");
}

// The program on a one-object game whose create event is the one above, in
// a death test's child whose consoles write to its standard error.
void RunCase(int errorCase) {
    g_errorCase = errorCase;
    const std::string game = kvtest::WriteGameFile("facade_errors.win", R"({
  "code_names": ["kvl_Object_ob_a_Create_0"],
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}]}],
  "rooms": [{"name": "rm_a", "instances": [{"id": 100001, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}]})");
    g_pOutputFunc = [](const char* text, size_t length, bool lineEnd) {
        std::fwrite(text, 1, length, stderr);
        if (lineEnd) std::fputc('\n', stderr);
    };
    const std::vector<const char*> argv = {"tavrin", "-game", game.c_str(), "--kv-virtual-clock", "--kv-frames", "1"};
    kvplatform::HostMain(int(argv.size()), argv.data(), kvl_InitLLVM);
    std::fputs("exited\n", stderr);
    std::exit(0);
}

TEST(FacadeErrorsDeathTest, ReadingAVariableNeverSet) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EXIT(RunCase(0), ::testing::ExitedWithCode(1),
                "Variable ob_a\\.never_set\\(-1, [0-9]+\\) not set before reading it\\.(.|\n)*line 4\\)");
}

TEST(FacadeErrorsDeathTest, StoringToAReadOnlyBuiltin) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EXIT(RunCase(1), ::testing::ExitedWithCode(1), "unable to set built in variable id(.|\n)*line 6\\)");
}

// A built-in's name given to KVL_OTHER (other is self in a Create event)
// reads and writes the built-in.
TEST(FacadeErrorsDeathTest, WritableBuiltinThroughOther) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EXIT(RunCase(2), ::testing::ExitedWithCode(0), "\n42 42\n(.|\n)*ran on(.|\n)*exited");
}

}  // namespace
