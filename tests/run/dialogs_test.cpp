// Asynchronous dialogs through the stand-in panels: one panel at a time,
// oldest first; the answer maps of each kind; the login split (and its
// mend: a split outside the text is a cancel); answers nobody waits for;
// and the dialog built-ins.
#include "runtime/run/dialogs/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/io/file_layer.h"
#include "runtime/run/dialogs/dialogs_functions.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/code.h"
#include "tests/stdlib/string_test_support.h"
#include "tests/support/async_event_support.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/loaded_game.h"

namespace {

using asynctest::Event;
using kvtest::OwnedValue;

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = dbg_csol;
        dbg_csol = &console_;
        DialogStandIn_Reset();
    }
    void TearDown() override {
        asynctest::DeliverAll();
        DialogStandIn_Reset();
        g_idDialog = -1;
        dbg_csol = saved_;
    }
    // The dialog events delivered now.
    std::vector<Event> Deliver() {
        asynctest::EventRecorder recorder;
        asynctest::DeliverAll();
        for (const Event& e : recorder.events) EXPECT_EQ(e.subtype, ASYNC_EVENT_DIALOG);
        return recorder.events;
    }
    static DialogStandInAnswer Ok(const std::string& text = "", const std::string& password = "") {
        return {true, text, password};
    }
    static DialogStandInAnswer Cancel() { return {false, "", ""}; }
    kvtest::CaptureConsole console_;
    tagIConsole* saved_ = nullptr;
};

TEST_F(Dialogs, ThreeMessages_OnePanelAtATimeOldestFirst) {
    const int ids[] = {InputQuery::ShowMessageASync("T", "one"), InputQuery::ShowMessageASync("T", "two"),
                       InputQuery::ShowMessageASync("T", "three")};
    const char* texts[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(DialogStandIn_Shown().size(), size_t(i + 1)) << "only one panel on screen";
        const DialogStandInPanel& shown = DialogStandIn_Shown().back();
        EXPECT_EQ(shown.kind, DIALOG_REQ_CONTEXT::KIND_MESSAGE);
        EXPECT_EQ(shown.second, texts[i]);
        EXPECT_EQ(shown.id, ids[i]);
        EXPECT_EQ(g_idDialog, ids[i]);
        EXPECT_TRUE(Deliver().empty()) << "not answered yet";
        DialogStandIn_Answer(Ok());
        const std::vector<Event> events = Deliver();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].values.Real("id"), ids[i]);
        EXPECT_EQ(events[0].values.Real("status"), 1);
        EXPECT_EQ(events[0].values.order, (std::vector<std::string>{"id", "status"}));
    }
    EXPECT_EQ(g_pFirstDialog, nullptr);
}

TEST_F(Dialogs, InputAndQuestionAnswers) {
    struct Case {
        bool question;
        DialogStandInAnswer answer;
        const char* result;
        double value, status;
    };
    const Case cases[] = {
        {false, Ok("42"), "42", 42, 1},  {false, Ok("3.5 apples"), "3.5 apples", 3.5, 1},
        {false, Ok("abc"), "abc", 0, 1}, {false, Ok(""), "", 0, 0},
        {false, Cancel(), "", 0, 0},     {true, Ok(), "1", 1, 1},
        {true, Cancel(), "0", 0, 0},
    };
    for (const Case& c : cases) {
        const int id = c.question ? InputQuery::QuestionAsync("Caption", "Sure?")
                                  : InputQuery::InputAsync("Caption", "Number?", "7");
        const DialogStandInPanel& shown = DialogStandIn_Shown().back();
        EXPECT_EQ(shown.id, id);
        if (c.question) {
            EXPECT_EQ(shown.first, "Sure?");
        } else {
            EXPECT_EQ(shown.first + "|" + shown.second + "|" + shown.third, "Caption|Number?|7");
        }
        DialogStandIn_Answer(c.answer);
        EXPECT_EQ(g_idDialog, -1);
        const std::vector<Event> events = Deliver();
        ASSERT_EQ(events.size(), 1u) << c.result;
        EXPECT_EQ(events[0].values.Real("id"), id);
        EXPECT_EQ(events[0].values.Text("result"), c.result);
        EXPECT_EQ(events[0].values.Real("value"), c.value) << c.result;
        EXPECT_EQ(events[0].values.Real("status"), c.status) << c.result;
    }
}

