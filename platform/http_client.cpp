// libcurl behind the runtime's HTTP handler interface (rules C1-C4 in
// http_client.h). The main thread prepares each easy handle and hands it to
// the worker, which drives all transfers through one multi handle and queues
// reports; Pump applies them on the main thread.
#include "platform/http_client.h"

#include "platform/curl_library.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/core/threads.h"
#include "runtime/net-sockets/web_socket_client.h"

namespace kvplatform {

namespace {

// The loaded library: only asked for once a handle of it exists.
const SCurlLibrary& Curl() { return *CurlLibrary(); }

// An answer's bytes in one memory-manager block with room for a 0 byte after
// them. Its allocated bytes count in the client's held total from the first
// byte until the block is handed to the request's record.
class HeldBody {
public:
    enum Grow { Grown, TooLarge, OverHeld };

    HeldBody() = default;
    HeldBody(HeldBody&& other) noexcept { *this = std::move(other); }
    HeldBody& operator=(HeldBody&& other) noexcept {
        if (this != &other) {
            Free();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
            m_held = other.m_held;
        }
        return *this;
    }
    HeldBody(const HeldBody&) = delete;
    HeldBody& operator=(const HeldBody&) = delete;
    ~HeldBody() { Free(); }

    // Room for `need` bytes in all, within the answer cap and, together with
    // every other answer held, within the held cap.
    Grow Reserve(size_t need, int64_t maxBody, int64_t maxHeld, std::atomic<int64_t>* held) {
        if (need <= m_capacity) return Grown;
        if (int64_t(need) > maxBody) return TooLarge;
        m_held = held;
        // Doubling, where the caps leave room for it.
        size_t wanted = std::max(need, std::min<size_t>(std::max<size_t>(m_capacity * 2, 16384), size_t(maxBody)));
        for (size_t capacity : {wanted, need}) {
            int64_t more = int64_t(capacity - m_capacity);
            if (held->fetch_add(more) + more <= maxHeld) {
                m_data = static_cast<unsigned char*>(
                    MemoryManager::ReAlloc(m_data, capacity + 1, __FILE__, __LINE__, false));
                m_capacity = capacity;
                return Grown;
            }
            held->fetch_sub(more);
        }
        return OverHeld;
    }
    void Append(const char* data, size_t n) {
        std::memcpy(m_data + m_size, data, n);
        m_size += n;
    }
    size_t Size() const { return m_size; }
    // Hands the block over with a 0 byte after the data (null when empty);
    // it no longer counts as held.
    unsigned char* Release(size_t* size) {
        *size = m_size;
        if (m_data == nullptr) return nullptr;
        if (m_capacity - m_size > 65536)
            m_data = static_cast<unsigned char*>(MemoryManager::ReAlloc(m_data, m_size + 1, __FILE__, __LINE__, false));
        m_data[m_size] = 0;
        m_held->fetch_sub(int64_t(m_capacity));
        m_size = m_capacity = 0;
        return std::exchange(m_data, nullptr);
    }

private:
    void Free() {
        if (m_data == nullptr) return;
        KV_FREE(m_data);
        m_held->fetch_sub(int64_t(m_capacity));
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

    unsigned char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    std::atomic<int64_t>* m_held = nullptr;
};

struct Report {
    enum Kind { Progress, Finished, Failed };
    explicit Report(Kind k) : kind(k) {}
    Kind kind;
    int32_t id = 0;
    int32_t status = 0;
    int64_t contentLength = -1;
    int64_t bytes = 0;
    std::string headers;
    std::string url;
    HeldBody answer;   // Finished
    std::string text;  // Failed: the error text
};

}  // namespace

struct HttpTransfer {
    HttpClient::Impl* owner = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    int32_t id = 0;
    int64_t maxBody = 0;    // the answer cap: the request's limit within the client's
    bool progress = false;  // GET: report arriving bytes
    bool tooLarge = false;  // over the answer cap
    bool overHeld = false;  // over the cap of all answers held
    HeldBody response;
    std::string headerText;  // of the last response (redirects reset it)
    char error[CURL_ERROR_SIZE] = {};

