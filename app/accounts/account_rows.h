#pragma once
// The account row and its file, account.info, in the folder named after the
// account's user name.
//
//  A1. A row is six values: picture flag, display name, student flag, user
//      name, password in clear, origin flag. The flags are booleans when the
//      program set them and the texts "1" / "0" once read from a file.
//  A2. account.info is one planner file line (data_file.h) with "sync_time"
//      and "main": the picture flag and the display name as held; the
//      teacher proof (escaped cipher text of the user name for a teacher,
//      "" for a student); the user name escaped; the password enciphered,
//      then escaped; the origin flag's text escaped (server_text.h E1).
//  A3. The kind rule: an account is a teacher's exactly when the deciphered
//      proof equals the user name, both unescaped, case-sensitively. The
//      student flag is never read from the file.
//  A4. A user name read from a file or a reply becomes a folder only when it
//      is one plain path component (safe_path.h); a row whose name is not is
//      left out.
#include <optional>
#include <string>
#include <string_view>

#include "app/records/data_file.h"

namespace tavrin::accounts {

inline constexpr std::string_view kAccountFile = "account.info";
inline constexpr std::string_view kSecurityEndpoint = "/php/security.php?";

// A row as read back from "main" (A1-A3): texts for the flags.
struct StoredAccount {
    std::string picture, name;
    bool student = true;
    std::string user, password, origin;
};

// The teacher proof of A2 for a row of that kind ("" for a student).
std::string TeacherProof(bool student, std::string_view user);
// The element of a read list as text: a text as it is, a number as its
// digits (a boolean as 1 or 0), "" when missing.
std::string ElementText(const FileListView& list, size_t i);
// A3 over the stored proof and user name.
bool IsTeacher(std::string_view storedProof, std::string_view storedUser);
// The row "main" holds; nullopt when the user name is no plain name (A4).
std::optional<StoredAccount> AccountOfMain(const FileListView& main);
// The kind of the account file text: "teacher", "student" or "" when it is
// no account file (not an object, no "main", or no user name in it).
std::string KindOfAccountText(std::string_view text);
// The body of the password request for `user` (escaped), its key field
// empty for the settings to fill.
std::string PasswordRequestBody(std::string_view user);

}  // namespace tavrin::accounts
