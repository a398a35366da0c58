#pragma once
// HTTP requests of the runtime: the entry points that make a request record
// (async_request.h) and hand the transfer to the platform's HTTP client, the
// client interface that the platform layer installs, and the completion
// calls through which the client reports back on the main thread.
//
// Rules:
//  H1. The runtime never calls the platform directly: the platform installs
//      an IHttpRequestHandler (g_pHttpRequestHandler) and, for its
//      main-thread hand-over, the pump hook of the delivery step.
//  H2. Every request ends: without a handler a request fails at once; the
//      handler applies the connect time-out it is given and a total
//      time-out of its own, and reports every transfer exactly once.
//  H3. A request's tag is its record id. Progress and completion calls run
//      on the main thread and find the record by id under "HttpMutex"; a
//      record already delivered is gone, one already completed keeps its
//      outcome, and the call changes nothing.
//  H4. Every request has an answer limit, the most bytes its answer may
//      hold (HTTP_AnswerLimit): HTTP_TEXT_ANSWER_MAX for the built-ins whose
//      answer becomes a text the script reads whole (http_get,
//      http_post_string, http_request without a buffer to fill: replies of
//      a protocol, such as the planner's, whose largest carries one file of
//      an account), HTTP_FILE_ANSWER_MAX for every other (a file, a buffer,
//      a picture, an extension's request). The handler fails a longer answer
//      ("The response is too large") and ends its transfer at once.
//  H5. A request given up (HTTP_Cancel) fails at once ("The request was
//      cancelled") and its transfer ends then; its later reports change
//      nothing (H3).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/async/async_request.h"

// Connect time-out of requests started from now on, milliseconds, always
// within 1..600000 (60000 at start).
extern int32_t g_httpConnectTimeout;
inline constexpr int32_t HTTP_TIMEOUT_MAX_MS = 600000;
// Data block made with every HTTP record (bytes).
inline constexpr int HTTP_DATA_BLOCK = 131072;
// Answer limits (H4).
inline constexpr int64_t HTTP_TEXT_ANSWER_MAX = int64_t(16) << 20;
inline constexpr int64_t HTTP_FILE_ANSWER_MAX = int64_t(64) << 20;

struct SHttpHeader {
    std::string name;
    std::string value;
};

// The platform's HTTP client (H1). Calls come on the main thread and return
// at once; the transfer runs elsewhere.
class IHttpRequestHandler {
public:
    virtual ~IHttpRequestHandler() = default;
    // GET with progress reports.
    virtual void HttpGet(const char* url, int32_t id, int32_t timeoutMs) = 0;
    // POST of the text (UTF-8) as application/x-www-form-urlencoded.
    virtual void HttpPost(const char* url, const char* body, int32_t id, int32_t timeoutMs) = 0;
    // Any method with the given headers; body may be null (no body). No
    // progress reports. The method has been checked (HTTP_IsValidMethod).
    virtual void HttpRequest(const char* url, const char* method, const std::vector<SHttpHeader>& headers,
                             const void* body, size_t bodyLength, int32_t id, int32_t timeoutMs) = 0;
    // Ends the transfer of a request given up (H5), reported as failed (a
    // client that cannot end one early lets it run to its end).
    virtual void HttpCancel(int32_t id) { (void)id; }
};
extern IHttpRequestHandler* g_pHttpRequestHandler;

// ---- entry points (main thread) ----------------------------------------------------
// Each makes a record with a 128 KB data block at the front of the list and
// starts the transfer; it returns the record id. timeoutMs as the client
// receives it (the built-ins pass g_httpConnectTimeout).

int HTTP_Get(const char* url, PFUNC_async process, PFUNC_cleanup cleanup, void* user, int32_t timeoutMs);
int HTTP_Post(const char* url, const char* body, PFUNC_async process, PFUNC_cleanup cleanup, void* user,
              int32_t timeoutMs);
// headerText: lines "name: value" ended by CR LF (HTTP_SplitRequestHeaders).
// A negative bodyLength takes the body as text up to its 0 byte.
int HTTP_Request(const char* url, const char* method, const char* headerText, const void* body, PFUNC_async process,
                 PFUNC_cleanup cleanup, void* user, int32_t timeoutMs, int64_t bodyLength);

// While one lives, the requests started on the main thread take `limit` as
// their answer limit (H4); when none does, HTTP_FILE_ANSWER_MAX.
class HttpAnswerLimitScope {
public:
    explicit HttpAnswerLimitScope(int64_t limit);
    ~HttpAnswerLimitScope();
    HttpAnswerLimitScope(const HttpAnswerLimitScope&) = delete;
    HttpAnswerLimitScope& operator=(const HttpAnswerLimitScope&) = delete;

private:
    int64_t m_previous;
};
// The answer limit of the request (H4); HTTP_FILE_ANSWER_MAX when it has ended.
int64_t HTTP_AnswerLimit(int32_t id);
// Gives the request up (H5); nothing when it has ended.
void HTTP_Cancel(int32_t id);

// ---- completion (main thread, called by the handler) ---------------------------------

// GET progress: state 3, content length (-1 unknown), length += bytes.
void HTTP_RequestProgress(int32_t id, int64_t contentLength, int64_t bytes);
// A finished transfer (any HTTP status): success 1, the status, the response
// headers ("name: value" lines ended by CR LF), the final URL (after
// redirects; null keeps the old one) and the whole body.
void HTTP_RequestFinished(int32_t id, int32_t status, const char* headerText, const char* url, const void* body,
                          size_t length);
// The same, the record taking `body` (a memory-manager block of length bytes
// and a 0 byte after them; null for none) without a copy.
void HTTP_RequestFinishedTaking(int32_t id, int32_t status, const char* headerText, const char* url,
                                unsigned char* body, size_t length);
// A failed transfer: logs "Download Error : <text>"; success 0; a status of
// 200 becomes 500 (logged); the data is the error text with its 0 byte.
void HTTP_RequestFailed(int32_t id, int32_t status, const char* headerText, const char* url, const char* errorText);

// ---- helpers shared with the platform client --------------------------------------

// Whole seconds of a time-out: (ms + 999) / 1000 (0 for 0 or less).
inline int32_t HTTP_TimeoutSeconds(int32_t ms) { return ms <= 0 ? 0 : int32_t((int64_t(ms) + 999) / 1000); }
// Header text split at CR LF, each line at ": "; only lines that give exactly
// two parts are kept, and none whose name or value holds a CR, LF or 0 byte
// or whose name is empty (so no line can smuggle another header).
std::vector<SHttpHeader> HTTP_SplitRequestHeaders(const char* text);
// An HTTP token (RFC 9110 tchar), 1..32 characters.
bool HTTP_IsValidMethod(const char* method);

// Registers http_post_string .. http_set_connect_timeout (8 rows), a run of
// the File family.
void InitHttpFunctions();

// The built-ins.
#define VX_HTTP_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
struct RValue;
class CInstance;
VX_HTTP_BUILTIN(F_HttpPostString);
VX_HTTP_BUILTIN(F_HttpGet);
VX_HTTP_BUILTIN(F_HttpGetFile);
VX_HTTP_BUILTIN(F_HttpRequest);
VX_HTTP_BUILTIN(F_HttpGetRequestCrossOrigin);
VX_HTTP_BUILTIN(F_HttpSetRequestCrossOrigin);
VX_HTTP_BUILTIN(F_HttpGetConnectTimeout);
VX_HTTP_BUILTIN(F_HttpSetConnectTimeout);
#undef VX_HTTP_BUILTIN
