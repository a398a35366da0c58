// The GL message and text-entry windows without pixels: the layout, the
// button clicks, the text entry's keys (each press acts once), the blocking
// entry points driven through the wait between passes, the output buffer
// cut at a character boundary, and the high-score typing.
#include "platform/message_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/app_delegate.h"
#include "runtime/core/console.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"
#include "tests/support/capture_console.h"

namespace {

using namespace kvplatform;

constexpr int kW = 640, kH = 480;

class MessageWindow : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = dbg_csol;
        dbg_csol = &console_;
        IO_Init();
        MessageWindow_SetRenderSize(kW, kH);
        MessageWindow_SetGeometry(0, 0, 0, 0);
        MessageWindow_ForceShowable(true);
        Run_Running = true;
        Run_Paused = false;
        s_closed = -2;
        s_text.clear();
    }
    void TearDown() override {
        MessageWindow_Close();
        MessageWindow_SetWait(nullptr);
        MessageWindow_ForceShowable(false);
        MessageWindow_SetRenderSize(0, 0);
        Run_Running = false;
        Run_Paused = false;
        dbg_csol = saved_;
    }
    static void Done(int button, const std::string& text) {
        s_closed = button;
        s_text = text;
    }
    // The mouse at (x, y), the left button held or not, then one pass.
    static void Pass(int x, int y, bool down) {
        g_MouseX = x;
        g_MouseY = y;
        g_DoMouseButton = down ? 1u : 0u;
        UpdateRenderMessageWindow();
    }
    static void Key(int code) { IO_PlatformKeyPress(code), IO_PlatformKeyRelease(code, true); }
    // The button rectangles of the window that is up with these texts.
    static int Buttons(int mode, bool a, bool b, bool c, MessageRect out[3]) {
        const bool has[3] = {a, b, c};
        return MessageButtonRects(MessageWindowRect(kW, kH, 0, 0, 0, 0), mode, has, nullptr, out);
    }
    static inline int s_closed = -2;
    static inline std::string s_text;
    kvtest::CaptureConsole console_;
    tagIConsole* saved_ = nullptr;
};

TEST_F(MessageWindow, Rect_DefaultIsTheMiddleHalf_EachSizeChosenAlone) {
    struct Case {
        int x, y, w, h;
        MessageRect want;
    } cases[] = {
        {0, 0, 0, 0, {160, 120, 320, 240}},
        {10, 0, 0, 50, {10, 120, 320, 50}},
        {0, 20, 100, 0, {160, 20, 100, 240}},
    };
    for (const Case& c : cases) {
        const MessageRect r = MessageWindowRect(kW, kH, c.x, c.y, c.w, c.h);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
    }
    // Odd sizes halve in single precision, then drop the fraction.
    const MessageRect odd = MessageWindowRect(641, 481, 0, 0, 0, 0);
    EXPECT_EQ(odd.x, 160);
    EXPECT_EQ(odd.width, 320);
}

TEST_F(MessageWindow, ButtonLayout_PositionsAndTheWidthOfDrawnButtons) {
    // Window 320 wide at x 160, bottom at 360: buttons 20 high, 20 above it.
    MessageRect r[3];
    ASSERT_EQ(Buttons(kMessageButtons, true, false, false, r), 1);
    EXPECT_EQ(r[0].x + r[0].width / 2, 160 + 160) << "one button is centred";
    EXPECT_EQ(r[0].width, 160);
    EXPECT_EQ(r[0].y, 120 + 240 - 20 - 20);
    EXPECT_EQ(r[0].height, 20);

    // Two or three drawn buttons were 0 wide: now R.width / (2n).
    ASSERT_EQ(Buttons(kMessageButtons, true, false, true, r), 2);
    EXPECT_EQ(r[0].width, 80);
    EXPECT_EQ(r[0].x + 40, 160 + 106);
    EXPECT_EQ(r[1].x + 40, 160 + 2 * 106);
    ASSERT_EQ(Buttons(kMessageButtons, true, true, true, r), 3);
    EXPECT_GT(r[0].width, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r[i].x + r[i].width / 2, 160 + (i + 1) * 80) << i;

    // No texts: one position; text entry: the button at three quarters.
    EXPECT_EQ(Buttons(kMessageButtons, false, false, false, r), 1);
    ASSERT_EQ(Buttons(kMessageTextEntry, true, false, false, r), 1);
    EXPECT_EQ(r[0].x + r[0].width / 2, 160 + 240);

    // A sprite gives the size.
    MessageButtonSprite sprite;
    sprite.width = 50;
    sprite.height = 30;
    const bool has[3] = {true, true, false};
    MessageButtonRects(MessageWindowRect(kW, kH, 0, 0, 0, 0), kMessageButtons, has, &sprite, r);
    EXPECT_EQ(r[1].width, 50);
    EXPECT_EQ(r[1].height, 30);
    EXPECT_EQ(r[1].y, 360 - 20 - 30);
}

