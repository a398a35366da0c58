// Linux system information and URL opening.
#include "platform/system_info.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "runtime/core/digest_text.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/os_functions.h"
#include "runtime/json/ds_secure.h"
#include "runtime/net-sockets/vx_socket.h"
#include "runtime/script/value/string.h"

// Handed to posix_spawnp below so that the child inherits this process's environment.
extern char** environ;

namespace kvplatform {

namespace {

// Gives at most limit bytes, and an empty text when the file cannot be opened. The length comes
// from what was read, since files under /proc report a size of 0.
std::string ReadText(const char* path, size_t limit = 1 << 20) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    text.resize(limit);
    in.read(text.data(), std::streamsize(limit));
    text.resize(size_t(in.gcount()));
    return text;
}

// "12.3.4" packed; -1 when it does not start with a number.
int64_t PackVersion(std::string_view text) {
    // Parts left out stay 0: "22.04" gives 22 * 16777216 + 4 * 4096 = 369115136.
    int64_t parts[3] = {0, 0, 0};
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9') {
            if (i == 0) return -1;
            break;
        }
        // Capped at 2^20 after each digit, so a run of digits of any length cannot overflow.
        int64_t v = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            v = std::min<int64_t>(v * 10 + (text[at++] - '0'), 1 << 20);
        parts[i] = v;
        if (at >= text.size() || text[at] != '.') break;
        ++at;
    }
    // With major held to 127 the largest result is 2^31 - 1, so it fits a signed 32-bit integer. A
    // minor or patch number at the 2^20 cap comes out as 0.
    return std::min<int64_t>(parts[0], 127) * 16777216 + (parts[1] % 4096) * 4096 + parts[2] % 4096;
}

// The POSIX order of precedence for the message locale; a variable set to an empty string counts
// as unset.
std::string FirstLocaleSetting() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v != nullptr && *v != '\0') return v;
    return "";
}

std::string Language() {
    const char* list = std::getenv("LANGUAGE");
    return PreferredLanguage(list ? list : "", FirstLocaleSetting());
}
// LANGUAGE is not consulted: with LANGUAGE=de and LANG=en_GB the language is de and the region GB.
std::string Region() { return ParseLocale(FirstLocaleSetting()).region; }

// An unreadable table is an empty text and so counts as no network. InstallSystemInfo tests for
// the same 2.
int NetworkState() { return RouteTableHasNetwork(ReadText("/proc/net/route")) ? 2 : 0; }

int64_t OsVersion() {
    int64_t v = OsReleaseVersion(ReadText("/etc/os-release"));
    // The second file is also tried when VERSION_ID in the first is missing or does not start with
    // a number. Systems without a usable one in either report the kernel release, or 0 if uname
    // fails.
    if (v < 0) v = OsReleaseVersion(ReadText("/usr/lib/os-release"));
    if (v >= 0) return v;
    utsname name{};
    return uname(&name) == 0 ? KernelReleaseVersion(name.release) : 0;
}

}  // namespace

int64_t OsReleaseVersion(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("VERSION_ID=", 0) != 0) continue;
        std::string_view value(line);
        // 11 is the length of VERSION_ID=. Only an opening quote needs removing, as PackVersion
        // stops at the closing one.
        value.remove_prefix(11);
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
        return PackVersion(value);
    }
    return -1;
}

int64_t KernelReleaseVersion(std::string_view release) { return std::max<int64_t>(PackVersion(release), 0); }

LocaleParts ParseLocale(std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    const size_t underscore = name.find_first_of("_-");
    std::string language(name.substr(0, underscore));
    std::string region = underscore == std::string_view::npos ? "" : std::string(name.substr(underscore + 1));
    auto letters = [](const std::string& s) {
        // all_of is true for an empty text, hence the separate test; the cast is there because
        // isalpha is undefined for negative char values.
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isalpha((unsigned char)c); });
    };
    if (!letters(language) || language == "C" || language == "POSIX") return {"en", ""};
    // A region that is not all letters is dropped whole: "zh_Hans_CN" leaves "Hans_CN" here, so
    // its region is empty, as it is for "es_419".
    if (!letters(region)) region.clear();
    std::transform(language.begin(), language.end(), language.begin(), [](char c) { return char(std::tolower(c)); });
    std::transform(region.begin(), region.end(), region.begin(), [](char c) { return char(std::toupper(c)); });
    return {language, region};
}

