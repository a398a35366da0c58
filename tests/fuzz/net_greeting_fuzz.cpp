// A connecting peer's first bytes as a server reads them: the greeting
// answer of a TCP client and the upgrade request of a WebSocket client
// (header lines, the key, the accept value), through the server's routing.
// The client has no descriptor, so answers go nowhere.
#include <vector>

#include "runtime/net-sockets/socket_table.h"
#include "runtime/net-sockets/vx_server.h"
#include "runtime/net-sockets/vx_socket.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    SOCKET_AutoMutex lock;
    static vxServer* tcp = [] {
        auto* s = new vxServer(false);
        s->m_Type = eSocketType_tcp;
        return s;
    }();
    static vxServer* ws = [] {
        auto* s = new vxServer(false);
        s->m_Type = eSocketType_ws;
        return s;
    }();
    for (vxServer* server : {tcp, ws}) {
        std::vector<uint8_t> bytes(data, data + size);
        vxSocket client(server->m_Type, kServerMessageLimit);
        client.m_pServer = server;
        client.m_state = server == ws ? kSocketUpgrade : kSocketGreeting;
        client.m_socketId = -1;
        // A debugger-flagged client: an accepted answer raises no event that
        // would pile up unread between inputs.
        client.m_debugger = server == tcp;
        server->ProcessDataPacket(&client, bytes.data(), int32_t(bytes.size()), -1);
        KV_FUZZ_CHECK(client.m_dropPending || client.m_state == kSocketConnected || client.m_state == kSocketGreeting);
    }
    return 0;
}
