// Asynchronous dialogs through scripted panels (a user answering from a
// queue, in the platform's place): one panel at a time,
// oldest first; the answer maps of each kind; the login split (and its
// mend: a split outside the text is a cancel); answers nobody waits for;
// and the dialog built-ins.
#include "runtime/run/dialogs/dialogs.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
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

// ---- Scripted panels: the platform's panels, answered from a queue ----------------------------

// One answer: `ok` is OK / yes / a chosen file; false the close button, no,
// cancel. `text` is the entered text, the user name or the path.
struct PanelAnswer {
    bool ok = true;
    std::string text;
    std::string password;
};
// A panel shown. Kinds beyond the dialog kinds:
enum : int32_t { DIALOG_PANEL_MESSAGE_BOX = 4, DIALOG_PANEL_OPEN_FILE = 5, DIALOG_PANEL_SAVE_FILE = 6 };
// The texts are held as copies, so a record can be checked after the call that showed the panel
// has returned.
struct ShownPanel {
    int32_t kind;
    std::string first, second, third, fourth;  // the texts the panel was given, in order
    int32_t id;                                // request id, -1 for modal panels
};

namespace scripted {

// Asynchronous and modal file panels take from this same queue, so answers must be queued in the
// order the panels will use them up.
std::deque<PanelAnswer> s_answers;
std::vector<ShownPanel> s_shown;
// The asynchronous panel on screen, -1 when none.
int32_t s_onScreenKind = -1;
// Set and cleared together with s_onScreenKind. The kind decides how an answer is sent back, and
// the id tells which request it belongs to.
int32_t s_onScreenId = -1;

// A null text is recorded as "", so a test sees a missing default text as an empty string.
void Show(int32_t kind, int32_t id, const char* a, const char* b = nullptr, const char* c = nullptr,
          const char* d = nullptr) {
    s_shown.push_back({kind, a ? a : "", b ? b : "", c ? c : "", d ? d : "", id});
}

// Closes the panel on screen with the next queued answer, if there is one.
void AnswerOnScreen() {
    // Either half may be missing: an answer without a panel stays queued, and a panel without an
    // answer stays on screen until Answer() is called.
    if (s_onScreenKind < 0 || s_answers.empty()) return;
    // Taken by value, because a reference to the front would dangle after pop_front.
    const PanelAnswer answer = s_answers.front();
    s_answers.pop_front();
    const int32_t kind = s_onScreenKind, id = s_onScreenId;
    // The screen is marked empty before the result is sent. Clearing it afterwards would wipe out
    // any panel that the calls below put up.
    s_onScreenKind = s_onScreenId = -1;
    switch (kind) {
    case DIALOG_REQ_CONTEXT::KIND_INPUT:
        // This call carries no id, so the request is found through g_idDialog, which must still
        // hold it here. A cancel is sent as empty text and so cannot be told from OK with nothing
        // entered.
        InputQueryHandleReturn(answer.ok ? answer.text.c_str() : "");
        break;
    case DIALOG_REQ_CONTEXT::KIND_QUESTION:
        InputQueryQuestionHandleReturn(answer.ok ? 1 : 0);
        break;
    case DIALOG_REQ_CONTEXT::KIND_LOGIN:
        // The login result carries its id as an argument, so g_idDialog can be cleared before it
        // is sent.
        g_idDialog = -1;
        // The user name's length travels beside the joined text, so a '#' in the password does no
        // harm. "abc" with "p#ss#" is sent as 3 and "abc#p#ss#", and the cut is made at index 3,
        // not by searching for '#'.
        if (answer.ok)
            InputQuery::SetUserNamePassword(id, int(answer.text.size()), (answer.text + "#" + answer.password).c_str());
        else
            InputQuery::SetUserNamePassword(id, 0, "");
        break;
    default:
        g_idDialog = -1;
        // A message has one outcome, so answer.ok is not looked at and closing the panel counts as
        // OK.
        InputQuery::SetResult(id, 1, "OK");
        break;
    }
}

// The panel is registered first and then offered the queue, so an answer queued earlier closes it
// within the same call.
void PutOnScreen(int32_t kind, int32_t id) {
    s_onScreenKind = kind;
    s_onScreenId = id;
    AnswerOnScreen();
}

// A modal panel answers through its return value, so it bypasses the on-screen state and takes its
// answer from the queue directly. No answer and a cancelled one both return nullopt.
std::optional<std::string> FilePanel(int32_t kind, const char* filter, const char* name, const char* folder,
                                     const char* title) {
    Show(kind, -1, filter, name, folder, title);
    if (s_answers.empty()) return std::nullopt;
    const PanelAnswer answer = s_answers.front();
    s_answers.pop_front();
    return answer.ok ? std::optional<std::string>(answer.text) : std::nullopt;
}

// The entries are matched by position: input, question, message, login, message box, open file,
// save file. Input and question panels receive no id and read g_idDialog, so the caller must have
// set it. Message and login panels receive the id and store it there themselves.
const DialogPlatform kPanels = {
    [](const char* caption, const char* prompt, const char* defaultText) {
        Show(DIALOG_REQ_CONTEXT::KIND_INPUT, g_idDialog, caption, prompt, defaultText);
        PutOnScreen(DIALOG_REQ_CONTEXT::KIND_INPUT, g_idDialog);
    },
    [](const char* text) {
        Show(DIALOG_REQ_CONTEXT::KIND_QUESTION, g_idDialog, text);
        PutOnScreen(DIALOG_REQ_CONTEXT::KIND_QUESTION, g_idDialog);
    },
    [](const char* caption, const char* text, int id) {
        g_idDialog = id;
        Show(DIALOG_REQ_CONTEXT::KIND_MESSAGE, id, caption, text);
        PutOnScreen(DIALOG_REQ_CONTEXT::KIND_MESSAGE, id);
    },
    [](const char* user, const char* password, int id) {
        g_idDialog = id;
        Show(DIALOG_REQ_CONTEXT::KIND_LOGIN, id, user, password);
        PutOnScreen(DIALOG_REQ_CONTEXT::KIND_LOGIN, id);
    },
    [](const char* text) { Show(DIALOG_PANEL_MESSAGE_BOX, -1, text); },
    [](const char* filter, const char* name, const char* folder, const char* title) {
        return FilePanel(DIALOG_PANEL_OPEN_FILE, filter, name, folder, title);
    },
    [](const char* filter, const char* name, const char* folder, const char* title) {
        return FilePanel(DIALOG_PANEL_SAVE_FILE, filter, name, folder, title);
    },
};

// Queues an answer; a panel on screen takes it at once, otherwise the next
// panel shown does. A modal file panel with no answer queued is cancelled.
void Answer(const PanelAnswer& answer) {
    // One call uses up at most one answer, because AnswerOnScreen() closes a single panel.
    s_answers.push_back(answer);
    AnswerOnScreen();
}
// Every panel shown, in order.
const std::vector<ShownPanel>& Shown() { return s_shown; }
// Forgets panels, answers and the panel on screen.
void Reset() {
    // Clears the script's own state but not the runtime's list of waiting dialogs, which is
    // emptied by delivering its events.
    s_answers.clear();
    s_shown.clear();
    s_onScreenKind = s_onScreenId = -1;
}

}  // namespace scripted

