// show_debug_message and its forms, the overlay switches, the call stack,
// the window pointers and the clipboard.
#include "runtime/stdlib/debug_output_functions.h"

#include <cstdarg>

#include "runtime/script/call/error.h"
#include "runtime/script/value/array.h"
#include "runtime/stdlib/window_functions.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"

using builtintest::Call;
using builtintest::ErrorOf;
using builtintest::V;

namespace {

// Keeps each Output call as one piece.
class PieceConsole : public tagIConsole {
public:
    bool Create(const char*, bool) override { return true; }
    void Output(const char* format, ...) override {
        va_list ap;
        va_start(ap, format);
        char* text = nullptr;
        // vasprintf allocates a buffer as long as the formatted text, so a piece is stored whole
        // whatever its length. Any cut seen in the pieces was therefore made by the code that
        // called Output.
        if (vasprintf(&text, format, ap) >= 0) pieces.emplace_back(text);
        std::free(text);
        va_end(ap);
    }
    std::vector<std::string> pieces;
};

void InitAll() {
    InitStringConversionFunctions();
    InitStringFunctions();
    InitDebugOutputFunctions();
    InitCallStackFunction();
    InitWindowFunctions();
    InitClipboardFunctions();
}

// Swaps the global console for a recording one and puts the overlay state back to its defaults
// before each test, so neither printed text nor overlay flags carry over from one test to the
// next.
class DebugOutput : public builtintest::Builtins<InitAll> {
protected:
    void SetUp() override {
        Builtins::SetUp();
        // Kept so that TearDown can put it back: console is a member of the fixture, and rel_csol
        // must not point to it once the fixture is destroyed.
        m_saved = rel_csol;
        rel_csol = &console;
        g_DebugOverlay = SDebugOverlayState();
    }
    void TearDown() override {
        rel_csol = m_saved;
        // Cleared here rather than in the test that sets it, because a failed ASSERT leaves that
        // test early.
        g_pDebugAddTag = nullptr;
        Builtins::TearDown();
    }
    PieceConsole console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(DebugOutput, ShowDebugMessage_ValuesAndFormats) {
    Call("show_debug_message", {5});
    Call("show_debug_message", {"plain"});
    Call("show_debug_message", {"{0}-{1}", 7, "x"});
    Call("show_debug_message", {2.5, "ignored", 1});  // not a format: the value alone
    Call("show_debug_message_ext", {"{1}/{0}", V::Array({"a", 3})});
    // Each message arrives as one piece ending in its newline. The whole number 5 prints without
    // decimals, 2.5 with two.
    EXPECT_EQ(console.pieces, (std::vector<std::string>{"5\n", "plain\n", "7-x\n", "2.50\n", "3/a\n"}));

    EXPECT_EQ(ErrorOf([] {
                  Call("show_debug_message_ext", {5, V::Array({})});
              }),
              "show_debug_message_ext :: argument 0 is not a string");
    EXPECT_EQ(ErrorOf([] {
                  Call("show_debug_message_ext", {"{0}", 5});
              }),
              "show_debug_message_ext :: argument 1 is not an array");
}

TEST_F(DebugOutput, LongMessages_PiecesOf1023) {
    // Static because the hook is a lambda without captures and can reach only static storage. The
    // clear below removes what an earlier run in the same process left.
    static std::vector<std::string> tags;
    tags.clear();
    g_pDebugAddTag = [](int kind, const char* text) { tags.push_back(std::to_string(kind) + ":" + text); };
    std::string text;
    for (int i = 0; i < 2500; ++i) text += char('a' + i % 26);
    Call("show_debug_message", {text});
    // 2500 characters are cut as 1023 + 1023 + 454. Only the last piece gets the newline, which
    // makes it 455 long.
    ASSERT_EQ(console.pieces.size(), 3u);
    EXPECT_EQ(console.pieces[0], text.substr(0, 1023));
    EXPECT_EQ(console.pieces[1], text.substr(1023, 1023));
    EXPECT_EQ(console.pieces[2], text.substr(2046) + "\n");
    EXPECT_EQ(console.pieces[2].size(), 455u);
    // The tag hook receives the text once, uncut and without the newline, with kind 1.
    EXPECT_EQ(tags, std::vector<std::string>{"1:" + text});

    console.pieces.clear();
    // One character more than a piece holds, yet it is not cut: splitting starts at some length
    // above 1024.
    Call("show_debug_message", {text.substr(0, 1024)});  // still one line
    EXPECT_EQ(console.pieces, std::vector<std::string>{text.substr(0, 1024) + "\n"});
}

TEST_F(DebugOutput, Overlay_SwitchesAndClamps) {
    V undefined;
    Call("show_debug_overlay", {true, undefined, 10});
    EXPECT_EQ(g_DebugOverlay.displayFlags, 0x40000002u);
    EXPECT_EQ(g_DebugOverlay.minimisedFlags, 0x40000002u);
    EXPECT_EQ(g_DebugOverlay.frameScale, 4.0f);
    EXPECT_EQ(Call("is_debug_overlay_open", {}).Num(), 1);

    // The arguments after the two switches are scale, alpha, gamepad navigation and gamepad index.
    // Scale is held between 0.5 and 4, so 10 became 4 above and 0.25 becomes 0.5 here; alpha 3 is
    // cut to 1.
    Call("show_debug_overlay", {undefined, false, 0.25, 3, false, 2});
    EXPECT_EQ(g_DebugOverlay.minimisedFlags, 0x40000000u);
    EXPECT_EQ(g_DebugOverlay.frameScale, 0.5f);
    EXPECT_EQ(g_DebugOverlay.alpha, 1.0f);
    EXPECT_FALSE(g_DebugOverlay.gamepadNavigation);
    EXPECT_EQ(g_DebugOverlay.gamepadIndex, 2);
    Call("show_debug_overlay", {false});  // every call resets the gamepad switches
    EXPECT_EQ(g_DebugOverlay.gamepadIndex, -1);
    EXPECT_TRUE(g_DebugOverlay.gamepadNavigation);
    EXPECT_EQ(Call("is_debug_overlay_open", {}).Num(), 0);

    Call("show_debug_log", {true});
    // Switching the log off again takes away bits 0x40000000 and 0x4 together, and bit 0x2 stays.
    EXPECT_EQ(g_DebugOverlay.displayFlags, 0x40000006u);
    Call("show_debug_log", {false});
    EXPECT_EQ(g_DebugOverlay.displayFlags, 0x2u);
}

TEST_F(DebugOutput, CallStack_InnermostFirstThenZero) {
    SVXStackTrace outer("kvl_GlobalScript_sc_outer", 4);
    SVXStackTrace inner("kvl_GlobalScript_sc_inner", -1);
    V all = Call("debug_get_callstack", {});
    ASSERT_EQ(all.v.kind, VALUE_ARRAY);
    ASSERT_EQ(all.v.pRefArray->length, 3);
    EXPECT_EQ(std::string(RValueText(&all.v.pRefArray->m_Array[0])), "kvl_GlobalScript_sc_inner");
    EXPECT_EQ(std::string(RValueText(&all.v.pRefArray->m_Array[1])), "kvl_GlobalScript_sc_outer:5");
    EXPECT_EQ(all.v.pRefArray->m_Array[2].kind, VALUE_REAL);
    V one = Call("debug_get_callstack", {1});
    // The limit counts calls only: one call plus the closing number makes two entries.
    EXPECT_EQ(one.v.pRefArray->length, 2);
}

TEST_F(DebugOutput, WindowAndClipboard_WithoutPlatform) {
    EXPECT_EQ(Call("window_handle", {}).v.kind, VALUE_PTR);
    // The result has the pointer kind even when there is no window, so a script has to test the
    // value and not the type.
    EXPECT_EQ(Call("window_handle", {}).v.ptr, nullptr);
    EXPECT_EQ(Call("window_device", {}).v.ptr, nullptr);
    EXPECT_EQ(Call("clipboard_has_text", {}).Num(), 0);
    // An empty clipboard gives no text: the result stays as it was set.
    EXPECT_NE(Call("clipboard_get_text", {}).v.kind, VALUE_STRING);
    Call("clipboard_set_text", {"copied"});
    EXPECT_EQ(Call("clipboard_has_text", {}).Num(), 1);
    EXPECT_EQ(Call("clipboard_get_text", {}).Text(), "copied");
    Call("clipboard_set_text", {""});
    EXPECT_NE(Call("clipboard_get_text", {}).v.kind, VALUE_STRING);
}

}  // namespace
