// Built-in results seen through the program's entry (HostMain) over a data
// file kvpack writes: the create event of the first room calls the
// built-ins and keeps what they gave.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "runtime/script/call/error.h"
#include "runtime/script/value/conversion.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/host_run_fixture.h"

namespace {

using V = kvtest::OwnedValue;

const std::vector<std::string> kHostResultCodes = {"kvl_Object_ob_a_Create_0"};
const char* const kHostResultGame = R"(
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}]}],
  "rooms": [{"name": "rm_a", "instances": [{"id": 100001, "object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}])";

// What the create event saw.
struct SHostResults {
    uint32_t clipboardKind = 0;
    double clipboardValue = -1;
    std::string goodError = "(not run)", badError = "(not run)";
    int goodIndex = -1;
    bool badSlotHoldsSprite = true;
};
SHostResults s_results;

int SpriteIndex(const V& v) { return int(int32_t(uint32_t(uint64_t(v.v.v64)))); }

class HostBuiltinResults : public hosttest::HostRun {
protected:
    // The game in a folder of its own (its files are the bundle's).
    std::string Folder() const {
        return ::testing::TempDir() + "host_builtin_results_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    }
    std::string WriteGame() {
        mkdir(Folder().c_str(), 0755);
        return Write(Folder().substr(::testing::TempDir().size()) + "game.ios", kHostResultCodes, kHostResultGame);
    }
};

TEST_F(HostBuiltinResults, ClipboardSetTextGivesZero) {
    const std::string game = WriteGame();
    s_results = {};
    hosttest::g_onEvent = [](const hosttest::Entry& e, CInstance*) {
        if (e.type != 0) return;
        std::vector<V> args{V("planner")};
        V result = kvtest::CallBuiltin("clipboard_set_text", args);
        s_results.clipboardKind = result.Kind();
        s_results.clipboardValue = result.Real();
    };
    ASSERT_EQ(Run({"-game", game, "-headless"}), 0) << m_console.text;
    EXPECT_EQ(s_results.clipboardKind, uint32_t(VALUE_REAL));
    EXPECT_EQ(s_results.clipboardValue, 0.0);
}

// A JPEG whose decoder fails raises the decoder's error; the slot sprite_add
// took holds no sprite afterwards (the next index of a table that only
// grows).
TEST_F(HostBuiltinResults, SpriteAddThatRaisesAnImageErrorGivesItsSlotBack) {
    const std::string game = WriteGame();
    std::ofstream(Folder() + "bad.jpg", std::ios::binary) << std::string("\xFF\xD8\xFF\xD9", 4);
    // A 1 x 1 GIF, as a sprite that loads.
    const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04,
                                 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    std::ofstream(Folder() + "good.gif", std::ios::binary).write(reinterpret_cast<const char*>(gif), sizeof gif);
    s_results = {};
    hosttest::g_onEvent = [](const hosttest::Entry& e, CInstance*) {
        if (e.type != 0) return;
        s_results.goodError = kvtest::ErrorOf([] {
            std::vector<V> args{V("good.gif"), V(1), V(0), V(0), V(0), V(0)};
            s_results.goodIndex = SpriteIndex(kvtest::CallBuiltin("sprite_add", args));
        });
        s_results.badError = kvtest::ErrorOf([] {
            std::vector<V> args{V("bad.jpg"), V(1), V(0), V(0), V(0), V(0)};
            kvtest::CallBuiltin("sprite_add", args);
        });
        std::vector<V> next{V(s_results.goodIndex + 1)};
        s_results.badSlotHoldsSprite = kvtest::CallBuiltin("sprite_exists", next).Real() != 0;
    };
    ASSERT_EQ(Run({"-game", game, "-headless"}), 0) << m_console.text;
    EXPECT_EQ(s_results.goodError, "");
    ASSERT_GE(s_results.goodIndex, 0);
    EXPECT_NE(s_results.badError, "") << "the decoder's error reaches the script";
    EXPECT_FALSE(s_results.badSlotHoldsSprite);
}

}  // namespace
