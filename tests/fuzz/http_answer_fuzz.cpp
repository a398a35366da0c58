// Fuzz target: HTTP answers as the runtime receives them. A request of each
// kind a script starts (http_get, http_post_string, http_get_file into the
// save area, http_request with a text body or into a buffer) is answered
// with the input's status, header lines, final URL and body, as the
// platform's client reports a transfer (finished, failed, after progress,
// its body copied or taken; http_fuzz_support.h), and the frame's
// asynchronous step delivers it: the event's map and its response-header
// map are read as a script reads them. Whatever the bytes, every request
// ends in one delivery, its record is gone and nothing it made is left over.
//
// Input: kind byte, then the answer (http_fuzz_support.h).
#include <string>

#include "runtime/async/async_map.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/http_fuzz_support.h"
#include "tests/support/async_event_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    kvfuzz::StartRuntime();
    kvfuzz::RecordingHttpClient& client = kvfuzz::HttpClient();
    client.ids.clear();
    kvfuzz::Input in(data, size);
    const uint8_t kind = in.Byte() % 5;
    const kvfuzz::HttpAnswer answer = kvfuzz::HttpAnswer::Read(in);
    const std::string url = "http://fuzz.invalid/answer";
    kvfuzz::Value buffer;
    switch (kind) {
    case 0:
        kvfuzz::Call("http_get", {url});
        break;
    case 1:
        kvfuzz::Call("http_post_string", {url, "a=1&b=2"});
        break;
    case 2:
        kvfuzz::Call("http_get_file", {url, "downloads/answer.bin"});
        break;
    case 3:
        kvfuzz::Call("http_request", {url, "PUT", -1.0, "body"});
        break;
    default:
        kvfuzz::Call("buffer_create", {0.0, 1.0, 1.0}, &buffer);  // grow, 1-byte alignment
        kvfuzz::Call("http_request", {url, "GET", -1.0, buffer});
        break;
    }
    KV_FUZZ_CHECK(client.ids.size() == 1);
    {
        asynctest::EventRecorder events;
        kvfuzz::Answer(client.ids[0], answer);
        KV_FUZZ_CHECK(!events.events.empty());
        for (const asynctest::Event& e : events.events) KV_FUZZ_CHECK(e.subtype == ASYNC_EVENT_HTTP);
    }
    KV_FUZZ_CHECK(asynctest::ListLength() == 0);
    if (kind == 4) kvfuzz::Call("buffer_delete", {buffer});
    kvfuzz::Collect();
    return 0;
}
