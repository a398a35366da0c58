/*
 * Carries the runtime's messages, questions, text prompts and logins to the user and the answers
 * back. InstallPanels puts the functions into the runtime's tables; an asynchronous panel then
 * starts a zenity child and returns, and its answer arrives through a callback once Panels_Tick
 * polls the child. If zenity cannot serve, the same answer functions are reached through a GL
 * window, or called at once with a cancel. The id awaiting an answer is kept in g_idDialog, shared
 * by messages and logins, and a login's texts are kept between its two steps.
 */
#include "platform/panels.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_delegate.h"
#include "platform/file_panels.h"
#include "platform/main_window.h"
#include "platform/message_window.h"
#include "platform/zenity.h"
#include "runtime/core/console.h"
#include "runtime/core/version.h"
#include "runtime/game/game_startup.h"
#include "runtime/run/dialogs/dialogs.h"
#include "runtime/run/run_commands.h"
#include "runtime/script/call/error.h"

namespace kvplatform {

namespace {

// Turns null into the empty text, since a std::string must not be built from a null pointer.
std::string Or(const char* text) { return text ? text : ""; }

// The main window's title, the empty text without a window.
std::string Caption() {
    SDL_Window* window = MainWindow_Sdl();
    return window ? SDL_GetWindowTitle(window) : "";
}

// Shows a panel through zenity (P2): `answer` gets its result, `fallback`
// runs instead when zenity is missing or fails.
template <typename Answer, typename Fallback>
void ThroughZenity(const std::vector<std::string>& args, Answer answer, Fallback fallback) {
    // There are two ways to the fallback: a start that is refused runs it before this returns, a
    // negative exit code runs it later from the callback. A positive exit code is a real answer,
    // passed on with false. The callback outlives this call, so it holds copies of both functions,
    // and these must own what they use.
    if (Zenity_Available() && Zenity_Start(args, [answer, fallback](const ZenityResult& r) {
            if (r.exitCode < 0)
                fallback();
            else
                answer(r.exitCode == 0, r.output);
        }))
        return;
    fallback();
}

// ---- Text input -----------------------------------------------------------------------

// The text-input and question panels are up (shown and not answered yet).
bool s_inputVisible = false, s_questionVisible = false;

// The flag drops before the runtime gets the text, so code run by the return handler sees the
// panel as gone, and a panel opened from there keeps its own flag set.
void AnswerInput(const char* text) {
    s_inputVisible = false;
    InputQueryHandleReturn(text);
}

void InputAnswer(int, const std::string& text) { AnswerInput(text.c_str()); }

void DisplayMessageView(const char* caption, const char* prompt, const char* defaultText) {
    // Copied because the fallback may run on a later tick, when the caller's pointers need no
    // longer be valid.
    const std::string p = Or(prompt), d = Or(defaultText);
    s_inputVisible = true;
    ThroughZenity(
        {"--entry", "--title=" + Or(caption), "--text=" + p, "--entry-text=" + d},
        [](bool ok, const std::string& text) { AnswerInput(ok ? text.c_str() : ""); },
        [p, d] {
            if (MessageWindow_CanShow())
                MessageWindow_Open(kMessageTextEntry, p.c_str(), "Ok", nullptr, nullptr, d.c_str(), InputAnswer);
            else
                AnswerInput("");
        });
}

// ---- Question ---------------------------------------------------------------------------

void AnswerQuestion(int yes) {
    s_questionVisible = false;
    InputQueryQuestionHandleReturn(yes);
}

// Button 0 is "Yes". "No" (1) and a window closed by the program's end (-1) both count as no.
void QuestionAnswer(int button, const std::string&) { AnswerQuestion(button == 0 ? 1 : 0); }

void DisplayQuestionView(const char* text) {
    const std::string t = Or(text);
    s_questionVisible = true;
    ThroughZenity(
        {"--question", "--no-markup", "--title=" + Caption(), "--text=" + t},
        [](bool yes, const std::string&) { AnswerQuestion(yes ? 1 : 0); },
        [t] {
            if (MessageWindow_CanShow())
                MessageWindow_Open(kMessageButtons, t.c_str(), "Yes", "No", nullptr, nullptr, QuestionAnswer);
            else
                AnswerQuestion(0);
        });
}

// ---- Asynchronous message -----------------------------------------------------------------

// The message's OK: answers the newest id.
void ErrorWindowOk() {
    // A negative id means that nothing waits for an answer. Resetting it below makes a second OK
    // do nothing.
    if (g_idDialog < 0) return;
    InputQuery::SetResult(g_idDialog, 1, "OK");
    g_idDialog = -1;
}

void MessageAnswer(int, const std::string&) { ErrorWindowOk(); }

void ShowMessageAsync(const char* caption, const char* text, int id) {
    g_idDialog = id;
    const std::string t = Or(text);
    ThroughZenity(
        {"--info", "--no-markup", "--title=" + Or(caption), "--text=" + t},
        [](bool, const std::string&) { ErrorWindowOk(); },
        [t] {
            if (MessageWindow_CanShow())
                MessageWindow_Open(kMessageButtons, t.c_str(), "OK", nullptr, nullptr, nullptr, MessageAnswer);
            else
                ErrorWindowOk();
        });
}

// ---- Login (P3) -------------------------------------------------------------------------

std::string s_loginUser, s_loginPassword;

// Ends a login, whichever step it stopped at, and forgets both texts. The name's length goes along
// with the joined text: "bob" and "pw" become "bob#pw" with 3, so the name's end is known even if
// the name itself contains a '#'.
void LoginAnswer(bool ok) {
    if (g_idDialog < 0) return;
    if (ok) {
        const std::string text = s_loginUser + "#" + s_loginPassword;
        InputQuery::SetUserNamePassword(g_idDialog, int(s_loginUser.size()), text.c_str());
    } else {
        InputQuery::SetUserNamePassword(g_idDialog, 0, "");
    }
    g_idDialog = -1;
    s_loginUser.clear();
    s_loginPassword.clear();
}

void GlPasswordDone(int, const std::string& text) {
    s_loginPassword = text;
    LoginAnswer(true);
}

// Second step of the GL login, which keeps the name and opens the password window with the text
// held so far. The zenity route also enters here with the name already typed when only its
// password panel fails, so the user isn't asked for it again.
void GlUserDone(int, const std::string& text) {
    s_loginUser = text;
    MessageWindow_Open(kMessageTextEntry, "Password", "Ok", nullptr, nullptr, s_loginPassword.c_str(), GlPasswordDone);
}

// The GL windows from the user name on, or a cancel when none can be shown.
void GlLogin() {
    if (MessageWindow_CanShow())
        MessageWindow_Open(kMessageTextEntry, "User name", "Ok", nullptr, nullptr, s_loginUser.c_str(), GlUserDone);
    else
        LoginAnswer(false);
}

void LoginDialogAsync(const char* user, const char* password, int id) {
    g_idDialog = id;
    // Both texts are set before any panel starts: they are the entries' starting values, and
    // GlLogin and the later callbacks read them from here instead of capturing them.
    s_loginUser = Or(user);
    s_loginPassword = Or(password);
    ThroughZenity(
        {"--entry", "--title=Login", "--text=User name", "--entry-text=" + s_loginUser},
        [](bool ok, const std::string& name) {
            // Cancelling the name ends the login without showing the password panel.
            if (!ok) return LoginAnswer(false);
            s_loginUser = name;
            ThroughZenity(
                {"--entry", "--hide-text", "--title=Login", "--text=Password", "--entry-text=" + s_loginPassword},
                [](bool ok2, const std::string& password) {
                    // Stored even after a cancel, which does no harm: LoginAnswer then sends empty
                    // texts and clears this one.
                    s_loginPassword = password;
                    LoginAnswer(ok2);
                },
                [] {
                    if (MessageWindow_CanShow())
                        GlUserDone(0, s_loginUser);
                    else
                        LoginAnswer(false);
                });
        },
        GlLogin);
}

// ---- Modal message box (P1) -----------------------------------------------------------------

void MessageBox(const char* text) {
    if (g_fNoErrorWindow) return;  // headless: the console line is all
    const std::string caption = Caption();
    // SDL returns 0 once the box was shown and dismissed. Only on failure does the GL window take
    // over, and it blocks as well, so the caller waits for the user either way.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), text ? text : "", MainWindow_Sdl()) !=
            0 &&
        MessageWindow_CanShow())
        Message_ShowMessage(text, "OK", nullptr, nullptr);
    dbg_csol->Output("Kelvane: %s\n", text ? text : "");
}

// An error's window: the game's own window leaves full screen first, so
// the message box shows over it.
void LeaveFullScreen() {
    // The call is a toggle, so without the full-screen test it would put a windowed game into full
    // screen.
    if (MainWindow_Sdl() && MainWindow_IsFullScreen()) MainWindow_ToggleFullScreen();
}

}  // namespace