    ~HttpTransfer() {
        if (easy != nullptr) Curl().easy_cleanup(easy);
        if (headers != nullptr) Curl().slist_free_all(headers);
    }
};

struct HttpClient::Impl {
    HttpClientSettings settings;
    // Made with the first request (Start), with the library.
    bool startTried = false;
    CURLM* multi = nullptr;
    CThread worker;
    bool workerStarted = false;

    // Bytes of answers not yet handed over (C5); declared before the reports
    // and transfers that hold them, so it outlives them.
    std::atomic<int64_t> held{0};

    Mutex lock{"HttpClient"};  // guards everything below
    bool quit = false;
    std::vector<HttpTransfer*> incoming;  // prepared, not yet with the worker
    std::vector<int32_t> cancelled;       // requests given up, their transfers to end
    std::deque<Report> reports;
    std::atomic<int> outstanding{0};

    // Worker thread only; after it stopped, the ids it abandoned.
    std::vector<HttpTransfer*> running;
    std::vector<int32_t> abandoned;

    void Queue(Report&& report) {
        MutexHolder hold(&lock);
        // Progress reports of one transfer in a row fold into one.
        if (report.kind == Report::Progress && !reports.empty()) {
            Report& last = reports.back();
            if (last.kind == Report::Progress && last.id == report.id) {
                last.bytes += report.bytes;
                last.contentLength = report.contentLength;
                return;
            }
        }
        reports.push_back(std::move(report));
    }

    void Fail(int32_t id, const char* text) {
        Report r(Report::Failed);
        r.id = id;
        r.text = text;
        Queue(std::move(r));
    }

    // Main thread: loads the library, makes the multi handle and starts the
    // worker, once. False when transfers cannot run.
    bool Start();
    void Run();
    void Finish(HttpTransfer* t, CURLcode code);
};

namespace {

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpTransfer*>(user);
    const HttpClientSettings& settings = t->owner->settings;
    size_t n = size * count;
    if (n == 0) return 0;
    curl_off_t total = -1;
    Curl().easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    // An announced length is held from the first byte on.
    size_t need = t->response.Size() + n;
    if (t->response.Size() == 0 && total > 0 && int64_t(total) <= t->maxBody) need = std::max(need, size_t(total));
    switch (t->response.Reserve(need, t->maxBody, settings.maxHeldBytes, &t->owner->held)) {
    case HeldBody::Grown:
        break;
    case HeldBody::TooLarge:
        t->tooLarge = true;
        return 0;  // aborts the transfer
    case HeldBody::OverHeld:
        t->overHeld = true;
        return 0;
    }
    t->response.Append(data, n);
    if (t->progress) {
        Report r(Report::Progress);
        r.id = t->id;
        r.contentLength = total;
        r.bytes = int64_t(n);
        t->owner->Queue(std::move(r));
    }
    return n;
}

// One header line at a time, status lines included; a status line starts a
// new response (after a redirect or an interim 1xx answer).
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpTransfer*>(user);
    size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        t->headerText.clear();
        return n;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return n;
    size_t start = line.find_first_not_of(" \t", colon + 1);
    t->headerText += line.substr(0, colon);
    t->headerText += ": ";
    if (start != std::string::npos) t->headerText += line.substr(start);
    t->headerText += "\r\n";
    return n;
}

// Ends the installed client at process exit; see Start.
void EndInstalledAtExit();

void* WorkerMain(void* argument) {
    static_cast<HttpClient::Impl*>(argument)->Run();
    return nullptr;
}

}  // namespace

