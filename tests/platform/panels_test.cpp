// The asynchronous panels through a fake zenity first on PATH: the arguments
// each panel passes, the answers of OK and cancel, the login's two steps, a
// tick that never waits for a running panel, and the fall-backs when zenity
// is missing or fails (the GL windows, else an answer at once). Also the
// debug pause and step, and the About text.
#include "platform/panels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/message_window.h"
#include "platform/zenity.h"
#include "runtime/core/console.h"
#include "runtime/game/game_startup.h"
#include "runtime/run/dialogs/dialogs.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"
#include "tests/support/async_event_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/fake_zenity.h"

namespace {

using asynctest::Event;
using kvtest::FakeZenity;
using Args = std::vector<std::string>;

// Fixture for all the panel tests. The console, the dialog table and the run flags are globals
// shared by the whole test program, so SetUp swaps in its own values and TearDown puts them back.
// Tests start a dialog with an InputQuery call, let the panel end through ticks or GL window
// updates, then read the asynchronous events that come out.
class Panels : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = dbg_csol;
        dbg_csol = &console_;
        // Copied before InstallPanels, so that TearDown restores the table as it was found and not
        // the one under test.
        savedPlatform_ = g_DialogPlatform;
        kvplatform::InstallPanels();
        IO_Init();
        Run_Running = true;
    }
    void TearDown() override {
        kvplatform::Zenity_StopAll();
        kvplatform::MessageWindow_Close();
        kvplatform::MessageWindow_ForceShowable(false);
        // Dialogs left unanswered would hold up the next test's.
        for (int i = 0; i < 10 && g_pFirstDialog; ++i) {
            // A negative id means no dialog is showing, so there is nothing to answer.
            if (g_idDialog >= 0) InputQuery::SetResult(g_idDialog, 0, "");
            g_idDialog = -1;
            asynctest::DeliverAll();
        }
        g_DialogPlatform = savedPlatform_;
        g_idDialog = -1;
        Run_Running = false;
        Run_Paused = false;
        dbg_csol = saved_;
    }
    static std::vector<Event> Deliver() {
        asynctest::EventRecorder recorder;
        asynctest::DeliverAll();
        return recorder.events;
    }
    // One event delivered, after the panels ran to their end.
    static Event Answered() {
        // The ticks come first: they collect the ended panel's answer, and only then is there an
        // event to deliver.
        FakeZenity::TickUntilDone();
        const std::vector<Event> events = Deliver();
        EXPECT_EQ(events.size(), 1u);
        // A missing event has already been reported by the check above; the empty Event lets the
        // caller go on without indexing an empty vector.
        return events.empty() ? Event{} : events[0];
    }
    kvtest::CaptureConsole console_;
    tagIConsole* saved_ = nullptr;
    DialogPlatform savedPlatform_{};
};

TEST_F(Panels, TextInput_ArgumentsAndAnswers) {
    FakeZenity zenity;
    // Each Answer serves one zenity run, in order: the exit status, then the text it prints. They
    // must be queued before the InputQuery call, because that call already starts the panel.
    zenity.Answer("0", "typed text");
    zenity.Answer("1");
    const int id = InputQuery::InputAsync("Caption", "Your name?", "Bob");
    Event e = Answered();
    // Runs count from 1. An option and its value travel as one argument, so spaces in the value
    // need no quoting.
    EXPECT_EQ(zenity.Args(1), (Args{"--entry", "--title=Caption", "--text=Your name?", "--entry-text=Bob"}));
    EXPECT_EQ(e.values.Real("id"), id);
    EXPECT_EQ(e.values.Text("result"), "typed text");
    EXPECT_EQ(e.values.Real("status"), 1);

    InputQuery::InputAsync("Caption", "Again?", "");
    e = Answered();
    EXPECT_EQ(e.values.Text("result"), "") << "cancel answers the empty text";
    EXPECT_EQ(e.values.Real("status"), 0);
}

