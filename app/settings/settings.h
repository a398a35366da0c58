#pragma once
// Tavrin's settings: where the planner's server is and how it proves itself
// to it, read once at start-up from $XDG_CONFIG_HOME/tavrin/settings.ini
// (~/.config/tavrin/settings.ini when the variable is unset or not an
// absolute path), section [server]:
//
//   [server]
//   host = planner.example.org        ; bare name[:port]; empty: offline
//   access_key = "..."                ; appended to request bodies
//   client_id = ...
//   website_url = https://planner.example.org/
//   public_feed_host = feeds.example.org
//   ca_file = /etc/ssl/planner-ca.pem ; trust store of the HTTP client
//   sign_in_keys = /etc/tavrin/sign-in-keys.pem ; the sign-in's PEM public keys
//   sign_in_issuer = https://id.example.org ; the issuer its tokens name
//
// Values follow the runtime's INI text: a value holding "#" or ";" is
// written between quotes.
//
//  S1. host and public_feed_host are a bare name or name:port: no scheme,
//      no path, no blanks or control bytes, a port of 1-65535. website_url
//      begins "https://" and ends "/". A value that breaks its form is
//      refused with one warning on standard error and counts as unset; a
//      refused host leaves the program offline.
//  S2. An empty (or refused) host is offline: nothing is sent to a server.
//  S3. The access key is held here alone: it never enters a script
//      variable, a warning or a log. Request code appends it to a body with
//      AppendAccessKey.
//  S4. A settings file that its group or others may read gives a warning at
//      start-up (the key is a secret); it is still used.
//  S5. A missing file is no error (the program runs offline); an unreadable
//      one gives a warning.
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class Settings {
public:
    std::string host;            // "" offline (S2)
    std::string clientId;
    std::string websiteUrl;      // "" unset
    std::string publicFeedHost;  // "" unset
    std::string caFile;          // "" the system's trust store
    std::string signInKeys;      // "" no key: every sign-in token fails
    std::string signInIssuer;    // "" every sign-in token fails

    bool Online() const { return !host.empty(); }
    bool HasAccessKey() const { return !m_accessKey.empty(); }
    // Appends "&key=" and the access key to a request body (S3); nothing
    // without a key.
    void AppendAccessKey(std::string& body) const;

    // The settings of an INI text, each refused value a warning line in
    // `warnings` (S1).
    static Settings Parse(std::string_view text, std::vector<std::string>* warnings);

private:
    std::string m_accessKey;
};

// $XDG_CONFIG_HOME/tavrin/settings.ini, else ~/.config/tavrin/settings.ini;
// "" when neither gives a folder.
std::string SettingsPath();

// SettingsPath() as a user finds it, the home folder written "~"
// ("~/.config/tavrin/settings.ini" when it names no folder).
std::string SettingsPlace();

// The answer to `action` (a user's words: "Adding a student") while no
// server is set up: that it needs one, and where and how to name it (S2).
std::string NoServerText(std::string_view action);

// Reads the settings file at `path` (S4, S5): its settings, and the
// warnings of the reading in `warnings`.
Settings ReadSettingsFile(const std::string& path, std::vector<std::string>* warnings);

// The program's start-up: reads SettingsPath(), prints each warning on
// standard error, keeps the result for CurrentSettings() and hands the CA
// file to the platform's HTTP client.
void LoadSettings();
// The settings LoadSettings read (empty, offline, before it ran).
const Settings& CurrentSettings();

// Whether `text` is a bare host name with an optional port (S1).
bool IsBareHost(std::string_view text);

}  // namespace tavrin