bool HttpClient::Impl::Start() {
    if (!startTried) {
        startTried = true;
        {
            MutexHolder hold(&lock);
            if (quit) return false;
        }
        if (CurlLibrary() != nullptr) {
            // An exit that skips the program's shutdown (exit() from the
            // error handler) must still end the transfers first: the handler
            // is registered after the library and its TLS library set up
            // their own exit clean-up, so it runs before them.
            static const bool once = (std::atexit(EndInstalledAtExit), true);
            (void)once;
            multi = Curl().multi_init();
        }
        if (multi != nullptr) {
            worker.m_bPassSelf = false;
            workerStarted = worker.Start(WorkerMain, this, "HttpClient", 0);
        }
    }
    return workerStarted;
}

void HttpClient::Impl::Run() {
    for (;;) {
        {
            MutexHolder hold(&lock);
            if (quit) break;
            for (HttpTransfer* t : incoming) {
                if (Curl().multi_add_handle(multi, t->easy) == CURLM_OK) {
                    running.push_back(t);
                } else {
                    Fail(t->id, "Unable to start the HTTP transfer");
                    delete t;
                }
            }
            incoming.clear();
            // A request given up ends here, as cancelled.
            for (int32_t id : cancelled) {
                const auto given =
                    std::find_if(running.begin(), running.end(), [id](const HttpTransfer* t) { return t->id == id; });
                if (given == running.end()) continue;  // reported already
                HttpTransfer* t = *given;
                Curl().multi_remove_handle(multi, t->easy);
                Fail(t->id, "The request was cancelled");
                running.erase(given);
                delete t;
            }
            cancelled.clear();
        }
        int active = 0;
        Curl().multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* msg = Curl().multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            HttpTransfer* t = nullptr;
            Curl().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
            CURLcode code = msg->data.result;
            Curl().multi_remove_handle(multi, msg->easy_handle);
            if (t == nullptr) continue;
            Finish(t, code);
            std::erase(running, t);
            delete t;
        }
        Curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (HttpTransfer* t : running) {
        Curl().multi_remove_handle(multi, t->easy);
        abandoned.push_back(t->id);
        delete t;
    }
    running.clear();
}

void HttpClient::Impl::Finish(HttpTransfer* t, CURLcode code) {
    long status = 0;
    Curl().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    char* url = nullptr;
    Curl().easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &url);

    Report r(code == CURLE_OK ? Report::Finished : Report::Failed);
    r.id = t->id;
    r.status = int32_t(status);
    r.headers = std::move(t->headerText);
    r.url = url != nullptr ? url : "";
    if (code == CURLE_OK) {
        r.answer = std::move(t->response);
    } else if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        r.text = "The response is too large";
    } else if (t->overHeld) {
        r.text = "The answers in flight would pass their memory cap";
    } else {
        r.text = t->error[0] != '\0' ? t->error : Curl().easy_strerror(code);
    }
    Queue(std::move(r));
}

HttpClient::HttpClient(const HttpClientSettings& settings) : m_impl(std::make_unique<Impl>()) {
    m_impl->settings = settings;
    if (m_impl->settings.totalTimeoutMs < 1) m_impl->settings.totalTimeoutMs = 1;
}

HttpClient::~HttpClient() {
    Stop(false);
    if (m_impl->multi != nullptr) Curl().multi_cleanup(m_impl->multi);
}

void HttpClient::Stop(bool reportAbandoned) {
    {
        MutexHolder hold(&m_impl->lock);
        if (m_impl->quit) return;
        m_impl->quit = true;
    }
    if (m_impl->workerStarted) {
        Curl().multi_wakeup(m_impl->multi);
        m_impl->worker.WaitForExit();
    }
    for (HttpTransfer* t : m_impl->incoming) {
        m_impl->abandoned.push_back(t->id);
        delete t;
    }
    m_impl->incoming.clear();
    if (!reportAbandoned) return;
    Pump();
    for (int32_t id : m_impl->abandoned) HTTP_RequestFailed(id, 0, nullptr, nullptr, "The request was cancelled");
    m_impl->outstanding.fetch_sub(int(m_impl->abandoned.size()));
    m_impl->abandoned.clear();
}

