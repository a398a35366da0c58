#pragma once
// The platform HTTP client: libcurl transfers on one worker thread, their
// progress and results handed to the main thread (Pump), where they are
// written into the runtime's request records (runtime/net/http_request.h).
//
// Rules:
//  C1. Every transfer ends: the connect time-out is the one the request
//      carries (whole seconds, at least 1), a transfer that receives nothing
//      for as long is abandoned, and no transfer outlives the total time-out
//      setting. Each ends in exactly one finished or failed report.
//  C2. TLS peer and host-name verification are always on; the CA file
//      setting replaces the system's trust store (tests use a throwaway CA).
//  C3. Only http and https, for the request and for every redirect; a
//      request made over https follows only redirects to https. A request
//      that sends a body (every method but GET and HEAD) follows none: its
//      answer is the redirect itself.
//  C4. The worker touches no runtime state: it only queues reports, which
//      Pump applies on the main thread in the order they happened.
//  C5. An answer is held once: its block moves from the transfer through the
//      report into the request's record (and from there into the result
//      text). Blocks not yet handed over count against maxHeldBytes; an
//      answer that would pass it fails ("The answers in flight would pass
//      their memory cap"). Progress is reported only for bytes that arrived.
//  C6. An answer longer than its request's limit (runtime H4) or than
//      maxBodyBytes fails ("The response is too large"), its transfer ended
//      at the first byte past it (before the body, for a longer announced
//      length). A request given up (HttpCancel) ends its transfer at the
//      worker's next turn, reported as cancelled.
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/net/http_request.h"

namespace kvplatform {

struct HttpClientSettings {
    std::string caFile;               // PEM bundle; empty: the system's store
    int64_t totalTimeoutMs = 600000;  // whole transfer, redirects included (C1); at least 1
    int32_t maxRedirects = 10;
    int64_t maxBodyBytes = 0x7FFFFFFE;  // over every request's own limit (C6); records count in 32 bits
    // Bytes all answers may hold together until they are handed over (C5).
    int64_t maxHeldBytes = int64_t(1) << 31;
};

class HttpClient final : public IHttpRequestHandler {
public:
    explicit HttpClient(const HttpClientSettings& settings = {});
    // Stops the worker (Stop(false)).
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void HttpGet(const char* url, int32_t id, int32_t timeoutMs) override;
    void HttpPost(const char* url, const char* body, int32_t id, int32_t timeoutMs) override;
    void HttpRequest(const char* url, const char* method, const std::vector<SHttpHeader>& headers, const void* body,
                     size_t bodyLength, int32_t id, int32_t timeoutMs) override;
    void HttpCancel(int32_t id) override;

    // Main thread: applies the queued reports (C4). Returns how many.
    int Pump();
    // Transfers started and not yet reported by Pump.
    int Outstanding() const;
    // Main thread: ends the worker and every transfer it still runs. With
    // reportAbandoned, the queued reports are applied and each abandoned
    // request fails ("The request was cancelled"), so no record waits
    // forever; without, they are dropped (process exit). Later requests fail
    // at once. Idempotent.
    void Stop(bool reportAbandoned);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Makes the process's client and installs it as the runtime's HTTP handler
// and as the delivery step's pump; a second call replaces the client
// (requests of the old one fail as cancelled).
void InstallHttpClient(const HttpClientSettings& settings = {});
// The settings the platform's services install the client with
// (InstallPlatformServices): the program sets them from its own settings
// (the CA file) before the runtime starts. Default: HttpClientSettings{}.
void SetHttpClientDefaults(const HttpClientSettings& settings);
const HttpClientSettings& HttpClientDefaults();
// Stops the installed client (abandoned requests fail), removes and
// destroys it.
void UninstallHttpClient();
HttpClient* GetHttpClient();

}  // namespace kvplatform
