#pragma once
// The login room's rules that need no running program: which typed user
// names are taken, what a typed login leads to, and the bodies of the login,
// registration and recovery requests (docs/server-protocol.md, security.php).
//
//  R1. A user name is an e-mail address by the address rule (sc_valid_email)
//      that is also one safe folder name (safe_path.h S1) holding no "..":
//      it names the account's folder and the first part of its server paths.
//  R2. A typed login opens a local account only with that account's own
//      password. A user name this machine does not hold needs the server's
//      yes; offline it is refused. A local account typed with another
//      password is refused without asking the server.
//  R3. Every value of a body is escaped for the server (server_text.h E1);
//      the key is appended last by the caller (KeyedBody). Bodies are never
//      logged.
//  R4. The display name is the first name, then " " and the last name when
//      one is given, both trimmed of blanks at their ends; "" without a
//      first name.
//  R5. The rest of a "LOGIN:" reply is a word ("OK", "WRONG", "NONE"); an
//      "OK" for a student account a teacher made that has no account.info
//      yet carries the teacher's welcome text after a line break, escaped
//      for the server (docs/server-protocol.md, Login).
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::accounts {

// R1.
bool IsAccountUserName(std::string_view user);

// R2.
enum class TypedLogin { kOpenLocal, kWrongPassword, kAskServer, kNotHere };
TypedLogin DecideTypedLogin(bool localFound, bool passwordMatches, bool online);

// R3.
std::string LoginBody(std::string_view user, std::string_view password);
std::string RegisterBody(std::string_view user, std::string_view password, std::string_view name);
std::string RecoverBody(std::string_view user);

// R4.
std::string DisplayName(std::string_view first, std::string_view last);

// R5.
struct LoginAnswer {
    std::string_view word;
    std::optional<std::string> welcome;  // the unescaped text; none on a plain reply
};
LoginAnswer ReadLoginAnswer(std::string_view rest);

}  // namespace tavrin::accounts
