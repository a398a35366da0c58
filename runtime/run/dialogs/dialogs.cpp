/*
 * Keeps dialog requests in a linked queue and turns each answer into the map that the async event
 * carries. A new request goes in at the head; Kick walks to the tail, the oldest, and hands its
 * texts to the panel for its kind. The panel's answer comes back through the callbacks to Answer,
 * which writes it into the request record under the lock and marks it complete. The record's
 * process function then builds the map and ends in Finish, which unlinks the record and shows the
 * next one. The queue head and g_idDialog are the shared state: the first orders the requests, the
 * second ties an input or question callback to its record.
 */
#include "runtime/run/dialogs/dialogs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/async/async_map.h"
#include "runtime/core/console.h"
#include "runtime/core/seams.h"
#include "runtime/run/frame_loop.h"

DIALOG_REQ_CONTEXT* g_pFirstDialog = nullptr;
int32_t g_idDialog = -1;

namespace {

std::optional<std::string> Copy(const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; }

const char* Text(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

// Walks the links rather than the records, so the head and a middle element are removed by the
// same assignment. A dialog that is not in the queue leaves it unchanged, which lets both Finish
// and the destructor call this for one record.
void Unqueue(const DIALOG_REQ_CONTEXT* dialog) {
    for (DIALOG_REQ_CONTEXT** link = &g_pFirstDialog; *link; link = &(*link)->m_pNextDialog)
        if (*link == dialog) {
            *link = dialog->m_pNextDialog;
            return;
        }
}

// The record's data as text: its first `length` bytes, up to a zero byte.
std::string DataText(const HTTP_REQ_CONTEXT* r, int length) {
    if (!r->m_pData || length <= 0) return {};
    // Bounds the read by the capacity as well as the length; strnlen then stops at the terminator
    // that Answer stores with the text, so it never ends up in the string.
    const int n = std::min(length, r->m_capacity);
    return std::string(reinterpret_cast<const char*>(r->m_pData),
                       strnlen(reinterpret_cast<const char*>(r->m_pData), size_t(n)));
}

// The number the text starts with, 0 when none.
double LeadingNumber(const std::string& text) {
    // "12abc" gives 12 and "abc" gives 0. strtod also accepts "inf" and "nan" and overflows on
    // "1e999"; the finite check turns those into 0 too.
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

// Leaves the dialog queue and shows the next one: the end of every process
// function.
int Finish(HTTP_REQ_CONTEXT* record, int map, int* mapIndex) {
    *mapIndex = map;
    // The cast holds because the process functions are handed out only by ProcessOf, for dialog
    // records. Unlinking must come before Kick, which would otherwise find this same record at the
    // tail and show its panel again.
    Unqueue(static_cast<DIALOG_REQ_CONTEXT*>(record));
    DIALOG_REQ_CONTEXT::Kick();
    return ASYNC_EVENT_DIALOG;
}

int NewMap(const HTTP_REQ_CONTEXT* record) {
    const int map = AsyncMap_Create();
    AsyncMap_AddReal(map, "id", record->m_id);
    return map;
}

// Input answers (D1).
int InputDialogASync(HTTP_REQ_CONTEXT* record, void*, int* mapIndex) {
    const std::string text = DataText(record, record->m_length);
    const int map = NewMap(record);
    AsyncMap_AddString(map, "result", text.c_str());
    AsyncMap_AddReal(map, "value", LeadingNumber(text));
    AsyncMap_AddReal(map, "status", record->m_status);
    return Finish(record, map, mapIndex);
}

// Question answers: the same map ("1" or "0" as the text).
int QuestionDialogASync(HTTP_REQ_CONTEXT* record, void* user, int* mapIndex) {
    // The "1" or "0" stored by InputQueryQuestionHandleReturn passes through LeadingNumber, so
    // "value" becomes 1 or 0 without code of its own.
    return InputDialogASync(record, user, mapIndex);
}

int MessageDialogASync(HTTP_REQ_CONTEXT* record, void*, int* mapIndex) {
    const int map = NewMap(record);
    AsyncMap_AddReal(map, "status", record->m_status);
    return Finish(record, map, mapIndex);
}

int LoginDialogASync(HTTP_REQ_CONTEXT* record, void*, int* mapIndex) {
    // For a login, m_length is the user name's length, not the size of the data;
    // SetUserNamePassword sets it so. With "bob", a zero byte and "pw" in 7 bytes, length 3 gives
    // user "bob" and a password starting at byte 4, at most 3 bytes long. A cancel holds one byte,
    // so the test 0 + 1 < 1 fails and the password stays empty.
    const int userLength = record->m_length;
    const std::string user = DataText(record, userLength);
    // The password follows the user name's terminator when that lies inside the data.
    std::string password;
    if (record->m_pData && userLength >= 0 && userLength + 1 < record->m_capacity)
        password = std::string(reinterpret_cast<const char*>(record->m_pData) + userLength + 1,
                               strnlen(reinterpret_cast<const char*>(record->m_pData) + userLength + 1,
                                       size_t(record->m_capacity - userLength - 1)));
    const int map = NewMap(record);
    AsyncMap_AddString(map, "username", user.c_str());
    AsyncMap_AddString(map, "password", password.c_str());
    AsyncMap_AddReal(map, "status", record->m_status);
    return Finish(record, map, mapIndex);
}

// Picks the process function while the record is being constructed. An unknown kind is treated as
// a message, as it is in Kick, so the panel and its answer map stay matched.
PFUNC_async ProcessOf(int32_t kind) {
    switch (kind) {
    case DIALOG_REQ_CONTEXT::KIND_INPUT:
        return InputDialogASync;
    case DIALOG_REQ_CONTEXT::KIND_QUESTION:
        return QuestionDialogASync;
    case DIALOG_REQ_CONTEXT::KIND_LOGIN:
        return LoginDialogASync;
    default:
        return MessageDialogASync;
    }
}

// The finished record of an answer, under the lock; null when it is gone (D3).
HTTP_REQ_CONTEXT* Answer(int id, int status, const char* text) {
    HTTP_REQ_CONTEXT* r = HTTP_FindRecord(id);
    if (!r) return nullptr;
    const char* t = text ? text : "";
    // The extra byte keeps the terminator in the data, so even an empty answer stores one byte.
    r->SetData(t, int(std::strlen(t)) + 1);
    r->m_capacity = r->m_length;
    r->m_status = status;
    r->m_state = HTTP_STATE_COMPLETE;
    return r;
}

}  // namespace

// ---- the dialog record and its queue ------------------------------------------------------

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(int32_t kind, const char* first, const char* second, const char* defaultText)
    : HTTP_REQ_CONTEXT(nullptr, 0, ProcessOf(kind), nullptr, nullptr),
      m_first(Copy(first)),
      m_second(Copy(second)),
      m_default(Copy(defaultText)),
      m_kind(kind) {}

// Finish has already unlinked a delivered dialog; for one destroyed earlier, this keeps Kick from
// walking into a freed record.
DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() { Unqueue(this); }

namespace {

int AddDialog(int32_t kind, const char* first, const char* second, const char* defaultText) {
    auto* dialog = new DIALOG_REQ_CONTEXT(kind, first, second, defaultText);
    // Read before Kick so that the return value does not depend on the record after a panel has
    // been called.
    const int id = dialog->m_id;
    // Tested before linking, since the head is never null afterwards. A dialog added behind others
    // must not call Kick: that would show the oldest request's panel a second time. It waits for
    // Finish instead.
    const bool wasEmpty = g_pFirstDialog == nullptr;
    dialog->m_pNextDialog = g_pFirstDialog;
    g_pFirstDialog = dialog;
    if (wasEmpty) DIALOG_REQ_CONTEXT::Kick();
    return id;
}

}  // namespace

int DIALOG_REQ_CONTEXT::AddInputDialog(const char* caption, const char* prompt, const char* defaultText) {
    return AddDialog(KIND_INPUT, caption, prompt, defaultText);
}

int DIALOG_REQ_CONTEXT::AddQuestionDialog(const char* caption, const char* text) {
    return AddDialog(KIND_QUESTION, caption, text, nullptr);
}

int DIALOG_REQ_CONTEXT::AddMessageDialog(const char* caption, const char* text) {
    return AddDialog(KIND_MESSAGE, caption, text, nullptr);
}

int DIALOG_REQ_CONTEXT::AddLoginDialog(const char* user, const char* password) {
    return AddDialog(KIND_LOGIN, user, password, nullptr);
}

void DIALOG_REQ_CONTEXT::Kick() {
    DIALOG_REQ_CONTEXT* oldest = g_pFirstDialog;
    if (!oldest) return;
    while (oldest->m_pNextDialog) oldest = oldest->m_pNextDialog;
    // These pointers borrow the record's own strings, and a text that was not given stays null. A
    // panel that needs a text for longer than the record lives has to copy it.
    const char* first = Text(oldest->m_first);
    const char* second = Text(oldest->m_second);
    switch (oldest->m_kind) {
    case KIND_INPUT:
        inputDialogAsync(first, second, Text(oldest->m_default), oldest->m_id);
        break;
    case KIND_QUESTION:
        questionDialogAsync(first, second, oldest->m_id);
        break;
    case KIND_LOGIN:
        // With no panel installed the request stays at the tail, and the ones queued after it wait
        // as well.
        if (g_DialogPlatform.loginDialogAsync) g_DialogPlatform.loginDialogAsync(first, second, oldest->m_id);
        break;
    default:
        if (g_DialogPlatform.showMessage) g_DialogPlatform.showMessage(first, second, oldest->m_id);
        break;
    }
}

// ---- entry points and answers -------------------------------------------------------------

int InputQuery::InputAsync(const char* caption, const char* prompt, const char* defaultText) {
    return DIALOG_REQ_CONTEXT::AddInputDialog(caption, prompt, defaultText);
}

int InputQuery::QuestionAsync(const char* caption, const char* text) {
    return DIALOG_REQ_CONTEXT::AddQuestionDialog(caption, text);
}

int InputQuery::ShowMessageASync(const char* caption, const char* text) {
    return DIALOG_REQ_CONTEXT::AddMessageDialog(caption, text);
}

int InputQuery::LoginASync(const char* user, const char* password) {
    return DIALOG_REQ_CONTEXT::AddLoginDialog(user, password);
}

void InputQuery::SetResult(int id, int status, const char* text) {
    HTTP_AutoMutex lock;
    Answer(id, status, text);
}

void InputQuery::SetUserNamePassword(int id, int split, const char* text) {
    // Held across the whole function, because Answer already marks the record complete while its
    // length, separator and status are still to be adjusted below.
    HTTP_AutoMutex lock;
    const size_t length = text ? std::strlen(text) : 0;
    // D2: a split outside the text is a cancel.
    if (split < 0 || (split > 0 && size_t(split) >= length)) {
        split = 0;
        text = "";
    }
    HTTP_REQ_CONTEXT* r = Answer(id, split, text);
    if (!r) return;
    r->m_length = split;
    if (split != 0) {
        // Overwrites the '#' with a terminator. For "bob#pw" and split 3 the data becomes two
        // strings, "bob" and "pw", m_length is 3 and the status 4.
        r->m_pData[split] = 0;
        r->m_status = split + 1;
    }
}

void InputQueryHandleReturn(const char* text) {
    if (g_idDialog < 0) return;
    // A null or empty text gives status 0, the same as the close button, so a script cannot tell
    // an empty entry from a closed panel.
    InputQuery::SetResult(g_idDialog, text && *text ? 1 : 0, text ? text : "");
    // Forgetting the id makes a second callback from the same panel a no-op until another panel
    // sets it.
    g_idDialog = -1;
}

void InputQueryQuestionHandleReturn(int answer) {
    if (g_idDialog < 0) return;
    InputQuery::SetResult(g_idDialog, answer, answer ? "1" : "0");
    g_idDialog = -1;
}

void inputDialogAsync(const char* caption, const char* prompt, const char* defaultText, int id) {
    // Set before the view is called, so that an answer given from inside that call already finds
    // its request.
    g_idDialog = id;
    if (g_DialogPlatform.displayMessageView) g_DialogPlatform.displayMessageView(caption, prompt, defaultText);
}

// The caption is dropped here, as the platform's question view takes only the text.
void questionDialogAsync(const char*, const char* text, int id) {
    g_idDialog = id;
    if (g_DialogPlatform.displayQuestionView) g_DialogPlatform.displayQuestionView(text);
}

void ShowMessage(const char* text) {
    // Logged before the panel check, so the text reaches the console even where no message box
    // exists.
    dbg_csol->Output("%s\n", text ? text : "");
    if (!g_DialogPlatform.messageBox) return;
    // The window holds the main thread: the debugger serves from a thread.
    if (g_RunDebuggerHooks.modalBegin) g_RunDebuggerHooks.modalBegin();
    g_DialogPlatform.messageBox(text);
    if (g_RunDebuggerHooks.modalEnd) g_RunDebuggerHooks.modalEnd();
}

std::optional<std::string> VXGetOpenFileName(const char* filter, const char* name, const char* folder,
                                             const char* title) {
    // A missing panel looks to the caller just like a cancelled one.
    if (!g_DialogPlatform.openFileName) return std::nullopt;
    return g_DialogPlatform.openFileName(filter, name, folder, title);
}

std::optional<std::string> VXGetSaveFileName(const char* filter, const char* name, const char* folder,
                                             const char* title) {
    if (!g_DialogPlatform.saveFileName) return std::nullopt;
    return g_DialogPlatform.saveFileName(filter, name, folder, title);
}

// Filled by the platform layer at the program's start-up; a panel it does
// not provide is never shown (a dialog waits, a file panel is cancelled).
DialogPlatform g_DialogPlatform = {};
KV_SEAM(g_DialogPlatform, displayMessageView, displayQuestionView, showMessage, loginDialogAsync, messageBox,
        openFileName, saveFileName);
