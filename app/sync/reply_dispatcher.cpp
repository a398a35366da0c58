// The server reply dispatcher: the persistent controller's asynchronous
// HTTP event reads every reply of the planner's server
// (docs/server-protocol.md) and of the requests this area sent.
//
//  D1. A reply counts only when the request succeeded (status 0, HTTP 2xx);
//      a failed one is read as the empty text, which no reply kind matches.
//      Replies still in progress (status 1) are passed over.
//  D2. An upload is done only by "UPLOADED:" followed by its own server
//      path; any other end puts its local path into
//      files_outdated_on_server (upload.cpp U4).
//  D3. A list or download request of the batch ends with its reply, whatever
//      it is: only "FILES:" for its own folder starts downloads and only
//      "DOWNLOAD:" for its own server path writes a file; garbage, an error
//      status and a refusal change nothing (download.cpp W1).
//  D4. Every other reply is read by its prefix alone. An update address is
//      kept for the update prompt, which offers only a plain https one. A
//      "PASSWORD:" reply names a user and a password: it changes only the
//      student record and the accounts row of that user.
//  D5. A course library table's list request that ends in anything but its
//      list stops the table's loading and tells the user why
//      (published_list_request.h R2).
#include <optional>
#include <string>

#include "app/accounts/account_scripts.h"
#include "app/code.h"
#include "app/layout/published_list_request.h"
#include "app/records/record_io.h"
#include "app/sync/sync_download.h"
#include "app/sync/sync_protocol.h"
#include "app/sync/sync_requests.h"
#include "app/sync/sync_shared.h"

namespace {

using tavrin::TextOf;
using namespace tavrin::sync;
using namespace assets::object;

// Every instance of `object` gets `text` as its variable `name`, and its
// user event `user` runs.
#define TAVRIN_HAND_TO_ALL(object, name, text, user) \
    KVL_WITH(double(object)) {                        \
        KVL_SELF(name) = std::string(text).c_str();   \
        KVL_CALL(event_user, user);                   \
    }

void Statement(CInstance* self, CInstance* other, const char* title, const char* text, const char* action) {
    const VXRValue dialog = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(ob_window_statement));
    KVL_WITH(dialog) {
        KVL_SELF(title) = title;
        KVL_SELF(text) = text;
        KVL_SELF(id_text) = action;
    }
}

// D4: "user password" sets that user's password where it is kept.
void PasswordArrived(CInstance* self, CInstance* other, std::string_view rest) {
    const size_t blank = rest.find(' ');
    if (rest.empty() || blank == std::string_view::npos || blank == 0) return;
    const std::string user(rest.substr(0, blank)), password(rest.substr(blank + 1));
    KVL_WITH(double(ob_student)) {
        if (TextOf(KVL_CALL(string, KVL_SELF(username))) != user) continue;
        KVL_SELF(password) = password.c_str();
        break;
    }
    const VXRValue accounts = KVL_GLOBAL(accounts);
    for (int i = 0, n = accounts.Kind() == VALUE_ARRAY ? accounts.ArrayLength() : 0; i < n; ++i) {
        if (accounts[i].Kind() != VALUE_ARRAY || TextOf(KVL_CALL(string, accounts[i][3])) != user) continue;
        KVL_GLOBAL(accounts)[i][4] = password.c_str();
        break;
    }
}

void LoginGoogleArrived(CInstance* self, CInstance* other, std::string_view rest) {
    if (rest == "NO") return;
    const std::string password(rest);
    KVL_WITH(double(ob_login)) {
        const VXRValue user = KVL_SELF(username_hold_for_google);
        const VXRValue userField = KVL_SELF(username_id), passwordField = KVL_SELF(password_id),
                       login = KVL_SELF(login_id);
        if (tavrin::IsLiveInstance(self, other, userField)) KVL_FIELD(userField, text_actual) = user;
        if (tavrin::IsLiveInstance(self, other, passwordField))
            KVL_FIELD(passwordField, text_actual) = password.c_str();
        if (tavrin::IsLiveInstance(self, other, login)) KVL_FIELD(login, pressed) = true;
    }
}