TEST_F(Panels, TextsThatLookLikeOptions_StayInsideTheirArgument) {
    FakeZenity zenity;
    zenity.Answer("0", "ok");
    // The spaces and the semicolon would break this text into several words if it went through a
    // shell; it has to arrive as one argument.
    InputQuery::InputAsync("--help", "--version", "--x ; rm -rf /");
    Answered();
    EXPECT_EQ(zenity.Args(1), (Args{"--entry", "--title=--help", "--text=--version", "--entry-text=--x ; rm -rf /"}));
}

TEST_F(Panels, QuestionAndMessage) {
    FakeZenity zenity;
    zenity.Answer("0");
    zenity.Answer("1");
    zenity.Answer("0");
    InputQuery::QuestionAsync("C", "Sure <b>?</b>");
    // Exit status and result run opposite ways: status 0 (yes) gives "1", status 1 (no) gives "0".
    EXPECT_EQ(Answered().values.Text("result"), "1");
    // The caption "C" is not passed on: a question's title is empty. With --no-markup, zenity
    // shows the <b> literally.
    EXPECT_EQ(zenity.Args(1), (Args{"--question", "--no-markup", "--title=", "--text=Sure <b>?</b>"}));
    InputQuery::QuestionAsync("C", "Really?");
    EXPECT_EQ(Answered().values.Text("result"), "0");

    const int id = InputQuery::ShowMessageASync("Title", "Saved & done");
    const Event e = Answered();
    EXPECT_EQ(zenity.Args(3), (Args{"--info", "--no-markup", "--title=Title", "--text=Saved & done"}));
    EXPECT_EQ(e.values.Real("id"), id);
    EXPECT_EQ(e.values.Real("status"), 1);
    // Once answered, no dialog is current; the drain in TearDown relies on this same -1.
    EXPECT_EQ(g_idDialog, -1);
}

TEST_F(Panels, Login_UserThenHiddenPassword_PasswordMayHoldTheSeparator) {
    FakeZenity zenity;
    // The first two answers serve the first login, one per step; the third cancels the second
    // login at its user name.
    zenity.Answer("0", "bob");
    zenity.Answer("0", "p#ss");
    zenity.Answer("1");
    InputQuery::LoginASync("alice", "secret");
    Event e = Answered();
    EXPECT_EQ(zenity.Args(1), (Args{"--entry", "--title=Login", "--text=User name", "--entry-text=alice"}));
    EXPECT_EQ(zenity.Args(2),
              (Args{"--entry", "--hide-text", "--title=Login", "--text=Password", "--entry-text=secret"}));
    EXPECT_EQ(e.values.Text("username"), "bob");
    EXPECT_EQ(e.values.Text("password"), "p#ss");
    // A completed login reports 4, where text input reports 1; cancelling gives 0 for both.
    EXPECT_EQ(e.values.Real("status"), 4);

    InputQuery::LoginASync("a", "b");
    e = Answered();
    // Two runs for the first login and one for this one; a fourth would mean the password step was
    // started.
    EXPECT_EQ(zenity.Runs(), 3) << "cancelling the user name asks no password";
    EXPECT_EQ(e.values.Real("status"), 0);
    EXPECT_EQ(e.values.Text("username"), "");
}

TEST_F(Panels, TickNeverWaitsForARunningPanel) {
    FakeZenity zenity;
    // The w0 answer holds the fake open past the two ticks below, then ends as 0 does, with its
    // text.
    zenity.Answer("w0", "late");
    InputQuery::InputAsync("C", "p", "");
    const auto start = std::chrono::steady_clock::now();
    kvplatform::Panels_Tick();
    kvplatform::Panels_Tick();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    // Still running, so the ticks were quick because they returned early and not because the panel
    // had already ended.
    EXPECT_EQ(kvplatform::Zenity_Running(), 1);
    EXPECT_TRUE(Deliver().empty());
    EXPECT_EQ(Answered().values.Text("result"), "late");
}

