/*
 * Turns an INI text into a Settings value and keeps one such value for the whole program.
 * LoadSettings drives the path: it finds the file, has ReadSettingsFile load it and
 * Settings::Parse check it, stores the result, prints the warnings and passes the CA file to the
 * HTTP client. Code that calls CurrentSettings before that gets default, offline settings. The
 * message helpers work out the path again from the environment, so they need no loaded settings.
 */
#include "app/settings/settings.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/http_client.h"
#include "runtime/io/ini_file.h"

namespace tavrin {

namespace {

constexpr const char* kSection = "server";

// The object is built on first use and later assigned in place, so a reference from
// CurrentSettings stays valid across LoadSettings and then shows the loaded values.
Settings& Current() {
    static Settings settings;
    return settings;
}

bool IsNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A value as the warnings quote it: control bytes shown as "?".
std::string Shown(std::string_view value) {
    std::string out;
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative where char
    // is signed and turning into "?".
    for (char c : value) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out;
}

}  // namespace

bool IsBareHost(std::string_view text) {
    // Only the first colon splits the text. A second one lands in the port and fails the digit
    // test, so "a:1:2" is refused.
    const size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    if (name.empty()) return false;
    for (char c : name)
        if (!IsNameByte(c)) return false;
    if (colon == std::string_view::npos) return true;
    const std::string_view port = text.substr(colon + 1);
    // The limit of five digits holds the value to 99999 at most, so the sum below cannot overflow;
    // "host:" with nothing after the colon is refused.
    if (port.empty() || port.size() > 5) return false;
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

void Settings::AppendAccessKey(std::string& body) const {
    if (m_accessKey.empty()) return;
    body += "&key=";
    body += m_accessKey;
}

Settings Settings::Parse(std::string_view text, std::vector<std::string>* warnings) {
    IniFile ini;
    ini.SetText(std::string(text).c_str());
    const auto read = [&](const char* key) { return std::string(ini.ReadString(kSection, key, "")); };
    // This only words the warning. The caller clears the field afterwards, so a bad value is
    // dropped even when warnings is null, and the text must be quoted before the clearing.
    const auto refuse = [&](const char* key, const std::string& value, const char* form, const char* then) {
        if (warnings)
            warnings->push_back(std::string("Warning: the setting ") + key + " \"" + Shown(value) + "\" is not " + form +
                                "; it is ignored" + then);
    };
    Settings s;
    s.host = read("host");
    // IsBareHost refuses an empty text, so the empty case is tested first; otherwise each unset
    // host would give a warning.
    if (!s.host.empty() && !IsBareHost(s.host)) {
        refuse("host", s.host, "a bare host name[:port]", " and nothing is sent to a server");
        s.host.clear();
    }
    s.publicFeedHost = read("public_feed_host");
    if (!s.publicFeedHost.empty() && !IsBareHost(s.publicFeedHost)) {
        refuse("public_feed_host", s.publicFeedHost, "a bare host name[:port]", "");
        s.publicFeedHost.clear();
    }
    s.websiteUrl = read("website_url");
    if (!s.websiteUrl.empty()) {
        const std::string& w = s.websiteUrl;
        bool good = w.size() > 9 && w.compare(0, 8, "https://") == 0 && w.back() == '/';
        for (char c : w) good = good && static_cast<unsigned char>(c) > 0x20 && c != 0x7F;
        if (!good) {
            refuse("website_url", w, "an https:// address ending in \"/\"", "");
            s.websiteUrl.clear();
        }
    }
    s.clientId = read("client_id");
    s.caFile = read("ca_file");
    s.signInKeys = read("sign_in_keys");
    s.signInIssuer = read("sign_in_issuer");
    // The key is taken unchecked and never goes through refuse, which would quote it in a warning.
    s.m_accessKey = read("access_key");
    return s;
}

std::string SettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // An empty or relative value falls through to HOME.
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0) {
        folder = std::string(home) + "/.config";
    } else {
        return "";
    }
    return folder + "/tavrin/settings.ini";
}

std::string SettingsPlace() {
    const std::string path = SettingsPath();
    if (path.empty()) return "~/.config/tavrin/settings.ini";
    const char* home = std::getenv("HOME");
    const std::string folder = home != nullptr ? home : "";
    // The slash test keeps the home folder "/home/a" from matching "/home/ab/.config". With the
    // home folder "/home/a", "/home/a/.config/tavrin/settings.ini" becomes
    // "~/.config/tavrin/settings.ini". A home of "/" alone is left unshortened.
    if (folder.size() > 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/')
        return "~" + path.substr(folder.size());
    return path;
}

std::string NoServerText(std::string_view action) {
    // The file is read once, at start-up.
    return std::string(action) + " needs the server, and none is set up. Name it as host in the [" + kSection +
           "] section of " + SettingsPlace() + ", then start Tavrin again.";
}

Settings ReadSettingsFile(const std::string& path, std::vector<std::string>* warnings) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return Settings{};  // S5: offline
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!S_ISREG(info.st_mode) || !(in && (text << in.rdbuf()))) {
        if (warnings) warnings->push_back("Warning: the settings file " + path + " cannot be read; running offline");
        return Settings{};
    }
    if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0 && warnings)
        warnings->push_back("Warning: the settings file " + path +
                            " can be read by other users and holds the server's access key; "
                            "make it readable by you alone (chmod 600)");
    return Settings::Parse(text.str(), warnings);
}

void LoadSettings() {
    std::vector<std::string> warnings;
    // The settings are stored before the HTTP defaults are set, because the CA file is read back
    // from the stored object.
    Current() = ReadSettingsFile(SettingsPath(), &warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "%s\n", w.c_str());
    kvplatform::HttpClientSettings http;
    http.caFile = Current().caFile;
    kvplatform::SetHttpClientDefaults(http);
}

const Settings& CurrentSettings() { return Current(); }

}  // namespace tavrin
