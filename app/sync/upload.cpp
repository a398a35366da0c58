// The upload queue: paths queued by every save, the copies a teacher's
// calendar and chores make for the students, the flush of the queue to the
// server's sync endpoint, and the stamps that decide between two copies.
//
//  U1. The queue holds server paths ("/" separators). A path is sent once
//      per flush however often it was queued.
//  U2. Offline, or with uploads banned, the flush drops the queue unsent.
//  U3. A path that names no plain file of a plain user folder
//      (sync_protocol.h P2), or whose local file does not exist, is passed
//      over with one log line, and so is one whose file is there unread
//      (record_io.h R6). Bodies are never logged.
//  U4. A sent path stays pending until its acknowledgement; a failed or
//      refused upload puts the local path into files_outdated_on_server
//      (once), whose repair at the next room start queues it again.
//  U5. After a course, events or preferences file was sent, the public
//      calendar feed is sent anew.
//  U6. Student folders come from student records' user names: only a plain
//      name becomes a folder; a record with any other name is passed over.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/records/record_io.h"
#include "app/records/sync_stamp.h"
#include "app/settings/settings.h"
#include "app/start/safe_path.h"
#include "app/start/server_requests.h"
#include "app/sync/sync_protocol.h"
#include "app/sync/sync_requests.h"
#include "app/sync/sync_shared.h"
#include "runtime/stdlib/string_ops.h"

namespace {

using namespace assets::object;
using tavrin::TextOf;

struct Student {
    std::string user;
    std::string password;
    bool teacher = false;
};

std::vector<Student> Students(CInstance* self, CInstance* other) {
    std::vector<Student> students;
    KVL_WITH(double(ob_student)) {
        students.push_back({TextOf(KVL_CALL(string, KVL_SELF(username))), TextOf(KVL_CALL(string, KVL_SELF(password))),
                            bool(KVL_SELF(teacher).Get())});
    }
    return students;
}

void Queue(CInstance* self, CInstance* other, const std::string& path) {
    KVL_WITH(double(ob_persistent)) {
        if (KVL_SELF(upload_array).Kind() != VALUE_ARRAY) KVL_SELF(upload_array) = kvl::Array{};
        KVL_SELF(upload_array)[KVL_SELF(upload_array).Get().ArrayLength()] = path.c_str();
    }
}

// The open account's `file` copied into each student's folder as `copy`
// and queued for the student's server folder (U6).
void CopyToStudents(CInstance* self, CInstance* other, const std::string& file, const std::string& copy,
                    bool teacherRecordsToo) {
    const std::optional<std::string> mine = tavrin::AccountFile(self, other, file);
    const std::optional<std::string> me = tavrin::AccountFolder(self, other);
    if (!mine || !bool(KVL_CALL_SCRIPT(sc_file_exists, mine->c_str()))) return;
    const std::string slash = TextOf(KVL_CALL(string, KVL_GLOBAL(slash)));
    for (const Student& s : Students(self, other)) {
        if ((!teacherRecordsToo && s.teacher) || (me && s.user == *me)) continue;
        const std::optional<std::string> target = tavrin::CheckedPath({s.user, copy}, slash);
        if (!target) {
            tavrin::LogLine(self, other, "A student record's user name is no folder name: not shared");
            continue;
        }
        KVL_CALL_SCRIPT(sc_file_copy, mine->c_str(), target->c_str());
        Queue(self, other, tavrin::sync::AccountFolderOf(s.user, s.password) + "/" + copy);
    }
}

bool EndsWith(const std::string& text, std::string_view end) { return text.ends_with(end); }

}  // namespace

// Queues an upload path on the persistent controller, its separators made
// "/" (the server's); a teacher's calendar and any account's chores go to
// the students too.
KVL_SCRIPT(sc_upload) {
    KVL_ENTER_SCRIPT();
    std::string path = TextOf(KVL_CALL(string, KVL_ARG(0)));
    const std::string slash = TextOf(KVL_GLOBAL(slash));
    if (!slash.empty() && slash != "/") {
        CStringOut out;
        StringReplace(path, slash, "/", true, out);
        path.assign(out.View());
    }
    Queue(self, other, path);
    const VXRValue accounts = KVL_GLOBAL(accounts);
    const bool teacher = accounts.Kind() == VALUE_ARRAY && accounts.ArrayLength() > 0 &&
                         accounts[0].Kind() == VALUE_ARRAY && tavrin::IsNumberValue(accounts[0][2]) &&
                         accounts[0][2].AsReal() == 0;
    if (teacher && EndsWith(path, "/calendar.events"))
        CopyToStudents(self, other, "calendar.events", "teacher_calendar.events", false);
    if (EndsWith(path, "/chores.info")) CopyToStudents(self, other, "chores.info", "chores.info", true);
    return result;
}