TEST_F(MessageWindow, ClickNeedsDownThenUpOverTheButton_FromAnywhere) {
    MessageRect r[3];
    Buttons(kMessageButtons, true, true, false, r);
    MessageWindow_Open(kMessageButtons, "Save?", "Yes", "No", "", nullptr, Done);
    EXPECT_TRUE(MessageWindow_InMessageMode());
    EXPECT_TRUE(Run_Paused);

    Pass(r[1].x + 2, r[1].y + 2, false);  // hovering only
    Pass(5, 5, true);                     // pressed outside every button
    Pass(5, 5, false);                    // released outside
    EXPECT_TRUE(MessageWindow_InMessageMode());
    EXPECT_EQ(s_closed, -2);

    IO_PlatformKeyPress(40);
    Pass(5, 5, true);                     // pressed outside ...
    Pass(r[1].x + 2, r[1].y + 2, false);  // ... released over "No"
    EXPECT_FALSE(MessageWindow_InMessageMode());
    EXPECT_EQ(s_closed, 1);
    EXPECT_FALSE(Run_Paused);
    EXPECT_EQ(g_mac_keysDown[40], 0) << "keys cleared on close";
}

TEST_F(MessageWindow, TextEntry_DeleteTwiceThenA_EachPressActsOnce) {
    MessageWindow_Open(kMessageTextEntry, "Name?", "Ok", nullptr, nullptr, "abc", Done);
    Key(46);
    Pass(0, 0, false);
    Key(8);  // Backspace deletes too
    Pass(0, 0, false);
    Key(65);
    Pass(0, 0, false);
    EXPECT_EQ(MessageWindow_EntryText(), "aA");
    // The edges were consumed: passes without new presses change nothing.
    Pass(0, 0, false);
    Pass(0, 0, false);
    EXPECT_EQ(MessageWindow_EntryText(), "aA");

    // Several keys in one pass: Delete first, letters ascending, digits, blank.
    Key(90), Key(66), Key(49), Key(32);
    Pass(0, 0, false);
    EXPECT_EQ(MessageWindow_EntryText(), "aABZ1 ");
    // Edges the runtime side holds (after an input transfer) count too.
    g_IO_KeyPressed[67] = 1;
    Pass(0, 0, false);
    EXPECT_EQ(MessageWindow_EntryText(), "aABZ1 C");

    Key(13);
    Pass(0, 0, false);
    EXPECT_FALSE(MessageWindow_InMessageMode());
    EXPECT_EQ(s_closed, -1);
    EXPECT_EQ(s_text, "aABZ1 C");
}

TEST_F(MessageWindow, TextEntry_DeleteRemovesAWholeCharacter) {
    MessageWindow_Open(kMessageTextEntry, "", "Ok", nullptr, nullptr, "x\xC3\xA9", Done);
    Key(46);
    Pass(0, 0, false);
    EXPECT_EQ(MessageWindow_EntryText(), "x");
}

TEST_F(MessageWindow, EdgesOfTheGameBeforeOpening_DoNotAct) {
    g_IO_KeyPressed[13] = 1;  // the Return that asked for the window
    MessageWindow_Open(kMessageTextEntry, "", "Ok", nullptr, nullptr, "", Done);
    Pass(0, 0, false);
    EXPECT_TRUE(MessageWindow_InMessageMode());
}

// ---- The blocking entry points -------------------------------------------------

std::function<void(int)> s_script;
int s_waits = 0;

bool ScriptedWait() {
    s_script(++s_waits);
    return s_waits < 50;  // a broken script still ends
}

