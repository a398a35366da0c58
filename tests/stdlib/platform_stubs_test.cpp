// The stubs bound to other platforms' built-ins: their answers and what they
// print, whatever arguments they get.
#include "runtime/stdlib/platform_stubs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/script/call/registry.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"

using builtintest::Call;
using builtintest::V;

namespace {

// Registers the four stub tables one after another. RowCounts adds them up again, three by their
// row constants and one as a plain 1, so a row added to a table has to show up in its constant
// too.
void InitStubs() {
    InitStubStringFunction();
    InitStubRealFunctions();
    InitNotSupportedFunctions();
    InitMetroFunctions();
}

class PlatformStubs : public builtintest::Builtins<InitStubs> {
protected:
    // The base setup runs first. After it, the global console pointers are saved and pointed at
    // the two captures, so that what a stub prints can be read back as text.
    void SetUp() override {
        Builtins::SetUp();
        m_dbg = dbg_csol;
        m_rel = rel_csol;
        dbg_csol = &debug;
        rel_csol = &release;
    }
    // Undoes SetUp in reverse. The captures are members of the fixture and die with it, so the
    // globals must get their old consoles back or they would be left pointing at destroyed
    // objects.
    void TearDown() override {
        dbg_csol = m_dbg;
        rel_csol = m_rel;
        Builtins::TearDown();
    }
    strtest::CaptureConsole debug, release;

private:
    tagIConsole* m_dbg = nullptr;
    tagIConsole* m_rel = nullptr;
};

TEST_F(PlatformStubs, RowCounts) { EXPECT_EQ(the_numb, 1 + kStubRealRows + kNotSupportedRows + kMetroRows); }

TEST_F(PlatformStubs, AnswersWithAnyArguments_PrintingOnlyTheWindowsTexts) {
    // No argument, one number, and a mix of string, real and array: the expected answer is the
    // same for all three lists.
    const std::vector<std::vector<V>> argumentLists = {{}, {1}, {"text", 2.5, V::Array({1, 2})}};
    struct Case {
        const char* name;
        uint32_t kind;
        double real;
        const char* printed;  // on the debug console, per call
    };
    const Case cases[] = {
        {"xboxone_get_user_count", VALUE_REAL, -1, ""},
        {"switch_mask_profanity", VALUE_REAL, -1, ""},
        {"psn_tick", VALUE_REAL, -1, ""},
        {"push_local_notification", VALUE_REAL, 0, ""},
        {"analytics_event_ext", VALUE_REAL, 0, ""},
        {"qz_share", VALUE_REAL, 0, ""},
        {"extension_stubfunc_string", VALUE_STRING, 0, ""},
        {"win8_share_text", VALUE_REAL, 0, "Windows8 functionality not supported\n"},
        {"win8_livetile_notification_end", VALUE_REAL, 0, "Windows8 functionality not supported\n"},
        {"uwp_appbar_add_element", VALUE_REAL, 0, "Windows UWP functionality not supported\n"},
    };
    for (const Case& c : cases) {
        for (const std::vector<V>& args : argumentLists) {
            // Emptied before each call, because the expected text is that of a single call;
            // otherwise the second list would see the message twice.
            debug.text.clear();
            const V result = Call(c.name, args);
            ASSERT_EQ(result.Kind(), c.kind) << c.name;
            if (c.kind == VALUE_STRING)
                EXPECT_EQ(result.Text(), "") << c.name;
            else
                EXPECT_EQ(result.Real(), c.real) << c.name;
            EXPECT_EQ(debug.text, c.printed) << c.name << " with " << args.size() << " arguments";
        }
    }
    // The release capture is not cleared in the loop, so this one check covers all 30 calls.
    EXPECT_EQ(release.text, "");
}

}  // namespace
