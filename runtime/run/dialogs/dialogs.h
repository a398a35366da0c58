#pragma once
// Asynchronous dialogs: message, question, text-entry and login panels that
// never block the frame. Each request is a record on the asynchronous request
// list (async_request.h) answered by a platform panel instead of the network;
// the delivery step then raises the dialog event (subtype 63) with the
// answer map. Requests queue up and one panel is on screen at a time, oldest
// request first; the next is shown once the previous answer was delivered.
//
//  D1. Answer maps (numbers are reals):
//        input    "id", "result" (the text), "value" (the number the text
//                 starts with, 0 when none), "status" (1 text not empty)
//        question "id", "result" ("1" yes, "0" no), "value", "status"
//        message  "id", "status" (1)
//        login    "id", "username", "password", "status" (0 cancelled,
//                 else the user name's length + 1)
//  D2. A login answer is the user name, '#', the password and the split (the
//      user name's length; the password may itself hold '#'). A split that
//      lies outside its text (negative, or at or past its end) is stored as
//      a cancel: status 0, empty user name and password.
//  D3. An answer for an id that is no longer on the request list is dropped;
//      a panel callback while no panel is on screen stores nothing.
//  D4. Main thread only for the queue; answers are written under
//      "HttpMutex".
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/async/async_request.h"

class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    enum : int32_t { KIND_INPUT = 0, KIND_QUESTION = 1, KIND_MESSAGE = 2, KIND_LOGIN = 3 };

    // Joins the request list (with the next request id) and the head of the
    // dialog queue; null texts stay null.
    DIALOG_REQ_CONTEXT(int32_t kind, const char* first, const char* second, const char* defaultText);
    // Also leaves the dialog queue when it is still in it.
    ~DIALOG_REQ_CONTEXT() override;

    // Each queues a dialog (showing it at once when none was queued) and
    // returns its request id.
    static int AddInputDialog(const char* caption, const char* prompt, const char* defaultText);
    static int AddQuestionDialog(const char* caption, const char* text);
    static int AddMessageDialog(const char* caption, const char* text);
    static int AddLoginDialog(const char* user, const char* password);
    // Shows the oldest queued dialog; nothing when the queue is empty.
    static void Kick();

    DIALOG_REQ_CONTEXT* m_pNextDialog = nullptr;
    // Caption (input, question, message) or default user name (login).
    std::optional<std::string> m_first;
    // Message, question or prompt; default password (login).
    std::optional<std::string> m_second;
    std::optional<std::string> m_default;  // input only
    int32_t m_kind = KIND_MESSAGE;
    uint8_t m_dialog = 1;
};

// Newest first: the last element is the oldest request.
extern DIALOG_REQ_CONTEXT* g_pFirstDialog;
// Request id of the panel on screen, -1 when none.
extern int32_t g_idDialog;

namespace InputQuery {
// Each returns the request id.
int InputAsync(const char* caption, const char* prompt, const char* defaultText);
int QuestionAsync(const char* caption, const char* text);
int ShowMessageASync(const char* caption, const char* text);
int LoginASync(const char* user, const char* password);
// Stores a finished answer (D3).
void SetResult(int id, int status, const char* text);
// Stores a login answer (D2).
void SetUserNamePassword(int id, int split, const char* text);
}  // namespace InputQuery

// Panel callbacks for the panel on screen (D3): the input panel closed with
// its text (empty for the close button); the question panel with 1 / 0.
void InputQueryHandleReturn(const char* text);
void InputQueryQuestionHandleReturn(int answer);

// Show the input / question panel for request `id` (g_idDialog = id).
void inputDialogAsync(const char* caption, const char* prompt, const char* defaultText, int id);
void questionDialogAsync(const char* caption, const char* text, int id);

// ---- the platform's panels ----------------------------------------------------------

// What the platform's windows provide. Each panel answers later through the
// callbacks above (showMessage and loginDialogAsync set g_idDialog
// themselves); messageBox and the file panels are modal. The file panels
// return the chosen path, nothing when cancelled.
struct DialogPlatform {
    void (*displayMessageView)(const char* caption, const char* prompt, const char* defaultText);
    void (*displayQuestionView)(const char* text);
    void (*showMessage)(const char* caption, const char* text, int id);
    void (*loginDialogAsync)(const char* user, const char* password, int id);
    void (*messageBox)(const char* text);
    std::optional<std::string> (*openFileName)(const char* filter, const char* name, const char* folder,
                                               const char* title);
    std::optional<std::string> (*saveFileName)(const char* filter, const char* name, const char* folder,
                                               const char* title);
};
// The platform layer's panels, installed at the program's start-up; a panel
// left empty is not shown (a dialog waits for it, a file panel is cancelled).
extern DialogPlatform g_DialogPlatform;

// The modal message box (its text is also logged).
void ShowMessage(const char* text);
// Modal file panels; the chosen path, nothing when cancelled.
std::optional<std::string> VXGetOpenFileName(const char* filter, const char* name, const char* folder,
                                             const char* title);
std::optional<std::string> VXGetSaveFileName(const char* filter, const char* name, const char* folder,
                                             const char* title);