TEST_F(Panels, StopAll_EndsRunningPanelsWithoutAnswering) {
    FakeZenity zenity;
    zenity.Answer("w0", "never");
    InputQuery::InputAsync("C", "p", "");
    // Without a running panel the checks below would pass while testing nothing.
    ASSERT_EQ(kvplatform::Zenity_Running(), 1);
    const auto start = std::chrono::steady_clock::now();
    kvplatform::Zenity_StopAll();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(kvplatform::Zenity_Running(), 0);
    EXPECT_TRUE(Deliver().empty());
}

TEST_F(Panels, ZenityFails_TheGLWindowAnswers) {
    FakeZenity zenity;  // no answer queued: it fails
    // Set before the ticks, since the fall-back is chosen when a tick finds that zenity failed.
    kvplatform::MessageWindow_ForceShowable(true);
    InputQuery::QuestionAsync("C", "Quit?");
    FakeZenity::TickUntilDone();
    ASSERT_TRUE(kvplatform::MessageWindow_InMessageMode());
    EXPECT_TRUE(Deliver().empty());
    // Click the second button ("No").
    kvplatform::MessageWindow_SetRenderSize(640, 480);
    kvplatform::MessageRect r[3];
    const bool has[3] = {true, true, false};
    kvplatform::MessageButtonRects(kvplatform::MessageWindowRect(640, 480, 0, 0, 0, 0), kvplatform::kMessageButtons,
                                   has, nullptr, r);
    // One pixel inside the button's top left corner.
    g_MouseX = r[1].x + 1;
    g_MouseY = r[1].y + 1;
    // Press and release each get their own update, because the window reads the button's state
    // while updating.
    g_DoMouseButton = 1;
    kvplatform::UpdateRenderMessageWindow();
    g_DoMouseButton = 0;
    kvplatform::UpdateRenderMessageWindow();
    EXPECT_FALSE(kvplatform::MessageWindow_InMessageMode());
    EXPECT_EQ(Answered().values.Text("result"), "0");
    // TearDown does not reset the render size, so it is done here.
    kvplatform::MessageWindow_SetRenderSize(0, 0);
}

TEST_F(Panels, GLLogin_TwoEntryWindows) {
    kvtest::NoZenity none;
    kvplatform::MessageWindow_ForceShowable(true);
    InputQuery::LoginASync("al", "pw");
    ASSERT_TRUE(kvplatform::MessageWindow_InMessageMode());
    EXPECT_EQ(kvplatform::MessageWindow_EntryText(), "al");
    // 13 is Enter. The one update that accepts the user name also opens the password window, with
    // no tick in between.
    IO_PlatformKeyPress(13);
    kvplatform::UpdateRenderMessageWindow();
    ASSERT_TRUE(kvplatform::MessageWindow_InMessageMode());
    EXPECT_EQ(kvplatform::MessageWindow_EntryText(), "pw");
    // Both keys wait for the same update and are taken in order: 65 appends "A" to "pw", then
    // Enter accepts "pwA".
    IO_PlatformKeyPress(65);
    IO_PlatformKeyPress(13);
    kvplatform::UpdateRenderMessageWindow();
    const Event e = Answered();
    EXPECT_EQ(e.values.Text("username"), "al");
    EXPECT_EQ(e.values.Text("password"), "pwA");
}

// A text-input or question panel counts as up from its showing to its
// answer, through zenity or as a GL window.
TEST_F(Panels, PanelsAreVisibleUntilAnswered) {
    {
        // The inner scope removes the fake before NoZenity takes its place.
        FakeZenity zenity;
        zenity.Answer("0", "typed");
        InputQuery::InputAsync("C", "p", "d");
        EXPECT_TRUE(kvplatform::InputQueryVisible());
        EXPECT_FALSE(kvplatform::QuestionQueryVisible());
        Answered();
        EXPECT_FALSE(kvplatform::InputQueryVisible());
    }
    kvtest::NoZenity none;
    kvplatform::MessageWindow_ForceShowable(true);
    InputQuery::QuestionAsync("C", "q");
    EXPECT_TRUE(kvplatform::QuestionQueryVisible());
    EXPECT_FALSE(kvplatform::InputQueryVisible());
    kvplatform::MessageWindow_Close();  // the program ends: answered as no
    EXPECT_FALSE(kvplatform::QuestionQueryVisible());
    // Delivering the closed question's event clears it from the queue, so that the next dialog can
    // be shown.
    Deliver();
    kvplatform::MessageWindow_ForceShowable(false);
    InputQuery::InputAsync("C", "p", "d");  // nothing can show it: answered at once
    EXPECT_FALSE(kvplatform::InputQueryVisible());
    Deliver();
}

