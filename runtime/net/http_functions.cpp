// The http_* built-ins and the process callbacks that build their result
// maps (event 62).
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/async/async_map.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_functions.h"
#include "runtime/io/file_layer.h"
#include "runtime/net/http_request.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

namespace {

// Typed-reference tag of ds_map handles.
constexpr int kDsMapTag = 0x2000002;

bool IsHttpUrl(const char* url) {
    return url != nullptr && (strncmp(url, "http://", 7) == 0 || strncmp(url, "https://", 8) == 0);
}

// The keys every HTTP result map shares.
int NewResultMap(HTTP_REQ_CONTEXT* record) {
    int map = AsyncMap_Create();
    AsyncMap_AddReal(map, "id", record->m_id);
    AsyncMap_AddString(map, "url", record->m_pURL != nullptr ? record->m_pURL : "");
    AsyncMap_AddReal(map, "http_status", record->m_status);
    AsyncMap_AddReal(map, "response_headers", record->m_responseHeaders);
    return map;
}

// ---- process callbacks ------------------------------------------------------------

int HttpRequestCallback(HTTP_REQ_CONTEXT* record, void*, int* mapIndex) {
    int map = NewResultMap(record);
    // The received bytes up to the first 0 byte, never past what arrived; a
    // body the record holds with its end marked becomes the text itself.
    if (record->m_pData != nullptr && record->m_length > 0 && record->m_dataTerminated) {
        char* data = reinterpret_cast<char*>(record->m_pData);
        record->m_pData = nullptr;
        record->m_capacity = 0;
        AsyncMap_AddStringTaking(map, "result", data, size_t(record->m_length));
    } else {
        std::string text;
        if (record->m_pData != nullptr && record->m_length > 0) {
            const char* data = reinterpret_cast<const char*>(record->m_pData);
            text.assign(data, strnlen(data, size_t(record->m_length)));
        }
        AsyncMap_AddString(map, "result", text.c_str());
    }
    AsyncMap_AddReal(map, "status", record->m_success ? 0 : -1);
    *mapIndex = map;
    return ASYNC_EVENT_HTTP;
}

// The file is written only for a successful answer (2xx): a failed or
// refused download leaves an existing file as it was, and the write itself
// replaces the file whole (file layer F6).
int HttpGetFileCallback(HTTP_REQ_CONTEXT* record, void* user, int* mapIndex) {
    const char* path = static_cast<const char*>(user);
    bool ok = record->m_success != 0 && record->m_status >= 200 && record->m_status < 300 && path != nullptr &&
              path[0] != '\0' && record->m_length >= 0 &&
              LoadSave::WriteFile(path, record->m_pData, size_t(record->m_length));
    int map = NewResultMap(record);
    AsyncMap_AddString(map, "result", path != nullptr ? path : "");
    AsyncMap_AddReal(map, "status", ok ? 0 : -1);
    *mapIndex = map;
    return ASYNC_EVENT_HTTP;
}

void HttpGetFileCleanup(HTTP_REQ_CONTEXT* record) {
    KV_FREE(record->m_pUser);
    record->m_pUser = nullptr;
}

// Target of a request whose answer goes into a buffer: the slot and the
// buffer that was in it, so a buffer freed meanwhile is never touched.
struct SHttpBufferTarget {
    int index;
    IBuffer* buffer;
};

IBuffer* TargetBuffer(const SHttpBufferTarget* target) {
    if (target == nullptr) return nullptr;
    IBuffer* b = GetIBuffer(target->index);
    return b == target->buffer ? b : nullptr;
}

int HttpBufferRequestCallback(HTTP_REQ_CONTEXT* record, void* user, int* mapIndex) {
    auto* target = static_cast<SHttpBufferTarget*>(user);
    IBuffer* buffer = TargetBuffer(target);
    double position = -1;
    if (buffer != nullptr) {
        position = buffer->m_position;
        if (record->m_pData != nullptr && record->m_length > 0) {
            int end = IBuffer::CopyMemoryToBuffer(buffer, record->m_pData, record->m_length, 0, record->m_length,
                                                  int(buffer->m_position), true, false, false);
            if (end >= 0) {
                buffer->m_position = uint32_t(end);
                position = end;
            }
        }
    }
    // The answer is in: the buffer is free again before the event, so the
    // event's script may delete it.
    if (buffer != nullptr) {
        if (buffer->m_asyncUseCount <= 0) dbg_csol->Output("Decrementing buffer ref count to less than zero\n");
        --buffer->m_asyncUseCount;
    }
    int map = NewResultMap(record);
    AsyncMap_AddReal(map, "result", position);
    AsyncMap_AddReal(map, "status", record->m_success ? 0 : -1);
    AsyncMap_AddReal(map, "contentLength", record->m_length);
    AsyncMap_AddReal(map, "sizeDownloaded", record->m_length);
    *mapIndex = map;
    return ASYNC_EVENT_HTTP;
}

void HttpBufferRequestCleanup(HTTP_REQ_CONTEXT* record) {
    delete static_cast<SHttpBufferTarget*>(record->m_pUser);
    record->m_pUser = nullptr;
}

// ---- http_request's header text ------------------------------------------------------

struct HeaderWalk {
    int64_t contentLength;
    std::string text;
};

bool IsContentLengthKey(const RValue& key, bool exact) {
    const char* k = RValueText(&key);
    if (k == nullptr) return false;
    return exact ? strcmp(k, "Content-Length") == 0 : strcasecmp(k, "Content-Length") == 0;
}

// The value of a Content-Length entry; false when it is not a whole number
// of 0 or more (such an entry changes nothing).
bool ContentLengthOf(const RValue& value, int64_t& out) {
    if (KindOf(&value) == VALUE_STRING) {
        bool failed = false;
        long long n = ConvertStringToInt64(RValueText(&value), false, &failed);
        if (failed) return false;
        out = n;
    } else {
        out = INT64_RValue(&value);
    }
    return out >= 0;
}

void LowerContentLength(void* context, const RValue& key, const RValue& value) {
    auto* walk = static_cast<HeaderWalk*>(context);
    int64_t n;
    if (IsContentLengthKey(key, false) && ContentLengthOf(value, n) &&
        (walk->contentLength < 0 || n < walk->contentLength))
        walk->contentLength = n;
}

// A CR, LF or 0 byte would end the line early and start another header.
bool BreaksHeaderLine(const VXValueText& text) {
    return std::string_view(text.c_str(), size_t(text.length())).find_first_of(std::string_view("\r\n\0", 3)) !=
           std::string_view::npos;
}

void AppendHeaderLine(void* context, const RValue& key, const RValue& value) {
    auto* walk = static_cast<HeaderWalk*>(context);
    // No usable length: the line is left out rather than sent as "-1".
    const bool contentLength = IsContentLengthKey(key, true);
    if (contentLength && walk->contentLength < 0) return;
    VXValueText name(key);
    VXValueText text(value);
    if (BreaksHeaderLine(name) || (!contentLength && BreaksHeaderLine(text))) {
        std::string shown(name.c_str());
        for (char& c : shown)
            if (c == '\r' || c == '\n') c = ' ';
        dbg_csol->Output("http_request: header \"%s\" refused: a line break or 0 byte in its name or value\n",
                         shown.c_str());
        return;
    }
    walk->text += name.c_str();
    walk->text += ": ";
    if (contentLength)
        walk->text += std::to_string(walk->contentLength);
    else
        walk->text += text.c_str();
    walk->text += "\r\n";
}

}  // namespace

