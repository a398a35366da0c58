// HTTP request entry points, the completion calls of the platform client and
// the header helpers (rules H1-H3 in http_request.h).
#include "runtime/net/http_request.h"

#include <climits>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/io/file_functions.h"

// Starts HTTP requests and records how they end. An entry point makes a record holding the
// callbacks, the user pointer and the current answer limit, then gives the client only the
// record's id, and the reports that come back find the record by that id. Finished, failed and
// cancelled requests all end in Complete, where the first outcome wins. Lookups and changes of a
// listed record happen under HTTP_AutoMutex, while the answer limit for new requests is a plain
// static set by scope objects.
int32_t g_httpConnectTimeout = 60000;
IHttpRequestHandler* g_pHttpRequestHandler = nullptr;
KV_SEAM_POINTER(g_pHttpRequestHandler);

namespace {

// The text a request fails with when no client is installed (H2).
constexpr const char* kNoClient = "No HTTP client available";

// The answer limit of requests started now (H4).
int64_t s_answerLimit = HTTP_FILE_ANSWER_MAX;

// The limit is copied into the record, so a scope that ends while the transfer runs does not
// change it.
HTTP_REQ_CONTEXT* NewRecord(const char* url, PFUNC_async process, PFUNC_cleanup cleanup, void* user) {
    auto* record = new HTTP_REQ_CONTEXT(url, HTTP_DATA_BLOCK, process, cleanup, user, false);
    record->m_maxAnswerBytes = s_answerLimit;
    return record;
}

// Completion step: fills the record with that id (H3), its data a copy of
// `data`, or `taken` itself (then freed when the record is gone).
void Complete(int32_t id, bool success, int32_t status, const char* headerText, const char* url, const void* data,
              size_t length, unsigned char* taken = nullptr) {
    // Held from the lookup to the last field, so the record cannot be completed twice or seen half
    // filled by other holders of the lock.
    HTTP_AutoMutex lock;
    HTTP_REQ_CONTEXT* record = HTTP_FindRecord(id);
    // A late or repeated report ends here. The caller has already given up `taken`, so it must be
    // freed on this path too.
    if (record == nullptr || record->m_state == HTTP_STATE_COMPLETE) {
        KV_FREE(taken);
        return;
    }
    record->m_state = HTTP_STATE_COMPLETE;
    record->m_success = success ? 1 : 0;
    record->m_status = status;
    record->SetResponseHeaders(headerText);
    if (url != nullptr) record->SetURL(url);
    // The record counts in 32 bits; the client refuses larger bodies.
    if (length > size_t(INT_MAX)) length = size_t(INT_MAX);
    // `taken` wins over `data`: HTTP_RequestFinishedTaking passes both, and its `data` counts only
    // when there is no block to take.
    if (taken != nullptr)
        record->TakeData(taken, int(length));
    else if (data != nullptr)
        record->SetData(data, int(length));
}

bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    // The 0 test is needed because strchr also finds the 0 byte that ends the list.
    return c != 0 && strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

}  // namespace

// Scopes nest: each restores the limit it found, so they must end in reverse order of creation, as
// locals do.
HttpAnswerLimitScope::HttpAnswerLimitScope(int64_t limit) : m_previous(s_answerLimit) { s_answerLimit = limit; }
HttpAnswerLimitScope::~HttpAnswerLimitScope() { s_answerLimit = m_previous; }

int64_t HTTP_AnswerLimit(int32_t id) {
    HTTP_AutoMutex lock;
    const HTTP_REQ_CONTEXT* record = HTTP_FindRecord(id);
    return record != nullptr && record->m_maxAnswerBytes > 0 ? record->m_maxAnswerBytes : HTTP_FILE_ANSWER_MAX;
}

void HTTP_Cancel(int32_t id) {
    {
        HTTP_AutoMutex lock;
        const HTTP_REQ_CONTEXT* record = HTTP_FindRecord(id);
        if (record == nullptr || record->m_state == HTTP_STATE_COMPLETE) return;
    }
    // The lock was released with the block above, so the client is called without it.
    if (g_pHttpRequestHandler != nullptr) g_pHttpRequestHandler->HttpCancel(id);
    // Completes the record even if the client cannot stop its transfer. If the client has already
    // reported the end, Complete keeps that outcome.
    HTTP_RequestFailed(id, 0, nullptr, nullptr, "The request was cancelled");
}

int HTTP_Get(const char* url, PFUNC_async process, PFUNC_cleanup cleanup, void* user, int32_t timeoutMs) {
    HTTP_REQ_CONTEXT* record = NewRecord(url, process, cleanup, user);
    // Copied out first, because the record is not touched again once the request can complete.
    int32_t id = record->m_id;
    // A missing client is not shown by the return value: the caller still gets an id, and the
    // failure reaches its process callback through the record.
    if (g_pHttpRequestHandler == nullptr)
        HTTP_RequestFailed(id, 0, nullptr, nullptr, kNoClient);
    else
        g_pHttpRequestHandler->HttpGet(url, id, timeoutMs);
    return id;
}

