/*
 * Picks a development host on this machine, downloads its game package on a worker thread, expands
 * it and makes the result the game to run. The calls go in order: DevHost_Configure,
 * DevHost_StartDownload, DevHost_PollDownload until it stops answering Running, then
 * DevHost_ExpandPackage. The chosen host and the current download are kept in statics that belong
 * to the main thread; the worker touches only its SDownload and its own copies of the URL and
 * path.
 */
#include "platform/dev_host.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/curl_library.h"
#include "platform/dev_panels.h"
#include "platform/gl_view.h"
#include "platform/user_defaults.h"
#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/memory_manager.h"
#include "runtime/run/command_line.h"
#include "runtime/zip/zip_extract.h"

namespace kvplatform {

namespace {

constexpr const char* kDefaultHost = "127.0.0.1";
constexpr const char* kDefaultPort = "51268";
constexpr const char* kHostKey = "host_ip_address_preference";
constexpr const char* kPortKey = "host_port_preference";
constexpr const char* kPackageName = "GameAssetsMac.zip";
constexpr long kConnectTimeoutSeconds = 10;
// The cast comes before the shift because 1 << 31 does not fit a 32-bit int; the limit is
// 2147483648 bytes.
constexpr curl_off_t kMaxPackageBytes = curl_off_t(1) << 31;

SDevHost s_host;
bool s_configured = false;
std::string s_commandLineHost;

// The download on its worker: the result and the error text are handed over
// through s_done.
struct SDownload {
    std::thread worker;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::atomic<int64_t> received{0}, total{0};
    bool ok = false;
    std::string error;
};
// Null when no download exists. The main thread owns it and deletes it only after joining the
// worker, which holds the same pointer.
SDownload* s_download = nullptr;

std::string GameFolder() { return std::string(GetSavePrePend()) + "game"; }

bool IsPort(const std::string& text) {
    // Five digits at most keep strtol far from overflow; "65536" passes this line and fails the
    // range test below, as does "0".
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long port = std::strtol(text.c_str(), nullptr, 10);
    return port >= 1 && port <= 65535;
}

bool IsIPv6(const std::string& text) {
    in6_addr address{};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

int Progress(void* data, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    SDownload* d = static_cast<SDownload*>(data);
    d->total = int64_t(total);
    d->received = int64_t(now);
    // A non-zero result makes libcurl abort the transfer, which is how a cancel from DevHost_Reset
    // reaches the worker.
    return d->cancel.load() ? 1 : 0;
}

void Download(SDownload* d, std::string url, std::string path) {
    // The body goes to a side file that is renamed only after a complete transfer, so a broken
    // download never replaces the package at path.
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        d->error = "Unable to write " + temporary;
        d->done = true;
        return;
    }
    char error[CURL_ERROR_SIZE] = {};
    const SCurlLibrary* curl = CurlLibrary();
    CURL* easy = curl != nullptr ? curl->easy_init() : nullptr;
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    if (easy) {
        curl->easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
        // A redirect is not followed: a 302 comes back as the final status and fails the test for
        // 200 below.
        curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // libcurl must not use signals for its timeouts here, since this runs on a thread other
        // than the main one.
        curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        // Together with the next option this ends a transfer that stays below 1 byte a second for
        // 30 seconds. No limit is set on the total time, so a slow but moving download goes on.
        curl->easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl->easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 30L);
        curl->easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, kMaxPackageBytes);
        // No write function is set, so libcurl's default writes the body to this FILE with fwrite.
        curl->easy_setopt(easy, CURLOPT_WRITEDATA, file);
        curl->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, Progress);
        curl->easy_setopt(easy, CURLOPT_XFERINFODATA, d);
        // Progress is off by default in libcurl; without this line Progress would not be called,
        // and neither the counters nor cancelling would work.
        curl->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl->easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
        code = curl->easy_perform(easy);
        curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl->easy_cleanup(easy);
    }
    // fclose flushes the last buffered bytes, so a full disk may show up only here. It has to come
    // before the rename.
    const bool written = std::fclose(file) == 0;
    if (code != CURLE_OK) {
        // The most specific text wins: libcurl's error buffer, then its general text for the code,
        // then the case where no library was loaded.
        d->error = *error ? error : curl != nullptr ? curl->easy_strerror(code) : "The HTTP library is missing";
    } else if (status != 200) {
        // An HTTP error such as 404 is still CURLE_OK to libcurl, with the error page as the body,
        // so the status is checked separately.
        d->error = "The host answered " + std::to_string(status);
    } else if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        d->error = "Unable to write " + path;
    } else {
        d->ok = true;
    }
    if (!d->ok) std::remove(temporary.c_str());
    // Set last, after ok, error and the files are final: the main thread reads those plain fields
    // only once it has seen done.
    d->done = true;
}

