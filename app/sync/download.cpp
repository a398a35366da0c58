// Downloads of an account's files: the file list asked for, each file whose
// server copy is newer fetched whole, and the end of the batch.
//
//  W1. A batch is the list request and the downloads it starts; each one is
//      a request id in the controller's list_of_downloads until its reply or
//      its failure. max_downloads is the most ids the batch held at once,
//      downloaded_fully how many have ended. When the last one ends,
//      sc_done_downloading runs.
//  W2. Offline, or for a user name that is no folder name, nothing is sent
//      and the batch ends at once.
//  W3. A listed file becomes a local path only as one plain name in the
//      account's folder (sync_protocol.h P3). A newer server copy is
//      fetched; an older one, and an account file the server does not list,
//      puts the local path into files_outdated_on_server.
//  W4. A fetched text replaces the local file whole (the file layer writes
//      a temporary file and renames it), so an interrupted download leaves
//      the old file or the new one.
#include <optional>
#include <string>

#include "app/code.h"
#include "app/records/record_io.h"
#include "app/records/sync_stamp.h"
#include "app/settings/settings.h"
#include "app/start/safe_path.h"
#include "app/start/server_requests.h"
#include "app/sync/sync_download.h"
#include "app/sync/sync_protocol.h"
#include "app/sync/sync_requests.h"
#include "app/sync/sync_shared.h"

namespace tavrin::sync {

namespace {

using namespace assets::object;

// The account files of `user` the file index holds (its folder's own files).
std::vector<std::string> IndexedFiles(CInstance* self, CInstance* other, const std::string& user,
                                      const std::string& slash) {
    std::vector<std::string> names;
    const VXRValue files = KVL_GLOBAL(list_of_files);
    const std::string prefix = user + slash;
    for (int i = 0, n = files.Kind() == VALUE_ARRAY ? files.ArrayLength() : 0; i < n; ++i) {
        const std::string path = TextOf(KVL_CALL(string, files[i]));
        if (!path.starts_with(prefix)) continue;
        const std::string name = path.substr(prefix.size());
        if (IsSafePathPart(name) && name.find(slash) == std::string::npos) names.push_back(name);
    }
    return names;
}

}  // namespace

// (W1)
bool SendInBatch(CInstance* self, CInstance* other, const std::string& body, PendingRequest request) {
    const Settings& settings = CurrentSettings();
    const std::string address = ServerAddress(settings, kSyncEndpoint);
    const VXRValue id = KVL_CALL(http_post_string, address.c_str(), KeyedBody(body, settings).c_str());
    if (!IsNumberValue(id) || id.AsReal() < 0) return false;
    RememberRequest(id.AsReal(), std::move(request));
    KVL_WITH(double(ob_persistent)) {
        KVL_CALL(ds_list_add, KVL_SELF(list_of_downloads), id);
        const double held = KVL_CALL(ds_list_size, KVL_SELF(list_of_downloads)).AsReal();
        if (held > KVL_SELF(max_downloads).Get().AsReal()) KVL_SELF(max_downloads) = held;
    }
    return true;
}

void EndDownload(CInstance* self, CInstance* other, double id) {
    bool done = false;
    KVL_WITH(double(ob_persistent)) {
        const VXRValue list = KVL_SELF(list_of_downloads);
        const VXRValue at = KVL_CALL(ds_list_find_index, list, id);
        if (at.AsReal() >= 0) {
            KVL_CALL(ds_list_delete, list, at);
            KVL_SELF(downloaded_fully) = KVL_SELF(downloaded_fully).Get().AsReal() + 1;
        }
        done = KVL_CALL(ds_list_size, list).AsReal() == 0;
    }
    if (done) KVL_CALL_SCRIPT(sc_done_downloading);
}

void FileListArrived(CInstance* self, CInstance* other, const PendingRequest& request, const FileList& list) {
    const std::string slash = TextOf(KVL_CALL(string, KVL_GLOBAL(slash)));
    const std::string& user = request.localPath;
    std::vector<std::string> unlisted = IndexedFiles(self, other, user, slash);
    for (const ListedFile& file : list.files) {
        std::erase(unlisted, file.name);
        const std::optional<std::string> local = CheckedPath({user, file.name}, slash);
        if (!local) continue;
        const int order = SyncStampCompare(file.stamp, FileStamp(self, other, *local));
        if (order > 0) {
            const std::string path = request.serverPath + "/" + file.name;
            if (!SendInBatch(self, other, DownloadBody(path), {RequestKind::kDownload, path, *local}))
                LogLine(self, other, "Could not ask for " + *local);
        } else if (order < 0 && !request.mirror) {
            MarkOutdated(self, other, *local);
        }
    }
    if (request.mirror) return;
    for (const std::string& name : unlisted)
        if (const std::optional<std::string> local = CheckedPath({user, name}, slash)) MarkOutdated(self, other, *local);
}

void DownloadArrived(CInstance* self, CInstance* other, const PendingRequest& request, std::string_view text) {
    if (WriteWholeFile(self, other, request.localPath, text)) {
        KVL_WITH(double(ob_calendar_course_selector)) KVL_CALL(event_user, 1);
    }
}

}  // namespace tavrin::sync

// (user name, password): asks for the account's file list; the files whose
// server copy is newer follow (W1-W3).
KVL_SCRIPT(sc_download) {
    KVL_ENTER_SCRIPT();
    using namespace tavrin::sync;
    const std::string user = tavrin::TextOf(KVL_CALL(string, KVL_ARG(0)));
    const std::string folder = AccountFolderOf(user, tavrin::TextOf(KVL_CALL(string, KVL_ARG(1))));
    KVL_WITH(double(assets::object::ob_persistent)) {
        KVL_SELF(max_downloads) = 0.0;
        KVL_SELF(downloaded_fully) = 0.0;
        KVL_SELF(download_partials) = 0.0;
    }
    bool sent = false;
    if (tavrin::CurrentSettings().Online() && tavrin::IsSafePathPart(user)) {
        KVL_GLOBAL(download_account_url) = folder.c_str();
        sent = SendInBatch(self, other, ListBody(folder), {RequestKind::kList, folder, user});
    }
    if (!sent) KVL_CALL_SCRIPT(sc_done_downloading);
    return result;
}

// Ends a download batch: the counters start again, the dashboard is shown
// anew, and an account waiting for its files opens now.
KVL_SCRIPT(sc_done_downloading) {
    KVL_ENTER_SCRIPT();
    using namespace assets;
    bool open = false;
    KVL_WITH(double(object::ob_persistent)) {
        KVL_SELF(max_downloads) = 0.0;
        KVL_SELF(downloaded_fully) = 0.0;
        KVL_SELF(download_partials) = 0.0;
        if (KVL_BUILTIN_AT(alarm, 1).Get().AsReal() > -1) {
            KVL_BUILTIN_AT(alarm, 1) = -1.0;
            open = true;
        }
    }
    if (KVL_BUILTIN(room).Get().AsReal() == double(room::rm_dashboard)) {
        KVL_WITH(double(object::ob_dashboard)) {
            KVL_CALL(event_user, 0);
            KVL_SELF(refresh) = false;
        }
    }
    if (open) {
        KVL_CALL_SCRIPT(sc_load_account);
        KVL_CALL_SCRIPT(sc_load_image);
        if (bool(KVL_GLOBAL(student_wizard))) KVL_CALL(room_goto, double(room::rm_student_wizard));
    }
    return result;
}
