// A teacher's dashboard download: the student records built again from the
// account's own student list, and, for a fetch, each student's file list
// asked for so that the newer server copies of his files come down into the
// teacher's copy of his folder. The batch ends with sc_done_downloading
// (download.cpp W1), at once when nothing was sent.
#include <optional>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/settings/settings.h"
#include "app/start/safe_path.h"
#include "app/sync/sync_download.h"
#include "app/sync/sync_protocol.h"

namespace {

using namespace assets::object;

// The records of the folders `listed`: one kept or made for each, one for a
// folder no longer listed destroyed; the teacher's own record is kept.
void RebuildStudents(CInstance* self, CInstance* other, const std::string& own, const std::vector<std::string>& listed) {
    std::vector<std::string> kept;
    std::vector<VXRValue> gone;
    KVL_WITH(double(ob_student)) {
        const std::string user = tavrin::TextOf(TAVRIN_SELF_OR(username, ""));
        bool found = user == own;
        for (const std::string& l : listed) found = found || l == user;
        if (found)
            kept.push_back(user);
        else
            gone.push_back(KVL_BUILTIN(id).Get());
    }
    for (const VXRValue& id : gone) KVL_CALL(instance_destroy, id);
    for (const std::string& user : listed) {
        bool have = false;
        for (const std::string& k : kept) have = have || k == user;
        if (have) continue;
        const VXRValue s = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_student));
        KVL_FIELD(s, color) = 0.0;
        KVL_FIELD(s, name) = "";
        KVL_FIELD(s, username) = user.c_str();
        KVL_FIELD(s, password) = "";
        KVL_FIELD(s, show) = true;
        KVL_FIELD(s, order) = -1.0;
        KVL_FIELD(s, courses) = kvl::Array{};
        KVL_FIELD(s, teacher) = false;
        kept.push_back(user);
    }
}

// Asks for the file list of every student whose server folder is known (a
// plain user name and the password the server gave); true when one went.
bool FetchStudents(CInstance* self, CInstance* other, const std::string& own) {
    struct Folder {
        std::string user, server;
    };
    std::vector<Folder> folders;
    KVL_WITH(double(ob_student)) {
        const std::string user = tavrin::TextOf(TAVRIN_SELF_OR(username, ""));
        const std::string password = tavrin::TextOf(TAVRIN_SELF_OR(password, ""));
        if (user != own && !password.empty() && tavrin::IsSafePathPart(user))
            folders.push_back({user, tavrin::sync::AccountFolderOf(user, password)});
    }
    KVL_WITH(double(ob_persistent)) {
        KVL_SELF(max_downloads) = 0.0;
        KVL_SELF(downloaded_fully) = 0.0;
        KVL_SELF(download_partials) = 0.0;
    }
    bool sent = false;
    for (const Folder& f : folders) {
        tavrin::sync::PendingRequest request{tavrin::sync::RequestKind::kList, f.server, f.user};
        request.mirror = true;
        sent = tavrin::sync::SendInBatch(self, other, tavrin::sync::ListBody(f.server), std::move(request)) || sent;
    }
    return sent;
}

}  // namespace

// (fetch)
KVL_SCRIPT(sc_download_dashboard) {
    KVL_ENTER_SCRIPT();
    const bool fetch = tavrin::IsNumberValue(KVL_ARG(0)) && KVL_ARG(0).AsReal() > 0.5;
    const std::optional<std::string> own = tavrin::AccountFolder(self, other);
    bool sent = false;
    if (own) {
        const VXRValue folders = KVL_CALL_SCRIPT(sc_load_ss_folders, own->c_str());
        std::vector<std::string> listed;
        for (int i = 0, n = folders.Kind() == VALUE_ARRAY ? folders.ArrayLength() : 0; i < n; ++i)
            listed.push_back(tavrin::TextOf(folders[i]));
        RebuildStudents(self, other, *own, listed);
        if (fetch && tavrin::CurrentSettings().Online()) sent = FetchStudents(self, other, *own);
        KVL_WITH(double(ob_calendar_course_selector)) KVL_CALL(event_user, 1);
    }
    if (!sent) KVL_CALL_SCRIPT(sc_done_downloading);
    return result;
}