// g_pGameName = path (the runtime's own copy).
void SetGameName(const std::string& path) {
    // The copy is made before the old name is freed, so path may be built from the old name. The
    // extra byte is the terminator.
    char* copy = static_cast<char*>(KV_ALLOC(path.size() + 1));
    std::memcpy(copy, path.c_str(), path.size() + 1);
    if (g_pGameName) KV_FREE(g_pGameName);
    g_pGameName = copy;
}

bool EndsWithZip(const char* name) {
    const size_t length = name ? std::strlen(name) : 0;
    return length >= 4 && strcasecmp(name + length - 4, ".zip") == 0;
}

}  // namespace

bool DevHost_IsLoopback(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// "[::1]:8080" gives ::1 and 8080, "localhost" gives the default port, and so does "localhost:"
// with nothing after the colon. On failure out is left as it was.
bool DevHost_Parse(const std::string& text, SDevHost* out) {
    SDevHost parsed;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) return false;
        parsed.host = text.substr(1, close - 1);
        if (!IsIPv6(parsed.host)) return false;
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return false;
            // The bare IPv6 test has to precede the split at a colon: "::1" would otherwise be cut
            // at its first colon and leave an empty host.
            parsed.port = text.substr(close + 2);
        }
    } else if (IsIPv6(text)) {
        parsed.host = text;
    } else {
        const size_t colon = text.find(':');
        parsed.host = text.substr(0, colon);
        if (colon != std::string::npos) parsed.port = text.substr(colon + 1);
    }
    if (parsed.port.empty()) parsed.port = kDefaultPort;
    if (parsed.host.empty() || !IsPort(parsed.port)) return false;
    *out = parsed;
    return true;
}

void DevHost_SetCommandLineHost(const std::string& text) { s_commandLineHost = text; }
void DevHost_ForgetCommandLineHost() { s_commandLineHost.clear(); }

