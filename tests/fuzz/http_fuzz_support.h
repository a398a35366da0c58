#pragma once
// The HTTP side of the fuzz targets that take answers from the network: a
// client that only records the requests the runtime starts (no transfer
// runs), and the answer of an input handed to the runtime through the calls
// the platform's client makes on the main thread, then delivered by the
// frame's asynchronous step.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/async/async_request.h"
#include "runtime/core/memory_manager.h"
#include "runtime/net/http_request.h"
#include "tests/fuzz/fuzz_support.h"

namespace kvfuzz {

class RecordingHttpClient : public IHttpRequestHandler {
public:
    void HttpGet(const char*, int32_t id, int32_t) override { ids.push_back(id); }
    void HttpPost(const char*, const char*, int32_t id, int32_t) override { ids.push_back(id); }
    void HttpRequest(const char*, const char*, const std::vector<SHttpHeader>&, const void*, size_t, int32_t id,
                     int32_t) override {
        ids.push_back(id);
    }
    std::vector<int32_t> ids;
};

inline RecordingHttpClient& HttpClient() {
    static RecordingHttpClient client;
    g_pHttpRequestHandler = &client;
    return client;
}

// An answer as the client reports it: how it ended, the status, the header
// lines, the final URL and the body.
struct HttpAnswer {
    uint8_t how = 0;  // bit 0: failed; bit 1: progress reports first; bit 2: the body taken without a copy
    uint32_t status = 0;
    std::string headers, url, body;

    // how, status (4 bytes), header text up to a 0 byte, URL up to a 0
    // byte, body: the rest.
    static HttpAnswer Read(Input& in) {
        HttpAnswer a;
        a.how = in.Byte();
        a.status = in.U32();
        a.headers = in.Until('\0');
        a.url = in.Until('\0');
        a.body = in.Rest();
        return a;
    }
};

// Reports the answer for request `id` as the platform's client does, then
// runs the delivery step until the record is gone.
inline void Answer(int32_t id, const HttpAnswer& a) {
    const int32_t status = int32_t(a.status % 1000);
    const char* url = a.url.empty() ? nullptr : a.url.c_str();
    if (a.how & 2) {
        HTTP_RequestProgress(id, int64_t(a.body.size()) - (a.how >> 4), int64_t(a.body.size() / 2));
        HTTP_RequestProgress(id, -1, int64_t(a.body.size() - a.body.size() / 2));
    }
    if (a.how & 1) {
        HTTP_RequestFailed(id, status, a.headers.c_str(), url, a.body.c_str());
    } else if (a.how & 4) {
        auto* body = static_cast<unsigned char*>(KV_ALLOC(a.body.size() + 1));
        std::memcpy(body, a.body.data(), a.body.size());
        body[a.body.size()] = 0;
        HTTP_RequestFinishedTaking(id, status, a.headers.c_str(), url, body, a.body.size());
    } else {
        HTTP_RequestFinished(id, status, a.headers.c_str(), url, a.body.data(), a.body.size());
    }
    ProcessAsyncRequests();
}

}  // namespace kvfuzz
