// The program's own start-up over a data file kvpack binds by name to the
// link table of the program's code list (the table the build writes from the
// list, kvl_linkTable being the same text): a FUNCTION of the list is a
// constructor that KVL_NEW makes structs with, and a listed built-in or
// script that the link does not resolve ends the start-up, named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host.h"
#include "runtime/kvl/kvl.h"
#include "tests/support/host_run_fixture.h"
#include "tests/support/loaded_game.h"
#include "tools/kvpack/manifest.h"

namespace linked {

#define LINKED_VARIABLES(X) X(px)
#define LINKED_BUILTINS(X) X(show_debug_message)
#define LINKED_CODE(SCRIPT, FUNCTION, EVENT) FUNCTION(Point) SCRIPT(sc_make)
KVL_APPLICATION(LINKED_VARIABLES, LINKED_BUILTINS, LINKED_CODE);

// function Point(x) constructor { px = x; }
KVL_FUNCTION(Point) {
    KVL_ENTER_CONSTRUCTOR(Point);
    KVL_SELF(px) = KVL_ARG(0);
    return result;
}

// show_debug_message(new Point(7).px), run by the start-up (a global script).
KVL_SCRIPT(sc_make) {
    KVL_ENTER_SCRIPT();
    const VXRValue point = KVL_NEW(KVL_FUNCTION_INDEX(Point), 7.0);
    KVL_CALL(show_debug_message, KVL_FIELD(point, px));
    return result;
}

}  // namespace linked

namespace unlinked {

// A built-in no runtime has, and a script the data file (written for an
// older list) does not know.
#define UNLINKED_VARIABLES(X)
#define UNLINKED_BUILTINS(X) X(show_debug_message) X(no_such_builtin)
#define UNLINKED_CODE(SCRIPT, FUNCTION, EVENT) SCRIPT(sc_here) SCRIPT(sc_new)
KVL_APPLICATION(UNLINKED_VARIABLES, UNLINKED_BUILTINS, UNLINKED_CODE);

KVL_SCRIPT(sc_here) {
    KVL_ENTER_SCRIPT();
    KVL_CALL(show_debug_message, "sc_here ran");
    return result;
}
KVL_SCRIPT(sc_new) {
    KVL_ENTER_SCRIPT();
    return result;
}

}  // namespace unlinked

namespace {

constexpr const char* kRoom = R"("rooms": [{"name": "rm", "width": 64, "height": 48}])";

class HostLink : public hosttest::HostRun {
protected:
    // HostMain over `game` with `init` as the program's link function.
    int RunWith(const std::string& game, TInitLLVM init) {
        const char* argv[] = {"tavrin", "-game", game.c_str(), "--kv-virtual-clock", "--kv-frames", "2"};
        m_console.text.clear();
        dbg_csol = rel_csol = init_csol = &m_console;
        const int status = kvplatform::HostMain(int(std::size(argv)), argv, init);
        std::tie(dbg_csol, rel_csol, init_csol) = m_saved;
        return status;
    }
    static std::string Game(const std::string& name, const std::string& manifest, const char* linkTable) {
        return kvtest::SaveGameImage(
            name, kvpack::WriteGame(kvpack::ReadManifest(manifest, ".", kvpack::ParseLinkTable(linkTable))));
    }
};

TEST_F(HostLink, AFunctionOfTheListIsAConstructorForNew) {
    EXPECT_STREQ(linked::kvl_linkTable, "function kvl_Script_Point\nscript kvl_GlobalScript_sc_make\n");
    const std::string game = Game("host_link_new.ios",
                                  std::string(R"({"scripts": ["sc_make", "Point"], "global_scripts": ["sc_make"], )") +
                                      kRoom + "}",
                                  linked::kvl_linkTable);
    ASSERT_EQ(RunWith(game, linked::kvl_InitLLVM), 0) << m_console.text;
    EXPECT_NE(m_console.text.find("\n7\n"), std::string::npos) << m_console.text;
    EXPECT_EQ(m_console.text.find("must be a constructor"), std::string::npos) << m_console.text;
}

TEST_F(HostLink, StartUpFailsNamingWhatDidNotLink) {
    // The data file knows sc_here only: it was written before sc_new was listed.
    const std::string game = Game("host_link_unresolved.ios",
                                  std::string(R"({"scripts": ["sc_here"], "global_scripts": ["sc_here"], )") + kRoom + "}",
                                  "script kvl_GlobalScript_sc_here\n");
    EXPECT_EQ(RunWith(game, unlinked::kvl_InitLLVM), 1) << m_console.text;
    EXPECT_NE(m_console.text.find("The program's code does not link: built-in no_such_builtin, script "
                                  "kvl_GlobalScript_sc_new"),
              std::string::npos)
        << m_console.text;
    EXPECT_EQ(m_console.text.find("sc_here ran"), std::string::npos) << "no code runs: " << m_console.text;
}

}  // namespace