TEST_F(Dialogs, LoginAnswers_SplitByTheUserNamesLength) {
    struct Case {
        DialogStandInAnswer answer;
        const char* user;
        const char* password;
        double status;
    };
    const Case cases[] = {
        {Ok("abc", "p#ss#"), "abc", "p#ss#", 4},
        {Ok("abc", ""), "abc", "", 4},
        {Ok("", "secret"), "", "secret", 0},  // OK with an empty user name reads as 0
        {Cancel(), "", "", 0},
    };
    for (const Case& c : cases) {
        const int id = InputQuery::LoginASync("user0", "pw0");
        const DialogStandInPanel& shown = DialogStandIn_Shown().back();
        EXPECT_EQ(shown.kind, DIALOG_REQ_CONTEXT::KIND_LOGIN);
        EXPECT_EQ(shown.first + "|" + shown.second, "user0|pw0");
        DialogStandIn_Answer(c.answer);
        const std::vector<Event> events = Deliver();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].values.Real("id"), id);
        EXPECT_EQ(events[0].values.Text("username"), c.user);
        EXPECT_EQ(events[0].values.Text("password"), c.password);
        EXPECT_EQ(events[0].values.Real("status"), c.status) << c.user;
    }
}

TEST_F(Dialogs, LoginSplitOutsideItsText_StoredAsACancel) {
    struct Case {
        int split;
        const char* text;
        const char* user;
        const char* password;
        double status;
    };
    const Case cases[] = {
        {2, "ab#cd", "ab", "cd", 3},  // in range, as the panel sends it
        {10, "ab#cd", "", "", 0},    {5, "ab#cd", "", "", 0}, {-3, "ab#cd", "", "", 0},
        {1, "", "", "", 0},          {1, nullptr, "", "", 0},
    };
    for (const Case& c : cases) {
        const int id = InputQuery::LoginASync(nullptr, nullptr);
        InputQuery::SetUserNamePassword(id, c.split, c.text);
        const std::vector<Event> events = Deliver();
        ASSERT_EQ(events.size(), 1u) << c.split;
        EXPECT_EQ(events[0].values.Text("username"), c.user) << c.split;
        EXPECT_EQ(events[0].values.Text("password"), c.password) << c.split;
        EXPECT_EQ(events[0].values.Real("status"), c.status) << c.split;
    }
}

TEST_F(Dialogs, AnswersNobodyWaitsFor_AreDropped) {
    InputQuery::SetResult(123456, 1, "lost");
    InputQuery::SetUserNamePassword(123456, 1, "a#b");
    g_idDialog = -1;
    InputQueryHandleReturn("text");
    InputQueryQuestionHandleReturn(1);
    EXPECT_TRUE(Deliver().empty());
    EXPECT_EQ(asynctest::ListLength(), 0);

    // A dialog added while another is on screen waits for its delivery.
    const int first = InputQuery::ShowMessageASync("T", "first");
    const int second = InputQuery::InputAsync("T", "second", nullptr);
    ASSERT_EQ(DialogStandIn_Shown().size(), 1u);
    DialogStandIn_Answer(Ok());
    EXPECT_EQ(DialogStandIn_Shown().size(), 1u) << "answered, not yet delivered";
    std::vector<Event> events = Deliver();
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(events[0].values.Real("id"), first);
    ASSERT_EQ(DialogStandIn_Shown().size(), 2u);
    EXPECT_EQ(DialogStandIn_Shown()[1].id, second);
    EXPECT_EQ(DialogStandIn_Shown()[1].third, "") << "no default text";
    // The panel on screen takes an answer at once; an answer queued while
    // none is on screen closes the next panel as soon as it shows.
    DialogStandIn_Answer(Ok("x"));
    const int third = InputQuery::InputAsync("T", "third", "d");
    EXPECT_EQ(DialogStandIn_Shown().size(), 2u);
    DialogStandIn_Answer(Ok("y"));
    events = Deliver();
    for (const Event& e : Deliver()) events.push_back(e);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].values.Real("id"), second);
    EXPECT_EQ(events[0].values.Text("result"), "x");
    EXPECT_EQ(events[1].values.Real("id"), third);
    EXPECT_EQ(events[1].values.Text("result"), "y");
    EXPECT_EQ(g_pFirstDialog, nullptr);
}

// ---- the built-ins -------------------------------------------------------------

OwnedValue Call(const char* name, std::vector<OwnedValue> args = {}) { return kvtest::CallBuiltin(name, args); }