// ---- built-ins ---------------------------------------------------------------------

void F_HttpGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    const char* url = VXGetString(args, 0);
    if (!IsHttpUrl(url)) return;
    const HttpAnswerLimitScope text(HTTP_TEXT_ANSWER_MAX);
    VXSetReal(&result, HTTP_Get(url, HttpRequestCallback, nullptr, nullptr, g_httpConnectTimeout));
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    const char* url = VXGetString(args, 0);
    const char* body = VXGetString(args, 1);
    if (!IsHttpUrl(url)) return;
    const HttpAnswerLimitScope text(HTTP_TEXT_ANSWER_MAX);
    VXSetReal(&result, HTTP_Post(url, body, HttpRequestCallback, nullptr, nullptr, g_httpConnectTimeout));
}

void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    const char* url = VXGetString(args, 0);
    const char* name = VXGetString(args, 1);
    if (!IsHttpUrl(url)) return;
    char path[VX_PATH_BYTES];
    LoadSave::_GetSaveFileName(path, sizeof path, name);
    if (path[0] != '\0') EnsureDirectoryIsCreated(path);
    char* copy = static_cast<char*>(KV_ALLOC_NOCLEAR(strlen(path) + 1));
    strcpy(copy, path);
    VXSetReal(&result, HTTP_Get(url, HttpGetFileCallback, HttpGetFileCleanup, copy, g_httpConnectTimeout));
}