namespace {

// Whether the URL's scheme is https (letters in any case).
bool IsHttps(const char* url) {
    constexpr std::string_view scheme = "https://";
    if (url == nullptr || std::strlen(url) < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

// The easy handle with everything every request shares (C1-C3).
HttpTransfer* Prepare(HttpClient::Impl* impl, const char* url, int32_t id, int32_t timeoutMs) {
    auto* t = new HttpTransfer;
    t->owner = impl;
    t->id = id;
    t->maxBody = std::min(impl->settings.maxBodyBytes, HTTP_AnswerLimit(id));
    if (!impl->Start()) return t;  // fails in Submit
    t->easy = Curl().easy_init();
    if (t->easy == nullptr) return t;
    CURL* e = t->easy;
    long seconds = HTTP_TimeoutSeconds(timeoutMs);
    if (seconds < 1) seconds = 1;
    Curl().easy_setopt(e, CURLOPT_URL, url != nullptr ? url : "");
    Curl().easy_setopt(e, CURLOPT_PRIVATE, t);
    Curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // C3: what went over TLS never goes on in clear.
    Curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, IsHttps(url) ? "https" : "http,https");
    Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().easy_setopt(e, CURLOPT_MAXREDIRS, long(impl->settings.maxRedirects));
    Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT, seconds);
    Curl().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, seconds);
    Curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, long(impl->settings.totalTimeoutMs));
    // An announced length over the cap fails before the body is read.
    Curl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t->maxBody));
    Curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!impl->settings.caFile.empty()) Curl().easy_setopt(e, CURLOPT_CAINFO, impl->settings.caFile.c_str());
    Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    Curl().easy_setopt(e, CURLOPT_WRITEDATA, t);
    Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    Curl().easy_setopt(e, CURLOPT_HEADERDATA, t);
    // No "Expect: 100-continue" pause before large bodies.
    t->headers = Curl().slist_append(t->headers, "Expect:");
    return t;
}

// C3: a request that sends a body is not redirected, so the body (a login's
// password, the access key) goes only where the caller sent it.
void SetBody(CURL* e, const void* body, size_t length) {
    Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(length));
    Curl().easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body != nullptr ? body : "");
}

}  // namespace

static void Submit(HttpClient::Impl* impl, HttpTransfer* t) {
    impl->outstanding.fetch_add(1);
    bool stopped;
    {
        MutexHolder hold(&impl->lock);
        stopped = impl->quit;
    }
    if (t->easy == nullptr || !impl->workerStarted || stopped) {
        impl->Fail(t->id, "Unable to start the HTTP transfer");
        delete t;
        return;
    }
    Curl().easy_setopt(t->easy, CURLOPT_HTTPHEADER, t->headers);
    {
        MutexHolder hold(&impl->lock);
        impl->incoming.push_back(t);
    }
    Curl().multi_wakeup(impl->multi);
}

void HttpClient::HttpGet(const char* url, int32_t id, int32_t timeoutMs) {
    HttpTransfer* t = Prepare(m_impl.get(), url, id, timeoutMs);
    if (t->easy != nullptr) {
        Curl().easy_setopt(t->easy, CURLOPT_HTTPGET, 1L);
        t->progress = true;
    }
    Submit(m_impl.get(), t);
}

void HttpClient::HttpPost(const char* url, const char* body, int32_t id, int32_t timeoutMs) {
    HttpTransfer* t = Prepare(m_impl.get(), url, id, timeoutMs);
    if (t->easy != nullptr) {
        SetBody(t->easy, body, body != nullptr ? strlen(body) : 0);
        t->headers = Curl().slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded");
    }
    Submit(m_impl.get(), t);
}

