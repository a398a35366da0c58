// WebSocket frames from a peer through a server client's decoder
// (UnpackWS), fed in pieces whose sizes the first byte chooses: peer-given
// 64-bit lengths, fragments, control frames. Every message lies inside the
// bytes read, the carried input or the fragment buffer, and none exceeds
// the socket's message size limit.
#include <vector>

#include "runtime/net-sockets/vx_server.h"
#include "runtime/net-sockets/vx_socket.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    if (size < 2) return 0;
    const size_t piece = size_t(data[0] % 96) + 1;
    const int32_t limit = 1 + data[1] * 32;
    data += 2;
    size -= 2;
    static vxServer* server = new vxServer(true);
    vxSocket client(eSocketType_ws, limit);
    client.m_pServer = server;
    client.m_state = kSocketConnected;
    for (size_t at = 0; at < size;) {
        const size_t n = std::min(piece, size - at);
        std::vector<uint8_t> read(data + at, data + at + n);
        at += n;
        uint8_t* cursor = read.data();
        uint8_t* end = cursor + read.size();
        uint8_t* message = nullptr;
        int32_t length = -1;
        bool text = false;
        for (int i = 0; i < 100000 && client.UnpackWS(cursor, end, message, length, text); ++i) {
            KV_FUZZ_CHECK(length >= 0 && length <= limit);
            const auto inside = [&](const uint8_t* block, int32_t capacity) {
                return block != nullptr && message >= block && message + length <= block + capacity;
            };
            KV_FUZZ_CHECK(inside(read.data(), int32_t(read.size())) ||
                          inside(client.m_wsAcc.m_pBuffer, client.m_wsAcc.m_maxSize) ||
                          inside(client.m_pFragments, client.m_fragmentCapacity) || length == 0);
        }
    }
    return 0;
}