std::string PreferredLanguage(std::string_view list, std::string_view locale) {
    const std::string first(list.substr(0, list.find(':')));
    if (!first.empty()) {
        // ParseLocale answers "en" for an entry that names no language too.
        const LocaleParts p = ParseLocale(first);
        // Tells a real English entry from that default: "en_US:de" is answered here, while "C:de"
        // goes on to the locale.
        if (p.language != "en" || first.rfind("en", 0) == 0) return p.language;
    }
    return ParseLocale(locale).language;
}

bool RouteTableHasNetwork(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string interface;
        // A blank line yields no field and so does not count as a route.
        if (fields >> interface && interface != "lo") return true;
    }
    return false;
}

bool ParseHardwareAddress(std::string_view text, uint8_t out[6]) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    // Six pairs of digits and five colons. Pair i starts at i * 3, with its colon at i * 3 + 2.
    if (text.size() != 17) return false;
    bool nonZero = false;
    for (int i = 0; i < 6; ++i) {
        unsigned v = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = text[size_t(i * 3 + k)];
            const int d = std::isdigit((unsigned char)c) ? c - '0'
                          : (c >= 'a' && c <= 'f')       ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')       ? c - 'A' + 10
                                                         : -1;
            if (d < 0) return false;
            v = v * 16 + unsigned(d);
        }
        if (i < 5 && text[size_t(i * 3 + 2)] != ':') return false;
        // Written as parsed, so after a false return out may already hold some bytes.
        out[i] = uint8_t(v);
        nonZero |= v != 0;
    }
    return nonZero;
}

std::string HardwareAddressText(const uint8_t mac[6]) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

std::string IdentifierOf(std::string_view text, std::string_view salt) {
    CDigestText digest(EDigestKind::SHA1);
    digest.Update(text.data(), text.size());
    digest.Update(salt.data(), salt.size());
    char out[DIGEST_TEXT_SIZE];
    digest.Finish(out);
    return out;
}

std::string PrimaryHardwareAddress(const char* folder) {
    // Interfaces of a device first (their addresses outlive a boot), then
    // the virtual ones; each group by name.
    std::vector<std::pair<bool, std::string>> names;
    if (DIR* dir = opendir(folder)) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.' || std::strcmp(e->d_name, "lo") == 0) continue;
            struct stat st;
            const bool device = stat((std::string(folder) + "/" + e->d_name + "/device").c_str(), &st) == 0;
            // false sorts before true, so storing !device puts hardware interfaces ahead of
            // virtual ones.
            names.emplace_back(!device, e->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const auto& [isVirtual, name] : names) {
        uint8_t mac[6];
        // Interfaces with no readable address, or an all-zero one, are passed over for the next.
        if (ParseHardwareAddress(ReadText((std::string(folder) + "/" + name + "/address").c_str(), 64), mac))
            return HardwareAddressText(mac);
    }
    return "";
}

std::string DeviceIdentifier(std::string_view salt) {
    std::string source = PrimaryHardwareAddress();
    if (source.empty()) {
        // No hardware address: the machine's own id, so the text stays stable.
        source = ReadText("/etc/machine-id", 64);
        while (!source.empty() && std::isspace((unsigned char)source.back())) source.pop_back();
    }
    // Hashing an empty text would give every such machine the same identifier for a given salt, so
    // the answer stays empty.
    return source.empty() ? "" : IdentifierOf(source, salt);
}

bool OpenURL(const char* url) {
    if (!url || url[0] == '-') return false;  // would be an option of xdg-open
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself. A zero says only that xdg-open was started,
    // not that the URL was opened.
    const int failed = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    // Reaped in the background, so the caller never waits and no zombie stays.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

void InstallSystemInfo() {
    g_OsServices.openURL = OpenURL;
    g_OsServices.language = Language;
    g_OsServices.region = Region;
    // Wrapped in a lambda because DeviceIdentifier taken by address loses its default salt.
    g_OsServices.deviceId = [] { return DeviceIdentifier(); };
    g_OsServices.networkState = NetworkState;
    g_pGetIsNetworkConnected = [] { return NetworkState() == 2; };
    g_BuiltinPlatformHooks.osVersion = OsVersion;
    g_pDeviceIdentifier = VXUDID;
}

}  // namespace kvplatform
