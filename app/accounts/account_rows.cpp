#include "app/accounts/account_rows.h"

#include <cmath>
#include <cstdio>

#include "app/records/server_text.h"
#include "app/records/text_cipher.h"
#include "app/start/safe_path.h"

namespace tavrin::accounts {

std::string TeacherProof(bool student, std::string_view user) {
    return student ? std::string() : SafeForServer(Encipher(user));
}

std::string ElementText(const FileListView& list, size_t i) {
    if (std::optional<std::string> text = list.Text(i)) return *text;
    const std::optional<double> number = list.Number(i);
    if (!number) return "";
    char digits[40];
    if (std::nearbyint(*number) == *number && std::fabs(*number) < 1e15)
        std::snprintf(digits, sizeof digits, "%.0f", *number);
    else
        std::snprintf(digits, sizeof digits, "%.17g", *number);
    return digits;
}

bool IsTeacher(std::string_view storedProof, std::string_view storedUser) {
    return Decipher(SafeForServerReverse(storedProof)) == SafeForServerReverse(storedUser);
}

std::optional<StoredAccount> AccountOfMain(const FileListView& main) {
    StoredAccount a;
    a.picture = SafeForServerReverse(ElementText(main, 0));
    a.name = SafeForServerReverse(ElementText(main, 1));
    a.student = !IsTeacher(ElementText(main, 2), ElementText(main, 3));
    a.user = SafeForServerReverse(ElementText(main, 3));
    a.password = Decipher(SafeForServerReverse(ElementText(main, 4)));
    a.origin = SafeForServerReverse(ElementText(main, 5));
    if (!IsSafePathPart(a.user)) return std::nullopt;
    return a;
}

std::string KindOfAccountText(std::string_view text) {
    const FileReader file(text);
    const std::optional<FileListView> main = file.List("main");
    // A list cut short before the user name holds no account.
    if (!main || main->IsNull(3)) return "";
    return IsTeacher(ElementText(*main, 2), ElementText(*main, 3)) ? "teacher" : "student";
}

std::string PasswordRequestBody(std::string_view user) {
    return "action=get_password&account=" + SafeForServer(user) + "&key=";
}

}  // namespace tavrin::accounts
