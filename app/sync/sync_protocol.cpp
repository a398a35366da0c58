// The sync endpoint's bodies and replies (sync_protocol.h P1-P5).
#include "app/sync/sync_protocol.h"

#include <json-c/json.h>

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "app/records/data_file.h"
#include "app/records/server_text.h"
#include "app/start/safe_path.h"

namespace tavrin::sync {

namespace {

// Appends "&name=value", so the body must already hold its "action=" part. Only the value is
// escaped; the name goes in as given and must be plain text.
void Field(std::string& body, std::string_view name, std::string_view value) {
    body += '&';
    body += name;
    body += '=';
    body += SafeForServer(value);
}

}  // namespace

// The reply dispatcher compares the path in the "UPLOADED:" reply with the path kept for the
// request, so serverPath has to be the very text given to RememberRequest.
std::string UploadBody(std::string_view serverPath, std::string_view text, std::string_view syncId,
                       std::string_view firstTime) {
    std::string body = "action=upload";
    Field(body, "url", serverPath);
    Field(body, "text", text);
    Field(body, "sync_id", syncId);
    Field(body, "first", firstTime);
    return body;
}

std::string ListBody(std::string_view folder) {
    std::string body = "action=list";
    Field(body, "url", folder);
    return body;
}

std::string DownloadBody(std::string_view serverPath) {
    std::string body = "action=download";
    Field(body, "url", serverPath);
    return body;
}

std::string FeedBody(std::string_view id, std::string_view feed) {
    std::string body = "action=upload_calendar";
    Field(body, "id", id);
    Field(body, "text", feed);
    return body;
}

// User "anna" with password "x1" gives "anna(x1)"; the caller adds "/" and the file name. Nothing
// is checked here: names are judged when SplitServerPath reads the path back.
std::string AccountFolderOf(std::string_view user, std::string_view password) {
    std::string folder(user);
    folder += '(';
    folder += password;
    folder += ')';
    return folder;
}

// For "anna(x1)/a.course" the folder has 8 characters and "(" is at 4, so 8 - 4 - 2 = 2 characters
// from 5 on give "x1". The subtraction cannot wrap, as a ")" always follows the "(" found.
// "anna()" gives an empty password, not nullopt. The result points into serverPath and lives no
// longer than its text.
std::optional<std::string_view> ServerPathPassword(std::string_view serverPath) {
    const size_t cut = serverPath.rfind('/');
    if (cut == std::string_view::npos) return std::nullopt;
    const std::string_view folder = serverPath.substr(0, cut);
    const size_t open = folder.find('(');
    if (open == std::string_view::npos || !folder.ends_with(')')) return std::nullopt;
    return folder.substr(open + 1, folder.size() - open - 2);
}

// Only the user and file names are returned, so a local path built from them never depends on the
// password.
std::optional<LocalName> SplitServerPath(std::string_view serverPath) {
    const size_t cut = serverPath.rfind('/');
    if (cut == std::string_view::npos) return std::nullopt;
    const std::string_view folder = serverPath.substr(0, cut), file = serverPath.substr(cut + 1);
    const size_t open = folder.find('(');
    if (open == std::string_view::npos || !folder.ends_with(')')) return std::nullopt;
    const std::string_view user = folder.substr(0, open);
    if (!IsSafePathPart(user) || !IsSafePathPart(file)) return std::nullopt;
    return LocalName{std::string(user), std::string(file)};
}

// The rest is a view into text, so the caller must keep that string alive while it uses the reply.
Reply ReadReply(std::string_view text) {
    // Longer prefixes first where one starts another ("UPDATE:NONE", "UPDATE:").
    static constexpr std::array<std::pair<std::string_view, ReplyKind>, 17> kPrefixes{{
        {"UPLOADED:", ReplyKind::kUploaded},
        {"REFUSED:", ReplyKind::kRefused},
        {"FILES:", ReplyKind::kFiles},
        {"DOWNLOAD:", ReplyKind::kDownload},
        {"REMOVED:", ReplyKind::kRemoved},
        {"PASSWORD:", ReplyKind::kPassword},
        {"LOGIN_GOOGLE:", ReplyKind::kLoginGoogle},
        {"UPDATE:NONE", ReplyKind::kUpdateNone},
        {"UPDATE:", ReplyKind::kUpdate},
        {"LIBRARY:STATUS:", ReplyKind::kLibraryStatus},
        {"LIBRARY:CONTENTS:", ReplyKind::kLibraryContents},
        {"LIBRARY:DOWNLOAD:", ReplyKind::kLibraryDownload},
        {"CALENDARS:", ReplyKind::kCalendars},
        {"CREATE_STUDENT:", ReplyKind::kCreateStudent},
        {"LOGIN:", ReplyKind::kLogin},
        {"REGISTER:", ReplyKind::kRegister},
        {"RECOVER:", ReplyKind::kRecover},
    }};
    // The first match wins. With "UPDATE:" tried before "UPDATE:NONE", the answer "no updates"
    // would be read as an update whose address is "NONE".
    for (const auto& [prefix, kind] : kPrefixes)
        if (text.starts_with(prefix)) return Reply{kind, text.substr(prefix.size())};
    return Reply{};
}

// A rest without a line break is all folder name and gives an empty list, the same as an account
// without files.
FileList ReadFileList(std::string_view rest) {
    FileList list;
    size_t end = rest.find('\n');
    list.folder = std::string(rest.substr(0, end));
    // At the top of each pass, end is the line break before the next line. It moves on before any
    // continue, so a skipped line cannot stall the loop; a closing line break only yields an empty
    // line, which has no tab.
    while (end != std::string_view::npos) {
        const size_t start = end + 1;
        end = rest.find('\n', start);
        const std::string_view line = rest.substr(start, end == std::string_view::npos ? end : end - start);
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, tab), digits = line.substr(tab + 1);
        double stamp = 0;
        // The number must fill the whole field: "12x" or a second tab stops the parse early and
        // drops the line. from_chars also accepts "inf" and "nan", hence the isfinite test.
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), stamp);
        if (!IsSafePathPart(name) || r.ec != std::errc{} || r.ptr != digits.data() + digits.size() ||
            !std::isfinite(stamp))
            continue;
        list.files.push_back({std::string(name), stamp});
    }
    return list;
}