void HttpClient::HttpRequest(const char* url, const char* method, const std::vector<SHttpHeader>& headers,
                             const void* body, size_t bodyLength, int32_t id, int32_t timeoutMs) {
    HttpTransfer* t = Prepare(m_impl.get(), url, id, timeoutMs);
    if (t->easy != nullptr) {
        CURL* e = t->easy;
        std::string m = method != nullptr ? method : "GET";
        if (m == "GET" && body == nullptr) {
            Curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (m == "HEAD" && body == nullptr) {
            Curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            // Every other method sends its body, an empty one when none was
            // given, so the server always sees a Content-Length.
            SetBody(e, body, body != nullptr ? bodyLength : 0);
            if (m != "POST") Curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
        }
        for (const SHttpHeader& h : headers) {
            // "Name:" would remove a header; "Name;" sends it empty.
            std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
            t->headers = Curl().slist_append(t->headers, line.c_str());
        }
    }
    Submit(m_impl.get(), t);
}

void HttpClient::HttpCancel(int32_t id) {
    {
        MutexHolder hold(&m_impl->lock);
        if (m_impl->quit || !m_impl->workerStarted) return;
        m_impl->cancelled.push_back(id);
    }
    Curl().multi_wakeup(m_impl->multi);
}

int HttpClient::Pump() {
    // Reports come only from requests not yet finished or failed: none out,
    // none to apply (the frame's look costs no lock and no list).
    if (m_impl->outstanding.load() == 0) return 0;
    std::deque<Report> batch;
    {
        MutexHolder hold(&m_impl->lock);
        batch.swap(m_impl->reports);
    }
    for (Report& r : batch) {
        switch (r.kind) {
        case Report::Progress:
            HTTP_RequestProgress(r.id, r.contentLength, r.bytes);
            break;
        case Report::Finished: {
            size_t size = 0;
            unsigned char* body = r.answer.Release(&size);
            HTTP_RequestFinishedTaking(r.id, r.status, r.headers.c_str(), r.url.empty() ? nullptr : r.url.c_str(), body,
                                       size);
            m_impl->outstanding.fetch_sub(1);
            break;
        }
        case Report::Failed:
            HTTP_RequestFailed(r.id, r.status, r.headers.c_str(), r.url.empty() ? nullptr : r.url.c_str(),
                               r.text.c_str());
            m_impl->outstanding.fetch_sub(1);
            break;
        }
    }
    return int(batch.size());
}

int HttpClient::Outstanding() const { return m_impl->outstanding.load(); }

// ---- the installed client ------------------------------------------------------------

namespace {
std::unique_ptr<HttpClient> g_client;

void PumpInstalled() {
    if (g_client) g_client->Pump();
}

// Stops the installed client (HttpClient::Stop), removes and destroys it.
void RemoveInstalled(bool reportAbandoned) {
    if (!g_client) return;
    g_client->Stop(reportAbandoned);
    if (g_pHttpRequestHandler == g_client.get()) g_pHttpRequestHandler = nullptr;
    if (g_pAsyncPumpHook == PumpInstalled) g_pAsyncPumpHook = nullptr;
    g_client.reset();
}

// The runtime may be half gone at exit: nothing is reported to it.
void EndInstalledAtExit() { RemoveInstalled(false); }

HttpClientSettings& Defaults() {
    static HttpClientSettings settings;
    return settings;
}
}  // namespace

void SetHttpClientDefaults(const HttpClientSettings& settings) { Defaults() = settings; }
const HttpClientSettings& HttpClientDefaults() { return Defaults(); }

void InstallHttpClient(const HttpClientSettings& settings) {
    UninstallHttpClient();
    g_client = std::make_unique<HttpClient>(settings);
    g_pHttpRequestHandler = g_client.get();
    // Secure web sockets trust what HTTPS requests trust.
    SetWebSocketCAFile(settings.caFile.c_str());
    g_pAsyncPumpHook = PumpInstalled;
}

void UninstallHttpClient() { RemoveInstalled(true); }

HttpClient* GetHttpClient() { return g_client.get(); }

}  // namespace kvplatform
