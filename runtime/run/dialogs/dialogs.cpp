#include "runtime/run/dialogs/dialogs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "runtime/async/async_map.h"
#include "runtime/core/console.h"
#include "runtime/core/seams.h"

DIALOG_REQ_CONTEXT* g_pFirstDialog = nullptr;
int32_t g_idDialog = -1;

namespace {

std::optional<std::string> Copy(const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; }

const char* Text(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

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
    const int n = std::min(length, r->m_capacity);
    return std::string(reinterpret_cast<const char*>(r->m_pData),
                       strnlen(reinterpret_cast<const char*>(r->m_pData), size_t(n)));
}

// The number the text starts with, 0 when none.
double LeadingNumber(const std::string& text) {
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

// Leaves the dialog queue and shows the next one: the end of every process
// function.
int Finish(HTTP_REQ_CONTEXT* record, int map, int* mapIndex) {
    *mapIndex = map;
    Unqueue(static_cast<DIALOG_REQ_CONTEXT*>(record));
    DIALOG_REQ_CONTEXT::Kick();
    return ASYNC_EVENT_DIALOG;
}

int NewMap(const HTTP_REQ_CONTEXT* record) {
    const int map = AsyncMap_Create();
    AsyncMap_AddReal(map, "id", record->m_id);
    return map;
}

// Input and question answers (D1).
int TextDialogASync(HTTP_REQ_CONTEXT* record, void*, int* mapIndex) {
    const std::string text = DataText(record, record->m_length);
    const int map = NewMap(record);
    AsyncMap_AddString(map, "result", text.c_str());
    AsyncMap_AddReal(map, "value", LeadingNumber(text));
    AsyncMap_AddReal(map, "status", record->m_status);
    return Finish(record, map, mapIndex);
}

int MessageDialogASync(HTTP_REQ_CONTEXT* record, void*, int* mapIndex) {
    const int map = NewMap(record);
    AsyncMap_AddReal(map, "status", record->m_status);
    return Finish(record, map, mapIndex);
}

int LoginDialogASync(HTTP_REQ_CONTEXT* record, void*, int* mapIndex) {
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

PFUNC_async ProcessOf(int32_t kind) {
    switch (kind) {
    case DIALOG_REQ_CONTEXT::KIND_INPUT:
    case DIALOG_REQ_CONTEXT::KIND_QUESTION:
        return TextDialogASync;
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

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() { Unqueue(this); }

namespace {

int AddDialog(int32_t kind, const char* first, const char* second, const char* defaultText) {
    auto* dialog = new DIALOG_REQ_CONTEXT(kind, first, second, defaultText);
    const int id = dialog->m_id;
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
        g_DialogPlatform.loginDialogAsync(first, second, oldest->m_id);
        break;
    default:
        g_DialogPlatform.showMessage(first, second, oldest->m_id);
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
        r->m_pData[split] = 0;
        r->m_status = split + 1;
    }
}

void InputQueryHandleReturn(const char* text) {
    if (g_idDialog < 0) return;
    InputQuery::SetResult(g_idDialog, text && *text ? 1 : 0, text ? text : "");
    g_idDialog = -1;
}

void InputQueryQuestionHandleReturn(int answer) {
    if (g_idDialog < 0) return;
    InputQuery::SetResult(g_idDialog, answer, answer ? "1" : "0");
    g_idDialog = -1;
}

void inputDialogAsync(const char* caption, const char* prompt, const char* defaultText, int id) {
    g_idDialog = id;
    g_DialogPlatform.displayMessageView(caption, prompt, defaultText);
}

void questionDialogAsync(const char*, const char* text, int id) {
    g_idDialog = id;
    g_DialogPlatform.displayQuestionView(text);
}

void ShowMessage(const char* text) {
    dbg_csol->Output("%s\n", text ? text : "");
    g_DialogPlatform.messageBox(text);
}

std::optional<std::string> VXGetOpenFileName(const char* filter, const char* name, const char* folder,
                                             const char* title) {
    return g_DialogPlatform.openFileName(filter, name, folder, title);
}

std::optional<std::string> VXGetSaveFileName(const char* filter, const char* name, const char* folder,
                                             const char* title) {
    return g_DialogPlatform.saveFileName(filter, name, folder, title);
}

// ---- STAND-IN(platform) panels ----------------------------------------------------------------------

namespace {

std::deque<DialogStandInAnswer> s_answers;
std::vector<DialogStandInPanel> s_shown;
// The asynchronous panel on screen, -1 when none.
int32_t s_onScreenKind = -1;
int32_t s_onScreenId = -1;

void Show(int32_t kind, int32_t id, const char* a, const char* b = nullptr, const char* c = nullptr,
          const char* d = nullptr) {
    s_shown.push_back({kind, a ? a : "", b ? b : "", c ? c : "", d ? d : "", id});
}

// Closes the panel on screen with the next queued answer, if there is one.
void AnswerOnScreen() {
    if (s_onScreenKind < 0 || s_answers.empty()) return;
    const DialogStandInAnswer answer = s_answers.front();
    s_answers.pop_front();
    const int32_t kind = s_onScreenKind, id = s_onScreenId;
    s_onScreenKind = s_onScreenId = -1;
    switch (kind) {
    case DIALOG_REQ_CONTEXT::KIND_INPUT:
        InputQueryHandleReturn(answer.ok ? answer.text.c_str() : "");
        break;
    case DIALOG_REQ_CONTEXT::KIND_QUESTION:
        InputQueryQuestionHandleReturn(answer.ok ? 1 : 0);
        break;
    case DIALOG_REQ_CONTEXT::KIND_LOGIN:
        g_idDialog = -1;
        if (answer.ok)
            InputQuery::SetUserNamePassword(id, int(answer.text.size()), (answer.text + "#" + answer.password).c_str());
        else
            InputQuery::SetUserNamePassword(id, 0, "");
        break;
    default:
        g_idDialog = -1;
        InputQuery::SetResult(id, 1, "OK");
        break;
    }
}

void PutOnScreen(int32_t kind, int32_t id) {
    s_onScreenKind = kind;
    s_onScreenId = id;
    AnswerOnScreen();
}

void StandInMessageView(const char* caption, const char* prompt, const char* defaultText) {
    Show(DIALOG_REQ_CONTEXT::KIND_INPUT, g_idDialog, caption, prompt, defaultText);
    PutOnScreen(DIALOG_REQ_CONTEXT::KIND_INPUT, g_idDialog);
}

void StandInQuestionView(const char* text) {
    Show(DIALOG_REQ_CONTEXT::KIND_QUESTION, g_idDialog, text);
    PutOnScreen(DIALOG_REQ_CONTEXT::KIND_QUESTION, g_idDialog);
}

void StandInShowMessage(const char* caption, const char* text, int id) {
    g_idDialog = id;
    Show(DIALOG_REQ_CONTEXT::KIND_MESSAGE, id, caption, text);
    PutOnScreen(DIALOG_REQ_CONTEXT::KIND_MESSAGE, id);
}

void StandInLogin(const char* user, const char* password, int id) {
    g_idDialog = id;
    Show(DIALOG_REQ_CONTEXT::KIND_LOGIN, id, user, password);
    PutOnScreen(DIALOG_REQ_CONTEXT::KIND_LOGIN, id);
}

void StandInMessageBox(const char* text) { Show(DIALOG_PANEL_MESSAGE_BOX, -1, text); }

std::optional<std::string> StandInFilePanel(int32_t kind, const char* filter, const char* name, const char* folder,
                                            const char* title) {
    Show(kind, -1, filter, name, folder, title);
    if (s_answers.empty()) return std::nullopt;
    const DialogStandInAnswer answer = s_answers.front();
    s_answers.pop_front();
    return answer.ok ? std::optional<std::string>(answer.text) : std::nullopt;
}

std::optional<std::string> StandInOpenFile(const char* filter, const char* name, const char* folder,
                                           const char* title) {
    return StandInFilePanel(DIALOG_PANEL_OPEN_FILE, filter, name, folder, title);
}

std::optional<std::string> StandInSaveFile(const char* filter, const char* name, const char* folder,
                                           const char* title) {
    return StandInFilePanel(DIALOG_PANEL_SAVE_FILE, filter, name, folder, title);
}

}  // namespace

DialogPlatform g_DialogPlatform = {StandInMessageView, StandInQuestionView, StandInShowMessage, StandInLogin,
                                   StandInMessageBox,  StandInOpenFile,     StandInSaveFile};
KV_SEAM(g_DialogPlatform, displayMessageView, displayQuestionView, showMessage, loginDialogAsync, messageBox,
        openFileName, saveFileName);

void DialogStandIn_Answer(const DialogStandInAnswer& answer) {
    s_answers.push_back(answer);
    AnswerOnScreen();
}

const std::vector<DialogStandInPanel>& DialogStandIn_Shown() { return s_shown; }

void DialogStandIn_Reset() {
    s_answers.clear();
    s_shown.clear();
    s_onScreenKind = s_onScreenId = -1;
}