// Sends the queue (U1-U4).
KVL_SCRIPT(sc_upload_array) {
    KVL_ENTER_SCRIPT();
    std::vector<std::string> paths;
    KVL_WITH(double(ob_persistent)) {
        const VXRValue queue = KVL_SELF(upload_array);
        for (int i = 0, n = queue.Kind() == VALUE_ARRAY ? queue.ArrayLength() : 0; i < n; ++i) {
            std::string path = TextOf(KVL_CALL(string, queue[i]));
            if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
        }
        KVL_SELF(upload_array) = kvl::Array{};
    }
    const tavrin::Settings& settings = tavrin::CurrentSettings();
    if (!settings.Online() || bool(KVL_GLOBAL(ban_uploads))) return result;
    const std::string slash = TextOf(KVL_CALL(string, KVL_GLOBAL(slash)));
    const std::string syncId = TextOf(KVL_CALL(string, KVL_GLOBAL(sync_id)));
    const std::string first = TextOf(KVL_CALL(string, KVL_GLOBAL(sync_first_time)));
    const std::string address = tavrin::ServerAddress(settings, tavrin::sync::kSyncEndpoint);
    bool feed = false;
    for (const std::string& path : paths) {
        const std::optional<tavrin::sync::LocalName> name = tavrin::sync::SplitServerPath(path);
        const std::optional<std::string> local =
            name ? tavrin::CheckedPath({name->user, name->file}, slash) : std::nullopt;
        if (!local) {
            tavrin::LogLine(self, other, "Not uploaded: a queued path that names no account file");
            continue;
        }
        // A file there unread is never sent as empty (record_io.h R6).
        if (tavrin::IsHeldFile(self, other, *local)) {
            tavrin::LogLine(self, other, "Not uploaded: " + *local + " is left as it is");
            continue;
        }
        const bool exists = bool(KVL_CALL_SCRIPT(sc_file_exists, local->c_str()));
        const std::optional<std::string> text =
            exists ? tavrin::TryReadFirstLine(self, other, *local) : std::optional<std::string>();
        if (!text && !tavrin::IsSomethingAt(*local)) {
            tavrin::LogLine(self, other, "Not uploaded: no file " + *local);
            continue;
        }
        if (!text) {
            tavrin::HoldFile(self, other, *local, tavrin::WhyUnread(*local));
            tavrin::LogLine(self, other, "Not uploaded: " + *local + " could not be read");
            continue;
        }
        const std::string body = tavrin::KeyedBody(tavrin::sync::UploadBody(path, *text, syncId, first), settings);
        const VXRValue id = KVL_CALL(http_post_string, address.c_str(), body.c_str());
        if (!tavrin::IsNumberValue(id) || id.AsReal() < 0) {
            tavrin::sync::MarkOutdated(self, other, *local);
            continue;
        }
        tavrin::sync::RememberRequest(id.AsReal(), {tavrin::sync::RequestKind::kUpload, path, *local});
        feed = feed || path.ends_with(".course") || path.ends_with(".events") || path.ends_with("preferences.info");
    }
    // The public calendar reads those files' records.
    if (feed) KVL_CALL_SCRIPT(sc_ical_save_to_cloud);
    return result;
}

// Gives the file's "sync_time" the present stamp; any other file stays as
// it is.
KVL_SCRIPT(sc_update_sync_time) {
    KVL_ENTER_SCRIPT();
    const std::string path = TextOf(KVL_CALL(string, KVL_ARG(0)));
    if (!tavrin::IsSafePath(path, TextOf(KVL_CALL(string, KVL_GLOBAL(slash)))) ||
        !bool(KVL_CALL_SCRIPT(sc_file_exists, path.c_str())))
        return result;
    const std::optional<std::string> stamped =
        tavrin::sync::WithSyncStamp(tavrin::ReadFirstLine(self, other, path), tavrin::SyncStampNow());
    if (stamped) tavrin::WriteWholeFile(self, other, path, *stamped);
    return result;
}

// Whether the file at the first path is a newer copy than the one at the
// second, by their stamps year first (a missing file or stamp is older than
// any stamp).
KVL_SCRIPT(sc_file_is_newer) {
    KVL_ENTER_SCRIPT();
    const double a = tavrin::sync::FileStamp(self, other, TextOf(KVL_CALL(string, KVL_ARG(0))));
    const double b = tavrin::sync::FileStamp(self, other, TextOf(KVL_CALL(string, KVL_ARG(1))));
    KVL_RETURN(tavrin::SyncStampCompare(a, b) > 0);
}
