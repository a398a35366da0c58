// Start-up requests (server_requests.h Q1-Q3).
#include "app/start/server_requests.h"

#include "app/records/server_text.h"
#include "app/settings/settings.h"
#include "app/start/file_index.h"

namespace tavrin {

// Builds the form bodies, endpoint address and upload path for server requests, and vets update
// addresses. UpdateCheckBody and CrashReportBody put the key field last, which lets KeyedBody cut
// off an empty one and have the settings append to the rest.
std::string UpdateCheckBody(std::string_view versionText, std::string_view osName, std::string_view key) {
    std::string body = "action=update_check&version=";
    body += versionText;
    body += "&os=";
    body += osName;
    body += "&key=";
    body += key;
    return body;
}

std::string CrashReportBody(std::string_view report, std::string_view key) {
    std::string body = "action=error&text=" + SafeForServer(report) + "&key=";
    body += key;
    return body;
}

std::string KeyedBody(std::string body, const Settings& settings) {
    constexpr std::string_view field = "&key=";
    // "&os=x&key=" is cut to "&os=x"; a body with another ending keeps its length.
    if (body.ends_with(field)) body.resize(body.size() - field.size());
    settings.AppendAccessKey(body);
    return body;
}

std::string ServerAddress(const Settings& settings, std::string_view endpoint) {
    return "https://" + settings.host + std::string(endpoint);
}

bool IsOfferableUpdateAddress(std::string_view address) {
    if (!address.starts_with("https://") || address.size() == 8) return false;
    // Where char is signed, bytes from 128 up would be negative without the cast and be refused as
    // control characters.
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= 32 || c == 127) return false;
    return true;
}

std::optional<std::string> ReuploadPath(std::string_view entry, std::string_view userName, std::string_view password,
                                        std::string_view slash) {
    // An empty separator would be found at position 0 and put the password ahead of the user name.
    if (slash.empty() || !InFolder(entry, userName, slash)) return std::nullopt;
    const size_t first = entry.find(slash);
    std::string path(entry.substr(0, first));
    path += "(";
    path += password;
    path += ")";
    // The rest still begins with the separator: "ann/a.course" with password "pw" becomes
    // "ann(pw)/a.course".
    path += entry.substr(first);
    return path;
}

}  // namespace tavrin
