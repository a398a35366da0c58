// Frames from a WebSocket server through our client's unpacker, fed in
// pieces whose sizes the first byte chooses: peer-given 64-bit lengths,
// fragments, pings (answered into a stream that swallows them), close and
// reserved opcodes. No message exceeds the socket's message size limit.
#include <algorithm>

#include "runtime/net-sockets/web_socket_client.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

class SwallowStream final : public RawWebSocketClient::Stream {
public:
    int ProcessConnection() override { return 1; }
    int Read(void*, int) override { return 0; }
    bool ReadWaiting() override { return false; }
    int Write(const void*, int length) override { return length; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    if (size < 2) return 0;
    const size_t piece = size_t(data[0] % 96) + 1;
    const int32_t limit = 1 + data[1] * 32;
    data += 2;
    size -= 2;
    static const WebSocketURL url("ws://h/", WebSocketURL::ws);
    RawWebSocketClient client(0, url, new SwallowStream, nullptr, limit);
    for (size_t at = 0; at < size && !client.ConnectionClosed();) {
        const size_t n = std::min(piece, size - at);
        client.Receive(data + at, n);
        at += n;
        for (int i = 0; i < 100000 && client.UnpackMessage(); ++i)
            KV_FUZZ_CHECK(client.Message().size() <= size_t(limit));
    }
    return 0;
}
