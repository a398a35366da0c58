// Linux system information and URL opening.
#include "platform/system_info.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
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

#include "runtime/core/sha1.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/os_functions.h"
#include "runtime/json/ds_secure.h"
#include "runtime/script/value/string.h"

extern char** environ;

namespace kvplatform {

namespace {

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
    int64_t parts[3] = {0, 0, 0};
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9') {
            if (i == 0) return -1;
            break;
        }
        int64_t v = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            v = std::min<int64_t>(v * 10 + (text[at++] - '0'), 1 << 20);
        parts[i] = v;
        if (at >= text.size() || text[at] != '.') break;
        ++at;
    }
    return std::min<int64_t>(parts[0], 127) * 16777216 + (parts[1] % 4096) * 4096 + parts[2] % 4096;
}

std::string FirstLocaleSetting() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v != nullptr && *v != '\0') return v;
    return "";
}

std::string Language() { return ParseLocale(FirstLocaleSetting()).language; }
std::string Region() { return ParseLocale(FirstLocaleSetting()).region; }

int NetworkState() { return RouteTableHasNetwork(ReadText("/proc/net/route")) ? 2 : 0; }

int64_t OsVersion() {
    int64_t v = OsReleaseVersion(ReadText("/etc/os-release"));
    if (v < 0) v = OsReleaseVersion(ReadText("/usr/lib/os-release"));
    if (v >= 0) return v;
    utsname name{};
    return uname(&name) == 0 ? KernelReleaseVersion(name.release) : 0;
}

// The secure-map seam's form of the identifier: a new VXAlloc'd text.
void DeviceIdentifierText(char** out) {
    const std::string id = DeviceIdentifier();
    *out = VXStrDup(id.empty() ? "NOT YET SUPPORTED" : id.c_str());
}

}  // namespace

int64_t OsReleaseVersion(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("VERSION_ID=", 0) != 0) continue;
        std::string_view value(line);
        value.remove_prefix(11);
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
        return PackVersion(value);
    }
    return -1;
}

int64_t KernelReleaseVersion(std::string_view release) { return std::max<int64_t>(PackVersion(release), 0); }

LocaleParts ParseLocale(std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    const size_t underscore = name.find('_');
    std::string language(name.substr(0, underscore));
    std::string region = underscore == std::string_view::npos ? "" : std::string(name.substr(underscore + 1));
    auto letters = [](const std::string& s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isalpha((unsigned char)c); });
    };
    if (!letters(language) || language == "C" || language == "POSIX") return {"en", ""};
    if (!letters(region)) region.clear();
    std::transform(language.begin(), language.end(), language.begin(), [](char c) { return char(std::tolower(c)); });
    std::transform(region.begin(), region.end(), region.begin(), [](char c) { return char(std::toupper(c)); });
    return {language, region};
}

bool RouteTableHasNetwork(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string interface;
        if (fields >> interface && interface != "lo") return true;
    }
    return false;
}

bool ParseHardwareAddress(std::string_view text, uint8_t out[6]) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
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
        out[i] = uint8_t(v);
        nonZero |= v != 0;
    }
    return nonZero;
}

std::string DeviceIdentifier() {
    std::vector<std::string> names;
    if (DIR* dir = opendir("/sys/class/net")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.' && std::strcmp(e->d_name, "lo") != 0) names.emplace_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        uint8_t mac[6];
        if (!ParseHardwareAddress(ReadText(("/sys/class/net/" + name + "/address").c_str(), 64), mac)) continue;
        SHA1Context context;
        SHA1Reset(&context);
        SHA1Input(&context, mac, sizeof mac);
        SHA1Result(&context);
        unsigned char digest[20];
        SHA1Bytes(&context, digest);
        char text[41];
        for (int i = 0; i < 20; ++i) std::snprintf(text + i * 2, 3, "%02x", digest[i]);
        return text;
    }
    return "";
}

bool OpenURL(const char* url) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    pid_t pid = 0;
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
    g_OsServices.deviceId = DeviceIdentifier;
    g_OsServices.networkState = NetworkState;
    g_BuiltinPlatformHooks.osVersion = OsVersion;
    g_pDeviceIdentifier = DeviceIdentifierText;
}

}  // namespace kvplatform
