// Bytes from a network peer through the framed-packet parser (UnpackKVS):
// a framed stream socket, a raw one, a datagram socket and a server's client
// awaiting its greeting answer, each fed the input in pieces whose sizes the
// first bytes choose. Every message lies inside the bytes given to the
// parser or its carried input, and no framed message exceeds the limit.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/net-sockets/vx_server.h"
#include "runtime/net-sockets/vx_socket.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Feed(vxSocket& socket, const uint8_t* data, size_t size, size_t piece, bool once) {
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min(piece, size - at);
        std::vector<uint8_t> read(data + at, data + at + n);  // the socket's receive buffer
        at += n;
        uint8_t* cursor = read.data();
        uint8_t* end = cursor + read.size();
        uint8_t* message = nullptr;
        int32_t length = -1;
        for (int i = 0; i < 100000 && socket.UnpackKVS(cursor, end, message, length); ++i) {
            KV_FUZZ_CHECK(length >= 0);
            const bool inRead = message >= read.data() && message + length <= read.data() + read.size();
            const bool inCarry = socket.m_acc.m_pBuffer != nullptr && message >= socket.m_acc.m_pBuffer &&
                                 message + length <= socket.m_acc.m_pBuffer + socket.m_acc.m_maxSize;
            KV_FUZZ_CHECK(inRead || inCarry);
            if (!socket.m_raw && IsStreamType(socket.m_Type) && socket.m_pServer == nullptr)
                KV_FUZZ_CHECK(length <= socket.m_messageLimit || length >= kDebugPacketMinSize);
            if (once) break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    if (size < 2) return 0;
    const size_t piece = size_t(data[0] % 64) + 1;
    const int32_t limit = 1 + data[1] * 16;
    data += 2;
    size -= 2;
    {
        vxSocket framed(eSocketType_tcp, limit);
        Feed(framed, data, size, piece, false);
    }
    {
        vxSocket raw(eSocketType_tcp, limit);
        raw.m_raw = true;
        Feed(raw, data, size, piece, false);
    }
    {
        vxSocket datagram(eSocketType_udp, limit);
        Feed(datagram, data, size, size + 1, true);
    }
    {
        static vxServer* server = new vxServer(false);
        vxSocket client(eSocketType_tcp, limit);
        client.m_pServer = server;
        client.m_state = kSocketGreeting;
        Feed(client, data, size, piece, false);
    }
    return 0;
}