using asynctest::Event;
using kvtest::OwnedValue;

// Puts the scripted panels in the platform's place and captures the debug console. A dialog then
// runs through three steps that tests drive separately: the request shows a panel,
// scripted::Answer stores a result, and Deliver() sends the event and lets the next waiting dialog
// appear.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = dbg_csol;
        dbg_csol = &console_;
        platform_ = g_DialogPlatform;
        g_DialogPlatform = scripted::kPanels;
        scripted::Reset();
    }
    void TearDown() override {
        // Delivery can bring up the next waiting dialog, so it runs while the scripted panels are
        // still installed. Restoring the platform first could send that dialog to the saved
        // panels.
        asynctest::DeliverAll();
        scripted::Reset();
        g_DialogPlatform = platform_;
        g_idDialog = -1;
        dbg_csol = saved_;
    }
    // The dialog events delivered now.
    std::vector<Event> Deliver() {
        // The recorder must exist before delivery starts, or the events would pass without being
        // noted.
        asynctest::EventRecorder recorder;
        asynctest::DeliverAll();
        for (const Event& e : recorder.events) EXPECT_EQ(e.subtype, ASYNC_EVENT_DIALOG);
        return recorder.events;
    }
    static PanelAnswer Ok(const std::string& text = "", const std::string& password = "") {
        return {true, text, password};
    }
    static PanelAnswer Cancel() { return {false, "", ""}; }
    kvtest::CaptureConsole console_;
    tagIConsole* saved_ = nullptr;
    DialogPlatform platform_{};
};