TEST_F(MessageWindow, GetString_WaitsForReturn_OutputCutAtACharacter) {
    s_waits = 0;
    s_script = [](int n) {
        if (n == 1) Key(65);
        if (n == 2) Key(13);
    };
    MessageWindow_SetWait(ScriptedWait);
    // "é" is two bytes: a 3-byte buffer holds "x" and not half of it.
    char out[3];
    Message_GetString("Name", "x\xC3\xA9", out, sizeof out);
    EXPECT_EQ(s_waits, 2);
    EXPECT_STREQ(out, "x");
    EXPECT_NE(console_.text.find("Exiting message loop"), std::string::npos);

    s_waits = 0;
    char big[32];
    Message_GetString("Name", "x\xC3\xA9", big, sizeof big);
    EXPECT_STREQ(big, "x\xC3\xA9" "A");
}

TEST_F(MessageWindow, ShowMessage_WaitsForAClick_EndingProgramClosesIt) {
    MessageRect r[3];
    Buttons(kMessageButtons, true, false, false, r);
    s_waits = 0;
    s_script = [&r](int n) {
        g_MouseX = r[0].x + 1;
        g_MouseY = r[0].y + 1;
        g_DoMouseButton = n == 1 ? 1u : 0u;
    };
    MessageWindow_SetWait(ScriptedWait);
    EXPECT_EQ(Message_ShowMessage("Hello", "OK", "", ""), 0);
    EXPECT_EQ(s_waits, 2);
    EXPECT_FALSE(MessageWindow_InMessageMode());

    // The wait reports the program's end: the window goes away.
    MessageWindow_SetWait([] { return false; });
    EXPECT_EQ(Message_ShowMessage("Bye", "OK", "", ""), 0);
    EXPECT_FALSE(MessageWindow_InMessageMode());
    EXPECT_FALSE(Run_Paused);
}

TEST_F(MessageWindow, NothingToShowOn_LogsAndReturns) {
    Run_Running = false;
    EXPECT_EQ(Message_ShowMessage("late", "OK", "", ""), 0);
    EXPECT_NE(console_.text.find("Messages are disabled whilst game is quitting on Mac (late)"), std::string::npos);
    EXPECT_FALSE(MessageWindow_InMessageMode());

    Run_Running = true;
    MessageWindow_ForceShowable(false);  // no GL context
    char out[8];
    Message_GetString("p", "dflt", out, sizeof out);
    EXPECT_STREQ(out, "dflt");
    EXPECT_FALSE(MessageWindow_InMessageMode());
}

TEST_F(MessageWindow, ProgramEnding_ClosesTheWindowWithoutAnAnswer) {
    const int before = Delegate_State();
    MessageWindow_Open(kMessageTextEntry, "", "Ok", nullptr, nullptr, "typed", Done);
    Delegate_RequestEnd();
    UpdateRenderMessageWindow();
    EXPECT_FALSE(MessageWindow_InMessageMode());
    EXPECT_EQ(s_closed, -1);
    EXPECT_EQ(s_text, "typed");
    Delegate_EnterState(before);
}

TEST(Utf8Cut, WholeCharactersWithinTheLimit) {
    struct Case {
        const char* text;
        size_t limit, want;
    } cases[] = {
        {"abc", 10, 3}, {"abc", 2, 2}, {"a\xC3\xA9", 2, 1}, {"a\xC3\xA9", 3, 3},
        {"\xE2\x82\xAC\xE2\x82\xAC", 4, 3}, {"\xF0\x9F\x98\x80", 3, 0}, {"", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8CutLength(c.text, c.limit), c.want) << c.text << " " << c.limit;
}

TEST_F(MessageWindow, HighScoreTyping_EdgesConsumed_DeleteAndLimit) {
    IO_String_Set("AB");
    Key(46);
    Key(67);
    Key(20);  // below 28: left alone
    processHighScoreChars();
    EXPECT_STREQ(IO_String_Get(), "AC") << "Delete first (ascending codes), then C";
    EXPECT_EQ(g_mac_keysDownEdge[67], 0);
    EXPECT_EQ(g_mac_keysDownEdge[20], 1);
    processHighScoreChars();
    EXPECT_STREQ(IO_String_Get(), "AC");

    // At 1024 characters nothing more is appended.
    IO_String_Set(std::string(1024, 'x').c_str());
    Key(68);
    processHighScoreChars();
    EXPECT_EQ(std::strlen(IO_String_Get()), 1024u);
    IO_String_Set(std::string(1023, 'x').c_str());
    Key(68);
    processHighScoreChars();
    EXPECT_EQ(std::string(IO_String_Get()).back(), 'D');
}

}  // namespace