// May be called again: the static initialiser registers the exit handler just once, and the table
// entries are simply set to the same functions. The runtime's error display shares MessageBox with
// the ordinary message box.
void InstallPanels() {
    // No panel outlives the program.
    static const bool once = (std::atexit(Zenity_StopAll), true);
    (void)once;
    g_DialogPlatform.displayMessageView = DisplayMessageView;
    g_DialogPlatform.displayQuestionView = DisplayQuestionView;
    g_DialogPlatform.showMessage = ShowMessageAsync;
    g_DialogPlatform.loginDialogAsync = LoginDialogAsync;
    g_DialogPlatform.messageBox = MessageBox;
    g_ErrorServices.showMessage = MessageBox;
    g_ErrorServices.leaveFullScreen = LeaveFullScreen;
    g_DialogPlatform.openFileName = OpenFilePanel;
    g_DialogPlatform.saveFileName = SaveFilePanel;
}

void Panels_Tick() { Zenity_Poll(); }

bool InputQueryVisible() { return s_inputVisible; }
bool QuestionQueryVisible() { return s_questionVisible; }

void SleepThread() { std::this_thread::sleep_for(std::chrono::duration<double>(0.01f)); }

// ---- About ------------------------------------------------------------------------------

std::string AboutText() {
    const gamedata::SRunnerState& runner = gamedata::g_Runner;
    // Four ints of at most 11 characters each and three dots take 47 characters, so 64 bytes hold
    // either form of the version.
    char version[64];
    if (runner.displayName.empty()) {
        std::snprintf(version, sizeof version, "%d.%d.%d.%d", KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_PATCH,
                      KV_VERSION_BUILD);
        return std::string("Kelvane\nVersion ") + version;
    }
    std::snprintf(version, sizeof version, "%d.%d.%d", runner.majorVersion, runner.minorVersion, runner.buildVersion);
    const std::string copyright = runner.copyright.empty() ? "All rights reserved." : runner.copyright;
    return runner.displayName + "\nVersion " + version + "\n" + copyright;
}

void showAboutWindow() {
    const std::string name = gamedata::g_Runner.displayName.empty() ? "Kelvane" : gamedata::g_Runner.displayName;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, ("About " + name).c_str(), AboutText().c_str(),
                             MainWindow_Sdl());
}

// ---- Debug actions -------------------------------------------------------------------------

void debugWindowRun() { Run_Paused = false; }

void debugWindowPause() {
    // A message window has already paused the runtime and unpauses it on closing, so a pause set
    // here meanwhile would be lost.
    if (!MessageWindow_InMessageMode()) Run_Paused = true;
}

void debugWindowSingleStep() {
    if (MessageWindow_InMessageMode()) return;
    // Set first, so that the runtime is already paused when the single step is requested.
    Run_Paused = true;
    Delegate_SingleStep();
}

void debugWindowSingleStop() {
    const int state = Delegate_State();
    // Without this test a program that has ended would be moved back to the ending state.
    if (state != kStateEnding && state != kStateEnded) Delegate_EnterState(kStateEnding);
}

}  // namespace kvplatform