TEST_F(Dialogs, ThreeMessages_OnePanelAtATimeOldestFirst) {
    // Elements of a braced list are evaluated from left to right, so "one" is requested first and
    // ids[i] matches texts[i].
    const int ids[] = {InputQuery::ShowMessageASync("T", "one"), InputQuery::ShowMessageASync("T", "two"),
                       InputQuery::ShowMessageASync("T", "three")};
    const char* texts[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(scripted::Shown().size(), size_t(i + 1)) << "only one panel on screen";
        // Refers into the vector of shown panels. The delivery further down can add the next panel
        // and move the elements, so every use comes before it.
        const ShownPanel& shown = scripted::Shown().back();
        EXPECT_EQ(shown.kind, DIALOG_REQ_CONTEXT::KIND_MESSAGE);
        EXPECT_EQ(shown.second, texts[i]);
        EXPECT_EQ(shown.id, ids[i]);
        EXPECT_EQ(g_idDialog, ids[i]);
        // Delivering without an answer must neither send an event nor advance to the next dialog.
        EXPECT_TRUE(Deliver().empty()) << "not answered yet";
        scripted::Answer(Ok());
        const std::vector<Event> events = Deliver();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].values.Real("id"), ids[i]);
        EXPECT_EQ(events[0].values.Real("status"), 1);
        // Checks the order in which the keys were added to the map, which looking values up by
        // name would not reveal.
        EXPECT_EQ(events[0].values.order, (std::vector<std::string>{"id", "status"}));
    }
    EXPECT_EQ(g_pFirstDialog, nullptr);
}

TEST_F(Dialogs, InputAndQuestionAnswers) {
    struct Case {
        bool question;
        PanelAnswer answer;
        const char* result;
        double value, status;
    };
    // The value is the number at the start of the text, so "3.5 apples" gives 3.5 and "abc" gives
    // 0. For input the status follows whether there is text, not whether it is a number: "abc" has
    // status 1, and an empty OK has 0 like a cancel.
    const Case cases[] = {
        {false, Ok("42"), "42", 42, 1},  {false, Ok("3.5 apples"), "3.5 apples", 3.5, 1},
        {false, Ok("abc"), "abc", 0, 1}, {false, Ok(""), "", 0, 0},
        {false, Cancel(), "", 0, 0},     {true, Ok(), "1", 1, 1},
        {true, Cancel(), "0", 0, 0},
    };
    for (const Case& c : cases) {
        const int id = c.question ? InputQuery::QuestionAsync("Caption", "Sure?")
                                  : InputQuery::InputAsync("Caption", "Number?", "7");
        const ShownPanel& shown = scripted::Shown().back();
        EXPECT_EQ(shown.id, id);
        if (c.question) {
            // The question panel is handed the question alone, so the caption has no place in the
            // record.
            EXPECT_EQ(shown.first, "Sure?");
        } else {
            EXPECT_EQ(shown.first + "|" + shown.second + "|" + shown.third, "Caption|Number?|7");
        }
        scripted::Answer(c.answer);
        // The scripted input and question branches leave g_idDialog alone, so -1 here shows that
        // the runtime's own handlers cleared it.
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
        PanelAnswer answer;
        const char* user;
        const char* password;
        double status;
    };
    // For a user name that is not empty, the status is its length plus one: "abc" splits at 3 and
    // gives 4. An empty name splits at 0 and gives status 0, the same as a cancel, yet the
    // password still arrives.
    const Case cases[] = {
        {Ok("abc", "p#ss#"), "abc", "p#ss#", 4},
        {Ok("abc", ""), "abc", "", 4},
        {Ok("", "secret"), "", "secret", 0},  // OK with an empty user name reads as 0
        {Cancel(), "", "", 0},
    };
    for (const Case& c : cases) {
        const int id = InputQuery::LoginASync("user0", "pw0");
        const ShownPanel& shown = scripted::Shown().back();
        EXPECT_EQ(shown.kind, DIALOG_REQ_CONTEXT::KIND_LOGIN);
        EXPECT_EQ(shown.first + "|" + shown.second, "user0|pw0");
        scripted::Answer(c.answer);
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
    // The split must be an index inside the text. "ab#cd" has length 5, so 2 is accepted, while 5,
    // 10 and -3 are not. Empty and null texts have no valid index, so even 1 is refused.
    const Case cases[] = {
        {2, "ab#cd", "ab", "cd", 3},  // in range, as the panel sends it
        {10, "ab#cd", "", "", 0},    {5, "ab#cd", "", "", 0}, {-3, "ab#cd", "", "", 0},
        {1, "", "", "", 0},          {1, nullptr, "", "", 0},
    };
    for (const Case& c : cases) {
        const int id = InputQuery::LoginASync(nullptr, nullptr);
        // No answer is queued, so the scripted panel stays open and the result is set directly.
        // This allows splits that the scripted panel itself does not produce.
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
    // With no current dialog, the two handlers that take no id have no request to attach their
    // answer to.
    g_idDialog = -1;
    InputQueryHandleReturn("text");
    InputQueryQuestionHandleReturn(1);
    EXPECT_TRUE(Deliver().empty());
    // Delivering nothing could also mean that something is still waiting, so the list itself is
    // checked as well.
    EXPECT_EQ(asynctest::ListLength(), 0);

    // A dialog added while another is on screen waits for its delivery.
    const int first = InputQuery::ShowMessageASync("T", "first");
    const int second = InputQuery::InputAsync("T", "second", nullptr);
    ASSERT_EQ(scripted::Shown().size(), 1u);
    scripted::Answer(Ok());
    EXPECT_EQ(scripted::Shown().size(), 1u) << "answered, not yet delivered";
    std::vector<Event> events = Deliver();
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(events[0].values.Real("id"), first);
    // The delivery of the first event, not its answer, brought up the second panel.
    ASSERT_EQ(scripted::Shown().size(), 2u);
    EXPECT_EQ(scripted::Shown()[1].id, second);
    EXPECT_EQ(scripted::Shown()[1].third, "") << "no default text";
    // The panel on screen takes an answer at once; an answer queued while
    // none is on screen closes the next panel as soon as it shows.
    scripted::Answer(Ok("x"));
    // The second dialog is answered but not delivered, so this one has to wait. The "y" queued
    // below finds no panel on screen and closes this one as soon as delivery shows it.
    const int third = InputQuery::InputAsync("T", "third", "d");
    EXPECT_EQ(scripted::Shown().size(), 2u);
    scripted::Answer(Ok("y"));
    events = Deliver();
    // The third dialog is answered while the second is being delivered. The test leaves open
    // whether its event comes in the same pass or the next, so both are collected before counting.
    for (const Event& e : Deliver()) events.push_back(e);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].values.Real("id"), second);
    EXPECT_EQ(events[0].values.Text("result"), "x");
    EXPECT_EQ(events[1].values.Real("id"), third);
    EXPECT_EQ(events[1].values.Text("result"), "y");
    EXPECT_EQ(g_pFirstDialog, nullptr);
}