// D4.
void ReplyArrived(CInstance* self, CInstance* other, const Reply& reply) {
    switch (reply.kind) {
    case ReplyKind::kUpdateNone:
        if (bool(KVL_GLOBAL(show_update_result)))
            Statement(self, other, "Updates", "There are no updates at this time", "");
        break;
    case ReplyKind::kUpdate:
        KVL_GLOBAL(update_server_file) = std::string(reply.rest).c_str();
        KVL_BUILTIN_AT(alarm, 9) = 1.0;
        break;
    case ReplyKind::kLibraryStatus:
        KVL_SELF(is_in_library) = reply.rest == "TRUE";
        KVL_CALL_SCRIPT(sc_publish_course_button_update);
        break;
    case ReplyKind::kLibraryContents:
        TAVRIN_HAND_TO_ALL(ob_data_viewer, raw_content, reply.rest, 0);
        break;
    case ReplyKind::kCalendars:
        TAVRIN_HAND_TO_ALL(ob_data_viewer, raw_content, reply.rest, 1);
        break;
    case ReplyKind::kLibraryDownload:
        TAVRIN_HAND_TO_ALL(ob_course_preview, library_download, reply.rest, 0);
        break;
    case ReplyKind::kCreateStudent:
        if (reply.rest == "OK")
            Statement(self, other, "Create student account",
                      "An email with further instructions was sent to the student. The new account is set up "
                      "from the dashboard.",
                      "new_student_created");
        break;
    case ReplyKind::kPassword:
        PasswordArrived(self, other, reply.rest);
        break;
    case ReplyKind::kLoginGoogle:
        LoginGoogleArrived(self, other, reply.rest);
        break;
    case ReplyKind::kLogin:
    case ReplyKind::kRegister:
    case ReplyKind::kRecover:
        tavrin::accounts::LoginReplyArrived(self, other, reply.kind == ReplyKind::kLogin      ? "login"
                                                         : reply.kind == ReplyKind::kRegister ? "register"
                                                                                              : "recover",
                                            reply.rest);
        break;
    default:
        break;
    }
}

}  // namespace

KVL_EVENT(ob_persistent, Other, 62) {
    KVL_ENTER_EVENT();
    const VXRValue map = KVL_BUILTIN(async_load);
    const VXRValue status = KVL_CALL(ds_map_find_value, map, "status");
    if (tavrin::IsNumberValue(status) && status.AsReal() > 0) return;  // D1
    const VXRValue idValue = KVL_CALL(ds_map_find_value, map, "id");
    const std::optional<PendingRequest> request =
        tavrin::IsNumberValue(idValue) ? TakeRequest(idValue.AsReal()) : std::nullopt;
    const VXRValue httpStatus = KVL_CALL(ds_map_find_value, map, "http_status");
    const bool ok = tavrin::IsNumberValue(status) && status.AsReal() == 0 && tavrin::IsNumberValue(httpStatus) &&
                    httpStatus.AsReal() >= 200 && httpStatus.AsReal() < 300;
    const std::string text = ok ? TextOf(KVL_CALL(ds_map_find_value, map, "result")) : std::string();
    const Reply reply = ReadReply(text);

    if (!request) {
        // D5.
        if (reply.kind != ReplyKind::kLibraryContents && reply.kind != ReplyKind::kCalendars &&
            tavrin::IsNumberValue(idValue)) {
            const bool connected = tavrin::IsNumberValue(status) && status.AsReal() == 0 &&
                                   tavrin::IsNumberValue(httpStatus) && httpStatus.AsReal() > 0;
            tavrin::layout::PublishedListFailed(
                self, other, idValue.AsReal(),
                tavrin::layout::UnansweredListReason(connected, connected ? httpStatus.AsReal() : 0));
        }
        return ReplyArrived(self, other, reply);
    }
    switch (request->kind) {
    case RequestKind::kUpload:
        if (!(reply.kind == ReplyKind::kUploaded && reply.rest == request->serverPath))
            MarkOutdated(self, other, request->localPath);
        break;
    case RequestKind::kList:
        if (reply.kind == ReplyKind::kFiles) {
            const FileList list = ReadFileList(reply.rest);
            if (list.folder == request->serverPath) FileListArrived(self, other, *request, list);
        }
        EndDownload(self, other, idValue.AsReal());
        break;
    case RequestKind::kDownload:
        if (reply.kind == ReplyKind::kDownload) {
            const std::optional<Download> file = ReadDownload(reply.rest);
            if (file && file->serverPath == request->serverPath) DownloadArrived(self, other, *request, file->text);
        }
        EndDownload(self, other, idValue.AsReal());
        break;
    }
}