int HTTP_Post(const char* url, const char* body, PFUNC_async process, PFUNC_cleanup cleanup, void* user,
              int32_t timeoutMs) {
    HTTP_REQ_CONTEXT* record = NewRecord(url, process, cleanup, user);
    int32_t id = record->m_id;
    if (g_pHttpRequestHandler == nullptr)
        HTTP_RequestFailed(id, 0, nullptr, nullptr, kNoClient);
    else
        g_pHttpRequestHandler->HttpPost(url, body != nullptr ? body : "", id, timeoutMs);
    return id;
}

int HTTP_Request(const char* url, const char* method, const char* headerText, const void* body, PFUNC_async process,
                 PFUNC_cleanup cleanup, void* user, int32_t timeoutMs, int64_t bodyLength) {
    HTTP_REQ_CONTEXT* record = NewRecord(url, process, cleanup, user);
    int32_t id = record->m_id;
    if (g_pHttpRequestHandler == nullptr) {
        HTTP_RequestFailed(id, 0, nullptr, nullptr, kNoClient);
        return id;
    }
    if (!HTTP_IsValidMethod(method)) {
        // A method with spaces or line breaks would rewrite the request line.
        HTTP_RequestFailed(id, 0, nullptr, nullptr, "Invalid HTTP method");
        return id;
    }
    size_t length = 0;
    // A null body has length 0 whatever bodyLength says. With the body "hello", -1 gives 5 bytes
    // and 3 sends only "hel".
    if (body != nullptr) length = bodyLength < 0 ? strlen(static_cast<const char*>(body)) : size_t(bodyLength);
    g_pHttpRequestHandler->HttpRequest(url, method, HTTP_SplitRequestHeaders(headerText), body, length, id, timeoutMs);
    return id;
}

void HTTP_RequestProgress(int32_t id, int64_t contentLength, int64_t bytes) {
    HTTP_AutoMutex lock;
    HTTP_REQ_CONTEXT* record = HTTP_FindRecord(id);
    if (record == nullptr || record->m_state == HTTP_STATE_COMPLETE) return;
    record->m_state = HTTP_STATE_RECEIVING;
    record->m_contentLength = contentLength < 0 ? -1 : int32_t(contentLength > INT_MAX ? INT_MAX : contentLength);
    // Added in 64 bits and then capped: 2147483000 + 1000 is stored as 2147483647 instead of
    // wrapping negative.
    int64_t total = int64_t(record->m_length) + (bytes > 0 ? bytes : 0);
    record->m_length = int32_t(total > INT_MAX ? INT_MAX : total);
}

void HTTP_RequestFinished(int32_t id, int32_t status, const char* headerText, const char* url, const void* body,
                          size_t length) {
    static const char kEmpty = 0;
    // A null body becomes zero bytes at a valid address, so Complete still calls SetData rather
    // than leaving the data unset.
    Complete(id, true, status, headerText, url, body != nullptr ? body : &kEmpty, body != nullptr ? length : 0);
}

void HTTP_RequestFinishedTaking(int32_t id, int32_t status, const char* headerText, const char* url,
                                unsigned char* body, size_t length) {
    static const char kEmpty = 0;
    Complete(id, true, status, headerText, url, &kEmpty, body != nullptr ? length : 0, body);
}

void HTTP_RequestFailed(int32_t id, int32_t status, const char* headerText, const char* url, const char* errorText) {
    if (errorText == nullptr) errorText = "";
    dbg_csol->Output("Download Error : %s\n", errorText);
    // Only exactly 200 is replaced; another status, such as 404 or 204, is kept beside the
    // failure.
    if (status == 200) {
        dbg_csol->Output("http request failed yet has success response code\n");
        status = 500;
    }
    // The + 1 stores the ending 0 byte as well, so even an empty error text gives one byte of
    // data.
    Complete(id, false, status, headerText, url, errorText, strlen(errorText) + 1);
}

std::vector<SHttpHeader> HTTP_SplitRequestHeaders(const char* text) {
    std::vector<SHttpHeader> headers;
    if (text == nullptr) return headers;
    std::string all(text);
    size_t start = 0;
    // "A: 1\r\n" has size 6: the first pass sets start to 6, the second reads an empty line that
    // is skipped, and start becomes 8, which ends the loop.
    while (start <= all.size()) {
        size_t end = all.find("\r\n", start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        start = end + 2;
        size_t sep = line.find(": ");
        if (sep == std::string::npos || sep == 0) continue;
        // A value that itself contains ": " drops the whole line, so "X: a: b" is not sent, while
        // "X: a:b" is.
        if (line.find(": ", sep + 2) != std::string::npos) continue;  // more than two parts
        // The split is at CR LF pairs only, so a lone CR or LF can still be inside the line here.
        if (line.find_first_of("\r\n") != std::string::npos) continue;
        headers.push_back({line.substr(0, sep), line.substr(sep + 2)});
    }
    return headers;
}

bool HTTP_IsValidMethod(const char* method) {
    if (method == nullptr) return false;
    size_t n = strlen(method);
    if (n == 0 || n > 32) return false;
    // "GET" passes; "GET /x" fails at the space.
    for (size_t i = 0; i < n; ++i)
        if (!IsTokenChar(static_cast<unsigned char>(method[i]))) return false;
    return true;
}