TEST_F(Panels, NothingCanShowAPanel_EachIsAnsweredAtOnce) {
    kvtest::NoZenity none;
    InputQuery::InputAsync("C", "p", "d");
    EXPECT_EQ(Deliver().size(), 1u);
    InputQuery::QuestionAsync("C", "q");
    std::vector<Event> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values.Text("result"), "0");
    InputQuery::ShowMessageASync("C", "m");
    InputQuery::LoginASync("u", "p");
    // Two dialogs are queued. The login is reached only after the message's event is delivered, so
    // its own event may need the second Deliver.
    events = Deliver();
    for (const Event& e : Deliver()) events.push_back(e);
    ASSERT_EQ(events.size(), 2u) << "the queue never stalls";
    EXPECT_EQ(events[0].values.Real("status"), 1);
    EXPECT_EQ(events[1].values.Real("status"), 0);
}

TEST_F(Panels, OutputTooLong_IsRefusedNotCut) {
    FakeZenity zenity;
    // The exit status is 0, so the length of the output is the only ground for refusing it.
    zenity.Answer("0", "@big");
    InputQuery::InputAsync("C", "p", "");
    // Refused as an error: no GL window can show, so it is answered empty.
    const Event e = Answered();
    EXPECT_EQ(e.values.Text("result"), "");
    EXPECT_EQ(e.values.Real("status"), 0);
}

TEST_F(Panels, DebugActions) {
    kvplatform::debugWindowPause();
    EXPECT_TRUE(Run_Paused);
    kvplatform::debugWindowRun();
    EXPECT_FALSE(Run_Paused);

    kvplatform::MessageWindow_ForceShowable(true);
    // Opened directly, without a dialog behind it, so closing it leaves no event to deliver.
    kvplatform::MessageWindow_Open(kvplatform::kMessageButtons, "m", "OK", nullptr, nullptr, nullptr, nullptr);
    Run_Paused = false;
    kvplatform::debugWindowPause();
    kvplatform::debugWindowSingleStep();
    EXPECT_FALSE(Run_Paused) << "nothing while a GL window is up";
    kvplatform::MessageWindow_Close();
    // A single step leaves the game paused, even when it was running before.
    kvplatform::debugWindowSingleStep();
    EXPECT_TRUE(Run_Paused);
}

TEST_F(Panels, AboutText) {
    gamedata::SRunnerState& runner = gamedata::g_Runner;
    const std::string savedName = runner.displayName, savedCopyright = runner.copyright;
    runner.displayName.clear();
    // rfind from position 0 tests the start only; an empty display name falls back to a fixed one,
    // and the version numbers are left unchecked.
    EXPECT_EQ(kvplatform::AboutText().rfind("Kelvane\nVersion ", 0), 0u);
    runner.displayName = "Tavrin";
    runner.majorVersion = 1, runner.minorVersion = 2, runner.buildVersion = 3;
    runner.copyright.clear();
    EXPECT_EQ(kvplatform::AboutText(), "Tavrin\nVersion 1.2.3\nAll rights reserved.");
    runner.copyright = "(c) Us";
    EXPECT_EQ(kvplatform::AboutText(), "Tavrin\nVersion 1.2.3\n(c) Us");
    runner.displayName = savedName;
    runner.copyright = savedCopyright;
    runner.majorVersion = runner.minorVersion = runner.buildVersion = 0;
}

}  // namespace