class DialogFunctions : public Dialogs {
protected:
    void SetUp() override {
        Dialogs::SetUp();
        ASSERT_TRUE(kvtest::LoadGame());  // the game's variable tables
        InstallRuntimeServices();
        InitDialogFunctions();
    }
    void TearDown() override {
        Dialogs::TearDown();
        strtest::ResetBuiltinTest();
    }
};

TEST_F(DialogFunctions, RegisteredInTheFamilysOrder) {
    const char* names[] = {"show_message",         "show_question",     "show_message_async", "show_question_async",
                           "get_integer",          "get_integer_async", "get_string",         "get_string_async",
                           "get_login_async",      "get_open_filename", "get_save_filename",  "get_open_filename_ext",
                           "get_save_filename_ext"};
    int previous = -1;
    for (const char* name : names) {
        int index = -1;
        ASSERT_TRUE(Code_Function_Find(name, &index)) << name;
        EXPECT_GT(index, previous) << name;
        previous = index;
    }
}

TEST_F(DialogFunctions, AsynchronousRowsReturnTheirIds) {
    const int message = int(Call("show_message_async", {12}).Real());
    EXPECT_EQ(DialogStandIn_Shown().back().second, "12");
    DialogStandIn_Answer(Ok());
    Deliver();
    const int input = int(Call("get_integer_async", {"How many?", 5}).Real());
    EXPECT_GT(input, message);
    EXPECT_EQ(DialogStandIn_Shown().back().second + "|" + DialogStandIn_Shown().back().third, "How many?|5");
    DialogStandIn_Answer(Ok("17"));
    std::vector<Event> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values.Real("value"), 17);

    const int login = int(Call("get_login_async", {"me", "pw"}).Real());
    DialogStandIn_Answer(Ok("me", "pw"));
    events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values.Real("id"), login);
    EXPECT_EQ(events[0].values.Real("status"), 3);

    // Deprecated rows return nothing and name their replacement.
    EXPECT_EQ(Call("show_question", {"x"}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(DialogStandIn_Shown().back().kind, DIALOG_REQ_CONTEXT::KIND_MESSAGE);
    EXPECT_EQ(DialogStandIn_Shown().back().second,
              "'show_question' has been deprecated on this platform.\nPlease use 'show_question_async' instead.");
    DialogStandIn_Answer(Ok());
    Deliver();
}

TEST_F(DialogFunctions, ModalBoxAndFilePanels) {
    EXPECT_EQ(Call("show_message", {"Hello %s"}).Kind(), uint32_t(VALUE_UNDEFINED));
    ASSERT_FALSE(DialogStandIn_Shown().empty());
    EXPECT_EQ(DialogStandIn_Shown().back().kind, DIALOG_PANEL_MESSAGE_BOX);
    EXPECT_EQ(DialogStandIn_Shown().back().first, "Hello %s");
    EXPECT_NE(console_.text.find("Hello %s\n"), std::string::npos);

    const std::string chosen = "/tmp/kv-dialog-test-chosen.txt";
    EXPECT_EQ(Call("get_open_filename", {"*.txt", "a.txt"}).Text(), "") << "cancelled: nothing queued";
    EXPECT_FALSE(IsFilenameInWhiteList(g_pLoadWhitelist, chosen.c_str()));
    DialogStandIn_Answer(Ok(chosen));
    EXPECT_EQ(Call("get_open_filename_ext", {"*.txt", "a.txt", "/tmp", "Open"}).Text(), chosen);
    const DialogStandInPanel& panel = DialogStandIn_Shown().back();
    EXPECT_EQ(panel.kind, DIALOG_PANEL_OPEN_FILE);
    EXPECT_EQ(panel.first + "|" + panel.second + "|" + panel.third + "|" + panel.fourth, "*.txt|a.txt|/tmp|Open");
    EXPECT_TRUE(IsFilenameInWhiteList(g_pLoadWhitelist, chosen.c_str()));
    DialogStandIn_Answer(Cancel());
    EXPECT_EQ(Call("get_save_filename", {"*.txt", "b.txt"}).Text(), "");
    DialogStandIn_Answer(Ok("/tmp/kv-dialog-test-saved.txt"));
    EXPECT_EQ(Call("get_save_filename", {"*.txt", "b.txt"}).Text(), "/tmp/kv-dialog-test-saved.txt");
    EXPECT_TRUE(IsFilenameInWhiteList(g_pSaveWhitelist, "/tmp/kv-dialog-test-saved.txt"));
}

}  // namespace
