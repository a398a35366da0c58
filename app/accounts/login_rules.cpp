/*
 * Turns typed login details into decisions, request bodies and a display name, and splits the
 * server's login reply in two; no function here keeps state between calls.
 */
#include "app/accounts/login_rules.h"

#include "app/records/server_text.h"
#include "app/start/safe_path.h"
#include "app/windows/window_rules.h"

namespace tavrin::accounts {

bool IsAccountUserName(std::string_view user) {
    return windows::ValidEmail(user) && IsSafePathPart(user) && user.find("..") == std::string_view::npos;
}

TypedLogin DecideTypedLogin(bool localFound, bool passwordMatches, bool online) {
    if (localFound) return passwordMatches ? TypedLogin::kOpenLocal : TypedLogin::kWrongPassword;
    return online ? TypedLogin::kAskServer : TypedLogin::kNotHere;
}

std::string LoginBody(std::string_view user, std::string_view password) {
    return "action=login&user=" + SafeForServer(user) + "&password=" + SafeForServer(password);
}

std::string RegisterBody(std::string_view user, std::string_view password, std::string_view name) {
    return "action=register&user=" + SafeForServer(user) + "&password=" + SafeForServer(password) +
           "&name=" + SafeForServer(name);
}

std::string RecoverBody(std::string_view user) { return "action=recover_password&user=" + SafeForServer(user); }

namespace {

std::string_view Trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // With "  Ann " first is 2 and the last non-blank is 4, so substr(2, 3) gives "Ann".
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string DisplayName(std::string_view first, std::string_view last) {
    std::string name(Trimmed(first));
    // A last name alone is dropped: "" and "Smith" give "".
    if (name.empty()) return name;
    const std::string_view l = Trimmed(last);
    if (!l.empty()) name += " " + std::string(l);
    return name;
}

LoginAnswer ReadLoginAnswer(std::string_view rest) {
    const size_t cut = rest.find('\n');
    // The word is a view into rest, so the caller's buffer must outlive the answer, while welcome
    // owns its text. "OK\nHi" is cut at 2.
    if (cut == std::string_view::npos) return {rest, std::nullopt};
    return {rest.substr(0, cut), SafeForServerReverse(rest.substr(cut + 1))};
}

}  // namespace tavrin::accounts