// Only the first line break splits, so the text keeps its own. The path is copied but the text is
// a view into the reply; "path\n" gives an empty text, not nullopt.
std::optional<Download> ReadDownload(std::string_view rest) {
    const size_t cut = rest.find('\n');
    if (cut == std::string_view::npos) return std::nullopt;
    return Download{std::string(rest.substr(0, cut)), rest.substr(cut + 1)};
}

double StampOfText(std::string_view text) {
    const FileReader file(text);
    const std::optional<FileListView> stamp = file.List("sync_time");
    // Both a missing list and one whose first element gives no number end as -1.
    return stamp ? stamp->Number(0).value_or(-1) : -1;
}

std::optional<std::string> WithSyncStamp(std::string_view text, double stamp) {
    json_tokener* tokener = json_tokener_new();
    // The length is passed because a view need not end in a null byte. Damaged or cut-off JSON
    // gives null, and so no result.
    json_object* root = json_tokener_parse_ex(tokener, text.data(), int(text.size()));
    json_tokener_free(tokener);
    if (root == nullptr) return std::nullopt;
    json_object* list = nullptr;
    std::optional<std::string> out;
    if (json_object_get_type(root) == json_type_object && json_object_object_get_ex(root, "sync_time", &list) &&
        json_object_get_type(list) == json_type_array) {
        // The number as the planner files write it (data_file.h F1).
        std::string digits(40, '\0');
        // 17 significant digits bring any double back unchanged, and 40 characters are ample for
        // them.
        const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), stamp, std::chars_format::general, 17);
        digits.resize(size_t(r.ptr - digits.data()));
        // Keeps the number a real in the file: 5 is written "5" and becomes "5.0", while "1e+20"
        // stays as it is.
        if (digits.find_first_of(".e") == std::string::npos) digits += ".0";
        json_object* value = json_object_new_double_s(stamp, digits.c_str());
        // The list takes over value in either branch, so it is not released here; replacing index
        // 0 also releases the old element.
        if (json_object_array_length(list) == 0)
            json_object_array_add(list, value);
        else
            json_object_array_put_idx(list, 0, value);
        // The plain form has no line breaks, which matters because FileStamp reads only a file's
        // first line. The string belongs to root and must be copied into out before root is
        // released.
        out = json_object_to_json_string_ext(root, JSON_C_TO_STRING_PLAIN);
    }
    // Frees the whole tree, including list, which was only borrowed from root.
    json_object_put(root);
    return out;
}

}  // namespace tavrin::sync