EHostChoice DevHost_Configure(std::string* why) {
    // Cleared first, so each early return leaves no host configured, even if an earlier call had
    // chosen one.
    s_configured = false;
    const auto refuse = [why](const std::string& reason) {
        dbg_csol->Output("Warning: %s\n", reason.c_str());
        if (why) *why = reason;
        return EHostChoice::Refused;
    };
    SDevHost host;
    if (!s_commandLineHost.empty()) {
        if (!DevHost_Parse(s_commandLineHost, &host)) return refuse("not a development host: " + s_commandLineHost);
    } else {
        std::string address, port;
        if (!UserDefaults_Get(kHostKey, &address) || address.empty() || !UserDefaults_Get(kPortKey, &port) ||
            port.empty())
            return EHostChoice::NotSet;
        // Brackets typed around an IPv6 address are dropped, because the loopback test needs the
        // bare address; DevHost_PackageUrl puts them back.
        if (address.size() > 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
        host = {address, port};
        if (!IsPort(port)) return refuse("not a development host port: " + port);
    }
    // Both sources, command line and settings, pass through this test before s_host is set.
    if (!DevHost_IsLoopback(host.host))
        return refuse("the development host " + host.host +
                      " is not on this machine; its packages are not run (only this machine's host is used)");
    s_host = host;
    s_configured = true;
    return EHostChoice::Chosen;
}

bool DevHost_StoreDefaults() {
    if (UserDefaults_Set(kHostKey, kDefaultHost) && UserDefaults_Set(kPortKey, kDefaultPort)) return true;
    dbg_csol->Output("Warning: the development host settings could not be written\n");
    return false;
}

bool DevHost_Configured() { return s_configured; }

std::string DevHost_PackageUrl() {
    const std::string host = IsIPv6(s_host.host) ? "[" + s_host.host + "]" : s_host.host;
    return "http://" + host + ":" + s_host.port + "/" + kPackageName;
}

bool DevHost_StartDownload() {
    if (!s_configured) return false;
    // Ends any earlier download, waiting for its worker. It also clears s_configured but leaves
    // s_host alone, so the flag is simply set again.
    DevHost_Reset();
    s_configured = true;
    const std::string folder = GameFolder();
    if (!ForceDirectories(folder.c_str())) {
        DevHost_Status("Unable to make the package folder");
        return false;
    }
    CurlLibrary();  // loaded and initialised here, before the download's thread
    downloadPanel().mySetLabel(s_host.host + " port " + s_host.port);
    dbg_csol->Output("%s port %s\n", s_host.host.c_str(), s_host.port.c_str());
    DevHost_Status("Connecting...");
    s_download = new SDownload();
    // std::thread keeps its own copies of the two strings, so a later change of s_host does not
    // disturb the transfer.
    s_download->worker = std::thread(Download, s_download, DevHost_PackageUrl(), folder + "/" + kPackageName);
    return true;
}

// A finished download is reported once: that call joins the worker and deletes the record, and a
// further call answers Failed because nothing is left to poll.
EDownload DevHost_PollDownload() {
    if (!s_download) return EDownload::Failed;
    if (!s_download->done.load()) return EDownload::Running;
    s_download->worker.join();
    const bool ok = s_download->ok;
    if (!ok) {
        dbg_csol->Output("Download Error : %s\n", s_download->error.c_str());
        downloadPanel().mySetMessage(s_download->error);
    }
    delete s_download;
    s_download = nullptr;
    return ok ? EDownload::Done : EDownload::Failed;
}

double DevHost_Progress() {
    if (!s_download) return -1;
    const int64_t total = s_download->total.load();
    // libcurl reports a total of 0 until it knows the size. With 512 of 2048 bytes received the
    // result is 0.25.
    return total > 0 ? std::min(1.0, double(s_download->received.load()) / double(total)) : -1;
}

void DevHost_Reset() {
    if (s_download) {
        // The flag goes first, as join blocks until the worker ends, which may take until libcurl
        // next calls Progress. Deleting a record whose thread is still joinable would terminate
        // the program.
        s_download->cancel = true;
        s_download->worker.join();
        delete s_download;
        s_download = nullptr;
    }
    s_configured = false;
}

bool DevHost_ExpandPackage() {
    const std::string folder = GameFolder();
    // EndsWithZip is false for null, so g_pGameName is turned into a string only when it is set.
    const std::string package = EndsWithZip(g_pGameName) ? g_pGameName : folder + "/" + kPackageName;
    ForceDirectories((folder + "/assets").c_str());
    dbg_csol->Output("game name - %s\n", package.c_str());
    dbg_csol->Output("game dir name - %s\n", folder.c_str());
    dbg_csol->Output("assets dir name - %s/assets\n", folder.c_str());
    if (Command_Unzip(package.c_str(), folder.c_str(), 0, 0, nullptr) < 1) {
        DevHost_Status("Error on Expand, will retry...");
        return false;
    }
    const std::string game = folder + "/assets/game.ios";
    // Opened only to see that the file can be read before g_pGameName is changed; on failure the
    // old name stays.
    FILE* file = std::fopen(game.c_str(), "rb");
    if (!file) {
        DevHost_Status("Not an iOS package, will retry...");
        return false;
    }
    std::fclose(file);
    SetGameName(game);
    const std::string splash = folder + "/assets/splash.png";
    // The splash is optional: without it the expansion still succeeds.
    if (FILE* png = std::fopen(splash.c_str(), "rb")) {
        std::fclose(png);
        GLView_SetSplashFile(splash.c_str());
    }
    return true;
}

void DevHost_Status(const char* text) {
    dbg_csol->Output("%s\n", text);
    downloadPanel().mySetMessage(text);
}

}  // namespace kvplatform