// Without the platform's panels (a runtime started without its platform
// layer) nothing is shown: the message box is the console line, a file panel
// is cancelled and an asynchronous dialog waits for a panel.
TEST_F(Dialogs, WithoutPanels_NothingIsShownAndNothingBreaks) {
    // A value-initialised platform has every entry empty. TearDown puts the saved one back.
    g_DialogPlatform = DialogPlatform{};
    ShowMessage("no panel");
    EXPECT_NE(console_.text.find("no panel\n"), std::string::npos);
    EXPECT_EQ(VXGetOpenFileName("*.txt", "a.txt", "", ""), std::nullopt);
    EXPECT_EQ(VXGetSaveFileName("*.txt", "a.txt", "", ""), std::nullopt);
    const int id = InputQuery::ShowMessageASync("caption", "text");
    EXPECT_GE(id, 0);
    EXPECT_NE(g_pFirstDialog, nullptr) << "waits for a panel";
    EXPECT_TRUE(Deliver().empty());
    EXPECT_TRUE(scripted::Shown().empty());
    // The result is matched by id, so a request can be completed although no panel was shown for
    // it.
    InputQuery::SetResult(id, 1, "OK");  // answered after all: delivered, and the queue moves on
    EXPECT_EQ(Deliver().size(), 1u);
    EXPECT_EQ(g_pFirstDialog, nullptr);
}

// ---- the built-ins -------------------------------------------------------------

OwnedValue Call(const char* name, std::vector<OwnedValue> args = {}) { return kvtest::CallBuiltin(name, args); }

// Adds what the built-ins need to the panel setup: a loaded game, the runtime services and the
// registered dialog functions.
class DialogFunctions : public Dialogs {
protected:
    void SetUp() override {
        // The base goes first, so the scripted panels and the captured console are in place before
        // the game loads.
        Dialogs::SetUp();
        // A fatal failure here makes the framework skip the test body, but TearDown still runs.
        ASSERT_TRUE(kvtest::LoadGame());  // the game's variable tables
        InstallRuntimeServices();
        InitDialogFunctions();
    }
    void TearDown() override {
        // The base delivers the events still waiting, so it runs before the built-in state is
        // reset.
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
        // Indices must rise but need not be adjacent, so functions registered in between do not
        // break the test. Starting from -1 accepts index 0.
        EXPECT_GT(index, previous) << name;
        previous = index;
    }
}