void F_HttpRequest(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    const char* url = VXGetString(args, 0);
    const char* method = VXGetString(args, 1);
    if (!IsHttpUrl(url)) return;
    std::string urlCopy(url);
    std::string methodCopy(method);

    // Body first: its kind decides the starting content length.
    const RValue& bodyArg = args[3];
    bool textBody = KindOf(&bodyArg) == VALUE_STRING;
    IBuffer* buffer = nullptr;
    int bufferIndex = -1;
    if (!textBody) {
        bufferIndex = VXGetRef(args, 3, int(BUFFER_REF_TAG), 0, nullptr, true, true);
        buffer = GetIBuffer(bufferIndex);
    }
    HeaderWalk walk{-1, {}};
    if (buffer != nullptr && buffer->m_usedSize > 0) walk.contentLength = buffer->m_usedSize;

    int headerMap = VXGetRef(args, 2, kDsMapTag, 0, nullptr, true, true);
    if (AsyncMap_Exists(headerMap)) {
        AsyncMap_ForEach(headerMap, LowerContentLength, &walk);
        AsyncMap_ForEach(headerMap, AppendHeaderLine, &walk);
    }

    int id;
    // An answer that becomes the result text (all but a buffer's) is a text's (H4).
    const HttpAnswerLimitScope limit(buffer != nullptr && buffer->m_usedSize == 0 ? HTTP_FILE_ANSWER_MAX
                                                                                  : HTTP_TEXT_ANSWER_MAX);
    if (textBody) {
        // A Content-Length below the text's length cuts the body to it, as
        // for a buffer, so the header and the bytes sent agree.
        std::string text(RValueText(&bodyArg));
        int64_t length = int64_t(text.size());
        if (walk.contentLength >= 0 && walk.contentLength < length) length = walk.contentLength;
        id = HTTP_Request(urlCopy.c_str(), methodCopy.c_str(), walk.text.c_str(), text.c_str(), HttpRequestCallback,
                          nullptr, nullptr, g_httpConnectTimeout, length);
    } else if (buffer == nullptr) {
        id = HTTP_Request(urlCopy.c_str(), methodCopy.c_str(), walk.text.c_str(), nullptr, HttpRequestCallback, nullptr,
                          nullptr, g_httpConnectTimeout, 0);
    } else if (buffer->m_usedSize > 0) {
        id = HTTP_Request(urlCopy.c_str(), methodCopy.c_str(), walk.text.c_str(), buffer->m_pData, HttpRequestCallback,
                          nullptr, nullptr, g_httpConnectTimeout, walk.contentLength);
    } else {
        ++buffer->m_asyncUseCount;
        auto* target = new SHttpBufferTarget{bufferIndex, buffer};
        id = HTTP_Request(urlCopy.c_str(), methodCopy.c_str(), walk.text.c_str(), nullptr, HttpBufferRequestCallback,
                          HttpBufferRequestCleanup, target, g_httpConnectTimeout, 0);
    }
    VXSetReal(&result, id);
}

void F_HttpGetRequestCrossOrigin(RValue& result, CInstance*, CInstance*, int, RValue*) { VXCreateString(&result, ""); }

void F_HttpSetRequestCrossOrigin(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_HttpGetConnectTimeout(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetInt32(&result, g_httpConnectTimeout);
}

void F_HttpSetConnectTimeout(RValue&, CInstance*, CInstance*, int, RValue* args) {
    double ms = VXGetReal(args, 0);
    if (!(ms >= 2))
        g_httpConnectTimeout = 1;  // NaN too
    else if (ms > HTTP_TIMEOUT_MAX_MS)
        g_httpConnectTimeout = HTTP_TIMEOUT_MAX_MS;
    else
        g_httpConnectTimeout = int32_t(ms);
}

void InitHttpFunctions() {
    Function_Add("http_post_string", F_HttpPostString, 2, false);
    Function_Add("http_get", F_HttpGet, 1, false);
    Function_Add("http_get_file", F_HttpGetFile, 2, false);
    Function_Add("http_request", F_HttpRequest, 4, false);
    Function_Add("http_get_request_crossorigin", F_HttpGetRequestCrossOrigin, 0, false);
    Function_Add("http_set_request_crossorigin", F_HttpSetRequestCrossOrigin, 1, false);
    Function_Add("http_get_connect_timeout", F_HttpGetConnectTimeout, 0, false);
    Function_Add("http_set_connect_timeout", F_HttpSetConnectTimeout, 1, false);
}
