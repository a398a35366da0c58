#pragma once
// What the persistent controller sends at start-up and on room entry: the
// request bodies, the update address it may offer, and the server paths of
// files to upload again.
//
//  Q1. The update check goes to "/php/update.php?" with the body
//      "action=update_check&version=" version "&os=" os name "&key=" key,
//      version and os name unescaped. A crash report goes to
//      "/php/error.php?" with "action=error&text=" the report escaped for the
//      server (server_text.h E1) "&key=" key.
//  Q2. An update address from the server is offered to the user only when
//      it starts with "https://", goes on after it, and holds no blank or
//      control character (bytes up to 32, and 127); any other is dropped.
//  Q3. A file whose server copy is older is uploaded again, at a room entry,
//      when its path starts with the open account's user name and the
//      separator; its server path has "(" password ")" inserted before the
//      path's first separator: user name, password in parentheses, "/" and
//      the rest. Paths of other accounts wait in the list.
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

class Settings;

inline constexpr std::string_view kUpdateEndpoint = "/php/update.php?";
inline constexpr std::string_view kErrorEndpoint = "/php/error.php?";

// Q1.
std::string UpdateCheckBody(std::string_view versionText, std::string_view osName, std::string_view key);
std::string CrashReportBody(std::string_view report, std::string_view key);

// A body of Q1 built with an empty key, its "&key=" field filled from the
// settings, which alone hold the key (settings.h S3).
std::string KeyedBody(std::string body, const Settings& settings);
// The https address of an endpoint on the settings' host.
std::string ServerAddress(const Settings& settings, std::string_view endpoint);

// Q2.
bool IsOfferableUpdateAddress(std::string_view address);

// Q3: the server path for an outdated file, or nullopt when the file is not
// the open account's (it stays in the list).
std::optional<std::string> ReuploadPath(std::string_view entry, std::string_view userName, std::string_view password,
                                        std::string_view slash);

}  // namespace tavrin