TEST_F(DialogFunctions, AsynchronousRowsReturnTheirIds) {
    const int message = int(Call("show_message_async", {12}).Real());
    // The built-in takes a number as well and shows it as text, so 12 becomes "12".
    EXPECT_EQ(scripted::Shown().back().second, "12");
    scripted::Answer(Ok());
    // The message has to be delivered before the next request. Otherwise the integer panel would
    // wait and the last panel shown would still be the message.
    Deliver();
    const int input = int(Call("get_integer_async", {"How many?", 5}).Real());
    EXPECT_GT(input, message);
    EXPECT_EQ(scripted::Shown().back().second + "|" + scripted::Shown().back().third, "How many?|5");
    scripted::Answer(Ok("17"));
    std::vector<Event> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values.Real("value"), 17);

    const int login = int(Call("get_login_async", {"me", "pw"}).Real());
    scripted::Answer(Ok("me", "pw"));
    events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values.Real("id"), login);
    // "me" has length 2, so the status is 3.
    EXPECT_EQ(events[0].values.Real("status"), 3);

    // Deprecated rows return nothing and name their replacement.
    EXPECT_EQ(Call("show_question", {"x"}).Kind(), uint32_t(VALUE_UNDEFINED));
    // The deprecated function puts its notice in an asynchronous message panel, which must be
    // answered and delivered like any other.
    EXPECT_EQ(scripted::Shown().back().kind, DIALOG_REQ_CONTEXT::KIND_MESSAGE);
    EXPECT_EQ(scripted::Shown().back().second,
              "'show_question' has been deprecated on this platform.\nPlease use 'show_question_async' instead.");
    scripted::Answer(Ok());
    Deliver();
}

TEST_F(DialogFunctions, ModalBoxAndFilePanels) {
    // The "%s" must reach both the panel and the console unchanged, which shows that the text is
    // not used as a format string.
    EXPECT_EQ(Call("show_message", {"Hello %s"}).Kind(), uint32_t(VALUE_UNDEFINED));
    ASSERT_FALSE(scripted::Shown().empty());
    EXPECT_EQ(scripted::Shown().back().kind, DIALOG_PANEL_MESSAGE_BOX);
    EXPECT_EQ(scripted::Shown().back().first, "Hello %s");
    EXPECT_NE(console_.text.find("Hello %s\n"), std::string::npos);

    const std::string chosen = "/tmp/kv-dialog-test-chosen.txt";
    EXPECT_EQ(Call("get_open_filename", {"*.txt", "a.txt"}).Text(), "") << "cancelled: nothing queued";
    // A cancelled panel must leave the whitelist alone. Checking the path before it is chosen also
    // shows that the later entry comes from the choice itself.
    EXPECT_FALSE(IsFilenameInWhiteList(g_pLoadWhitelist, chosen.c_str()));
    scripted::Answer(Ok(chosen));
    EXPECT_EQ(Call("get_open_filename_ext", {"*.txt", "a.txt", "/tmp", "Open"}).Text(), chosen);
    const ShownPanel& panel = scripted::Shown().back();
    EXPECT_EQ(panel.kind, DIALOG_PANEL_OPEN_FILE);
    // The _ext form passes on folder and title as well. The four texts are compared in the order
    // the panel received them.
    EXPECT_EQ(panel.first + "|" + panel.second + "|" + panel.third + "|" + panel.fourth, "*.txt|a.txt|/tmp|Open");
    EXPECT_TRUE(IsFilenameInWhiteList(g_pLoadWhitelist, chosen.c_str()));
    scripted::Answer(Cancel());
    EXPECT_EQ(Call("get_save_filename", {"*.txt", "b.txt"}).Text(), "");
    scripted::Answer(Ok("/tmp/kv-dialog-test-saved.txt"));
    EXPECT_EQ(Call("get_save_filename", {"*.txt", "b.txt"}).Text(), "/tmp/kv-dialog-test-saved.txt");
    // A path chosen for saving goes into the save whitelist, whereas the opened file above was
    // looked up in the load whitelist.
    EXPECT_TRUE(IsFilenameInWhiteList(g_pSaveWhitelist, "/tmp/kv-dialog-test-saved.txt"));
}

}  // namespace
