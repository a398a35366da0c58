#pragma once
// The account mirror's side of the server protocol (docs/server-protocol.md):
// the request bodies of the sync endpoint, the reading of its replies, the
// server path of a local account file and back, and the sync stamp of a
// file's text.
//
//  P1. Every value of a body is escaped for the server (server_text.h E1);
//      the key is appended last by the caller (KeyedBody), never here.
//  P2. A server path is an account folder "user(password)", "/" and one
//      file name. Read back, the file name is the text after the last "/",
//      the user name the folder's text before its first "(": both must be
//      plain names (safe_path.h S1), else the path is refused. A user name
//      holding "(" cannot be told apart and is refused too.
//  P3. A reply is its prefix (the longest known one it starts with) and the
//      rest; any other text is kUnknown. A "FILES:" reply's rest is the
//      folder, then one line per file of a name, a tab and a stamp; lines
//      whose name is not a plain name, or whose stamp is no number, are
//      passed over. A "DOWNLOAD:" reply's rest is the server path, "\n" and
//      the text.
//  P4. A file's stamp is the first element of its "sync_time" list; a text
//      without one (not a planner file, damaged) has the stamp -1.
//  P5. WithSyncStamp gives the text with that element replaced, the rest of
//      the object as it was, as one line; nothing when the text holds no
//      "sync_time" list.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::sync {

inline constexpr std::string_view kSyncEndpoint = "/php/sync.php?";
inline constexpr std::string_view kCalendarsEndpoint = "/php/calendars.php?";

// P1.
std::string UploadBody(std::string_view serverPath, std::string_view text, std::string_view syncId,
                       std::string_view firstTime);
std::string ListBody(std::string_view folder);
std::string DownloadBody(std::string_view serverPath);
// The public calendar feed under its id (calendars.php "upload_calendar").
std::string FeedBody(std::string_view id, std::string_view feed);

// P2.
std::string AccountFolderOf(std::string_view user, std::string_view password);
struct LocalName {
    std::string user;
    std::string file;
};
std::optional<LocalName> SplitServerPath(std::string_view serverPath);
// P2: the password of a server path's folder (between its first "(" and
// the ")" that ends it), whatever its names are; nullopt when it has none.
std::optional<std::string_view> ServerPathPassword(std::string_view serverPath);

// P3.
enum class ReplyKind {
    kUnknown,
    kUploaded,
    kRefused,
    kFiles,
    kDownload,
    kRemoved,
    kPassword,
    kLoginGoogle,
    kUpdateNone,
    kUpdate,
    kLibraryStatus,
    kLibraryContents,
    kLibraryDownload,
    kCalendars,
    kCreateStudent,
    kLogin,
    kRegister,
    kRecover,
};
struct Reply {
    ReplyKind kind = ReplyKind::kUnknown;
    std::string_view rest;
};
Reply ReadReply(std::string_view text);

struct ListedFile {
    std::string name;
    double stamp = -1;
};
struct FileList {
    std::string folder;
    std::vector<ListedFile> files;
};
FileList ReadFileList(std::string_view rest);

struct Download {
    std::string serverPath;
    std::string_view text;
};
// Nothing when the rest has no "\n" after the path.
std::optional<Download> ReadDownload(std::string_view rest);

// P4, P5.
double StampOfText(std::string_view text);
std::optional<std::string> WithSyncStamp(std::string_view text, double stamp);

}  // namespace tavrin::sync
